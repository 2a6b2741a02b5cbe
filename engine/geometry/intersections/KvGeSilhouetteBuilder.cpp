#include "KvGeSilhouetteBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeAnalyticRecognizer.h"
#include "KvGeCircArc3d.h"
#include "KvGeClipCurveByFace.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeExtrusionClassifier.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeMinimize.h"
#include "KvGeNurbConversion.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGeSphere.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeTorus.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeExtents2d.h"
#include "KvGeMatrix2d.h"
#include "KvGePeriodicParams.h"
#include "KvGeAngle.h"
#include "KvGeVector2d.h"
#include <vector>
#include "KvGeDirectionCone.h"
#include "KvGeEntityKind.h"
#include "KvGeFaceSilhouetteTracer.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplaySilhouetteBuilder.h"
#include "KvGeSurface.h"
#include "KvGeSurfacePiece.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvRaise.h"

namespace {

constexpr double kUnbounded = 1e100;

bool usable(double value) { return std::isfinite(value) && std::fabs(value) < kUnbounded; }

double lowerOf(const KvGeParamInterval& r) {
  return r.boundedBelow && usable(r.lowerBound) ? r.lowerBound : -kUnbounded;
}
double upperOf(const KvGeParamInterval& r) {
  return r.boundedAbove && usable(r.upperBound) ? r.upperBound : kUnbounded;
}

KvGeRange ownRange(const KvGeParamInterval& interval) {
  return KvGeRange{lowerOf(interval), upperOf(interval)};
}

// The parameter-space classifier of the exclusion and validation steps.
void configureStepIndicator(KvGeRegionIndicator& indicator, const KvGeRegionInterface* region,
                            const KvGeTolerance& tolerance) {
  indicator.setRegion(region);
  indicator.setTolerance2d(kvgeDefaultTolerance.equalVector);
  // The model-space test needs every edge's 3d curve.
  if (KvGeZeroCurveTracerNamespace::kvgeRegionHasEdgeCurves3d(region))
    indicator.setTolerance(tolerance);
}

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPiValue = 3.141592653589793;

bool parallelDirs(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeTolerance& tol) {
  KvGe::ErrorCondition status = KvGe::kOk;
  return a.parallelWithin(b, tol, status);
}
bool perpendicularDirs(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeTolerance& tol) {
  KvGe::ErrorCondition status = KvGe::kOk;
  return a.perpendicularWithin(b, tol, status);
}

// The angle from r to x measured about a, in [0, 2 pi).
double angleAbout(const KvGeVector3d& r, const KvGeVector3d& x, const KvGeVector3d& a) {
  if (r.length() < 1e-10 || x.length() < 1e-10) return 0.0;
  const double unsigned_ = r.angleBetween(x);
  return r.cross(x).dotProduct(a) < -1e-10 ? kTwoPi - unsigned_ : unsigned_;
}

bool finiteBound(double value) { return std::isfinite(value) && std::fabs(value) < 1e99; }

// The roots of f over [lo, hi] found by sampling and bisection; a sample that is nearly zero on
// both sides of a stretch (a straight part lying in the condition) gives one root per sample run.
template <class F>
void findRoots(const F& f, double lo, double hi, KvArray<double>& roots) {
  constexpr int32_t kSamples = 256;
  double previousT = lo, previousF = f(lo);
  if (previousF == 0.0) roots.pushBack(lo);
  for (int32_t i = 1; i <= kSamples; ++i) {
    const double t = lo + (hi - lo) * i / kSamples;
    const double ft = f(t);
    if (ft == 0.0) {
      if (previousF != 0.0) roots.pushBack(t);
    } else if (previousF != 0.0 && (previousF < 0.0) != (ft < 0.0)) {
      double a = previousT, b = t, fa = previousF;
      for (int32_t k = 0; k < 80; ++k) {
        const double m = 0.5 * (a + b);
        const double fm = f(m);
        if (fm == 0.0) { a = b = m; break; }
        if ((fm < 0.0) == (fa < 0.0)) { a = m; fa = fm; } else { b = m; }
      }
      roots.pushBack(0.5 * (a + b));
    }
    previousT = t;
    previousF = ft;
  }
}

// On a closed curve an end found again at the seam may come back from the other side: a range
// that ends before it starts takes that end from the interval's other end.
KvGeRange unwrapRange(KvGeRange range, const KvGeParamInterval& interval) {
  if (range.lowerBound < range.upperBound || interval.isUnbounded()) return range;
  const double span = interval.upperBound - interval.lowerBound;
  const double tol = 1e-9 * (1.0 + std::fabs(span));
  if (std::fabs(range.lowerBound - interval.upperBound) <= tol)
    range.lowerBound = interval.lowerBound;
  else if (std::fabs(range.upperBound - interval.lowerBound) <= tol)
    range.upperBound = interval.upperBound;
  return range;
}

// The range of a reversed piece when its two ends, found again through their points, come back
// out of order or as one parameter (an end's point found at another parameter of the curve, a
// piece closing on itself): the centre found again through its point, the half-width kept,
// clamped to the reversed curve's interval. Otherwise the range the ends gave.
KvGeRange orderedReversal(const KvGeRange& byEnds, const KvGeRange& before, double centre,
                          const KvGeParamInterval& after) {
  const double width = before.upperBound - before.lowerBound;
  const double found = byEnds.upperBound - byEnds.lowerBound;
  const double tol = 1e-9 * (1.0 + std::fabs(before.lowerBound) + std::fabs(before.upperBound));
  if (found >= 0.0 && (found > tol || width <= tol)) return byEnds;
  const double half = 0.5 * std::max(width, 0.0);
  KvGeRange range{centre - half, centre + half};
  if (after.boundedBelow) range.lowerBound = std::max(range.lowerBound, after.lowerBound);
  if (after.boundedAbove) range.upperBound = std::min(range.upperBound, after.upperBound);
  return range;
}

// The parameter ranges of the face clipped to the surface's envelope.
KvGeRange clippedRange(const KvGeParamInterval& face, const KvGeParamInterval& envelope) {
  return KvGeRange{std::max(lowerOf(face), lowerOf(envelope)),
                   std::min(upperOf(face), upperOf(envelope))};
}

// The stretch of a range sampled by the orientation, exclusion and validation steps: an open end
// is replaced by a point a fixed way in from the other end (or from 0), since the curve's points
// out at 1e100 have lost every digit of their position on the surface.
KvGeRange sampledStretch(const KvGeRange& range) {
  constexpr double kReach = 100.0;
  const bool lo = finiteBound(range.lowerBound), hi = finiteBound(range.upperBound);
  if (lo && hi) return range;
  if (lo) return KvGeRange{range.lowerBound, range.lowerBound + kReach};
  if (hi) return KvGeRange{range.upperBound - kReach, range.upperBound};
  return KvGeRange{-kReach, kReach};
}

}  // namespace

void kvgeTangentParallelIntervals(KvArray<KvGeParamInterval>& out, const KvGeCurve3d& curve,
                                  const KvGeParamInterval* interval, const KvGeVector3d& direction,
                                  double tolerance) {
  const double length = direction.length();
  if (!std::isfinite(length) || !(length > 1e-300)) kvThrowError(eInvalidInput);
  const KvGeVector3d d = direction * (1.0 / length);
  KvGeParamInterval own;
  if (interval)
    own = *interval;
  else
    curve.getInterval(own);
  constexpr double kReach = 1e3;
  double lo = lowerOf(own), hi = upperOf(own);
  if (!finiteBound(lo) && !finiteBound(hi)) {
    lo = -kReach;
    hi = kReach;
  } else if (!finiteBound(lo)) {
    lo = hi - kReach;
  } else if (!finiteBound(hi)) {
    hi = lo + kReach;
  }
  if (!(hi >= lo)) return;
  // The sine of the angle between the tangent and the direction; 1 where the tangent vanishes,
  // which says nothing about a direction.
  auto across = [&](double t) {
    KvGeVector3d tangent[1];
    curve.evaluate(t, 1, tangent);
    const double l = tangent[0].length();
    if (!std::isfinite(l) || !(l > 1e-300)) return 1.0;
    return tangent[0].cross(d).length() / l;
  };
  constexpr int32_t kSamples = 256;
  const double step = (hi - lo) / kSamples;
  std::vector<double> values(kSamples + 1);
  for (int32_t i = 0; i <= kSamples; ++i) values[size_t(i)] = across(lo + step * i);
  auto at = [&](int32_t i) { return i == kSamples ? hi : lo + step * i; };
  for (int32_t i = 0; i <= kSamples;) {
    if (values[size_t(i)] <= tolerance) {
      // A run of samples along the direction: a straight stretch, or one turn met on a sample.
      int32_t last = i;
      while (last < kSamples && values[size_t(last + 1)] <= tolerance) ++last;
      out.pushBack(KvGeParamInterval(at(i), at(last)));
      i = last + 1;
      continue;
    }
    // A turn between samples shows as a local least of the sine.
    const bool least = i > 0 && i < kSamples && values[size_t(i)] <= values[size_t(i - 1)] &&
                       values[size_t(i)] <= values[size_t(i + 1)];
    if (least && values[size_t(i - 1)] > tolerance && values[size_t(i + 1)] > tolerance) {
      double best = at(i);
      kvgeGoldenSectionMinimize(at(i - 1), at(i + 1), across, 80, &best);
      if (across(best) <= tolerance) out.pushBack(KvGeParamInterval(best, best));
    }
    ++i;
  }
}

KvGeSilhouetteBuilder::KvGeSilhouetteBuilder() = default;

KvGeSilhouetteBuilder::~KvGeSilhouetteBuilder() {
  std::set<const void*> deleted;
  for (int32_t i = 0; i < owned2d_.length(); ++i)
    if (owned2d_[i] && deleted.insert(owned2d_[i]).second) delete owned2d_[i];
  for (int32_t i = 0; i < owned3d_.length(); ++i)
    if (owned3d_[i] && deleted.insert(owned3d_[i]).second) delete owned3d_[i];
}

KvGeSilhouetteBuilder& KvGeSilhouetteBuilder::setSurface(const KvGeSurface* surface,
                                                         const KvGeUvBox& box,
                                                         const KvGeRegionInterface* region) {
  surface_ = surface;
  curve_ = nullptr;
  domain = box;
  region_ = region;
  return *this;
}

KvGeSilhouetteBuilder& KvGeSilhouetteBuilder::setCurve(const KvGeCurve3d* curve,
                                                       const KvGeParamInterval& interval) {
  curve_ = curve;
  surface_ = nullptr;
  domain.u = interval;
  return *this;
}

KvGeSilhouetteBuilder& KvGeSilhouetteBuilder::setTolerance(const KvGeTolerance& tolerance) {
  if (!(tolerance.equalVector > 0.0) || !usable(tolerance.equalVector) ||
      !(tolerance.equalPoint > 0.0) || !usable(tolerance.equalPoint))
    kvThrowError(eInvalidInput);
  tolerance_ = tolerance;
  return *this;
}

KvGeSilhouetteBuilder& KvGeSilhouetteBuilder::setDirection(const KvGeVector3d& d) {
  const double l = d.length();
  if (!usable(d.x) || !usable(d.y) || !usable(d.z) || !std::isfinite(l) || !(l > 1e-300))
    kvThrowError(eInvalidInput);
  direction = d;
  return *this;
}

KvGeSilhouetteBuilder& KvGeSilhouetteBuilder::setRecognize(bool on) {
  recognize = on;
  return *this;
}
KvGeSilhouetteBuilder& KvGeSilhouetteBuilder::setGenericCase(bool on) {
  genericCase = on;
  return *this;
}
KvGeSilhouetteBuilder& KvGeSilhouetteBuilder::setAnalyticCases(bool on) {
  analyticCases = on;
  return *this;
}
KvGeSilhouetteBuilder& KvGeSilhouetteBuilder::setValidate(bool on) {
  validate = on;
  return *this;
}
KvGeSilhouetteBuilder& KvGeSilhouetteBuilder::setExclude(bool on) {
  exclude = on;
  return *this;
}

void KvGeSilhouetteBuilder::detachCurve(const KvGeCurve3d* curve) {
  for (int32_t i = owned3d_.length() - 1; i >= 0; --i)
    if (owned3d_[i] == curve) owned3d_.removeAt(i);
}

void KvGeSilhouetteBuilder::detachCurve2d(const KvGeCurve2d* curve) {
  for (int32_t i = owned2d_.length() - 1; i >= 0; --i)
    if (owned2d_[i] == curve) owned2d_.removeAt(i);
}

void KvGeSilhouetteBuilder::detachAllCurves() {
  owned3d_.clear();
  owned2d_.clear();
}

void KvGeSilhouetteBuilder::addCurveRange(const KvGeRange& range) {
  KvGeSilhouettePiece piece;
  piece.range3d = range;
  silhouettes_.pushBack(piece);
}

void KvGeSilhouetteBuilder::addAnalyticCurve(KvGeCurve3d* curve) {
  if (!curve) return;
  KvGeParamInterval interval;
  curve->getInterval(interval);
  KvArray<KvGeRange> whole;
  whole.pushBack(ownRange(interval));
  addCurveOverRanges(curve, whole);
}

void KvGeSilhouetteBuilder::addCurveOverRanges(KvGeCurve3d* curve, const KvArray<KvGeRange>& over) {
  if (!curve) return;
  // Owned from here on, so that a failure below still frees it with the builder.
  owned3d_.pushBack(curve);
  KvArray<KvGeRange> ranges;
  for (int32_t i = 0; i < over.length(); ++i) splitOnFace(*curve, over[i], ranges);
  const KvGeTolerance onSurface{tolerance_.equalVector, tolerance_.equalVector};
  for (int32_t i = 0; i < ranges.length(); ++i) {
    const KvGeRange range = ranges[i];
    const KvGeRange tested = sampledStretch(range);
    const KvGePoint3d p = curve->evalPoint(0.5 * (tested.lowerBound + tested.upperBound));
    const KvGePoint2d uv = surface_->parameterOf(p, kvgeDefaultTolerance);
    if (!surface_->evalPoint(uv).isEqualTo(p, onSurface)) break;
    addSilhouette(curve, &range, nullptr, nullptr);
  }
  for (int32_t i = 0; i < silhouettes_.length(); ++i)
    if (silhouettes_[i].curve3d == curve) return;
  for (int32_t i = owned3d_.length() - 1; i >= 0; --i)
    if (owned3d_[i] == curve) owned3d_.removeAt(i);
  delete curve;
}

void KvGeSilhouetteBuilder::splitOnFace(const KvGeCurve3d& curve, const KvGeRange& range,
                                        KvArray<KvGeRange>& out) const {
  const double tv = tolerance_.equalVector;
  const double lower = range.lowerBound, upper = range.upperBound;
  KvArray<KvGePoint3d> uPoles, vPoles;
  surface_->getDegenerateBoundaries(nullptr, nullptr, &uPoles, &vPoles,
                                    KvGeTolerance{tv, tv});
  KvArray<KvGePoint3d> poles;
  for (int32_t i = 0; i < uPoles.length(); ++i) poles.pushBack(uPoles[i]);
  for (int32_t i = 0; i < vPoles.length(); ++i) poles.pushBack(vPoles[i]);
  KvArray<double> cuts;
  if (poles.length() > 0) {
    const KvGePoint3d p0 = curve.evalPoint(lower), p1 = curve.evalPoint(upper);
    const KvGeParamInterval whole(lower, upper);
    for (int32_t i = 0; i < poles.length(); ++i) {
      double t = lower;
      const KvGePoint3d c = curve.closestPointTo(poles[i], t, &whole, tolerance_);
      if (c.distanceTo(poles[i]) <= tv && lower <= t && t <= upper && p0.distanceTo(c) > tv &&
          p1.distanceTo(c) > tv)
        cuts.pushBack(t);
    }
    // A closed curve may pass a pole more than once: look again between the cuts found.
    if (cuts.length() == 2) {
      const double c1 = std::min(cuts[0], cuts[1]), c2 = std::max(cuts[0], cuts[1]);
      const double marks[4] = {lower, c1, c2, upper};
      for (int32_t k = 0; k < 3; ++k) {
        if (!(marks[k] + tv < marks[k + 1] - tv)) continue;
        const KvGeParamInterval part(marks[k] + tv, marks[k + 1] - tv);
        for (int32_t i = 0; i < std::min<int32_t>(2, poles.length()); ++i) {
          double t = part.lowerBound;
          curve.closestPointTo(poles[i], t, &part, tolerance_);
          if (curve.evalPoint(t).isEqualTo(poles[i], tolerance_)) cuts.pushBack(t);
        }
      }
    }
  }
  const KvGeRange uRange = ownRange(domain.u), vRange = ownRange(domain.v);
  KvArray<double> marks;
  marks.pushBack(lower);
  if (cuts.length() > 0) {
    std::vector<double> sorted(cuts.begin(), cuts.end());
    std::sort(sorted.begin(), sorted.end());
    double last = lower;
    for (const double t : sorted) {
      if (t - last <= tv || upper - t <= tv) continue;
      marks.pushBack(t);
      last = t;
    }
  }
  marks.pushBack(upper);
  // Each span is clipped by the box and the region in one pass: the parts inside both, in order,
  // as clipping by the box and then each part by the region gives them.
  for (int32_t k = 0; k + 1 < marks.length(); ++k) {
    KvArray<KvGeRange> spans;
    KvArray<KvGePoint3d> touching;
    kvgeClipCurveByFace(curve, KvGeRange{marks[k], marks[k + 1]}, spans, touching, *surface_,
                        uRange, vRange, nullptr, region_, tolerance_);
    for (int32_t i = 0; i < spans.length(); ++i) out.pushBack(spans[i]);
  }
}

namespace {

constexpr int32_t kMaxSeamDepth = 8;

[[noreturn]] void raiseNotOnSurface() {
  throw KvError(eGeneralModelingFailure,
                "analytic surfaces intersection: added curve not on surface");
}

// A ruling kept over an open range has a straight image in parameter space (the surfaces whose
// rulings come out unbounded run their first parameter along the axis); the image is the 2D line
// with the ruling's own parameter, checked on three points. No projection over an open range
// could give it: the projector samples between the ends.
KvGeCurve2d* openRulingImage(const KvGeCurve3d& ruling, double lower, double upper,
                             const KvGeSurface& surface, double tolerance) {
  // Away from a finite end, which may be a pole (a cone's apex) with no parameters of its own.
  const double t0 = finiteBound(lower) ? lower + 1.0 : (finiteBound(upper) ? upper - 2.0 : 0.0);
  const KvGePoint2d uv0 = surface.parameterOf(ruling.evalPoint(t0), kvgeDefaultTolerance);
  const KvGePoint2d uv1 = surface.parameterOf(ruling.evalPoint(t0 + 1.0), kvgeDefaultTolerance);
  const KvGeVector2d step = uv1 - uv0;
  if (!(step.length() > 1e-12)) raiseNotOnSurface();
  auto image = std::make_unique<KvGeLine2d>(uv0 - step * t0, step);
  for (const double t : {t0, t0 + 1.0, t0 + 10.0, t0 - 10.0}) {
    if (!(t >= lower && t <= upper)) continue;
    if (!surface.evalPoint(image->evalPoint(t))
             .isEqualTo(ruling.evalPoint(t), KvGeTolerance{tolerance, tolerance}))
      raiseNotOnSurface();
  }
  return image.release();
}


}  // namespace

void KvGeSilhouetteBuilder::addSilhouette(KvGeCurve3d* curve3d, const KvGeRange* range3d,
                                          KvGeCurve2d* curve2d, const KvGeRange* range2d) {
  if (curve2d) owned2d_.pushBack(curve2d);
  if (curve3d) owned3d_.pushBack(curve3d);
  KvGeSilhouettePiece piece;
  piece.curve3d = curve3d;
  piece.curve2d = curve2d;
  if (!curve3d) {
    if (curve2d) {
      KvGeParamInterval interval;
      curve2d->getInterval(interval);
      piece.range2d = range2d ? *range2d : ownRange(interval);
    }
    silhouettes_.pushBack(piece);
    return;
  }
  KvGeParamInterval own3d;
  curve3d->getInterval(own3d);
  double lower = range3d ? range3d->lowerBound : lowerOf(own3d);
  double upper = range3d ? range3d->upperBound : upperOf(own3d);
  if (region_ && surface_) {
    // A piece that comes with its parameter curve is placed by it: inverting the 3d point may
    // land on another branch of the parameters (a revolved profile's continuation past its
    // interval names the same point), outside the face although the piece lies inside.
    KvGePoint2d uv;
    if (curve2d) {
      KvGeParamInterval own2d;
      curve2d->getInterval(own2d);
      const KvGeRange tested = sampledStretch(range2d ? *range2d : ownRange(own2d));
      uv = curve2d->evalPoint(0.5 * (tested.lowerBound + tested.upperBound));
    } else {
      const KvGeRange tested = sampledStretch(KvGeRange{lower, upper});
      const KvGePoint3d p = curve3d->evalPoint(0.5 * (tested.lowerBound + tested.upperBound));
      uv = surface_->parameterOf(p, kvgeDefaultTolerance);
    }
    KvGeRegionIndicator indicator;
    configureStepIndicator(indicator, region_, tolerance_);
    int32_t where = KvGeRegionIndicator::kOutside;
    try {
      where = indicator.classifyPoint(uv);
    } catch (const KvError&) {
      where = KvGeRegionIndicator::kOutside;
    }
    if (where == KvGeRegionIndicator::kOutside) return;
  }
  KvGeParamInterval range2dInterval(false, 0.0);
  range2dInterval.boundedBelow = range2dInterval.boundedAbove = false;
  if (curve2d) {
    if (range2d) {
      const double bounds[2] = {range2d->lowerBound, range2d->upperBound};
      range2dInterval = kvgeIntervalFromBounds(bounds);
    } else {
      curve2d->getInterval(range2dInterval);
    }
  } else if (surface_ && (!finiteBound(lower) || !finiteBound(upper))) {
    curve2d = openRulingImage(*curve3d, lower, upper, *surface_, tolerance_.equalVector);
    owned2d_.pushBack(curve2d);
    piece.curve2d = curve2d;
    piece.range3d = KvGeRange{lower, upper};
    piece.range2d = KvGeRange{lower, upper};
    silhouettes_.pushBack(piece);
    return;
  } else if (surface_) {
    const KvGeTolerance projection{tolerance_.equalVector, tolerance_.equalVector};
    auto project = [&](std::unique_ptr<KvGeCurve2d>& image) {
      const double bounds[2] = {lower, upper};
      image.reset();
      return kvgeProjectCurveOnSurface(*curve3d, kvgeIntervalFromBounds(bounds), *surface_,
                                       image, range2dInterval, projection, kParametrize) &&
             image;
    };
    std::unique_ptr<KvGeCurve2d> image;
    if (!project(image)) raiseNotOnSurface();
    // A closed surface: bring the image into the envelope by whole periods, and where it still
    // runs over the upper end, split the piece at the crossing so each part stays inside.
    KvGeUvBox envelope;
    surface_->getEnvelope(envelope);
    const double tv = tolerance_.equalVector;
    bool projected = true;
    for (int32_t i = 0; i < 2; ++i) {
      double period = 0.0;
      if (!kvgeIsSurfacePeriodic(i == 0, surface_, tv, &period) || !(period > tv)) continue;
      const KvGeParamInterval& along = i == 0 ? envelope.u : envelope.v;
      if (along.isUnbounded()) continue;
      // Where the image lies decides the period it is moved by: its own box, not a bound.
      const KvGeExtents2d extents = kvgeCurve2dTightExtents(*image, &range2dInterval);
      const double low = i == 0 ? extents.minPoint.x : extents.minPoint.y;
      const double high = i == 0 ? extents.maxPoint.x : extents.maxPoint.y;
      double ref = low;
      if (!envelope.contains(KvGePoint2d(extents.minPoint.x + tv, extents.minPoint.y + tv)))
        ref = kvgeShiftIntoPeriod(along.lowerBound, along.upperBound, ref, period);
      const KvGeVector2d offset = i == 0 ? KvGeVector2d(ref - low, 0.0) : KvGeVector2d(0.0, ref - low);
      if (offset.length() > tv) image->transformBy(KvGeMatrix2d::translationMatrix(offset));
      if (!(along.contains(ref) && !along.contains(ref + (high - low)))) continue;
      // The first parameter where the image meets the seam at the upper end, as the first root
      // of the image's coordinate minus the seam's value rather than by intersecting the image,
      // lifted into space, with the seam line: the same crossing, without the lifted copy.
      const double seam = along.upperBound;
      const double a0 = lowerOf(range2dInterval), a1 = upperOf(range2dInterval);
      KvArray<double> roots;
      if (finiteBound(a0) && finiteBound(a1))
        findRoots(
            [&](double s) {
              const KvGePoint2d q = image->evalPoint(s);
              return (i == 0 ? q.x : q.y) - seam;
            },
            a0, a1, roots);
      if (roots.length() > 0) {
        const KvGePoint2d uv = image->evalPoint(roots[0]);
        const KvGeParamInterval span(lower, upper);
        const double t = curve3d->paramOf(surface_->evalPoint(uv), span, tolerance_);
        // Each crossing nests one addition; a closed curve crosses each seam at most a few
        // times, so a deeper nesting means a degenerate image and the part stays whole.
        if (upper - t > tv && t - lower > tv && seamDepth_ < kMaxSeamDepth) {
          const KvGeRange rest{t, upper};
          ++seamDepth_;
          try {
            addSilhouette(curve3d, &rest, nullptr, nullptr);
          } catch (...) {
            --seamDepth_;
            throw;
          }
          --seamDepth_;
          upper = t;
        }
      }
      projected = project(image);
      if (!projected) break;
    }
    if (!projected) raiseNotOnSurface();
    curve2d = image.release();
    owned2d_.pushBack(curve2d);
    piece.curve2d = curve2d;
  }
  piece.range3d = KvGeRange{lower, upper};
  piece.range2d = KvGeRange{lowerOf(range2dInterval), upperOf(range2dInterval)};
  silhouettes_.pushBack(piece);
}

bool KvGeSilhouetteBuilder::run() {
  // The options go to the operator as they stand, exclusion too: a replay without it would keep
  // pieces this run dropped.
  KvGeReplayScope<KvGeReplaySilhouetteBuilder> scope("Silhouette", nullptr, [&] {
    auto* op = KvGeReplaySilhouetteBuilder::create(curve_, surface_, domain, region_, tolerance_,
                                                   direction, false);
    op->recognize = recognize;
    op->genericCase = genericCase;
    op->analyticCases = analyticCases;
    op->exclude = exclude;
    return op;
  });
  bool result = false;
  try {
    result = computeSilhouettes();
  } catch (...) {
    result = false;
  }
  if (KvGeReplaySilhouetteBuilder* op = scope.op()) {
    op->isAnalytic = isAnalytic_;
    op->success = result;
    op->setSilhouettes(silhouettes_, false);
  }
  scope.end();
  if (validate) {
    // A failed check is the run's answer, not an error: callers test the result.
    try {
      checkSilhouettes();
    } catch (const KvError&) {
      return false;
    }
  }
  return result;
}

bool KvGeSilhouetteBuilder::computeSilhouettes() {
  silhouettes_.clear();
  isAnalytic_ = computeAnalytic();
  if (!isAnalytic_ && surface_ && normalsMissDirection()) {
    isAnalytic_ = true;
    return true;
  }
  if (!isAnalytic_) {
    if (!genericCase) return false;
    if (!traceSilhouettes()) return false;
  }
  orientSilhouettes();
  excludeOutsideRegion();
  return true;
}

bool KvGeSilhouetteBuilder::computeAnalytic() {
  if (!recognize || !analyticCases) return analyticByKind();
  KvGeAnalyticRecognizer recognizer;
  recognizer.setTolerance(tolerance_.equalVector);
  recognizer.setSampleCount(100);
  KvGeSilhouetteBuilder second;
  second.setTolerance(tolerance_).setDirection(direction);
  second.setRecognize(false).setGenericCase(false).setAnalyticCases(true);
  if (curve_) {
    // Only a bounded stretch is recognised, so that the ranges found map back by their points.
    if (!domain.u.isBounded()) return analyticByKind();
    const std::unique_ptr<KvGeCurve3d> simpler = recognizer.recognizeCurve(curve_, &domain.u);
    if (!simpler) return analyticByKind();
    KvGeParamInterval own;
    simpler->getInterval(own);
    second.setCurve(simpler.get(), own);
    if (!second.run() || !second.isAnalytic()) return analyticByKind();
    // The ranges belong to the simpler curve: their ends are carried over by their points.
    for (const KvGeSilhouettePiece& piece : second.silhouettes()) {
      const double a = curve_->paramOf(simpler->evalPoint(piece.range3d.lowerBound), domain.u,
                                       tolerance_);
      const double b = curve_->paramOf(simpler->evalPoint(piece.range3d.upperBound), domain.u,
                                       tolerance_);
      addCurveRange(KvGeRange{std::min(a, b), std::max(a, b)});
    }
    return true;
  }
  if (!surface_) return false;
  KvGeUvBox envelope;
  surface_->getEnvelope(envelope);
  const KvGeRange u = clippedRange(domain.u, envelope.u), v = clippedRange(domain.v, envelope.v);
  // The recogniser and the sampling below need a bounded patch.
  if (!finiteBound(u.lowerBound) || !finiteBound(u.upperBound) || !finiteBound(v.lowerBound) ||
      !finiteBound(v.upperBound) || !(u.upperBound > u.lowerBound) ||
      !(v.upperBound > v.lowerBound))
    return analyticByKind();
  const KvGeUvBox patch{KvGeParamInterval(u.lowerBound, u.upperBound),
                        KvGeParamInterval(v.lowerBound, v.upperBound)};
  const std::unique_ptr<KvGeSurface> simpler = recognizer.recognizeSurface(surface_, &patch);
  if (!simpler) return analyticByKind();
  // The simpler surface's parameters differ from the input's: its silhouettes are found over
  // the part the patch covers (sampled; a closed or bounded direction over its whole range) and
  // cut and projected on this face as closed-form curves, so that orientation, exclusion and
  // validation read every piece in the input's parameters.
  KvGeUvBox simplerEnvelope;
  simpler->getEnvelope(simplerEnvelope);
  KvGeRange covered[2] = {{1e300, -1e300}, {1e300, -1e300}};
  constexpr int32_t kGrid = 8;
  for (int32_t i = 0; i <= kGrid; ++i)
    for (int32_t j = 0; j <= kGrid; ++j) {
      const KvGePoint2d at(u.lowerBound + (u.upperBound - u.lowerBound) * i / kGrid,
                           v.lowerBound + (v.upperBound - v.lowerBound) * j / kGrid);
      const KvGePoint2d q = simpler->parameterOf(surface_->evalPoint(at), kvgeDefaultTolerance);
      const double c[2] = {q.x, q.y};
      for (int32_t d = 0; d < 2; ++d) {
        covered[d].lowerBound = std::min(covered[d].lowerBound, c[d]);
        covered[d].upperBound = std::max(covered[d].upperBound, c[d]);
      }
    }
  KvGeUvBox box = simplerEnvelope;
  for (int32_t d = 0; d < 2; ++d) {
    KvGeParamInterval& side = d == 0 ? box.u : box.v;
    if (side.isBounded() && finiteBound(side.lowerBound) && finiteBound(side.upperBound)) continue;
    const double margin = 0.01 * (covered[d].upperBound - covered[d].lowerBound) + 1e-6;
    if (!finiteBound(covered[d].lowerBound) || !finiteBound(covered[d].upperBound))
      return analyticByKind();
    side = KvGeParamInterval(covered[d].lowerBound - margin, covered[d].upperBound + margin);
  }
  second.setSurface(simpler.get(), box, nullptr).setExclude(false);
  if (!second.run() || !second.isAnalytic()) return analyticByKind();
  // Each distinct curve once, with every range the second builder kept of it.
  std::vector<KvGeCurve3d*> curves;
  std::vector<KvArray<KvGeRange>> ranges;
  for (const KvGeSilhouettePiece& piece : second.silhouettes()) {
    if (!piece.curve3d) continue;
    auto found = std::find(curves.begin(), curves.end(), piece.curve3d);
    if (found == curves.end()) {
      curves.push_back(piece.curve3d);
      ranges.emplace_back();
      found = curves.end() - 1;
    }
    ranges[size_t(found - curves.begin())].pushBack(piece.range3d);
  }
  for (KvGeCurve3d* curve : curves) second.detachCurve(curve);
  // A curve that cannot be cut or projected on this face (the projector does not follow a
  // general surface across its seam) leaves the silhouette to the closed forms of the input's
  // own kind and then to the tracer; what it added is taken back (its curves stay owned).
  const int32_t before = silhouettes_.length();
  try {
    for (size_t i = 0; i < curves.size(); ++i) addCurveOverRanges(curves[i], ranges[i]);
  } catch (const KvError&) {
    for (size_t i = curves.size(); i-- > 0;) {
      bool owned = false;
      for (int32_t k = 0; k < owned3d_.length() && !owned; ++k) owned = owned3d_[k] == curves[i];
      if (!owned) owned3d_.pushBack(curves[i]);
    }
    while (silhouettes_.length() > before) silhouettes_.removeAt(silhouettes_.length() - 1);
    return analyticByKind();
  }
  return true;
}

bool KvGeSilhouetteBuilder::analyticByKind() {
  if (!analyticCases) return false;
  if (curve_) {
    const int32_t kind = curve_->kind();
    if (kind == kLine3d || kind == kLinearEnt3d || kind == kLineSeg3d) return lineSilhouette();
    return false;
  }
  if (!surface_) return false;
  switch (surface_->kind()) {
    case kPlane:
    case kBoundedPlane:
    case kPlanarEnt:
      return true;
    case kSphere:
      if (sphereSilhouette()) return true;
      break;
    case kTorus:
      if (torusSilhouette()) return true;
      break;
    case kCylinder:
      if (cylinderSilhouette()) return true;
      break;
    case kCone:
      if (coneSilhouette()) return true;
      break;
    default:
      break;
  }
  if (extrusionSilhouette() || revolutionSilhouette()) return true;
  return surface_->kind() == kEllipCone && ellipConeSilhouette();
}

bool KvGeSilhouetteBuilder::ellipConeSilhouette() {
  const auto& cone = static_cast<const KvGeEllipCone&>(*surface_);
  const KvGeVector3d a = cone.axisOfSymmetry().unitCopy();
  const KvGeVector3d major = cone.majorAxis().unitCopy();
  const KvGeVector3d minor = a.cross(major);
  const KvGeVector3d d = direction * (1.0 / direction.length());
  if (parallelDirs(a, d, tolerance_)) return true;
  double cosAlpha = 1.0, sinAlpha = 0.0;
  cone.getHalfAngle(cosAlpha, sinAlpha);
  if (!(std::fabs(cosAlpha) > 1e-300)) return true;
  const double A = d.dotProduct(major) * cone.minorRadius();
  const double B = d.dotProduct(minor) * cone.majorRadius();
  const double C = d.dotProduct(a) * cone.minorRadius() * sinAlpha / cosAlpha;
  if (A * A + B * B < C * C) return true;
  const double L = std::sqrt(A * A + B * B);
  if (!(L > 0.0)) return true;
  double P = std::acos(std::clamp(A / L, -1.0, 1.0));
  const double Q = std::acos(std::clamp(C / L, -1.0, 1.0));
  auto across = [&](double angle) {
    KvArray<KvGeVector3d> derivatives;
    KvGeVector3d normal;
    surface_->evalPoint(KvGePoint2d(1.0, angle), 1, derivatives, normal);
    const double l = normal.length();
    return l > 0.0 && std::fabs(normal.dotProduct(d)) / l <= tolerance_.equalPoint;
  };
  if (!across(Q + P)) P = -P;
  KvGeUvBox envelope;
  surface_->getEnvelope(envelope);
  const KvGeRange along = clippedRange(domain.u, envelope.u);
  const KvGeParamInterval axial(along.lowerBound, along.upperBound);
  const bool two = std::fabs(Q) > tolerance_.equalPoint;
  // Where the angles found still miss the condition the surface's parametrisation is not the one
  // these forms assume: leave the silhouette to the tracer.
  if (!across(Q + P) || (two && !across(P - Q))) return false;
  for (const double angle : two ? std::vector<double>{Q + P, P - Q} : std::vector<double>{P}) {
    KvGeCurve3d* ruling = surface_->makeIsoCurve(false, angle, axial);
    if (ruling) addAnalyticCurve(ruling);
  }
  return true;
}

bool KvGeSilhouetteBuilder::lineSilhouette() {
  KvGeVector3d tangent[1];
  curve_->evaluate(0.0, 1, tangent);
  if (parallelDirs(tangent[0], direction, tolerance_))
    addCurveRange(KvGeRange{lowerOf(domain.u), upperOf(domain.u)});
  return true;
}

bool KvGeSilhouetteBuilder::sphereSilhouette() {
  const auto& sphere = static_cast<const KvGeSphere&>(*surface_);
  addAnalyticCurve(new KvGeCircArc3d(sphere.center(), direction, std::fabs(sphere.radius())));
  return true;
}

namespace {

// The ruling of a surface whose first parameter runs along a straight axis, at one angle: a
// segment over the face's bounded axial range, the whole line where that range is open.
KvGeCurve3d* rulingAt(const KvGeSurface& surface, const KvGeParamInterval& along, double angle) {
  const double lo = lowerOf(along), hi = upperOf(along);
  if (finiteBound(lo) && finiteBound(hi) && hi > lo)
    return new KvGeLineSeg3d(surface.evalPoint(KvGePoint2d(lo, angle)),
                             surface.evalPoint(KvGePoint2d(hi, angle)));
  const double base = finiteBound(lo) ? lo : (finiteBound(hi) ? hi - 1.0 : 0.0);
  return new KvGeLine3d(surface.evalPoint(KvGePoint2d(base, angle)),
                        surface.evalPoint(KvGePoint2d(base + 1.0, angle)));
}

// The axial range of a ruling: the face's range clipped to the envelope and, where that stays
// open, to the parameter extents of the face's loops, so that a face bounded only by its loops
// gets rulings that end on them. A face with no loops keeps the open end.
KvGeParamInterval axialRange(const KvGeParamInterval& face, const KvGeParamInterval& envelope,
                             const KvGeRegionInterface* region) {
  KvGeRange along = clippedRange(face, envelope);
  if (region && (!finiteBound(along.lowerBound) || !finiteBound(along.upperBound))) {
    KvGeExtents2d extents;
    bool known = false;
    try {
      region->getParamExtents(extents);
      known = extents.minPoint.x <= extents.maxPoint.x && finiteBound(extents.minPoint.x) &&
              finiteBound(extents.maxPoint.x);
    } catch (const KvError&) {
      known = false;
    }
    if (known) {
      along.lowerBound = std::max(along.lowerBound, extents.minPoint.x);
      along.upperBound = std::min(along.upperBound, extents.maxPoint.x);
    }
  }
  return KvGeParamInterval(along.lowerBound, along.upperBound);
}

}  // namespace

bool KvGeSilhouetteBuilder::cylinderSilhouette() {
  const auto& cylinder = static_cast<const KvGeCylinder&>(*surface_);
  const KvGeVector3d a = cylinder.axisOfSymmetry();
  if (parallelDirs(a, direction, tolerance_)) return true;
  const double phi = angleAbout(cylinder.refAxis(), a.cross(direction), a);
  KvGeUvBox envelope;
  surface_->getEnvelope(envelope);
  const KvGeParamInterval axial = axialRange(domain.u, envelope.u, region_);
  addAnalyticCurve(rulingAt(*surface_, axial, phi));
  addAnalyticCurve(rulingAt(*surface_, axial, phi + kPiValue));
  return true;
}

bool KvGeSilhouetteBuilder::coneSilhouette() {
  const auto& cone = static_cast<const KvGeCone&>(*surface_);
  const KvGeVector3d a = cone.axisOfSymmetry();
  const KvGeVector3d d = direction * (1.0 / direction.length());
  // The rulings' angle depends on whether the cone widens or narrows towards the view: the sine
  // keeps that sign.
  double cosAlpha = 1.0, sinAlpha = 0.0;
  cone.halfAngleCosSinAlongAxis(cosAlpha, sinAlpha);
  const KvGeVector3d w = d - a * d.dotProduct(a);
  if (parallelDirs(a, d, kvgeDefaultTolerance) || !(std::fabs(cosAlpha) > 1e-300)) return true;
  double t = d.dotProduct(a) * (sinAlpha / cosAlpha) / w.length();
  if (!std::isfinite(t)) return true;
  if (std::fabs(std::fabs(t) - 1.0) < tolerance_.equalVector) t = std::clamp(t, -1.0, 1.0);
  // The view looks into the cone's opening: no normal turns perpendicular to it.
  if (t > 1.0 || t < -1.0) return true;
  const double u = std::asin(t);
  const double phi = angleAbout(cone.refAxis(), a.cross(w), a);
  KvGeUvBox envelope;
  surface_->getEnvelope(envelope);
  const KvGeParamInterval axial = axialRange(domain.u, envelope.u, region_);
  addAnalyticCurve(rulingAt(*surface_, axial, phi - u));
  if (!(std::fabs(std::fabs(u) - kPiValue / 2) < tolerance_.equalPoint))
    addAnalyticCurve(rulingAt(*surface_, axial, phi + u + kPiValue));
  return true;
}

bool KvGeSilhouetteBuilder::torusSilhouette() {
  const auto& torus = static_cast<const KvGeTorus&>(*surface_);
  const KvGeVector3d a = torus.axisOfSymmetry();
  const KvGePoint3d c = torus.center();
  const double R = torus.majorRadius(), r = torus.minorRadius();
  if (parallelDirs(a, direction, tolerance_)) {
    addAnalyticCurve(new KvGeCircArc3d(c, direction, std::fabs(R + r)));
    if (std::fabs(r) + tolerance_.equalVector <= R)
      addAnalyticCurve(new KvGeCircArc3d(c, direction, R - std::fabs(r)));
    return true;
  }
  if (perpendicularDirs(a, direction, tolerance_)) {
    const KvGeVector3d p = a.cross(direction).unitCopy();
    addAnalyticCurve(new KvGeCircArc3d(c + p * R, direction, std::fabs(r)));
    addAnalyticCurve(new KvGeCircArc3d(c - p * R, direction, std::fabs(r)));
    addAnalyticCurve(new KvGeCircArc3d(c + a * r, a, std::fabs(R)));
    addAnalyticCurve(new KvGeCircArc3d(c - a * r, a, std::fabs(R)));
    return true;
  }
  // The torus and the sphere of its tube radius about its centre, with the same axes, have the
  // same normal at the same parameters: the sphere's great circle across the view, taken into
  // the sphere's parameter plane, gives the torus silhouette there; its mirror across the tube's
  // top gives the branch on the other side of the axis.
  const KvGeSphere sphere(std::fabs(r), c, a, torus.refAxis(), 0.0, kTwoPi, 0.0, kTwoPi);
  KvGeSphere reversed(sphere);
  reversed.setReverseV(torus.hasReversedV());
  const KvGeCircArc3d great(c, direction, std::fabs(r));
  KvGeParamInterval whole;
  great.getInterval(whole);
  std::unique_ptr<KvGeCurve2d> image;
  KvGeParamInterval imageInterval;
  if (!kvgeProjectCurveOnSurface(great, whole, reversed, image, imageInterval, tolerance_,
                                 kParametrize) ||
      !image)
    return false;
  const KvGeTolerance conversion{tolerance_.equalPoint,
                                 std::max(0.01 * tolerance_.equalVector, 1e-10)};
  std::unique_ptr<KvGeNurbCurve2d> mirror(
      image->kind() == kNurbCurve2d
          ? static_cast<KvGeNurbCurve2d*>(image->copy().release())
          : kvgeConvertCurve2dRangeToNurbs(*image, imageInterval, conversion, true));
  if (!mirror) return false;
  for (int32_t i = 0; i < mirror->numControlPoints(); ++i) {
    KvGePoint2d q;
    mirror->controlPointAt(i, q);
    mirror->setControlPointAt(i, KvGePoint2d(kPiValue - q.x, q.y + kPiValue));
  }
  for (const KvGeCurve2d* branch : {static_cast<const KvGeCurve2d*>(mirror.get()),
                                    static_cast<const KvGeCurve2d*>(image.get())}) {
    const KvGeSurfaceCurve2dTo3d onTorus(*branch, *surface_);
    KvGeNurbCurve3d* nurbs = kvgeConvertCurve3dToNurbs(onTorus, conversion, false);
    if (!nurbs) return false;
    addAnalyticCurve(nurbs);
  }
  return true;
}

bool KvGeSilhouetteBuilder::extrusionSilhouette() {
  KvGeUvBox envelope;
  surface_->getEnvelope(envelope);
  const KvGeRange u = clippedRange(domain.u, envelope.u);
  const KvGeRange v = clippedRange(domain.v, envelope.v);
  if (!finiteBound(u.lowerBound) || !finiteBound(u.upperBound) || !finiteBound(v.lowerBound) ||
      !finiteBound(v.upperBound) || !(u.upperBound > u.lowerBound) ||
      !(v.upperBound > v.lowerBound))
    return false;
  KvGeUvBox box;
  box.u = KvGeParamInterval(u.lowerBound, u.upperBound);
  box.v = KvGeParamInterval(v.lowerBound, v.upperBound);
  KvGeVector3d sweep;
  KvGePoint3d point;
  std::unique_ptr<KvGeCurve3d> profile;
  bool normalSection = true;
  const int32_t kind =
      kvgeClassifyExtrusion(*surface_, box, sweep, point, &profile, normalSection, tolerance_);
  if (kind == kvgePlanar) return true;
  if ((kind != kvgeSweptAlongU && kind != kvgeSweptAlongV) || !profile) return false;
  if (parallelDirs(sweep, direction, kvgeDefaultTolerance)) return true;
  // The normal is sweep x tangent, perpendicular to the view where the profile's tangent is
  // perpendicular to view x sweep; this holds for a profile in any plane, not only in one
  // across the sweep.
  const KvGeVector3d across = direction.cross(sweep).unitCopy();
  KvGeParamInterval interval;
  profile->getInterval(interval);
  const double lo = lowerOf(interval), hi = upperOf(interval);
  if (!finiteBound(lo) || !finiteBound(hi) || !(hi > lo)) return false;
  KvArray<double> roots;
  findRoots(
      [&](double t) {
        KvGeVector3d tangent[1];
        profile->evaluate(t, 1, tangent);
        const double l = tangent[0].length();
        return l > 0.0 ? tangent[0].dotProduct(across) / l : 0.0;
      },
      lo, hi, roots);
  for (int32_t i = 0; i < roots.length(); ++i) {
    const KvGePoint2d uv = surface_->parameterOf(profile->evalPoint(roots[i]), kvgeDefaultTolerance);
    // Swept along u: the rulings run along u, at constant v.
    KvGeCurve3d* ruling = kind == kvgeSweptAlongU
                              ? surface_->makeIsoCurve(false, uv.y, box.u)
                              : surface_->makeIsoCurve(true, uv.x, box.v);
    if (ruling) addAnalyticCurve(ruling);
  }
  return true;
}

bool KvGeSilhouetteBuilder::revolutionSilhouette() {
  KvGePoint3d o;
  KvGeVector3d b, reference;
  bool found = false;
  if (!kvgeSurfaceAxisFrame(*surface_, o, b, reference, found) || !found) return false;
  b = b.unitCopy();
  if (!perpendicularDirs(b, direction, kvgeDefaultTolerance)) return false;
  KvGeUvBox envelope;
  surface_->getEnvelope(envelope);
  const KvGeRange u = clippedRange(domain.u, envelope.u);
  const KvGeRange v = clippedRange(domain.v, envelope.v);
  if (!finiteBound(u.lowerBound) || !finiteBound(u.upperBound) || !finiteBound(v.lowerBound) ||
      !finiteBound(v.upperBound))
    return false;
  // The angle is the parameter along which a point keeps its height and distance from the axis.
  const KvGePoint2d base(0.5 * (u.lowerBound + u.upperBound), 0.5 * (v.lowerBound + v.upperBound));
  const KvGePoint3d p0 = surface_->evalPoint(base);
  const KvGePoint3d pu = surface_->evalPoint(KvGePoint2d(base.x + 1e-3, base.y));
  auto height = [&](const KvGePoint3d& p) { return (p - o).dotProduct(b); };
  auto spread = [&](const KvGePoint3d& p) { return ((p - o) - b * height(p)).length(); };
  const bool angleIsU = std::fabs(height(pu) - height(p0)) < 1e-9 * (1.0 + spread(p0)) &&
                        std::fabs(spread(pu) - spread(p0)) < 1e-9 * (1.0 + spread(p0));
  const KvGeParamInterval meridianRange =
      angleIsU ? KvGeParamInterval(v.lowerBound, v.upperBound)
               : KvGeParamInterval(u.lowerBound, u.upperBound);
  std::unique_ptr<KvGeCurve3d> meridian(surface_->makeIsoCurve(angleIsU, angleIsU ? base.x : base.y,
                                                               meridianRange));
  if (!meridian) return false;
  // Only a meridian in a half-plane through the axis turns into the silhouette by rotation.
  KvGeVector3d radial;
  for (int32_t k = 0; k <= 8 && radial.length() < 1e-9; ++k) {
    const KvGePoint3d q = meridian->evalPoint(meridianRange.lowerBound +
                                              (meridianRange.upperBound - meridianRange.lowerBound) * k / 8);
    radial = (q - o) - b * height(q);
  }
  if (radial.length() < 1e-9) return false;
  radial = radial.unitCopy();
  const KvGeVector3d planeNormal = b.cross(radial);
  for (int32_t k = 0; k <= 16; ++k) {
    const KvGePoint3d q = meridian->evalPoint(meridianRange.lowerBound +
                                              (meridianRange.upperBound - meridianRange.lowerBound) * k / 16);
    if (std::fabs((q - o).dotProduct(planeNormal)) > tolerance_.equalPoint) return false;
  }
  const KvGeVector3d target = b.cross(direction).unitCopy();
  const double turn = angleAbout(radial, target, b);
  for (const double angle : {turn, turn + kPiValue}) {
    std::unique_ptr<KvGeEntity3d> copy = meridian->copy();
    copy->transformBy(KvGeMatrix3d::rotationMatrix(angle, b, o));
    addAnalyticCurve(static_cast<KvGeCurve3d*>(copy.release()));
  }
  // Where the meridian's tangent is across the axis the normal runs along the axis, which the
  // view crosses: the whole parallel circle there is silhouette too.
  KvArray<double> roots;
  findRoots(
      [&](double t) {
        KvGeVector3d tangent[1];
        meridian->evaluate(t, 1, tangent);
        const double l = tangent[0].length();
        return l > 0.0 ? tangent[0].dotProduct(b) / l : 0.0;
      },
      meridianRange.lowerBound, meridianRange.upperBound, roots);
  for (int32_t i = 0; i < roots.length(); ++i) {
    const KvGePoint3d q = meridian->evalPoint(roots[i]);
    const double radius = spread(q);
    if (radius > tolerance_.equalPoint)
      addAnalyticCurve(new KvGeCircArc3d(o + b * height(q), b, radius));
  }
  return true;
}

bool KvGeSilhouetteBuilder::normalsMissDirection() const {
  // The control net bounds a NURBS patch's normals; other kinds have no enclosing net here.
  if (surface_->kind() != kNurbSurface) return false;
  KvGeUvBox envelope;
  surface_->getEnvelope(envelope);
  KvGeRange u{std::max(lowerOf(domain.u), lowerOf(envelope.u)),
              std::min(upperOf(domain.u), upperOf(envelope.u))};
  KvGeRange v{std::max(lowerOf(domain.v), lowerOf(envelope.v)),
              std::min(upperOf(domain.v), upperOf(envelope.v))};
  if (!(u.upperBound > u.lowerBound) || !(v.upperBound > v.lowerBound)) return false;
  // The buffer outlives the allocator that borrows it.
  alignas(16) unsigned char buffer[16384];
  KvGeStackAllocator scratch;
  scratch.addBuffer(buffer, sizeof buffer);
  KvGeDirectionCone cone;
  cone.setUnbounded();
  try {
    const KvGeSurfacePiece patch(*surface_, u, v, &scratch, false);
    if (!patch.getNormalCone(*surface_, cone, scratch, tolerance_.equalVector)) return false;
  } catch (const KvError&) {
    return false;
  }
  if (cone.isUnbounded() || !(cone.cosine > -1.0)) return false;
  KvGeDirectionCone view;
  view.axis = direction * (1.0 / direction.length());
  view.sine = 0.0;
  view.cosine = 1.0;
  return !cone.mayBePerpendicularTo(view, tolerance_.equalVector);
}

bool KvGeSilhouetteBuilder::traceSilhouettes() {
  if (curve_) {
    KvArray<KvGeParamInterval> intervals;
    kvgeTangentParallelIntervals(intervals, *curve_, &domain.u, direction,
                                 tolerance_.equalVector);
    for (int32_t i = 0; i < intervals.length(); ++i) {
      KvGeParamInterval overlap;
      if (intervals[i].overlapWith(domain.u, overlap))
        addCurveRange(KvGeRange{lowerOf(overlap), upperOf(overlap)});
    }
    return true;
  }
  if (!surface_) return false;
  using KvGeZeroCurveTracerNamespace::FaceSilhouetteTracer;
  FaceSilhouetteTracer tracer;
  tracer.setTolerance(tolerance_.equalVector);
  tracer.setViewDirection(direction);
  tracer.setFace(surface_, &domain, region_);
  tracer.prepare();
  tracer.run();
  if (!tracer.result()) return false;
  for (int32_t i = 0; i < tracer.curveCount(); ++i) {
    KvGeLightNurbCurve spatial, uv;
    if (!tracer.getCurve(i, &spatial, &uv)) continue;
    auto curve3d =
        std::make_unique<KvGeNurbCurve3d>(spatial.degree(), spatial.numKnots, spatial.knots,
                                          spatial.numControlPoints, spatial.controlPoints, nullptr);
    KvArray<KvGePoint2d> points;
    for (int32_t k = 0; k < uv.numControlPoints; ++k)
      points.pushBack(KvGePoint2d(uv.controlPoints[k].x, uv.controlPoints[k].y));
    const KvGeKnotSequence knots(uv.numKnots, uv.knots, 1e-9);
    auto curve2d = std::make_unique<KvGeNurbCurve2d>(uv.degree(), knots, points);
    addTracedPieces(std::move(curve3d), std::move(curve2d));
  }
  return true;
}

void KvGeSilhouetteBuilder::addTracedPieces(std::unique_ptr<KvGeNurbCurve3d> curve3d,
                                            std::unique_ptr<KvGeNurbCurve2d> curve2d) {
  // A traced loop round a closed direction runs on past the seam with its parameters
  // continuous; the face is given over one period, so the curve is cut where it crosses a seam
  // and each part is brought back by whole periods.
  KvGeUvBox envelope;
  surface_->getEnvelope(envelope);
  const double tv = tolerance_.equalVector;
  double period[2] = {0.0, 0.0}, base[2] = {0.0, 0.0};
  bool anyPeriod = false;
  for (int32_t i = 0; i < 2; ++i) {
    const KvGeParamInterval& along = i == 0 ? envelope.u : envelope.v;
    if (along.isUnbounded() || !finiteBound(along.lowerBound)) continue;
    if (!kvgeIsSurfacePeriodic(i == 0, surface_, tv, &period[i]) || !(period[i] > tv)) {
      period[i] = 0.0;
      continue;
    }
    base[i] = along.lowerBound;
    anyPeriod = true;
  }
  KvGeParamInterval interval;
  curve2d->getInterval(interval);
  const double t0 = lowerOf(interval), t1 = upperOf(interval);
  if (!anyPeriod || !finiteBound(t0) || !finiteBound(t1) || !(t1 > t0)) {
    addSilhouette(curve3d.release(), nullptr, curve2d.release(), nullptr);
    return;
  }
  auto cellOf = [&](double t, int32_t i) {
    const KvGePoint2d p = curve2d->evalPoint(t);
    return std::floor(((i == 0 ? p.x : p.y) - base[i]) / period[i]);
  };
  // Seam crossings between samples, each found by bisection; a loop crosses a seam a few times,
  // so the samples bound the work and the cuts.
  constexpr int32_t kSamples = 512;
  std::vector<double> cuts{t0};
  for (int32_t k = 0; k < kSamples; ++k) {
    const double a = t0 + (t1 - t0) * k / kSamples, b = t0 + (t1 - t0) * (k + 1) / kSamples;
    for (int32_t i = 0; i < 2; ++i) {
      if (!(period[i] > 0.0)) continue;
      double lo = a, hi = b;
      const double cell = cellOf(lo, i);
      if (cellOf(hi, i) == cell) continue;
      for (int32_t it = 0; it < 60; ++it) {
        const double m = 0.5 * (lo + hi);
        (cellOf(m, i) == cell ? lo : hi) = m;
      }
      cuts.push_back(0.5 * (lo + hi));
    }
  }
  cuts.push_back(t1);
  std::sort(cuts.begin(), cuts.end());
  // A stretch no longer than the tolerance (the curve starting or ending on the seam) joins its
  // neighbour rather than standing as a piece of its own.
  std::vector<std::pair<double, double>> parts;
  double start = t0;
  for (size_t k = 1; k < cuts.size(); ++k) {
    if (!(cuts[k] - start > tv)) continue;
    parts.push_back({start, cuts[k]});
    start = cuts[k];
  }
  if (parts.empty())
    parts.push_back({t0, t1});
  else
    parts.back().second = t1;
  for (const auto& [a, b] : parts) {
    const double middle = 0.5 * (a + b);
    KvGeVector2d shift(0.0, 0.0);
    for (int32_t i = 0; i < 2; ++i)
      if (period[i] > 0.0) (i == 0 ? shift.x : shift.y) = -cellOf(middle, i) * period[i];
    if (parts.size() == 1 && shift.length() <= tv) {
      addSilhouette(curve3d.release(), nullptr, curve2d.release(), nullptr);
      return;
    }
    auto part3d = std::make_unique<KvGeNurbCurve3d>(*curve3d);
    auto part2d = std::make_unique<KvGeNurbCurve2d>(*curve2d);
    if (shift.length() > 0.0) part2d->transformBy(KvGeMatrix2d::translationMatrix(shift));
    const KvGeRange range{a, b};
    addSilhouette(part3d.release(), &range, part2d.release(), &range);
  }
}

void KvGeSilhouetteBuilder::orientSilhouettes() {
  if (!surface_) return;
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(surface_, &poles);
  for (int32_t i = 0; i < silhouettes_.length(); ++i) {
    KvGeSilhouettePiece piece = silhouettes_[i];
    if (!piece.curve3d || !piece.curve2d) continue;
    int32_t forward = 0, backward = 0;
    const KvGeRange voted = sampledStretch(piece.range3d);
    for (int32_t k = 0; k < 10; ++k) {
      const double t = k / 9.0;
      const double s = (1.0 - t) * voted.lowerBound + t * voted.upperBound;
      KvGeVector3d d[1];
      const KvGePoint3d p = piece.curve3d->evaluate(s, 1, d);
      // The piece's own parameter curve names the face's branch of the parameters; inverting
      // the point may give another one (with the normal turned over) on a revolved profile.
      KvGePoint2d uv;
      bool placed = false;
      if (piece.curve2d) {
        const KvGeRange along = sampledStretch(piece.range2d);
        const KvGePoint2d guess = piece.curve2d->evalPoint((1.0 - t) * along.lowerBound +
                                                           t * along.upperBound);
        placed = surface_->evalPoint(guess).distanceTo(p) <= 10.0 * tolerance_.equalVector;
        if (placed) uv = guess;
      }
      if (!placed) uv = surface_->parameterOf(p, kvgeDefaultTolerance);
      if (finder.testPoles(uv, tolerance_.equalVector, 3) != 0) continue;
      KvArray<KvGeVector3d> derivatives;
      KvGeVector3d normal;
      surface_->evalPoint(uv, 1, derivatives, normal);
      if (d[0].cross(normal).dotProduct(direction) >= 0.0)
        ++forward;
      else
        ++backward;
    }
    if (backward <= forward) continue;
    // A curve shared with another piece, before or after this one, would turn under it too:
    // this piece turns a copy of its own (owned by the builder), the other keeps the original.
    bool shared3d = false, shared2d = false;
    for (int32_t j = 0; j < silhouettes_.length(); ++j) {
      if (j == i) continue;
      shared3d = shared3d || silhouettes_[j].curve3d == piece.curve3d;
      shared2d = shared2d || silhouettes_[j].curve2d == piece.curve2d;
    }
    if (shared3d) {
      piece.curve3d = static_cast<KvGeCurve3d*>(piece.curve3d->copy().release());
      owned3d_.pushBack(piece.curve3d);
    }
    if (shared2d) {
      piece.curve2d = static_cast<KvGeCurve2d*>(piece.curve2d->copy().release());
      owned2d_.pushBack(piece.curve2d);
    }
    // Reversal maps each range onto the reversed parameterisation: find its ends again.
    const KvGePoint3d start3 = piece.curve3d->evalPoint(piece.range3d.lowerBound);
    const KvGePoint3d end3 = piece.curve3d->evalPoint(piece.range3d.upperBound);
    const KvGePoint2d start2 = piece.curve2d->evalPoint(piece.range2d.lowerBound);
    const KvGePoint2d end2 = piece.curve2d->evalPoint(piece.range2d.upperBound);
    const KvGePoint3d middle3 =
        piece.curve3d->evalPoint(0.5 * (piece.range3d.lowerBound + piece.range3d.upperBound));
    const KvGePoint2d middle2 =
        piece.curve2d->evalPoint(0.5 * (piece.range2d.lowerBound + piece.range2d.upperBound));
    KvGeParamInterval before3, before2;
    piece.curve3d->getInterval(before3);
    piece.curve2d->getInterval(before2);
    const bool whole3 = piece.range3d.lowerBound == lowerOf(before3) &&
                        piece.range3d.upperBound == upperOf(before3);
    const bool whole2 = piece.range2d.lowerBound == lowerOf(before2) &&
                        piece.range2d.upperBound == upperOf(before2);
    piece.curve3d->reverseParam();
    piece.curve2d->reverseParam();
    KvGeParamInterval after3, after2;
    piece.curve3d->getInterval(after3);
    piece.curve2d->getInterval(after2);
    // An open end stays open, on the other side.
    const bool openBelow3 = !finiteBound(piece.range3d.lowerBound);
    const bool openAbove3 = !finiteBound(piece.range3d.upperBound);
    const bool openBelow2 = !finiteBound(piece.range2d.lowerBound);
    const bool openAbove2 = !finiteBound(piece.range2d.upperBound);
    const double newLower3 = openAbove3 ? -kUnbounded : piece.curve3d->paramOf(end3, after3);
    const double newUpper3 = openBelow3 ? kUnbounded : piece.curve3d->paramOf(start3, after3);
    const bool finite3 = !openBelow3 && !openAbove3, finite2 = !openBelow2 && !openAbove2;
    const KvGeRange byEnds3 = unwrapRange(KvGeRange{newLower3, newUpper3}, after3);
    const KvGeRange byEnds2 =
        unwrapRange(KvGeRange{openAbove2 ? -kUnbounded : piece.curve2d->paramOf(end2),
                              openBelow2 ? kUnbounded : piece.curve2d->paramOf(start2)},
                    after2);
    const KvGeRange old3 = piece.range3d, old2 = piece.range2d;
    piece.range3d =
        whole3    ? ownRange(after3)
        : finite3 ? orderedReversal(byEnds3, old3, piece.curve3d->paramOf(middle3, after3), after3)
                  : byEnds3;
    piece.range2d = whole2 ? ownRange(after2)
                    : finite2
                        ? orderedReversal(byEnds2, old2, piece.curve2d->paramOf(middle2), after2)
                        : byEnds2;
    silhouettes_.writableAt(i) = piece;
  }
}

void KvGeSilhouetteBuilder::excludeOutsideRegion() {
  if (!exclude || !region_) return;
  KvGeRegionIndicator indicator;
  configureStepIndicator(indicator, region_, tolerance_);
  for (int32_t i = silhouettes_.length() - 1; i >= 0; --i) {
    const KvGeSilhouettePiece& piece = silhouettes_[i];
    if (!piece.curve2d) continue;
    bool remove = false, anyInside = false;
    const KvGeRange classified = sampledStretch(piece.range2d);
    for (int32_t k = 1; k <= 9 && !remove; ++k) {
      const double s =
          (1.0 - k / 10.0) * classified.lowerBound + (k / 10.0) * classified.upperBound;
      int32_t where = KvGeRegionIndicator::kOutside;
      try {
        where = indicator.classifyPoint(piece.curve2d->evalPoint(s));
      } catch (const KvError&) {
        where = KvGeRegionIndicator::kOutside;
      }
      if (where == KvGeRegionIndicator::kOutside) remove = true;
      if (where == KvGeRegionIndicator::kInside) anyInside = true;
    }
    if (remove || !anyInside) silhouettes_.removeAt(i);
  }
}

void KvGeSilhouetteBuilder::checkSilhouettes() const {
  if (!surface_) return;
  const double halfPi = 1.5707963267948966;
  const KvGeTolerance pieceTolerance{tolerance_.equalVector, tolerance_.equalVector};
  KvGeRegionIndicator indicator;
  if (region_) configureStepIndicator(indicator, region_, tolerance_);
  for (int32_t i = 0; i < silhouettes_.length(); ++i) {
    const KvGeSilhouettePiece& piece = silhouettes_[i];
    if (!piece.curve2d || !piece.curve3d) continue;
    bool failed = false;
    double deviation = 0.0;
    const KvGeRange checked = sampledStretch(piece.range2d);
    for (int32_t j = 1; j <= 42; ++j) {
      const double s = j / 43.0;
      const double t = (1.0 - s) * checked.lowerBound + s * checked.upperBound;
      const KvGePoint2d uv = piece.curve2d->evalPoint(t);
      KvArray<KvGeVector3d> derivatives;
      KvGeVector3d normal;
      const KvGePoint3d p = surface_->evalPoint(uv, 1, derivatives, normal);
      const double distance = piece.curve3d->distanceTo(p, tolerance_);
      bool sampleFails = !(distance <= pieceTolerance.equalVector);
      const double l = normal.length() * direction.length();
      const double angle =
          l > 0.0 ? std::acos(std::clamp(normal.dotProduct(direction) / l, -1.0, 1.0)) : halfPi;
      sampleFails = sampleFails || !(std::fabs(angle - halfPi) <= tolerance_.equalPoint);
      bool leavesFace = false;
      if (region_) {
        int32_t where = KvGeRegionIndicator::kOutside;
        try {
          where = indicator.classifyPoint(uv);
        } catch (const KvError&) {
          where = KvGeRegionIndicator::kOutside;
        }
        leavesFace = where == KvGeRegionIndicator::kOutside;
      } else {
        leavesFace = !domain.contains(uv);
      }
      // A sample that only leaves the face starts the measuring from the next sample on.
      if (failed || sampleFails) deviation = std::max(deviation, distance);
      failed = failed || sampleFails || leavesFace;
    }
    if (failed)
      throw KvError(eGeneralModelingFailure, "Silhouette deviates from surface by %e > %e",
                    deviation, tolerance_.equalVector);
  }
}

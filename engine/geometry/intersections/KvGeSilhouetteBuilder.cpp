#include "KvGeSilhouetteBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeDirectionCone.h"
#include "KvGeEntityKind.h"
#include "KvGeFaceSilhouetteTracer.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeRegionIndicator.h"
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

}  // namespace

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

void KvGeSilhouetteBuilder::detachAllCurves() {
  owned3d_.clear();
  owned2d_.clear();
}

void KvGeSilhouetteBuilder::addSilhouette(KvGeCurve3d* curve3d, const KvGeRange* range3d,
                                          KvGeCurve2d* curve2d, const KvGeRange* range2d) {
  KvGeSilhouettePiece piece;
  piece.curve3d = curve3d;
  piece.curve2d = curve2d;
  if (curve3d) {
    owned3d_.pushBack(curve3d);
    KvGeParamInterval interval;
    curve3d->getInterval(interval);
    piece.range3d = range3d ? *range3d : ownRange(interval);
  }
  if (curve2d) {
    owned2d_.pushBack(curve2d);
    KvGeParamInterval interval;
    curve2d->getInterval(interval);
    piece.range2d = range2d ? *range2d : ownRange(interval);
  }
  silhouettes_.pushBack(piece);
}

bool KvGeSilhouetteBuilder::run() {
  bool result = false;
  try {
    result = computeSilhouettes();
  } catch (...) {
    result = false;
  }
  if (validate) checkSilhouettes();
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
  // The closed forms by surface kind and the recognition of simpler forms are not part of this
  // builder yet: every input goes on to the cone test and the tracer.
  return analyticByKind();
}

bool KvGeSilhouetteBuilder::analyticByKind() { return false; }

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
    addSilhouette(curve3d.release(), nullptr, curve2d.release(), nullptr);
  }
  return true;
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
    for (int32_t k = 0; k < 10; ++k) {
      const double t = k / 9.0;
      const double s = (1.0 - t) * piece.range3d.lowerBound + t * piece.range3d.upperBound;
      KvGeVector3d d[1];
      const KvGePoint3d p = piece.curve3d->evaluate(s, 1, d);
      const KvGePoint2d uv = surface_->parameterOf(p, kvgeDefaultTolerance);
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
    // A curve shared with a later piece would turn under that piece too.
    bool shared = false;
    for (int32_t j = i + 1; j < silhouettes_.length() && !shared; ++j)
      shared = silhouettes_[j].curve3d == piece.curve3d || silhouettes_[j].curve2d == piece.curve2d;
    if (shared) continue;
    // Reversal maps each range onto the reversed parameterisation: find its ends again.
    const KvGePoint3d start3 = piece.curve3d->evalPoint(piece.range3d.lowerBound);
    const KvGePoint3d end3 = piece.curve3d->evalPoint(piece.range3d.upperBound);
    const KvGePoint2d start2 = piece.curve2d->evalPoint(piece.range2d.lowerBound);
    const KvGePoint2d end2 = piece.curve2d->evalPoint(piece.range2d.upperBound);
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
    piece.range3d = whole3 ? ownRange(after3)
                           : KvGeRange{piece.curve3d->paramOf(end3, after3),
                                       piece.curve3d->paramOf(start3, after3)};
    piece.range2d = whole2
                        ? ownRange(after2)
                        : KvGeRange{piece.curve2d->paramOf(end2), piece.curve2d->paramOf(start2)};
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
    for (int32_t k = 1; k <= 9 && !remove; ++k) {
      const double s =
          (1.0 - k / 10.0) * piece.range2d.lowerBound + (k / 10.0) * piece.range2d.upperBound;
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
    for (int32_t j = 1; j <= 42; ++j) {
      const double s = j / 43.0;
      const double t = (1.0 - s) * piece.range2d.lowerBound + s * piece.range2d.upperBound;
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

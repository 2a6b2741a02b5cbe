#include "KvGeAnalyticalUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeCone.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEllipCone.h"
#include "KvGeEntity3d.h"
#include "KvGeEntityKind.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePeriodicParams.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"

namespace {

constexpr const char* kEmptyLoops = "Empty loops";
constexpr const char* kUvCurveMissing = "UV-curve is missing in KvGeAnalyticalUtils::getExtents";
constexpr const char* k3dCurveMissing = "3D-curve is missing in KvGeAnalyticalUtils::getExtents";
constexpr const char* kNullSurface = "null surface of region";

bool isUsable(double value) { return std::fabs(value) <= 1e99; }

KvGeParamInterval intervalOf(const KvGeRange& range) {
  const double bounds[2] = {range.lowerBound, range.upperBound};
  return kvgeIntervalFromBounds(bounds);
}

// The displacements are the region's lazily normalised state, like its caches: a query on a
// region that has not yet adjusted them does so first.
void adjust(const KvGeRegionInterface& region, const KvGeTolerance& tol) {
  const_cast<KvGeRegionInterface&>(region).adjustDisplacements(tol);
}

const KvGeSurface& surfaceOf(const KvGeRegionInterface& region, int32_t& loopCount) {
  const KvGeSurface* surface = region.getSurface(loopCount);
  if (!surface) throw KvError(eInvalidInput, kNullSurface);
  return *surface;
}

void includeBox(KvGeExtents2d& extents, const KvGeExtents2d& box) {
  if (!box.isValidExtents()) return;
  extents.include(box.minPoint);
  extents.include(box.maxPoint);
}

KvGeExtents2d extentsOf(const KvGeUvBox& box) { return box.toExtents(); }

KvGeUvBox boxOf(const KvGeExtents2d& extents, const KvGeUvBox& tolerances) {
  KvGeUvBox box = tolerances;
  box.set(extents.minPoint, extents.maxPoint);
  return box;
}

bool containsWithin(const KvGeParamInterval& outer, const KvGeParamInterval& inner) {
  if (outer.boundedBelow && (!inner.boundedBelow || !outer.contains(inner.lowerBound)))
    return false;
  return !outer.boundedAbove || (inner.boundedAbove && outer.contains(inner.upperBound));
}

double lengthOf(const KvGeParamInterval& interval) {
  return interval.isBounded() ? interval.upperBound - interval.lowerBound : 1e300;
}

// The Gauss-Kronrod 15-point nodes (the positive half, the centre last) and weights, with the
// weights of the embedded 7-point Gauss rule at the odd nodes.
constexpr double kKronrodNodes[8] = {0.991455371120813, 0.949107912342759, 0.864864423359769,
                                     0.741531185599394, 0.586087235467691, 0.405845151377397,
                                     0.207784955007898, 0.0};
constexpr double kKronrodWeights[8] = {0.022935322010529, 0.063092092629979, 0.104790010322250,
                                       0.140653259715525, 0.169004726639267, 0.190350578064785,
                                       0.204432940075298, 0.209482141084728};
constexpr double kGaussWeights[4] = {0.129484966168870, 0.279705391489277, 0.381830050505119,
                                     0.417959183673469};

}  // namespace

// --- parameter-space extents -----------------------------------------------------------------

KvGeExtents2d& KvGeAnalyticalUtils::getExtents(KvGeExtents2d& extents,
                                               const KvGeRegionInterface& region,
                                               bool outerLoopOnly) {
  adjust(region, kvgeDefaultTolerance);
  int32_t loopCount = 0;
  const KvGeSurface* surface = region.getSurface(loopCount);
  if (outerLoopOnly && loopCount < 1) throw KvError(eEmptySet, kEmptyLoops);
  extents = KvGeExtents2d();
  const int32_t loops = outerLoopOnly ? 1 : loopCount;
  for (int32_t i = 0; i < loops; ++i) {
    const KvGeLoopHandle loop = region.getLoop(i);
    bool loopReversed = false;
    int32_t n = 0;
    region.getLoopProps(loop, loopReversed, n);
    for (int32_t j = 0; j < n; ++j) {
      const KvGeCurve2d* curve = nullptr;
      KvGeRange range;
      bool reversed = false;
      KvGeVector2d offset;
      region.getCurveProps2d(loop, j, curve, range, reversed, offset);
      if (curve) {
        const KvGeParamInterval interval = intervalOf(range);
        KvGeExtents2d box;
        curve->calcExtents(box, &interval);
        if (offset.x != 0.0 || offset.y != 0.0) {
          if (!surface) throw KvError(eInvalidInput, kNullSurface);
          box.minPoint += offset;
          box.maxPoint += offset;
        }
        includeBox(extents, box);
        continue;
      }
      if (!region.isPointInRegion3dEnabled()) throw KvError(eInvalidInput, kUvCurveMissing);
      // A collapsed edge (at a pole) has no parameter curve and adds nothing.
      const KvGeCurve3d* curve3d = nullptr;
      KvGeRange range3d{1e100, -1e100};
      region.getCurveProps3d(loop, j, curve3d, range3d, reversed, nullptr);
      int32_t kind = 0;
      if (!curve3d || !curve3d->isDegenerate(kind, kvgeDefaultTolerance))
        throw KvError(eInvalidInput, k3dCurveMissing);
    }
  }
  return extents;
}

KvGeExtents3d& KvGeAnalyticalUtils::getExtents(KvGeExtents3d& extents,
                                               const KvGeRegionInterface& region,
                                               const KvGeMatrix3d* transform) {
  int32_t loopCount = 0;
  region.getSurface(loopCount);
  if (!region.isPointInRegion3dEnabled() && loopCount == 0)
    throw KvError(eEmptySet, kEmptyLoops);
  extents = KvGeExtents3d();
  for (int32_t i = 0; i < loopCount; ++i) {
    const KvGeLoopHandle loop = region.getLoop(i);
    bool loopReversed = false;
    int32_t n = 0;
    region.getLoopProps(loop, loopReversed, n);
    for (int32_t j = 0; j < n; ++j) {
      const KvGeCurve3d* curve = nullptr;
      KvGeRange range{1e100, -1e100};
      bool reversed = false;
      double t = 0.0;
      region.getCurveProps3d(loop, j, curve, range, reversed, &t);
      if (!curve) throw KvError(eInvalidInput, k3dCurveMissing);
      const KvGeParamInterval interval = intervalOf(range);
      const KvGeExtents3d b = curve->calcExtents(&interval, transform);
      if (!b.isValidExtents()) continue;
      const KvGeVector3d grow(t, t, t);
      extents.include(b.minPoint - grow);
      extents.include(b.minPoint + grow);
      extents.include(b.maxPoint + grow);
      extents.include(b.maxPoint - grow);
    }
  }
  return extents;
}

// --- parameter box ---------------------------------------------------------------------------

KvGeUvBox& KvGeAnalyticalUtils::getUvBox(KvGeUvBox& box, const KvGeRegionInterface& region,
                                         KvGeUvBox* tightBox) {
  KvGeExtents2d e;
  region.getParamExtents(e);
  int32_t loopCount = 0;
  const KvGeSurface& surface = surfaceOf(region, loopCount);
  KvGeUvBox env;
  surface.getEnvelope(env);
  if (!e.isValidExtents()) {
    box = env;
    if (tightBox) *tightBox = env;
    return box;
  }
  const int32_t kind = surface.kind();
  if (!region.isPointInRegion3dEnabled() || kind == kNurbSurface) {
    box = boxOf(e, KvGeUvBox());
    if (tightBox) *tightBox = box;
    return box;
  }

  // The tight box keeps the extents as they are; the box widens across closed directions.
  KvGeExtents2d t = tightBox ? e : KvGeExtents2d();
  KvGeUvBox widened = boxOf(e, KvGeUvBox());
  if (surface.isClosedInU(kvgeDefaultTolerance) && !containsWithin(env.u, widened.u))
    widened.u = env.u;
  if (surface.isClosedInV(kvgeDefaultTolerance) && !containsWithin(env.v, widened.v))
    widened.v = env.v;
  e = extentsOf(widened);

  const KvGeExtents2d envExtents = extentsOf(env);
  KvGeRegionIndicator indicator;
  indicator.setRegion(&region);
  auto notOutside = [&](const KvGePoint2d& p) {
    return indicator.classifyPoint(p) != KvGeRegionIndicator::kOutside;
  };

  // Lines of the parametrisation that collapse to a pole: a region reaching one covers the
  // whole line, across the envelope.
  bool poleSeen = false;
  KvArray<double> uPoles, vPoles;
  surface.getDegenerateBoundaries(&uPoles, &vPoles, nullptr, nullptr, KvGeTolerance{1e-13, 1e-13});
  for (int32_t pass = 0; pass < 2; ++pass) {
    const KvArray<double>& poles = pass == 0 ? uPoles : vPoles;
    for (int32_t k = 0; k < poles.length(); ++k) {
      const double p = poles[k];
      const KvGePoint2d probe = pass == 0 ? KvGePoint2d(p, 0.5 * (e.minPoint.y + e.maxPoint.y))
                                          : KvGePoint2d(0.5 * (e.minPoint.x + e.maxPoint.x), p);
      if (probe.x >= e.minPoint.x - 1e-10 && probe.x <= e.maxPoint.x + 1e-10 &&
          probe.y >= e.minPoint.y - 1e-10 && probe.y <= e.maxPoint.y + 1e-10)
        continue;
      poleSeen = true;
      if (!env.contains(probe) || !notOutside(probe)) continue;
      const KvGePoint2d a = pass == 0 ? KvGePoint2d(p, envExtents.minPoint.y)
                                      : KvGePoint2d(envExtents.minPoint.x, p);
      const KvGePoint2d b = pass == 0 ? KvGePoint2d(p, envExtents.maxPoint.y)
                                      : KvGePoint2d(envExtents.maxPoint.x, p);
      e.include(a);
      e.include(b);
      if (tightBox) {
        t.include(a);
        t.include(b);
      }
    }
  }

  if (tightBox) {
    *tightBox = boxOf(t, KvGeUvBox());
    if (lengthOf(tightBox->u) > lengthOf(env.u) + 1e-10) tightBox->u = env.u;
    if (lengthOf(tightBox->v) > lengthOf(env.v) + 1e-10) tightBox->v = env.v;
  }

  if (!poleSeen && (kind == kTorus || kind == kSphere)) {
    // A region that leaves a gap in its box may still wrap around the seam: a point in the gap
    // that is not outside says it does.
    const KvGeParamInterval* intervals[2] = {&env.u, &env.v};
    const double lows[2] = {e.minPoint.x, e.minPoint.y};
    const double highs[2] = {e.maxPoint.x, e.maxPoint.y};
    const double middles[2] = {0.5 * (lows[0] + highs[0]), 0.5 * (lows[1] + highs[1])};
    for (int32_t d = 0; d < 2; ++d) {
      const KvGeParamInterval& range = *intervals[d];
      double gapMiddle = 0.0;
      bool gap = false;
      if (range.boundedBelow && range.lowerBound < lows[d] - 1e-10) {
        gapMiddle = 0.5 * (range.lowerBound + lows[d]);
        gap = true;
      } else if (range.boundedAbove && range.upperBound > highs[d] + 1e-10) {
        gapMiddle = 0.5 * (highs[d] + range.upperBound);
        gap = true;
      }
      if (!gap) continue;
      const KvGePoint2d probe = d == 0 ? KvGePoint2d(gapMiddle, middles[1])
                                       : KvGePoint2d(middles[0], gapMiddle);
      if (notOutside(probe)) {
        box = env;
        if (tightBox) *tightBox = KvGeUvBox();
        return box;
      }
      break;
    }
  }
  box = boxOf(e, KvGeUvBox());
  return box;
}

// --- 3d extents ------------------------------------------------------------------------------

KvGeExtents3d& KvGeAnalyticalUtils::getExtents3d(KvGeExtents3d& extents,
                                                 const KvGeRegionInterface& region,
                                                 const KvGeMatrix3d* transform) {
  int32_t loopCount = 0;
  const KvGeSurface& surface = surfaceOf(region, loopCount);
  adjust(region, KvGeTolerance{1e-9, 1e-9});
  const int32_t kind = surface.kind();
  const bool use3d = region.isPointInRegion3dEnabled();
  const bool ruledKind = kind == kBoundedPlane || kind == kPlane || kind == kCylinder ||
                         kind == kCone || kind == kEllipCylinder || kind == kEllipCone;
  KvGeUvBox box;
  if (use3d || !ruledKind) region.getUvBox(box, nullptr);

  // The matrix describes the frame the extents are taken in: points go into it by its inverse,
  // as the curves' and the surface's own extents take them.
  KvGeMatrix3d inverse;
  if (transform) inverse = transform->inverted();
  const KvGeMatrix3d* frame = transform ? &inverse : nullptr;
  auto inFrame = [&](const KvGePoint3d& p) { return frame ? *frame * p : p; };

  constexpr int32_t kRoom = 64;
  KvGePoint2d candidates[kRoom];
  int32_t count = 0;
  const bool found =
      kvgeSurfacePatchExtremeParams(&surface, box, candidates, kRoom, count, frame);
  if (!found && !use3d) {
    surface.calcExtents(extents, box, transform);
    return extents;
  }
  if (!found) count = 0;

  KvGeExtents3d x;
  region.getEdgeExtents(x, transform);
  if (use3d) {
    std::vector<double> singular;
    if (kind == kCone) singular.push_back(static_cast<const KvGeCone&>(surface).apexParam());
    if (kind == kEllipCone)
      singular.push_back(static_cast<const KvGeEllipCone&>(surface).apexParam());
    if (kind == kTorus) {
      const auto& torus = static_cast<const KvGeTorus&>(surface);
      // The tube-angle range of the region code (kvgeTorusTubeAngleRange) is the surface's own
      // rule, kept in one function.
      const KvGeParamInterval tube =
          kvgeTorusTubeRange(torus.majorRadius(), torus.minorRadius(), 1e-10);
      if (tube.isBounded())
        for (const double end : {tube.lowerBound, tube.upperBound})
          if (end > -1.5707963266948965) singular.push_back(end);
    }
    for (const double u : singular)
      if (box.u.contains(u)) x.include(inFrame(surface.evalPoint(KvGePoint2d(u, 0.0))));
  }

  if (count > 0) {
    KvGeRegionIndicator indicator;
    indicator.setRegion(&region);
    indicator.setTolerance(KvGeTolerance{0.0, 0.0});
    for (int32_t i = 0; i < count; ++i) {
      const KvGePoint3d p = inFrame(surface.evalPoint(candidates[i]));
      const bool outsideBox =
          p.x < x.minPoint.x - 1e-10 || p.x > x.maxPoint.x + 1e-10 || p.y < x.minPoint.y - 1e-10 ||
          p.y > x.maxPoint.y + 1e-10 || p.z < x.minPoint.z - 1e-10 || p.z > x.maxPoint.z + 1e-10;
      if (outsideBox && indicator.classifyPoint(candidates[i]) != KvGeRegionIndicator::kOutside)
        x.include(p);
    }
  }
  extents = x;
  return extents;
}

// --- area ------------------------------------------------------------------------------------

double kvgeCurveAreaIntegral(const KvGeCurve2d& curve, const KvGeVector2d& offset, double lower,
                             double upper, double tolerance, int32_t depth, int32_t maxDepth) {
  const double h = upper - lower;
  auto f = [&](double x) {
    KvGePoint2d point;
    KvGeVector2d derivative;
    curve.evaluate(point, lower + h * (x + 1.0) / 2.0, 1, &derivative);
    return -(point.y + offset.y) * derivative.x;
  };
  double kronrod = kKronrodWeights[7] * f(0.0);
  double gauss = kGaussWeights[3] * f(0.0);
  for (int32_t i = 0; i < 7; ++i) {
    const double pair = f(-kKronrodNodes[i]) + f(kKronrodNodes[i]);
    kronrod += kKronrodWeights[i] * pair;
    if (i % 2 == 1) gauss += kGaussWeights[i / 2] * pair;
  }
  if (std::fabs(h / 2 * gauss - h / 2 * kronrod) <= tolerance || depth >= maxDepth)
    return h / 2 * kronrod;
  const double middle = (lower + upper) / 2;
  // The halves keep the caller's depth limit rather than a fixed 10, so a smaller limit holds.
  return kvgeCurveAreaIntegral(curve, offset, lower, middle, tolerance, depth + 1, maxDepth) +
         kvgeCurveAreaIntegral(curve, offset, middle, upper, tolerance, depth + 1, maxDepth);
}

double kvgeEdgeAreaIntegral(const KvGeCurve2d& curve, const KvGeVector2d& offset, double lower,
                            double upper, double tolerance, int32_t maxDepth) {
  const int32_t kind = curve.kind();
  if (kind == kLineSeg2d || kind == kLine2d || kind == kRay2d) {
    const KvGePoint2d p = curve.evalPoint(lower) + offset;
    const KvGePoint2d q = curve.evalPoint(upper) + offset;
    return (p.x - q.x) * (p.y + q.y) / 2;
  }
  return kvgeCurveAreaIntegral(curve, offset, lower, upper, tolerance, 0, maxDepth);
}

double KvGeAnalyticalUtils::measureLoops(const KvGeRegionInterface& region, bool sign,
                                         double tolerance) {
  if (!(tolerance >= 0.0 && isUsable(tolerance)))
    throw KvError(eInvalidInput, "KvGeAnalyticalUtils::measureLoops: tolerance is not usable");
  struct Edge {
    const KvGeCurve2d* curve = nullptr;
    KvGeRange range;
    bool reversed = false;
    KvGeVector2d offset;
  };
  auto edgeOf = [&](const KvGeLoopHandle& loop, int32_t j) {
    Edge e;
    region.getCurveProps2d(loop, j, e.curve, e.range, e.reversed, e.offset);
    if (!e.curve)
      throw KvError(eInvalidInput, "KvGeAnalyticalUtils::measureLoops: 2d curve is NULL");
    if (!(isUsable(e.range.lowerBound) && isUsable(e.range.upperBound) && isUsable(e.offset.x) &&
          isUsable(e.offset.y)))
      throw KvError(eInvalidInput,
                    "KvGeAnalyticalUtils::measureLoops: edge range or displacement is not finite");
    return e;
  };
  int32_t loopCount = 0;
  const KvGeSurface* surface = region.getSurface(loopCount);
  // A loop that runs round a closed direction of the surface (a band of a cylinder between two
  // circles) comes back a whole period away from where it started. A chord across that period
  // would run back over the loop and take its area away; the loop is closed along the seam
  // lines through the parameter origin instead, where the loops around the same band meet.
  double uPeriod = 0.0, vPeriod = 0.0;
  if (surface) {
    if (!kvgeIsSurfacePeriodic(true, surface, 1e-10, &uPeriod)) uPeriod = 0.0;
    if (!kvgeIsSurfacePeriodic(false, surface, 1e-10, &vPeriod)) vPeriod = 0.0;
  }
  const auto wholePeriods = [tolerance](double gap, double period) {
    if (!(period > 0.0)) return false;
    const double k = std::round(gap / period);
    return k != 0.0 && std::fabs(gap - k * period) <= std::max(tolerance, 1e-9 * period);
  };
  // The integral of -v du from a to b: the chord, or the path along the seams.
  const auto closure = [&](const KvGePoint2d& a, const KvGePoint2d& b) {
    // a -> (0, a.v) -> (0, b.v) -> b; the middle leg has du = 0.
    if (wholePeriods(a.y - b.y, vPeriod)) return a.x * a.y - b.x * b.y;
    // a -> (a.u, 0) -> (b.u, 0) -> b: du = 0 on the legs, v = 0 on the middle one.
    if (wholePeriods(a.x - b.x, uPeriod)) return 0.0;
    return (a.x - b.x) * (a.y + b.y) / 2;
  };
  double result = 0.0;
  for (int32_t i = 0; i < loopCount; ++i) {
    const KvGeLoopHandle loop = region.getLoop(i);
    bool loopReversed = false;
    int32_t n = 0;
    region.getLoopProps(loop, loopReversed, n);
    double s = 0.0;
    if (n > 0) {
      const Edge first = edgeOf(loop, 0);
      Edge current = first;
      for (int32_t j = 0; j < n; ++j) {
        const Edge next = j + 1 < n ? edgeOf(loop, j + 1) : first;
        const double lower = current.range.lowerBound, upper = current.range.upperBound;
        const KvGePoint2d a =
            current.curve->evalPoint(current.reversed ? lower : upper) + current.offset;
        const KvGePoint2d b =
            next.curve->evalPoint(next.reversed ? next.range.upperBound : next.range.lowerBound) +
            next.offset;
        const double e = current.reversed ? -1.0 : 1.0;
        s += e * kvgeEdgeAreaIntegral(*current.curve, current.offset, lower, upper, tolerance, 10) +
             closure(a, b);
        current = next;
      }
    }
    result += loopReversed == sign ? s : -s;
  }
  return result;
}

#include "KvGeRangeCorrespondence.h"

#include <algorithm>
#include <cmath>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGePoint2d.h"
#include "KvGeSurface.h"

namespace {

// The length of a range bounded on both sides, else -1 (no period to add).
double periodOf(const KvGeParamInterval& range) {
  return range.isBounded() ? range.upperBound - range.lowerBound : -1.0;
}

}  // namespace

bool kvgeIntervalsEqual(const KvGeParamInterval& a, const KvGeParamInterval& b, double t) {
  if (a.boundedBelow != b.boundedBelow || a.boundedAbove != b.boundedAbove) return false;
  if (a.boundedBelow && !(std::fabs(a.lowerBound - b.lowerBound) <= t)) return false;
  return !a.boundedAbove || std::fabs(a.upperBound - b.upperBound) <= t;
}

bool kvgeUvBoxesEqual(const KvGeUvBox& a, const KvGeUvBox& b, double t) {
  return kvgeIntervalsEqual(a.u, b.u, t) && kvgeIntervalsEqual(a.v, b.v, t);
}

bool kvgeIsCurveOnSurfaceReversed(const KvGeCurve3d& curve3d, const KvGeParamInterval& range3d,
                                  const KvGeSurface& surface, const KvGeCurve2d& curve2d,
                                  const KvGeParamInterval& range2d) {
  const auto quarter = [](const KvGeParamInterval& r, double w) {
    return (1.0 - w) * r.lowerBound + w * r.upperBound;
  };
  const KvGePoint3d p1 = surface.evalPoint(curve2d.evalPoint(quarter(range2d, 0.25)));
  const KvGePoint3d p2 = surface.evalPoint(curve2d.evalPoint(quarter(range2d, 0.75)));
  const KvGePoint3d q1 = curve3d.evalPoint(quarter(range3d, 0.25));
  const KvGePoint3d q2 = curve3d.evalPoint(quarter(range3d, 0.75));
  return (p1 - q2).lengthSqrd() < (p1 - q1).lengthSqrd() &&
         (p2 - q1).lengthSqrd() < (p2 - q2).lengthSqrd();
}

KvGeParamInterval kvgeCorrespondingRange(const KvGeCurve3d& curveA, const KvGeParamInterval& range,
                                         const KvGeCurve3d& curveB, const KvGeTolerance& tol) {
  const KvGePoint3d pa = curveA.evalPoint(range.lowerBound);
  const KvGePoint3d pb = curveA.evalPoint(range.upperBound);
  const double sa = curveB.parameterOf(pa, tol);
  double sb = curveB.parameterOf(pb, tol);
  if (pa.isEqualTo(pb, tol) && curveB.isClosed(tol)) {
    KvGeParamInterval own;
    curveB.getInterval(own);
    sb = sa + periodOf(own);
  }
  return KvGeParamInterval(std::min(sa, sb), std::max(sa, sb), 1e-12);
}

KvGeUvBox kvgeCorrespondingUvBox(const KvGeSurface& surfaceA, const KvGeUvBox& box,
                                 const KvGeSurface& surfaceB, const KvGeTolerance& tol) {
  const KvGePoint2d corners[4] = {{box.u.lowerBound, box.v.lowerBound},
                                  {box.u.lowerBound, box.v.upperBound},
                                  {box.u.upperBound, box.v.lowerBound},
                                  {box.u.upperBound, box.v.upperBound}};
  KvGePoint3d p[4];
  KvGePoint2d c[4];
  for (int i = 0; i < 4; ++i) {
    p[i] = surfaceA.evalPoint(corners[i]);
    c[i] = surfaceB.parameterOf(p[i], tol);
  }
  KvGeParamInterval rangeU, rangeV;
  surfaceB.getEnvelope(rangeU, rangeV);
  if (surfaceB.isClosedInU(tol) && (p[0].isEqualTo(p[2], tol) || p[1].isEqualTo(p[3], tol))) {
    const double period = periodOf(rangeU);
    c[2].x = c[0].x + period;
    c[3].x = c[1].x + period;
  }
  if (surfaceB.isClosedInV(tol) && (p[0].isEqualTo(p[1], tol) || p[2].isEqualTo(p[3], tol))) {
    const double period = periodOf(rangeV);
    c[1].y = c[0].y + period;
    c[3].y = c[2].y + period;
  }
  double uLow = c[0].x, uHigh = c[0].x, vLow = c[0].y, vHigh = c[0].y;
  for (int i = 1; i < 4; ++i) {
    uLow = std::min(uLow, c[i].x);
    uHigh = std::max(uHigh, c[i].x);
    vLow = std::min(vLow, c[i].y);
    vHigh = std::max(vHigh, c[i].y);
  }
  return {KvGeParamInterval(uLow, uHigh, 1e-12), KvGeParamInterval(vLow, vHigh, 1e-12)};
}

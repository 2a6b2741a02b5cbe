#include "KvGeRegionProbe.h"

#include "KvGeCurve3d.h"

namespace {

// The point of curve nearest to p within range.
KvGePoint3d nearestWithin(const KvGeCurve3d& curve, const KvGePoint3d& p,
                          const KvGeParamInterval& range) {
  double param = 0.0;
  return curve.closestPointTo(p, param, &range);
}

}  // namespace

bool kvgeProbeStepIsOff(const KvGeRegionProbe& probe, double step) {
  if (step == 0.0) return false;
  const double t = step * probe.scale + probe.origin;
  if (!probe.interval.contains(t) || !probe.curve) return true;
  const KvGeTolerance tol{probe.equalPoint, probe.equalPoint};
  const KvGePoint3d p = probe.curve->evalPoint(t);
  if (p.isEqualTo(probe.reference, tol)) return false;
  if (probe.first && nearestWithin(*probe.first, p, probe.firstRange).isEqualTo(p, tol))
    return false;
  if (!probe.second || probe.second == probe.curve) return true;
  return !nearestWithin(*probe.second, p, probe.secondRange).isEqualTo(p, tol);
}

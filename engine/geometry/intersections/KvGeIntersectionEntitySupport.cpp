#include "KvGeIntersectionEntitySupport.h"

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEntity3d.h"

KvGeRange kvgeIntersectorRange(const KvGeParamInterval& interval) {
  return {interval.boundedBelow ? interval.lowerBound : -1e100,
          interval.boundedAbove ? interval.upperBound : 1e100};
}

KvGeParamInterval kvgeIntervalFromRange(const KvGeRange& range) {
  const double bounds[2] = {range.lowerBound, range.upperBound};
  return kvgeIntervalFromBounds(bounds);
}

namespace {

bool sameInterval(const KvGeParamInterval& a, const KvGeParamInterval& b) {
  return a.boundedBelow == b.boundedBelow && a.boundedAbove == b.boundedAbove &&
         (!a.boundedBelow || a.lowerBound == b.lowerBound) &&
         (!a.boundedAbove || a.upperBound == b.upperBound);
}

template <class Curve>
void narrowResultCurve(Curve& curve, const KvGeRange& range) {
  const KvGeParamInterval wanted = kvgeIntervalFromRange(range);
  KvGeParamInterval own;
  curve.getInterval(own);
  if (!sameInterval(own, wanted)) curve.setInterval(wanted);
}

}  // namespace

void kvgeNarrowResultCurve(KvGeCurve3d& curve, const KvGeRange& range) {
  narrowResultCurve(curve, range);
}

void kvgeNarrowResultCurve(KvGeCurve2d& curve, const KvGeRange& range) {
  narrowResultCurve(curve, range);
}

std::unique_ptr<KvGeCurve3d> kvgeCopyIntersectionCurve(const KvGeCurve3d* curve) {
  return curve ? curve->copyCurve() : nullptr;
}

std::unique_ptr<KvGeCurve2d> kvgeCopyIntersectionCurve(const KvGeCurve2d* curve) {
  return curve ? curve->copyCurve() : nullptr;
}

bool kvgeSameIntersectionInput(const KvGeEntity3d* a, const KvGeEntity3d* b,
                               const KvGeTolerance& tol) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->isEqualTo(*b, tol);
}

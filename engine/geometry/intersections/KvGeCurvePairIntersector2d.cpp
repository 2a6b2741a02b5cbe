#include "KvGeCurvePairIntersector2d.h"

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairInternal.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"

KvGeCurvePairIntersector2d::KvGeCurvePairIntersector2d() = default;
KvGeCurvePairIntersector2d::~KvGeCurvePairIntersector2d() = default;

void KvGeCurvePairIntersector2d::setCurve(int32_t index, const KvGeCurve2d* curve,
                                          const KvGeRange& range, bool useAsGiven) {
  if (index != 0 && index != 1) return;
  curves_[index] = curve;
  ranges_[index] = range;
  useAsGiven_[index] = useAsGiven;
}

std::unique_ptr<KvGeCurve3d> KvGeCurvePairIntersector2d::embed(int32_t index) const {
  const KvGeCurve2d* curve = curves_[index];
  if (!curve) return nullptr;
  std::unique_ptr<KvGeCurve3d> embedded(curve->makeEmbedded3dCurve());
  if (embedded) return embedded;
  // The NURBS form keeps the curve's parameters, so the results still read on the curve.
  KvGeParamInterval interval;
  curve->getInterval(interval);
  const std::unique_ptr<KvGeNurbCurve2d> converted(
      kvgeCurve2dRangeToNurbs(curve, interval, intersector_.tolerance(), true));
  if (converted) embedded.reset(converted->makeEmbedded3dCurve());
  return embedded;
}

bool KvGeCurvePairIntersector2d::run() {
  KvGeReplayScope<KvGeReplayGeometryIntersector> scope(
      "Intersections", "CurvesIntersections2D", [&] {
        auto* op = KvGeReplayGeometryIntersector::create(settings());
        for (int32_t i = 0; i < 2; ++i) {
          op->curve2d[i].reset(curves_[i], false);
          op->domain[i].u = kvgeCurvePairInterval(ranges_[i]);
          op->ignoreDomain[i] = useAsGiven_[i];
        }
        return op;
      });
  return kvgeRunIntersectorRecorded(
      scope, [this] { return intersect(); },
      [this](KvGeReplayGeometryIntersector& op, bool answer) {
        op.isAnalytic = intersector_.solvedAnalytically();
        op.success = answer;
        op.setResults(kvgeIntersectionsFromCurvePairResults(intersector_.results(), false),
                      false);
      });
}

bool KvGeCurvePairIntersector2d::intersect() {
  intersector_.results().clear();
  genericSteps_ = 0;
  // Embedding raises for a class that answers nothing of its own; like every other failure of
  // a run, that leaves the pair undecided instead of throwing.
  try {
    for (int32_t i = 0; i < 2; ++i) {
      intersector_.setCurve(i, nullptr, ranges_[i], true);
      embedded_[i] = embed(i);
      if (!embedded_[i]) return false;
      intersector_.setCurve(i, embedded_[i].get(), ranges_[i], useAsGiven_[i]);
    }
  } catch (...) {
    return false;
  }
  const bool answer = intersector_.run();
  genericSteps_ = intersector_.genericStepCount();
  return answer;
}

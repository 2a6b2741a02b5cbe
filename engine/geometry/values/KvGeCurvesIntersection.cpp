#include "KvGeCurvesIntersection.h"

#include <utility>

KvGeCurvesIntersection KvGeCurvesIntersection::makePoint(double param0, double param1) {
  KvGeCurvesIntersection result;
  result.range0 = {param0, param0};
  result.range1 = {param1, param1};
  result.param0 = param0;
  result.param1 = param1;
  return result;
}

KvGeCurvesIntersection KvGeCurvesIntersection::makePointWithRanges(double param0, double param1,
                                                                   const KvGeRange& range0,
                                                                   const KvGeRange& range1) {
  KvGeCurvesIntersection result;
  result.range0 = range0;
  result.range1 = range1;
  result.param0 = param0;
  result.param1 = param1;
  return result;
}

KvGeCurvesIntersection KvGeCurvesIntersection::makeOverlap(const KvGeRange& range0,
                                                           const KvGeRange& range1,
                                                           bool isReversed) {
  KvGeCurvesIntersection result;
  result.range0 = range0;
  result.range1 = range1;
  result.param0 = 0.5 * (range0.lowerBound + range0.upperBound);
  result.param1 = 0.5 * (range1.lowerBound + range1.upperBound);
  result.isOverlap = true;
  result.isReversed = isReversed;
  return result;
}

void KvGeCurvesIntersection::swapCurves() {
  std::swap(range0, range1);
  std::swap(param0, param1);
}

#include "KvGeReplayRegionIndicator.h"

#include "KvGeRegionIndicator.h"

KvGeReplayRegionIndicator* KvGeReplayRegionIndicator::create(const KvGeTolerance& tolerance,
                                                             double tolerance2d,
                                                             const KvGeRegionInterface* region,
                                                             const KvGePoint2d& point,
                                                             bool nonOriented) {
  auto* op = new KvGeReplayRegionIndicator;
  op->tolerance = tolerance;
  op->tolerance2d = tolerance2d;
  op->region = region;
  op->point = point;
  op->nonOriented = nonOriented;
  return op;
}

int32_t KvGeReplayRegionIndicator::rerun() const {
  KvGeRegionIndicator indicator;
  indicator.setRegion(region);
  indicator.setTolerance2d(tolerance2d);
  indicator.setTolerance(tolerance);
  return indicator.classifyPoint(point, nonOriented);
}

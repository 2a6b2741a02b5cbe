#include "KvGeReplayRegionIndicator.h"

#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"

KvGeReplayRegionIndicator::~KvGeReplayRegionIndicator() { delete ownedRegion_; }

void KvGeReplayRegionIndicator::adoptRegion(KvGeRegion* owned) {
  if (ownedRegion_ != owned) delete ownedRegion_;
  ownedRegion_ = owned;
  region = owned;
}

KvGeReplayRegionIndicator* KvGeReplayRegionIndicator::create(const KvGeTolerance& tolerance,
                                                             double tolerance2d,
                                                             const KvGeRegionInterface* region,
                                                             const KvGePoint2d& point,
                                                             bool nonOriented) {
  auto* op = new KvGeReplayRegionIndicator;
  op->tolerance3d = tolerance;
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
  indicator.setTolerance(tolerance3d);
  return indicator.classifyPoint(point, nonOriented);
}

void KvGeReplayRegionIndicator::run() { result = rerun(); }

KvReplay::Verdict KvGeReplayRegionIndicator::validate() { return {true, KvString()}; }

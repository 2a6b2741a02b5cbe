#ifndef KV_GE_REPLAY_REGION_INDICATOR_H
#define KV_GE_REPLAY_REGION_INDICATOR_H

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGeReplayHooks.h"
#include "KvGeTolerance.h"

class KvGeRegionInterface;

// "RegionIndicator": one point classified against a region. The region is referred to, not
// copied, and must outlive the operator.
class KvGeReplayRegionIndicator : public KvReplay::Operator {
 public:
  KvString name() const override { return u"RegionIndicator"; }
  static KvGeReplayRegionIndicator* create(const KvGeTolerance& tolerance, double tolerance2d,
                                           const KvGeRegionInterface* region,
                                           const KvGePoint2d& point, bool nonOriented);
  // The classification made again from the stored inputs by a fresh indicator.
  int32_t rerun() const;

  KvGeTolerance tolerance{0.0, 0.0};
  double tolerance2d = 0.0;
  const KvGeRegionInterface* region = nullptr;
  KvGePoint2d point;
  bool nonOriented = false;
  // 0 inside, 1 outside, 2 on the boundary; -1 until the classification ends.
  int32_t result = -1;
};

#endif  // KV_GE_REPLAY_REGION_INDICATOR_H

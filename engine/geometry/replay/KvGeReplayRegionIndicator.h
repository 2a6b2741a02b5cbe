#ifndef KV_GE_REPLAY_REGION_INDICATOR_H
#define KV_GE_REPLAY_REGION_INDICATOR_H

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGeReplayHooks.h"
#include "KvGeTolerance.h"

class KvGeRegion;
class KvGeRegionInterface;

// "RegionIndicator": one point classified against a region. A recorded operator refers to the
// caller's region, which must outlive it; one read from a record owns the region it read.
class KvGeReplayRegionIndicator : public KvReplay::Operator {
 public:
  enum Result : int32_t { kInside = 0, kOutside = 1, kOnBoundary = 2 };

  KvGeReplayRegionIndicator() = default;
  ~KvGeReplayRegionIndicator() override;
  KvGeReplayRegionIndicator(const KvGeReplayRegionIndicator&) = delete;
  KvGeReplayRegionIndicator& operator=(const KvGeReplayRegionIndicator&) = delete;

  KvString name() const override { return u"RegionIndicator"; }
  static KvGeReplayRegionIndicator* create(const KvGeTolerance& tolerance, double tolerance2d,
                                           const KvGeRegionInterface* region,
                                           const KvGePoint2d& point, bool nonOriented);
  // The classification made again from the stored inputs by a fresh indicator.
  int32_t rerun() const;
  // result = rerun(); the indicator's errors pass through.
  void run() override;
  // The classification has no check of its own: replaying compares the answers.
  KvReplay::Verdict validate() override;
  // The region a record was read into, owned from now on (an earlier one is deleted); it also
  // becomes the region classified against.
  void adoptRegion(KvGeRegion* owned);

  KvGeTolerance tolerance3d{1e-10, 1e-10};
  double tolerance2d = 1e-10;
  const KvGeRegionInterface* region = nullptr;
  bool nonOriented = false;
  KvGePoint2d point;
  int32_t result = kOutside;

 private:
  KvGeRegion* ownedRegion_ = nullptr;
};

#endif  // KV_GE_REPLAY_REGION_INDICATOR_H

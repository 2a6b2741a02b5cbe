#ifndef KV_GE_REPLAY_SWEPT_SURFACE_H
#define KV_GE_REPLAY_SWEPT_SURFACE_H

#include "KvArray.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;
class KvGeSurface;
struct KvGeSweptSurfaceSettings;

// "Sweptsurface": contours swept along a path with scaling and twist changing linearly from the
// path's start to its end. Of the sweep settings only the tolerance, the scalings and the twists
// are kept. A recorded operator shares the caller's contour array and refers to its curves, its
// path and the surface built; one read from a record owns its contours, path and surface, and
// after a run the surface it built.
class KvGeReplaySweptSurface : public KvReplay::Operator {
 public:
  KvGeReplaySweptSurface() = default;
  ~KvGeReplaySweptSurface() override;
  KvGeReplaySweptSurface(const KvGeReplaySweptSurface&) = delete;
  KvGeReplaySweptSurface& operator=(const KvGeReplaySweptSurface&) = delete;

  KvString name() const override { return u"Sweptsurface"; }
  static KvGeReplaySweptSurface* create(const KvArray<const KvGeCurve3d*>& contours,
                                        const KvGeCurve3d* path, bool ownsPath,
                                        const KvGeSweptSurfaceSettings& params);

  // The curves become the contours, owned (owned ones before are deleted first).
  void adoptContours(const KvArray<const KvGeCurve3d*>& curves);
  // Deletes the contours when they are owned and empties the array.
  void releaseContours();

  // The sweep again from a default settings record given the kept values; its surface becomes
  // the operator's (null when none was built). Errors of the build pass through.
  void run() override;
  // {false, "Swept surface building failed"} without a surface.
  KvReplay::Verdict validate() override;

  KvArray<const KvGeCurve3d*> contours;
  bool ownedContours = false;
  KvOptionalOwnerPtr<const KvGeCurve3d> path;
  KvGeTolerance tolerance{1e-10, 1e-10};
  double startScaling = 1.0;
  double endScaling = 1.0;
  double startTwist = 0.0;
  double endTwist = 0.0;
  KvOptionalOwnerPtr<const KvGeSurface> surface;
};

#endif  // KV_GE_REPLAY_SWEPT_SURFACE_H

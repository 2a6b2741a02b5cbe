#ifndef KV_GE_REPLAY_SWEPT_SURFACE_H
#define KV_GE_REPLAY_SWEPT_SURFACE_H

#include <memory>

#include "KvArray.h"
#include "KvGeReplayHooks.h"

class KvGeCurve3d;
class KvGeNurbSurface;
struct KvGeSweptSurfaceSettings;

// "Sweptsurface": the contours and the path (referred to, not copied), a copy of the settings,
// and the surface built. The recorded surface belongs to the builder's caller; the one a re-run
// builds belongs to the operator.
class KvGeReplaySweptSurface : public KvReplay::Operator {
 public:
  KvString name() const override { return u"Sweptsurface"; }
  static KvGeReplaySweptSurface* create(const KvArray<const KvGeCurve3d*>& contours,
                                        const KvGeCurve3d* path,
                                        const KvGeSweptSurfaceSettings& settings);
  ~KvGeReplaySweptSurface() override;

  // Not owned.
  void setSurface(const KvGeNurbSurface* built);
  const KvGeNurbSurface* surface() const { return surface_; }
  // Builds again from the stored inputs and keeps the new surface; false when none was built.
  // Errors of the build propagate.
  bool rerun();

  KvArray<const KvGeCurve3d*> contours;
  const KvGeCurve3d* path = nullptr;
  // A copy; its own pointers (reference surface, contour origin and direction) are the caller's.
  std::unique_ptr<KvGeSweptSurfaceSettings> settings;

 private:
  KvGeReplaySweptSurface();
  const KvGeNurbSurface* surface_ = nullptr;
  bool ownsSurface_ = false;
};

#endif  // KV_GE_REPLAY_SWEPT_SURFACE_H

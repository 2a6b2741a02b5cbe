#include "KvGeReplaySweptSurface.h"

#include "KvGeNurbSurface.h"
#include "KvGeSweptSurfaceBuilder.h"
#include "KvGeSweptSurfaceSettings.h"

KvGeReplaySweptSurface::KvGeReplaySweptSurface() = default;

KvGeReplaySweptSurface* KvGeReplaySweptSurface::create(const KvArray<const KvGeCurve3d*>& contours,
                                                       const KvGeCurve3d* path,
                                                       const KvGeSweptSurfaceSettings& settings) {
  auto* op = new KvGeReplaySweptSurface;
  op->contours = contours;
  op->path = path;
  op->settings = std::make_unique<KvGeSweptSurfaceSettings>(settings);
  return op;
}

KvGeReplaySweptSurface::~KvGeReplaySweptSurface() { setSurface(nullptr); }

void KvGeReplaySweptSurface::setSurface(const KvGeNurbSurface* built) {
  if (ownsSurface_ && surface_ != built) delete surface_;
  surface_ = built;
  ownsSurface_ = false;
}

bool KvGeReplaySweptSurface::rerun() {
  KvGeSweptSurfaceBuilder builder(contours, path, *settings);
  KvGeNurbSurface* built = builder.takeSurface();
  setSurface(built);
  ownsSurface_ = built != nullptr;
  return built != nullptr;
}

#include "KvGeReplaySweptSurface.h"

#include "KvGeCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurface.h"
#include "KvGeSweptSurfaceBuilder.h"
#include "KvGeSweptSurfaceSettings.h"

KvGeReplaySweptSurface* KvGeReplaySweptSurface::create(const KvArray<const KvGeCurve3d*>& contours,
                                                       const KvGeCurve3d* path, bool ownsPath,
                                                       const KvGeSweptSurfaceSettings& params) {
  auto* op = new KvGeReplaySweptSurface;
  op->contours = contours;
  op->path.reset(path, ownsPath);
  op->tolerance = params.tolerance;
  op->startScaling = params.startScale;
  op->endScaling = params.endScale;
  op->startTwist = params.startTwist;
  op->endTwist = params.endTwist;
  return op;
}

KvGeReplaySweptSurface::~KvGeReplaySweptSurface() { releaseContours(); }

void KvGeReplaySweptSurface::releaseContours() {
  if (ownedContours)
    for (const KvGeCurve3d* contour : contours)
      delete contour;
  ownedContours = false;
  contours = KvArray<const KvGeCurve3d*>();
}

void KvGeReplaySweptSurface::adoptContours(const KvArray<const KvGeCurve3d*>& curves) {
  releaseContours();
  contours = curves;
  ownedContours = true;
}

void KvGeReplaySweptSurface::run() {
  KvGeSweptSurfaceSettings params;
  params.tolerance = tolerance;
  params.startScale = startScaling;
  params.endScale = endScaling;
  params.startTwist = startTwist;
  params.endTwist = endTwist;
  KvGeSweptSurfaceBuilder builder(contours, path.get(), params);
  surface.reset(builder.takeSurface(), true);
}

KvReplay::Verdict KvGeReplaySweptSurface::validate() {
  if (surface.get()) return {true, KvString()};
  return {false, KvString(u"Swept surface building failed")};
}

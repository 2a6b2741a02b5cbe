#include "KvGiDummyViewport.h"

#include "KvGePoint3d.h"

const KvGePoint3d& KvGiDummyViewport::cameraPosition() {
  static const KvGePoint3d position(0.0, 0.0, 0.0);
  return position;
}

const KvGePoint3d& KvGiDummyViewport::cameraTarget() {
  static const KvGePoint3d target(0.0, 0.0, 1.0);
  return target;
}

void KvGiDummyViewport::viewportDcCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const {
  lowerLeft = KvGePoint2d(0.0, 0.0);
  upperRight = KvGePoint2d(100.0, 100.0);
}

void KvGiDummyViewport::pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& pixels, bool) const {
  pixels = KvGePoint2d(1.0, 1.0);
}

KvGiDummyViewport& kvgiSharedDummyViewport() {
  static KvGiDummyViewport viewport;
  return viewport;
}

#include <cmath>
#include <optional>

#include "KvAbstractViewPE.h"
#include "KvDbDatabase.h"
#include "KvDbEntity.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvError.h"
#include "KvGeExtents3d.h"

namespace {

bool isZero(double value) { return std::fabs(value) <= 1e-10; }

// The viewport's view after its frame changed to dx by dy around newCenter, so that the model
// keeps its place and scale on the sheet.
struct KeptView {
  KvGePoint3d target;
  KvGeVector3d direction;
  KvGeVector3d up;
  double fieldWidth = 0.0;
  double fieldHeight = 0.0;
};

KeptView viewKeptOnSheet(const KvAbstractViewPE& pe, const KvDbViewport* viewport, double width,
                         double height, const KvGePoint3d& newCenter, double dy) {
  KeptView kept;
  const KvGePoint3d target = pe.fetchViewTarget(viewport);
  kept.direction = pe.fetchViewDirection(viewport);
  kept.up = pe.fetchViewUpVector(viewport);
  const KvGeVector3d xAxis = kept.up.cross(kept.direction).unitCopy();
  kept.fieldHeight = pe.fetchFieldHeight(viewport) / height * dy;
  kept.fieldWidth = width * kept.fieldHeight / height;
  const KvGePoint3d c = viewport->fetchCenterPoint();
  kept.target = target + xAxis * ((newCenter.x - c.x) / dy * kept.fieldHeight) +
                kept.up * ((newCenter.y - c.y) / dy * kept.fieldHeight);
  return kept;
}

}  // namespace

void KvDbViewport::reactToChanged(const KvDbObject* object) {
  KvDbEntity::reactToChanged(object);
  onOtherModified(object);
}

void KvDbViewport::onOtherModified(const KvDbObject* object) {
  // Notifications run while the clip entity closes, often from a releasing smart pointer: an
  // error must not leave here. Everything that can refuse is asked before the first change.
  try {
    KvDbViewportImpl* impl = KvDbViewportImpl::of(this);
    if (!object || object->isBeingUndone() || object->id() != impl->clipEntityId) return;
    const KvDbDatabase* database = impl->database_;
    if (database && (database->isLoading() || database->isConverting())) return;
    const KvSmartPtr<KvDbEntity> clip = KvDbEntity::cast(object);
    KvGeExtents3d box;
    if (!clip || clip->geometricExtents(box) != eOk) return;
    const double dx = box.maxPoint.x - box.minPoint.x;
    const double dy = box.maxPoint.y - box.minPoint.y;
    if (isZero(dx) || isZero(dy)) return;
    const KvGePoint3d newCenter = box.minPoint + (box.maxPoint - box.minPoint) * 0.5;
    double width = impl->width;
    double height = impl->height;
    const bool resized = std::fabs(dx - width) > 1e-6 || std::fabs(dy - height) > 1e-6;
    std::optional<KeptView> kept;
    if (!impl->hasStatus(kPerspectiveView) && resized && impl->viewHeight > 0.0) {
      // One zero side leaves no ratio to keep the model's scale by: the frame is not followed.
      if (isZero(width) != isZero(height)) return;
      if (isZero(width)) {
        width = dx;
        height = dy;
      }
      const KvAbstractViewPEPtr pe = KvAbstractViewPE::cast(this);
      if (!pe) return;
      kept = viewKeptOnSheet(*pe, this, width, height, newCenter, dy);
      pe->putView(this, kept->target, kept->direction, kept->up, kept->fieldWidth,
                  kept->fieldHeight, false, KvGeVector2d());
    }
    putCenterPoint(newCenter);
    putHeight(dy);
    putWidth(dx);
  } catch (const KvError&) {
  }
}

// The saved UCS of the active paper-space viewport reaching the drawing's header.

#include "KvDbAbstractViewportData.h"
#include "KvDbDatabase.h"
#include "KvDbLayoutImpl.h"
#include "KvDbPlanView.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvDbViewportSun.h"
#include "KvDbWriteUpgradeScope.h"

void KvDbViewport::applyOverallViewportToDatabase(KvDbViewport* viewport) {
  if (!viewport) return;
  applyOverallUcsToDatabase(viewport);
  kvdbEnsureViewportSun(viewport);
}

void KvDbViewport::applyViewportUcsToDatabase(KvDbViewport* viewport, bool skipFollow) {
  applyModelUcsToDatabase(viewport, skipFollow);
  kvdbEnsureViewportSun(viewport);
}

void KvDbViewport::applyOverallUcsToDatabase(KvDbViewport* viewport) {
  // The overall viewport shows the sheet: it always ends as an untwisted plan view in render
  // mode 0 without perspective.
  if (const uint32_t flags = viewport->overallViewStateFlags()) {
    const KvDbWriteUpgradeScope writable(viewport);
    viewport->resetOverallViewState(flags);
  }
  const KvDbViewportImpl* impl = KvDbViewportImpl::of(viewport);
  KvDbDatabase* database = impl->database_;
  if (!impl->ucsSavedWithViewport || !database) return;
  database->assignPELEVATION(impl->elevation);
  const int32_t orthoType = impl->ucsBaseId == database->fetchPUCSBASE() ? impl->ucsOrthoType : 0;
  if (!database->assignPUCS(impl->ucsOrigin, impl->ucsXAxis, impl->ucsYAxis, impl->namedUcsId,
                            orthoType))
    return;
  const KvDbObjectId layoutId = viewport->layoutId();
  if (layoutId.isNull()) return;
  const KvDbLayoutPtr layout = KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForWriting).get());
  layout->requireOpenForWrite();
  static_cast<KvUCSInfo&>(*KvDbLayoutImpl::of(layout.get())) = *impl;
}

void KvDbViewport::applyModelUcsToDatabase(KvDbViewport* viewport, bool skipFollow) {
  const KvDbViewportImpl* impl = KvDbViewportImpl::of(viewport);
  KvDbDatabase* database = impl->database_;
  if (!impl->ucsSavedWithViewport || !database) return;
  database->assignELEVATION(impl->elevation);
  const int32_t orthoType = impl->ucsBaseId == database->fetchUCSBASE() ? impl->ucsOrthoType : 0;
  if (!database->assignUCS(impl->ucsOrigin, impl->ucsXAxis, impl->ucsYAxis, impl->namedUcsId,
                           orthoType) ||
      skipFollow)
    return;
  const KvDbObjectId layoutId = viewport->layoutId();
  if (layoutId.isNull()) return;
  const KvGeVector3d normal = impl->ucsXAxis.cross(impl->ucsYAxis);
  const double twist = kvdbPlanViewTwist(impl->ucsXAxis, normal);
  const KvDbLayoutPtr layout = KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId self = impl->id_;
  const KvDbObjectIteratorPtr it = layout->newViewportIterator();
  // The overall viewport shows the sheet, not model space: it never follows.
  if (!it->done()) it->step();
  for (; !it->done(); it->step()) {
    // The viewport itself is open already (it may be the one closing): it is changed in place.
    KvDbViewportPtr opened;
    KvDbViewport* other = viewport;
    if (it->objectId() != self) {
      opened = KvSmartPtr<KvDbViewport>::queryFrom(it->entity(KvDb::openForWriting).get());
      if (!opened) continue;
      other = opened.get();
    }
    const KvDbViewportImpl* o = KvDbViewportImpl::of(other);
    if (!o->hasStatus(kUcsFollow) || o->hasStatus(kDisplayLocked)) continue;
    other->putViewTarget(KvGePoint3d());
    other->putViewCenter(KvGePoint2d());
    other->putViewDirection(normal);
    other->putTwistAngle(twist);
    kvdbFitTurnedViewToExtents(other);
  }
}

void KvDbViewport::applyAsOverallViewport() { applyOverallViewportToDatabase(this); }

void KvDbViewport::applyAsActiveViewport(bool skipFollow) {
  applyViewportUcsToDatabase(this, skipFollow);
}

// What closing a VPORT record does to the drawing: the active viewport's UCS becomes the
// drawing's current UCS while model space is current.

#include <utility>

#include "KvDbAbstractViewportData.h"
#include "KvDbDatabase.h"
#include "KvDbPlanView.h"
#include "KvDbStandardStyles.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbViewportTableRecordImpl.h"

namespace {

bool isActiveViewport(const KvDbViewportTableRecord* record) {
  const KvDbObjectId ownerId = record->ownerObjectId();
  KvDbObjectPtr owner;
  if (ownerId.isNull() || ownerId.openCore(owner, KvDb::openForReading) != eOk) return false;
  const KvSmartPtr<KvDbViewportTable> table = KvDbViewportTable::query(owner.get());
  return table && table->activeViewportId() == record->id();
}

void turnToPlanView(KvDbViewportTableRecord* record, const KvGeVector3d& normal, double twist) {
  record->putTarget(KvGePoint3d());
  record->putCenterPoint(KvGePoint2d());
  record->putViewDirection(normal);
  record->putViewTwist(twist);
  kvdbFitTurnedViewToExtents(record);
}

}  // namespace

void KvDbViewportTableRecord::applyUcsToDrawing(KvDbViewportTableRecord* record, bool leaveViews) {
  record->requireOpenForRead();
  const KvDbViewportTableRecordImpl* r = KvDbViewportTableRecordImpl::of(record);
  KvDbDatabase* database = r->database_;
  if (!r->ucsSaved_ || !database) return;
  database->assignELEVATION(r->elevation);
  const int32_t orthoType = r->ucsBaseId == database->fetchUCSBASE() ? r->ucsOrthoType : 0;
  if (!database->assignUCS(r->ucsOrigin, r->ucsXAxis, r->ucsYAxis, r->namedUcsId, orthoType))
    return;
  if (leaveViews) return;
  const KvGeVector3d normal = r->ucsXAxis.cross(r->ucsYAxis);
  const double twist = kvdbPlanViewTwist(r->ucsXAxis, normal);
  const KvDbObjectId ownerId = record->ownerObjectId();
  KvDbObjectPtr owner;
  if (ownerId.isNull() || ownerId.openCore(owner, KvDb::openForReading) != eOk) return;
  const KvSmartPtr<KvDbViewportTable> table = KvDbViewportTable::query(owner.get());
  if (!table) return;
  const KvDbObjectId self = r->id_;
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    // The record itself is open already (it may be the one closing): it is changed in place.
    KvDbSymbolTableRecordPtr opened;
    KvDbViewportTableRecord* other = record;
    if (it->recordId() != self) {
      opened = it->openRecord(KvDb::openForWriting);
      other = KvDbViewportTableRecord::query(opened.get()).get();
      if (!other) continue;
    }
    if (KvDbViewportTableRecordImpl::of(other)->viewModeFlags & KvViewMode::kUcsFollow)
      turnToPlanView(other, normal, twist);
  }
}

// Closing reacts only to objects that were added or changed, and never to what a load, an undo
// or a version conversion does: the file and the undo records already hold the drawing's UCS.
bool kvdbViewportCloseReachesDrawing(const KvDbObject* object, bool converted) {
  const KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  if (converted || !impl->database_ || impl->id_.isNull() || impl->database_->isLoading())
    return false;
  if (object->isBeingUndone()) return false;
  return object->testState0x200() || object->testState0x20000Or0x80();
}

void KvDbViewportTableRecord::beforeClose() {
  KvDbAbstractViewTableRecord::beforeClose();
  KvDbViewportTableRecordImpl* r = KvDbViewportTableRecordImpl::of(this);
  KvDbDatabase* database = r->database_;
  if (!kvdbViewportCloseReachesDrawing(this, std::exchange(r->convertedSinceOpen, false))) return;
  if (database->fetchTILEMODE() && isActiveViewport(this)) applyUcsToDrawing(this, false);
  // The dictionary is not made while closing: a drawing without one keeps no style.
  if (testState0x200() && r->visualStyleId.isNull())
    r->visualStyleId = kvdbVisualStyleNamed(database, KvString(u"2dWireframe"), false);
}

#include "KvDbDimensionWatchers.h"

#include "KvDbBlockReference.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDimension.h"
#include "KvDbFcf.h"
#include "KvDbLeader.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"

namespace {

KvStaticRxObject<KvDbDimensionWatcherPE> gDimensionWatcher;
KvStaticRxObject<KvDbLeaderWatcherPE> gLeaderWatcher;
KvStaticRxObject<KvDbFcfWatcherPE> gFcfWatcher;

// Whether a watcher follows a notice now: not while its drawing loads or converts, nor for a
// change that is being undone (the undo restores the watcher too).
bool followsNotice(const KvDbObject* watcher, const KvDbObject* notifier) {
  if (!notifier || notifier->isBeingUndone()) return false;
  const KvDbDatabase* database = KvDbObjectImpl::of(watcher)->database_;
  return !database || (!database->isLoading() && !database->isConverting());
}

// The object kept under "ACAD_DIMASSOC" in the dimension's extension dictionary; null when none.
KvDbObjectId associationOf(const KvDbDimension& dimension) {
  const KvDbObjectId dictionaryId = dimension.extensionDictionaryId();
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForReading) != eOk)
    return KvDbObjectId();
  const KvDbDictionaryPtr dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  return dictionary ? dictionary->idFor(KvString(kvdbDimAssocKey)) : KvDbObjectId();
}

}  // namespace

void KvDbDimensionWatcherPE::onWatchedChanged(KvDbObject* watcher, const KvDbObject*) {
  if (watcher) watcher->requireOpenForWrite(true, true);
}

void KvDbLeaderWatcherPE::onWatchedChanged(KvDbObject* watcher, const KvDbObject* changed) {
  if (!watcher || !changed || changed->isMarkedErased()) return;
  const KvSmartPtr<KvDbLeader> leader = KvDbLeader::cast(watcher);
  if (leader->annotationId() != KvDbObjectImpl::of(changed)->id_) return;
  leader->requireOpenForWrite(true, true);
  if (leader->annotationTypeCode() != KvDbLeader::kBlockReference) return;
  const KvSmartPtr<KvDbBlockReference> reference =
      KvSmartPtr<KvDbBlockReference>::queryFrom(changed);
  const int32_t count = leader->vertexCount();
  if (!reference || count == 0) return;
  leader->putVertexAt(count - 1, reference->fetchPosition() + leader->fetchBlockOffset());
}

void KvDbFcfWatcherPE::onWatchedChanged(KvDbObject* watcher, const KvDbObject*) {
  if (watcher) watcher->requireOpenForWrite(true, true);
}

// ---- the watching classes' reactions ----------------------------------------------------------

void KvDbDimension::reactToChanged(const KvDbObject* object) {
  KvDbEntity::reactToChanged(object);
  requireOpenForNotify();
  if (!followsNotice(this, object)) return;
  const KvDbObjectId association = associationOf(*this);
  if (association.isNull() || association != KvDbObjectImpl::of(object)->id_) return;
  kvdbNotifyEvalWatcherChanged(this, object);
}

void KvDbLeader::reactToGraphicsChanged(const KvDbObject* object) {
  KvDbCurve::reactToGraphicsChanged(object);
  requireOpenForNotify();
  if (!followsNotice(this, object)) return;
  kvdbNotifyEvalWatcherChanged(this, object);
}

void KvDbFcf::reactToChanged(const KvDbObject* object) {
  KvDbEntity::reactToChanged(object);
  requireOpenForNotify();
  if (!followsNotice(this, object)) return;
  kvdbNotifyEvalWatcherChanged(this, object);
}

// ---- registration ------------------------------------------------------------------------------

void kvdbAttachDimensionWatchers() {
  KvDbDimension::staticClass()->addExtension(KvDbEvalWatcherPE::staticClass(), &gDimensionWatcher);
  KvDbLeader::staticClass()->addExtension(KvDbEvalWatcherPE::staticClass(), &gLeaderWatcher);
  KvDbFcf::staticClass()->addExtension(KvDbEvalWatcherPE::staticClass(), &gFcfWatcher);
}

void kvdbDetachDimensionWatchers() {
  for (KvRxClass* c :
       {KvDbFcf::staticClass(), KvDbLeader::staticClass(), KvDbDimension::staticClass()})
    if (c) c->removeExtension(KvDbEvalWatcherPE::staticClass());
}

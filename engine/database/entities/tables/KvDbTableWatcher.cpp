#include "KvDbTableWatcher.h"

#include "KvDbDatabase.h"
#include "KvDbEntityImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbTable.h"
#include "KvDbTableStyle.h"

namespace {

KvStaticRxObject<KvDbTableWatcherPE> gTableWatcher;

}  // namespace

void KvDbTableWatcherPE::onWatchedChanged(KvDbObject* watcher, const KvDbObject* changed) {
  tableStyleChanged(watcher, changed);
}

void KvDbTableWatcherPE::tableStyleChanged(KvDbObject* table, const KvDbObject*) {
  const KvSmartPtr<KvDbTable> watching = KvDbTable::cast(table);
  watching->requireOpenForWrite(true, true);
  watching->entityImpl()->setGraphicsChanged(true);
}

void KvDbTable::reactToChanged(const KvDbObject* object) {
  KvDbBlockReference::reactToChanged(object);
  requireOpenForNotify();
  if (!object || object->isBeingUndone()) return;
  if (KvDbObjectImpl::of(object)->id_ != fetchTableStyleId()) return;
  const KvDbDatabase* database = KvDbObjectImpl::of(this)->database_;
  if (database && (database->isLoading() || database->isConverting())) return;
  if (!KvDbTableStyle::tableUpdateFlag(object)) return;
  kvdbNotifyEvalWatcherChanged(this, object);
}

void kvdbAttachTableWatcher() {
  KvDbTable::staticClass()->addExtension(KvDbEvalWatcherPE::staticClass(), &gTableWatcher);
}

void kvdbDetachTableWatcher() {
  if (KvRxClass* c = KvDbTable::staticClass()) c->removeExtension(KvDbEvalWatcherPE::staticClass());
}

#include "KvDbLayoutManager.h"

#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayoutDuplicate.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvDbLayoutManagerReactor, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbLayoutManager, KvRxObject, &KvDbLayoutManager::pseudoConstructor)

void KvDbLayoutManagerReactor::onLayoutCreated(const KvString&, KvDbObjectId) {}
void KvDbLayoutManagerReactor::onLayoutToBeErased(const KvString&, KvDbObjectId) {}
void KvDbLayoutManagerReactor::onLayoutErased(const KvString&, KvDbObjectId) {}
void KvDbLayoutManagerReactor::onLayoutEraseAborted(const KvString&, KvDbObjectId) {}
void KvDbLayoutManagerReactor::onLayoutToBeDuplicated(const KvString&, KvDbObjectId) {}
void KvDbLayoutManagerReactor::onLayoutDuplicated(const KvString&, KvDbObjectId, const KvString&,
                                                  KvDbObjectId) {}
void KvDbLayoutManagerReactor::onLayoutDuplicateAborted(const KvString&, KvDbObjectId) {}
void KvDbLayoutManagerReactor::onLayoutToBeRenamed(const KvString&, const KvString&,
                                                   KvDbObjectId) {}
void KvDbLayoutManagerReactor::onLayoutRenamed(const KvString&, const KvString&, KvDbObjectId) {}
void KvDbLayoutManagerReactor::onLayoutRenameAborted(const KvString&, const KvString&,
                                                     KvDbObjectId) {}
void KvDbLayoutManagerReactor::onLayoutActivated(const KvString&, KvDbObjectId) {}
void KvDbLayoutManagerReactor::onLayoutReserved(const KvString&, KvDbObjectId) {}
void KvDbLayoutManagerReactor::onLayoutToBeDeactivated(const KvString&, KvDbObjectId) {}

void KvDbLayoutManagerImpl::broadcast(
    const std::function<void(KvDbLayoutManagerReactor&)>& notify) const {
  // The snapshot shares the buffer; attaching or detaching meanwhile copies the live array.
  const KvArray<KvDbLayoutManagerReactorPtr> snapshot = reactors;
  for (const KvDbLayoutManagerReactorPtr& reactor : snapshot) {
    bool attached = false;
    for (const KvDbLayoutManagerReactorPtr& r : reactors)
      attached = attached || r.get() == reactor.get();
    if (attached) notify(*reactor);
  }
}

KvRxObjectPtr KvDbLayoutManager::pseudoConstructor() {
  return KvRxObjectImpl<KvDbLayoutManager>::createObject();
}

void KvDbLayoutManager::activateLayout(KvDbDatabase* database, KvDbObjectId layoutId) {
  database->activateLayout(layoutId);
}

KvString KvDbLayoutManager::activeLayoutName(KvDbDatabase* database, bool includeModel) {
  return database->activeLayoutName(includeModel);
}

KvDbObjectId KvDbLayoutManager::currentSpaceBlockId(KvDbDatabase* database) {
  return database->currentSpaceBlockId();
}

KvDbObjectId KvDbLayoutManager::layoutIdByName(KvDbDatabase* database, const KvString& name) {
  return database->layoutIdByName(name);
}

void KvDbLayoutManager::eraseLayout(KvDbDatabase* database, const KvString& name) {
  database->eraseLayout(name);
}

KvDbObjectId KvDbLayoutManager::addLayout(KvDbDatabase* database, const KvString& name,
                                          KvDbObjectId* blockId) {
  return database->addLayout(name, blockId);
}

void KvDbLayoutManager::changeLayoutName(KvDbDatabase* database, const KvString& oldName,
                                         const KvString& newName) {
  database->changeLayoutName(oldName, newName);
}

KvDbObjectId KvDbLayoutManager::duplicateLayout(KvDbDatabase* target, KvDbObjectId layoutId,
                                                const KvString& newName, int32_t newTabOrder) {
  return kvdbDuplicateLayout(target, layoutId, newName, newTabOrder);
}

void KvDbLayoutManager::reservedOperation1() { kvThrowError(eNotImplementedYet); }
void KvDbLayoutManager::reservedOperation2() { kvThrowError(eNotImplementedYet); }

int32_t KvDbLayoutManager::layoutCount(KvDbDatabase* database) { return database->layoutCount(); }

void KvDbLayoutManager::attachReactor(KvDbLayoutManagerReactor* reactor) {
  for (const KvDbLayoutManagerReactorPtr& r : impl_.reactors)
    if (r.get() == reactor) return;
  impl_.reactors.pushBack(KvDbLayoutManagerReactorPtr(reactor));
}

void KvDbLayoutManager::detachReactor(KvDbLayoutManagerReactor* reactor) {
  for (int32_t i = 0; i < impl_.reactors.length(); ++i)
    if (impl_.reactors[i].get() == reactor) {
      // Copy-on-write: a broadcast's snapshot keeps the old buffer.
      impl_.reactors.removeAt(i);
      return;
    }
}

void KvDbLayoutManager::broadcastLayoutCreated(const KvString& name, KvDbObjectId layoutId) const {
  impl_.broadcast([&](KvDbLayoutManagerReactor& r) { r.onLayoutCreated(name, layoutId); });
}

KvDbLayoutManagerPtr kvdbLayoutManagerOf(KvDbDatabase* database) {
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (!host) return nullptr;
  const KvRxObjectPtr manager = host->layoutManager();
  return KvSmartPtr<KvDbLayoutManager>::queryFrom(manager.get());
}

void kvdbBroadcastLayoutEvent(KvDbDatabase* database,
                              const std::function<void(KvDbLayoutManagerReactor&)>& notify) {
  if (const KvDbLayoutManagerPtr manager = kvdbLayoutManagerOf(database))
    manager->managerImpl().broadcast(notify);
}

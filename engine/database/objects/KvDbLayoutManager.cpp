#include "KvDbLayoutManager.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbHostAppServices.h"

KV_RX_DEFINE_MEMBERS(KvDbLayoutManagerReactor, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbLayoutManager, KvRxObject, &KvDbLayoutManager::pseudoConstructor)

void KvDbLayoutManagerReactor::onLayoutCreated(const KvString&, KvDbObjectId) {}

KvRxObjectPtr KvDbLayoutManager::pseudoConstructor() {
  return KvRxObjectImpl<KvDbLayoutManager>::createObject();
}

namespace {
KvSmartPtr<KvDbDictionary> openLayoutDictionary(KvDbDatabase* database) {
  return KvDbDictionary::cast(database->layoutDictionaryId(true).openOrThrow().get());
}
}  // namespace

KvDbObjectId KvDbLayoutManager::layoutIdByName(KvDbDatabase* database, const KvString& name) {
  return openLayoutDictionary(database)->idFor(name);
}

int32_t KvDbLayoutManager::layoutCount(KvDbDatabase* database) {
  return openLayoutDictionary(database)->entryCount();
}

void KvDbLayoutManager::attachReactor(KvDbLayoutManagerReactor* reactor) {
  for (const KvDbLayoutManagerReactorPtr& r : reactors_)
    if (r.get() == reactor) return;
  reactors_.pushBack(KvDbLayoutManagerReactorPtr(reactor));
}

void KvDbLayoutManager::detachReactor(KvDbLayoutManagerReactor* reactor) {
  for (int32_t i = 0; i < reactors_.length(); ++i)
    if (reactors_[i].get() == reactor) {
      // Copy-on-write: a broadcast's snapshot keeps the old buffer.
      reactors_.removeAt(i);
      return;
    }
}

void KvDbLayoutManager::broadcastLayoutCreated(const KvString& name, KvDbObjectId layoutId) {
  const KvArray<KvDbLayoutManagerReactorPtr> snapshot = reactors_;
  for (const KvDbLayoutManagerReactorPtr& reactor : snapshot) {
    bool attached = false;
    for (const KvDbLayoutManagerReactorPtr& r : reactors_)
      attached = attached || r.get() == reactor.get();
    if (attached) reactor->onLayoutCreated(name, layoutId);
  }
}

KvDbLayoutManagerPtr kvdbLayoutManagerOf(KvDbDatabase* database) {
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (!host) return nullptr;
  const KvRxObjectPtr manager = host->layoutManager();
  return KvSmartPtr<KvDbLayoutManager>::queryFrom(manager.get());
}

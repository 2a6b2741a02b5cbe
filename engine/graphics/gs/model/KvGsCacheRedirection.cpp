#include "KvGsCacheRedirection.h"

#include "KvError.h"
#include "KvResult.h"

KV_RX_DEFINE_MEMBERS(KvGsModelRedirectionHandler, KvGsModel, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsCacheRedirectionNode, KvGsCache, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsCacheRedirectionManager, KvRxObject,
                     KvGsCacheRedirectionManager::pseudoConstructor)

namespace {
KvSmartPtr<KvGsCacheRedirectionManager> gRedirectionManager;
}  // namespace

KvRxObjectPtr KvGsCacheRedirectionManager::pseudoConstructor() {
  return KvRxObjectImpl<KvGsCacheRedirectionManager>::createObject();
}

KvGsCacheRedirectionManager* acquireRedirectionManager() {
  if (!gRedirectionManager) {
    KvRxClass* managerClass = KvGsCacheRedirectionManager::staticClass();
    if (!managerClass) throw KvError(eNotInitializedYet);
    const KvRxObjectPtr made = managerClass->newInstance();
    gRedirectionManager = KvSmartPtr<KvGsCacheRedirectionManager>::fromObject(made.get());
  }
  ++gRedirectionManager->users_;
  return gRedirectionManager.get();
}

void releaseRedirectionManager() {
  if (!gRedirectionManager) return;
  if (--gRedirectionManager->users_ == 0) gRedirectionManager = nullptr;
}

KvGsCacheRedirectionManager* redirectionManager() { return gRedirectionManager.get(); }

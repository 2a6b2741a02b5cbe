#include "KvSingletonRegistry.h"

#include "KvError.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

KV_RX_DEFINE_MEMBERS(KvSingletonRegistryStub, KvRxObject, nullptr)

KvString kvSingletonKey(const char* name) {
  KvString key(u"KvSingleton_");
  KvString wide;
  wide = name;
  return key + wide;
}

void KvSingletonRegistration::registerSingleton(void** slot, DestroyFunc destroyFunc,
                                                const char* singletonName) {
  KvRxDictionary* root = kvrxRootDictionary();
  if (!root) throw KvError(eNotInitializedYet);
  KvSmartPtr<KvSingletonRegistryStub> stub =
      KvRxObjectImpl<KvSingletonRegistryStub>::createObject();
  // An entry already stored under the key is released by the store.
  (void)root->store(kvSingletonKey(singletonName), stub.get());
  stub->registration = this;
  name = singletonName;
  instanceSlot = slot;
  destroy = destroyFunc;
  // The dictionary now holds the only reference.
}

bool KvSingletonRegistration::registerIfRunning(void** slot, DestroyFunc destroyFunc,
                                                const char* singletonName) {
  if (!kvrxRootDictionary()) return false;
  registerSingleton(slot, destroyFunc, singletonName);
  return true;
}

void KvSingletonRegistration::unregister() {
  if (!name) return;
  KvRxDictionary* root = kvrxRootDictionary();
  if (!root) return;
  // The removed stub's last reference goes with the returned pointer, destroying the singleton.
  (void)root->removeByKey(kvSingletonKey(name));
}

KvSingletonRegistryStub::~KvSingletonRegistryStub() {
  if (!registration) return;
  if (registration->instanceSlot && *registration->instanceSlot) {
    if (registration->destroy) registration->destroy(*registration->instanceSlot);
    *registration->instanceSlot = nullptr;
  }
  registration->destroy = nullptr;
  registration->name = nullptr;
  registration->instanceSlot = nullptr;
}

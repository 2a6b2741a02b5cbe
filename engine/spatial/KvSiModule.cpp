#include "KvSiModule.h"

#include "KvRaise.h"
#include "KvSiSpatialIndex.h"

KV_RX_DEFINE_MEMBERS(KvSiSpatialIndex, KvRxObject, nullptr)

void KvSiModuleObject::onLoad() { KvSiSpatialIndex::registerClass(); }

void KvSiModuleObject::onUnload() { KvSiSpatialIndex::unregisterClass(); }

KvRxModule* kvsiModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvSiModuleObject>::entry(name);
}

KvRxModule* kvsiLoadModule() {
  KvRxModule* module = kvrxLoadModuleOrEntry(KvString(kvsiModuleName), kvsiModuleEntry);
  if (!module) kvThrowError(eLoadFailed);
  module->addReference();
  return module;
}

void kvsiReleaseModule() {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) kvThrowError(eNotInitializedYet);
  const KvString name(kvsiModuleName);
  int32_t left = 0;
  {
    // The pointer found holds a reference of its own besides the loads.
    const KvSmartPtr<KvRxModule> module = linker->findModule(name);
    if (!module || module->referenceCount() <= 1) kvThrowError(eNotInitializedYet);
    module->release();
    left = module->referenceCount() - 1;
  }
  if (left == 0) linker->closeModule(name);
}

KvSiModuleObject* kvsiModule() {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return nullptr;
  const KvSmartPtr<KvRxModule> module = linker->findModule(KvString(kvsiModuleName));
  return dynamic_cast<KvSiModuleObject*>(module.get());
}

#include "KvGiModule.h"

#include <memory>

#include "KvError.h"
#include "KvRaise.h"
#include "KvResult.h"

namespace {

// The module's own record of itself and of what its load built; cleared by its unload.
struct ModuleState {
  KvGiModuleObject* module = nullptr;
  std::unique_ptr<KvArray<KvGiLinetypeDash>> defaultDashes;
};
ModuleState gState;

}  // namespace

void KvGiModuleObject::onLoad() {
  gState.module = this;
  if (!gState.defaultDashes) {
    auto dashes = std::make_unique<KvArray<KvGiLinetypeDash>>();
    dashes->resize(1);
    gState.defaultDashes = std::move(dashes);
  }
  // An optional module that this system does not link: normally absent.
  if (KvRxDynamicLinker* root = kvrxDynamicLinker())
    rasterProcessor_ = root->openModule(KvString(u"RasterProcessor"), true);
}

void KvGiModuleObject::onUnload() {
  gState.defaultDashes.reset();
  gState.module = nullptr;
  rasterProcessor_ = nullptr;
}

KvRxModule* kvgiModuleEntry(const KvString& name) {
  return new KvRxStaticModule<KvGiModuleObject>(name);
}

void kvgiAcquireModule() {
  if (!gState.module) {
    KvRxModule* loaded = kvrxLoadModuleOrEntry(KvString(kKvGiModuleName), kvgiModuleEntry);
    if (!loaded) kvThrowError(eNotInitializedYet);
    // onLoad records the module; a module of that name that is not this one is refused.
    if (loaded != gState.module) kvThrowError(eNotThatKindOfClass);
  }
  gState.module->addReference();
}

void kvgiReleaseModule() {
  KvGiModuleObject* module = gState.module;
  if (!module) kvThrowError(eNotInitializedYet);
  module->release();
  if (module->referenceCount() == 0) {
    if (KvRxDynamicLinker* root = kvrxDynamicLinker()) root->closeModule(module->moduleName());
  }
}

KvGiModuleObject* kvgiModule() { return gState.module; }

const KvArray<KvGiLinetypeDash>* kvgiDefaultDashes() { return gState.defaultDashes.get(); }

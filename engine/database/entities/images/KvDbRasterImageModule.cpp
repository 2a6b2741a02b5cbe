#include "KvDbRasterImageModule.h"

#include <utility>

#include "KvDbCoreModule.h"
#include "KvDbRasterImage.h"
#include "KvDbRasterImageDef.h"
#include "KvDbRasterVariables.h"
#include "KvDbWipeout.h"
#include "KvDbWipeoutVariables.h"
#include "KvError.h"

namespace {

// The abstract image class is registered here, ahead of the classes that derive from it, since
// the core cannot name an entity class of this library.
constexpr KvRxClassRegistration kImageClasses[] = {
    kvrxRegistrationOf<KvDbImage>(),
    kvrxRegistrationOf<KvDbRasterImage>(),
    kvrxRegistrationOf<KvDbRasterImageDef>(),
    kvrxRegistrationOf<KvDbRasterImageDefReactor>(),
    {kvdbRegisterRasterImageDefTransReactor, kvdbUnregisterRasterImageDefTransReactor},
    kvrxRegistrationOf<KvDbRasterVariablesObject>(),
};

constexpr KvRxClassRegistration kWipeoutClasses[] = {
    kvrxRegistrationOf<KvDbWipeout>(),
    kvrxRegistrationOf<KvDbWipeoutVariablesObject>(),
};

}  // namespace

ISMModule::ISMModule() = default;

ISMModule::~ISMModule() = default;

void ISMModule::onLoad() {
  KvRxModuleSteps undo;
  try {
    undo.acquireModule(kvdbCoreModuleName, kvdbCoreModuleEntry);
    undo.registerClasses(kImageClasses);
  } catch (...) {
    undo.abandon();
    throw;
  }
  unloadSteps_ = std::move(undo);
  loaded_ = true;
}

// The classes go newest first (derived before base), not in the order they were registered:
// a base never leaves while a class derived from it is still registered.
void ISMModule::onUnload() {
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  std::exchange(unloadSteps_, {}).unwind();
}

WipeOutModule::WipeOutModule() = default;

WipeOutModule::~WipeOutModule() = default;

void WipeOutModule::onLoad() {
  KvRxModuleSteps undo;
  try {
    undo.acquireModule(kvdbRasterImageModuleName, kvdbRasterImageModuleEntry);
    undo.registerClasses(kWipeoutClasses);
  } catch (...) {
    undo.abandon();
    throw;
  }
  unloadSteps_ = std::move(undo);
  loaded_ = true;
}

void WipeOutModule::onUnload() {
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  std::exchange(unloadSteps_, {}).unwind();
}

KvRxModule* kvdbRasterImageModuleEntry(const KvString& name) {
  return KvRxStaticModule<ISMModule>::entry(name);
}

KvRxModule* kvdbWipeoutModuleEntry(const KvString& name) {
  return KvRxStaticModule<WipeOutModule>::entry(name);
}

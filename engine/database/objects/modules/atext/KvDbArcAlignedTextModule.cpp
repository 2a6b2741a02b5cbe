#include "KvDbArcAlignedTextModule.h"

#include <utility>

#include "KvDbArcAlignedText.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvError.h"

namespace {

constexpr KvRxClassRegistration kClasses[] = {
    kvrxRegistrationOf<KvDbArcAlignedText>(),
};

}  // namespace

ATEXTModule::ATEXTModule() = default;

ATEXTModule::~ATEXTModule() = default;

void ATEXTModule::onLoad() {
  KvRxModuleSteps undo;
  try {
    undo.acquireModule(kvdbEntitiesModuleName, kvdbEntitiesModuleEntry);
    undo.registerClasses(kClasses);
  } catch (...) {
    undo.abandon();
    throw;
  }
  unloadSteps_ = std::move(undo);
  loaded_ = true;
}

void ATEXTModule::onUnload() {
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  std::exchange(unloadSteps_, {}).unwind();
}

KvRxModule* kvdbArcAlignedTextModuleEntry(const KvString& name) {
  return KvRxStaticModule<ATEXTModule>::entry(name);
}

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

// The stored-graphics extension is not added to the class: arc-aligned text draws itself and
// never reaches the entity's default drawing, the only user of that extension, whose
// implementation lives in the I/O library above this one.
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

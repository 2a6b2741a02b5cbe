#include "KvDbMPolygonModule.h"

#include <utility>

#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbMPolygon.h"
#include "KvError.h"

namespace {

constexpr KvRxClassRegistration kClasses[] = {
    kvrxRegistrationOf<KvDbMPolygon>(),
};

}  // namespace

MPolygonModule::MPolygonModule() = default;

MPolygonModule::~MPolygonModule() = default;

void MPolygonModule::onLoad() {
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

void MPolygonModule::onUnload() {
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  std::exchange(unloadSteps_, {}).unwind();
}

KvRxModule* kvdbMPolygonModuleEntry(const KvString& name) {
  return KvRxStaticModule<MPolygonModule>::entry(name);
}

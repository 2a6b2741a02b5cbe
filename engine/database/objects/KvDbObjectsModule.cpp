#include "KvDbObjectsModule.h"

#include <optional>

#include "CAseDLPNTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbGraph.h"
#include "KvDbInterfaceClasses.h"
#include "KvDbPlaceHolder.h"
#include "KvError.h"

namespace {

struct ClassRegistration {
  void (*registerClass)();
  void (*unregisterClass)();
};

template <class T>
constexpr ClassRegistration registrationOf() {
  return {T::registerClass, T::unregisterClass};
}

// Parents first, in the order of registration; unloading removes them in reverse.
constexpr ClassRegistration kClasses[] = {
    registrationOf<KvDbPlaceHolder>(),       registrationOf<KvDbGraphNode>(),
    registrationOf<KvDbObjectIdGraphNode>(), registrationOf<CAseDLPNTableRecord>(),
    registrationOf<KvDbJoinEntityPE>(),      registrationOf<KvDbUnderlayFile>(),
    registrationOf<KvDbUnderlayHostPE>(),
};

KvRxModule* acquireCoreModule() {
  // The loader's answer carries no reference; the one taken here keeps the module loaded.
  KvRxModule* module = kvrxLoadModuleOrEntry(KvString(kvdbCoreModuleName), kvdbCoreModuleEntry);
  if (!module) throw KvError(eLoadFailed);
  module->addReference();
  return module;
}

void releaseModule(KvRxModule* module) {
  const KvString name = module->loadName();
  module->release();
  if (module->referenceCount() <= 0)
    if (KvRxDynamicLinker* linker = kvrxDynamicLinker()) linker->closeModule(name);
}

void runInReverse(std::vector<std::function<void()>>& steps, std::optional<KvError>* firstError) {
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    try {
      (*step)();
    } catch (const KvError& e) {
      if (firstError && !*firstError) *firstError = e;
    }
  }
}

}  // namespace

KvDbObjectsModule::KvDbObjectsModule() = default;

KvDbObjectsModule::~KvDbObjectsModule() = default;

void KvDbObjectsModule::onLoad() {
  std::vector<std::function<void()>> undo;
  try {
    KvRxModule* core = acquireCoreModule();
    undo.emplace_back([core] { releaseModule(core); });
    for (const ClassRegistration& c : kClasses) {
      c.registerClass();
      undo.emplace_back(c.unregisterClass);
    }
  } catch (...) {
    // The load's own error is the one to report.
    runInReverse(undo, nullptr);
    throw;
  }
  unloadSteps_ = std::move(undo);
  loaded_ = true;
}

void KvDbObjectsModule::onUnload() {
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  std::vector<std::function<void()>> steps = std::move(unloadSteps_);
  unloadSteps_.clear();
  std::optional<KvError> firstError;
  runInReverse(steps, &firstError);
  if (firstError) throw *firstError;
}

KvRxModule* kvdbObjectsModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvDbObjectsModule>::entry(name);
}

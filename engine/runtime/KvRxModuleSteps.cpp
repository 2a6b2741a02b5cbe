#include "KvRxModuleSteps.h"

#include <optional>
#include <utility>

#include "KvError.h"

namespace {

void releaseModule(KvRxModule* module) {
  const KvString name = module->loadName();
  module->release();
  if (module->referenceCount() <= 0)
    if (KvRxDynamicLinker* linker = kvrxDynamicLinker()) linker->closeModule(name);
}

}  // namespace

KvRxModule* KvRxModuleSteps::acquireModule(const KvChar* name, KvRxModuleEntry entry) {
  // The loader's answer carries no reference; the one taken here keeps the module loaded.
  KvRxModule* module = kvrxLoadModuleOrEntry(KvString(name), entry);
  if (!module) throw KvError(eLoadFailed);
  module->addReference();
  add([module] { releaseModule(module); });
  return module;
}

KvRxModule* KvRxModuleSteps::acquireListedModule(const KvChar* name) {
  KvRxModule* module = kvrxLoadModuleOrEntry(KvString(name), nullptr);
  if (!module) return nullptr;
  module->addReference();
  add([module] { releaseModule(module); });
  return module;
}

void KvRxModuleSteps::registerClasses(std::span<const KvRxClassRegistration> classes) {
  for (const KvRxClassRegistration& c : classes) {
    c.registerClass();
    add(c.unregisterClass);
  }
}

void KvRxModuleSteps::abandon() noexcept {
  std::vector<std::function<void()>> steps = std::exchange(steps_, {});
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    try {
      (*step)();
    } catch (...) {
      // Dropped: the failed load reports its own error.
    }
  }
}

void KvRxModuleSteps::unwind() {
  std::vector<std::function<void()>> steps = std::exchange(steps_, {});
  std::optional<KvError> firstError;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    try {
      (*step)();
    } catch (const KvError& e) {
      if (!firstError) firstError = e;
    }
  }
  if (firstError) throw *firstError;
}

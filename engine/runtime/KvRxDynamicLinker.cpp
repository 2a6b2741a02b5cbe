#include "KvRxDynamicLinker.h"

#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvPlatformText.h"
#include "KvRxDictionaryChanges.h"
#include "KvRxSystemServices.h"
#include "KvTextConversion.h"

KV_RX_DEFINE_MEMBERS(KvRxModule, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxDLinkerReactor, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxDynamicLinker, KvRxObject, nullptr)

void KvRxDLinkerReactor::moduleWillLoad(const KvString&) {}
void KvRxDLinkerReactor::moduleLoaded(KvRxModule*) {}
void KvRxDLinkerReactor::moduleLoadAborted(const KvString&) {}
void KvRxDLinkerReactor::moduleWillUnload(KvRxModule*) {}
void KvRxDLinkerReactor::moduleUnloaded(const KvString&) {}
void KvRxDLinkerReactor::moduleUnloadAborted(KvRxModule*) {}

namespace {

KvRxDynamicLinker* gRoot = nullptr;
const KvRxStaticModuleRecord* gStaticModules = nullptr;
KvRxModule* gModuleBeingLoaded = nullptr;

struct LessIgnoringCase {
  bool operator()(const KvString& a, const KvString& b) const {
    return a.compareIgnoringCase(b) < 0;
  }
};

class DynamicLinkerImpl : public KvRxDynamicLinker {
 public:
  explicit DynamicLinkerImpl(KvRxSystemServices* services)
      : services_(services), root_(kvrxCreateCaseInsensitiveDictionary()) {}

  // Empties the map without unloading anything: the shutdown has unloaded what it could.
  ~DynamicLinkerImpl() override = default;

  void attachReactor(KvRxDLinkerReactor* reactor) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!reactors_.contains(KvSmartPtr<KvRxDLinkerReactor>(reactor))) reactors_.pushBack(reactor);
  }

  void detachReactor(KvRxDLinkerReactor* reactor) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    reactors_.remove(KvSmartPtr<KvRxDLinkerReactor>(reactor));
  }

  KvSmartPtr<KvRxModule> openModule(const KvString& name, bool quiet) override {
    if (name.isEmpty()) {
      if (quiet) return nullptr;
      throw KvError_FileNotFound(name);
    }
    const KvModulePath path = kvrxSplitModulePath(name);
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = modules_.find(path.key);
    if (it != modules_.end()) return KvSmartPtr<KvRxModule>(it->second);  // null: tried before
    KvRxModule* created = nullptr;
    if (path.hasDirectory) created = services_->instantiateModule(name, true);
    if (!created) created = services_->instantiateModule(path.fullPath, quiet);
    if (!created) {
      if (quiet) return nullptr;
      throw KvError_FileNotFound(name);
    }
    KvRxModule* adopted = adoptModule(created, quiet);
    if (modules_.find(path.key) == modules_.end()) modules_.emplace(path.key, nullptr);
    return KvSmartPtr<KvRxModule>(adopted);
  }

  KvRxModule* adoptModule(KvRxModule* module, bool quiet) override {
    const KvString loadName = module->loadName();
    const KvModulePath path = kvrxSplitModulePath(loadName);
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (modules_.find(path.key) != modules_.end()) return module;
    KvRxModule* const outer = gModuleBeingLoaded;
    bool stored = false;
    try {
      gModuleBeingLoaded = module;
      notify([&](KvRxDLinkerReactor* r) { r->moduleWillLoad(loadName); });
      module->onLoad();
      stored = modules_.emplace(path.key, module).second;
      notify([&](KvRxDLinkerReactor* r) { r->moduleLoaded(module); });
      gModuleBeingLoaded = outer;
    } catch (const KvError& e) {
      // A reactor may refuse the load after the module was stored; the module is discarded
      // below, so the map must not keep pointing at it.
      if (stored) modules_.erase(path.key);
      // A load nested in another module's onLoad hands the module being loaded back to that one,
      // so that the classes it registers after a failed inner load are still its own.
      gModuleBeingLoaded = outer;
      notify([&](KvRxDLinkerReactor* r) { r->moduleLoadAborted(loadName); });
      services_->discardModule(module);
      if (!quiet) throw KvError(e.context());
      return nullptr;
    }
    return module;
  }

  bool closeModule(const KvString& name) override {
    const KvModulePath path = kvrxSplitModulePath(name);
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = modules_.find(path.key);
    if (it == modules_.end()) return false;
    KvRxModule* module = it->second;
    if (!module) {
      modules_.erase(it);
      return true;
    }
    if (module->referenceCount() > 0) return false;
    modules_.erase(it);
    try {
      notify([&](KvRxDLinkerReactor* r) { r->moduleWillUnload(module); });
      const KvString loadName = module->loadName();
      module->onUnload();
      notify([&](KvRxDLinkerReactor* r) { r->moduleUnloaded(loadName); });
    } catch (const KvError& e) {
      notify([&](KvRxDLinkerReactor* r) { r->moduleUnloadAborted(module); });
      services_->reportWarning(
          services_->formatMessage(849, module->loadName().c_str(), e.fullText().c_str()));
    } catch (...) {
      notify([&](KvRxDLinkerReactor* r) { r->moduleUnloadAborted(module); });
      throw;
    }
    if (module->fileHandle() != 0)
      services_->discardModule(module);
    else
      module->destroyModule();
    return true;
  }

  bool closeUnusedModules() override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (bool unloaded = true; unloaded && !modules_.empty();) {
      unloaded = false;
      for (auto it = modules_.begin(); it != modules_.end(); ++it) {
        if (closeModule(it->first)) {
          unloaded = true;
          break;  // the map changed: walk it again from the start
        }
      }
    }
    return modules_.empty();
  }

  KvSmartPtr<KvRxModule> openModuleForApp(const KvString& name, bool quiet) override {
    return openModule(services_->moduleFileName(name), quiet);
  }

  KvSmartPtr<KvRxSystemServices> systemServices() const override { return services_; }
  KvRxDictionaryPtr rootDictionary() const override { return root_; }

  int32_t moduleCount() const override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return int32_t(modules_.size());
  }

  KvSmartPtr<KvRxModule> findModule(const KvString& name) const override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = modules_.find(kvrxSplitModulePath(name).key);
    return it == modules_.end() ? nullptr : KvSmartPtr<KvRxModule>(it->second);
  }

  KvSmartPtr<KvRxModule> moduleAt(int32_t index, KvString& name) const override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (index < 0 || size_t(index) >= modules_.size()) {
      name.clear();
      return nullptr;
    }
    auto it = std::next(modules_.begin(), index);
    name = it->first;
    return KvSmartPtr<KvRxModule>(it->second);
  }

 private:
  // Reactors attached or detached meanwhile do not disturb the walk; one detached before its
  // turn is not called.
  template <class Notify>
  void notify(Notify&& call) {
    const KvArray<KvSmartPtr<KvRxDLinkerReactor>> snapshot = reactors_;
    for (const auto& r : snapshot)
      if (reactors_.contains(r)) call(r.get());
  }

  mutable std::recursive_mutex lock_;
  KvArray<KvSmartPtr<KvRxDLinkerReactor>> reactors_;
  KvSmartPtr<KvRxSystemServices> services_;
  KvRxDictionaryPtr root_;
  std::map<KvString, KvRxModule*, LessIgnoringCase> modules_;
};

}  // namespace

KvModulePath kvrxSplitModulePath(const KvString& name) {
  const int32_t slash = std::max(name.findLast(u'\\'), name.findLast(u'/'));
  KvModulePath path;
  path.hasDirectory = slash >= 0;
  const KvString directory = name.firstChars(slash + 1);
  KvString file = name.substring(slash + 1);
  if (file.indexOf(u'.') < 0) file += u".vx";
  path.key = file;
  path.fullPath = directory + file;
  return path;
}

KvSmartPtr<KvRxDynamicLinker> kvrxCreateDynamicLinker(KvRxSystemServices* services) {
  KvRxObjectPtr linker = KvRxObjectImpl<DynamicLinkerImpl>::createObject(services);
  return KvSmartPtr<KvRxDynamicLinker>::fromObject(linker.get());
}

KvRxDynamicLinker* kvrxDynamicLinker() { return gRoot; }
void kvrxSetDynamicLinker(KvRxDynamicLinker* root) {
  gRoot = root;
  kvrxNoteDictionaryChange();
}

KvRxDictionary* kvrxRootDictionary() { return gRoot ? gRoot->rootDictionary().get() : nullptr; }

namespace {
KvRxDictionaryPtr rootEntry(const KvString& key) {
  KvRxDictionary* root = kvrxRootDictionary();
  return root ? KvRxDictionaryPtr::queryFrom(root->lookup(key).get()) : nullptr;
}
}  // namespace

// The registries are asked for thousands of times in a load or an audit: their keys are made
// once.
// The class registry is asked for once per entity by the audits: the one found is kept per
// thread while no dictionary changes (the root holds it alive meanwhile). The count is read
// before the search, so a change made during it makes the next call search again.
KvRxDictionaryPtr kvrxClassDictionary() {
  static const KvString key(u"ClassDictionary");
  thread_local uint64_t foundAt = ~uint64_t{0};
  thread_local KvRxDictionary* found = nullptr;
  const uint64_t changes = kvrxDictionaryChanges();
  if (changes == foundAt) return KvRxDictionaryPtr(found);
  KvRxDictionaryPtr classes = rootEntry(key);
  found = classes.get();
  foundAt = changes;
  return classes;
}
KvRxDictionaryPtr kvrxServiceDictionary() {
  static const KvString key(u"ServiceDictionary");
  return rootEntry(key);
}
KvRxSystemServices* kvrxSystemServices() { return gRoot ? gRoot->systemServices().get() : nullptr; }

void kvrxSetStaticModuleTable(const KvRxStaticModuleRecord* table) { gStaticModules = table; }

KvRxModule* kvrxFindStaticModule(const KvString& name) {
  for (const KvRxStaticModuleRecord* r = gStaticModules; r && r->name; ++r) {
    const KvString recordName(r->name);
    if (name == recordName || name == recordName + u".vx") return r->entry(name);
  }
  return nullptr;
}

KvRxModule* kvrxModuleBeingLoaded() { return gModuleBeingLoaded; }

KvRxModule* kvrxLoadModuleOrEntry(const KvString& name, KvRxModuleEntry entry) {
  KvRxDynamicLinker* root = kvrxDynamicLinker();
  if (!root) throw KvError(eNotInitializedYet);
  if (KvSmartPtr<KvRxModule> m = root->openModule(name, true)) return m.get();
  if (!entry) return nullptr;
  for (const KvRxStaticModuleRecord* r = gStaticModules; r && r->name; ++r)
    if (r->entry == entry) return root->openModule(KvString(r->name), false).get();
  return root->adoptModule(entry(name), false);
}

KvSmartPtr<KvRxModule> kvrxLoadModuleByName(const KvString& name) {
  KvRxDynamicLinker* root = kvrxDynamicLinker();
  if (!root) throw KvError(eNotInitializedYet);
  return root->openModuleForApp(name, false);
}

KvString kvrxLoadedModulesText() {
  KvString text;
  KvRxDynamicLinker* root = kvrxDynamicLinker();
  if (!root) return text;
  KvString key;
  for (int32_t i = 0, n = root->moduleCount(); i < n; ++i) {
    KvSmartPtr<KvRxModule> m = root->moduleAt(i, key);
    text += key;
    if (m) {
      KvString count;
      count.setFormatted(u":%d", m->referenceCount() - 1);  // less the reference just taken
      text += count;
    }
    text += u"\n";
  }
  return text;
}

KvString kvrxLockedModulesText() {
  return KvString(u"Locked modules:\n") + kvrxLoadedModulesText();
}

void kvrxPrintConsole(const KvChar* format, ...) {
  KvString text;
  va_list args;
  va_start(args, format);
  try {
    text.setFormattedV(format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  // A terminal shows UTF-8; a file or pipe gets the narrow text of the system code page.
  KvArray<char> bytes;
  if (isatty(STDOUT_FILENO)) {
    kvrxWideToUtf8(text.wideText(), text.charCount(), bytes);
  } else {
    kvrxWideToMultiByte(kvCodePageSystem, text.wideText(), text.charCount(), bytes);
  }
  for (size_t done = 0, n = size_t(bytes.length() - 1); done < n;) {
    const ssize_t w = write(STDOUT_FILENO, bytes.data() + done, n - done);
    if (w <= 0) break;
    done += size_t(w);
  }
}

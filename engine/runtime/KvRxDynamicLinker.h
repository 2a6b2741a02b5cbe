#ifndef KV_RX_DYNAMIC_LINKER_H
#define KV_RX_DYNAMIC_LINKER_H

#include <cstdint>

#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvRxSystemServices;

// A named unit of the engine that registers its classes, services and extensions in onLoad and
// removes them in onUnload. A module whose reference count is above 0 is locked: it cannot be
// unloaded.
class KvRxModule : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxModule)
 public:
  // Non-zero for a module loaded from a binary of its own; every module here is linked in.
  virtual uintptr_t fileHandle() const { return 0; }
  virtual void destroyModule() = 0;
  virtual void onLoad() = 0;
  virtual void onUnload() = 0;
  virtual KvString loadName() const = 0;
};

// The module object of a linked-in module class T. Its count says how many holders use it;
// reaching 0 does not delete it: only the linker does, through destroyModule.
template <class T>
class KvRxStaticModule : public T {
 public:
  explicit KvRxStaticModule(const KvString& name) : name_(name) {}
  void addReference() const override { refs_.increment(); }
  void release() const override { refs_.decrement(); }
  int32_t referenceCount() const override { return refs_.read(); }
  void destroyModule() override { delete this; }
  KvString loadName() const override { return name_; }

  // The entry function of the module class: a new module object under that name.
  static KvRxModule* entry(const KvString& name) { return new KvRxStaticModule(name); }

 private:
  mutable KvInterlockedCounter refs_{0};
  KvString name_;
};

using KvRxModuleEntry = KvRxModule* (*)(const KvString& name);

// One record of the static module table, which ends with a record whose name is null.
struct KvRxStaticModuleRecord {
  const KvChar* name;
  KvRxModuleEntry entry;
};

// Observer of module loading and unloading; every notification does nothing by default.
class KvRxDLinkerReactor : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxDLinkerReactor)
 public:
  virtual void moduleWillLoad(const KvString& name);
  virtual void moduleLoaded(KvRxModule* module);
  virtual void moduleLoadAborted(const KvString& name);
  virtual void moduleWillUnload(KvRxModule* module);
  virtual void moduleUnloaded(const KvString& name);
  virtual void moduleUnloadAborted(KvRxModule* module);
};

// The runtime's root object: the loaded modules by key, the linker reactors, the host's system
// services and the root dictionary. Module keys compare without regard to case.
class KvRxDynamicLinker : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxDynamicLinker)
 public:
  virtual void attachReactor(KvRxDLinkerReactor* reactor) = 0;
  virtual void detachReactor(KvRxDLinkerReactor* reactor) = 0;
  // The module with a reference added, loading it when needed; null when quiet and not found.
  virtual KvSmartPtr<KvRxModule> openModule(const KvString& name, bool quiet) = 0;
  virtual bool closeModule(const KvString& name) = 0;
  // True when no module is left.
  virtual bool closeUnusedModules() = 0;
  virtual KvSmartPtr<KvRxModule> openModuleForApp(const KvString& name, bool quiet) = 0;
  virtual KvSmartPtr<KvRxSystemServices> systemServices() const = 0;
  virtual KvRxDictionaryPtr rootDictionary() const = 0;
  virtual KvRxModule* adoptModule(KvRxModule* module, bool quiet) = 0;
  virtual int32_t moduleCount() const = 0;
  virtual KvSmartPtr<KvRxModule> findModule(const KvString& name) const = 0;
  virtual KvSmartPtr<KvRxModule> moduleAt(int32_t index, KvString& name) const = 0;
};

// A name reduced to its module key: the file part with ".vx" added when it has no extension.
struct KvModulePath {
  KvString key;
  KvString fullPath;
  bool hasDirectory;
};
KvModulePath kvrxSplitModulePath(const KvString& name);

KvSmartPtr<KvRxDynamicLinker> kvrxCreateDynamicLinker(KvRxSystemServices* services);

// Process-wide access to the root and what hangs from it; null while the runtime is stopped.
KvRxDynamicLinker* kvrxDynamicLinker();
void kvrxSetDynamicLinker(KvRxDynamicLinker* root);  // for the runtime start-up and shutdown
KvRxDictionary* kvrxRootDictionary();
KvRxDictionaryPtr kvrxClassDictionary();
KvRxDictionaryPtr kvrxServiceDictionary();
KvRxSystemServices* kvrxSystemServices();

// The static module table; the pointer must stay valid until the runtime stops.
void kvrxSetStaticModuleTable(const KvRxStaticModuleRecord* table);
KvRxModule* kvrxFindStaticModule(const KvString& name);
// The module whose onLoad is running, or null.
KvRxModule* kvrxModuleBeingLoaded();
// Opens a module by name, falling back to its entry function. The result carries no reference.
KvRxModule* kvrxLoadModuleOrEntry(const KvString& name, KvRxModuleEntry entry);
KvSmartPtr<KvRxModule> kvrxLoadModuleByName(const KvString& name);
// "key:count\n" per loaded module in key order ("key\n" for a key without a module).
KvString kvrxLoadedModulesText();
// "Locked modules:\n" followed by the loaded modules.
KvString kvrxLockedModulesText();
// Formats and writes to standard output: the narrow form, in the system code page.
void kvrxPrintConsole(const KvChar* format, ...);

#endif  // KV_RX_DYNAMIC_LINKER_H

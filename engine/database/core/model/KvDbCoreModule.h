// The database core as a module of the runtime: loading it registers the runtime classes of the
// database layer, unloading removes them.
#ifndef KV_DB_CORE_MODULE_H
#define KV_DB_CORE_MODULE_H

#include "KvDbDwgClassMap.h"
#include "KvRxDynamicLinker.h"
#include "KvRxModuleSteps.h"
#include "KvString.h"

// The name under which the module table holds the database core module.
inline constexpr const KvChar* kvdbCoreModuleName = u"VZ_DbCore";
// The database root module, which the core holds while it is loaded. Its library lies above the
// core, so the core finds it by this name in the host's table of static modules; no file of this
// name is ever opened.
inline constexpr const KvChar* kvDbRootModuleName = u"VZ_DbRoot.dll";

// The module object carries the DWG class map: the map exists exactly as long as the object.
// Loading twice without unloading fails at the first class with eExtendedError; a load that
// fails undoes what it did before the failure.
class KvDbCoreModule : public KvRxModule {
 public:
  KvDbCoreModule();
  ~KvDbCoreModule() override;

  void onLoad() override;
  // Undoes the load in reverse, going on past a step that fails and raising that step's error at
  // the end; eNotInitializedYet when the module is not loaded.
  void onUnload() override;

  KvDbDwgClassMap& classMap() { return classMap_; }

 private:
  KvDbDwgClassMap classMap_;
  // What undoes each completed step of the load, in load order.
  KvRxModuleSteps unloadSteps_;
  bool loaded_ = false;
};

// The entry function of the module table: a new module object under the name.
KvRxModule* kvdbCoreModuleEntry(const KvString& name);
// The core module while it is loaded, else null.
KvDbCoreModule* kvdbCoreModule();

// The core module's own built-in classes (those of kvdbCoreBuiltinNumbers that the core
// provides), registered into the DWG class map in the order of that list; a failure removes
// the ones registered before it. Called by the module's start.
void kvdbRegisterCoreClasses();
// Removes the same classes in the same order, lowest number first. Called by the module's end.
void kvdbUnregisterCoreClasses();

#endif  // KV_DB_CORE_MODULE_H

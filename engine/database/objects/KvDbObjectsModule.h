// The objects library as a module of the runtime: loading it registers the placeholder (built-in
// DWG class 80), the sequence end (class 6), the id buffer, the graph node classes, the ASE table
// record and the interface classes;
// unloading removes them.
#ifndef KV_DB_OBJECTS_MODULE_H
#define KV_DB_OBJECTS_MODULE_H

#include "KvRxDynamicLinker.h"
#include "KvRxModuleSteps.h"
#include "KvString.h"

// The name under which the module table holds the module.
inline constexpr const KvChar* kvdbObjectsModuleName = u"VZ_DbObjects";

// The module keeps the database core module loaded while it is loaded: the placeholder's class
// lives in the core's DWG class map. Loading twice without unloading fails at the first class;
// a load that fails undoes what it did before the failure.
class KvDbObjectsModule : public KvRxModule {
 public:
  KvDbObjectsModule();
  ~KvDbObjectsModule() override;

  void onLoad() override;
  // Undoes the load in reverse, going on past a step that fails and raising that step's error at
  // the end; eNotInitializedYet when the module is not loaded.
  void onUnload() override;

 private:
  // What undoes each completed step of the load, in load order.
  KvRxModuleSteps unloadSteps_;
  bool loaded_ = false;
};

// The entry function of the module table: a new module object under the name.
KvRxModule* kvdbObjectsModuleEntry(const KvString& name);

#endif  // KV_DB_OBJECTS_MODULE_H

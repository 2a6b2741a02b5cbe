// The MPolygon module ("AcMPolygonObj15"): loading it registers the MPolygon entity; it keeps the
// entities module (whose hatch the MPolygon holds) loaded while it is.
#ifndef KV_DB_MPOLYGON_MODULE_H
#define KV_DB_MPOLYGON_MODULE_H

#include "KvRxDynamicLinker.h"
#include "KvRxModuleSteps.h"
#include "KvString.h"

inline constexpr const KvChar* kvdbMPolygonModuleName = u"AcMPolygonObj15";

// Loading twice without unloading fails at the class; a load that fails undoes what it did
// before the failure; unloading a module not loaded raises eNotInitializedYet.
class MPolygonModule : public KvRxModule {
 public:
  MPolygonModule();
  ~MPolygonModule() override;
  void onLoad() override;
  void onUnload() override;

 private:
  KvRxModuleSteps unloadSteps_;
  bool loaded_ = false;
};

// The entry function of the module table.
KvRxModule* kvdbMPolygonModuleEntry(const KvString& name);

#endif  // KV_DB_MPOLYGON_MODULE_H

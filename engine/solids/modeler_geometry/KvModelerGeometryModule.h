// The module "ModelerGeometry": the creator service that builds the ACIS modeller from SAT or
// SAB data. The program lists it in its static module table; the entities reach it by name.
#ifndef KV_MODELER_GEOMETRY_MODULE_H
#define KV_MODELER_GEOMETRY_MODULE_H

#include "KvModelerGeometry.h"

class KvModelerGeometryModule : public KvModelerGeometryCreator {
 public:
  void onLoad() override {}
  void onUnload() override {}
  int32_t createFromStream(std::vector<std::unique_ptr<KvModelerGeometry>>& out,
                           const uint8_t* data, size_t size, KvAuditInfo* audit, bool readOption,
                           bool auditSetting, int32_t flags) override;
};

// The entry function of the module table.
KvRxModule* kvModelerGeometryModuleEntry(const KvString& name);

#endif  // KV_MODELER_GEOMETRY_MODULE_H

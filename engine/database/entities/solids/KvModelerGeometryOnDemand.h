// The on-demand modeller: solid-model data kept as bytes, as the placeholder keeps them, and the
// real modeller of the module "ModelerGeometry" created from them only when an operation needs
// it. Data asked for in the form they already have go out unchanged without loading anything.
#ifndef KV_MODELER_GEOMETRY_ON_DEMAND_H
#define KV_MODELER_GEOMETRY_ON_DEMAND_H

#include <memory>
#include <vector>

#include "KvDummyModelerGeometry.h"

class KvAuditInfo;

class KvModelerGeometryOnDemand : public KvDummyModelerGeometry {
 public:
  KvModelerGeometryOnDemand() = default;
  explicit KvModelerGeometryOnDemand(const KvDummyModelerGeometry& kept) : KvDummyModelerGeometry(kept) {}

  // The kept bytes when they have the requested form; otherwise the real modeller writes them.
  // Without a modeller the placeholder's answer (eInvalidFileVersion for another form).
  KvResult writeAcis(std::vector<uint8_t>& out, int32_t word, int32_t option) const override;
  // The real modeller built from the kept bytes, or null: without the module, or when the
  // creator does not build exactly one modeller from them (the bytes then stay as they are).
  std::unique_ptr<KvModelerGeometry> loadModeler() const;

  // The creator to build with; null looks the service up by name.
  KvModelerGeometryCreator* creator = nullptr;
  KvAuditInfo* auditInfo = nullptr;
  bool readOption = true;
  bool auditSetting = true;
};

// The creator service of the module "ModelerGeometry", loaded on first need; null without it.
// module keeps the module open while the creator is used.
KvModelerGeometryCreator* kvdbGetModelerGeometryCreator(KvSmartPtr<KvRxModule>& module);

#endif  // KV_MODELER_GEOMETRY_ON_DEMAND_H

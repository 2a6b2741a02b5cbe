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
  // Queries the bytes cannot answer go to the real modeller; without one, the placeholder's
  // answers.
  int32_t getBodyKind() const override;
  double unitsScale() const override;
  bool setUnitsScale(double scale) override;
  const ACIS::ENTITY* firstBody() const override;
  KvResult setDoubleSided(bool doubleSided) override;
  // Placed through the real modeller, which the owner slot then holds; false (nothing placed)
  // without one, or without a slot to keep the placed shape.
  bool transform(const KvGeMatrix3d& matrix) override;

  // The real modeller built from the kept bytes, or null: without the module, or when the
  // creator does not build exactly one modeller from them (the bytes then stay as they are).
  // Every call builds a new one. When the owner slot still holds this object it receives the
  // modeller, which drops the slot's reference to this object: callers that reach this object
  // through the slot hold a reference of their own for the call.
  KvModelerGeometryPtr loadModeler() const;

  // The member holding this object (the entity's data or wire-curve source); null for none.
  KvModelerGeometryPtr* ownerSlot = nullptr;
  // The creator to build with; null looks the service up by name.
  KvModelerGeometryCreator* creator = nullptr;
  KvAuditInfo* auditInfo = nullptr;
  bool readOption = true;
  bool auditSetting = true;
};

// A creator of the class stored under the service "KvModelerGeometryCreator"; when there is none
// the module "ModelerGeometry" is loaded, which stores it. Null without either.
KvSmartPtr<KvModelerGeometryCreator> kvdbGetModelerGeometryCreator();

// An on-demand modeller keeping the bytes, held by slot and told so; slot is emptied for data
// of no bytes.
void kvdbKeepModelerData(KvModelerGeometryPtr& slot, const uint8_t* data, size_t size);

// Whether the modeller holds any data: kept bytes, or a document.
bool kvdbModelerHoldsData(const KvModelerGeometryPtr& modeler);

#endif  // KV_MODELER_GEOMETRY_ON_DEMAND_H

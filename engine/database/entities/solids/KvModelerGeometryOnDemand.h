// The on-demand modeller: solid-model data kept as bytes, as the placeholder keeps them, and the
// real modeller of the module "ModelerGeometry" created from them only when an operation needs
// it. Data asked for in the form they already have go out unchanged without loading anything.
#ifndef KV_MODELER_GEOMETRY_ON_DEMAND_H
#define KV_MODELER_GEOMETRY_ON_DEMAND_H

#include <functional>
#include <memory>
#include <vector>

#include "KvDummyModelerGeometry.h"
#include "KvModelerModuleState.h"

class KvDbDatabase;

class KvAuditInfo;

class KvModelerGeometryOnDemand : public KvDummyModelerGeometry {
  KV_RX_DECLARE_MEMBERS(KvModelerGeometryOnDemand)

 public:
  KvModelerGeometryOnDemand() = default;
  explicit KvModelerGeometryOnDemand(const KvDummyModelerGeometry& kept)
      : KvDummyModelerGeometry(kept) {}

  // Keeps the bytes as the placeholder does; the option becomes the read option.
  KvResult readAcis(const uint8_t* data, size_t size, int32_t* word, int32_t option) override;
  // The kept bytes when they have the requested form and the option is the read option's;
  // otherwise the real modeller writes them.
  // Without a modeller the placeholder's answer (eInvalidFileVersion for another form).
  KvResult writeAcis(std::vector<uint8_t>& out, int32_t word, int32_t option) const override;
  // Queries the bytes cannot answer go to the real modeller; without one, the placeholder's
  // answers.
  int32_t getBodyKind() const override;
  bool getUnitsScale(double& scale) const override;
  bool setUnitsScale(double scale) override;
  // Into the real modeller the owner slot keeps; eNotImplementedYet without one.
  KvResult setMaterialMap(const KvModelerMaterialMap* map) override;
  const ACIS::ENTITY* firstBody() const override;
  KvResult setDoubleSided(bool doubleSided) override;
  // Placed through the real modeller, which the owner slot then holds; false (nothing placed)
  // without one, or without a slot to keep the placed shape.
  bool transform(const KvGeMatrix3d& matrix) override;
  // Through the real modeller the owner slot keeps (the handle's view lives in it); false and
  // the handle untouched without one.
  bool attachBrep(KvBrBrep& brep) const override;
  // Primitives replace the data through the real modeller the owner slot keeps; nothing without
  // one (makePyramid: eNotImplementedYet).
  void makeBox(double x, double y, double z) override;
  void makeFrustum(double height, double xRadius, double yRadius, double topXRadius) override;
  void makeSphere(double radius) override;
  void makeTorus(double majorRadius, double minorRadius) override;
  void makeWedge(double x, double y, double z) override;
  KvResult makePyramid(double height, int32_t sides, double radius, double topRadius) override;

  // Reads SAB data from a source that runs on past them (a DWG record), as readSab does. Data
  // whose end marker is missing are handed to the real modeller, which knows from their records
  // where they end: the kept bytes are cut there, resumeAfter(n) is asked to put the source right
  // after the first n bytes of the data (header included), and the modeller is returned for the
  // owner to hold. Null when the marker was found. Without a modeller that reads them, the kept
  // bytes are emptied and eDwgObjectImproperlyRead is raised.
  KvModelerGeometryPtr readSabOrLoad(const uint8_t header[15],
                                     const std::function<uint8_t()>& nextByte,
                                     const std::function<void(size_t)>& resumeAfter);

  // The real modeller built from the kept bytes, or null: without the module, or when the
  // creator does not build exactly one modeller from them (the bytes then stay as they are).
  // Every call builds a new one. When the owner slot still holds this object it receives the
  // modeller, which drops the slot's reference to this object: callers that reach this object
  // through the slot hold a reference of their own for the call.
  KvModelerGeometryPtr loadModeler() const;

  // Builds the real modeller at once (for data that are to be checked as they are read); what
  // it builds goes to the owner slot as with any other use.
  void loadNow() const;

  // The member holding this object (the entity's data or wire-curve source); null for none.
  KvModelerGeometryPtr* ownerSlot = nullptr;
  // The creator to build with; null looks the service up by name.
  KvModelerGeometryCreator* creator = nullptr;
  KvAuditInfo* auditInfo = nullptr;
  bool readOption = true;
  bool auditSetting = true;
};

// The class that the 3D solid's history code asks for; it has no instances here.
KV_RX_DECLARE_INTERFACE(KvDbShModelerHistory, KvRxObject)

// The class objects stored under the services "KvModelerGeometryCreator" and "KvModelerTools";
// null when there is none.
KvRxClass* kvdbLookupModelerGeometryCreator();
KvRxClass* kvdbLookupModelerTools();
// Loads the module on this thread while it is the only one; with workers running, on the main
// thread through its executor (eLoadFailed when none is registered), which then hands the threads
// kept so far to the module's tools.
KvSmartPtr<KvRxModule> kvdbLoadModelerModule();
// The creator's class: looked up, and when missing the module loaded and looked up again. Null
// without a module that publishes one. Makes the calling thread ready when it waits.
KvRxClass* kvdbGetModelerGeometryCreatorClass();
// A creator of that class; null without one.
KvSmartPtr<KvModelerGeometryCreator> kvdbGetModelerGeometryCreator();

// A new on-demand modeller of the registered class, for the slot, with the settings it hands to
// the creator; eNotInitializedYet while the class is not registered.
KvSmartPtr<KvModelerGeometryOnDemand> kvdbCreateOnDemandModeler(KvModelerGeometryPtr* slot,
                                                                KvAuditInfo* audit, bool readOption,
                                                                bool auditSetting);

// An on-demand modeller keeping the bytes, held by slot and told so; slot is emptied for data
// of no bytes. With audit, the modeller it loads refuses data the consistency check finds
// fault with; without, such data still convert between the forms, every record as it came.
void kvdbKeepModelerData(KvModelerGeometryPtr& slot, const uint8_t* data, size_t size,
                         bool audit = false);
// Whether the database's host asks for the audit of solid-model data read from its files
// ("EnableAcisAudit"); false without database or host.
bool kvdbAuditsAcisData(const KvDbDatabase* database);

// Whether the modeller holds any data: kept bytes, or a document.
bool kvdbModelerHoldsData(const KvModelerGeometryPtr& modeler);

#endif  // KV_MODELER_GEOMETRY_ON_DEMAND_H

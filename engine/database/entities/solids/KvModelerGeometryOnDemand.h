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

  // Keeps the bytes as the placeholder does; the option becomes the read option. New bytes
  // drop the modeller built from the old ones.
  KvResult readAcis(const uint8_t* data, size_t size, int32_t* word, int32_t option) override;
  // Empties the kept bytes and drops the modeller built from them.
  KvResult clear() override;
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

  // Every other operation goes to the real modeller: a query, a drawing or a boolean that leaves
  // its result apart to the one built for it, a change to the one the owner slot keeps (a change
  // made to any other would be lost). Without one, the placeholder's answer. updateSolidHistory,
  // rebuildWithHistoryOf, getSubentityHistoryIds, invalidateDrawCache and unprovidedOperationA are
  // never forwarded.
  KvResult attachBrepToSubentPath(KvBrEntity& entity, const KvDbSubentityPath& path) const override;
  bool setDrawDeviation(double facetResolution) override;
  bool drawWithRenderer(KvGiCommonDraw* draw, int32_t mode, const int32_t* isolinePair) override;
  bool drawSilhouettes(KvGiViewportDraw* draw) override;
  KvResult copySilhouetteCurves(KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const override;
  KvResult unprovidedOperationB() override;
  bool explodeToEntities(KvArray<KvDbEntityPtr>& entities) const override;
  bool getTransformation(KvGeMatrix3d& matrix) const override;
  KvResult extrude(const KvDbEntity* profile, double height, double taperAngle,
                   bool solid) override;
  KvResult revolve(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                   const KvGeVector3d& axisDirection, double revolveAngle, bool solid) override;
  void removeColors() override;
  void removeMaterials(const std::vector<KvDbSubentId>* ids) override;
  void removeMaterialMappers() override;
  bool hasTrueColors() const override;
  KvResult getPlane(KvGePlane& plane) const override;
  KvResult booleanOper(KvDbDatabase* database, int32_t operation, KvModelerGeometry* other,
                       int32_t kind, int32_t otherKind, KvModelerGeometryPtr& result,
                       KvArray<KvDbEntity*>* pieces) override;
  KvResult booleanOperInPlace(KvDbDatabase* database, int32_t operation, KvModelerGeometry* other,
                              int32_t kind, int32_t otherKind) override;
  KvResult checkInterference(KvDbDatabase* database, KvModelerGeometry* other, bool createSolid,
                             bool& interferes, KvDbEntityPtr& common) override;
  KvResult getRegionArea(double& area) const override;
  KvResult getTotalEdgeLength(double& length) const override;
  KvResult unprovidedOperationC(const void* input1, const void* input2, const void* input3,
                                void* output1, void* output2, void* output3, void* output4,
                                void* output5, void* output6, void* output7, void* output8,
                                void* output9, void* output10) override;
  KvResult sweepAlongPath(const KvDbEntity* profile, const KvDbEntity* path, double draftAngle,
                          bool solid) override;
  KvResult unprovidedOperationD(const KvDbEntity* entity) override;
  KvResult unprovidedOperationE(void* value1, void* value2, void* value3, void* value4,
                                void* value5, void* value6, void* value7) override;
  KvResult unprovidedOperationF(int32_t value1, KvRxObjectPtr& output, int32_t value2) override;
  KvResult unprovidedOperationG(int32_t value1, int32_t value2, void* output) override;
  KvResult unprovidedOperationH(int32_t value1, int32_t value2, void* output) override;
  KvResult unprovidedOperationI() override;
  KvResult unprovidedOperationJ(double value) override;
  KvResult unprovidedOperationK(int32_t value) override;
  KvResult extrudeAlongDirection(const KvDbEntity* profile, const KvGeVector3d& direction,
                                 const KvDbSweepOptions& options, bool solid) override;
  KvResult unprovidedOperationL(void* value1, void* value2, void* value3, void* value4,
                                void* value5) override;
  KvResult unprovidedOperationM(void* value1, void* value2, void* value3) override;
  KvResult revolveFromStartAngle(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                                 const KvGeVector3d& axisDirection, double revolveAngle,
                                 double startAngle, const KvDbRevolveOptions* options, bool solid,
                                 const void* unused) override;
  KvResult sweepWithOptions(const KvDbEntity* profile, const KvDbEntity* path,
                            const KvDbSweepOptions& options, bool solid, bool reserved) override;
  KvResult unprovidedOperationN() override;
  KvResult unprovidedOperationO() override;
  KvResult unprovidedOperationP() override;
  KvResult checkSweepProfile(const KvDbEntity* entity, const void* unused) const override;
  KvResult checkSweepPath(const KvDbEntity* entity, const void* unused) const override;
  KvResult unprovidedOperationQ() override;
  KvResult createFromEntity(const KvDbEntity* entity) override;
  KvResult unprovidedOperationR(int32_t value) override;
  KvResult unprovidedOperationS(double value1, void* value2, void* value3) override;
  KvResult unprovidedOperationT(void* value1, void* value2, void* value3, void* value4,
                                void* value5, void* value6) override;
  KvResult unprovidedOperationU(void* value1, void* value2, void* value3, void* value4,
                                void* value5) override;
  KvResult copySubentity(const KvDbSubentId& id, KvDbEntityPtr& entity) const override;
  KvResult unprovidedOperationV(void* value1, void* value2, void* value3, double value4) override;
  KvResult unprovidedOperationW(int32_t value) override;
  KvResult unprovidedOperationX(int32_t value1, double value2) override;
  KvResult unprovidedOperationY(int32_t value1, double value2) override;
  KvResult unprovidedOperationZ(void* value1, void* value2) override;
  KvResult subentPathsAtMarker(int32_t type, int32_t marker, const void* ignored1,
                               const void* ignored2, KvModelerSubentPathArray& paths,
                               const KvModelerObjectIdArray& objectIds) const override;
  KvResult getMarkersAtSubentPath(const KvDbSubentityPath& path,
                                  KvArray<int32_t>& markers) const override;
  KvModelerTwoWords unprovidedOperationAA(int32_t value) const override;
  int32_t unprovidedOperationAB(int32_t value) const override;
  bool getEdgeCurves(KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const override;
  KvResult unprovidedOperationAC() override;
  KvResult setSubentityColor(const KvDbSubentId& id, const KvCmColor& color) override;
  KvResult getSubentityColor(const KvDbSubentId& id, KvCmColor& color) const override;
  KvResult setSubentityMaterial(const KvDbSubentId& id, const KvDbObjectId& material) override;
  KvResult getSubentityMaterial(const KvDbSubentId& id, uint64_t& handle) const override;
  KvResult setSubentityMaterialMapper(const KvDbSubentId& id, const KvGeMatrix3d& transform,
                                      uint8_t projection, uint8_t tiling,
                                      uint8_t autoTransform) override;
  KvResult getSubentityMaterialMapper(const KvDbSubentId& id, KvGeMatrix3d& transform,
                                      uint8_t& projection, uint8_t& tiling,
                                      uint8_t& autoTransform) const override;
  KvResult unprovidedOperationAD(void* value1, void* value2, double value3, double value4) override;
  KvResult unprovidedOperationAE(void* value1, void* value2, void* value3, void* value4) override;
  KvResult unprovidedOperationAF(void* value1, void* value2) override;
  KvResult unprovidedOperationAG(void* value1, void* value2, void* value3, void* value4) override;
  KvResult unprovidedOperationAH(KvRxObjectPtr object, void* value1, void* value2,
                                 void* value3) override;
  KvResult unprovidedOperationAI(void* value1, double value2, double value3) override;
  KvResult unprovidedOperationAJ(void* value1, void* value2) override;
  KvResult unprovidedOperationAK(int32_t value) override;
  KvResult getNurbSurfaceData(int32_t& degreeU, int32_t& degreeV, uint8_t& rational,
                              int32_t& countU, int32_t& countV, KvArray<KvGePoint3d>& controlPoints,
                              KvArray<double>& weights, KvGeKnotSequence& knotsU,
                              KvGeKnotSequence& knotsV) const override;
  KvResult setNurbSurfaceData(int32_t degreeU, int32_t degreeV, uint8_t rational, int32_t countU,
                              int32_t countV, const KvArray<KvGePoint3d>& controlPoints,
                              const KvArray<double>& weights, const KvGeKnotSequence& knotsU,
                              const KvGeKnotSequence& knotsV) override;
  KvResult numControlPointsInU(int32_t& count) const override;
  KvResult numControlPointsInV(int32_t& count) const override;
  KvResult numKnotsInU(int32_t& count) const override;
  KvResult numKnotsInV(int32_t& count) const override;
  KvResult getKnotsInU(KvGeKnotSequence& knots) const override;
  KvResult getKnotsInV(KvGeKnotSequence& knots) const override;
  KvResult degreeInU(int32_t& degree) const override;
  KvResult degreeInV(int32_t& degree) const override;
  KvResult isClosedInU(uint8_t& flag) const override;
  KvResult isClosedInV(uint8_t& flag) const override;
  KvResult isPeriodicInU(uint8_t& flag) const override;
  KvResult isPeriodicInV(uint8_t& flag) const override;
  KvResult periodInU(double& period) const override;
  KvResult periodInV(double& period) const override;
  KvResult unprovidedOperationAL(double value1, double value2, void* value3, void* value4,
                                 void* value5) override;
  KvResult unprovidedOperationAM(double value1, double value2, void* value3, void* value4,
                                 void* value5, void* value6, void* value7, void* value8) override;
  KvResult unprovidedOperationAN(double value1, double value2, void* value3, void* value4,
                                 void* value5) override;
  KvResult unprovidedOperationAO(double value1, double value2, void* value3) override;
  KvResult isClosedInUVariant(uint8_t& flag) const override;
  KvResult unprovidedOperationAP(void* value1, void* value2, void* value3) override;
  KvResult unprovidedOperationAQ(void* value1, void* value2) override;
  KvResult unprovidedOperationAR(double value1, double value2, void* value3) override;
  KvResult unprovidedOperationAS(void* value1) override;
  KvResult unprovidedOperationAT(void* value1) override;
  KvResult unprovidedOperationAU(double value1, void* value2) override;
  KvResult unprovidedOperationAV(double value1, void* value2) override;
  KvResult unprovidedOperationAW(double value1, void* value2) override;
  KvResult unprovidedOperationAX(double value1, void* value2, void* value3) override;
  KvResult unprovidedOperationAY(double value1, void* value2, void* value3) override;
  KvResult unprovidedOperationAZ(void* value1) override;
  KvResult unprovidedOperationBA(void* value1) override;
  KvResult unprovidedOperationBB(void* value1, void* value2, void* value3, void* value4,
                                 void* value5) override;
  KvResult unprovidedOperationBC(double value1, double value2, void* value3, void* value4,
                                 void* value5) override;
  KvResult unprovidedOperationBD(void* value1, void* value2, void* value3) override;
  KvResult getControlPoints(int32_t& countU, int32_t& countV,
                            KvArray<KvGePoint3d>& controlPoints) const override;
  KvResult unprovidedOperationBE(void* value1, void* value2, void* value3) override;
  KvResult getControlPointAt(int32_t indexU, int32_t indexV, KvGePoint3d& point, double& weight,
                             uint8_t& flag) const override;
  KvResult unprovidedOperationBF(void* value1, void* value2, void* value3, double value4) override;
  KvResult setColor(const KvCmColor& color) override;
  KvResult setMaterial(const KvDbObjectId& material) override;
  KvResult setMaterialMapper(const KvGeMatrix3d& transform, uint8_t projection, uint8_t tiling,
                             uint8_t autoTransform) override;
  KvResult fillSectionGeometry(KvDbSectionGeometryContext& context, KvDbEntity* entity,
                               bool* produced) override;
  KvResult unprovidedOperationBG(void* value1, void* value2, void* value3, void* value4,
                                 void* value5, void* value6, void* value7, void* value8) override;
  KvResult unprovidedOperationBH(void* value1, void* value2, void* value3, void* value4,
                                 void* value5, void* value6, void* value7) override;
  KvResult unprovidedOperationBI(void* value1, void* value2, void* value3) override;
  KvResult createSculptedSolid(const KvArray<KvDbEntity*>& entities, const void* unused) override;
  KvResult unprovidedOperationBJ(void* value1, void* value2, double value3, void* value4,
                                 void* value5) override;
  KvResult unprovidedOperationBK(void* value1, void* value2, void* value3, void* value4,
                                 double value5, void* value6, void* value7) override;
  KvResult unprovidedOperationBL(void* value1, double value2, void* value3) override;
  KvResult generateMesh(const KvModelerMeshParameters* parameters, KvArray<KvGePoint3d>& vertices,
                        KvArray<int32_t>& faces, KvGiFaceData*& faceData) override;
  KvResult unprovidedOperationBM(int32_t value) override;
  KvResult generateSectionGeometry(const KvArray<KvDbEntityPtr>& entities,
                                   const KvArray<KvGePoint3d>& sectionLine,
                                   const KvGeVector3d& verticalDirection,
                                   KvArray<KvDbEntityPtr>& background, KvArray<KvDbEntityPtr>& fill,
                                   KvArray<KvDbEntityPtr>& boundary,
                                   KvArray<KvDbEntityPtr>& emptied, int32_t kind,
                                   int32_t passOn) const override;
  KvResult unprovidedOperationBN(int32_t value) override;
  KvResult assignBuiltBodyToEntity(const void* input1, const void* input2, const void* input3,
                                   const void* options, const void* input5, const void* input6,
                                   KvDbEntity* target) override;
  bool rendererMarkerQuery(void* value1, void* value2, void* value3) override;
  KvResult auditAndFix(KvAuditInfo* audit, KvDbObject* owner) override;
  void setReadFlag(int32_t flag) override;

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
  // The first call builds it and later calls give the same one, so that what a caller holding
  // this object sets on it (a material map, a draw deviation) is what its next call uses. When
  // the owner slot still holds this object it receives the modeller, which drops the slot's
  // reference to this object: callers that reach this object through the slot hold a reference
  // of their own for the call.
  KvModelerGeometryPtr loadModeler() const;

  // Builds the real modeller at once (for data that are to be checked as they are read); what
  // it builds goes to the owner slot as with any other use.
  void loadNow() const;

  // The member holding this object (the entity's data or wire-curve source); null for none.
  KvModelerGeometryPtr* ownerSlot = nullptr;
  // The creator to build with; null looks the service up by name.
  KvModelerGeometryCreator* creator = nullptr;
  KvAuditInfo* auditInfo = nullptr;
  // True already at construction: every object the program makes comes from
  // kvdbCreateOnDemandModeler, which sets it true, so direct users need no extra step.
  bool readOption = true;
  bool auditSetting = true;

 private:
  // Built once from the kept bytes; dropped when the bytes change.
  mutable KvModelerGeometryPtr loaded_;
};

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

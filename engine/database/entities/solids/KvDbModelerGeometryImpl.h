// The implementation shared by every entity whose shape is solid-model data (3D solid, region,
// body): the data, held by a modeller (at first the on-demand one, which keeps the bytes as read
// and hands the slot the real modeller when another form is asked for), and what DWG files carry
// with it (cached isoline wires, silhouettes, the wire-curve data, the material map, the change
// GUID). Nothing here interprets the data.
#ifndef KV_DB_MODELER_GEOMETRY_IMPL_H
#define KV_DB_MODELER_GEOMETRY_IMPL_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "KvArray.h"
#include "KvDbEntityImpl.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvDbSubentPath.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGuid.h"
#include "KvModelerGeometry.h"
#include "wrSilhouetteCache.h"

class KvAuditInfo;
class KvBrBrep;
struct KvDbSectionGeometryContext;
class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbFiler;
class KvDbEntity;
class KvCmColor;
class KvString;
class KvGeCurve3d;
class KvGeMatrix3d;
class KvGePlane;
class KvGiDrawableTraits;
class KvGiViewportDraw;
class KvGiWorldDraw;
class KvGiFaceData;
class KvStreamBuf;
class KvDbSweepOptions;
struct KvDbLoftOptions;
struct KvDbRevolveOptions;

class KvDbModelerGeometryImpl : public KvDbEntityImpl {
 public:
  using WirePlacement = wrWirePlacement;
  // A cached isoline, edge or silhouette curve.
  using Wire = wrWire;
  using Silhouette = wrSilhouette;
  struct MaterialEntry {
    uint32_t handleLow = 0;
    uint32_t handleHigh = 0;
    KvDbObjectId material;
  };

  // The solid-model data; null for an entity without any. Read them through modeler(): while
  // dataInFile_ is set they still lie in the loaded file's data-storage section (a load that
  // reads objects on demand leaves them there) and are read on first use. Mutable: the
  // on-demand modeller puts the real one here when a save first needs it.
  mutable KvModelerGeometryPtr modeler_;
  mutable bool dataInFile_ = false;
  bool hasWirePoint_ = false;
  KvGePoint3d wirePoint_;
  int32_t isolineCount_ = -1;
  std::vector<Wire> wires_;
  // Mutable: a save re-keys the records by the views that exist then.
  mutable wrSilhouetteCache silhouettes_;
  mutable KvModelerGeometryPtr wireCurveSource_;
  // The curves of kind-4 wires, taken from wireCurveSource_ when such a wire is first drawn; a
  // single null entry once the source could not give them, so that it is not asked again.
  mutable KvArray<std::shared_ptr<KvGeCurve3d>> wireCurves_;
  // Mutable: a save to a filer other than a file's completes it from the modeller first.
  mutable std::vector<MaterialEntry> materialMap_;
  // Set once the map was completed from the modeller; cleared when the map is read or a material
  // edited. It starts unset: the faces of new data may already name materials.
  mutable bool materialsResolved_ = false;
  KvGuid changeGuid_;
  bool changeGuidSet_ = false;
  int32_t revisionWord_ = 0;
  // Keeps the data in the record in files of the 2013 format and later.
  bool embeddedAsm_ = false;
  // Handed to the modeller's reads and writes of the data as their option.
  bool saveOption_ = true;
  int32_t modificationCount_ = 0;

  // The bit of the state word that files of the 2013 format on carry with the common fields:
  // the entity's data stand in the file's data-storage section. A new entity's data go there.
  KvDbModelerGeometryImpl() { setState(KvDbObjectState::kDataStorage); }

  static KvDbModelerGeometryImpl* of(const KvDbEntity* entity);

  // The data, read from the file first when they are still there; a read that fails raises its
  // error and leaves the entity without data.
  const KvModelerGeometryPtr& modeler() const;
  // Whether there are data, without reading them from the file.
  bool hasModelerData() const;

  // The modeller part of the DWG record, after the common entity fields. Writing raises
  // eEmptyAcisFile for a file that would receive an entity without data.
  void writeDwgModelerData(KvDbDwgFiler& filer, const KvDbEntity& self) const;
  void readDwgModelerData(KvDbDwgFiler& filer, KvDbEntity& self);
  // For a save to the 2013 format or later: puts the data, as the file's records will hold
  // them, into the drawing's data-storage index, since the writers lay down that section before
  // the entity records (which then find them there). True when the index holds them then.
  bool handDataToSave(KvDb::DwgVersion version) const;
  // Whether a file of the type (0 DWG, else DXF) and version holds the data as SAT text, and
  // whether the kept data can be written so: SAB data only through the modeller.
  bool savesSatText(int32_t format, KvDb::DwgVersion version) const;
  bool hasSatTextFor(KvDb::DwgVersion version) const;
  // The subclass "AcDbModelerGeometry" of the DXF record.
  void writeDxfModelerData(KvDbDxfFiler& filer, const KvDbEntity& self) const;
  KvResult readDxfModelerData(KvDbDxfFiler& filer, KvDbEntity& self);
  // Group 70 and the SAT text of the modeller (kvdbWriteDxfSatData, emptiness by size): data
  // the file cannot receive empty raise KvEmptyAcisError naming this entity; data written as
  // nothing or as the fixed empty body in place of the entity's own are reported to the host
  // with the entity's handle.
  void writeDxfSatDataChecked(KvDbDxfFiler& filer, const KvModelerGeometryPtr& modeler,
                              bool acceptEmpty, const KvDbEntity& self) const;

  // Before a file of the 2004 format or older is written: faces whose material handle the map
  // knows name the map's material object in the modeller.
  void pushMaterialsToModeler() const;
  // Before a copy (a filer other than a file's), once per entity: face materials the map lacks
  // are looked up in the drawing and added; faces whose material is no material of the drawing
  // lose it.
  void refreshMaterialMap() const;

  // Replaces the data by these bytes, kept by an on-demand modeller (none removes them); caches
  // made for the old data are dropped.
  void attachModelerData(const uint8_t* data, size_t size);
  // Replaces the data by a modeller's (null removes them); even the same modeller counts as a
  // change, since its data may have been edited behind the entity's back.
  void attachModeler(KvModelerGeometryPtr modeler);
  // Drops what was made for drawing the old data: isolines, silhouettes, wire curves.
  virtual void invalidateCachedData();

  // The entity's modeller, a reference of the caller's own. Without one an on-demand modeller is
  // made for the slot first (loadNow builds the real one at once), so the answer is null only
  // when no modeller class is registered. loadHint is kept for modellers that load in parts.
  KvModelerGeometryPtr getModeler(int32_t loadHint = 0, bool loadNow = false);

  // The bracket closing every change of the data: counts the change and, for an entity of a
  // drawing that is marked changed, gives the data a new change GUID. finishModification does
  // so only for eOk and hands any other result back untouched.
  virtual void noteModification();
  virtual KvResult finishModification(KvResult result);
  int32_t modificationCount() const { return modificationCount_; }
  // A new change GUID from the system services' registry text ("{8-4-4-4-12}"); text of another
  // form raises eInvalidInput and leaves the GUID as it was.
  void renewChangeGuid();
  // Without data nothing changes (eOk). A degenerate matrix gives eGeneralModelingFailure, a
  // non-uniform one eCannotScaleNonUniformly; data kept without a modeller cannot be
  // transformed here (eNotImplementedYet) and stay as they are. The cached wires move with the
  // data; silhouettes too when the matrix turns no direction, else they are dropped.
  KvResult applyTransform(const KvGeMatrix3d& matrix);

  // Bodies from profiles, for the surfaces (createSolid false) and the solids: the extrusion
  // along a direction, the revolution from a start angle and the sweep are the modeller's
  // operations (made on demand), run after the cached wires are dropped, with their answer
  // returned and a success counted. The loft in its two forms has no modeller operation yet and
  // answers eNotImplementedYet, nothing changed.
  KvResult makeExtrudedBody(const KvDbEntity* profile, const KvGeVector3d& direction,
                            const KvDbSweepOptions& options, bool createSolid);
  KvResult makeLoftedBody(const KvArray<KvSmartPtr<KvDbEntity>>& crossSections,
                          const KvArray<KvSmartPtr<KvDbEntity>>& guides, const KvDbEntity* path,
                          const KvDbLoftOptions& options, bool createSolid);
  KvResult makeLoftedBodyFromTwo(const KvDbEntity* first, const KvDbEntity* second,
                                 bool createSolid);
  KvResult makeRevolvedBody(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                            const KvGeVector3d& axisDirection, double revolveAngle,
                            double startAngle, const KvDbRevolveOptions& options,
                            bool createSolid);
  KvResult makeSweptBody(const KvDbEntity* profile, const KvDbEntity* path,
                         const KvDbSweepOptions& options, bool createSolid);

  // Modelling requests, forwarded to the modeller with their arguments as they come and its
  // answer returned. The primitives and the profile operations make an on-demand modeller when
  // there is none; every other request answers without one as its comment says (eInvalidInput
  // when it says nothing). A change runs between invalidateCachedData and the bracket.
  void makeBox(double x, double y, double z);
  void makeFrustum(double height, double xRadius, double yRadius, double topXRadius);
  void makeSphere(double radius);
  void makeTorus(double majorRadius, double minorRadius);
  void makeWedge(double x, double y, double z);
  // A null region or one without data gives eInvalidInput (so does a null path), a height of at
  // most 1e-6 or a taper no smaller than a right angle less 1e-6 eOutOfRange: before anything
  // changes.
  KvResult extrudeProfile(const KvDbEntity* region, double height, double taperAngle, bool solid);
  KvResult revolveProfile(const KvDbEntity* region, const KvGePoint3d& axisPoint,
                          const KvGeVector3d& axisDirection, double angle, bool solid);
  KvResult extrudeProfileAlongPath(const KvDbEntity* region, const KvDbEntity* path,
                                   double taperAngle, bool solid);
  KvResult createFromEntity(const KvDbEntity* entity);
  // An edit with another entity: eInvalidInput for none.
  KvResult unprovidedOperationD(const KvDbEntity* entity);
  KvResult unprovidedOperationBK(void* value1, void* value2, void* value3, void* value4,
                                 double value5, void* value6, void* value7);
  KvResult getPlane(KvGePlane& plane) const;
  KvResult copySubentity(const KvDbSubentId& id, KvDbEntityPtr& entity) const;
  KvResult subentPathsAtMarker(int32_t type, int32_t marker, const void* ignored1,
                               const void* ignored2, KvModelerSubentPathArray& paths,
                               const KvModelerObjectIdArray& objectIds) const;
  KvResult getMarkersAtSubentPath(const KvDbSubentityPath& path, KvArray<int32_t>& markers) const;
  // The empty value without a modeller.
  KvModelerTwoWords unprovidedOperationAA(int32_t value) const;
  // 0 without a modeller.
  int32_t unprovidedOperationAB(int32_t value) const;
  KvResult getSubentityColor(const KvDbSubentId& id, KvCmColor& color) const;
  KvResult setSubentityMaterialMapper(const KvDbSubentId& id, const KvGeMatrix3d& transform,
                                      uint8_t projection, uint8_t tiling, uint8_t autoTransform);
  KvResult getSubentityMaterialMapper(const KvDbSubentId& id, KvGeMatrix3d& transform,
                                      uint8_t& projection, uint8_t& tiling,
                                      uint8_t& autoTransform) const;
  // 0.0 and eOk without a modeller.
  KvResult getTotalEdgeLength(double& length) const;
  KvResult getRegionArea(double& area) const;
  // The modeller's share of one section cut of this body (its section operation with the
  // cut's context); eInvalidInput without a modeller.
  KvResult generateBodySection(KvDbSectionGeometryContext& context, KvDbEntity* entity,
                               bool* produced) const;
  // The B-rep handle over the body: false without a modeller or when it offers no handle. A
  // modeller that is not ready (eNotInitializedYet) raises that to the caller; its other errors
  // only answer false.
  bool attachBrep(KvBrBrep& brep) const;
  // Edits that answer eOk without a modeller.
  KvResult unprovidedOperationV(void* value1, void* value2, void* value3, double value4);
  KvResult unprovidedOperationW(int32_t value);
  KvResult unprovidedOperationX(int32_t value1, double value2);
  KvResult unprovidedOperationY(int32_t value1, double value2);
  KvResult unprovidedOperationZ(void* value1, void* value2);
  KvResult unprovidedOperationAD(void* value1, void* value2, double value3, double value4);
  KvResult unprovidedOperationAE(void* value1, void* value2, void* value3, void* value4);
  KvResult unprovidedOperationAI(void* value1, double value2, double value3);
  KvResult unprovidedOperationAJ(void* value1, void* value2);
  KvResult unprovidedOperationJ(double value);
  // A query that answers eOk without a modeller.
  KvResult unprovidedOperationAF(void* value1, void* value2);
  KvResult unprovidedOperationBG(void* value1, void* value2, void* value3, void* value4,
                                 void* value5, void* value6, void* value7, void* value8);
  KvResult unprovidedOperationBH(void* value1, void* value2, void* value3, void* value4,
                                 void* value5, void* value6, void* value7);
  KvResult unprovidedOperationBI(void* value1, void* value2, void* value3);
  // eGeneralModelingFailure without a modeller.
  KvResult unprovidedOperationBJ(void* value1, void* value2, double value3, void* value4,
                                 void* value5);
  KvResult unprovidedOperationBL(void* value1, double value2, void* value3);
  KvResult unprovidedOperationBM(int32_t value);
  KvResult unprovidedOperationBN(int32_t value);
  // Rebuilds the data from the history of a surface's data; eInvalidInput for another entity or
  // a surface without data.
  KvResult rebuildWithHistoryOf(const KvDbEntity* surface);

  // After the entity's own colour, material or mapper setter: with subEntities the values of the
  // faces and edges give way to the entity's; cached wires take the new colour; the change is
  // counted.
  void propertyEdited(KvDbEntity* self, EditedProperty what, bool subEntities) override;
  // Per face or edge; eInvalidInput without a modeller.
  KvResult setSubentityColor(const KvDbSubentId& id, const KvCmColor& color);
  KvResult setSubentityMaterial(const KvDbSubentId& id, const KvDbObjectId& material);
  // The handle of the drawing's material for the one the face names, when the material map
  // knows it; else the face's own handle.
  KvResult getSubentityMaterial(const KvDbSubentId& id, uint64_t& handle) const;
  // Per material-map record: its handle, then the handle of its material object.
  void collectMaterialReferences(KvArray<uint64_t>& handles) const;
  // The entity's colour, material and mapper written into the data, so that faces keep the
  // entity's look when a boolean merges bodies; eInvalidInput without a modeller or when the
  // modeller refuses one. resetEntityAttributes gives the entity the defaults again.
  KvResult pushEntityAttributes();
  void resetEntityAttributes(KvDbEntity* self);
  // A boolean in place: operation 0 unites, 1 intersects, 2 subtracts other; the kinds are body
  // kinds (2 solid, 3 region). The other entity's data move here or vanish as the operation asks
  // when one of the two has none. eNoIntersections from the modeller empties this entity (eOk);
  // its eInvalidInput becomes eGeneralModelingFailure.
  // self is the public entity of this implementation (its attributes are reset after the push).
  KvResult combineWith(KvDbEntity* self, int32_t operation, KvDbModelerGeometryImpl* other,
                       int32_t kind, int32_t otherKind);
  // Regions must lie in one plane first: eNonCoplanarGeometry.
  KvResult combineRegionWith(KvDbEntity* self, int32_t operation, KvDbModelerGeometryImpl* other);
  // A boolean of this sheet (kind 4) with other (kind 2 or 4) into a new modeller, leaving both
  // entities as they are; pieces receives what splits off.
  KvResult combineIntoNew(int32_t operation, KvDbModelerGeometryImpl* other, int32_t kind,
                          int32_t otherKind, KvModelerGeometryPtr& result,
                          KvArray<KvDbEntity*>* pieces);
  // Whether two solids share volume; with createSolid common receives a solid of what they
  // share. eOk and no interference when this one or other has no data.
  KvResult checkInterference(KvDbModelerGeometryImpl* other, bool createSolid, bool& interferes,
                             KvDbEntityPtr& common);
  // The pieces the data split into, each with this entity's common properties, appended to
  // entities: eNotApplicable without a modeller, eCannotExplodeEntity when it cannot split them.
  KvResult explodeToEntities(KvArray<KvDbEntityPtr>& entities) const;
  // SAT or SAB data from the stream's position take the place of the entity's data (through
  // the modeller getModeler gives; eOk and nothing read without one). The stream is left after
  // the data the modeller took. A null stream only asks the modeller for what it holds and
  // changes nothing.
  // word, when given, receives the format-and-version word of the data read.
  KvResult readAcisFromStream(KvStreamBuf* stream, int32_t option, int32_t* word = nullptr);
  // The modeller's triangle mesh, with the materials the entity's faces name resolved.
  KvResult generateFaceMeshes(const KvModelerMeshParameters* parameters,
                              KvArray<KvGePoint3d>& vertices, KvArray<int32_t>& faces,
                              KvGiFaceData*& faceData);

  // The change GUID as extended data of "ACAD_OBJECT_CHANGE_GUID", which files from Release 13
  // to the 2010 format carry: written (the application registered) before such a save, read
  // back and removed after the load. Data of another form are left as they are, and the GUID
  // stays null (false).
  void writeChangeGuidXData(KvDbObject* self);
  bool readChangeGuidXData(KvDbObject* self);

  // Drawing. Isolines go into the wire cache while the modeller draws them, so that the next
  // drawing with the same isoline count (and a drawing while only the data from the file are
  // there) replays them without the modeller; edges and face outlines are drawn every time.
  // The wire cache's transform: the modeller's transformation when it was built, multiplied by
  // every transform of the entity since (written into the wires' points when they are filed).
  KvGeMatrix3d wireTransform_;
  // The wires' colours were checked against per-face colours; wires read from a file are not.
  bool wiresVerified_ = false;
  // The renderer flags of the entity's isolines (1 solid, 16 surface with U and V counts) and
  // those counts (null for other entities).
  virtual int32_t drawingKind() const { return 1; }
  virtual const int32_t* isolineCounts() const { return nullptr; }
  // Always false, so that the viewport drawing follows. An entity of a drawing first hands the
  // modeller its material map (itself as the default entry); then the entity is offered whole
  // to the world geometry (emitBrep), and a device that takes it ends the drawing. Otherwise it
  // dispatches on the regeneration kind:
  // 2 isolines (cached) and edges, 3 and 4 a shaded mesh, 5 (explode) and 6 (proxy graphics) a
  // mesh or face outlines by the host's "AcisSaveAsMode" and "AcisProxyMode", 7 (extents) the
  // isolines without touching the cache.
  bool worldDraw(KvGiWorldDraw* draw, const KvDbEntity& self);
  // Silhouettes of views that show them (standard display, and the first shaded kind unless
  // the context's flag 0x1 is set): replayed from the viewport's record while it matches the
  // view; else drawn by the modeller and recorded into that record. A view whose model-to-eye
  // transform turns the axes is drawn by the modeller alone and leaves the records as they are.
  void viewportDraw(KvGiViewportDraw* draw, const KvDbEntity& self);
  // The viewport's record replayed, with the host's silhouette lineweight when it is -3 or
  // more; false when there is none, it is of another view or cannot show per-face colours.
  bool replaySilhouettes(KvGiViewportDraw* draw, const KvDbEntity& self);
  void drawWires(KvGiWorldDraw* draw, int32_t rendererFlags, bool useCache, bool forExtents,
                 const KvDbEntity& self);
  // Replays the cache when it was made with this isoline count; false when it cannot serve.
  bool drawCachedWires(KvGiWorldDraw* draw, int32_t isolines, const KvDbEntity& self);
  // The drawing of an entity for a file version that cannot hold it (proxy graphics, Release 12
  // explosion): a shaded mesh with "AcisSaveAsMode" 0, else face outlines; the cache serves only
  // versions above 16.
  void drawForOlderVersion(KvGiWorldDraw* draw, int32_t version, const KvDbEntity& self);
  void drawRegionEdges(KvGiWorldDraw* draw, const KvDbEntity& self);

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

// The entity-level operations every modeller entity (3D solid, region, body, surface) carries;
// the entity must be one of them (eNotThatKindOfClass otherwise) and open as each says.
// The close hook, after KvDbObject::beforeClose: an entity of a drawing changed while open
// (state 0x200), not being undone and not erased, gets a change GUID unless it has one; not while
// its drawing loads.
void kvdbModelerCloseHook(KvDbEntity& self);
// The traits after the entity's default: the entity is sectionable (on sub-entity traits) and
// the attribute flags gain 0x40, the mark of a solid-model drawable.
uint32_t kvdbModelerApplyTraits(uint32_t flags, KvGiDrawableTraits* traits);
// Read access. World drawing with the draw flag set for its duration (0x4 solids, 0x1 regions
// and surfaces, 0 bodies); a null draw gives true. Regions (regionEdges) draw their face outlines
// in standard display and answer true, so that no viewport drawing follows; the others answer
// false.
bool kvdbModelerDrawWorld(const KvDbEntity& self, KvGiWorldDraw* draw, uint32_t drawFlag,
                          bool regionEdges = false);
void kvdbModelerDrawViewport(const KvDbEntity& self, KvGiViewportDraw* draw, uint32_t drawFlag);
// The drawing of an entity for a file version that cannot hold it.
void kvdbModelerDrawForOlderVersion(const KvDbEntity& self, KvGiWorldDraw* draw, int32_t version,
                                    uint32_t drawFlag);
// Read access; whether the entity holds no modeller.
bool kvdbModelerIsEmpty(const KvDbEntity& self);
// Data from the stream replace the entity's (write access); a null stream only asks the modeller
// (read access). eOk and nothing read without a modeller.
KvResult kvdbModelerReadAcisData(KvDbEntity& self, KvStreamBuf* stream, int32_t* word);
// The selection paths and markers through the modeller, with the entity's own id as the path's
// object; eInvalidInput without a modeller, eInvalidInput for a marker outside 32 bits.
KvResult kvdbModelerSubentPathsAtMarker(const KvDbEntity& self, int32_t type, intptr_t marker,
                                        KvArray<KvDbFullSubentPath>& paths);
KvResult kvdbModelerMarkersAtSubentPath(const KvDbEntity& self, const KvDbFullSubentPath& path,
                                        KvArray<intptr_t>& markers);
// A new entity made from the face, edge or vertex of the path; null when nothing was made.
KvSmartPtr<KvDbEntity> kvdbModelerEntityOfSubentity(const KvDbEntity& self,
                                                    const KvDbFullSubentPath& path);
// Write access; the modeller takes the place of the data (null removes them).
KvResult kvdbModelerSetGeometry(KvDbEntity& self, const KvModelerGeometryPtr& modeler);
// Read access; the modeller as held, no data read from anywhere.
KvModelerGeometry* kvdbModelerGeometryHeld(const KvDbEntity& self);
// Read access; 0 and eOk without a modeller.
KvResult kvdbModelerFetchArea(const KvDbEntity& self, double& area);
int32_t kvdbModelerChangeCount(const KvDbEntity& self);
// The copy of another entity of the class own or one derived from it. Another class raises
// eWrongObjectType, another database eWrongDatabase. The target keeps its own extended data.
// writeOwn and readOwn file the own class's part alone, for a source of a derived class.
void kvdbAssignModelerEntity(KvDbEntity& self, const KvRxObject* other, const KvRxClass* own,
                             void (*writeOwn)(const KvDbEntity&, KvDbDwgFiler&),
                             void (*readOwn)(KvDbEntity&, KvDbDwgFiler&));
// Read access; the pieces the data split into, with the entity's common properties
// (eNotApplicable without a modeller, eCannotExplodeEntity when it cannot split them).
KvResult kvdbModelerExplode(const KvDbEntity& self, KvArray<KvDbObjectPtr>& pieces);

// One solid-model block of a DWG record (the empty bit, or the format and the data in the form
// the filer's version takes); true when data were written. The reader puts an on-demand modeller
// of the data into the slot, or empties it.
bool kvdbWriteDwgAcisBlock(KvDbDwgFiler& filer, const KvModelerGeometryPtr& modeler);
void kvdbReadDwgAcisBlock(KvDbDwgFiler& filer, KvModelerGeometryPtr& slot);
// The data as DXF SAT groups (70 1, then the lines); true when data were written. The reader
// takes a 70 only before the first line, so a 70 of the caller's own fields after the data is
// left to it.
bool kvdbWriteDxfSatData(KvDbDxfFiler& filer, const KvModelerGeometryPtr& modeler);
void kvdbReadDxfSatData(KvDbDxfFiler& filer, KvModelerGeometryPtr& slot);
// Whether the filer may receive an entity without solid-model data: every filer but a file's,
// and a file when the host of the entity's drawing (or, without an entity, the filer's drawing)
// answers "AllowSavingEmptyAcisObjects" true.
bool kvdbAllowSavingEmptyAcis(const KvDbFiler& filer);
bool kvdbAllowSavingEmptyAcis(const KvDbEntity* entity, const KvDbFiler& filer);

// An entity without solid-model data saved to a file that may not receive it: eEmptyAcisFile
// with the entity's id and class name.
class KvEmptyAcisError : public KvError_WithId {
 public:
  KvEmptyAcisError(KvDbObjectId id, const KvString& className)
      : KvError_WithId(eEmptyAcisFile, id, className) {}
};
KvEmptyAcisError kvdbMakeEmptyAcisError(const KvDbEntity& entity);

// Group 70 with 1, then the data as SAT text at the file's version (version 0 for other filers):
// eOk (the filers raise what fails). Without a modeller, or with data that are empty (by size,
// or with byBody by the first body for a modeller other than the placeholder), eEmptyAcisFile is
// raised unless acceptEmpty. When the modeller fails to write SAT text and empty data are
// accepted, the fixed text of one empty body of ACIS 400 stands in for the data (substituted
// then tells so). Without a modeller and accepted, only group 70.
KvResult kvdbWriteDxfSatData(KvDbDxfFiler& filer, const KvModelerGeometryPtr& modeler,
                             bool acceptEmpty, bool byBody, bool* substituted = nullptr);
// The five lines of that empty body, joined by line feeds, none after the last.
extern const char kvdbEmptyBodySat[];
// The SAT text of groups 1 and 3 up to the end of the subclass data (group 70 read and ignored,
// any other group pushed back), decoded for file filers, appended to out.
void kvdbReadDxfSatText(KvDbDxfFiler& filer, std::vector<uint8_t>& out);

// The modeller built from SAT or SAB data: the creator's when it builds exactly one (two or more
// give null), else the placeholder keeping the bytes when it reads them, else null. The
// placeholder's class must be registered (eNotInitializedYet).
KvModelerGeometryPtr kvdbCreateModelerFromStream(const uint8_t* data, size_t size, bool saveOption,
                                                 KvAuditInfo* audit, bool auditSetting);
// The entity's record of the solid-model schema, taken out of the drawing's data-storage index
// into the slot's modeller (or a modeller made from it for an empty slot): eOk and the slot
// untouched without a record; else the modeller's read result.
KvResult kvdbReadAcisFromDataStorage(KvDbDatabase* database, KvDbHandle handle,
                                     KvModelerGeometryPtr& slot, bool saveOption,
                                     KvAuditInfo* audit, bool auditSetting);
// The records of the DWG modeller part one by one: SAT text as chunks of at most 4096 bytes
// (coded for file filers) closed by a zero length; a wire (long ones thinned to about 255
// points; a raw selection marker read back as the subentity it names, a colour index above 256
// as 256); a silhouette (its view key BL before version 28, BLL from it).
void kvdbWriteSatTextBlocks(KvDbDwgFiler& filer, const std::vector<uint8_t>& text);
std::vector<uint8_t> kvdbReadSatTextBlocks(KvDbDwgFiler& filer);
// A transform, when given, moves the points (and places a NURBS wire).
void kvdbWriteDwgWire(KvDbDwgFiler& filer, const wrWire& wire,
                      const KvGeMatrix3d* transform = nullptr);
wrWire kvdbReadDwgWire(KvDbDwgFiler& filer);
void kvdbWriteDwgSilhouette(KvDbDwgFiler& filer, const wrSilhouette& silhouette);
wrSilhouette kvdbReadDwgSilhouette(KvDbDwgFiler& filer);
// The indices of the points a wire of count points files.
std::vector<size_t> kvdbWirePointsWritten(size_t count);
// A modeller of the SAT text groups that follow (embedded profiles): kvdbCreateModelerFromStream
// without audit.
KvModelerGeometryPtr kvdbCreateModelerFromDxfSat(KvDbDxfFiler& filer);
// The map the drawing and mesh code hand the modeller: each face material handle of the
// entity's map to its material object's handle, and the default entry. eNullPtr without a
// default entry, eNullEntityPointer without an entity, eInvalidInput for an entity that holds no
// solid-model data.
KvResult kvdbBuildModelerMaterialMap(const void* defaultEntry, const KvDbEntity* entity,
                                     KvModelerMaterialMap& map);

// The first entry whose both halves match; id and index receive it when given.
bool kvdbFindMaterialEntry(const std::vector<KvDbModelerGeometryImpl::MaterialEntry>& map,
                           uint32_t handleLow, uint32_t handleHigh, KvDbObjectId* id,
                           size_t* index);

// A new GUID as the system services give it, in the registry form "{8-4-4-4-12}" (38
// characters), and that form read back: false for any other text.
KvString kvdbNewGuidText();
bool kvdbParseRegistryGuid(const KvString& text, KvGuid& guid);

// The ACIS version that files of a DWG version hold; eInvalidInput for 32 and above 33.
int32_t kvdbAcisVersionForDwgVersion(KvDb::DwgVersion version);
// The text coding of SAT lines in DWG and DXF files; it is its own inverse on printable ASCII.
uint8_t kvdbSatDecodeByte(uint8_t byte);
uint8_t kvdbSatEncodeByte(uint8_t byte);

#endif  // KV_DB_MODELER_GEOMETRY_IMPL_H

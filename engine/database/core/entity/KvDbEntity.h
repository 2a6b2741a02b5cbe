// The base of every drawable object that lives in a block table record: the common entity
// properties (layer, colour, linetype, scales, lineweight, plot style, material, transparency,
// visibility, shadows, visual styles) and their DWG and DXF fields.
#ifndef KV_DB_ENTITY_H
#define KV_DB_ENTITY_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbObject.h"
#include "KvDbSubentPath.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

class KvDbBlockTableRecord;
class KvDbEntityImpl;
class KvEntityContainer;
class KvGeExtents3d;
class KvGePlane;
class KvGiMapper;
class KvRxClass;

// Every public getter needs the entity open for read and every setter open for write (which also
// records undo). Setters that take subEntities, when it is set and the entity owns a container of
// sub-entities (a block reference's attributes, a polyline's vertices), apply the same setter to
// each owned entity.
//
// The setters of colour, layer, linetype, linetype scale, visibility, lineweight, plot style and
// material first ask propertyEditCheck; a refusal is their result and the entity is left as it
// was. The others return eOk unless they say otherwise.
class KvDbEntity : public KvDbObject {
 public:
  // The property edits an entity class may refuse, one bit each. They are the bits of a proxy
  // class's edit flags, so that a proxy answers from its flags without a table.
  enum PropertyEdit : int32_t {
    kEditColor = 0x4,
    kEditLayer = 0x8,
    kEditLinetype = 0x10,
    kEditLinetypeScale = 0x20,
    kEditVisibility = 0x40,
    kEditLineWeight = 0x100,
    kEditPlotStyle = 0x200,
    kEditMaterial = 0x800,
  };

  // Registered as "AcDbEntity"; abstract (no constructor).
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  // Through queryExtension.
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  // An annotative entity leaves the database's count of annotative objects when it is erased
  // and comes back to it when it is unerased.
  KvResult eraseHook(bool erasing) override;
  // Null for a null class, the entity itself for the entity class, else the extension registered
  // on the entity class, else the object's lookup; the answer carries one reference.
  KvRxObject* queryExtension(const KvRxClass* requested) const;
  static KvSmartPtr<KvDbEntity> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbEntity>::fromObject(object);
  }

  KvDbEntityImpl* entityImpl() const;

  // Colour.
  KvCmColor colorValue() const;
  KvCmEntityColor fetchEntityColor() const;
  // 256 ByLayer, 0 ByBlock, 257 none, the index, or the nearest index of a true colour.
  int16_t fetchColorIndex() const;
  KvDbObjectId fetchColorId() const;
  KvResult setColorValue(const KvCmColor& color, bool subEntities = true);
  // 0 ByBlock, 256 ByLayer, 257 none (which leaves the colour unmarked, so that database
  // defaults replace it), 1..255 indexed; anything else raises eInvalidInput.
  KvResult putColorIndex(int16_t index, bool subEntities = true);
  KvResult putColorId(KvDbObjectId colorId, bool subEntities = true);
  uint32_t fetchTransparency() const;
  void putTransparency(uint32_t transparency, bool subEntities = true);

  // Layer. A null layer reads as the database's layer "0".
  KvDbObjectId layerObjectId() const;
  KvString fetchLayerName() const;
  // A hidden layer (name beginning with "*") as the current or the new layer gives
  // eHiddenLayerNotAllowed and changes nothing unless allowHidden.
  KvResult putLayerId(KvDbObjectId layer, bool subEntities = true, bool allowHidden = false);
  // eNoDatabase without a database, eKeyNotFound for a name the layer table lacks.
  KvResult setLayerByName(const KvString& name, bool subEntities = true, bool allowHidden = false);

  // Linetype. A null linetype reads as the database's ByLayer linetype.
  KvDbObjectId fetchLinetypeId() const;
  KvString fetchLinetypeName() const;
  KvResult putLinetypeId(KvDbObjectId linetype, bool subEntities = true);
  // Raises eNoDatabase without a database, eInvalidSymbolTableName for an unknown name.
  KvResult putLinetypeByName(const KvString& name, bool subEntities = true);
  double fetchLinetypeScale() const;
  KvResult putLinetypeScale(double scale, bool subEntities = true);

  // Lineweight in hundredths of a millimetre, stored as an index into the standard weights; a
  // weight outside the table reads back as ByLayer (-1).
  int32_t fetchLineWeight() const;
  KvResult putLineWeight(int32_t lineWeight, bool subEntities = true);

  // Plot style: type 0 ByLayer, 1 ByBlock, 2 the dictionary's default entry, 3 by id.
  int8_t fetchPlotStyleNameType() const;
  KvDbObjectId fetchPlotStyleNameId() const;
  // ePlotStyleInColorDependentMode while the database uses colour-dependent plot styles.
  KvResult assignPlotStyleName(int8_t type, KvDbObjectId id, bool subEntities = true);
  // By the name of an entry of "ACAD_PLOTSTYLENAME" (made when missing): a key held gives type 3
  // with its id; otherwise "ByLayer" and "ByBlock" (any case) give types 0 and 1, and any other
  // name a new placeholder entry under it. eNoDatabase is raised without a database;
  // ePlotStyleInColorDependentMode comes back in colour-dependent mode.
  KvResult putPlotStyleNameByName(const KvString& name, bool subEntities = true);

  // Material: a null id reads by the material kind (0 ByLayer, 1 ByBlock, 2 Global).
  KvDbObjectId fetchMaterialId() const;
  KvResult putMaterialId(KvDbObjectId material, bool subEntities = true);
  // By the name of an entry of "ACAD_MATERIAL" (made when missing); eNoDatabase without a
  // database and eInvalidSymbolTableName for a name the dictionary lacks are raised.
  KvResult putMaterialByName(const KvString& name, bool subEntities = true);

  // The mapper that lays the material's textures onto the entity, kept in the extended data
  // ("ACAD_MATERIAL_MAPPER", "ACAD_MATERIAL_MAPPER_2"); null when the entity has none or its data
  // break the expected order. The parsed record is cached until the graphics change.
  std::shared_ptr<const KvGiMapper> fetchMaterialMapper() const;
  // Null removes the mapper's data.
  void putMaterialMapper(const KvGiMapper* mapper, bool subEntities = true);

  // Visual styles: kind 0 full, 1 face, 2 edge; another kind gives eInvalidIndex.
  KvDbObjectId fetchVisualStyleId(int32_t kind) const;
  KvResult putVisualStyleId(KvDbObjectId style, int32_t kind, bool subEntities = true);

  // 0 visible, 1 invisible.
  int32_t fetchVisibility() const;
  KvResult putVisibility(int32_t visibility, bool subEntities = true);
  bool fetchCastsShadows() const;
  void putCastsShadows(bool casts);
  bool fetchReceivesShadows() const;
  void putReceivesShadows(bool receives);

  // eOk when the edit may go ahead, else the code the setter returns; every edit is allowed here.
  // Asked before the open check, so it must not require the entity open.
  virtual KvResult propertyEditCheck(PropertyEdit edit) const;

  // Gives the entity the drawing's current settings for every property not marked as set
  // explicitly (the ids only where null). eNoDatabase when neither the entity nor the argument
  // has one, eWrongDatabase for another database than the entity's own.
  KvResult applyDatabaseDefaults(KvDbDatabase* database = nullptr, bool subEntities = true);
  // The last step of applyDatabaseDefaults; classes with their own defaults replace it.
  virtual KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities);
  void copyPropertiesFrom(const KvDbEntity* source, bool subEntities = true);
  // The first block table record up the owner chain; null when none.
  KvDbObjectId ownerBlockRecord() const;

  // The box the entity covers, in world coordinates. By default the entity is drawn for its
  // extents: eNullExtents when its drawing covers nothing. Classes that know their box cheaper
  // answer it themselves.
  virtual KvResult geometricExtents(KvGeExtents3d& extents) const;
  // Whether the entity always lies in one plane. False unless a class knows it does: an answer
  // of true lets a caller treat the entity as flat without asking for its plane.
  virtual bool isPlanar() const;
  // The plane the entity lies in, with its planarity (0 not planar, 1 planar, 2 linear):
  // eNotApplicable unless the class knows one.
  virtual KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const;

  // --- overrule-first operations ---------------------------------------------------------------
  // Each public form below first offers the call to the overrule of its kind registered on the
  // entity's class (kvrxFindOverrule; KvDbEntityOverrules.h names the kinds) and runs the
  // entity's body, the virtual that follows it, only without one. Entity classes replace the
  // bodies, never the public forms.

  // Geometry (kind 3).
  KvResult computeExtents(KvGeExtents3d& extents) const;
  // Intersection points with another entity; type 0 extends neither, 1 this, 2 the other, 3 both.
  KvResult intersectWith(const KvDbEntity* other, int32_t type, KvArray<KvGePoint3d>& points,
                         intptr_t thisMarker = 0, intptr_t otherMarker = 0) const;
  // The same with both entities projected onto the plane first.
  KvResult intersectWithProjected(const KvDbEntity* other, int32_t type, const KvGePlane& plane,
                                  KvArray<KvGePoint3d>& points, intptr_t thisMarker = 0,
                                  intptr_t otherMarker = 0) const;
  // Through the entity's KvDbEntityIntersectionPE; eNotImplementedYet without one.
  virtual KvResult intersectWithDefault(const KvDbEntity* other, int32_t type,
                                        KvArray<KvGePoint3d>& points, intptr_t thisMarker,
                                        intptr_t otherMarker) const;
  virtual KvResult intersectWithProjectedDefault(const KvDbEntity* other, int32_t type,
                                                 const KvGePlane& plane,
                                                 KvArray<KvGePoint3d>& points, intptr_t thisMarker,
                                                 intptr_t otherMarker) const;

  // Highlight (kind 4): the entity, or the part the path names, shown highlighted or not by the
  // graphics cache (KvDbSubentPath.h).
  void highlightPath(const KvDbFullSubentPath* path, bool highlight) const;
  // Needs the entity's graphics-cache node (one open for write is switched to read and back so
  // that the cache can make it); without one nothing happens. With a path, its graphics markers
  // (markersAtSubentPath) are highlighted one by one on the path of ids from the outermost owner
  // of the path's first object through the path's ids (eInvalidInput for a path without ids),
  // the whole last object when it gives none; without a path, the entity on the path of its
  // owners.
  virtual void highlightDefault(const KvDbFullSubentPath* path, bool highlight) const;
  // Marks the entity's graphics as changed (state 0x80) or clears that mark, the modified state
  // left alone: an entity open for read (highlighted, a part selected) asks to be drawn again
  // without announcing a change of its data. Marking also tells a graphics-cache node that takes
  // such requests (KvDbGsRedrawTarget). Needs the entity open.
  void recordGraphicsModified(bool modified) const;

  // Sub-entities (kind 5): the transform a compound entity applies to its parts.
  KvResult compoundTransform(KvGeMatrix3d& matrix) const;
  // Read check; the identity and eNotApplicable.
  virtual KvResult compoundTransformDefault(KvGeMatrix3d& matrix) const;
  // The paths of the parts of the type drawn with the graphics marker, picked at the point in the
  // view; insertStack, when given, holds the block references the entity is reached through.
  KvResult subentPathsAtMarker(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                               const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                               const KvArray<KvDbObjectId>* insertStack = nullptr) const;
  // The graphics markers the part is drawn with.
  KvResult markersAtSubentPath(const KvDbFullSubentPath& path, KvArray<intptr_t>& markers) const;
  KvResult gripPointsAtSubentPath(const KvDbFullSubentPath& path, KvArray<KvDbGripData>& grips,
                                  double viewUnitSize, int32_t gripSize,
                                  const KvGeVector3d& viewDirection, uint32_t flags) const;
  KvResult moveGripPointsAtSubentPaths(const KvArray<KvDbFullSubentPath>& paths,
                                       const KvArray<void*>& appData, const KvGeVector3d& offset,
                                       uint32_t flags);
  KvResult addSubentPaths(const KvArray<KvDbFullSubentPath>& paths);
  KvResult deleteSubentPaths(const KvArray<KvDbFullSubentPath>& paths);
  // A new entity standing for the part; null when the entity makes none.
  KvSmartPtr<KvDbEntity> subentObject(const KvDbFullSubentPath& path) const;
  KvResult transformSubentPaths(const KvArray<KvDbFullSubentPath>& paths,
                                const KvGeMatrix3d& matrix);
  KvResult subentGripStatus(int32_t status, const KvDbFullSubentPath& path);
  // The class of the part's entity.
  KvResult subentClassId(const KvDbFullSubentPath& path, KvRxClass*& partClass) const;
  // An operation of the host's on the parts; classes that know none do nothing.
  void subentExtraOperation(int32_t operation, const KvArray<KvDbFullSubentPath>& paths);
  // eNotApplicable: an entity has no parts of its own.
  virtual KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker,
                                              const KvGePoint3d& pick, const KvGeMatrix3d& view,
                                              KvArray<KvDbFullSubentPath>& paths,
                                              const KvArray<KvDbObjectId>* insertStack) const;
  virtual KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                              KvArray<intptr_t>& markers) const;
  // Through the entity's KvDbGripPointsPE; eNotImplementedYet without one.
  virtual KvResult gripPointsAtSubentPathDefault(const KvDbFullSubentPath& path,
                                                 KvArray<KvDbGripData>& grips,
                                                 double viewUnitSize, int32_t gripSize,
                                                 const KvGeVector3d& viewDirection,
                                                 uint32_t flags) const;
  virtual KvResult moveGripPointsAtSubentPathsDefault(const KvArray<KvDbFullSubentPath>& paths,
                                                      const KvArray<void*>& appData,
                                                      const KvGeVector3d& offset, uint32_t flags);
  // eNotApplicable, null, eNotApplicable, eNotApplicable, eNotApplicable, nothing.
  virtual KvResult addSubentPathsDefault(const KvArray<KvDbFullSubentPath>& paths);
  virtual KvResult deleteSubentPathsDefault(const KvArray<KvDbFullSubentPath>& paths);
  virtual KvSmartPtr<KvDbEntity> subentObjectDefault(const KvDbFullSubentPath& path) const;
  virtual KvResult transformSubentPathsDefault(const KvArray<KvDbFullSubentPath>& paths,
                                               const KvGeMatrix3d& matrix);
  virtual KvResult subentGripStatusDefault(int32_t status, const KvDbFullSubentPath& path);
  virtual KvResult subentClassIdDefault(const KvDbFullSubentPath& path,
                                        KvRxClass*& partClass) const;
  virtual void subentExtraOperationDefault(int32_t operation,
                                           const KvArray<KvDbFullSubentPath>& paths);

  // Grips and stretch points (kind 6). The defaults go to the entity's KvDbGripPointsPE and
  // answer eNotImplementedYet without one.
  KvResult gripPoints(KvArray<KvGePoint3d>& points) const;
  KvResult moveGripPointsByIndex(const KvArray<int32_t>& indices, const KvGeVector3d& offset);
  KvResult stretchPoints(KvArray<KvGePoint3d>& points) const;
  KvResult moveStretchPointsByIndex(const KvArray<int32_t>& indices, const KvGeVector3d& offset);
  void gripStatusNotify(int32_t status);
  // The grips with the data to move them by (moveGripData); the view's unit size, the grip size
  // in pixels, the view direction and the host's flags tell the entity how it is seen.
  KvResult gripDataPoints(KvArray<KvDbGripData>& grips, double viewUnitSize, int32_t gripSize,
                          const KvGeVector3d& viewDirection, uint32_t flags) const;
  KvResult moveGripData(const KvArray<void*>& appData, const KvGeVector3d& offset,
                        uint32_t flags);
  virtual KvResult gripDataPointsDefault(KvArray<KvDbGripData>& grips, double viewUnitSize,
                                         int32_t gripSize, const KvGeVector3d& viewDirection,
                                         uint32_t flags) const;
  virtual KvResult moveGripDataDefault(const KvArray<void*>& appData, const KvGeVector3d& offset,
                                       uint32_t flags);
  virtual KvResult gripPointsDefault(KvArray<KvGePoint3d>& points) const;
  // Without a grip extension: eInvalidInput for no indices, else the whole entity moves by the
  // offset (through transformEntity).
  virtual KvResult moveGripPointsByIndexDefault(const KvArray<int32_t>& indices,
                                                const KvGeVector3d& offset);
  virtual KvResult stretchPointsDefault(KvArray<KvGePoint3d>& points) const;
  virtual KvResult moveStretchPointsByIndexDefault(const KvArray<int32_t>& indices,
                                                   const KvGeVector3d& offset);

  // Transform, copy and explode (kind 7).
  KvResult transformEntity(const KvGeMatrix3d& matrix);
  // A new entity, not in a database, transformed; null and the failure when the transform fails.
  KvResult transformedCopy(const KvGeMatrix3d& matrix, KvSmartPtr<KvDbEntity>& copy) const;
  // The pieces as new objects, not in a database.
  KvResult explodeEntity(KvArray<KvDbObjectPtr>& pieces) const;
  bool cloneForDragging();
  bool hideForDragging() const;
  // eNotApplicable for a uniform orthogonal matrix, else eCannotScaleNonUniformly: an entity
  // without geometry of its own has nothing to move.
  virtual KvResult transformByMatrix(const KvGeMatrix3d& matrix);
  // Duplicates the entity and transforms the duplicate through transformEntity.
  virtual KvResult copyTransformed(const KvGeMatrix3d& matrix, KvSmartPtr<KvDbEntity>& copy) const;
  // eNotApplicable.
  virtual KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const;
  // Through the entities module's geometry explode; eNotImplementedYet without the module.
  KvResult explodeGeometry(KvArray<KvDbObjectPtr>& pieces) const;
  // Explodes (explodeEntity or explodeGeometry) and appends every piece to the block record,
  // each new id to ids when given. A piece that is no entity raises the not-that-kind-of-class
  // error; a failed explode returns its result and appends nothing.
  virtual KvResult explodeToBlock(KvDbBlockTableRecord* block,
                                  KvArray<KvDbObjectId>* ids = nullptr) const;
  KvResult explodeGeometryToBlock(KvDbBlockTableRecord* block,
                                  KvArray<KvDbObjectId>* ids = nullptr) const;

  // Object snap (kind 8). The defaults go to the entity's KvDbGripPointsPE (eNotImplementedYet
  // without one).
  KvResult snapPoints(int32_t mode, intptr_t marker, const KvGePoint3d& pick,
                      const KvGePoint3d& last, const KvGeMatrix3d& view,
                      KvArray<KvGePoint3d>& points) const;
  KvResult snapPointsWithMatrix(int32_t mode, intptr_t marker, const KvGePoint3d& pick,
                                const KvGePoint3d& last, const KvGeMatrix3d& view,
                                KvArray<KvGePoint3d>& points, const KvGeMatrix3d& insertion) const;
  // Whether snapping reaches into the content the entity shows (an underlay's document): the
  // overrule's answer, else isContentSnappableDefault (true unless a class says otherwise).
  bool isContentSnappable() const;
  virtual bool isContentSnappableDefault() const;
  virtual KvResult snapPointsDefault(int32_t mode, intptr_t marker, const KvGePoint3d& pick,
                                     const KvGePoint3d& last, const KvGeMatrix3d& view,
                                     KvArray<KvGePoint3d>& points,
                                     const KvGeMatrix3d* insertion) const;

  // The bodies of the visibility pair (kind 9): fetchVisibility and putVisibility.
  virtual int32_t fetchVisibilityDefault() const;
  virtual void putVisibilityDefault(int32_t visibility, bool subEntities);

  // Drawing: the traits of the entity's properties (Part of every entity's drawing) and the
  // stored graphics through KvDbEntityWithGrDataPE.
  virtual uint32_t applyTraitsDefault(KvGiDrawableTraits* traits) const;
  virtual bool drawWorldDefault(KvGiWorldDraw* worldDraw) const;
  // The drawable's own world drawing, for classes that draw through it.
  bool drawWorldThroughDrawable(KvGiWorldDraw* worldDraw) const;
  // The graphics recorded for a file of the version that keeps the entity as a proxy; true
  // when nothing more is to be drawn, false when its viewport drawing follows. Default: the
  // entity's world drawing.
  virtual bool drawForProxyGraphics(KvGiWorldDraw* worldDraw, KvDb::DwgVersion version) const;
  // The identity: entities draw in world coordinates. Planar classes answer the frame of their
  // normal.
  virtual KvGeMatrix3d fetchEcsMatrix() const;

  // Replays the visibility step; steps of other classes go to the object.
  void applyUndoRecord(KvDbUndoFiler* filer) override;

  // While the host honours locked layers, an entity on a locked layer refuses to open for write
  // or notify with eOnLockedLayer; reading is never refused.
  KvResult openHook(KvDb::OpenMode mode) override;

  // The object taking this entity's id takes its place in the chain of an older file too: the
  // previous and next entity links move to it (an object that is no entity cannot carry them),
  // and an owned list still waiting for its links is resolved while they are here.
  void handOverHook(KvDbObject* newObject) override;
  void swapIdentityHook(KvDbObject* other) override;

  // A clone whose new owner keeps a list of sub-entities (a polyline's vertices, a block
  // reference's attributes) joins that list, once: a clone the list names already, or whose
  // source the list of an owner copied in the same operation still names, is not appended again.
  // An entity of a class the list cannot hold, and every other owner, take the object's way.
  bool addCloneToOwner(KvDbCloneIdPair& pair, KvDbObject* owner, KvDbIdMapping& map) override;

  // Filing: the common entity fields; entity classes call these first.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
  // Release 12 and older DXF holds only the classic entity types (DWG type numbers 1 to 37);
  // other entities write nothing there.
  void writeDxf(KvDbDxfFiler& filer) const override;
  // A file filer starts the entity in model space; group 67 moves it.
  KvResult readDxf(KvDbDxfFiler& filer) override;

 protected:
  // The drawable's traits and world drawing run the entity's defaults above.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;

  // Takes ownership of the implementation.
  explicit KvDbEntity(KvDbEntityImpl* impl);
  // With a plain implementation object.
  KvDbEntity();
};

using KvDbEntityPtr = KvSmartPtr<KvDbEntity>;

// Draws the entity, which must be open for read, into a fast extents calculator in the context of
// its database and writes the box it covers; false (and the empty box) when it covers nothing.
bool kvdbFastGeometricExtents(const KvDbEntity* entity, KvGeExtents3d& extents);

// The layer change by which the drawing's own round trips turn an entity into the form a file
// holds it in and back (annotative entities on scale layers for older files): no edit of the
// entity, so no class refuses it (propertyEditCheck is not asked). Hidden layers are allowed and
// sub-entities keep their layers. The entity must be open for write.
void kvdbPutLayerForFileForm(KvDbEntity* entity, KvDbObjectId layer);

// The standard lineweight of an index (-1 for the ByLayer slots and out-of-range indexes) and the
// index of a lineweight (255 for a weight that is no standard one; it reads back as ByLayer).
int32_t kvdbEntityLineWeightFromIndex(uint8_t index);
uint8_t kvdbEntityLineWeightIndex(int32_t lineWeight);

// The next or previous entity of a Release 13 to 2000 chain as stored in the entity; null for a
// null entity or one without links.
KvDbObjectId kvdbEntityNextLink(const KvDbEntity* entity);
KvDbObjectId kvdbEntityPreviousLink(const KvDbEntity* entity);

#endif  // KV_DB_ENTITY_H

// The DIMENSION entity base: what every dimension kind shares. A dimension shows itself through
// an anonymous block ("*D...") built from its fields and its style; this class keeps that block
// and the placement of its text, and files the common part of every DIMENSION record.
#ifndef KV_DB_DIMENSION_H
#define KV_DB_DIMENSION_H

#include <cstdint>

#include "KvDbDimVarKind.h"
#include "KvDbEntity.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector3d.h"

class KvDbDimensionImpl;
class KvDbDatabase;
class KvCmColor;
class KvDbDimStyleTableRecord;
class KvDbBlockTableRecord;
class KvDbDimensionObjectContextData;

// Entry 86 of the DWG class map ("AcDbDimension"), abstract: every dimension object belongs to
// one of the seven kinds of KvDbDimensionKinds.h. Getters need the dimension open for read,
// setters open for write. Points are in world coordinates unless said otherwise.
class KvDbDimension : public KvDbEntity {
 public:
  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbDimension> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbDimension>::fromObject(object);
  }
  // Without its own query the class would answer its base's.
  static KvSmartPtr<KvDbDimension> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbDimension>::queryFrom(object);
  }

  KvDbObjectId fetchDimensionStyle() const;
  void putDimensionStyle(KvDbObjectId style);

  // A change of the object that associates the dimension with what it measures (kept under
  // "ACAD_DIMASSOC" in the dimension's extension dictionary), or a change of its style's
  // variables, goes to the dimension's watcher extension (which marks the dimension changed, so
  // that it rebuilds its block on closing), unless the drawing is loading or converting or the
  // change is being undone. A dimension in a drawing follows its style as one of the style's
  // persistent reactors: putDimensionStyle moves it from the old style's reactors to the new
  // one's, and closing adds a new or unerased dimension and takes out an erased one.
  void reactToChanged(const KvDbObject* object) override;

  KvGeVector3d fetchNormal() const;
  // A vector not longer than 1e-10 raises eInvalidInput; the text position keeps its plane
  // coordinates.
  void putNormal(const KvGeVector3d& normal);

  // The middle of the text; stored in the plane of the normal with the elevation as z.
  KvGePoint3d fetchTextPosition() const;
  void putTextPosition(const KvGePoint3d& position);
  bool isUsingDefaultTextPosition() const;
  void useSetTextPosition();
  void useDefaultTextPosition();

  KvString fetchDimensionText() const;
  // "\U+" and "\M+" escapes are stored as the characters they stand for.
  void putDimensionText(const KvString& text);
  double fetchTextRotation() const;
  void putTextRotation(double radians);
  double fetchHorizontalRotation() const;
  void putHorizontalRotation(double radians);

  // -1.0 while no value has been measured. Asked while the dimension is open for write, a
  // negative value is measured first (an erased style replaced, then the class's recompute
  // extension), the block left as it is.
  double fetchMeasurement() const;
  void putMeasurement(double value);

  KvDbObjectId fetchDimBlockId() const;
  // exclusive: no other dimension refers to the block.
  void putDimBlockId(KvDbObjectId block, bool exclusive);
  bool isDimBlockExclusive() const;
  // The point is mapped into the dimension's plane; its x and y place the block.
  void putBlockInsertionPoint(const KvGePoint3d& point);
  // x and y in the plane of the normal.
  KvGePoint2d fetchBlockInsertionPoint() const;
  KvGeScale3d fetchBlockScale() const;
  double fetchBlockRotation() const;
  void resetBlockTransform();

  // The block that shows the dimension. For write: its own block when it alone uses it (an
  // erased one is unerased), else a new anonymous "*D" block that becomes its own; a dimension
  // without id keeps the block in memory. For read: the block when it opens as a block table
  // record, else the in-memory one, else null.
  KvSmartPtr<KvDbObject> fetchDimBlock(bool forWrite);
  // The block held by a dimension that is not in a database; setting one clears the block id.
  KvSmartPtr<KvDbObject> fetchInMemoryBlock() const;
  // The block that shows the dimension at an annotation-scale representation (null: the
  // dimension's own), open for read: the representation's block, else the dimension's, else its
  // in-memory block; a representation without a block of its own yet shows the dimension's, so
  // that the dimension never vanishes. Null when there is none.
  KvSmartPtr<KvDbBlockTableRecord> fetchDrawingBlock(
      const KvDbDimensionObjectContextData* representation = nullptr) const;
  void putInMemoryBlock(KvDbObject* block);
  // Fills the record (open for write) with the style's variables and the dimension's overrides;
  // a refused override is reported to the host with the dimension's id.
  void fetchEffectiveStyle(KvDbDimStyleTableRecord& record) const;
  // A dimension whose style is null or erased takes the drawing's current style (DIMSTYLE), with
  // overrides of every variable in which the drawing's current values differ from that style.
  void replaceErasedStyle();
  // Writes as overrides every variable in which the drawing's current values differ from the
  // style's, so that the dimension (open for write) looks under that style as the drawing's
  // values make it look.
  void keepLooksUnderStyle(KvDbObjectId style);
  // Rebuilds the block through the recompute extension of the dimension's class; nothing for a
  // constraint dimension or a class without the extension. Unless force, only a changed
  // dimension is rebuilt.
  void recomputeDimBlock(bool force = true);
  // Close-time upkeep of a dimension opened for write (not while its drawing loads or a save
  // converts it, while it is being undone or with undo off): a new or changed dimension that is not annotative and has
  // DIMSCALE 0 takes DIMSCALE 1 (its changed mark as it was), and its block is rebuilt when it
  // changed (never for a constraint dimension).
  void beforeClose() override;
  // The two steps of that upkeep; raises what reading the style or rebuilding raises.
  void keepScaleAndBlock();
  // The extents of what the dimension draws, its block first brought up to date when the
  // dimension is open for write and changed.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;
  // The plane through the definition point with the dimension's normal; always planar.
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override;
  KvGeMatrix3d fetchEcsMatrix() const override;
  // The block transform: a dimension places its block as a reference would.
  KvResult compoundTransformDefault(KvGeMatrix3d& matrix) const override;
  // The entity's traits, marked (0x85) as a drawable whose nested block decides, as a block
  // reference's contents do, what a layer that is off or frozen hides.
  uint32_t applyTraitsDefault(KvGiDrawableTraits* traits) const override;
  // On the current layer a new dimension goes to the layer DIMLAYER names (when the drawing has
  // it); without a style it takes DIMSTYLE; and it keeps the drawing's current dimension
  // variables as overrides of every one in which they differ from its style.
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;
  // A copy whose named block clashes with a block of the same name in the other drawing builds
  // a block of its own.
  KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                              bool primary) override;
  // A copy of chosen objects within the drawing that does not take this dimension's block along
  // shares it: this dimension then no longer owns the block alone, and is marked changed, so
  // that its next rebuild makes a block of its own instead of redrawing the copy's.
  KvSmartPtr<KvDbObject> copyDeep(KvDbObject* owner, KvDbIdMapping& map, bool primary) override;
  // Plane-to-world of the normal, times the move to (insertion x, y, elevation), times the
  // block scale, times the rotation about z; a rotation beyond 1e10 in magnitude counts as 0.
  KvGeMatrix3d fetchBlockTransform() const;

  int32_t fetchAttachmentPoint() const;
  void putAttachmentPoint(int32_t point);
  int32_t fetchLineSpacingStyle() const;
  void putLineSpacingStyle(int32_t style);
  double fetchLineSpacingFactor() const;
  void putLineSpacingFactor(double factor);
  // The size of the text in the block: the block's last multiline text, measured now (0 and 0
  // for a block without one); without a block, the size a copy came with.
  void fetchTextSize(double& width, double& height) const;
  bool isArrowFirstFlipped() const;
  bool isArrowSecondFlipped() const;
  void putArrowFirstFlipped(bool flipped);
  void putArrowSecondFlipped(bool flipped);
  uint8_t fetchDimVersion() const;

  // The 78 dimension variables of this dimension: its override when the "DSTYLE" list of its
  // "ACAD" extended data holds one, else the value of its style (of the drawing's first style
  // when it has none). A stored value of the wrong kind is reported to the host
  // (eInvalidDimStyleResBufData) and read as zero. A setter checks the value as the style
  // record does (KvError_InvalidSysvarValue naming the variable, nothing written; no check while
  // undo restores the dimension) and always writes an override, even of the style's value.
#define KV_DB_DIMSTYLE_ACCESSOR(Suffix, NAME, field, kind) \
  KvDbDimVarKind::kind::Type fetch##Suffix() const;        \
  void put##Suffix(const KvDbDimVarKind::kind::Type& value);
#include "KvDbDimStyleAccessorList.inc"

  // DIMTFILL, with DIMTFILLCLR copied into the colour.
  int16_t fetchTextFill(KvCmColor& color) const;
  // DIMFXLON and DIMFXL.
  bool isFixedExtLineOn() const;
  double fetchFixedExtLineLength() const;
  // DIMLTYPE (DIMLTEX1, DIMLTEX2) when it names a linetype; otherwise the id the style record
  // holds itself (null when the style does not open).
  KvDbObjectId fetchEffectiveDimLinetype() const;
  KvDbObjectId fetchEffectiveExtLine1Linetype() const;
  KvDbObjectId fetchEffectiveExtLine2Linetype() const;
  // Whether one of the dimension's persistent reactors is an "AcDbAssocDependency" (a proxy by
  // the class it stands for), the name compared exactly.
  virtual bool hasAssocDependency() const;

  // Inspection data ("ACAD_DSTYLE_DIMINSPECT": 393 on when 1, 394 flags, 395 and 396 texts);
  // false, 0 and empty without it.
  bool isInspection() const;
  int16_t fetchInspectionFlags() const;
  KvString fetchInspectionText1() const;
  KvString fetchInspectionText2() const;
  // "ACAD_DSTYLE_DIMTALN" 392 not 0; without the record, the same record of the style.
  bool isTextAligned() const;

  // On the layer "*ADSK_CONSTRAINTS" (exactly).
  bool isConstraintDimension() const;
  // What a constraint dimension is drawn from in a view of the pixel density (pixels per drawing
  // unit): a grey copy in no database whose lines and text follow its colour, with closed blank
  // arrowheads, the text above the line in a stroke font 12 pixels high at its default place,
  // its block rebuilt. Null without a database or for a density that is not positive.
  KvSmartPtr<KvDbDimension> constraintLookCopy(double pixelsPerUnit) const;

  // Moves the points, turns the normal and the text; a scale along any axis forgets the
  // measurement. A dimension without id also carries its block placement along. A stretch or
  // shear answers eCannotScaleNonUniformly and changes nothing.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // A stretched or sheared copy is no dimension: eExplodeBeforeTransform tells the caller to
  // transform the exploded pieces instead.
  KvResult copyTransformed(const KvGeMatrix3d& matrix,
                           KvSmartPtr<KvDbEntity>& copy) const override;
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
  // Also takes a dimension of another kind (copyValuesFrom); the same kind as the base.
  void assignFrom(const KvRxObject* other) override;
  // A Release 12 record is read into a rotated dimension before its kind is known: this
  // dimension of the record's own kind takes what every dimension shares, the entity's common
  // properties and extended data, and the kind's points and values the first one read (its
  // held Release 12 values are handed over). Open for write; a source that is no dimension
  // raises eWrongObjectType.
  void copyValuesFrom(KvDbDimension* source);

  KvDbDimensionImpl* dimensionImpl() const;

  // The block's entities copied into the drawing's coordinates (the block transform applied);
  // eInvalidInput, with nothing, for a constraint dimension.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;

 protected:
  // A dimension draws its block nested under the block transform. A constraint dimension draws
  // nothing in plot generation, and only per viewport while DYNCONSTRAINTDISPLAY is on.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;

  // Takes ownership of the implementation.
  explicit KvDbDimension(KvDbDimensionImpl* impl);

 private:
  // transformBy's steps after its check, the horizontal direction turned only when asked.
  KvResult transformWith(const KvGeMatrix3d& matrix, bool alsoHorizontalRotation);
};

using KvDbDimensionPtr = KvSmartPtr<KvDbDimension>;

// The block table record of the name in the database; null for a null database, an empty name or
// a name the table lacks.
KvDbObjectId kvdbFindBlockIdByName(const KvString& name, KvDbDatabase* database);
// The same in the dimension style table.
KvDbObjectId kvdbFindDimStyleIdByName(const KvString& name, KvDbDatabase* database);
// Whether dimensions and multileaders consult the break data of their extension dictionary
// ("ACAD_BREAKDATA"); always so.
bool kvdbDimBreakDataEnabled();
// The sum over the text's UTF-16 units of unit * (position + 1); "abc" gives 590. Round trips
// through older versions keep it to tell whether a stripped text was edited there.
double kvdbTextCheckValue(const KvString& text);
// Hands the objects that the overrides of the dimension's text style, arrow blocks and
// linetypes name (DIMSTYLE codes 340 to 347) to the filer as hard pointer references, so that
// they travel with the dimension.
void kvdbAddDimOverrideReferences(const KvDbDimension& dimension, KvDbDwgFiler& filer);

#endif  // KV_DB_DIMENSION_H

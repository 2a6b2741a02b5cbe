// The data of a dimension and of every dimension kind derived from it.
#ifndef KV_DB_DIMENSION_IMPL_H
#define KV_DB_DIMENSION_IMPL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvDbDimStyleRef.h"
#include "KvDbEntityImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector3d.h"
#include "KvString.h"

class KvDbBlockTableRecord;
class KvDbDimension;
class KvDbDimensionObjectContextData;
class KvDbDxfFiler;
class KvDbObject;

// Values of a Release 12 DIMENSION record that the kind reading it does not take: the points of
// groups 13 to 16 and the leader length (40). A record is read into a rotated dimension before
// its kind is known; the dimension of the record's own kind takes them from here.
struct KvDbR12DimensionValues {
  KvGePoint3d points[4];
  // Bit i: the point of group 13 + i was read.
  uint8_t pointsRead = 0;
  double leaderLength = 0.0;
  bool leaderLengthRead = false;
};

class KvDbDimensionImpl : public DimStyleRef<KvDbEntityImpl> {
 public:
  KvDbDimensionImpl();
  ~KvDbDimensionImpl() override;

  static KvDbDimensionImpl* of(const KvDbDimension* dimension);
  // The representations at the annotation scales, in their collection's order; one of another
  // class raises KvError_NotThatKindOfClass.
  std::vector<KvSmartPtr<KvDbDimensionObjectContextData>> representations() const;

  // The type number that DXF group 70 carries in its low bits (rotated 0, aligned 1, 2-line
  // angular 2, diametric 3, radial 4, 3-point angular 5, ordinate 6).
  virtual int16_t dimensionTypeCode() const { return 0; }
  // The common fields; kinds with points of their own move them as well. A scale along any
  // axis forgets the measurement.
  virtual KvResult transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontalRotation);
  // Moves the definition point and the text to the elevation in the plane.
  virtual void applyElevation(double elevation, const KvGeMatrix3d& toPlane,
                              const KvGeMatrix3d& toWorld);

  // The definition point a kind keeps per annotation scale: the representation's first point
  // (the dimension's own point without a representation). A kind that keeps its definition
  // point once for every scale (the base) answers and takes its own: a caller's list of such a
  // dimension must not lose the point. putContextPoint stores into the dimension's own point for
  // no representation or the default one, else into the representation.
  virtual KvGePoint3d fetchContextPoint(const KvDbDimensionObjectContextData* context) const;
  virtual void putContextPoint(KvDbDimensionObjectContextData* context, const KvGePoint3d& point);
  // What the kinds that keep their definition point per scale answer: the representation's
  // first point, the dimension's own for no representation (or one without points).
  KvGePoint3d perScaleDefinitionPoint(const KvDbDimensionObjectContextData* context) const;
  void putPerScaleDefinitionPoint(KvDbDimensionObjectContextData* context,
                                  const KvGePoint3d& point);

  // The style reference and the DSTYLE override list as leaders and frames audit theirs; then
  // block rotation, oblique angle and text rotation beyond 1e10 in magnitude are errors, set to
  // 0 when fixing.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // The effective text style must open as a text style record; the errors found (0 or 1).
  int32_t auditTextStyle(KvDbObject* self, KvAuditInfo& info);
  // A dimension that lacks its block is an error, repaired by a rebuild when fixing, where its
  // class has the recompute extension; it counts its own findings and fixes.
  void auditBlock(KvDbObject* self, KvAuditInfo& info);
  // Release 2010 and older cannot show the strike-through codes "\K"/"\k" of the text: the
  // stripped text is written and the full one kept in the round-trip record.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // Restores a stripped text when the older version left it unedited.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // Round-trip records of what files of AC1500 to R2004 cannot hold, each one "ACAD_DSTYLE_..."
  // application with one (1070 marker, value) pair. A writer writes nothing when the dimension
  // has the value of its style (it always writes when the style does not open) or has no
  // database. A reader applies the value when the record's first pair carries its marker and a
  // value of its kind, then removes the record whatever it held; a linetype the drawing refuses
  // leaves its record in place, so the next save writes it again.
  void writeArcLengthSymbolXData(KvDbDimension* self);
  void readArcLengthSymbolXData(KvDbDimension* self);
  void writeJogAngleXData(KvDbDimension* self);
  void readJogAngleXData(KvDbDimension* self);
  // DIMTFILL (376) and, for a fill of colour 2, DIMTFILLCLR (377, a 24-byte chunk whose third
  // little-endian word is the packed colour).
  void writeTextFillXData(KvDbDimension* self);
  void readTextFillXData(KvDbDimension* self);
  void writeDimextEnabledXData(KvDbDimension* self);
  void readDimextEnabledXData(KvDbDimension* self);
  // Only while the fixed length is on.
  void writeDimextLengthXData(KvDbDimension* self);
  void readDimextLengthXData(KvDbDimension* self);
  void writeDimLinetypeXData(KvDbDimension* self);
  void readDimLinetypeXData(KvDbDimension* self);
  void writeDimExt1LinetypeXData(KvDbDimension* self);
  void readDimExt1LinetypeXData(KvDbDimension* self);
  void writeDimExt2LinetypeXData(KvDbDimension* self);
  void readDimExt2LinetypeXData(KvDbDimension* self);
  // The dimension's own flips (not a representation's), in two records: (385, 0) and (386,
  // flags), bit 0 the first arrow, bit 1 the second; nothing without a flip.
  void writeFlipArrowXData(KvDbDimension* self);
  void readFlipArrowXData(KvDbDimension* self);

  // Release 12 DXF: the field behind point group 13 to 16 (index 3 to 6) of the kind; null for
  // a group the kind does not take.
  virtual KvGePoint3d* r12Point(int32_t) { return nullptr; }
  // A value group of the kind (40, 50, 52); false for a group the kind does not take.
  virtual bool readR12KindValue(KvDbDxfFiler&, int32_t) { return false; }
  // Runs after the last group (the 2-line angular arc point goes to world coordinates).
  virtual void finishR12Read() {}
  // The leader length of the kinds that have one.
  virtual void takeR12LeaderLength(double) {}
  // The values the read could not give the kind, made when the first one comes.
  KvDbR12DimensionValues& heldR12Values();

  // Any change of the dimension (every setter goes through the modified mark) makes its block
  // stale again, as does closing.
  void setModified(bool modified) override {
    KvDbEntityImpl::setModified(modified);
    blockCurrent_ = false;
  }
  // The block to draw the dimension (or a representation) with; when there is none and
  // recomputeWhenMissing is set, a dimension open for write is rebuilt first. Null when there is
  // still none.
  KvSmartPtr<KvDbBlockTableRecord> ensureDrawingBlock(
      KvDbDimension* self, bool recomputeWhenMissing,
      const KvDbDimensionObjectContextData* representation);
  // The rebuild behind KvDbDimension::recomputeDimBlock, which refuses constraint dimensions
  // before it gets here: callers that must give a dimension a block whatever its layer call
  // this one.
  void recomputeDimBlock(KvDbDimension* self, bool force);
  // A dimension of a drawing whose block id is null, erased or names no block record: other
  // readers drop such a dimension (a DXF one writes no block name), in every version.
  bool lacksBlock() const;
  // Gives a dimension that lacks its block one built from its geometry, with forcing; constraint
  // dimensions too, since a file needs the block whatever draws the dimension here. The
  // dimension must be open for write. True when it has a block afterwards (false without the
  // recompute module, or when the rebuild failed and said why).
  bool rebuildMissingBlock(KvDbDimension* self);
  // A 2-line or 3-point angular dimension of a Release 14 or older DWG file took its decimals
  // from DIMDEC and its zero suppression from DIMZIN: without overrides of their own, DIMADEC
  // and DIMAZIN are set from those.
  void takeAngularDecimals(KvDbDimension* self);
  // Text read from a DWG file before Release 2007 holds the drawing's code page: it becomes
  // Unicode by the fonts of the text style the dimension draws with (the drawing's first one when
  // DIMTXSTY names none). An empty text, or one whose style cannot be had, stays as it is.
  void convertTextForLoad(KvDbDimension* self);
  // The text as a file before Release 2007 holds it: each segment in the code page of its font
  // (a null DIMTXSTY stands for the drawing's first text style). The text as it is, and
  // converted (when given) false, when there is no style to go by or when those code pages
  // would not read back as the same text (convertTextForLoad).
  KvString textForOldVersions(const KvDbDimension& self, bool* converted = nullptr) const;
  // The text group of a DXF file: for a file before Release 2007 the text of textForOldVersions
  // as the characters that the filer, which encodes in the drawing's code page, writes back to
  // exactly its bytes; otherwise, and where no such characters exist, the stored text.
  KvString textForDxf(const KvDbDimension& self, const KvDbDxfFiler& filer) const;
  // A new dimension's in-memory block goes into the drawing's block table as its block.
  void adoptInMemoryBlock();
  // The placement that the default annotation-scale representation holds: text position (plane
  // x, y; the elevation stays), text rotation, user text position and arrowhead flips.
  // The kinds also take the points they keep per scale.
  virtual void copyFromContextData(const KvDbDimensionObjectContextData& context);
  // A representation given to the dimension: its block (when it has one of its own) and what
  // copyFromContextData takes.
  void applyContextData(KvDbObject* self, KvDbObjectContextData* data) override;

  // The DXF flags of group 70: 32 block exclusive, 64 ordinate along x, 128 user text position,
  // plus the type number.
  int16_t dxfFlags() const;
  // The world point of the block insertion (x, y in the plane, z of the text position).
  KvGePoint3d blockInsertionWorldPoint() const;

  KvDbObjectId blockId_;
  KvGePoint3d definitionPoint_;
  KvGePoint2d blockInsertionPoint_;
  KvString dimensionText_;
  double horizontalRotation_ = 0.0;
  double textRotation_ = 0.0;
  KvGeVector3d normal_{0.0, 0.0, 1.0};
  KvGeScale3d blockScale_{1.0, 1.0, 1.0};
  double blockRotation_ = 0.0;
  double measurement_ = -1.0;
  int32_t lineSpacingStyle_ = 1;
  double lineSpacingFactor_ = 1.0;
  int32_t attachmentPoint_ = 5;
  double obliqueAngle_ = 0.0;
  bool userTextPosition_ = false;
  bool blockExclusive_ = true;
  // Bit 6 of the DWG flag byte, written back unchanged.
  bool dwgFlagBit6_ = false;
  bool ordinateXType_ = false;
  bool flipArrow1_ = false;
  bool flipArrow2_ = false;
  // The text size a copy came with, answered until it has a block to measure; no width its
  // next text is held to.
  double textWidth_ = 0.0;
  double textHeight_ = 0.0;
  // x, y in the plane of the normal; z is the elevation of the dimension.
  KvGePoint3d textPosition_;
  uint8_t dimVersion_ = 0;
  // Only after a Release 12 read that met values of another kind.
  std::unique_ptr<KvDbR12DimensionValues> r12Held_;
  // The block of a dimension that is not (yet) in a database.
  KvSmartPtr<KvDbObject> inMemoryBlock_;
  // Rebuilt in this opening and not changed since: closing or asking for the extents need not
  // rebuild it again. Not filed.
  bool blockCurrent_ = false;
};

// The plane-to-world matrix of a normal; the identity for the world z axis.
KvGeMatrix3d kvdbDimPlaneToWorld(const KvGeVector3d& normal);
KvGeMatrix3d kvdbDimWorldToPlane(const KvGeVector3d& normal);

// The Release 12 DIMENSION record, one flat list of groups, read into the dimension: base groups,
// the kind's points and values, elevation and normal; a dimension left without style takes the
// first style of the drawing.
KvResult kvdbReadR12Dimension(KvDbDimension& dimension, KvDbDxfFiler& filer);
// Copies into the target's data, value by value, what every dimension shares (the text is
// shared, not duplicated), then the entity's common properties; the source's held Release 12
// values are handed over (the source keeps none). Both must be open, the target for write.
void kvdbR12CopyDimensionData(KvDbDimension* target, KvDbDimension* source);
// Adds the dimension to the persistent reactors of the style (follow) or takes it out of them,
// so that it rebuilds its block when the style's variables change. Only a dimension style record
// is followed; a style that does not open for write is left as it is.
void kvdbDimensionFollowStyle(KvDbObjectId dimension, KvDbObjectId style, bool follow);
// The fit variables a representation holds values of its own for (its override bits) become
// overrides of the dimension, so that the dimension answers them as the representation does once
// that representation is the dimension's. Checked as the setters check them.
void kvdbTakeFitOverridesOfScale(KvDbObject& dimension,
                                 const KvDbDimensionObjectContextData& context);
// The representation of the annotation scale in effect; null without one. One of another class
// raises KvError_NotThatKindOfClass.
KvSmartPtr<KvDbDimensionObjectContextData> kvdbDimensionScaleContext(
    const KvDbDimension& dimension);
// The first record of the drawing's dimension style table; null without one.
KvDbObjectId kvdbFirstDimStyleId(KvDbDatabase* database);

#endif  // KV_DB_DIMENSION_IMPL_H

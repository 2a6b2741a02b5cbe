// The MTEXT entity: a block of formatted text (contents with inline format codes) placed at an
// insertion point in a plane, wrapped in a reference rectangle, optionally in columns, over a
// background fill and inside a frame. The contents, columns and the stored layout sizes travel
// exactly as read; drawing and explode lay the text out (KvMTextLayout.h) each time.
#ifndef KV_DB_MTEXT_H
#define KV_DB_MTEXT_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvCmColor;
class KvDbMTextImpl;
struct MTextFragmentInfo;
class KvGeExtents3d;
class KvGeMatrix3d;
class KvGePlane;

class KvDbMText : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbMText)

  // 1 top left .. 9 bottom right, row by row.
  enum AttachmentPoint : int32_t {
    kTopLeft = 1,
    kTopCenter,
    kTopRight,
    kMiddleLeft,
    kMiddleCenter,
    kMiddleRight,
    kBottomLeft,
    kBottomCenter,
    kBottomRight
  };
  // 1 and 2 lay out horizontally, 3 and 4 vertically, 5 by the text style.
  enum FlowDirection : int32_t { kLtoR = 1, kRtoL = 2, kTtoB = 3, kBtoT = 4, kByStyle = 5 };
  enum ColumnType : int32_t { kNoColumns = 0, kStaticColumns = 1, kDynamicColumns = 2 };

  KvDbMText();

  KvDbMTextImpl* mtextImpl() const;

  KvGePoint3d fetchLocation() const;
  void putLocation(const KvGePoint3d& location);
  KvGeVector3d fetchDirection() const;
  // The unit copy of the vector; a zero vector raises eInvalidInput.
  void putDirection(const KvGeVector3d& direction);
  // The angle of the direction in the plane of the normal, in [0, 2 pi) (values in (-1e-10, 0)
  // are left as they are).
  double fetchRotation() const;
  void putRotation(double angle);
  KvGeVector3d fetchNormal() const;
  // eInvalidInput for a vector of length up to 1e-10; stores the unit vector.
  void putNormal(const KvGeVector3d& normal);
  double fetchTextHeight() const;
  // eInvalidInput for a height up to 0.
  void putTextHeight(double height);
  // With columns the total of the column widths and gutters, else the reference width.
  double fetchWidth() const;
  // Values up to 1e-10 become 0; an MText with columns keeps its width.
  void putWidth(double width);
  double fetchDefinedHeight() const;
  void putDefinedHeight(double height);
  int32_t fetchAttachment() const;
  // eInvalidInput outside 1..9.
  void putAttachment(int32_t attachment);
  // 0 left, 1 centre, 2 right; the setter moves the attachment within its row and raises
  // eNotApplicable for any other value.
  int32_t fetchHorizontalMode() const;
  void putHorizontalMode(int32_t mode);
  // 3 top, 2 middle, 1 bottom.
  int32_t fetchVerticalMode() const;
  int32_t fetchFlowDirection() const;
  // Only 1, 3 and 5; others raise eInvalidInput.
  void putFlowDirection(int32_t direction);
  // The cell-text mark: a table sets it on the MText it makes for a cell, so that the text lays
  // out as one in a table's block (over-long words broken between characters) while it is
  // measured, before any block holds it. Without the mark the layout asks the block that holds
  // the MText, and keeps the answer once it is true.
  bool isCellText() const;
  void markAsCellText();
  KvString fetchContents() const;
  // The contents without format codes (a field's code text when the MText holds one): breaks
  // as CR LF, tabs as TAB, stacks as upper "/" lower.
  KvString fetchText() const;
  // Stores the text with its "\U+" and "\M+" escapes decoded.
  void putContents(const KvString& contents);
  int32_t fetchLineSpacingStyle() const;
  // 1 at least, 2 exactly; others raise eInvalidInput.
  void putLineSpacingStyle(int32_t style);
  double fetchLineSpacingFactor() const;
  // eInvalidInput outside [0.25, 4].
  void putLineSpacingFactor(double factor);
  KvDbObjectId fetchTextStyle() const;
  void putTextStyle(KvDbObjectId style);
  // The sizes of the text as it lays out now (the values a file stored stay in the data that
  // is written).
  double fetchActualWidth() const;
  double fetchActualHeight() const;
  // How far the last line reaches below its baseline, after a layout of the entity's own data.
  double fetchBottomDepth() const;

  int32_t fetchColumnType() const;
  // Type 0 gives the MText its former total width as reference width.
  void putColumnType(int32_t type);
  void putDynamicColumns(double columnWidth, double gutter, bool autoHeight);
  // The count must lie in 1..100.
  void putStaticColumns(double columnWidth, double gutter, int16_t count);
  // eInvalidInput outside 1..100, eNotApplicable without columns; new manual heights are 0.
  void putColumnCount(int32_t count);
  // eNotApplicable without columns.
  void putColumnFlowReversed(bool reversed);
  // The manual height of one dynamic column: eInvalidInput for a negative height,
  // eNotApplicable unless the columns are dynamic of manual height. The column count becomes
  // the number of columns the text then fills; an index past the heights changes nothing.
  void putDynamicColumnHeight(int32_t index, double height);

  bool fetchBackgroundFill() const;
  // On with a colour of method none also turns on the drawing's background colour and sets the
  // colour to RGB 200, 200, 200; off clears only the fill bit.
  void putBackgroundFill(bool on);
  KvCmColor fetchBackgroundFillColor() const;
  // A colour of method none fills with the drawing's background colour.
  void putBackgroundFillColor(const KvCmColor& color);
  bool fetchUseBackgroundColor() const;
  void putUseBackgroundColor(bool use);
  double fetchBackgroundScaleFactor() const;
  // Accepted: 1 <= f <= 5 and the fixed-margin values -1.1, -1.25, -2.2 and -2.5 (within
  // 1e-10); anything else raises eInvalidInput.
  void putBackgroundScaleFactor(double factor);
  uint32_t fetchBackgroundTransparency() const;
  void putBackgroundTransparency(uint32_t transparency);

  // The plane through the location spanned by the direction and normal x direction.
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }
  // The arbitrary-axis matrix of the normal, without translation.
  KvGeMatrix3d ecsMatrix() const;
  // Mirroring keeps the text readable unless the drawing's MIRRTEXT is on.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // eExplodeBeforeTransform unless the matrix is uniformly orthogonal.
  KvResult copyTransformedBy(const KvGeMatrix3d& matrix, KvSmartPtr<KvDbEntity>& copy) const;
  KvResult copyTransformed(const KvGeMatrix3d& matrix,
                           KvSmartPtr<KvDbEntity>& copy) const override {
    return copyTransformedBy(matrix, copy);
  }

  // TEXTSTYLE for a null style, TEXTSIZE for a height not above 0, ByLayer for a colour of
  // method none (the colour a new MText has).
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;
  // A new MText closed outside a load takes TEXTSTYLE when it has no style; a changed one drops
  // its simplified contents and shows the value text of its "TEXT" field.
  void beforeClose() override;
  // A text field with children stored here is evaluated and the contents become its value
  // text; the null id when the evaluation left the field unloadable. eInvalidInput (raised) for
  // a null field.
  KvDbObjectId putField(const KvString& key, KvDbObject* field) override;
  KvResult removeField(KvDbObjectId fieldId) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // The groups that follow the "AcDbMText" marker. An MText embedded in another record (a
  // multiline attribute's) goes without its own embedded column object.
  void writeDxfMTextGroups(KvDbDxfFiler& filer, bool embedded) const;
  KvResult readDxfMTextGroups(KvDbDxfFiler& filer, bool embedded);
  // Release 12 has no MTEXT: the record is left out and the host is told (see the .cpp).
  void writeDxf(KvDbDxfFiler& filer) const override;

  // An entity's drawable flags with 0x10000, the mark of multiline text.
  uint32_t applyTraitsDefault(KvGiDrawableTraits* traits) const override;

  // Lays the contents out and draws the frame, then each fragment as text with its underline,
  // overline and strike-through lines; an explode draw (kind 5) keeps underline and overline
  // in the text's style and sends no fill. Empty contents declare the extents of the
  // reference width by one text height, placed by the attachment.
  // An annotative MText (one with representations per scale) waits for the viewport pass,
  // except in passes that only measure or explode.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // Laid out for one viewport as the representation of its annotation scale says, never into
  // the layout cache.
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
  // One TEXT entity per laid-out fragment with text and a polyline per frame box, in text
  // styles of the drawing ("MtXpl_" styles made where none matches).
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // The box around the four corners of the reference box as laid out; eOk also for a
  // degenerate box.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;
  // The reference-box corners as laid out, in place: top left, top right, bottom left, bottom
  // right.
  void fetchBoxCorners(KvArray<KvGePoint3d>& corners) const;
  // The glyph box of the laid-out fragments widened by the gaps, in the same order (the
  // location and one text height by the attachment when there is no text).
  void fetchBoundingPoints(KvArray<KvGePoint3d>& points, double xGap = 0.0,
                           double yGap = 0.0) const;
  // A new attachment with the location moved so that the text stays where it is; eInvalidInput
  // outside 1..9, without any change.
  KvResult putAttachmentKeepingPosition(int32_t attachment);
  // Calls the function with each laid-out fragment, in layout order, until it answers 0. It takes
  // no drawing: the fragments come from the layout cache, which is always laid out in the MText's
  // own database, so that no caller's drawing context changes what every later reader gets.
  void explodeFragments(int (*function)(const MTextFragmentInfo& fragment, void* data),
                        void* data) const;
};

#endif  // KV_DB_MTEXT_H

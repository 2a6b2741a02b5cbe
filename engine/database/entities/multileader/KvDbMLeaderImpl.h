// The data of a multileader: the entity's own properties, the geometry record of one annotation
// scale (one is embedded in the entity; per-scale copies have the same layout), its leader roots
// and lines, and its content (a multiline text or a block reference). Shared by the entity's
// operations, its filing, its version conversion and its audit.
#ifndef KV_DB_MLEADER_IMPL_H
#define KV_DB_MLEADER_IMPL_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbEntityImpl.h"
#include "KvDbObjectId.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"
#include "KvString.h"

class KvDbAttribute;
class KvDbAttributeDefinition;
class KvDbBlockReference;
class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbMLeader;
class KvDbMLeaderImpl;
class KvDbMLeaderStyle;
class KvDbMText;
class KvDbObject;
class KvDbObjectContext;
class KvGeExtents3d;
class KvGiCommonDraw;
class KvGiGeometry;
class KvGiSubEntityTraits;

// A packed colour read from DXF: the methods a multileader can hold are taken, any other (and an
// index beyond the palette) becomes by layer.
void kvdbMLeaderColorFromDxf(KvCmColor& color, uint32_t packed);

// One gap cut into a leader line: the pairs cut the segment that starts at vertex segmentIndex.
struct MLeaderLineBreak {
  int32_t segmentIndex = 0;
  KvArray<KvGePoint3d> starts;
  KvArray<KvGePoint3d> ends;
};

// A line property applies only when its bit is set in overrideFlags; otherwise the entity's.
struct MLeaderLine {
  static constexpr uint32_t kLeaderTypeBit = 0x1;
  static constexpr uint32_t kColorBit = 0x2;
  static constexpr uint32_t kLinetypeBit = 0x4;
  static constexpr uint32_t kLineweightBit = 0x8;
  static constexpr uint32_t kArrowheadSizeBit = 0x10;
  static constexpr uint32_t kArrowheadBit = 0x20;

  // Working value of the layout; never filed.
  double workingValue = 0.0;
  KvArray<KvGePoint3d> vertices;
  KvArray<MLeaderLineBreak> breaks;
  int32_t lineIndex = 0;
  // The owning root's rootIndex; never filed.
  int32_t rootIndex = 0;
  int16_t leaderType = 1;
  KvCmColor color{KvCmEntityColor::kByBlock};
  KvDbObjectId linetypeId;
  int32_t lineweight = -2;
  double arrowheadSize = 0.0;
  KvDbObjectId arrowheadId;
  uint32_t overrideFlags = 0;
};

struct MLeaderRoot {
  bool connectionPointSet = false;
  bool doglegDirectionSet = false;
  // Where the dogleg meets the leader lines.
  KvGePoint3d connectionPoint;
  KvGeVector3d doglegDirection;
  // Equal lengths: the gaps cut into the dogleg, pair by pair.
  KvArray<KvGePoint3d> breakStarts;
  KvArray<KvGePoint3d> breakEnds;
  int32_t rootIndex = 0;
  double doglegLength = 0.0;
  KvArray<MLeaderLine> lines;
  int16_t attachmentDirection = 0;
};

struct MLeaderBlockAttribute {
  KvDbObjectId attributeDefinitionId;
  KvString text;
  // 1-based position of the definition among the block's attribute definitions, in block order.
  int16_t index = 0;
  double width = 0.0;
};

struct MLeaderArrowheadEntry {
  bool isDefault = false;
  KvDbObjectId arrowheadId;
};

// The content of a context; contentType is 1 for a block, 2 for a text.
class CMLContent {
 public:
  explicit CMLContent(int16_t kind) : contentType(kind) {}
  CMLContent(const CMLContent&) = delete;
  CMLContent& operator=(const CMLContent&) = delete;
  void copyBaseFrom(const CMLContent& other);
  virtual ~CMLContent() = default;
  // The whole copy; a content of the other kind copies the base fields only.
  virtual void copyFrom(const CMLContent& other) = 0;

  int16_t contentType;
  KvGePoint3d location;
  KvGeVector3d normal{0.0, 0.0, 1.0};
  double rotation = 0.0;
};

class MLContent_Block : public CMLContent {
 public:
  MLContent_Block() : CMLContent(1) {}
  void copyFrom(const CMLContent& other) override;

  KvDbObjectId blockRecordId;
  KvGeScale3d scale{1.0, 1.0, 1.0};
  KvCmColor color{KvCmEntityColor::kByBlock};
  // The block reference transform, sixteen doubles row by row in files.
  KvGeMatrix3d transform;
};

class MLContent_Text : public CMLContent {
 public:
  MLContent_Text() : CMLContent(2) {}
  void copyFrom(const CMLContent& other) override;

  // MText contents with formatting codes.
  KvString text;
  KvDbObjectId textStyleId;
  KvGeVector3d direction{1.0, 0.0, 0.0};
  double boundaryWidth = 0.0;
  double boundaryHeight = 0.0;
  double lineSpacingFactor = 1.0;
  int16_t lineSpacingStyle = 1;
  // Copied with the object, never filed.
  int16_t unfiledValue = 1;
  KvCmColor color{KvCmEntityColor::kByBlock};
  // The MText attachment point.
  int16_t alignment = 1;
  int16_t flowDirection = 5;
  // Copied with the object, never filed.
  uint8_t unfiledByte = 0;
  KvCmColor backgroundColor;
  double backgroundScaleFactor = 0.0;
  int32_t backgroundTransparency = 0x01000000;
  bool backgroundFillOn = false;
  bool backgroundMaskOn = false;
  int16_t columnType = 0;
  bool autoHeight = false;
  double columnWidth = 0.0;
  double columnGutter = 0.0;
  bool columnFlowReversed = false;
  KvArray<double> columnSizes;
  bool wordBreak = false;
  // Filed in DWG only.
  bool spareFlag = false;
};

// The geometry of a multileader for one annotation scale. Sizes are model sizes at contentScale.
// The per-scale context data objects hold one of these too, with the same filing.
class KvDbMLeaderAnnotContextImpl {
 public:
  KvDbMLeaderAnnotContextImpl();
  KvDbMLeaderAnnotContextImpl(const KvDbMLeaderAnnotContextImpl&) = delete;
  KvDbMLeaderAnnotContextImpl& operator=(const KvDbMLeaderAnnotContextImpl&) = delete;
  virtual ~KvDbMLeaderAnnotContextImpl();

  // A different kind, or none held, replaces the content: 1 block, 2 text, 0 and 3 none, any
  // other value none with kind 0. The same kind with a content keeps it. Returns the content.
  CMLContent* setContentType(int16_t kind);
  // A new content of the other's kind, copied whole; another kind leaves none.
  CMLContent* copyContentFrom(const CMLContent& other);
  // Everything but the scale; the other's content is copied, not shared.
  void copyFrom(const KvDbMLeaderAnnotContextImpl& other);
  // The content when both the context and the content are of the kind; else null.
  CMLContent* contentOfKind(int16_t kind) const;
  MLContent_Text* textContent() const;
  MLContent_Block* blockContent() const;
  // plane from planeOrigin and the two axes; a zero axis is made perpendicular to the other,
  // both zero give the world axes. The stored axes stay as they are.
  void rebuildPlane();
  // The line at a running position over the roots in order and their lines in order; null past
  // the end.
  MLeaderLine* leaderLineAt(int32_t position);
  void appendRoot(const MLeaderRoot& root);

  // --- layout (KvDbMLeaderLayout.cpp) -------------------------------------------------------
  // A leader line taken off its root, waiting for the root it belongs to now.
  struct MovedLine {
    MLeaderLine line;
    KvGeVector3d direction;
    KvGePoint3d connectionPoint;
  };
  // Takes the lines that end on the wrong side of P along X off their roots: those ending at or
  // behind P on a root whose dogleg runs against X go to behind, those ending ahead of P on a
  // root whose dogleg runs along X to ahead.
  void splitLinesBySide(const KvGeVector3d& X, const KvGePoint3d& P, KvArray<MLeaderLine>& behind,
                        KvArray<MLeaderLine>& ahead);
  // The lines join the first root whose dogleg runs against the vector, else a new root whose
  // dogleg is the vector negated.
  void attachLinesToOpposingRoot(KvDbMLeaderImpl& leader, const KvArray<MLeaderLine>& lines,
                                 const KvGeVector3d& vector);
  // Each line joins the first root of its direction, else a new root at its connection point.
  void attachLinesByDirection(KvDbMLeaderImpl& leader, const KvArray<MovedLine>& lines);
  // Roots without lines go; a lone root holding one line becomes root 0.
  void removeEmptyRoots();
  // Brings the context to a new annotation scale: the sizes follow the ratio, and for text the
  // first root keeps its place while the content moves (keepBlockPosition: block content is
  // laid out again about its last root). entity may be null: no layout runs then.
  void rescale(KvDbMLeaderImpl& leader, const KvDbMLeader* entity, double newScale,
               bool keepBlockPosition);

  // The context part of a DWG record.
  void readDwgFields(KvDbDwgFiler& filer);
  void writeDwgFields(KvDbDwgFiler& filer) const;
  // After a DWG of an older version was read back with its leader extension restored: a
  // per-scale context of a single-root text multileader takes the default context's leader
  // (scaled about the connection point), and an old single-line block content is put back on
  // its side of the dogleg. fromRoundTrip: the round-trip record opened with the extension
  // section.
  void upgradeAfterLoad(KvDbMLeaderImpl& leader, int32_t format, KvDb::DwgVersion version,
                        bool fromRoundTrip);
  // The DXF context block; standalone inside a per-scale record, without the "CONTEXT_DATA{"
  // and "}" markers.
  KvResult readDxfFields(KvDbDxfFiler& filer, bool standalone);
  void writeDxfFields(KvDbDxfFiler& filer, bool standalone) const;

  // Base part of a per-scale record: format version and default flag.
  int16_t version = 3;
  bool isDefault = false;

  KvArray<MLeaderRoot> leaderRoots;
  double contentScale = 1.0;
  KvGePoint3d contentBasePoint;
  double textHeight = 0.0;
  double arrowheadSize = 0.0;
  double landingGap = 0.0;
  int16_t textLeftAttachment = 0;
  int16_t textRightAttachment = 0;
  int16_t textAlignmentType = 0;
  int16_t blockConnectionType = 1;
  bool hasTextContent = false;
  bool hasBlockContent = false;
  // Never filed: built from the three fields below.
  KvGePlane plane;
  KvGePoint3d planeOrigin;
  KvGeVector3d planeXAxis;
  KvGeVector3d planeYAxis;
  bool planeNormalReversed = false;
  // Kind of the owned content: 0 none, 1 block, 2 text, 3 none.
  int16_t contentType = 0;
  int16_t textTopAttachment = 9;
  int16_t textBottomAttachment = 9;
  std::unique_ptr<CMLContent> content;
};

class KvDbMLeaderImpl : public KvDbEntityImpl {
 public:
  // Bits of overrideFlags: entity values that win over the style's.
  enum OverrideBit : uint32_t {
    kLeaderTypeOverride = 0x1,
    kLeaderColorOverride = 0x2,
    kLeaderLinetypeOverride = 0x4,
    kLeaderLineweightOverride = 0x8,
    kLandingEnabledOverride = 0x10,
    kLandingGapOverride = 0x20,
    kDoglegEnabledOverride = 0x40,
    kDoglegLengthOverride = 0x80,
    kArrowheadOverride = 0x100,
    kArrowheadSizeOverride = 0x200,
    kContentTypeOverride = 0x400,
    kTextStyleOverride = 0x800,
    kTextLeftAttachmentOverride = 0x1000,
    kTextAngleTypeOverride = 0x2000,
    kTextAlignmentOverride = 0x4000,
    kTextColorOverride = 0x8000,
    kTextHeightOverride = 0x10000,
    kTextFrameOverride = 0x20000,
    kDefaultTextOverride = 0x40000,
    kBlockOverride = 0x80000,
    kBlockColorOverride = 0x100000,
    kBlockScaleOverride = 0x200000,
    kBlockRotationOverride = 0x400000,
    kBlockConnectionOverride = 0x800000,
    kScaleOverride = 0x1000000,
    kTextRightAttachmentOverride = 0x2000000,
    kLayoutOverride = 0x4000000,
    kTextDirectionOverride = 0x8000000,
    kTextTopAttachmentOverride = 0x10000000,
    kTextBottomAttachmentOverride = 0x20000000,
    kExtendedToTextOverride = 0x40000000,
  };

  KvDbMLeaderImpl();
  ~KvDbMLeaderImpl() override;

  static KvDbMLeaderImpl* of(const KvDbMLeader* leader);

  // The context an operation works on: the embedded one unless the multileader is annotative
  // and a per-scale representation answers for the current scale.
  KvDbMLeaderAnnotContextImpl& contextInUse();
  bool isAnnotative() const override { return annotationScaleEnabled; }

  // The record after the common entity fields.
  void readDwgFields(KvDbMLeader& self, KvDbDwgFiler& filer);
  void writeDwgFields(const KvDbMLeader& self, KvDbDwgFiler& filer) const;
  // The DXF groups after the subclass marker; the context read or written is the given one.
  KvResult readDxfFields(KvDbDxfFiler& filer, KvDbMLeaderAnnotContextImpl& context);
  void writeDxfFields(KvDbDxfFiler& filer, const KvDbMLeaderAnnotContextImpl& context) const;
  // A bag filer of an annotative multileader files the representation of the current scale
  // when that is not the default one; every other filer the embedded context. strict: a
  // representation of another class raises KvError_NotThatKindOfClass instead of being passed
  // over.
  KvDbMLeaderAnnotContextImpl& bagFilerContext(const KvDbDxfFiler& filer, bool strict);

  // Binds blockAttributes to the embedded block content's attribute definitions by index;
  // records whose index finds none are removed.
  void resolveBlockAttributeIds();
  // One record per attribute definition of the block, in block order, with its default text.
  void rebuildBlockAttributes(KvDbObjectId blockRecordId);

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // Save-side rewrite of a vertically attached context so that an older reader shows it as a
  // horizontal one; the load side puts it back.
  void convertVerticalContextForSave(KvDbMLeaderAnnotContextImpl& context);
  void restoreVerticalContextAfterLoad(KvDbMLeaderAnnotContextImpl& context);
  // Brings the embedded context and the current scale's representation into agreement.
  void syncDefaultContext(KvDbObject* object, bool forced);

  // Content as entities in no database, or null. The style may be null.
  KvSmartPtr<KvDbBlockReference> blockContentReference(const KvDbMLeaderAnnotContextImpl& context,
                                                       const KvDbMLeaderStyle* style) const;
  // One attribute per blockAttributes entry, in order, filled from its definition under the
  // reference's placement and given the entry's text. referenceWasByBlock: the reference took
  // the drawing colour, so the attributes take the multileader's layer. A definition id of
  // another class raises eNotThatKindOfClass when strict (else it is passed over, as the
  // drawing does); one that does not open is passed over.
  // With the context drawn (null for a picked part) an attribute is placed as the drawing
  // places it: an annotative definition's height is its paper height (times its default
  // annotation scale), a multiline attribute is placed as one line and made multiline again when
  // its text breaks into paragraphs, and outside an explode the block's matrix is taken within
  // the context's plane, so that MIRRTEXT reads it in that plane.
  void appendBlockAttributes(const KvDbMLeader* leader, KvDbBlockReference& reference,
                             bool referenceWasByBlock, bool strict,
                             const KvDbMLeaderAnnotContextImpl* drawn = nullptr,
                             bool exploding = false) const;
  // A matrix whose upper-left block is a half turn at the scale (minus the scale times the
  // identity, within 1e-10).
  static bool isHalfTurn(double scale, const KvGeMatrix3d& matrix);
  // Mirrored in x and y, with the left and right, and the top and bottom, alignments exchanged.
  static void flipAttributeText(KvDbAttribute& attribute);
  // An attribute of a half-turned block placed to read upright, on the box the turned attribute
  // covers; false when the placement failed.
  static bool placeUpright(KvDbAttribute& attribute, const KvGeMatrix3d& inPlane,
                           const KvGeMatrix3d& toWorld, const KvGePlane& plane, KvDbDatabase* db,
                           bool wasMultiline, bool annotative);
  // The default annotation scale of an annotative attribute definition (1 without one); 0 for
  // a definition that is not annotative.
  static double annotativeDefinitionScale(const KvDbAttributeDefinition* definition);
  // The direction horizontal multileader text reads along: the x direction of the UCS the
  // drawing's header holds; the world x axis without a database or for a header value of no
  // length.
  static KvGeVector3d headerXDirection(const KvDbDatabase* database);
  KvSmartPtr<KvDbMText> mtextContentEntity(const KvDbMLeader* leader,
                                           const KvDbMLeaderAnnotContextImpl& context,
                                           bool underlineAdded) const;
  // The source's field "TEXT" becomes the target's (a copy, so that the source keeps its own).
  static void transferTextField(const KvDbObject* source, KvDbObject* target, bool copy);
  // A style in no database: the database's current multileader style with every overridden
  // property replaced by this multileader's value.
  KvSmartPtr<KvDbMLeaderStyle> buildSubstituteStyle(const KvDbMLeader* leader);

  // --- drawing ------------------------------------------------------------------------------
  // The content, frame, leader lines, arrowheads and landings of the context to draw.
  // chosen, when given, is the record to draw (the one of a viewport's scale).
  void drawMLeader(const KvDbMLeader* leader, KvGiCommonDraw& draw, KvGiGeometry& geometry,
                   const KvDbMLeaderAnnotContextImpl* chosen = nullptr);
  // The embedded context, or for an annotative multileader the one of the current annotation
  // scale of the drawing the draw belongs to (its context's database, else the multileader's);
  // null, and nothing drawn, when that drawing has no current annotation scale.
  const KvDbMLeaderAnnotContextImpl* contextForDraw(const KvDbMLeader* leader,
                                                    const KvGiCommonDraw& draw);
  // The true colour a leader line draws in (the entity's leader colour without a line); what
  // follows the layer, the block or nothing draws in the drawing colour.
  KvCmEntityColor leaderLineColor(const KvDbMLeader* leader, const MLeaderLine* line,
                                  const KvCmEntityColor& drawColor,
                                  const KvDbMLeaderStyle* style) const;
  // Draws the arrowhead at the first vertex and, unless the arrowhead is one that keeps the line
  // whole, moves that vertex back by the size. Nothing for a zero size, fewer than two vertices
  // or a first segment shorter than twice the size.
  void drawArrowhead(const KvDbMLeader* leader, const KvDbMLeaderAnnotContextImpl& context,
                     KvGiGeometry& geometry, KvGiSubEntityTraits& traits, double size,
                     KvArray<KvGePoint3d>& vertices, KvDbObjectId arrowhead,
                     int32_t lineIndex) const;
  // The arrowhead block of a line as files up to Release 2007 record it per line.
  static KvDbObjectId arrowheadBlockFor(const KvArray<MLeaderArrowheadEntry>& legacy,
                                        KvDbObjectId arrowhead, int32_t lineIndex);
  // Drops consecutive coincident vertices; true when there were none.
  static bool removeDuplicateVertices(KvArray<KvGePoint3d>& vertices);
  static void drawBrokenLeaderLine(const KvArray<KvGePoint3d>& vertices,
                                   const KvArray<MLeaderLineBreak>& breaks, KvGiGeometry& geometry,
                                   const KvGeVector3d& normal);
  // Whether the root's landing is drawn from its connection point (else its lines run on to
  // the dogleg's end).
  // Where the line meets its landing: the connection point (moved along the dogleg when the
  // landing is not drawn and the text is horizontal) for a set point or a line without
  // vertices, else the line's last vertex.
  KvGePoint3d connectionEndOf(const KvDbMLeaderAnnotContextImpl& context, const MLeaderRoot& root,
                              const MLeaderLine& line) const;
  // The two ends of the content along its landing direction, both the plane origin to start.
  void contentSpan(const KvDbMLeader* leader, const KvDbMLeaderAnnotContextImpl& context,
                   KvGePoint3d& first, KvGePoint3d& second) const;
  bool isLandingDrawn(const MLeaderRoot& root, const MLeaderLine* lastLine,
                      const KvDbMLeaderAnnotContextImpl& context) const;
  // The underlines, overlines and box sides that tie unframed text to its leaders (marker
  // 15002), in the traits' colour.
  void drawTextAttachmentLines(const KvDbMLeader* leader, KvGiGeometry& geometry,
                               KvGiCommonDraw& draw, const KvDbMText* mtext,
                               const KvDbMLeaderAnnotContextImpl& context,
                               const MLContent_Text& text, const KvDbMLeaderStyle* style) const;
  // Sides: bit 0 left, 1 top, 2 right, 3 bottom; the box grown by the gap.
  static void drawTextFrame(KvGiGeometry& geometry, int32_t sides, double gap,
                            const KvDbMText* mtext);
  // The laid-out widths of the MText's first and last line (lines of no width are passed over);
  // false when it has no line of width.
  static bool textLineWidths(const KvDbMText* mtext, double& first, double& last);
  // A length across the text box corners (top left, top right, bottom right, bottom left): down
  // from the first to the third corner (third) or the second, read in y when the plane's x axis
  // runs along y and kind is not 3, else in x. Fewer corners than that raise eInvalidIndex.
  static double textBoxExtent(const KvArray<KvGePoint3d>& corners,
                              const KvDbMLeaderAnnotContextImpl& context, bool third,
                              int32_t kind);
  // How far a landing reaches past its dogleg to meet the text's shorter first or last line
  // when the leader is extended to the text; 0 for every other landing.
  double landingExtension(const KvDbMLeaderAnnotContextImpl& context, const MLeaderRoot& root,
                          const KvDbMText* mtext) const;

  // --- layout (KvDbMLeaderLayout.cpp) -------------------------------------------------------
  // Bits of layoutFlags and of the flag word of updateLeaderLayout.
  static constexpr uint32_t kLayoutStretching = 0x1;
  static constexpr uint32_t kLayoutKeepGrouping = 0x2;
  static constexpr uint32_t kLayoutChanged = 0x4;
  static constexpr uint32_t kLayoutFrameCorners = 0x8;
  static constexpr uint32_t kLayoutReattachText = 0x10;
  static constexpr uint32_t kLayoutSkip = 0x1000;

  // Makes the context consistent again after an edit: lines regrouped by the side of the
  // content they end on, doglegs turned, connection points and the content placed. Returns
  // whether a line had ended on the wrong side. leader may be null (no field, no database).
  bool updateLeaderLayout(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& context,
                          uint32_t flags);
  // Whether some line ends on the wrong side of the content; unless checkOnly, moves such lines
  // (or the lone root) to the other side, switching the text's alignment where it may.
  bool correctLeaderSides(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& context,
                          bool checkOnly);
  // The content's centre and the axis along which its sides are told apart (for text also its
  // frame); false when there is nothing to test against.
  struct ContentReference {
    KvGePoint3d centre;
    KvGeVector3d axis;
    KvArray<KvGePoint3d> frame;
    KvSmartPtr<KvDbMText> mtext;
    KvSmartPtr<KvDbBlockReference> block;
  };
  bool collectContentReference(const KvDbMLeader* leader, const KvDbMLeaderAnnotContextImpl& context,
                               ContentReference& reference) const;
  // updateBase: the content base point where the outward ray leaves the block; updateRoots:
  // every root's connection point where its reversed dogleg leaves the block.
  void layoutBlockContent(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& context,
                          KvDbBlockReference* reference, bool updateBase, bool updateRoots);
  // Hangs the content on the point so that its dogleg runs along d to it; root, when given,
  // decides the attachment type of text.
  void placeContentAtConnection(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& context,
                                const KvGePoint3d& point, const KvGeVector3d& d,
                                const MLeaderRoot* root);
  // The text follows the attachment of its sizes while the first root keeps its point.
  void reattachText(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& context);
  void keepFirstRootAfterLayout(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& context,
                                const KvGeVector3d& baseOffset);
  // A new root with the smallest unused index, at the plane origin along the plane's x axis.
  MLeaderRoot& addLeaderRoot(KvDbMLeaderAnnotContextImpl& context, int32_t& index);
  // The attachment type of the side of the content the root meets; right (when asked) says the
  // root takes the right attachment.
  int16_t rootAttachmentType(const KvDbMLeaderAnnotContextImpl& context, const MLeaderRoot& root,
                             const KvDbMText* mtext, bool* right) const;
  bool isUnderlineAttachment(const KvDbMLeaderAnnotContextImpl& context, int16_t type,
                             bool rightSideRoot) const;
  // The deferred update of a close: layoutFlags on every context the multileader keeps.
  void updateOnClose(const KvDbMLeader* leader);
  // The embedded context, then for an annotative multileader each per-scale one.
  KvArray<KvDbMLeaderAnnotContextImpl*> allContexts();

  // --- style (KvDbMLeaderStyleApply.cpp) ---------------------------------------------------
  // Copies the style's values into every property whose override bit is clear; keepAnnotative
  // leaves the annotative switch alone; a non-null relayout lays the contexts out again with
  // their first roots kept. A style id of another class raises eNotThatKindOfClass.
  void applyStyle(const KvDbMLeader* leader, bool keepAnnotative, KvDbObjectId relayout);
  // The alignment of the given context (of every context when null); the text keeps its place.
  void applyTextAlignmentType(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl* context,
                              int16_t type);
  // Fills the context's text content from the MText (null: removes the content of a text
  // multileader with a text style); reference, when given, is the context whose sizes the
  // MText's height is measured in. eNullObjectId (raised) when no text content can be made.
  // Whether a text placed from an MText meets its leader at half its underline: never for
  // annotative or turned text; always with the left attachment not overridden, with other than
  // one root, or with that root's dogleg against the plane's x axis; else not for the left
  // attachments 4, 5 and 8.
  bool halvesUnderline(const KvDbMLeaderAnnotContextImpl& context) const;
  // The base offset of a text on one root corrected for what its underline does: a root on the
  // text's right with attachment 6 takes the first paragraph's underline, and horizontal text on
  // a leader along it attached at 5 or 8 its whole underline. old is the text before the change.
  void correctBaseOffset(const KvDbMLeaderAnnotContextImpl& context, KvGeVector3d& offset,
                         int16_t type, const KvDbMText* now, const KvDbMText* old,
                         const KvString& oldContents, bool created) const;
  void putTextFromMText(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& context,
                        const KvDbMText* mtext, const KvDbMLeaderAnnotContextImpl* reference);
  // The overall scale a new multileader takes from the drawing (MLEADERSCALE, 0 meaning the
  // scale annotations are shown at); the record in use follows unless it is an annotative
  // resident one's.
  void applyDatabaseScale(const KvDbMLeader* leader, KvDbDatabase* database);
  // Turns the text of a single one-line leader with its last segment as the text angle type
  // says; false when it did nothing.
  bool applyTextAngle(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& context,
                      int16_t previousTextAngleType);

  // --- annotative (KvDbMLeaderAnnotative.cpp) ------------------------------------------------
  // The text of the scale's record re-attached to its first leader at that record's sizes.
  void reattachTextForScale(const KvDbMLeader* leader, const KvDbObjectContext* scale);

  // --- scale (KvDbMLeaderLayout.cpp) --------------------------------------------------------
  // eInvalidInput below 1e-10, eInvalidContext for an annotative multileader; otherwise the
  // dogleg follows and the context in use is rescaled.
  KvResult putScaleFactor(const KvDbMLeader* leader, double scale);

  // --- extents ------------------------------------------------------------------------------
  // The content's box (empty when there is nothing to measure); eNotApplicable for block content
  // that the context lacks.
  KvResult contentExtents(const KvDbMLeader* leader, const KvDbMLeaderAnnotContextImpl& context,
                          KvGeExtents3d& box) const;
  // The lines from their start on the dogleg, with the arrowheads when asked.
  void leaderExtents(const KvDbMLeaderAnnotContextImpl& context, KvGeExtents3d& box,
                     bool arrowheads) const;
  void addArrowheadExtents(const KvDbMLeaderAnnotContextImpl& context,
                           const KvArray<KvGePoint3d>& points, int32_t lineIndex,
                           KvGeExtents3d& box) const;
  // The box of the block content's reference as drawn, under no further transform; the box of
  // its position when the block draws nothing; empty for a block that gives no reference.
  KvGeExtents3d blockContentExtents(const KvDbMLeaderAnnotContextImpl& context) const;
  // Where the content sits: the block's centre, the middle of the text's first line width, else
  // the first root's dogleg. False without content and without roots.
  bool contentReferencePoint(const KvDbMLeader* leader, const KvDbMLeaderAnnotContextImpl& context,
                             KvGePoint3d& point) const;

  KvDbMLeaderAnnotContextImpl contextData;
  KvArray<MLeaderBlockAttribute> blockAttributes;
  KvArray<MLeaderArrowheadEntry> legacyArrowheads;
  int16_t contentType = 0;
  uint32_t overrideFlags = 0;
  KvDbObjectId styleId;
  int16_t leaderType = 1;
  KvCmColor leaderColor{KvCmEntityColor::kByLayer};
  KvDbObjectId leaderLinetypeId;
  int32_t leaderLineweight = -2;
  bool doglegEnabled = true;
  bool landingEnabled = true;
  double doglegLength = 0.0;
  KvDbObjectId arrowheadId;
  double arrowheadSize = 4.0;
  KvDbObjectId textStyleId;
  int16_t textAngleType = 0;
  int16_t textAlignmentType = 0;
  KvCmColor textColor{KvCmEntityColor::kByLayer};
  bool textFrameEnabled = false;
  KvDbObjectId blockId;
  KvCmColor blockColor{KvCmEntityColor::kByLayer};
  KvGeScale3d blockScale{1.0, 1.0, 1.0};
  // Inverted by a mirroring transform; filed, read by no other operation.
  bool textDirectionNegative = false;
  double blockRotation = 0.0;
  int16_t blockConnectionType = 0;
  // Stored and filed only.
  int16_t textAlignInIpe = 0;
  bool annotationScaleEnabled = false;
  // Set after DWG reading when the embedded context holds the valid geometry.
  bool contextIsCurrent = false;
  int16_t textAttachmentPoint = 1;
  double scaleFactor = 1.0;
  int16_t textAttachmentDirection = 0;
  bool leaderExtendedToText = false;

  // Pending layout bits of the next deferred update; never filed.
  uint32_t layoutFlags = 0;
  // Set by reading a record, cleared by the close: geometry a filer restored is kept as it was
  // laid out when it was written.
  bool readSinceOpen = false;
  // The block rotation the substitute style reads.
  double substituteBlockRotation = 0.0;
};

#endif  // KV_DB_MLEADER_IMPL_H

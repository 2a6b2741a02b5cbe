// The multileader entity MULTILEADER ("AcDbMLeader"): a content (a multiline text or a block
// reference with attribute values) and leader roots whose leader lines end in arrowheads. Its
// look comes from a multileader style unless the entity overrides a property; its geometry is
// kept once per annotation scale. A class of the drawing's class list (from Release 2007).
#ifndef KV_DB_MLEADER_H
#define KV_DB_MLEADER_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbEntity.h"
#include "KvDbMLeaderRecomputePE.h"
#include "KvGeScale3d.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbMLeaderImpl;
class KvDbMText;
class KvGePlane;
struct MLeaderLineBreak;

// Getters need the multileader open for read, setters open for write.
class KvDbMLeader : public KvDbEntity {
 public:
  // "AcDbMLeader", DXF "MULTILEADER": a second registration raises eExtendedError, unregistering
  // without one eNotInitializedYet.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbMLeader> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbMLeader>::fromObject(object);
  }
  static KvSmartPtr<KvDbMLeader> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbMLeader>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbMLeader> createInstance();

  KvDbMLeader();
  ~KvDbMLeader() override;

  KvDbMLeaderImpl* mleaderImpl() const;

  // The kind of content of the context in use: its own kind, else the entity's when the context
  // lacks that content, else 0.
  int16_t fetchContentType() const;
  KvCmColor fetchBlockColor() const;
  KvGeScale3d fetchBlockScale() const;
  KvCmColor fetchLeaderColor() const;
  KvCmColor fetchTextColor() const;
  // A new MText (in no database) of the text content of the context in use, with the
  // multileader's field "TEXT" attached; null for block content or none.
  KvSmartPtr<KvDbMText> fetchMText() const;
  // The dogleg length of the root with that index, unscaled; 0 with vertical attachment.
  // eInvalidIndex for an unknown root.
  double doglegLength(int32_t rootIndex) const;
  // The first root's, or without roots the entity's length over its scale factor.
  double doglegLength() const;
  // Horizontal attachment with the dogleg enabled.
  bool hasHorizontalDogleg() const;
  // The leaders and leader lines of the context in use, as the break recompute walks them.
  KvDbObjectId mleaderStyleId() const;
  void leaderRootIndexes(KvArray<int32_t>& indexes) const;
  // eInvalidIndex (raised) for an unknown leader.
  void leaderLineIndexesOf(int32_t rootIndex, KvArray<int32_t>& indexes) const;
  // The line's vertices, and after them its leader's connection point when that is set.
  KvResult leaderLineVertexCount(int32_t lineIndex, int32_t& count) const;
  // Raises eInvalidIndex for an unknown line or a vertex past the count.
  void leaderLineVertexAt(int32_t lineIndex, int32_t vertex, KvGePoint3d& point) const;
  void rootDoglegDirection(int32_t rootIndex, KvGeVector3d& direction) const;
  // Where the content meets a leader arriving along the direction: the far end of the dogleg of
  // the first leader whose dogleg runs against it (its connection point without a dogleg).
  // eInvalidInput for a zero direction; eNotApplicable without content or without such a leader.
  KvResult contentPointFacing(const KvGeVector3d& direction, KvGePoint3d& point) const;
  // The gaps of a line's segments (open for write); an empty list, or one record without gaps,
  // clears them. eInvalidIndex for an unknown line; eInvalidInput for a record naming no segment
  // of the line or holding unequal start and end counts (nothing changes then).
  KvResult storeLeaderLineBreaks(int32_t lineIndex, const KvArray<KvMLeaderSegmentBreaks>& records);
  KvResult storeDoglegBreaks(int32_t rootIndex, const KvArray<KvGePoint3d>& starts,
                             const KvArray<KvGePoint3d>& ends);
  // The same walk under the multileader's own names. An unknown root has no lines (nothing is
  // raised); vertex i is the line's vertex or, after them, its connection end, the point where
  // the drawn line meets the landing (raises eInvalidIndex for an unknown line or i outside the
  // count).
  void collectRootIndexes(KvArray<int32_t>& indexes) const;
  void collectLeaderLineIndexes(int32_t rootIndex, KvArray<int32_t>& indexes) const;
  void leaderLineVertex(int32_t lineIndex, int32_t vertex, KvGePoint3d& point) const;
  // eInvalidIndex for an unknown line.
  KvResult leaderLineConnectionEnd(int32_t lineIndex, KvGePoint3d& point) const;
  // A line's breaks (open for write): each names a segment from 0 to the line's vertex count
  // minus 1 and has as many ends as starts, else eInvalidInput and nothing changes; one break
  // without starts clears them. eInvalidIndex for an unknown line.
  KvResult putLeaderLineBreaks(int32_t lineIndex,
                               const KvArray<MLeaderLineBreak, KvObjectsAllocator>& breaks);
  // A root's landing breaks: eInvalidIndex for an unknown root, eInvalidInput for unequal counts.
  KvResult putRootBreaks(int32_t rootIndex, const KvArray<KvGePoint3d>& starts,
                         const KvArray<KvGePoint3d>& ends);
  // The end of the content that a leader arriving along the direction meets: of the content's
  // span along its landing, the first end for a direction against the span, the second for one
  // across it, else as far along the direction as the span is long. eInvalidInput for a zero
  // direction; eInvalidContext and (0, 0, 0) for a multileader with nothing to meet.
  KvResult contentEdgePoint(const KvGeVector3d& direction, KvGePoint3d& point) const;
  // The gaps stored on a line, as the store took them.
  KvResult leaderLineBreaks(int32_t lineIndex, KvArray<KvMLeaderSegmentBreaks>& records) const;
  // Recuts the breaks of the break data ("ACAD_BREAKDATA" of the extension dictionary) through
  // the recompute extension, loading its module when none is attached: eNotApplicable without
  // break data, eTxError when no extension can be had.
  KvResult recomputeBreaks();

  KvResult selectionMarkersAtSubentPath(const KvArray<KvDbObjectId>& pathIds, int32_t index,
                                        KvArray<intptr_t>& markers) const;

  // Runs the entity copy; a source whose embedded context holds the valid geometry passes that
  // on to this one.
  void assignFrom(const KvRxObject* source) override;

  // DWG: from Release 2010 a format version 2 opens the record (another value raises
  // eMakeMeProxy); the legacy arrowhead list only up to 2007; the attachment direction and the
  // top and bottom attachments from 2010, the leader extension from 2013.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Release 13 and older DXF files have no multileader: it is left out and counted, and the
  // save reports the count once.
  void writeDxf(KvDbDxfFiler& filer) const override;
  // DXF: subclass "AcDbMLeader" with the context block between "CONTEXT_DATA{" and "}".
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  // The multileader's parts as drawn: the content, the arrowhead block references, the
  // leader lines and landings; an MText among them takes the multileader's field "TEXT".
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& parts) const override;
  // The content, the leader lines and the arrowheads, from the context in use; eNullExtents
  // (and the empty box) when there is nothing to cover.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;
  // The plane of the context in use; planarity 1 (planar).
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }

  // The overall scale of a multileader that is not annotative (open for write):
  // eInvalidInput below 1e-10, eInvalidContext for an annotative multileader; the dogleg and
  // the context in use follow the new scale.
  KvResult putScaleFactor(double scale);
  // Annotative scaling on: the first per-scale record is made from the record in use at the
  // drawing's current annotation scale (eNoDatabase without a database); off: the record in use
  // becomes the embedded one and every per-scale record goes. Open for write.
  KvResult applyAnnotativeState(bool on);
  // Takes annotative scaling from the style; not annotative, the overall scale is set again
  // (updated tells that it was). eNotThatKindOfClass (raised) for a style id of another class.
  KvResult applyStyleAnnotative(bool& updated);
  double fetchScaleFactor() const;
  // Whether the entity's own value of the property with that override bit (0 to 30) wins over
  // its style's; false for a bit outside them.
  bool isOverridden(int32_t bit) const;

  // An edited multileader is laid out again when it closes (not while its database loads or
  // converts), and attaches itself to its style as a reactor when new.
  void beforeClose() override;
  // A change of the style's properties is taken into every property not overridden.
  void reactToChanged(const KvDbObject* object) override;
  // The current multileader style when none is set, ByBlock leader, text and block colours
  // unless overridden, then the style's values.
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;
  // The stretch moves the whole multileader; the text then turns with its last segment.
  KvResult moveStretchPointsByIndexDefault(const KvArray<int32_t>& indices,
                                           const KvGeVector3d& offset) override;
  // Moves, rotates, scales uniformly and mirrors every point, direction and size of every
  // geometry record, the per-scale ones included (open for write): eCannotScaleNonUniformly
  // for any other matrix. With MIRRTEXT off a mirrored text keeps its direction and plane and
  // swaps left and right; a mirrored block content answers eNotImplementedYet. Nothing changes
  // unless the answer is eOk.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;
  // A transformed copy; eExplodeBeforeTransform (and no copy) for a matrix that is not
  // uniformly scaling and orthogonal.
  KvResult copyTransformed(const KvGeMatrix3d& matrix, KvSmartPtr<KvDbEntity>& copy) const override;

  // Parts by the markers the drawing emits them under (kind 5): leader lines 5001 + line index,
  // landings 10001 + root index, MText 15001, block 15004; arrowheads (1 + line index), the
  // frame (15002) and attributes (15005 + entry) are valid markers without an entity of their
  // own. Marker 0: no path, eOk; another kind: eWrongSubentityType; a marker naming nothing:
  // eInvalidInput.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view,
                                      KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  // A new entity of the part with the leader properties; null for a marker naming none.
  KvSmartPtr<KvDbEntity> subentObjectDefault(const KvDbFullSubentPath& path) const override;
  // A leader line's path removes its whole leader root; other paths are passed over.
  KvResult deleteSubentPathsDefault(const KvArray<KvDbFullSubentPath>& paths) override;

 protected:
  // Annotative multileaders draw nothing for the world in a display pass: they draw per
  // viewport, with the representation of the viewport's scale.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
};
using KvDbMLeaderPtr = KvSmartPtr<KvDbMLeader>;

#endif  // KV_DB_MLEADER_H

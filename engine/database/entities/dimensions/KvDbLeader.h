// The LEADER entity: a path of vertices in a plane, with an optional arrowhead at the first
// vertex, an optional spline path, a hook line at the last vertex and an optional annotation
// (an MText, a feature control frame or a block reference) that it points at. Its look comes
// from a dimension style and the per-object overrides.
#ifndef KV_DB_LEADER_H
#define KV_DB_LEADER_H

#include <cstdint>
#include <vector>

#include "KvCmColor.h"
#include "KvDbBuiltinEntityMembers.h"
#include "KvDbCurve.h"
#include "KvDbSubentPath.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbLeaderImpl;
struct KvDbLeaderGeometry;
class KvGiCommonDraw;
class KvGiGeometry;
class KvGeMatrix3d;
class KvGePlane;

// Getters need the leader open for read, setters open for write. Vertex operations raise
// KvError eInvalidIndex for an index beyond the end, or for the first or last vertex of a leader
// without vertices.
class KvDbLeader : public KvDbCurve {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbLeader)

  // What the annotation is.
  enum AnnotationType : uint8_t { kMText = 0, kFcf = 1, kBlockReference = 2, kNone = 3 };

  KvDbLeader();

  KvGeVector3d fetchNormal() const;
  int32_t vertexCount() const;
  // The point is projected onto the leader's plane first; false (nothing added) when it equals
  // the last vertex.
  bool appendVertex(const KvGePoint3d& point);
  void removeLastVertex();
  KvGePoint3d fetchFirstVertex() const;
  KvGePoint3d fetchLastVertex() const;
  KvGePoint3d fetchVertexAt(int32_t index) const;
  // Projected onto the plane; false (nothing changed) when it equals a neighbouring vertex.
  bool putVertexAt(int32_t index, const KvGePoint3d& point);

  // The arrowhead is on and the first segment holds at least twice its size.
  bool arrowheadFits() const;
  bool isArrowheadEnabled() const;
  void enableArrowhead();
  void disableArrowhead();
  bool hasHookLine() const;
  bool hookLineOnXDirection() const;
  bool isSplined() const;
  void makeSplined();
  void makeStraight();

  KvDbObjectId dimensionStyleId() const;
  void putDimensionStyleId(KvDbObjectId style);

  // Detaches the current annotation, then attaches the object: an MText, a feature control
  // frame or a block reference (anything else, or an id that does not open, raises
  // eInvalidInput). A null id only detaches. The leader becomes a persistent reactor of it.
  void attachAnnotation(KvDbObjectId annotation);
  // The same, then the annotation's direction, size and the side of the hook line.
  void attachAnnotationWithFrame(KvDbObjectId annotation, const KvGeVector3d& xDirection,
                                 double width, double height, bool hookOnXDirection);
  void detachAnnotation();
  KvDbObjectId annotationId() const;
  AnnotationType annotationTypeCode() const;
  KvGeVector3d fetchAnnotationXDirection() const;
  KvGeVector3d fetchAnnotationOffset() const;
  void putAnnotationOffset(const KvGeVector3d& offset);
  KvGeVector3d fetchBlockOffset() const;
  double fetchTextHeight() const;
  double fetchTextWidth() const;
  // The colour index the leader is drawn with when its DIMCLRD is ByBlock; -1 for none.
  int16_t fetchByBlockColor() const;

  // Effective dimension variables: the leader's own override, else its style's value. The
  // setters store an override.
  double dimasz() const;
  KvCmColor dimclrd() const;
  double dimgap() const;
  int32_t dimlwd() const;
  KvDbObjectId dimldrblk() const;
  bool dimsah() const;
  double dimscale() const;
  int16_t dimtad() const;
  KvDbObjectId dimtxsty() const;
  double dimtxt() const;
  void setDimasz(double value);
  void setDimclrd(const KvCmColor& value);
  void setDimgap(double value);
  // The arrow block of that name in the leader's database, made when it is a standard arrow.
  void setDimldrblkByName(const KvString& name);
  void setDimldrblk(KvDbObjectId block);
  void setDimlwd(int32_t value);
  void setDimsah(bool value);
  void setDimscale(double value);
  void setDimtad(int16_t value);
  void setDimtxsty(KvDbObjectId style);
  void setDimtxt(double value);

  // The plane through the plane origin with the normal; planarity 1 (planar).
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override;
  // Moves every vertex from the leader's plane into the given one.
  void putPlane(const KvGePlane& plane);

  // Vertices, plane origin and the offsets move; the annotation's direction and size follow.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // eExplodeBeforeTransform for a matrix that is not uniformly scaled and orthogonal.
  KvResult copyTransformedBy(const KvGeMatrix3d& matrix, KvSmartPtr<KvDbEntity>& copy) const;
  KvResult copyTransformed(const KvGeMatrix3d& matrix,
                           KvSmartPtr<KvDbEntity>& copy) const override {
    return copyTransformedBy(matrix, copy);
  }

  // Straight leaders: parameter i + t lies on segment i at the fraction t. Splined leaders use
  // the spline through the vertices.
  KvResult paramOfStart(double& param) const override;
  KvResult paramOfEnd(double& param) const override;
  KvResult pointOfStart(KvGePoint3d& point) const override;
  KvResult pointOfEnd(KvGePoint3d& point) const override;
  KvResult pointFromParam(double param, KvGePoint3d& point) const override;
  KvResult paramFromPoint(const KvGePoint3d& point, double& param) const override;
  KvResult distFromParam(double param, double& dist) const override;
  KvResult paramFromDist(double dist, double& param) const override;
  KvResult firstDerivAtParam(double param, KvGeVector3d& deriv) const override;
  // Not applicable to leaders.
  KvResult secondDerivAtParam(double param, KvGeVector3d& deriv) const override;

  // A leader without style takes the drawing's current one; one changed gets a DIMSCALE
  // override of 1 when its own is 0, and its hook-line flag recomputed.
  void beforeClose() override;
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;
  // The annotation erased: the leader lets it go; unerased: the leader takes it back.
  void reactToEraseChanged(const KvDbObject* object, bool erased) override;
  // A change of the annotation, announced when it closes, goes to the leader's watcher
  // extension, which makes the leader follow it; not while the drawing loads or converts, nor
  // for a change being undone. Changes of other objects the leader watches are no concern.
  void reactToChanged(const KvDbObject* object) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  // eDegenerateGeometry for a record without vertices.
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // For Release 12 and older: the leader's explode in Release 12 kinds (its lines, a spline path
  // tessellated, the arrowhead and the hook), as an insert of an anonymous block or its one
  // piece.
  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;

  // The path's drawing exploded: straight segments as lines, a spline path as one SPLINE, the
  // arrowhead as a solid or a block reference.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;

  // eNotApplicable without an annotation; otherwise what following the annotation gives.
  KvResult followAnnotationNow();

  // The drawn pieces as subentities of type kDrawnSubentity, indexed by their markers (see
  // onDrawWorld). A marker is accepted when the leader draws such a piece: 3 with the
  // arrowhead on; 4, and 5 when it has a hook or an underline, for a splined leader; 4 + i for
  // each segment of a straight one, where a higher marker is no error and gives nothing. Other
  // markers are eInvalidInput, other types eWrongSubentityType for the paths and eInvalidInput
  // for the markers.
  static constexpr int32_t kDrawnSubentity = 5;
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;

  KvDbLeaderImpl* leaderImpl() const;

 protected:
  // Markers: 3 the arrowhead, 4 + i straight segment i (hook and underline included), 4 the
  // spline of a splined leader and 5 its straight hook part. A negative gap (DIMGAP x DIMSCALE)
  // frames an MText annotation, the gap outside its box. The extents pass gets the box of the
  // vertices.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // A leader with representations per annotation scale draws the one of the viewport's scale,
  // its arrowhead sized DIMASZ over that scale's factor and the underline under the text as the
  // view shows it; nothing in a viewport that shows no representation of the leader.
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;

 private:
  // The pieces of a geometry record (the own one or a representation's) standing for the scale
  // factor ratio; view is the viewport drawing when the leader is drawn for one. An annotative
  // leader's arrow is DIMASZ over the ratio, another's DIMASZ x DIMSCALE.
  void drawLeader(KvGiCommonDraw& draw, KvGiGeometry& out, const KvDbLeaderGeometry& geometry,
                  double ratio, bool annotative, const KvGiViewportDraw* view) const;
};

// The points the leader is drawn through: its vertices, the hook point (the arrow size along
// the annotation's x direction, to the hook's side) before a copy of the last vertex, and the
// underline's end (the text width and gap back along it) when DIMTAD puts MText above the line.
std::vector<KvGePoint3d> kvdbLeaderDrawnPoints(const KvDbLeader& leader, double arrowSize);

// Moves the leader's last vertex (open for write) to its annotation: an MText's side by its
// attachment (flipped to the side the text now lies on, the hook-line side following) less the
// gap, and under the text with DIMTAD; a frame's nearer end; a block reference's position plus
// the kept offset. eNotApplicable for an annotation of another class, outside the leader's plane
// or (MText) of no size; eDegenerateGeometry with fewer than two vertices. The hook-line flag is
// recomputed after a move.
KvResult kvdbLeaderFollowAnnotation(KvDbLeader& leader, KvDbObject* annotation);

using KvDbLeaderPtr = KvSmartPtr<KvDbLeader>;

class KvGeNurbCurve3d;
// The curve of a splined leader through the points (its vertices as drawn): the fit spline,
// ending along the annotation's direction when it has one; false with fewer than two distinct
// points.
bool kvdbLeaderSpline(const KvDbLeader& leader, const std::vector<KvGePoint3d>& points,
                      KvGeNurbCurve3d& curve);
// The same for points drawn from the geometry of one representation, whose annotation direction
// gives the end tangent.
bool kvdbLeaderSpline(const KvDbLeader& leader, const KvDbLeaderGeometry& geometry,
                      const std::vector<KvGePoint3d>& points, KvGeNurbCurve3d& curve);

#endif  // KV_DB_LEADER_H

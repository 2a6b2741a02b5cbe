// The LWPOLYLINE entity: one planar chain of vertices kept inline, each segment straight or a
// circular arc given by its bulge (the tangent of a quarter of the included angle, positive
// counter-clockwise seen from the normal), with optional widths and vertex identifiers.
// Vertices live in the object coordinate system of the normal at the elevation. The parameter
// of a point is the index of its segment plus the fraction of that segment covered up to it.
#ifndef KV_DB_POLYLINE_H
#define KV_DB_POLYLINE_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvDbBuiltinEntityMembers.h"
#include "KvDbCurve.h"
#include "KvGePoint2d.h"

class KvGeCircArc2d;
class KvGeCircArc3d;
class KvGeLineSeg2d;
class KvGeLineSeg3d;
class KvGeMatrix3d;
class KvGePlane;

class KvDb2dPolyline;

class KvDbPolyline : public KvDbCurve {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbPolyline)

  enum SegmentKind {
    lineSegment = 0,
    arcSegment = 1,
    // The segment's end vertex equals its start vertex within the default tolerance.
    coincidentVertices = 2,
    // The last vertex of an open polyline, or the only vertex.
    singlePoint = 3,
    // The index is not below the vertex count.
    noSegment = 4,
  };

  KvDbPolyline();

  // Index arguments out of range raise eInvalidIndex.
  uint32_t vertexCount() const;
  KvGePoint2d fetchPoint2dAt(uint32_t index) const;
  // The world point of the vertex: (x, y, elevation) carried by the normal's OCS.
  KvGePoint3d fetchPoint3dAt(uint32_t index) const;
  double fetchBulgeAt(uint32_t index) const;
  // The pair stored for the vertex, or the constant width twice.
  void fetchWidthsAt(uint32_t index, double& startWidth, double& endWidth) const;
  int32_t fetchVertexIdAt(uint32_t index) const;
  // Never raises.
  SegmentKind segmentKindAt(uint32_t index) const;
  // The segment that starts at the vertex: the index must be below the count less one, or be the
  // last vertex of a closed polyline (the segment then ends at vertex 0); eInvalidIndex
  // otherwise. The line getters give the chord whatever the bulge; the 3D forms are in world
  // coordinates.
  void fetchLineSegment2dAt(uint32_t index, KvGeLineSeg2d& segment) const;
  void fetchLineSegment3dAt(uint32_t index, KvGeLineSeg3d& segment) const;
  // eInvalidInput for a straight segment (no stored bulge, or one within 1e-10 of 0) and for a
  // segment whose ends coincide, which no circle passes through with a bulge.
  void fetchArcSegment2dAt(uint32_t index, KvGeCircArc2d& arc) const;
  void fetchArcSegment3dAt(uint32_t index, KvGeCircArc3d& arc) const;

  bool fetchPlinegen() const;
  double fetchElevation() const;
  double fetchConstantWidth() const;
  double fetchThickness() const;
  KvGeVector3d fetchNormal() const;

  void putClosed(bool closed);
  void putPlinegen(bool plinegen);
  void putElevation(double elevation);
  // A negative width raises eInvalidInput and changes nothing; otherwise every vertex takes it
  // (the stored width pairs are dropped).
  void putConstantWidth(double width);
  void putThickness(double thickness);
  // eInvalidInput (raised) for a vector not longer than 1e-10; stored made unit.
  void putNormal(const KvGeVector3d& normal);
  // Index equal to the count appends; above it raises eInvalidIndex and changes nothing.
  void insertVertex(uint32_t index, const KvGePoint2d& point, double bulge = 0.0,
                    double startWidth = -1.0, double endWidth = -1.0, int32_t vertexId = 0);
  // Keeps the first count vertices when keep is set (growing the list with (0, 0) points), none
  // otherwise; both the closed and the plinegen flag are cleared.
  void clearVertices(bool keep = false, uint32_t count = 0);

  // The curve interface (all points and vectors in world coordinates).
  KvResult curveIsClosed(bool& closed) const override;
  KvResult curveIsPeriodic(bool& periodic) const override;
  KvResult paramOfStart(double& param) const override;
  // eDegenerateGeometry (with 0) without vertices.
  KvResult paramOfEnd(double& param) const override;
  KvResult pointOfStart(KvGePoint3d& point) const override;
  KvResult pointOfEnd(KvGePoint3d& point) const override;
  KvResult pointFromParam(double param, KvGePoint3d& point) const override;
  // A point within 1e-6 of a segment is found on it.
  KvResult paramFromPoint(const KvGePoint3d& point, double& param) const override;
  KvResult distFromParam(double param, double& dist) const override;
  KvResult paramFromDist(double dist, double& param) const override;
  KvResult firstDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult secondDerivAtParam(double param, KvGeVector3d& deriv) const override;
  // The enclosed area, the polyline taken as closed.
  KvResult areaOf(double& area) const override;
  KvResult reverseDirection() override;
  // A composite of the segments between successive vertices at different places (the closing
  // one when closed), line segments and circular arcs in world coordinates; an arc's angles run
  // from the OCS x axis about the OCS z axis turned to its sense. eDegenerateGeometry when no
  // segment has any length.
  KvResult toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const override;
  // Replaces the vertices by the components (line segments, circular arcs, polylines) of a
  // composite lying in a plane within the tolerance, in the OCS of that plane's normal, which a
  // curve turning the other way than +Z takes reversed (x and the elevation negated). The normal
  // argument is not used. eNonPlanarEntity changes nothing; after that the polyline is cleared,
  // and a lone 3D polyline curve gives eNotImplementedYet, any other lone curve
  // eWrongObjectType, a component of another kind eIllegalEntityType.
  KvResult fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                       const KvGeTolerance& tol) override;
  // Whether the OCS point lies on segment index within the default tolerance, with its
  // parameter.
  bool onSegmentAt(uint32_t index, const KvGePoint2d& point, double& param) const;

  // eCannotScaleNonUniformly, changing nothing, unless the matrix is uniform and orthogonal.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // eExplodeBeforeTransform and no copy for a matrix that is not uniform and orthogonal: the
  // pieces of an explode can follow it, a polyline cannot.
  KvResult copyTransformed(const KvGeMatrix3d& matrix,
                           KvSmartPtr<KvDbEntity>& copy) const override;
  // Marker m (1 to the vertex count) names segment m - 1 (kind 2, edge) or vertex m - 1
  // (kind 3). eInvalidInput for another kind or marker.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;
  // The LINE or ARC of the segment an edge path names, with the polyline's properties, not in a
  // database; null for any other path. An index with no segment raises eInvalidIndex.
  KvSmartPtr<KvDbEntity> subentObjectDefault(const KvDbFullSubentPath& path) const override;
  // The plane through the start point with the normal; planarity 1 (planar).
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }
  // The OCS-to-world matrix of the normal.
  KvGeMatrix3d fetchEcs() const;
  // One LINE or ARC per segment with the polyline's properties, thickness and normal (widths
  // are not carried); eDegenerateGeometry without vertices.
  KvResult explode(KvArray<KvSmartPtr<KvDbEntity>>& entities) const;
  // The entity explode: the same pieces, as objects.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // The pieces of the polyline's drawing: a LINE per straight segment, an ARC per bulged one, a
  // SOLID per wide one; eCannotExplodeEntity when the drawing gives none.
  KvResult explodeThroughGraphics(KvArray<KvDbObjectPtr>& pieces) const;

  // The 2D polyline twins. convertToPolyline2d fills the target (a simple 2D polyline with one
  // vertex per vertex of this one); with transferIdentity this polyline's id, extended data and
  // extension dictionary pass to the target first, and the result eObjectToBeDeleted tells the
  // caller to discard this polyline (eIllegalReplacement when it has no id).
  KvResult convertToPolyline2d(KvDb2dPolyline* target, bool transferIdentity);
  // Fills this polyline from a simple or curve-fit 2D polyline (spline control vertices are
  // dropped) and, with transferIdentity, takes its identity: eAlreadyInDb when this polyline has
  // an id, eIllegalEntityType for another class, eNotApplicable for a spline-fit polyline or,
  // unless relaxed, a vertex with extended data (nothing changes then).
  KvResult convertFromPolyline2d(KvDb2dPolyline* source, bool transferIdentity);
  KvResult fillFromPolyline2d(const KvDb2dPolyline* source, bool relaxed);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF before Release 14 has no lightweight polyline: nothing is written for it (the save
  // reports the polyline as left out).
  void writeDxf(KvDbDxfFiler& filer) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

 protected:
  // One lightweight-polyline primitive over the entity, filled by FILLMODE in its own plane.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

using KvDbPolylinePtr = KvSmartPtr<KvDbPolyline>;

#endif  // KV_DB_POLYLINE_H

// The 3D polyline (POLYLINE, "AcDb3dPolyline", DWG type 16): straight segments through vertices
// anywhere in space, optionally with a fitted spline whose frame and fitted points are vertices
// of the same list.
#ifndef KV_DB3D_POLYLINE_H
#define KV_DB3D_POLYLINE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbCurve.h"
#include "KvDbObjectIterator.h"
#include "KvDbPolylineBase.h"
#include "KvDbPolylinePath.h"
#include "KvDbPolylineVertexCache.h"

class KvDb3dPolylineVertex;
class KvGePlane;
class KvDbSequenceEnd;
class KvGeMatrix3d;

namespace KvDb {
enum Poly3dType : int32_t {
  k3dSimplePoly = 0,
  k3dQuadSplinePoly = 1,
  k3dCubicSplinePoly = 2,
};
}  // namespace KvDb

class KvDb3dPolylineImpl : public KvPolylineBaseImpl {
 public:
  ~KvDb3dPolylineImpl() override;
  bool isAllowedEntityClass(const KvRxClass* entityClass) const override;
  // The polyline audit, then a spline-fit flag on plain vertices and fewer than two vertices.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // The base conversion, then the vertex cache while the host's PLINECACHE is on.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // The vertex cache, as the 2D polyline's (KvDbPolylineVertexCache.h).
  void buildVertexCache(KvDbObject* self);
  void dropVertexCache(KvDbObject* self);
  void refreshCacheEntry(KvDbObject* self, const KvDb3dPolylineVertex& vertex);

  KvSmartPtr<KvDb3dPolylineCache> cache_;
  // Loaded in a full read while PLINECACHE is on: the read's last step builds the cache.
  bool cacheAfterRead_ = false;
};

class KvDb3dPolyline : public KvDbCurve {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDb3dPolyline)

  KvDb3dPolyline();

  KvDb::Poly3dType fetchPolyType() const;
  void makeClosed();
  void makeOpen();
  uint16_t fetchFlags() const;
  int16_t fetchSmoothType() const;
  // eIllegalEntityType (raised) for a vertex of another kind.
  KvDbObjectId appendVertex(KvDb3dPolylineVertex* vertex);
  KvDbObjectIteratorPtr vertexIterator() const;
  int32_t vertexIndexOf(const KvDb3dPolylineVertex& vertex) const;
  KvSmartPtr<KvDbSequenceEnd> openSequenceEnd(KvDb::OpenMode mode) const;

  // Every live vertex moves; the polyline keeps no geometry of its own.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  // The chain through the vertices other than frame vertices: parameter i at vertex i.
  KvResult curveIsClosed(bool& closed) const override;
  KvResult paramOfStart(double& param) const override;
  KvResult paramOfEnd(double& param) const override;
  KvResult pointOfStart(KvGePoint3d& point) const override;
  KvResult pointOfEnd(KvGePoint3d& point) const override;
  KvResult pointFromParam(double param, KvGePoint3d& point) const override;
  KvResult paramFromPoint(const KvGePoint3d& point, double& param) const override;
  KvResult distFromParam(double param, double& dist) const override;
  KvResult paramFromDist(double dist, double& param) const override;
  KvResult firstDerivAtParam(double param, KvGeVector3d& deriv) const override;
  // A chain of lines bends nowhere: the zero vector.
  KvResult secondDerivAtParam(double param, KvGeVector3d& deriv) const override;
  // Plain, frame and fitted vertices each take their own kind's positions in reverse order;
  // the vertex objects keep their places and other properties. Write access; always eOk.
  KvResult reverseDirection() override;
  // The area the curve vertices enclose (the chord back to the first closing it), in their
  // plane; eNotApplicable off one plane.
  KvResult areaOf(double& area) const override;
  // Line segments between the plain vertices (repeats left out, the closing one for a closed
  // polyline) as a composite curve; eNullExtents without a plain vertex.
  KvResult toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const override;
  // The points of a composite of line segments and 3D polylines become the plain vertices (the
  // spline fit goes); eNotImplementedYet for a lone 3D polyline, eWrongObjectType for another
  // kind, both with no change; eIllegalEntityType at another kind of component, keeping the
  // vertices made before it.
  KvResult fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                       const KvGeTolerance& tol) override;
  // The plane through every vertex: planarity 1 and eOk; 0 and eNonCoplanarGeometry off one
  // plane; 2 (linear) and eDegenerateGeometry for no, coincident or collinear vertices.
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override;
  bool liesInPlane() const;

  // Markers 1, 2, ... name the drawn curve's segments in order, then the spline frame's while
  // SPLFRAME is on: edges (kind 2) and the segments' first vertices (kind 3). eInvalidInput for
  // another kind or a marker that names no segment; eNotApplicable for a spline-fit polyline
  // outside a database.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;
  // The LINE of the edge a path names, not in a database; null for anything else.
  KvSmartPtr<KvDbEntity> subentObjectDefault(const KvDbFullSubentPath& path) const override;
  // The segment a marker names: its two ends.
  KvResult segmentAtMarker(intptr_t marker, KvGePoint3d& from, KvGePoint3d& to) const;
  // One LINE per segment (the closing one included) with the polyline's properties; a single
  // curve vertex gives one line of no length; no curve vertex is eDegenerateGeometry.
  KvResult explode(KvArray<KvSmartPtr<KvDbEntity>>& entities) const;
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // The pieces of the polyline's drawing: a LINE per drawn segment; eCannotExplodeEntity when
  // the drawing gives none.
  KvResult explodeThroughGraphics(KvArray<KvDbObjectPtr>& pieces) const;

  // A changed vertex's values go into the cache.
  void ownedObjectModified(KvDbObject* owned) override;

  void beforeClose() override;
  void assignOwnerId(KvDbObjectId owner) override;
  void writeDxf(KvDbDxfFiler& filer) const override;
  KvResult readDxf(KvDbDxfFiler& filer) override;
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDb3dPolylineImpl* polylineImpl() const;

 protected:
  // The curve through the vertices other than frame vertices, then (SPLFRAME on) the frame, each
  // one polyline primitive in the continuous linetype; segments are numbered from 1 on.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;

 private:
  KvDbPolylinePath curvePath() const;
  // The first or last vertex a curve end may lie on: of a spline-fit polyline only its fitted
  // vertices (for the start only when it is closed).
  KvResult endPoint(bool closed, bool first, KvGePoint3d& point) const;
};

using KvDb3dPolylinePtr = KvSmartPtr<KvDb3dPolyline>;

#endif  // KV_DB3D_POLYLINE_H

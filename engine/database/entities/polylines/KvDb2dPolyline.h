// The 2D polyline (POLYLINE, "AcDb2dPolyline", DWG type 15): a planar chain of straight and arc
// segments through 2D vertices that lie in the plane of its normal at its elevation. Its
// vertices are entities of their own in its vertex list, closed by a SEQEND.
#ifndef KV_DB2D_POLYLINE_H
#define KV_DB2D_POLYLINE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvDb2dEntityImpl.h"
#include "KvDbBuiltinEntityMembers.h"
#include "KvDbCurve.h"
#include "KvDbObjectIterator.h"
#include "KvDbPolylineBase.h"
#include "KvDbPolylinePath.h"
#include "KvDbPolylineVertexCache.h"
#include "KvGeMatrix3d.h"

class KvDb2dVertex;
class KvDbPolyline;
class KvDbSequenceEnd;
class KvGePlane;

namespace KvDb {
enum Poly2dType : int32_t {
  k2dSimplePoly = 0,
  k2dFitCurvePoly = 1,
  k2dQuadSplinePoly = 2,
  k2dCubicSplinePoly = 3,
};
}  // namespace KvDb

class KvDb2dPolylineImpl : public KvPolylineBaseImpl, public KvDb2dEntityImpl {
 public:
  ~KvDb2dPolylineImpl() override;
  bool isAllowedEntityClass(const KvRxClass* entityClass) const override;
  double thickness() const override { return thickness_; }
  void putThickness(double t) override { thickness_ = t; }

  // The base audit, then at least two vertices (missing ones appended, reported).
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Sequence end, vertex count, and for DXF files up to R2007 the vertex identifiers kept in
  // round-trip records.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // With fewer than two live vertices: reported (audit) or warned (host), then completed with new
  // vertices at the first vertex's position (or the origin). Without fixing only the report.
  void checkVertexCount(KvDbObject* self, KvDbAuditInfo* audit);
  // Unset (negative) vertex widths take the defaults.
  void applyDefaultWidths() override;
  // Insert with the defaults for unset widths and the polyline's properties. The vertex must be
  // a KvDb2dVertex (KvError_NotThatKindOfClass; none: eInvalidInput).
  KvDbObjectId insertVertexAt(KvDbObjectId after, KvDbEntity* vertex);
  // What a vertex takes from the polyline when it is inserted: the default widths for widths
  // below 0, and the polyline's common entity properties.
  void adoptVertex(KvDb2dVertex& vertex) const;

  // The vertex cache (KvDbPolylineVertexCache.h). Building it replaces any earlier one, lets go
  // of every live vertex that a rebuild gives back whole, and keeps the cache only when at most
  // half of the vertices had to stay; it is attached to the polyline as a transient reactor.
  void buildVertexCache(KvDbObject* self);
  // Only while the host's PLINECACHE is on: the last step of the load conversion, which in a
  // full read leaves the building to the read's own last step.
  void buildVertexCacheAfterLoad(KvDbObject* self);
  // A simple or curve-fit polyline read from a file of Release 14 or older becomes a lightweight
  // polyline under its identity while the host's PLINETYPE is 2, unless its vertices hold what
  // that form cannot; true when it did.
  bool becomeLightweight(KvDbObject* self);
  // Every vertex that went is rebuilt into its id, then the cache goes.
  void dropVertexCache(KvDbObject* self);
  // The vertex's values into its entry; a vertex whose place the cache cannot tell (erased,
  // added) drops the cache.
  void refreshCacheEntry(KvDbObject* self, const KvDb2dVertex& vertex);

  double defaultStartWidth_ = 0.0;
  double defaultEndWidth_ = 0.0;
  double elevation_ = 0.0;
  // Null unless the polyline was loaded while the host's PLINECACHE was on.
  KvSmartPtr<KvDb2dPolylineCache> cache_;
  // Loaded in a full read while PLINECACHE is on: the read's last step builds the cache.
  bool cacheAfterRead_ = false;
};

class KvDb2dPolyline : public KvDbCurve {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDb2dPolyline)

  KvDb2dPolyline();

  KvDb::Poly2dType fetchPolyType() const;
  // A kind outside 0 to 3 changes nothing; the vertices are not touched.
  void putPolyType(KvDb::Poly2dType kind);
  void makeClosed();
  void makeOpen();
  bool fetchPlinegen() const;
  void setPlinegenOn();
  void setPlinegenOff();
  double fetchDefaultStartWidth() const;
  void putDefaultStartWidth(double width);
  double fetchDefaultEndWidth() const;
  void putDefaultEndWidth(double width);
  double fetchThickness() const;
  void putThickness(double thickness);
  KvGeVector3d fetchNormal() const;
  // Stored made unit; eInvalidInput (raised) for a vector not longer than 1e-10.
  void putNormal(const KvGeVector3d& normal);
  double fetchElevation() const;
  void putElevation(double elevation);
  uint16_t fetchFlags() const;
  int16_t fetchSmoothType() const;
  // The object-to-world matrix of the normal.
  KvGeMatrix3d fetchEcs() const;
  // The plane at the elevation along the normal; planarity 1 (planar).
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override;

  // Appends as it is (widths and properties untouched); the id.
  KvDbObjectId appendVertex(KvDb2dVertex* vertex);
  // After the vertex of the id (at the front for the null id): unset widths take the defaults
  // and the vertex the polyline's properties.
  KvDbObjectId insertVertexAt(KvDbObjectId after, KvDb2dVertex* vertex);
  // The vertex's X and Y at the polyline's elevation, in world coordinates.
  KvGePoint3d vertexPosition(const KvDb2dVertex& vertex) const;
  KvDbObjectIteratorPtr vertexIterator() const;
  int32_t vertexIndexOf(const KvDb2dVertex& vertex) const;
  KvSmartPtr<KvDbSequenceEnd> openSequenceEnd(KvDb::OpenMode mode) const;

  // Vertex positions are object coordinates: the matrix must be uniformly orthogonal
  // (eCannotScaleNonUniformly), and maps the old object system into the new one.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  // The curve through the vertices other than spline frame vertices: parameter i at vertex i.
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
  KvResult secondDerivAtParam(double param, KvGeVector3d& deriv) const override;
  // The area the curve closes: its chords about the first vertex and every arc's cap (the
  // closing segment's only when closed), as a magnitude.
  KvResult areaOf(double& area) const override;
  // Each segment between two curve vertices at different places as a line segment or, with a
  // bulge, a circular arc running the segment's way (the normal turned over for a clockwise
  // one), in world coordinates; the closing segment for a closed polyline. eNullExtents when no
  // segment has any length.
  KvResult toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const override;
  // Replaces the vertices by the segments of a planar composite curve (lines, circular arcs as
  // bulges, polylines), in the OCS of the curve's plane; a curve turning clockwise about the
  // plane's normal keeps the normal towards +Z and runs its bulges the other way. Write access.
  // eNonPlanarEntity (nothing changed), eNotImplementedYet for a lone 3D polyline curve,
  // eWrongObjectType for any other lone curve, eIllegalEntityType for a component of another kind.
  KvResult fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                       const KvGeTolerance& tolerance) override;
  // Reverses plain and curve-fit vertices, spline frame vertices and spline-fit vertices, each
  // kind among its own places in the list: positions run backwards, and every segment keeps its
  // bulge (negated) and its widths (exchanged). Write access.
  KvResult reverseDirection() override;
  // One LINE or ARC per segment (a bulge below 1e-6 is straight) with the polyline's
  // properties, normal and thickness; widths are not carried. A single vertex gives one line of
  // no length; no curve vertex is eDegenerateGeometry.
  KvResult explode(KvArray<KvSmartPtr<KvDbEntity>>& entities) const;
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // The pieces of the polyline's drawing, which is that of its lightweight form: a LINE per
  // straight segment, an ARC per bulged one, a SOLID per wide one; eCannotExplodeEntity when the
  // drawing gives none.
  KvResult explodeThroughGraphics(KvArray<KvDbObjectPtr>& pieces) const;
  // Markers 1 to the number of curve vertices name the segments (kind 2) and their first
  // vertices (kind 3). eInvalidInput for another kind or a marker beyond them.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;
  // The LINE or ARC of the segment an edge path names, as the explode makes it, not in a
  // database; null for anything else.
  KvSmartPtr<KvDbEntity> subentObjectDefault(const KvDbFullSubentPath& path) const override;

  // The lightweight polyline that draws this one, filled from the vertex cache as the relaxed
  // fill from the vertices would fill it, without rebuilding a vertex. eNotApplicable without a
  // cache.
  KvResult fillFromCache(KvDbPolyline* target) const;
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

  KvDb2dPolylineImpl* polylineImpl() const;

 protected:
  // Through a temporary lightweight polyline filled from this one; nothing is left for the
  // viewport drawing.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;

 private:
  // The curve through the world points of the vertices with their bulges, spline frame
  // vertices left out.
  KvDbPolylinePath curvePath() const;
};

using KvDb2dPolylinePtr = KvSmartPtr<KvDb2dPolyline>;

#endif  // KV_DB2D_POLYLINE_H

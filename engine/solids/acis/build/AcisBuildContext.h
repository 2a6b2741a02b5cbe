// The context through which a B-rep is built record by record into one solid-model document:
// it holds the build's tolerances, finds a vertex again when one is asked for where one lies
// already, remembers the edges made at each vertex, and orders the coedges of non-manifold
// edges and marks non-manifold vertices once every face is in place.
#ifndef ACIS_BUILD_CONTEXT_H
#define ACIS_BUILD_CONTEXT_H

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "AcisEntity.h"
#include "KvGePoint3d.h"
#include "KvResult.h"
#include "KvSiSpatialIndex.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeExternalBoundedSurface;
class KvGeExternalSurface;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;
class KvGeNurbSurface;
class KvGeParamInterval;
class KvGeRevolvedSurface;
class KvGeSpunSurf;
class KvGeSurface;
class KvGeVector3d;

namespace ACIS {

class File;
class SUBTYPE_OBJECT;

namespace SpatialIndex {

// One vertex made by the context as the index sees it: a cube around the position wide enough
// to hold the sphere of the tolerance.
class KvSiEntityVertex : public KvSiEntity {
 public:
  bool boundingBox(KvGeExtents3d& box) const override;

  int32_t index = 0;
  KvGePoint3d position;
  double tolerance = 0;
  TableRecord* vertex = nullptr;
};

// The region of one vertex query: a sphere given as its circumscribing cube.
class KvSiVertex : public KvSiShape {
 public:
  KvSiVertex(const KvGePoint3d& position, double radius) : position(position), radius(radius) {}
  bool enclosesBox(const KvGeExtents3d& box, bool planar, const KvGeTolerance& tol) const override;
  bool touchesBox(const KvGeExtents3d& box, bool planar, const KvGeTolerance& tol) const override;

  KvGePoint3d position;
  double radius;
};

}  // namespace SpatialIndex

class AcisBuildContext {
 public:
  // A new document of version 700, owned by the context until takeDocument releases it.
  AcisBuildContext();
  // Builds into the document, which the caller keeps.
  explicit AcisBuildContext(File& document);
  ~AcisBuildContext();
  AcisBuildContext(const AcisBuildContext&) = delete;
  AcisBuildContext& operator=(const AcisBuildContext&) = delete;

  File& document() const { return *document_; }
  double vertexTolerance() const { return tolerances_[0]; }

  // The vertex at the position: one made earlier that lies within the larger of the two
  // tolerances (never less than the vertex tolerance) of it, the last one the index reports when
  // several do; a tolerant vertex found with a smaller tolerance is raised to the query's. Else
  // a new vertex, tolerant when the tolerance exceeds the vertex tolerance. Code 5 for a
  // position or tolerance that is not finite.
  TableRecord* findOrCreateVertex(const KvGePoint3d& position, double tolerance);
  // Numbers the records from 0 and rebuilds the subentity lists. With release the caller owns
  // an owned document from now on.
  File* takeDocument(bool release);

  // Every vertex made, in creation order, and the edges makeEdge made at a vertex (null for
  // none).
  const std::vector<TableRecord*>& vertices() const { return vertices_; }
  const std::vector<TableRecord*>* edgesAt(const ENTITY* vertex) const;

  // A surface record for the face geometry, chosen by its kind: analytic surfaces become plane,
  // sphere, cone and torus records, NURBS surfaces exact spline surfaces, spun and revolved
  // surfaces rotational spline surfaces, an external surface the record of the analytic or
  // NURBS surface it stands for; anything else, an external surface of neither included, its
  // NURBS approximation within the tolerance. Null and status eInvalidInput when none is made.
  TableRecord* makeSurface(const KvGeSurface& surface, double tolerance, KvResult& status);
  // Plane, sphere, torus, and circular or elliptic cylinders and cones (as cone records); null
  // for other kinds and for a cone of no half angle.
  TableRecord* makeAnalyticSurface(const KvGeSurface& surface, int32_t kind, double tolerance);
  TableRecord* makeSplineSurface(const KvGeNurbSurface& surface, double tolerance);
  // The analytic record of the library surface an external surface stands for, its kind asked
  // in the order plane, sphere, cylinder, cone, elliptic cylinder, elliptic cone, torus; null
  // when it answers none of them or its surface is not of the kind it answered.
  TableRecord* makeSurfaceFromExternal(const KvGeExternalSurface& surface, double tolerance);
  TableRecord* makeSurfaceFromExternalBounded(const KvGeExternalBoundedSurface& surface,
                                              double tolerance);
  // A spline record on a rotational spline surface: the profile, axis and angles of the
  // surface; the revolved surface's profile taken out of its own frame first. Null when the
  // profile makes no straight, ellipse or intersection-curve record.
  TableRecord* makeSpunSurface(const KvGeSpunSurf& surface, double tolerance);
  TableRecord* makeRevolvedSurface(const KvGeRevolvedSurface& surface, double tolerance);
  // The rotational spline surface (one of the document's subtypes) of the profile, in world
  // coordinates, turned about the axis over the ranges (u along the profile, v the angle), its
  // closures and poles those of the surface; null for a profile of no straight, ellipse or
  // intersection-curve record.
  SUBTYPE_OBJECT* makeRotationalSurfaceDef(const KvGeSurface& surface, const KvGeCurve3d& profile,
                                           const KvGePoint3d& axisPoint,
                                           const KvGeVector3d& axisDirection,
                                           const KvGeParamInterval& uRange,
                                           const KvGeParamInterval& vRange, double tolerance);

  // The curve record of an edge, made from the curve as the document makes any curve record (a
  // NURBS curve an exact intersection curve). The parameter curves are not held by the record:
  // each coedge takes its own through makeCoedge. Null with status eInvalidInput when nothing is
  // made, 20 when the curve cannot be fitted.
  TableRecord* makeEdgeCurve(const KvGeCurve3d& curve, const KvGeNurbCurve2d* firstPCurve,
                             const TableRecord* firstSurface, const KvGeNurbCurve2d* secondPCurve,
                             const TableRecord* secondSurface, double tolerance, KvResult& status);
  // An exact intersection-curve record on the NURBS curve; null with status eInvalidInput for
  // no curve or one of another kind, 20 when the curve makes no B-spline.
  TableRecord* makeExactIntcurve(const KvGeCurve3d* curve, KvResult& status);
  // The form a B-spline curve record takes: 6 periodic, 2 closed within the vertex tolerance,
  // 1 open.
  int32_t splineCurveForm(const KvGeNurbCurve3d& curve) const;

  // The edge on the curve record from start to end, sense forward: tolerant when the tolerance
  // exceeds the vertex tolerance and keep is not set. A degenerate edge (same vertex at both
  // ends of a curve that is not closed and is a segment or shorter than the working tolerance)
  // is not made unless keep is set. Listed under both of its vertices.
  TableRecord* makeEdge(const KvGeCurve3d& geometry, TableRecord* curve, TableRecord* start,
                        TableRecord* end, bool keep, double tolerance, KvResult& status,
                        bool& tolerant);
  // A coedge on the edge, reversed unless forward, tolerant when asked: a tolerant coedge needs
  // the parameter curve, and widens a tolerant vertex that the curve misses by more than its
  // tolerance (KvError eInvalidInput for a plain vertex). The parameter curve, when given, is
  // stretched onto the edge's range and attached on the face surface; without one, a face on a
  // spline surface is refused with eInvalidInput.
  TableRecord* makeCoedge(TableRecord& edge, const KvGeNurbCurve2d* pcurve,
                          const TableRecord* faceSurface, bool forward, bool tolerant);

  // Orders the edge's coedge ring by the angle of their faces about the edge, measured from
  // the first coedge's face, so that each face is followed by its neighbour; faces at the same
  // angle by their curvature across the edge. False, ring unchanged, on any failure.
  bool sortEdgeCoedges(TableRecord& edge);
  // The angle in [0, 2 pi) of the coedge's face about the edge from the reference coedge's face,
  // and the face's curvature across the edge; status eInvalidInput where either is undefined.
  double coedgeAngle(TableRecord& reference, TableRecord& coedge, double& curvature,
                     KvResult& status);

  // Gives every vertex whose edges form separate fans a vertex-edge attribute listing one edge
  // of each fan, and clears its own edge link.
  void markNonManifoldVertices();

 private:
  // The NURBS form of the surface within the tolerance as an exact spline record; null when
  // the library makes none.
  TableRecord* nurbsApproximation(const KvGeSurface& surface, double tolerance);
  // Whether an external surface of either kind says it is a NURBS surface.
  static bool answersNurbs(const KvGeSurface& surface);
  // The library surface an external surface of an interface object stands for, a new one;
  // null for none.
  static std::unique_ptr<KvGeSurface> nativeSurfaceOf(const KvGeSurface& surface);

  File* document_;
  bool ownsDocument_;
  double tolerances_[3] = {1e-6, 1e-6, 1e-6};
  KvSiSpatialIndexPtr spatialIndex_;
  std::vector<TableRecord*> vertices_;
  // The index holds pointers into the store, so entries never move.
  std::deque<SpatialIndex::KvSiEntityVertex> entityStore_;
  std::map<const ENTITY*, std::vector<TableRecord*>> records_;
  // What the edges on a reversed elliptical arc added to its parameters (Curve::parameterShift).
  std::map<const TableRecord*, double> shifts_;
};

}  // namespace ACIS

#endif  // ACIS_BUILD_CONTEXT_H

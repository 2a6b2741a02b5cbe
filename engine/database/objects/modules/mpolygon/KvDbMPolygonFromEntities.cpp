// MPolygon loops made from other entities: lightweight, 2D and 3D polylines, circles, round
// ellipses, closed splines and the four-edged frames of 3D faces, viewports, tolerances and OLE
// objects.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbBlockReference.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbFace.h"
#include "KvDbFcf.h"
#include "KvDbHatchImpl.h"
#include "KvDbMPolygon.h"
#include "KvDbMPolygonImpl.h"
#include "KvDbMText.h"
#include "KvDbOleFrame.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbText.h"
#include "KvDbViewport.h"
#include "KvError.h"

namespace {

constexpr double kBulgeThreshold = 1e-10;
constexpr double kParallel = 1e-10;
constexpr double kRoundRatio = 1e-10;
// Samples per control point when a spline becomes arcs.
constexpr int32_t kSamplesPerControlPoint = 20;

struct Chain {
  KvArray<KvGePoint2d> vertices;
  KvArray<double> bulges;
};

// The polyline's own vertices, taken into the MPolygon's plane.
Chain polylineChain(const KvDbMPolygonImpl* impl, const KvDbPolyline* polyline) {
  Chain chain;
  const uint32_t n = polyline->vertexCount();
  if (n == 0) kvThrowError(eDegenerateGeometry);
  for (uint32_t i = 0; i < n; ++i) {
    const KvGePoint2d at = polyline->fetchPoint2dAt(i);
    const KvGePoint2d next = polyline->fetchPoint2dAt((i + 1) % n);
    chain.vertices.pushBack(at);
    // A segment of no length keeps no bulge.
    const double bulge = polyline->fetchBulgeAt(i);
    const bool arc = std::fabs(bulge) > kBulgeThreshold && at.distanceTo(next) / 2.0 > 1e-10;
    chain.bulges.pushBack(arc ? bulge : 0.0);
  }
  impl->pointsToPlane(chain.vertices, polyline->fetchNormal(), polyline->fetchElevation());
  return chain;
}

// A closed 2D polyline's vertices in order, spline frame control points left out, taken into the
// MPolygon's plane; a vertex that repeats the next one gives no segment of its own.
Chain polyline2dChain(const KvDbMPolygonImpl* impl, const KvDb2dPolyline* polyline) {
  KvArray<KvGePoint2d> positions;
  KvArray<double> bulges;
  // The polyline's own vertex list bounds the walk.
  for (KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
    const KvDbObjectPtr object = it->entity();
    const KvSmartPtr<KvDb2dVertex> vertex = KvSmartPtr<KvDb2dVertex>::fromObject(object.get());
    if (vertex->fetchVertexFlags() & KvDb2dVertexFlags::kSplineFrame) continue;
    const KvGePoint3d p = vertex->fetchPosition();
    positions.pushBack(KvGePoint2d(p.x, p.y));
    bulges.pushBack(vertex->fetchBulge());
  }
  if (positions.isEmpty()) kvThrowError(eDegenerateGeometry);
  impl->pointsToPlane(positions, polyline->fetchNormal(), polyline->fetchElevation());
  Chain chain;
  const int32_t n = positions.length();
  // Vertices that all coincide leave an empty chain, which the caller refuses.
  for (int32_t i = 0; i < n; ++i) {
    if (positions[i].isEqualTo(positions[(i + 1) % n])) continue;
    chain.vertices.pushBack(positions[i]);
    chain.bulges.pushBack(std::fabs(bulges[i]) > kBulgeThreshold ? bulges[i] : 0.0);
  }
  return chain;
}

// A closed 3D polyline's corners, spline control points left out, taken into the MPolygon's
// plane as straight segments; a corner that repeats the next one gives no segment of its own.
// False without a corner.
bool polyline3dChain(const KvDbMPolygonImpl* impl, const KvDb3dPolyline* polyline, Chain& chain) {
  const KvGeMatrix3d toPlane = impl->worldToPlane();
  KvArray<KvGePoint2d> corners;
  for (KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
    const KvDbObjectPtr object = it->entity();
    const auto vertex = KvSmartPtr<KvDb3dPolylineVertex>::fromObject(object.get());
    if (vertex->fetchVertexType() == KvDb::k3dControlVertex) continue;
    const KvGePoint3d p = toPlane * vertex->fetchPosition();
    corners.pushBack(KvGePoint2d(p.x, p.y));
  }
  const int32_t n = corners.length();
  for (int32_t i = 0; i < n; ++i) {
    if (n > 1 && corners[i].isEqualTo(corners[(i + 1) % n])) continue;
    chain.vertices.pushBack(corners[i]);
    chain.bulges.pushBack(0.0);
  }
  return !chain.vertices.isEmpty();
}

// A frame of four straight edges, its corners in the MPolygon's plane; false unless the corners
// make four edges (a corner that repeats its neighbour takes an edge away).
bool frameChain(const KvDbMPolygonImpl* impl, const KvGePoint3d (&corners)[4], Chain& chain) {
  const KvGeMatrix3d toPlane = impl->worldToPlane();
  KvGePoint2d inPlane[4];
  for (int i = 0; i < 4; ++i) {
    const KvGePoint3d p = toPlane * corners[i];
    inPlane[i] = KvGePoint2d(p.x, p.y);
  }
  for (int i = 0; i < 4; ++i)
    if (inPlane[i].isEqualTo(inPlane[(i + 1) % 4])) return false;
  for (const KvGePoint2d& p : inPlane) {
    chain.vertices.pushBack(p);
    chain.bulges.pushBack(0.0);
  }
  return true;
}

// A frame whose outline gives a hatch boundary exactly four straight edges (a tolerance of one
// row, an OLE object's frame); false for any other outline.
bool outlineFrameChain(const KvDbMPolygonImpl* impl, const KvDbEntity* entity, Chain& chain) {
  const KvDbHatchImpl* h = impl->hatchData();
  const std::vector<KvDbHatchEdge> edges = kvdbHatchEdgesFromEntity(entity, h->normal_, h->elevation_);
  if (edges.size() != 4) return false;
  for (const KvDbHatchEdge& edge : edges)
    if (edge.kind != KvDbHatchEdge::kLine) return false;
  for (const KvDbHatchEdge& edge : edges) {
    chain.vertices.pushBack(edge.start);
    chain.bulges.pushBack(0.0);
  }
  return true;
}

// Two half circles about the centre (in plane coordinates), counter-clockwise in the plane
// unless turned over.
Chain circleChain(const KvGePoint2d& center, double radius, bool turnedOver) {
  Chain chain;
  chain.vertices.pushBack(KvGePoint2d(center.x + radius, center.y));
  chain.vertices.pushBack(KvGePoint2d(center.x - radius, center.y));
  const double bulge = turnedOver ? -1.0 : 1.0;
  chain.bulges.pushBack(bulge);
  chain.bulges.pushBack(bulge);
  return chain;
}

// Whether the normal is parallel to the MPolygon's; sets turnedOver when it is opposite.
bool parallelNormal(const KvGeVector3d& normal, const KvGeVector3d& own, bool& turnedOver) {
  const KvGeVector3d unit = normal.unitCopy();
  const double dot = unit.dotProduct(own);
  turnedOver = dot < 0;
  return std::fabs(std::fabs(dot) - 1.0) <= kParallel;
}

// The curve as sample points with a bulge per interval: the bulge of an interval is a quarter of
// the signed turn of the tangent across it, kept with the interval's start.
bool splineChain(const KvDbMPolygonImpl* impl, const KvDbCurve* curve, int32_t controlPoints,
                 Chain& chain) {
  double from = 0.0, to = 0.0;
  if (curve->paramOfStart(from) != eOk || curve->paramOfEnd(to) != eOk || !(to > from))
    return false;
  const int32_t samples = std::max(8, kSamplesPerControlPoint * std::max(controlPoints, 1));
  const KvGeMatrix3d toPlane = impl->worldToPlane();
  std::vector<KvGePoint2d> points;
  std::vector<KvGeVector2d> tangents;
  for (int32_t k = 0; k <= samples; ++k) {
    const double t = from + (to - from) * k / samples;
    KvGePoint3d p;
    KvGeVector3d d;
    if (curve->pointFromParam(t, p) != eOk || curve->firstDerivAtParam(t, d) != eOk) return false;
    const KvGePoint3d inPlane = toPlane * p;
    const KvGeVector3d dirInPlane = KvGeVector3d(d).applyMatrix(toPlane);
    points.push_back(KvGePoint2d(inPlane.x, inPlane.y));
    tangents.push_back(KvGeVector2d(dirInPlane.x, dirInPlane.y));
  }
  // The last sample closes the curve onto the first.
  for (int32_t k = 0; k < samples; ++k) {
    const KvGeVector2d& a = tangents[size_t(k)];
    const KvGeVector2d& b = tangents[size_t(k + 1)];
    const double turn = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    chain.vertices.pushBack(points[size_t(k)]);
    chain.bulges.pushBack(std::tan(turn / 4.0));
  }
  return true;
}

}  // namespace

void KvDbMPolygonImpl::pointsToPlane(KvArray<KvGePoint2d>& points, const KvGeVector3d& normal,
                                     double elevation) const {
  const KvDbHatchImpl* h = hatchData();
  if ((normal - h->normal_).isNotLongerThan(1e-10)) return;
  const KvGeMatrix3d m = worldToPlane() * KvGeMatrix3d::ocsToWcsMatrix(normal) *
                         KvGeMatrix3d::translationMatrix(KvGeVector3d(0.0, 0.0, elevation));
  for (int32_t i = 0; i < points.length(); ++i) {
    const KvGePoint3d q = m * KvGePoint3d(points[i].x, points[i].y, 0.0);
    points.writableAt(i) = KvGePoint2d(q.x, q.y);
  }
}

KvResult KvDbMPolygon::appendLoopFrom2dPolyline(const KvDb2dPolyline* polyline,
                                                bool refuseCrossing, double tolerance) {
  if (!polyline) return eNullObjectPointer;
  Chain chain;
  // The polyline's own vertex list bounds the walk.
  for (KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
    const KvDbObjectPtr object = it->entity();
    const auto vertex = KvSmartPtr<KvDb2dVertex>::queryFrom(object.get());
    if (!vertex) continue;
    const KvGePoint3d p = vertex->fetchPosition();
    chain.vertices.pushBack(KvGePoint2d(p.x, p.y));
    chain.bulges.pushBack(vertex->fetchBulge());
  }
  KvDbMPolygonImpl::of(this)->pointsToPlane(chain.vertices, polyline->fetchNormal(),
                                            polyline->fetchElevation());
  return appendLoop(chain.vertices, chain.bulges, refuseCrossing, tolerance);
}

KvResult KvDbMPolygon::appendLoopFromPolyline(const KvDbPolyline* polyline, bool refuseCrossing,
                                              double tolerance) {
  if (!polyline) return eNullObjectPointer;
  const Chain chain = polylineChain(KvDbMPolygonImpl::of(this), polyline);
  return appendLoop(chain.vertices, chain.bulges, refuseCrossing, tolerance);
}

// The circle's normal counts, though its centre alone would place the loop: a circle in
// another plane is no loop of this one (eInvalidInput), and one turned over runs the other way.
KvResult KvDbMPolygon::appendLoopFromCircle(const KvDbCircle* circle, bool refuseCrossing,
                                            double tolerance) {
  if (!circle) return eNullObjectPointer;
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  bool turnedOver = false;
  if (!parallelNormal(circle->fetchNormal(), impl->hatchData()->normal_, turnedOver))
    return eInvalidInput;
  const KvGePoint3d c = impl->worldToPlane() * circle->fetchCenter();
  const Chain chain = circleChain(KvGePoint2d(c.x, c.y), circle->fetchRadius(), turnedOver);
  return appendLoop(chain.vertices, chain.bulges, refuseCrossing, tolerance);
}

KvResult KvDbMPolygon::createLoopsFromEntities(const KvArray<KvDbObjectId>& ids,
                                               KvArray<int32_t>& refused, bool refuseCrossing,
                                               double tolerance) {
  if (ids.isEmpty()) return eInvalidInput;
  if (loopCount() != 0) return eAmbiguousInput;
  requireOpenForWrite();
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  impl->discardCaches();
  refused.clear();
  const KvGeVector3d own = impl->hatchData()->normal_;
  std::vector<Chain> chains(static_cast<size_t>(ids.length()));
  for (int32_t i = 0; i < ids.length(); ++i) {
    Chain& chain = chains[size_t(i)];
    bool accepted = false;
    if (!ids[i].isNull()) {
      const KvDbObjectPtr object = ids[i].openOrThrow();
      const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::fromObject(object.get());
      bool turnedOver = false;
      bool closed = false;
      if (KvSmartPtr<KvDbBlockReference>::queryFrom(entity.get()) ||
          KvSmartPtr<KvDbText>::queryFrom(entity.get()) ||
          KvSmartPtr<KvDbMText>::queryFrom(entity.get())) {
        accepted = false;
      } else if (const auto polyline = KvSmartPtr<KvDbPolyline>::queryFrom(entity.get())) {
        if (polyline->curveIsClosed(closed) == eOk && closed) {
          chain = polylineChain(impl, polyline.get());
          accepted = true;
        }
      } else if (const auto old = KvSmartPtr<KvDb2dPolyline>::queryFrom(entity.get())) {
        if (old->curveIsClosed(closed) == eOk && closed) {
          chain = polyline2dChain(impl, old.get());
          accepted = true;
        }
      } else if (const auto line3d = KvSmartPtr<KvDb3dPolyline>::queryFrom(entity.get())) {
        if (line3d->curveIsClosed(closed) == eOk && closed)
          accepted = polyline3dChain(impl, line3d.get(), chain);
      } else if (const auto face = KvSmartPtr<KvDbFace>::queryFrom(entity.get())) {
        const KvGePoint3d corners[4] = {face->vertexAt(0), face->vertexAt(1), face->vertexAt(2),
                                        face->vertexAt(3)};
        accepted = frameChain(impl, corners, chain);
      } else if (const auto viewport = KvSmartPtr<KvDbViewport>::queryFrom(entity.get())) {
        const KvGePoint3d c = viewport->fetchCenterPoint();
        const double w = viewport->fetchWidth() / 2.0, h = viewport->fetchHeight() / 2.0;
        const KvGePoint3d corners[4] = {{c.x - w, c.y - h, c.z}, {c.x + w, c.y - h, c.z},
                                        {c.x + w, c.y + h, c.z}, {c.x - w, c.y + h, c.z}};
        accepted = frameChain(impl, corners, chain);
      } else if (KvSmartPtr<KvDbFcf>::queryFrom(entity.get()) ||
                 KvSmartPtr<KvDbOle2Frame>::queryFrom(entity.get())) {
        accepted = outlineFrameChain(impl, entity.get(), chain);
      } else if (const auto circle = KvSmartPtr<KvDbCircle>::queryFrom(entity.get())) {
        if (parallelNormal(circle->fetchNormal(), own, turnedOver)) {
          const KvGePoint3d c = impl->worldToPlane() * circle->fetchCenter();
          chain = circleChain(KvGePoint2d(c.x, c.y), circle->fetchRadius(), turnedOver);
          accepted = true;
        }
      } else if (const auto ellipse = KvSmartPtr<KvDbEllipse>::queryFrom(entity.get())) {
        if (ellipse->curveIsClosed(closed) == eOk && closed &&
            std::fabs(ellipse->fetchRadiusRatio() - 1.0) <= kRoundRatio &&
            parallelNormal(ellipse->fetchNormal(), own, turnedOver)) {
          const KvGePoint3d c = impl->worldToPlane() * ellipse->fetchCenter();
          chain = circleChain(KvGePoint2d(c.x, c.y), ellipse->fetchMajorAxis().length(),
                              turnedOver);
          accepted = true;
        }
      } else if (const auto spline = KvSmartPtr<KvDbSpline>::queryFrom(entity.get())) {
        if (spline->curveIsClosed(closed) == eOk && closed)
          accepted = splineChain(impl, spline.get(), spline->numControlPoints(), chain);
      }
    }
    if (!accepted) refused.pushBack(i);
  }
  if (!refused.isEmpty()) return refuseCrossing ? eAmbiguousInput : eInvalidInput;
  KvDbMPolygonImpl::LoopList loops;
  for (size_t i = 0; i < chains.size(); ++i) {
    const Chain& chain = chains[i];
    bool refuse = chain.vertices.isEmpty();
    if (!refuse && refuseCrossing) {
      refuse = mpolygonChainSelfCrosses(chain.vertices, chain.bulges, tolerance);
      for (size_t j = 0; !refuse && j < loops.size(); ++j)
        refuse = mpolygonChainCrossesLoop(chain.vertices, chain.bulges, loops[j], tolerance);
    }
    if (refuse) {
      refused.pushBack(int32_t(i));
      continue;
    }
    impl->addPolylineLoop(chain.vertices, chain.bulges, &loops);
  }
  if (!refused.isEmpty()) return refuseCrossing ? eAmbiguousInput : eInvalidInput;
  impl->hatchLoops() = std::move(loops);
  return eOk;
}

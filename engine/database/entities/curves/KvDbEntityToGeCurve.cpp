#include "KvDbEntityToGeCurve.h"

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCircle.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEllipse.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbPolylineBase.h"
#include "KvDbSpline.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePolyline3d.h"

namespace {

constexpr double kSplineKnotTolerance = 1e-9;

bool isOf(const KvDbEntity* entity, uint16_t type) {
  const KvRxClass* c = kvdbBuiltinClass(type);
  return c && entity->isKindOf(c);
}

KvResult polylineThrough(KvArray<KvGePoint3d>& points, bool closed,
                         std::unique_ptr<KvGeCurve3d>& curve) {
  if (points.isEmpty()) return eNotApplicable;
  if (closed) points.pushBack(points[0]);
  curve = std::make_unique<KvGePolyline3d>(points);
  return eOk;
}

// Taken for curve kinds 0 and 1: plain vertices; for the spline-fit kinds 2 and 3: the
// spline-fit vertices.
bool takes2dVertex(KvDb::Poly2dType polyType, KvDb::Vertex2dType vertexType) {
  if (polyType == KvDb::k2dSimplePoly || polyType == KvDb::k2dFitCurvePoly)
    return vertexType == KvDb::k2dVertex;
  return vertexType == KvDb::k2dSplineFitVertex;
}

bool takes3dVertex(KvDb::Poly3dType polyType, KvDb::Vertex3dType vertexType) {
  if (vertexType == KvDb::k3dSimpleVertex) return true;
  if (polyType == KvDb::k3dSimplePoly) return vertexType == KvDb::k3dControlVertex;
  return vertexType == KvDb::k3dFitVertex;
}

}  // namespace

KvResult kvdbEntityToGeCurve(const KvDbEntity* entity, std::unique_ptr<KvGeCurve3d>& curve) {
  if (!entity) return eNotApplicable;
  if (isOf(entity, KvDbBuiltinType::kLine)) {
    const auto* line = static_cast<const KvDbLine*>(entity);
    curve = std::make_unique<KvGeLineSeg3d>(line->fetchStartPoint(), line->fetchEndPoint());
    return eOk;
  }
  if (isOf(entity, KvDbBuiltinType::kArc)) {
    const auto* arc = static_cast<const KvDbArc*>(entity);
    auto made =
        std::make_unique<KvGeCircArc3d>(arc->fetchCenter(), arc->fetchNormal(), arc->fetchRadius());
    made->setAngles(arc->fetchStartAngle(), arc->fetchEndAngle());
    curve = std::move(made);
    return eOk;
  }
  if (isOf(entity, KvDbBuiltinType::kCircle)) {
    const auto* circle = static_cast<const KvDbCircle*>(entity);
    curve = std::make_unique<KvGeCircArc3d>(circle->fetchCenter(), circle->fetchNormal(),
                                            circle->fetchRadius());
    return eOk;
  }
  if (isOf(entity, KvDbBuiltinType::kEllipse)) {
    const auto* ellipse = static_cast<const KvDbEllipse*>(entity);
    const KvGeVector3d major = ellipse->fetchMajorAxis();
    const KvGeVector3d minor = ellipse->fetchMinorAxis();
    curve = std::make_unique<KvGeEllipArc3d>(ellipse->fetchCenter(), major.unitCopy(),
                                             minor.unitCopy(), major.length(), minor.length(),
                                             ellipse->fetchStartAngle(), ellipse->fetchEndAngle());
    return eOk;
  }
  if (isOf(entity, KvDbBuiltinType::kPolyline)) {
    const auto* polyline = static_cast<const KvDbPolyline*>(entity);
    KvArray<KvGePoint3d> points;
    for (uint32_t i = 0; i < polyline->vertexCount(); ++i)
      points.pushBack(polyline->fetchPoint3dAt(i));
    bool closed = false;
    polyline->curveIsClosed(closed);
    return polylineThrough(points, closed, curve);
  }
  if (isOf(entity, KvDbBuiltinType::k2dPolyline)) {
    const auto* polyline = static_cast<const KvDb2dPolyline*>(entity);
    const KvDb::Poly2dType polyType = polyline->fetchPolyType();
    KvArray<KvGePoint3d> points;
    for (const KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
      const KvSmartPtr<KvDb2dVertex> vertex =
          KvSmartPtr<KvDb2dVertex>::queryFrom(it->entity().get());
      if (vertex && takes2dVertex(polyType, vertex->fetchVertexType()))
        points.pushBack(vertex->fetchPosition());
    }
    return polylineThrough(points, (polyline->fetchFlags() & KvDbPolylineFlags::kClosed) != 0,
                           curve);
  }
  if (isOf(entity, KvDbBuiltinType::k3dPolyline)) {
    const auto* polyline = static_cast<const KvDb3dPolyline*>(entity);
    const KvDb::Poly3dType polyType = polyline->fetchPolyType();
    KvArray<KvGePoint3d> points;
    for (const KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
      const KvSmartPtr<KvDb3dPolylineVertex> vertex =
          KvSmartPtr<KvDb3dPolylineVertex>::queryFrom(it->entity().get());
      if (vertex && takes3dVertex(polyType, vertex->fetchVertexType()))
        points.pushBack(vertex->fetchPosition());
    }
    return polylineThrough(points, (polyline->fetchFlags() & KvDbPolylineFlags::kClosed) != 0,
                           curve);
  }
  if (isOf(entity, KvDbBuiltinType::kSpline)) {
    const auto* spline = static_cast<const KvDbSpline*>(entity);
    int32_t degree = 0;
    bool rational = false, closed = false, periodic = false;
    KvArray<KvGePoint3d> controlPoints;
    KvGeKnotSequence knots(kSplineKnotTolerance);
    KvArray<double> weights;
    double controlPointTolerance = 0;
    const KvResult read = spline->nurbsData(degree, rational, closed, periodic, controlPoints,
                                            knots, weights, controlPointTolerance);
    if (read != eOk) return read;
    curve = std::make_unique<KvGeNurbCurve3d>(degree, knots, controlPoints, weights, periodic);
    return eOk;
  }
  return eNotApplicable;
}

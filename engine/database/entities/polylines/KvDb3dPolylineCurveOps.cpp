// The 3D polyline's reversal, its geometry-curve forms, its plane and its explode into lines.
// Frame vertices carry the spline frame and are not on the curve.
#include <memory>
#include <vector>

#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbLine.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvRaise.h"

namespace {

KvSmartPtr<KvDb3dPolylineVertex> vertexOf(KvDbObjectIterator& it, KvDb::OpenMode mode) {
  const KvDbObjectPtr object = it.entity(mode);
  const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::cast(object.get());
  if (!vertex && object)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDb3dPolylineVertex::staticClass());
  return vertex;
}

}  // namespace

KvResult KvDb3dPolyline::reverseDirection() {
  requireOpenForWrite();
  // Plain, frame and fitted vertices: each kind's positions run backwards over its own places.
  std::vector<KvSmartPtr<KvDb3dPolylineVertex>> kinds[3];
  for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = vertexOf(*it, KvDb::openForWriting);
    if (!vertex) continue;
    const int kind = int(vertex->fetchVertexType());
    kinds[kind >= 0 && kind < 3 ? kind : 0].push_back(vertex);
  }
  for (const std::vector<KvSmartPtr<KvDb3dPolylineVertex>>& list : kinds) {
    for (size_t j = 0, c = list.size(); j < c / 2; ++j) {
      const KvGePoint3d front = list[j]->fetchPosition();
      list[j]->putPosition(list[c - 1 - j]->fetchPosition());
      list[c - 1 - j]->putPosition(front);
    }
  }
  return eOk;
}

KvResult KvDb3dPolyline::explode(KvArray<KvSmartPtr<KvDbEntity>>& entities) const {
  requireOpenForRead();
  std::vector<KvGePoint3d> points;
  // Whether the sequence ends with its first curve vertex.
  bool firstIsLast = false;
  for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = vertexOf(*it, KvDb::openForReading);
    const bool onCurve = vertex && vertex->fetchVertexType() != KvDb::k3dControlVertex;
    if (onCurve) points.push_back(vertex->fetchPosition());
    firstIsLast = onCurve && points.size() == 1;
  }
  if (points.empty()) return eDegenerateGeometry;
  bool closed = false;
  curveIsClosed(closed);
  // A closed polyline ends where it starts; so does an open one whose sequence ends with its
  // first curve vertex, which gives a line of no length there.
  const size_t segments = closed || firstIsLast ? points.size() : points.size() - 1;
  for (size_t k = 0; k < segments; ++k) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(points[k]);
    line->putEndPoint(points[k + 1 < points.size() ? k + 1 : 0]);
    line->copyPropertiesFrom(this, true);
    entities.pushBack(KvSmartPtr<KvDbEntity>(line.get()));
  }
  return eOk;
}

KvResult KvDb3dPolyline::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  KvArray<KvSmartPtr<KvDbEntity>> entities;
  const KvResult result = explode(entities);
  if (result != eOk) return result;
  for (int32_t i = 0; i < entities.length(); ++i) pieces.pushBack(KvDbObjectPtr(entities[i].get()));
  return eOk;
}

KvResult KvDb3dPolyline::explodeThroughGraphics(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  KvGiDrawObjectForExplodePolylineGeometry engine;
  return engine.collectEntities(this, pieces);
}

KvResult KvDb3dPolyline::areaOf(double& area) const {
  requireOpenForRead();
  KvArray<KvGePoint3d> points;
  for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = vertexOf(*it, KvDb::openForReading);
    if (vertex && vertex->fetchVertexType() != KvDb::k3dControlVertex)
      points.pushBack(vertex->fetchPosition());
  }
  const KvGePolyline3d polyline(points);
  KvGeParamInterval range;
  polyline.getInterval(range);
  double value = 0.0;
  if (!polyline.area(range.lowerBound, range.upperBound, value, kvgeDefaultTolerance))
    return eNotApplicable;
  area = value;
  return eOk;
}

KvResult KvDb3dPolyline::toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const {
  requireOpenForRead();
  bool haveFirst = false;
  KvGePoint3d closing;
  std::vector<KvGePoint3d> points;
  for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = vertexOf(*it, KvDb::openForReading);
    if (!vertex) continue;
    if (!haveFirst) {
      closing = vertex->fetchPosition();
      haveFirst = true;
    }
    if (vertex->fetchVertexType() != KvDb::k3dSimpleVertex) continue;
    const KvGePoint3d p = vertex->fetchPosition();
    if (points.empty() || !p.isEqualTo(points.back())) points.push_back(p);
  }
  bool closed = false;
  curveIsClosed(closed);
  if (closed && !points.empty() && !points.back().isEqualTo(closing)) points.push_back(closing);
  if (points.empty()) return eNullExtents;
  KvGeCurve3dList segments;
  for (size_t i = 1; i < points.size(); ++i)
    segments.push_back(std::make_shared<KvGeLineSeg3d>(points[i - 1], points[i]));
  curve = std::make_unique<KvGeCompositeCurve3d>(segments);
  return eOk;
}

KvResult KvDb3dPolyline::fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d*,
                                     const KvGeTolerance&) {
  requireOpenForWrite();
  if (curve.kind() == kPolyline3d) return eNotImplementedYet;
  if (curve.kind() != kCompositeCrv3d) return eWrongObjectType;
  KvDb3dPolylineImpl* impl = polylineImpl();
  // The old vertices leave the list; the objects themselves are not erased.
  if (impl->holdsIds()) {
    for (const KvDbObjectId& id : impl->ownedIds())
      if (!id.isNull()) impl->removeEntityId(id);
  } else {
    impl->releaseHeldObjects();
  }
  impl->flags_ &= uint16_t(~KvDbPolylineFlags::kSplineFit);
  impl->smoothType_ = 0;
  KvSmartPtr<KvDb3dPolylineVertex> previous;
  auto add = [&](const KvGePoint3d& point) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
    vertex->putPosition(point);
    impl->insertEntityAfter(previous.get(), vertex.get());
    previous = vertex;
  };
  const KvGeCurve3dList& components = static_cast<const KvGeCompositeCurve3d&>(curve).curveList();
  for (size_t c = 0; c < components.size(); ++c) {
    const KvGeCurve3d* part = components[c].get();
    if (part && part->kind() == kLineSeg3d) {
      const auto& segment = static_cast<const KvGeLineSeg3d&>(*part);
      if (c == 0) add(segment.startPoint());
      add(segment.endPoint());
    } else if (part && part->kind() == kPolyline3d) {
      const auto& polyline = static_cast<const KvGePolyline3d&>(*part);
      for (int32_t i = c > 0 ? 1 : 0; i < polyline.numFitPoints(); ++i)
        add(polyline.vertexAtIndex(i));
    } else {
      return eIllegalEntityType;
    }
  }
  return eOk;
}

KvResult KvDb3dPolyline::fetchPlane(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  KvArray<KvGePoint3d> points;
  for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step())
    if (const KvSmartPtr<KvDb3dPolylineVertex> vertex = vertexOf(*it, KvDb::openForReading))
      points.pushBack(vertex->fetchPosition());
  switch (kvgeFitPlaneToArray(points, plane, kvgeDefaultTolerance, true)) {
    case KvGe::kOk:
      planarity = 1;
      return eOk;
    case KvGe::kNonCoplanarGeometry:
      planarity = 0;
      return eNonCoplanarGeometry;
    default:
      planarity = 2;
      return eDegenerateGeometry;
  }
}

bool KvDb3dPolyline::liesInPlane() const {
  KvGePlane plane;
  int32_t planarity = 0;
  fetchPlane(plane, planarity);
  return planarity != 0;
}

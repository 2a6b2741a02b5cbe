// The 3D polyline's reversal and its explode into lines. Frame vertices carry the spline frame
// and are not on the curve.
#include <vector>

#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbLine.h"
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
  for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = vertexOf(*it, KvDb::openForReading);
    if (vertex && vertex->fetchVertexType() != KvDb::k3dControlVertex)
      points.push_back(vertex->fetchPosition());
  }
  if (points.empty()) return eDegenerateGeometry;
  bool closed = false;
  curveIsClosed(closed);
  // A closed polyline, and one of a single curve vertex, ends where it starts.
  const size_t segments = closed || points.size() == 1 ? points.size() : points.size() - 1;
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

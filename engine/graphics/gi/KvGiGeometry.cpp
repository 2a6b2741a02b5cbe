#include "KvGiGeometry.h"

#include <new>
#include <vector>

#include "KvError.h"
#include "KvGiPointCloud.h"
#include "KvString.h"

namespace {

// Feeds the batches of a cloud into a geometry as point sets; lives for one traversal.
class GeometryPointReceiver : public KvStaticRxObject<KvGiPointCloudReceiver> {
 public:
  GeometryPointReceiver(KvGiGeometry& geometry, int32_t pointSize)
      : geometry_(geometry), pointSize_(pointSize) {}
  bool addPoints(const KvGiPointCloudComponents& batch, int32_t count, int32_t) override {
    if (count > 0 && batch.points)
      geometry_.emitPointSet(count, batch.points, batch.colors, batch.transparencies,
                             batch.normals, nullptr, pointSize_);
    return true;
  }

 private:
  KvGiGeometry& geometry_;
  int32_t pointSize_;
};

}  // namespace

KV_RX_DEFINE_MEMBERS(KvGiGeometry, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiWorldGeometry, KvGiGeometry, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiViewportGeometry, KvGiGeometry, nullptr)

void KvGiGeometry::emitPolygonNormal(int32_t count, const KvGePoint3d* points,
                                     const KvGeVector3d*) {
  emitPolygon(count, points);
}

void KvGiGeometry::pushClipRegionEx(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary*) {
  pushClipRegion(boundary);
}

const KvGiPathNode* KvGiGeometry::currentPathNode() const { return nullptr; }

void KvGiGeometry::emitPoints(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normals,
                              const intptr_t* selectionMarkers) {
  emitPointsColored(count, points, nullptr, normals, selectionMarkers);
}

void KvGiGeometry::emitPointsColored(int32_t count, const KvGePoint3d* points,
                                     const KvCmEntityColor* colors, const KvGeVector3d* normals,
                                     const intptr_t* selectionMarkers) {
  emitPointSet(count, points, colors, nullptr, normals, selectionMarkers, 0);
}

void KvGiGeometry::emitPointSet(int32_t count, const KvGePoint3d* points, const KvCmEntityColor*,
                                const KvCmTransparency*, const KvGeVector3d* normals,
                                const intptr_t* selectionMarkers, int32_t) {
  for (int32_t i = 0; i < count; ++i) {
    const KvGePoint3d dot[2] = {points[i], points[i]};
    emitPolyline(2, dot, normals ? &normals[i] : nullptr,
                 selectionMarkers ? selectionMarkers[i] : -1);
  }
}

void KvGiGeometry::emitRowOfDots(int32_t count, const KvGePoint3d& start,
                                 const KvGeVector3d& step) {
  for (int32_t i = 0; i < count; ++i) {
    const KvGePoint3d p = start + step * double(i);
    const KvGePoint3d dot[2] = {p, p};
    emitPolyline(2, dot, nullptr, -1);
  }
}

void KvGiWorldGeometry::markAttributesSegment() {}

void KvGiGeometry::emitPolygonSet(int32_t groupCount, const int32_t* positionCounts,
                                  const KvGePoint3d* positions, const int32_t* vertexCounts,
                                  const KvGePoint3d* vertices, const KvCmEntityColor*,
                                  const void*, const KvCmEntityColor*, const KvCmTransparency*) {
  if (groupCount <= 0 || !positionCounts || !positions || !vertexCounts || !vertices) return;
  std::vector<KvGePoint3d> polygon;
  for (int32_t k = 0; k < groupCount; ++k) {
    const int32_t n = vertexCounts[k] > 0 ? vertexCounts[k] : 0;
    const int32_t m = positionCounts[k] > 0 ? positionCounts[k] : 0;
    try {
      if (size_t(n) > polygon.size()) polygon.resize(size_t(n));
    } catch (const std::bad_alloc&) {
      throw KvError(eOutOfMemory);
    }
    for (int32_t i = 0; i < m; ++i) {
      const KvGeVector3d by = positions[i].asVector();
      for (int32_t j = 0; j < n; ++j) polygon[size_t(j)] = vertices[j] + by;
      emitPolygon(n, polygon.data());
    }
    vertices += n;
    positions += m;
  }
}

void KvGiGeometry::pointCloud(const KvGiPointCloud& cloud) {
  const int32_t pointSize = cloud.pointSize();
  GeometryPointReceiver receiver(*this, pointSize);
  cloud.traverse(receiver, cloud.displayLevel(nullptr, pointSize));
}

#include "KvGiGeometry.h"

#include "KvString.h"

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

#include "KvGiPerspectivePreprocessorImpl.h"

#include <cmath>

#include "KvGiPolyline.h"

KvGiConveyorGeometry& KvGiPerspectivePreprocessorImpl::target() {
  if (enabled_) return static_cast<KvGiGeometrySimplifier&>(*this);
  return *destination_;
}

void KvGiPerspectivePreprocessorImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl<KvGiPerspectivePreprocessor>::setDrawContext(context);
  attachDrawContext(context);
}

void KvGiPerspectivePreprocessorImpl::enable(bool on) {
  enabled_ = on;
  updateSources();
}

void KvGiPerspectivePreprocessorImpl::plineProc(const KvGiPolyline& polyline,
                                                const KvGeMatrix3d* transform,
                                                uint32_t firstSegment, uint32_t endSegment) {
  bool straight = std::fabs(polyline.constantWidth()) <= 1e-10 &&
                  std::fabs(polyline.thickness()) <= 1e-10 && !polyline.hasVertexWidths();
  if (straight) {
    const int32_t vertices = polyline.vertexCount();
    uint32_t end = endSegment;
    if (end == 0)
      end = uint32_t(std::max(0, polyline.isClosedChain() ? vertices : vertices - 1));
    // A closed chain has as many segments as vertices, an open one one fewer.
    const uint32_t segments =
        uint32_t(std::max(0, polyline.isClosedChain() ? vertices : vertices - 1));
    if (end > segments) end = segments;
    for (uint32_t i = firstSegment; i < end && straight; ++i)
      straight = polyline.segmentType(int32_t(i)) != KvGiPolyline::kArc;
  }
  if (straight) {
    destination_->plineProc(polyline, transform, firstSegment, endSegment);
    return;
  }
  KvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, endSegment);
}

void KvGiPerspectivePreprocessorImpl::polylineProc(int32_t count, const KvGePoint3d* points,
                                                   const KvGeVector3d* normal,
                                                   const KvGeVector3d* extrusion,
                                                   intptr_t baseMarker) {
  if (extrusion) {
    KvGiGeometrySimplifier::polylineProc(count, points, normal, extrusion, baseMarker);
    return;
  }
  destination_->polylineProc(count, points, nullptr, nullptr, baseMarker);
}

void KvGiPerspectivePreprocessorImpl::polygonProc(int32_t count, const KvGePoint3d* points,
                                                  const KvGeVector3d* normal,
                                                  const KvGeVector3d* extrusion) {
  if (extrusion) {
    KvGiGeometrySimplifier::polygonProc(count, points, normal, extrusion);
    return;
  }
  destination_->polygonProc(count, points, nullptr, nullptr);
}

void KvGiPerspectivePreprocessorImpl::xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  destination_->xlineProc(p1, p2);
}

void KvGiPerspectivePreprocessorImpl::rayProc(const KvGePoint3d& base,
                                              const KvGePoint3d& through) {
  destination_->rayProc(base, through);
}

void KvGiPerspectivePreprocessorImpl::xlineProc2(const KvGePoint3d& base,
                                                 const KvGeVector3d& direction) {
  destination_->xlineProc2(base, direction);
}

void KvGiPerspectivePreprocessorImpl::rayProc2(const KvGePoint3d& base,
                                               const KvGeVector3d& direction) {
  destination_->rayProc2(base, direction);
}

void KvGiPerspectivePreprocessorImpl::meshProc(int32_t rows, int32_t columns,
                                               const KvGePoint3d* vertices,
                                               const KvGiEdgeData* edgeData,
                                               const KvGiFaceData* faceData,
                                               const KvGiVertexData* vertexData) {
  destination_->meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
}

void KvGiPerspectivePreprocessorImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                                int32_t faceListSize, const int32_t* faceList,
                                                const KvGiEdgeData* edgeData,
                                                const KvGiFaceData* faceData,
                                                const KvGiVertexData* vertexData) {
  destination_->shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData,
                          vertexData);
}

void KvGiPerspectivePreprocessorImpl::nurbsProc(const KvGeNurbCurve3d& curve) {
  // A perspective maps a rational curve to a rational curve: the transform handles it whole.
  destination_->nurbsProc(curve);
}

void KvGiPerspectivePreprocessorImpl::extentsProc(const KvGePoint3d* corners, bool transformable) {
  destination_->extentsProc(corners, transformable);
}

void KvGiPerspectivePreprocessorImpl::ttfPolyDrawProc(int32_t vertexCount,
                                                      const KvGePoint3d* vertices,
                                                      int32_t faceListSize,
                                                      const int32_t* faceList,
                                                      const uint8_t* pointTypes,
                                                      const KvGiFaceData* faceData) {
  destination_->ttfPolyDrawProc(vertexCount, vertices, faceListSize, faceList, pointTypes,
                                faceData);
}

void KvGiPerspectivePreprocessorImpl::pointCloudProc(const KvGiPointCloud& cloud,
                                                     const KvGiPointCloudFilter* filter) {
  destination_->pointCloudProc(cloud, filter);
}

void KvGiPerspectivePreprocessorImpl::polypointProc(
    int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
    const KvCmTransparency* transparencies, const KvGeVector3d* normals,
    const KvGeVector3d* extrusions, const intptr_t* markers, int32_t pointSize) {
  if (extrusions) {
    KvGiGeometrySimplifier::polypointProc(count, points, colors, transparencies, normals,
                                          extrusions, markers, pointSize);
    return;
  }
  destination_->polypointProc(count, points, colors, transparencies, nullptr, nullptr, markers,
                              pointSize);
}

void KvGiPerspectivePreprocessorImpl::rasterImageProc(
    const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
    const KvGiRasterImage* image, int32_t boundaryCount, const KvGePoint2d* boundary,
    bool transparency, double brightness, double contrast, double fade) {
  // The picture is placed by its corners; the transform further down re-places it.
  destination_->rasterImageProc(origin, u, v, image, boundaryCount, boundary, transparency,
                                brightness, contrast, fade);
}

void KvGiPerspectivePreprocessorImpl::polylineOut(int32_t count, const KvGePoint3d* points) {
  destination_->polylineProc(count, points, nullptr, nullptr, -1);
}

void KvGiPerspectivePreprocessorImpl::facePolygonOut(int32_t count, const KvGePoint3d* points,
                                                     const KvGeVector3d*) {
  destination_->polygonProc(count, points, nullptr, nullptr);
}

namespace {

KvRxObjectPtr constructPerspectivePreprocessor() {
  return KvRxObjectImpl<KvGiPerspectivePreprocessorImpl>::createObject();
}

}  // namespace

void kvgiInstallPerspectivePreprocessor() {
  if (KvRxClass* c = KvGiPerspectivePreprocessor::staticClass())
    c->assignConstructor(&constructPerspectivePreprocessor);
}

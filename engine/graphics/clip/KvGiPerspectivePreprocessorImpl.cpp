#include "KvGiPerspectivePreprocessorImpl.h"

#include <cmath>

#include "KvGiPolyline.h"

KvRxObject* KvGiPerspectivePreprocessorImage::extensionFor(const KvRxClass* requested) const {
  if (context_ && requested && requested == KvGiPerspectivePreprocessor::staticClass()) {
    context_->lookUpThreadPool();
    // With a reference, as every extensionFor answers here: the caller adopts and releases it.
    context_->addReference();
    return context_.get();
  }
  return KvGiRasterImageWrapper::extensionFor(requested);
}

KvRxObjectPtr KvGiPerspectivePreprocessorImage::duplicate() const {
  KvSmartPtr<KvGiPerspectivePreprocessorImage> copy =
      KvRxObjectImpl<KvGiPerspectivePreprocessorImage>::createObject();
  copy->assignWrapped(wrapped());
  copy->assignContext(context_.get());
  return KvRxObjectPtr(copy.get());
}

void KvGiPerspectivePreprocessorImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl<KvGiPerspectivePreprocessor>::setDrawContext(context);
  attachDrawContext(context);
}

void KvGiPerspectivePreprocessorImpl::enable(bool enabled) {
  enabled_ = enabled;
  updateSources();
}

void KvGiPerspectivePreprocessorImpl::plineProc(const KvGiPolyline& polyline,
                                                const KvGeMatrix3d* transform,
                                                uint32_t firstSegment, uint32_t endSegment) {
  bool straight = std::fabs(polyline.constantWidth()) <= 1e-10 &&
                  std::fabs(polyline.thickness()) <= 1e-10 && !polyline.hasVertexWidths();
  if (straight) {
    const int32_t vertices = polyline.vertexCount();
    int64_t end = endSegment;
    if (end == 0) end = polyline.isClosedChain() ? vertices : vertices - 1;
    for (int64_t i = firstSegment; straight && i < end && i < vertices; ++i)
      straight = polyline.segmentType(int32_t(i)) != KvGiPolyline::kArc;
  }
  if (straight)
    destination_->plineProc(polyline, transform, firstSegment, endSegment);
  else
    KvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, endSegment);
}

void KvGiPerspectivePreprocessorImpl::polylineProc(int32_t count, const KvGePoint3d* points,
                                                   const KvGeVector3d* normal,
                                                   const KvGeVector3d* extrusion,
                                                   intptr_t baseMarker) {
  if (extrusion)
    KvGiGeometrySimplifier::polylineProc(count, points, normal, extrusion, baseMarker);
  else
    destination_->polylineProc(count, points, nullptr, nullptr, baseMarker);
}

void KvGiPerspectivePreprocessorImpl::polygonProc(int32_t count, const KvGePoint3d* points,
                                                  const KvGeVector3d* normal,
                                                  const KvGeVector3d* extrusion) {
  if (extrusion)
    KvGiGeometrySimplifier::polygonProc(count, points, normal, extrusion);
  else
    destination_->polygonProc(count, points, nullptr, nullptr);
}

void KvGiPerspectivePreprocessorImpl::polypointProc(
    int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
    const KvCmTransparency* transparencies, const KvGeVector3d* normals,
    const KvGeVector3d* extrusions, const intptr_t* markers, int32_t pointSize) {
  if (extrusions)
    KvGiGeometrySimplifier::polypointProc(count, points, colors, transparencies, normals,
                                          extrusions, markers, pointSize);
  else
    destination_->polypointProc(count, points, colors, transparencies, nullptr, nullptr, markers,
                                pointSize);
}

void KvGiPerspectivePreprocessorImpl::rasterImageProc(
    const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
    const KvGiRasterImage* image, int32_t boundaryCount, const KvGePoint2d* boundary,
    bool transparency, double brightness, double contrast, double fade) {
  if (!image) {
    destination_->rasterImageProc(origin, u, v, image, boundaryCount, boundary, transparency,
                                  brightness, contrast, fade);
    return;
  }
  if (!imageContext_) imageContext_ = KvRxObjectImpl<KvGiPerspectivePreprocessorContext>::createObject();
  // The destination keeps a reference if it needs the wrapper longer than the call.
  const KvSmartPtr<KvGiPerspectivePreprocessorImage> wrapper =
      KvRxObjectImpl<KvGiPerspectivePreprocessorImage>::createObject();
  wrapper->assignWrapped(const_cast<KvGiRasterImage*>(image));
  wrapper->assignContext(imageContext_.get());
  destination_->rasterImageProc(origin, u, v, wrapper.get(), boundaryCount, boundary,
                                transparency, brightness, contrast, fade);
}

void KvGiPerspectivePreprocessorImpl::polylineOut(int32_t count, const KvGePoint3d* points) {
  destination_->polylineProc(count, points, nullptr, nullptr, -1);
}

void KvGiPerspectivePreprocessorImpl::facePolygonOut(int32_t count, const KvGePoint3d* points,
                                                     const KvGeVector3d*) {
  destination_->polygonProc(count, points, nullptr, nullptr);
}

// Straight or already tessellated: the transform maps them exactly.
#define KVGI_PERSPECTIVE_PASS(name, parameters, arguments) \
  void KvGiPerspectivePreprocessorImpl::name parameters { destination_->name arguments; }
// Curved, or drawn from a position and directions: tessellated first.
#define KVGI_PERSPECTIVE_SIMPLIFY(name, parameters, arguments) \
  void KvGiPerspectivePreprocessorImpl::name parameters { KvGiGeometrySimplifier::name arguments; }

KVGI_PERSPECTIVE_PASS(xlineProc, (const KvGePoint3d& p1, const KvGePoint3d& p2), (p1, p2))
KVGI_PERSPECTIVE_PASS(rayProc, (const KvGePoint3d& base, const KvGePoint3d& through),
                      (base, through))
KVGI_PERSPECTIVE_PASS(xlineProc2, (const KvGePoint3d& base, const KvGeVector3d& direction),
                      (base, direction))
KVGI_PERSPECTIVE_PASS(rayProc2, (const KvGePoint3d& base, const KvGeVector3d& direction),
                      (base, direction))
KVGI_PERSPECTIVE_PASS(meshProc,
                      (int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                       const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                       const KvGiVertexData* vertexData),
                      (rows, columns, vertices, edgeData, faceData, vertexData))
KVGI_PERSPECTIVE_PASS(shellProc,
                      (int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                       const int32_t* faceList, const KvGiEdgeData* edgeData,
                       const KvGiFaceData* faceData, const KvGiVertexData* vertexData),
                      (vertexCount, vertices, faceListSize, faceList, edgeData, faceData,
                       vertexData))
KVGI_PERSPECTIVE_PASS(ttfPolyDrawProc,
                      (int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                       const int32_t* faceList, const uint8_t* pointTypes,
                       const KvGiFaceData* faceData),
                      (vertexCount, vertices, faceListSize, faceList, pointTypes, faceData))
KVGI_PERSPECTIVE_PASS(nurbsProc, (const KvGeNurbCurve3d& curve), (curve))
KVGI_PERSPECTIVE_PASS(pointCloudProc,
                      (const KvGiPointCloud& cloud, const KvGiPointCloudFilter* filter),
                      (cloud, filter))

KVGI_PERSPECTIVE_SIMPLIFY(circle3ptProc,
                          (const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                           const KvGeVector3d* extrusion),
                          (p1, p2, p3, extrusion))
KVGI_PERSPECTIVE_SIMPLIFY(circleProc,
                          (const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                           const KvGeVector3d* extrusion),
                          (center, radius, normal, extrusion))
KVGI_PERSPECTIVE_SIMPLIFY(circleProc2,
                          (const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                           const KvGeVector3d& startVector, const KvGeVector3d* extrusion),
                          (center, radius, normal, startVector, extrusion))
KVGI_PERSPECTIVE_SIMPLIFY(circArc3ptProc,
                          (const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                           int32_t arcType, const KvGeVector3d* extrusion),
                          (p1, p2, p3, arcType, extrusion))
KVGI_PERSPECTIVE_SIMPLIFY(circArcProc,
                          (const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                           const KvGeVector3d& startVector, double sweepAngle, int32_t arcType,
                           const KvGeVector3d* extrusion),
                          (center, radius, normal, startVector, sweepAngle, arcType, extrusion))
KVGI_PERSPECTIVE_SIMPLIFY(ellipArcProc,
                          (const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                           int32_t arcType, const KvGeVector3d* extrusion),
                          (arc, endPoints, arcType, extrusion))
KVGI_PERSPECTIVE_SIMPLIFY(textProc,
                          (const KvGePoint3d& position, const KvGeVector3d& u,
                           const KvGeVector3d& v, const KvChar* characters, int32_t length,
                           bool raw, const KvGiTextStyle* style, const KvGeVector3d* extrusion),
                          (position, u, v, characters, length, raw, style, extrusion))
KVGI_PERSPECTIVE_SIMPLIFY(textProc2,
                          (const KvGePoint3d& position, const KvGeVector3d& u,
                           const KvGeVector3d& v, const KvChar* characters, int32_t length,
                           bool raw, const KvGiTextStyle* style, const KvGeVector3d* extrusion,
                           const KvGePoint3d* extents),
                          (position, u, v, characters, length, raw, style, extrusion, extents))
KVGI_PERSPECTIVE_SIMPLIFY(shapeProc,
                          (const KvGePoint3d& position, const KvGeVector3d& u,
                           const KvGeVector3d& v, int32_t shapeNumber, const KvGiTextStyle* style,
                           const KvGeVector3d* extrusion),
                          (position, u, v, shapeNumber, style, extrusion))
KVGI_PERSPECTIVE_SIMPLIFY(metafileProc,
                          (const KvGePoint3d& origin, const KvGeVector3d& u,
                           const KvGeVector3d& v, const KvGiMetafile* metafile,
                           bool dependsOnViewport, bool dependsOnLayers),
                          (origin, u, v, metafile, dependsOnViewport, dependsOnLayers))
KVGI_PERSPECTIVE_SIMPLIFY(rowOfDotsProc,
                          (int32_t count, const KvGePoint3d& start, const KvGeVector3d& step),
                          (count, start, step))
KVGI_PERSPECTIVE_SIMPLIFY(edgeProc,
                          (const KvArray<KvGeCurve2d*>& curves, const KvGeMatrix3d* transform),
                          (curves, transform))

#undef KVGI_PERSPECTIVE_PASS
#undef KVGI_PERSPECTIVE_SIMPLIFY

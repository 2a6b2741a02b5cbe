#include "KvGiConveyorEmbranchmentImpl.h"

#include "KvGeExtents3d.h"
#include "KvGiContext.h"
#include "KvGiConveyorContext.h"
#include "KvGiTextCellBox.h"

KvGiConveyorGeometry& KvGiConveyorEmbranchmentImpl::target() {
  KvGiConveyorGeometry& empty = kvgiEmptyGeometry();
  if (&d2() == &empty) return d1();
  if (&d1() == &empty) return d2();
  return *this;
}

bool KvGiConveyorEmbranchmentImpl::hasDrawContextFlag(uint32_t mask) const {
  return drawContextOf() && (drawContextOf()->drawContextFlags() & mask) != 0;
}

void KvGiConveyorEmbranchmentImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl::setDrawContext(context);
  attachDrawContext(context);
}

// Both destinations in turn, first then second, with the same arguments.
#define KV_FORK(call) \
  do {                \
    d1().call;        \
    d2().call;        \
  } while (false)

void KvGiConveyorEmbranchmentImpl::plineProc(const KvGiPolyline& polyline,
                                             const KvGeMatrix3d* transform, uint32_t firstSegment,
                                             uint32_t endSegment) {
  KV_FORK(plineProc(polyline, transform, firstSegment, endSegment));
}

void KvGiConveyorEmbranchmentImpl::polylineProc(int32_t count, const KvGePoint3d* points,
                                                const KvGeVector3d* normal,
                                                const KvGeVector3d* extrusion,
                                                intptr_t baseMarker) {
  KV_FORK(polylineProc(count, points, normal, extrusion, baseMarker));
}

void KvGiConveyorEmbranchmentImpl::polygonProc(int32_t count, const KvGePoint3d* points,
                                               const KvGeVector3d* normal,
                                               const KvGeVector3d* extrusion) {
  KV_FORK(polygonProc(count, points, normal, extrusion));
}

void KvGiConveyorEmbranchmentImpl::xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  KV_FORK(xlineProc(p1, p2));
}

void KvGiConveyorEmbranchmentImpl::rayProc(const KvGePoint3d& base, const KvGePoint3d& through) {
  KV_FORK(rayProc(base, through));
}

void KvGiConveyorEmbranchmentImpl::xlineProc2(const KvGePoint3d& base,
                                              const KvGeVector3d& direction) {
  KV_FORK(xlineProc2(base, direction));
}

void KvGiConveyorEmbranchmentImpl::rayProc2(const KvGePoint3d& base,
                                            const KvGeVector3d& direction) {
  KV_FORK(rayProc2(base, direction));
}

void KvGiConveyorEmbranchmentImpl::meshProc(int32_t rows, int32_t columns,
                                            const KvGePoint3d* vertices,
                                            const KvGiEdgeData* edgeData,
                                            const KvGiFaceData* faceData,
                                            const KvGiVertexData* vertexData) {
  KV_FORK(meshProc(rows, columns, vertices, edgeData, faceData, vertexData));
}

void KvGiConveyorEmbranchmentImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                             int32_t faceListSize, const int32_t* faceList,
                                             const KvGiEdgeData* edgeData,
                                             const KvGiFaceData* faceData,
                                             const KvGiVertexData* vertexData) {
  KV_FORK(shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData));
}

void KvGiConveyorEmbranchmentImpl::ttfPolyDrawProc(int32_t vertexCount,
                                                   const KvGePoint3d* vertices,
                                                   int32_t faceListSize, const int32_t* faceList,
                                                   const uint8_t* pointTypes,
                                                   const KvGiFaceData* faceData) {
  KV_FORK(ttfPolyDrawProc(vertexCount, vertices, faceListSize, faceList, pointTypes, faceData));
}

void KvGiConveyorEmbranchmentImpl::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                                 const KvGePoint3d& p3,
                                                 const KvGeVector3d* extrusion) {
  KV_FORK(circle3ptProc(p1, p2, p3, extrusion));
}

void KvGiConveyorEmbranchmentImpl::circleProc(const KvGePoint3d& center, double radius,
                                              const KvGeVector3d& normal,
                                              const KvGeVector3d* extrusion) {
  KV_FORK(circleProc(center, radius, normal, extrusion));
}

void KvGiConveyorEmbranchmentImpl::circleProc2(const KvGePoint3d& center, double radius,
                                               const KvGeVector3d& normal,
                                               const KvGeVector3d& startVector,
                                               const KvGeVector3d* extrusion) {
  KV_FORK(circleProc2(center, radius, normal, startVector, extrusion));
}

void KvGiConveyorEmbranchmentImpl::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                                  const KvGePoint3d& p3, int32_t arcType,
                                                  const KvGeVector3d* extrusion) {
  KV_FORK(circArc3ptProc(p1, p2, p3, arcType, extrusion));
}

void KvGiConveyorEmbranchmentImpl::circArcProc(const KvGePoint3d& center, double radius,
                                               const KvGeVector3d& normal,
                                               const KvGeVector3d& startVector, double sweepAngle,
                                               int32_t arcType, const KvGeVector3d* extrusion) {
  KV_FORK(circArcProc(center, radius, normal, startVector, sweepAngle, arcType, extrusion));
}

void KvGiConveyorEmbranchmentImpl::ellipArcProc(const KvGeEllipArc3d& arc,
                                                const KvGePoint3d* endPoints, int32_t arcType,
                                                const KvGeVector3d* extrusion) {
  KV_FORK(ellipArcProc(arc, endPoints, arcType, extrusion));
}

void KvGiConveyorEmbranchmentImpl::nurbsProc(const KvGeNurbCurve3d& curve) {
  if (hasDrawContextFlag(0x20)) {
    // Tessellated once; the polylines come back through the fork.
    KvGiGeometrySimplifier::nurbsProc(curve);
    return;
  }
  KV_FORK(nurbsProc(curve));
}

void KvGiConveyorEmbranchmentImpl::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                            const KvGeVector3d& v, const KvChar* characters,
                                            int32_t length, bool raw, const KvGiTextStyle* style,
                                            const KvGeVector3d* extrusion) {
  if (hasDrawContextFlag(0x10)) {
    KvGiGeometrySimplifier::textProc(position, u, v, characters, length, raw, style, extrusion);
    return;
  }
  if (drawContextOf() && style) {
    // The box is measured once here so that no node after the branch measures it again.
    KvGePoint3d box[2] = {KvGePoint3d(1e20, 1e20, 1e20), KvGePoint3d(-1e20, -1e20, -1e20)};
    KvGePoint3d end;
    drawContextOf()->drawContext().textBox(*style, characters, length, raw ? 4u : 0u, box[0],
                                           box[1], &end);
    if (!box[0].isEqualTo(box[1])) {
      kvgiTextCellBox(*style, end, box[0], box[1]);
      textProc2(position, u, v, characters, length, raw, style, extrusion, box);
      return;
    }
  }
  KV_FORK(textProc(position, u, v, characters, length, raw, style, extrusion));
}

void KvGiConveyorEmbranchmentImpl::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                                             const KvGeVector3d& v, const KvChar* characters,
                                             int32_t length, bool raw, const KvGiTextStyle* style,
                                             const KvGeVector3d* extrusion,
                                             const KvGePoint3d* extents) {
  KV_FORK(textProc2(position, u, v, characters, length, raw, style, extrusion, extents));
}

void KvGiConveyorEmbranchmentImpl::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                             const KvGeVector3d& v, int32_t shapeNumber,
                                             const KvGiTextStyle* style,
                                             const KvGeVector3d* extrusion) {
  KV_FORK(shapeProc(position, u, v, shapeNumber, style, extrusion));
}

void KvGiConveyorEmbranchmentImpl::rasterImageProc(const KvGePoint3d& origin,
                                                   const KvGeVector3d& u, const KvGeVector3d& v,
                                                   const KvGiRasterImage* image,
                                                   int32_t boundaryCount,
                                                   const KvGePoint2d* boundary, bool transparency,
                                                   double brightness, double contrast,
                                                   double fade) {
  KV_FORK(rasterImageProc(origin, u, v, image, boundaryCount, boundary, transparency, brightness,
                          contrast, fade));
}

void KvGiConveyorEmbranchmentImpl::metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                                const KvGeVector3d& v,
                                                const KvGiMetafile* metafile,
                                                bool dependsOnViewport, bool dependsOnLayers) {
  KV_FORK(metafileProc(origin, u, v, metafile, dependsOnViewport, dependsOnLayers));
}

void KvGiConveyorEmbranchmentImpl::extentsProc(const KvGePoint3d* corners, bool transformable) {
  KV_FORK(extentsProc(corners, transformable));
}

void KvGiConveyorEmbranchmentImpl::boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) {
  KV_FORK(boundaryBlockProc(block, flags));
}

void KvGiConveyorEmbranchmentImpl::polypointProc(int32_t count, const KvGePoint3d* points,
                                                 const KvCmEntityColor* colors,
                                                 const KvCmTransparency* transparencies,
                                                 const KvGeVector3d* normals,
                                                 const KvGeVector3d* extrusions,
                                                 const intptr_t* markers, int32_t pointSize) {
  KV_FORK(polypointProc(count, points, colors, transparencies, normals, extrusions, markers,
                        pointSize));
}

void KvGiConveyorEmbranchmentImpl::rowOfDotsProc(int32_t count, const KvGePoint3d& start,
                                                 const KvGeVector3d& step) {
  KV_FORK(rowOfDotsProc(count, start, step));
}

void KvGiConveyorEmbranchmentImpl::pointCloudProc(const KvGiPointCloud& cloud,
                                                  const KvGiPointCloudFilter* filter) {
  KV_FORK(pointCloudProc(cloud, filter));
}

void KvGiConveyorEmbranchmentImpl::edgeProc(const KvArray<KvGeCurve2d*>& curves,
                                            const KvGeMatrix3d* transform) {
  KV_FORK(edgeProc(curves, transform));
}

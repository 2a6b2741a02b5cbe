#include "KvGiTranslationXformImpl.h"

#include "KvGiPointCloud.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"

void KvGiTranslationXformImpl::setTransform(const KvGeMatrix3d& matrix) {
  owner_ = nullptr;
  t_ = matrix.translationPart();
  active_ = !t_.isNotLongerThan(1e-10);
}

void KvGiTranslationXformImpl::getTransform(KvGeMatrix3d& matrix) const {
  matrix = KvGeMatrix3d::translationMatrix(t_);
}

void KvGiTranslationXformImpl::attachToXform(KvGiXform* node) {
  owner_ = node;
  if (node) {
    KvGeMatrix3d m;
    node->getTransform(m);
    t_ = m.translationPart();
    active_ = true;
  } else {
    active_ = false;
  }
}

KvGiConveyorGeometry& KvGiTranslationXformImpl::geometry() {
  if (owner_) destination_ = &owner_->outputSide().destination();
  return *this;
}

void KvGiTranslationXformImpl::assignTranslation(const KvGeVector3d& translation) {
  owner_ = nullptr;
  t_ = translation;
  active_ = !t_.isNotLongerThan(1e-10);
}

KvGiConveyorGeometry& KvGiTranslationXformImpl::target() {
  return active_ ? static_cast<KvGiConveyorGeometry&>(*this) : *destination_;
}

void KvGiTranslationXformImpl::attachSource(KvGiConveyorOutput& source) {
  if (owner_) return owner_->inputSide().attachSource(source);
  KvGiConveyorNodeImpl::attachSource(source);
}

void KvGiTranslationXformImpl::detachSource(KvGiConveyorOutput& source) {
  if (owner_) return owner_->inputSide().detachSource(source);
  KvGiConveyorNodeImpl::detachSource(source);
}

void KvGiTranslationXformImpl::attachDestination(KvGiConveyorGeometry& destination) {
  if (owner_) return owner_->outputSide().attachDestination(destination);
  KvGiConveyorNodeImpl::attachDestination(destination);
}

KvGiConveyorGeometry& KvGiTranslationXformImpl::destination() const {
  if (owner_) return owner_->outputSide().destination();
  return *destination_;
}

const KvGePoint3d* KvGiTranslationXformImpl::moved(int32_t count, const KvGePoint3d* points) {
  points_.resize(size_t(count > 0 ? count : 0));
  for (int32_t i = 0; i < count; ++i) points_[size_t(i)] = points[i] + t_;
  return points_.data();
}

void KvGiTranslationXformImpl::plineProc(const KvGiPolyline& polyline,
                                         const KvGeMatrix3d* transform, uint32_t firstSegment,
                                         uint32_t endSegment) {
  KvGeMatrix3d m = KvGeMatrix3d::translationMatrix(t_);
  if (transform) m = m * *transform;
  destination().plineProc(polyline, &m, firstSegment, endSegment);
}

void KvGiTranslationXformImpl::polylineProc(int32_t count, const KvGePoint3d* points,
                                            const KvGeVector3d* normal,
                                            const KvGeVector3d* extrusion, intptr_t baseMarker) {
  destination().polylineProc(count, moved(count, points), normal, extrusion, baseMarker);
}

void KvGiTranslationXformImpl::polygonProc(int32_t count, const KvGePoint3d* points,
                                           const KvGeVector3d* normal,
                                           const KvGeVector3d* extrusion) {
  destination().polygonProc(count, moved(count, points), normal, extrusion);
}

void KvGiTranslationXformImpl::xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  destination().xlineProc(p1 + t_, p2 + t_);
}

void KvGiTranslationXformImpl::rayProc(const KvGePoint3d& base, const KvGePoint3d& through) {
  destination().rayProc(base + t_, through + t_);
}

void KvGiTranslationXformImpl::xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  destination().xlineProc2(base + t_, direction);
}

void KvGiTranslationXformImpl::rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  destination().rayProc2(base + t_, direction);
}

void KvGiTranslationXformImpl::meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                                        const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                        const KvGiVertexData* vertexData) {
  // A mesh without vertices, or more than a count can hold, is dropped here rather than handed
  // on: there is nothing to draw and reading rows x columns points of it would overrun.
  if (rows <= 0 || columns <= 0 || int64_t(rows) * columns > INT32_MAX || !vertices) return;
  destination().meshProc(rows, columns, moved(rows * columns, vertices), edgeData, faceData,
                         vertexData);
}

void KvGiTranslationXformImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                         int32_t faceListSize, const int32_t* faceList,
                                         const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                         const KvGiVertexData* vertexData) {
  // Likewise a shell, glyph outline or point set without vertices draws nothing and is dropped.
  if (!vertices || vertexCount <= 0) return;
  destination().shellProc(vertexCount, moved(vertexCount, vertices), faceListSize, faceList,
                          edgeData, faceData, vertexData);
}

void KvGiTranslationXformImpl::ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                               int32_t faceListSize, const int32_t* faceList,
                                               const uint8_t* pointTypes,
                                               const KvGiFaceData* faceData) {
  if (!vertices || vertexCount <= 0) return;
  destination().ttfPolyDrawProc(vertexCount, moved(vertexCount, vertices), faceListSize, faceList,
                                pointTypes, faceData);
}

void KvGiTranslationXformImpl::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                             const KvGePoint3d& p3, const KvGeVector3d* extrusion) {
  destination().circle3ptProc(p1 + t_, p2 + t_, p3 + t_, extrusion);
}

void KvGiTranslationXformImpl::circleProc(const KvGePoint3d& center, double radius,
                                          const KvGeVector3d& normal,
                                          const KvGeVector3d* extrusion) {
  destination().circleProc(center + t_, radius, normal, extrusion);
}

void KvGiTranslationXformImpl::circleProc2(const KvGePoint3d& center, double radius,
                                           const KvGeVector3d& normal,
                                           const KvGeVector3d& startVector,
                                           const KvGeVector3d* extrusion) {
  destination().circleProc2(center + t_, radius, normal, startVector, extrusion);
}

void KvGiTranslationXformImpl::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                              const KvGePoint3d& p3, int32_t arcType,
                                              const KvGeVector3d* extrusion) {
  destination().circArc3ptProc(p1 + t_, p2 + t_, p3 + t_, arcType, extrusion);
}

void KvGiTranslationXformImpl::circArcProc(const KvGePoint3d& center, double radius,
                                           const KvGeVector3d& normal,
                                           const KvGeVector3d& startVector, double sweepAngle,
                                           int32_t arcType, const KvGeVector3d* extrusion) {
  destination().circArcProc(center + t_, radius, normal, startVector, sweepAngle, arcType,
                            extrusion);
}

void KvGiTranslationXformImpl::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                            int32_t arcType, const KvGeVector3d* extrusion) {
  KvGeEllipArc3d copy(arc);
  copy.transformBy(KvGeMatrix3d::translationMatrix(t_));
  KvGePoint3d ends[2];
  if (endPoints) ends[0] = endPoints[0] + t_, ends[1] = endPoints[1] + t_;
  destination().ellipArcProc(copy, endPoints ? ends : nullptr, arcType, extrusion);
}

void KvGiTranslationXformImpl::nurbsProc(const KvGeNurbCurve3d& curve) {
  KvGeNurbCurve3d copy(curve);
  // Fit data would be transformed point by point and tangent by tangent for nothing.
  copy.purgeFitData();
  copy.transformBy(KvGeMatrix3d::translationMatrix(t_));
  destination().nurbsProc(copy);
}

void KvGiTranslationXformImpl::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                        const KvGeVector3d& v, const KvChar* characters,
                                        int32_t length, bool raw, const KvGiTextStyle* style,
                                        const KvGeVector3d* extrusion) {
  destination().textProc(position + t_, u, v, characters, length, raw, style, extrusion);
}

void KvGiTranslationXformImpl::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                                         const KvGeVector3d& v, const KvChar* characters,
                                         int32_t length, bool raw, const KvGiTextStyle* style,
                                         const KvGeVector3d* extrusion,
                                         const KvGePoint3d* extents) {
  destination().textProc2(position + t_, u, v, characters, length, raw, style, extrusion, extents);
}

void KvGiTranslationXformImpl::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                         const KvGeVector3d& v, int32_t shapeNumber,
                                         const KvGiTextStyle* style,
                                         const KvGeVector3d* extrusion) {
  destination().shapeProc(position + t_, u, v, shapeNumber, style, extrusion);
}

void KvGiTranslationXformImpl::rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                               const KvGeVector3d& v, const KvGiRasterImage* image,
                                               int32_t boundaryCount, const KvGePoint2d* boundary,
                                               bool transparency, double brightness,
                                               double contrast, double fade) {
  destination().rasterImageProc(origin + t_, u, v, image, boundaryCount, boundary, transparency,
                                brightness, contrast, fade);
}

void KvGiTranslationXformImpl::metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                            const KvGeVector3d& v, const KvGiMetafile* metafile,
                                            bool dependsOnViewport, bool dependsOnLayers) {
  destination().metafileProc(origin + t_, u, v, metafile, dependsOnViewport, dependsOnLayers);
}

void KvGiTranslationXformImpl::extentsProc(const KvGePoint3d* corners, bool transformable) {
  if (!corners || !transformable) return destination().extentsProc(corners, transformable);
  const KvGePoint3d moved[2] = {corners[0] + t_, corners[1] + t_};
  destination().extentsProc(moved, true);
}

void KvGiTranslationXformImpl::polypointProc(int32_t count, const KvGePoint3d* points,
                                             const KvCmEntityColor* colors,
                                             const KvCmTransparency* transparencies,
                                             const KvGeVector3d* normals,
                                             const KvGeVector3d* extrusions,
                                             const intptr_t* markers, int32_t pointSize) {
  if (count <= 0 || !points) return;
  destination().polypointProc(count, moved(count, points), colors, transparencies, normals,
                              extrusions, markers, pointSize);
}

void KvGiTranslationXformImpl::rowOfDotsProc(int32_t count, const KvGePoint3d& start,
                                             const KvGeVector3d& step) {
  destination().rowOfDotsProc(count, start + t_, step);
}

void KvGiTranslationXformImpl::pointCloudProc(const KvGiPointCloud& cloud,
                                              const KvGiPointCloudFilter* filter) {
  kvgiPointCloudThroughTransform(destination(), cloud, filter,
                                 KvGeMatrix3d::translationMatrix(t_));
}

void KvGiTranslationXformImpl::edgeProc(const KvArray<KvGeCurve2d*>& curves,
                                        const KvGeMatrix3d* transform) {
  KvGeMatrix3d m = KvGeMatrix3d::translationMatrix(t_);
  if (transform) m = m * *transform;
  destination().edgeProc(curves, &m);
}

namespace {

KvGeBoundBlock3d movedBlock(const KvGeBoundBlock3d& block, const KvGeVector3d& t) {
  // A box moved stays a box.
  if (block.isBox()) return KvGeBoundBlock3d(block.lowerCorner() + t, block.upperCorner() + t);
  KvGePoint3d base;
  KvGeVector3d sides[3];
  block.getBaseAndSides(base, sides[0], sides[1], sides[2]);
  KvGeBoundBlock3d moved;
  moved.setParallelepiped(base + t, sides[0], sides[1], sides[2]);
  return moved;
}

}  // namespace

bool KvGiTranslationXformImpl::blockTestProc(int32_t kind, int32_t flags, const KvGePoint3d& point,
                                             const KvGeBoundBlock3d* block) {
  if (!block) return destination().blockTestProc(kind, flags, point + t_, nullptr);
  const KvGeBoundBlock3d moved = movedBlock(*block, t_);
  return destination().blockTestProc(kind, flags, point + t_, &moved);
}

void KvGiTranslationXformImpl::boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) {
  if (!active_) return destination().boundaryBlockProc(block, flags);
  KvGeBoundBlock3d moved = movedBlock(block, t_);
  flags |= 0x1;
  destination().boundaryBlockProc(moved, flags);
}

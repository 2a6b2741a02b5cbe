#include "KvGiProjectorImpl.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "KvGeBoundBlock3d.h"
#include "KvGiCircleThrough.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeExtents3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiPointCloud.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Three points that span no circle: all equal (nothing to go round) or in a line. The kernel's
// three-point arc reports both as linearly dependent, so the equal points, which stand for its
// other failure, are told apart here.
enum class Span { kCircle, kLine, kPoint };

Span spanOf(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3) {
  if (p1.isEqualTo(p2) && p2.isEqualTo(p3)) return Span::kPoint;
  return kvgiPointsSpanCircle(p1, p2, p3) ? Span::kCircle : Span::kLine;
}

bool parallel(const KvGeVector3d& a, const KvGeVector3d& b) {
  KvGe::ErrorCondition status = KvGe::kOk;
  return a.parallelWithin(b, KvGeTolerance(), status) && status == KvGe::kOk;
}

}  // namespace

KvGiProjection::KvGiProjection() { setPlane(KvGePlane()); }

void KvGiProjection::setPlane(const KvGePlane& plane) {
  plane_ = plane;
  direction_ = plane.unitNormal();
  opposite_ = -direction_;
  matrix_ = KvGeMatrix3d();
  matrix_.makeProjection(plane_, direction_);
}

const KvGeVector3d* KvGiProjection::extrusion(const KvGeVector3d* e) {
  if (!e) return nullptr;
  extrusion_ = vector(*e);
  // Only an exactly vanishing extrusion is dropped.
  return extrusion_.x == 0.0 && extrusion_.y == 0.0 && extrusion_.z == 0.0 ? nullptr : &extrusion_;
}

const KvGePoint3d* KvGiProjection::points(int32_t count, const KvGePoint3d* given) {
  if (!given || count <= 0) return given;
  points_.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) points_[size_t(i)] = point(given[i]);
  return points_.data();
}

const KvGiFaceData* KvGiProjection::faceNormals(const KvGiFaceData* data, int32_t faces) {
  if (!data || !data->normals || faces <= 0) return data;
  faceNormals_.resize(size_t(faces));
  for (int32_t i = 0; i < faces; ++i) faceNormals_[size_t(i)] = normal(data->normals[i]);
  faceData_ = *data;
  faceData_.normals = faceNormals_.data();
  return &faceData_;
}

const KvGiVertexData* KvGiProjection::vertexNormals(const KvGiVertexData* data,
                                                    int32_t vertices) {
  if (!data || !data->normals || vertices <= 0) return data;
  vertexNormals_.resize(size_t(vertices));
  for (int32_t i = 0; i < vertices; ++i) vertexNormals_[size_t(i)] = normal(data->normals[i]);
  vertexData_ = *data;
  vertexData_.normals = vertexNormals_.data();
  return &vertexData_;
}

KvGeBoundBlock3d KvGiProjection::block(const KvGeBoundBlock3d& given) const {
  // A projected parallelepiped is flat, which a block of base and sides refuses: the box of its
  // projected corners stands for it.
  KvGePoint3d base;
  KvGeVector3d s1, s2, s3;
  given.getBaseAndSides(base, s1, s2, s3);
  KvGeExtents3d box;
  for (int i = 0; i < 8; ++i) {
    KvGePoint3d corner = base;
    if (i & 1) corner += s1;
    if (i & 2) corner += s2;
    if (i & 4) corner += s3;
    box.include(point(corner));
  }
  return KvGeBoundBlock3d(box.minPoint, box.maxPoint);
}

// Face lists come from drawing files: the count stops at the first loop that leaves the list.
static int32_t faceCountOf(int32_t faceListSize, const int32_t* faceList) {
  int32_t faces = 0;
  for (int32_t i = 0; faceList && i < faceListSize;) {
    const int32_t n = faceList[i];
    if (n == 0 || n == INT32_MIN) break;
    if (n > 0) ++faces;
    const int32_t size = n > 0 ? n : -n;
    if (size > faceListSize - i - 1) break;
    i += size + 1;
  }
  return faces;
}

void KvGiProjection::slanted(const KvGeCircArc3d& arc, const KvGePoint3d* ends, int32_t arcType,
                             const KvGeVector3d* e) {
  KvGeEllipArc3d ellipse(arc);
  ellipse.transformBy(matrix_);
  destination_->ellipArcProc(ellipse, ends, arcType, extrusion(e));
}

// --- curves ----------------------------------------------------------------------------------

void KvGiProjection::circleProc(const KvGePoint3d& center, double radius,
                                const KvGeVector3d& n, const KvGeVector3d* e) {
  if (parallel(n, direction_)) {
    destination_->circleProc(point(center), radius, normal(n), extrusion(e));
    return;
  }
  if (radius != 0.0) {
    const KvGeCircArc3d circle(center, n, radius);
    KvGePoint3d start;
    circle.pointAtStart(start);
    const KvGePoint3d ends[2] = {point(start), point(start)};
    slanted(circle, ends, 2, e);
    return;
  }
  const KvGePoint3d p = point(center);
  destination_->polylineProc(1, &p, nullptr, extrusion(e), -1);
}

void KvGiProjection::circleProc2(const KvGePoint3d& center, double radius, const KvGeVector3d& n,
                                 const KvGeVector3d& startVector, const KvGeVector3d* e) {
  if (parallel(n, direction_)) {
    destination_->circleProc2(point(center), radius, normal(n), vector(startVector),
                              extrusion(e));
    return;
  }
  if (radius != 0.0) {
    const KvGeCircArc3d circle(center, n, startVector, radius, 0.0, kTwoPi);
    KvGePoint3d start;
    circle.pointAtStart(start);
    const KvGePoint3d ends[2] = {point(start), point(start)};
    slanted(circle, ends, 2, e);
    return;
  }
  const KvGePoint3d p = point(center);
  destination_->polylineProc(1, &p, nullptr, extrusion(e), -1);
}

void KvGiProjection::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                   const KvGePoint3d& p3, const KvGeVector3d* e) {
  const Span span = spanOf(p1, p2, p3);
  if (span == Span::kLine) {
    const KvGePoint3d three[3] = {point(p1), point(p2), point(p3)};
    destination_->polylineProc(3, three, nullptr, extrusion(e), -1);
    return;
  }
  if (span == Span::kPoint) {
    const KvGePoint3d p = point(p1);
    destination_->polylineProc(1, &p, nullptr, extrusion(e), -1);
    return;
  }
  KvGeCircArc3d circle(p1, p2, p3);
  circle.setAngles(0.0, kTwoPi);
  slanted(circle, nullptr, 2, e);
}

void KvGiProjection::circArcProc(const KvGePoint3d& center, double radius, const KvGeVector3d& n,
                                 const KvGeVector3d& startVector, double sweepAngle,
                                 int32_t arcType, const KvGeVector3d* e) {
  if (parallel(n, direction_)) {
    destination_->circArcProc(point(center), radius, normal(n), vector(startVector), sweepAngle,
                              arcType, extrusion(e));
    return;
  }
  slanted(KvGeCircArc3d(center, n, startVector, radius, 0.0, sweepAngle), nullptr, arcType, e);
}

void KvGiProjection::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                    const KvGePoint3d& p3, int32_t arcType,
                                    const KvGeVector3d* e) {
  if (spanOf(p1, p2, p3) != Span::kCircle) {
    const KvGePoint3d three[3] = {point(p1), point(p2), point(p3)};
    if (arcType != 0)
      destination_->polygonProc(3, three, nullptr, extrusion(e));
    else
      destination_->polylineProc(3, three, nullptr, extrusion(e), -1);
    return;
  }
  const KvGePoint3d ends[2] = {point(p1), point(p3)};
  slanted(KvGeCircArc3d(p1, p2, p3), ends, arcType, e);
}

void KvGiProjection::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                  int32_t arcType, const KvGeVector3d* e) {
  KvGeEllipArc3d ellipse(arc);
  ellipse.transformBy(matrix_);
  KvGePoint3d ends[2];
  if (endPoints) {
    ends[0] = point(endPoints[0]);
    ends[1] = point(endPoints[1]);
  }
  destination_->ellipArcProc(ellipse, endPoints ? ends : nullptr, arcType, extrusion(e));
}

void KvGiProjection::nurbsProc(const KvGeNurbCurve3d& curve) {
  KvGeNurbCurve3d copy(curve);
  copy.purgeFitData();
  copy.transformBy(matrix_);
  destination_->nurbsProc(copy);
}

// --- lines, faces, text --------------------------------------------------------------------

void KvGiProjection::plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                               uint32_t firstSegment, uint32_t endSegment) {
  const KvGeMatrix3d m = transform ? matrix_ * *transform : matrix_;
  destination_->plineProc(polyline, &m, firstSegment, endSegment);
}

void KvGiProjection::edgeProc(const KvArray<KvGeCurve2d*>& curves,
                              const KvGeMatrix3d* transform) {
  const KvGeMatrix3d m = transform ? matrix_ * *transform : matrix_;
  destination_->edgeProc(curves, &m);
}

void KvGiProjection::polylineProc(int32_t count, const KvGePoint3d* given, const KvGeVector3d*,
                                  const KvGeVector3d* e, intptr_t baseMarker) {
  destination_->polylineProc(count, points(count, given), nullptr, extrusion(e), baseMarker);
}

void KvGiProjection::polygonProc(int32_t count, const KvGePoint3d* given, const KvGeVector3d*,
                                 const KvGeVector3d* e) {
  destination_->polygonProc(count, points(count, given), nullptr, extrusion(e));
}

void KvGiProjection::xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  destination_->xlineProc(point(p1), point(p2));
}
void KvGiProjection::rayProc(const KvGePoint3d& base, const KvGePoint3d& through) {
  destination_->rayProc(point(base), point(through));
}
void KvGiProjection::xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  destination_->xlineProc2(point(base), vector(direction));
}
void KvGiProjection::rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  destination_->rayProc2(point(base), vector(direction));
}

void KvGiProjection::meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                              const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                              const KvGiVertexData* vertexData) {
  const int32_t count = rows > 0 && columns > 0 ? rows * columns : 0;
  const int32_t faces = rows > 1 && columns > 1 ? (rows - 1) * (columns - 1) : 0;
  const KvGePoint3d* projected = points(count, vertices);
  const KvGiVertexData* v = vertexNormals(vertexData, count);
  destination_->meshProc(rows, columns, projected, edgeData, faceNormals(faceData, faces), v);
}

void KvGiProjection::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                               int32_t faceListSize, const int32_t* faceList,
                               const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                               const KvGiVertexData* vertexData) {
  const KvGePoint3d* projected = points(vertexCount, vertices);
  const KvGiVertexData* v = vertexNormals(vertexData, vertexCount);
  destination_->shellProc(vertexCount, projected, faceListSize, faceList, edgeData,
                          faceNormals(faceData, faceCountOf(faceListSize, faceList)), v);
}

void KvGiProjection::ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                     int32_t faceListSize, const int32_t* faceList,
                                     const uint8_t* pointTypes, const KvGiFaceData* faceData) {
  destination_->ttfPolyDrawProc(vertexCount, points(vertexCount, vertices), faceListSize,
                                faceList, pointTypes,
                                faceNormals(faceData, faceCountOf(faceListSize, faceList)));
}

void KvGiProjection::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                              const KvGeVector3d& v, const KvChar* characters, int32_t length,
                              bool raw, const KvGiTextStyle* style, const KvGeVector3d* e) {
  destination_->textProc(point(position), vector(u), vector(v), characters, length, raw, style,
                         extrusion(e));
}

void KvGiProjection::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                               const KvGeVector3d& v, const KvChar* characters, int32_t length,
                               bool raw, const KvGiTextStyle* style, const KvGeVector3d* e,
                               const KvGePoint3d* extents) {
  destination_->textProc2(point(position), vector(u), vector(v), characters, length, raw, style,
                          extrusion(e), extents);
}

void KvGiProjection::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                               const KvGeVector3d& v, int32_t shapeNumber,
                               const KvGiTextStyle* style, const KvGeVector3d* e) {
  destination_->shapeProc(point(position), vector(u), vector(v), shapeNumber, style,
                          extrusion(e));
}

void KvGiProjection::rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                     const KvGeVector3d& v, const KvGiRasterImage* image,
                                     int32_t boundaryCount, const KvGePoint2d* boundary,
                                     bool transparency, double brightness, double contrast,
                                     double fade) {
  destination_->rasterImageProc(point(origin), vector(u), vector(v), image, boundaryCount,
                                boundary, transparency, brightness, contrast, fade);
}

void KvGiProjection::metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                  const KvGeVector3d& v, const KvGiMetafile* metafile,
                                  bool dependsOnViewport, bool dependsOnLayers) {
  destination_->metafileProc(point(origin), vector(u), vector(v), metafile, dependsOnViewport,
                             dependsOnLayers);
}

void KvGiProjection::polypointProc(int32_t count, const KvGePoint3d* given,
                                   const KvCmEntityColor* colors,
                                   const KvCmTransparency* transparencies,
                                   const KvGeVector3d* normals, const KvGeVector3d* extrusions,
                                   const intptr_t* markers, int32_t pointSize) {
  const KvGePoint3d* projected = points(count, given);
  const KvGeVector3d* n = normals;
  const KvGeVector3d* x = extrusions;
  if (normals && count > 0) {
    pointNormals_.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) pointNormals_[size_t(i)] = normal(normals[i]);
    n = pointNormals_.data();
  }
  if (extrusions && count > 0) {
    pointExtrusions_.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) pointExtrusions_[size_t(i)] = vector(extrusions[i]);
    x = pointExtrusions_.data();
  }
  destination_->polypointProc(count, projected, colors, transparencies, n, x, markers, pointSize);
}

void KvGiProjection::rowOfDotsProc(int32_t count, const KvGePoint3d& start,
                                   const KvGeVector3d& step) {
  destination_->rowOfDotsProc(count, point(start), vector(step));
}

void KvGiProjection::pointCloudProc(const KvGiPointCloud& cloud,
                                    const KvGiPointCloudFilter* filter) {
  // A transforming filter given is wrapped, not multiplied in place: it is the caller's (const)
  // and may serve other nodes, and the points come out the same either way.
  kvgiPointCloudThroughTransform(*destination_, cloud, filter, matrix_);
}

void KvGiProjection::extentsProc(const KvGePoint3d* corners, bool transformable) {
  if (!corners || !transformable) {
    destination_->extentsProc(corners, transformable);
    return;
  }
  KvGeExtents3d box;
  for (int i = 0; i < 8; ++i) {
    const KvGePoint3d p((i & 1) ? corners[1].x : corners[0].x, (i & 2) ? corners[1].y : corners[0].y,
                        (i & 4) ? corners[1].z : corners[0].z);
    box.include(point(p));
  }
  const KvGePoint3d out[2] = {box.minPoint, box.maxPoint};
  destination_->extentsProc(out, true);
}

bool KvGiProjection::blockTestProc(int32_t kind, int32_t flags, const KvGePoint3d& p,
                                   const KvGeBoundBlock3d* given) {
  if (!given) return destination_->blockTestProc(kind, flags, point(p), nullptr);
  const KvGeBoundBlock3d projected = block(*given);
  return destination_->blockTestProc(kind, flags, point(p), &projected);
}

void KvGiProjection::boundaryBlockProc(KvGeBoundBlock3d& given, uint32_t& flags) {
  KvGeBoundBlock3d projected = block(given);
  flags |= 0x7;
  destination_->boundaryBlockProc(projected, flags);
}

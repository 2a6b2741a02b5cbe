#include "KvGiGeometrySimplifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "KvGeCrossingPolygon.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGiCircleThrough.h"
#include "KvGiContext.h"
#include "KvGiConveyorContext.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiHatchPattern.h"
#include "KvGiRasterImage.h"
#include "KvGiTextStyle.h"
#include "KvGsInterfaces.h"
#include "KvRaise.h"
#include "KvResult.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Adds a draw-flag bit for the life of the scope and sets the old flags back on every way out.
class DrawFlagScope {
 public:
  DrawFlagScope(KvGiSubEntityTraits* traits, uint32_t bit, bool wanted) : traits_(nullptr) {
    if (!traits || !wanted) return;
    old_ = traits->getDrawFlags();
    if (old_ & bit) return;
    traits_ = traits;
    traits->assignDrawFlags(old_ | bit);
  }
  ~DrawFlagScope() {
    if (traits_) traits_->assignDrawFlags(old_);
  }
  DrawFlagScope(const DrawFlagScope&) = delete;
  DrawFlagScope& operator=(const DrawFlagScope&) = delete;

 private:
  KvGiSubEntityTraits* traits_;
  uint32_t old_ = 0;
};

bool extrusionGiven(const KvGeVector3d* extrusion) {
  return extrusion && !extrusion->isNotLongerThan(1e-10);
}

}  // namespace

KvGiGeometrySimplifier::KvGiGeometrySimplifier() { deviationValues_.resize(5, 0.0); }

KvGiGeometrySimplifier::~KvGiGeometrySimplifier() = default;

void KvGiGeometrySimplifier::attachDrawContext(KvGiConveyorContext* context) {
  context_ = context;
  renderMode_ = 0;
  if (!context) {
    traits_ = nullptr;
    return;
  }
  // Outside a graphics-system view (extents, explode, conversion) the mode stays 0.
  if (const KvGsView* view = context->gsView()) renderMode_ = view->mode();
  traits_ = &context->traits();
  if (context->drawContext().solidFillEnabled())
    flags_ &= ~kFillModeOff;
  else
    flags_ |= kFillModeOff;
}

void KvGiGeometrySimplifier::setVertexList(int32_t count, const KvGePoint3d* vertices,
                                           const KvGiVertexData* vertexData) {
  vertexCount_ = vertices ? std::max(count, 0) : 0;
  vertices_ = vertices;
  vertexData_ = vertexData;
}

void KvGiGeometrySimplifier::setDeviationValues(const KvArray<double>& values) {
  deviationValues_ = values;
  deviationSource_ = nullptr;
}

double KvGiGeometrySimplifier::deviationFor(int32_t type, const KvGePoint3d& point) const {
  if (deviationSource_) return deviationSource_->deviation(type, point);
  if (type < 0 || type >= deviationValues_.length()) kvrxThrowInvalidIndex();
  return deviationValues_[type];
}

bool KvGiGeometrySimplifier::decideFill(bool& drawEdges, bool& secondaryColor) const {
  secondaryColor = false;
  if (!context_) {
    drawEdges = true;
    return false;
  }
  const KvGiSubEntityTraitsData& t = context_->effectiveTraits();
  const bool f = t.fillType == 1;
  const uint32_t d = renderMode_ == -1 ? 0 : t.drawFlags;
  if (d & (kDrawContourFill | kDrawFillByType)) {
    drawEdges = !f;
    secondaryColor = f;
    if (d & kDrawContourFill) return f;
    secondaryColor = false;
    drawEdges = !(renderMode_ == 0 && f);
    return f;
  }
  bool fill = false;
  switch (renderMode_) {
    case 0:
      fill = f && (!(flags_ & kFillModeOff) || (d & kDrawFillAlways));
      drawEdges = !fill;
      break;
    case 1:
      fill = f && (d & kDrawFacesInWireframe);
      drawEdges = !fill;
      break;
    case 2:
      fill = f && !(d & kDrawFacesInWireframe);
      drawEdges = true;
      break;
    case 3:
    case 4:
      fill = f;
      drawEdges = !f;
      break;
    case 5:
    case 6:
      fill = f;
      drawEdges = true;
      break;
    default:
      fill = false;
      drawEdges = true;
  }
  return fill;
}

bool KvGiGeometrySimplifier::decideShellFill(bool& drawEdges, bool& secondaryColor) const {
  const uint32_t d = traits_ ? traits_->getDrawFlags() : 0;
  if (d & (kDrawContourFill | kDrawFillByType | kDrawPolygonPassing))
    return decideFill(drawEdges, secondaryColor);
  secondaryColor = false;
  bool fill = false;
  switch (renderMode_) {
    case 0: {
      bool edges = false, secondary = false;
      const KvGiSubEntityTraitsData* t = context_ ? &context_->effectiveTraits() : nullptr;
      fill = t && t->fillType == 1 &&
             (!(flags_ & kFillModeOff) || (t->drawFlags & kDrawFillAlways));
      (void)edges;
      (void)secondary;
      drawEdges = !fill;
      break;
    }
    case 1:
      fill = (d & kDrawFacesInWireframe) != 0;
      drawEdges = !(d & kDrawNoEdges);
      break;
    case 2:
      fill = !(d & kDrawFacesInWireframe);
      drawEdges = !(d & (kDrawNoEdges | kDrawNoHiddenEdges));
      break;
    case 3:
    case 4:
      fill = true;
      drawEdges = (d & kDrawFacesInWireframe) && !(d & kDrawNoEdges);
      break;
    case 5:
    case 6:
      fill = true;
      drawEdges = !(d & kDrawNoEdges);
      break;
    default:
      fill = false;
      drawEdges = true;
  }
  return fill;
}

bool KvGiGeometrySimplifier::fillOnly() const {
  bool edges = false, secondary = false;
  return decideFill(edges, secondary);
}

bool KvGiGeometrySimplifier::shellFillOnly() const {
  bool edges = false, secondary = false;
  return decideShellFill(edges, secondary);
}

bool KvGiGeometrySimplifier::needsVertexNormals(const KvGiVertexData* vertexData) const {
  return (renderMode_ == 4 || renderMode_ == 6) && (!vertexData || !vertexData->normals);
}

void KvGiGeometrySimplifier::flushTraits() const {
  if (context_) context_->flushTraits();
}

// --- outputs ---------------------------------------------------------------------------------

bool KvGiGeometrySimplifier::wideSegmentHooksEnabled(uint32_t drawContextFlags) const {
  return (drawContextFlags & 0x200) != 0;
}

void KvGiGeometrySimplifier::polylineOutByIndex(int32_t count, const int32_t* indices) {
  if (count <= 0 || !indices) return;
  indexedPoints_.resize(count);
  KvGePoint3d* out = indexedPoints_.writableData();
  for (int32_t i = 0; i < count; ++i) {
    if (indices[i] < 0 || indices[i] >= vertexCount_) kvThrowError(eInvalidIndex);
    out[i] = vertices_[indices[i]];
  }
  polylineOut(count, indexedPoints_.data());
}

void KvGiGeometrySimplifier::polylineOut(int32_t, const KvGePoint3d*) {}

void KvGiGeometrySimplifier::facePolygonOut(int32_t count, const KvGePoint3d* points,
                                            const KvGeVector3d* normal) {
  if (count <= 0 || !points) return;
  if (count < 3) {
    polylineOut(count, points);
    return;
  }
  // The one-face shell comes back here as triangles; the second time the base has nothing
  // further to break down, and going round again would never end.
  if (facePolygonDepth_ > 0) return;
  struct Depth {
    int32_t& depth;
    explicit Depth(int32_t& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(facePolygonDepth_);
  std::vector<int32_t> faces(size_t(count) + 1);
  faces[0] = count;
  for (int32_t i = 0; i < count; ++i) faces[size_t(i) + 1] = i;
  KvGiFaceData faceData;
  faceData.normals = normal;
  // The shell takes the vertex list over; the mesh or shell whose face this is goes on with its
  // own list afterwards (its next face indexes into it, not into these points).
  struct Keep {
    KvGiGeometrySimplifier& s;
    int32_t count;
    const KvGePoint3d* vertices;
    const KvGiVertexData* data;
    ~Keep() { s.setVertexList(count, vertices, data); }
  } keep{*this, vertexCount_, vertices_, vertexData_};
  shellProc(count, points, count + 1, faces.data(), nullptr, normal ? &faceData : nullptr,
            nullptr);
}

void KvGiGeometrySimplifier::quadOutByIndex(const int32_t indices[4], const KvGeVector3d* normal) {
  const int32_t first[3] = {indices[0], indices[1], indices[2]};
  const int32_t second[3] = {indices[3], indices[2], indices[1]};
  triangleOutByIndex(first, normal);
  triangleOutByIndex(second, normal);
}

void KvGiGeometrySimplifier::triangleOutByIndex(const int32_t indices[3],
                                                const KvGeVector3d* normal) {
  indexedPoints_.resize(3);
  KvGePoint3d* out = indexedPoints_.writableData();
  for (int i = 0; i < 3; ++i) {
    if (indices[i] < 0 || indices[i] >= vertexCount_) kvThrowError(eInvalidIndex);
    out[i] = vertices_[indices[i]];
  }
  // The output may store another vertex list; the points are copied first.
  const KvGePoint3d triangle[3] = {out[0], out[1], out[2]};
  facePolygonOut(3, triangle, normal);
}

void KvGiGeometrySimplifier::polygonOutByIndex(const int32_t* face, const int32_t*,
                                               const KvGeVector3d* normal) {
  const int32_t n = face ? face[0] : 0;
  if (n <= 0) return;
  std::vector<KvGePoint3d> points(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t index = face[i + 1];
    if (index < 0 || index >= vertexCount_) kvThrowError(eInvalidIndex);
    points[size_t(i)] = vertices_[index];
  }
  facePolygonOut(n, points.data(), normal);
}

bool KvGiGeometrySimplifier::wideArcOut(const KvGeEllipArc3d&, double) { return false; }

bool KvGiGeometrySimplifier::takeConstantWidthPolyline(const KvGiPolyline&, double) {
  return false;
}

void KvGiGeometrySimplifier::imageTextureBegin(const KvGePoint3d&, const KvGeVector3d&,
                                               const KvGeVector3d&, const KvGiRasterImage*, bool,
                                               double, double, double) {}

void KvGiGeometrySimplifier::imageTextureEnd() {}

// --- polylines and polygons ------------------------------------------------------------------

void KvGiGeometrySimplifier::polylineProc(int32_t count, const KvGePoint3d* points,
                                          const KvGeVector3d*, const KvGeVector3d* extrusion,
                                          intptr_t baseMarker) {
  if (count <= 0 || !points) return;
  if (!extrusionGiven(extrusion)) {
    const intptr_t old = baseMarker_;
    baseMarker_ = baseMarker;
    struct Back {
      intptr_t& marker;
      intptr_t old;
      ~Back() { marker = old; }
    } back{baseMarker_, old};
    polylineOut(count, points);
    return;
  }
  if (count == 1 || (count == 2 && points[0].isEqualTo(points[1]))) {
    const KvGePoint3d pair[2] = {points[0], points[0] + *extrusion};
    polylineOut(2, pair);
    return;
  }
  std::vector<KvGePoint3d> strip(size_t(count) * 2);
  for (int32_t i = 0; i < count; ++i) {
    strip[size_t(i) * 2] = points[i];
    strip[size_t(i) * 2 + 1] = points[i] + *extrusion;
  }
  meshProc(count, 2, strip.data(), nullptr, nullptr, nullptr);
}

void KvGiGeometrySimplifier::polygonProc(int32_t count, const KvGePoint3d* points,
                                         const KvGeVector3d* normal,
                                         const KvGeVector3d* extrusion) {
  if (count <= 0 || !points) return;
  DrawFlagScope passing(traits_, kDrawPolygonPassing, true);
  if (!extrusionGiven(extrusion)) {
    bool drawEdges = false, secondary = false;
    if (traits_ && (traits_->getDrawFlags() & kDrawContourFill) &&
        decideFill(drawEdges, secondary) && renderMode_ != 2) {
      std::vector<KvGePoint3d> outline(points, points + count);
      outline.push_back(points[0]);
      const KvCmEntityColor primary = traits_->getTrueColor();
      traits_->assignTrueColor(traits_->getSecondaryTrueColor());
      flushTraits();
      struct Back {
        KvGiGeometrySimplifier& s;
        KvCmEntityColor color;
        ~Back() {
          s.simplifierTraits()->assignTrueColor(color);
          s.flushTraits();
        }
      };
      {
        Back back{*this, primary};
        facePolygonOut(count, points, normal);
      }
      polylineOut(count + 1, outline.data());
      return;
    }
    facePolygonOut(count, points, normal);
    return;
  }
  // The prism: two caps and the sides, only the edges from cap to cap visible on the sides.
  const int32_t n = count;
  std::vector<KvGePoint3d> v(size_t(n) * 2);
  for (int32_t k = 0; k < n; ++k) {
    if (n <= 4) {
      v[size_t(k)] = points[k];
      v[size_t(n + k)] = points[k] + *extrusion;
    } else {
      v[size_t(k)] = points[k] + *extrusion;
      v[size_t(n + k)] = points[k];
    }
  }
  std::vector<int32_t> faces;
  faces.reserve(size_t(7 * n + 2));
  faces.push_back(n);
  for (int32_t k = 0; k < n; ++k) faces.push_back(k);
  faces.push_back(n);
  for (int32_t k = 2 * n - 1; k >= n; --k) faces.push_back(k);
  for (int32_t k = 0; k + 1 < n; ++k) {
    faces.insert(faces.end(), {4, k + 1, k, n + k, n + k + 1});
  }
  faces.insert(faces.end(), {4, 0, n - 1, 2 * n - 1, n});
  std::vector<uint8_t> visibility(size_t(2 * n), 1);
  for (int32_t k = 0; k < n; ++k) visibility.insert(visibility.end(), {0, 1, 0, 0});
  KvGiEdgeData edges;
  edges.setVisibility(visibility.data());
  shellProc(2 * n, v.data(), int32_t(faces.size()), faces.data(), &edges, nullptr, nullptr);
}

// --- curves ----------------------------------------------------------------------------------

void KvGiGeometrySimplifier::closedCurveOut(KvArray<KvGePoint3d>& points,
                                            const KvGeVector3d* normal,
                                            const KvGeVector3d* extrusion) {
  DrawFlagScope always(traits_, kDrawFillAlways, (flags_ & kFillModeOff) != 0);
  bool drawEdges = false, secondary = false;
  const bool fill = decideFill(drawEdges, secondary);
  if (fill && points.length() > 2)
    polygonProc(points.length(), points.data(), normal, extrusion);
  else
    polylineProc(points.length(), points.data(), normal, extrusion, -1);
}

void KvGiGeometrySimplifier::arcTypeClosure(int32_t arcType, const KvGePoint3d& center,
                                            KvArray<KvGePoint3d>& points,
                                            const KvGeVector3d* normal,
                                            const KvGeVector3d* extrusion) {
  if (arcType == 0) {
    polylineProc(points.length(), points.data(), normal, extrusion, -1);
    return;
  }
  if (arcType != 1 && arcType != 2) return;
  if (arcType == 1) points.pushBack(center);
  DrawFlagScope always(traits_, kDrawFillAlways, (flags_ & kFillModeOff) != 0);
  bool drawEdges = false, secondary = false;
  if (decideFill(drawEdges, secondary)) {
    polygonProc(points.length(), points.data(), normal, extrusion);
    return;
  }
  if (points.length() > 2 && !points[0].isEqualTo(points[points.length() - 1]))
    points.pushBack(points[0]);
  polylineProc(points.length(), points.data(), normal, extrusion, -1);
}

void KvGiGeometrySimplifier::circleProc(const KvGePoint3d& center, double radius,
                                        const KvGeVector3d& normal,
                                        const KvGeVector3d* extrusion) {
  scratchArc_.set(center, normal, radius);
  const double deviation = deviationFor(0, center);
  KvArray<KvGePoint3d> points;
  scratchArc_.getSamplePoints(0.0, kTwoPi, deviation, points);
  if (points.isEmpty()) kvThrowError(eInvalidIndex);
  points.writableAt(points.length() - 1) = points[0];
  closedCurveOut(points, &normal, extrusion);
}

void KvGiGeometrySimplifier::circleProc2(const KvGePoint3d& center, double radius,
                                         const KvGeVector3d& normal,
                                         const KvGeVector3d& startVector,
                                         const KvGeVector3d* extrusion) {
  scratchArc_.set(center, normal, startVector, radius, 0.0, kTwoPi);
  const double deviation = deviationFor(0, center);
  KvArray<KvGePoint3d> points;
  scratchArc_.getSamplePoints(0.0, kTwoPi, deviation, points);
  if (points.isEmpty()) kvThrowError(eInvalidIndex);
  points.writableAt(points.length() - 1) = points[0];
  closedCurveOut(points, &normal, extrusion);
}

namespace {

// The arc through three points; false (and the arc untouched) when they span no circle.
bool arcThrough(KvGeCircArc3d& arc, const KvGePoint3d& p1, const KvGePoint3d& p2,
                const KvGePoint3d& p3) {
  if (!kvgiPointsSpanCircle(p1, p2, p3)) return false;
  arc.set(p1, p2, p3);
  return true;
}

}  // namespace

void KvGiGeometrySimplifier::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                           const KvGePoint3d& p3, const KvGeVector3d* extrusion) {
  if (!arcThrough(scratchArc_, p1, p2, p3)) {
    const KvGePoint3d points[3] = {p1, p2, p3};
    polylineProc(3, points, nullptr, nullptr, -1);
    return;
  }
  const KvGePoint3d center = scratchArc_.center();
  const KvGeVector3d normal = scratchArc_.normal();
  // The whole circle of the arc through the points: parameter 0 stays at the first point.
  scratchArc_.set(center, normal, scratchArc_.refVec(), scratchArc_.radius(), 0.0, kTwoPi);
  const double deviation = deviationFor(0, p2);
  KvArray<KvGePoint3d> points;
  scratchArc_.getSamplePoints(0.0, kTwoPi, deviation, points);
  if (points.isEmpty()) kvThrowError(eInvalidIndex);
  points.writableAt(points.length() - 1) = points[0];
  closedCurveOut(points, &normal, extrusion);
}

void KvGiGeometrySimplifier::circArcProc(const KvGePoint3d& center, double radius,
                                         const KvGeVector3d& normal,
                                         const KvGeVector3d& startVector, double sweepAngle,
                                         int32_t arcType, const KvGeVector3d* extrusion) {
  scratchArc_.set(center, normal, startVector, radius, 0.0, sweepAngle);
  const double d = deviationFor(0, center);
  KvArray<KvGePoint3d> points;
  if (std::fabs(radius) > d) {
    KvGeParamInterval interval;
    scratchArc_.getInterval(interval);
    scratchArc_.getSamplePoints(interval.lowerBound, interval.upperBound, d, points);
    arcTypeClosure(arcType, center, points, &normal, extrusion);
    return;
  }
  // An arc no larger than the deviation: a few points, no closure.
  const double s = std::min(std::fabs(sweepAngle), kTwoPi);
  const int32_t n = std::fabs(radius) <= 1e-10 ? 2 : 2 + int32_t(s / (std::numbers::pi / 2));
  KvGePoint3d p;
  points.pushBack(scratchArc_.pointAtStart(p));
  for (int32_t k = 1; k <= n - 2; ++k)
    points.pushBack(scratchArc_.evalPoint(double(k) * std::copysign(s, sweepAngle) / double(n - 1)));
  points.pushBack(scratchArc_.pointAtEnd(p));
  polylineProc(points.length(), points.data(), nullptr, nullptr, -1);
}

void KvGiGeometrySimplifier::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                            const KvGePoint3d& p3, int32_t arcType,
                                            const KvGeVector3d* extrusion) {
  if (!arcThrough(scratchArc_, p1, p2, p3)) {
    const KvGePoint3d points[3] = {p1, p2, p3};
    polylineProc(3, points, nullptr, nullptr, -1);
    return;
  }
  KvGeParamInterval interval;
  scratchArc_.getInterval(interval);
  const KvGePoint3d center = scratchArc_.center();
  const KvGeVector3d normal = scratchArc_.normal();
  KvArray<KvGePoint3d> points;
  scratchArc_.getSamplePoints(interval.lowerBound, interval.upperBound,
                              deviationFor(0, center), points);
  if (points.isEmpty()) return;
  points.writableAt(0) = p1;
  points.writableAt(points.length() - 1) = p3;
  arcTypeClosure(arcType, center, points, &normal, extrusion);
}

void KvGiGeometrySimplifier::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                          int32_t arcType, const KvGeVector3d* extrusion) {
  KvGeParamInterval interval;
  arc.getInterval(interval);
  const KvGePoint3d center = arc.center();
  KvArray<KvGePoint3d> points;
  arc.getSamplePoints(interval.lowerBound, interval.upperBound, deviationFor(1, center),
                      points);
  if (points.isEmpty()) return;
  if (endPoints) {
    points.writableAt(0) = endPoints[0];
    points.writableAt(points.length() - 1) = endPoints[1];
  }
  const bool proper = arc.minorRadius() > 0.0 && arc.majorRadius() > 0.0;
  const KvGeVector3d normal = arc.normal();
  if (arcType == 0 && points[0].isEqualTo(points[points.length() - 1])) {
    if (proper)
      closedCurveOut(points, &normal, extrusion);
    else
      arcTypeClosure(0, center, points, nullptr, extrusion);
    return;
  }
  arcTypeClosure(arcType, center, points, proper ? &normal : nullptr, extrusion);
}

void KvGiGeometrySimplifier::nurbsProc(const KvGeNurbCurve3d& curve) {
  const int32_t count = curve.numControlPoints();
  if (count <= 0) return;
  double d = deviationFor(1, curve.controlPointAt(0));
  if (d != 0.0) {
    KvGeExtents3d box;
    for (int32_t i = 0; i < count; ++i) box.include(curve.controlPointAt(i));
    const KvGeVector3d size = box.maxPoint - box.minPoint;
    double e = size.y;
    if (size.x > e + 1e-10) e = size.x;
    if (size.z > e + 1e-10) e = size.z;
    if (renderMode_ == 0) d *= 0.007;
    if (d + 1e-10 < e * 1e-5) d = e * 1e-5;
  }
  KvArray<KvGePoint3d> points;
  curve.getSamplePoints(curve.startParam(), curve.endParam(), d, points);
  if (!points.isEmpty()) polylineProc(points.length(), points.data(), nullptr, nullptr, -1);
}

// --- text, shapes and images -----------------------------------------------------------------

void KvGiGeometrySimplifier::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                                       const KvGeVector3d& v, const KvChar* characters,
                                       int32_t length, bool raw, const KvGiTextStyle* style,
                                       const KvGeVector3d* extrusion, const KvGePoint3d* extents) {
  if (renderMode_ == 0 && context_ && context_->drawContext().quickTextEnabled() && style) {
    KvGePoint3d mn, mx;
    if (extents) {
      mn = extents[0];
      mx = extents[1];
    } else {
      mn = mx = KvGePoint3d();
      KvGePoint3d end;
      context_->drawContext().textBox(*style, characters, length, raw ? 4u : 0u, mn, mx, &end);
    }
    const KvGeVector3d* x = style->isShxFont() ? extrusion : nullptr;
    const KvGePoint3d l = position + u * mn.x + v * mn.y;
    const KvGePoint3d box[4] = {l, l + v * (mx.y - mn.y), l + u * (mx.x - mn.x) + v * (mx.y - mn.y),
                                l + u * (mx.x - mn.x)};
    const int32_t oldFill = traits_ ? traits_->getFillType() : 2;
    if (traits_ && oldFill != 2) {
      traits_->assignFillType(2);
      flushTraits();
    }
    struct Back {
      KvGiGeometrySimplifier& s;
      int32_t fill;
      ~Back() {
        if (s.simplifierTraits() && fill != 2) {
          s.simplifierTraits()->assignFillType(fill);
          s.flushTraits();
        }
      }
    } back{*this, oldFill};
    polygonProc(4, box, nullptr, x);
    return;
  }
  textProc(position, u, v, characters, length, raw, style, extrusion);
}

void KvGiGeometrySimplifier::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                      const KvGeVector3d& v, const KvChar* characters,
                                      int32_t length, bool raw, const KvGiTextStyle* style,
                                      const KvGeVector3d* extrusion) {
  if (!context_ || !style) return;
  // A drawing context that draws text as text again would recurse without end.
  if (nestedTextDepth_ > 0) return;
  context_->textPlacement(position, u, v);
  if (renderMode_ == 0 && context_->drawContext().quickTextEnabled()) {
    textProc2(position, u, v, characters, length, raw, style, extrusion, nullptr);
    return;
  }
  struct Depth {
    int32_t& depth;
    explicit Depth(int32_t& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(nestedTextDepth_);
  KvGiContext& dc = context_->drawContext();
  if (style->isShxFont()) {
    KvGiFillTraitsSaver saver(context_, traits_, 0, 2);
    struct Back {
      KvGiFillTraitsSaver& saver;
      ~Back() { saver.restore(); }
    } back{saver};
    // A font that declares kind 0x200 fills its own characters; every other SHX font is drawn
    // as lines.
    const bool fontFills = style->font() && (style->font()->kindFlags() & 0x200) != 0;
    if (traits_ && !extrusionGiven(extrusion) && !fontFills)
      saver.apply(traits_->getLineWeight(), 2, nullptr);
    dc.drawText(this, position, u, v, characters, length, raw, style, extrusion);
    return;
  }
  KvGiFlagBitRestorer textBit(flags_, (flags_ & kTextAsGeometry) != 0);
  flags_ |= kTextAsGeometry;
  const int32_t oldFill = traits_ ? traits_->getFillType() : 2;
  const uint32_t oldDraw = traits_ ? traits_->getDrawFlags() : 0;
  struct Back {
    KvGiGeometrySimplifier& s;
    KvGiFlagBitRestorer& textBit;
    int32_t fill;
    uint32_t draw;
    ~Back() {
      textBit.restore();
      if (KvGiSubEntityTraits* t = s.simplifierTraits()) {
        t->assignFillType(fill);
        t->assignDrawFlags(draw);
        s.flushTraits();
      }
    }
  } back{*this, textBit, oldFill, oldDraw};
  if (traits_) {
    traits_->assignFillType(dc.textFillMode() ? 1 : 2);
    traits_->assignDrawFlags(oldDraw | kDrawFillByType);
    flushTraits();
  }
  dc.drawText(this, position, u, v, characters, length, raw, style, extrusion);
}

void KvGiGeometrySimplifier::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                       const KvGeVector3d& v, int32_t shapeNumber,
                                       const KvGiTextStyle* style,
                                       const KvGeVector3d* extrusion) {
  if (!context_ || nestedTextDepth_ > 0) return;
  context_->textPlacement(position, u, v);
  struct Depth {
    int32_t& depth;
    explicit Depth(int32_t& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(nestedTextDepth_);
  KvGiFillTraitsSaver saver(context_, traits_, 0, 2);
  struct Back {
    KvGiFillTraitsSaver& saver;
    ~Back() { saver.restore(); }
  } back{saver};
  if (traits_ && !extrusionGiven(extrusion)) saver.apply(traits_->getLineWeight(), 2, nullptr);
  context_->drawContext().drawShape(this, position, u, v, shapeNumber, style, extrusion);
}

void kvgiClipImageOutline(std::vector<KvGePoint2d>& loop, double width, double height,
                          const KvGeVector3d& u, const KvGeVector3d& v) {
  const double area = u.cross(v).length();
  const double lu = u.length(), lv = v.length();
  if (!(area > 0.0) || !(lu > 0.0) || !(lv > 0.0)) return;
  // Model distances of one pixel step across the columns and across the rows.
  const double across = area / lv, down = area / lu;
  const double halfPixel = std::max(lu, lv) / 2 + 1e-10;
  bool outside = false;
  for (const KvGePoint2d& p : loop) {
    const double reach = std::max(std::max(-p.x * across, (p.x - width) * across),
                                  std::max(-p.y * down, (p.y - height) * down));
    outside = outside || reach > halfPixel;
  }
  if (!outside) return;
  // The picture is convex: clip against its four sides in turn.
  struct Side {
    int axis;
    double limit;
    bool keepBelow;
  } const sides[4] = {{0, 0.0, false}, {0, width, true}, {1, 0.0, false}, {1, height, true}};
  for (const Side& side : sides) {
    if (loop.empty()) break;
    auto coord = [&](const KvGePoint2d& p) { return side.axis == 0 ? p.x : p.y; };
    auto inside = [&](const KvGePoint2d& p) {
      return side.keepBelow ? coord(p) <= side.limit : coord(p) >= side.limit;
    };
    std::vector<KvGePoint2d> kept;
    for (size_t i = 0; i < loop.size(); ++i) {
      const KvGePoint2d& a = loop[i];
      const KvGePoint2d& b = loop[(i + 1) % loop.size()];
      if (inside(a)) kept.push_back(a);
      if (inside(a) != inside(b)) {
        const double t = (side.limit - coord(a)) / (coord(b) - coord(a));
        kept.push_back(KvGePoint2d(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
      }
    }
    loop.swap(kept);
  }
  if (loop.size() < 3) loop.clear();
}

void KvGiGeometrySimplifier::rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                             const KvGeVector3d& v, const KvGiRasterImage* image,
                                             int32_t boundaryCount, const KvGePoint2d* boundary,
                                             bool transparency, double brightness,
                                             double contrast, double fade) {
  // A description without pixels (no row bytes) has nothing to show.
  if (!image || image->widthPixels() == 0 || image->heightPixels() == 0 ||
      image->rowByteSize() == 0)
    return;
  imageTextureBegin(origin, u, v, image, transparency, brightness, contrast, fade);
  const double w = image->widthPixels(), h = image->heightPixels();
  const KvGePoint3d base = origin + v * h;
  auto map = [&](double x, double y) { return base + u * x - v * y; };
  // The outline in pixel coordinates shifted by half a pixel, so that the picture covers
  // [0, w] x [0, h].
  // One loop, or for a boundary that crosses itself the triangles of the area it encloses by
  // the even-odd rule (one loop around such a boundary would fill the wrong parts).
  std::vector<std::vector<KvGePoint2d>> loops;
  if (!boundary || boundaryCount < 3) {
    double x0 = -0.5, y0 = -0.5, x1 = w - 0.5, y1 = h - 0.5;
    if (boundary && boundaryCount == 2) {
      x0 = boundary[0].x, y0 = boundary[0].y, x1 = boundary[1].x, y1 = boundary[1].y;
    }
    loops.push_back(
        {{x0 + 0.5, y0 + 0.5}, {x0 + 0.5, y1 + 0.5}, {x1 + 0.5, y1 + 0.5}, {x1 + 0.5, y0 + 0.5}});
  } else {
    std::vector<KvGePoint2d> shifted;
    for (int32_t i = 0; i < boundaryCount; ++i)
      shifted.push_back({boundary[i].x + 0.5, boundary[i].y + 0.5});
    const double tolerance = kvgeDefaultTolerance.equalPoint;
    // Every point is tested, not all but the last: a boundary that does not repeat its first
    // point would lose a real corner, and a repeated one adds only an edge of no length.
    if (kvgePolygonCrosses2d(shifted.data(), int32_t(shifted.size()), tolerance)) {
      std::vector<KvGePoint2d> corners;
      std::vector<std::array<int32_t, 3>> triangles;
      kvgeTriangulateCrossingPolygon2d(shifted.data(), int32_t(shifted.size()), tolerance,
                                       corners, triangles);
      // Counter-clockwise in pixels, where y runs down: reversed, as the single loop is.
      for (const auto& t : triangles)
        loops.push_back({corners[size_t(t[0])], corners[size_t(t[2])], corners[size_t(t[1])]});
    } else {
      loops.emplace_back(shifted.rbegin(), shifted.rend());
    }
  }
  std::vector<KvGePoint3d> outline;
  std::vector<int32_t> faces;
  for (std::vector<KvGePoint2d>& loop : loops) {
    kvgiClipImageOutline(loop, w, h, u, v);
    if (loop.size() < 3) continue;
    faces.push_back(int32_t(loop.size()));
    for (const KvGePoint2d& p : loop) {
      faces.push_back(int32_t(outline.size()));
      outline.push_back(map(p.x, p.y));
    }
  }
  const KvGeVector3d normal = u.cross(v);
  const size_t faceCount = std::count_if(loops.begin(), loops.end(),
                                         [](const auto& l) { return l.size() >= 3; });
  const std::vector<KvGeVector3d> normals(std::max<size_t>(faceCount, 1), normal);
  KvGiFillTraitsSaver saver(context_, traits_, 0, 2);
  KvCmEntityColor oldColor;
  uint32_t oldDraw = 0;
  uint8_t oldSelection = 0;
  // The picture is selected through its frame, not its face, unless the host asks for the face.
  const bool selectionSet = traits_ && context_ &&
                            !(context_->drawContext().imageHighlightSetting() & 0x2) &&
                            traits_->getSelectionFlags() != 1;
  if (traits_) {
    oldColor = traits_->getTrueColor();
    oldDraw = traits_->getDrawFlags();
    oldSelection = traits_->getSelectionFlags();
    if (selectionSet) traits_->assignSelectionFlags(1);
    KvCmEntityColor white;
    white.assignRgb(255, 255, 255);
    traits_->assignTrueColor(white);
    traits_->assignDrawFlags(oldDraw & ~kDrawContourFill);
    saver.apply(traits_->getLineWeight(), 1, nullptr);
    flushTraits();
  }
  KvGiFaceData faceData;
  faceData.normals = normals.data();
  const int32_t oldMode = renderMode_;
  renderMode_ = 0;
  struct Back {
    KvGiGeometrySimplifier& s;
    int32_t mode;
    KvGiFillTraitsSaver& saver;
    KvCmEntityColor color;
    uint32_t draw;
    bool selectionSet;
    uint8_t selection;
    ~Back() {
      s.setRenderMode(mode);
      if (KvGiSubEntityTraits* t = s.simplifierTraits()) {
        if (selectionSet) t->assignSelectionFlags(selection);
        t->assignTrueColor(color);
        t->assignDrawFlags(draw);
        saver.restore();
        s.flushTraits();
      }
      s.imageTextureEnd();
    }
  } back{*this, oldMode, saver, oldColor, oldDraw, selectionSet, oldSelection};
  if (faces.empty()) return;  // the boundary lies off the picture
  shellProc(int32_t(outline.size()), outline.data(), int32_t(faces.size()), faces.data(), nullptr,
            &faceData, nullptr);
}

// --- points ----------------------------------------------------------------------------------

void KvGiGeometrySimplifier::polypointProc(int32_t count, const KvGePoint3d* points,
                                           const KvCmEntityColor* colors,
                                           const KvCmTransparency* transparencies,
                                           const KvGeVector3d* normals,
                                           const KvGeVector3d* extrusions, const intptr_t* markers,
                                           int32_t) {
  polypointAsPolylines(context_, count, points, colors, transparencies, normals, extrusions,
                       markers);
}

void KvGiGeometrySimplifier::rowOfDotsProc(int32_t count, const KvGePoint3d& start,
                                           const KvGeVector3d& step) {
  rowOfDotsAsPolylines(count, start, step);
}

void KvGiGeometrySimplifier::xlineProc(const KvGePoint3d&, const KvGePoint3d&) {}

void KvGiGeometrySimplifier::rayProc(const KvGePoint3d&, const KvGePoint3d&) {}

// The two-point forms, so that a node overriding only those sees the direction forms too.
void KvGiGeometrySimplifier::xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  KvGiConveyorGeometry::xlineProc2(base, direction);
}

void KvGiGeometrySimplifier::rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  KvGiConveyorGeometry::rayProc2(base, direction);
}

void KvGiGeometrySimplifier::metafileProc(const KvGePoint3d&, const KvGeVector3d&,
                                          const KvGeVector3d&, const KvGiMetafile*, bool, bool) {}

void KvGiGeometrySimplifier::pointCloudProc(const KvGiPointCloud& cloud,
                                            const KvGiPointCloudFilter* filter) {
  pointCloudProc2(context_, cloud, filter);
}

// --- fill traits saver -----------------------------------------------------------------------

KvGiFillTraitsSaver::KvGiFillTraitsSaver(KvGiConveyorContext* context,
                                         KvGiSubEntityTraits* traits, int32_t defaultLineWeight,
                                         int32_t defaultFillType)
    : context_(context), traits_(traits), lineWeight_(defaultLineWeight),
      fillType_(defaultFillType) {
  if (!traits) return;
  lineWeight_ = traits->getLineWeight();
  fillType_ = traits->getFillType();
  hasPlane_ = traits->getFillPlane(plane_);
}

void KvGiFillTraitsSaver::apply(int32_t lineWeight, int32_t fillType,
                                const KvGeVector3d* planeNormal) {
  if (!traits_) return;
  bool changed = false;
  if (traits_->getLineWeight() != lineWeight) {
    traits_->assignLineWeight(lineWeight);
    changed = true;
  }
  if (traits_->getFillType() != fillType) {
    traits_->assignFillType(fillType);
    changed = true;
  }
  KvGeVector3d current;
  const bool has = traits_->getFillPlane(current);
  if (has != (planeNormal != nullptr)) {
    traits_->assignFillPlane(planeNormal);
    changed = true;
  }
  if (changed && context_) context_->flushTraits();
}

void KvGiFillTraitsSaver::restore() { apply(lineWeight_, fillType_, savedPlane()); }

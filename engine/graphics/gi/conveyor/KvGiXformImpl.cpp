#include "KvGiXformImpl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvGiPerspectiveRasterImage.h"
#include "KvGiPointCloud.h"
#include "KvGeCircArc3d.h"
#include "KvGeExtents3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvRaise.h"
#include "KvResult.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The node's own tolerance for classifying a matrix.
constexpr double kT = 1e-25;

KvGeVector3d unitOf(const KvGeVector3d& v) {
  const double len = v.length();
  return len > 0.0 ? v * (1.0 / len) : v;
}

}  // namespace

KvGiXformImpl::KvGiXformImpl() = default;
KvGiXformImpl::~KvGiXformImpl() = default;

KvGiConveyorGeometry& KvGiXformImpl::target() {
  if (kind_ == kIdentity) return destination();
  if (kind_ == kTranslation && optimizer_) return optimizer_->geometry();
  return *this;
}

void KvGiXformImpl::setTransform(const KvGeMatrix3d& matrix) {
  const Kind old = kind_;
  m_ = matrix;
  axisAligned_ = false;
  const auto& e = m_.entry;
  bool linearIdentity = true;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (std::fabs(e[r][c] - (r == c ? 1.0 : 0.0)) > kT) linearIdentity = false;
  perspective_ = std::fabs(e[3][0]) > kT || std::fabs(e[3][1]) > kT || std::fabs(e[3][2]) > kT ||
                 std::fabs(e[3][3] - 1.0) > kT;
  if (perspective_) linearIdentity = false;
  const bool identity = linearIdentity && std::fabs(e[0][3]) <= kT && std::fabs(e[1][3]) <= kT &&
                        std::fabs(e[2][3]) <= kT;
  if (identity) {
    kind_ = kIdentity;
    mirrored_ = false;
  } else if (linearIdentity) {
    mirrored_ = false;
    if (!optimizer_) {
      KvRxClass* c = KvGiTranslationXform::staticClass();
      if (!c) kvThrowError(eNotInitializedYet);
      KvRxObjectPtr made = c->newInstance();
      KvSmartPtr<KvGiXformOptimizer> optimizer = KvSmartPtr<KvGiXformOptimizer>::fromObject(made.get());
      optimizer_ = optimizer;
    }
    kind_ = kTranslation;
    optimizer_->attachToXform(this);
  } else {
    mirrored_ = m_.determinant3x3() < 0.0;
    KvGeVector3d axis[3] = {m_.axisX(), m_.axisY(), m_.axisZ()};
    double factor[3] = {1.0, 1.0, 1.0};
    bool allUnit = true;
    Kind k = kSimilarity;
    for (int i = 0; i < 3; ++i) {
      const double sq = axis[i].lengthSqrd();
      if (sq <= kT * kT) k = kDegenerate;
      if (sq != 1.0) {
        factor[i] = std::sqrt(sq);
        if (factor[i] > 0.0) axis[i] = axis[i] * (1.0 / factor[i]);
        allUnit = false;
      }
    }
    if (k != kDegenerate) {
      for (int i = 0; i < 3 && k != kDegenerate; ++i)
        for (int j = i + 1; j < 3; ++j)
          if (axis[i].equalsComponentwise(axis[j], kT) || axis[i].equalsComponentwise(-axis[j], kT))
            k = kDegenerate;
    }
    if (k != kDegenerate) {
      const double u = 1e-14;
      const double xy = std::fabs(axis[0].dotProduct(axis[1]));
      const double yz = std::fabs(axis[1].dotProduct(axis[2]));
      const double zx = std::fabs(axis[2].dotProduct(axis[0]));
      if (xy > u || yz > u) {
        k = kSkew;
      } else {
        double scale = allUnit ? 1.0 : std::max({factor[0], factor[1], factor[2]});
        if (!allUnit && (std::fabs(factor[0] - factor[1]) > 1e-10 ||
                         std::fabs(factor[0] - factor[2]) > 1e-10))
          k = kNonUniform;
        else if (scale < 1.0 && (xy > 1e-10 || yz > 1e-10 || zx > 1e-10))
          k = kNonUniform;
        else {
          scale_ = scale;
          axisAligned_ = std::fabs(e[0][1]) <= 1e-10 && std::fabs(e[0][2]) <= 1e-10 &&
                         std::fabs(e[1][2]) <= 1e-10;
        }
      }
    }
    kind_ = k;
  }
  if ((old == kIdentity) != (kind_ == kIdentity) || (old == kTranslation) != (kind_ == kTranslation))
    updateSources();
}

KvGePoint3d KvGiXformImpl::mapPoint(const KvGePoint3d& p) const {
  if (axisAligned_ && !perspective_) {
    const auto& e = m_.entry;
    return {e[0][0] * p.x + e[0][3], e[1][1] * p.y + e[1][3], e[2][2] * p.z + e[2][3]};
  }
  return m_ * p;
}

const KvGePoint3d* KvGiXformImpl::mapPoints(int32_t count, const KvGePoint3d* points,
                                            bool flatten) {
  points_.resize(size_t(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    points_[size_t(i)] = mapPoint(points[i]);
    if (flatten) points_[size_t(i)].z = 0.0;
  }
  return points_.data();
}

const KvGeVector3d* KvGiXformImpl::mapExtrusion(const KvGeVector3d* e, KvGeVector3d& out) const {
  if (!e) return nullptr;
  out = mapVector(*e);
  return (out.x == 0.0 && out.y == 0.0 && out.z == 0.0) ? nullptr : &out;
}

const KvGeVector3d* KvGiXformImpl::mapNormal(const KvGeVector3d* n, KvGeVector3d& out) const {
  if (!n) return nullptr;
  out = mapVector(*n);
  if (out.x == 0.0 && out.y == 0.0 && out.z == 0.0) return nullptr;
  if (out.lengthSqrd() != 1.0) out = unitOf(out);
  return &out;
}

void KvGiXformImpl::plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                              uint32_t firstSegment, uint32_t endSegment) {
  const KvGeMatrix3d m = transform ? m_ * *transform : m_;
  destination().plineProc(polyline, &m, firstSegment, endSegment);
}

void KvGiXformImpl::polylineProc(int32_t count, const KvGePoint3d* points,
                                 const KvGeVector3d* normal, const KvGeVector3d* extrusion,
                                 intptr_t baseMarker) {
  KvGeVector3d n, x;
  const KvGePoint3d* mapped = mapPoints(count, points, flatten_ && !perspective_);
  destination().polylineProc(count, mapped, mapNormal(normal, n), mapExtrusion(extrusion, x),
                             baseMarker);
}

void KvGiXformImpl::polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                                const KvGeVector3d* extrusion) {
  KvGeVector3d n, x;
  const KvGePoint3d* mapped = mapPoints(count, points, flatten_ && !perspective_);
  destination().polygonProc(count, mapped, mapNormal(normal, n), mapExtrusion(extrusion, x));
}

void KvGiXformImpl::xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  destination().xlineProc(mapPoint(p1), mapPoint(p2));
}

void KvGiXformImpl::rayProc(const KvGePoint3d& base, const KvGePoint3d& through) {
  destination().rayProc(mapPoint(base), mapPoint(through));
}

void KvGiXformImpl::xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  destination().xlineProc2(mapPoint(base), mapVector(direction));
}

void KvGiXformImpl::rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  destination().rayProc2(mapPoint(base), mapVector(direction));
}

void KvGiXformImpl::meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                             const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                             const KvGiVertexData* vertexData) {
  if (rows <= 0 || columns <= 0 || int64_t(rows) * columns > INT32_MAX || !vertices) return;
  const int32_t n = rows * columns;
  const KvGePoint3d* mapped = mapPoints(n, vertices, false);
  KvGiVertexData vd;
  if (vertexData) {
    vd = *vertexData;
    if (vertexData->normals) {
      vertexNormals_.resize(size_t(n));
      for (int32_t i = 0; i < n; ++i) vertexNormals_[size_t(i)] = mapVector(vertexData->normals[i]);
      vd.normals = vertexNormals_.data();
    }
  }
  KvGiFaceData fd;
  if (faceData) {
    fd = *faceData;
    if (faceData->normals) {
      const int32_t faces = (rows - 1) * (columns - 1);
      faceNormals_.resize(size_t(std::max(faces, 0)));
      for (int32_t i = 0; i < faces; ++i) faceNormals_[size_t(i)] = mapVector(faceData->normals[i]);
      fd.normals = faceNormals_.data();
    }
  }
  destination().meshProc(rows, columns, mapped, edgeData, faceData ? &fd : nullptr,
                         vertexData ? &vd : nullptr);
}

void KvGiXformImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                              int32_t faceListSize, const int32_t* faceList,
                              const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                              const KvGiVertexData* vertexData) {
  if (faceListSize == 0) return;
  if (!vertices || vertexCount <= 0 || !faceList || faceListSize < 0) return;
  const KvGePoint3d* mapped = mapPoints(vertexCount, vertices, false);
  KvGiVertexData vd;
  if (vertexData) {
    vd = *vertexData;
    if (vertexData->normals) {
      vertexNormals_.resize(size_t(vertexCount));
      for (int32_t i = 0; i < vertexCount; ++i)
        vertexNormals_[size_t(i)] = mapVector(vertexData->normals[i]);
      vd.normals = vertexNormals_.data();
    }
  }
  // Walk the loops once, bounded by the list: face normals per outer loop, and the mirrored list.
  KvGiFaceData fd;
  if (faceData) fd = *faceData;
  const bool mapFaces = faceData && faceData->normals;
  faceNormals_.clear();
  faceList_.clear();
  KvGiEdgeData ed;
  if (edgeData) ed = *edgeData;
  edgeColors_.clear();
  edgeTrueColors_.clear();
  edgeLayers_.clear();
  edgeLinetypes_.clear();
  edgeMarkers_.clear();
  edgeVisibility_.clear();
  int32_t f = 0, e = 0;
  for (int32_t i = 0; i < faceListSize;) {
    const int32_t count = faceList[i];
    const int32_t n = count < 0 ? -count : count;
    if (count == 0 || n > faceListSize - i - 1) return;  // a damaged list is not passed on
    if (mapFaces && count > 0) faceNormals_.push_back(mapVector(faceData->normals[f++]));
    if (mirrored_) {
      faceList_.push_back(count);
      faceList_.push_back(faceList[i + 1]);
      for (int32_t k = n; k >= 2; --k) faceList_.push_back(faceList[i + k]);
      if (edgeData) {
        for (int32_t k = 0; k < n; ++k) {
          const int32_t from = e + (n - 1 - k);
          if (edgeData->colors()) edgeColors_.push_back(edgeData->colors()[from]);
          if (edgeData->trueColors()) edgeTrueColors_.push_back(edgeData->trueColors()[from]);
          if (edgeData->layers()) edgeLayers_.push_back(edgeData->layers()[from]);
          if (edgeData->linetypes()) edgeLinetypes_.push_back(edgeData->linetypes()[from]);
          if (edgeData->selectionMarkers()) edgeMarkers_.push_back(edgeData->selectionMarkers()[from]);
          if (edgeData->visibility()) edgeVisibility_.push_back(edgeData->visibility()[from]);
        }
      }
    }
    e += n;
    i += n + 1;
  }
  if (mapFaces) fd.normals = faceNormals_.data();
  const int32_t* list = faceList;
  if (mirrored_) {
    list = faceList_.data();
    if (edgeData) {
      if (edgeData->colors()) ed.setColors(edgeColors_.data());
      if (edgeData->trueColors()) ed.setTrueColors(edgeTrueColors_.data());
      if (edgeData->layers()) ed.setLayers(edgeLayers_.data());
      if (edgeData->linetypes()) ed.setLinetypes(edgeLinetypes_.data());
      if (edgeData->selectionMarkers()) ed.setSelectionMarkers(edgeMarkers_.data());
      if (edgeData->visibility()) ed.setVisibility(edgeVisibility_.data());
    }
  }
  destination().shellProc(vertexCount, mapped, faceListSize, list, edgeData ? &ed : nullptr,
                          faceData ? &fd : nullptr, vertexData ? &vd : nullptr);
}

void KvGiXformImpl::ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                    int32_t faceListSize, const int32_t* faceList,
                                    const uint8_t* pointTypes, const KvGiFaceData* faceData) {
  if (!vertices || vertexCount <= 0 || !faceList || faceListSize <= 0) return;
  const KvGePoint3d* mapped = mapPoints(vertexCount, vertices, false);
  const int32_t* list = faceList;
  if (mirrored_) {
    faceList_.clear();
    for (int32_t i = 0; i < faceListSize;) {
      const int32_t count = faceList[i];
      const int32_t n = count < 0 ? -count : count;
      if (count == 0 || n > faceListSize - i - 1) return;
      faceList_.push_back(count);
      faceList_.push_back(faceList[i + 1]);
      for (int32_t k = n; k >= 2; --k) faceList_.push_back(faceList[i + k]);
      i += n + 1;
    }
    list = faceList_.data();
  }
  destination().ttfPolyDrawProc(vertexCount, mapped, faceListSize, list, pointTypes, faceData);
}

void KvGiXformImpl::sampledOut(const KvGeCurve3d& curve, bool closed, const KvGeVector3d* normal,
                               const KvGeVector3d* extrusion) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  KvArray<KvGePoint3d> points;
  curve.getSamplePoints(interval.lowerBound, interval.upperBound, 0.0, points);
  if (points.isEmpty()) return;
  if (closed) points.writableAt(points.length() - 1) = points[0];
  polylineProc(points.length(), points.data(), normal, extrusion, -1);
}

void KvGiXformImpl::circleProc(const KvGePoint3d& center, double radius,
                               const KvGeVector3d& normal, const KvGeVector3d* extrusion) {
  circleProc2(center, radius, normal, normal.anyPerpendicular(), extrusion);
}

void KvGiXformImpl::circleProc2(const KvGePoint3d& center, double radius,
                                const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                const KvGeVector3d* extrusion) {
  if (kind_ == kTranslation || kind_ == kIdentity) return;
  if (perspective_) {
    KvGeCircArc3d circle(center, normal, startVector, radius, 0.0, kTwoPi);
    sampledOut(circle, true, &normal, extrusion);
    return;
  }
  KvGeVector3d x;
  const KvGeVector3d* mappedExtrusion = mapExtrusion(extrusion, x);
  if (kind_ == kSimilarity) {
    const KvGeVector3d s = unitOf(mapVector(startVector));
    const KvGeVector3d n = unitOf(s.cross(unitOf(mapVector(normal.cross(startVector)))));
    destination().circleProc2(mapPoint(center), radius * scale_, n, s, mappedExtrusion);
    return;
  }
  if (radius == 0.0) {
    const KvGePoint3d c = mapPoint(center);
    destination().polylineProc(1, &c, nullptr, mappedExtrusion, -1);
    return;
  }
  KvGeEllipArc3d ellipse(KvGeCircArc3d(center, normal, startVector, radius, 0.0, kTwoPi));
  ellipse.transformBy(m_);
  KvGePoint3d start;
  ellipse.pointAtStart(start);
  const KvGePoint3d ends[2] = {start, start};
  destination().ellipArcProc(ellipse, ends, 2, mappedExtrusion);
}

void KvGiXformImpl::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                  const KvGePoint3d& p3, const KvGeVector3d* extrusion) {
  if (kind_ == kTranslation || kind_ == kIdentity) return;
  const bool collinear = (p2 - p1).cross(p3 - p1).length() <= 1e-20;
  KvGeVector3d x;
  if (collinear) {
    const KvGePoint3d mapped[3] = {mapPoint(p1), mapPoint(p2), mapPoint(p3)};
    destination().polylineProc(3, mapped, nullptr, mapExtrusion(extrusion, x), -1);
    return;
  }
  KvGeCircArc3d arc(p1, p2, p3);
  KvGeCircArc3d circle(arc.center(), arc.normal(), arc.radius());
  if (perspective_) {
    const KvGeVector3d n = arc.normal();
    sampledOut(circle, true, &n, extrusion);
    return;
  }
  if (kind_ == kSimilarity) {
    destination().circle3ptProc(mapPoint(p1), mapPoint(p2), mapPoint(p3), mapExtrusion(extrusion, x));
    return;
  }
  KvGeEllipArc3d ellipse(circle);
  ellipse.transformBy(m_);
  destination().ellipArcProc(ellipse, nullptr, 2, mapExtrusion(extrusion, x));
}

void KvGiXformImpl::circArcProc(const KvGePoint3d& center, double radius,
                                const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                double sweepAngle, int32_t arcType,
                                const KvGeVector3d* extrusion) {
  if (kind_ == kTranslation || kind_ == kIdentity) return;
  KvGeCircArc3d arc(center, normal, startVector, radius, 0.0, sweepAngle);
  if (perspective_) {
    sampledOut(arc, false, &normal, extrusion);
    return;
  }
  KvGeVector3d x;
  if (kind_ == kSimilarity) {
    const KvGeVector3d s = unitOf(mapVector(startVector));
    const KvGeVector3d n = s.cross(unitOf(mapVector(normal.cross(startVector))));
    destination().circArcProc(mapPoint(center), radius * scale_, n, s, sweepAngle, arcType,
                              mapExtrusion(extrusion, x));
    return;
  }
  KvGeEllipArc3d ellipse(arc);
  ellipse.transformBy(m_);
  destination().ellipArcProc(ellipse, nullptr, arcType, mapExtrusion(extrusion, x));
}

void KvGiXformImpl::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                   const KvGePoint3d& p3, int32_t arcType,
                                   const KvGeVector3d* extrusion) {
  if (kind_ == kTranslation || kind_ == kIdentity) return;
  const bool collinear = (p2 - p1).cross(p3 - p1).length() <= 1e-20;
  KvGeVector3d x;
  if (perspective_ && !collinear) {
    KvGeCircArc3d arc(p1, p2, p3);
    const KvGeVector3d n = arc.normal();
    sampledOut(arc, false, &n, extrusion);
    return;
  }
  if (kind_ == kSimilarity && !perspective_) {
    destination().circArc3ptProc(mapPoint(p1), mapPoint(p2), mapPoint(p3), arcType,
                                 mapExtrusion(extrusion, x));
    return;
  }
  const KvGePoint3d mapped[3] = {mapPoint(p1), mapPoint(p2), mapPoint(p3)};
  if (collinear) {
    if (arcType == 0)
      destination().polylineProc(3, mapped, nullptr, mapExtrusion(extrusion, x), -1);
    else
      destination().polygonProc(3, mapped, nullptr, mapExtrusion(extrusion, x));
    return;
  }
  KvGeEllipArc3d ellipse(KvGeCircArc3d(p1, p2, p3));
  ellipse.transformBy(m_);
  const KvGePoint3d ends[2] = {mapped[0], mapped[2]};
  destination().ellipArcProc(ellipse, ends, arcType, mapExtrusion(extrusion, x));
}

void KvGiXformImpl::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                 int32_t arcType, const KvGeVector3d* extrusion) {
  if (perspective_) {
    const KvGeVector3d n = arc.normal();
    sampledOut(arc, false, &n, extrusion);
    return;
  }
  KvGeEllipArc3d copy(arc);
  copy.transformBy(m_);
  KvGePoint3d ends[2];
  if (endPoints) {
    ends[0] = mapPoint(endPoints[0]);
    ends[1] = mapPoint(endPoints[1]);
  }
  KvGeVector3d x;
  destination().ellipArcProc(copy, endPoints ? ends : nullptr, arcType, mapExtrusion(extrusion, x));
}

void KvGiXformImpl::nurbsProc(const KvGeNurbCurve3d& curve) {
  KvGeNurbCurve3d copy(curve);
  // Fit data would be transformed point by point and tangent by tangent for nothing.
  copy.purgeFitData();
  copy.transformBy(m_);
  destination().nurbsProc(copy);
}

void KvGiXformImpl::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                             const KvGeVector3d& v, const KvChar* characters, int32_t length,
                             bool raw, const KvGiTextStyle* style, const KvGeVector3d* extrusion) {
  KvGeVector3d x;
  destination().textProc(mapPoint(position), mapVector(u), mapVector(v), characters, length, raw,
                         style, mapExtrusion(extrusion, x));
}

void KvGiXformImpl::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                              const KvGeVector3d& v, const KvChar* characters, int32_t length,
                              bool raw, const KvGiTextStyle* style, const KvGeVector3d* extrusion,
                              const KvGePoint3d* extents) {
  KvGeVector3d x;
  destination().textProc2(mapPoint(position), mapVector(u), mapVector(v), characters, length, raw,
                          style, mapExtrusion(extrusion, x), extents);
}

void KvGiXformImpl::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                              const KvGeVector3d& v, int32_t shapeNumber,
                              const KvGiTextStyle* style, const KvGeVector3d* extrusion) {
  KvGeVector3d x;
  destination().shapeProc(mapPoint(position), mapVector(u), mapVector(v), shapeNumber, style,
                          mapExtrusion(extrusion, x));
}

void KvGiXformImpl::rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                    const KvGeVector3d& v, const KvGiRasterImage* image,
                                    int32_t boundaryCount, const KvGePoint2d* boundary,
                                    bool transparency, double brightness, double contrast,
                                    double fade) {
  if (perspective_ && image) {
    // A perspective turns the image's rectangle into a quadrilateral that no placement can
    // describe: the image is resampled into the quadrilateral's plane, or only placed anew when
    // it stays a rectangle.
    KvGePoint3d o = origin;
    KvGeVector3d pu = u, pv = v;
    std::vector<KvGePoint2d> clip;
    if (boundary && boundaryCount > 0) clip.assign(boundary, boundary + boundaryCount);
    KvSmartPtr<KvGiRasterImage> resampled;
    if (!makePerspectiveImage(resampled, *image, o, pu, pv, clip, m_, false)) return;
    if (resampled) {
      destination().rasterImageProc(o, pu, pv, resampled.get(), int32_t(clip.size()), clip.data(),
                                    transparency, brightness, contrast, fade);
    } else {
      destination().rasterImageProc(o, pu, pv, image, boundaryCount, boundary, transparency,
                                    brightness, contrast, fade);
    }
    return;
  }
  destination().rasterImageProc(mapPoint(origin), mapVector(u), mapVector(v), image, boundaryCount,
                                boundary, transparency, brightness, contrast, fade);
}

void KvGiXformImpl::metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                 const KvGeVector3d& v, const KvGiMetafile* metafile,
                                 bool dependsOnViewport, bool dependsOnLayers) {
  destination().metafileProc(mapPoint(origin), mapVector(u), mapVector(v), metafile,
                             dependsOnViewport, dependsOnLayers);
}

void KvGiXformImpl::extentsProc(const KvGePoint3d* corners, bool transformable) {
  if (!corners || !transformable) {
    destination().extentsProc(corners, transformable);
    return;
  }
  KvGeExtents3d box(corners[0], corners[1]);
  KvGeExtents3d mapped;
  for (int i = 0; i < 8; ++i) {
    const KvGePoint3d p((i & 1) ? box.maxPoint.x : box.minPoint.x,
                        (i & 2) ? box.maxPoint.y : box.minPoint.y,
                        (i & 4) ? box.maxPoint.z : box.minPoint.z);
    mapped.include(mapPoint(p));
  }
  const KvGePoint3d out[2] = {mapped.minPoint, mapped.maxPoint};
  destination().extentsProc(out, true);
}

void KvGiXformImpl::polypointProc(int32_t count, const KvGePoint3d* points,
                                  const KvCmEntityColor* colors,
                                  const KvCmTransparency* transparencies,
                                  const KvGeVector3d* normals, const KvGeVector3d* extrusions,
                                  const intptr_t* markers, int32_t pointSize) {
  if (count <= 0 || !points) return;
  const KvGePoint3d* mapped = mapPoints(count, points, false);
  std::vector<KvGeVector3d> n, x;
  if (normals) {
    n.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) n[size_t(i)] = mapVector(normals[i]);
  }
  if (extrusions) {
    x.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) x[size_t(i)] = mapVector(extrusions[i]);
  }
  destination().polypointProc(count, mapped, colors, transparencies, normals ? n.data() : nullptr,
                              extrusions ? x.data() : nullptr, markers, pointSize);
}

void KvGiXformImpl::rowOfDotsProc(int32_t count, const KvGePoint3d& start,
                                  const KvGeVector3d& step) {
  destination().rowOfDotsProc(count, mapPoint(start), mapVector(step));
}

void KvGiXformImpl::pointCloudProc(const KvGiPointCloud& cloud, const KvGiPointCloudFilter* filter) {
  kvgiPointCloudThroughTransform(destination(), cloud, filter, m_);
}

void KvGiXformImpl::edgeProc(const KvArray<KvGeCurve2d*>& curves, const KvGeMatrix3d* transform) {
  const KvGeMatrix3d m = transform ? m_ * *transform : m_;
  destination().edgeProc(curves, &m);
}

KvGeBoundBlock3d KvGiXformImpl::mapBlock(const KvGeBoundBlock3d& block) const {
  KvGePoint3d base;
  KvGeVector3d sides[3];
  block.getBaseAndSides(base, sides[0], sides[1], sides[2]);
  KvGeBoundBlock3d mapped;
  mapped.setParallelepiped(mapPoint(base), mapVector(sides[0]), mapVector(sides[1]),
                           mapVector(sides[2]));
  return mapped;
}

bool KvGiXformImpl::blockTestProc(int32_t kind, int32_t flags, const KvGePoint3d& point,
                                  const KvGeBoundBlock3d* block) {
  if (!block) return destination().blockTestProc(kind, flags, mapPoint(point), nullptr);
  const KvGeBoundBlock3d mapped = mapBlock(*block);
  return destination().blockTestProc(kind, flags, mapPoint(point), &mapped);
}

void KvGiXformImpl::boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) {
  if (kind_ == kIdentity) return destination().boundaryBlockProc(block, flags);
  KvGeBoundBlock3d mapped = mapBlock(block);
  flags |= 0x1;
  if (kind_ > kSimilarity) flags |= 0x2;
  if (kind_ == kDegenerate || perspective_) flags |= 0x4;
  destination().boundaryBlockProc(mapped, flags);
}

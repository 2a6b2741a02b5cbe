#include "KvGiExtAccumImpl.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "KvGiPointCloud.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGiContext.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiPolyline.h"
#include "KvGiRasterImage.h"
#include "KvGiTextCellBox.h"
#include "KvGiTextStyle.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

KvGeExtents3d arcBox(const KvGeCircArc3d& arc) {
  KvGeExtents3d box;
  arc.includeInExtents(box);
  return box;
}

KvGeExtents3d arcBox(const KvGeEllipArc3d& arc) {
  KvGeExtents3d box;
  arc.includeInExtents(box);
  return box;
}

}  // namespace

KvGiExtAccumImpl::KvGiExtAccumImpl() = default;

void KvGiExtAccumImpl::setDrawContext(KvGiConveyorContext* context) {
  if (context) {
    wrapper_.wrap(context);
    attachDrawContext(&wrapper_);
  } else {
    attachDrawContext(nullptr);
  }
  context_ = context ? &wrapper_ : nullptr;
}

bool KvGiExtAccumImpl::getExtents(KvGeExtents3d& extents) const {
  if (!box_.isValidExtents()) return false;
  extents = box_;
  return true;
}

void KvGiExtAccumImpl::setExtents(const KvGeExtents3d& extents) {
  box_ = extents;
  setSimplifierFlags(simplifierFlags() & ~kArcSegmentMet);
}

// Minimum of minima and maximum of maxima, so an invalid box (1e20 above -1e20) never widens a
// valid one; uniting corner by corner would take its two corners as points and span everything.
void KvGiExtAccumImpl::addExtents(const KvGeExtents3d& extents) {
  if (!box_.isValidExtents()) {
    box_ = extents;
    return;
  }
  box_.minPoint.x = std::min(box_.minPoint.x, extents.minPoint.x);
  box_.minPoint.y = std::min(box_.minPoint.y, extents.minPoint.y);
  box_.minPoint.z = std::min(box_.minPoint.z, extents.minPoint.z);
  box_.maxPoint.x = std::max(box_.maxPoint.x, extents.maxPoint.x);
  box_.maxPoint.y = std::max(box_.maxPoint.y, extents.maxPoint.y);
  box_.maxPoint.z = std::max(box_.maxPoint.z, extents.maxPoint.z);
}

void KvGiExtAccumImpl::addBox(KvGeExtents3d box, const KvGeVector3d* extrusion) {
  if (!box.isValidExtents()) return;
  if (extrusion) {
    const KvGePoint3d mn = box.minPoint, mx = box.maxPoint;
    box.include(mn + *extrusion);
    box.include(mx + *extrusion);
  }
  box_.includeExtents(box);
}

void KvGiExtAccumImpl::polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                                    const KvGeVector3d* extrusion, intptr_t) {
  if (count <= 0 || !points) return;
  KvGeExtents3d box;
  for (int32_t i = 0; i < count; ++i)
    box.include(points[i]);
  addBox(box, extrusion);
}

void KvGiExtAccumImpl::polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                                   const KvGeVector3d* extrusion) {
  polylineProc(count, points, nullptr, extrusion, -1);
}

void KvGiExtAccumImpl::meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                                const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                const KvGiVertexData*) {
  if (!vertices || !kvgiMeshSizeIsValid(rows, columns)) return;
  if (renderMode() == 0 && edgeData && edgeData->visibility()) {
    const uint8_t* vis = edgeData->visibility();
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c + 1 < columns; ++c)
        if (vis[r * (columns - 1) + c]) {
          box_.include(vertices[r * columns + c]);
          box_.include(vertices[r * columns + c + 1]);
        }
    const int32_t rowEdges = rows * (columns - 1);
    for (int32_t c = 0; c < columns; ++c)
      for (int32_t r = 0; r + 1 < rows; ++r)
        if (vis[rowEdges + c * (rows - 1) + r]) {
          box_.include(vertices[r * columns + c]);
          box_.include(vertices[(r + 1) * columns + c]);
        }
    return;
  }
  if (renderMode() != 0 && faceData && faceData->visibility) {
    for (int32_t r = 0; r + 1 < rows; ++r)
      for (int32_t c = 0; c + 1 < columns; ++c) {
        if (!faceData->visibility[r * (columns - 1) + c]) continue;
        const int32_t e = r * columns + c;
        for (int32_t k : {e, e + 1, e + columns, e + columns + 1})
          box_.include(vertices[k]);
      }
    return;
  }
  for (int32_t i = 0; i < rows * columns; ++i)
    box_.include(vertices[i]);
}

void KvGiExtAccumImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                 int32_t faceListSize, const int32_t* faceList, const KvGiEdgeData*,
                                 const KvGiFaceData*, const KvGiVertexData*) {
  if (vertexCount <= 0 || !vertices) return;
  KvGeExtents3d box;
  box.include(vertices[0]);
  // A damaged face list adds its first vertex and nothing it would have to read past.
  if (kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList)) {
    for (int32_t i = 0; i < faceListSize;) {
      const int32_t n = faceList[i];
      if (n > 0)
        for (int32_t k = 1; k <= n; ++k)
          box.include(vertices[faceList[i + k]]);
      i += (n < 0 ? -n : n) + 1;
    }
  }
  box_.include(box.minPoint);
  box_.include(box.maxPoint);
}

void KvGiExtAccumImpl::circleProc(const KvGePoint3d& center, double radius,
                                  const KvGeVector3d& normal, const KvGeVector3d* extrusion) {
  KvGeCircArc3d circle(center, normal, normal.anyPerpendicular(), radius, 0.0, kTwoPi);
  addBox(arcBox(circle), extrusion);
}

void KvGiExtAccumImpl::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                     const KvGePoint3d& p3, const KvGeVector3d* extrusion) {
  KvGeExtents3d box;
  if ((p2 - p1).cross(p3 - p1).length() <= 1e-20) {
    box.include(p1), box.include(p2), box.include(p3);
  } else {
    KvGeCircArc3d arc(p1, p2, p3);
    KvGeCircArc3d circle(arc.center(), arc.normal(), arc.radius());
    box = arcBox(circle);
  }
  addBox(box, extrusion);
}

void KvGiExtAccumImpl::circArcProc(const KvGePoint3d& center, double radius,
                                   const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                   double sweepAngle, int32_t arcType,
                                   const KvGeVector3d* extrusion) {
  KvGeCircArc3d arc(center, normal, startVector, radius, 0.0, sweepAngle);
  KvGeExtents3d box = arcBox(arc);
  if (arcType == 1) box.include(center);
  addBox(box, extrusion);
}

void KvGiExtAccumImpl::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                      const KvGePoint3d& p3, int32_t arcType,
                                      const KvGeVector3d* extrusion) {
  KvGeExtents3d box;
  if ((p2 - p1).cross(p3 - p1).length() <= 1e-20) {
    box.include(p1), box.include(p2), box.include(p3);
  } else {
    KvGeCircArc3d arc(p1, p2, p3);
    box = arcBox(arc);
    if (arcType == 1) box.include(arc.center());
  }
  addBox(box, extrusion);
}

void KvGiExtAccumImpl::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                    int32_t arcType, const KvGeVector3d* extrusion) {
  KvGeExtents3d box = arcBox(arc);
  if (endPoints) box.include(endPoints[0]), box.include(endPoints[1]);
  if (arcType == 1) box.include(arc.center());
  addBox(box, extrusion);
}

void KvGiExtAccumImpl::addTextBox(const KvGePoint3d& position, const KvGeVector3d& u,
                                  const KvGeVector3d& v, KvGePoint3d mn, KvGePoint3d mx,
                                  const KvGeVector3d* extrusion) {
  if (mn.isEqualTo(mx)) return;
  KvGeExtents3d box;
  for (int i = 0; i < 4; ++i) {
    const double x = (i & 1) ? mx.x : mn.x, y = (i & 2) ? mx.y : mn.y;
    box.include(position + u * x + v * y);
  }
  // Extruded after the mapping: the text frame has no z column to carry the thickness through.
  addBox(box, extrusion);
}

void KvGiExtAccumImpl::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                const KvGeVector3d& v, const KvChar* characters, int32_t length,
                                bool raw, const KvGiTextStyle* style,
                                const KvGeVector3d* extrusion) {
  if (!context_ || !style) return;
  KvGePoint3d mn, mx, end;
  context_->drawContext().textBox(*style, characters, length, 0x40u | (raw ? 4u : 0u), mn, mx,
                                  &end);
  kvgiTextCellBox(*style, end, mn, mx);
  addTextBox(position, u, v, mn, mx, extrusion);
}

void KvGiExtAccumImpl::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                                 const KvGeVector3d& v, const KvChar* characters, int32_t length,
                                 bool raw, const KvGiTextStyle* style,
                                 const KvGeVector3d* extrusion, const KvGePoint3d* extents) {
  if (extents && KvGeExtents3d(extents[0], extents[1]).isValidExtents()) {
    addTextBox(position, u, v, extents[0], extents[1], extrusion);
    return;
  }
  textProc(position, u, v, characters, length, raw, style, extrusion);
}

void KvGiExtAccumImpl::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                 const KvGeVector3d& v, int32_t shapeNumber,
                                 const KvGiTextStyle* style, const KvGeVector3d* extrusion) {
  if (!context_ || !style) return;
  KvGePoint3d mn, mx;
  context_->drawContext().shapeExtentsBox(*style, shapeNumber, mn, mx);
  addTextBox(position, u, v, mn, mx, extrusion);
}

void KvGiExtAccumImpl::rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                       const KvGeVector3d& v, const KvGiRasterImage* image,
                                       int32_t boundaryCount, const KvGePoint2d* boundary, bool,
                                       double, double, double) {
  if (!image) return;
  const double w = image->widthPixels(), h = image->heightPixels();
  const KvGePoint3d base = origin + v * h;
  std::vector<KvGePoint2d> points;
  if (boundaryCount <= 0 || !boundary) {
    points = {KvGePoint2d(-0.5, -0.5), KvGePoint2d(w - 0.5, h - 0.5)};
  } else {
    points.assign(boundary, boundary + boundaryCount);
  }
  if (points.size() == 2) {
    const KvGePoint2d p0 = points[0], p1 = points[1];
    points.push_back(KvGePoint2d(p0.x, p1.y));
    points.push_back(KvGePoint2d(p1.x, p0.y));
  }
  for (const KvGePoint2d& p : points)
    box_.include(base + u * (p.x + 0.5) - v * (p.y + 0.5));
}

// Unbounded lines and point clouds add nothing to a box.
void KvGiExtAccumImpl::xlineProc(const KvGePoint3d&, const KvGePoint3d&) {}
void KvGiExtAccumImpl::rayProc(const KvGePoint3d&, const KvGePoint3d&) {}
void KvGiExtAccumImpl::xlineProc2(const KvGePoint3d&, const KvGeVector3d&) {}
void KvGiExtAccumImpl::rayProc2(const KvGePoint3d&, const KvGeVector3d&) {}

// A cloud counts by its bound block (or, without one, its extents), placed by the cloud's own
// transform and passed through the filter chain, which may reject it.
void KvGiExtAccumImpl::pointCloudProc(const KvGiPointCloud& cloud,
                                      const KvGiPointCloudFilter* filter) {
  KvGeBoundBlock3d block;
  if (!cloud.boundBlock(block)) {
    KvGeExtents3d box;
    if (!cloud.extents(box, nullptr) || !box.isValidExtents()) return;
    block.set(box.minPoint, box.maxPoint);
  }
  block.transformBy(cloud.transform());
  if (filter && !const_cast<KvGiPointCloudFilter*>(filter)->filterBoundBlock(block)) return;
  KvGePoint3d lower, upper;
  block.minMaxCorners(lower, upper);
  box_.include(lower);
  box_.include(upper);
}

void KvGiExtAccumImpl::ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                       int32_t faceListSize, const int32_t* faceList,
                                       const uint8_t*, const KvGiFaceData* faceData) {
  shellProc(vertexCount, vertices, faceListSize, faceList, nullptr, faceData, nullptr);
}

// These have no box rule of their own: the simplifier breaks them down into what has.
void KvGiExtAccumImpl::circleProc2(const KvGePoint3d& center, double radius,
                                   const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                   const KvGeVector3d* extrusion) {
  KvGiGeometrySimplifier::circleProc2(center, radius, normal, startVector, extrusion);
}

void KvGiExtAccumImpl::nurbsProc(const KvGeNurbCurve3d& curve) {
  KvGiGeometrySimplifier::nurbsProc(curve);
}

void KvGiExtAccumImpl::metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                    const KvGeVector3d& v, const KvGiMetafile* metafile,
                                    bool dependsOnViewport, bool dependsOnLayers) {
  KvGiGeometrySimplifier::metafileProc(origin, u, v, metafile, dependsOnViewport, dependsOnLayers);
}

void KvGiExtAccumImpl::extentsProc(const KvGePoint3d* corners, bool) {
  if (!corners) return;
  box_.include(corners[0]);
  box_.include(corners[1]);
}

void KvGiExtAccumImpl::polypointProc(int32_t count, const KvGePoint3d* points,
                                     const KvCmEntityColor*, const KvCmTransparency*,
                                     const KvGeVector3d*, const KvGeVector3d* extrusions,
                                     const intptr_t*, int32_t) {
  if (count <= 0 || !points) return;
  KvGeExtents3d box;
  for (int32_t i = 0; i < count; ++i) {
    box.include(points[i]);
    if (extrusions) box.include(points[i] + extrusions[i]);
  }
  box_.includeExtents(box);
}

void KvGiExtAccumImpl::rowOfDotsProc(int32_t count, const KvGePoint3d& start,
                                     const KvGeVector3d& step) {
  if (count <= 0) return;
  box_.include(start);
  box_.include(start + step * double(count - 1));
}

void KvGiExtAccumImpl::edgeProc(const KvArray<KvGeCurve2d*>& curves,
                                const KvGeMatrix3d* transform) {
  KvArray<KvGePoint2d> all;
  for (const KvGeCurve2d* curve : curves) {
    if (!curve) continue;
    KvGeParamInterval interval;
    // Intervals here carry no tolerance of their own; boundedness is exact.
    curve->getInterval(interval);
    if (!interval.boundedAbove || !interval.boundedBelow) continue;
    const KvGePoint2d mid = curve->evalPoint((interval.lowerBound + interval.upperBound) / 2.0);
    KvGePoint3d probe(mid.x, mid.y, 0.0);
    if (transform) probe = *transform * probe;
    KvArray<KvGePoint2d> samples;
    curve->samplePointsBetween(interval.lowerBound, interval.upperBound, deviationFor(2, probe),
                               samples);
    all.appendArray(samples);
  }
  for (const KvGePoint2d& p : all) {
    KvGePoint3d q(p.x, p.y, 0.0);
    box_.include(transform ? *transform * q : q);
  }
}

void KvGiExtAccumImpl::plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                                 uint32_t firstSegment, uint32_t endSegment) {
  const int32_t n = polyline.vertexCount();
  if (n <= 0) return;
  const bool wide = std::fabs(polyline.constantWidth()) > 1e-10 || polyline.hasVertexWidths();
  const uint32_t end = endSegment ? endSegment : uint32_t(polyline.isClosedChain() ? n : n - 1);
  for (uint32_t i = firstSegment; i < end; ++i)
    if (polyline.segmentType(int32_t(i)) == KvGiPolyline::kArc) {
      setSimplifierFlags(simplifierFlags() | kArcSegmentMet);
      break;
    }
  if (wide || n == 1) {
    // Wide outlines with their joins, as the simplifier draws them: rather than a second copy of
    // the wide-polyline rules, the simplifier's outline (and its single-vertex point, even for a
    // given end segment) comes back here as polylines and polygons and is boxed by their rules.
    KvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, endSegment);
    return;
  }
  KvGeMatrix3d m = KvGeMatrix3d::ocsToWcsMatrix(polyline.normal());
  if (transform) m = *transform * m;
  KvGeVector3d extrusion;
  const bool extruded = std::fabs(polyline.thickness()) > 1e-10;
  if (extruded) {
    extrusion = polyline.normal() * polyline.thickness();
    if (transform) extrusion = KvGeMatrix3d::transformVector(*transform, extrusion);
  }
  const double z = polyline.elevation();
  KvGeExtents3d box;
  for (uint32_t u = firstSegment; u < end; ++u) {
    const int32_t i = int32_t(u);
    switch (polyline.segmentType(i)) {
      case KvGiPolyline::kLine: {
        KvGeLineSeg2d seg;
        polyline.lineSegment2dAt(i, seg);
        KvGePoint2d a, b;
        seg.pointAtStart(a);
        seg.pointAtEnd(b);
        box.include(m * KvGePoint3d(a.x, a.y, z));
        box.include(m * KvGePoint3d(b.x, b.y, z));
        break;
      }
      case KvGiPolyline::kArc: {
        KvGeCircArc3d arc;
        polyline.arcSegment3dAt(i, arc);
        KvGeEllipArc3d ellipse(arc);
        if (transform) ellipse.transformBy(*transform);
        box.includeExtents(arcBox(ellipse));
        break;
      }
      case KvGiPolyline::kCoincident: {
        KvGePoint2d p;
        polyline.point2dAt(i, p);
        box.include(m * KvGePoint3d(p.x, p.y, z));
        break;
      }
      default:
        break;
    }
  }
  addBox(box, extruded ? &extrusion : nullptr);
}

#include "wrEdgeDrawing.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "wrEdgeChecks.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Deviation type of edge curves.
constexpr int32_t kEdgeDeviation = 1;
// Display flag bits that hide an element.
constexpr uint32_t kHiddenFlags = 0x4 | 0x8;

// The middle parameter of an arc, its upper bound raised by whole turns to its lower one.
double arcMiddle(const KvGeCurve3d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  double upper = range.upperBound;
  if (upper < range.lowerBound && std::isfinite(range.lowerBound - upper))
    upper += std::ceil((range.lowerBound - upper) / kTwoPi) * kTwoPi;
  return 0.5 * (range.lowerBound + upper);
}

void drawSegment(KvGiGeometry& geometry, const KvGePoint3d& a, const KvGePoint3d& b) {
  const KvGePoint3d points[2] = {a, b};
  geometry.emitPolyline(2, points, nullptr, -1);
}

// The curve sampled over its interval as one polyline; false, nothing drawn, when it cannot be.
bool drawSampled(KvGiGeometry& geometry, const KvGeCurve3d& curve, double deviation) {
  KvGeParamInterval range;
  curve.getInterval(range);
  if (!range.isBounded()) return false;
  KvArray<KvGePoint3d> points;
  try {
    curve.getSamplePoints(range.lowerBound, range.upperBound, deviation, points);
  } catch (const KvError&) {
    return false;
  }
  if (points.length() < 2) return false;
  geometry.emitPolyline(points.length(), points.data(), nullptr, -1);
  return true;
}

// A circle when the arc closes, else the arc through its ends and its middle.
void drawCircular(KvGiGeometry& geometry, const KvGeCurve3d& curve, const KvGePoint3d& first,
                  const KvGePoint3d& second) {
  if (curve.isClosed()) {
    if (curve.kind() == kCircArc3d) {
      const auto& arc = static_cast<const KvGeCircArc3d&>(curve);
      geometry.emitCircle(arc.center(), arc.radius(), arc.normal());
    } else {
      const auto& arc = static_cast<const KvGeEllipArc3d&>(curve);
      geometry.emitCircle(arc.center(), arc.majorRadius(), arc.normal());
    }
    return;
  }
  geometry.emitArcThroughPoints(first, curve.evalPoint(arcMiddle(curve)), second, 0);
}

double deviationScale(KvGiGeometry& geometry) {
  return geometry.modelToWorldMatrix().largestAxisScale();
}

double edgeDeviation(const KvGiWorldDraw& draw, const KvBrEdge& edge, double scale) {
  const double d = draw.deviationFor(kEdgeDeviation, wrEdgeStartPoint(edge));
  return scale > 0.0 ? d / scale : d;
}

bool isHidden(const KvBrEntity& element) { return (element.entityFlags() & kHiddenFlags) != 0; }

bool ownMarker(const KvBrEntity& element, intptr_t& marker) {
  int32_t id = 0;
  if (element.topologyId(id) != kBrOk) return false;
  marker = id;
  return true;
}

// One coedge of mode 8, drawn along the coedge.
void drawCoedge(const KvBrLoopEdgeTraverser& coedges, const KvBrEdge& edge,
                KvGiGeometry& geometry, double deviation) {
  KvGePoint3d start, end;
  const bool ends = edgeEndPoints(edge, &start, &end);
  if (ends && !coedges.currentCoedgeSense()) std::swap(start, end);
  const std::unique_ptr<KvGeCurve3d> curve(coedges.currentEdgeCurve());
  const KvGeEntityKind kind = edge.curveKind();
  if (kind == kCircArc3d || kind == kEllipArc3d) {
    if (!curve || (curve->kind() != kCircArc3d && curve->kind() != kEllipArc3d)) return;
    if (!ends) {
      KvGeParamInterval range;
      curve->getInterval(range);
      start = curve->evalPoint(range.lowerBound);
      end = curve->evalPoint(range.upperBound);
    }
    if (curve->kind() == kCircArc3d ||
        static_cast<const KvGeEllipArc3d&>(*curve).isCircleShaped()) {
      drawCircular(geometry, *curve, start, end);
    } else {
      const auto& arc = static_cast<const KvGeEllipArc3d&>(*curve);
      const KvGePoint3d endPoints[2] = {start, end};
      geometry.emitEllipticalArc(arc, curve->isClosed() ? nullptr : endPoints, 0);
    }
    return;
  }
  if (kind == kLineSeg3d) {
    if (ends) drawSegment(geometry, start, end);
    return;
  }
  if (kind == kNurbCurve3d && curve && curve->kind() == kNurbCurve3d) {
    geometry.emitNurbs(static_cast<const KvGeNurbCurve3d&>(*curve));
    return;
  }
  const std::unique_ptr<KvGeCurve3d> own(edge.createCurve());
  if (own && drawSampled(geometry, *own, deviation)) return;
  if (ends) drawSegment(geometry, start, end);
}

// Modes 2 and 4: the edges of the B-rep in traversal order, those the filter keeps, with their
// own markers or running ones.
template <class Keeps>
void drawEdgesOnce(const KvBrBrep& brep, KvGiWorldDraw& draw, intptr_t firstMarker,
                   bool countsEveryEdge, Keeps keeps) {
  KvGiGeometry& geometry = draw.anyGeometry();
  const wrTransformScope transform(brep, &geometry);
  const double scale = deviationScale(geometry);
  KvGiSubEntityTraits& traits = draw.traits();
  intptr_t running = firstMarker;
  KvBrBrepEdgeTraverser edges;
  if (edges.startOnBrep(brep) != kBrOk) return;
  for (; !edges.isDone(); edges.advance()) {
    const KvBrEdge edge = edges.currentEdge();
    // Edges the body hides are passed over as in the loop mode, so that no mode draws them.
    if (keeps(edge) && !isHidden(edge)) {
      const wrColorScope color(traits, edge);
      intptr_t marker = 0;
      if (!ownMarker(edge, marker)) {
        marker = running;
        running += 4;
      }
      traits.assignSelectionMarker(marker);
      wrDrawEdge(edge, geometry, edgeDeviation(draw, edge, scale));
    }
    if (countsEveryEdge) running += 4;
  }
}

}  // namespace

wrTransformScope::wrTransformScope(const KvBrBrep& brep, KvGiGeometry* geometry) {
  KvGeMatrix3d matrix;
  if (brep.getTransformation(matrix)) push(matrix, geometry);
}

wrTransformScope::wrTransformScope(const KvGeMatrix3d& matrix, KvGiGeometry* geometry) {
  push(matrix, geometry);
}

void wrTransformScope::push(const KvGeMatrix3d& matrix, KvGiGeometry* geometry) {
  if (!geometry || matrix.isEqualTo(KvGeMatrix3d::kIdentity)) return;
  geometry->pushTransformMatrix(matrix);
  pushed_ = geometry;
}

wrTransformScope::~wrTransformScope() {
  if (pushed_) pushed_->popTransform();
}

bool wrColorScope::isColor(KvCmEntityColor color) {
  if (color.colorMethod() == KvCmEntityColor::kNone) return false;
  return !(color.isByACI() && (color.color() & 0xFFFF) == uint32_t(KvCmEntityColor::kIndexNone));
}

void wrColorScope::apply(KvCmEntityColor color) {
  if (!isColor(color)) return;
  saved_ = traits_.getTrueColor();
  traits_.assignTrueColor(color);
}

wrColorScope::wrColorScope(KvGiSubEntityTraits& traits, const KvBrEdge& edge) : traits_(traits) {
  KvCmEntityColor color;
  if (edge.readColor(color)) apply(color);
}

wrColorScope::wrColorScope(KvGiSubEntityTraits& traits, const KvBrFace& face) : traits_(traits) {
  KvCmEntityColor color;
  if (face.readColor(color)) apply(color);
}

wrColorScope::wrColorScope(KvGiSubEntityTraits& traits, KvCmEntityColor color) : traits_(traits) {
  apply(color);
}

wrColorScope::~wrColorScope() {
  if (isColor(saved_)) traits_.assignTrueColor(saved_);
}

wrEdgeMarkers::wrEdgeMarkers(const KvBrBrep& brep) {
  KvBrBrepEdgeTraverser edges;
  if (edges.startOnBrep(brep) != kBrOk) return;
  for (; !edges.isDone(); edges.advance()) {
    edges_.push_back(edges.currentEdge());
    byKey_.emplace(edges_.back().identityKey(), edges_.size() - 1);
  }
}

bool wrEdgeMarkers::markerOf(const KvBrEdge& edge, intptr_t& marker) const {
  const auto found = byKey_.find(edge.identityKey());
  if (found != byKey_.end()) {
    marker = intptr_t(4 * (found->second + 1) + 2);
    return true;
  }
  for (size_t k = 0; k < edges_.size(); ++k)
    if (edges_[k].isSameEntity(edge)) {
      marker = intptr_t(4 * (k + 1) + 2);
      return true;
    }
  return false;
}

void wrDrawAllEdges(const KvBrBrep& brep, KvGiWorldDraw* draw) {
  if (!draw) return;
  drawEdgesOnce(brep, *draw, 6, false, [](const KvBrEdge&) { return true; });
}

void wrDrawFreeEdges(const KvBrBrep& brep, KvGiWorldDraw* draw) {
  if (!draw) return;
  drawEdgesOnce(brep, *draw, 10, true, [](const KvBrEdge& edge) {
    KvBrEdgeLoopTraverser loops;
    return loops.startOnEdge(edge) == kBrUnsuitableTopology;
  });
}

void wrDrawLoopEdges(const KvBrBrep& brep, KvGiWorldDraw* draw) {
  if (!draw) return;
  KvGiGeometry& geometry = draw->anyGeometry();
  const wrTransformScope transform(brep, &geometry);
  const double scale = deviationScale(geometry);
  const wrEdgeMarkers markers(brep);
  KvGiSubEntityTraits& traits = draw->traits();
  KvBrBrepFaceTraverser faces;
  if (faces.startOnBrep(brep) != kBrOk) return;
  for (; !faces.isDone(); faces.advance()) {
    KvBrFaceLoopTraverser loops;
    if (loops.startOnFace(faces.currentFace()) != kBrOk) continue;
    for (; !loops.isDone(); loops.advance()) {
      KvBrLoopEdgeTraverser coedges;
      if (coedges.startOnLoop(loops.currentLoop()) != kBrOk) continue;
      for (; !coedges.isDone(); coedges.advance()) {
        const KvBrEdge edge = coedges.currentEdge();
        if (isHidden(edge)) continue;
        intptr_t marker = 0;
        if (markers.markerOf(edge, marker)) traits.assignSelectionMarker(marker);
        const wrColorScope color(traits, edge);
        drawCoedge(coedges, edge, geometry, edgeDeviation(*draw, edge, scale));
      }
    }
  }
}

void wrDrawEdge(const KvBrEdge& edge, KvGiGeometry& geometry, double deviation) {
  KvGePoint3d start, end;
  const bool ends = edgeEndPoints(edge, &start, &end);
  const KvGeEntityKind kind = edge.curveKind();
  if (kind == kLineSeg3d) {
    if (ends) drawSegment(geometry, start, end);
    return;
  }
  const std::unique_ptr<KvGeCurve3d> curve(edge.createCurve());
  if (!curve) {
    if (kind != kCircArc3d && kind != kEllipArc3d && kind != kNurbCurve3d && ends)
      drawSegment(geometry, start, end);
    return;
  }
  switch (kind) {
    case kCircArc3d: {
      if (curve->kind() != kCircArc3d) break;
      if (!ends) {
        KvGeParamInterval range;
        curve->getInterval(range);
        start = curve->evalPoint(range.lowerBound);
        end = curve->evalPoint(range.upperBound);
      } else if (!edge.isSameSenseAsCurve()) {
        std::swap(start, end);
      }
      drawCircular(geometry, *curve, start, end);
      return;
    }
    case kEllipArc3d:
      if (curve->kind() == kEllipArc3d)
        geometry.emitEllipticalArc(static_cast<const KvGeEllipArc3d&>(*curve), nullptr, 0);
      return;
    case kNurbCurve3d:
      if (curve->kind() == kNurbCurve3d) {
        geometry.emitNurbs(static_cast<const KvGeNurbCurve3d&>(*curve));
        return;
      }
      break;
    default:
      break;
  }
  if (!drawSampled(geometry, *curve, deviation) && ends) drawSegment(geometry, start, end);
}

KvGePoint3d wrEdgeStartPoint(const KvBrEdge& edge) {
  KvBrVertex vertex;
  return edge.getStartVertex(vertex) ? vertex.position() : KvGePoint3d();
}

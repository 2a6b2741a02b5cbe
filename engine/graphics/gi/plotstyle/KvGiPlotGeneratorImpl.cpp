#include "KvGiPlotGeneratorImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCircArc3d.h"
#include "KvGeHatchStroker.h"
#include "KvGeLineSeg2d.h"
#include "KvGePolyline3d.h"
#include "KvGiConveyorContext.h"
#include "KvGiFaceData.h"
#include "KvGiSubEntityTraits.h"
#include "KvGsInterfaces.h"
#include "KvPsLinetypes.h"
#include "KvRaise.h"

namespace {

constexpr double kZero = 1e-10;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Draw flag: faces drawn in wireframe too, so a filled outline keeps its edge.
constexpr uint32_t kFacesInWireframe = 0x10;
// Draw flag: the primitive is filled by type; meshes and shells so marked pass unchanged.
constexpr uint32_t kFillByType = 0x100000;

void samples(const KvGeCircArc3d& arc, double sweep, double deviation,
             KvArray<KvGePoint3d>& points) {
  points.clear();
  arc.getSamplePoints(0.0, sweep, deviation, points);
}

}  // namespace

// The pieces of a cut polyline, each drawn thin as its own polyline; dots as one point.
class KvGiPlotGeneratorImpl::DashTaker : public KvGiLinetypeApplier::SegTaker {
 public:
  DashTaker(KvGiPlotGeneratorImpl& node, const KvGiPolylinePieces& pieces)
      : node_(node), pieces_(pieces) {}
  void addDot(double param) override {
    const KvGePoint3d p = pieces_.pointAt(param);
    node_.destination_->polylineProc(1, &p, nullptr, nullptr, -1);
  }
  void addDash(double from, double to) override {
    pieces_.piece(from, to, node_.piece_);
    node_.thinOut(int32_t(node_.piece_.size()), node_.piece_.data());
  }
  void addElement(double, const KvGiLinetypeElement&) override {}
  bool regenAborted() override {
    KvGiConveyorContext* context = node_.drawContext();
    return context && context->regenAborted();
  }

 private:
  KvGiPlotGeneratorImpl& node_;
  const KvGiPolylinePieces& pieces_;
};

KvGiPlotGeneratorImpl::KvGiPlotGeneratorImpl()
    : linetypes_(&KvPsLinetypes::instance(KvPsLinetypes::kRecords).linetypesReady()) {
  kvPsBuildFillPatterns(fills_, resolution_ / 100.0, kKvPsFillFirstPattern,
                        kKvPsFillPatternCount);
}

KvGiPlotGeneratorImpl::~KvGiPlotGeneratorImpl() = default;

void KvGiPlotGeneratorImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl::setDrawContext(context);
  attachDrawContext(context);
  const KvGsView* view = context ? context->gsView() : nullptr;
  hiddenLine_ = view && view->renderModeQuery() == 2;
}

void KvGiPlotGeneratorImpl::enable(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  updateSources();
}

void KvGiPlotGeneratorImpl::setResolution(double dotsPerInch) {
  if (std::fabs(dotsPerInch - resolution_) > kZero)
    kvPsBuildFillPatterns(fills_, dotsPerInch / 100.0, kKvPsFillFirstPattern,
                          kKvPsFillPatternCount);
  resolution_ = dotsPerInch;
}

const KvArray<KvHatchPatternLine>& KvGiPlotGeneratorImpl::fillPattern(int16_t fillStyle) const {
  if (fillStyle < kKvPsFillFirstPattern || fillStyle > kKvPsFillLastPattern)
    kvThrowError(eInvalidIndex);
  return fills_[fillStyle - kKvPsFillFirstPattern];
}

void KvGiPlotGeneratorImpl::setPlotStyle(const KvPsPlotStyleData& style) {
  style_ = style;
  if (dashed()) {
    const KvArray<KvGiLinetype>& records = linetypes_->records();
    if (style.linetype < 0 || style.linetype >= records.length()) kvThrowError(eInvalidIndex);
    applier_.setLinetype(records[style.linetype], resolution_ / 100.0);
    applier_.getLinetype(pattern_);
    adaptive_ = style.adaptiveLinetype && applier_.hasVisibleDash();
  } else {
    adaptive_ = false;
  }
  KvGiConveyorContext* context = drawContext();
  const KvGsView* view = context ? context->gsView() : nullptr;
  const double scale = view ? view->lineweightToDcScale() : 0.0;
  deviceWidth_ = std::fabs(scale) > kZero ? scale * style.lineweight * 100.0
                                          : style.lineweight / 25.4 * resolution_;
}

bool KvGiPlotGeneratorImpl::filling() const {
  bool drawEdges = false, secondary = false;
  return decideFill(drawEdges, secondary);
}

// --- lines -----------------------------------------------------------------------------------

void KvGiPlotGeneratorImpl::thinOut(int32_t count, const KvGePoint3d* points) {
  // A device that draws wide lines itself is offered them first.
  if (!thin() && lineweightClient_ &&
      lineweightClient_->drawWideLine(points, count, style_.endStyle, style_.joinStyle,
                                      deviceWidth_))
    return;
  destination_->polylineProc(count, points, nullptr, nullptr, -1);
}

bool KvGiPlotGeneratorImpl::cut(int32_t count, const KvGePoint3d* points, int32_t fitMode) {
  KvGiPolylinePieces pieces;
  pieces.assign(count, points);
  DashTaker taker(*this, pieces);
  const KvGePolyline3d curve(count, points);
  return applier_.applyToCurve(curve, taker, fitMode);
}

void KvGiPlotGeneratorImpl::adaptiveOut(int32_t count, const KvGePoint3d* points) {
  const double P = pattern_.patternLength();
  const double S = applier_.linetypeScale();
  for (int32_t i = 1; i < count; ++i) {
    const KvGePoint3d segment[2] = {points[i - 1], points[i]};
    const double length = segment[0].distanceTo(segment[1]);
    // A segment shorter than one scaled pattern gets exactly one.
    const bool fitted = P > kZero && length <= S * P;
    if (fitted) applier_.assignLinetype(pattern_, length / P - kZero);
    const bool taken = cut(2, segment, KvGiLinetypeApplier::kFitNever);
    if (fitted) applier_.assignLinetype(pattern_, S);
    if (!taken) thinOut(2, segment);
  }
}

void KvGiPlotGeneratorImpl::polylineOut(int32_t count, const KvGePoint3d* points) {
  if (count <= 0 || !points) return;
  if (!dashed() || count < 2) {
    thinOut(count, points);
    return;
  }
  KvGePoint3d pair[2];
  if (hiddenLine_ && drawContext() && count == 2) {
    // Shared edges get the same dashes whichever way they were drawn.
    const double dx = points[1].x - points[0].x, dy = points[1].y - points[0].y;
    if (dx < -kZero || (std::fabs(dx) <= kZero && dy < -kZero)) {
      pair[0] = points[1];
      pair[1] = points[0];
      points = pair;
    }
  }
  if (adaptive_) {
    adaptiveOut(count, points);
    return;
  }
  if (!cut(count, points, KvGiLinetypeApplier::kFitAlways)) thinOut(count, points);
}

// --- areas -----------------------------------------------------------------------------------

void KvGiPlotGeneratorImpl::hatch(int32_t count, const KvGePoint3d* points) {
  const int32_t m = points[0].isEqualTo(points[count - 1]) ? count - 1 : count;
  std::vector<std::unique_ptr<KvGeLineSeg2d>> edges;
  KvArray<KvGeCurve2d*> boundary;
  for (int32_t i = 0; i < m; ++i) {
    const KvGePoint3d& a = points[i];
    const KvGePoint3d& b = points[(i + 1) % m];
    edges.push_back(
        std::make_unique<KvGeLineSeg2d>(KvGePoint2d(a.x, a.y), KvGePoint2d(b.x, b.y)));
    boundary.pushBack(edges.back().get());
  }
  class Taker : public KvGeHatchDashTaker {
   public:
    Taker(KvGiConveyorGeometry& destination, double z) : destination_(destination), z_(z) {}
    bool addDash(const KvGePoint2d& start, const KvGePoint2d& end) override {
      const KvGePoint3d dash[2] = {KvGePoint3d(start.x, start.y, z_),
                                   KvGePoint3d(end.x, end.y, z_)};
      destination_.polylineProc(2, dash, nullptr, nullptr, -1);
      return true;
    }

   private:
    KvGiConveyorGeometry& destination_;
    double z_;
  } taker(*destination_, points[0].z);
  kvgeStrokeHatchLines(fillPattern(style_.fillStyle), boundary, 1e-5, 1000000, taker);
}

void KvGiPlotGeneratorImpl::facePolygonOut(int32_t count, const KvGePoint3d* points,
                                           const KvGeVector3d* normal) {
  if (count <= 0 || !points) return;
  if (count < 3) {
    polylineOut(count, points);
    return;
  }
  if (patternedFill()) {
    hatch(count, points);
    return;
  }
  KvGiConveyorContext* context = drawContext();
  if (context && context->effectiveTraits().fillType == 1) {
    destination_->polygonProc(count, points, normal, nullptr);
    return;
  }
  if (points[0].isEqualTo(points[count - 1])) {
    KvGiGeometrySimplifier::facePolygonOut(count, points, normal);
    return;
  }
  closed_.assign(points, points + count);
  closed_.push_back(points[0]);
  const int32_t n = int32_t(closed_.size());
  if (!dashed() || adaptive_) {
    polylineOut(n, closed_.data());
    return;
  }
  if (!cut(n, closed_.data(), KvGiLinetypeApplier::kFitAlways)) thinOut(n, closed_.data());
}

void KvGiPlotGeneratorImpl::filledOut(std::vector<KvGePoint3d>& outline,
                                      const KvGeVector3d& normal, const KvGeVector3d* extrusion) {
  KvGiSubEntityTraits* traits = simplifierTraits();
  struct Back {
    KvGiSubEntityTraits* traits;
    int32_t fill = 0;
    uint32_t flags = 0;
    ~Back() {
      if (!traits) return;
      traits->assignFillType(fill);
      traits->assignDrawFlags(flags);
    }
  } back{traits};
  if (traits) {
    back.fill = traits->getFillType();
    back.flags = traits->getDrawFlags();
    traits->assignDrawFlags(back.flags | kFacesInWireframe);
    traits->assignFillType(1);
    if (KvGiConveyorContext* context = drawContext()) context->flushTraits();
  }
  destination_->polygonProc(int32_t(outline.size()), outline.data(), &normal, extrusion);
}

bool KvGiPlotGeneratorImpl::faceDecisionSimplifies(const KvGiVertexData* vertexData) const {
  if (vertexData && (vertexData->normals || vertexData->trueColors)) return false;
  const KvGiSubEntityTraits* traits = simplifierTraits();
  if (traits && (traits->getDrawFlags() & kFillByType)) return false;
  bool drawEdges = false, secondary = false;
  const bool filled = decideShellFill(drawEdges, secondary);
  return (filled && patternedFill()) || (drawEdges && (dashed() || !thin()));
}

void KvGiPlotGeneratorImpl::meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                                     const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                     const KvGiVertexData* vertexData) {
  if (faceDecisionSimplifies(vertexData)) {
    KvGiGeometrySimplifier::meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
    return;
  }
  destination_->meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
}

void KvGiPlotGeneratorImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                      int32_t faceListSize, const int32_t* faceList,
                                      const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                      const KvGiVertexData* vertexData) {
  if (faceDecisionSimplifies(vertexData)) {
    KvGiGeometrySimplifier::shellProc(vertexCount, vertices, faceListSize, faceList, edgeData,
                                      faceData, vertexData);
    return;
  }
  destination_->shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData,
                          vertexData);
}

// --- curves ----------------------------------------------------------------------------------

void KvGiPlotGeneratorImpl::circleProc(const KvGePoint3d& center, double radius,
                                       const KvGeVector3d& normal,
                                       const KvGeVector3d* extrusion) {
  const KvGeCircArc3d circle(center, normal, radius);
  circleProc2(center, radius, normal, circle.refVec(), extrusion);
}

void KvGiPlotGeneratorImpl::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                          const KvGePoint3d& p3, const KvGeVector3d* extrusion) {
  const KvGeVector3d n = (p2 - p1).cross(p3 - p1);
  if (n.length() <= kZero * std::max(1.0, (p2 - p1).length() * (p3 - p1).length())) {
    KvGiGeometrySimplifier::circle3ptProc(p1, p2, p3, extrusion);
    return;
  }
  const KvGeCircArc3d circle(p1, p2, p3);
  circleProc2(circle.center(), circle.radius(), circle.normal(), circle.refVec(), extrusion);
}

void KvGiPlotGeneratorImpl::circleProc2(const KvGePoint3d& center, double radius,
                                        const KvGeVector3d& normal,
                                        const KvGeVector3d& startVector,
                                        const KvGeVector3d* extrusion) {
  if (curvesPass() && !extrusion) {
    destination_->circleProc2(center, radius, normal, startVector, extrusion);
    return;
  }
  if (dashed() || thin()) {
    KvGiGeometrySimplifier::circleProc2(center, radius, normal, startVector, extrusion);
    return;
  }
  const double h = deviceWidth_ / 2.0;
  const double deviation = deviationFor(0, center);
  KvArray<KvGePoint3d> outer, inner;
  samples(KvGeCircArc3d(center, normal, startVector, radius + h, 0.0, kTwoPi), kTwoPi, deviation,
          outer);
  if (outer.isEmpty()) return;
  outline_.assign(outer.data(), outer.data() + outer.length());
  bool disc = h + kZero >= radius || filling() || outer.length() <= 2;
  if (!disc) {
    samples(KvGeCircArc3d(center, normal, startVector, radius - h, 0.0, kTwoPi), kTwoPi,
            deviation, inner);
    disc = inner.length() < 3;
  }
  if (disc) {
    outline_.back() = outline_.front();
  } else {
    // A ring: the inner circle the other way round, and back to the outer start.
    for (int32_t i = inner.length() - 1; i >= 0; --i) outline_.push_back(inner[i]);
    outline_.push_back(outer[0]);
  }
  filledOut(outline_, normal, extrusion);
}

void KvGiPlotGeneratorImpl::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                           const KvGePoint3d& p3, int32_t arcType,
                                           const KvGeVector3d* extrusion) {
  const KvGeVector3d n = (p2 - p1).cross(p3 - p1);
  if (n.length() <= kZero * std::max(1.0, (p2 - p1).length() * (p3 - p1).length())) {
    KvGiGeometrySimplifier::circArc3ptProc(p1, p2, p3, arcType, extrusion);
    return;
  }
  const KvGeCircArc3d arc(p1, p2, p3);
  circArcProc(arc.center(), arc.radius(), arc.normal(), p1 - arc.center(),
              arc.endAng() - arc.startAng(), arcType, extrusion);
}

void KvGiPlotGeneratorImpl::circArcProc(const KvGePoint3d& center, double radius,
                                        const KvGeVector3d& normal,
                                        const KvGeVector3d& startVector, double sweepAngle,
                                        int32_t arcType, const KvGeVector3d* extrusion) {
  const double deviation = deviationFor(0, center);
  const bool large = std::fabs(radius) > deviation;
  if (curvesPass() && !extrusion && !filling() && arcType == 0 && large) {
    destination_->circArcProc(center, radius, normal, startVector, sweepAngle, arcType,
                              extrusion);
    return;
  }
  if (thin() || arcType != 0 || dashed() || !large) {
    KvGiGeometrySimplifier::circArcProc(center, radius, normal, startVector, sweepAngle, arcType,
                                        extrusion);
    return;
  }
  const double h = deviceWidth_ / 2.0;
  KvArray<KvGePoint3d> outer, inner;
  samples(KvGeCircArc3d(center, normal, startVector, radius + h, 0.0, sweepAngle), sweepAngle,
          deviation, outer);
  if (outer.isEmpty()) return;
  outline_.assign(outer.data(), outer.data() + outer.length());
  const bool pie = radius <= h + kZero;
  if (pie) {
    outline_.push_back(center);
  } else {
    samples(KvGeCircArc3d(center, normal, startVector, radius - h, 0.0, sweepAngle), sweepAngle,
            deviation, inner);
    for (int32_t i = inner.length() - 1; i >= 0; --i) outline_.push_back(inner[i]);
  }
  outline_.push_back(outline_.front());
  filledOut(outline_, normal, extrusion);
  // The object's own end style: a full disc at both ends of the centre line.
  if (pie || style_.endStyle != 4) return;
  const KvGeCircArc3d centreLine(center, normal, startVector, radius, 0.0, sweepAngle);
  for (const double at : {0.0, sweepAngle}) {
    const KvGePoint3d end = centreLine.evalPoint(at);
    KvArray<KvGePoint3d> cap;
    samples(KvGeCircArc3d(end, normal, h), kTwoPi, deviation, cap);
    if (cap.length() < 3) continue;
    std::vector<KvGePoint3d> disc(cap.data(), cap.data() + cap.length());
    disc.back() = disc.front();
    filledOut(disc, normal, extrusion);
  }
}

void KvGiPlotGeneratorImpl::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                         int32_t arcType, const KvGeVector3d* extrusion) {
  if (curvesPass() && !extrusion && !filling()) {
    destination_->ellipArcProc(arc, endPoints, arcType, extrusion);
    return;
  }
  KvGiGeometrySimplifier::ellipArcProc(arc, endPoints, arcType, extrusion);
}

void KvGiPlotGeneratorImpl::nurbsProc(const KvGeNurbCurve3d& curve) {
  if (curvesPass()) {
    destination_->nurbsProc(curve);
    return;
  }
  KvGiGeometrySimplifier::nurbsProc(curve);
}

// --- broken down by the simplifier: its output comes back through the outputs above --------

void KvGiPlotGeneratorImpl::plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                                      uint32_t firstSegment, uint32_t endSegment) {
  KvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, endSegment);
}
void KvGiPlotGeneratorImpl::polylineProc(int32_t count, const KvGePoint3d* points,
                                         const KvGeVector3d* normal, const KvGeVector3d* extrusion,
                                         intptr_t baseMarker) {
  KvGiGeometrySimplifier::polylineProc(count, points, normal, extrusion, baseMarker);
}
void KvGiPlotGeneratorImpl::polygonProc(int32_t count, const KvGePoint3d* points,
                                        const KvGeVector3d* normal,
                                        const KvGeVector3d* extrusion) {
  KvGiGeometrySimplifier::polygonProc(count, points, normal, extrusion);
}
void KvGiPlotGeneratorImpl::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                      const KvGeVector3d& v, int32_t shapeNumber,
                                      const KvGiTextStyle* style, const KvGeVector3d* extrusion) {
  KvGiGeometrySimplifier::shapeProc(position, u, v, shapeNumber, style, extrusion);
}
void KvGiPlotGeneratorImpl::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                                      const KvGeVector3d& v, const KvChar* characters,
                                      int32_t length, bool raw, const KvGiTextStyle* style,
                                      const KvGeVector3d* extrusion, const KvGePoint3d* extents) {
  KvGiGeometrySimplifier::textProc2(position, u, v, characters, length, raw, style, extrusion,
                                    extents);
}
void KvGiPlotGeneratorImpl::edgeProc(const KvArray<KvGeCurve2d*>& curves,
                                     const KvGeMatrix3d* transform) {
  KvGiGeometrySimplifier::edgeProc(curves, transform);
}

// Text keeps its own lines: no plot-style dashes while it is broken down.
void KvGiPlotGeneratorImpl::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                     const KvGeVector3d& v, const KvChar* characters,
                                     int32_t length, bool raw, const KvGiTextStyle* style,
                                     const KvGeVector3d* extrusion) {
  if (thin()) {
    destination_->textProc(position, u, v, characters, length, raw, style, extrusion);
    return;
  }
  struct Back {
    int16_t& linetype;
    int16_t old;
    ~Back() { linetype = old; }
  } back{style_.linetype, style_.linetype};
  style_.linetype = 31;
  KvGiGeometrySimplifier::textProc(position, u, v, characters, length, raw, style, extrusion);
}

// --- unchanged, or dropped ---------------------------------------------------------------------

void KvGiPlotGeneratorImpl::xlineProc(const KvGePoint3d&, const KvGePoint3d&) {}
void KvGiPlotGeneratorImpl::rayProc(const KvGePoint3d&, const KvGePoint3d&) {}
void KvGiPlotGeneratorImpl::xlineProc2(const KvGePoint3d&, const KvGeVector3d&) {}
void KvGiPlotGeneratorImpl::rayProc2(const KvGePoint3d&, const KvGeVector3d&) {}
void KvGiPlotGeneratorImpl::ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                            int32_t faceListSize, const int32_t* faceList,
                                            const uint8_t* pointTypes,
                                            const KvGiFaceData* faceData) {
  destination_->ttfPolyDrawProc(vertexCount, vertices, faceListSize, faceList, pointTypes,
                                faceData);
}
void KvGiPlotGeneratorImpl::rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                            const KvGeVector3d& v, const KvGiRasterImage* image,
                                            int32_t boundaryCount, const KvGePoint2d* boundary,
                                            bool transparency, double brightness,
                                            double contrast, double fade) {
  destination_->rasterImageProc(origin, u, v, image, boundaryCount, boundary, transparency,
                                brightness, contrast, fade);
}
void KvGiPlotGeneratorImpl::metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                         const KvGeVector3d& v, const KvGiMetafile* metafile,
                                         bool dependsOnViewport, bool dependsOnLayers) {
  destination_->metafileProc(origin, u, v, metafile, dependsOnViewport, dependsOnLayers);
}
void KvGiPlotGeneratorImpl::polypointProc(int32_t count, const KvGePoint3d* points,
                                          const KvCmEntityColor* colors,
                                          const KvCmTransparency* transparencies,
                                          const KvGeVector3d* normals,
                                          const KvGeVector3d* extrusions,
                                          const intptr_t* markers, int32_t pointSize) {
  destination_->polypointProc(count, points, colors, transparencies, normals, extrusions, markers,
                              pointSize);
}
void KvGiPlotGeneratorImpl::rowOfDotsProc(int32_t count, const KvGePoint3d& start,
                                          const KvGeVector3d& step) {
  destination_->rowOfDotsProc(count, start, step);
}
void KvGiPlotGeneratorImpl::pointCloudProc(const KvGiPointCloud& cloud,
                                           const KvGiPointCloudFilter* filter) {
  destination_->pointCloudProc(cloud, filter);
}

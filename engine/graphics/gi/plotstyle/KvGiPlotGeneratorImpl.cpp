#include "KvGiPlotGeneratorImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCircArc3d.h"
#include "KvGeHatchStrokes.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePolyline3d.h"
#include "KvError.h"
#include "KvGiCircleThrough.h"
#include "KvGiConveyorContext.h"
#include "KvGiFaceData.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextStyle.h"
#include "KvGsInterfaces.h"
#include "KvPsLinetypes.h"
#include "KvRaise.h"

namespace {

constexpr double kZero = 1e-10;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Dashes are cut in device space, whose plane faces +Z.
const KvGeVector3d kDeviceUp(0.0, 0.0, 1.0);
// Points on a full turn of a sampled circle at most, however fine the deviation.
constexpr double kMaxTurnSamples = 4096.0;
// Draw flag: faces drawn in wireframe too, so a filled outline keeps its edge.
constexpr uint32_t kFacesInWireframe = 0x10;
// Draw flag: the primitive is filled by type; meshes and shells so marked pass unchanged.
constexpr uint32_t kFillByType = 0x100000;

// Filled outlines: fill type 1 and faces drawn in wireframe too, both set back afterwards.
class KvPsFillTraitsGuard {
 public:
  KvPsFillTraitsGuard(KvGiSubEntityTraits* traits, KvGiConveyorContext* context)
      : traits_(traits), context_(context) {
    if (!traits_) return;
    fill_ = traits_->getFillType();
    flags_ = traits_->getDrawFlags();
    if (!(flags_ & kFacesInWireframe)) traits_->assignDrawFlags(flags_ | kFacesInWireframe);
    if (fill_ != 1) traits_->assignFillType(1);
    if (context_) context_->flushTraits();
  }
  ~KvPsFillTraitsGuard() {
    if (!traits_) return;
    if (fill_ != 1) traits_->assignFillType(fill_);
    if (!(flags_ & kFacesInWireframe)) traits_->assignDrawFlags(flags_);
  }
  KvPsFillTraitsGuard(const KvPsFillTraitsGuard&) = delete;
  KvPsFillTraitsGuard& operator=(const KvPsFillTraitsGuard&) = delete;

 private:
  KvGiSubEntityTraits* traits_;
  KvGiConveyorContext* context_;
  int32_t fill_ = 0;
  uint32_t flags_ = 0;
};

// The left normal of a direction in the XY plane.
KvGeVector3d leftNormal(const KvGeVector3d& v) { return KvGeVector3d(-v.y, v.x, 0.0); }

void samples(const KvGeCircArc3d& arc, double sweep, double deviation,
             KvArray<KvGePoint3d>& points) {
  points.clear();
  arc.getSamplePoints(0.0, sweep, deviation, points);
}

}  // namespace

namespace {

// A dash of a closed curve is an open run: its outline must not close back to its start.
class OpenRun {
 public:
  explicit OpenRun(bool& closed) : closed_(closed), old_(closed) { closed_ = false; }
  ~OpenRun() { closed_ = old_; }
  OpenRun(const OpenRun&) = delete;
  OpenRun& operator=(const OpenRun&) = delete;

 private:
  bool& closed_;
  bool old_;
};

}  // namespace

// The pieces of a cut polyline, each drawn thin as its own polyline; dots as one point.
class KvGiPlotGeneratorImpl::KvPsSegTaker : public KvGiLinetypeApplier::SegTaker {
 public:
  KvPsSegTaker(KvGiPlotGeneratorImpl& node, const KvGiPolylinePieces& pieces)
      : node_(node), pieces_(pieces) {}
  void addDot(double param) override {
    const KvGePoint3d p = pieces_.pointAt(param);
    node_.destination_->polylineProc(1, &p, &kDeviceUp, nullptr, -1);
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

// Dashes of a wide polyline: each drawn as a wide run without caps once the next one comes; the
// first and the last get the end style at the flush.
class KvGiPlotGeneratorImpl::KvPsSegTakerLW : public KvGiLinetypeApplier::SegTaker {
 public:
  KvPsSegTakerLW(KvGiPlotGeneratorImpl& node, const KvGiPolylinePieces& pieces)
      : node_(node), pieces_(pieces) {}
  void addDot(double param) override {
    node_.drawDot(pieces_.pointAt(param), node_.style_.endStyle, node_.style_.joinStyle);
  }
  void addDash(double from, double to) override {
    // The first dash waits for the flush, which gives it its start cap: drawn once.
    if (started_ && !pendingIsFirst_) draw(pendingFrom_, pendingTo_, 0, 0);
    pendingIsFirst_ = !started_;
    if (!started_) {
      firstFrom_ = from;
      firstTo_ = to;
      started_ = true;
    }
    pendingFrom_ = from;
    pendingTo_ = to;
  }
  void addElement(double, const KvGiLinetypeElement&) override {}
  bool regenAborted() override {
    KvGiConveyorContext* context = node_.drawContext();
    return context && context->regenAborted();
  }
  void flush(bool start, bool end) {
    if (!started_) return;
    const int16_t cap = node_.style_.endStyle;
    if (pendingIsFirst_) {
      draw(firstFrom_, firstTo_, start ? cap : 0, end ? cap : 0);
      return;
    }
    draw(firstFrom_, firstTo_, start ? cap : 0, 0);
    draw(pendingFrom_, pendingTo_, 0, end ? cap : 0);
  }

 private:
  void draw(double from, double to, int16_t startCap, int16_t endCap) {
    pieces_.piece(from, to, node_.piece_);
    const OpenRun open(node_.curveClosed_);
    node_.drawWidePolyline(int32_t(node_.piece_.size()), node_.piece_.data(), false, startCap,
                           endCap, node_.style_.joinStyle);
  }
  KvGiPlotGeneratorImpl& node_;
  const KvGiPolylinePieces& pieces_;
  bool started_ = false;
  bool pendingIsFirst_ = false;
  double firstFrom_ = 0, firstTo_ = 0, pendingFrom_ = 0, pendingTo_ = 0;
};

// Dashes of a wide closed outline: each a wide run without caps, dots round.
class KvGiPlotGeneratorImpl::KvPsSegTakerLWC : public KvGiLinetypeApplier::SegTaker {
 public:
  KvPsSegTakerLWC(KvGiPlotGeneratorImpl& node, const KvGiPolylinePieces& pieces)
      : node_(node), pieces_(pieces) {}
  void addDot(double param) override { node_.drawDot(pieces_.pointAt(param), 2, 2); }
  void addDash(double from, double to) override {
    pieces_.piece(from, to, node_.piece_);
    const OpenRun open(node_.curveClosed_);
    node_.drawWidePolyline(int32_t(node_.piece_.size()), node_.piece_.data(), false, 0, 0,
                           node_.style_.joinStyle);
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
  // A refused index leaves the node as it was: nothing is copied before the check.
  const bool dashes = style.linetype != 0 && style.linetype != 31;
  const KvArray<KvGiLinetype>& records = linetypes_->records();
  if (dashes && (style.linetype < 0 || style.linetype >= records.length()))
    kvThrowError(eInvalidIndex);
  style_ = style;
  if (dashes) {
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
  destination_->polylineProc(count, points, &kDeviceUp, nullptr, -1);
}

bool KvGiPlotGeneratorImpl::cut(int32_t count, const KvGePoint3d* points, int32_t fitMode,
                                bool startCap, bool endCap, bool outline) {
  KvGiPolylinePieces pieces;
  pieces.assign(count, points);
  const KvGePolyline3d curve(count, points);
  if (thin()) {
    KvPsSegTaker taker(*this, pieces);
    return applier_.applyToCurve(curve, taker, fitMode);
  }
  if (outline) {
    KvPsSegTakerLWC taker(*this, pieces);
    return applier_.applyToCurve(curve, taker, fitMode);
  }
  KvPsSegTakerLW taker(*this, pieces);
  const bool taken = applier_.applyToCurve(curve, taker, fitMode);
  if (taken) taker.flush(startCap, endCap);
  return taken;
}

void KvGiPlotGeneratorImpl::adaptiveOut(int32_t count, const KvGePoint3d* points) {
  const double P = pattern_.patternLength();
  const double S = applier_.linetypeScale();
  const bool open = !points[0].isEqualTo(points[count - 1]);
  for (int32_t i = 1; i < count; ++i) {
    const KvGePoint3d segment[2] = {points[i - 1], points[i]};
    const double length = segment[0].distanceTo(segment[1]);
    const bool first = open && i == 1, last = open && i == count - 1;
    // Each segment is cut on its own: the joint before it gets its join here, between segments
    // long enough to carry one. A closed ring's first joint follows its last segment.
    if (!thin() && (i > 1 || (!open && count > 2))) {
      const KvGePoint3d& from = i > 1 ? points[i - 2] : points[count - 2];
      const KvGePoint3d& to = i > 1 ? points[i - 1] : points[count - 1];
      const double h = halfWidth();
      const KvGeVector3d before(to.x - from.x, to.y - from.y, 0.0);
      const KvGeVector3d along(segment[1].x - segment[0].x, segment[1].y - segment[0].y, 0.0);
      const double lengthBefore = before.length(), lengthAlong = along.length();
      if (lengthBefore > 1e-300 && lengthAlong > 1e-300 && lengthBefore >= h && lengthAlong >= h)
        drawJoin(segment[0], leftNormal(before * (h / lengthBefore)),
                 leftNormal(along * (h / lengthAlong)), segment[1], style_.joinStyle);
    }
    // A segment shorter than one scaled pattern gets exactly one.
    const bool fitted = P > kZero && length <= S * P;
    if (fitted) applier_.assignLinetype(pattern_, length / P - kZero);
    const bool taken = cut(2, segment, KvGiLinetypeApplier::kFitNever, first, last, false);
    if (fitted) applier_.assignLinetype(pattern_, S);
    if (!taken)
      drawWidePolyline(2, segment, false, first ? style_.endStyle : 0, last ? style_.endStyle : 0,
                       style_.joinStyle);
  }
}

void KvGiPlotGeneratorImpl::polylineOut(int32_t count, const KvGePoint3d* points) {
  if (count <= 0 || !points) return;
  if (!dashed() || count < 2) {
    drawWidePolyline(count, points, false, style_.endStyle, style_.endStyle, style_.joinStyle);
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
  if (!cut(count, points, KvGiLinetypeApplier::kFitAlways, true, true, false))
    drawWidePolyline(count, points, false, style_.endStyle, style_.endStyle, style_.joinStyle);
}

// --- areas -----------------------------------------------------------------------------------

void KvGiPlotGeneratorImpl::hatch(int32_t count, const KvGePoint3d* points) {
  const int32_t m = points[0].isEqualTo(points[count - 1]) ? count - 1 : count;
  KvArray<KvGeLineSeg2d> boundary;
  KvArray<int32_t> segmentLoop;
  for (int32_t i = 0; i < m; ++i) {
    const KvGePoint3d& a = points[i];
    const KvGePoint3d& b = points[(i + 1) % m];
    boundary.pushBack(KvGeLineSeg2d(KvGePoint2d(a.x, a.y), KvGePoint2d(b.x, b.y)));
    segmentLoop.pushBack(0);
  }
  class KvPsDashTaker : public KvGeHatchDashTaker {
   public:
    KvPsDashTaker(KvGiConveyorGeometry& destination, double z)
        : destination_(destination), z_(z) {}
    bool addDash(const KvGePoint2d& start, const KvGePoint2d& end) override {
      const KvGePoint3d dash[2] = {KvGePoint3d(start.x, start.y, z_),
                                   KvGePoint3d(end.x, end.y, z_)};
      destination_.polylineProc(2, dash, &kDeviceUp, nullptr, -1);
      return true;
    }

   private:
    KvGiConveyorGeometry& destination_;
    double z_;
  } taker(*destination_, points[0].z);  // the dashes stay in the polygon's plane, not at z 0
  // One outermost loop; dashes within 1e-5 device units of nothing are specks, not drawn. A
  // pattern denser than a million dashes gives none.
  const KvGeTolerance tolerance{1e-5, 1e-5};
  kvgeGenerateHatchDashes(fillPattern(style_.fillStyle), boundary, segmentLoop,
                          KvArray<int32_t>{kvgeLoopOutermost}, tolerance, kvgeHatchNormal, 1000000,
                          &taker, true, false);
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
  if (!dashed()) {
    // A closed ring joins round at every corner, whatever the style says.
    drawWidePolyline(n, closed_.data(), true, 0, 0, 2);
    return;
  }
  if (adaptive_) {
    polylineOut(n, closed_.data());
    return;
  }
  if (!cut(n, closed_.data(), KvGiLinetypeApplier::kFitAlways, false, false, true))
    drawWidePolyline(n, closed_.data(), true, style_.endStyle, style_.endStyle, style_.joinStyle);
}

void KvGiPlotGeneratorImpl::filledOut(std::vector<KvGePoint3d>& outline,
                                      const KvGeVector3d& normal, const KvGeVector3d* extrusion) {
  KvPsFillTraitsGuard guard(simplifierTraits(), drawContext());
  destination_->polygonProc(int32_t(outline.size()), outline.data(), &normal, extrusion);
}

// --- wide lines ----------------------------------------------------------------------------

void KvGiPlotGeneratorImpl::sendPolygon(std::vector<KvGePoint3d>& polygon) {
  if (!polygon.empty())
    destination_->polygonProc(int32_t(polygon.size()), polygon.data(), nullptr, nullptr);
  polygon.clear();
}

void KvGiPlotGeneratorImpl::sampleCircle(const KvGePoint3d& center, const KvGeVector3d& reference,
                                         double radius, double from, double sweep,
                                         std::vector<KvGePoint3d>& out,
                                         double deviation) const {
  // Sampled in the XY plane; a negative sweep turns clockwise.
  const KvGeVector3d ref = KvGeVector3d(reference.x, reference.y, 0.0).unitCopy();
  const KvGeVector3d side = leftNormal(ref);
  if (deviation < 0.0) {
    try {
      deviation = deviationFor(0, center);
    } catch (const KvError&) {
      deviation = 0.0;
    }
  }
  // The chord's sagitta radius (1 - cos(step / 2)) stays within the deviation; 32 steps a turn
  // at most without one.
  double step = 2.0 * std::numbers::pi / 32.0;
  if (deviation > 0.0 && deviation < radius)
    step = std::min(step, 2.0 * std::acos(1.0 - deviation / radius));
  // A huge radius against a tiny deviation gives a step of nothing: at most kMaxTurnSamples
  // points, and never a count past what an int holds.
  const double turns = std::isfinite(sweep) ? std::fabs(sweep) / kTwoPi : 0.0;
  const double cap = std::ceil(std::min(turns, 1.0) * kMaxTurnSamples);
  const double wanted = step > 0.0 ? std::ceil(std::fabs(sweep) / step) : cap;
  const int32_t n = std::max(2, int32_t(std::isfinite(wanted) ? std::min(wanted, cap) : cap));
  for (int32_t k = 0; k <= n; ++k) {
    const double a = from + sweep * double(k) / double(n);
    out.push_back(center + (ref * std::cos(a) + side * std::sin(a)) * radius);
  }
}

void KvGiPlotGeneratorImpl::drawEndCap(int32_t count, const KvGePoint3d* points, int32_t index,
                                       int16_t cap) {
  const double h = halfWidth();
  const KvGePoint3d& p = points[index];
  std::vector<KvGePoint3d>& out = outline_;
  out.clear();
  if (cap == 4) {
    sampleCircle(p, KvGeVector3d(1, 0, 0), h, 0.0, kTwoPi, out);
    out.pop_back();
    sendPolygon(out);
    return;
  }
  // Outwards: from the first point inside that differs from the end.
  KvGeVector3d t;
  const int32_t stepBy = index == 0 ? 1 : -1;
  for (int32_t i = index + stepBy; i >= 0 && i < count; i += stepBy) {
    if (points[i].isEqualTo(p)) continue;
    t = (p - points[i]).unitCopy();
    break;
  }
  if (t.length() == 0.0) return;
  const KvGeVector3d T = t * h;
  const KvGeVector3d N = leftNormal(t).unitCopy() * h;
  if (cap == 1) {
    out = {p + N, p + N + T, p - N + T, p - N};
  } else if (cap == 3) {
    out = {p + N, p + T, p - N};
  } else {
    sampleCircle(p, N, h, std::numbers::pi, std::numbers::pi, out);
  }
  sendPolygon(out);
}

void KvGiPlotGeneratorImpl::drawJoin(const KvGePoint3d& at, const KvGeVector3d& a,
                                     const KvGeVector3d& b, const KvGePoint3d& next,
                                     int16_t join) {
  const double h = halfWidth();
  std::vector<KvGePoint3d> out;
  if (join == 5) {
    sampleCircle(at, KvGeVector3d(1, 0, 0), h, 0.0, kTwoPi, out);
    out.pop_back();
  } else {
    double d = std::atan2(a.x * b.y - a.y * b.x, a.dotProduct(b));
    if (std::fabs(d) <= kZero) return;
    double e = -1.0;
    if (d < -kZero) {
      e = 1.0;
    } else {
      d -= kTwoPi;
    }
    if (join == 2) {
      const KvGeVector3d ref = e > 0 ? a : -a;
      sampleCircle(at, ref, h, 0.0, e > 0 ? d : d + kTwoPi, out);
      out.push_back(at);
    } else {
      out = {at, at + a * e};
      if (join != 1) {
        KvGeVector3d m = KvGeMatrix3d::transformVector(
            KvGeMatrix3d::rotationMatrix(d / 2.0, KvGeVector3d(0, 0, 1)), a);
        if (join == 0) {
          const KvGeVector3d u = (next - at).unitCopy();
          const KvGeVector3d mu = m * (1.0 / h);
          const double s2 = std::fabs(u.x * mu.y - u.y * mu.x);
          if (s2 > kZero) m = m * (1.0 / s2);
          // Near a reversal the tip runs off to infinity: past the limit the joint is bevelled.
          if (!(s2 > kZero) || m.length() > kMiterLimit * h) m = KvGeVector3d();
        }
        if (m.length() > 0.0) out.push_back(at + m);
      }
      out.push_back(at + b * e);
    }
  }
  KvPsFillTraitsGuard guard(simplifierTraits(), drawContext());
  sendPolygon(out);
}

void KvGiPlotGeneratorImpl::drawDot(const KvGePoint3d& at, int16_t cap, int16_t join) {
  const double h = halfWidth();
  const bool butt = cap == 0 && join != 3 && dashed();
  const bool square = cap == 1 && join != 3 && dashed();
  std::vector<KvGePoint3d> out;
  KvPsFillTraitsGuard guard(simplifierTraits(), drawContext());
  if (!butt && !square) {
    if (lineweightClient_ && lineweightClient_->drawWideLine(&at, 1, 2, join, deviceWidth_)) return;
    sampleCircle(at, KvGeVector3d(1, 0, 0), h, 0.0, kTwoPi, out);
    out.pop_back();
    sendPolygon(out);
    return;
  }
  const KvGeVector3d X(h, 0, 0), Y(0, square ? h : 0.5, 0);
  if (lineweightClient_) {
    const KvGePoint3d bar[2] = {at - X, at + X};
    if (lineweightClient_->drawWideLine(bar, 2, 0, join, square ? deviceWidth_ : 1.0)) return;
  }
  out = {at + X - Y, at + X + Y, at - X + Y, at - X - Y};
  sendPolygon(out);
}

void KvGiPlotGeneratorImpl::drawSegmentQuads(int32_t count, const KvGePoint3d* points,
                                             bool closed, int16_t join) {
  const double h = halfWidth();
  const auto normalOf = [h](const KvGePoint3d& a, const KvGePoint3d& b, double& length) {
    const KvGeVector3d d(b.x - a.x, b.y - a.y, 0.0);
    length = d.length();
    return length > 1e-300 ? leftNormal(d * (1.0 / length)) * h : KvGeVector3d();
  };
  KvGeVector3d previous;
  double previousLength = 0.0;
  bool hasPrevious = false;
  if (closed && count >= 3) {
    previous = normalOf(points[count - 2], points[count - 1], previousLength);
    hasPrevious = previousLength > 1e-300;
  }
  std::vector<KvGePoint3d> quad;
  for (int32_t i = 1; i < count; ++i) {
    const KvGePoint3d& a = points[i - 1];
    const KvGePoint3d& b = points[i];
    double length = 0.0;
    const KvGeVector3d n = normalOf(a, b, length);
    if (!(length > 1e-300)) continue;
    quad = {a - n, b - n, b + n, a + n};
    sendPolygon(quad);
    if ((i > 1 || closed) && hasPrevious && previousLength > kZero && length > kZero)
      drawJoin(a, previous, n, b, join);
    previous = n;
    previousLength = length;
    hasPrevious = true;
  }
}

void KvGiPlotGeneratorImpl::drawWidePolyline(int32_t count, const KvGePoint3d* points,
                                             bool closed, int16_t startCap, int16_t endCap,
                                             int16_t join) {
  if (count <= 0 || !points) return;
  if (thin()) {
    destination_->polylineProc(count, points, nullptr, nullptr, -1);
    return;
  }
  KvPsFillTraitsGuard guard(simplifierTraits(), drawContext());
  if (count == 1) {
    drawDot(points[0], 1, join);
    return;
  }
  if (lineweightClient_ && !dashed() && style_.endStyle != 3 && style_.joinStyle != 3 &&
      startCap == endCap &&
      lineweightClient_->drawWideLine(points, count, startCap, join, deviceWidth_))
    return;
  // The runs of a curve close exactly when the curve does; an adaptive pattern breaks it open.
  if (curveInProgress_) closed = curveClosed_ && !adaptive_;
  if (!closed && startCap != 0) drawEndCap(count, points, 0, startCap);
  const bool clientCanDraw = lineweightClient_ && !dashed() && style_.endStyle != 3 &&
                             style_.joinStyle != 3;
  if (curveInProgress_ && !clientCanDraw) {
    if (drawCurveOutline(count, points, halfWidth(), closed) == eTooFewVertices)
      drawDot(points[0], 1, join);
  } else {
    drawSegmentQuads(count, points, closed, join);
  }
  if (!closed && endCap != 0) drawEndCap(count, points, count - 1, endCap);
}

KvResult KvGiPlotGeneratorImpl::drawCurveOutline(int32_t count, const KvGePoint3d* points,
                                                 double h, bool closed) {
  if (count < 2 || !points) return eInvalidInput;
  double deviation = 0.0;
  try {
    deviation = deviationFor(0, points[0]);
  } catch (const KvError&) {
    deviation = 0.0;
  }
  std::vector<KvGePoint3d>& right = outline_;
  right.clear();
  std::vector<KvGePoint3d> left, joint;
  KvGeVector3d previous;
  double previousLength = 0.0;
  bool hasPrevious = false;
  const int32_t segments = closed ? count : count - 1;
  for (int32_t i = 0; i < segments; ++i) {
    const KvGePoint3d& k = points[i];
    const KvGePoint3d& l = points[(i + 1) % count];
    const KvGeVector3d d(l.x - k.x, l.y - k.y, 0.0);
    const double length = d.length();
    if (!(length > 1e-300)) continue;
    const KvGeVector3d f = leftNormal(d * (1.0 / length)) * h;
    right.push_back(k - f);
    right.push_back(l - f);
    left.push_back(k + f);
    left.push_back(l + f);
    if (hasPrevious) {
      // Where the sides part at the joint by more than the segments can cover, a round joint
      // closes the gap on both sides, turning the shorter way from the previous offset.
      const double w = (previousLength >= h && length >= h) ? h : std::min(previousLength, length);
      const KvGePoint3d& previousEnd = right[right.size() - 3];
      const KvGePoint3d& currentStart = right[right.size() - 2];
      if (previousEnd.distanceTo(currentStart) > w) {
        const double turn = std::atan2(previous.x * f.y - previous.y * f.x,
                                       previous.dotProduct(f));
        joint.clear();
        sampleCircle(k, previous, h, 0.0, turn, joint, deviation);
        if (joint.size() > 2) {
          const std::ptrdiff_t inner = std::ptrdiff_t(joint.size()) - 1;
          left.insert(left.end() - 2, joint.begin() + 1, joint.begin() + inner);
          // The right side runs the same way as the left, so its mirrored points keep their
          // order (reversed they would double back over the joint); the arc's two ends are
          // already both sides' segment ends.
          std::vector<KvGePoint3d> mirrored;
          for (std::ptrdiff_t j = 1; j < inner; ++j)
            mirrored.push_back(k + (k - joint[size_t(j)]));
          right.insert(right.end() - 2, mirrored.begin(), mirrored.end());
        }
      }
    }
    previous = f;
    previousLength = length;
    hasPrevious = true;
  }
  if (right.empty()) return eTooFewVertices;
  if (points[0].distanceTo(points[count - 1]) <= deviation) {
    right.push_back(right.front());
    left.push_back(left.front());
  }
  right.insert(right.end(), left.rbegin(), left.rend());
  right.push_back(right.front());
  sendPolygon(right);
  return eOk;
}

void KvGiPlotGeneratorImpl::drawArcEndCap(const KvGePoint3d& at, const KvGeVector3d* direction,
                                          int16_t cap, double h) {
  std::vector<KvGePoint3d>& out = outline_;
  out.clear();
  if (cap == 4) {
    sampleCircle(at, KvGeVector3d(1, 0, 0), h, 0.0, kTwoPi, out);
    out.pop_back();
    sendPolygon(out);
    return;
  }
  if (!direction) return;
  const KvGeVector3d side = leftNormal(*direction);
  if (!(side.length() > 1e-300)) return;
  const KvGeVector3d T = *direction * h;
  const KvGeVector3d N = side.unitCopy() * h;
  if (cap == 1) {
    out = {at + N, at + N + T, at - N + T, at - N};
  } else if (cap == 3) {
    out = {at + N, at + T, at - N};
  } else {
    sampleCircle(at, N, h, std::numbers::pi, std::numbers::pi, out);
  }
  sendPolygon(out);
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
  // A mesh without shading data also has its edges drawn through the node, in the plot style.
  if (vertexData && (vertexData->normals || vertexData->trueColors)) return;
  if (!vertices || !kvgiMeshSizeIsValid(rows, columns)) return;
  setVertexList(rows * columns, vertices, vertexData);
  meshWiresOut(rows, columns, edgeData, faceData);
}

void KvGiPlotGeneratorImpl::meshFacesOut(int32_t rows, int32_t columns,
                                         const KvGiFaceData* faceData) {
  KvGiGeometrySimplifier::meshFacesOut(rows, columns, faceData);
  meshWiresOut(rows, columns, nullptr, faceData);
}

bool KvGiPlotGeneratorImpl::takeConstantWidthPolyline(const KvGiPolyline& polyline,
                                                      double width) {
  if (!polylineClient_ || style_.fillStyle != kKvPsFillSolid) return false;
  return polylineClient_->drawPolyline(polyline, width);
}

bool KvGiPlotGeneratorImpl::analyticCurvesPass() const {
  const KvGiConveyorContext* context = drawContext();
  return curvesPass() && wideSegmentHooksEnabled(context ? context->drawContextFlags() : 0);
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
  if (!kvgiPointsSpanCircle(p1, p2, p3)) {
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
  if (analyticCurvesPass() && !extrusion) {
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
  if (!kvgiPointsSpanCircle(p1, p2, p3)) {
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
  if (analyticCurvesPass() && !extrusion && !filling() && arcType == 0 && large) {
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
  if (pie || style_.endStyle == 0) return;
  const KvGeCircArc3d centreLine(center, normal, startVector, radius, 0.0, sweepAngle);
  if (style_.endStyle != 4) {
    // Square, round and diamond ends point away from the arc: backwards at its start, onwards
    // at its end. The travel direction is the normal across the radius, turned by the sweep.
    const KvPsFillTraitsGuard guard(simplifierTraits(), drawContext());
    const KvGeVector3d axis = normal.unitCopy();
    const double turn = sweepAngle < 0.0 ? -1.0 : 1.0;
    for (const double at : {0.0, sweepAngle}) {
      const KvGePoint3d end = centreLine.evalPoint(at);
      KvGeVector3d travel = axis.cross(end - center).unitCopy() * turn;
      if (at == 0.0) travel = -travel;
      drawArcEndCap(end, &travel, style_.endStyle, h);
    }
    return;
  }
  // The object's own end style: a full disc at both ends of the centre line.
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
  if (analyticCurvesPass() && !extrusion && !filling()) {
    destination_->ellipArcProc(arc, endPoints, arcType, extrusion);
    return;
  }
  tessellateCurve(arc.isClosed(), [&] {
    KvGiGeometrySimplifier::ellipArcProc(arc, endPoints, arcType, extrusion);
  });
}

template <typename Tessellate>
void KvGiPlotGeneratorImpl::tessellateCurve(bool closed, Tessellate&& tessellate) {
  struct Back {
    bool& progress;
    bool& closed;
    bool oldProgress, oldClosed;
    ~Back() {
      progress = oldProgress;
      closed = oldClosed;
    }
  } back{curveInProgress_, curveClosed_, curveInProgress_, curveClosed_};
  curveInProgress_ = true;
  curveClosed_ = closed;
  tessellate();
}

void KvGiPlotGeneratorImpl::nurbsProc(const KvGeNurbCurve3d& curve) {
  if (curvesPass()) {
    destination_->nurbsProc(curve);
    return;
  }
  tessellateCurve(curve.isClosed(), [&] { KvGiGeometrySimplifier::nurbsProc(curve); });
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
  // Only stroked (SHX) text takes the lineweight; filled outline fonts go on as they are.
  if (thin() || !style || !(style->styleFlags() & KvGiTextStyle::kShxFont)) {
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

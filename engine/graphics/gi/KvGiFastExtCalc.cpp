#include "KvGiFastExtCalc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvGeCurve2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGeParamInterval.h"
#include "KvGiContext.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGiDrawable.h"
#include "KvGiDummyViewport.h"
#include "KvGiPolyline.h"
#include "KvGiTextStyle.h"

namespace kvgi_fast_ext {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The angle in [0, 2π).
double turnAngle(double angle) {
  angle = std::fmod(angle, kTwoPi);
  return angle < 0.0 ? angle + kTwoPi : angle;
}

// Two unit vectors spanning the plane of the normal, right-handed with it.
void planeAxes(const KvGeVector3d& normal, KvGeVector3d& u, KvGeVector3d& v) {
  const KvGeMatrix3d frame = KvGeMatrix3d::ocsToWcsMatrix(normal);
  u = frame.axisX();
  v = frame.axisY();
}

// The unit vector along v; zero for a zero vector, so that a degenerate primitive adds its
// defining points and nothing else.
KvGeVector3d unit(const KvGeVector3d& v) {
  const double length = v.length();
  return length > 0.0 ? v * (1.0 / length) : KvGeVector3d();
}

}  // namespace

KvGeMatrix3d Geometry::modelToWorldMatrix() const {
  return stack_.empty() ? KvGeMatrix3d() : stack_.back().toWorld;
}

KvGeMatrix3d Geometry::worldToModelMatrix() const {
  if (stack_.empty()) return KvGeMatrix3d();
  const Entry& top = stack_.back();
  if (!top.toModelKnown) {
    top.toModel = top.toWorld.inverted();
    top.toModelKnown = true;
  }
  return top.toModel;
}

// Primitives under a pushed transform widen the box by their world points, not by a model box
// whose eight corners are transformed when the transform is popped: a rotated square gives its
// own box rather than the larger one around its rotated model box.
void Geometry::pushTransformMatrix(const KvGeMatrix3d& matrix) {
  stack_.push_back(Entry{modelToWorldMatrix() * matrix, KvGeMatrix3d(), false});
}

void Geometry::pushTransformNormal(const KvGeVector3d& normal) {
  pushTransformMatrix(KvGeMatrix3d::ocsToWcsMatrix(normal));
}

void Geometry::popTransform() {
  if (!stack_.empty()) stack_.pop_back();
}

void Geometry::addPoints(int32_t count, const KvGePoint3d* points) {
  if (count <= 0 || !points || closed()) return;
  if (stack_.empty()) {
    for (int32_t i = 0; i < count; ++i)
      box_.include(points[i]);
    return;
  }
  const KvGeMatrix3d& m = stack_.back().toWorld;
  for (int32_t i = 0; i < count; ++i)
    box_.include(m * points[i]);
}

KvGiContext& Geometry::context() const { return owner_.context(); }

bool Geometry::closed() const { return (owner_.flags() & KvGiFastExtCalc::kExtentsGiven) != 0; }

double Geometry::thickness() const { return owner_.traits_.state.thickness; }

void Geometry::addPointsWithThickness(int32_t count, const KvGePoint3d* points,
                                      const KvGeVector3d& normal) {
  addPoints(count, points);
  const double t = thickness();
  if (!(std::fabs(t) > 1e-10) || count <= 0 || !points) return;
  const KvGeVector3d offset = unit(normal) * t;
  for (int32_t i = 0; i < count; ++i) {
    const KvGePoint3d moved = points[i] + offset;
    addPoints(1, &moved);
  }
}

void Geometry::addArcWithThickness(const KvGePoint3d& center, const KvGeVector3d& a,
                                   const KvGeVector3d& b, double sweep) {
  addArc(center, a, b, sweep);
  const double t = thickness();
  if (!(std::fabs(t) > 1e-10)) return;
  addArc(center + unit(a.cross(b)) * t, a, b, sweep);
}

void Geometry::addArc(const KvGePoint3d& center, const KvGeVector3d& a, const KvGeVector3d& b,
                      double sweep) {
  // An affine image of an ellipse is an ellipse: c' + cos t * a' + sin t * b'. Along each axis it
  // is extreme where the derivative -sin t * a'_i + cos t * b'_i vanishes, at atan2(b'_i, a'_i)
  // and half a turn later; those of them inside the sweep and the two ends bound the arc.
  if (closed()) return;
  const KvGeMatrix3d m = modelToWorldMatrix();
  const KvGePoint3d c = m * center;
  const KvGeVector3d aw = KvGeMatrix3d::transformVector(m, a);
  const KvGeVector3d bw = KvGeMatrix3d::transformVector(m, b);
  const auto at = [&](double t) { return c + aw * std::cos(t) + bw * std::sin(t); };
  const bool whole = !(sweep < kTwoPi);
  if (!whole) {
    box_.include(at(0.0));
    box_.include(at(sweep));
  }
  const double as[3] = {aw.x, aw.y, aw.z};
  const double bs[3] = {bw.x, bw.y, bw.z};
  for (int axis = 0; axis < 3; ++axis) {
    const double t0 = turnAngle(std::atan2(bs[axis], as[axis]));
    for (const double t : {t0, turnAngle(t0 + std::numbers::pi)})
      if (whole || t <= sweep) box_.include(at(t));
  }
}

void Geometry::addCircleThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                      const KvGePoint3d& p3, bool wholeCircle, int32_t arcType) {
  const KvGeVector3d a = p1 - p3;
  const KvGeVector3d b = p2 - p3;
  const KvGeVector3d axb = a.cross(b);
  const double d = axb.lengthSqrd();
  const KvGePoint3d points[3] = {p1, p2, p3};
  if (!(d > 1e-24 * a.lengthSqrd() * b.lengthSqrd()) || d == 0.0) {
    // Points on one line: the "circle" is the segment they span.
    addPoints(3, points);
    return;
  }
  const KvGePoint3d center =
      p3 + (b * a.lengthSqrd() - a * b.lengthSqrd()).cross(axb) * (1.0 / (2.0 * d));
  // Going from p1 through p2 to p3 turns counter-clockwise about this normal.
  const KvGeVector3d normal = unit((p2 - p1).cross(p3 - p2));
  const KvGeVector3d radial = p1 - center;
  const KvGeVector3d u = unit(radial);
  const KvGeVector3d v = normal.cross(u);
  const double radius = radial.length();
  double sweep = kTwoPi;
  if (!wholeCircle) {
    const KvGeVector3d end = p3 - center;
    sweep = turnAngle(std::atan2(end.dotProduct(v), end.dotProduct(u)));
  }
  addArcWithThickness(center, u * radius, v * radius, sweep);
  if (!wholeCircle && arcType == 1) addPointsWithThickness(1, &center, normal);
}

void Geometry::addText(const KvGePoint3d& position, const KvGeVector3d& normal,
                       const KvGeVector3d& direction, const KvChar* characters, int32_t length,
                       bool raw, const KvGiTextStyle* style) {
  if (!style || !characters) return;
  KvGePoint3d low, high;
  // Option 4: "%%" codes are taken as they stand.
  owner_.context().textBox(*style, characters, length, raw ? 4u : 0u, low, high, nullptr);
  // Backwards and upside-down text extends the other way from its position.
  if (style->isBackwards()) {
    const double width = high.x - low.x;
    high.x = low.x;
    low.x -= width;
  }
  if (style->isUpsideDown()) {
    const double height = high.y - low.y;
    high.y = low.y;
    low.y -= height;
  }
  const double dx = high.x - low.x, dy = high.y - low.y;
  // An empty text at its own position covers nothing.
  if (!(std::sqrt(dx * dx + dy * dy) > 1e-10)) return;
  // The box in the text's own frame: x along the direction, y along normal x direction.
  const KvGeVector3d x = unit(direction);
  const KvGeVector3d y = unit(normal).cross(x);
  const KvGePoint3d corners[4] = {
      position + x * low.x + y * low.y, position + x * high.x + y * low.y,
      position + x * high.x + y * high.y, position + x * low.x + y * high.y};
  addPointsWithThickness(4, corners, normal);
}

bool Geometry::drawNested(const KvGiDrawable* drawable) { return owner_.drawDrawable(drawable); }

void Geometry::clear() {
  stack_.clear();
  box_ = KvGeExtents3d();
  unbounded_ = false;
}

template <class Face>
void GeometryFace<Face>::emitCircle(const KvGePoint3d& center, double radius,
                                    const KvGeVector3d& normal) {
  KvGeVector3d u, v;
  planeAxes(normal, u, v);
  g_.addArcWithThickness(center, u * radius, v * radius, kTwoPi);
}

template <class Face>
void GeometryFace<Face>::emitArcThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                              const KvGePoint3d& p3, int32_t arcType) {
  g_.addCircleThroughPoints(p1, p2, p3, false, arcType);
}

template <class Face>
void GeometryFace<Face>::emitArc(const KvGePoint3d& center, double radius,
                                 const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                 double sweepAngle, int32_t arcType) {
  const KvGeVector3d u = unit(startVector) * radius;
  KvGeVector3d v = unit(normal).cross(unit(startVector)) * radius;
  if (sweepAngle < 0.0) v = -v;
  g_.addArcWithThickness(center, u, v, std::fabs(sweepAngle));
  // A sector reaches back to its centre.
  if (arcType == 1) g_.addPointsWithThickness(1, &center, normal);
}

template <class Face>
void GeometryFace<Face>::emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                                        const KvGeVector3d& direction, double height,
                                        double widthFactor, double obliqueAngle,
                                        const KvChar* string) {
  KvGiTextStyle style;
  g_.context().defaultTextStyle(style);
  style.assignTextHeight(height);
  style.assignWidthFactor(widthFactor);
  style.assignSlantAngle(obliqueAngle);
  g_.addText(position, normal, direction, string, -1, true, &style);
}

template <class Face>
void GeometryFace<Face>::emitShell(int32_t vertexCount, const KvGePoint3d* vertices,
                                   int32_t faceListSize, const int32_t* faceList,
                                   const KvGiEdgeData*, const KvGiFaceData*,
                                   const KvGiVertexData*) {
  if (!vertices || !faceList || vertexCount <= 0) return;
  for (int32_t i = 0; i < faceListSize;) {
    const int64_t count = std::abs(int64_t(faceList[i++]));
    for (int64_t k = 0; k < count && i < faceListSize; ++k, ++i) {
      const int32_t index = faceList[i];
      if (index >= 0 && index < vertexCount) g_.addPoints(1, vertices + index);
    }
  }
}

template <class Face>
void GeometryFace<Face>::emitLwPolyline(const KvGiPolyline& polyline, uint32_t firstSegment,
                                        uint32_t endSegment) {
  const int32_t vertices = polyline.vertexCount();
  if (vertices <= 0) return;
  const int64_t segments = polyline.isClosedChain() ? vertices : vertices - 1;
  const int64_t end = endSegment == 0 ? segments : std::min<int64_t>(endSegment, segments);
  const KvGeVector3d normal = unit(polyline.normal());
  // Measured alone, then moved by the thickness as a whole.
  Geometry part(g_.owner());
  const auto vertexAt = [&](int32_t index) {
    KvGePoint2d p;
    polyline.point2dAt(index, p);
    const KvGePoint3d local(p.x, p.y, polyline.elevation());
    const KvGeVector3d z(0.0, 0.0, 1.0);
    if (normal.length() <= 1e-10 || (normal - z).length() <= 1e-10) return local;
    return KvGeMatrix3d::ocsToWcsMatrix(normal) * local;
  };
  for (int64_t i = firstSegment; i < end; ++i) {
    const int32_t index = int32_t(i);
    switch (polyline.segmentType(index)) {
      case KvGiPolyline::kLine: {
        KvGeLineSeg3d segment;
        polyline.lineSegment3dAt(index, segment);
        const KvGePoint3d ends[2] = {segment.startPoint(), segment.endPoint()};
        // The first segment measured adds its start too, whichever segment it is: a run that
        // starts past segment 0 would otherwise leave out its first vertex.
        if (i == int64_t(firstSegment))
          part.addPoints(2, ends);
        else
          part.addPoints(1, ends + 1);
        break;
      }
      case KvGiPolyline::kArc: {
        KvGeCircArc3d arc;
        polyline.arcSegment3dAt(index, arc);
        const KvGeVector3d u = unit(arc.refVec()) * arc.radius();
        const KvGeVector3d v = unit(arc.normal()).cross(unit(arc.refVec())) * arc.radius();
        const double start = arc.startAng();
        double sweep = arc.endAng() - start;
        if (sweep < 0.0) sweep += kTwoPi;
        part.addArc(arc.center(), u * std::cos(start) + v * std::sin(start),
                    v * std::cos(start) - u * std::sin(start), sweep);
        break;
      }
      case KvGiPolyline::kCoincident:
      case KvGiPolyline::kPoint: {
        const KvGePoint3d point = vertexAt(index);
        part.addPoints(1, &point);
        break;
      }
      default:
        break;
    }
  }
  const KvGeExtents3d& box = part.box();
  if (!box.isValidExtents()) return;
  const KvGePoint3d corners[2] = {box.minPoint, box.maxPoint};
  // The part was measured without this geometry's transforms: its corners are world points
  // only on an empty stack, so each of the eight goes through the model transform.
  for (int c = 0; c < 8; ++c) {
    const KvGePoint3d corner((c & 1 ? corners[1] : corners[0]).x,
                             (c & 2 ? corners[1] : corners[0]).y,
                             (c & 4 ? corners[1] : corners[0]).z);
    const double t = polyline.thickness();
    g_.addPoints(1, &corner);
    if (std::fabs(t) > 1e-10) {
      const KvGePoint3d moved = corner + normal * t;
      g_.addPoints(1, &moved);
    }
  }
}

template <class Face>
void GeometryFace<Face>::emitEllipticalArc(const KvGeEllipArc3d& arc, const KvGePoint3d*,
                                           int32_t arcType) {
  const double start = arc.startAng();
  const KvGeVector3d major = unit(arc.majorAxis()) * arc.majorRadius();
  const KvGeVector3d minor = unit(arc.minorAxis()) * arc.minorRadius();
  // The arc from its start angle: the axes turned so that the parameter starts at 0.
  const KvGeVector3d a = major * std::cos(start) + minor * std::sin(start);
  const KvGeVector3d b = minor * std::cos(start) - major * std::sin(start);
  double sweep = arc.endAng() - start;
  if (sweep < 0.0) sweep += kTwoPi;
  if (sweep == 0.0) sweep = kTwoPi;
  g_.addArcWithThickness(arc.center(), a, b, sweep);
  if (arcType == 1) {
    const KvGePoint3d center = arc.center();
    g_.addPointsWithThickness(1, &center, unit(major.cross(minor)));
  }
}

template <class Face>
void GeometryFace<Face>::emitNurbs(const KvGeNurbCurve3d& curve) {
  const int32_t count = curve.numControlPoints();
  if (count <= 0) return;
  // The control points bound the curve but may lie far off it; points along the curve within a
  // thousandth of the control hull's size give its own box.
  KvGeExtents3d hull;
  for (int32_t i = 0; i < count; ++i) hull.include(curve.controlPointAt(i));
  const double size = (hull.maxPoint - hull.minPoint).length();
  KvGeParamInterval interval;
  curve.getInterval(interval);
  KvArray<KvGePoint3d> samples;
  if (std::isfinite(size) && interval.isBounded())
    curve.getSamplePoints(interval.lowerBound, interval.upperBound, std::max(size * 1e-3, 1e-10),
                          samples);
  if (samples.isEmpty()) {
    // A curve that gives no points still lies within its control points.
    for (int32_t i = 0; i < count; ++i) {
      const KvGePoint3d point = curve.controlPointAt(i);
      g_.addPoints(1, &point);
    }
    return;
  }
  g_.addPoints(samples.length(), samples.data());
}

template <class Face>
void GeometryFace<Face>::emitEdgeLoop(const KvArray<KvGeCurve2d*>& curves) {
  for (int32_t i = 0; i < curves.length(); ++i) {
    const KvGeCurve2d* curve = curves[i];
    if (!curve) continue;
    KvGeParamInterval interval;
    curve->getInterval(interval);
    if (!interval.isBounded()) continue;
    // Points along the curve within a thousandth of its size of it: enough for a box, and few
    // whatever the curve's size.
    const KvGeExtents2d own = kvgeCurve2dTightExtents(*curve, nullptr);
    if (!own.isValidExtents()) continue;
    const double size = (own.maxPoint - own.minPoint).length();
    if (!std::isfinite(size)) continue;
    KvArray<KvGePoint2d> samples;
    curve->samplePointsBetween(interval.lowerBound, interval.upperBound,
                               std::max(size * 1e-3, 1e-10), samples);
    for (int32_t k = 0; k < samples.length(); ++k) {
      const KvGePoint3d point(samples[k].x, samples[k].y, 0.0);
      g_.addPoints(1, &point);
    }
  }
}

template <class Face>
void GeometryFace<Face>::emitRowOfDots(int32_t count, const KvGePoint3d& start,
                                       const KvGeVector3d& step) {
  // The dots lie on one line: its two ends are the box, whatever the count.
  if (count <= 0) return;
  const KvGePoint3d ends[2] = {start, start + step * double(count - 1)};
  g_.addPoints(2, ends);
}

template class GeometryFace<KvGiWorldGeometry>;
template class GeometryFace<KvGiViewportGeometry>;

void WorldGeometry::declareExtents(const KvGePoint3d corners[2]) {
  if (g_.owner().flags() & KvGiFastExtCalc::kExtentsGiven) return;
  // Declared in model coordinates: every corner of the box goes through the model transform.
  for (int i = 0; i < 8; ++i) {
    const KvGePoint3d corner((i & 1 ? corners[1] : corners[0]).x,
                             (i & 2 ? corners[1] : corners[0]).y,
                             (i & 4 ? corners[1] : corners[0]).z);
    g_.addPoints(1, &corner);
  }
  // The declared box is the drawable's whole answer.
  g_.owner().setFlags(g_.owner().flags() | KvGiFastExtCalc::kExtentsGiven);
}

template <class Draw>
int32_t DrawOf<Draw>::regenKind() const {
  return KvGiFastExtCalc::kRegenKind;
}

template <class Draw>
bool DrawOf<Draw>::regenAborted() const {
  return (owner_.flags() & KvGiFastExtCalc::kExtentsGiven) != 0;
}

template <class Draw>
KvGiSubEntityTraits& DrawOf<Draw>::traits() const {
  return owner_.traits_;
}

template <class Draw>
KvGiGeometry& DrawOf<Draw>::anyGeometry() const {
  return owner_.worldGeometry_;
}

template <class Draw>
uint32_t DrawOf<Draw>::isolineCount() const {
  return owner_.context().isolineCount();
}

template <class Draw>
KvGiContext* DrawOf<Draw>::drawContext() const {
  return &owner_.context();
}

template class DrawOf<KvGiWorldDraw>;
template class DrawOf<KvGiViewportDraw>;

KvGiWorldGeometry& WorldDraw::worldGeometry() const { return owner_.worldGeometry_; }

KvGiViewport& ViewportDraw::viewportInfo() const { return kvgiSharedDummyViewport(); }

KvGiViewportGeometry& ViewportDraw::viewportGeometry() const { return owner_.viewportGeometry_; }

}  // namespace kvgi_fast_ext

KvGiFastExtCalc::KvGiFastExtCalc()
    : context_(&kvgiDummyContext()),
      geometry_(*this),
      worldGeometry_(geometry_),
      viewportGeometry_(geometry_),
      worldDraw_(*this),
      viewportDraw_(*this) {}

void KvGiFastExtCalc::bindContext(KvGiContext* context) {
  context_ = context ? context : &kvgiDummyContext();
}

bool KvGiFastExtCalc::drawDrawable(const KvGiDrawable* drawable) {
  if (!drawable || (flags_ & kExtentsGiven)) return false;
  // A nested drawable starts from no traits of its own; the outer one's come back after it.
  const kvgi_fast_ext::Traits::State outer = traits_.state;
  traits_.state = kvgi_fast_ext::Traits::State();
  uint32_t attributes = drawable->applyTraits(&traits_);
  const uint8_t show = (flags_ & kStarted) ? kShowNestedHidden : kShowTopHidden;
  if ((attributes & kHiddenAttribute) && (flags_ & show)) attributes &= ~kHiddenAttribute;
  flags_ |= kStarted;
  if (!(attributes & kHiddenAttribute)) {
    if (!drawable->drawWorld(&worldDraw_) && (flags_ & kViewportToo))
      drawable->drawViewport(&viewportDraw_);
  }
  flags_ &= uint8_t(~kExtentsGiven);
  traits_.state = outer;
  return true;
}

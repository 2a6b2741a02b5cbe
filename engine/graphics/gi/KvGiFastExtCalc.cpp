#include "KvGiFastExtCalc.h"

#include <cmath>
#include <numbers>

#include "KvGeNurbCurve3d.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"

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
  if (count <= 0 || !points) return;
  if (stack_.empty()) {
    for (int32_t i = 0; i < count; ++i)
      box_.include(points[i]);
    return;
  }
  const KvGeMatrix3d& m = stack_.back().toWorld;
  for (int32_t i = 0; i < count; ++i)
    box_.include(m * points[i]);
}

void Geometry::addArc(const KvGePoint3d& center, const KvGeVector3d& a, const KvGeVector3d& b,
                      double sweep) {
  // An affine image of an ellipse is an ellipse: c' + cos t * a' + sin t * b'. Along each axis it
  // is extreme where the derivative -sin t * a'_i + cos t * b'_i vanishes, at atan2(b'_i, a'_i)
  // and half a turn later; those of them inside the sweep and the two ends bound the arc.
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
                                      const KvGePoint3d& p3, bool wholeCircle) {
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
  addArc(center, u * radius, v * radius, sweep);
}

void Geometry::addText(const KvGePoint3d& position, const KvGeVector3d& normal,
                       const KvGeVector3d& direction, const KvChar* characters, int32_t length,
                       bool raw, const KvGiTextStyle* style) {
  KvGePoint3d low, high;
  if (style && characters)
    owner_.context().textBox(*style, characters, length, raw ? 1u : 0u, low, high, nullptr);
  // The box measured in the text's own frame (a context without fonts measures nothing and
  // leaves the position alone).
  const KvGeVector3d x = unit(direction);
  const KvGeVector3d y = unit(normal).cross(x);
  const KvGePoint3d corners[4] = {
      position + x * low.x + y * low.y, position + x * high.x + y * low.y,
      position + x * high.x + y * high.y, position + x * low.x + y * high.y};
  addPoints(4, corners);
}

bool Geometry::drawNested(const KvGiDrawable* drawable) {
  if (!drawable) return false;
  // A nested drawable starts from no traits of its own; the outer one's come back after it.
  const Traits::State outer = owner_.traits_.state;
  owner_.traits_.state = Traits::State();
  drawable->applyTraits(&owner_.traits_);
  if (!drawable->drawWorld(&owner_.worldDraw_)) drawable->drawViewport(&owner_.viewportDraw_);
  owner_.traits_.state = outer;
  return true;
}

void Geometry::clear() {
  stack_.clear();
  box_ = KvGeExtents3d();
}

template <class Face>
void GeometryFace<Face>::emitCircle(const KvGePoint3d& center, double radius,
                                    const KvGeVector3d& normal) {
  KvGeVector3d u, v;
  planeAxes(normal, u, v);
  g_.addArc(center, u * radius, v * radius, kTwoPi);
}

template <class Face>
void GeometryFace<Face>::emitArcThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                              const KvGePoint3d& p3, int32_t) {
  g_.addCircleThroughPoints(p1, p2, p3, false);
}

template <class Face>
void GeometryFace<Face>::emitArc(const KvGePoint3d& center, double radius,
                                 const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                 double sweepAngle, int32_t arcType) {
  const KvGeVector3d u = unit(startVector) * radius;
  KvGeVector3d v = unit(normal).cross(unit(startVector)) * radius;
  if (sweepAngle < 0.0) v = -v;
  g_.addArc(center, u, v, std::fabs(sweepAngle));
  // A sector reaches back to its centre.
  if (arcType == 1) g_.addPoints(1, &center);
}

template <class Face>
void GeometryFace<Face>::emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                                        const KvGeVector3d& direction, double height, double,
                                        double, const KvChar*) {
  // Without the default style's font only the text's height is known.
  const KvGePoint3d corners[2] = {position,
                                  position + unit(normal).cross(unit(direction)) * height};
  g_.addPoints(2, corners);
}

template <class Face>
void GeometryFace<Face>::emitNurbs(const KvGeNurbCurve3d& curve) {
  // A NURBS curve with positive weights lies in the hull of its control points.
  const int32_t count = curve.numControlPoints();
  for (int32_t i = 0; i < count; ++i) {
    const KvGePoint3d point = curve.controlPointAt(i);
    g_.addPoints(1, &point);
  }
}

template class GeometryFace<KvGiWorldGeometry>;
template class GeometryFace<KvGiViewportGeometry>;

void WorldGeometry::declareExtents(const KvGePoint3d corners[2]) {
  // Declared in model coordinates: every corner of the box goes through the model transform.
  for (int i = 0; i < 8; ++i) {
    const KvGePoint3d corner((i & 1 ? corners[1] : corners[0]).x,
                             (i & 2 ? corners[1] : corners[0]).y,
                             (i & 4 ? corners[1] : corners[0]).z);
    g_.addPoints(1, &corner);
  }
}

template <class Draw>
int32_t DrawOf<Draw>::regenKind() const {
  return KvGiFastExtCalc::kRegenKind;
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

KvGiViewport& ViewportDraw::viewportInfo() const { return owner_.viewport_; }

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

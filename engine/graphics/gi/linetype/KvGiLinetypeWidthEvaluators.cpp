#include "KvGiLinetypeWidthEvaluators.h"

#include <algorithm>
#include <cmath>

#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve3d.h"
#include "KvGePolyline3d.h"
#include "KvRaise.h"

namespace {

constexpr double kZeroLength = 1e-10;

// The inverse of a transform, false when it has none (a singular transform).
bool invertTransform(const KvGeMatrix3d* transform, KvGeMatrix3d& inverse) {
  if (!transform) return false;
  KvGeMatrix3d out;
  if (!transform->invertAffine(out, 1e-300)) return false;
  out.entry[3][0] = out.entry[3][1] = out.entry[3][2] = 0.0;
  out.entry[3][3] = 1.0;
  inverse = out;
  return true;
}

}  // namespace

// --- line segments ---------------------------------------------------------------------------

LineSegWidthEvaluator::LineSegWidthEvaluator(double startWidth, double endWidth,
                                             const KvGeLineSeg3d& segment,
                                             const KvGeVector3d& normal,
                                             const KvGeMatrix3d* transform)
    : startWidth_(startWidth), endWidth_(endWidth) {
  KvGeVector3d direction = segment.endPoint() - segment.startPoint();
  if (direction.normalizeGetLength(kZeroLength) == 0.0) direction = KvGeVector3d();
  side_ = normal.cross(direction) * 0.5;
  if (transform) side_ = KvGeMatrix3d::transformVector(*transform, side_);
}

KvGeVector3d LineSegWidthEvaluator::evaluate(double param, const KvGePoint3d&) const {
  return side_ * ((1.0 - param) * startWidth_ + param * endWidth_);
}

// --- circular arcs ---------------------------------------------------------------------------

CircArcWidthEvaluator::CircArcWidthEvaluator(double startWidth, double endWidth,
                                             const KvGeCircArc3d& arc,
                                             const KvGeMatrix3d* transform, double paramLength)
    : arc_(&arc), transform_(transform), paramLength_(paramLength) {
  const double diameter = 2.0 * arc.radius();
  startWidth_ = std::min(startWidth, diameter);
  endWidth_ = std::min(endWidth, diameter);
  if (!invertTransform(transform, inverse_)) inverse_ = KvGeMatrix3d::kIdentity;
}

KvGeVector3d CircArcWidthEvaluator::evaluate(double param, const KvGePoint3d& point) const {
  const double radius = arc_->radius();
  // A point-sized arc has no direction away from its centre.
  if (!(radius > kZeroLength)) return KvGeVector3d();
  const KvGePoint3d local = transform_ ? inverse_ * point : point;
  KvGeVector3d r = (local - arc_->center()) * (0.5 / radius);
  if (transform_) r = KvGeMatrix3d::transformVector(*transform_, r);
  // The parameters of the cut curve run from 0 to its parameter length; one past either end (or
  // a zero length) keeps the end width instead of extrapolating it past zero or dividing by 0.
  const double f = paramLength_ > kZeroLength ? std::clamp(param / paramLength_, 0.0, 1.0) : 0.0;
  return r * ((1.0 - f) * startWidth_ + f * endWidth_);
}

// --- general curves --------------------------------------------------------------------------

CurveWidthEvaluator::CurveWidthEvaluator(double width, const KvGeCurve3d& curve,
                                         const KvGeVector3d& normal, const KvGeMatrix3d* transform)
    : width_(width), curve_(&curve), transform_(transform), normal_(&normal) {
  derivatives_.resize(1);
  untransformedNormal_ = normal;
  if (transform && invertTransform(transform, inverse_)) {
    inverted_ = true;
    untransformedNormal_ = KvGeMatrix3d::transformVector(inverse_, normal);
    if (untransformedNormal_.normalizeGetLength(kZeroLength) == 0.0) untransformedNormal_ = normal;
  }
}

KvGeVector3d CurveWidthEvaluator::tangentAt(double param) const {
  if (derivatives_.isEmpty()) kvThrowError(eInvalidIndex);
  curve().evaluate(param, 1, derivatives_);
  return derivatives_[0];
}

KvGeVector3d CurveWidthEvaluator::evaluate(double param, const KvGePoint3d&) const {
  return offsetAlong(tangentAt(param));
}

KvGeVector3d CurveWidthEvaluator::offsetAlong(KvGeVector3d tangent) const {
  if (tangent.length() <= kZeroLength) return KvGeVector3d();
  const double half = width() / 2.0;
  if (!transform_) {
    tangent.normalizeGetLength(0.0);
    return tangent.cross(*normal_) * half;
  }
  const KvGeMatrix3d& back = inverted_ ? inverse_ : KvGeMatrix3d::kIdentity;
  tangent = KvGeMatrix3d::transformVector(back, tangent);
  if (tangent.normalizeGetLength(kZeroLength) == 0.0) return KvGeVector3d();
  return KvGeMatrix3d::transformVector(*transform_, tangent.cross(untransformedNormal_) * half);
}

CurveVarWidthEvaluator::CurveVarWidthEvaluator(const KvArray<double>& widths,
                                               const KvGePolyline3d& curve,
                                               const KvGeVector3d& normal,
                                               const KvGeMatrix3d* transform)
    : CurveWidthEvaluator(0.0, curve, normal, transform), widths_(&widths) {
  const int32_t n = curve.numFitPoints();
  knots_.reserve(size_t(std::max(n, 0)));
  vertices_.reserve(size_t(std::max(n, 0)));
  double along = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    vertices_.push_back(curve.vertexAtIndex(i));
    if (i > 0) along += vertices_[size_t(i)].distanceTo(vertices_[size_t(i) - 1]);
    knots_.push_back(along);
  }
}

int64_t CurveVarWidthEvaluator::segmentAt(double param) const {
  if (knots_.size() < 2) kvThrowError(eInvalidIndex);
  // The segment whose knots hold the parameter; an inner knot belongs to the segment it starts,
  // as the polyline's tangent there does.
  const auto above = std::upper_bound(knots_.begin() + 1, knots_.end() - 1, param);
  return int64_t(above - knots_.begin()) - 1;
}

KvGeVector3d CurveVarWidthEvaluator::evaluate(double param, const KvGePoint3d& point) const {
  const int64_t segment = segmentAt(param);
  if (segment + 1 >= int64_t(widths_->length())) kvThrowError(eInvalidIndex);
  currentWidth_ = (*widths_)[int32_t(segment + 1)];
  return CurveWidthEvaluator::evaluate(param, point);
}

KvGeVector3d CurveVarWidthEvaluator::tangentAt(double param) const {
  const size_t segment = size_t(segmentAt(param));
  return vertices_[segment + 1] - vertices_[segment];
}

// --- composite curves ------------------------------------------------------------------------

CompositeCurveWidthEvaluatorBase::CompositeCurveWidthEvaluatorBase(
    double width, const KvGeCompositeCurve3d& curve, const KvGeVector3d& normal,
    const KvGeMatrix3d* transform)
    : CurveWidthEvaluator(width, curve, normal, transform), composite_(&curve) {}

const KvGeCurve3d& CompositeCurveWidthEvaluatorBase::curve() const {
  const KvGeCurve3dList& list = composite_->curveList();
  if (index_ < 0 || size_t(index_) >= list.size() || !list[size_t(index_)])
    kvThrowError(eInvalidIndex);
  return *list[size_t(index_)];
}

void CompositeCurveWidthEvaluatorBase::setCurrentIndex(int32_t index) {
  if (index < 0 || size_t(index) >= composite_->curveList().size()) kvThrowError(eInvalidIndex);
  index_ = index;
}

CompositeCurveVarWidthEvaluator::CompositeCurveVarWidthEvaluator(const KvArray<double>& widths,
                                                                 const KvGeCompositeCurve3d& curve,
                                                                 const KvGeVector3d& normal,
                                                                 const KvGeMatrix3d* transform)
    : CompositeCurveWidthEvaluatorBase(0.0, curve, normal, transform), widths_(&widths) {}

double CompositeCurveVarWidthEvaluator::width() const {
  if (index_ < 0 || index_ >= widths_->length()) kvThrowError(eInvalidIndex);
  return (*widths_)[index_];
}

// --- widening --------------------------------------------------------------------------------

void kvgiWidenPoints(const LinetypeWidthEvaluator& evaluator, const double* params,
                     std::vector<KvGePoint3d>& points) {
  const size_t n = points.size();
  points.resize(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const KvGePoint3d p = points[i];
    const KvGeVector3d o = evaluator.evaluate(params[i], p);
    points[i] = p + o;
    points[2 * n - 1 - i] = p - o;
  }
}

#include "KvGeCurveWrappersImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntity3d.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix2d.h"
#include "KvGeOffsetCurve2dImpl.h"
#include "KvGeOffsetEvaluation.h"

KvGeOffsetCurve3dImpl::KvGeOffsetCurve3dImpl(const KvGeCurve3d& baseCurve,
                                             const KvGeVector3d& planeNormal, double offsetDistance,
                                             bool makeCopy)
    : distance_(offsetDistance) {
  setBase(baseCurve, makeCopy);
  normal_ = planeNormal.unitCopy();
  baseCurve.getInterval(interval_);
}

KvGeOffsetCurve3dImpl::KvGeOffsetCurve3dImpl(const KvGeOffsetCurve3dImpl& other)
    : KvGeCurve3dImpl(other),
      matrix_(other.matrix_),
      owned_(other.owned_ ? other.owned_->copyCurve() : nullptr),
      curve_(other.owned_ ? owned_.get() : other.curve_),
      normal_(other.normal_),
      distance_(other.distance_),
      interval_(other.interval_),
      reversed_(other.reversed_) {}

KvGeOffsetCurve3dImpl& KvGeOffsetCurve3dImpl::operator=(const KvGeOffsetCurve3dImpl& other) {
  if (this == &other) return *this;
  std::unique_ptr<KvGeCurve3d> owned = other.owned_ ? other.owned_->copyCurve() : nullptr;
  KvGeCurve3dImpl::operator=(other);
  owned_ = std::move(owned);
  curve_ = other.owned_ ? owned_.get() : other.curve_;
  matrix_ = other.matrix_;
  normal_ = other.normal_;
  distance_ = other.distance_;
  interval_ = other.interval_;
  reversed_ = other.reversed_;
  return *this;
}

KvGeOffsetCurve3dImpl::~KvGeOffsetCurve3dImpl() = default;

KvGeCurve2dImpl* KvGeOffsetCurve3dImpl::convertTo2d(const KvGeCurve3d& owner, int32_t flag,
                                                    const KvGeTolerance& tol) const {
  const double length = normal_.length();
  const bool alongZ = length > kvgeDefaultTolerance.equalVector &&
                      std::hypot(normal_.x, normal_.y) <= kvgeDefaultTolerance.equalVector * length;
  // The plane form offsets within the XY plane, so it stands for this curve only when the offset
  // plane is that plane; any other goes through the NURBS form.
  if (!curve_ || !alongZ) return KvGeCurve3dImpl::convertTo2d(owner, flag, tol);
  std::unique_ptr<KvGeCurve2d> base(curve_->convertTo2d(tol));
  if (!base) return nullptr;
  base->setInterval(interval_);
  // The distance as the 3D curve measures it: |normal| times the offset.
  const double distance = (normal_.z > 0.0 ? distance_ : -distance_) * length;
  auto flat = std::make_unique<KvGeOffsetCurve2dImpl>(*base, distance, true);
  flat->setInterval(interval_);
  // The plane form carries the history along as this curve does: the matrix without its z row
  // and column, and the reversed flag.
  KvGeMatrix2d history;
  static constexpr int kPlaneRows[3] = {0, 1, 3};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      history.entry[i][j] = matrix_.entry[kPlaneRows[i]][kPlaneRows[j]];
  flat->setTransformation(history);
  flat->setParamReversed(reversed_);
  return flat.release();
}

void KvGeOffsetCurve3dImpl::setBase(const KvGeCurve3d& curve, bool makeCopy) {
  if (makeCopy) {
    std::unique_ptr<KvGeCurve3d> copied = curve.copyCurve();
    if (!copied) throw KvError(eNullPtr);
    owned_ = std::move(copied);
    curve_ = owned_.get();
    return;
  }
  if (&curve == curve_) return;
  owned_.reset();
  curve_ = &curve;
}

KvGeCurve3d& KvGeOffsetCurve3dImpl::ownBaseForWrite() {
  if (!owned_) setBase(*curve_, true);
  return *owned_;
}

bool KvGeOffsetCurve3dImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                      const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& o = static_cast<const KvGeOffsetCurve3dImpl&>(other);
  if (!curve_ || !o.curve_ || !curve_->isEqualTo(*o.curve_, tol)) return false;
  const KvGeVector3d d = normal_ - o.normal_;
  const double t = tol.equalVector;
  if (std::fabs(d.x) > t || std::fabs(d.y) > t || std::fabs(d.z) > t) return false;
  const auto sameInterval = [](const KvGeParamInterval& a, const KvGeParamInterval& b) {
    return a.boundedBelow == b.boundedBelow && a.boundedAbove == b.boundedAbove &&
           (!a.boundedBelow || std::fabs(a.lowerBound - b.lowerBound) <= 1e-10) &&
           (!a.boundedAbove || std::fabs(a.upperBound - b.upperBound) <= 1e-10);
  };
  return std::fabs(distance_ - o.distance_) <= 1e-10 && sameInterval(interval_, o.interval_) &&
         reversed_ == o.reversed_ && matrix_.isEqualTo(o.matrix_, t);
}

KvGeEntity3dImpl& KvGeOffsetCurve3dImpl::transformBy(const KvGeMatrix3d& m) {
  if (m.isEqualTo(KvGeMatrix3d::kIdentity, 1e-10)) return *this;
  if (!curve_) {
    kvgeErrorHandler(eNullObjectPointer);
    return *this;
  }
  const bool perspective = std::fabs(m.entry[3][0]) > 1e-10 || std::fabs(m.entry[3][1]) > 1e-10 ||
                           std::fabs(m.entry[3][2]) > 1e-10;
  if (perspective || !m.isUniformOrthogonal()) {
    // A shear or an uneven scale bends the offset away from a constant distance. Reported rather
    // than ignored, so that a caller does not take the unmoved curve for a moved one.
    kvgeErrorHandler(eNotApplicable);
    return *this;
  }
  KvGeVector3d normal = normal_;
  normal.applyMatrix(m);
  if (!(normal.length() > kvgeDefaultTolerance.equalVector)) {
    kvgeErrorHandler(eInvalidInput);
    return *this;
  }
  ownBaseForWrite().transformBy(m);
  matrix_ = matrix_ * m;
  // A mirror turns N x T around: the offset changes sign to keep its side.
  const double scale = m.largestAxisScale();
  distance_ *= m.determinant3x3() < 0.0 ? -scale : scale;
  normal_ = normal.unitCopy();
  return *this;
}

void KvGeOffsetCurve3dImpl::reverseParam() {
  if (!curve_) return kvgeErrorHandler(eNullObjectPointer);
  ownBaseForWrite().reverseParam();
  reversed_ = !reversed_;
  // The tangent turns around, so the offset does too: the points stay where they were.
  distance_ = -distance_;
}

bool KvGeOffsetCurve3dImpl::setInterval(const KvGeParamInterval& interval) {
  interval_ = interval;
  return true;
}

KvGeExtents3d KvGeOffsetCurve3dImpl::calcExtents(const KvGeParamInterval* range,
                                                 const KvGeMatrix3d* matrix) const {
  if (!curve_) {
    kvgeErrorHandler(eNullObjectPointer);
    return KvGeExtents3d();
  }
  // Without a range, this curve's interval rather than the base curve's: the two may differ.
  KvGeExtents3d box = curve_->calcExtents(range ? range : &interval_, matrix);
  if (!box.isValidExtents()) return box;
  const double grow = std::fabs(distance_);
  box.minPoint += KvGeVector3d(-grow, -grow, -grow);
  box.maxPoint += KvGeVector3d(grow, grow, grow);
  return box;
}

double KvGeOffsetCurve3dImpl::paramOf(const KvGeCurve3d&, const KvGePoint3d& point,
                                      const KvGeTolerance& tol) const {
  return curve_ ? curve_->parameterOf(point, tol) : 0.0;
}

bool KvGeOffsetCurve3dImpl::isPeriodic(double& period) const {
  return curve_ && curve_->isPeriodic(period);
}

void KvGeOffsetCurve3dImpl::getSplitCurves(double param, KvGeCurve3d*& piece1,
                                           KvGeCurve3d*& piece2) const {
  piece1 = piece2 = nullptr;
  if (!curve_ || !std::isfinite(param)) return;
  if ((interval_.boundedBelow && param < interval_.lowerBound) ||
      (interval_.boundedAbove && param > interval_.upperBound))
    return;
  const auto piece = [&](const KvGeParamInterval& range) {
    // Each piece owns its base: the pieces outlive this curve's.
    auto impl = std::make_unique<KvGeOffsetCurve3dImpl>(*curve_, normal_, distance_, true);
    impl->normal_ = normal_;
    impl->interval_ = range;
    std::unique_ptr<KvGeCurve3d> wrapped(kvgeWrapImpl(impl.get()));
    impl.release();
    return wrapped;
  };
  KvGeParamInterval lower = interval_, upper = interval_;
  lower.upperBound = param;
  lower.boundedAbove = true;
  upper.lowerBound = param;
  upper.boundedBelow = true;
  std::unique_ptr<KvGeCurve3d> first = piece(lower), second = piece(upper);
  piece1 = first.release();
  piece2 = second.release();
}

void KvGeOffsetCurve3dImpl::evaluate(double param, int32_t count, KvGeVector3d* results) const {
  if (!results) return;
  if (!curve_) return kvgeErrorHandler(eNullObjectPointer);
  const KvGeCurve3dImpl& base = implOfCurve(*curve_);
  if (distance_ == 0.0) return base.evaluate(param, count, results);
  if (count > 3) return kvgeErrorHandler(eNotImplementedYet);
  if (count < 0) count = 0;
  KvGeVector3d derivatives[5];
  base.evaluate(param, count + 1, derivatives);
  const KvGeVector3d n = normal_;
  if (!kvgeOffsetDerivatives(
          derivatives, count, distance_, [&n](const KvGeVector3d& v) { return n.cross(v); },
          results))
    kvgeErrorHandler(eInvalidCurve);
}

void KvGeOffsetCurve3dImpl::appendSamplePoints(double from, double to, double approxEps,
                                               KvArray<KvGePoint3d>& points,
                                               KvArray<double>* params) const {
  if (!curve_) return kvgeErrorHandler(eNullObjectPointer);
  KvArray<double> scratch;
  KvArray<double>& at = params ? *params : scratch;
  const int32_t firstPoint = points.length(), firstParam = at.length();
  implOfCurve(*curve_).appendSamplePoints(from, to, approxEps, points, &at);
  KvGePoint3d* p = points.writableData();
  for (int32_t i = firstPoint, j = firstParam; i < points.length() && j < at.length(); ++i, ++j)
    p[i] = evalPoint(at[j]);
}

KvGeCurveWrapperImpl::KvGeCurveWrapperImpl(const KvGeCurve3d& curve, double value)
    : curve_(curve.copyCurve()), value_(value) {
  if (!curve_) throw KvError(eNullPtr);
}

KvGeCurveWrapperImpl::KvGeCurveWrapperImpl(const KvGeCurveWrapperImpl& other)
    : KvGeCurve3dImpl(other), curve_(other.curve_->copyCurve()), value_(other.value_) {
  if (!curve_) throw KvError(eNullPtr);
}

KvGeCurveWrapperImpl& KvGeCurveWrapperImpl::operator=(const KvGeCurveWrapperImpl& other) {
  if (this == &other) return *this;
  std::unique_ptr<KvGeCurve3d> duplicate = other.curve_->copyCurve();
  if (!duplicate) throw KvError(eNullPtr);
  KvGeCurve3dImpl::operator=(other);
  curve_ = std::move(duplicate);
  value_ = other.value_;
  return *this;
}

KvGeCurveWrapperImpl::~KvGeCurveWrapperImpl() = default;

namespace {

const KvGeCurve3d& asCurve(const KvGeCurve3d& curve) { return curve; }

}  // namespace

KvGeCachingCurve3dImpl::KvGeCachingCurve3dImpl(const KvGeCurve3d& curve, double approxTolerance)
    : KvGeCurveWrapperImpl(curve, approxTolerance) {
  const KvGeCurve3d& base = asCurve(wrappedCurve());
  KvGeParamInterval range;
  base.getInterval(range);
  if (range.isBounded())
    base.getSamplePoints(range.lowerBound, range.upperBound, approxTolerance, points_, &params_);
  if (points_.length() < 2 || params_.length() != points_.length()) {
    points_.clear();
    params_.clear();
    kvgeErrorHandler(eInvalidInput);
    return;
  }
  lengths_.reserve(points_.length() - 1);
  for (int32_t i = 0; i + 1 < points_.length(); ++i)
    lengths_.pushBack(points_[i + 1].distanceTo(points_[i]));
}

int32_t KvGeCachingCurve3dImpl::findSegment(double t) const {
  const int32_t count = params_.length();
  if (count < 2) throw KvError(eDegenerateGeometry);
  if (count == 2) return 0;
  if (!(t >= params_[0] - 1e-10 && t <= params_[count - 1] + 1e-10))
    throw KvError(eDegenerateGeometry);
  t = std::clamp(t, params_[0], params_[count - 1]);
  int32_t lo = 0, hi = count - 1;
  while (hi > lo + 1) {
    const int32_t mid = (lo + hi) / 2;
    if (t <= params_[mid])
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

bool KvGeCachingCurve3dImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                       const KvGeTolerance& tol) const {
  const auto* o = dynamic_cast<const KvGeCachingCurve3dImpl*>(&other);
  if (!o || !wrappedCurve().isEqualTo(o->wrappedCurve(), tol)) return false;
  if (points_.length() != o->points_.length() || params_.length() != o->params_.length() ||
      lengths_.length() != o->lengths_.length())
    return false;
  for (int32_t i = 0; i < points_.length(); ++i)
    if (points_[i].distanceTo(o->points_[i]) > tol.equalPoint ||
        std::fabs(params_[i] - o->params_[i]) > 1e-10)
      return false;
  for (int32_t i = 0; i < lengths_.length(); ++i)
    if (std::fabs(lengths_[i] - o->lengths_[i]) > 1e-10) return false;
  return true;
}

KvGeEntity3dImpl& KvGeCachingCurve3dImpl::transformBy(const KvGeMatrix3d&) {
  throw KvError(eNotImplementedYet);
}

void KvGeCachingCurve3dImpl::getInterval(KvGeParamInterval& interval) const {
  if (params_.isEmpty()) throw KvError(eDegenerateGeometry);
  interval.lowerBound = params_[0];
  interval.upperBound = params_[params_.length() - 1];
  interval.boundedBelow = interval.boundedAbove = true;
}

double KvGeCachingCurve3dImpl::length(double from, double to, const KvGeTolerance&) const {
  if (from > to) return -length(to, from, kvgeDefaultTolerance);
  const int32_t i0 = findSegment(from), i1 = findSegment(to);
  const auto rate = [this](int32_t i) {
    const double step = params_[i + 1] - params_[i];
    return step != 0.0 ? lengths_[i] / step : 0.0;
  };
  if (i0 == i1) return (to - from) * rate(i0);
  double sum = (params_[i0 + 1] - from) * rate(i0);
  for (int32_t i = i0 + 1; i < i1; ++i)
    sum += lengths_[i];
  return sum + (to - params_[i1]) * rate(i1);
}

double KvGeCachingCurve3dImpl::paramAtLength(double datum, double len, bool forward,
                                             const KvGeTolerance&) const {
  if (std::fabs(len) <= 1e-10) return datum;
  const int32_t count = points_.length();
  int32_t d = findSegment(datum);
  const KvGePoint3d p = evalPoint(datum);
  if (forward) {
    double r = points_[d + 1].distanceTo(p);
    if (len < r + 1e-10) return r > 0.0 ? datum + len * (params_[d + 1] - datum) / r : datum;
    double remaining = len;
    for (int32_t i = d + 1;; ++i) {
      if (i + 1 >= count) return params_[count - 1];
      remaining -= r;
      r = lengths_[i];
      if (!(r + 1e-10 < remaining))
        return r > 0.0 ? params_[i] + remaining * (params_[i + 1] - params_[i]) / r : params_[i];
    }
  }
  double r = p.distanceTo(points_[d]);
  if (len < r + 1e-10) return r > 0.0 ? datum - len * (datum - params_[d]) / r : datum;
  double remaining = len;
  for (;; --d) {
    const int32_t j = d - 1;
    if (j < 0) return params_[0];
    remaining -= r;
    r = lengths_[j];
    if (!(r + 1e-10 < remaining))
      return r > 0.0 ? params_[d] - remaining * (params_[d] - params_[j]) / r : params_[d];
  }
}

bool KvGeCachingCurve3dImpl::startPointIfBounded(KvGePoint3d& point) const {
  if (points_.isEmpty()) return false;
  point = points_[0];
  return true;
}

bool KvGeCachingCurve3dImpl::endPointIfBounded(KvGePoint3d& point) const {
  if (points_.isEmpty()) return false;
  point = points_[points_.length() - 1];
  return true;
}

void KvGeCachingCurve3dImpl::evaluate(double param, int32_t count, KvGeVector3d* results) const {
  if (!results) return;
  const int32_t i = findSegment(param);
  const double step = params_[i + 1] - params_[i];
  const KvGeVector3d chord = points_[i + 1] - points_[i];
  const KvGeVector3d slope = step != 0.0 ? chord * (1.0 / step) : KvGeVector3d();
  // With the parameter itself, not a clamped copy: just outside, the end chord runs on.
  results[0] = (points_[i] - KvGePoint3d::kOrigin) + slope * (param - params_[i]);
  for (int32_t k = 1; k <= count; ++k)
    results[k] = k == 1 ? slope : KvGeVector3d();
}

bool KvGeLengthScaledCurve3dImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                            const KvGeTolerance& tol) const {
  const auto* o = dynamic_cast<const KvGeLengthScaledCurve3dImpl*>(&other);
  return o && wrappedCurve().isEqualTo(o->wrappedCurve(), tol) &&
         std::fabs(value() - o->value()) <= 1e-10;
}

KvGeEntity3dImpl& KvGeLengthScaledCurve3dImpl::transformBy(const KvGeMatrix3d&) {
  throw KvError(eNotImplementedYet);
}

void KvGeLengthScaledCurve3dImpl::getInterval(KvGeParamInterval& interval) const {
  asCurve(wrappedCurve()).getInterval(interval);
}

double KvGeLengthScaledCurve3dImpl::length(double from, double to, const KvGeTolerance& tol) const {
  return asCurve(wrappedCurve()).length(from, to, tol) * value();
}

double KvGeLengthScaledCurve3dImpl::paramAtLength(double datum, double length, bool forward,
                                                  const KvGeTolerance& tol) const {
  if (value() == 0.0) return datum;
  return asCurve(wrappedCurve()).paramAtLength(datum, length / value(), forward, tol);
}

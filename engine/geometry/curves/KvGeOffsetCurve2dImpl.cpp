#include "KvGeOffsetCurve2dImpl.h"

#include <cmath>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveWrappersImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGeOffsetEvaluation.h"

namespace {

KvGeVector2d leftTurn(const KvGeVector2d& v) { return KvGeVector2d(-v.y, v.x); }

}  // namespace

std::unique_ptr<KvGeCurve2d> KvGeOffsetCurve2dImpl::copyOf(const KvGeCurve2d& curve) {
  std::unique_ptr<KvGeCurve2dImpl> copied(static_cast<KvGeCurve2dImpl*>(implOfCurve(curve).copy()));
  std::unique_ptr<KvGeCurve2d> wrapped(kvgeWrapImpl(copied.get()));
  copied.release();
  if (!wrapped) throw KvError(eNullPtr);
  return wrapped;
}

KvGeOffsetCurve2dImpl::KvGeOffsetCurve2dImpl(const KvGeCurve2d& baseCurve, double offsetDistance,
                                             bool makeCopy)
    : distance_(offsetDistance) {
  if (makeCopy) {
    owned_ = copyOf(baseCurve);
    curve_ = owned_.get();
  } else {
    curve_ = &baseCurve;
  }
  baseCurve.getInterval(interval_);
}

KvGeOffsetCurve2dImpl& KvGeOffsetCurve2dImpl::setBaseCurve(const KvGeCurve2d& curve,
                                                           bool makeCopy) {
  if (makeCopy) {
    owned_ = copyOf(curve);
    curve_ = owned_.get();
  } else if (&curve != curve_) {
    owned_.reset();
    curve_ = &curve;
  }
  return *this;
}

KvGeOffsetCurve2dImpl::KvGeOffsetCurve2dImpl(const KvGeOffsetCurve2dImpl& other)
    : KvGeCurve2dImpl(other),
      matrix_(other.matrix_),
      owned_(other.owned_ ? copyOf(*other.owned_) : nullptr),
      curve_(other.owned_ ? owned_.get() : other.curve_),
      distance_(other.distance_),
      interval_(other.interval_),
      reversed_(other.reversed_) {}

KvGeOffsetCurve2dImpl& KvGeOffsetCurve2dImpl::operator=(const KvGeOffsetCurve2dImpl& other) {
  if (this == &other) return *this;
  std::unique_ptr<KvGeCurve2d> owned = other.owned_ ? copyOf(*other.owned_) : nullptr;
  KvGeCurve2dImpl::operator=(other);
  owned_ = std::move(owned);
  curve_ = other.owned_ ? owned_.get() : other.curve_;
  matrix_ = other.matrix_;
  distance_ = other.distance_;
  interval_ = other.interval_;
  reversed_ = other.reversed_;
  return *this;
}

KvGeOffsetCurve2dImpl::~KvGeOffsetCurve2dImpl() = default;

KvGeCurve2d& KvGeOffsetCurve2dImpl::ownBaseForWrite() {
  if (!owned_) {
    owned_ = copyOf(*curve_);
    curve_ = owned_.get();
  }
  return *owned_;
}

bool KvGeOffsetCurve2dImpl::isEqualTo(const KvGeEntity2dImpl& other,
                                      const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& o = static_cast<const KvGeOffsetCurve2dImpl&>(other);
  if (!curve_ || !o.curve_ || !curve_->isEqualTo(*o.curve_, tol)) return false;
  const auto sameInterval = [](const KvGeParamInterval& a, const KvGeParamInterval& b) {
    return a.boundedBelow == b.boundedBelow && a.boundedAbove == b.boundedAbove &&
           (!a.boundedBelow || std::fabs(a.lowerBound - b.lowerBound) <= 1e-10) &&
           (!a.boundedAbove || std::fabs(a.upperBound - b.upperBound) <= 1e-10);
  };
  return std::fabs(distance_ - o.distance_) <= tol.equalPoint &&
         sameInterval(interval_, o.interval_) && reversed_ == o.reversed_ &&
         matrix_.isEqualTo(o.matrix_, tol.equalVector);
}

KvGeEntity2dImpl& KvGeOffsetCurve2dImpl::transformBy(const KvGeMatrix2d& m) {
  if (m.isEqualTo(KvGeMatrix2d::kIdentity, kvgeDefaultTolerance.equalVector)) return *this;
  if (!m.isUniformOrthogonal()) {
    // A shear or an uneven scale bends the offset away from a constant distance. Ignoring the
    // matrix in silence would leave the curve where it was while the caller takes it as moved,
    // so the refusal goes to the error handler (which throws by default) and nothing changes.
    kvgeErrorHandler(eNotApplicable);
    return *this;
  }
  if (!curve_) return *this;
  ownBaseForWrite().transformBy(m);
  matrix_ = matrix_ * m;
  const double det = m.entry[0][0] * m.entry[1][1] - m.entry[0][1] * m.entry[1][0];
  // A mirror turns the left side into the right: the distance changes sign to keep its side.
  const double scale = m.largestAxisScale();
  distance_ *= det < 0.0 ? -scale : scale;
  return *this;
}

void KvGeOffsetCurve2dImpl::reverseParam() {
  if (!curve_) return kvgeErrorHandler(eNullObjectPointer);
  ownBaseForWrite().reverseParam();
  reversed_ = !reversed_;
  // The left side of the reversed curve is the former right side.
  distance_ = -distance_;
}

bool KvGeOffsetCurve2dImpl::setInterval(const KvGeParamInterval& interval) {
  interval_ = interval;
  return true;
}

KvGeExtents2d KvGeOffsetCurve2dImpl::calcExtents(const KvGeParamInterval* range) const {
  if (!curve_) {
    kvgeErrorHandler(eNullObjectPointer);
    return KvGeExtents2d();
  }
  KvGeExtents2d box;
  curve_->calcExtents(box, range ? range : &interval_);
  const double grow = std::fabs(distance_);
  KvGeExtents2d grown;
  grown.include(box.minPoint + KvGeVector2d(-grow, -grow));
  grown.include(box.maxPoint + KvGeVector2d(grow, grow));
  return grown;
}

bool KvGeOffsetCurve2dImpl::isPeriodic(double& period) const {
  return curve_ && curve_->isPeriodic(period);
}

void KvGeOffsetCurve2dImpl::evaluate(double param, int32_t count, KvGeVector2d* results) const {
  if (!results) return;
  if (!curve_) return kvgeErrorHandler(eNullObjectPointer);
  const KvGeCurve2dImpl& base = implOfCurve(*curve_);
  if (distance_ == 0.0) return base.evaluate(param, count, results);
  if (count > 3) return kvgeErrorHandler(eNotImplementedYet);
  if (count < 0) count = 0;
  KvGeVector2d derivatives[5];
  base.evaluate(param, count + 1, derivatives);
  if (!kvgeOffsetDerivatives(derivatives, count, distance_, leftTurn, results))
    kvgeErrorHandler(eInvalidCurve);
}

void KvGeOffsetCurve2dImpl::samplePointsBetween(double from, double to, double approxEps,
                                                KvArray<KvGePoint2d>& points,
                                                KvArray<double>* params) const {
  if (!curve_) return kvgeErrorHandler(eNullObjectPointer);
  KvArray<double> scratch;
  KvArray<double>& at = params ? *params : scratch;
  implOfCurve(*curve_).samplePointsBetween(from, to, approxEps, points, &at);
  KvGePoint2d* p = points.writableData();
  for (int32_t i = 0; i < points.length() && i < at.length(); ++i)
    p[i] = evalPoint(at[i]);
}

KvGeCurve3dImpl* KvGeOffsetCurve2dImpl::makeEmbedded3dCurve() const {
  std::unique_ptr<KvGeCurve3d> base(curve_ ? curve_->makeEmbedded3dCurve() : nullptr);
  if (!base) return KvGeCurve2dImpl::makeEmbedded3dCurve();
  auto embedded = std::make_unique<KvGeOffsetCurve3dImpl>(*base, KvGeVector3d::kZAxis, distance_,
                                                          true);
  convertTo3d(*embedded);
  return embedded.release();
}

void KvGeOffsetCurve2dImpl::convertTo3d(KvGeCurve3dImpl& target) const {
  if (target.kind() != kOffsetCurve3d) throw KvError(eNotThatKindOfClass);
  std::unique_ptr<KvGeCurve3d> base(curve_ ? curve_->makeEmbedded3dCurve() : nullptr);
  if (!base) return kvgeErrorHandler(eInvalidInput);
  auto& offset = static_cast<KvGeOffsetCurve3dImpl&>(target);
  offset.setBase(*base, true);
  offset.setNormal(KvGeVector3d::kZAxis);
  offset.setOffset(distance_);
  offset.setInterval(interval_);
  KvGeMatrix3d lifted;
  const int32_t from[4] = {0, 1, -1, 2};  // the plane's row or column each spatial one takes
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c)
      lifted.entry[r][c] = from[r] < 0 || from[c] < 0 ? (r == c ? 1.0 : 0.0)
                                                      : matrix_.entry[from[r]][from[c]];
  offset.setTransformMatrix(lifted);
  offset.setParamReversed(reversed_);
}

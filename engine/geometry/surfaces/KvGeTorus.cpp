#include "KvGeTorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAngle.h"
#include "KvGeCircArc3d.h"
#include "KvGeConeImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePeriodicParams.h"
#include "KvGeTorusImpl.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFullTurnLimit = 2.0 * kPi + 1e-10;
// The shape tests' tolerance: the default equal-vector value.
constexpr double kShapeTolerance = 1e-10;

}  // namespace

KvGeTorusImpl::KvGeTorusImpl()
    : center_(KvGePoint3d::kOrigin), axis_(KvGeVector3d::kZAxis), refAxis_(KvGeVector3d::kXAxis) {
  setAnglesInU(-kPi, kPi);
  setAnglesInV(-kPi, kPi);
}

KvGeTorusImpl::KvGeTorusImpl(double majorRadius, double minorRadius, const KvGePoint3d& center,
                             const KvGeVector3d& axis)
    : KvGeTorusImpl() {
  set(majorRadius, minorRadius, center, axis);
}

KvGeTorusImpl::KvGeTorusImpl(double majorRadius, double minorRadius, const KvGePoint3d& center,
                             const KvGeVector3d& axis, const KvGeVector3d& refAxis, double startU,
                             double endU, double startV, double endV)
    : KvGeTorusImpl() {
  set(majorRadius, minorRadius, center, axis, refAxis, startU, endU, startV, endV);
}

KvGeTorusImpl& KvGeTorusImpl::set(double majorRadius, double minorRadius,
                                  const KvGePoint3d& center, const KvGeVector3d& axis) {
  if (isNormalFlipped()) flipNormal();
  reverseV_ = false;
  center_ = center;
  axis_ = axis;
  axis_.makeUnit();
  refAxis_ = axis_.anyPerpendicular();
  majorRadius_ = majorRadius;
  minorRadius_ = minorRadius;
  setAnglesInU(-kPi, kPi);
  setAnglesInV(-kPi, kPi);
  return *this;
}

KvGeTorusImpl& KvGeTorusImpl::set(double majorRadius, double minorRadius,
                                  const KvGePoint3d& center, const KvGeVector3d& axis,
                                  const KvGeVector3d& refAxis, double startU, double endU,
                                  double startV, double endV) {
  if (isNormalFlipped()) flipNormal();
  reverseV_ = false;
  center_ = center;
  axis_ = axis;
  axis_.makeUnit();
  // The reference direction lies in the plane of the major circle.
  refAxis_ = refAxis - axis_ * refAxis.dotProduct(axis_);
  refAxis_.makeUnit();
  majorRadius_ = majorRadius;
  minorRadius_ = minorRadius;
  setAnglesInU(startU, endU);
  setAnglesInV(startV, endV);
  return *this;
}

double KvGeTorusImpl::minorRadius() const { return isNormalFlipped() ? -minorRadius_ : minorRadius_; }
double KvGeTorusImpl::tubeRadius() const { return std::fabs(minorRadius_); }

bool KvGeTorusImpl::isSpindleInner() const { return majorRadius_ <= 0.0; }
bool KvGeTorusImpl::isSpindleOuter() const {
  return majorRadius_ > 0.0 && majorRadius_ <= tubeRadius() - kShapeTolerance;
}
bool KvGeTorusImpl::isTubeTouchingAxis() const {
  return std::fabs(majorRadius_ - tubeRadius()) < kShapeTolerance;
}
bool KvGeTorusImpl::isRing() const { return tubeRadius() + kShapeTolerance <= majorRadius_; }

bool KvGeTorusImpl::isLeftHanded() const { return hasOuterNormal() != reverseV_; }

KvGeTorusImpl& KvGeTorusImpl::setMajorRadius(double radius) {
  majorRadius_ = radius;
  return setAnglesInU(-kPi, kPi);
}

KvGeTorusImpl& KvGeTorusImpl::setMinorRadius(double radius) {
  minorRadius_ = radius;
  return setAnglesInU(-kPi, kPi);
}

KvGeTorusImpl& KvGeTorusImpl::setAnglesInU(double a, double b) {
  double lower = 0.0, upper = 0.0;
  kvgeOrderAngleRange(a, b, kFullTurnLimit, -kPi, kPi, lower, upper);
  const KvGeParamInterval requested(lower, upper);
  const KvGeParamInterval valid = kvgeTorusTubeRange(majorRadius_, minorRadius(), 1e-10);
  startU_ = 1.0;
  endU_ = 0.0;
  KvGeParamInterval overlap;
  if (requested.overlapWith(valid, overlap)) {
    startU_ = overlap.lowerBound;
    endU_ = overlap.upperBound;
  }
  return *this;
}

KvGeTorusImpl& KvGeTorusImpl::setAnglesInV(double a, double b) {
  kvgeOrderAngleRange(a, b, kFullTurnLimit, -kPi, kPi, a, b);
  const double first = reverseV_ ? -b : a;
  const double second = reverseV_ ? -a : b;
  startV_ = first;
  endV_ = kvgeNextAngleAtOrAfter(first, second);
  return *this;
}

void KvGeTorusImpl::getAnglesInV(double& start, double& end) const {
  start = reverseV_ ? -endV_ : startV_;
  end = reverseV_ ? -startV_ : endV_;
}

void KvGeTorusImpl::getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const {
  uRange.set(startU_, endU_);
  double start = 0.0, end = 0.0;
  getAnglesInV(start, end);
  vRange.set(start, end);
}

bool KvGeTorusImpl::setEnvelope(const KvGeParamInterval& uRange,
                                const KvGeParamInterval& vRange) {
  setAnglesInU(uRange.lowerBound, uRange.upperBound);
  setAnglesInV(vRange.lowerBound, vRange.upperBound);
  return true;
}

bool KvGeTorusImpl::isClosedInU(const KvGeTolerance& tol) const {
  return kvgeIsFullTurn(startU_, endU_, tol);
}

bool KvGeTorusImpl::isClosedInV(const KvGeTolerance& tol) const {
  return kvgeIsFullTurn(startV_, endV_, tol);
}

KvGeVector3d KvGeTorusImpl::direction(double t) const {
  return kvgeTurnedRadial(axis_, refAxis_, t);
}

void KvGeTorusImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* m,
                             KvGeVector3d* normal) const {
  if (!m) return;
  const int32_t n = std::max(order, 0);
  const int32_t w = n + 1;
  if (!kvgeCheckSurfaceParams(uv)) {
    for (int32_t i = 0; i <= n; ++i)
      for (int32_t j = 0; i + j <= n; ++j) m[i * w + j] = KvGeVector3d();
    return;
  }
  const double rho = tubeRadius();
  const double su = std::sin(uv.x), cu = std::cos(uv.x);
  const double sv = std::sin(uv.y), cv = std::cos(uv.y);
  const double uCycle[4] = {su, cu, -su, -cu};
  const double vCycle[4] = {sv, cv, -sv, -cv};
  const KvGeVector3d y = reverseV_ ? refAxis_.cross(axis_) : axis_.cross(refAxis_);
  for (int32_t j = 0; j <= n; ++j) {
    const KvGeVector3d turn = y * vCycle[j & 3] + refAxis_ * vCycle[(j + 1) & 3];
    for (int32_t i = 0; i + j <= n; ++i) m[i * w + j] = turn * (rho * uCycle[(i + 1) & 3]);
    m[j] += turn * majorRadius_;
  }
  for (int32_t i = 0; i <= n; ++i) m[i * w] += axis_ * (rho * uCycle[i & 3]);
  m[0] += center_.asVector();
  if (normal) {
    const KvGeVector3d tube = center_.asVector() + (y * sv + refAxis_ * cv) * majorRadius_;
    *normal = hasOuterNormal() ? m[0] - tube : tube - m[0];
    KvGe::ErrorCondition status = KvGe::kOk;
    normal->normalizeChecked(kvgeExactTolerance, status);
  }
}

KvGePoint2d KvGeTorusImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                   const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint2d(0.0, 0.0);
  const KvGeVector3d d = point - center_;
  const double phi = kvgeShiftIntoPeriod(
      startV_, endV_, std::atan2(d.dotProduct(axis_.cross(refAxis_)), d.dotProduct(refAxis_)),
      kvgeTwoPi);
  // The tube angle is measured from D(phi), which points from the axis towards the tube centre
  // for R > 0 and away from it for the lemon; both match the evaluation.
  const KvGeVector3d radial = direction(phi);
  const KvGeVector3d e = d - radial * majorRadius_;
  const double u = kvgeShiftIntoPeriod(startU_, endU_,
                                       std::atan2(e.dotProduct(axis_), e.dotProduct(radial)),
                                       kvgeTwoPi);
  return KvGePoint2d(u, reverseV_ ? -phi : phi);
}

KvGePoint2d KvGeTorusImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                   const KvGeUvBox* box, const KvGeTolerance& tol) const {
  return kvgeParamOfInBox(*this, owner, point, box, tol, true);
}

KvGePoint3d KvGeTorusImpl::closestPointTo(const KvGeSurface&, const KvGePoint3d& point,
                                          KvGePoint2d* uv, const KvGeUvBox* box,
                                          const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint3d();
  const KvGeVector3d d = point - center_;
  double phi = std::atan2(d.dotProduct(axis_.cross(refAxis_)), d.dotProduct(refAxis_));
  if (reverseV_) phi = -phi;
  KvGeUvBox range;
  if (box)
    range = *box;
  else
    getEnvelope(range.u, range.v);
  const double vLow = range.v.lowerBound, vHigh = range.v.upperBound;
  KvGePoint2d best(range.u.lowerBound, vLow);
  double bestDistance = evalPoint(best).distanceTo(point);
  const double candidates[4] = {kvgeShiftIntoPeriod(vLow, vHigh, phi, kvgeTwoPi),
                                kvgeShiftIntoPeriod(vLow, vHigh, phi + kPi, kvgeTwoPi), vLow,
                                vHigh};
  for (const double c : candidates) {
    if (!range.v.contains(c)) continue;
    const KvGeVector3d m = direction(reverseV_ ? -c : c);
    const KvGeVector3d e = d - m * majorRadius_;
    const double u = kvgeArcClosestAngle(e, m, axis_, tubeRadius(), range.u);
    const KvGePoint2d at(u, c);
    const double distance = evalPoint(at).distanceTo(point);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = at;
    }
  }
  if (uv) *uv = best;
  return evalPoint(best);
}

KvGeExtents3d KvGeTorusImpl::calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const {
  KvGeUvBox b;
  kvgeClipUvBoxPeriodicUV(b, *this, box, kvgeTwoPi, kvgeTwoPi);
  KvGeExtents3d extents;
  if (!b.u.isBounded() || !b.v.isBounded()) return extents;
  if (reverseV_) b.v = KvGeParamInterval(-b.v.upperBound, -b.v.lowerBound);
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  const KvGeMatrix3d* map = matrix ? &inverse : nullptr;
  const KvGeVector3d y = axis_.cross(refAxis_);
  double angles[8];
  const int32_t count =
      kvgeArcExtremeAngles(refAxis_, y, b.v.lowerBound, b.v.upperBound, angles, 8, map);
  for (int32_t i = 0; i < count; ++i) {
    KvGeVector3d dir = refAxis_ * std::cos(angles[i]) + y * std::sin(angles[i]);
    if (dir.length() > 1e-300) dir = dir * (1.0 / dir.length());
    kvgeArcExtents(extents, center_ + dir * majorRadius_, dir, axis_, tubeRadius(), tubeRadius(),
                   b.u.lowerBound, b.u.upperBound, map);
  }
  return extents;
}

void KvGeTorusImpl::isoCircle(bool isU, double p, KvGePoint3d& centre, KvGeVector3d& ref,
                              KvGeVector3d& normal, double& radius, double tau) const {
  if (isU) {
    centre = center_ + axis_ * (tau * std::sin(p));
    ref = refAxis_;
    normal = reverseV_ ? -axis_ : axis_;
    radius = majorRadius_ + tau * std::cos(p);
  } else {
    const KvGeVector3d dir = direction(reverseV_ ? -p : p);
    centre = center_ + dir * majorRadius_;
    ref = dir;
    normal = dir.cross(axis_);
    radius = tau;
  }
}

KvGeCircArc3d* kvgeMakeTorusIsoArc(const KvGeTorusImpl& torus, bool isU, double p,
                                   const KvGeParamInterval& range, double tau) {
  if (!range.isBounded()) return nullptr;
  KvGePoint3d centre;
  KvGeVector3d ref, normal;
  double radius = 0.0;
  torus.isoCircle(isU, p, centre, ref, normal, radius, tau);
  return new KvGeCircArc3d(centre, normal, ref, radius, range.lowerBound, range.upperBound);
}

KvGeCurve3d* KvGeTorusImpl::makeIsoCurve(bool isU, double value,
                                         const KvGeParamInterval& range) const {
  return kvgeMakeTorusIsoArc(*this, isU, value, range, tubeRadius());
}

bool KvGeTorusImpl::getDegenerateBoundaries(KvArray<double>* uParams, KvArray<double>*,
                                            KvArray<KvGePoint3d>* uPoints, KvArray<KvGePoint3d>*,
                                            const KvGeTolerance&) const {
  if (isTubeTouchingAxis()) {
    if (uPoints) {
      uPoints->append(center_);
      uPoints->append(center_);
    }
    if (uParams) {
      uParams->append(-kPi);
      uParams->append(kPi);
    }
  } else if (isSpindleOuter() || isSpindleInner()) {
    const double r = minorRadius();
    const double h = std::sqrt(std::max(0.0, r * r - majorRadius_ * majorRadius_));
    if (uPoints) {
      uPoints->append(center_ - axis_ * h);
      uPoints->append(center_ + axis_ * h);
    }
    if (uParams && r != 0.0) {
      const double a = std::acos(std::clamp(-majorRadius_ / std::fabs(r), -1.0, 1.0));
      uParams->append(-a);
      uParams->append(a);
    }
  }
  return true;
}

bool KvGeTorusImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kTorus) return false;
  const auto& o = static_cast<const KvGeTorusImpl&>(other);
  const double t = tol.equalPoint;
  return center_.isEqualTo(o.center_, tol) &&
         axis_.equalsComponentwise(o.axis_, tol.equalVector) &&
         refAxis_.equalsComponentwise(o.refAxis_, tol.equalVector) &&
         kvgeEqualWithinTol(majorRadius_, o.majorRadius_, t) &&
         kvgeEqualWithinTol(startV_, o.startV_, tol.equalVector) &&
         kvgeEqualWithinTol(endV_, o.endV_, tol.equalVector) &&
         kvgeEqualWithinTol(minorRadius_, o.minorRadius_, t) &&
         kvgeEqualWithinTol(startU_, o.startU_, t) && kvgeEqualWithinTol(endU_, o.endU_, t) &&
         reverseV_ == o.reverseV_;
}

KvGeEntity3dImpl& KvGeTorusImpl::transformBy(const KvGeMatrix3d& m) {
  if (!m.isUniformOrthogonal() || m.isPerspective()) return *this;
  const double f = m.largestAxisScale();
  center_.applyMatrix(m);
  majorRadius_ *= f;
  minorRadius_ *= f;
  // The axis is carried as a direction: the major circle's minor axis is negated under a mirror,
  // which keeps its normal the image of the old one.
  axis_.applyMatrix(m);
  axis_.makeUnit();
  refAxis_.applyMatrix(m);
  refAxis_.makeUnit();
  if (m.determinant3x3() < 0.0) {
    reverseV_ = !reverseV_;
    const double start = startV_, end = endV_;
    startV_ = -end;
    endV_ = kvgeNextAngleAtOrAfter(-end, -start);
  }
  return *this;
}

KvGeEntity3dImpl& KvGeTorusImpl::moveBy(const KvGeVector3d& v) {
  center_ += v;
  return *this;
}

// --- public torus ---------------------------------------------------------------------------

KvGeTorus::KvGeTorus() : KvGeSurface(new KvGeTorusImpl) {}
KvGeTorus::KvGeTorus(const KvGeTorus& other) : KvGeSurface(new KvGeTorusImpl(other.torus())) {}
KvGeTorus::KvGeTorus(double majorRadius, double minorRadius, const KvGePoint3d& center,
                     const KvGeVector3d& axisOfSymmetry)
    : KvGeSurface(new KvGeTorusImpl(majorRadius, minorRadius, center, axisOfSymmetry)) {}
KvGeTorus::KvGeTorus(double majorRadius, double minorRadius, const KvGePoint3d& center,
                     const KvGeVector3d& axisOfSymmetry, const KvGeVector3d& refAxis,
                     double startAngleU, double endAngleU, double startAngleV, double endAngleV)
    : KvGeSurface(new KvGeTorusImpl(majorRadius, minorRadius, center, axisOfSymmetry, refAxis,
                                    startAngleU, endAngleU, startAngleV, endAngleV)) {}
KvGeTorus& KvGeTorus::operator=(const KvGeTorus& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}
KvGeTorusImpl& KvGeTorus::torus() const { return implAs<KvGeTorusImpl>(*this, kTorus); }

double KvGeTorus::majorRadius() const { return torus().majorRadius(); }
double KvGeTorus::minorRadius() const { return torus().minorRadius(); }
KvGePoint3d KvGeTorus::center() const { return torus().center(); }
KvGeVector3d KvGeTorus::axisOfSymmetry() const { return torus().axisOfSymmetry(); }
KvGeVector3d KvGeTorus::refAxis() const { return torus().refAxis(); }
void KvGeTorus::getAnglesInU(double& start, double& end) const { torus().getAnglesInU(start, end); }
void KvGeTorus::getAnglesInV(double& start, double& end) const { torus().getAnglesInV(start, end); }
bool KvGeTorus::hasOuterNormal() const { return torus().hasOuterNormal(); }
bool KvGeTorus::hasReversedV() const { return torus().hasReversedV(); }
bool KvGeTorus::isRing() const { return torus().isRing(); }
bool KvGeTorus::isSpindleInner() const { return torus().isSpindleInner(); }
bool KvGeTorus::isSpindleOuter() const { return torus().isSpindleOuter(); }
bool KvGeTorus::isTubeTouchingAxis() const { return torus().isTubeTouchingAxis(); }
bool KvGeTorus::isTubeReachingAxis() const { return torus().isTubeReachingAxis(); }
KvGeTorus& KvGeTorus::set(double majorRadius, double minorRadius, const KvGePoint3d& center,
                          const KvGeVector3d& axisOfSymmetry) {
  torus().set(majorRadius, minorRadius, center, axisOfSymmetry);
  return *this;
}
KvGeTorus& KvGeTorus::set(double majorRadius, double minorRadius, const KvGePoint3d& center,
                          const KvGeVector3d& axisOfSymmetry, const KvGeVector3d& refAxis,
                          double startAngleU, double endAngleU, double startAngleV,
                          double endAngleV) {
  torus().set(majorRadius, minorRadius, center, axisOfSymmetry, refAxis, startAngleU, endAngleU,
              startAngleV, endAngleV);
  return *this;
}
KvGeTorus& KvGeTorus::setMajorRadius(double radius) {
  torus().setMajorRadius(radius);
  return *this;
}
KvGeTorus& KvGeTorus::setMinorRadius(double radius) {
  torus().setMinorRadius(radius);
  return *this;
}
KvGeTorus& KvGeTorus::setAnglesInU(double start, double end) {
  torus().setAnglesInU(start, end);
  return *this;
}
KvGeTorus& KvGeTorus::setAnglesInV(double start, double end) {
  torus().setAnglesInV(start, end);
  return *this;
}
KvGeTorus& KvGeTorus::setReverseV(bool reverse) {
  torus().setReverseV(reverse);
  return *this;
}

#include "KvGeSphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAngle.h"
#include "KvGeCircArc3d.h"
#include "KvGeConeImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePeriodicParams.h"
#include "KvGeSinCos.h"
#include "KvGeSphereImpl.h"

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

KvGeSphereImpl::KvGeSphereImpl() {
  set(1.0, KvGePoint3d::kOrigin, KvGeVector3d::kYAxis, KvGeVector3d::kXAxis, -kPi / 2, kPi / 2,
      -kPi, kPi);
}

KvGeSphereImpl::KvGeSphereImpl(double radius, const KvGePoint3d& center,
                               const KvGeVector3d& northAxis, const KvGeVector3d& refAxis,
                               double startU, double endU, double startV, double endV) {
  set(radius, center, northAxis, refAxis, startU, endU, startV, endV);
}

KvGeSphereImpl& KvGeSphereImpl::set(double radius, const KvGePoint3d& center,
                                    const KvGeVector3d& northAxis, const KvGeVector3d& refAxis,
                                    double startU, double endU, double startV, double endV) {
  radius_ = radius;
  if (isNormalFlipped()) flipNormal();
  center_ = center;
  northAxis_ = northAxis;
  northAxis_.makeUnit();
  refAxis_ = refAxis;
  refAxis_.makeUnit();
  reverseV_ = false;
  setAnglesInU(startU, endU);
  setAnglesInV(startV, endV);
  return *this;
}

KvGeSphereImpl& KvGeSphereImpl::set(double radius, const KvGePoint3d& center) {
  return set(radius, center, KvGeVector3d::kYAxis, KvGeVector3d::kXAxis, -kPi / 2, kPi / 2, -kPi,
             kPi);
}

KvGeSphereImpl& KvGeSphereImpl::setRadius(double radius) {
  radius_ = radius;
  return *this;
}

KvGeSphereImpl& KvGeSphereImpl::setCenter(const KvGePoint3d& center) {
  center_ = center;
  return *this;
}

KvGeSphereImpl& KvGeSphereImpl::setAnglesInU(double a, double b) {
  kvgeOrderAngleRange(a, b, kPi + 1e-10, -kPi / 2, kPi / 2, startU_, endU_);
  return *this;
}

KvGeSphereImpl& KvGeSphereImpl::setAnglesInV(double a, double b) {
  kvgeOrderAngleRange(a, b, 2.0 * kPi + 1e-10, -kPi, kPi, startV_, endV_);
  return *this;
}

double KvGeSphereImpl::radius() const { return std::fabs(radius_); }
KvGePoint3d KvGeSphereImpl::northPole() const { return center_ + northAxis_ * radius(); }
KvGePoint3d KvGeSphereImpl::southPole() const { return center_ - northAxis_ * radius(); }

bool KvGeSphereImpl::hasOuterNormal() const {
  return (isNormalFlipped() ? -radius_ : radius_) > 0.0;
}

bool KvGeSphereImpl::isLeftHanded() const { return hasOuterNormal() != reverseV_; }

bool KvGeSphereImpl::isClosedInV(const KvGeTolerance& tol) const {
  return kvgeIsFullTurn(startV_, endV_, tol);
}

KvGeVector3d KvGeSphereImpl::yAxis() const {
  const KvGeVector3d y = northAxis_.cross(refAxis_);
  return reverseV_ ? -y : y;
}

void KvGeSphereImpl::getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const {
  uRange.set(startU_, endU_);
  vRange.set(startV_, endV_);
}

bool KvGeSphereImpl::setEnvelope(const KvGeParamInterval& uRange,
                                 const KvGeParamInterval& vRange) {
  setAnglesInU(uRange.lowerBound, uRange.upperBound);
  setAnglesInV(vRange.lowerBound, vRange.upperBound);
  return true;
}

void KvGeSphereImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* m,
                              KvGeVector3d* normal) const {
  if (!m) return;
  const int32_t n = std::max(order, 0);
  const int32_t w = n + 1;
  if (!kvgeCheckSurfaceParams(uv)) {
    for (int32_t i = 0; i <= n; ++i)
      for (int32_t j = 0; i + j <= n; ++j) m[i * w + j] = KvGeVector3d();
    return;
  }
  const double r = radius();
  double su, cu, sv, cv;
  kvgeSinCos(uv.x, su, cu);
  kvgeSinCos(uv.y, sv, cv);
  const KvGeVector3d y = yAxis();
  if (n <= 1) {
    // The point, and the first derivatives, spelt out: the loops below for these orders, term for
    // term, which the projections ask for at every sample.
    const KvGeVector3d turn = y * sv + refAxis_ * cv;
    m[0] = turn * (r * cu);
    if (n == 1) {
      m[2] = turn * (r * -su);
      m[1] = (y * cv + refAxis_ * -sv) * (r * cu);
      m[2] += northAxis_ * (r * cu);
    }
    m[0] += northAxis_ * (r * su);
    m[0] += center_.asVector();
  } else {
    // The k-th derivative of sin is entry k mod 4, that of cos entry (k + 1) mod 4.
    const double uCycle[4] = {su, cu, -su, -cu};
    const double vCycle[4] = {sv, cv, -sv, -cv};
    for (int32_t j = 0; j <= n; ++j) {
      const KvGeVector3d turn = y * vCycle[j & 3] + refAxis_ * vCycle[(j + 1) & 3];
      for (int32_t i = 0; i + j <= n; ++i)
        m[i * w + j] = turn * (r * uCycle[(i + 1) & 3]);
    }
    for (int32_t i = 0; i <= n; ++i)
      m[i * w] += northAxis_ * (r * uCycle[i & 3]);
    m[0] += center_.asVector();
  }
  if (normal) {
    *normal = hasOuterNormal() ? m[0] - center_.asVector() : center_.asVector() - m[0];
    KvGe::ErrorCondition status = KvGe::kOk;
    normal->normalizeChecked(kvgeExactTolerance, status);
  }
}

KvGePoint2d KvGeSphereImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                    const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint2d(0.0, 0.0);
  // The coordinates of d in the frame (X, N x X, N) that evaluate builds on. The reference axis
  // need not be perpendicular to the north axis, so the frame is inverted rather than transposed:
  // d = x X + y Y + z N solved by Cramer's rule, which is the plain projection for an orthonormal
  // frame. A reference axis along the north axis leaves no frame: the projections serve.
  const KvGeVector3d d = point - center_;
  const KvGeVector3d yAxis = northAxis_.cross(refAxis_);
  const KvGeVector3d yn = yAxis.cross(northAxis_), nx = northAxis_.cross(refAxis_),
                     xy = refAxis_.cross(yAxis);
  const double triple = refAxis_.dotProduct(yn);
  double x, y, z;
  if (std::fabs(triple) > 1e-12) {
    x = d.dotProduct(yn) / triple;
    y = d.dotProduct(nx) / triple;
    z = d.dotProduct(xy) / triple;
  } else {
    x = d.dotProduct(refAxis_);
    y = d.dotProduct(yAxis);
    z = d.dotProduct(northAxis_);
  }
  const double length = kvgeLength(x, y, z);
  if (length > 1e-300) {
    x /= length;
    y /= length;
    z /= length;
  }
  const double u = std::atan2(z, std::hypot(x, y));
  double v = std::atan2(y, x);
  if (reverseV_) v = -v;
  return KvGePoint2d(u, kvgeShiftIntoPeriod(startV_, endV_, v, kvgeTwoPi));
}

KvGePoint2d KvGeSphereImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                    const KvGeUvBox* box, const KvGeTolerance& tol) const {
  return kvgeParamOfInBox(*this, owner, point, box, tol, true);
}

KvGePoint3d KvGeSphereImpl::closestPointTo(const KvGeSurface&, const KvGePoint3d& point,
                                           KvGePoint2d* uv, const KvGeUvBox* box,
                                           const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint3d();
  const KvGeVector3d d = point - center_;
  const KvGeVector3d w = d - northAxis_ * d.dotProduct(northAxis_);
  double phi = std::atan2(w.dotProduct(northAxis_.cross(refAxis_)), w.dotProduct(refAxis_));
  if (reverseV_) phi = -phi;
  KvGeUvBox range;
  if (box)
    range = *box;
  else
    getEnvelope(range.u, range.v);
  phi = kvgeShiftIntoPeriod(range.v.lowerBound, range.v.upperBound, phi, kvgeTwoPi);
  // The meridian at longitude v: the circle cos t M + sin t N with M the turned reference.
  const auto meridianParam = [&](double v) {
    const KvGeVector3d m = kvgeTurnedRadial(northAxis_, refAxis_, reverseV_ ? -v : v);
    return kvgeArcClosestAngle(d, m, northAxis_, radius(), range.u);
  };
  KvGePoint2d found(0.0, phi);
  if (range.v.contains(phi)) {
    found.x = meridianParam(phi);
  } else {
    const KvGePoint2d low(meridianParam(range.v.lowerBound), range.v.lowerBound);
    const KvGePoint2d high(meridianParam(range.v.upperBound), range.v.upperBound);
    found = evalPoint(high).distanceTo(point) <= evalPoint(low).distanceTo(point) ? high : low;
  }
  if (uv) *uv = found;
  return evalPoint(found);
}

KvGeExtents3d KvGeSphereImpl::calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const {
  KvGeUvBox b;
  kvgeClipUvBoxPeriodicV(b, *this, box, kvgeTwoPi);
  KvGeExtents3d extents;
  if (!b.u.isBounded() || !b.v.isBounded()) return extents;
  if (reverseV_) b.v = KvGeParamInterval(-b.v.upperBound, -b.v.lowerBound);
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  const KvGeMatrix3d* map = matrix ? &inverse : nullptr;
  const KvGeVector3d y = northAxis_.cross(refAxis_);
  double angles[8];
  const int32_t count =
      kvgeArcExtremeAngles(refAxis_, y, b.v.lowerBound, b.v.upperBound, angles, 8, map);
  for (int32_t i = 0; i < count; ++i) {
    const KvGeVector3d m = kvgeEllipsePoint(KvGePoint3d::kOrigin, refAxis_, y, 1.0, 1.0, angles[i])
                               .asVector();
    kvgeArcExtents(extents, center_, m, northAxis_, radius(), radius(), b.u.lowerBound,
                   b.u.upperBound, map);
  }
  return extents;
}

void KvGeSphereImpl::isoCircle(bool isU, double p, KvGePoint3d& centre, KvGeVector3d& ref,
                               KvGeVector3d& normal, double& radius, double rho) const {
  if (isU) {
    centre = center_ + northAxis_ * (rho * std::sin(p));
    ref = refAxis_;
    normal = reverseV_ ? -northAxis_ : northAxis_;
    radius = rho * std::cos(p);
  } else {
    centre = center_;
    ref = refAxis_ * std::cos(p) + northAxis_.cross(refAxis_) * std::sin(reverseV_ ? -p : p);
    normal = ref.cross(northAxis_);
    radius = rho;
  }
}

KvGeCircArc3d* kvgeMakeSphereIsoArc(const KvGeSphereImpl& sphere, bool isU, double p,
                                    const KvGeParamInterval& range, double rho) {
  if (!range.isBounded()) return nullptr;
  KvGePoint3d centre;
  KvGeVector3d ref, normal;
  double radius = 0.0;
  sphere.isoCircle(isU, p, centre, ref, normal, radius, rho);
  return new KvGeCircArc3d(centre, normal, ref, radius, range.lowerBound, range.upperBound);
}

KvGeCurve3d* KvGeSphereImpl::makeIsoCurve(bool isU, double value,
                                          const KvGeParamInterval& range) const {
  return kvgeMakeSphereIsoArc(*this, isU, value, range, radius());
}

bool KvGeSphereImpl::getDegenerateBoundaries(KvArray<double>* uParams, KvArray<double>*,
                                             KvArray<KvGePoint3d>* uPoints, KvArray<KvGePoint3d>*,
                                             const KvGeTolerance&) const {
  if (uPoints) {
    uPoints->append(southPole());
    uPoints->append(northPole());
  }
  if (uParams) {
    uParams->append(-kPi / 2);
    uParams->append(kPi / 2);
  }
  return true;
}

bool KvGeSphereImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kSphere) return false;
  const auto& o = static_cast<const KvGeSphereImpl&>(other);
  const double t = tol.equalPoint;
  return kvgeEqualWithinTol(radius_, o.radius_, t) && kvgeEqualWithinTol(startU_, o.startU_, t) &&
         kvgeEqualWithinTol(endU_, o.endU_, t) && kvgeEqualWithinTol(startV_, o.startV_, t) &&
         kvgeEqualWithinTol(endV_, o.endV_, t) && center_.isEqualTo(o.center_, tol) &&
         northAxis_.equalsComponentwise(o.northAxis_, tol.equalVector) &&
         refAxis_.equalsComponentwise(o.refAxis_, tol.equalVector) && reverseV_ == o.reverseV_;
}

KvGeEntity3dImpl& KvGeSphereImpl::transformBy(const KvGeMatrix3d& m) {
  if (!m.isUniformOrthogonal() || m.isPerspective()) return *this;
  center_.applyMatrix(m);
  radius_ *= m.largestAxisScale();
  northAxis_.applyMatrix(m);
  northAxis_.makeUnit();
  refAxis_.applyMatrix(m);
  refAxis_.makeUnit();
  if (m.determinant3x3() < 0.0) reverseV_ = !reverseV_;
  return *this;
}

KvGeEntity3dImpl& KvGeSphereImpl::moveBy(const KvGeVector3d& v) {
  center_ += v;
  return *this;
}

// --- public sphere -------------------------------------------------------------------------

KvGeSphere::KvGeSphere() : KvGeSurface(new KvGeSphereImpl) {}

KvGeSphere::KvGeSphere(const KvGeSphere& other) : KvGeSurface(new KvGeSphereImpl(other.sphere())) {}

KvGeSphere::KvGeSphere(double radius, const KvGePoint3d& center, const KvGeVector3d& northAxis,
                       const KvGeVector3d& refAxis, double startAngleU, double endAngleU,
                       double startAngleV, double endAngleV)
    : KvGeSurface(new KvGeSphereImpl(radius, center, northAxis, refAxis, startAngleU, endAngleU,
                                     startAngleV, endAngleV)) {}

KvGeSphere& KvGeSphere::operator=(const KvGeSphere& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeSphereImpl& KvGeSphere::sphere() const { return implAs<KvGeSphereImpl>(*this, kSphere); }

double KvGeSphere::radius() const { return sphere().radius(); }
KvGePoint3d KvGeSphere::center() const { return sphere().center(); }
void KvGeSphere::getAnglesInU(double& start, double& end) const {
  sphere().getAnglesInU(start, end);
}
void KvGeSphere::getAnglesInV(double& start, double& end) const {
  sphere().getAnglesInV(start, end);
}
KvGeVector3d KvGeSphere::northAxis() const { return sphere().northAxis(); }
KvGeVector3d KvGeSphere::refAxis() const { return sphere().refAxis(); }
KvGePoint3d KvGeSphere::northPole() const { return sphere().northPole(); }
KvGePoint3d KvGeSphere::southPole() const { return sphere().southPole(); }
bool KvGeSphere::hasOuterNormal() const { return sphere().hasOuterNormal(); }
bool KvGeSphere::hasReversedV() const { return sphere().hasReversedV(); }
bool KvGeSphere::isClosed(const KvGeTolerance& tol) const { return sphere().isClosed(tol); }

KvGeSphere& KvGeSphere::redefine(double radius, const KvGePoint3d& center,
                                 const KvGeVector3d& northAxis, const KvGeVector3d& refAxis,
                                 double startAngleU, double endAngleU, double startAngleV,
                                 double endAngleV) {
  sphere().set(radius, center, northAxis, refAxis, startAngleU, endAngleU, startAngleV, endAngleV);
  return *this;
}

KvGeSphere& KvGeSphere::setRadiusCenter(double radius, const KvGePoint3d& center) {
  sphere().setRadius(radius).setCenter(center);
  return *this;
}
KvGeSphere& KvGeSphere::setRadius(double radius) {
  sphere().setRadius(radius);
  return *this;
}
KvGeSphere& KvGeSphere::setAnglesInU(double start, double end) {
  sphere().setAnglesInU(start, end);
  return *this;
}
KvGeSphere& KvGeSphere::setAnglesInV(double start, double end) {
  sphere().setAnglesInV(start, end);
  return *this;
}
KvGeSphere& KvGeSphere::setReverseV(bool reverse) {
  sphere().setReverseV(reverse);
  return *this;
}

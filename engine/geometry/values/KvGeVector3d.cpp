#include "KvGeVector3d.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "KvGeMatrix3d.h"
#include "KvGePlane.h"

namespace {
KvGePerpendicularFunc gPerpendicular = &kvgeDefaultPerpendicular;

// Status-reporting unit-direction comparison shared by the parallel and same-direction tests.
bool compareDirections(const KvGeVector3d& v, const KvGeVector3d& w, const KvGeTolerance& tol,
                       KvGe::ErrorCondition& status, bool eitherSense) {
  const double l1 = v.length(), l2 = w.length();
  if (l1 <= tol.equalVector) {
    status = KvGe::k0This;
    return l2 <= tol.equalVector;
  }
  if (l2 <= tol.equalVector) {
    status = KvGe::k0Arg1;
    return false;
  }
  status = KvGe::kOk;
  const KvGeVector3d u1 = v * (1.0 / l1), u2 = w * (1.0 / l2);
  if (u1.equalsComponentwise(u2, tol.equalVector)) return true;
  return eitherSense && u1.equalsComponentwise(-u2, tol.equalVector);
}
}  // namespace

KvGeVector3d& KvGeVector3d::normalizeChecked(const KvGeTolerance& tol,
                                             KvGe::ErrorCondition& status) {
  const double len = length();
  if (len > tol.equalVector) {
    scaleBy(1.0 / len);
    status = KvGe::kOk;
  } else {
    status = KvGe::k0This;
  }
  return *this;
}

double KvGeVector3d::normalizeGetLength(double t) {
  const double len = length();
  if (!(len > t)) return 0.0;
  scaleBy(1.0 / len);
  return len;
}

KvGeVector3d& KvGeVector3d::makeUnit(const KvGeTolerance& tol) {
  KvGe::ErrorCondition status;
  normalizeChecked(tol, status);
  if (status != KvGe::kOk) kvgeErrorHandler(eInvalidInput);
  return *this;
}

KvGeVector3d KvGeVector3d::unitCopy(const KvGeTolerance& tol) const {
  return KvGeVector3d(*this).makeUnit(tol);
}

KvGeVector3d& KvGeVector3d::setLength(double len) {
  normalizeGetLength(1e-300);
  return scaleBy(len);
}

bool KvGeVector3d::parallelWithin(const KvGeVector3d& w, const KvGeTolerance& tol,
                                  KvGe::ErrorCondition& status) const {
  return compareDirections(*this, w, tol, status, true);
}

bool KvGeVector3d::sameDirectionWithin(const KvGeVector3d& w, const KvGeTolerance& tol,
                                       KvGe::ErrorCondition& status) const {
  return compareDirections(*this, w, tol, status, false);
}

bool KvGeVector3d::perpendicularWithin(const KvGeVector3d& w, const KvGeTolerance& tol,
                                       KvGe::ErrorCondition& status) const {
  KvGeVector3d u1 = *this, u2 = w;
  u1.normalizeChecked(tol, status);
  if (status != KvGe::kOk) return true;
  u2.normalizeChecked(tol, status);
  if (status != KvGe::kOk) {
    status = KvGe::k0Arg1;
    return true;
  }
  return std::fabs(u1.dotProduct(u2)) <= tol.equalVector;
}

double KvGeVector3d::angleBetween(const KvGeVector3d& w) const {
  KvGeVector3d u1 = *this, u2 = w;
  const double l1 = u1.normalizeGetLength(1e-300);
  const double l2 = u2.normalizeGetLength(1e-300);
  if (kvgeWithinTol(l1, 1e-10) || kvgeWithinTol(l2, 1e-10)) return 0.0;
  return std::atan2(u1.cross(u2).length(), u1.dotProduct(u2));
}

double KvGeVector3d::angleAroundReference(const KvGeVector3d& w, const KvGeVector3d& ref) const {
  const double a = angleBetween(w);
  return cross(w).dotProduct(ref) < -1e-10 ? 2.0 * std::numbers::pi - a : a;
}

KvGeVector3d& KvGeVector3d::turnBy(double angle, const KvGeVector3d& axis) {
  if (std::fabs(angle) < std::numeric_limits<double>::epsilon()) return *this;
  if (!(std::fabs(angle) <= 1e10)) {
    kvgeErrorHandler(eInvalidInput);
    return *this;
  }
  const KvGeVector3d k = axis.unitCopy();
  const double c = std::cos(angle), s = std::sin(angle);
  *this = times(c) + k.cross(*this).times(s) + k.times((1.0 - c) * k.dotProduct(*this));
  return *this;
}

KvGeVector3d KvGeVector3d::perpendicularPart(const KvGeVector3d& normal) const {
  const KvGeVector3d n = normal.unitCopy();
  return *this - n.times(dotProduct(n));
}

KvGeVector3d KvGeVector3d::projectOnPlane(const KvGeVector3d& normal,
                                          const KvGeVector3d& direction) const {
  KvGe::ErrorCondition status;
  if (direction.perpendicularWithin(normal, kvgeDefaultTolerance, status)) {
    kvgeErrorHandler(eInvalidAxis);
    return KvGeVector3d();
  }
  return *this - direction.times(dotProduct(normal) / direction.dotProduct(normal));
}

KvGeVector3d KvGeVector3d::anyPerpendicular() const {
  KvGeVector3d result;
  gPerpendicular(*this, result);
  return result;
}

KvGeVector2d KvGeVector3d::convertTo2d(const KvGePlanarEnt& plane) const {
  KvGePoint3d origin;
  KvGeVector3d uAxis, vAxis;
  plane.getOriginAndAxes(origin, uAxis, vAxis);
  return {dotProduct(uAxis), dotProduct(vAxis)};
}

int KvGeVector3d::largestElement() const {
  const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  if (ax > ay && ax > az) return 0;
  if (ay >= ax && ay > az) return 1;
  return 2;
}

void kvgeDefaultPerpendicular(const KvGeVector3d& v, KvGeVector3d& result) {
  constexpr double kArbitraryAxisLimit = 1.0 / 64.0;
  const KvGeVector3d u = v.unitCopy();
  if (std::fabs(u.x) < kArbitraryAxisLimit && std::fabs(u.y) < kArbitraryAxisLimit) {
    result = KvGeVector3d(u.z, 0.0, -u.x);
  } else {
    result = KvGeVector3d(-u.y, u.x, 0.0);
  }
  result.makeUnit();
}

KvGePerpendicularFunc kvgeSetPerpendicularFunction(KvGePerpendicularFunc f) {
  return std::exchange(gPerpendicular, f ? f : &kvgeDefaultPerpendicular);
}

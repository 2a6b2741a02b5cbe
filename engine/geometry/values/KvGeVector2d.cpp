#include "KvGeVector2d.h"

#include <cmath>
#include <numbers>

#include "KvGeMatrix2d.h"

double KvGeVector2d::polarAngle() const {
  const double a = std::atan2(y, x);
  return a < 0.0 ? a + 2.0 * std::numbers::pi : a;
}

KvGeVector2d& KvGeVector2d::turnBy(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  *this = {c * x - s * y, c * y + s * x};
  return *this;
}

KvGeVector2d& KvGeVector2d::normalizeChecked(double t, KvGe::ErrorCondition& status) {
  const double len = length();
  if (len > t) {
    *this *= 1.0 / len;
    status = KvGe::kOk;
  } else {
    status = KvGe::k0This;
  }
  return *this;
}

double KvGeVector2d::normalizeReturnLength(double t) {
  const double len = length();
  if (!(len > t)) return 0.0;
  *this *= 1.0 / len;
  return len;
}

KvGeVector2d& KvGeVector2d::normalize(double t) {
  KvGe::ErrorCondition status;
  KvGeVector2d unit = *this;
  unit.normalizeChecked(t, status);
  if (status != KvGe::kOk) {
    kvgeErrorHandler(eInvalidInput);
    return *this;
  }
  return *this = unit;
}

KvGeVector2d KvGeVector2d::unitCopy(double t) const { return KvGeVector2d(*this).normalize(t); }

bool KvGeVector2d::dotWithin(const KvGeVector2d& w, const KvGeTolerance& tol) const {
  return std::fabs(dotProduct(w)) <= tol.equalVector;
}

double KvGeVector2d::angleBetween(const KvGeVector2d& w) const {
  KvGeVector2d u1 = *this, u2 = w;
  const double l1 = u1.normalizeReturnLength(1e-300);
  const double l2 = u2.normalizeReturnLength(1e-300);
  if (kvgeWithinTol(l1, 1e-10) || kvgeWithinTol(l2, 1e-10)) return 0.0;
  return std::atan2(std::fabs(u1.crossProduct(u2)), u1.dotProduct(u2));
}

bool KvGeVector2d::sameDirectionWithin(const KvGeVector2d& w, double t) const {
  return (unitCopy() - w.unitCopy()).length() <= t;
}

bool KvGeVector2d::parallelWithin(const KvGeVector2d& w, double t) const {
  if (isZeroLength(t) && w.isZeroLength(t)) return true;
  const KvGeVector2d u1 = unitCopy(), u2 = w.unitCopy();
  return (u1 - u2).length() <= t || (u1 + u2).length() <= t;
}

bool KvGeVector2d::parallelWithinStatus(const KvGeVector2d& w, const KvGeTolerance& tol,
                                        KvGe::ErrorCondition& status) const {
  if (isZeroLength(tol.equalVector)) {
    status = KvGe::k0This;
    return false;
  }
  if (w.isZeroLength(tol.equalVector)) {
    status = KvGe::k0Arg1;
    return false;
  }
  status = KvGe::kOk;
  return parallelWithin(w, tol.equalVector);
}

KvGeVector2d& KvGeVector2d::applyMatrix(const KvGeMatrix2d& m) {
  return *this = KvGeMatrix2d::transformVector(m, *this);
}

KvGeVector2d& KvGeVector2d::assignProduct(const KvGeMatrix2d& m, const KvGeVector2d& w) {
  return *this = KvGeMatrix2d::transformVector(m, w);
}

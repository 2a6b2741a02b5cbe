#include "KvGeDirectionCone.h"

#include <algorithm>
#include <cmath>

namespace {

// sin(t/2) and cos(t/2) of the angle t with cosine c and sine s; the smaller of the two comes
// from the larger without a square root of a difference near zero.
void halfAngle(double c, double s, double& sineHalf, double& cosineHalf) {
  static const double kRootHalf = std::sqrt(0.5);
  if (std::fabs(c) < kRootHalf) {
    cosineHalf = std::sqrt((1.0 + c) / 2.0);
    sineHalf = std::sqrt((1.0 - c) / 2.0);
  } else if (c > 0.0) {
    cosineHalf = std::sqrt((1.0 + c) / 2.0);
    sineHalf = s / (2.0 * cosineHalf);
  } else {
    sineHalf = std::sqrt((1.0 - c) / 2.0);
    cosineHalf = s / (2.0 * sineHalf);
  }
}

// The projection of the second axis on the first, per unit of the second's length; 1 for a
// vector too short to have a direction.
double cosineTo(const KvGeVector3d& axis, const KvGeVector3d& v, double tol) {
  const double length = v.length();
  return length < tol ? 1.0 : axis.dotProduct(v) / length;
}

}  // namespace

void KvGeDirectionCone::setUnbounded() {
  axis = {};
  sine = 0.0;
  cosine = -1.0;
}

void KvGeDirectionCone::clear() {
  axis = {};
  sine = cosine = 0.0;
}

void KvGeDirectionCone::withAngle(const KvGeDirectionCone& cone, double sineIn, double cosineIn) {
  axis = cone.axis;
  sine = sineIn;
  cosine = cosineIn;
}

void KvGeDirectionCone::setFromVector(const KvGeVector3d& v, double tol) {
  const double length = v.length();
  if (!(length >= tol) || !std::isfinite(length)) {
    clear();
    return;
  }
  axis = v * (1.0 / length);
  sine = 0.0;
  cosine = 1.0;
}

void KvGeDirectionCone::extendBy(const KvGeVector3d& v, double tol) {
  if (isUnbounded()) return;
  const double lengthSquared = v.lengthSqrd();
  // NaN counts as no direction at all: the cone gives up rather than turn its axis to NaN.
  if (!(lengthSquared > tol * tol) || !std::isfinite(lengthSquared)) {
    setUnbounded();
    return;
  }
  const KvGeVector3d u = v * (1.0 / std::sqrt(lengthSquared));
  const double c = axis.dotProduct(u), s = axis.cross(u).length();
  if (s * cosine + c * sine < 0.0) {
    setUnbounded();
    return;
  }
  if (s * cosine - c * sine < 0.0) return;
  if (s < 2.0 * tol) {
    if (c > 0.0) {
      sine = s;
      cosine = c;
    } else {
      setUnbounded();
    }
    return;
  }
  // cos and sin of theta + H and of theta - H.
  const double cosSum = c * cosine - s * sine, sinSum = s * cosine + c * sine;
  const double cosDiff = c * cosine + s * sine, sinDiff = s * cosine - c * sine;
  double newSine, newCosine, turnSine, turnCosine;
  halfAngle(cosSum, sinSum, newSine, newCosine);
  halfAngle(cosDiff, sinDiff, turnSine, turnCosine);
  KvGeVector3d turned = axis * newSine + u * turnSine;
  const double turnedSquared = turned.lengthSqrd();
  if (!(turnedSquared > tol * tol)) {
    setUnbounded();
    return;
  }
  axis = turned * (1.0 / std::sqrt(turnedSquared));
  sine = newSine;
  cosine = newCosine;
}

namespace {

// Legs no longer than the tolerance carry no direction and are passed over, where extending by
// them would make the cone unbounded: a net with a repeated control point (a pole's collapsed
// row) then keeps the cone its real legs give, and the pieces it bounds can still be rejected.
// NaN legs are not passed over but make the cone unbounded.
bool isShortLeg(const KvGeVector3d& leg, double tol) { return leg.lengthSqrd() <= tol * tol; }

}  // namespace

void KvGeDirectionCone::setFromPolyline(const KvGePoint3d* points, int32_t n, double tol) {
  clear();
  if (n <= 1) return;
  // A first leg without a direction leaves the cone cleared: there is no axis to widen.
  setFromVector(points[1] - points[0], tol);
  if (!isNarrow()) return;
  for (int32_t i = 2; i < n && !isUnbounded(); ++i) {
    const KvGeVector3d leg = points[i] - points[i - 1];
    if (!isShortLeg(leg, tol)) extendBy(leg, tol);
  }
}

void KvGeDirectionCone::setFromGridDirection(const KvGePoint3d* points, int32_t rows,
                                             int32_t columns, int32_t direction, double tol) {
  clear();
  const int32_t along = direction == 0 ? rows : columns, across = direction == 0 ? columns : rows;
  if (along < 2 || across < 1) return;
  const auto at = [&](int32_t r, int32_t c) { return points[int64_t(r) * columns + c]; };
  setFromVector(direction == 0 ? at(1, 0) - at(0, 0) : at(0, 1) - at(0, 0), tol);
  if (!isNarrow()) return;
  for (int32_t r = direction == 0 ? 1 : 0; r < rows; ++r) {
    for (int32_t c = direction == 0 ? 0 : 1; c < columns; ++c) {
      if (isUnbounded()) return;
      const KvGeVector3d leg = direction == 0 ? at(r, c) - at(r - 1, c) : at(r, c) - at(r, c - 1);
      if (!isShortLeg(leg, tol)) extendBy(leg, tol);
    }
  }
}

bool KvGeDirectionCone::containsDirection(const KvGeVector3d& v, double tol) const {
  if (isUnbounded()) return true;
  return cosine - tol <= cosineTo(axis, v, tol);
}

bool KvGeDirectionCone::containsPerpendicularTo(const KvGeVector3d& v, double tol) const {
  if (!isNarrow()) return true;
  return std::fabs(cosineTo(axis, v, tol)) <= sine + tol;
}

bool KvGeDirectionCone::mayBePerpendicularTo(const KvGeDirectionCone& other, double tol) const {
  if (isUnbounded() || other.isUnbounded()) return true;
  const double sinSum = sine * other.cosine + cosine * other.sine;
  if (sinSum < 0.0) return true;
  return std::fabs(cosineTo(axis, other.axis, tol)) <= sinSum + tol;
}

bool KvGeDirectionCone::overlaps(const KvGeDirectionCone& other, double tol) const {
  if (isUnbounded() || other.isUnbounded()) return true;
  const double sinSum = sine * other.cosine + cosine * other.sine;
  if (sinSum < 0.0) return true;
  const double cosSum = cosine * other.cosine - sine * other.sine;
  return cosineTo(axis, other.axis, tol) >= cosSum - tol;
}

bool KvGeDirectionCone::overlapsAsLines(const KvGeDirectionCone& other, double tol) const {
  if (!isNarrow() || !other.isNarrow() || overlaps(other, tol)) return true;
  KvGeDirectionCone reversed = *this;
  reversed.axis = -axis;
  return reversed.overlaps(other, tol);
}

KvGeDirectionCone KvGeDirectionCone::normalCone(const KvGeDirectionCone& other, double tol) const {
  KvGeDirectionCone result;
  if (isNarrow() && other.isNarrow() && !overlapsAsLines(other, tol)) {
    const KvGeVector3d n = axis.cross(other.axis);
    const double length = n.length();
    if (length > tol) {
      const double s1 = sine, s2 = other.sine;
      const double spread = 2.0 * s1 * s2 * std::fabs(axis.dotProduct(other.axis)) + s1 * s1 +
                            s2 * s2;
      result.axis = n * (1.0 / length);
      result.sine = std::min(1.0, std::sqrt(std::max(0.0, spread)) / length);
      result.cosine = std::sqrt(1.0 - result.sine * result.sine);
      return result;
    }
  }
  result.setUnbounded();
  return result;
}

#include "KvGeParamInterval.h"

#include <algorithm>
#include <cmath>
#include <limits>

KvGeParamInterval& KvGeParamInterval::set(bool boundedBelowFlag, double bound) {
  upperBound = bound;
  boundedBelow = boundedBelowFlag;
  boundedAbove = !boundedBelowFlag;
  if (boundedBelowFlag) lowerBound = bound;
  return *this;
}

double KvGeParamInterval::boundValue() const {
  if (boundedAbove) return upperBound;
  if (boundedBelow) return lowerBound;
  return 0.0;
}

bool KvGeParamInterval::equals(const KvGeParamInterval& other) const {
  return boundedAbove == other.boundedAbove && boundedBelow == other.boundedBelow &&
         std::fabs(lowerBound - other.lowerBound) <= 1e-10 &&
         std::fabs(upperBound - other.upperBound) <= 1e-10;
}

bool KvGeParamInterval::isEqualAtUpper(const KvGeParamInterval& other) const {
  if (!boundedAbove && !other.boundedAbove) return true;
  if (!boundedAbove || !other.boundedAbove) return false;
  return std::fabs(upperBound - other.upperBound) <= std::max(tolerance, other.tolerance);
}

bool KvGeParamInterval::isEqualAtUpper(double value) const {
  return boundedAbove && std::fabs(upperBound - value) <= tolerance;
}

bool KvGeParamInterval::isEqualAtLower(const KvGeParamInterval& other) const {
  if (!boundedBelow && !other.boundedBelow) return true;
  if (!boundedBelow || !other.boundedBelow) return false;
  return std::fabs(lowerBound - other.lowerBound) <= std::max(tolerance, other.tolerance);
}

bool KvGeParamInterval::isEqualAtLower(double value) const {
  return boundedBelow && std::fabs(lowerBound - value) <= tolerance;
}

bool KvGeParamInterval::isSingleton() const {
  return boundedAbove && boundedBelow && std::fabs(upperBound - lowerBound) <= tolerance;
}

bool KvGeParamInterval::contains(const KvGeParamInterval& other) const {
  const double t = std::max(tolerance, other.tolerance);
  if (boundedAbove && boundedBelow) {
    return other.boundedAbove && other.boundedBelow && contains(other.lowerBound) &&
           contains(other.upperBound);
  }
  if (boundedAbove) return other.boundedAbove && other.upperBound < upperBound + t;
  if (boundedBelow) return other.boundedBelow && other.lowerBound > lowerBound - t;
  return true;
}

bool KvGeParamInterval::clipTo(const KvGeParamInterval& other, KvGeParamInterval& result) const {
  if (boundedAbove && other.boundedBelow && other.lowerBound > upperBound) return false;
  if (boundedBelow && other.boundedAbove && lowerBound > other.upperBound) return false;
  const double tol = result.tolerance;
  result = KvGeParamInterval();
  result.tolerance = tol;
  if (boundedAbove || other.boundedAbove) {
    result.boundedAbove = true;
    result.upperBound = (boundedAbove && other.boundedAbove)
                            ? std::min(upperBound, other.upperBound)
                            : (boundedAbove ? upperBound : other.upperBound);
  }
  if (boundedBelow || other.boundedBelow) {
    result.boundedBelow = true;
    result.lowerBound = (boundedBelow && other.boundedBelow)
                            ? std::max(lowerBound, other.lowerBound)
                            : (boundedBelow ? lowerBound : other.lowerBound);
  }
  return true;
}

bool KvGeParamInterval::overlapWith(const KvGeParamInterval& other,
                                    KvGeParamInterval& result) const {
  if (!boundedBelow && !other.boundedBelow) return false;
  if (!boundedAbove && !other.boundedAbove) return false;
  const double lower = (boundedBelow && other.boundedBelow)
                           ? std::max(lowerBound, other.lowerBound)
                           : (boundedBelow ? lowerBound : other.lowerBound);
  const double upper = (boundedAbove && other.boundedAbove)
                           ? std::min(upperBound, other.upperBound)
                           : (boundedAbove ? upperBound : other.upperBound);
  if (lower > upper) return false;
  result.set(lower, upper);
  return true;
}

void KvGeParamInterval::hullWith(const KvGeParamInterval& other, KvGeParamInterval& result) const {
  const double tol = result.tolerance;
  result = KvGeParamInterval();
  result.tolerance = tol;
  if (boundedAbove && other.boundedAbove) {
    result.boundedAbove = true;
    result.upperBound = std::max(upperBound, other.upperBound);
  }
  if (boundedBelow && other.boundedBelow) {
    result.boundedBelow = true;
    result.lowerBound = std::min(lowerBound, other.lowerBound);
  }
}

int32_t KvGeParamInterval::subtract(const KvGeParamInterval& other, KvGeParamInterval& first,
                                    KvGeParamInterval& second) const {
  // Unbounded sides compare as infinities, so half-bounded intervals are cut the same way; an
  // other interval that misses this one leaves it whole.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double lo = boundedBelow ? lowerBound : -kInf, hi = boundedAbove ? upperBound : kInf;
  const double otherLo = other.boundedBelow ? other.lowerBound : -kInf;
  const double otherHi = other.boundedAbove ? other.upperBound : kInf;
  KvGeParamInterval* const out[2] = {&first, &second};
  int32_t pieces = 0;
  auto emit = [&](bool hasLower, double lower, bool hasUpper, double upper) {
    KvGeParamInterval& piece = *out[pieces++];
    piece.boundedBelow = hasLower;
    piece.lowerBound = hasLower ? lower : 0.0;
    piece.boundedAbove = hasUpper;
    piece.upperBound = hasUpper ? upper : 0.0;
  };
  if (otherLo > hi || otherHi < lo) {
    emit(boundedBelow, lo, boundedAbove, hi);
    return pieces;
  }
  const double t = tolerance;
  if (lo < otherLo && !(std::fabs(otherLo - lo) <= t)) emit(boundedBelow, lo, true, otherLo);
  if (otherHi < hi && !(std::fabs(hi - otherHi) <= t)) emit(true, otherHi, boundedAbove, hi);
  return pieces;
}

KvGeParamInterval& KvGeParamInterval::fillUnbounded(KvGeParamInterval& interval,
                                                    const KvGeParamInterval& source,
                                                    double defaultLower, double defaultUpper) {
  if (!interval.boundedBelow)
    interval.lowerBound = source.boundedBelow ? source.lowerBound : defaultLower;
  if (!interval.boundedAbove)
    interval.upperBound = source.boundedAbove ? source.upperBound : defaultUpper;
  interval.boundedBelow = interval.boundedAbove = true;
  return interval;
}

void KvGeParamInterval::clampInto(KvGeParamInterval& out, const KvGeParamInterval& interval,
                                  const KvGeParamInterval& limit) {
  if (!interval.isBounded()) {
    out = limit;
    return;
  }
  const auto clamp = [&](double value) {
    if (limit.boundedBelow && value < limit.lowerBound) value = limit.lowerBound;
    if (limit.boundedAbove && value > limit.upperBound) value = limit.upperBound;
    return value;
  };
  out = KvGeParamInterval(clamp(interval.lowerBound), clamp(interval.upperBound), 1e-12);
}

void KvGeParamInterval::ensureMinLength(KvGeParamInterval& out, const KvGeParamInterval& interval,
                                        const KvGeParamInterval& limit, double length) {
  if (!interval.isBounded() || !(interval.upperBound - interval.lowerBound < length)) {
    out = interval;
    return;
  }
  const double lower = interval.lowerBound - length / 2.0;
  const double upper = interval.upperBound + length / 2.0;
  if (limit.boundedBelow && lower < limit.lowerBound) {
    const double top = limit.lowerBound + length;
    out = KvGeParamInterval(limit.lowerBound,
                            limit.boundedAbove ? std::min(top, limit.upperBound) : top, 1e-12);
  } else if (limit.boundedAbove && upper > limit.upperBound) {
    const double bottom = limit.upperBound - length;
    out = KvGeParamInterval(limit.boundedBelow ? std::max(bottom, limit.lowerBound) : bottom,
                            limit.upperBound, 1e-12);
  } else {
    out = KvGeParamInterval(lower, upper, 1e-12);
  }
}

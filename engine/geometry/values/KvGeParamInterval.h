#ifndef KV_GE_PARAM_INTERVAL_H
#define KV_GE_PARAM_INTERVAL_H

#include <cstdint>

// A parameter range of a curve, or the u or v range of a surface: unbounded on either side or
// both, with its own comparison tolerance. A plain value.
class KvGeParamInterval {
 public:
  double tolerance = 1e-12;
  double upperBound = 0.0;  // meaningful only when boundedAbove
  double lowerBound = 0.0;  // meaningful only when boundedBelow
  bool boundedAbove = false;
  bool boundedBelow = false;

  // Unbounded on both sides.
  constexpr KvGeParamInterval() = default;
  constexpr KvGeParamInterval(double lower, double upper, double tol = 1e-12)
      : tolerance(tol),
        upperBound(upper),
        lowerBound(lower),
        boundedAbove(true),
        boundedBelow(true) {}
  // Bounded on one side only: below at bound when boundedBelowFlag, else above at bound. The
  // upper bound field receives the bound in both cases.
  KvGeParamInterval(bool boundedBelowFlag, double bound, double tol = 1e-12) : tolerance(tol) {
    set(boundedBelowFlag, bound);
  }

  KvGeParamInterval& set(bool boundedBelowFlag, double bound);
  KvGeParamInterval& set(double lower, double upper) {
    lowerBound = lower;
    upperBound = upper;
    boundedAbove = boundedBelow = true;
    return *this;
  }

  double boundValue() const;
  // Both flags equal and both stored bounds within 1e-10, whatever the flags and tolerance.
  bool equals(const KvGeParamInterval& other) const;
  bool notEquals(const KvGeParamInterval& other) const { return !equals(other); }
  bool isEqualAtUpper(const KvGeParamInterval& other) const;
  bool isEqualAtUpper(double value) const;
  bool isEqualAtLower(const KvGeParamInterval& other) const;
  bool isEqualAtLower(double value) const;
  bool isSingleton() const;
  bool isUnbounded() const { return !boundedAbove || !boundedBelow; }
  bool isBounded() const { return boundedAbove && boundedBelow; }
  // Where a range travels as two plain numbers, a missing side is written as this value (negated
  // below), and a side at or beyond it reads as unbounded.
  static constexpr double kUnboundedParam = 1e99;
  bool contains(double value) const {
    return (!boundedBelow || value >= lowerBound - tolerance) &&
           (!boundedAbove || value <= upperBound + tolerance);
  }
  bool contains(const KvGeParamInterval& other) const;
  // False when the two do not meet; else the common part (result's tolerance kept).
  bool clipTo(const KvGeParamInterval& other, KvGeParamInterval& result) const;
  // False unless both sides are bounded by one of the two and the bounds do not cross.
  bool overlapWith(const KvGeParamInterval& other, KvGeParamInterval& result) const;
  void hullWith(const KvGeParamInterval& other, KvGeParamInterval& result) const;
  // The pieces of this interval outside other (0 to 2), compared at this tolerance; an other
  // interval that misses this one leaves it whole (one piece). Tolerances of the pieces are kept.
  int32_t subtract(const KvGeParamInterval& other, KvGeParamInterval& first,
                   KvGeParamInterval& second) const;

  // Each unbounded end takes the source's bound when the source is bounded there, else the
  // default; both ends come out bounded.
  static KvGeParamInterval& fillUnbounded(KvGeParamInterval& interval,
                                          const KvGeParamInterval& source, double defaultLower,
                                          double defaultUpper);
  // A bounded interval with both bounds clamped into the limit's bounded ends; any other
  // interval gives a copy of the limit.
  static void clampInto(KvGeParamInterval& out, const KvGeParamInterval& interval,
                        const KvGeParamInterval& limit);
  // A bounded interval shorter than length is widened by length / 2 at each end, then pushed
  // back inside the limit's bounded ends; any other interval is copied unchanged.
  static void ensureMinLength(KvGeParamInterval& out, const KvGeParamInterval& interval,
                              const KvGeParamInterval& limit, double length);
};

// The {lower, upper} pair of the intersection code.
struct KvGeRange {
  double lowerBound = 0.0;
  double upperBound = 0.0;
};

inline bool kvgeIsSaneRange(const KvGeRange& range) {
  return range.lowerBound >= -1e99 && range.upperBound <= 1e99;
}

#endif  // KV_GE_PARAM_INTERVAL_H

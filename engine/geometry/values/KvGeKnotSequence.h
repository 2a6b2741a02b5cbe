#ifndef KV_GE_KNOT_SEQUENCE_H
#define KV_GE_KNOT_SEQUENCE_H

#include <cstdint>

#include "KvArray.h"

// The knot vector of a spline: parameter values and the tolerance within which two of them
// count as one knot. A plain value; copies share the array buffer until one of them writes.
// The inserting operations keep the knots non-decreasing; append and setKnotAt store as given.
class KvGeKnotSequence {
 public:
  KvGeKnotSequence() = default;
  explicit KvGeKnotSequence(double tolerance) : tolerance_(tolerance) {}
  // Empty, with room for physicalLength knots; a non-zero growLength is kept for later growth.
  KvGeKnotSequence(int32_t physicalLength, int32_t growLength, double tolerance);
  KvGeKnotSequence(int32_t count, const double* values, double tolerance);
  KvGeKnotSequence(const double* values, int32_t count, double tolerance);
  KvGeKnotSequence(const KvArray<double>& values, double tolerance)
      : values_(values), tolerance_(tolerance) {}

  int32_t length() const { return values_.length(); }
  int32_t physicalLength() const { return values_.physicalLength(); }
  bool isEmpty() const { return values_.isEmpty(); }
  // Same length and every knot exactly equal; the tolerances take no part.
  bool isEqualTo(const KvGeKnotSequence& other) const;
  double operator[](int32_t i) const { return values_[i]; }
  // KvError eInvalidIndex outside [0, length).
  double knotAt(int32_t i) const;
  KvGeKnotSequence& setKnotAt(int32_t i, double value);
  // KvError eInvalidIndex on an empty sequence.
  double firstKnot() const;
  double lastKnot() const;
  // 0 for an empty sequence (callers that may meet one use these rather than firstKnot).
  double startParam() const { return isEmpty() ? 0.0 : values_[0]; }
  double endParam() const { return isEmpty() ? 0.0 : values_.last(); }

  double tolerance() const { return tolerance_; }
  void setTolerance(double tolerance) { tolerance_ = tolerance; }

  const KvArray<double>& asArray() const { return values_; }
  KvArray<double>& values() { return values_; }
  // The new length.
  int32_t append(double value);
  void clear() { values_.clear(); }

  // The index hi of the knot span of value: knot[hi - 1] < value - tol <= knot[hi] for a sorted
  // sequence with the first knot never compared; 0 for an empty sequence, 1 for a single knot.
  int32_t upperIndex(double value, double tol) const;
  // Whether value lies within the tolerance of the knot just below or just above it.
  bool isAtKnot(double value) const;
  // How many consecutive knots around index i lie within the tolerance of knot i; 0 for an
  // index outside the sequence.
  int32_t multiplicityAt(int32_t i) const;
  // How many consecutive knots lie within the tolerance of value; 0 outside [first, last].
  // KvError eInvalidIndex on an empty sequence.
  int32_t multiplicityOf(double value) const;
  // The distinct values in order and how many knots each stands for; both outputs have the same
  // length and the multiplicities add up to length().
  void getDistinctKnots(KvArray<double>& knots, KvArray<int32_t>* multiplicities = nullptr) const;
  // Whether value lies within the tolerance of a knot.
  bool contains(double value) const;

  // Inserts value before the first knot not below it.
  KvGeKnotSequence& insert(double value);
  // count copies of value at index (index == length appends); KvError eInvalidIndex beyond it.
  KvGeKnotSequence& insertAt(int32_t index, double value, int32_t count = 1);
  // An index outside the sequence is ignored.
  KvGeKnotSequence& removeAt(int32_t index);
  KvGeKnotSequence& resize(int32_t count);
  KvGeKnotSequence& setPhysicalLength(int32_t count);
  // The knots of the reversed parameterisation: order reversed and every knot negated.
  KvGeKnotSequence& reverse();
  // Maps the knots linearly onto [lower, upper]. Nothing changes unless upper > lower and the
  // sequence spans a non-empty range (all knots equal cannot be stretched).
  KvGeKnotSequence& setRange(double lower, double upper);

 private:
  KvArray<double> values_;
  double tolerance_ = 1e-9;
};

#endif  // KV_GE_KNOT_SEQUENCE_H

#pragma once

#include <cstdint>

#include "KvArray.h"

// The knot vector of a spline: non-decreasing parameter values and the tolerance within which
// two of them count as one knot. A plain value; copies share the array buffer until written.
class KvGeKnotSequence {
 public:
  KvGeKnotSequence() = default;
  explicit KvGeKnotSequence(double tolerance) : tolerance_(tolerance) {}
  KvGeKnotSequence(const KvArray<double>& values, double tolerance)
      : values_(values), tolerance_(tolerance) {}

  int32_t length() const { return values_.length(); }
  bool isEmpty() const { return values_.isEmpty(); }
  double operator[](int32_t i) const { return values_[i]; }
  // KvError eInvalidIndex outside [0, length).
  double knotAt(int32_t i) const;
  void setKnotAt(int32_t i, double value);
  double startParam() const { return isEmpty() ? 0.0 : values_[0]; }
  double endParam() const { return isEmpty() ? 0.0 : values_.last(); }

  double tolerance() const { return tolerance_; }
  void setTolerance(double tolerance) { tolerance_ = tolerance; }

  const KvArray<double>& asArray() const { return values_; }
  KvArray<double>& values() { return values_; }
  void append(double value) { values_.append(value); }
  void clear() { values_.clear(); }

  // The number of knots from index i on that lie within the tolerance of knot i (at least 1
  // for a valid index, 0 otherwise).
  int32_t multiplicityAt(int32_t i) const;
  // The distinct values in order, each the first of its run, and how often each occurs.
  void getDistinctKnots(KvArray<double>& knots, KvArray<int32_t>* multiplicities = nullptr) const;
  // Whether value lies within the tolerance of a knot.
  bool contains(double value) const;

 private:
  KvArray<double> values_;
  double tolerance_ = 1e-9;
};

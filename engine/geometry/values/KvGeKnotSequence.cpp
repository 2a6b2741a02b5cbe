#include "KvGeKnotSequence.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "KvRaise.h"

KvGeKnotSequence::KvGeKnotSequence(int32_t physicalLength, int32_t growLength, double tolerance)
    : tolerance_(tolerance) {
  if (physicalLength < 0) kvThrowError(eInvalidInput);
  values_ = growLength != 0 ? KvArray<double>::constructWithCapacity(physicalLength, growLength)
                            : KvArray<double>::constructWithCapacity(physicalLength);
}

KvGeKnotSequence::KvGeKnotSequence(int32_t count, const double* values, double tolerance)
    : KvGeKnotSequence(values, count, tolerance) {}

KvGeKnotSequence::KvGeKnotSequence(const double* values, int32_t count, double tolerance)
    : tolerance_(tolerance) {
  if (count < 0 || (count > 0 && values == nullptr)) kvThrowError(eInvalidInput);
  if (count > 0) values_.insertRange(0, values, values + count);
}

bool KvGeKnotSequence::isEqualTo(const KvGeKnotSequence& other) const {
  if (length() != other.length()) return false;
  for (int32_t i = 0; i < length(); ++i)
    if (values_[i] != other.values_[i]) return false;
  return true;
}

double KvGeKnotSequence::knotAt(int32_t i) const {
  if (i < 0 || i >= values_.length()) kvrxThrowInvalidIndex();
  return values_[i];
}

KvGeKnotSequence& KvGeKnotSequence::setKnotAt(int32_t i, double value) {
  if (i < 0 || i >= values_.length()) kvrxThrowInvalidIndex();
  values_.writableAt(i) = value;
  return *this;
}

double KvGeKnotSequence::firstKnot() const { return knotAt(0); }

double KvGeKnotSequence::lastKnot() const { return knotAt(length() - 1); }

int32_t KvGeKnotSequence::append(double value) {
  values_.append(value);
  return values_.length();
}

int32_t KvGeKnotSequence::upperIndex(double value, double tol) const {
  int32_t lo = 0;
  int32_t hi = length();
  while (lo < hi - 1) {
    const int32_t mid = (lo + hi) / 2;
    if (value <= tol + values_[mid])
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

bool KvGeKnotSequence::isAtKnot(double value) const {
  // The span search never looks at the first knot, so a value far below it lands in the first
  // span: both sides are measured as distances, not signed differences.
  const int32_t i = upperIndex(value, 0.0);
  if (i > 0 && std::fabs(value - values_[i - 1]) < tolerance_) return true;
  return i < length() && std::fabs(values_[i] - value) < tolerance_;
}

int32_t KvGeKnotSequence::multiplicityAt(int32_t i) const {
  if (i < 0 || i >= length()) return 0;
  const double k = values_[i];
  int32_t count = 1;
  for (int32_t j = i - 1; j >= 0 && std::fabs(values_[j] - k) <= tolerance_; --j)
    ++count;
  for (int32_t j = i + 1; j < length() && std::fabs(values_[j] - k) <= tolerance_; ++j)
    ++count;
  return count;
}

int32_t KvGeKnotSequence::multiplicityOf(double value) const {
  if (isEmpty()) kvrxThrowInvalidIndex();
  if (value < values_[0] || value > values_.last()) return 0;
  const int32_t i = upperIndex(value, tolerance_);
  int32_t count = 0;
  // With a single knot the span index lies past the end; the backward walk starts inside.
  for (int32_t j = std::min(i, length() - 1); j >= 0 && std::fabs(value - values_[j]) <= tolerance_;
       --j)
    ++count;
  for (int32_t j = i + 1; j < length() && std::fabs(value - values_[j]) <= tolerance_; ++j)
    ++count;
  return count;
}

void KvGeKnotSequence::getDistinctKnots(KvArray<double>& knots,
                                        KvArray<int32_t>* multiplicities) const {
  knots.clear();
  if (multiplicities) multiplicities->clear();
  if (isEmpty()) return;
  double kept = values_[0];
  knots.append(kept);
  int32_t run = 1;
  for (int32_t i = 1; i < length(); ++i) {
    if (std::fabs(values_[i] - kept) > tolerance_) {
      kept = values_[i];
      knots.append(kept);
      if (multiplicities) multiplicities->append(run);
      run = 1;
    } else {
      ++run;
    }
  }
  if (multiplicities) multiplicities->append(run);
}

bool KvGeKnotSequence::contains(double value) const {
  for (double k : values_)
    if (std::fabs(k - value) <= tolerance_) return true;
  return false;
}

KvGeKnotSequence& KvGeKnotSequence::insert(double value) {
  // The span search never places a value before the first knot; one below it goes in front.
  const int32_t at = isEmpty() || value < values_[0] ? 0 : upperIndex(value, 0.0);
  values_.insertAtIndex(at, value);
  return *this;
}

KvGeKnotSequence& KvGeKnotSequence::insertAt(int32_t index, double value, int32_t count) {
  if (index < 0 || index > length()) kvrxThrowInvalidIndex();
  if (count <= 0) return *this;
  KvArray<double> copies;
  copies.resize(count, value);
  values_.insertRange(index, copies.begin(), copies.end());
  return *this;
}

KvGeKnotSequence& KvGeKnotSequence::removeAt(int32_t index) {
  if (index >= 0 && index < length()) values_.removeAt(index);
  return *this;
}

KvGeKnotSequence& KvGeKnotSequence::resize(int32_t count) {
  if (count < 0) kvThrowError(eInvalidInput);
  values_.resize(count);
  return *this;
}

KvGeKnotSequence& KvGeKnotSequence::setPhysicalLength(int32_t count) {
  values_.setCapacity(count);
  return *this;
}

KvGeKnotSequence& KvGeKnotSequence::reverse() {
  const int32_t n = length();
  if (n == 0) return *this;
  double* k = values_.writableData();
  for (int32_t i = 0; i < n / 2; ++i)
    std::swap(k[i], k[n - 1 - i]);
  for (int32_t i = 0; i < n; ++i)
    k[i] = -k[i];
  return *this;
}

KvGeKnotSequence& KvGeKnotSequence::setRange(double lower, double upper) {
  if (!(upper > lower) || isEmpty()) return *this;
  const double first = values_[0];
  const double span = values_.last() - first;
  if (span == 0.0) return *this;
  const double factor = (upper - lower) / span;
  const double offset = lower - first * factor;
  double* k = values_.writableData();
  for (int32_t i = 0; i < length(); ++i)
    k[i] = factor * k[i] + offset;
  return *this;
}

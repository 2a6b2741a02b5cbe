#include "KvGeKnotSequence.h"

#include <cmath>

#include "KvRaise.h"

double KvGeKnotSequence::knotAt(int32_t i) const {
  if (i < 0 || i >= values_.length()) kvrxThrowInvalidIndex();
  return values_[i];
}

void KvGeKnotSequence::setKnotAt(int32_t i, double value) {
  if (i < 0 || i >= values_.length()) kvrxThrowInvalidIndex();
  values_.writableAt(i) = value;
}

int32_t KvGeKnotSequence::multiplicityAt(int32_t i) const {
  if (i < 0 || i >= values_.length()) return 0;
  int32_t count = 1;
  while (i + count < values_.length() && std::fabs(values_[i + count] - values_[i]) <= tolerance_)
    ++count;
  return count;
}

void KvGeKnotSequence::getDistinctKnots(KvArray<double>& knots,
                                        KvArray<int32_t>* multiplicities) const {
  knots.clear();
  if (multiplicities) multiplicities->clear();
  for (int32_t i = 0; i < values_.length();) {
    const int32_t m = multiplicityAt(i);
    knots.append(values_[i]);
    if (multiplicities) multiplicities->append(m);
    i += m;
  }
}

bool KvGeKnotSequence::contains(double value) const {
  for (double k : values_)
    if (std::fabs(k - value) <= tolerance_) return true;
  return false;
}

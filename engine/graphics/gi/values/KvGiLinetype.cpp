#include "KvGiLinetype.h"

#include <cmath>

#include "KvError.h"

namespace {
constexpr double kLengthTolerance = 1e-10;
}  // namespace

double KvGiLinetype::patternLength() {
  if (patternFlags_ & kPatternLengthValid) return patternLength_;
  double sum = 0.0;
  // Summed from the last element to the first so that every user gets the same rounding.
  for (int32_t i = elements_.length() - 1; i >= 0; --i)
    sum += std::fabs(elements_.checkedAt(i).length);
  patternLength_ = sum;
  patternFlags_ |= kPatternLengthValid;
  return sum;
}

void KvGiLinetype::setPatternLength(double length) {
  patternLength_ = length;
  if (std::fabs(length) > kLengthTolerance)
    patternFlags_ |= kPatternLengthValid;
  else
    patternFlags_ &= ~kPatternLengthValid;
}

const KvGiLinetypeElement& KvGiLinetype::elementAt(int32_t index) const {
  return elements_.checkedAt(index);
}

KvGiLinetypeElement& KvGiLinetype::writableElementAt(int32_t index) {
  return elements_.writableAt(index);
}

void KvGiLinetype::resetDashAt(int32_t index, double length) {
  KvGiLinetypeElement& dash = elements_.writableAt(index);
  dash = KvGiLinetypeElement();
  dash.length = length;
  patternFlags_ &= ~kPatternLengthValid;
}

KvGiLinetypeElement* append(KvArray<KvGiLinetypeElement>& elements,
                            const KvGiLinetypeElement& value) {
  // The value may live in the buffer that the append reallocates.
  const KvGiLinetypeElement copy = value;
  elements.pushBack(copy);
  return elements.writableData();
}

void insertAt(KvArray<KvGiLinetypeElement>& elements, uint32_t index,
              const KvGiLinetypeElement& value) {
  if (index > uint32_t(elements.length())) throw KvError(eInvalidIndex);
  const KvGiLinetypeElement copy = value;
  elements.insertAtIndex(int32_t(index), copy);
}

KvGiLinetypeElement* insert(KvArray<KvGiLinetypeElement>& elements,
                            const KvGiLinetypeElement* position, const KvGiLinetypeElement& value) {
  const uint32_t index =
      position && !elements.isEmpty() ? uint32_t(position - elements.data()) : 0u;
  insertAt(elements, index, value);
  return elements.writableData() + index;
}

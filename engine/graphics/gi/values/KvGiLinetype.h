// A plain dash pattern: a flag word, a cached pattern length and the elements in drawing order.
#ifndef KV_GI_LINETYPE_H
#define KV_GI_LINETYPE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeVector2d.h"
#include "KvGiDrawable.h"
#include "KvGiLinetypeElement.h"
#include "KvString.h"

// Copies share the element array until one of them writes (KvArray is copy-on-write).
class KvGiLinetype {
 public:
  using Dash = KvGiLinetypeElement;
  // The stored pattern length is valid; while clear the next query sums the elements.
  static constexpr uint32_t kPatternLengthValid = 0x4;

  // The stored length when valid, else the sum of the absolute element lengths, which is then
  // stored and marked valid. A stored length that differs from that sum stays in force.
  double patternLength();
  // Valid only when |length| > 1e-10: storing 0 asks for the sum of the elements.
  void setPatternLength(double length);
  double storedPatternLength() const { return patternLength_; }
  uint32_t patternFlags() const { return patternFlags_; }
  void setPatternFlags(uint32_t flags) { patternFlags_ = flags; }

  int32_t elementCount() const { return elements_.length(); }
  const KvArray<KvGiLinetypeElement>& elements() const { return elements_; }
  KvArray<KvGiLinetypeElement>& elements() { return elements_; }
  // KvError_InvalidIndex outside the elements.
  const KvGiLinetypeElement& elementAt(int32_t index) const;
  KvGiLinetypeElement& writableElementAt(int32_t index);
  // Makes the element a plain dash of the length and the pattern length unset;
  // KvError_InvalidIndex outside the elements.
  void resetDashAt(int32_t index, double length);

 private:
  uint32_t patternFlags_ = kPatternLengthValid;
  double patternLength_ = 0.0;
  KvArray<KvGiLinetypeElement> elements_;
};

// Appends a copy (the value may lie inside the array) and returns the first element.
KvGiLinetypeElement* append(KvArray<KvGiLinetypeElement>& elements,
                            const KvGiLinetypeElement& value);
// Inserts a copy before the index; an index equal to the length appends. Any larger index
// raises KvError eInvalidIndex.
void insertAt(KvArray<KvGiLinetypeElement>& elements, uint32_t index,
              const KvGiLinetypeElement& value);
// Inserts before the element at the position (a pointer into the array, or null for an empty
// array) and returns the inserted element in the possibly new buffer.
KvGiLinetypeElement* insert(KvArray<KvGiLinetypeElement>& elements,
                            const KvGiLinetypeElement* position, const KvGiLinetypeElement& value);

#endif  // KV_GI_LINETYPE_H

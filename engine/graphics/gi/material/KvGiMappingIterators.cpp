#include "KvGiMappingIterators.h"

#include <cstdlib>

void KvGiMappingIteratorShell::restart() {
  loopCount_ = size_ > 0 ? std::abs(list_[0]) : 0;
  inLoop_ = 0;
  face_ = 0;
  position_ = 1;
  skipEmptyLoops();
}

bool KvGiMappingIteratorShell::next() {
  ++inLoop_;
  ++position_;
  skipEmptyLoops();
  return position_ < size_;
}

void KvGiMappingIteratorShell::skipEmptyLoops() {
  // At a loop's end the next count is read; empty loops are stepped over, so the position
  // always lands on a vertex index.
  while (inLoop_ >= loopCount_ && position_ < size_) {
    const int32_t count = list_[position_];
    if (count > 0) ++face_;
    loopCount_ = std::abs(count);
    inLoop_ = 0;
    ++position_;
  }
}

void KvGiMappingIteratorShell::previous() {
  if (inLoop_ > 0) {
    --inLoop_;
    --position_;
    return;
  }
  // At a loop's first vertex: find the loop that ends just before this one's count.
  const int32_t countAt = position_ - 1;
  int32_t at = 0, face = 0, lastStart = -1, lastCount = 0, lastFace = 0;
  while (at < countAt && at < size_) {
    const int32_t count = list_[at];
    if (at > 0 && count > 0) ++face;
    lastStart = at;
    lastCount = std::abs(count);
    lastFace = face;
    at += lastCount + 1;
  }
  if (lastStart < 0 || lastCount == 0) return;  // the first loop has nothing before it
  loopCount_ = lastCount;
  inLoop_ = lastCount - 1;
  face_ = lastFace;
  position_ = lastStart + lastCount;
}

int32_t KvGiMappingIteratorShell::vertexCount() const {
  int32_t sum = 0;
  for (int32_t at = 0; at < size_;) {
    const int32_t count = std::abs(list_[at]);
    sum += count;
    at += count + 1;
  }
  return sum;
}

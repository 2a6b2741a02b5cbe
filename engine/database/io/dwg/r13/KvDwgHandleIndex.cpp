#include "KvDwgHandleIndex.h"

#include <algorithm>

namespace {

// Slots per stub that the dense form may spend before the sorted list is the smaller.
constexpr uint64_t kSlotsPerStub = 2;
// Small maps take the dense form whatever their gaps.
constexpr uint64_t kSmallSpan = 4096;

}  // namespace

void KvDwgHandleIndex::build(const std::vector<std::pair<KvDbObjectId, uint64_t>>& entries) {
  clear();
  uint64_t low = ~uint64_t(0), high = 0, count = 0;
  for (const auto& entry : entries)
    if (const KvDbStub* stub = entry.first.stub()) {
      const uint64_t h = stub->handle().value();
      low = std::min(low, h);
      high = std::max(high, h);
      ++count;
    }
  if (count == 0) return;
  const uint64_t span = high - low;  // below 2^64 - 1: handle 0 is never mapped
  if (span < kSmallSpan || span / kSlotsPerStub < count) {
    first_ = low;
    dense_.assign(size_t(span + 1), nullptr);
    for (const auto& entry : entries)
      if (KvDbStub* stub = entry.first.stub()) {
        KvDbStub*& slot = dense_[size_t(stub->handle().value() - low)];
        if (!slot) slot = stub;
      }
    return;
  }
  sorted_.reserve(size_t(count));
  for (const auto& entry : entries)
    if (KvDbStub* stub = entry.first.stub()) sorted_.emplace_back(stub->handle().value(), stub);
  // Stable, so that of two entries for one handle the first stays first.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  sorted_.erase(std::unique(sorted_.begin(), sorted_.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                sorted_.end());
}

void KvDwgHandleIndex::clear() {
  first_ = 0;
  std::vector<KvDbStub*>().swap(dense_);
  std::vector<std::pair<uint64_t, KvDbStub*>>().swap(sorted_);
}

KvDbStub* KvDwgHandleIndex::findSorted(uint64_t handle) const {
  const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), handle,
                                   [](const auto& s, uint64_t h) { return s.first < h; });
  return at != sorted_.end() && at->first == handle ? at->second : nullptr;
}

#include "KvDwgHandleIndex.h"

#include <algorithm>

namespace {

// Slots per stub that the dense form may spend before the sorted list is the smaller.
constexpr uint64_t kSlotsPerStub = 2;
// Small maps take the dense form whatever their gaps.
constexpr uint64_t kSmallSpan = 4096;

}  // namespace

void KvDwgHandleIndex::build(const KvDwgMapIds& entries) {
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
    span_ = span;
    if (takeRuns()) std::vector<KvDbStub*>().swap(dense_);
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

bool KvDwgHandleIndex::takeRuns() {
  const size_t runCount = size_t(span_ / kRun + 1);
  std::vector<KvDbStub*> runs(runCount, nullptr);
  size_t scattered = 0;
  for (size_t run = 0; run < runCount; ++run) {
    const size_t begin = run * kRun;
    const size_t end = std::min(dense_.size(), begin + size_t(kRun));
    KvDbStub* const first = dense_[begin];
    bool side = first != nullptr;
    for (size_t k = begin + 1; side && k < end; ++k)
      side = dense_[k] == stubAfter(first, k - begin);
    if (side) {
      runs[run] = first;
      continue;
    }
    for (size_t k = begin; k < end; ++k)
      scattered += dense_[k] != nullptr;
  }
  // The runs hold their words and the scattered stubs two each: more than the slots, and the
  // slots stay.
  if (runCount + 2 * scattered >= dense_.size()) return false;
  sorted_.reserve(scattered);
  for (size_t run = 0; run < runCount; ++run) {
    if (runs[run]) continue;
    const size_t begin = run * kRun;
    const size_t end = std::min(dense_.size(), begin + size_t(kRun));
    for (size_t k = begin; k < end; ++k)
      if (dense_[k]) sorted_.emplace_back(first_ + k, dense_[k]);
  }
  runs_ = std::move(runs);
  return true;
}

void KvDwgHandleIndex::clear() {
  first_ = 0;
  span_ = 0;
  std::vector<KvDbStub*>().swap(dense_);
  std::vector<KvDbStub*>().swap(runs_);
  std::vector<std::pair<uint64_t, KvDbStub*>>().swap(sorted_);
}

KvDbStub* KvDwgHandleIndex::findSorted(uint64_t handle) const {
  const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), handle,
                                   [](const auto& s, uint64_t h) { return s.first < h; });
  return at != sorted_.end() && at->first == handle ? at->second : nullptr;
}

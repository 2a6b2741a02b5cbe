#include "KvDwgR21PageCoder.h"

#include "KvError.h"
#include "KvRaise.h"

namespace {
constexpr uint64_t kBlockSize = 255;
constexpr uint64_t kMinimumPageSize = 1024;
constexpr uint64_t kPageAlignment = 32;
}  // namespace

KvDwgR21PageCoder::KvDwgR21PageCoder(uint32_t dataBytesPerBlock) : k_(dataBytesPerBlock) {
  if (k_ == 0 || k_ > kBlockSize) kvThrowError(eInvalidInput);
}

uint64_t KvDwgR21PageCoder::pageSize(uint64_t n) const {
  // Every step is checked: n comes from a writer's bookkeeping, and a wrapped size would make a
  // page too small for its data.
  constexpr uint64_t kMax = ~uint64_t(0);
  if (n > kMax - 7) kvThrowError(eOutOfRange);
  const uint64_t m = (n + 7) & ~uint64_t(7);
  if (m > kMax / 2) kvThrowError(eOutOfRange);
  const uint64_t doubled = 2 * m;
  const uint64_t blocks = doubled / k_ + (doubled % k_ ? 1 : 0);
  if (blocks > kMax / kBlockSize) kvThrowError(eOutOfRange);
  const uint64_t size = kBlockSize * blocks;
  if (size < kMinimumPageSize) return kMinimumPageSize;
  if (size > kMax - (kPageAlignment - 1)) kvThrowError(eOutOfRange);
  return (size + kPageAlignment - 1) & ~(kPageAlignment - 1);
}

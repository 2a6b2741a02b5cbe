#include "KvRandomGen.h"

#include <cmath>
#include <new>

std::unique_ptr<KvRandomGen> KvRandomGenMinstd::clone() const {
  return std::unique_ptr<KvRandomGen>(new (std::nothrow) KvRandomGenMinstd(state_));
}

void KvRandomGenMinstd::seed(uint32_t s) {
  state_ = s % kModulus;
  if (state_ == 0) state_ = kZeroSeedState;
}

uint32_t KvRandomGenMinstd::next() {
  state_ = uint32_t(uint64_t(state_) * kMultiplier % kModulus);
  return state_;
}

KvRandomSource::KvRandomSource(std::unique_ptr<KvRandomGen> generator)
    : generator_(generator ? std::move(generator) : std::make_unique<KvRandomGenMinstd>(1)) {
  generator_->maxValue(maxDraw_);
  const uint64_t base = uint64_t(maxDraw_) + 1;
  const uint64_t q = UINT64_MAX / base;
  // A generator that only ever draws 0 gives base 1, under which the digits never grow: one draw
  // is as good as any number of them.
  if (q == 0 || maxDraw_ == 0) return;
  uint64_t a = 0;
  do {
    a = a * base + maxDraw_;
    ++drawsPer64_;
  } while (a < q);
}

uint64_t KvRandomSource::next64() {
  const uint64_t base = uint64_t(maxDraw_) + 1;
  uint64_t v = generator_->next();
  for (uint32_t i = 1; i < drawsPer64_; ++i)
    v = v * base + generator_->next();
  return v;
}

int32_t KvRandomSource::uniformInt(int32_t lo, int32_t hi) {
  // Unspecified for callers; answering lo keeps the result inside what they asked for.
  if (hi < lo) return lo;
  const uint64_t range = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
  return int32_t(int64_t(lo) + int64_t(next64() % range));
}

double KvRandomSource::uniformReal(double lo, double hi) {
  const uint64_t v = next64() & ~(uint64_t(1) << 63);
  const double r = lo + std::ldexp(double(v), -63) * (hi - lo);
  // Values within 512 of 2^63 round to 2^63 as doubles, and the sum can round up as well;
  // either would hand back hi itself.
  return (r >= hi && hi > lo) ? std::nextafter(hi, lo) : r;
}

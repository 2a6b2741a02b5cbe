#include "KvSourceDateEpoch.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

// 9999-12-31 23:59:59 UTC: the calendar of the C library and of the files' date texts ends
// there, and the digits stop being read beyond it.
constexpr int64_t kLatestSeconds = 253402300799;

// SplitMix64: one multiply-xorshift step per word, every state gives a distinct word, and the
// words of consecutive states are well mixed, which a GUID and a seed need.
uint64_t splitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

struct FixedSequence {
  std::mutex lock;
  int64_t seconds = -1;
  uint64_t state = 0;
};

FixedSequence& fixedSequence() {
  static FixedSequence sequence;
  return sequence;
}

}  // namespace

bool kvrxSourceDateEpoch(int64_t& seconds) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (!text || !*text) return false;
  int64_t value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
    if (value > kLatestSeconds) return false;
  }
  seconds = value;
  return true;
}

int64_t kvrxUnixSecondsNow() {
  int64_t seconds = 0;
  if (kvrxSourceDateEpoch(seconds)) return seconds;
  return int64_t(std::time(nullptr));
}

uint64_t kvrxFixedRandomWord() {
  int64_t seconds = 0;
  if (!kvrxSourceDateEpoch(seconds)) seconds = 0;
  FixedSequence& sequence = fixedSequence();
  std::lock_guard<std::mutex> hold(sequence.lock);
  if (sequence.seconds != seconds) {
    sequence.seconds = seconds;
    sequence.state = uint64_t(seconds);
  }
  return splitMix(sequence.state);
}

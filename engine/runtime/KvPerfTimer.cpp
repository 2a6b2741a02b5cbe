#include "KvPerfTimer.h"

#include <time.h>

#include <limits>

namespace {

constexpr uint64_t kNanosecondsPerSecond = 1000000000;
constexpr uint64_t kTicksPerSecond = 1000;

// The monotonic clock in nanoseconds; false when the system cannot read it.
bool readMonotonic(uint64_t& nanoseconds) {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
  nanoseconds = uint64_t(now.tv_sec) * kNanosecondsPerSecond + uint64_t(now.tv_nsec);
  return true;
}

uint64_t highResolutionCount() {
  uint64_t ns = 0;
  readMonotonic(ns);
  return ns;
}

// Milliseconds, the unit the tick timer counts in. The tick timer is what serves when the
// monotonic clock cannot be read, so then it reads the real-time clock, which every system
// has; a step back of that clock is no span (countsBetween).
uint64_t tickCount() {
  constexpr uint64_t kNanosecondsPerTick = kNanosecondsPerSecond / kTicksPerSecond;
  uint64_t ns = 0;
  if (readMonotonic(ns)) return ns / kNanosecondsPerTick;
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
  return uint64_t(now.tv_sec) * kTicksPerSecond + uint64_t(now.tv_nsec) / kNanosecondsPerTick;
}

// A span of counts in milliseconds, split so that counts * 1000 cannot overflow for long spans,
// and held within the 32-bit result rather than wrapping to a negative time.
int32_t spanMilliseconds(uint64_t counts, uint64_t frequency) {
  if (frequency == 0) return 0;
  const uint64_t ms = counts / frequency * 1000 + counts % frequency * 1000 / frequency;
  constexpr uint64_t kMax = uint64_t(std::numeric_limits<int32_t>::max());
  return int32_t(ms > kMax ? kMax : ms);
}

double spanSeconds(uint64_t counts, uint64_t frequency) {
  return frequency == 0 ? 0.0 : double(counts) / double(frequency);
}

// A reading taken before the start (the clock went back, or the timer was reset) is no span.
uint64_t countsBetween(uint64_t from, uint64_t to) { return to > from ? to - from : 0; }

}  // namespace

void KvPerfTimer_::init() { record_ = KvPerfTimerRecord{0, 0, kTicksPerSecond, false}; }

void KvPerfTimer_::term() {
  init();
  record_.frequency = 0;
}

void KvPerfTimer_::reset() {
  if (record_.running) return;
  record_.startCount = record_.stopCount = 0;
}

void KvPerfTimer_::start() {
  if (record_.running) return;
  record_.startCount = tickCount();
  record_.running = true;
}

void KvPerfTimer_::stop() {
  if (!record_.running) return;
  record_.stopCount = tickCount();
  record_.running = false;
}

double KvPerfTimer_::elapsedSeconds() const {
  if (record_.running) return 0;
  return double(countsBetween(record_.startCount, record_.stopCount)) / 1000.0;
}

int32_t KvPerfTimer_::elapsedMilliseconds() const {
  if (record_.running) return 0;
  return spanMilliseconds(countsBetween(record_.startCount, record_.stopCount), kTicksPerSecond);
}

double KvPerfTimer_::secondsSinceStart() const {
  if (!record_.running) return 0;
  return double(countsBetween(record_.startCount, tickCount())) / 1000.0;
}

int32_t KvPerfTimer_::millisecondsSinceStart() const {
  if (!record_.running) return 0;
  return spanMilliseconds(countsBetween(record_.startCount, tickCount()), kTicksPerSecond);
}

bool KvPerfTimer_::isRunning() const { return record_.running; }

KvPerfTimer::KvPerfTimer() : fallback_(std::make_unique<KvPerfTimer_>()) { init(); }

KvPerfTimer::~KvPerfTimer() { term(); }

void KvPerfTimer::init() {
  uint64_t probe = 0;
  if (readMonotonic(probe)) {
    record_ = KvPerfTimerRecord{0, 0, kNanosecondsPerSecond, false};
    available_ = true;
  } else {
    available_ = false;
    fallback_->init();
  }
}

void KvPerfTimer::term() {
  if (!available_) {
    fallback_->term();
    return;
  }
  record_ = KvPerfTimerRecord{};
  available_ = false;
}

void KvPerfTimer::reset() {
  if (!available_) return fallback_->reset();
  if (record_.running) return;
  record_.startCount = record_.stopCount = 0;
}

void KvPerfTimer::start() {
  if (!available_) return fallback_->start();
  if (record_.running) return;
  record_.startCount = highResolutionCount();
  record_.running = true;
}

void KvPerfTimer::stop() {
  if (!available_) return fallback_->stop();
  if (!record_.running) return;
  record_.stopCount = highResolutionCount();
  record_.running = false;
}

double KvPerfTimer::elapsedSeconds() const {
  if (!available_) return fallback_->elapsedSeconds();
  if (record_.running) return 0;
  return spanSeconds(countsBetween(record_.startCount, record_.stopCount), record_.frequency);
}

int32_t KvPerfTimer::elapsedMilliseconds() const {
  if (!available_) return fallback_->elapsedMilliseconds();
  if (record_.running) return 0;
  return spanMilliseconds(countsBetween(record_.startCount, record_.stopCount), record_.frequency);
}

double KvPerfTimer::secondsSinceStart() const {
  if (!available_) return fallback_->secondsSinceStart();
  if (!record_.running) return 0;
  return spanSeconds(countsBetween(record_.startCount, highResolutionCount()), record_.frequency);
}

int32_t KvPerfTimer::millisecondsSinceStart() const {
  if (!available_) return fallback_->millisecondsSinceStart();
  if (!record_.running) return 0;
  return spanMilliseconds(countsBetween(record_.startCount, highResolutionCount()),
                          record_.frequency);
}

bool KvPerfTimer::isRunning() const {
  if (!available_) return fallback_->isRunning();
  return record_.running;
}

KvPerfTimer* createPerfTimer() { return new KvPerfTimer(); }

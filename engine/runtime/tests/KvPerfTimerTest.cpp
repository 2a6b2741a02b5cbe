#include "KvPerfTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace kvperftimertest {

namespace {

// Both timers behave alike; the tick timer counts whole milliseconds, so spans are compared with
// one tick of slack.
template <class Timer>
class PerfTimerTest : public ::testing::Test {
 protected:
  static std::unique_ptr<KvPerfTimerBase> make() {
    if constexpr (std::is_same_v<Timer, KvPerfTimer>) {
      return std::unique_ptr<KvPerfTimerBase>(createPerfTimer());
    } else {
      auto t = std::make_unique<Timer>();
      t->init();
      return t;
    }
  }
  static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

using Timers = ::testing::Types<KvPerfTimer, KvPerfTimer_>;
TYPED_TEST_SUITE(PerfTimerTest, Timers);

constexpr int kPauseMs = 25;
constexpr int kSlackMs = 1;

TYPED_TEST(PerfTimerTest, ANewTimerIsStoppedAndMeasuresNothing) {
  auto timer = this->make();
  EXPECT_FALSE(timer->isRunning());
  EXPECT_EQ(timer->elapsedSeconds(), 0.0);
  EXPECT_EQ(timer->elapsedMilliseconds(), 0);
  EXPECT_EQ(timer->secondsSinceStart(), 0.0);
  EXPECT_EQ(timer->millisecondsSinceStart(), 0);
  timer->stop();  // without start: nothing changes
  EXPECT_FALSE(timer->isRunning());
  EXPECT_EQ(timer->elapsedMilliseconds(), 0);
}

TYPED_TEST(PerfTimerTest, ASecondStartKeepsTheFirstCount) {
  auto timer = this->make();
  timer->start();
  this->pause(kPauseMs);
  timer->start();
  timer->stop();
  EXPECT_GE(timer->elapsedMilliseconds(), kPauseMs - kSlackMs);
  EXPECT_GE(timer->elapsedSeconds(), (kPauseMs - kSlackMs) / 1000.0);
}

TYPED_TEST(PerfTimerTest, ElapsedTimeIsReadAfterStopAndTimeSinceStartWhileRunning) {
  auto timer = this->make();
  timer->start();
  this->pause(kPauseMs);
  EXPECT_TRUE(timer->isRunning());
  EXPECT_EQ(timer->elapsedSeconds(), 0.0);
  EXPECT_EQ(timer->elapsedMilliseconds(), 0);
  EXPECT_GE(timer->millisecondsSinceStart(), kPauseMs - kSlackMs);
  EXPECT_GE(timer->secondsSinceStart(), (kPauseMs - kSlackMs) / 1000.0);

  timer->stop();
  EXPECT_FALSE(timer->isRunning());
  EXPECT_EQ(timer->secondsSinceStart(), 0.0);
  const int32_t span = timer->elapsedMilliseconds();
  EXPECT_GE(span, kPauseMs - kSlackMs);
  // Seconds and milliseconds describe the same span.
  EXPECT_NEAR(timer->elapsedSeconds() * 1000.0, span, 1.0);
  this->pause(5);
  timer->stop();  // a second stop keeps the measured span
  EXPECT_EQ(timer->elapsedMilliseconds(), span);
}

TYPED_TEST(PerfTimerTest, ResetClearsAStoppedTimerOnly) {
  auto timer = this->make();
  timer->start();
  this->pause(kPauseMs);
  timer->reset();  // running: ignored
  timer->stop();
  EXPECT_GE(timer->elapsedMilliseconds(), kPauseMs - kSlackMs);
  timer->reset();
  EXPECT_EQ(timer->elapsedMilliseconds(), 0);
  EXPECT_EQ(timer->elapsedSeconds(), 0.0);
}

TYPED_TEST(PerfTimerTest, TermStopsTheTimer) {
  auto timer = this->make();
  timer->start();
  timer->term();
  EXPECT_FALSE(timer->isRunning());
  EXPECT_EQ(timer->elapsedSeconds(), 0.0);
  EXPECT_EQ(timer->millisecondsSinceStart(), 0);
}

}  // namespace

}  // namespace kvperftimertest

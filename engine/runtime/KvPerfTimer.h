#ifndef KV_PERF_TIMER_H
#define KV_PERF_TIMER_H

// Elapsed-time measurement for the vectorizer's timed views. KvPerfTimer reads the monotonic
// high-resolution clock; where the system offers none it hands every call to a millisecond tick
// timer, so callers never see the difference beyond the resolution.

#include <cstdint>
#include <memory>

class KvPerfTimerBase {
 public:
  virtual ~KvPerfTimerBase() = default;
  virtual void init() = 0;
  virtual void term() = 0;
  // Clears the counts; ignored while running.
  virtual void reset() = 0;
  // Ignored while running: a second start keeps the span measured from the first.
  virtual void start() = 0;
  // Ignored when not running.
  virtual void stop() = 0;
  // The span between start and stop; 0 while running.
  virtual double elapsedSeconds() const = 0;
  virtual int32_t elapsedMilliseconds() const = 0;
  // The span from start to now; 0 when not running.
  virtual double secondsSinceStart() const = 0;
  virtual int32_t millisecondsSinceStart() const = 0;
  virtual bool isRunning() const = 0;
};

// The state both timers keep; counts are in the timer's own unit, frequency counts per second.
struct KvPerfTimerRecord {
  uint64_t startCount = 0;
  uint64_t stopCount = 0;
  uint64_t frequency = 0;
  bool running = false;
};

// The millisecond tick timer (frequency 1000).
class KvPerfTimer_ : public KvPerfTimerBase {
 public:
  void init() override;
  void term() override;
  void reset() override;
  void start() override;
  void stop() override;
  double elapsedSeconds() const override;
  int32_t elapsedMilliseconds() const override;
  double secondsSinceStart() const override;
  int32_t millisecondsSinceStart() const override;
  bool isRunning() const override;

 private:
  KvPerfTimerRecord record_;
};

class KvPerfTimer : public KvPerfTimerBase {
 public:
  // Initialised on construction.
  KvPerfTimer();
  ~KvPerfTimer() override;
  KvPerfTimer(const KvPerfTimer&) = delete;
  KvPerfTimer& operator=(const KvPerfTimer&) = delete;

  void init() override;
  void term() override;
  void reset() override;
  void start() override;
  void stop() override;
  double elapsedSeconds() const override;
  int32_t elapsedMilliseconds() const override;
  double secondsSinceStart() const override;
  int32_t millisecondsSinceStart() const override;
  bool isRunning() const override;

 private:
  KvPerfTimerRecord record_;
  bool available_ = false;  // the high-resolution clock answered at init
  std::unique_ptr<KvPerfTimer_> fallback_;
};

// A new, initialised timer; the caller deletes it. Allocation failure raises std::bad_alloc.
KvPerfTimer* createPerfTimer();

#endif  // KV_PERF_TIMER_H

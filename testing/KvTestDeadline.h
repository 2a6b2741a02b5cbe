#ifndef KV_TEST_DEADLINE_H
#define KV_TEST_DEADLINE_H

// A bound on the time the work of one scope may take, for faults that show as work never
// ending: past the bound the process names the work on standard error and aborts, so that the
// test fails at once rather than holding its whole suite until CTest's timeout.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class KvTestDeadline {
 public:
  KvTestDeadline(std::string what, std::chrono::milliseconds limit)
      : what_(std::move(what)), watcher_([this, limit] { watch(limit); }) {}
  ~KvTestDeadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    watcher_.join();
  }
  KvTestDeadline(const KvTestDeadline&) = delete;
  KvTestDeadline& operator=(const KvTestDeadline&) = delete;

 private:
  void watch(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (done_.wait_for(lock, limit, [this] { return finished_; })) return;
    std::fprintf(stderr, "%s: not finished after %lld ms\n", what_.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::abort();
  }

  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  // Last, so that it starts once everything it uses exists.
  std::thread watcher_;
};

#endif  // KV_TEST_DEADLINE_H

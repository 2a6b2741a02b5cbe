#ifndef KV_MUTEX_H
#define KV_MUTEX_H

#include <atomic>
#include <mutex>
#include <utility>

// The always-entered lock. Re-entrant: the engine enters a lock it already holds.
class KvMutex {
 public:
  void lock() { section_.lock(); }
  void unlock() { section_.unlock(); }
  std::recursive_mutex& section() { return section_; }

 private:
  std::recursive_mutex section_;
};

// A lock whose section is created on first use and entered only while two or more threads are
// active (the lazy lock pattern): code that runs single-threaded takes no lock at all.
class KvMutexAux {
 public:
  KvMutexAux() = default;
  KvMutexAux(const KvMutexAux&) = delete;
  KvMutexAux& operator=(const KvMutexAux&) = delete;
  ~KvMutexAux() { reset(); }

  // Creates the section when it is missing: without further locking while one thread is
  // active, else inside the process-wide creation lock, so two threads never create two.
  // Allocation failure leaves it missing and the holder runs unlocked.
  std::recursive_mutex* createIfMissing();
  std::recursive_mutex* section() const { return section_.load(std::memory_order_acquire); }
  void reset();

 private:
  std::atomic<std::recursive_mutex*> section_{nullptr};
};

// Holds a section, or nothing; leaves it at the end of the scope or at unlock.
class KvMutexGuard {
 public:
  explicit KvMutexGuard(std::recursive_mutex* section) : section_(section) {
    if (section_) section_->lock();
  }
  explicit KvMutexGuard(KvMutex& mutex) : KvMutexGuard(&mutex.section()) {}
  KvMutexGuard(const KvMutexGuard&) = delete;
  KvMutexGuard& operator=(const KvMutexGuard&) = delete;
  ~KvMutexGuard() { unlock(); }
  void unlock() {
    if (section_) std::exchange(section_, nullptr)->unlock();
  }
  bool isHeld() const { return section_ != nullptr; }

 private:
  std::recursive_mutex* section_;
};

// The lazy lock pattern on a KvMutexAux: the section is guarded only while two or more threads
// are active.
class KvMutexAuxGuard : public KvMutexGuard {
 public:
  explicit KvMutexAuxGuard(KvMutexAux& mutex);
};

#endif  // KV_MUTEX_H

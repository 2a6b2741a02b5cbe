// What a record read on a worker thread of a multi-threaded DWG load may not do. Readers run
// there without the database's locks, so they may touch nothing the database shares: no other
// object (opening one would load it, or change its open state, beside the main thread's own
// reads), nor the host (its warnings, messages and font searches are not made for several
// threads). A reader that needs either gives its record back to the main thread, where it is
// read again by the normal rules.
#ifndef KV_DB_WORKER_READ_SCOPE_H
#define KV_DB_WORKER_READ_SCOPE_H

// While a scope lives on a thread, opening an object, asking a database for its host services,
// or kvdbRequireSharedState raises eWrongObjectType, and letting go of an object does not close
// it (closing notifies its owner and reactors): an object a worker drops is deleted, or waits
// for the main thread, as it was read. The scope remembers the refusal, so that a reader that
// caught the error and went on still loses its record to the main thread. Scopes nest; a
// refusal marks every scope of the thread.
class KvDbWorkerReadScope {
 public:
  KvDbWorkerReadScope();
  ~KvDbWorkerReadScope();
  KvDbWorkerReadScope(const KvDbWorkerReadScope&) = delete;
  KvDbWorkerReadScope& operator=(const KvDbWorkerReadScope&) = delete;
  // Whether anything was refused since the scope began.
  bool refused() const { return refused_; }
  // The scope of the calling thread; null outside one. Inline: every open, release and host
  // lookup asks.
  static KvDbWorkerReadScope* current() { return current_; }

 private:
  friend void kvdbRequireSharedState();
  static inline constinit thread_local KvDbWorkerReadScope* current_ = nullptr;
  KvDbWorkerReadScope* outer_;
  bool refused_ = false;
};

// Called by readers before they change what the database shares (its lists of file
// dependencies, its counters): eWrongObjectType inside a worker's scope, nothing elsewhere.
void kvdbRequireSharedState();

#endif  // KV_DB_WORKER_READ_SCOPE_H

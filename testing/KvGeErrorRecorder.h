#ifndef KV_GE_ERROR_RECORDER_H
#define KV_GE_ERROR_RECORDER_H

// Installs a geometry error handler that records the codes and returns, so that tests can see
// the fallback an operation takes after reporting; the default handler is restored at the end.

#include <vector>

#include "KvGeTolerance.h"

class KvGeErrorRecorder {
 public:
  KvGeErrorRecorder() : previous_(kvgeSetErrorHandler(&record)) { codes() = {}; }
  ~KvGeErrorRecorder() { kvgeSetErrorHandler(previous_); }
  KvGeErrorRecorder(const KvGeErrorRecorder&) = delete;
  KvGeErrorRecorder& operator=(const KvGeErrorRecorder&) = delete;

  static std::vector<KvResult>& codes() {
    static std::vector<KvResult> reported;
    return reported;
  }

 private:
  static void record(KvResult code) { codes().push_back(code); }
  KvGeErrorHandlerFunc previous_;
};

#endif  // KV_GE_ERROR_RECORDER_H

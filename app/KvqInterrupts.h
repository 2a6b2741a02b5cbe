#ifndef KVQ_INTERRUPTS_H
#define KVQ_INTERRUPTS_H

// How the converter program ends when it is asked to stop (SIGTERM, SIGINT, SIGHUP): at once,
// with 128 + the signal's number, after removing the temporary file of the output being written.
// Finished outputs stay where they are, and a batch converts no further file. SIGKILL cannot be
// caught: a temporary output ("OUTPUT.qm-XXXXXX") may then stay behind.

#include <signal.h>

// Installs the handlers of the three signals. The calling thread becomes the one whose pending
// output they remove: it must be the thread that converts. Called once, before conversions start;
// a process that never calls it (the window program) keeps the system's default behaviour, and
// the marks below do nothing there.
void kvqStopOnInterrupts();

// Holds the three signals back from the calling thread for its lifetime, so that a file and its
// mark come into being, or go, together; a signal that arrives meanwhile acts when it ends.
class KvqInterruptsHeld {
 public:
  KvqInterruptsHeld();
  ~KvqInterruptsHeld();
  KvqInterruptsHeld(const KvqInterruptsHeld&) = delete;
  KvqInterruptsHeld& operator=(const KvqInterruptsHeld&) = delete;

 private:
  sigset_t saved_;
};

// Names the temporary output an interrupt removes (copied: the handler cannot allocate), or
// clears it. Call them with the signals held; the path is the one the file was made by.
void kvqMarkPendingOutput(const char* path);
void kvqClearPendingOutput();

#endif  // KVQ_INTERRUPTS_H

#include "KvqInterrupts.h"

#include <limits.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler reads. It may touch nothing else: no allocation, no lock, no stream, only
// calls that are safe in a signal handler. Written by the converting thread alone, with the
// signals held back from it, so its own handler never sees a half-written path.
std::atomic<bool> installed{false};
pthread_t convertingThread;
char pendingOutput[PATH_MAX];
volatile sig_atomic_t hasPendingOutput = 0;

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kStopSignals)
    sigaddset(&set, signal);
  return set;
}

extern "C" void onStopSignal(int signal) {
  // A signal sent to the process lands on any thread that does not hold it back, the engine's
  // workers included. Only the converting thread acts: while it makes or renames the temporary
  // output it holds the signals back, and the forwarded one waits for that to end.
  if (!pthread_equal(pthread_self(), convertingThread)) {
    const int saved = errno;
    pthread_kill(convertingThread, signal);
    errno = saved;
    return;
  }
  if (hasPendingOutput) unlink(pendingOutput);
  _exit(128 + signal);
}

bool onConvertingThread() {
  return installed.load() && pthread_equal(pthread_self(), convertingThread);
}

}  // namespace

void kvqStopOnInterrupts() {
  if (installed.load()) return;
  convertingThread = pthread_self();
  installed.store(true);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onStopSignal;
  // A second signal while the first is handled would only repeat it.
  action.sa_mask = stopSignalSet();
  for (const int signal : kStopSignals)
    sigaction(signal, &action, nullptr);
}

KvqInterruptsHeld::KvqInterruptsHeld() {
  const sigset_t set = stopSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

KvqInterruptsHeld::~KvqInterruptsHeld() {
  const int saved = errno;
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  errno = saved;
}

void kvqMarkPendingOutput(const char* path) {
  if (!onConvertingThread()) return;
  const size_t length = strlen(path);
  // The system refuses longer paths, so a file made by this one always fits.
  if (length >= sizeof pendingOutput) return;
  memcpy(pendingOutput, path, length + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  hasPendingOutput = 1;
}

void kvqClearPendingOutput() {
  if (!onConvertingThread()) return;
  hasPendingOutput = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

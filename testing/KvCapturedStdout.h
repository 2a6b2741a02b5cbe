#ifndef KV_CAPTURED_STDOUT_H
#define KV_CAPTURED_STDOUT_H

// Captures what the process writes to its standard output (file descriptor 1, which the
// runtime's console output writes to directly) from construction until text() is called.

#include <stdio.h>
#include <unistd.h>

#include <string>

class KvCapturedStdout {
 public:
  KvCapturedStdout() : file_(tmpfile()) {
    fflush(stdout);
    if (!file_) return;
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(fileno(file_), STDOUT_FILENO);
  }
  ~KvCapturedStdout() {
    restore();
    if (file_) fclose(file_);
  }
  KvCapturedStdout(const KvCapturedStdout&) = delete;
  KvCapturedStdout& operator=(const KvCapturedStdout&) = delete;

  // Ends the capture and returns everything written during it.
  std::string text() {
    restore();
    std::string out;
    if (!file_) return out;
    rewind(file_);
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, file_)) > 0;)
      out.append(buffer, n);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }

  FILE* file_;
  int saved_ = -1;
};

#endif  // KV_CAPTURED_STDOUT_H

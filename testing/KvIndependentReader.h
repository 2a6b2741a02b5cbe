#ifndef KV_INDEPENDENT_READER_H
#define KV_INDEPENDENT_READER_H

// The independent DXF reader (Debian's python3-ezdxf) through its probe script, kept running for
// the whole test process: starting Python and importing the reader costs more than reading and
// auditing most test drawings, and the corpus tests audit hundreds of them.
//
// The probe serves on a socket that is its standard input and output: a request is the count of
// files on a line, then one path per line; the answer is "STATUS LENGTH" on a line, then LENGTH
// bytes of findings (one line per error of a file that is not clean).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "KvTestPaths.h"

extern char** environ;

// The Python that has the independent reader (Debian's python3-ezdxf).
constexpr const char* kPython = "/usr/bin/python3";

// What one of the tests' Python scripts did when the reader ran it (see runScript).
struct KvScriptOutcome {
  int status = -1;  // its exit status; -1 when the reader stopped before it answered
  std::string out;
  std::string err;
};

struct KvIndependentVerdict {
  int status = -1;       // 0 when every file reads and audits clean, 1 when one does not
  std::string findings;  // "FILE: error" lines; why the reader stopped when status is -1
};

class KvIndependentReader {
 public:
  // The one reader of this process, started on first use.
  static KvIndependentReader& instance() {
    static KvIndependentReader* reader = new KvIndependentReader;  // outlives static tests
    return *reader;
  }

  // False when python3-ezdxf is not installed: the callers skip their checks then.
  bool available() {
    std::lock_guard<std::mutex> lock(mutex_);
    start();
    return socket_ >= 0;
  }

  // Has the reader read and audit each file.
  KvIndependentVerdict audit(const std::vector<std::string>& files) {
    std::lock_guard<std::mutex> lock(mutex_);
    start();
    KvIndependentVerdict verdict;
    if (socket_ < 0) {
      verdict.findings = "the independent reader is not running";
      return verdict;
    }
    std::string request = std::to_string(files.size()) + "\n";
    for (const std::string& file : files)
      request += file + "\n";
    std::string header;
    if (!sendAll(request) || !readLine(header)) return stopped(verdict);
    long length = -1;
    if (std::sscanf(header.c_str(), "%d %ld", &verdict.status, &length) != 2 || length < 0)
      return stopped(verdict);
    if (!readBytes(verdict.findings, size_t(length))) return stopped(verdict);
    return verdict;
  }

  // Runs a Python script with its arguments (argv[0] is the script) in the reader's process, in
  // the folder given (the reader's own when empty), as python3 would run it. Each start of Python
  // that imports the reader costs about a second, and some tests run dozens of scripts. Arguments
  // are sent one per line, so none may hold a line break.
  KvScriptOutcome runScript(const std::string& folder, const std::vector<std::string>& argv) {
    std::lock_guard<std::mutex> lock(mutex_);
    start();
    KvScriptOutcome outcome;
    if (socket_ < 0) {
      outcome.err = "the independent reader is not running";
      return outcome;
    }
    std::string request = "run " + std::to_string(argv.size()) + "\n" + folder + "\n";
    for (const std::string& argument : argv)
      request += argument + "\n";
    std::string header;
    long outLength = -1, errLength = -1;
    if (sendAll(request) && readLine(header) &&
        std::sscanf(header.c_str(), "%d %ld %ld", &outcome.status, &outLength, &errLength) == 3 &&
        outLength >= 0 && errLength >= 0 && readBytes(outcome.out, size_t(outLength)) &&
        readBytes(outcome.err, size_t(errLength)))
      return outcome;
    KvIndependentVerdict verdict;
    stopped(verdict);
    return KvScriptOutcome{-1, std::string(), verdict.findings};
  }

 private:
  KvIndependentReader() = default;

  void start() {
    if (started_) return;
    started_ = true;
    // Asked first: it throws when the tests run outside CTest, and nothing is open yet then.
    std::string python = kPython, probe = kvDxfProbePath(), serve = "--serve";
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
    char* argv[] = {python.data(), probe.data(), serve.data(), nullptr};
    const int spawned = posix_spawn(&child_, argv[0], &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    close(ends[1]);
    if (spawned != 0) {
      close(ends[0]);
      return;
    }
    socket_ = ends[0];
    std::string ready;
    if (!readLine(ready) || ready != "ready") {
      close(socket_);
      socket_ = -1;
      waitpid(child_, nullptr, 0);  // it said why on standard error
    }
  }

  KvIndependentVerdict& stopped(KvIndependentVerdict& verdict) {
    verdict.status = -1;
    verdict.findings = "the independent reader stopped in the middle of an answer";
    close(socket_);
    socket_ = -1;
    waitpid(child_, nullptr, 0);
    return verdict;
  }

  bool sendAll(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      // No SIGPIPE for a reader that died: its end shows as a failed send.
      const ssize_t n = send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += size_t(n);
    }
    return true;
  }

  bool fill() {
    char chunk[4096];
    const ssize_t n = recv(socket_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, size_t(n));
    return true;
  }

  bool readLine(std::string& line) {
    size_t end;
    while ((end = buffer_.find('\n')) == std::string::npos)
      if (!fill()) return false;
    line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return true;
  }

  bool readBytes(std::string& bytes, size_t count) {
    while (buffer_.size() < count)
      if (!fill()) return false;
    bytes = buffer_.substr(0, count);
    buffer_.erase(0, count);
    return true;
  }

  std::mutex mutex_;
  bool started_ = false;
  int socket_ = -1;
  pid_t child_ = -1;
  std::string buffer_;
};

inline bool kvHaveIndependentReader() { return KvIndependentReader::instance().available(); }

inline KvIndependentVerdict kvIndependentAudit(const std::vector<std::string>& files) {
  return KvIndependentReader::instance().audit(files);
}

// DXF files written into a folder of their own and audited together. A failure keeps the folder,
// with the reader's findings, for a look.
class KvDxfAuditBatch {
 public:
  explicit KvDxfAuditBatch(const std::string& tag)
      : folder_(std::filesystem::temp_directory_path() /
                ("kv-" + tag + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)))) {
    std::filesystem::create_directories(folder_);
  }
  ~KvDxfAuditBatch() {
    if (!keep_) std::filesystem::remove_all(folder_);
  }
  KvDxfAuditBatch(const KvDxfAuditBatch&) = delete;
  KvDxfAuditBatch& operator=(const KvDxfAuditBatch&) = delete;

  void add(std::string name, const std::string& dxf) {
    for (char& c : name)
      if (c == ' ') c = '-';
    if (!name.ends_with(".dxf")) name += ".dxf";
    const std::filesystem::path file = folder_ / name;
    std::ofstream(file, std::ios::binary) << dxf;
    files_.push_back(file.string());
  }

  // False when the reader is not installed; otherwise expects every file clean.
  bool check() {
    if (!kvHaveIndependentReader()) return false;
    const KvIndependentVerdict verdict = kvIndependentAudit(files_);
    EXPECT_EQ(verdict.status, 0) << verdict.findings << "see " << folder_;
    if (verdict.status != 0) {
      keep_ = true;
      std::ofstream(folder_ / "findings.txt", std::ios::binary) << verdict.findings;
    }
    return true;
  }

 private:
  std::filesystem::path folder_;
  std::vector<std::string> files_;
  bool keep_ = false;
};

#endif  // KV_INDEPENDENT_READER_H

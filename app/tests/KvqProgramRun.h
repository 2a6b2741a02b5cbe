#ifndef KVQ_PROGRAM_RUN_H
#define KVQ_PROGRAM_RUN_H

// Running the converter program (or the independent DXF reader's Python) as a user runs it:
// a child process with the arguments exactly as given, no shell, its output kept in files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvIndependentReader.h"
#include "KvTestPaths.h"
#include "KvqRunConverter.h"
#include "KvqServices.h"

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
  // Of a child that did not run to its end: the signal that ended it, and whether that was the
  // kill at the end of its time.
  int signal = 0;
  bool timedOut = false;
  // The most memory the child held at once (its peak resident set), in kilobytes.
  long peakKilobytes = 0;
};

// Whether the program had to recover a drawing: it says so on its error output. Warnings of a
// conversion are no recovery.
inline bool neededRecovery(const std::string& err) {
  return err.find(": recovered after") != std::string::npos;
}

// The lines of the program's error output that concern the conversion of the file, each
// without the "qm: <path>: " that starts it.
inline std::vector<std::string> linesAboutFile(const std::string& err, const std::string& path) {
  std::vector<std::string> lines;
  const std::string prefix = "qm: " + path + ": ";
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(start, end - start);
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    start = end + 1;
  }
  return lines;
}

inline std::string textOf(const std::string& path) {
  const std::vector<uint8_t> bytes = readWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  writeWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Waits for the child; one that runs longer than the limit (in seconds, none when 0) is killed.
// False when it cannot be waited for.
inline bool waitForChild(pid_t child, int timeLimit, int& status, bool& timedOut,
                         rusage* usage = nullptr) {
  rusage ignored;
  if (!usage) usage = &ignored;
  if (timeLimit <= 0) return wait4(child, &status, 0, usage) == child;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimit);
  // Short at first, as most children end within a second, and never long enough to add much
  // to a run.
  std::chrono::microseconds pause(200);
  for (;;) {
    const pid_t ended = wait4(child, &status, WNOHANG, usage);
    if (ended == child) return true;
    if (ended < 0) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      timedOut = true;
      return wait4(child, &status, 0, usage) == child;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
}

// A child started by startCommand, its output going to files of the test's folder.
struct StartedCommand {
  pid_t child = -1;
  std::string program;
  std::string outPath;
  std::string errPath;
};

// Starts the executable argv[0] with the rest as its arguments, in the folder given (the test's
// own when empty); child is -1 when it could not start. posix_spawn rather than fork: a
// sanitized test process maps a vast address space, and copying its page tables for every child
// cost more than many of the children themselves.
inline StartedCommand startCommand(const KvTempFolder& temp, std::vector<std::string> arguments,
                                   const std::string& folder = {}) {
  StartedCommand started{-1, arguments.empty() ? std::string() : arguments[0],
                         temp.path("program.out"), temp.path("program.err")};
  std::vector<char*> argv;
  for (std::string& a : arguments)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::cout.flush();
  std::fflush(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, started.outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, started.errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&files, folder.c_str());
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ) == 0)
    started.child = child;
  posix_spawn_file_actions_destroy(&files);
  return started;
}

// Waits for the child to end, killing it after timeLimit seconds when that is not 0, and takes
// what it printed. status is -1 when it did not run to its end (a failure of the test is added
// then, and signal and timedOut say how it ended; out and err keep what it said, a sanitizer's
// report among it).
inline ProgramRun finishCommand(const StartedCommand& started, int timeLimit = 0) {
  ProgramRun run;
  if (started.child < 0) {
    ADD_FAILURE() << "the program did not start: " << started.program;
    return run;
  }
  int status = 0;
  rusage usage{};
  const bool waited = waitForChild(started.child, timeLimit, status, run.timedOut, &usage);
  run.peakKilobytes = usage.ru_maxrss;
  run.out = textOf(started.outPath);
  run.err = textOf(started.errPath);
  std::filesystem::remove(started.outPath);
  std::filesystem::remove(started.errPath);
  if (waited && WIFEXITED(status) && !run.timedOut) {
    run.status = WEXITSTATUS(status);
    return run;
  }
  if (waited && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  ADD_FAILURE() << "the program did not run to its end: " << started.program
                << (run.timedOut ? " (killed after " + std::to_string(timeLimit) + " s)"
                    : run.signal ? " (ended by signal " + std::to_string(run.signal) + ")"
                                 : std::string())
                << "\n" << run.err.substr(run.err.size() > 4000 ? run.err.size() - 4000 : 0);
  return run;
}

// Runs the executable argv[0] with the rest as its arguments to its end, as startCommand starts
// it and finishCommand waits for it.
inline ProgramRun runCommand(const KvTempFolder& temp, std::vector<std::string> arguments,
                             const std::string& folder = {}, int timeLimit = 0) {
  return finishCommand(startCommand(temp, std::move(arguments), folder), timeLimit);
}

// The project's root folder: the independent reader's probe lies in its testing/.
inline std::filesystem::path projectRoot() {
  return std::filesystem::path(kvDxfProbePath()).parent_path().parent_path();
}

// The converter program itself.
inline ProgramRun runProgram(const KvTempFolder& temp, std::vector<std::string> arguments,
                             const std::string& folder = {}, int timeLimit = 0) {
  arguments.insert(arguments.begin(), kvQmProgramPath());
  return runCommand(temp, std::move(arguments), folder, timeLimit);
}

// The converter's command line run in this process through the program's own driver and
// modules, with what it prints kept as runProgram keeps it. For tests of what conversions write
// rather than of the program's process: starting the sanitized program (its image, the shadow
// memory, the kit, the leak check at its end) costs more than converting most drawings.
inline ProgramRun runConverterHere(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  ProgramRun run;
  run.status = runConverter("qm", arguments, out, err, kvqProgramModules, KvqDialogMode());
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Has the independent reader read and audit each file: status 0 when every one is clean; the
// output names each file that is not, with its findings.
inline ProgramRun checkWithIndependentReader(const std::vector<std::string>& files) {
  const KvIndependentVerdict verdict = kvIndependentAudit(files);
  return ProgramRun{verdict.status, verdict.findings, std::string()};
}

// Runs one of the tests' Python scripts (arguments[0]) with its arguments, as
// runCommand({kPython, ...}) would, in the independent reader's process when it runs (sparing a
// start of Python and the reader).
inline ProgramRun runPythonScript(const KvTempFolder& temp, const std::vector<std::string>& arguments,
                                  const std::string& folder = {}) {
  bool sendable = kvHaveIndependentReader();
  for (const std::string& argument : arguments)
    sendable = sendable && argument.find('\n') == std::string::npos;
  if (!sendable) {
    std::vector<std::string> command = {kPython};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(temp, command, folder);
  }
  const KvScriptOutcome outcome = KvIndependentReader::instance().runScript(folder, arguments);
  if (outcome.status < 0) ADD_FAILURE() << "the script did not run to its end: " << outcome.err;
  return ProgramRun{outcome.status, outcome.out, outcome.err};
}

// Runs a Python script on the ezdxf reader; true when it exits with 0.
inline bool runPython(const KvTempFolder& temp, const std::string& script) {
  const std::string scriptPath = temp.path("script.py");
  writeText(scriptPath, script);
  const ProgramRun run = runPythonScript(temp, {scriptPath});
  std::filesystem::remove(scriptPath);
  if (run.status != 0) std::cerr << run.out << run.err;
  return run.status == 0;
}

// Python lines for the scripts of the tests that check the program's DXF with the ezdxf reader:
// the probe (argv[1]) loaded as the module "probe" ...
constexpr const char* kPythonProbeModule = R"PY(
import importlib.util, math, sys, ezdxf
spec = importlib.util.spec_from_file_location("kv_dxf_probe", sys.argv[1])
probe = importlib.util.module_from_spec(spec)
spec.loader.exec_module(probe)
)PY";
// ... and a fixture maker's main: make(version, path) for each version after the folder.
constexpr const char* kPythonFixtureMain = R"PY(
folder = sys.argv[1]
for version in sys.argv[2:]:
    make(version, "%s/src_%s.dxf" % (folder, version))
)PY";

#endif  // KVQ_PROGRAM_RUN_H

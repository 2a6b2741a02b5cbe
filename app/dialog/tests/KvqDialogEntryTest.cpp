// The programs as a user starts them: qm without arguments on a desktop becomes the window, one
// window per user, and everything else as the command line always was.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocalSocket>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KvqCommandLine.h"
#include "KvqDialogIds.h"
#include "KvqDialogMode.h"
#include "KvqDialogTestSupport.h"
#include "KvqDisplay.h"

namespace kvqdialogentrytest {

namespace fs = std::filesystem;

namespace {

std::string dialogProgram() {
  const char* path = std::getenv("KV_QM_DIALOG_PROGRAM");
  return path ? path : "";
}

// Sets an environment variable (or unsets it, for nothing) until it goes out of scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A program left running; killed and waited for when the test ends.
class Running {
 public:
  explicit Running(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Running() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  bool alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// What the running window answers a start that asks it to show itself: its title.
std::string askRunningWindow(const std::string& socketPath) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketPath));
  if (!socket.waitForConnected(2000)) return "";
  while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
  }
  return socket.readLine().trimmed().toStdString();
}

}  // namespace

TEST(KvqDialogEntry, WithoutAReachableDisplayArgumentlessStartsPrintTheUsage) {
  kvqTestApplication();
  KvTempFolder temp;
  ASSERT_FALSE(dialogProgram().empty());
  // A copy of qm with no window program beside it.
  fs::copy_file(kvQmProgramPath(), temp.path("qm"));
  fs::permissions(temp.path("qm"), fs::perms::owner_all);
  const struct {
    const char* label;
    std::optional<std::string> display;
    std::optional<std::string> wayland;
    std::string program;
    std::string usageName;
  } cases[] = {
      {"no display", std::nullopt, std::nullopt, kvQmProgramPath(), "qm"},
      {"empty display", "", "", kvQmProgramPath(), "qm"},
      {"unreachable X", ":4711", std::nullopt, kvQmProgramPath(), "qm"},
      {"malformed X", "nonsense", std::nullopt, kvQmProgramPath(), "qm"},
      {"unreachable Wayland", std::nullopt, "wayland-4711", kvQmProgramPath(), "qm"},
      {"window program, unreachable X", ":4711", std::nullopt, dialogProgram(), "qm-dialog"},
      {"window program, no display", std::nullopt, std::nullopt, dialogProgram(), "qm-dialog"},
      {"no window program beside it", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "",
       std::nullopt, temp.path("qm"), "qm"},
  };
  for (const auto& c : cases) {
    ScopedVariable display("DISPLAY", c.display);
    ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
    const ProgramRun run = runCommand(temp, {c.program});
    EXPECT_EQ(run.status, kExitUsage) << c.label << run.err;
    EXPECT_EQ(run.err, commandLineUsage(c.usageName) + "\n") << c.label;
    EXPECT_EQ(run.out, "") << c.label;
  }
}

TEST(KvqDialogEntry, DisplayProbeFollowsTheEnvironment) {
  kvqTestApplication();
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window tests run on a display server";
  EXPECT_TRUE(kvqDisplayReachable());
  EXPECT_TRUE(kvqDisplayOpens());
  {
    ScopedVariable display("DISPLAY", std::string(":4711.0"));
    EXPECT_FALSE(kvqDisplayReachable());
    EXPECT_FALSE(kvqDisplayOpens());
  }
  // Same server, named with "unix:" and a screen.
  const std::string name = std::getenv("DISPLAY");
  ScopedVariable display("DISPLAY", "unix" + name.substr(name.rfind(':')) + ".0");
  EXPECT_TRUE(kvqDisplayReachable());
}

TEST(KvqDialogEntry, OneWindowPerUserAndTheCommandLineStillConverts) {
  kvqTestApplication();
  KvTempFolder temp;
  fs::create_directories(temp.path("run"));
  fs::permissions(temp.path("run"), fs::perms::owner_all);
  ScopedVariable runtime("XDG_RUNTIME_DIR", temp.path("run"));
  ScopedVariable config("XDG_CONFIG_HOME", temp.path("config"));
  const std::string socketPath = temp.path("run/QuillmarkPro");

  Running first({kvQmProgramPath()});
  ASSERT_TRUE(runUntil([&] { return fs::exists(socketPath) || !first.alive(); }, 60000));
  ASSERT_TRUE(first.alive()) << "qm without arguments on a display keeps running its window";
  EXPECT_EQ(askRunningWindow(socketPath), kvqWindowTitle);

  // A second start asks the first to come to the front and ends at once.
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun second = runCommand(temp, {kvQmProgramPath()});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_TRUE(first.alive());

  // A start with arguments always converts, window or not.
  writeText(temp.path("in/a.dxf"), kvqPlanDxf());
  for (const std::string& program : {std::string(kvQmProgramPath()), dialogProgram()}) {
    const std::string output = temp.path("out/" + fs::path(program).filename().string() + ".dxf");
    const ProgramRun run = runCommand(
        temp, {program, "/InFile", temp.path("in/a.dxf"), "/OutFile", output, "/OutVer", "acad2018"});
    EXPECT_EQ(run.status, kExitConverted) << program << run.err;
    EXPECT_EQ(run.out, "Converting " + temp.path("in/a.dxf") + " ... Completed.\n\n\nDone!\n");
    EXPECT_TRUE(fs::exists(output)) << program;
  }
  EXPECT_TRUE(first.alive());
}

TEST(KvqDialogEntry, AStartThatCannotMakeTheLockStillShowsTheWindow) {
  kvqTestApplication();
  KvTempFolder temp;
  // A folder no one may write in, not even the superuser: the lock file cannot be made there,
  // which says nothing of another window.
  ScopedVariable runtime("XDG_RUNTIME_DIR", std::string("/proc"));
  ScopedVariable config("XDG_CONFIG_HOME", temp.path("config"));
  Running window({kvQmProgramPath()});
  // A start that took this for another window's lock ended at once, showing nothing.
  EXPECT_FALSE(runUntil([&] { return !window.alive(); }, 8000))
      << "qm without arguments on a display keeps running its window";
}

}  // namespace kvqdialogentrytest

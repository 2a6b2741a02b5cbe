// The converter program asked to stop (SIGTERM, SIGINT, SIGHUP) in the middle of a conversion:
// it ends at once with 128 + the signal's number and leaves no file but the finished ones. The
// temporary output of the conversion under way goes, an earlier file of that name stays as it
// was, and a folder batch converts no further file.

#include <signal.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLine.h"
#include "KvqProgramRun.h"

namespace kvqinterruptstest {

namespace {

namespace fs = std::filesystem;

// Enough lines that the sanitized program audits and writes them for a second or more: the
// temporary output is there long enough to be seen and the signal to arrive during the write.
constexpr int kLines = 100000;

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    names.insert(entry.path().filename().string());
  return names;
}

bool holdsTemporary(const std::set<std::string>& names) {
  for (const std::string& name : names)
    if (name.find(".qm-") != std::string::npos) return true;
  return false;
}

size_t finishedOutputs(const std::set<std::string>& names) {
  size_t count = 0;
  for (const std::string& name : names)
    if (name.ends_with(".dxf")) ++count;
  return count;
}

// Whether a temporary output is there and its write under way: it holds bytes.
bool writingTemporary(const std::string& folder, const std::set<std::string>& names) {
  for (const std::string& name : names)
    if (name.find(".qm-") != std::string::npos && sizeOnDisk(folder + "/" + name) > 0) return true;
  return false;
}

// Waits, polling the folder, until ready says its names are there; false when the program ended
// first (then it is reaped and its run told) or a minute passed.
template <class Ready>
bool waitForFolder(const StartedCommand& started, const std::string& folder, Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready(namesIn(folder))) return true;
    int status = 0;
    if (waitpid(started.child, &status, WNOHANG) == started.child) {
      ADD_FAILURE() << "the program ended before the moment came: the drawing is too small, "
                    << "status " << status << "\n"
                    << textOf(started.errPath);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "the moment never came";
  kill(started.child, SIGKILL);
  waitpid(started.child, nullptr, 0);
  return false;
}

bool endsWhole(const std::string& path) {
  const std::string text = textOf(path);
  return text.size() > 5 && text.substr(text.size() - 5) == "EOF\r\n";
}

class KvqInterrupts : public KvDbDrawingEngineTest<> {
 protected:
  // A 2018 DWG of many lines, written by the engine.
  void writeLargeDrawing(const std::string& path) {
    {
      const auto space = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
      for (int i = 0; i < kLines; ++i) {
        const auto line = KvDbLine::createInstance();
        line->putStartPoint(KvGePoint3d(i, 0, 0));
        line->putEndPoint(KvGePoint3d(i + 0.5, 1, 0));
        space->addEntity(line.get());
      }
    }
    const KvSmartPtr<KvMemoryStream> saved =
        saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1032);
    ASSERT_TRUE(saved);
    const std::string bytes = contentsOf(saved.get());
    writeText(path, bytes);
  }

  KvTempFolder temp;
};

}  // namespace

TEST_F(KvqInterrupts, AConversionStoppedWhileWritingLeavesOnlyFinishedFiles) {
  writeLargeDrawing(temp.path("in/large.dwg"));
  const struct {
    int signal;
    int status;
    bool earlierOutput;  // the output's name already holds a file
  } cases[] = {
      {SIGTERM, 143, false},
      {SIGINT, 130, true},
      {SIGHUP, 129, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    const std::string out = temp.path("out " + std::to_string(c.signal));
    writeText(out + "/finished.dxf", "FINISHED BEFORE");
    if (c.earlierOutput) writeText(out + "/large.dxf", "EARLIER RESULT");
    const std::set<std::string> before = namesIn(out);
    const StartedCommand started =
        startCommand(temp, {kvQmProgramPath(), "/InFile", temp.path("in/large.dwg"), "/OutFile",
                            out + "/large.dxf", "/OutVer", "acad2018"});
    ASSERT_GE(started.child, 0);
    const bool came = waitForFolder(started, out, [&](const std::set<std::string>& names) {
      return writingTemporary(out, names);
    });
    if (!came) continue;
    kill(started.child, c.signal);
    const ProgramRun run = finishCommand(started);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(namesIn(out), before);
    EXPECT_EQ(textOf(out + "/finished.dxf"), "FINISHED BEFORE");
    if (c.earlierOutput) EXPECT_EQ(textOf(out + "/large.dxf"), "EARLIER RESULT");
  }
}

TEST_F(KvqInterrupts, ABatchStoppedBetweenOrDuringFilesKeepsTheFinishedOnes) {
  writeLargeDrawing(temp.path("large.dwg"));
  const struct {
    const char* moment;
    bool whileWriting;  // otherwise while the next file is read
  } cases[] = {
      {"while the second file is read", false},
      {"while the second file is written", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    const std::string in = temp.path(std::string("in ") + (c.whileWriting ? "w" : "r"));
    const std::string out = temp.path(std::string("out ") + (c.whileWriting ? "w" : "r"));
    for (const char* name : {"a.dwg", "b.dwg", "c.dwg"}) {
      fs::create_directories(in);
      fs::copy_file(temp.path("large.dwg"), in + "/" + name);
    }
    const StartedCommand started =
        startCommand(temp, {kvQmProgramPath(), "/InFolder", in, "/OutFolder", out, "/ConvertType",
                            "DWG2DXF", "/OutVer", "acad2018"});
    ASSERT_GE(started.child, 0);
    const bool came = waitForFolder(started, out, [&](const std::set<std::string>& names) {
      return finishedOutputs(names) == 1 &&
             (c.whileWriting ? writingTemporary(out, names) : !holdsTemporary(names));
    });
    if (!came) continue;
    kill(started.child, SIGTERM);
    const ProgramRun run = finishCommand(started);
    EXPECT_EQ(run.status, 143) << run.err;
    const std::set<std::string> left = namesIn(out);
    EXPECT_EQ(finishedOutputs(left), 1u);
    EXPECT_EQ(left.size(), 1u) << "a temporary or partial file stayed";
    for (const std::string& name : left)
      EXPECT_TRUE(endsWhole(out + "/" + name)) << name;
  }
}

}  // namespace kvqinterruptstest

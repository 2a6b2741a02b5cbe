// The real Release 13, 14 and 2000 drawings of the development corpus (never copied into the
// project): each converts to a DXF file that the independent reader reads and audits clean, or
// fails with a message that names the file. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvBaseFileBuf.h"
#include "KvDbDatabase.h"
#include "KvError.h"
#include "KvHostPath.h"
#include "KvqCommandLine.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace {

bool isRelease13To2000(const std::string& name) {
  return name.rfind("AC1012_", 0) == 0 || name.rfind("AC1014_", 0) == 0 ||
         name.rfind("AC1015_", 0) == 0;
}

}  // namespace

TEST(KvqDwgCorpus, EachRelease13To2000DrawingConvertsOrFailsNamingTheFile) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (isRelease13To2000(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  const bool probe = haveEzdxf();
  KvTempFolder temp;
  KvqServices engine;
  engine.initializeKit();
  int converted = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string input = folder + "/" + name;
    const std::string output = temp.path(name + ".dxf");
    const ProgramRun run =
        runProgram(temp, {"/InFile", input, "/OutFile", output, "/OutVer", "acad2000"});
    if (run.status != kExitConverted) {
      // A failure names the drawing and says why.
      const std::string said = run.out + run.err;
      EXPECT_NE(said.find(name), std::string::npos) << said;
      EXPECT_FALSE(std::filesystem::exists(output));
      std::cout << "[ corpus   ] " << name
                << ": fails: " << firstLine(run.err.empty() ? run.out : run.err)
                << "\n             loading alone: " << loadError(engine, input) << "\n";
      continue;
    }
    ++converted;
    if (!probe) {
      std::cout << "[ corpus   ] " << name << ": converts (no independent reader to check)\n";
      continue;
    }
    const ProgramRun checked = runCommand(temp, {kPython, KV_DXF_PROBE, output});
    EXPECT_EQ(checked.status, 0) << checked.err << checked.out.substr(0, 2000);
    std::cout << "[ corpus   ] " << name << ": converts, "
              << (checked.status == 0 ? "reads and audits clean" : "FAILS the independent reader")
              << "\n";
  }
  std::cout << "[ corpus   ] " << converted << " of " << names.size() << " convert\n";
}

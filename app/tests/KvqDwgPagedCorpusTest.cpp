// The real drawings of the 2004, 2010, 2013 and 2018 formats in the development corpus (never
// copied into the project): each converts to a DXF file that the independent reader reads and
// audits clean, or fails with a message that names the file. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbDatabase.h"
#include "KvqCommandLine.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace {

// The version text that starts the corpus name, for the paged formats this test covers.
std::string pagedVersionOf(const std::string& name) {
  for (const char* version : {"AC1018", "AC1024", "AC1027", "AC1032"})
    if (name.rfind(std::string(version) + "_", 0) == 0) return version;
  return std::string();
}

}  // namespace

TEST(KvqDwgCorpus, EachPagedFormatDrawingConvertsOrFailsNamingTheFile) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!pagedVersionOf(name).empty()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  const bool probe = haveEzdxf();
  KvTempFolder temp;
  KvqServices engine;
  engine.initializeKit();
  std::map<std::string, std::pair<int, int>> byVersion;  // converted, all
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto& [converted, all] = byVersion[pagedVersionOf(name)];
    ++all;
    const std::string input = folder + "/" + name;
    const std::string output = temp.path(name + ".dxf");
    const ProgramRun run =
        runProgram(temp, {"/InFile", input, "/OutFile", output, "/OutVer", "acad2018"});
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
  for (const auto& [version, counts] : byVersion)
    std::cout << "[ corpus   ] " << version << ": " << counts.first << " of " << counts.second
              << " convert\n";
}

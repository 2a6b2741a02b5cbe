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
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqdwgcorpustest {

namespace {

bool isRelease13To2000(const std::string& name) {
  return name.rfind("AC1012_", 0) == 0 || name.rfind("AC1014_", 0) == 0 ||
         name.rfind("AC1015_", 0) == 0;
}

}  // namespace

TEST(KvqDwgCorpus, EachRelease13To2000DrawingConvertsOrFailsNamingTheFile) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const std::vector<std::string> names =
      corpusDrawings(folder, [](const std::string& name) { return isRelease13To2000(name); });
  ASSERT_FALSE(names.empty());
  const bool probe = kvHaveIndependentReader();
  KvqServices engine;
  engine.initializeKit();
  int converted = 0;
  for (const std::string& name : names)
    if (convertCorpusDrawing(engine, folder, name, "acad2000", probe)) ++converted;
  std::cout << "[ corpus   ] " << converted << " of " << names.size() << " convert\n";
}

namespace {

bool isRelease12OrOlder(const std::string& name) {
  for (const char* version : {"AC1001_", "AC1002_", "AC1003_", "AC1004_", "AC1005_", "AC1006_",
                              "AC1007_", "AC1008_", "AC1009_"})
    if (name.rfind(version, 0) == 0) return true;
  return false;
}

// Converts one corpus drawing to the target version and has the independent reader check the
// result; true when it converts. A failure names the drawing and leaves no output. The label
// names the conversion in the log. The 2018 DXF is the one the 2007 to 2018 DWG test reads too.
bool convertsAndReads(KvqServices& engine, const std::string& folder, const std::string& name,
                      const char* target, const std::string& label, bool probe) {
  const std::string input = folder + "/" + name;
  const CorpusConversion& conversion = sharedCorpusConversion(input, target);
  const std::string& output = conversion.output;
  const ProgramRun& run = conversion.run;
  if (run.status != kExitConverted) {
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find(name), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(output));
    std::cout << "[ corpus   ] " << label
              << ": fails: " << firstLine(run.err.empty() ? run.out : run.err)
              << "\n             loading alone: " << loadError(engine, input) << "\n";
    return false;
  }
  if (!probe) {
    std::cout << "[ corpus   ] " << label << ": converts (no independent reader to check)\n";
    return true;
  }
  const ProgramRun checked = cachedIndependentCheck(conversion);
  EXPECT_EQ(checked.status, 0) << checked.err << checked.out.substr(0, 2000);
  std::cout << "[ corpus   ] " << label << ": converts, "
            << (checked.status == 0 ? "reads and audits clean" : "FAILS the independent reader")
            << "\n";
  return true;
}

}  // namespace

TEST(KvqDwgCorpus, EachRelease12OrOlderDrawingConvertsToBothEndsOrFailsNamingTheFile) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (isRelease12OrOlder(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  const bool probe = kvHaveIndependentReader();
  KvqServices engine;
  engine.initializeKit();
  int converted = 0;
  for (const std::string& name : names) {
    for (const char* target : {"acad2018", "acad12"}) {
      const std::string label = name + " to " + target;
      SCOPED_TRACE(label);
      if (convertsAndReads(engine, folder, name, target, label, probe)) ++converted;
    }
  }
  std::cout << "[ corpus   ] " << converted << " of " << 2 * names.size() << " conversions\n";
}

}  // namespace kvqdwgcorpustest

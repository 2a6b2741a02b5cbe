// The real drawings of the 2004, 2010, 2013 and 2018 formats in the development corpus (never
// copied into the project): each converts to a DXF file that the independent reader reads and
// audits clean, or fails with a message that names the file; and every corpus drawing that
// converts becomes a 2007, 2010, 2013 and 2018 DWG file that reads back. Skipped where the corpus
// is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbDatabase.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqdwgpagedcorpustest {

namespace {

// The version text that starts the corpus name, for the paged formats this test covers.
std::string pagedVersionOf(const std::string& name) {
  for (const char* version : {"AC1018", "AC1024", "AC1027", "AC1032"})
    if (name.rfind(std::string(version) + "_", 0) == 0) return version;
  return std::string();
}

// The entities of a DXF file of ours by type, in its ENTITIES and BLOCKS sections.
std::map<std::string, int> entityCounts(const std::string& path) {
  std::map<std::string, int> counts;
  forEachDxfEntity(path, [&](const std::string&, const std::string&, const std::string& type) {
    ++counts[type];
  });
  return counts;
}

int total(const std::map<std::string, int>& counts) {
  int n = 0;
  for (const auto& [type, count] : counts)
    n += count;
  return n;
}

}  // namespace

// Through the converter's own conversion (the one qm runs), in this process: the drawing to DXF
// (what converts today), to DWG of each format from 2007 on, and that DWG back to DXF.
TEST(KvqDwgCorpus, EachConvertingDrawingBecomesA2010To2018DwgThatReadsBack) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const std::string dxfFolder = (std::filesystem::path(folder).parent_path() / "dxf").string();
  std::vector<std::string> inputs;
  // The 2007 drawings have a test of their own (KvqDwgR21CorpusTest.cpp).
  for (const std::string& name : corpusDrawings(
           folder, [](const std::string& name) { return name.rfind("AC1021_", 0) != 0; }))
    inputs.push_back(folder + "/" + name);
  if (std::filesystem::is_directory(dxfFolder))
    for (const std::string& name :
         corpusDrawings(dxfFolder, [](const std::string& name) { return name.size() > 4; }))
      inputs.push_back(dxfFolder + "/" + name);
  ASSERT_FALSE(inputs.empty());
  const bool probe = kvHaveIndependentReader();
  const std::map<std::string, std::map<std::string, int>> independent = independentCounts(folder);
  KvqServices engine;
  engine.initializeKit();
  const struct {
    int32_t index;
    const char* name;
  } targets[] = {{9, "acad2007"}, {10, "acad2010"}, {11, "acad2013"}, {12, "acad2018"}};
  int drawings = 0, readBack = 0;
  for (const std::string& input : inputs) {
    const std::string name = std::filesystem::path(input).filename().string();
    SCOPED_TRACE(name);
    KvTempFolder temp;
    // The program's 2018 DXF of the drawing, which the paged-format test below checks as well.
    const CorpusConversion& conversion = sharedCorpusConversion(input, "acad2018");
    const std::string& reference = conversion.output;
    if (conversion.run.status != kExitConverted) {
      std::cout << "[ corpus   ] " << name << ": does not convert today: "
                << firstLine(conversion.run.err.empty() ? conversion.run.out : conversion.run.err)
                << "\n";
      continue;
    }
    ++drawings;
    const std::map<std::string, int> expected = entityCounts(reference);
    expectNoEntityMissing(independent, name, reference);
    std::vector<std::string> written;
    bool allBack = true;
    for (const auto& target : targets) {
      SCOPED_TRACE(target.name);
      // The DWG file the matrix reads back too.
      const CorpusConversion& saved = cachedConversion(input, target.name, "dwg");
      const std::string& dwg = saved.output;
      const std::string back = temp.path(std::string(target.name) + ".dxf");
      bool ok = saved.run.status == kExitConverted;
      EXPECT_TRUE(ok) << saved.run.err;
      if (ok) {
        // Read under the format check: a size or count the format would not allow stops the
        // read, and the recovery that takes over says why.
        engine.setChecksDwgFormat(true);
        ok = engine.convertOneFile(dwg, back, kFileTypeAsciiDxf, 12) == 0;
        engine.setChecksDwgFormat(false);
        EXPECT_TRUE(ok) << engine.lastErrorText();
      }
      if (ok) {
        // Our own file reads without recovery and without a word about its records. (Header
        // values the drawing itself holds wrong are told again, as from a 2004 file.)
        EXPECT_EQ(engine.recoveryText(), "");
        for (const std::string& warning : engine.warnings())
          EXPECT_EQ(warning.find("improperly read"), std::string::npos) << warning;
        // Solid-model entities among them: the 2013 format and later keep their data in the
        // data-storage section, from which the read back takes it again.
        EXPECT_EQ(entityCounts(back), expected);
        written.push_back(back);
      }
      allBack = allBack && ok;
    }
    bool clean = true;
    if (probe && !written.empty()) {
      const ProgramRun checked = checkWithIndependentReader(written);
      clean = checked.status == 0;
      EXPECT_TRUE(clean) << checked.err << checked.out.substr(0, 2000);
    }
    if (allBack) ++readBack;
    std::cout << "[ corpus   ] " << name << ": " << total(expected)
              << " entities; 2007, 2010, 2013, 2018 DWG " << (allBack ? "read back" : "FAIL")
              << (probe ? (clean ? ", audit clean" : ", AUDIT FAILS") : "") << "\n";
  }
  std::cout << "[ corpus   ] " << readBack << " of " << drawings
            << " converting drawings read back from 2007, 2010, 2013 and 2018 DWG\n";
}

TEST(KvqDwgCorpus, EachPagedFormatDrawingConvertsOrFailsNamingTheFile) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const std::vector<std::string> names =
      corpusDrawings(folder, [](const std::string& name) { return !pagedVersionOf(name).empty(); });
  ASSERT_FALSE(names.empty());
  const bool probe = kvHaveIndependentReader();
  KvqServices engine;
  engine.initializeKit();
  std::map<std::string, std::pair<int, int>> byVersion;  // converted, all
  for (const std::string& name : names) {
    auto& [converted, all] = byVersion[pagedVersionOf(name)];
    ++all;
    // The same conversion as the reference of the 2007 to 2018 DWG test above.
    const CorpusConversion& conversion = sharedCorpusConversion(folder + "/" + name, "acad2018");
    if (checkCorpusConversion(engine, folder, name, conversion, probe))
      ++converted;
  }
  for (const auto& [version, counts] : byVersion)
    std::cout << "[ corpus   ] " << version << ": " << counts.first << " of " << counts.second
              << " convert\n";
}

}  // namespace kvqdwgpagedcorpustest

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
  const std::vector<std::string> names =
      corpusDrawings(folder, [](const std::string& name) { return !pagedVersionOf(name).empty(); });
  ASSERT_FALSE(names.empty());
  const bool probe = haveEzdxf();
  KvTempFolder temp;
  KvqServices engine;
  engine.initializeKit();
  std::map<std::string, std::pair<int, int>> byVersion;  // converted, all
  for (const std::string& name : names) {
    auto& [converted, all] = byVersion[pagedVersionOf(name)];
    ++all;
    if (convertCorpusDrawing(engine, temp, folder, name, "acad2018", probe)) ++converted;
  }
  for (const auto& [version, counts] : byVersion)
    std::cout << "[ corpus   ] " << version << ": " << counts.first << " of " << counts.second
              << " convert\n";
}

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
  const std::vector<std::string> names =
      corpusDrawings(folder, [](const std::string& name) { return isRelease13To2000(name); });
  ASSERT_FALSE(names.empty());
  const bool probe = haveEzdxf();
  KvTempFolder temp;
  KvqServices engine;
  engine.initializeKit();
  int converted = 0;
  for (const std::string& name : names)
    if (convertCorpusDrawing(engine, temp, folder, name, "acad2000", probe)) ++converted;
  std::cout << "[ corpus   ] " << converted << " of " << names.size() << " convert\n";
}

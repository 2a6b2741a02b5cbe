// The DWG files qm writes of the development corpus drawings whose records are the riskiest for
// other readers (never copied into the project): custom entities kept as proxies, and tables.
// Each output of every DWG version reads back under the loaders' format check, which fails on
// any size or count the format would not allow. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KvAppTestSupport.h"
#include "KvDbDatabase.h"
#include "KvError.h"
#include "KvTestPaths.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqdwgformatcorpustest {

TEST(KvqDwgFormatCorpus, OutputsOfEveryDwgVersionKeepTheFormat) {
  const std::string folder = corpusFolder();
  const char* const drawings[] = {"AC1032_IED-files-AW7-1-6.dwg",
                                  "AC1024_AutoCAD-mpTables-Tables.dwg"};
  const char* const versions[] = {"acad13",   "acad14",   "acad2000", "acad2004",
                                  "acad2007", "acad2010", "acad2013", "acad2018"};
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  int checked = 0;
  for (const char* name : drawings) {
    const std::string input = folder + "/" + name;
    if (!std::filesystem::exists(input)) continue;
    for (const char* version : versions) {
      SCOPED_TRACE(std::string(name) + " to " + version);
      const std::string output = temp.path(std::string(name) + "." + version + ".dwg");
      const ProgramRun run =
          runConverterHere({"/InFile", input, "/OutFile", output, "/OutVer", version, "/Hide"});
      ASSERT_EQ(run.status, kExitConverted) << run.err;
      engine.setChecksDwgFormat(true);
      try {
        engine.readDrawing(output);
      } catch (const KvError& e) {
        ADD_FAILURE() << e.fullText().toAnsi();
      }
      engine.setChecksDwgFormat(false);
      // A breach stops the read, which the recovery then takes over: nothing may need it.
      EXPECT_EQ(engine.recoveryText(), "");
      ++checked;
    }
  }
  if (checked == 0) GTEST_SKIP() << "no development corpus at " << folder;
}

}  // namespace kvqdwgformatcorpustest

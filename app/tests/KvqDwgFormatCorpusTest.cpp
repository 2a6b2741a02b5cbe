// The DWG files qm writes of the development corpus drawings (never copied into the project),
// read back under the loaders' format check, which fails on any size or count the format would
// not allow: every drawing as Release 14 and 2000 (whose proxies and graphics other readers take
// most literally), and the drawings whose records are the riskiest, custom entities kept as
// proxies and tables, in every DWG version. The 2007 to 2018 files of every drawing are checked
// by the paged corpus test. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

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
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const std::set<std::string> risky = {"AC1032_IED-files-AW7-1-6.dwg",
                                       "AC1024_AutoCAD-mpTables-Tables.dwg"};
  const std::vector<std::string> every = {"acad13",   "acad14",   "acad2000", "acad2004",
                                          "acad2007", "acad2010", "acad2013", "acad2018"};
  const std::vector<std::string> older = {"acad14", "acad2000"};
  KvqServices engine;
  engine.initializeKit();
  int checked = 0, kept = 0;
  for (const std::string& name : corpusDrawings(folder, [](const std::string& name) {
         return name.size() > 4 && name.substr(name.size() - 4) == ".dwg";
       })) {
    SCOPED_TRACE(name);
    const std::string input = folder + "/" + name;
    // A drawing that does not convert today is the conversion tests' to name.
    bool clean = true;
    for (const std::string& version : risky.count(name) ? every : older) {
      SCOPED_TRACE(version);
      // The file the conversion matrix reads back too.
      const CorpusConversion& conversion = cachedConversion(input, version, "dwg");
      const std::string& output = conversion.output;
      if (conversion.run.status != kExitConverted) continue;
      engine.setChecksDwgFormat(true);
      try {
        engine.readDrawing(output);
      } catch (const KvError& e) {
        ADD_FAILURE() << e.fullText().toAnsi();
      }
      engine.setChecksDwgFormat(false);
      // A breach stops the read, which the recovery then takes over: nothing may need it.
      EXPECT_EQ(engine.recoveryText(), "");
      clean = clean && engine.recoveryText().empty();
      ++checked;
    }
    if (clean) ++kept;
    std::cout << "[ corpus   ] " << name << ": DWG output "
              << (clean ? "keeps the format" : "BREAKS THE FORMAT") << "\n";
  }
  std::cout << "[ corpus   ] " << kept << " drawings' DWG outputs keep the format, " << checked
            << " files read\n";
}

}  // namespace kvqdwgformatcorpustest

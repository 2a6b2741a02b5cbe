// The 2013 and 2018 drawings of the development corpus that keep solid-model data or thumbnails
// in their data-storage section: converted to 2013 and 2018 DWG, and to 2018 DXF and from there
// to 2018 DWG again, each output's section holds every record of the original under the same
// handle with the same bytes. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "../../engine/database/io/dwg/tests/KvDsDataStorageTestSupport.h"
#include "KvAppTestSupport.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace kvqdatastoragecorpustest {

TEST(KvqDataStorageCorpus, EveryRecordSurvives2013And2018DwgAndDxfByteForByte) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  KvqServices engine;
  engine.initializeKit();
  int drawings = 0, solids = 0;
  for (const std::string& name : corpusDrawings(folder, [](const std::string& name) {
         return name.rfind("AC1027_", 0) == 0 || name.rfind("AC1032_", 0) == 0;
       })) {
    SCOPED_TRACE(name);
    const std::string input = folder + "/" + name;
    const KvDsRecordIndex original = kvdstest::storedRecords(input);
    const auto& solidRecords = original.records(KvDsRecordIndex::kSolidSchema);
    const auto& thumbnails = original.records(KvDsRecordIndex::kThumbnailSchema);
    if (solidRecords.empty() && thumbnails.empty()) continue;
    ++drawings;
    solids += int(solidRecords.size());
    KvTempFolder temp;
    const std::string dxf = temp.path("2018.dxf");
    ASSERT_EQ(engine.convertOneFile(input, dxf, kFileTypeAsciiDxf, 12), 0)
        << engine.lastErrorText();
    const struct {
      std::string from, to;
      int32_t version;
    } steps[] = {{input, temp.path("2013.dwg"), 11},
                 {input, temp.path("2018.dwg"), 12},
                 {dxf, temp.path("2018-from-dxf.dwg"), 12}};
    for (const auto& step : steps) {
      SCOPED_TRACE(step.to);
      ASSERT_EQ(engine.convertOneFile(step.from, step.to, kFileTypeDwg, step.version), 0)
          << engine.lastErrorText();
      for (const std::string& warning : engine.warnings())
        EXPECT_EQ(warning.find("Solid-model data"), std::string::npos) << warning;
      const KvDsRecordIndex written = kvdstest::storedRecords(step.to);
      EXPECT_TRUE(written.records(KvDsRecordIndex::kSolidSchema) == solidRecords);
      EXPECT_TRUE(written.records(KvDsRecordIndex::kThumbnailSchema) == thumbnails);
    }
    std::cout << "[ corpus   ] " << name << ": " << solidRecords.size() << " solid records, "
              << thumbnails.size() << " thumbnails kept through 2013 and 2018 DWG and DXF\n";
  }
  std::cout << "[ corpus   ] " << drawings << " drawings, " << solids << " solid records\n";
  EXPECT_GT(solids, 0);
}

}  // namespace kvqdatastoragecorpustest

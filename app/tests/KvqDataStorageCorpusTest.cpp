// The 2013 and 2018 drawings of the development corpus that keep solid-model data or thumbnails
// in their data-storage section: converted to 2013 and 2018 DWG, and to 2018 DXF and from there
// to 2018 DWG again, each output's section holds every record of the original under the same
// handle with the same bytes. The drawings of 2004 and later with regions, solids or bodies also
// go down to older versions and back up, and each entity comes back with its data, except what
// an older version cannot hold, which goes with a word. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "../../engine/database/io/dwg/tests/KvDsDataStorageTestSupport.h"
#include "KvAppTestSupport.h"
#include "KvDummyModelerGeometry.h"
#include "KvSolidModelSnapshot.h"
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

TEST(KvqDataStorageCorpus, SolidsComeBackFromOlderVersionsByteForByte) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  KvqServices engine;
  engine.initializeKit();
  struct Step {
    int32_t fileType;
    int32_t versionIndex;  // in the converter's output versions
    // DWG records hold SAB from the 2004 format on, DXF files from the 2013 format on; no
    // modeller here turns SAB into the SAT text of older files.
    bool holdsSab() const { return versionIndex >= (fileType == kFileTypeDwg ? 8 : 11); }
  };
  constexpr int32_t k2000 = 7, k2004 = 8, k2010 = 10, k2013 = 11, k2018 = 12;
  const struct {
    const char* label;
    std::vector<Step> steps;
  } chains[] = {
      {"2010 DWG, 2018 DXF, 2013 DWG",
       {{kFileTypeDwg, k2010}, {kFileTypeAsciiDxf, k2018}, {kFileTypeDwg, k2013}}},
      {"2004 DWG, 2018 DWG", {{kFileTypeDwg, k2004}, {kFileTypeDwg, k2018}}},
      {"2000 DWG, 2018 DWG", {{kFileTypeDwg, k2000}, {kFileTypeDwg, k2018}}},
  };
  int drawings = 0;
  for (const std::string& name : corpusDrawings(folder, [](const std::string& name) {
         for (const char* version : {"AC1018_", "AC1024_", "AC1027_", "AC1032_"})
           if (name.rfind(version, 0) == 0) return true;
         return false;
       })) {
    SCOPED_TRACE(name);
    const std::string input = folder + "/" + name;
    KvSolidModelSnapshot original = kvSolidModelSnapshotOf(engine.readDrawing(input).get());
    if (original.solids.empty()) continue;
    ++drawings;
    // The audit of a conversion may mend other entities; the solids are what is compared. Files
    // before 2013 have no place for the thumbnails (a word says so).
    original.entities.clear();
    original.thumbnails.clear();
    std::vector<uint64_t> sab;
    for (const auto& [handle, solid] : original.solids)
      if ((solid.format & ~KvDummyModelerGeometry::kVersionMask) ==
          KvDummyModelerGeometry::kSabBinary)
        sab.push_back(handle);
    KvTempFolder temp;
    for (const auto& chain : chains) {
      SCOPED_TRACE(chain.label);
      std::string from = input;
      bool sabKept = true;
      int n = 0;
      for (const Step& step : chain.steps) {
        const std::string to =
            temp.path(std::to_string(++n) + (step.fileType == kFileTypeDwg ? ".dwg" : ".dxf"));
        ASSERT_EQ(engine.convertOneFile(from, to, step.fileType, step.versionIndex), 0)
            << engine.lastErrorText();
        if (sabKept && !step.holdsSab() && !sab.empty()) {
          bool said = false;
          for (const std::string& warning : engine.warnings())
            said =
                said || warning.find("SAB data cannot be written as SAT yet") != std::string::npos;
          EXPECT_TRUE(said) << "SAB solids left out without a word";
          EXPECT_GE(engine.warningCount(), sab.size());
        }
        sabKept = sabKept && step.holdsSab();
        from = to;
      }
      KvSolidModelSnapshot want = original;
      if (!sabKept)
        for (uint64_t handle : sab)
          want.solids.erase(handle);
      KvSolidModelSnapshot back = kvSolidModelSnapshotOf(engine.readDrawing(from).get());
      back.entities.clear();
      back.thumbnails.clear();
      kvExpectSameSolidModels(want, back);
    }
    std::cout << "[ corpus   ] " << name << ": " << original.solids.size() << " solid models ("
              << sab.size() << " SAB) through 2010 and 2004 and back, SAB ones left out of 2000 "
              << "with a word\n";
  }
  EXPECT_GT(drawings, 0);
}

}  // namespace kvqdatastoragecorpustest

// The 2013 and 2018 drawings of the development corpus that keep solid-model data or thumbnails
// in their data-storage section: converted to 2013 and 2018 DWG, and to 2018 DXF and from there
// to 2018 DWG again, each output's section holds every record of the original under the same
// handle with the same bytes. The drawings of 2004 and later with regions, solids or bodies also
// go down to older versions and back up, and each entity comes back with its data: the same
// bytes where every file held SAB, the same records where the data went through SAT. Skipped
// where the corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "../../engine/database/io/dwg/tests/KvDsDataStorageTestSupport.h"
#include "AcisFile.h"
#include "KvAppTestSupport.h"
#include "KvDummyModelerGeometry.h"
#include "KvSolidModelSnapshot.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace kvqdatastoragecorpustest {

// The ACIS version of SAT or SAB data.
int32_t acisVersionOf(const std::vector<uint8_t>& data) {
  KvStaticRxObject<KvDummyModelerGeometry> m;
  m.read(data.data(), data.size());
  return m.version();
}

// The records of two SAT or SAB data, written as text of the older one's version: the same
// solid whatever the form and version it went through.
void expectSameRecords(const std::vector<uint8_t>& original, const std::vector<uint8_t>& back,
                       const std::string& label) {
  ACIS::File a, b;
  ASSERT_TRUE(a.readFromBytes(original.data(), original.size(), nullptr, 1, nullptr, false)) << label;
  ASSERT_TRUE(b.readFromBytes(back.data(), back.size(), nullptr, 1, nullptr, false)) << label;
  EXPECT_LE(b.version, a.version) << label << ": data raised to a newer version";
  const int32_t version = std::min(a.version, b.version);
  std::string textA, textB;
  a.writeToBytes(textA, version, 1, nullptr);
  b.writeToBytes(textB, version, 1, nullptr);
  // From the third line on: the second holds the date of the write.
  auto records = [](const std::string& text) {
    const size_t second = text.find('\n');
    const size_t third = second == std::string::npos ? second : text.find('\n', second + 1);
    return third == std::string::npos ? std::string() : text.substr(third);
  };
  const std::string a1 = records(textA), b1 = records(textB);
  size_t at = 0;
  while (at < a1.size() && at < b1.size() && a1[at] == b1[at])
    ++at;
  EXPECT_TRUE(a1 == b1) << label << ": the records differ at version " << version << " from \""
                        << a1.substr(at < 60 ? 0 : at - 60, 140) << "\" / \""
                        << b1.substr(at < 60 ? 0 : at - 60, 140) << "\"";
}

// Every record of the original under its handle: the same bytes where its ACIS version fits
// the target's, else the same records taken down to the target's version.
void expectRecordsKept(const std::multimap<uint64_t, std::vector<uint8_t>>& original,
                       const std::multimap<uint64_t, std::vector<uint8_t>>& written,
                       int32_t targetAcis) {
  EXPECT_EQ(written.size(), original.size());
  for (const auto& [handle, data] : original) {
    const auto found = written.find(handle);
    if (found == written.end()) {
      ADD_FAILURE() << kvHandleText(handle) << " lost";
      continue;
    }
    if (acisVersionOf(data) <= targetAcis) {
      EXPECT_TRUE(found->second == data) << kvHandleText(handle) << " changed";
    } else {
      EXPECT_EQ(acisVersionOf(found->second), targetAcis) << kvHandleText(handle);
      expectSameRecords(data, found->second, kvHandleText(handle));
    }
  }
}

TEST(KvqDataStorageCorpus, EveryRecordSurvives2013And2018DwgAndDxf) {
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
    // The program's conversions, which the conversion matrix reads back too.
    const CorpusConversion& dxf = cachedConversion(input, kFileTypeAsciiDxf, 12);
    ASSERT_EQ(dxf.run.status, kExitConverted) << dxf.run.err;
    const struct {
      std::string from, label;
      size_t version;
      int32_t acis;  // the ACIS version of the target's table
    } steps[] = {{input, "2013.dwg", 11, 21800},
                 {input, "2018.dwg", 12, 22300},
                 {dxf.output, "2018-from-dxf.dwg", 12, 22300}};
    for (const auto& step : steps) {
      SCOPED_TRACE(step.label);
      const CorpusConversion& to = cachedConversion(step.from, kFileTypeDwg, step.version);
      ASSERT_EQ(to.run.status, kExitConverted) << to.run.err;
      for (const std::string& warning : conversionWarnings(to))
        EXPECT_EQ(warning.find("Solid-model data"), std::string::npos) << warning;
      const KvDsRecordIndex written = kvdstest::storedRecords(to.output);
      expectRecordsKept(solidRecords, written.records(KvDsRecordIndex::kSolidSchema), step.acis);
      EXPECT_TRUE(written.records(KvDsRecordIndex::kThumbnailSchema) == thumbnails);
    }
    std::cout << "[ corpus   ] " << name << ": " << solidRecords.size() << " solid records, "
              << thumbnails.size() << " thumbnails kept through 2013 and 2018 DWG and DXF (data of a "
              << "newer ACIS version as the same records in the target's)\n";
  }
  std::cout << "[ corpus   ] " << drawings << " drawings, " << solids << " solid records\n";
  EXPECT_GT(solids, 0);
}

TEST(KvqDataStorageCorpus, SolidsComeBackFromOlderVersions) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  KvqServices engine;
  engine.initializeKit();
  struct Step {
    KvDbFileType fileType;
    int32_t versionIndex;  // in the converter's output versions
    // DWG records hold SAB from the 2004 format on, DXF files from the 2013 format on; older
    // ones hold the SAT text the modeller makes of it.
    bool holdsSab() const { return versionIndex >= (fileType == kFileTypeDwg ? 8 : 11); }
    // The ACIS version of the target's table.
    int32_t acis() const {
      switch (versionIndex) {
        case 8: return 20800;
        case 9: return 21200;
        case 10: return 21500;
        case 11: return 21800;
        case 12: return 22300;
        default: return 400;
      }
    }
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
    for (const auto& chain : chains) {
      SCOPED_TRACE(chain.label);
      std::string from = input;
      bool sabKept = true;
      int32_t lowest = 22300;
      for (const Step& step : chain.steps) {
        // By the program, once per test run: the first step is the conversion matrix's output.
        const CorpusConversion& to =
            cachedConversion(from, step.fileType, size_t(step.versionIndex));
        ASSERT_EQ(to.run.status, kExitConverted) << to.run.err;
        for (const std::string& warning : conversionWarnings(to))
          EXPECT_EQ(warning.find("SAB data cannot be written as SAT"), std::string::npos)
              << warning;
        sabKept = sabKept && step.holdsSab();
        lowest = std::min(lowest, step.acis());
        from = to.output;
      }
      KvSolidModelSnapshot back = kvSolidModelSnapshotOf(engine.readDrawing(from).get());
      back.entities.clear();
      back.thumbnails.clear();
      KvSolidModelSnapshot want = original;
      // Data that went through SAT, down to an older ACIS version, or from SAT to the SAB that
      // the last file holds: the same records, as SAB.
      for (const auto& [handle, solid] : original.solids) {
        const bool wasSab = std::find(sab.begin(), sab.end(), handle) != sab.end();
        if (wasSab && sabKept && acisVersionOf(solid.data) <= lowest) continue;
        const auto found = back.solids.find(handle);
        if (found == back.solids.end()) continue;  // named by the comparison below
        EXPECT_EQ(found->second.format & ~KvDummyModelerGeometry::kVersionMask,
                  KvDummyModelerGeometry::kSabBinary);
        expectSameRecords(solid.data, found->second.data, kvHandleText(handle));
        want.solids.erase(handle);
        back.solids.erase(handle);
      }
      kvExpectSameSolidModels(want, back);
    }
    std::cout << "[ corpus   ] " << name << ": " << original.solids.size() << " solid models ("
              << sab.size() << " SAB) through 2010 and 2004 and back, and through 2000 as SAT\n";
  }
  EXPECT_GT(drawings, 0);
}

}  // namespace kvqdatastoragecorpustest

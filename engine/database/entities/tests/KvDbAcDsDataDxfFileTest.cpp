// Whole DXF files of a drawing with data-storage records: which versions carry the ACDSDATA
// section, the records coming back from the file through the loader, saves that leave the
// drawing's data in place, and the independent reader's audit of what is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbDxfFileTestSupport.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDsDatabaseStorage.h"
#include "KvGiClasses.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdbacdsdatadxffiletest {

namespace {

using Bytes = std::vector<uint8_t>;
using Records = std::multimap<uint64_t, Bytes>;

class AcDsDataDxfFile : public KvDbDxfFileTest {
 protected:
  // A new drawing whose data storage holds two solid-model records and a thumbnail.
  KvSmartPtr<KvDbDatabase> drawingWithData() {
    KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    db->createDefaultObjects(0);
    KvDsRecordIndex& records = kvdsDatabaseStorageOf(db.get()).records;
    records.add(KvDs::kSolidKind, KvDbHandle(0x2F), Bytes(5000, 0x41));
    records.add(KvDs::kSolidKind, KvDbHandle(0x1A), Bytes{1, 2, 3});
    records.add(KvDs::kThumbnailKind, KvDbHandle(0x22), Bytes(64, 0x99));
    return db;
  }
};

Records recordsOf(KvDbDatabase* db, int32_t kind) {
  return kvdsDatabaseStorageOf(db).records.records(kind);
}

}  // namespace

TEST_F(AcDsDataDxfFile, VersionsFrom2013CarryTheRecordsAndEverySaveKeepsThem) {
  const KvSmartPtr<KvDbDatabase> source = drawingWithData();
  const Records solids = recordsOf(source.get(), KvDs::kSolidKind);
  const Records thumbnails = recordsOf(source.get(), KvDs::kThumbnailKind);
  std::vector<std::string> written;
  const struct {
    KvDb::DwgVersion version;
    bool binary;
    bool hasSection;
  } cases[] = {
      {KvDb::kDwgAC1024, false, false},
      {KvDb::kDwgAC1027, false, true},
      {KvDb::kDwgAC1032, false, true},
      // The same drawing saved again: nothing of the first save is missing.
      {KvDb::kDwgAC1032, false, true},
      {KvDb::kDwgAC1032, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kvdbDwgVersionString(c.version)) + (c.binary ? " binary" : ""));
    const std::string bytes = save(source.get(), c.version, c.binary);
    EXPECT_EQ(bytes.find("ACDSDATA") != std::string::npos, c.hasSection);
    EXPECT_EQ(recordsOf(source.get(), KvDs::kSolidKind), solids);
    EXPECT_EQ(recordsOf(source.get(), KvDs::kThumbnailKind), thumbnails);
    const KvSmartPtr<KvDbDatabase> back = load(bytes, c.binary);
    EXPECT_EQ(recordsOf(back.get(), KvDs::kSolidKind), c.hasSection ? solids : Records());
    EXPECT_EQ(recordsOf(back.get(), KvDs::kThumbnailKind), c.hasSection ? thumbnails : Records());
    EXPECT_EQ(kvdsDatabaseStorageOf(back.get()).schemas.size(), c.hasSection ? 6u : 0u);
    if (!c.binary) written.push_back(bytes);
  }
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / "kv_acdsdata_files";
  std::filesystem::create_directories(folder);
  std::vector<std::string> paths;
  for (size_t i = 0; i < written.size(); ++i) {
    paths.push_back((folder / ("drawing" + std::to_string(i) + ".dxf")).string());
    std::ofstream(paths.back(), std::ios::binary) << written[i];
  }
  const KvIndependentVerdict verdict = kvIndependentAudit(paths);
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
  if (verdict.status == 0) std::filesystem::remove_all(folder);
}

}  // namespace kvdbacdsdatadxffiletest

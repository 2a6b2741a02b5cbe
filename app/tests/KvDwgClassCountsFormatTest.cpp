// The classes section of 2004 and later files against the object records of the same file: the
// highest class number it states is that of its last record, every record of a class numbered
// 500 and above has its class listed, and the instance counts add up to the records of listed
// classes and the proxies standing for them, each class counting at least its own records.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDwgPagedFileParts.h"
#include "KvMemoryStream.h"
#include "KvqCorpusSupport.h"

namespace kvdwgclasscountsformattest {

namespace {

using kvdwgpagedfileparts::FileRecord;
using kvdwgpagedfileparts::PagedFileParts;

// What the hold found in the file, empty when the section and the records agree.
std::string holdClassCounts(KvMemoryStream* file, KvDb::DwgVersion version) {
  const PagedFileParts parts(file, version);
  if (!parts.classesBreach.empty()) return parts.classesBreach;
  std::map<int32_t, int32_t> records;
  int32_t proxies = 0;
  for (const auto& [handle, address] : parts.addresses()) {
    const int32_t type = parts.typeOf(parts.record(handle));
    if (type == 498 || type == 499) ++proxies;
    if (type >= 500) ++records[type];
  }
  int64_t counted = 0, held = proxies;
  for (const auto& [type, count] : records) {
    const auto c = parts.classes().find(type);
    if (c == parts.classes().end())
      return std::to_string(count) + " records have the type " + std::to_string(type) +
             ", which no class record lists";
    if (c->second.instances < count)
      return "the class " + c->second.dxfName + " counts " + std::to_string(c->second.instances) +
             " instances where the file holds " + std::to_string(count) + " records of it";
    held += count;
  }
  for (const auto& [number, c] : parts.classes()) {
    if (c.itemClassId != 498 && c.itemClassId != 499)
      return "the class " + c.dxfName + " has the item class id " + std::to_string(c.itemClassId);
    counted += c.instances;
  }
  if (counted != held)
    return "the classes count " + std::to_string(counted) + " instances where the file holds " +
           std::to_string(held) + " records of listed classes and proxies";
  return std::string();
}

class KvDwgClassCountsFormat : public KvDbDrawingEngineTest<> {};

constexpr KvDb::DwgVersion kPagedVersions[] = {KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                                               KvDb::kDwgAC1024, KvDb::kDwgAC1027,
                                               KvDb::kDwgAC1032};

}  // namespace

// A new drawing's classes are those the system implements, which keep no count of their own:
// the section counts the records written all the same, here of its layouts, scales and visual
// styles.
TEST_F(KvDwgClassCountsFormat, TheClassesSectionCountsTheRecordsOfClassesTheSystemImplements) {
  for (const KvDb::DwgVersion version : kPagedVersions) {
    SCOPED_TRACE("version " + std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeDwg, version);
    ASSERT_TRUE(file);
    EXPECT_EQ(holdClassCounts(file.get(), version), "");
  }
}

// The two drawings of the development corpus that other readers met with our 2018 and 2000 files:
// their classes sections as 2004 to 2018 files hold them.
TEST_F(KvDwgClassCountsFormat, TheClassesSectionCountsTheRecordsOfTheCorpusDrawings) {
  for (const char* name : {"AC1024_AutoCAD-mpTables-Tables.dwg", "AC1032_IED-files-AW7-1-6.dwg"}) {
    SCOPED_TRACE(name);
    const std::string path = corpusFolder() + "/" + name;
    if (!std::filesystem::is_regular_file(path))
      GTEST_SKIP() << "no development corpus drawing " << path;
    const KvSmartPtr<KvDbDatabase> drawing = loadDrawingFile(path);
    ASSERT_TRUE(drawing);
    for (const KvDb::DwgVersion version : kPagedVersions) {
      SCOPED_TRACE("version " + std::to_string(int(version)));
      const KvSmartPtr<KvMemoryStream> file = saveDrawing(drawing.get(), kFileTypeDwg, version);
      ASSERT_TRUE(file);
      EXPECT_EQ(holdClassCounts(file.get(), version), "");
    }
  }
}

}  // namespace kvdwgclasscountsformattest

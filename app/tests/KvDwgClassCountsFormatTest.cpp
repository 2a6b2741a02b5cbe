// The classes section of 2004 and later files against the object records of the same file: the
// highest class number it states is that of its last record, every record of a class numbered
// 500 and above has its class listed, and the instance counts add up to the records of listed
// classes and the proxies standing for them, each class counting at least its own records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbFilerController.h"
#include "KvDwgFileFormat.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvDwgR21PagedStream.h"
#include "KvMemoryStream.h"
#include "KvqCorpusSupport.h"

namespace kvdwgclasscountsformattest {

namespace {

class SectionController : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

struct ListedClass {
  std::string dxfName;
  int16_t itemClassId = 0;
  int32_t instances = 0;
};

std::vector<uint8_t> contentOf(KvStreamBuf& stream) {
  std::vector<uint8_t> bytes(size_t(stream.size()));
  stream.moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// What the hold found in the file, empty when the section and the records agree.
std::string holdClassCounts(KvMemoryStream* file, KvDb::DwgVersion version) {
  file->moveTo(0, KvStreamBuf::kBegin);
  KvDwgR18FileController container;
  KvDwgR21FileController container2007;
  const bool of2007 = version == KvDb::kDwgAC1021;
  if (of2007)
    container2007.openContainer(file);
  else
    container.openContainer(file);
  const auto section = [&](const char* name) -> KvStreamBuf* {
    return of2007 ? static_cast<KvStreamBuf*>(container2007.findSection(name))
                  : static_cast<KvStreamBuf*>(container.findSection(name));
  };
  KvStreamBuf* classesSection = section("AcDb:Classes");
  KvStreamBuf* objectsSection = section("AcDb:AcDbObjects");
  KvStreamBuf* mapSection = section("AcDb:Handles");
  if (!classesSection || !objectsSection || !mapSection) return "a section is missing";
  const KvSmartPtr<SectionController> controller(new KvRxObjectImpl<SectionController>(), kvAdopt);
  controller->setVersion(version, 0);

  // The classes: sentinel, byte length (with a zero high half after 2007 from maintenance
  // release 4 on), data.
  uint8_t maintenance = 0;
  file->moveTo(11, KvStreamBuf::kBegin);
  file->readBytes(&maintenance, 1);
  const std::vector<uint8_t> framed = contentOf(*classesSection);
  const uint32_t length = le32(framed, 16);
  const bool longLength = version > KvDb::kDwgAC1021 && maintenance > 3;
  const size_t at = longLength ? 24 : 20;
  if (at + length > framed.size()) return "the classes section's length runs past it";
  KvArray<uint8_t> data;
  for (size_t i = 0; i < length; ++i)
    data.append(framed[at + i]);
  std::map<int32_t, ListedClass> classes;
  int32_t highest = 0, last = 0;
  {
    KvStaticRxObject<KvDwgFileSplitStream> plain;
    KvStaticRxObject<KvDwgR21FileSplitStream> split;
    KvDwgFileSplitStream& in = version >= KvDb::kDwgAC1021
                                   ? static_cast<KvDwgFileSplitStream&>(split)
                                   : static_cast<KvDwgFileSplitStream&>(plain);
    in.setController(controller.get());
    in.openObjectForRead(data, 8 * uint64_t(length));
    if (version >= KvDb::kDwgAC1021) in.seekHandleStream();
    highest = in.readInt32();
    in.readBool();
    try {
      while (in.bitPosition() < in.endOfData() && last != highest) {
        last = uint16_t(in.readInt16());
        in.readInt16();
        in.readString();
        in.readString();
        ListedClass c;
        c.dxfName = in.readString().toAnsi();
        in.readBool();
        c.itemClassId = in.readInt16();
        c.instances = in.readInt32();
        for (int i = 0; i < 4; ++i)
          in.readInt32();
        classes[last] = c;
      }
    } catch (const KvError& e) {
      return "a class record does not read: " + std::string(e.fullText().toAnsi());
    }
  }
  if (last != highest)
    return "the highest class number is " + std::to_string(highest) + ", the last record's " +
           std::to_string(last);

  // The records, each read up to its type.
  mapSection->moveTo(0, KvStreamBuf::kBegin);
  std::map<int32_t, int32_t> records;
  int32_t proxies = 0;
  const bool of2010 = version >= KvDb::kDwgAC1024;
  for (const KvDwgMapEntry& e : kvdbReadObjectMap(*mapSection, mapSection->size(), true)) {
    objectsSection->moveTo(int64_t(e.address), KvStreamBuf::kBegin);
    const uint64_t size = kvdbReadModularShort(
        *objectsSection,
        of2010 ? KvDwgFileFormat::kMaxModularShortWords2010 : KvDwgFileFormat::kMaxModularShortWords);
    uint64_t handleBits = 0;
    if (of2010) kvdbReadUnsignedModularChar(*objectsSection, handleBits);
    KvArray<uint8_t> record;
    record.resize(int32_t(std::min<uint64_t>(size, 8)));
    objectsSection->readBytes(record.writableData(), uint32_t(record.length()));
    KvStaticRxObject<KvDwgR24FileSplitStream> newer;
    KvStaticRxObject<KvDwgFileSplitStream> older;
    KvDwgFileSplitStream& in = of2010 ? static_cast<KvDwgFileSplitStream&>(newer)
                                      : static_cast<KvDwgFileSplitStream&>(older);
    in.setController(controller.get());
    in.openObjectForRead(record, 8 * uint64_t(record.length()));
    if (of2010) newer.setRecordEndOfData(8 * uint64_t(record.length()));
    const int32_t type = in.readObjectType();
    if (type == 498 || type == 499) ++proxies;
    if (type >= 500) ++records[type];
  }
  int64_t counted = 0, held = proxies;
  for (const auto& [type, count] : records) {
    const auto c = classes.find(type);
    if (c == classes.end())
      return std::to_string(count) + " records have the type " + std::to_string(type) +
             ", which no class record lists";
    if (c->second.instances < count)
      return "the class " + c->second.dxfName + " counts " + std::to_string(c->second.instances) +
             " instances where the file holds " + std::to_string(count) + " records of it";
    held += count;
  }
  for (const auto& [number, c] : classes) {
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
    const std::vector<uint8_t> bytes = readWholeFile(path);
    const KvSmartPtr<KvMemoryStream> source = KvMemoryStream::createNew(4096);
    source->writeBytes(bytes.data(), uint32_t(bytes.size()));
    source->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> drawing = loadDrawing(source.get());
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

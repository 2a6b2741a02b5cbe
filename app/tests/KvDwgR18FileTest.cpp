// DWG files of the paged formats (2004, 2007, 2010, 2013, 2018) written by the program, opened
// with the container reader of their format: the named sections in their order and with their numbers, every page's
// checks, the framing and CRCs of the records inside, the object map against the object
// records, the system pages and the two copies of the header block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbEngineTest.h"
#include "KvDbHeaderConversion.h"
#include "KvDbLibraryInfo.h"
#include "KvDbLine.h"
#include "KvDbText.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18FileWriter.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21FileWriter.h"
#include "KvDwgR21PagedStream.h"
#include "KvDwgR24FileWriter.h"
#include "KvDwgSavedByMarker.h"
#include "KvMemoryStream.h"
#include "KvTestPaths.h"
#include "KvTestSupport.h"
#include "KvqServices.h"

namespace kvdwgr18filetest {

namespace fmt = KvDwgFileFormat;

namespace {

using Bytes = std::vector<uint8_t>;

class NamedStream : public KvMemoryStreamImpl<KvMemoryStream> {
 public:
  KvString sourceName() const override { return name; }
  KvString name;
};

KvSmartPtr<NamedStream> namedStream(const Bytes& bytes, const char16_t* name) {
  KvSmartPtr<NamedStream> s(new KvRxObjectImpl<NamedStream>(), kvAdopt);
  s->name = KvString(name);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

Bytes contentOf(KvStreamBuf& stream) {
  Bytes bytes(size_t(stream.size()));
  stream.moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

uint32_t le32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

bool sentinelAt(const Bytes& b, size_t at, int which) {
  return at + fmt::kSentinelSize <= b.size() &&
         std::memcmp(b.data() + at, fmt::kSentinels[which], fmt::kSentinelSize) == 0;
}

// A record framed by sentinels: begin sentinel, length (with a zero high word when wide), data,
// CRC-16 over length, data and CRC (zero when right), end sentinel. Returns the offset after the
// end sentinel.
size_t expectFramed(const Bytes& b, int beginSentinel, bool wide = false) {
  EXPECT_TRUE(sentinelAt(b, 0, beginSentinel));
  const uint32_t length = le32(b, fmt::kSentinelSize);
  const size_t sizeBytes = wide ? 8 : 4;
  if (wide) {
    EXPECT_EQ(le32(b, fmt::kSentinelSize + 4), 0u);
  }
  const size_t crcEnd = fmt::kSentinelSize + sizeBytes + size_t(length) + 2;
  EXPECT_LE(crcEnd + fmt::kSentinelSize, b.size());
  if (crcEnd + fmt::kSentinelSize > b.size()) return b.size();
  EXPECT_EQ(kvdbCrc16(fmt::kSectionCrcSeed, b.data() + fmt::kSentinelSize,
                      sizeBytes + size_t(length) + 2),
            0);
  EXPECT_TRUE(sentinelAt(b, crcEnd, beginSentinel + 1));
  return crcEnd + fmt::kSentinelSize;
}

class KvDwgR18File : public KvDbEngineTest<> {
 protected:
  void TearDown() override {
    entities.clear();
    database = nullptr;
    KvDbEngineTest::TearDown();
  }

  // A drawing with a line, a circle and a text in model space.
  void makeDrawing() {
    database = newDatabase();
    database->createDefaultObjects(0);
    const auto space = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
    const auto line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(1.5, -2.25, 0.125));
    line->putEndPoint(KvGePoint3d(10, 20, 30));
    entities = {space->addEntity(line.get())};
    const auto circle = KvDbCircle::createInstance();
    circle->putCenter(KvGePoint3d(4, 5, 0));
    circle->putRadius(2.25);
    entities.push_back(space->addEntity(circle.get()));
    const auto text = KvDbText::createInstance();
    text->putPosition(KvGePoint3d(3, 3, 0));
    text->putTextString(KvString(u"north gate"));
    entities.push_back(space->addEntity(text.get()));
  }

  Bytes save(KvDb::DwgVersion version = KvDb::kDwgAC1018) {
    const auto stream = namedStream(Bytes(), u"saved.dwg");
    try {
      database->saveToStream(stream.get(), 0, version, false, 16);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the save failed: " << e.fullText().toAnsi();
      return Bytes();
    }
    return contentOf(*stream);
  }

  // Saves the drawing in the version and checks each section's content.
  void expectSectionsOf(KvDb::DwgVersion version);

  KvSmartPtr<KvDbDatabase> database;
  std::vector<KvDbObjectId> entities;
};

// The file opened by the container reader of its format (2007 or the 2004 container of the
// others), with every section's data read through its pages.
struct Opened {
  KvSmartPtr<NamedStream> file;
  bool of2007 = false;
  KvDwgR18FileController container;
  KvDwgR21FileController container2007;
  KvDwgR18PlainHeader plain;

  explicit Opened(const Bytes& bytes) : file(namedStream(bytes, u"saved.dwg")) {
    of2007 = bytes.size() >= 6 && std::memcmp(bytes.data(), "AC1021", 6) == 0;
    plain = of2007 ? container2007.openContainer(file.get()) : container.openContainer(file.get());
  }
  KvStreamBuf* section(const char* name) const {
    if (of2007) return container2007.findSection(name);
    return container.findSection(name);
  }
  Bytes data(const char* name) const {
    KvStreamBuf* s = section(name);
    EXPECT_NE(s, nullptr) << name;
    return s ? contentOf(*s) : Bytes();
  }
  // The named sections in the order of the section map.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    if (of2007) {
      for (const auto& s : container2007.sections())
        out.push_back(s->name());
    } else {
      const KvDwgR18SectionList& list = container.fileInfo()->sections;
      for (size_t k = 0; k < list.size(); ++k)
        out.push_back(list.at(k)->name());
    }
    return out;
  }
  uint64_t pageSize(const char* name) const {
    if (of2007) return container2007.findSection(name)->pageSize();
    return container.findSection(name)->pageDataSize();
  }
};

// The object records of the file: the leading word, then records one after another, each named
// by the object map, each with a CRC-16 over its prefix (length, and from 2010 on the bit length
// of its handle part) and data; returns the map. Records are back to back but where a record was
// written again after the others (it named an object the file holds no record of): its first
// copy stays behind, named by no map entry.
KvDwgMapEntries expectObjectRecords(const Opened& opened, bool of2010) {
  const Bytes objects = opened.data("AcDb:AcDbObjects");
  if (objects.size() <= 4) {
    ADD_FAILURE() << "no object records";
    return {};
  }
  EXPECT_EQ(le32(objects, 0), 0x0DCAu);
  KvStreamBuf* handles = opened.section("AcDb:Handles");
  if (!handles) return {};
  handles->toStart();
  const KvDwgMapEntries map = kvdbReadObjectMap(*handles, handles->size(), true);
  EXPECT_GT(map.size(), 20u);
  std::vector<uint64_t> addresses;
  for (const KvDwgMapEntry& e : map)
    addresses.push_back(e.address);
  std::sort(addresses.begin(), addresses.end());
  uint64_t expectedAt = 4;
  const auto objectStream = namedStream(objects, u"objects");
  for (const uint64_t at : addresses) {
    EXPECT_GE(at, expectedAt);
    if (at < expectedAt) break;
    objectStream->moveTo(int64_t(at), KvStreamBuf::kBegin);
    const uint64_t length = kvdbReadModularShort(*objectStream, fmt::kMaxModularShortWords);
    if (of2010) {
      uint64_t handleBits = 0;
      kvdbReadUnsignedModularChar(*objectStream, handleBits);
      EXPECT_LE(handleBits, length * 8) << at;
    }
    const uint64_t dataAt = objectStream->position();
    EXPECT_LE(dataAt + length + 2, objects.size());
    if (dataAt + length + 2 > objects.size()) break;
    EXPECT_EQ(kvdbCrc16(fmt::kSectionCrcSeed, objects.data() + at, size_t(dataAt - at + length + 2)),
              0)
        << at;
    expectedAt = dataAt + length + 2;
  }
  EXPECT_EQ(expectedAt, objects.size());
  return map;
}

// The DXF drawings of the development corpus, never copied into the project; empty where the
// corpus is absent.
std::vector<std::string> corpusDxfFiles() {
  const std::filesystem::path folder = std::filesystem::path(kvDxfProbePath()).parent_path() /
                                       ".." / ".." / "shared" / "corpus-dev" / "dxf";
  std::vector<std::string> files;
  if (std::filesystem::is_directory(folder))
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".dxf") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

struct PagedVersion {
  KvDb::DwgVersion version;
  const char* text;
};
constexpr PagedVersion kPagedVersions[] = {{KvDb::kDwgAC1018, "AC1018"},
                                           {KvDb::kDwgAC1021, "AC1021"},
                                           {KvDb::kDwgAC1024, "AC1024"},
                                           {KvDb::kDwgAC1027, "AC1027"},
                                           {KvDb::kDwgAC1032, "AC1032"}};

}  // namespace

TEST_F(KvDwgR18File, ListsItsSectionsInOrderNumberedDownToTheHeader) {
  const std::vector<std::string> plain = {
      "AcDb:FileDepList", "AcDb:AppInfo",  "AcDb:Preview", "AcDb:RevHistory",
      "AcDb:AcDbObjects", "AcDb:ObjFreeSpace", "AcDb:Template", "AcDb:Handles",
      "AcDb:Classes",     "AcDb:AuxHeader",    "AcDb:Header"};
  std::vector<std::string> withSummary = plain;
  withSummary.insert(withSummary.begin() + 3, "AcDb:SummaryInfo");
  for (const bool summary : {false, true})
  for (const PagedVersion& v : kPagedVersions) {
    SCOPED_TRACE(std::string(v.text) + (summary ? " with summary" : ""));
    // A save notes its host's logon name in the drawing's properties; without a name to note, a
    // drawing without properties saves none.
    host.loginName = KvString(summary ? u"tester" : u"");
    makeDrawing();
    if (summary) {
      const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
      info->setTitle(KvString(u"Harbour wall"));
      info->setCustomInfo(KvString(u"Phase"), KvString(u"2"));
      kvdbPutSummaryInfo(info.get());
    }
    const Bytes file = save(v.version);
    ASSERT_FALSE(file.empty());
    const Opened opened(file);
    EXPECT_EQ(std::string(opened.plain.versionString), v.text);
    EXPECT_EQ(opened.plain.maintenanceRelease, kvdbMaintenanceReleaseOf(v.version));
    EXPECT_EQ(opened.plain.codePage, uint16_t(database->fetchDWGCODEPAGE()));
    const std::vector<std::string>& expected = summary ? withSummary : plain;
    EXPECT_EQ(opened.names(), expected);
    if (opened.of2007) {
      // The 2007 header counts the descriptions and one more.
      EXPECT_EQ(opened.container2007.header().sectionCountPlusOne, expected.size() + 1);
    } else {
      // The unnamed description comes first with the highest number and is not listed by name.
      const KvDwgR18SectionList& list = opened.container.fileInfo()->sections;
      for (size_t k = 0; k < list.size(); ++k)
        EXPECT_EQ(list.at(k)->sectionNumber(), int32_t(expected.size() - 1 - k)) << expected[k];
    }
    EXPECT_EQ(opened.plain.summaryInfoAddress != 0, summary);
    if (summary) {
      // The plain header's address is that of the record's data in the file.
      const auto at = namedStream(Bytes(file.begin() + opened.plain.summaryInfoAddress, file.end()),
                                  u"summary");
      const KvDwgSectionTexts texts(v.version, KvCodePage(database->fetchDWGCODEPAGE()));
      KvDwgSummaryInfoRecord record;
      record.read(*at, texts);
      EXPECT_EQ(record.title, KvString(u"Harbour wall"));
      ASSERT_EQ(record.customProperties.size(), 1u);
      EXPECT_EQ(record.customProperties[0].first, KvString(u"Phase"));
      EXPECT_EQ(record.customProperties[0].second, KvString(u"2"));
      // Read through the section, the same record.
      KvDwgSummaryInfoRecord again;
      opened.section("AcDb:SummaryInfo")->toStart();
      again.read(*opened.section("AcDb:SummaryInfo"), texts);
      EXPECT_EQ(again.title, record.title);
    }
  }
}

namespace {

// Every data page of a 2007 file in the page map under its own id, none shared; besides them
// the map lists the two pages kept for the page map and the two copies of the section map.
void expectPagesOf2007(const Opened& opened) {
  const auto& table = opened.container2007.pageTable();
  std::vector<uint64_t> pages;
  for (const auto& s : opened.container2007.sections())
    for (const auto& page : s->pages()) {
      if (page.gap) continue;
      EXPECT_LT(page.pageId, table.size()) << s->name();
      if (page.pageId >= table.size()) continue;
      EXPECT_EQ(table[page.pageId].id, int64_t(page.pageId)) << s->name();
      pages.push_back(page.pageId);
    }
  std::sort(pages.begin(), pages.end());
  EXPECT_EQ(std::adjacent_find(pages.begin(), pages.end()), pages.end());
  const KvDwgR21FileHeader& h = opened.container2007.header();
  EXPECT_EQ(h.pageMapEntries, pages.size() + 4);
  EXPECT_NE(h.sectionMapId, h.sectionMapSecondId);
  EXPECT_NE(h.pageMapId, h.pageMapSecondId);
}

}  // namespace

void KvDwgR18File::expectSectionsOf(KvDb::DwgVersion version) {
  makeDrawing();
  database->assignMEASUREMENT(1);
  const Bytes file = save(version);
  const bool of2010 = version >= KvDb::kDwgAC1024;
  const KvDwgSectionTexts texts(version, KvCodePage(database->fetchDWGCODEPAGE()));
  ASSERT_FALSE(file.empty());
  const Opened opened(file);

  // Header: framed variables, then the saved-by marker of this engine.
  const Bytes header = opened.data("AcDb:Header");
  const size_t afterHeader = expectFramed(header, fmt::kHeaderBegin, of2010);
  const auto marker = namedStream(Bytes(header.begin() + afterHeader, header.end()), u"marker");
  EXPECT_TRUE(kvdbCheckSavedByMarker(*marker, kvdbSavedByChainStart()).found);
  const Bytes classes = opened.data("AcDb:Classes");
  // The 8 zero bytes after the end sentinel belong to the section.
  const size_t afterClasses = expectFramed(classes, fmt::kClassesBegin, of2010);
  EXPECT_EQ(Bytes(classes.begin() + std::min(afterClasses, classes.size()), classes.end()),
            Bytes(8, 0));

  const KvDwgMapEntries map = expectObjectRecords(opened, of2010);
  // Every entity of the drawing is among the records.
  for (const KvDbObjectId& id : entities)
    EXPECT_TRUE(std::any_of(map.begin(), map.end(), [&](const KvDwgMapEntry& e) {
      return e.handle == id.handle().value();
    }));

  // The small sections.
  const Bytes aux = opened.data("AcDb:AuxHeader");
  ASSERT_GE(aux.size(), 5u);
  EXPECT_EQ(Bytes(aux.begin(), aux.begin() + 3), (Bytes{0xFF, 0x77, 0x01}));
  EXPECT_EQ(aux[3] | aux[4] << 8, int(version));
  EXPECT_EQ(opened.data("AcDb:Template"), (Bytes{0, 0, 1, 0}));
  const Bytes revisions = opened.data("AcDb:RevHistory");
  if (version == KvDb::kDwgAC1018) {
    EXPECT_EQ(revisions, Bytes(12, 0));
  } else {
    EXPECT_EQ(revisions, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  }
  const Bytes freeSpace = opened.data("AcDb:ObjFreeSpace");
  // The object count follows the abandoned bytes, 32-bit words up to 2007, 64-bit after.
  ASSERT_GE(freeSpace.size(), 16u);
  EXPECT_EQ(le32(freeSpace, of2010 ? 8 : 4), uint32_t(database->handleTreeCount()));
  KvDwgFileDepListRecord dependencies;
  KvStreamBuf* depList = opened.section("AcDb:FileDepList");
  depList->toStart();
  dependencies.read(*depList, texts);
  // The standard text style's font is the drawing's one dependency, in every version.
  ASSERT_EQ(dependencies.features.size(), 1u);
  EXPECT_EQ(dependencies.features[0], KvString(u"Acad:Text"));
  ASSERT_EQ(dependencies.entries.size(), 1u);
  EXPECT_EQ(dependencies.entries[0].fullFileName, KvString(u"txt.shx"));
  EXPECT_EQ(dependencies.entries[0].featureIndex, 0);
  KvDwgAppInfoRecord appInfo;
  KvStreamBuf* appInfoSection = opened.section("AcDb:AppInfo");
  EXPECT_EQ(opened.pageSize("AcDb:AppInfo"), version == KvDb::kDwgAC1018 ? 0x80u : 0x300u);
  appInfoSection->toStart();
  appInfo.read(*appInfoSection, texts);
  EXPECT_EQ(appInfo.name, KvString(u"AppInfoDataList"));
  EXPECT_EQ(appInfo.versionText.indexOf(u"Vorlan(R)"), 0);
  const Bytes preview = opened.data("AcDb:Preview");
  EXPECT_EQ(preview.size(), 37u);
  // The plain header's addresses point at the records in the file; 2007 files leave the
  // application information's 0.
  EXPECT_TRUE(sentinelAt(file, opened.plain.previewAddress, fmt::kPreviewBegin));
  EXPECT_EQ(opened.plain.appInfoAddress == 0, version == KvDb::kDwgAC1021);
  EXPECT_TRUE(sentinelAt(preview, 0, fmt::kPreviewBegin));
  EXPECT_EQ(le32(preview, 16), 1u);

  if (opened.of2007) {
    expectPagesOf2007(opened);
    return;
  }
  // Pages: a section of zero bytes only (the 2004 revision history) is stored without any; the
  // others have each page in the page index, none shared.
  const KvDwgR18FileInfo& info = *opened.container.fileInfo();
  const auto& revisionPages = opened.container.findSection("AcDb:RevHistory")->records();
  if (version == KvDb::kDwgAC1018) {
    EXPECT_TRUE(revisionPages.empty() || revisionPages[0].number == 0);
  }
  std::vector<int32_t> pages;
  for (size_t k = 0; k < info.sections.size(); ++k)
    for (const auto& record : info.sections.at(k)->records())
      if (record.number != 0) {
        EXPECT_EQ(info.pageIndex.count(record.number), 1u);
        pages.push_back(record.number);
      }
  std::sort(pages.begin(), pages.end());
  EXPECT_EQ(std::adjacent_find(pages.begin(), pages.end()), pages.end());
  EXPECT_EQ(pages.size() + 2, info.pageIndex.size());
}

TEST_F(KvDwgR18File, EverySectionReadsBackWithItsRecordsFramedAndChecked) {
  for (const PagedVersion& v : kPagedVersions) {
    SCOPED_TRACE(v.text);
    expectSectionsOf(v.version);
  }
}

TEST_F(KvDwgR18File, EveryObjectOfTheSampleDrawingComesBackFieldByField) {
  for (const PagedVersion& v : kPagedVersions) {
    SCOPED_TRACE(v.text);
    database = newDatabase();
    database->createDefaultObjects(0);
    const std::map<std::string, KvDbObjectId> made =
        kvdwgfiletest::makeSampleDrawing(database.get());
    std::map<uint64_t, kvdwgfiletest::ObjectState> before;
    for (const auto& [name, id] : made)
      before[id.handle().value()] = kvdwgfiletest::stateOf(database.get(), id.openOrThrow().get());
    // Saved, read, and the drawing read saved and read again: every field as it was made.
    for (const int round : {1, 2}) {
      const Bytes file = save(v.version);
      ASSERT_FALSE(file.empty());
      const auto stream = namedStream(file, u"site plan.dwg");
      const KvSmartPtr<KvDbDatabase> loaded = newDatabase();
      try {
        loaded->loadFromStream(stream.get(), false, nullptr, KvString(), false);
      } catch (const KvError& e) {
        FAIL() << "round " << round << ": " << e.fullText().toAnsi();
      }
      for (const auto& [handle, state] : before) {
        const KvSmartPtr<KvDbObject> object =
            loaded->getObjectIdByHandle(KvDbHandle(handle)).open();
        ASSERT_TRUE(object) << std::hex << handle << " " << state.className;
        EXPECT_EQ(kvdwgfiletest::stateOf(loaded.get(), object.get()), state)
            << "round " << round << ", " << std::hex << handle;
      }
      database = loaded;
    }
  }
}

// A drawing read from a file this engine saved knows the engine version from the marker behind
// the header section; the marker travels with the header in every paged version.
TEST_F(KvDwgR18File, AFileReadNamesTheEngineThatSavedIt) {
  for (const PagedVersion& v : kPagedVersions) {
    SCOPED_TRACE(v.text);
    makeDrawing();
    const Bytes file = save(v.version);
    ASSERT_FALSE(file.empty());
    // Read through the CRC stream, and past the CRC when the host has it unchecked.
    for (const bool checked : {true, false}) {
      host.setChecksSectionCrc(checked);
      const auto stream = namedStream(file, u"site plan.dwg");
      const KvSmartPtr<KvDbDatabase> loaded = newDatabase();
      ASSERT_NO_THROW(loaded->loadFromStream(stream.get(), false, nullptr, KvString(), false));
      const KvDbSavedByMarker& marker = kvdbFileSavedBy(loaded.get());
      EXPECT_TRUE(marker.found) << checked;
      EXPECT_EQ(marker.version[0], uint8_t(KvDbLibraryInfo::kMajorVersion));
      EXPECT_EQ(marker.version[1], uint8_t(KvDbLibraryInfo::kMinorVersion));
      EXPECT_EQ(marker.versionText, kvdbLibraryInfo().productVersionText().toAnsi());
    }
    host.setChecksSectionCrc(true);
    // A drawing made here, not read, has none.
    EXPECT_FALSE(kvdbFileSavedBy(database.get()).found);
  }
}

TEST_F(KvDwgR18File, EndsWithTheSystemPagesAndBothCopiesOfTheHeaderBlock) {
  makeDrawing();
  const Bytes file = save();
  ASSERT_FALSE(file.empty());
  const Opened opened(file);
  const KvDwgR18FileInfo& info = *opened.container.fileInfo();
  // The maps are the last two pages, each two numbers above the page before.
  EXPECT_EQ(info.sectionMapNumber, info.pageMapNumber - 2);
  EXPECT_EQ(info.pageMapNumber, info.maxPageNumber);
  EXPECT_EQ(info.lastPageNumber, info.pageMapNumber);
  ASSERT_GE(info.pageIndex.size(), 3u);
  const auto last = std::prev(info.pageIndex.end());
  EXPECT_EQ(last->first, info.pageMapNumber);
  EXPECT_EQ(info.pageIndex.count(info.sectionMapNumber - 1), 0u);
  EXPECT_EQ(info.pageIndex.count(info.pageMapNumber - 1), 0u);
  EXPECT_EQ(info.gapCount, 0u);
  // The page list covers the file from 0x100 to the header block's copy without holes.
  uint64_t at = KvDwgR18::kFirstPageOffset;
  for (const auto& entry : info.pages) {
    EXPECT_EQ(entry->offset, at);
    at += entry->size;
  }
  EXPECT_EQ(at, info.headerCopyAddress);
  ASSERT_EQ(info.headerCopyAddress + KvDwgR18::kHeaderBlockSize, file.size());
  EXPECT_TRUE(std::equal(file.begin() + KvDwgR18::kHeaderBlockOffset,
                         file.begin() + KvDwgR18::kHeaderBlockOffset + KvDwgR18::kHeaderBlockSize,
                         file.begin() + info.headerCopyAddress));
  EXPECT_TRUE(std::equal(file.begin() + KvDwgR18::kClosingMaskOffset, file.begin() + 0x100,
                         info.mask + KvDwgR18::kClosingMaskOffset));
  // The plain header's addresses point at the data of their sections' pages.
  ASSERT_NE(opened.plain.previewAddress, 0u);
  EXPECT_TRUE(sentinelAt(file, opened.plain.previewAddress, fmt::kPreviewBegin));
  ASSERT_NE(opened.plain.appInfoAddress, 0u);
  // The record runs over several small pages: its first text lies at the address, the whole
  // record in the section.
  const KvDwgSectionTexts texts(25, KvCodePage(database->fetchDWGCODEPAGE()));
  const auto appInfo =
      namedStream(Bytes(file.begin() + opened.plain.appInfoAddress, file.end()), u"app info");
  EXPECT_EQ(texts.readText16(*appInfo), KvString(u"AppInfoDataList"));
  KvDwgAppInfoRecord record;
  KvDwgR18FileSection* section = opened.container.findSection("AcDb:AppInfo");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->pageDataSize(), 0x80u);
  section->toStart();
  record.read(*section, texts);
  EXPECT_EQ(record.name, KvString(u"AppInfoDataList"));
  EXPECT_EQ(record.versionText.indexOf(u"Vorlan(R)"), 0);
  EXPECT_NE(record.productInformation.indexOf(u"<ProductInformation name ="), -1);
  EXPECT_EQ(opened.plain.vbaProjectAddress, 0u);
}

TEST_F(KvDwgR18File, TheSameDrawingGivesTheSameBytesSaveAfterSave) {
  makeDrawing();
  const struct {
    KvSmartPtr<KvDwgFileWriter> writer;
    KvDb::DwgVersion version;
  } writers[] = {{KvDwgR18FileWriter::createInstance(), KvDb::kDwgAC1018},
                 {KvDwgR21FileWriter::createInstance(), KvDb::kDwgAC1021}};
  for (const auto& w : writers) {
    SCOPED_TRACE(int(w.version));
    // One writer for both saves: nothing of the first may reach the second.
    Bytes files[2];
    for (Bytes& bytes : files) {
      // Every file written counts as a save in its auxiliary header; with the same count,
      // nothing else may differ.
      kvdbSaveCounts(database.get()) = KvDbSaveCounts();
      const auto stream = namedStream(Bytes(), u"saved.dwg");
      w.writer->setVersion(w.version, 0);
      w.writer->setStreamAndPreview(stream.get(), nullptr);
      w.writer->writeFile(database.get());
      bytes = contentOf(*stream);
    }
    ASSERT_GT(files[0].size(), 1000u);
    EXPECT_EQ(files[0], files[1]);
    // The writer's version, whatever the drawing was last read from or saved as.
    const Opened opened(files[1]);
    EXPECT_EQ(opened.plain.versionNumber, int32_t(w.version));
    EXPECT_NE(opened.section("AcDb:AcDbObjects"), nullptr);
  }
}

TEST_F(KvDwgR18File, EachWriterRefusesTheVersionsOfOtherWriters) {
  makeDrawing();
  const struct {
    KvSmartPtr<KvDwgFileWriter> writer;
    KvDb::DwgVersion version;
  } refused[] = {
      {KvDwgR18FileWriter::createInstance(), KvDb::kDwgAC1015},
      {KvDwgR18FileWriter::createInstance(), KvDb::kDwgAC1021},
      {KvDwgR18FileWriter::createInstance(), KvDb::kDwgAC1024},
      {KvDwgR24FileWriter::createInstance(), KvDb::kDwgAC1018},
      {KvDwgR24FileWriter::createInstance(), KvDb::kDwgAC1027},
      {KvDwgR27FileWriter::createInstance(), KvDb::kDwgAC1024},
      {KvDwgR27FileWriter::createInstance(), KvDb::kDwgAC1018},
      {KvDwgR21FileWriter::createInstance(), KvDb::kDwgAC1018},
      {KvDwgR21FileWriter::createInstance(), KvDb::kDwgAC1024},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(int(c.version));
    const auto stream = namedStream(Bytes(), u"saved.dwg");
    c.writer->setVersion(c.version, 0);
    c.writer->setStreamAndPreview(stream.get(), nullptr);
    EXPECT_EQ(errorRaisedBy([&] { c.writer->writeFile(database.get()); }), eInvalidFileVersion);
    EXPECT_EQ(stream->size(), 0u);
  }
}

// Loaded as the converter loads them, saved in the 2004 format.
TEST(KvDwgR18Corpus, EachDxfDrawingBecomesA2004FileWhoseRecordsAllReadBack) {
  const std::vector<std::string> files = corpusDxfFiles();
  if (files.empty()) GTEST_SKIP() << "no development corpus";
  KvqServices engine;
  engine.initializeKit();
  for (const std::string& path : files) {
    const std::string name = std::filesystem::path(path).filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(path, std::ios::binary);
    const Bytes text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto source = namedStream(text, u"corpus.dxf");
    // As the converter does, a drawing that the plain read refuses is recovered.
    KvSmartPtr<KvDbDatabase> database;
    try {
      database = engine.loadDrawingStream(source.get(), false, false, KvString());
    } catch (const KvError&) {
      source->moveTo(0, KvStreamBuf::kBegin);
      ASSERT_NO_THROW(database = engine.recoverDrawingStream(source.get(), nullptr, KvString()));
    }
    const auto out = namedStream(Bytes(), u"corpus.dwg");
    ASSERT_NO_THROW(database->saveToStream(out.get(), 0, KvDb::kDwgAC1018, false, 16));
    const Bytes file = contentOf(*out);
    const Opened opened(file);
    const KvDwgMapEntries map = expectObjectRecords(opened, false);
    // Every entity of model space is among the records.
    std::vector<uint64_t> handles;
    for (const KvDwgMapEntry& e : map)
      handles.push_back(e.handle);
    std::sort(handles.begin(), handles.end());
    const auto space = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForReading).get());
    ASSERT_TRUE(space);
    int entities = 0;
    for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
         id = space->nextEntityId(id)) {
      ++entities;
      EXPECT_TRUE(std::binary_search(handles.begin(), handles.end(), id.handle().value()));
    }
    std::cout << "[ corpus   ] " << name << ": " << map.size() << " records, " << entities
              << " model-space entities, " << file.size() << " bytes\n";
  }
}

}  // namespace kvdwgr18filetest

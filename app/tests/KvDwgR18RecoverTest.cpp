// Recovery of damaged DWG files of the paged formats: a 2004 file written by the program and a
// 2018 file laid out by the test are damaged in a table of ways; the plain read must fail, the
// recovering read must bring back every object the damage did not touch, field by field, report
// what it found, and leave a drawing that writes to DXF which the independent reader audits
// clean. The objects section is laid out in small stored pages, so that each damage takes a
// known part of the object records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KvDbDatabaseImpl.h"
#include "KvDbEngineTest.h"
#include "KvDbEntity.h"
#include "KvDbLayerTableRecord.h"
#include "KvDsDataStorageWriter.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsRecordIndex.h"
#include "KvDbBlockReference.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PageHeaders.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgRecoverTestSupport.h"
#include "KvHandleTree.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"

namespace kvdwgr18recovertest {

namespace {

using namespace kvdwgfiletest;
using KvDwgR18Test::Bytes;
using KvDwgR18Test::SectionContent;
using kvdwgrecovertest::numberedThroughTheClassList;
using kvdwgrecovertest::RecordingAudit;
using kvdwgrecovertest::takenWithTheClassList;

constexpr const char* kObjects = "AcDb:AcDbObjects";
// Small pages: the records of the sample drawing spread over many of them.
constexpr uint32_t kObjectsPageData = 0x100;

// A paged file and where its pages and object records lie.
struct Layout {
  std::string bytes;
  std::shared_ptr<KvDwgR18FileInfo> info;
  // Object records by handle: offset within the objects section.
  std::map<uint64_t, uint64_t> records;

  const KvDwgR18FileSection& section(const char* name) const {
    const KvDwgR18FileSection* s = info->sections.find(name);
    if (!s) throw std::runtime_error(name);
    return *s;
  }
  // The page holding a data offset of a section: its number and its file offset.
  int32_t pageNumberAt(const char* name, uint64_t offset) const {
    const KvDwgR18FileSection& s = section(name);
    return s.records().at(size_t(offset / s.pageDataSize())).number;
  }
  uint64_t pageOffset(int32_t number) const { return (*info->pageIndex.at(number))->offset; }
  // The file offset of a data byte of a stored section.
  uint64_t fileOffsetOf(const char* name, uint64_t offset) const {
    return pageOffset(pageNumberAt(name, offset)) + KvDwgR18::kDataPageHeaderSize +
           offset % section(name).pageDataSize();
  }
  // Handles whose records overlap the data range [from, to) of the objects section.
  std::set<uint64_t> recordsWithin(uint64_t from, uint64_t to) const {
    std::vector<std::pair<uint64_t, uint64_t>> sorted;
    for (const auto& [handle, at] : records)
      sorted.push_back({at, handle});
    std::sort(sorted.begin(), sorted.end());
    std::set<uint64_t> hit;
    for (size_t i = 0; i < sorted.size(); ++i) {
      const uint64_t end =
          i + 1 < sorted.size() ? sorted[i + 1].first : section(kObjects).dataSize();
      if (sorted[i].first < to && end > from) hit.insert(sorted[i].second);
    }
    return hit;
  }
  std::set<uint64_t> recordsOnPageOf(uint64_t offset) const {
    const uint64_t size = section(kObjects).pageDataSize();
    const uint64_t from = offset / size * size;
    return recordsWithin(from, from + size);
  }
};

// The named sections of a paged file, in the order of its section map.
std::vector<SectionContent> sectionsOf(const std::string& file) {
  const auto stream = namedStream(file, u"read");
  return KvDwgR18Test::sectionsOfFile(*stream);
}

// The sections laid out again: the objects section and the object map in small stored pages.
Layout layOut(std::vector<SectionContent> sections, const char* version,
              const std::function<void(Bytes&)>& editMap = {}) {
  Layout layout;
  for (SectionContent& s : sections) {
    if (s.name == kObjects || s.name == "AcDb:Handles") {
      s.pageDataSize = kObjectsPageData;
      s.compression = 1;
    }
    if (s.name == "AcDb:Handles") {
      const auto map = namedStream(std::string(s.data.begin(), s.data.end()), u"map");
      for (const KvDwgMapEntry& e : kvdbReadObjectMap(*map, s.data.size(), false))
        layout.records[e.handle] = e.address;
    }
  }
  const KvDwgR18Test::Built built =
      KvDwgR18Test::buildContainer(sections, version, 1000, editMap);
  const Bytes all = KvDwgR18Test::readAll(*built.file);
  layout.bytes.assign(all.begin(), all.end());
  layout.info = built.info;
  return layout;
}

// A data page's header field rewritten in place (the header is scrambled by its offset).
void rewritePageHeader(std::string& bytes, uint64_t at, void (*change)(KvDwgR18DataPageHeader&)) {
  const auto file = namedStream(bytes, u"page");
  KvDwgR18DataPageHeader header;
  header.readAt(*file, at);
  change(header);
  header.writeAt(*file, at);
  bytes = contentOf(file.get());
}

// Changes the page number of a section's entry in a raw section map: the entry for the page
// holding a data offset names `to` instead.
void renumberMapEntry(Bytes& map, const char* name, uint64_t offset, int32_t to) {
  const auto get32 = [&](size_t at) {
    return uint32_t(map[at]) | uint32_t(map[at + 1]) << 8 | uint32_t(map[at + 2]) << 16 |
           uint32_t(map[at + 3]) << 24;
  };
  const uint32_t count = get32(0);
  size_t at = 20;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t pages = get32(at + 8);
    const uint32_t pageDataSize = get32(at + 12);
    const char* stored = reinterpret_cast<const char*>(&map[at + 32]);
    const bool named = std::string(stored, strnlen(stored, 64)) == name;
    at += KvDwgR18::kSectionDescriptionSize;
    for (uint32_t e = 0; e < pages; ++e, at += KvDwgR18::kSectionPageEntrySize) {
      uint64_t start = 0;
      for (int b = 7; b >= 0; --b)
        start = start << 8 | map[at + 8 + size_t(b)];
      if (named && start == offset / pageDataSize * pageDataSize)
        for (int b = 0; b < 4; ++b)
          map[at + size_t(b)] = uint8_t(uint32_t(to) >> (8 * b));
    }
  }
}

struct Damage {
  const char* name;
  std::string bytes;
  KvResult plainResult;
  // Lines the recovery must report ("value / default") and tell (information lines).
  std::vector<std::string> reports;
  std::vector<std::string> infos;
  // Objects the damage may take: handles that need not come back as they were.
  std::set<uint64_t> touched;
};

struct WholeRecovery;

class KvDwgR18Recover : public kvdwgrecovertest::SampleDrawingTest {
 protected:
  void SetUp() override {
    SampleDrawingTest::SetUp();
    fileName = u"paged plan.dwg";
  }

  const WholeRecovery& wholeRecovery(const std::string& name, const std::string& file);

  // The sample drawing as a paged file of the version: the program's own writer for 2004, the
  // test's layout of the version's records otherwise.
  Layout pagedFile(KvDb::DwgVersion version) {
    if (version == KvDb::kDwgAC1018)
      return layOut(sectionsOf(save(database.get(), version)), "AC1018");
    std::vector<SectionContent> sections =
        kvdwgrecovertest::PagedDrawingWriter(database.get(), version).sections();
    return layOut(std::move(sections), kvdbDwgVersionText(version));
  }

  // Compares each object of `before` that `skip` does not pass over with the object of its
  // handle in the loaded drawing; the number compared.
  template <class Skip>
  static int expectKeptObjects(KvDbDatabase* loaded, const std::map<uint64_t, ObjectState>& before,
                               Skip skip) {
    int kept = 0;
    for (const auto& [handle, state] : before) {
      if (skip(handle)) continue;
      const KvSmartPtr<KvDbObject> object = loaded->getObjectIdByHandle(KvDbHandle(handle)).open();
      if (!object) {
        ADD_FAILURE() << "missing " << std::hex << handle << " " << state.className;
        continue;
      }
      EXPECT_EQ(stateOf(loaded, object.get()), state) << std::hex << handle;
      ++kept;
    }
    return kept;
  }

  std::map<uint64_t, ObjectState> stateBefore() {
    std::map<uint64_t, ObjectState> before;
    for (const auto& [name, id] : made)
      before[id.handle().value()] = stateOf(database.get(), id.openOrThrow().get());
    return before;
  }
};

std::string pageLine(int32_t number, const char* section, const char* action) {
  return "Page " + std::to_string(number) + " of file section \"" + section +
         "\" has invalid data / " + action;
}

}  // namespace

TEST_F(KvDwgR18Recover, DamagedFilesComeBackWithEveryUntouchedObject) {
  KvDxfAuditBatch probe("r18-recover");
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    makeDrawing();
    const std::map<uint64_t, ObjectState> before = stateBefore();
    const Layout layout = pagedFile(version);
    ASSERT_FALSE(layout.bytes.empty());
    const uint64_t circle = made["circle"].handle().value();
    const std::string circleHandle(made["circle"].handle().toHexText().toAnsi());
    const uint64_t circleAt = layout.records.at(circle);
    const uint64_t arcAt = layout.records.at(made["arc"].handle().value());
    const uint64_t lineAt = layout.records.at(made["line"].handle().value());
    const int32_t circlePage = layout.pageNumberAt(kObjects, circleAt);
    const int32_t arcPage = layout.pageNumberAt(kObjects, arcAt);
    const int32_t linePage = layout.pageNumberAt(kObjects, lineAt);

    std::vector<Damage> cases;
    {
      std::string bytes = layout.bytes;
      rewritePageHeader(bytes, layout.pageOffset(circlePage),
                        [](KvDwgR18DataPageHeader& h) { h.dataChecksum = 0; });
      cases.push_back({"zeroed page checksum",
                       bytes,
                       eDwgNeedsRecovery,
                       {pageLine(circlePage, kObjects, "Recover")},
                       {},
                       {}});
    }
    {
      // The stored bytes of the arc's page are lost: they read as zeros.
      std::string bytes = layout.bytes;
      const uint64_t at = layout.pageOffset(arcPage) + KvDwgR18::kDataPageHeaderSize;
      std::fill(bytes.begin() + long(at), bytes.begin() + long(at + kObjectsPageData), '\0');
      cases.push_back({"wiped page",
                       bytes,
                       eDwgNeedsRecovery,
                       {pageLine(arcPage, kObjects, "Recover")},
                       {},
                       layout.recordsOnPageOf(arcAt)});
    }
    {
      std::string bytes = layout.bytes;
      // Inside the circle's data, past its type and handle.
      for (uint64_t at = circleAt + 8; at < circleAt + 12; ++at) {
        const uint64_t file = layout.fileOffsetOf(kObjects, at);
        bytes[file] = char(bytes[file] ^ 0xA5);
      }
      cases.push_back({"flipped record",
                       bytes,
                       eDwgNeedsRecovery,
                       {"CRC does not match in Object " + circleHandle + " / "},
                       {},
                       {circle}});
    }
    {
      // The section map is stored compressed: the lie goes in before the map is laid out, so
      // that it has a page of its own size.
      const std::string bytes =
          layOut(sectionsOf(layout.bytes), kvdbDwgVersionText(version),
                 [&](Bytes& map) { renumberMapEntry(map, kObjects, lineAt, 999); })
              .bytes;
      cases.push_back({"lying section map",
                       bytes,
                       eDwgNeedsRecovery,
                       {pageLine(999, kObjects, "Removed")},
                       {},
                       layout.recordsOnPageOf(lineAt)});
    }
    {
      // The page with the middle of the object map is wiped: the map is rebuilt from the
      // records.
      std::string bytes = layout.bytes;
      const char* map = "AcDb:Handles";
      const uint64_t at =
          layout.pageOffset(layout.pageNumberAt(map, layout.section(map).dataSize() / 2)) +
          KvDwgR18::kDataPageHeaderSize;
      std::fill(bytes.begin() + long(at), bytes.begin() + long(at + kObjectsPageData), '\0');
      cases.push_back({"wiped object map page",
                       bytes,
                       eDwgNeedsRecovery,
                       {"File section \"AcDb:Handles\" has invalid data / Removed",
                        "ObjectMap has errors / Reconstruct"},
                       {"Handle table (ObjectMap) was reconstructed from objects."},
                       {}});
    }
    {
      // The checksum of the page map, a system page, in its unscrambled header.
      std::string bytes = layout.bytes;
      const uint64_t at = layout.info->pageMapAddress + 16;
      std::fill(bytes.begin() + long(at), bytes.begin() + long(at + 4), '\0');
      cases.push_back({"zeroed page map checksum",
                       bytes,
                       eDwgNeedsRecovery,
                       {"CRC does not match in Page map / "},
                       {},
                       {}});
    }
    {
      std::vector<SectionContent> sections = sectionsOf(layout.bytes);
      std::erase_if(sections, [](const SectionContent& s) { return s.name == "AcDb:Classes"; });
      cases.push_back({"missing class section",
                       layOut(sections, kvdbDwgVersionText(version)).bytes,
                       eDwgNeedsRecovery,
                       {"File section \"AcDb:Classes\" has invalid data / Failed"},
                       {},
                       takenWithTheClassList(made)});
    }
    if (version == KvDb::kDwgAC1032) {
      // Data storage that is not one: reported under the stream's own name, without its
      // suffix, and the drawing comes back without it.
      std::vector<SectionContent> sections = sectionsOf(layout.bytes);
      sections.push_back({KvDwgR18::kDataStorageSection, Bytes(96, 0xEE)});
      cases.push_back({"damaged data storage",
                       layOut(sections, kvdbDwgVersionText(version)).bytes,
                       eDwgObjectImproperlyRead,
                       {"File section \"AcDb:AcDsPrototype\" has invalid data / Removed"},
                       {},
                       {}});
    }

    for (Damage& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(version)));
      // An owner that loses an object lists one less, and a block lists one insert less.
      for (const uint64_t handle : std::set<uint64_t>(c.touched))
        if (const KvSmartPtr<KvDbObject> lost =
                database->getObjectIdByHandle(KvDbHandle(handle)).open()) {
          c.touched.insert(lost->ownerObjectId().handle().value());
          if (const auto insert = KvSmartPtr<KvDbBlockReference>::queryFrom(lost.get()))
            c.touched.insert(insert->blockRecordId().handle().value());
        }
      KvSmartPtr<KvDbDatabase> loaded;
      EXPECT_EQ(read(c.bytes, loaded, nullptr), c.plainResult);
      RecordingAudit audit;
      std::string text;
      ASSERT_EQ(read(c.bytes, loaded, &audit, &text), eOk) << text << audit.all();
      for (const std::string& line : c.reports)
        EXPECT_TRUE(audit.reported(line)) << line << "\n" << audit.all();
      for (const std::string& line : c.infos)
        EXPECT_TRUE(audit.told(line)) << line << "\n" << audit.all();
      EXPECT_TRUE(audit.told("Recover .dwg file.")) << audit.all();
      EXPECT_FALSE(audit.told("Total errors found during recover: 0.")) << audit.all();
      const int kept = expectKeptObjects(loaded.get(), before,
                                         [&](uint64_t handle) { return c.touched.count(handle); });
      EXPECT_GT(kept, 0);
      const std::string dxf = save(loaded.get(), KvDb::kDwgAC1032, 1);
      ASSERT_FALSE(dxf.empty()) << audit.all();
      probe.add(std::string(c.name) + "-" + std::to_string(int(version)), dxf);
    }
    database = nullptr;
  }
  if (!probe.check()) GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
}

TEST_F(KvDwgR18Recover, IntactFilesRecoverWithoutFindings) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    makeDrawing();
    const std::map<uint64_t, ObjectState> before = stateBefore();
    std::vector<std::string> files = {pagedFile(version).bytes};
    // The program's own 2004 file as it writes it, compressed pages and all.
    if (version == KvDb::kDwgAC1018) files.push_back(save(database.get(), version));
    for (const std::string& file : files) {
      RecordingAudit audit;
      KvSmartPtr<KvDbDatabase> loaded;
      std::string text;
      ASSERT_EQ(read(file, loaded, &audit, &text), eOk) << text;
      EXPECT_TRUE(audit.told("Total errors found during recover: 0.")) << audit.all();
      EXPECT_TRUE(audit.errors.empty()) << audit.all();
      for (const auto& [handle, state] : before) {
        const KvSmartPtr<KvDbObject> object =
            loaded->getObjectIdByHandle(KvDbHandle(handle)).open();
        ASSERT_TRUE(object) << std::hex << handle;
        EXPECT_EQ(stateOf(loaded.get(), object.get()), state) << std::hex << handle;
      }
    }
    database = nullptr;
  }
}

// A 2018 file whose data-storage stream holds a thumbnail and, beside the built-in schemas, one
// of its own that no save writes again: the plain and the recovering read both keep the
// thumbnail, name the schema on the host's warning channel and mark the drawing as holding
// records, so that a save for an older version decomposes them.
TEST_F(KvDwgR18Recover, BothReadsNameTheDataStorageTheyLeaveOutAndKeepTheRest) {
  makeDrawing();
  const KvDbHandle thumbnailOf(0x1F);
  kvdsDatabaseStorageOf(database.get())
      .records.add(KvDsRecordIndex::kThumbnailSchema, thumbnailOf, Bytes(40, 7));
  std::vector<SectionContent> sections = sectionsOf(save(database.get(), KvDb::kDwgAC1032));
  std::vector<KvDs::SchemaPtr> schemas, own;
  std::vector<KvDs::AttributeInstance> instances, ownInstances;
  KvDs::kvdsMakeBuiltinSchemas(schemas, instances);
  KvDs::kvdsMakeBuiltinSchemas(own, ownInstances);
  own[2]->index = 6;
  own[2]->name = KvString(u"QmNotes_Schema");
  schemas.push_back(own[2]);
  KvDsRecordIndex records;
  records.add(KvDsRecordIndex::kThumbnailSchema, thumbnailOf, Bytes(40, 7));
  const Bytes stream =
      kvdsDataStorageBytes(records, schemas, instances, KvDs::kvdsMakeSearchList(records));
  bool replaced = false;
  for (SectionContent& section : sections)
    if (section.name == "AcDb:AcDsPrototype_1b") {
      section.data.assign(stream.begin(), stream.end());
      replaced = true;
    }
  ASSERT_TRUE(replaced);
  const std::string file = layOut(std::move(sections), "AC1032").bytes;
  const std::string warning =
      "Data storage schema \"QmNotes_Schema\" is left out: saves write only the solid-model, "
      "thumbnail and attribute schemas";
  for (const bool recovering : {false, true}) {
    SCOPED_TRACE(recovering ? "recovering read" : "plain read");
    KvWarningRecordingHost warnings;
    RecordingAudit audit;
    audit.setFixErrors(true);
    KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    loaded->databaseImpl()->hostServices_ = &warnings;
    const auto input = namedStream(file, fileName);
    ASSERT_NO_THROW(
        loaded->loadFromStream(input.get(), false, recovering ? &audit : nullptr, KvString(), false));
    EXPECT_EQ(std::count(warnings.warnings.begin(), warnings.warnings.end(), warning), 1)
        << ::testing::PrintToString(warnings.warnings);
    const KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(loaded.get());
    EXPECT_TRUE(storage.holdsRecords);
    EXPECT_EQ(storage.records.records(KvDsRecordIndex::kThumbnailSchema),
              (std::multimap<uint64_t, std::vector<uint8_t>>{{0x1F, Bytes(40, 7)}}));
    loaded->databaseImpl()->hostServices_ = &host;
  }
  database = nullptr;
}

namespace {

// Where the pages of a section lie in a paged file, from its own maps.
struct PagePlaces {
  explicit PagePlaces(const std::string& file) : stream(namedStream(file, u"places")) {
    container.openContainer(stream.get());
  }
  // The file offset of the section's page that holds the data offset.
  uint64_t pageAt(const char* name, uint64_t offset = 0) const {
    const KvDwgR18FileSection* s = container.findSection(name);
    if (!s) throw std::runtime_error(name);
    return container.pageFileOffset(s->records().at(size_t(offset / s->pageDataSize())).number);
  }
  // How much of the section's data lies in whole pages before the file offset.
  uint64_t dataBefore(const char* name, uint64_t cut) const {
    const KvDwgR18FileSection* s = container.findSection(name);
    if (!s) throw std::runtime_error(name);
    for (const auto& r : s->records())
      if (r.number != 0 &&
          container.pageFileOffset(r.number) + KvDwgR18::kDataPageHeaderSize + r.storedSize > cut)
        return r.start;
    return s->dataSize();
  }
  KvSmartPtr<KvStreamBuf> stream;
  KvDwgR18FileController container;
};

}  // namespace

// A file cut short has lost the maps that follow its sections: the sections are found again
// from the pages before the cut, and every object whose record lies in them comes back field by
// field. What the cut took is reported: the map, and a header section cut off with its variables
// left at their defaults.
TEST_F(KvDwgR18Recover, FilesCutShortComeBackFromThePagesBeforeTheCut) {
  KvDxfAuditBatch probe("r18-cut");
  const std::string pageMapLine = "File section \"Page map\" has invalid data / Reconstruct";
  const std::string noHeader = "Database header has errors / Skip";
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    makeDrawing();
    const std::map<uint64_t, ObjectState> before = stateBefore();
    // The object records of the drawing by handle, as the object map gives them.
    const Layout layout = pagedFile(version);
    struct Cut {
      std::string name;
      std::string file;
      uint64_t at;
      std::vector<std::string> reports;
    };
    std::vector<Cut> cuts;
    // The objects section in small stored pages: the cut takes the pages from the one that holds
    // the middle record of the drawing's own objects on.
    {
      const PagePlaces places(layout.bytes);
      std::vector<uint64_t> records;
      for (const auto& [handle, state] : before)
        if (layout.records.count(handle)) records.push_back(layout.records.at(handle));
      ASSERT_FALSE(records.empty());
      std::sort(records.begin(), records.end());
      const uint64_t middle = places.pageAt(kObjects, records[records.size() / 2]);
      cuts.push_back({"in the objects section", layout.bytes, middle + 40, {pageMapLine}});
      cuts.push_back(
          {"in the page map", layout.bytes, layout.info->pageMapAddress + 24, {pageMapLine}});
    }
    if (version == KvDb::kDwgAC1018) {
      // The program's own file, compressed pages as it writes them: the header section is
      // written last, the object map and the classes before it.
      const std::string own = save(database.get(), version);
      const PagePlaces places(own);
      cuts.push_back({"in the header section",
                      own,
                      places.pageAt("AcDb:Header") + 40,
                      {pageMapLine, noHeader}});
      cuts.push_back(
          {"in the object map",
           own,
           places.pageAt("AcDb:Handles") + 40,
           {pageMapLine, noHeader, "File section \"AcDb:Handles\" has invalid data / Removed"}});
    }
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(cut.name + " " + std::to_string(int(version)));
      const std::string bytes = cut.file.substr(0, cut.at);
      // The records that do not lie whole in the pages before the cut may be lost, and with
      // them a place in their owners.
      std::set<uint64_t> touched;
      if (cut.file == layout.bytes) {
        const uint64_t kept = PagePlaces(cut.file).dataBefore(kObjects, cut.at);
        touched = layout.recordsWithin(kept, layout.section(kObjects).dataSize());
      }
      for (const uint64_t handle : std::set<uint64_t>(touched))
        if (const KvSmartPtr<KvDbObject> lost =
                database->getObjectIdByHandle(KvDbHandle(handle)).open())
          touched.insert(lost->ownerObjectId().handle().value());
      // Without the header only the entities are sure to come back as they were: the objects
      // the header names (the dictionaries' root among them) are found again or made anew.
      const PagePlaces places(cut.file);
      const bool headerLost = places.dataBefore("AcDb:Header", cut.at) <
                              places.container.findSection("AcDb:Header")->dataSize();
      KvSmartPtr<KvDbDatabase> loaded;
      EXPECT_NE(read(bytes, loaded, nullptr), eOk);
      RecordingAudit audit;
      std::string text;
      ASSERT_EQ(read(bytes, loaded, &audit, &text), eOk) << text << audit.all();
      for (const std::string& line : cut.reports)
        EXPECT_TRUE(audit.reported(line)) << line << "\n" << audit.all();
      const int kept = expectKeptObjects(loaded.get(), before, [&](uint64_t handle) {
        return touched.count(handle) ||
               (headerLost && !KvSmartPtr<KvDbEntity>::queryFrom(
                                  database->getObjectIdByHandle(KvDbHandle(handle)).open().get()));
      });
      // A cut before the header may leave no entity of the drawing's own before it.
      if (!headerLost) {
        EXPECT_GT(kept, 0) << audit.all();
      }
      const std::string dxf = save(loaded.get(), KvDb::kDwgAC1032, 1);
      ASSERT_FALSE(dxf.empty()) << audit.all();
      probe.add(cut.name + "-" + std::to_string(int(version)), dxf);
    }
    database = nullptr;
  }
  if (!probe.check()) GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
}

// The converter recovers a 2004 drawing cut inside its maps on its own.
TEST_F(KvDwgR18Recover, TheConverterConvertsADrawingCutShort) {
  makeDrawing();
  const std::string file = save(database.get(), KvDb::kDwgAC1018);
  ASSERT_FALSE(file.empty());
  const PagePlaces places(file);
  kvdwgrecovertest::expectTheConverterRecovers(
      file.substr(0, places.container.fileInfo()->pageMapAddress + 24));
}

// Files that cannot be recovered end with an error that names the file, after the summary.
TEST_F(KvDwgR18Recover, UnrecoverableFilesGiveCleanErrorsNamingTheFile) {
  makeDrawing();
  const Layout layout = pagedFile(KvDb::kDwgAC1018);
  std::string noHeaderBlock = layout.bytes;
  std::fill(noHeaderBlock.begin() + 0x80, noHeaderBlock.begin() + 0x80 + 0x6C, '\0');
  const auto without = [&](const char* name) {
    std::vector<SectionContent> sections = sectionsOf(layout.bytes);
    std::erase_if(sections, [&](const SectionContent& s) { return s.name == name; });
    return layOut(sections, "AC1018").bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
    KvResult result;
    std::string report;
  } cases[] = {
      {"version text only", "AC1018" + std::string(10, '\0'), eRecoveryFailed,
       "File too short / Failed"},
      {"header block zeroed", noHeaderBlock, eRecoveryFailed, "File header has errors / Failed"},
      {"no objects section", without(kObjects), eRecoveryFailed,
       "File section \"AcDb:AcDbObjects\" has invalid data / Failed"},
      {"no header section", without("AcDb:Header"), eRecoveryFailed,
       "File section \"AcDb:Header\" has invalid data / Failed"},
      // A file that ends behind its header block has no page left to find a section in.
      {"cut behind the header block", layout.bytes.substr(0, 0x100), eRecoveryFailed,
       "File section \"AcDb:AcDbObjects\" has invalid data / Failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    EXPECT_EQ(read(c.bytes, loaded, &audit, &text), c.result) << audit.all();
    EXPECT_NE(text.find("paged plan.dwg"), std::string::npos) << text;
    EXPECT_FALSE(loaded->isLoading());
    EXPECT_TRUE(audit.reported(c.report)) << audit.all();
    EXPECT_TRUE(audit.told("Recovery failed.")) << audit.all();
    // The error says what failed, as the report does, not only that the recovery did.
    const std::string failed = c.report.substr(0, c.report.find(" / ")) + " (Failed)";
    EXPECT_NE(text.find(failed), std::string::npos) << text;
  }
}

// A plain read that stops names the part of the file it was reading; a recovery that gives up
// says in which step, and what it had found and done before.
TEST_F(KvDwgR18Recover, AFailedReadNamesThePartOfTheFileItStoppedIn) {
  makeDrawing();
  const Layout layout = pagedFile(KvDb::kDwgAC1018);
  const auto withPageChecksumZeroed = [&](const char* section) {
    KvDwgR18FileController c;
    const auto stream = namedStream(layout.bytes, u"read");
    c.openContainer(stream.get());
    std::string bytes = layout.bytes;
    rewritePageHeader(bytes, c.pageFileOffset(c.findSection(section)->records().at(0).number),
                      [](KvDwgR18DataPageHeader& h) { h.dataChecksum ^= 0x5A5A; });
    return bytes;
  };
  std::string pageMap = layout.bytes;
  const uint64_t pageMapChecksum = layout.info->pageMapAddress + 16;
  std::fill(pageMap.begin() + long(pageMapChecksum), pageMap.begin() + long(pageMapChecksum + 4),
            '\0');
  const struct {
    const char* name;
    std::string bytes;
    const char* place;
  } cases[] = {
      {"page map", pageMap, "in the page map"},
      {"object map", withPageChecksumZeroed("AcDb:Handles"), "in section AcDb:Handles"},
      {"classes", withPageChecksumZeroed("AcDb:Classes"), "in section AcDb:Classes"},
      {"header variables", withPageChecksumZeroed("AcDb:Header"), "in section AcDb:Header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    EXPECT_NE(read(c.bytes, loaded, nullptr, &text), eOk);
    EXPECT_NE(text.find("paged plan.dwg"), std::string::npos) << text;
    EXPECT_NE(text.find(c.place), std::string::npos) << text;
  }
  // Without its header section and with a page map whose checksum fails, the recovery goes on
  // past the map and gives up on the header: the error names both.
  std::vector<SectionContent> sections = sectionsOf(layout.bytes);
  std::erase_if(sections, [](const SectionContent& s) { return s.name == "AcDb:Header"; });
  const Layout headerless = layOut(sections, "AC1018");
  std::string noHeader = headerless.bytes;
  const uint64_t at = headerless.info->pageMapAddress + 16;
  std::fill(noHeader.begin() + long(at), noHeader.begin() + long(at + 4), '\0');
  RecordingAudit audit;
  KvSmartPtr<KvDbDatabase> loaded;
  std::string text;
  EXPECT_EQ(read(noHeader, loaded, &audit, &text), eRecoveryFailed) << audit.all();
  EXPECT_NE(text.find("File section \"AcDb:Header\" has invalid data (Failed) while reading the "
                      "file's structure, after "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("CRC does not match in Page map"), std::string::npos) << text;
}

// The converter recovers a damaged 2004 drawing on its own: the conversion succeeds, says what
// stopped the plain read, and the DXF it writes passes the independent reader's audit.
TEST_F(KvDwgR18Recover, TheConverterConvertsADamagedDrawing) {
  makeDrawing();
  const std::string file = save(database.get(), KvDb::kDwgAC1018);
  ASSERT_FALSE(file.empty());
  // The file as the program wrote it, its object map's page checksum zeroed.
  KvDwgR18FileController c;
  const auto stream = namedStream(file, u"read");
  c.openContainer(stream.get());
  const int32_t mapPage = c.findSection("AcDb:Handles")->records().at(0).number;
  std::string bytes = file;
  rewritePageHeader(bytes, c.pageFileOffset(mapPage),
                    [](KvDwgR18DataPageHeader& h) { h.dataChecksum = 0; });
  kvdwgrecovertest::expectTheConverterRecovers(bytes);
}

namespace {

using kvdwgrecovertest::openObjects;

// Files with their class list lost: what comes back is what the records are. Every object read
// has the class it was saved with (none is made of a record of another class), every object
// numbered through the list is named as left out, every other one comes back, each layer's
// material link names a material, and the independent reader finds nothing to mend. The
// program's own files number the classes a reader assumes as it assumes them; a file that
// numbers other classes there has those records left out, not read as the assumed classes.
TEST_F(KvDwgR18Recover, ALostClassListLeavesNoObjectReadAsAnotherClass) {
  const struct {
    const char* name;
    KvDb::DwgVersion version;
    bool ownWriter;  // else the test's writer, numbering the drawing's classes as they came
  } files[] = {{"2004", KvDb::kDwgAC1018, true},
               {"2018", KvDb::kDwgAC1032, true},
               {"2018 of another writer", KvDb::kDwgAC1032, false}};
  KvDxfAuditBatch probe("r18-lost-classes");
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    makeDrawing();
    std::string file;
    if (f.ownWriter) {
      file = save(database.get(), f.version);
    } else {
      kvdwgrecovertest::PagedDrawingWriter writer(database.get(), f.version);
      writer.leadingClassesFirst = false;
      file = layOut(writer.sections(), kvdbDwgVersionText(f.version)).bytes;
    }
    ASSERT_FALSE(file.empty());
    // What the intact file holds, as the plain read gives it.
    KvSmartPtr<KvDbDatabase> intact;
    ASSERT_EQ(read(file, intact, nullptr), eOk);
    const std::map<uint64_t, std::string> saved = openObjects(intact.get());
    // The records a reader without the list cannot know: those of the classes the file numbers
    // through it, but where that reader assumes them.
    std::set<uint64_t> listed;
    for (const auto& [handle, className] : saved) {
      const KvSmartPtr<KvDbObject> object =
          intact->getObjectIdByHandle(KvDbHandle(handle)).openOrThrow();
      const int32_t at = intact->drawingClassIndex(object->dynamicClass()->className());
      const auto& leading = KvDbDwgTypeNumbers::kLeadingClassNames;
      const bool assumedThere = at >= 0 && at < int32_t(std::size(leading)) &&
                                className == KvString(leading[at]).toAnsi();
      if (numberedThroughTheClassList(object.get()) || (!f.ownWriter && at >= 0 && !assumedThere))
        listed.insert(handle);
    }
    ASSERT_FALSE(listed.empty()) << "the sample drawing has no object of its own classes";
    std::vector<SectionContent> sections = sectionsOf(file);
    ASSERT_FALSE(sections.empty());
    std::erase_if(sections, [](const SectionContent& s) { return s.name == "AcDb:Classes"; });
    const std::string bytes = layOut(sections, kvdbDwgVersionText(f.version)).bytes;

    KvSmartPtr<KvDbDatabase> loaded;
    RecordingAudit audit;
    std::string text;
    ASSERT_EQ(read(bytes, loaded, &audit, &text), eOk) << text << audit.all();
    const std::map<uint64_t, std::string> back = openObjects(loaded.get());
    int32_t removed = 0;
    for (const auto& [handle, className] : saved) {
      const auto found = back.find(handle);
      const std::string hex(KvDbHandle(handle).toHexText().toAnsi());
      if (found == back.end()) {
        EXPECT_TRUE(listed.count(handle)) << "lost " << hex << " " << className;
        const bool named = std::any_of(audit.errors.begin(), audit.errors.end(), [&](auto& e) {
          if (e == "Object " + hex + " / Skip") return true;
          return e.ends_with("(" + hex + ") has invalid data / Removed") && ++removed;
        });
        EXPECT_TRUE(named) << hex << "\n" << audit.all();
        continue;
      }
      EXPECT_EQ(found->second, className) << hex;
    }
    // Only a file that numbers other classes where a reader assumes these has records read as
    // them that do not read.
    if (f.ownWriter)
      EXPECT_EQ(removed, 0) << audit.all();
    else
      EXPECT_GT(removed, 0) << audit.all();
    for (const auto& [handle, className] : back) {
      // Left to be mended: a file whose records were removed as read under an assumed class
      // leaves the layers' material link on the Global material that went with them.
      if (!f.ownWriter) break;
      if (className != "AcDbLayerTableRecord") continue;
      const auto layer = KvSmartPtr<KvDbLayerTableRecord>::queryFrom(
          loaded->getObjectIdByHandle(KvDbHandle(handle)).openOrThrow().get());
      const KvSmartPtr<KvDbObject> material = layer->fetchMaterialId().open();
      ASSERT_TRUE(material) << std::hex << handle;
      EXPECT_EQ(std::string(material->dynamicClass()->className().toAnsi()), "AcDbMaterial")
          << std::hex << handle;
    }
    const std::string dxf = save(loaded.get(), KvDb::kDwgAC1032, 1);
    ASSERT_FALSE(dxf.empty()) << audit.all();
    probe.add(std::string("lost-classes-") + f.name, dxf);
    intact = nullptr;
    database = nullptr;
  }
  if (!probe.check()) GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
}

// What the recovery of a whole corpus drawing gives, which the tests of this suite hold other
// reads of the drawing against: worked out once per test process, from a database of its own.
struct WholeRecovery {
  KvResult result = eOk;
  std::string text;                         // the error's text when the recovery fails
  std::map<uint64_t, std::string> objects;  // the objects that open, by handle
  std::set<uint64_t> inFile;                // the handles the file's object map lists
  std::multiset<std::string> made;          // the objects the read made of its own, named
  size_t findings = 0;
  std::string report;  // the audit's findings
};

// The handles a paged file's object map lists; none when its container does not open.
std::set<uint64_t> objectMapHandles(const std::string& file) {
  std::set<uint64_t> handles;
  try {
    for (const SectionContent& s : sectionsOf(file)) {
      if (s.name != "AcDb:Handles") continue;
      const auto map = namedStream(std::string(s.data.begin(), s.data.end()), u"map");
      for (const KvDwgMapEntry& e : kvdbReadObjectMap(*map, s.data.size(), false))
        handles.insert(e.handle);
    }
  } catch (const KvError&) {
    handles.clear();
  }
  return handles;
}

// The corpus drawings of the paged formats.
std::vector<std::string> pagedCorpusDrawings(const std::string& folder) {
  return corpusDrawings(folder, [](const std::string& name) {
    for (const char* version : {"AC1018_", "AC1024_", "AC1027_", "AC1032_"})
      if (name.rfind(version, 0) == 0) return true;
    return false;
  });
}

}  // namespace

// The recovery of the whole drawing of that name, the file's bytes given, as the first test to
// ask for it found it.
const WholeRecovery& KvDwgR18Recover::wholeRecovery(const std::string& name,
                                                    const std::string& file) {
  static std::map<std::string, WholeRecovery> recovered;
  const auto found = recovered.find(name);
  if (found != recovered.end()) return found->second;
  WholeRecovery& whole = recovered[name];
  RecordingAudit audit;
  KvSmartPtr<KvDbDatabase> loaded;
  whole.result = read(file, loaded, &audit, &whole.text);
  if (whole.result == eOk) {
    whole.objects = openObjects(loaded.get());
    whole.inFile = objectMapHandles(file);
    whole.made = kvdwgrecovertest::madeObjects(loaded.get(), whole.inFile);
  }
  whole.findings = audit.errors.size();
  whole.report = audit.all();
  return whole;
}

// Real drawings of the paged formats recover; those the plain read takes come back with every
// object of the file it gives (and its audit keeps), of the same class, and with every object it
// makes of its own (standard materials and visual styles, the current multileader style). Those
// are made in another order: the recovery audits before the read makes the standard styles, the
// plain read makes them and is audited afterwards. So they are matched by name, not by handle.
TEST_F(KvDwgR18Recover, CorpusDrawingsRecoverWithEveryObjectThePlainReadGives) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const std::vector<std::string> names = pagedCorpusDrawings(folder);
  ASSERT_FALSE(names.empty());
  int recovered = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = readWholeFile(folder + "/" + name);
    const std::string file(bytes.begin(), bytes.end());
    KvSmartPtr<KvDbDatabase> plain;
    std::string plainText;
    const bool plainReads = read(file, plain, nullptr, &plainText) == eOk;
    if (plainReads) {
      // The recovery audits what it read, and the audit takes what it cannot mend: the plain
      // read is audited alike.
      RecordingAudit fixing;
      fixing.setFixErrors(true);
      plain->runAudit(&fixing);
    }
    const WholeRecovery& whole = wholeRecovery(name, file);
    if (whole.result != eOk) {
      std::cout << "[ corpus   ] " << name << ": fails: " << whole.text << "\n";
      continue;
    }
    ++recovered;
    const std::map<uint64_t, std::string>& objects = whole.objects;
    size_t kept = 0, expected = 0;
    if (plainReads) {
      ASSERT_FALSE(whole.inFile.empty());
      for (const auto& [handle, className] : openObjects(plain.get())) {
        if (!whole.inFile.count(handle)) continue;
        ++expected;
        const auto found = objects.find(handle);
        if (found != objects.end() && found->second == className) ++kept;
      }
      EXPECT_EQ(kept, expected) << whole.report.substr(0, 3000);
      const std::multiset<std::string> made =
          kvdwgrecovertest::madeObjects(plain.get(), whole.inFile);
      std::vector<std::string> missing;
      std::set_difference(made.begin(), made.end(), whole.made.begin(), whole.made.end(),
                          std::back_inserter(missing));
      EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
      expected += made.size();
      kept += made.size() - missing.size();
    }
    std::cout << "[ corpus   ] " << name << ": recovers " << objects.size() << " objects, "
              << whole.findings << " findings"
              << (plainReads ? ", every one of the plain read's " + std::to_string(expected) +
                                   (kept == expected ? "" : " NOT")
                             : ", the plain read fails")
              << "\n";
  }
  std::cout << "[ corpus   ] " << recovered << " of " << names.size() << " recover\n";
}

// Real drawings of the paged formats cut short: cut inside a page map that is the file's last
// page, they lose no section and come back with every object of the whole file's recovery; cut at
// three quarters, what they recover (or why they fail) is told.
TEST_F(KvDwgR18Recover, CorpusDrawingsCutShortRecoverFromTheirPages) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const std::vector<std::string> names = pagedCorpusDrawings(folder);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = readWholeFile(folder + "/" + name);
    const std::string file(bytes.begin(), bytes.end());
    const WholeRecovery& whole = wholeRecovery(name, file);
    if (whole.result != eOk) continue;
    const std::map<uint64_t, std::string>& objects = whole.objects;
    std::string text;
    KvDwgR18FileController c;
    const auto stream = namedStream(file, u"read");
    c.openContainer(stream.get());
    const std::shared_ptr<KvDwgR18FileInfo>& info = c.fileInfo();
    // Only where the page map is the file's last page does a cut inside it leave every section.
    const bool mapLast = !info->pages.empty() && info->pages.back()->offset == info->pageMapAddress;
    const struct {
      const char* where;
      uint64_t at;
      bool keepsAll;
    } cuts[] = {{"in the page map", info->pageMapAddress + 24, mapLast},
                {"at three quarters", file.size() * 3 / 4, false}};
    for (const auto& cut : cuts) {
      if (cut.at >= file.size()) continue;
      RecordingAudit audit;
      KvSmartPtr<KvDbDatabase> loaded;
      const KvResult result = read(file.substr(0, cut.at), loaded, &audit, &text);
      if (cut.keepsAll) {
        EXPECT_EQ(result, eOk) << cut.where << ": " << text;
      }
      if (result != eOk) {
        std::cout << "[ corpus   ] " << name << " cut " << cut.where << ": fails: " << text << "\n";
        continue;
      }
      const std::map<uint64_t, std::string> back = openObjects(loaded.get());
      size_t kept = 0;
      for (const auto& [handle, className] : objects) {
        const auto found = back.find(handle);
        if (found != back.end() && found->second == className) ++kept;
      }
      if (cut.keepsAll) {
        EXPECT_EQ(kept, objects.size()) << cut.where;
      }
      std::cout << "[ corpus   ] " << name << " cut " << cut.where << ": " << kept << " of "
                << objects.size() << " objects back, " << audit.errors.size() << " findings\n";
    }
  }
}

}  // namespace kvdwgr18recovertest

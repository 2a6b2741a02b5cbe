// Recovery of damaged DWG files of 2007: the program's own 2007 file, and its sections laid out
// again in small pages, are damaged in a table of ways (a page of the objects, a page of another
// section, the page map, the section map, the header block); the plain read must fail, the
// recovering read must bring back every object the damage did not touch, field by field, report
// what it found, and leave a drawing that writes to DXF which the independent reader audits
// clean. Files whose container cannot be recovered end with an error naming the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbEntity.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21Format.h"
#include "KvDwgR21PagedStream.h"
#include "KvDwgRecoverTestSupport.h"
#include "KvFlatMemStream.h"
#include "KvIndependentReader.h"
#include "KvqCorpusSupport.h"

namespace kvdwgr21recovertest {

namespace {

using namespace kvdwgfiletest;
using kvdwgrecovertest::RecordingAudit;

constexpr const char* kObjects = "AcDb:AcDbObjects";
constexpr const char* kHandles = "AcDb:Handles";
constexpr const char* kCellStyleMap = "AcDbCellStyleMap";
// Small pages: the records of the sample drawing spread over many of them, and the object map
// over a few. The page map of the laid-out file still fits the one page kept for it.
constexpr uint64_t kObjectsPage = 0x1000;
constexpr uint64_t kHandlesPage = 0x100;

// A 2007 file opened by the container alone, for where its pages and maps lie.
struct Places {
  explicit Places(const std::string& file) : stream(namedStream(file, u"places")) {
    container.openContainer(stream.get());
  }
  KvDwgR21FileSection& section(const char* name) const {
    KvDwgR21FileSection* s = container.findSection(name);
    if (!s) throw std::runtime_error(name);
    return *s;
  }
  // The page of the section that holds the data offset.
  const KvDwgR21PagedStream::PageRecord& pageAt(const char* name, uint64_t offset) const {
    for (const auto& p : section(name).pages())
      if (!p.gap && p.offset <= offset && offset < p.offset + p.uncompressedSize) return p;
    throw std::runtime_error(name);
  }
  uint64_t fileOffsetOf(uint64_t pageId) const { return container.pageFileOffset(pageId); }
  // The data of every named section, in the order of the section map.
  std::vector<KvDwgR21Test::SectionSpec> sections() const {
    std::vector<KvDwgR21Test::SectionSpec> contents;
    for (const auto& s : container.sections()) {
      KvDwgR21Test::SectionSpec content;
      content.name = s->name();
      content.pageSize = s->pageSize();
      content.encoding = s->encoding();
      content.data.resize(size_t(s->size()));
      s->moveTo(0, KvStreamBuf::kBegin);
      if (!content.data.empty()) s->readBytes(content.data.data(), uint32_t(content.data.size()));
      contents.push_back(std::move(content));
    }
    return contents;
  }
  KvSmartPtr<KvStreamBuf> stream;
  KvDwgR21FileController container;
};

// The sections of a 2007 file laid out again, the objects and the object map in small stored
// pages, so that each damage to one of their pages takes a known part of them; and the object
// records by handle (offsets within the objects section).
struct Layout {
  std::string bytes;
  std::map<uint64_t, uint64_t> records;

  // Handles whose records overlap the page of the objects section that holds the offset.
  std::set<uint64_t> recordsOnPageOf(uint64_t offset) const {
    const uint64_t from = offset / kObjectsPage * kObjectsPage;
    return recordsWithin(from, from + kObjectsPage);
  }
  // Handles whose records overlap the data range [from, to) of the objects section.
  std::set<uint64_t> recordsWithin(uint64_t from, uint64_t to) const {
    std::vector<std::pair<uint64_t, uint64_t>> sorted;
    for (const auto& [handle, at] : records) sorted.push_back({at, handle});
    std::sort(sorted.begin(), sorted.end());
    std::set<uint64_t> hit;
    for (size_t i = 0; i < sorted.size(); ++i) {
      const uint64_t end = i + 1 < sorted.size() ? sorted[i + 1].first : ~uint64_t(0);
      if (sorted[i].first < to && end > from) hit.insert(sorted[i].second);
    }
    return hit;
  }
};

Layout layOut(const std::string& file,
              std::function<KvDwgR21Test::Bytes(const KvDwgR21Test::Bytes&)> editSectionMap = {}) {
  Layout layout;
  std::vector<KvDwgR21Test::SectionSpec> contents = Places(file).sections();
  for (KvDwgR21Test::SectionSpec& s : contents) {
    if (s.name != kObjects && s.name != kHandles) continue;
    s.pageSize = s.name == kObjects ? kObjectsPage : kHandlesPage;
    s.compress = false;
    if (s.name == kHandles) {
      const std::string data(s.data.begin(), s.data.end());
      const auto map = namedStream(data, u"map");
      for (const KvDwgMapEntry& e : kvdbReadObjectMap(*map, s.data.size(), false))
        layout.records[e.handle] = e.address;
    }
  }
  KvDwgR21Test::Options options;
  options.editSectionMap = std::move(editSectionMap);
  const KvDwgR21Test::Bytes bytes =
      KvDwgR21Test::bytesOf(*KvDwgR21Test::buildFile(contents, options));
  layout.bytes.assign(bytes.begin(), bytes.end());
  return layout;
}

// The bytes from the offset on, each flipped: far more than the codes correct in the words the
// bytes lie in.
std::string flipped(std::string bytes, uint64_t at, uint64_t count) {
  for (uint64_t k = at; k < at + count && k < bytes.size(); ++k) bytes[k] = char(bytes[k] ^ 0xA5);
  return bytes;
}

// Data bytes of an interleaved data page flipped in place, in the file at the page's offset:
// byte d of the stored data lies in code word d / k at position d % k, which the page keeps at
// word + position x words. More than the light code corrects in the words they lie in.
std::string flippedPageData(std::string bytes, uint64_t pageAt, uint64_t storedSize,
                            uint64_t from, uint64_t count) {
  const uint64_t k = 251;
  const uint64_t words = (((storedSize + 7) & ~uint64_t(7)) + k - 1) / k;
  for (uint64_t d = from; d < from + count; ++d) {
    const uint64_t at = pageAt + d / k + (d % k) * words;
    bytes[at] = char(bytes[at] ^ 0xA5);
  }
  return bytes;
}

std::string pageLine(uint64_t id, const char* section, const char* action) {
  return "Page " + std::to_string(id) + " of file section \"" + section +
         "\" has invalid data / " + action;
}

// The section map with the page record of the objects section at the data offset naming a page
// the page map does not have.
KvDwgR21Test::Bytes withLostObjectsPage(const KvDwgR21Test::Bytes& map, uint64_t offset) {
  KvDwgR21Test::Bytes edited = map;
  const auto stream = KvFlatMemStream::createNew(edited.data(), edited.size(), 0);
  while (!stream->atEnd()) {
    const KvDwgR21FileSectionPtr s = kvdbNewR21FileSection(nullptr);
    s->readSectionInfo(*stream);
    if (s->name() != kObjects) continue;
    // The page records close the descriptor, seven values each; the id is the third.
    const uint64_t records = stream->position() - s->pages().size() * 56;
    for (size_t k = 0; k < s->pages().size(); ++k) {
      const auto& p = s->pages()[k];
      if (p.offset <= offset && offset < p.offset + p.uncompressedSize)
        KvDwgR18Bytes::put64(edited.data() + records + k * 56 + 16, 999);
    }
  }
  return edited;
}

class KvDwgR21Recover : public kvdwgrecovertest::SampleDrawingTest {
 protected:
  void SetUp() override {
    SampleDrawingTest::SetUp();
    fileName = u"2007 plan.dwg";
  }

  std::map<uint64_t, ObjectState> stateBefore() {
    std::map<uint64_t, ObjectState> before;
    for (const auto& [name, id] : made)
      before[id.handle().value()] = stateOf(database.get(), id.openOrThrow().get());
    return before;
  }

  // Compares each object of `before` not in `touched` with the object of its handle in the
  // loaded drawing; the number compared.
  static int expectKeptObjects(KvDbDatabase* loaded, const std::map<uint64_t, ObjectState>& before,
                               const std::set<uint64_t>& touched) {
    int kept = 0;
    for (const auto& [handle, state] : before) {
      if (touched.count(handle)) continue;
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

  // An owner that loses an object lists one less, and a block lists one insert less.
  std::set<uint64_t> withOwners(std::set<uint64_t> touched) {
    for (const uint64_t handle : std::set<uint64_t>(touched))
      if (const KvSmartPtr<KvDbObject> lost =
              database->getObjectIdByHandle(KvDbHandle(handle)).open()) {
        touched.insert(lost->ownerObjectId().handle().value());
        if (const auto insert = KvSmartPtr<KvDbBlockReference>::queryFrom(lost.get()))
          touched.insert(insert->blockRecordId().handle().value());
      }
    return touched;
  }
};

struct Damage {
  const char* name;
  std::string bytes;
  // Lines the recovery must report ("value / default") and tell (information lines).
  std::vector<std::string> reports;
  std::vector<std::string> infos;
  // Objects the damage may take: handles that need not come back as they were.
  std::set<uint64_t> touched;
};

}  // namespace

TEST_F(KvDwgR21Recover, DamagedFilesComeBackWithEveryUntouchedObject) {
  KvDxfAuditBatch probe("r21-recover");
  makeDrawing();
  const std::map<uint64_t, ObjectState> before = stateBefore();
  const std::string own = save(database.get(), KvDb::kDwgAC1021);
  ASSERT_FALSE(own.empty());
  const Layout layout = layOut(own);
  // The laid-out file reads as the program's own does.
  {
    KvSmartPtr<KvDbDatabase> plain;
    std::string text;
    ASSERT_EQ(read(layout.bytes, plain, nullptr, &text), eOk) << text;
    EXPECT_EQ(expectKeptObjects(plain.get(), before, {}), int(before.size()));
  }
  const Places laid(layout.bytes);
  const Places places(own);
  const uint64_t circleAt = layout.records.at(made["circle"].handle().value());
  // The last record of the section, far from the tables and dictionaries at its start.
  uint64_t lastAt = 0;
  for (const auto& [handle, at] : layout.records) lastAt = std::max(lastAt, at);
  const auto& circlePage = laid.pageAt(kObjects, circleAt);
  const auto& mapPage = laid.pageAt(kHandles, laid.section(kHandles).size() / 2);
  const KvDwgR21FileHeader& h = places.container.header();

  std::vector<Damage> cases;
  // Bytes inside the circle's record, past its type and handle, more than the code corrects:
  // the page's data is taken as it is, and the circle fails its own check. A word the code
  // cannot correct may also be "corrected" wrongly in two more of its bytes: the records of the
  // word's 251 data bytes may go with the circle.
  const uint64_t circle = made["circle"].handle().value();
  const uint64_t wordStart = circlePage.offset + (circleAt - circlePage.offset + 8) / 251 * 251;
  std::set<uint64_t> inWord = layout.recordsWithin(wordStart, wordStart + 251);
  inWord.insert(circle);
  cases.push_back(
      {"damaged objects page",
       flippedPageData(layout.bytes, laid.fileOffsetOf(circlePage.pageId), circlePage.storedSize,
                       circleAt - circlePage.offset + 8, 4),
       {pageLine(circlePage.pageId, kObjects, "Recover"),
        "CRC does not match in Object " + std::string(KvDbHandle(circle).toHexText().toAnsi()) +
            " / "},
       {},
       withOwners(inWord)});
  // A page the section map names but the page map does not have reads as zeros.
  cases.push_back({"lost objects page",
                   layOut(own, [&](const KvDwgR21Test::Bytes& map) {
                     return withLostObjectsPage(map, lastAt);
                   }).bytes,
                   {pageLine(999, kObjects, "Removed")},
                   {},
                   withOwners(layout.recordsOnPageOf(lastAt))});
  // A page of the object map: the map is rebuilt from the object records.
  cases.push_back({"damaged object map page",
                   flipped(layout.bytes, laid.fileOffsetOf(mapPage.pageId) + 16, 96),
                   {pageLine(mapPage.pageId, kHandles, "Recover"),
                    "File section \"AcDb:Handles\" has invalid data / Removed",
                    "ObjectMap has errors / Reconstruct"},
                   {"Handle table (ObjectMap) was reconstructed from objects."},
                   {}});
  // The first page of the page map, all its copies: the second page serves.
  cases.push_back({"damaged page map",
                   flipped(own, KvDwgR21::kFirstPageOffset + h.pageMapOffset,
                           places.container.pageFileSize(h.pageMapId)),
                   {"CRC does not match in Page map / "},
                   {},
                   {}});
  // The first copy within the laid-out file's single page map page: another copy serves. The
  // first code word holds the first data bytes, one in every n bytes of the page for its n
  // interleaved words.
  {
    const KvDwgR21FileHeader& laidHeader = laid.container.header();
    const uint64_t copy = (laidHeader.pageMapStoredSize + 7) & ~uint64_t(7);
    ASSERT_GT(copy, 24u);
    ASSERT_GE(laidHeader.pageMapRepeat, 2u);
    const uint64_t words = (copy * laidHeader.pageMapRepeat + KvDwgR21::kStrongDataBytes - 1) /
                           KvDwgR21::kStrongDataBytes;
    std::string bytes = layout.bytes;
    const uint64_t at = KvDwgR21::kFirstPageOffset + laidHeader.pageMapOffset;
    for (uint64_t i = 0; i < 24; ++i) bytes[at + i * words] = char(bytes[at + i * words] ^ 0xA5);
    cases.push_back({"damaged first copy of the page map",
                     bytes,
                     {"CRC does not match in Page map / "},
                     {},
                     {}});
  }
  cases.push_back({"damaged section map",
                   flipped(own, places.fileOffsetOf(h.sectionMapId),
                           places.container.pageFileSize(h.sectionMapId)),
                   {"CRC does not match in Section map / "},
                   {},
                   {}});
  cases.push_back({"damaged header block",
                   flipped(own, KvDwgR21::kHeaderBlockOffset, KvDwgR21::kHeaderBlockSize),
                   {"CRC does not match in File header / "},
                   {},
                   {}});

  for (Damage& c : cases) {
    SCOPED_TRACE(c.name);
    KvSmartPtr<KvDbDatabase> loaded;
    EXPECT_NE(read(c.bytes, loaded, nullptr), eOk);
    RecordingAudit audit;
    std::string text;
    ASSERT_EQ(read(c.bytes, loaded, &audit, &text), eOk) << text << audit.all();
    for (const std::string& line : c.reports)
      EXPECT_TRUE(audit.reported(line)) << line << "\n" << audit.all();
    for (const std::string& line : c.infos)
      EXPECT_TRUE(audit.told(line)) << line << "\n" << audit.all();
    EXPECT_TRUE(audit.told("Recover .dwg file.")) << audit.all();
    EXPECT_FALSE(audit.told("Total errors found during recover: 0.")) << audit.all();
    const int kept = expectKeptObjects(loaded.get(), before, c.touched);
    EXPECT_GT(kept, 0);
    if (c.touched.empty()) EXPECT_EQ(kept, int(before.size()));
    const std::string dxf = save(loaded.get(), KvDb::kDwgAC1032, 1);
    ASSERT_FALSE(dxf.empty()) << audit.all();
    probe.add(c.name, dxf);
  }
  if (!probe.check()) GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
}

TEST_F(KvDwgR21Recover, IntactFilesRecoverWithoutFindings) {
  makeDrawing();
  const std::map<uint64_t, ObjectState> before = stateBefore();
  const std::string own = save(database.get(), KvDb::kDwgAC1021);
  ASSERT_FALSE(own.empty());
  for (const std::string& file : {own, layOut(own).bytes}) {
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(read(file, loaded, &audit, &text), eOk) << text;
    EXPECT_TRUE(audit.told("Total errors found during recover: 0.")) << audit.all();
    EXPECT_TRUE(audit.errors.empty()) << audit.all();
    EXPECT_EQ(expectKeptObjects(loaded.get(), before, {}), int(before.size()));
  }
}

// A container nothing can be recovered from ends with an error naming the file and what failed.
TEST_F(KvDwgR21Recover, UnrecoverableContainersGiveCleanErrorsNamingTheFile) {
  makeDrawing();
  const std::string own = save(database.get(), KvDb::kDwgAC1021);
  ASSERT_FALSE(own.empty());
  const Places places(own);
  const KvDwgR21FileHeader& h = places.container.header();
  std::string bothSectionMaps = own;
  for (const uint64_t id : {h.sectionMapId, h.sectionMapSecondId})
    bothSectionMaps =
        flipped(bothSectionMaps, places.fileOffsetOf(id), places.container.pageFileSize(id));
  std::string bothHeaders = flipped(own, KvDwgR21::kHeaderBlockOffset, KvDwgR21::kHeaderBlockSize);
  bothHeaders = flipped(bothHeaders, own.size() - KvDwgR21::kHeaderBlockSize,
                        KvDwgR21::kHeaderBlockSize);
  const struct {
    const char* name;
    std::string bytes;
    const char* finding;
  } cases[] = {
      {"both section maps", bothSectionMaps, "File section \"Section map\" has invalid data"},
      {"both header blocks", bothHeaders, "File header has errors"},
      {"no pages", own.substr(0, KvDwgR21::kFirstPageOffset - 1), "File too short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    EXPECT_EQ(read(c.bytes, loaded, &audit, &text), eRecoveryFailed) << audit.all();
    EXPECT_NE(text.find("2007 plan.dwg"), std::string::npos) << text;
    EXPECT_NE(text.find(c.finding), std::string::npos) << text;
    EXPECT_TRUE(audit.told("Recovery failed.")) << audit.all();
  }
}

// The converter recovers a damaged 2007 drawing on its own: the conversion succeeds, says what
// stopped the plain read, and the DXF it writes passes the independent reader's audit.
TEST_F(KvDwgR21Recover, TheConverterConvertsADamagedDrawing) {
  makeDrawing();
  const std::string own = save(database.get(), KvDb::kDwgAC1021);
  ASSERT_FALSE(own.empty());
  const Places places(own);
  const uint64_t id = places.section(kHandles).pages().front().pageId;
  kvdwgrecovertest::expectTheConverterRecovers(flipped(own, places.fileOffsetOf(id) + 8, 200));
}

// Real 2007 drawings recover; those the plain read takes come back with every object of the
// file it gives (and its audit keeps), of the same class. The copy the recovery takes of a
// damaged first page map is the same map: so is what it reads.
TEST_F(KvDwgR21Recover, CorpusDrawingsRecoverWithEveryObjectThePlainReadGives) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const std::vector<std::string> names =
      corpusDrawings(folder, [](const std::string& name) { return name.rfind("AC1021_", 0) == 0; });
  ASSERT_FALSE(names.empty());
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
    const Places places(file);
    const KvDwgR21FileHeader& h = places.container.header();
    // The objects the file holds: a read also makes objects of its own (standard styles), whose
    // handles depend on what it made before.
    std::set<uint64_t> inFile;
    {
      KvDwgR21FileSection& map = places.section(kHandles);
      map.moveTo(0, KvStreamBuf::kBegin);
      for (const KvDwgMapEntry& e : kvdbReadObjectMap(map, map.size(), false))
        inFile.insert(e.handle);
    }
    const std::string damagedMap = flipped(file, KvDwgR21::kFirstPageOffset + h.pageMapOffset,
                                           places.container.pageFileSize(h.pageMapId));
    for (const std::string* copy : {&file, &damagedMap}) {
      RecordingAudit audit;
      KvSmartPtr<KvDbDatabase> loaded;
      std::string text;
      ASSERT_EQ(read(*copy, loaded, &audit, &text), eOk) << text;
      const std::map<uint64_t, std::string> objects = kvdwgrecovertest::openObjects(loaded.get());
      size_t kept = 0, expected = 0;
      if (plainReads) {
        for (const auto& [handle, className] : kvdwgrecovertest::openObjects(plain.get())) {
          if (!inFile.count(handle)) continue;
          const auto found = objects.find(handle);
          // The cell style maps that a save for an older file hangs below its table styles are
          // put back into the styles by the plain read, which knows the file's list of such
          // objects before it loads any and gives their handles again; the recovery loads the
          // objects before that list is read and keeps them as objects of their own.
          if (className == kCellStyleMap ||
              (found != objects.end() && found->second == kCellStyleMap))
            continue;
          ++expected;
          if (found != objects.end() && found->second == className) ++kept;
        }
        EXPECT_EQ(kept, expected) << audit.all().substr(0, 3000);
        // What each read makes of its own comes back too, though the recovery, which audits
        // before it makes the standard styles, gives it other handles.
        const std::multiset<std::string> made = kvdwgrecovertest::madeObjects(plain.get(), inFile);
        const std::multiset<std::string> remade =
            kvdwgrecovertest::madeObjects(loaded.get(), inFile);
        std::vector<std::string> missing;
        std::set_difference(made.begin(), made.end(), remade.begin(), remade.end(),
                            std::back_inserter(missing));
        EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
      }
      std::cout << "[ corpus   ] " << name << (copy == &file ? "" : " with its page map damaged")
                << ": recovers " << objects.size() << " objects, " << audit.errors.size()
                << " findings"
                << (plainReads ? ", every one of the plain read's " + std::to_string(expected) +
                                     (kept == expected ? "" : " NOT")
                               : ", the plain read fails")
                << "\n";
    }
  }
}

}  // namespace kvdwgr21recovertest

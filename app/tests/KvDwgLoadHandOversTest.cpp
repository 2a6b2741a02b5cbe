// What a read of a DWG file of Release 13 and later hands to others: the host's progress meter,
// with what each phase of the read shows, its limit and its steps, and the application's
// event reactors, which hear of the opened file; and what it takes from the host: whether CRCs
// are checked.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbLine.h"
#include "KvMemoryStream.h"
#include "KvRxEvent.h"
#include "KvTestHostAppServices.h"

namespace kvdwgloadhandoverstest {

namespace {

using KvDb::DwgVersion;

// One start of the meter: what it showed, the limit it was given last and the steps taken
// until the next start or stop.
struct Phase {
  std::string shown;
  int32_t limit = 0;
  int32_t steps = 0;
  bool stopped = false;
};

class MeterHost : public KvTestHostAppServices, public KvDbHostAppProgressMeter {
 public:
  KvDbHostAppProgressMeter* progressMeter() override { return this; }
  void releaseProgressMeter(KvDbHostAppProgressMeter*) override { ++released; }
  void start(const KvString& text) override { phases.push_back({text.toAnsi(), 0, 0, false}); }
  void stop() override {
    if (!phases.empty()) phases.back().stopped = true;
  }
  void setLimit(int32_t max) override {
    if (!phases.empty()) phases.back().limit = max;
  }
  void meterProgress() override {
    if (!phases.empty()) ++phases.back().steps;
  }
  std::vector<Phase> phases;
  int released = 0;
};

class DwgLoadHandOvers : public KvDbDrawingEngineTest<MeterHost> {
 protected:
  // The drawing with the lines, saved as the version; the meter's record starts after the save.
  KvSmartPtr<KvMemoryStream> savedWithLines(DwgVersion version, int lines) {
    {
      const KvSmartPtr<KvDbBlockTableRecord> space =
          openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
      for (int i = 0; i < lines; ++i) {
        const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
        line->putStartPoint(KvGePoint3d(0, 0, 0));
        line->putEndPoint(KvGePoint3d(i + 1, 1, 0));
        space->addEntity(line.get());
      }
    }
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeDwg, version);
    host.phases.clear();
    host.released = 0;
    return file;
  }
  const Phase* phase(const std::string& shown) const {
    for (const Phase& p : host.phases)
      if (p.shown == shown) return &p;
    return nullptr;
  }
};

// Hears of every opened file: the database, its name, and how many files it heard of.
class OpenedFiles : public KvRxEventReactor {
 public:
  void onDrawingFileOpened(KvDbDatabase* database, const KvString& fileName) override {
    opened.push_back({database, std::string(fileName.toAnsi())});
  }
  std::vector<std::pair<KvDbDatabase*, std::string>> opened;
};

class NamedStream : public KvMemoryStreamImpl<KvMemoryStream> {
 public:
  KvString sourceName() const override { return KvString(u"plan.dwg"); }
};

}  // namespace

// A full read shows the object map's pages (and, for Release 13 and 14, the arrowheads' blocks
// looked up after the header), then the header round trip, then the object pass,
// whose steps count the records read; the meter goes back to the host once. A partial read
// reads no objects and takes no steps for them.
TEST_F(DwgLoadHandOvers, AReadShowsTheMapTheRoundTripAndTheObjectsOnTheMeter) {
  const struct {
    DwgVersion version;
    bool partial;
    bool mapShown;  // the Release 13 to 2000 container's object map
  } cases[] = {
      {KvDb::kDwgAC1015, false, true},  {KvDb::kDwgAC1014, false, true},
      {KvDb::kDwgAC1012, false, true},
      {KvDb::kDwgAC1015, true, true},   {KvDb::kDwgAC1018, false, false},
      {KvDb::kDwgAC1032, false, false}, {KvDb::kDwgAC1032, true, false},
  };
  // Each map entry takes at least two bytes: the entries of these lines fill more than a page.
  constexpr int kLines = 1200;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << int(c.version) << ", partial " << c.partial);
    database = newDatabase();
    database->createDefaultObjects(0);
    const KvSmartPtr<KvMemoryStream> file = savedWithLines(c.version, kLines);
    ASSERT_TRUE(file);
    const KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    ASSERT_NO_THROW(loaded->loadFromStream(file.get(), c.partial, nullptr, KvString(), false));

    std::vector<std::string> shown;
    for (const Phase& p : host.phases)
      shown.push_back(p.shown);
    std::vector<std::string> expected;
    if (c.mapShown) expected.push_back("Loading Handles...");
    // Release 13 and 14 name their arrowheads' blocks, which the loader finds after the header.
    if (c.version <= KvDb::kDwgAC1014) expected.push_back("Pre-Loading R14 .dwg file...");
    expected.push_back("Resolving header round trip...");
    if (!c.partial) expected.push_back("Loading .dwg file...");
    EXPECT_EQ(shown, expected);
    // The round trip runs on into the object pass; the map's phase and the last one stop.
    EXPECT_EQ(host.released, 1);
    ASSERT_FALSE(host.phases.empty());
    EXPECT_TRUE(host.phases.back().stopped);

    if (const Phase* map = phase("Loading Handles...")) {
      // The limit is the map's size in pages of 2032 entry bytes, plus one; each 2032 bytes of
      // entries read are a step.
      EXPECT_TRUE(map->stopped);
      EXPECT_GE(map->limit, 2);
      EXPECT_GE(map->steps, 1);
      EXPECT_LT(map->steps, map->limit);
    }
    const Phase* roundTrip = phase("Resolving header round trip...");
    ASSERT_NE(roundTrip, nullptr);
    EXPECT_GT(roundTrip->limit, kLines) << "the limit is the drawing's object count";
    if (c.partial) {
      EXPECT_EQ(roundTrip->steps, 0);
      continue;
    }
    const Phase* objects = phase("Loading .dwg file...");
    ASSERT_NE(objects, nullptr);
    EXPECT_GT(objects->limit, kLines);
    // Every line is a record read, and so are the tables, records and dictionaries: a step for
    // each, and never more steps than objects.
    EXPECT_GT(objects->steps, kLines);
    EXPECT_LE(objects->steps, objects->limit);
  }
}

}  // namespace kvdwgloadhandoverstest

namespace kvdwgloadhandoverstest {

// The reactors hear of each DWG file of Release 13 and later that a read opens, once, with the
// database and the file's name, whether the read is full or partial; DXF and Release 12 files are
// read by other loaders, which tell nothing of the kind.
TEST_F(DwgLoadHandOvers, TheApplicationHearsOfEachOpenedDwgFile) {
  const struct {
    int32_t fileType;
    DwgVersion version;
    bool partial;
    bool told;
  } cases[] = {
      {kFileTypeDwg, KvDb::kDwgAC1015, false, true},  {kFileTypeDwg, KvDb::kDwgAC1012, false, true},
      {kFileTypeDwg, KvDb::kDwgAC1018, false, true},  {kFileTypeDwg, KvDb::kDwgAC1021, false, true},
      {kFileTypeDwg, KvDb::kDwgAC1032, true, true},   {kFileTypeDwg, KvDb::kDwgAC1009, false, false},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1032, false, false},
  };
  const KvSmartPtr<OpenedFiles> reactor(new KvRxObjectImpl<OpenedFiles>(), kvAdopt);
  kvrxEventService()->addReactor(reactor.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.fileType << ", version " << int(c.version)
                                    << ", partial " << c.partial);
    const KvSmartPtr<KvMemoryStream> saved = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(saved);
    const std::string bytes = contentsOf(saved.get());
    const KvSmartPtr<NamedStream> file(new KvRxObjectImpl<NamedStream>(), kvAdopt);
    file->writeBytes(bytes.data(), uint32_t(bytes.size()));
    file->moveTo(0, KvStreamBuf::kBegin);
    reactor->opened.clear();
    const KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    ASSERT_NO_THROW(loaded->loadFromStream(file.get(), c.partial, nullptr, KvString(), false));
    if (!c.told) {
      EXPECT_TRUE(reactor->opened.empty());
      continue;
    }
    ASSERT_EQ(reactor->opened.size(), 1u);
    EXPECT_EQ(reactor->opened[0].first, loaded.get());
    EXPECT_EQ(reactor->opened[0].second, "plan.dwg");
  }
  kvrxEventService()->removeReactor(reactor.get());
}

}  // namespace kvdwgloadhandoverstest

namespace kvdwgloadhandoverstest {

// A Release 13 to 2000 file whose file header or header-variables CRC is damaged fails to load
// while the host checks CRCs, and loads whole when the host turns the checks off.
TEST_F(DwgLoadHandOvers, TheHostsCrcSettingDecidesWhetherDamagedChecksumsFail) {
  const struct {
    DwgVersion version;
    bool headerVariables;  // else the file header's CRC
  } cases[] = {
      {KvDb::kDwgAC1015, false},
      {KvDb::kDwgAC1015, true},
      {KvDb::kDwgAC1014, true},
  };
  constexpr int kLines = 5;
  const KvSmartPtr<KvMemoryStream> saved15 = savedWithLines(KvDb::kDwgAC1015, kLines);
  database = newDatabase();
  database->createDefaultObjects(0);
  const KvSmartPtr<KvMemoryStream> saved14 = savedWithLines(KvDb::kDwgAC1014, kLines);
  ASSERT_TRUE(saved15 && saved14);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << int(c.version) << ", header variables "
                                    << c.headerVariables);
    std::string bytes = contentsOf(c.version == KvDb::kDwgAC1015 ? saved15.get() : saved14.get());
    const auto le32 = [&bytes](size_t at) {
      return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
             uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    // The locator records start at 25, nine bytes each; the file header's CRC follows them.
    // Record 0 locates the header variables: sentinel, length, data, CRC.
    const uint32_t records = le32(21);
    size_t damaged = 25 + 9 * size_t(records);
    if (c.headerVariables) {
      ASSERT_EQ(bytes[25], 0) << "the first record is the header variables'";
      const size_t section = le32(26);
      damaged = section + 16 + 4 + le32(section + 16);
    }
    ASSERT_LT(damaged + 1, bytes.size());
    bytes[damaged] = char(bytes[damaged] ^ 0x5A);
    for (const bool checks : {true, false}) {
      SCOPED_TRACE(checks ? "checked" : "not checked");
      host.setChecksSectionCrc(checks);
      const KvSmartPtr<KvMemoryStream> file = KvMemoryStream::createNew(4096);
      file->writeBytes(bytes.data(), uint32_t(bytes.size()));
      file->moveTo(0, KvStreamBuf::kBegin);
      const KvSmartPtr<KvDbDatabase> loaded = newDatabase();
      KvResult result = eOk;
      try {
        loaded->loadFromStream(file.get(), false, nullptr, KvString(), false);
      } catch (const KvError& e) {
        result = e.resultCode();
      }
      if (checks) {
        EXPECT_EQ(result, eDwgCRCError);
        continue;
      }
      ASSERT_EQ(result, eOk);
      EXPECT_EQ(modelSpaceEntitiesOf<KvDbLine>(loaded.get()).size(), size_t(kLines));
    }
  }
  host.setChecksSectionCrc(true);
}

}  // namespace kvdwgloadhandoverstest

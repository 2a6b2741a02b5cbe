// The header round trip's driver around loads and saves, its before-save and after-load halves,
// and the conversion meter that shows their progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntitiesModule.h"
#include "KvDbFileType.h"
#include "KvDbFilerController.h"
#include "KvDbHeaderConversion.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHeaderRoundTripXrecord.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbIOModuleSeam.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvDbVariableDictionary.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbheaderconversiontest {

namespace {

// Stands in for the entities module, which new drawings ask for a multileader style.
class QuietEntitiesModule : public KvDbEntitiesModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void auditDatabase(KvDbDatabase*, KvDbAuditInfo*) override {}
  std::unique_ptr<KvAuditInfo> newAuditInfo() override { return nullptr; }
  void ensureCurrentMLeaderStyle(KvDbDatabase*, KvDbAuditInfo*) override {}
};

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {kvdbEntitiesModuleName, KvRxStaticModule<QuietEntitiesModule>::entry},
    {nullptr, nullptr},
};

// Counts what the conversion meter asks of the host's meter.
class CountingMeter : public KvDbHostAppProgressMeter {
 public:
  void start(const KvString& text) override {
    ++starts;
    shownText = text.toAnsi();
  }
  void stop() override { ++stops; }
  void meterProgress() override { ++steps; }
  void setLimit(int32_t max) override { limit = max; }
  int32_t starts = 0;
  int32_t stops = 0;
  int32_t steps = 0;
  int32_t limit = 0;
  std::string shownText;
};

class MeterHost : public KvTestHostAppServices {
 public:
  KvDbHostAppProgressMeter* progressMeter() override { return giveMeter ? &meter : nullptr; }
  void releaseProgressMeter(KvDbHostAppProgressMeter* given) override {
    if (given == &meter) ++released;
  }
  void reportWarningText(const KvString& text) override { warnings.push_back(text.toAnsi()); }
  CountingMeter meter;
  bool giveMeter = true;
  int32_t released = 0;
  std::vector<std::string> warnings;
};

class Thing : public KvDbObject {
 public:
  Thing() : KvDbObject(new KvDbObjectImpl()) {}
};

// Stands in for the placeholder of the objects module, which new drawings make their default
// plot style of.
class PlaceHolder : public KvDbObject {
 public:
  PlaceHolder() : KvDbObject(new KvDbObjectImpl()) {}
  KvRxClass* dynamicClass() const override {
    return kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder);
  }
  static KvRxObjectPtr make() { return KvRxObjectPtr(new PlaceHolder(), kvAdopt); }
};

class HeaderConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    kvdbRegisterBuiltinClass(KvDbBuiltinType::kPlaceHolder, &PlaceHolder::make,
                             KvDbObject::staticClass());
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    impl()->hostServices_ = &host;
  }
  void TearDown() override {
    database = nullptr;
    kvdbUnregisterBuiltinClass(KvDbBuiltinType::kPlaceHolder);
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvDbDatabaseImpl* impl() const { return database->databaseImpl(); }
  void makeDrawing() {
    database->createDefaultObjects(0);
    host.meter = CountingMeter();
  }
  KvSmartPtr<KvDbDictionary> named(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow(mode).get());
  }
  // The entry under the key, made as an empty dictionary when the drawing has none.
  KvDbObjectId ensureEntry(const KvChar* key) {
    const KvDbObjectId existing = named()->idFor(KvString(key));
    if (!existing.isNull()) return existing;
    return named(KvDb::openForWriting)
        ->store(KvString(key), KvDbDictionary::createInstance().get());
  }
  void addThings(int n) {
    for (int i = 0; i < n; ++i)
      database->addObject(KvSmartPtr<KvDbObject>(new Thing(), kvAdopt).get());
  }
  KvDbConversionMeter& startedMeter() {
    meter.attach(database.get());
    meter.start(KvString());
    return meter;
  }
  // Objects made outside a Release 12 load count as converted; these stand for objects a loader
  // just read from an older file.
  std::vector<KvDbObjectId> markedAsRead() const {
    const std::vector<KvDbObjectId> ids = {database->blockTableId(),
                                           database->layerTableId(),
                                           database->textStyleTableId(),
                                           database->linetypeTableId(),
                                           database->viewTableId(),
                                           database->ucsTableId(),
                                           database->viewportTableId(),
                                           database->regAppTableId(),
                                           database->namedObjectsDictionaryId(),
                                           database->modelSpaceBlockId()};
    for (const KvDbObjectId id : ids)
      id.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
    return ids;
  }
  // The drawing's classes, leaving out the variables' own class, which the variables written
  // into the variable dictionary bring along whatever the driver adds.
  std::vector<std::string> listedClasses() const {
    std::vector<std::string> names;
    for (KvRxClass* c : database->drawingClasses())
      if (c && c->className() != KvString(u"AcDbDictionaryVar"))
        names.push_back(c->className().toAnsi());
    return names;
  }

  KvFakeSystemServices services;
  MeterHost host;
  KvSmartPtr<KvDbDatabase> database;
  KvDbConversionMeter meter;
};

// --- the conversion meter -----------------------------------------------------------------------

TEST_F(HeaderConversion, MeterSharesTheBarBetweenPhases) {
  const struct {
    int objects;
    int steps;
    int32_t shown;
  } cases[] = {
      // 10 objects: the first phase shows 66; phases of one object then show 22 and 7.
      {10, 9, 59},
      {10, 10, 66},
      {10, 11, 88},
      {10, 12, 95},
      {10, 13, 98},
      // Phases of 3, 1 and then 0 steps: the bar stops one step short of full.
      {10, 14, 99},
      {10, 1000, 99},
      // 200 objects: each step is a third of a bar step.
      {200, 1, 0},
      {200, 3, 0},
      {200, 4, 1},
      {200, 100, 33},
      // An empty drawing has nothing to show in its first phase.
      {0, 1, 0},
      {0, 2, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.objects << " objects, " << c.steps << " steps");
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    impl()->hostServices_ = &host;
    addThings(c.objects - database->handleTreeCount());
    ASSERT_EQ(database->handleTreeCount(), c.objects);
    host.meter = CountingMeter();
    KvDbConversionMeter fresh;
    fresh.attach(database.get());
    fresh.start(KvString());
    for (int i = 0; i < c.steps; ++i)
      fresh.meterProgress();
    EXPECT_EQ(host.meter.steps, c.shown);
    EXPECT_EQ(host.meter.limit, 100);
  }
}

// After every single step the bar shows the rounded-down share of the phase's steps that the
// objects counted so far in the phase make up, in phases of 66 steps, then 66% of those left.
TEST_F(HeaderConversion, MeterShowsEachBarStepAtTheObjectWhoseShareReachesIt) {
  const struct {
    int objects;
    int growEvery;  // objects added every this many steps (0: none)
  } cases[] = {{1, 0},    {2, 0},   {3, 0},   {7, 0},    {66, 0},  {67, 0},
               {99, 0},   {100, 0}, {101, 0}, {150, 0},  {199, 0}, {997, 0},
               {4097, 0}, {10, 3},  {50, 7},  {333, 11}, {1000, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.objects << " objects, growing every " << c.growEvery);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    impl()->hostServices_ = &host;
    addThings(c.objects - database->handleTreeCount());
    host.meter = CountingMeter();
    KvDbConversionMeter fresh;
    fresh.attach(database.get());
    fresh.start(KvString());
    int32_t share = 66, remaining = 34, phaseStart = 0, shownInPhase = 0, shownBefore = 0;
    int32_t phaseEnd = database->handleTreeCount();
    for (int32_t counted = 1; counted <= 3 * c.objects + 400; ++counted) {
      if (c.growEvery > 0 && counted % c.growEvery == 0) addThings(1);
      fresh.meterProgress();
      if (phaseEnd != phaseStart) {
        const int32_t due =
            int32_t(int64_t(counted - phaseStart) * share / (int64_t(phaseEnd) - phaseStart));
        shownInPhase = std::max(shownInPhase, due);
      }
      ASSERT_EQ(host.meter.steps, shownBefore + shownInPhase) << "after step " << counted;
      if (counted >= phaseEnd) {
        share = int32_t(double(remaining) * 0.66);
        remaining -= share;
        phaseStart = counted;
        phaseEnd = std::max(database->handleTreeCount(), counted + 1);
        shownBefore += shownInPhase;
        shownInPhase = 0;
      }
    }
  }
}

TEST_F(HeaderConversion, MeterStartsTheHostMeterWithItsTextAndGivesItBack) {
  KvDbConversionMeter& m = startedMeter();
  EXPECT_TRUE(m.isRunning());
  EXPECT_EQ(host.meter.starts, 1);
  EXPECT_EQ(host.meter.shownText, "Database conversion : ");
  m.setLimit(5);
  EXPECT_EQ(host.meter.limit, 100);
  m.stop();
  EXPECT_FALSE(m.isRunning());
  EXPECT_EQ(host.meter.stops, 1);
  EXPECT_EQ(host.released, 1);
  // Stopped again, there is no host meter left to give back.
  m.stop();
  EXPECT_EQ(host.released, 1);
}

TEST_F(HeaderConversion, MeterWithoutHostMeterStillRuns) {
  host.giveMeter = false;
  addThings(3);
  KvDbConversionMeter& m = startedMeter();
  EXPECT_TRUE(m.isRunning());
  EXPECT_FALSE(m.hasHostMeter());
  for (int i = 0; i < 5; ++i)
    m.meterProgress();
  m.stop();
  EXPECT_FALSE(m.isRunning());
  EXPECT_EQ(host.meter.starts + host.meter.steps + host.meter.stops, 0);
  // Ending a meter that never started only clears the running flag.
  KvDbConversionMeter idle;
  idle.stop();
  EXPECT_FALSE(idle.isRunning());
}

TEST_F(HeaderConversion, ObjectsMadeDuringAPhaseLengthenTheNextOne) {
  addThings(4);
  KvDbConversionMeter& m = startedMeter();
  m.meterProgress();
  addThings(4);  // 8 objects now; the first phase still ends at 4
  for (int i = 0; i < 3; ++i)
    m.meterProgress();
  EXPECT_EQ(host.meter.steps, 66);
  // The second phase (22 steps) spreads over the 4 objects made meanwhile.
  m.meterProgress();
  m.meterProgress();
  EXPECT_EQ(host.meter.steps, 66 + 11);
}

TEST_F(HeaderConversion, MeterNeverShowsTheLastStepWhileObjectsKeepComing) {
  addThings(10);
  KvDbConversionMeter& m = startedMeter();
  for (int i = 0; i < 500; ++i) {
    if (i % 3 == 0) addThings(2);
    m.meterProgress();
    ASSERT_LE(host.meter.steps, 99) << "after step " << i + 1;
  }
  EXPECT_EQ(host.meter.steps, 99);
}

// --- erasing by id ------------------------------------------------------------------------------

TEST_F(HeaderConversion, EraseObjectByIdLeavesWhatDoesNotOpen) {
  const KvDbObjectId live = database->addObject(KvSmartPtr<KvDbObject>(new Thing(), kvAdopt).get());
  kvdbEraseObjectById(KvDbObjectId());
  kvdbEraseObjectById(live);
  EXPECT_TRUE(live.objectErased());
  // An erased object does not open for write: a second erasure changes nothing.
  kvdbEraseObjectById(live);
  EXPECT_TRUE(live.objectErased());
}

// --- the driver
// -----------------------------------------------------------------------------------

TEST_F(HeaderConversion, SavesMarkTheTargetWithItsMaintenanceRelease) {
  makeDrawing();
  const struct {
    KvDb::DwgVersion version;
    int32_t maintenance;
  } cases[] = {
      {KvDb::kDwgAC1009, 0}, {KvDb::kDwgAC1012, 0},   {KvDb::kDwgAC1014, 9},
      {KvDb::kDwgAC1015, 6}, {KvDb::kDwgAC1018, 0},   {KvDb::kDwgAC1021, 25},
      {KvDb::kDwgAC1024, 6}, {KvDb::kDwgAC1027, 105}, {KvDb::kDwgAC1032, 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    kvdbConvertHeaderForVersion(database.get(), c.version, 1, false);
    int32_t maintenance = -1;
    EXPECT_EQ(database->fileVersion(&maintenance), c.version);
    EXPECT_EQ(maintenance, c.maintenance);
  }
  // Every run started and ended the host's meter.
  EXPECT_EQ(host.meter.starts, 9);
  EXPECT_EQ(host.meter.stops, 9);
  EXPECT_EQ(host.released, 9);
}

TEST_F(HeaderConversion, SavesListTheClassesOlderVersionsNeed) {
  const struct {
    KvDb::DwgVersion version;
    bool roundTrip;
    bool vba;
    std::vector<uint16_t> types;
  } cases[] = {
      {KvDb::kDwgAC1014, false, false, {79, 77, 78}},
      {KvDb::kDwgAC1014, true, false, {79, 77, 78, 80, 82}},
      {KvDb::kDwgAC1012, false, false, {79}},
      {KvDb::kDwgAC1012, true, false, {79, 77, 78, 80, 82}},
      {KvDb::kDwgAC1015, false, false, {80, 82}},
      {KvDb::kDwgAC1018, true, false, {}},
      {KvDb::kDwgAC1018, true, true, {81}},
      {KvDb::kDwgAC1032, false, true, {81}},
      {KvDb::kDwgAC1009, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.version) << (c.roundTrip ? " on" : " off") << (c.vba ? " vba" : ""));
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    impl()->hostServices_ = &host;
    makeDrawing();
    host.assignSAVEROUNDTRIP(c.roundTrip);
    if (c.vba) ensureEntry(u"ACAD_VBA");
    const std::vector<std::string> before = listedClasses();
    kvdbConvertHeaderForVersion(database.get(), c.version, 1, false);
    std::vector<std::string> expected = before;
    for (uint16_t type : c.types) {
      KvRxClass* cls = kvdbBuiltinClass(type);
      // Classes of modules this library does not load cannot be listed.
      if (!cls) continue;
      const std::string name = cls->className().toAnsi();
      if (std::find(expected.begin(), expected.end(), name) == expected.end())
        expected.push_back(name);
    }
    EXPECT_EQ(listedClasses(), expected);
  }
  host.assignSAVEROUNDTRIP(true);
}

// The header round trip goes into Release 13 and 14 saves as DWG, and as ASCII DXF of the two
// versions after AC1012, while SAVEROUNDTRIP is on.
TEST_F(HeaderConversion, TheHeaderRoundTripIsWrittenForItsTargetsAndFileTypes) {
  const struct {
    KvDb::DwgVersion version;
    int32_t fileType;
    bool roundTrip;
    bool written;
  } cases[] = {
      {KvDb::kDwgAC1014, 0, true, true},   {KvDb::kDwgAC1014, 0, false, false},
      {KvDb::kDwgAC1014, 1, true, true},   {KvDb::kDwgAC1013, 1, true, true},
      {KvDb::kDwgAC1012, 1, true, false},  {KvDb::kDwgAC1012, 0, true, true},
      {KvDb::kDwgAC1014, 2, true, false},  {KvDb::kDwgAC1009, 0, true, false},
      {KvDb::kDwgAC1015, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.version) << " type " << c.fileType
                                    << (c.roundTrip ? " on" : " off"));
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    impl()->hostServices_ = &host;
    makeDrawing();
    host.assignSAVEROUNDTRIP(c.roundTrip);
    kvdbConvertHeaderForVersion(database.get(), c.version, c.fileType, false);
    const KvDbObjectId id = named()->idFor(KvString(kvdbHeaderRoundTripKey));
    const KvSmartPtr<KvDbDictionary> roundTrip =
        id.isNull() ? KvSmartPtr<KvDbDictionary>()
                    : KvDbDictionary::cast(id.openOrThrow(KvDb::openForReading).get());
    EXPECT_EQ(roundTrip && roundTrip->hasKey(KvString(u"TSTACKSIZE")), c.written);
  }
  host.assignSAVEROUNDTRIP(true);
}

TEST_F(HeaderConversion, AListedClassKeepsItsPlace) {
  makeDrawing();
  KvRxClass* xrecord = kvdbBuiltinClass(KvDbBuiltinType::kXrecord);
  ASSERT_NE(xrecord, nullptr);
  database->addDrawingClass(xrecord, false);
  database->addDrawingClass(KvDbDictionary::staticClass(), false);
  const std::vector<std::string> before = listedClasses();
  kvdbConvertHeaderForVersion(database.get(), KvDb::kDwgAC1014, 1, false);
  const std::vector<std::string> after = listedClasses();
  ASSERT_GE(after.size(), before.size());
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + before.size()), before);
}

TEST_F(HeaderConversion, SavesEraseWhatTheTargetCannotHoldWithoutRoundTrip) {
  const KvChar* keys[] = {u"ACAD_VISUALSTYLE",  u"ACAD_COLOR",        u"ACAD_MATERIAL",
                          u"ACAD_TABLESTYLE",   u"ACAD_MLEADERSTYLE", u"ACAD_LAYOUT",
                          u"ACAD_PLOTSETTINGS", u"ACAD_PLOTSTYLENAME"};
  const struct {
    KvDb::DwgVersion version;
    int32_t fileType;
    bool roundTrip;
    std::string erased;  // one letter per key above: x erased
  } cases[] = {
      {KvDb::kDwgAC1032, 1, false, "........"}, {KvDb::kDwgAC1021, 1, false, "........"},
      {KvDb::kDwgAC1018, 1, false, "x......."}, {KvDb::kDwgAC1015, 1, false, "xxxxx..."},
      {KvDb::kDwgAC1015, 1, true, "........"},  {KvDb::kDwgAC1014, 0, false, "xxxxxxxx"},
      {KvDb::kDwgAC1014, 1, true, "...x...x"},  {KvDb::kDwgAC1012, 0, true, "........"},
      {KvDb::kDwgAC1009, 1, false, "xxxxx..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.version) << " type " << c.fileType << (c.roundTrip ? " on" : " off"));
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    impl()->hostServices_ = &host;
    makeDrawing();
    host.assignSAVEROUNDTRIP(c.roundTrip);
    std::vector<KvDbObjectId> ids;
    for (const KvChar* key : keys)
      ids.push_back(ensureEntry(key));
    kvdbConvertHeaderForVersion(database.get(), c.version, c.fileType, false);
    std::string erased;
    for (const KvDbObjectId id : ids)
      erased += id.objectErased() ? 'x' : '.';
    EXPECT_EQ(erased, c.erased);
  }
  host.assignSAVEROUNDTRIP(true);
}

// The entries a save writes itself, beside the variable dictionary's lists, and the round-trip
// xrecords of R13 and R14 saves.
TEST_F(HeaderConversion, SavesWriteTheEntriesAndRecordsTheTargetNeeds) {
  const struct {
    KvDb::DwgVersion version;
    int32_t fileType;
    bool roundTrip;
    int16_t xclipFrame;
    const char* msltscale;   // the entry's text; null: no entry
    const char* xclipEntry;  // the entry's text; null: no entry
    bool xrecords;
  } cases[] = {
      {KvDb::kDwgAC1018, 1, true, 2, "1", "2", false},
      {KvDb::kDwgAC1018, 1, true, 1, "1", nullptr, false},
      {KvDb::kDwgAC1018, 1, false, 2, nullptr, nullptr, false},
      {KvDb::kDwgAC1021, 1, true, 2, nullptr, "2", false},
      {KvDb::kDwgAC1021, 1, false, 2, nullptr, nullptr, false},
      {KvDb::kDwgAC1024, 1, true, 2, nullptr, nullptr, false},
      // The full list of older targets holds XCLIPFRAME whenever it is not its default 2.
      {KvDb::kDwgAC1014, 1, true, 1, "1", "1", true},
      {KvDb::kDwgAC1014, 1, false, 1, nullptr, nullptr, false},
      {KvDb::kDwgAC1012, 1, true, 1, "1", "1", false},
      {KvDb::kDwgAC1012, 0, true, 1, "1", "1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.version) << " type " << c.fileType
                                    << (c.roundTrip ? " on" : " off") << " frame " << c.xclipFrame);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    impl()->hostServices_ = &host;
    makeDrawing();
    host.assignSAVEROUNDTRIP(c.roundTrip);
    impl()->header_.vars.MSLTSCALE = 1;
    impl()->header_.vars.XCLIPFRAME = c.xclipFrame;
    kvdbConvertHeaderForVersion(database.get(), c.version, c.fileType, false);
    KvSmartPtr<KvDbDictionary> variables;
    const auto text = [&](const KvChar* key) -> std::string {
      const KvSmartPtr<KvDbDictionaryVar> v =
          kvdbOpenVariableEntry(database.get(), variables, KvString(key), KvDb::openForReading);
      return v ? std::string(v->valueText().toAnsi()) : std::string("(none)");
    };
    variables = KvDbDictionary::cast(named()->openFor(KvString(u"AcDbVariableDictionary")).get());
    EXPECT_EQ(text(u"MSLTSCALE"), c.msltscale ? c.msltscale : "(none)");
    EXPECT_EQ(text(u"XCLIPFRAME"), c.xclipEntry ? c.xclipEntry : "(none)");
    EXPECT_EQ(named()->hasKey(KvString(u"ACDBHEADERROUNDTRIPXREC")), c.xrecords);
  }
  host.assignSAVEROUNDTRIP(true);
}

TEST_F(HeaderConversion, LongXrefNamesAreShortenedOnlyWhileTheTablesConvert) {
  makeDrawing();
  KvDbObjectId xref;
  {
    const KvSmartPtr<KvDbSymbolTable> blocks = KvSmartPtr<KvDbSymbolTable>::fromObject(
        database->blockTableId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"Plans"));
    xref = blocks->addRecord(block.get());
  }
  const auto addLayer = [&](const KvString& name) {
    const KvSmartPtr<KvDbSymbolTable> layers = KvSmartPtr<KvDbSymbolTable>::fromObject(
        database->layerTableId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(name);
    const KvDbObjectId id = layers->addRecord(layer.get());
    layer->recordImpl()->putFlagBits(KvDbRecordFlags::kXrefDependent);
    layer->recordImpl()->xrefBlockId_ = xref;
    return id;
  };
  // 31 characters pass, 32 do not.
  const KvDbObjectId fits = addLayer(KvString(u"Plans|") + KvString(u'a', 25));
  kvdbConvertHeaderForVersion(database.get(), KvDb::kDwgAC1014, 1, false);
  EXPECT_EQ(kvdbRecordNameOf(fits), KvString(u"PLANS|") + KvString(u'A', 25));
  EXPECT_FALSE(xref.stub()->hasFlag(KvDbRecordMarks::kLongXrefNames));

  const KvDbObjectId tooLong = addLayer(KvString(u"Plans|") + KvString(u'b', 26));
  // Each save converts an object once; the write entry clears the marks between saves.
  KvDbFilerController::clearFilingMarks(database.get());
  kvdbConvertHeaderForVersion(database.get(), KvDb::kDwgAC1014, 1, false);
  EXPECT_EQ(kvdbRecordNameOf(tooLong), KvString(u"PLAN|") + KvString(u'B', 26));
  EXPECT_EQ(kvdbRecordNameOf(xref), KvString(u"PLAN"));
  // The mark is gone once the save's conversion is over.
  EXPECT_FALSE(xref.stub()->hasFlag(KvDbRecordMarks::kLongXrefNames));
}

TEST_F(HeaderConversion, SavesRunTheSaveStepOfEveryTable) {
  makeDrawing();
  kvdbConvertHeaderForVersion(database.get(), KvDb::kDwgAC1015, 1, false);
  for (const KvDbObjectId id :
       {database->blockTableId(), database->layerTableId(), database->textStyleTableId(),
        database->linetypeTableId(), database->viewTableId(), database->ucsTableId(),
        database->viewportTableId(), database->regAppTableId(),
        database->namedObjectsDictionaryId()}) {
    SCOPED_TRACE(id.handle().value());
    EXPECT_TRUE(id.stub()->hasFlag(KvDbStubFlags::kConvertedForSave));
  }
}

TEST_F(HeaderConversion, Release12SavesLeaveTheNamedObjectsDictionaryAlone) {
  makeDrawing();
  kvdbConvertHeaderForVersion(database.get(), KvDb::kDwgAC1009, 1, false);
  EXPECT_TRUE(database->layerTableId().stub()->hasFlag(KvDbStubFlags::kConvertedForSave));
  EXPECT_FALSE(
      database->namedObjectsDictionaryId().stub()->hasFlag(KvDbStubFlags::kConvertedForSave));
}

TEST_F(HeaderConversion, AfterLoadTheHeaderTakesWhatOlderVersionsImply) {
  const struct {
    KvDb::DwgVersion fileVersion;
    bool decimalsFromLuprec;
    bool tmoveTwo;
  } cases[] = {
      {KvDb::kDwgAC1009, true, true},
      {KvDb::kDwgAC1014, false, true},
      {KvDb::kDwgAC1015, false, false},
      {KvDb::kDwgAC1032, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.fileVersion));
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    impl()->hostServices_ = &host;
    makeDrawing();
    impl()->header_.vars.LUPREC = 6;
    impl()->header_.dim.dimdec = 1;
    impl()->header_.dim.dimtdec = 3;
    impl()->header_.dim.dimtmove = 1;
    impl()->fileVersion_ = c.fileVersion;
    impl()->fileMaintenance_ = 0;
    const std::vector<KvDbObjectId> read = markedAsRead();
    kvdbConvertHeaderForVersion(database.get(), KvDb::kDwgAC1032, 1, true);
    EXPECT_EQ(impl()->header_.dim.dimdec, c.decimalsFromLuprec ? 6 : 1);
    EXPECT_EQ(impl()->header_.dim.dimtdec, c.decimalsFromLuprec ? 6 : 3);
    EXPECT_EQ(impl()->header_.dim.dimtmove, c.tmoveTwo ? 2 : 1);
    int32_t maintenance = 0;
    EXPECT_EQ(database->fileVersion(&maintenance), KvDb::kDwgAC1032);
    EXPECT_EQ(maintenance, 55);
    // Every table, its records and the named objects dictionary converted.
    for (const KvDbObjectId id : read)
      EXPECT_TRUE(id.stub()->hasFlag(KvDbStubFlags::kConvertedAfterLoad)) << id.handle().value();
  }
}

// The round-trip xrecords come back from files of R14 and older, the variable dictionary from
// files of 2000 and older; a later file keeps both where they are.
TEST_F(HeaderConversion, AfterLoadReadsTheRoundTripRecordsTheFileVersionCanHold) {
  const struct {
    KvDb::DwgVersion fileVersion;
    bool xrecords;
    bool variables;
  } cases[] = {
      {KvDb::kDwgAC1009, true, true},
      {KvDb::kDwgAC1014, true, true},
      {KvDb::kDwgAC1015, false, true},
      {KvDb::kDwgAC1018, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.fileVersion));
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    impl()->hostServices_ = &host;
    makeDrawing();
    database->assignHYPERLINKBASE(KvString(u"http://example.org/"));
    kvdbWriteHeaderRoundTripXrecord(database.get());
    database->assignHYPERLINKBASE(KvString());
    KvSmartPtr<KvDbDictionary> variables;
    kvdbDictionaryVarFor(database.get(), variables, KvString(u"LAYEREVAL"), true)
        ->setValueText(KvString(u"0"));
    impl()->fileVersion_ = c.fileVersion;
    impl()->fileMaintenance_ = 0;
    kvdbConvertHeaderForVersion(database.get(), KvDb::kDwgAC1032, 1, true);
    EXPECT_EQ(std::string(database->fetchHYPERLINKBASE().toAnsi()),
              c.xrecords ? "http://example.org/" : "");
    EXPECT_EQ(database->fetchLAYEREVAL(), c.variables ? 0 : 1);
  }
}

TEST_F(HeaderConversion, AfterLoadTextSizeIsTheCurrentStylesLastHeight) {
  for (const double height : {0.0, 3.5}) {
    SCOPED_TRACE(height);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    impl()->hostServices_ = &host;
    makeDrawing();
    const KvDbObjectId style = impl()->header_.vars.TEXTSTYLE;
    ASSERT_FALSE(style.isNull());
    // A file may carry a last height of 0, which the record's own setter refuses.
    const KvDbObjectPtr record = style.openOrThrow(KvDb::openForWriting);
    KvDbTextStyleTableRecordImpl::of(record.get())->priorSize_ = height;
    impl()->header_.vars.TEXTSIZE = 7.0;
    kvdbConvertHeaderForVersion(database.get(), KvDb::kDwgAC1032, 1, true);
    EXPECT_EQ(database->fetchTEXTSIZE(), height);
  }
}

// A damaged drawing's TEXTSTYLE may name an erased object or one of another kind: the header
// still converts, the size stays as read and the warning names the object.
TEST_F(HeaderConversion, AfterLoadATextStyleThatIsNoneLeavesTheSizeAndIsNamed) {
  for (const bool erased : {true, false}) {
    SCOPED_TRACE(erased ? "erased style" : "layer table");
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    impl()->hostServices_ = &host;
    makeDrawing();
    KvDbObjectId named = database->layerTableId();
    if (erased) {
      const KvSmartPtr<KvDbTextStyleTableRecord> gone = KvDbTextStyleTableRecord::createInstance();
      gone->putName(KvString(u"GONE"));
      named = KvSmartPtr<KvDbSymbolTable>::fromObject(
                  database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
                  ->addRecord(gone.get());
      ASSERT_EQ(gone->setErased(true), eOk);
    }
    impl()->header_.vars.TEXTSTYLE = named;
    impl()->header_.vars.TEXTSIZE = 7.0;
    host.warnings.clear();
    EXPECT_NO_THROW(kvdbConvertHeaderForVersion(database.get(), KvDb::kDwgAC1032, 1, true));
    EXPECT_EQ(impl()->header_.vars.TEXTSIZE, 7.0);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find("TEXTSTYLE"), std::string::npos) << host.warnings[0];
    EXPECT_NE(host.warnings[0].find(kvdbHandleInParentheses(named.handle()).toAnsi()),
              std::string::npos)
        << host.warnings[0];
  }
}

// A damaged drawing may hold an object of another kind under a variable's name: a read takes it
// as absent, a write (a save that stores the variable) puts a variable in its place and names
// what it replaced, which goes.
TEST_F(HeaderConversion, AVariableEntryOfAnotherKindReadsAsAbsentAndGivesWayToAWrite) {
  makeDrawing();
  const KvString key(kvdbVariableDictionaryKey);
  const KvDbObjectId variables = named(KvDb::openForWriting)
                                     ->store(key, KvDbDictionary::createInstance().get());
  const KvDbObjectId other =
      KvDbDictionary::cast(variables.openOrThrow(KvDb::openForWriting).get())
          ->store(KvString(u"XCLIPFRAME"), KvDbDictionary::createInstance().get());
  host.warnings.clear();
  {
    KvSmartPtr<KvDbDictionary> cache =
        KvDbDictionary::cast(variables.openOrThrow(KvDb::openForReading).get());
    EXPECT_EQ(kvdbOpenVariableEntry(database.get(), cache, KvString(u"XCLIPFRAME"),
                                    KvDb::openForReading)
                  .get(),
              nullptr);
  }
  EXPECT_TRUE(host.warnings.empty());
  KvSmartPtr<KvDbDictionary> cache;
  const KvSmartPtr<KvDbDictionaryVar> written = kvdbOpenVariableEntry(
      database.get(), cache, KvString(u"XCLIPFRAME"), KvDb::openForWriting);
  ASSERT_NE(written.get(), nullptr);
  EXPECT_EQ(cache->idFor(KvString(u"XCLIPFRAME")), written->id());
  EXPECT_TRUE(other.objectErased());
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("XCLIPFRAME"), std::string::npos) << host.warnings[0];
  EXPECT_NE(host.warnings[0].find(std::string("AcDbDictionary") +
                                  kvdbHandleInParentheses(other.handle()).toAnsi()),
            std::string::npos)
      << host.warnings[0];
}

TEST_F(HeaderConversion, AfterLoadWithTheLoaderStillAttachedTablesWait) {
  makeDrawing();
  class Holder : public KvDbFilerController {
   public:
    void loadObjectAt(int64_t) override {}
  };
  KvSmartPtr<Holder> holder(new KvRxObjectImpl<Holder>(), kvAdopt);
  const std::vector<KvDbObjectId> read = markedAsRead();
  database->setFilerController(holder.get());
  kvdbConvertHeaderForVersion(database.get(), KvDb::kDwgAC1032, 1, true);
  database->setFilerController(nullptr);
  for (const KvDbObjectId id : read)
    EXPECT_FALSE(id.stub()->hasFlag(KvDbStubFlags::kConvertedAfterLoad)) << id.handle().value();
  EXPECT_EQ(database->fileVersion(), KvDb::kDwgAC1032);
}

TEST_F(HeaderConversion, AFailedConversionGivesTheMeterBack) {
  // No named objects dictionary: the save's class check cannot open it.
  EXPECT_NE(errorRaisedBy(
                [&] { kvdbConvertHeaderForVersion(database.get(), KvDb::kDwgAC1015, 1, false); }),
            eOk);
  EXPECT_EQ(host.meter.starts, 1);
  EXPECT_EQ(host.meter.stops, 1);
  EXPECT_EQ(host.released, 1);
  EXPECT_EQ(errorRaisedBy([] { kvdbConvertHeaderForVersion(nullptr, 33, 0, true); }), eNoDatabase);
}

TEST_F(HeaderConversion, TheIOModuleConvertsThroughTheDriver) {
  makeDrawing();
  const auto convert = [&](int32_t version, int32_t fileType, bool afterLoad) {
    kvdbIOModuleSeam().convertHeader(database.get(), version, fileType, afterLoad);
  };
  convert(KvDb::kDwgAC1027, kFileTypeAsciiDxf, false);
  int32_t maintenance = 0;
  EXPECT_EQ(database->fileVersion(&maintenance), KvDb::kDwgAC1027);
  EXPECT_EQ(maintenance, 105);
  // After a load the header converts up from the version read.
  impl()->fileVersion_ = KvDb::kDwgAC1014;
  impl()->header_.dim.dimtmove = 0;
  convert(KvDb::kDwgAC1032, kFileTypeAsciiDxf, true);
  EXPECT_EQ(impl()->header_.dim.dimtmove, 2);
  EXPECT_EQ(database->fileVersion(), KvDb::kDwgAC1032);
  // An override that names no conversion of its own keeps the driver.
  {
    const KvDbIOModuleSeamOverride keeping(KvDbIOModuleSeam{nullptr, nullptr});
    convert(KvDb::kDwgAC1024, kFileTypeAsciiDxf, false);
    EXPECT_EQ(database->fileVersion(), KvDb::kDwgAC1024);
  }
}

}  // namespace

}  // namespace kvdbheaderconversiontest

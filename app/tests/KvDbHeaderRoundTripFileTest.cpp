// The round-trip records of a Release 14 save pass through a real file: the save's conversion
// writes them, the load's conversion reads them back into a new drawing, and the header values
// and the drawing properties come back as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbEntitiesModule.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvDbSymbolTables.h"
#include "KvDbUCSTableRecord.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace kvdbheaderroundtripfiletest {

namespace {

class WarningHost : public KvTestHostAppServices {
 public:
  void reportWarningCodeInGroup(const char*, KvResult code) override { warnings.push_back(code); }
  std::vector<KvResult> warnings;
};

using HeaderRoundTripFile = KvDbEngineTest<WarningHost>;

TEST_F(HeaderRoundTripFile, ValuesSurviveARelease14DxfFile) {
  KvSmartPtr<KvDbDatabase> from = newDatabase();
  from->createDefaultObjects(0);
  KvDbObjectId top;
  {
    const KvSmartPtr<KvDbUCSTableRecord> r = KvDbUCSTableRecord::createInstance();
    r->putName(u"Top");
    top = KvDbSymbolTable::cast(from->ucsTableId().openOrThrow(KvDb::openForWriting).get())
              ->addRecord(r.get());
  }
  from->assignTSTACKSIZE(90);
  from->assignHYPERLINKBASE(u"http://example.org/");
  from->assignCELWEIGHT(35);
  from->assignJOINSTYLE(2);
  from->assignINSUNITS(4);
  from->assignPSVPSCALE(0.25);
  from->assignUCSBASE(top);
  from->assignPUCSORGLEFT(KvGePoint3d(0.5, -2.25, 123456.75));
  from->databaseImpl()->header_.dim.dimscale = 2.5;
  from->databaseImpl()->header_.dim.dimclrd.setIndexColor(3);
  {
    const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(from.get());
    info->setTitle(u"Plan");
    info->setAuthor(u"A. Author");
    info->addCustomInfo(u"Client", u"Someone");
    kvdbPutSummaryInfo(info.get());
  }

  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  from->saveToStream(stream.get(), 1, KvDb::kDwgAC1014, false, 16);
  std::string file(size_t(stream->size()), '\0');
  stream->moveTo(0, KvStreamBuf::kBegin);
  stream->readBytes(file.data(), uint32_t(file.size()));
  ASSERT_NE(file.find("ACDBHEADERROUNDTRIPXREC"), std::string::npos);
  ASSERT_NE(file.find("DWGPROPS COOKIE"), std::string::npos);

  KvSmartPtr<KvDbDatabase> to = newDatabase();
  stream->moveTo(0, KvStreamBuf::kBegin);
  to->loadFromStream(stream.get(), false, nullptr, KvString(), false);

  EXPECT_TRUE(host.warnings.empty());
  EXPECT_EQ(to->fetchTSTACKSIZE(), 90);
  EXPECT_EQ(to->fetchHYPERLINKBASE(), KvString(u"http://example.org/"));
  EXPECT_EQ(to->fetchCELWEIGHT(), 35);
  EXPECT_EQ(to->fetchJOINSTYLE(), 2);
  EXPECT_EQ(to->fetchINSUNITS(), 4);
  EXPECT_EQ(to->fetchPSVPSCALE(), 0.25);
  EXPECT_EQ(to->fetchUCSBASE().handle(), top.handle());
  EXPECT_EQ(to->fetchPUCSORGLEFT(), KvGePoint3d(0.5, -2.25, 123456.75));
  EXPECT_EQ(to->databaseImpl()->header_.dim.dimscale, 2.5);
  EXPECT_EQ(to->databaseImpl()->header_.dim.dimclrd.indexValue(), 3);
  EXPECT_EQ(to->layoutDictionaryId(false).handle(), from->layoutDictionaryId(false).handle());

  const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(to.get());
  EXPECT_EQ(info->title(), KvString(u"Plan"));
  EXPECT_EQ(info->author(), KvString(u"A. Author"));
  KvString value;
  EXPECT_TRUE(info->customInfo(u"Client", value));
  EXPECT_EQ(value, KvString(u"Someone"));

  // The records are consumed.
  const KvDbDictionaryPtr named =
      KvDbDictionary::cast(to->namedObjectsDictionaryId().openOrThrow().get());
  EXPECT_FALSE(named->hasKey(u"DWGPROPS"));
  EXPECT_FALSE(named->hasKey(u"ACDBHEADERROUNDTRIPXREC"));
}

// What the host's meter is asked while a drawing is read, in order.
class MeterHost : public KvTestHostAppServices, public KvDbHostAppProgressMeter {
 public:
  KvDbHostAppProgressMeter* progressMeter() override { return this; }
  void releaseProgressMeter(KvDbHostAppProgressMeter*) override { log.push_back("released"); }
  void start(const KvString& text) override { log.push_back(std::string("start ") + text.toAnsi()); }
  void stop() override { log.push_back("stop"); }
  void setLimit(int32_t max) override {
    log.push_back("limit");
    limit = max;
    steps = 0;
  }
  void meterProgress() override { ++steps; }
  std::vector<std::string> log;
  int32_t limit = 0;
  int32_t steps = 0;
};

using HeaderRoundTripMeter = KvDbEngineTest<MeterHost>;

// A DWG file of Release 13 or later read in full shows the round trip on the meter, started
// with its text and a limit, and gives the meter back after the object pass; loaders that run
// their own meter show no such one.
TEST_F(HeaderRoundTripMeter, ADwgLoadShowsTheRoundTripMeterOverItsObjects) {
  KvSmartPtr<KvDbDatabase> from = newDatabase();
  from->createDefaultObjects(0);
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
    bool shown;
  } cases[] = {
      {0, KvDb::kDwgAC1032, true}, {0, KvDb::kDwgAC1018, true}, {0, KvDb::kDwgAC1015, true},
      {0, KvDb::kDwgAC1014, true}, {1, KvDb::kDwgAC1032, false}, {0, KvDb::kDwgAC1009, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileType) + " " + std::to_string(int(c.version)));
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(from.get(), c.fileType, c.version);
    ASSERT_TRUE(stream);
    host.log.clear();
    const KvSmartPtr<KvDbDatabase> to = loadDrawing(stream.get());
    ASSERT_TRUE(to);
    const std::vector<std::string>& log = host.log;
    const auto shown = std::find(log.begin(), log.end(), "start Resolving header round trip...");
    EXPECT_EQ(shown != log.end(), c.shown) << ::testing::PrintToString(log);
    if (shown == log.end()) continue;
    // Started with its limit; the object pass then shows its own text on the same meter, which
    // goes back to the host once, at the end.
    const std::vector<std::string> expected = {"start Resolving header round trip...", "limit"};
    EXPECT_EQ(std::vector<std::string>(shown, std::min(shown + 2, log.end())), expected);
    EXPECT_EQ(std::count(log.begin(), log.end(), "released"), 1) << ::testing::PrintToString(log);
    EXPECT_EQ(log.back(), "released") << ::testing::PrintToString(log);
    // The sample drawing's standard contents alone are more than fifty objects.
    EXPECT_GT(host.limit, 50);
    EXPECT_LE(host.steps, host.limit);
  }
}

}  // namespace

}  // namespace kvdbheaderroundtripfiletest

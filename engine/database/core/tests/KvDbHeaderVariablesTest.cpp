#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KvDbLineWeight.h"
#include "KvDbCurrentAnnotationScale.h"
#include "KvDbLoadedCore.h"
#include "KvDbObjectContext.h"
#include "KvTestSupport.h"

namespace kvdbheadervariablestest {

namespace {

using HeaderDefaults = KvDbLoadedCore;

// "{8-4-4-4-12}" in lowercase hexadecimal.
bool hasGuidForm(const std::string& t) {
  if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
    const char c = t[i];
    if (hyphen != (c == '-')) return false;
    if (!hyphen && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

KvDbHeaderVariables& headerOf(KvDbDatabase* database) { return database->databaseImpl()->header_; }

// An annotation scale known by its name alone.
class NamedScale : public KvDbObjectContext {
 public:
  KvString fetchName() const override { return KvString(u"1:50"); }
  KvResult putName(const KvString&) override { return eOk; }
  KvDbObjectId uniqueIdentifier() const override { return KvDbObjectId(); }
  KvString collectionName() const override { return KvString(kvdbAnnotationScalesCollection); }
  KvResult getScale(double& scale) const override {
    scale = 0.02;
    return eOk;
  }
};

// The annotation-scale collection as the database tells it its current scale: every call kept.
class RecordingScaleCollection : public KvDbObjectContextCollection {
 public:
  KvString fetchName() const override { return KvString(kvdbAnnotationScalesCollection); }
  KvDbObjectContextPtr currentContext() override { return nullptr; }
  KvResult putCurrentContext(const KvDbObjectContext* context) override {
    told.push_back(context);
    return eOk;
  }
  KvResult addContext(KvDbObjectContext*) override { return eNotApplicable; }
  KvResult removeContext(const KvString&) override { return eNotApplicable; }
  KvResult lockContext(const KvDbObjectContext*) override { return eNotApplicable; }
  KvResult unlockContext() override { return eNotApplicable; }
  bool fetchLockFlag() const override { return false; }
  KvDbObjectContextPtr fetchContext(const KvString&) const override { return nullptr; }
  bool hasContext(const KvString&) const override { return false; }
  KvSmartPtr<KvDbObjectContextCollectionIterator> newIterator() const override { return nullptr; }
  std::vector<const KvDbObjectContext*> told;
};

}  // namespace

TEST_F(HeaderDefaults, ImperialAndMetricDifferInTheMeasurementVariables) {
  using Get = std::function<double(const KvDbHeaderVariables&)>;
  const struct {
    const char* name;
    Get get;
    double imperial;
    double metric;
  } cases[] = {
      {"LIMMAX.x", [](auto& h) { return h.vars.LIMMAX.x; }, 12, 420},
      {"LIMMAX.y", [](auto& h) { return h.vars.LIMMAX.y; }, 9, 297},
      {"PLIMMAX.x", [](auto& h) { return h.vars.PLIMMAX.x; }, 12, 420},
      {"PLIMMAX.y", [](auto& h) { return h.vars.PLIMMAX.y; }, 9, 297},
      {"TEXTSIZE", [](auto& h) { return h.vars.TEXTSIZE; }, 0.2, 2.5},
      {"TRACEWID", [](auto& h) { return h.vars.TRACEWID; }, 0.05, 1},
      {"SKETCHINC", [](auto& h) { return h.vars.SKETCHINC; }, 0.1, 1},
      {"CMLSCALE", [](auto& h) { return h.vars.CMLSCALE; }, 1, 20},
      {"MEASUREMENT", [](auto& h) { return double(h.vars.MEASUREMENT); }, 0, 1},
      {"INSUNITS", [](auto& h) { return double(h.vars.INSUNITS); }, 1, 4},
      {"PSOLWIDTH", [](auto& h) { return h.vars.PSOLWIDTH; }, 0.25, 5},
      {"PSOLHEIGHT", [](auto& h) { return h.vars.PSOLHEIGHT; }, 4, 80},
      {"CENTEREXE", [](auto& h) { return h.vars.CENTEREXE; }, 0.12, 3.5},
      {"CELWEIGHT", [](auto& h) { return double(h.vars.CELWEIGHT); }, -1, -1},
      {"LOFTANG1", [](auto& h) { return h.vars.LOFTANG1; }, 1.5707963267948966, 1.5707963267948966},
      {"TIMEZONE", [](auto& h) { return double(h.vars.TIMEZONE); }, -8000, -8000},
      {"DWGCODEPAGE", [](auto& h) { return double(h.vars.DWGCODEPAGE); }, 30, 30},
      {"dimasz", [](auto& h) { return h.dim.dimasz; }, 0.18, 2.5},
      {"dimdsep", [](auto& h) { return double(h.dim.dimdsep); }, 46, 44},
      {"dimaltf", [](auto& h) { return h.dim.dimaltf; }, 25.4, 0.03937007874016},
      {"dimaltd", [](auto& h) { return double(h.dim.dimaltd); }, 2, 3},
      {"dimexo", [](auto& h) { return h.dim.dimexo; }, 0.0625, 0.625},
      {"dimdli", [](auto& h) { return h.dim.dimdli; }, 0.38, 3.75},
      {"dimtih", [](auto& h) { return double(h.dim.dimtih); }, 1, 0},
      {"dimtolj", [](auto& h) { return double(h.dim.dimtolj); }, 1, 0},
      {"dimzin", [](auto& h) { return double(h.dim.dimzin); }, 0, 8},
      {"dimlwd", [](auto& h) { return double(h.dim.dimlwd); }, -2, -2},
      {"dimjogang", [](auto& h) { return h.dim.dimjogang; }, 0.7853981633974483,
       0.7853981633974483},
  };
  KvDbDatabaseImpl* db = database->databaseImpl();
  for (int32_t measurement : {0, 1, 2, -1}) {
    // Start from the other system so that every value has to be set.
    db->setHeaderDefaults(measurement == 0 ? 1 : 0);
    db->setHeaderDefaults(measurement);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " measurement " + std::to_string(measurement));
      const double expected = measurement == 0 ? c.imperial : c.metric;
      // Bit-exact: the metric alternate factor is a rounded figure, not 1/25.4.
      EXPECT_EQ(std::bit_cast<uint64_t>(c.get(db->header_)), std::bit_cast<uint64_t>(expected));
    }
    EXPECT_EQ(db->header_.vars.CENTERLTYPEFILE,
              KvString(measurement == 0 ? u"acad.lin" : u"acadiso.lin"));
  }
  EXPECT_NE(std::bit_cast<uint64_t>(db->header_.dim.dimaltf), std::bit_cast<uint64_t>(1 / 25.4));
}

TEST_F(HeaderDefaults, FixedValuesAndANewFingerprintOnEveryCall) {
  KvDbDatabaseImpl* db = database->databaseImpl();
  std::vector<std::string> seen{db->header_.vars.FINGERPRINTGUID.toAnsi()};
  for (int i = 0; i < 3; ++i) {
    db->header_.vars.EXTMIN = KvGePoint3d(1, 2, 3);
    db->header_.vars.VERSIONGUID = KvString(u"{0}");
    db->setHeaderDefaults(i);
    const std::string guid = db->header_.vars.FINGERPRINTGUID.toAnsi();
    EXPECT_TRUE(hasGuidForm(guid)) << guid;
    for (const std::string& before : seen)
      EXPECT_NE(guid, before);
    seen.push_back(guid);
    // The empty extents: the minimum lies above the maximum.
    EXPECT_EQ(db->header_.vars.EXTMIN, KvGePoint3d(1e20, 1e20, 1e20));
    EXPECT_EQ(db->header_.vars.EXTMAX, KvGePoint3d(-1e20, -1e20, -1e20));
    EXPECT_EQ(db->header_.vars.VERSIONGUID, KvString(u"{FAEB1C32-E019-11D5-929B-00C0DF256EC4}"));
  }
}

TEST_F(HeaderDefaults, KeepOrthographicReferencesIdsDwgFieldsAndSeed) {
  KvDbDatabaseImpl* db = database->databaseImpl();
  const KvDbObjectId a = addDictionary(), b = addDictionary(), c = addDictionary();
  KvDbHeaderVariables& h = db->header_;
  h.vars.UCSORTHOREF = a;
  h.vars.PUCSORTHOREF = b;
  h.vars.CLAYER = c;
  h.vars.TEXTSIZE = 7;
  h.ids.namedObjectsDictionary = c;
  h.ids.blockTable = a;
  h.dwg.reservedReal1 = 5;
  h.dwg.reservedText1 = KvString(u"x");
  h.dwg.paperSpaceBlockAsFiled = b;
  h.handseed = KvDbHandle(0x1234);
  db->setHeaderDefaults(1);
  EXPECT_EQ(h.vars.UCSORTHOREF, a);
  EXPECT_EQ(h.vars.PUCSORTHOREF, b);
  EXPECT_TRUE(h.vars.CLAYER.isNull());
  EXPECT_EQ(h.vars.TEXTSIZE, 2.5);
  EXPECT_EQ(h.ids.namedObjectsDictionary, c);
  EXPECT_EQ(h.ids.blockTable, a);
  EXPECT_EQ(h.dwg.reservedReal1, 5);
  EXPECT_EQ(h.dwg.reservedText1, KvString(u"x"));
  EXPECT_EQ(h.dwg.paperSpaceBlockAsFiled, b);
  EXPECT_EQ(h.handseed, KvDbHandle(0x1234));
  EXPECT_EQ(h.vars.CECOLOR.methodCode(), KvCmEntityColor::kByLayer);
  EXPECT_EQ(h.vars.HPCOLOR.methodCode(), KvCmEntityColor::kNone);
  EXPECT_EQ(h.dim.dimclrd.methodCode(), KvCmEntityColor::kByBlock);
}

// The current annotation scale is a header variable kept outside the block: the defaults clear
// it, and the annotation-scale collection hears of it, for either measurement.
TEST_F(HeaderDefaults, ClearTheCurrentAnnotationScaleAndTellItsCollection) {
  KvDbDatabaseImpl* db = database->databaseImpl();
  const KvDbObjectContextManagerPtr ownManager = db->contextManager_;
  db->contextManager_ = KvDbObjectContextManager::createDirect();
  const auto collection = KvSmartPtr<RecordingScaleCollection>(
      new KvRxObjectImpl<RecordingScaleCollection>(), kvAdopt);
  ASSERT_EQ(db->contextManager_->registerContextCollection(
                KvString(kvdbAnnotationScalesCollection), collection.get()),
            eOk);
  for (const int32_t measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    const auto scale = KvSmartPtr<NamedScale>(new KvRxObjectImpl<NamedScale>(), kvAdopt);
    db->setCurrentAnnotationScale(scale.get());
    collection->told.clear();
    db->setHeaderDefaults(measurement);
    EXPECT_TRUE(kvdbHeldAnnotationScale(database.get()).isNull());
    EXPECT_EQ(collection->told, std::vector<const KvDbObjectContext*>{nullptr});
  }
  db->contextManager_ = ownManager;
}

TEST_F(HeaderDefaults, NextHandleSeedIsTheLargerOfGeneratorAndStoredSeed) {
  const struct {
    uint64_t lastHandle;  // made resident, so the generator stands one above it
    uint64_t stored;
    uint64_t expected;
  } cases[] = {
      {0x7F, 0x100, 0x100},
      {0x7F, 0, 0x80},
      {0x7F, 0x80, 0x80},
      {0x1FF, 0x100, 0x200},
      // The high words decide even though the stored low word is smaller.
      {0x1'0000'0004, 0x2'0000'0001, 0x2'0000'0001},
      {0x2'0000'0004, 0x1'FFFF'FFFF, 0x2'0000'0005},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    KvDbDictionaryPtr d = KvDbDictionary::createInstance();
    database->addObject(d.get(), KvDbObjectId(), KvDbHandle(c.lastHandle));
    headerOf(database.get()).handseed = KvDbHandle(c.stored);
    EXPECT_EQ(database->nextHandleSeed(), KvDbHandle(c.expected));
  }
}

TEST(KvDbLineWeight, IndexesOfTheListAndBack) {
  const struct {
    int32_t weight;
    int32_t index;
    int32_t readBack;
  } cases[] = {
      {0, 0, 0},    {5, 1, 5},    {106, 18, 106}, {211, 23, 211}, {-1, 29, -1},
      {-2, 30, -2}, {-3, 31, -3}, {17, -1, -3},   {212, -1, -3},  {-4, -1, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    EXPECT_EQ(kvdbLineWeightIndex(c.weight), c.index);
    EXPECT_EQ(kvdbLineWeightFromIndex(kvdbLineWeightIndex(c.weight) & 0x1F), c.readBack);
  }
  for (int32_t unused : {24, 25, 26, 27})
    EXPECT_EQ(kvdbLineWeightFromIndex(unused), 0);
  for (int32_t byLayer : {28, 32, -1})
    EXPECT_EQ(kvdbLineWeightFromIndex(byLayer), -1);
}

}  // namespace kvdbheadervariablestest

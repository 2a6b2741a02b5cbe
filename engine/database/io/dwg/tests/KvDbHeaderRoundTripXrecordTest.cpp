#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "KvCmColor.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDimVarSet.h"
#include "KvDbDwgClassMap.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHeaderRoundTripXrecord.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbXrecord.h"
#include "KvDwgTestDatabase.h"
#include "KvGePoint3d.h"
#include "KvResBuf.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbheaderroundtripxrecordtest {

namespace {

class WarningHost : public KvTestHostAppServices {
 public:
  void reportWarningCodeInGroup(const char*, KvResult code) override { warnings.push_back(code); }
  std::vector<KvResult> warnings;
};

// The plot style placeholder class stands in through its DWG type: its module comes later.
class PlaceHolder : public KvDbObject {
 public:
  PlaceHolder() : KvDbObject(new KvDbObjectImpl()) {}
  KvRxClass* dynamicClass() const override {
    return kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder);
  }
};

// Exact comparisons: reals and points by their bits.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same(const KvGePoint3d& a, const KvGePoint3d& b) {
  return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}
template <class T>
bool same(const T& a, const T& b) {
  return a == b;
}

KvResBufPtr chainOf(std::initializer_list<KvResBufPtr> items) {
  KvResBufPtr head, last;
  for (const KvResBufPtr& item : items) {
    if (!head) {
      head = last = item;
    } else {
      last = last->linkNext(item.get());
    }
  }
  return head;
}
KvResBufPtr text(int32_t code, const KvChar* value) {
  return KvResBuf::createWithString(code, value);
}
KvResBufPtr int16(int32_t code, int16_t value) { return KvResBuf::createWithInt16(code, value); }
KvResBufPtr int32(int32_t code, int32_t value) { return KvResBuf::newWithInt32(code, value); }
KvResBufPtr real(int32_t code, double value) { return KvResBuf::createWithReal(code, value); }
KvResBufPtr handle(KvDbObjectId id) {
  const KvResBufPtr item = KvResBuf::create(340);
  item->storeHandle(id.handle());
  return item;
}

class HeaderRoundTrip : public KvDwgDatabaseTest {
 protected:
  void SetUp() override {
    KvDwgDatabaseTest::SetUp();
    if (!kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder))
      kvdbRegisterBuiltinClass(KvDbBuiltinType::kPlaceHolder, nullptr, KvDbObject::staticClass());
    impl = database->databaseImpl();
    impl->hostServices_ = &host;
    KvDbHeader::DatabaseIds& ids = impl->header_.ids;
    ids.namedObjectsDictionary = database->addObject(KvDbDictionary::createInstance().get());
    ids.ucsTable = database->addObject(KvDbUCSTable::createInstance().get());
    ids.textStyleTable = database->addObject(KvDbTextStyleTable::createInstance().get());
    front = addRecord(ids.ucsTable, KvDbUCSTableRecord::createInstance(), u"Front");
    side = addRecord(ids.ucsTable, KvDbUCSTableRecord::createInstance(), u"Side");
    standard =
        addRecord(ids.textStyleTable, KvDbTextStyleTableRecord::createInstance(), u"Standard");
    layouts =
        storeNew(ids.namedObjectsDictionary, u"ACAD_LAYOUT", KvDbDictionary::createInstance());
    plotSettings = storeNew(ids.namedObjectsDictionary, u"ACAD_PLOTSETTINGS",
                            KvDbDictionary::createInstance());
    plotStyles = storeNew(ids.namedObjectsDictionary, u"ACAD_PLOTSTYLENAME",
                          KvDbDictionary::createInstance());
    normal = storeNew(plotStyles, u"Normal", KvSmartPtr<KvDbObject>(new PlaceHolder(), kvAdopt));
  }

  template <class R>
  static KvDbObjectId addRecord(KvDbObjectId table, const KvSmartPtr<R>& r, const KvChar* name) {
    r->putName(name);
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
  }
  template <class T>
  static KvDbObjectId storeNew(KvDbObjectId dictionary, const KvChar* key, const KvSmartPtr<T>& o) {
    return KvDbDictionary::cast(dictionary.openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(key), o.get());
  }
  KvDbDictionaryPtr namedObjects() const {
    return KvDbDictionary::cast(
        impl->header_.ids.namedObjectsDictionary.openOrThrow(KvDb::openForWriting).get());
  }
  KvDbObjectId roundTripId() const { return namedObjects()->idFor(kvdbHeaderRoundTripKey); }
  KvDbDictionaryPtr roundTrip() const {
    return KvDbDictionary::cast(roundTripId().openOrThrow(KvDb::openForWriting).get());
  }
  // The data of the entry, or null when the key is absent.
  KvResBufPtr entry(const KvChar* key) const {
    const KvDbObjectPtr o = roundTrip()->openFor(KvString(key));
    return o ? KvDbXrecord::cast(o.get())->dataChain(database.get()) : KvResBufPtr();
  }
  // A new round-trip dictionary holding one xrecord per entry.
  void putEntries(std::initializer_list<std::pair<const KvChar*, KvResBufPtr>> entries) {
    const KvDbDictionaryPtr d = KvDbDictionary::createInstance();
    namedObjects()->store(kvdbHeaderRoundTripKey, d.get());
    for (const auto& [key, chain] : entries) {
      const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
      d->store(KvString(key), x.get());
      ASSERT_EQ(x->storeResBufChain(chain.get()), eOk);
    }
  }
  std::vector<int32_t> codesOf(KvResBufPtr chain) const {
    std::vector<int32_t> codes;
    for (; chain; chain = chain->nextInChain())
      codes.push_back(chain->groupCode());
    return codes;
  }

  WarningHost host;
  KvDbDatabaseImpl* impl = nullptr;
  KvDbObjectId front, side, standard, layouts, plotSettings, plotStyles, normal;
};

// A value of the kind that differs from both defaults (flags: from the imperial one).
template <class Kind>
typename Kind::Type nonDefault(double imperial, double metric, KvDbObjectId anyObject) {
  using namespace KvDbDimVarKind;
  if constexpr (std::is_same_v<Kind, Real>) {
    return imperial * 2 + metric + 1.125;
  } else if constexpr (std::is_same_v<Kind, Int16>) {
    return int16_t(imperial + metric + 1);
  } else if constexpr (std::is_same_v<Kind, Int8>) {
    return uint8_t(imperial + metric + 1);
  } else if constexpr (std::is_same_v<Kind, Flag>) {
    return uint8_t(imperial == 0 ? 1 : 0);
  } else if constexpr (std::is_same_v<Kind, LineWeight>) {
    return 50;
  } else if constexpr (std::is_same_v<Kind, Text>) {
    return KvString(u"<> mm");
  } else if constexpr (std::is_same_v<Kind, Color>) {
    KvCmColor color;
    color.setIndexColor(5);
    return color;
  } else {
    return anyObject;
  }
}

TEST_F(HeaderRoundTrip, EveryVariableComesBackExactly) {
  KvDbDatabase& db = *database;
  db.assignTSTACKALIGN(2);
  db.assignTSTACKSIZE(90);
  db.assignHYPERLINKBASE(u"http://example.org/base/");
  db.assignSTYLESHEET(u"monochrome.stb");
  db.assignCELWEIGHT(211);
  db.assignENDCAPS(2);
  db.assignJOINSTYLE(3);
  db.assignLWDISPLAY(!db.fetchLWDISPLAY());
  db.assignXEDIT(!db.fetchXEDIT());
  db.assignEXTNAMES(!db.fetchEXTNAMES());
  impl->header_.vars.PSTYLEMODE = !impl->header_.vars.PSTYLEMODE;
  db.assignOLESTARTUP(!db.fetchOLESTARTUP());
  db.assignINSUNITS(6);
  db.assignCEPSNTYPE(3);
  db.assignCEPSNID(normal);
  db.assignFINGERPRINTGUID(u"{11111111-2222-3333-4444-555555555555}");
  db.assignVERSIONGUID(u"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  db.assignPSVPSCALE(0.1);
  impl->header_.vars.PUCSORTHOREF = front;
  db.assignPUCSORTHOVIEW(4);
  db.assignPUCSBASE(side);
  impl->header_.vars.UCSORTHOREF = side;
  db.assignUCSORTHOVIEW(5);
  db.assignUCSBASE(front);
  // Origins whose bits a lossy conversion would change.
  int n = 0;
  for (void (KvDbDatabase::*assign)(const KvGePoint3d&) :
       {&KvDbDatabase::assignPUCSORGTOP, &KvDbDatabase::assignPUCSORGBOTTOM,
        &KvDbDatabase::assignPUCSORGLEFT, &KvDbDatabase::assignPUCSORGRIGHT,
        &KvDbDatabase::assignPUCSORGFRONT, &KvDbDatabase::assignPUCSORGBACK,
        &KvDbDatabase::assignUCSORGTOP, &KvDbDatabase::assignUCSORGBOTTOM,
        &KvDbDatabase::assignUCSORGLEFT, &KvDbDatabase::assignUCSORGRIGHT,
        &KvDbDatabase::assignUCSORGFRONT, &KvDbDatabase::assignUCSORGBACK}) {
    ++n;
    (db.*assign)(KvGePoint3d(n / 3.0, -n * 1e-300, n * 1e17 + 0.5));
  }
  KvDbDimVarSet& dim = impl->header_.dim;
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) \
  dim.field = nonDefault<KvDbDimVarKind::kind>(imperial, metric, standard);
#include "KvDbDimVarList.inc"

  const KvDbHeader::Variables before = impl->header_.vars;
  const KvDbDimVarSet dimBefore = dim;
  kvdbWriteHeaderRoundTripXrecord(&db);
  std::vector<KvDbObjectId> xrecords;
  for (const KvChar* key : {u"TSTACKSIZE", u"LAYOUTDICT", u"DIMSTYLEDATA", u"UCSORGBACK"})
    xrecords.push_back(roundTrip()->idFor(key));

  impl->header_.vars = KvDbHeader::Variables();
  impl->header_.dim = KvDbDimVarSet();
  KvDbHeader::DatabaseIds& ids = impl->header_.ids;
  ids.layoutDictionary = ids.plotSettingsDictionary = ids.plotStyleNameDictionary = KvDbObjectId();
  kvdbReadHeaderRoundTripXrecord(&db);

  EXPECT_TRUE(host.warnings.empty());
  const KvDbHeader::Variables defaults;
  const KvDbHeader::Variables& after = impl->header_.vars;
#define EXPECT_ROUND_TRIP(F)                                         \
  EXPECT_FALSE(same(before.F, defaults.F)) << #F " was not changed"; \
  EXPECT_TRUE(same(after.F, before.F)) << #F;
  EXPECT_ROUND_TRIP(TSTACKALIGN)
  EXPECT_ROUND_TRIP(TSTACKSIZE)
  EXPECT_ROUND_TRIP(HYPERLINKBASE)
  EXPECT_ROUND_TRIP(STYLESHEET)
  EXPECT_ROUND_TRIP(CELWEIGHT)
  EXPECT_ROUND_TRIP(ENDCAPS)
  EXPECT_ROUND_TRIP(JOINSTYLE)
  EXPECT_ROUND_TRIP(LWDISPLAY)
  EXPECT_ROUND_TRIP(XEDIT)
  EXPECT_ROUND_TRIP(EXTNAMES)
  EXPECT_ROUND_TRIP(PSTYLEMODE)
  EXPECT_ROUND_TRIP(OLESTARTUP)
  EXPECT_ROUND_TRIP(INSUNITS)
  EXPECT_ROUND_TRIP(CEPSNTYPE)
  EXPECT_ROUND_TRIP(CEPSNID)
  EXPECT_ROUND_TRIP(FINGERPRINTGUID)
  EXPECT_ROUND_TRIP(VERSIONGUID)
  EXPECT_ROUND_TRIP(PSVPSCALE)
  EXPECT_ROUND_TRIP(PUCSORTHOREF)
  EXPECT_ROUND_TRIP(PUCSORTHOVIEW)
  EXPECT_ROUND_TRIP(PUCSBASE)
  EXPECT_ROUND_TRIP(PUCSORGTOP)
  EXPECT_ROUND_TRIP(PUCSORGBOTTOM)
  EXPECT_ROUND_TRIP(PUCSORGLEFT)
  EXPECT_ROUND_TRIP(PUCSORGRIGHT)
  EXPECT_ROUND_TRIP(PUCSORGFRONT)
  EXPECT_ROUND_TRIP(PUCSORGBACK)
  EXPECT_ROUND_TRIP(UCSORTHOREF)
  EXPECT_ROUND_TRIP(UCSORTHOVIEW)
  EXPECT_ROUND_TRIP(UCSBASE)
  EXPECT_ROUND_TRIP(UCSORGTOP)
  EXPECT_ROUND_TRIP(UCSORGBOTTOM)
  EXPECT_ROUND_TRIP(UCSORGLEFT)
  EXPECT_ROUND_TRIP(UCSORGRIGHT)
  EXPECT_ROUND_TRIP(UCSORGFRONT)
  EXPECT_ROUND_TRIP(UCSORGBACK)
#undef EXPECT_ROUND_TRIP
  const KvDbDimVarSet& dimAfter = impl->header_.dim;
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) \
  EXPECT_TRUE(same(dimAfter.field, dimBefore.field)) << #NAME;
#include "KvDbDimVarList.inc"
  EXPECT_EQ(ids.layoutDictionary, layouts);
  EXPECT_EQ(ids.plotSettingsDictionary, plotSettings);
  EXPECT_EQ(ids.plotStyleNameDictionary, plotStyles);

  // Every entry was consumed: the dictionary stays, empty, and the xrecords are erased.
  EXPECT_EQ(roundTrip()->entryCount(), 0);
  for (const KvDbObjectId id : xrecords) {
    ASSERT_FALSE(id.isNull());
    EXPECT_TRUE(id.objectErased());
  }
}

TEST_F(HeaderRoundTrip, WritesEveryEntryWithItsGroupCode) {
  kvdbWriteHeaderRoundTripXrecord(database.get());
  const struct {
    const KvChar* key;
    int32_t code;
  } entries[] = {
      {u"TSTACKALIGN", 90},      {u"TSTACKSIZE", 90},  {u"HYPERLINKBASE", 1},
      {u"STYLESHEET", 1},        {u"LAYOUTDICT", 340}, {u"PLOTSETDICT", 340},
      {u"PLOTSTYLNAMDICT", 340}, {u"LWETCUNION", 90},  {u"INSUNITS", 90},
      {u"CEPSNTYPE", 90},        {u"CEPSNID", 340},    {u"FINGERPRINTGUID", 1},
      {u"VERSIONGUID", 1},       {u"PSVPSCALE", 40},   {u"PUCSORTHOREF", 340},
      {u"PUCSORTHOVIEW", 70},    {u"PUCSBASE", 340},   {u"PUCSORGTOP", 10},
      {u"PUCSORGBOTTOM", 10},    {u"PUCSORGLEFT", 10}, {u"PUCSORGRIGHT", 10},
      {u"PUCSORGFRONT", 10},     {u"PUCSORGBACK", 10}, {u"UCSORTHOREF", 340},
      {u"UCSORTHOVIEW", 70},     {u"UCSBASE", 340},    {u"UCSORGTOP", 10},
      {u"UCSORGBOTTOM", 10},     {u"UCSORGLEFT", 10},  {u"UCSORGRIGHT", 10},
      {u"UCSORGFRONT", 10},      {u"UCSORGBACK", 10},  {u"DIMSTYLEDATA", 1000},
  };
  EXPECT_EQ(roundTrip()->entryCount(), int32_t(std::size(entries)));
  for (const auto& e : entries) {
    SCOPED_TRACE(testing::Message() << KvString(e.key).toAnsi());
    const KvResBufPtr chain = entry(e.key);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->groupCode(), e.code);
  }
  // References are handles; a null one is handle 0.
  EXPECT_EQ(entry(u"LAYOUTDICT")->handleValue(), layouts.handle());
  EXPECT_EQ(entry(u"CEPSNID")->handleValue(), KvDbHandle());
  // The dimension variables at their defaults leave the bare list.
  EXPECT_EQ(codesOf(entry(u"DIMSTYLEDATA")), (std::vector<int32_t>{1000, 1002, 1002}));
}

TEST_F(HeaderRoundTrip, AMissingDictionaryHasNoEntryAndASecondWriteReplacesTheFirst) {
  kvdbWriteHeaderRoundTripXrecord(database.get());
  const KvDbObjectId first = roundTripId();
  for (const KvChar* key : {u"ACAD_LAYOUT", u"ACAD_PLOTSETTINGS", u"ACAD_PLOTSTYLENAME"})
    namedObjects()->openFor(KvString(key), KvDb::openForWriting)->setErased(true);
  kvdbWriteHeaderRoundTripXrecord(database.get());
  EXPECT_NE(roundTripId(), first);
  EXPECT_TRUE(first.objectErased());
  for (const KvChar* key : {u"LAYOUTDICT", u"PLOTSETDICT", u"PLOTSTYLNAMDICT"})
    EXPECT_FALSE(roundTrip()->hasKey(key));
  EXPECT_TRUE(roundTrip()->hasKey(u"TSTACKSIZE"));
}

TEST_F(HeaderRoundTrip, PacksTheLineweightWord) {
  const struct {
    int32_t celweight, endcaps, joinstyle;
    bool lwdisplay, xedit, extnames, pstylemode, olestartup;
    int32_t word;
  } cases[] = {
      {25, 1, 2, true, true, true, false, false, 2343},
      {-3, 0, 0, false, true, false, false, false, 543},
      {-1, 3, 3, true, false, false, true, true, 29 | 96 | 384 | 0x400 | 0x2000 | 0x4000},
      {0, 0, 0, true, true, false, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    KvDbDatabase& db = *database;
    db.assignCELWEIGHT(c.celweight);
    db.assignENDCAPS(c.endcaps);
    db.assignJOINSTYLE(c.joinstyle);
    db.assignLWDISPLAY(c.lwdisplay);
    db.assignXEDIT(c.xedit);
    db.assignEXTNAMES(c.extnames);
    impl->header_.vars.PSTYLEMODE = c.pstylemode;
    db.assignOLESTARTUP(c.olestartup);
    kvdbWriteHeaderRoundTripXrecord(&db);
    EXPECT_EQ(entry(u"LWETCUNION")->intValue(), c.word);

    // Read back into a drawing with every one of them changed.
    db.assignCELWEIGHT(100);
    db.assignENDCAPS(0 == c.endcaps ? 1 : 0);
    db.assignJOINSTYLE(0 == c.joinstyle ? 1 : 0);
    db.assignLWDISPLAY(!c.lwdisplay);
    db.assignXEDIT(!c.xedit);
    db.assignEXTNAMES(!c.extnames);
    impl->header_.vars.PSTYLEMODE = !c.pstylemode;
    db.assignOLESTARTUP(!c.olestartup);
    kvdbReadHeaderRoundTripXrecord(&db);
    EXPECT_EQ(db.fetchCELWEIGHT(), c.celweight);
    EXPECT_EQ(db.fetchENDCAPS(), c.endcaps);
    EXPECT_EQ(db.fetchJOINSTYLE(), c.joinstyle);
    EXPECT_EQ(db.fetchLWDISPLAY(), c.lwdisplay);
    EXPECT_EQ(db.fetchXEDIT(), c.xedit);
    EXPECT_EQ(db.fetchEXTNAMES(), c.extnames);
    EXPECT_EQ(db.fetchPSTYLEMODE(), c.pstylemode);
    EXPECT_EQ(db.fetchOLESTARTUP(), c.olestartup);
  }
}

TEST_F(HeaderRoundTrip, DimensionDataListsWhatDiffersFromTheMeasurementsDefaults) {
  KvCmColor byLayer;
  const struct {
    const char* what;
    int32_t measurement;
    void (*change)(KvDbDimVarSet&, KvDbObjectId standard, const KvCmColor& byLayer);
    std::vector<int32_t> codes;
  } cases[] = {
      {"imperial defaults", 0, [](KvDbDimVarSet&, KvDbObjectId, const KvCmColor&) {}, {}},
      {"metric defaults",
       1,
       [](KvDbDimVarSet& d, KvDbObjectId, const KvCmColor&) { d.setDefaults(1); },
       {}},
      {"text style only",
       0,
       [](KvDbDimVarSet& d, KvDbObjectId s, const KvCmColor&) { d.dimtxsty = s; },
       {1070, 340}},
      {"imperial DIMTXT in a metric drawing",
       1,
       [](KvDbDimVarSet& d, KvDbObjectId, const KvCmColor&) {
         d.setDefaults(1);
         d.dimtxt = 0.18;
       },
       {1070, 40}},
      {"DIMALTF 25.4 in a metric drawing",
       1,
       [](KvDbDimVarSet& d, KvDbObjectId, const KvCmColor&) {
         d.setDefaults(1);
         d.dimaltf = 25.4;
       },
       {1070, 40}},
      {"DIMTOH on in a metric drawing",
       1,
       [](KvDbDimVarSet& d, KvDbObjectId, const KvCmColor&) {
         d.setDefaults(1);
         d.dimtoh = 1;
       },
       {1070, 70}},
      {"DIMLWD by layer, DIMCLRD by layer",
       0,
       [](KvDbDimVarSet& d, KvDbObjectId, const KvCmColor& c) {
         d.dimlwd = -1;
         d.dimclrd = c;
       },
       {1070, 70, 1070, 70}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    impl->header_.vars.MEASUREMENT = c.measurement;
    impl->header_.dim = KvDbDimVarSet();
    c.change(impl->header_.dim, standard, byLayer);
    kvdbWriteHeaderRoundTripXrecord(database.get());
    std::vector<int32_t> expected{1000, 1002};
    expected.insert(expected.end(), c.codes.begin(), c.codes.end());
    expected.push_back(1002);
    const KvResBufPtr chain = entry(u"DIMSTYLEDATA");
    EXPECT_EQ(codesOf(chain), expected);
    EXPECT_EQ(chain->stringValue(), KvString(u"DSTYLE"));
    EXPECT_EQ(chain->nextInChain()->stringValue(), KvString(u"{"));
  }
  // The values of the last case: the DIMSTYLE codes and the plain values.
  KvResBufPtr item = entry(u"DIMSTYLEDATA")->nextInChain()->nextInChain();
  EXPECT_EQ(item->int16Value(), 176);
  EXPECT_EQ(item->nextInChain()->int16Value(), 256);
  item = item->nextInChain()->nextInChain();
  EXPECT_EQ(item->int16Value(), 371);
  EXPECT_EQ(item->nextInChain()->int16Value(), -1);

  impl->header_.vars.MEASUREMENT = 0;
  impl->header_.dim = KvDbDimVarSet();
  impl->header_.dim.dimtxsty = standard;
  kvdbWriteHeaderRoundTripXrecord(database.get());
  item = entry(u"DIMSTYLEDATA")->nextInChain()->nextInChain();
  EXPECT_EQ(item->int16Value(), 340);
  EXPECT_EQ(item->nextInChain()->handleValue(), standard.handle());
}

TEST_F(HeaderRoundTrip, ADrawingWithoutTheDictionaryIsLeftAlone) {
  const uint16_t size = database->fetchTSTACKSIZE();
  kvdbReadHeaderRoundTripXrecord(database.get());
  EXPECT_EQ(database->fetchTSTACKSIZE(), size);
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_TRUE(namedObjects()->idFor(kvdbHeaderRoundTripKey).isNull());
}

TEST_F(HeaderRoundTrip, ReadingStopsAtTheFirstBadEntryWithOneWarning) {
  const KvResBufPtr layoutItem = handle(standard);
  const struct {
    const char* what;
    const KvChar* key;
    KvResBufPtr chain;
    std::vector<KvResult> warnings;
    uint16_t tstacksize;
    bool laterEntryRead;
  } cases[] = {
      {"accepted size", u"TSTACKSIZE", chainOf({int32(90, 70)}), {}, 70, true},
      {"refused size",
       u"TSTACKSIZE",
       chainOf({int32(90, 5)}),
       {eInvalidRoundTripR14Data},
       90,
       false},
      {"ill-typed first entry",
       u"TSTACKALIGN",
       chainOf({int16(70, 1)}),
       {eInvalidRoundTripR14Data},
       90,
       false},
      {"empty data", u"TSTACKALIGN", KvResBufPtr(), {eInvalidRoundTripR14Data}, 90, false},
      {"layout dictionary naming a text style", u"LAYOUTDICT", chainOf({layoutItem}), {}, 90, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->assignTSTACKSIZE(90);
    host.warnings.clear();
    putEntries({{c.key, c.chain}, {u"HYPERLINKBASE", chainOf({text(1, u"read")})}});
    database->assignHYPERLINKBASE(u"before");
    const KvDbObjectId layoutsBefore = impl->header_.ids.layoutDictionary;
    kvdbReadHeaderRoundTripXrecord(database.get());
    EXPECT_EQ(host.warnings, c.warnings);
    EXPECT_EQ(database->fetchTSTACKSIZE(), c.tstacksize);
    EXPECT_EQ(impl->header_.ids.layoutDictionary, layoutsBefore);
    // The failing key is gone either way; the entries after it stay unread.
    EXPECT_FALSE(roundTrip()->hasKey(c.key));
    EXPECT_EQ(roundTrip()->hasKey(u"HYPERLINKBASE"), !c.laterEntryRead);
    EXPECT_EQ(database->fetchHYPERLINKBASE(), KvString(c.laterEntryRead ? u"read" : u"before"));
  }
}

TEST_F(HeaderRoundTrip, ReferencesApplyOnlyToObjectsOfTheirClass) {
  putEntries({{u"CEPSNID", chainOf({handle(standard)})},
              {u"PUCSBASE", chainOf({handle(normal)})},
              {u"UCSORTHOREF", chainOf({handle(side)})},
              {u"PLOTSETDICT", chainOf({handle(front)})}});
  kvdbReadHeaderRoundTripXrecord(database.get());
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_TRUE(database->fetchCEPSNID().isNull());
  EXPECT_TRUE(database->fetchPUCSBASE().isNull());
  EXPECT_EQ(impl->header_.vars.UCSORTHOREF, side);
  EXPECT_TRUE(impl->header_.ids.plotSettingsDictionary.isNull());
  EXPECT_EQ(roundTrip()->entryCount(), 0);

  // A null or unknown handle and an erased object count as no object.
  database->assignUCSBASE(front);
  impl->header_.vars.PUCSORTHOREF = front;
  impl->header_.vars.UCSORTHOREF = front;
  side.openOrThrow(KvDb::openForWriting)->setErased(true);
  const KvResBufPtr unknown = KvResBuf::create(340);
  unknown->storeHandle(KvDbHandle(0xFFFFF));
  putEntries({{u"UCSBASE", chainOf({handle(side)})},
              {u"PUCSORTHOREF", chainOf({KvResBuf::create(340)})},
              {u"UCSORTHOREF", chainOf({unknown})}});
  kvdbReadHeaderRoundTripXrecord(database.get());
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_EQ(database->fetchUCSBASE(), front);
  EXPECT_EQ(impl->header_.vars.PUCSORTHOREF, front);
  EXPECT_EQ(impl->header_.vars.UCSORTHOREF, front);
  EXPECT_TRUE(database->getObjectIdByHandle(KvDbHandle(0xFFFFF)).isNull());
}

TEST_F(HeaderRoundTrip, DimensionDataIsParsedPairByPair) {
  const struct {
    const char* what;
    KvResBufPtr chain;
    std::vector<KvResult> warnings;
    double dimscale;
    double dimtxt;
  } cases[] = {
      {"empty list",
       chainOf({text(1000, u"DSTYLE"), text(1002, u"{"), text(1002, u"}")}),
       {},
       1.0,
       0.18},
      {"one pair",
       chainOf({text(1000, u"DSTYLE"), text(1002, u"{"), int16(1070, 40), real(40, 2.0),
                text(1002, u"}")}),
       {},
       2.0,
       0.18},
      {"marker in lower case",
       chainOf({text(1000, u"dstyle"), text(1002, u"{"), int16(1070, 40), real(40, 2.0),
                text(1002, u"}")}),
       {eInvalidRoundTripR14Data},
       1.0,
       0.18},
      {"no opening brace",
       chainOf({text(1000, u"DSTYLE"), int16(1070, 40), real(40, 2.0)}),
       {eInvalidRoundTripR14Data},
       1.0,
       0.18},
      {"no closing brace",
       chainOf({text(1000, u"DSTYLE"), text(1002, u"{"), int16(1070, 40), real(40, 2.0)}),
       {eInvalidRoundTripR14Data},
       2.0,
       0.18},
      {"a code without its value",
       chainOf({text(1000, u"DSTYLE"), text(1002, u"{"), int16(1070, 40)}),
       {eInvalidRoundTripR14Data},
       1.0,
       0.18},
      {"a brace other than the closing one",
       chainOf({text(1000, u"DSTYLE"), text(1002, u"{"), text(1002, u"{")}),
       {eInvalidRoundTripR14Data},
       1.0,
       0.18},
      {"a code item of another kind",
       chainOf({text(1000, u"DSTYLE"), text(1002, u"{"), int32(1071, 40), real(40, 2.0),
                text(1002, u"}")}),
       {eInvalidRoundTripR14Data},
       1.0,
       0.18},
      {"a text where a real belongs",
       chainOf({text(1000, u"DSTYLE"), text(1002, u"{"), int16(1070, 40), text(1, u"abc"),
                int16(1070, 140), real(40, 3.0), int16(1070, 9999), real(40, 1.0), text(1002, u"}"),
                text(1002, u"ignored")}),
       {eInvalidDimStyleResBufData},
       1.0,
       3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.warnings.clear();
    impl->header_.dim = KvDbDimVarSet();
    putEntries({{u"DIMSTYLEDATA", c.chain}});
    kvdbReadHeaderRoundTripXrecord(database.get());
    EXPECT_EQ(host.warnings, c.warnings);
    EXPECT_EQ(impl->header_.dim.dimscale, c.dimscale);
    EXPECT_EQ(impl->header_.dim.dimtxt, c.dimtxt);
  }
}

TEST_F(HeaderRoundTrip, UnknownEntriesStayInTheDictionary) {
  putEntries({{u"COLORDICT", chainOf({handle(layouts)})},
              {u"MATERIALDICT", chainOf({handle(layouts)})},
              {u"SOMETHINGELSE", chainOf({int32(90, 1)})},
              {u"INSUNITS", chainOf({int32(90, 4)})}});
  kvdbReadHeaderRoundTripXrecord(database.get());
  EXPECT_EQ(database->fetchINSUNITS(), 4);
  EXPECT_EQ(roundTrip()->entryCount(), 3);
  for (const KvChar* key : {u"COLORDICT", u"MATERIALDICT", u"SOMETHINGELSE"})
    EXPECT_TRUE(roundTrip()->hasKey(key));
}

TEST_F(HeaderRoundTrip, RefusesADictionaryOfAnotherClass) {
  storeNew(impl->header_.ids.namedObjectsDictionary, kvdbHeaderRoundTripKey,
           KvDbXrecord::createInstance());
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadHeaderRoundTripXrecord(database.get()); }),
            eNotThatKindOfClass);
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadHeaderRoundTripXrecord(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { kvdbWriteHeaderRoundTripXrecord(nullptr); }), eNullObjectPointer);
}

TEST_F(HeaderRoundTrip, TakingAnEntryRemovesItsKeyInEveryCase) {
  putEntries({{u"GOOD", chainOf({int32(90, 7), text(1, u"more")})},
              {u"BAD", chainOf({int16(70, 7)})},
              {u"OTHER", chainOf({int32(90, 8)})}});
  const KvDbObjectId good = roundTrip()->idFor(u"GOOD");
  const KvDbObjectId bad = roundTrip()->idFor(u"BAD");
  const KvDbObjectId dictionaryEntry =
      storeNew(roundTripId(), u"NOTXRECORD", KvDbDictionary::createInstance());
  KvResBufPtr chain;
  EXPECT_FALSE(kvdbTakeRoundTripEntry(roundTrip(), chain, u"ABSENT", 90));
  EXPECT_TRUE(kvdbTakeRoundTripEntry(roundTrip(), chain, u"good", 90));
  ASSERT_TRUE(chain);
  EXPECT_EQ(codesOf(chain), (std::vector<int32_t>{90, 1}));
  EXPECT_TRUE(good.objectErased());

  chain = nullptr;
  EXPECT_EQ(errorRaisedBy([&] { kvdbTakeRoundTripEntry(roundTrip(), chain, u"BAD", 90); }),
            eInvalidResBuf);
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->groupCode(), 70);
  // No orphan is left behind: an object its owner no longer lists would fail the audit.
  EXPECT_TRUE(bad.objectErased());
  EXPECT_FALSE(kvdbTakeRoundTripEntry(roundTrip(), chain, u"BAD", 90));

  EXPECT_FALSE(kvdbTakeRoundTripEntry(roundTrip(), chain, u"NOTXRECORD", 90));
  EXPECT_TRUE(dictionaryEntry.objectErased());
  EXPECT_FALSE(roundTrip()->hasKey(u"NOTXRECORD"));
  EXPECT_TRUE(roundTrip()->hasKey(u"OTHER"));
}

}  // namespace

}  // namespace kvdbheaderroundtripxrecordtest

#include "KvDbToneOperatorXrecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbLoadedCore.h"
#include "KvDbRenderObjects.h"
#include "KvDbViewLookTraits.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGiToneOperatorParameters.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"
#include "KvToneRecordingViewportTraits.h"

namespace kvdbtoneoperatorxrecordstest {

namespace {

using VportPtr = KvSmartPtr<KvDbViewportTableRecord>;
using Plain = KvGiToneOperatorParametersStatic;
using Photographic = KvStaticRxObject<KvGiPhotographicExposureParameters>;

constexpr KvChar kGeneralKey[] = u"ADSK_XREC_TONE_OPERATOR_INFO";
constexpr KvChar kPhotographicKey[] = u"ADSK_XREC_PHOTOGRAPHIC_TONE_OPERATOR_INFO";

// Every general field away from its default.
void changeGeneralFields(KvGiToneOperatorParameters& p) {
  p.setOption1(false);
  p.setOption2(true);
  p.setOption3(true);
  p.setColour(KvCmEntityColor(0xC2102030));
  p.setOption4(true);
  ASSERT_TRUE(p.setBrightness(120.25));
  ASSERT_TRUE(p.setLevel2(12.5));
  ASSERT_TRUE(p.setLevel3(3.75));
  ASSERT_TRUE(p.setExteriorDaylightMode(KvGiToneOperatorParameters::kDaylightOn));
}

class ToneOperatorRecords : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    table = database->addObject(KvDbViewportTable::createInstance().get());
    database->databaseImpl()->header_.ids.viewportTable = table;
    database->databaseImpl()->header_.ids.namedObjectsDictionary = addDictionary();
    record = addRecord();
  }
  KvDbObjectId addRecord() {
    VportPtr r = KvDbViewportTableRecord::createInstance();
    r->putName(KvString(u"Tone"));
    return KvDbViewportTable::query(table.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(r.get());
  }
  static VportPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbViewportTableRecord::query(id.openOrThrow(mode).get());
  }
  // The items of the record's xrecord under the key as "code=value" strings; none without it.
  std::vector<std::string> items(const KvChar* key) {
    std::vector<std::string> out;
    const KvSmartPtr<KvDbXrecord> x = kvdbXrecordAtKey(open(record).get(), KvString(key), false);
    if (!x) return out;
    for (KvResBufPtr b = x->dataChain(database.get()); b; b = b->nextInChain())
      out.push_back(std::to_string(b->groupCode()) + "=" + valueText(*b));
    return out;
  }
  static std::string valueText(const KvResBuf& b) {
    const int32_t code = b.groupCode();
    if (code >= 40 && code <= 43) return std::to_string(b.doubleValue());
    if (code == 291) return b.boolValue() ? "1" : "0";
    if (code == 420) return std::to_string(b.intValue());
    return std::to_string(b.int16Value());
  }
  // Replaces the data of the record's xrecord under the key.
  void store(const KvChar* key, const std::vector<KvResBufPtr>& chain) {
    const KvSmartPtr<KvDbXrecord> x =
        kvdbXrecordAtKey(open(record, KvDb::openForWriting).get(), KvString(key), true);
    for (size_t i = 1; i < chain.size(); ++i)
      chain[i - 1]->linkNext(chain[i].get());
    x->storeResBufChain(chain.empty() ? nullptr : chain.front().get(), database.get());
  }
  static KvResBufPtr i16(int32_t code, int16_t v) { return KvResBuf::createWithInt16(code, v); }
  static KvResBufPtr real(int32_t code, double v) { return KvResBuf::createWithReal(code, v); }
  // A new object of the test class stored under the key of the named objects dictionary.
  KvDbObjectId storeRoot(const KvChar* key) {
    return storeNew(database->namedObjectsDictionaryId(), KvString(key));
  }

  KvDbObjectId table;
  KvDbObjectId record;
};

TEST_F(ToneOperatorRecords, NothingStoredGivesTheDefaults) {
  KvSmartPtr<KvGiToneOperatorParameters> read;
  EXPECT_FALSE(kvdbReadToneOperatorXrecords(read, open(record).get()));
  EXPECT_FALSE(read);
  EXPECT_TRUE(open(record)->extensionDictionaryId().isNull());

  Plain fetched;
  changeGeneralFields(fetched);
  open(record)->fetchToneOperatorParameters(fetched);
  EXPECT_TRUE(fetched == Plain());
  EXPECT_EQ(fetched.brightness(), 65.0);
  EXPECT_EQ(fetched.level2(), 50.0);
  EXPECT_EQ(fetched.level3(), 1.0);
  EXPECT_EQ(fetched.exteriorDaylightMode(), KvGiToneOperatorParameters::kDaylightAuto);
  EXPECT_TRUE(fetched.option1());

  // The defaults reach a photographic object through the general fields only.
  Photographic photographic;
  ASSERT_TRUE(photographic.setTemperature(2000.0));
  open(record)->fetchToneOperatorParameters(photographic);
  EXPECT_TRUE(static_cast<const KvGiToneOperatorParameters&>(photographic) == Plain());
  EXPECT_EQ(photographic.temperature(), 2000.0);
}

TEST_F(ToneOperatorRecords, GeneralParametersTakeOneXrecordOfTwelveItems) {
  Plain put;
  changeGeneralFields(put);
  open(record, KvDb::openForWriting)->putToneOperatorParameters(put);
  ASSERT_TRUE(put.setLevel2(77.0));
  open(record, KvDb::openForWriting)->putToneOperatorParameters(put);

  EXPECT_EQ(items(kGeneralKey), (std::vector<std::string>{
                                    "70=0", "40=0.000000", "71=1", "72=1",
                                    "62=" + std::to_string(kvcmNearestColorIndex(0x10, 0x20, 0x30)),
                                    "420=" + std::to_string(0x102030), "291=0", "73=1",
                                    "41=120.250000", "42=77.000000", "43=3.750000", "74=1"}));
  EXPECT_TRUE(items(kPhotographicKey).empty());

  KvSmartPtr<KvGiToneOperatorParameters> read;
  ASSERT_TRUE(kvdbReadToneOperatorXrecords(read, open(record).get()));
  EXPECT_EQ(kvgiPhotographicParameters(read.get()), nullptr);
  EXPECT_TRUE(*read == put);
  Plain fetched;
  open(record)->fetchToneOperatorParameters(fetched);
  EXPECT_TRUE(fetched == put);
}

TEST_F(ToneOperatorRecords, PhotographicParametersTakeBothXrecords) {
  Photographic put;
  changeGeneralFields(put);
  ASSERT_TRUE(put.setExposure(-2.5));
  ASSERT_TRUE(put.setTemperature(4200.0));
  open(record, KvDb::openForWriting)->putToneOperatorParameters(put);

  EXPECT_EQ(items(kPhotographicKey),
            (std::vector<std::string>{"70=0", "41=120.250000", "40=-2.500000", "41=4200.000000",
                                      "42=0.000000", "43=0.000000"}));
  EXPECT_EQ(items(kGeneralKey).size(), 12u);

  KvSmartPtr<KvGiToneOperatorParameters> read;
  ASSERT_TRUE(kvdbReadToneOperatorXrecords(read, open(record).get()));
  const KvGiPhotographicExposureParameters* photographic = kvgiPhotographicParameters(read.get());
  ASSERT_NE(photographic, nullptr);
  EXPECT_TRUE(*photographic == put);

  // A general caller receives the general fields of the photographic parameters.
  Plain general;
  open(record)->fetchToneOperatorParameters(general);
  EXPECT_TRUE(general == put);
  Photographic fetched;
  open(record)->fetchToneOperatorParameters(fetched);
  EXPECT_TRUE(fetched == put);
}

TEST_F(ToneOperatorRecords, TheGeneralXrecordGivesTheBrightnessAndTheActiveFlag) {
  // The photographic xrecord's brightness and flag count only without the general xrecord.
  store(kGeneralKey, {i16(70, 1), real(41, 30.0)});
  store(kPhotographicKey,
        {i16(70, 0), real(41, 150.0), real(40, 4.0), real(41, 9000.0), real(42, 0.0)});
  KvSmartPtr<KvGiToneOperatorParameters> read;
  ASSERT_TRUE(kvdbReadToneOperatorXrecords(read, open(record).get()));
  const KvGiPhotographicExposureParameters* p = kvgiPhotographicParameters(read.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->brightness(), 30.0);
  EXPECT_TRUE(p->option1());
  EXPECT_EQ(p->exposure(), 4.0);
  EXPECT_EQ(p->temperature(), 9000.0);
}

TEST_F(ToneOperatorRecords, APhotographicXrecordAloneGivesPhotographicParameters) {
  store(kPhotographicKey, {i16(70, 0), real(41, 150.0), real(40, 4.0), real(41, 9000.0)});
  KvSmartPtr<KvGiToneOperatorParameters> read;
  ASSERT_TRUE(kvdbReadToneOperatorXrecords(read, open(record).get()));
  const KvGiPhotographicExposureParameters* p = kvgiPhotographicParameters(read.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->brightness(), 150.0);
  EXPECT_FALSE(p->option1());
  // The stored exposure comes after the brightness and wins over the one it moved to.
  EXPECT_EQ(p->exposure(), 4.0);
  EXPECT_EQ(p->temperature(), 9000.0);
}

TEST_F(ToneOperatorRecords, DamagedOrOddDataKeepsTheDefaultsWhereItCannotBeUsed) {
  struct Case {
    const char* name;
    std::vector<KvResBufPtr> general;
    double brightness;
    double level3;
    uint32_t colour;
    uint32_t mode;
  };
  const Case cases[] = {
      {"refused values",
       {real(41, 250.0), real(43, 0.0), i16(74, 3), i16(74, -1)},
       65.0,
       1.0,
       0xC2FFFFFF,
       2},
      {"empty xrecord", {}, 65.0, 1.0, 0xC2FFFFFF, 2},
      {"an index without true colour", {i16(62, 5), real(41, 20.0)}, 20.0, 1.0, 0xC3000005, 2},
      {"an index outside the palette", {i16(62, 999), i16(74, 0)}, 65.0, 1.0, 0xC2FFFFFF, 0},
      {"a true colour alone",
       {KvResBuf::newWithInt32(420, 0x7F0102), real(43, 19.5)},
       65.0,
       19.5,
       0xC27F0102,
       2},
      {"unknown items between",
       {KvResBuf::createWithString(1, u"x"), real(40, 5.0), real(41, 0.0),
        KvResBuf::createWithBool(291, true)},
       0.0,
       1.0,
       0xC2FFFFFF,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store(kGeneralKey, c.general);
    KvSmartPtr<KvGiToneOperatorParameters> read;
    ASSERT_TRUE(kvdbReadToneOperatorXrecords(read, open(record).get()));
    EXPECT_EQ(read->brightness(), c.brightness);
    EXPECT_EQ(read->level3(), c.level3);
    EXPECT_EQ(read->colour().color(), c.colour);
    EXPECT_EQ(uint32_t(read->exteriorDaylightMode()), c.mode);
  }
}

TEST_F(ToneOperatorRecords, AnEntryOfAnotherKindUnderTheKeyCountsAsNothingStored) {
  {
    const VportPtr r = open(record, KvDb::openForWriting);
    r->ensureExtensionDictionary();
    storeNew(r->extensionDictionaryId(), KvString(kGeneralKey));
  }
  KvSmartPtr<KvGiToneOperatorParameters> read;
  EXPECT_FALSE(kvdbReadToneOperatorXrecords(read, open(record).get()));
  Plain fetched;
  fetched.setOption2(true);
  open(record)->fetchToneOperatorParameters(fetched);
  EXPECT_TRUE(fetched == Plain());

  // Beside a general xrecord, a photographic entry of another kind leaves the kind general.
  {
    const VportPtr r = open(record, KvDb::openForWriting);
    const KvDbDictionaryPtr xdict =
        openDictionary(r->extensionDictionaryId(), KvDb::openForWriting);
    xdict->removeKey(KvString(kGeneralKey));
  }
  store(kGeneralKey, {real(41, 12.0)});
  {
    const VportPtr r = open(record, KvDb::openForWriting);
    storeNew(r->extensionDictionaryId(), KvString(kPhotographicKey));
  }
  ASSERT_TRUE(kvdbReadToneOperatorXrecords(read, open(record).get()));
  EXPECT_EQ(kvgiPhotographicParameters(read.get()), nullptr);
  EXPECT_EQ(read->brightness(), 12.0);
}

TEST_F(ToneOperatorRecords, PuttingNeedsWriteAccess) {
  Plain p;
  const VportPtr readOnly = open(record);
  EXPECT_EQ(errorRaisedBy([&] { readOnly->putToneOperatorParameters(p); }), eNotOpenForWrite);
  EXPECT_TRUE(readOnly->extensionDictionaryId().isNull());
}

TEST_F(ToneOperatorRecords, RenderObjectsAreFoundUnderTheirKeysWithoutBeingMade) {
  using Lookup = void (*)(KvDbObjectId&, KvDbDatabase*, bool);
  const struct {
    Lookup lookup;
    const KvChar* key;
    const char* className;
  } kCases[] = {
      {&kvdbCreateRenderGlobal, u"ACAD_RENDER_GLOBAL", "AcDbRenderGlobal"},
      {&kvdbCreateRenderEnvironment, u"ACAD_RENDER_ENVIRONMENT", "AcDbRenderEnvironment"},
      {&kvdbCreateMentalRayRenderSettings, u"ACAD_RENDER_ACTIVE_SETTINGS",
       "AcDbMentalRayRenderSettings"},
      {&kvdbCreateRapidRTRenderSettings, u"ACAD_RENDER_ACTIVE_RAPIDRT_SETTINGS",
       "AcDbRapidRTRenderSettings"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.className);
    KvDbObjectId id = record;
    c.lookup(id, nullptr, true);
    EXPECT_TRUE(id.isNull());
    id = record;
    c.lookup(id, database.get(), false);
    EXPECT_TRUE(id.isNull());
    // No scene module here: making one fails and stores nothing.
    EXPECT_THROW(c.lookup(id, database.get(), true), KvError);
    c.lookup(id, database.get(), false);
    EXPECT_TRUE(id.isNull());
    const KvDbObjectId stored = storeRoot(c.key);
    c.lookup(id, database.get(), false);
    EXPECT_EQ(id, stored);
    c.lookup(id, database.get(), true);
    EXPECT_EQ(id, stored);
  }

  // A root object that is no dictionary.
  database->databaseImpl()->header_.ids.namedObjectsDictionary = record;
  KvDbObjectId id;
  EXPECT_EQ(errorRaisedBy([&] { kvdbCreateRenderEnvironment(id, database.get(), false); }),
            eNotThatKindOfClass);
}

TEST_F(ToneOperatorRecords, RecordTraitsFollowTheOrderAndSkipWhatIsMissing) {
  const KvDbObjectId style = storeNew(addDictionary(), KvString(u"style"));
  const KvDbObjectId background = storeNew(addDictionary(), KvString(u"background"));
  using Text = KvToneRecordingViewportTraits;
  {
    // A bare record: no ids, no render objects, the default tone.
    {
      const VportPtr w = open(record, KvDb::openForWriting);
      w->putDefaultLightingOn(true);
      w->putDefaultLightingType(2);
    }
    Text traits;
    EXPECT_EQ(open(record)->applyTraits(&traits), 0u);
    const VportPtr r = open(record);
    std::vector<std::string> expected = {"lightingOn", "lightingType 2"};
    expected.push_back("ambient " + std::to_string(r->fetchAmbientColor().entityColor().color()));
    expected.push_back("brightness " + std::to_string(r->fetchBrightness()));
    expected.push_back("contrast " + std::to_string(r->fetchContrast()));
    expected.push_back("tone");
    EXPECT_EQ(traits.calls, expected);
    EXPECT_TRUE(traits.tone == Plain());
  }

  const VportPtr r = open(record, KvDb::openForWriting);
  r->putVisualStyleId(style);
  r->putBackgroundId(background);
  const KvDbObjectId sun = r->attachSun(KvDbTestObject::create().get());
  r->putDefaultLightingOn(false);
  r->putBrightness(0.75);
  r->putContrast(-0.5);
  KvCmColor ambient;
  ambient.assignRgb(1, 2, 3);
  r->putAmbientColor(ambient);
  Photographic tone;
  changeGeneralFields(tone);
  ASSERT_TRUE(tone.setTemperature(12000.0));
  r->putToneOperatorParameters(tone);
  r->downgradeToRead();

  // The mental-ray settings serve only while no RapidRT settings load.
  const KvDbObjectId environment = storeRoot(u"ACAD_RENDER_ENVIRONMENT");
  const KvDbObjectId mentalRay = storeRoot(u"ACAD_RENDER_ACTIVE_SETTINGS");
  const std::vector<std::string> look = {"visualStyle " + Text::idText(style),
                                         "sun " + Text::idText(sun),
                                         "background " + Text::idText(background),
                                         "lightingOff",
                                         "ambient " + std::to_string(ambient.entityColor().color()),
                                         "brightness " + std::to_string(0.75),
                                         "contrast " + std::to_string(-0.5),
                                         "environment " + Text::idText(environment)};
  {
    Text traits;
    EXPECT_EQ(r->applyTraits(&traits), 0u);
    std::vector<std::string> expected = look;
    expected.push_back("settings " + Text::idText(mentalRay));
    expected.push_back("tone photographic");
    EXPECT_EQ(traits.calls, expected);
    EXPECT_TRUE(traits.tone == tone);
    EXPECT_EQ(traits.temperature, 12000.0);
  }
  const KvDbObjectId rapid = storeRoot(u"ACAD_RENDER_ACTIVE_RAPIDRT_SETTINGS");
  {
    Text traits;
    r->applyTraits(&traits);
    EXPECT_EQ(traits.calls.at(look.size()), "settings " + Text::idText(rapid));
  }
  // An erased object does not load and is left out.
  KvDbObjectId(rapid).openOrThrow(KvDb::openForWriting)->setErased(true);
  KvDbObjectId(environment).openOrThrow(KvDb::openForWriting)->setErased(true);
  {
    Text traits;
    r->applyTraits(&traits);
    std::vector<std::string> expected(look.begin(), look.end() - 1);
    expected.push_back("settings " + Text::idText(mentalRay));
    expected.push_back("tone photographic");
    EXPECT_EQ(traits.calls, expected);
  }
}

}  // namespace

}  // namespace kvdbtoneoperatorxrecordstest

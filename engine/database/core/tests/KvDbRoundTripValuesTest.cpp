#include <gtest/gtest.h>

#include <cstdint>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbLoadedCore.h"
#include "KvDbObjectContext.h"
#include "KvDbRoundTripValues.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbroundtripvaluestest {

namespace {

class RoundTripValues : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->header_.ids.namedObjectsDictionary = addDictionary();
  }
  KvDbObjectId addStyle(KvDbObjectId dictionary, const KvChar* name) {
    return storeNew(dictionary, KvString(name));
  }
};

TEST_F(RoundTripValues, IntegersFromTextStopAtTheFirstOtherCharacter) {
  const struct {
    const KvChar* text;
    int32_t value;
  } cases[] = {
      {u"", 0},
      {u"abc", 0},
      {u" 42x", 42},
      {u"-7", -7},
      {u"\t+15", 15},
      {u"- 3", 0},
      {u"2147483647", INT32_MAX},
      {u"2147483648", INT32_MAX},
      {u"-2147483648", INT32_MIN},
      {u"-99999999999999999999", INT32_MIN},
      {u"00012", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.text).toAnsi());
    EXPECT_EQ(kvdbIntFromText(c.text), c.value);
  }
  for (const int32_t v : {0, 1, -1, 123456, INT32_MAX, INT32_MIN})
    EXPECT_EQ(kvdbIntFromText(kvdbIntToText(v)), v);
  EXPECT_EQ(kvdbIntToText(-305), KvString(u"-305"));
}

TEST_F(RoundTripValues, ColoursReadBackFromTheirText) {
  KvCmColor byBlock, index, rgb, none;
  byBlock.changeMethod(KvCmEntityColor::kByBlock);
  index.setIndexColor(42);
  rgb.assignRgb(10, 200, 30);
  none.changeMethod(KvCmEntityColor::kNone);
  for (const KvCmColor& c : {KvCmColor(), byBlock, index, rgb, none}) {
    const KvString text = kvdbColorToText(c);
    SCOPED_TRACE(text.toAnsi());
    EXPECT_EQ(kvdbColorFromText(text), c);
  }
  EXPECT_EQ(kvdbColorToText(rgb), KvString(u"RGB:10,200,30"));
  EXPECT_EQ(errorRaisedBy([] { kvdbColorFromText(u"purple-ish"); }), eInvalidInput);
}

TEST_F(RoundTripValues, TransparencyTexts) {
  const struct {
    const KvChar* text;
    KvResult error;
    uint32_t packed;
  } cases[] = {
      {u"  bylayer ", eOk, 0},
      {u"ByBlock", eOk, 0x01000000},
      {u".", eOk, 0x03000000},
      {u"0", eOk, 0x020000FF},
      {u"50", eOk, 0x0200007F},
      {u"90", eOk, 0x02000019},
      {u"", eInvalidInput, 0},
      {u"   ", eInvalidInput, 0},
      {u"-5", eOutOfRange, 0},
      {u"5%", eOutOfRange, 0},
      {u"91", eOutOfRange, 0},
      {u"100", eOutOfRange, 0},
      {u"99999999999999999999", eOutOfRange, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.text).toAnsi());
    KvCmTransparency result;
    EXPECT_EQ(errorRaisedBy([&] { result = kvdbTransparencyFromText(c.text, nullptr); }), c.error);
    if (c.error == eOk) {
      EXPECT_EQ(result.serializeOut(), c.packed);
    }
  }
  const KvResBufPtr wrongCode = KvResBuf::createWithString(1, u"50");
  EXPECT_EQ(errorRaisedBy([&] { kvdbTransparencyFromResBuf(wrongCode.get(), nullptr); }),
            eInvalidResBuf);
  EXPECT_EQ(errorRaisedBy([] { kvdbTransparencyFromResBuf(nullptr, nullptr); }), eInvalidResBuf);

  EXPECT_EQ(kvdbFormatTransparency(KvCmTransparency(0)), KvString(u"ByLayer"));
  EXPECT_EQ(kvdbFormatTransparency(KvCmTransparency(0x020000FF)), KvString(u"0"));
  // More than 90 percent is written as 90, the most the reader takes back.
  EXPECT_EQ(kvdbFormatTransparency(KvCmTransparency(0x02000000)), KvString(u"90"));
  EXPECT_EQ(kvdbFormatTransparency(KvCmTransparency(0x02000000 | 20)), KvString(u"90"));
  EXPECT_EQ(kvdbFormatTransparency(KvCmTransparency(0x02000000 | 25)), KvString(u"90"));
  EXPECT_EQ(errorRaisedBy([] { kvdbTransparencyFromText(u"100", nullptr); }), eOutOfRange);
  // Every alpha that 0 to 90 percent give reads back from its own text.
  for (int percent = 0; percent <= 90; ++percent) {
    SCOPED_TRACE(percent);
    KvString text;
    text.setFormatted(u"%d", percent);
    const KvCmTransparency t = kvdbTransparencyFromText(text, nullptr);
    EXPECT_EQ(kvdbTransparencyFromText(kvdbFormatTransparency(t), nullptr), t);
  }
}

TEST_F(RoundTripValues, TableAndMLeaderStylesByNameAndBack) {
  KvDbDatabase* db = database.get();
  EXPECT_TRUE(kvdbTableStyleIdByName(KvString(), db).isNull());
  const KvDbObjectId tables = db->tableStyleDictionaryId(false);
  ASSERT_FALSE(tables.isNull());
  const KvDbObjectId standard = addStyle(tables, u"Standard");
  const KvDbObjectId wide = addStyle(tables, u"Wide");
  EXPECT_EQ(kvdbTableStyleIdByName(KvString(), db), standard);
  EXPECT_EQ(kvdbTableStyleIdByName(u"Wide", db), wide);
  EXPECT_EQ(errorRaisedBy([&] { kvdbTableStyleIdByName(u"Narrow", db); }), eInvalidInput);
  EXPECT_EQ(kvdbTableStyleName(standard, db), KvString(u"Standard"));
  EXPECT_EQ(kvdbTableStyleName(KvDbObjectId(), db), KvString());
  EXPECT_EQ(kvdbTableStyleName(wide, db), KvString(u"Wide"));
  // A table style is no multileader style.
  EXPECT_EQ(kvdbMLeaderStyleName(wide, db), KvString());
  const KvDbObjectId leader = addStyle(db->mleaderStyleDictionaryId(false), u"Standard");
  EXPECT_EQ(kvdbMLeaderStyleIdByName(KvString(), db), leader);
  EXPECT_EQ(kvdbMLeaderStyleName(leader, db), KvString(u"Standard"));
}

TEST_F(RoundTripValues, ViewStylesDefaultByMeasurement) {
  KvDbDatabase* db = database.get();
  const KvDbObjectId details = db->detailViewStyleDictionaryId(true);
  const KvDbObjectId sections = db->sectionViewStyleDictionaryId(true);
  const KvDbObjectId imperialDetail = addStyle(details, u"Imperial24");
  const KvDbObjectId metricDetail = addStyle(details, u"Metric50");
  const KvDbObjectId imperialSection = addStyle(sections, u"Imperial24");
  EXPECT_EQ(kvdbDetailViewStyleIdByName(KvString(), db), imperialDetail);
  EXPECT_EQ(kvdbSectionViewStyleIdByName(KvString(), db), imperialSection);
  database->databaseImpl()->header_.vars.MEASUREMENT = 1;
  EXPECT_EQ(kvdbDetailViewStyleIdByName(KvString(), db), metricDetail);
  EXPECT_TRUE(kvdbSectionViewStyleIdByName(KvString(), db).isNull());
  EXPECT_EQ(kvdbSectionViewStyleIdByName(u"Imperial24", db), imperialSection);
  EXPECT_EQ(kvdbDetailViewStyleName(metricDetail, db), KvString(u"Metric50"));
  EXPECT_EQ(kvdbSectionViewStyleName(imperialSection, db), KvString(u"Imperial24"));
}

TEST_F(RoundTripValues, AStyleDictionaryOfAnotherClassIsRefused) {
  KvDbDatabase* db = database.get();
  const KvDbObjectId notADictionary =
      storeNew(database->databaseImpl()->header_.ids.namedObjectsDictionary, u"ACAD_TABLESTYLE");
  ASSERT_FALSE(notADictionary.isNull());
  EXPECT_EQ(errorRaisedBy([&] { kvdbTableStyleIdByName(KvString(), db); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { kvdbTableStyleIdByName(KvString(), nullptr); }), eNoDatabase);
}

TEST_F(RoundTripValues, AnnotationScalesWithoutTheirCollection) {
  // Without the entities module the drawing has no annotation scale collection.
  EXPECT_FALSE(kvdbAnnotationScaleByName(u"1:1", database.get()));
  EXPECT_EQ(kvdbAnnotationScaleName(KvSmartPtr<KvDbObjectContext>()), KvString());
}

}  // namespace

}  // namespace kvdbroundtripvaluestest

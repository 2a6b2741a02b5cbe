// A table style across file versions: what each target keeps of it before a save (the style
// itself, the value formats in the round-trip record, the cell styles in a map, the template in
// the extension dictionary) and what a load takes back, for a style on the recompose list and for
// one that another program may have changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbCellStyleMap.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTableStyle.h"
#include "KvDbTableStyleImpl.h"
#include "KvDbTableTemplate.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"

namespace kvdbtablestyleconversiontest {

namespace {

const KvChar kRecordKey[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kMapKey[] = u"ACAD_ROUNDTRIP_2008_TABLESTYLE_CELLSTYLEMAP";
const KvChar kTemplateKey[] = u"ACAD_ROUNDTRIP_2008_TABLESTYLE_TEMPLATE";

constexpr int32_t kDwg = 0;
constexpr int32_t kDxf = 1;

using Items = std::vector<std::pair<int32_t, std::string>>;

class KvDbTableStyleConversionTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }

  KvDbObjectId addStyle(const KvChar* name) {
    return KvDbTableStyle::createInstance()->postToDatabase(database.get(), KvString(name));
  }
  KvDbTableStylePtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbTableStyle::cast(id.openOrThrow(mode).get());
  }
  static KvDbTableStyleImpl& implOf(const KvDbTableStylePtr& s) { return *s->tableStyleImpl(); }

  void downgrade(KvDbObjectId id, int32_t format, KvDb::DwgVersion version) {
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(object.get())->downgradeForSave(object.get(), format, version);
  }
  void upgrade(KvDbObjectId id, int32_t format, KvDb::DwgVersion version) {
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(object.get())->upgradeAfterLoad(object.get(), format, version);
  }
  bool inStyleDictionary(KvDbObjectId id) {
    return KvDbDictionary::cast(database->tableStyleDictionaryId(false).openOrThrow().get())
        ->hasId(id);
  }
  bool recomposed(KvDbObjectId id) { return database->databaseImpl()->isRecomposeMember(id); }
  // The entry of the style's extension dictionary; null without one.
  KvDbObjectId entry(KvDbObjectId style, const KvChar* key) {
    const KvDbObjectId dictionary = open(style)->extensionDictionaryId();
    if (dictionary.isNull() || dictionary.objectErased()) return {};
    return KvDbDictionary::cast(dictionary.openOrThrow().get())->idFor(KvString(key));
  }
  Items recordItems(KvDbObjectId style) {
    Items items;
    const KvDbObjectId id = entry(style, kRecordKey);
    if (id.isNull()) return items;
    const KvResBufPtr chain = KvDbXrecord::cast(id.openOrThrow().get())->dataChain(database.get());
    for (const KvResBuf* b = chain.get(); b; b = b->nextInChain().get())
      items.emplace_back(b->groupCode(), b->groupCode() < 10 || b->groupCode() == 102
                                             ? b->stringValue().toAnsi()
                                             : std::to_string(b->intValue()));
    return items;
  }
  std::vector<std::string> mapNames(KvDbObjectId style) {
    std::vector<std::string> names;
    const KvDbObjectId id = entry(style, kMapKey);
    if (id.isNull()) return names;
    for (const KvCellStyle& s :
         KvDbCellStyleMap::query(id.openOrThrow().get())->cellStyleMapImpl()->cellStyles)
      names.push_back(s.cellStyleName.toAnsi());
    return names;
  }
};

TEST_F(KvDbTableStyleConversionTest, R2000DwgGetsTheFormatSectionAndAMapOfTheCellStyles) {
  const KvDbObjectId id = addStyle(u"Plain");
  downgrade(id, kDwg, KvDb::kDwgAC1015);
  EXPECT_TRUE(inStyleDictionary(id));
  const Items expected = {{102, "ACAD_ROUNDTRIP_PRE2007_TABLESTYLE"},
                          {90, "4"},
                          {91, "0"},
                          {1, ""},
                          {92, "4"},
                          {93, "0"},
                          {2, ""},
                          {94, "4"},
                          {95, "0"},
                          {3, ""}};
  EXPECT_EQ(recordItems(id), expected);
  EXPECT_EQ(mapNames(id), (std::vector<std::string>{"_DATA", "_TITLE", "_HEADER"}));
  EXPECT_TRUE(recomposed(id));
}

TEST_F(KvDbTableStyleConversionTest, TargetsWithoutTableStylesTakeTheStyleOutOfItsDictionary) {
  const struct {
    int32_t format;
    KvDb::DwgVersion version;
    bool roundTrip;
    bool kept;
  } cases[] = {
      {kDwg, KvDb::kDwgAC1015, false, false}, {kDxf, KvDb::kDwgAC1014, true, false},
      {kDwg, KvDb::kDwgAC1009, true, false},  {kDxf, KvDb::kDwgAC1015, false, false},
      {kDwg, KvDb::kDwgAC1014, true, true},   {kDxf, KvDb::kDwgAC1015, true, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version) * 10 + c.format);
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const KvDbObjectId id = addStyle((u"S" + std::u16string(1, char16_t(u'a' + n++))).c_str());
    downgrade(id, c.format, c.version);
    EXPECT_EQ(inStyleDictionary(id), c.kept);
    if (c.kept) continue;
    EXPECT_TRUE(open(id)->extensionDictionaryId().isNull());
  }
  host.assignSAVEROUNDTRIP(true);
  // DXF of R2000 keeps the style without round-trip data.
  const KvDbObjectId dxf = addStyle(u"Dxf2000");
  downgrade(dxf, kDxf, KvDb::kDwgAC1015);
  EXPECT_TRUE(open(dxf)->extensionDictionaryId().isNull());
}

TEST_F(KvDbTableStyleConversionTest, R2007GetsAMapOnlyAndR2010OnlyTheOlderMarginCopies) {
  const KvDbObjectId r2007 = addStyle(u"R2007");
  downgrade(r2007, kDwg, KvDb::kDwgAC1021);
  EXPECT_TRUE(entry(r2007, kRecordKey).isNull());
  EXPECT_EQ(mapNames(r2007).size(), 3u);

  const KvDbObjectId r2010 = addStyle(u"R2010");
  {
    const KvDbTableStylePtr s = open(r2010, KvDb::openForWriting);
    implOf(s).tableCellStyle.margins.values = {0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
  }
  downgrade(r2010, kDwg, KvDb::kDwgAC1024);
  EXPECT_TRUE(open(r2010)->extensionDictionaryId().isNull());
  EXPECT_FALSE(recomposed(r2010));
  EXPECT_EQ(open(r2010)->fetchHorizontalCellMargin(), 0.3);
  EXPECT_EQ(open(r2010)->fetchVerticalCellMargin(), 0.2);
}

TEST_F(KvDbTableStyleConversionTest, TheTemplateTravelsInTheDictionaryOfADxfAndComesBack) {
  const KvDbObjectId id = addStyle(u"Templated");
  const KvSmartPtr<KvDbTableTemplate> made = KvDbTableTemplate::createInstance();
  made->resize(2, 3);
  const KvDbObjectId templateId = database->addObject(made.get(), id);
  open(id, KvDb::openForWriting)->tableStyleImpl()->templateId = templateId;

  downgrade(id, kDxf, KvDb::kDwgAC1018);
  EXPECT_EQ(entry(id, kTemplateKey), templateId);
  EXPECT_EQ(templateId.openOrThrow()->ownerObjectId(), open(id)->extensionDictionaryId());
  EXPECT_TRUE(recomposed(templateId));
  EXPECT_FALSE(recordItems(id).empty());
  EXPECT_EQ(mapNames(id).size(), 3u);

  upgrade(id, kDxf, KvDb::kDwgAC1018);
  EXPECT_EQ(open(id)->tableStyleImpl()->templateId, templateId);
  EXPECT_EQ(templateId.openOrThrow()->ownerObjectId(), id);
  // Everything was taken back: the extension dictionary went with it.
  EXPECT_TRUE(open(id)->extensionDictionaryId().isNull() ||
              open(id)->extensionDictionaryId().objectErased());
}

TEST_F(KvDbTableStyleConversionTest, ARecomposedStyleTakesTheSectionThenTheMapOverTheOlderRecord) {
  const KvDbObjectId id = addStyle(u"Formats");
  {
    const KvDbTableStylePtr s = open(id, KvDb::openForWriting);
    s->putDataType(2, 1, 1);
    s->putFormat(KvString(u"%lu2%pr3"), 1);
    implOf(s).cellStyles.writableAt(0).content.rotation = 0.5;
  }
  downgrade(id, kDwg, KvDb::kDwgAC1018);
  // What the older record of an R2004 file gives back: alignment and height as another program
  // left them, and none of the newer fields.
  {
    const KvDbTableStylePtr s = open(id, KvDb::openForWriting);
    KvCellStyle& data = implOf(s).cellStyles.writableAt(0);
    data.content.alignment = 9;
    data.content.textHeight = 0.5;
    data.content.dataType = 512;
    data.content.formatString = KvString();
    data.content.rotation = 0.0;
    data.cellStyleName = KvString(u"renamed");
  }
  upgrade(id, kDwg, KvDb::kDwgAC1018);
  const KvDbTableStylePtr s = open(id);
  const KvCellStyle& data = implOf(s).cellStyles[0];
  EXPECT_EQ(data.content.dataType, 2);
  EXPECT_EQ(data.content.unitType, 1);
  EXPECT_EQ(data.content.formatString, KvString(u"%lu2%pr3"));
  EXPECT_EQ(data.content.rotation, 0.5);
  EXPECT_EQ(data.cellStyleName, KvString(u"_DATA"));
  EXPECT_EQ(data.content.alignment, 9);
  EXPECT_EQ(data.content.textHeight, 0.5);
  EXPECT_EQ(implOf(s).cellStyles.length(), 3);
  EXPECT_TRUE(s->extensionDictionaryId().isNull() || s->extensionDictionaryId().objectErased());
}

TEST_F(KvDbTableStyleConversionTest, AStyleOffTheRecomposeListKeepsTheMapAndConvertsOlderFields) {
  for (int32_t measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    database->assignMEASUREMENT(measurement);
    const KvDbObjectId id = addStyle(measurement ? u"Metric" : u"Imperial");
    {
      const KvDbTableStylePtr s = open(id, KvDb::openForWriting);
      implOf(s).cellStyles.writableAt(1).tableFlags = 0;
      implOf(s).cellStyles.writableAt(2).backgroundColor.setIndexColor(3);
      implOf(s).cellStyles.writableAt(2).backgroundFill = false;
    }
    downgrade(id, kDwg, KvDb::kDwgAC1018);
    database->databaseImpl()->clearRecomposeIds();
    {
      const KvDbTableStylePtr s = open(id, KvDb::openForWriting);
      implOf(s).horizontalCellMargin = 0.25;
      implOf(s).verticalCellMargin = 0.125;
    }
    upgrade(id, kDwg, KvDb::kDwgAC1018);
    EXPECT_FALSE(entry(id, kMapKey).isNull());
    // The format section needs no list: it went.
    EXPECT_TRUE(entry(id, kRecordKey).isNull());
    const KvDbTableStylePtr s = open(id);
    const double spacing = measurement ? 0.18 : 0.06;
    for (const KvCellStyle* style :
         {static_cast<const KvCellStyle*>(&implOf(s).tableCellStyle), &implOf(s).cellStyles[0],
          &implOf(s).cellStyles[1], &implOf(s).cellStyles[2]}) {
      EXPECT_EQ(style->margins.values,
                (std::array<double, 6>{0.125, 0.25, 0.125, 0.25, spacing, spacing}));
    }
    EXPECT_EQ(implOf(s).cellStyles[1].tableFlags & 0x8000, 0x8000u);
    EXPECT_EQ(implOf(s).cellStyles[2].backgroundColor.methodCode(), KvCmEntityColor::kNone);
  }
}

TEST_F(KvDbTableStyleConversionTest, ANewerDwgTakesTheOlderMarginCopiesFromTheTableLevel) {
  const KvDbObjectId table = addStyle(u"TableLevel");
  const KvDbObjectId data = addStyle(u"DataLevel");
  {
    const KvDbTableStylePtr s = open(table, KvDb::openForWriting);
    implOf(s).tableCellStyle.marginsPresent = 1;
    implOf(s).tableCellStyle.margins.values = {0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
  }
  {
    const KvDbTableStylePtr s = open(data, KvDb::openForWriting);
    implOf(s).tableCellStyle.marginsPresent = 0;
    implOf(s).cellStyles.writableAt(0).margins.values = {0.7, 0.8, 0.9, 1.0, 1.1, 1.2};
  }
  upgrade(table, kDwg, KvDb::kDwgAC1024);
  upgrade(data, kDwg, KvDb::kDwgAC1024);
  EXPECT_EQ(open(table)->fetchVerticalCellMargin(), 0.2);
  EXPECT_EQ(open(table)->fetchHorizontalCellMargin(), 0.3);
  EXPECT_EQ(open(data)->fetchVerticalCellMargin(), 0.7);
  EXPECT_EQ(open(data)->fetchHorizontalCellMargin(), 0.8);
  EXPECT_EQ(implOf(open(data)).tableCellStyle.margins.values[2], 0.7);
  EXPECT_EQ(implOf(open(data)).tableCellStyle.margins.values[3], 0.8);
}

TEST_F(KvDbTableStyleConversionTest, AMapHandleOfAnotherClassIsPassedOver) {
  const KvDbObjectId id = addStyle(u"Stranger");
  const KvSmartPtr<KvDbXrecord> stranger = KvDbXrecord::createInstance();
  const KvDbObjectId strangerId =
      database->addObject(stranger.get(), database->namedObjectsDictionaryId());
  {
    const KvDbTableStylePtr s = open(id, KvDb::openForWriting);
    s->ensureExtensionDictionary();
    const KvSmartPtr<KvDbXrecord> record = s->openExtensionXrecord(KvString(kRecordKey), 0);
    const KvResBufPtr head = KvResBuf::createWithString(102, kMapKey);
    head->linkNext(KvResBuf::createWithObjectId(360, strangerId).get());
    record->storeResBufChain(head.get(), database.get());
  }
  database->databaseImpl()->addRecomposeMember(id);
  const std::string before = open(id)->cellStyleAt(0).cellStyleName.toAnsi();
  upgrade(id, kDwg, KvDb::kDwgAC1021);
  EXPECT_EQ(open(id)->cellStyleAt(0).cellStyleName.toAnsi(), before);
  EXPECT_EQ(open(id)->cellStyleCount(), 3);
  EXPECT_TRUE(entry(id, kRecordKey).isNull());
}

}  // namespace

}  // namespace kvdbtablestyleconversiontest

// The table style: defaults, row-kind properties and their argument checks, names, database
// defaults, the current style of a database, the older and newer DWG records, the DXF record and
// the audit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTableStyle.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTableStyleImpl.h"
#include "KvDbXrecord.h"
#include "KvTestSupport.h"

namespace kvdbtablestyletest {

namespace {

constexpr int32_t kData = 1;
constexpr int32_t kTitle = 2;
constexpr int32_t kHeader = 4;

// Every report as "value|validation|default".
class RecordingAudit : public KvDbAuditInfo {
 public:
  explicit RecordingAudit(bool fix) { setFixErrors(fix); }
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    findings.push_back((value + u"|" + validation + u"|" + defaultValue).toAnsi());
  }
  std::vector<std::string> findings;
};

class KvDbTableStyleTest : public KvDbDrawingTest {
 protected:
  // A drawing with its standard contents: dictionaries, text styles, linetypes.
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }
  // A new object of the class read from the record into the named objects dictionary.
  KvDbObjectId readRecord(KvRxClass* c, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version) {
    const KvDbObjectId id = database->addObject(KvDbObject::cast(c->newInstance().get()).get(),
                                                database->namedObjectsDictionaryId());
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return id;
  }
  KvDbTableStylePtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbTableStyle::cast(id.openOrThrow(mode).get());
  }
  KvDbObjectId addStyle(const KvChar* name, KvDbTableStyle* style = nullptr) {
    const KvDbTableStylePtr made =
        style ? KvDbTableStyle::cast(style) : KvDbTableStyle::createInstance();
    return made->postToDatabase(database.get(), KvString(name));
  }
  KvDbObjectId textStyle() { return database->fetchTEXTSTYLE(); }

  // A style with the older model's fields and every row field away from their defaults.
  KvDbObjectId changedStyle() {
    const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
    KvDbTableStyleImpl& s = *style->tableStyleImpl();
    s.description = KvString(u"Bill of materials");
    s.bitFlags = 5;
    s.horizontalCellMargin = 0.125;
    s.verticalCellMargin = 0.0625;
    s.titleSuppressed = true;
    s.flowDirection = 1;
    s.tableCellStyle.tableFlags |= KvTableFormatBits::kTableFlowsUp;
    int32_t n = 0;
    for (KvCellStyle* c :
         {&s.cellStyles.writableAt(0), &s.cellStyles.writableAt(1), &s.cellStyles.writableAt(2)}) {
      ++n;
      c->content.textStyle = textStyle();
      c->content.textHeight = 0.3 + n;
      c->content.alignment = 3 + n;
      c->content.color.setIndexColor(int16_t(n));
      c->backgroundColor.assignRgb(uint8_t(10 * n), 20, 30);
      c->backgroundFill = true;
      c->content.dataType = 2;
      c->content.unitType = n;
      c->content.formatString = KvString(u"%lu2");
      for (int g = 0; g < 6; ++g) {
        c->grids[g].lineweight = 13 + g;
        c->grids[g].visibility = (g + n) % 2;
        c->grids[g].color.setIndexColor(int16_t(g + 1));
      }
    }
    return addStyle(u"Changed", style.get());
  }

  // Newer-model fields the older records do not hold.
  void changeNewerFields(KvDbTableStyleImpl& s) {
    s.dwgRecordByte = 3;
    s.dwgRecordValue1 = 9;
    s.dwgRecordValue2 = 102;
    s.tableCellStyle.margins.values = {0.5, 0.25, 0.5, 0.25, 0.1, 0.2};
    s.tableCellStyle.marginsPresent = 1;
    KvCellStyle extra = s.cellStyles[0];
    extra.cellStyleName = KvString(u"Totals");
    extra.cellStyleId = 7;
    extra.content.rotation = 1.5;
    extra.content.overrideMask = KvTableFormatBits::kRotation;
    s.cellStyles.pushBack(extra);
    s.cellStyles.writableAt(1).grids[2].linetype = database->byBlockLinetypeId();
    s.cellStyles.writableAt(1).grids[2].lineStyle = 2;
  }

  KvDbObjectId readInto(const KvArray<uint8_t>& bytes, KvDb::DwgVersion version) {
    const KvDbObjectId id = addStyle(u"Read");
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return id;
  }

  static void expectSameRows(const KvDbTableStyleImpl& a, const KvDbTableStyleImpl& b,
                             bool withFormat) {
    for (int32_t p = 0; p < 3; ++p) {
      SCOPED_TRACE(p);
      const KvCellStyle& x = a.cellStyles[p];
      const KvCellStyle& y = b.cellStyles[p];
      EXPECT_EQ(x.content.textStyle, y.content.textStyle);
      EXPECT_EQ(x.content.textHeight, y.content.textHeight);
      EXPECT_EQ(x.content.alignment, y.content.alignment);
      EXPECT_EQ(x.content.color, y.content.color);
      EXPECT_EQ(x.backgroundColor, y.backgroundColor);
      EXPECT_EQ(x.backgroundFill, y.backgroundFill);
      for (int g = 0; g < 6; ++g) {
        EXPECT_EQ(x.grids[g].lineweight, y.grids[g].lineweight);
        EXPECT_EQ(x.grids[g].visibility, y.grids[g].visibility);
        EXPECT_EQ(x.grids[g].color, y.grids[g].color);
      }
      if (!withFormat) continue;
      EXPECT_EQ(x.content.dataType, y.content.dataType);
      EXPECT_EQ(x.content.unitType, y.content.unitType);
      EXPECT_EQ(x.content.formatString, y.content.formatString);
    }
  }
};

// --- defaults and accessors --------------------------------------------------------------------

TEST_F(KvDbTableStyleTest, FreshStyleHoldsThreeRowStylesAndTheTableLevel) {
  const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
  EXPECT_EQ(style->fetchFlowDirection(), 0);
  EXPECT_EQ(style->fetchHorizontalCellMargin(), 0.06);
  EXPECT_EQ(style->fetchVerticalCellMargin(), 0.06);
  struct Case {
    int32_t kind;
    double height;
    int32_t alignment;
    const char* name;
    int32_t id;
    int32_t styleClass;
  } const cases[] = {
      {kData, 0.18, 2, "_DATA", 3, 2},
      {kTitle, 0.25, 1, "_TITLE", 1, 1},
      {kHeader, 0.18, 1, "_HEADER", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(style->fetchTextHeight(c.kind), c.height);
    EXPECT_EQ(style->fetchAlignment(c.kind), c.alignment);
    EXPECT_TRUE(style->isBackgroundColorNone(c.kind));
    const int32_t index = style->cellStyleIndexOfRowKind(c.kind);
    ASSERT_GE(index, 0);
    const KvCellStyle cell = style->cellStyleAt(index);
    EXPECT_EQ(std::string(cell.cellStyleName.toAnsi()), c.name);
    EXPECT_EQ(cell.cellStyleId, c.id);
    EXPECT_EQ(cell.cellStyleClass, c.styleClass);
    EXPECT_EQ(cell.content.dataType, 4);
    EXPECT_EQ(cell.recordKind, 5);
    EXPECT_EQ(cell.presentGridCount(), 6);
  }
  EXPECT_EQ(style->cellStyleAt(0).cellStyleName, KvString(u"_DATA"));
  EXPECT_EQ(style->tableCellStyle().cellStyleName, KvString(u"Table"));
  EXPECT_EQ(style->tableCellStyle().cellStyleId, 4);
  EXPECT_EQ(style->fetchGridLineweight(3, kData), -3);
  EXPECT_EQ(style->fetchGridLineweight(4, kData), -2);
  EXPECT_EQ(style->fetchTextHeight(8), 0.0);
  EXPECT_EQ(style->cellStyleIdOfName(KvString(u"_HEADER")), 2);
  EXPECT_EQ(style->cellStyleNameOfId(1), KvString(u"_TITLE"));
}

TEST_F(KvDbTableStyleTest, SettersRefuseBadArgumentsAndChangeNothing) {
  const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
  const KvCmColor red(KvCmEntityColor::kByColor);
  struct Case {
    const char* what;
    std::function<void()> call;
  } const cases[] = {
      {"height 0", [&] { style->putTextHeight(0.0, kData); }},
      {"height below 0", [&] { style->putTextHeight(-1.0, kData); }},
      {"mask 8", [&] { style->putTextHeight(1.0, 8); }},
      {"alignment 10", [&] { style->putAlignment(10, kData); }},
      {"edge mask 64", [&] { style->putGridLineweight(50, 64, kData); }},
      {"colour mask 9", [&] { style->putColor(red, 9); }},
      {"null text style", [&] { style->putTextStyle(KvDbObjectId(), kData); }},
      {"flags 16", [&] { style->putBitFlags(16); }},
      {"flags -1", [&] { style->putBitFlags(-1); }},
      {"flow 2", [&] { style->putFlowDirection(2); }},
      {"description of 256",
       [&] { style->putDescription(KvString(std::u16string(256, u'x').c_str())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorRaisedBy(c.call), eInvalidInput);
  }
  EXPECT_EQ(style->fetchTextHeight(kData), 0.18);
  EXPECT_EQ(style->fetchAlignment(kData), 2);
  EXPECT_EQ(style->fetchGridLineweight(1, kData), -2);
  EXPECT_EQ(style->fetchFlowDirection(), 0);
  EXPECT_EQ(style->fetchBitFlags(), 0);
}

TEST_F(KvDbTableStyleTest, TextHeightIsTheTextStylesFixedHeightWhenItHasOne) {
  struct Case {
    double fixed;
    double expected;
  };
  // Within 1e-10 of 0 a text style has no fixed height: the cell style's own height counts.
  const Case cases[] = {{2.5, 2.5}, {1e-11, 0.18}, {0.0, 0.18}, {0.75, 0.75}};
  const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
  style->putTextStyle(textStyle(), kData | kHeader);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixed);
    KvDbTextStyleTableRecord::cast(textStyle().openOrThrow(KvDb::openForWriting).get())
        ->putTextSize(c.fixed);
    EXPECT_EQ(style->fetchTextHeight(kData), c.expected);
    EXPECT_EQ(style->fetchTextHeight(kHeader), c.expected);
    EXPECT_EQ(style->cellStyleTextHeight(KvString(u"_DATA")), c.expected);
    // The title style names no text style: its own height stays.
    EXPECT_EQ(style->fetchTextHeight(kTitle), 0.25);
  }
}

TEST_F(KvDbTableStyleTest, MaskNamingAMissingRowStyleStopsThereAndKeepsEarlierKinds) {
  const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
  // A header style of another name, as a newer record can bring.
  style->tableStyleImpl()->cellStyles.writableAt(2).cellStyleName = KvString(u"Heading");
  EXPECT_EQ(errorRaisedBy([&] { style->putTextHeight(0.5, kData | kTitle | kHeader); }),
            eInvalidIndex);
  EXPECT_EQ(style->fetchTextHeight(kData), 0.5);
  EXPECT_EQ(style->fetchTextHeight(kTitle), 0.5);
  EXPECT_EQ(style->fetchTextHeight(kHeader), 0.0);
  // The margin setter changes the styles there are and no other.
  style->putHorizontalCellMargin(0.1);
  const KvDbTableStyleImpl& s = *style->tableStyleImpl();
  EXPECT_EQ(style->fetchHorizontalCellMargin(), 0.1);
  EXPECT_EQ(s.cellStyles[0].margins.values[1], 0.1);
  EXPECT_EQ(s.cellStyles[0].margins.values[3], 0.1);
  EXPECT_EQ(s.cellStyles[1].margins.values[1], 0.1);
  EXPECT_EQ(s.cellStyles[2].margins.values[1], 0.06);
  EXPECT_EQ(s.cellStyles[0].margins.values[0], 0.06);
  // The vertical margin is the top and bottom pair.
  style->putVerticalCellMargin(0.2);
  EXPECT_EQ(style->fetchVerticalCellMargin(), 0.2);
  EXPECT_EQ(s.verticalCellMargin, 0.2);
  EXPECT_EQ(s.tableCellStyle.margins.values[2], 0.2);
  EXPECT_EQ(s.cellStyles[1].margins.values[0], 0.2);
  EXPECT_EQ(s.cellStyles[1].margins.values[2], 0.2);
  EXPECT_EQ(s.cellStyles[1].margins.values[3], 0.1);
  EXPECT_EQ(s.cellStyles[2].margins.values[0], 0.06);
}

TEST_F(KvDbTableStyleTest, RowPropertiesReachTheCellStyleOfEachKind) {
  const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
  style->putAlignment(9, kTitle | kHeader);
  style->putGridVisibility(1, 4 | 32, kData);
  style->putDataType(2, 3, kHeader);
  style->putFormat(KvString(u"%lu2"), kTitle);
  style->putFlowDirection(1);
  EXPECT_EQ(style->fetchAlignment(kTitle), 9);
  EXPECT_EQ(style->fetchAlignment(kHeader), 9);
  EXPECT_EQ(style->fetchAlignment(kData), 2);
  EXPECT_EQ(style->fetchGridVisibility(4, kData), 1);
  EXPECT_EQ(style->fetchGridVisibility(32, kData), 1);
  EXPECT_EQ(style->fetchGridVisibility(1, kData), 0);
  int32_t dataType = 0, unitType = 0;
  style->fetchDataType(dataType, unitType, kHeader);
  EXPECT_EQ(dataType, 2);
  EXPECT_EQ(unitType, 3);
  EXPECT_EQ(style->fetchFormat(kTitle), KvString(u"%lu2"));
  EXPECT_EQ(errorRaisedBy([&] { style->fetchFormat(8); }), eInvalidInput);
  EXPECT_EQ(style->fetchFlowDirection(), 1);
  EXPECT_TRUE(style->tableCellStyle().tableFlags & KvTableFormatBits::kTableFlowsUp);

  style->putBackgroundColorNone(false, kData);
  EXPECT_FALSE(style->isBackgroundColorNone(kData));
  EXPECT_EQ(style->fetchBackgroundColor(kData).indexValue(), 7);
  style->putBackgroundColorNone(true, kData);
  EXPECT_TRUE(style->isBackgroundColorNone(kData));
  EXPECT_EQ(style->fetchBackgroundColor(kData).methodCode(), KvCmEntityColor::kNone);
  KvCmColor blue;
  blue.setIndexColor(5);
  style->putBackgroundColor(blue, kTitle);
  EXPECT_FALSE(style->isBackgroundColorNone(kTitle));
}

TEST_F(KvDbTableStyleTest, CellStyleGettersByNameFallBackWhenNothingIsFound) {
  const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
  KvDbTableStyleImpl& s = *style->tableStyleImpl();
  KvCellStyle& data = s.cellStyles.writableAt(0);
  data.content.textStyle = textStyle();
  data.content.textHeight = 0.4;
  data.content.color.setIndexColor(3);
  data.backgroundColor.setIndexColor(4);
  data.content.rotation = 0.5;
  data.margins.values[2] = 0.3;  // bottom
  KvGridFormat& bottom = *data.gridFormatFor(4);
  bottom.lineweight = 35;
  bottom.color.setIndexColor(6);
  bottom.visibility = 1;
  bottom.spacing = 0.2;
  bottom.lineStyle = 2;
  bottom.linetype = database->byBlockLinetypeId();
  s.tableCellStyle.content.textStyle = textStyle();
  s.tableCellStyle.content.alignment = 8;
  const KvString dataName(u"_DATA");
  const KvString missing(u"_data");  // names compare exactly
  const KvString table(u"Table");

  EXPECT_EQ(style->cellStyleTextStyle(dataName), textStyle());
  EXPECT_TRUE(style->cellStyleTextStyle(missing).isNull());
  // Only the text style getter does not find the table level by its name.
  EXPECT_TRUE(style->cellStyleTextStyle(table).isNull());
  EXPECT_TRUE(style->cellStyleTextStyle(KvString()).isNull());
  EXPECT_EQ(style->cellStyleAlignment(table), 8);
  EXPECT_EQ(style->cellStyleAlignment(KvString()), 8);

  struct Case {
    const char* what;
    std::function<double(const KvString&, int32_t)> get;
    int32_t kind;
    double found;
    double notFound;
  } const cases[] = {
      {"text height", [&](const KvString& n, int32_t) { return style->cellStyleTextHeight(n); },
       0, 0.4, 0.0},
      {"alignment",
       [&](const KvString& n, int32_t) { return double(style->cellStyleAlignment(n)); }, 0,
       2.0, 1.0},
      {"content colour",
       [&](const KvString& n, int32_t) {
         const KvCmColor c = style->cellStyleContentColor(n);
         return c.methodCode() == KvCmEntityColor::kNone ? -1.0 : double(c.indexValue());
       },
       0, 3.0, -1.0},
      {"background colour",
       [&](const KvString& n, int32_t) {
         const KvCmColor c = style->cellStyleBackgroundColor(n);
         return c.methodCode() == KvCmEntityColor::kNone ? -1.0 : double(c.indexValue());
       },
       0, 4.0, -1.0},
      {"rotation", [&](const KvString& n, int32_t) { return style->cellStyleRotation(n); }, 0,
       0.5, 0.0},
      {"margin", [&](const KvString& n, int32_t k) { return style->cellStyleMargin(k, n); }, 4,
       0.3, 0.0},
      {"lineweight",
       [&](const KvString& n, int32_t k) { return double(style->cellStyleGridLineweight(k, n)); },
       4, 35.0, -3.0},
      {"grid colour",
       [&](const KvString& n, int32_t k) {
         const KvCmColor c = style->cellStyleGridColor(k, n);
         return c.followsLayer() ? -1.0 : double(c.indexValue());
       },
       4, 6.0, -1.0},
      {"visibility",
       [&](const KvString& n, int32_t k) {
         return double(style->cellStyleGridVisibility(k, n));
       },
       4, 1.0, 0.0},
      {"spacing",
       [&](const KvString& n, int32_t k) { return style->cellStyleGridSpacing(k, n); }, 4, 0.2,
       0.0},
      {"line style",
       [&](const KvString& n, int32_t k) { return double(style->cellStyleGridLineStyle(k, n)); },
       4, 2.0, 1.0},
      {"linetype",
       [&](const KvString& n, int32_t k) {
         return style->cellStyleGridLinetype(k, n).isNull() ? 0.0 : 1.0;
       },
       4, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.get(dataName, c.kind), c.found);
    EXPECT_EQ(c.get(missing, c.kind), c.notFound);
    // A combination of kinds names no edge or margin.
    if (c.kind) EXPECT_EQ(c.get(dataName, c.kind | 1), c.notFound);
  }
}

TEST_F(KvDbTableStyleTest, NamesAreCheckedAndRenameTheDictionaryEntry) {
  const KvDbObjectId id = addStyle(u"First");
  const KvDbTableStylePtr style = open(id);
  EXPECT_EQ(style->fetchName(), KvString(u"First"));
  const std::u16string longest(254, u'n');
  struct Case {
    KvString name;
    KvResult result;
  } const cases[] = {
      {KvString(u"a:b"), eInvalidInput},
      {KvString(u"a,b"), eInvalidInput},
      {KvString(u"back\\slash"), eInvalidInput},
      {KvString(), eInvalidInput},
      {KvString(std::u16string(255, u'n').c_str()), eInvalidInput},
      {KvString(longest.c_str()), eOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.length());
    EXPECT_EQ(errorRaisedBy([&] { style->putName(c.name); }), c.result);
  }
  EXPECT_EQ(style->fetchName(), KvString(longest.c_str()));
  addStyle(u"Second");
  EXPECT_EQ(errorRaisedBy([&] { style->putName(KvString(u"second")); }), eInvalidInput);
  const KvDbTableStylePtr loose = KvDbTableStyle::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { loose->fetchName(); }), eOwnerNotSet);
}

TEST_F(KvDbTableStyleTest, PostingNeedsANameAndAPostedStyleKeepsItsId) {
  const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { style->postToDatabase(database.get(), KvString()); }),
            eInvalidInput);
  EXPECT_FALSE(style->hasId());
  const KvDbObjectId id = style->postToDatabase(database.get(), KvString(u"Posted"));
  const KvDbDictionaryPtr styles =
      KvDbDictionary::cast(database->tableStyleDictionaryId(false).openOrThrow().get());
  const int32_t count = styles->entryCount();
  EXPECT_EQ(styles->idFor(KvString(u"Posted")), id);
  // Posted again under another name: the same id, nothing added.
  EXPECT_EQ(style->postToDatabase(database.get(), KvString(u"Again")), id);
  EXPECT_EQ(styles->entryCount(), count);
  EXPECT_FALSE(styles->hasKey(KvString(u"Again")));
}

TEST_F(KvDbTableStyleTest, DatabaseDefaultsFollowTheMeasurement) {
  struct Case {
    int32_t measurement;
    double margin, title, text;
  } const cases[] = {{0, 0.06, 0.25, 0.18}, {1, 1.5, 6.0, 4.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measurement);
    database->assignMEASUREMENT(c.measurement);
    const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
    style->setDatabaseDefaults(database.get());
    EXPECT_EQ(style->fetchTextHeight(kTitle), c.title);
    EXPECT_EQ(style->fetchTextHeight(kData), c.text);
    EXPECT_EQ(style->fetchTextHeight(kHeader), c.text);
    EXPECT_EQ(style->fetchAlignment(kData), 2);
    EXPECT_EQ(style->fetchAlignment(kTitle), 5);
    const KvDbTableStyleImpl& s = *style->tableStyleImpl();
    EXPECT_EQ(s.horizontalCellMargin, c.margin);
    EXPECT_EQ(s.cellStyles[1].margins.values[4], c.margin);
    EXPECT_EQ(s.cellStyles[1].marginsPresent, 1);
    EXPECT_EQ(s.cellStyles[0].grids[5].linetype, database->byBlockLinetypeId());
    EXPECT_FALSE(s.cellStyles[0].content.textStyle.isNull());
  }
  const KvDbTableStylePtr loose = KvDbTableStyle::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { loose->setDatabaseDefaults(); }), eNoDatabase);
}

// --- the current style -------------------------------------------------------------------------

TEST_F(KvDbTableStyleTest, EnsuringTheCurrentStyleMakesStandardOnlyInAnEmptyDictionary) {
  database->databaseImpl()->header_.vars.CTABLESTYLE = KvDbObjectId();
  kvdbEnsureCurrentTableStyle(database.get());
  const KvDbObjectId made = database->fetchCTABLESTYLE();
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(open(made)->fetchName(), KvString(u"Standard"));
  EXPECT_EQ(open(made)->fetchDescription(), KvString(u"Standard"));
  // Asked again, nothing changes.
  kvdbEnsureCurrentTableStyle(database.get());
  EXPECT_EQ(database->fetchCTABLESTYLE(), made);
  const KvDbDictionaryPtr styles = KvDbDictionary::cast(
      database->tableStyleDictionaryId(false).openOrThrow(KvDb::openForWriting).get());
  EXPECT_EQ(styles->entryCount(), 1);
}

TEST_F(KvDbTableStyleTest, EnsuringTheCurrentStyleTakesTheFirstStyleAndSkipsOtherObjects) {
  KvDbObjectId stranger;
  {
    const KvDbDictionaryPtr styles = KvDbDictionary::cast(
        database->tableStyleDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    // A new drawing's "Standard" goes, so that the dictionary holds what the test puts there.
    const KvDbObjectId standard = styles->removeKey(KvString(u"Standard"));
    if (!standard.isNull()) standard.openOrThrow(KvDb::openForWriting)->setErased(true);
    // Sorts before the style, so the walk meets it first.
    stranger = styles->store(KvString(u"A stranger"), KvDbXrecord::createInstance().get());
  }
  const KvDbObjectId only = addStyle(u"Mine");
  // CTABLESTYLE naming an object of another class counts as none.
  database->databaseImpl()->header_.vars.CTABLESTYLE = stranger;
  kvdbEnsureCurrentTableStyle(database.get());
  EXPECT_EQ(database->fetchCTABLESTYLE(), only);
  const KvDbDictionaryPtr styles =
      KvDbDictionary::cast(database->tableStyleDictionaryId(false).openOrThrow().get());
  EXPECT_EQ(styles->entryCount(), 2);
  EXPECT_FALSE(styles->hasKey(KvString(u"Standard")));
}

// --- DWG ---------------------------------------------------------------------------------------

TEST_F(KvDbTableStyleTest, OlderDwgRecordKeepsTheRowFieldsAndTheFormatOnlyAbove2004) {
  const KvDbObjectId source = changedStyle();
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1021}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(source, version);
    const KvDbObjectId read = readInto(bytes, version);
    const KvDbTableStyleImpl& a = *open(source)->tableStyleImpl();
    const KvDbTableStyleImpl& b = *open(read)->tableStyleImpl();
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.bitFlags, b.bitFlags);
    EXPECT_EQ(a.horizontalCellMargin, b.horizontalCellMargin);
    EXPECT_EQ(a.verticalCellMargin, b.verticalCellMargin);
    EXPECT_EQ(a.titleSuppressed, b.titleSuppressed);
    EXPECT_EQ(a.headerSuppressed, b.headerSuppressed);
    EXPECT_EQ(open(read)->fetchFlowDirection(), 1);
    const bool withFormat = version > KvDb::kDwgAC1018;
    expectSameRows(a, b, withFormat);
    if (!withFormat) EXPECT_EQ(b.cellStyles[0].content.formatString, KvString());
    // Written again, the record is the same.
    EXPECT_EQ(writeDwg(read, version), bytes);
    open(read, KvDb::openForWriting)->setErased(true);
    KvDbDictionary::cast(
        database->tableStyleDictionaryId(false).openOrThrow(KvDb::openForWriting).get())
        ->removeKey(KvString(u"Read"));
  }
}

TEST_F(KvDbTableStyleTest, NewerDwgRecordKeepsEveryCellStyleField) {
  const KvDbObjectId source = changedStyle();
  changeNewerFields(*open(source, KvDb::openForWriting)->tableStyleImpl());
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(source, version);
    const KvDbObjectId read = readInto(bytes, version);
    const KvDbTableStyleImpl& a = *open(source)->tableStyleImpl();
    const KvDbTableStyleImpl& b = *open(read)->tableStyleImpl();
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.dwgRecordByte, b.dwgRecordByte);
    EXPECT_EQ(a.dwgRecordValue1, b.dwgRecordValue1);
    EXPECT_EQ(a.dwgRecordValue2, b.dwgRecordValue2);
    EXPECT_TRUE(a.tableCellStyle == b.tableCellStyle);
    EXPECT_EQ(b.flowDirection, 1);
    ASSERT_EQ(b.cellStyles.length(), 4);
    for (int32_t p = 0; p < 4; ++p) {
      SCOPED_TRACE(p);
      EXPECT_TRUE(a.cellStyles[p] == b.cellStyles[p]);
    }
    EXPECT_EQ(writeDwg(read, version), bytes);
    open(read, KvDb::openForWriting)->setErased(true);
    KvDbDictionary::cast(
        database->tableStyleDictionaryId(false).openOrThrow(KvDb::openForWriting).get())
        ->removeKey(KvString(u"Read"));
  }
}

TEST_F(KvDbTableStyleTest, NewerDwgRecordWritesTitleHeaderDataUnderKeysOneToThree) {
  const KvDbObjectId source = addStyle(u"Default");
  const KvArray<uint8_t> bytes = writeDwg(source, KvDb::kDwgAC1024);
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1024, 0);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.setCurrentObject(source);
  in.attachArrayForRead(bytes);
  const KvDbTableStylePtr scratch = KvDbTableStyle::createInstance();
  scratch->KvDbObject::readDwgFields(in);
  EXPECT_EQ(in.readInt8(), 0);
  in.readString();
  EXPECT_EQ(in.readInt32(), 8);
  EXPECT_EQ(in.readInt32(), 101);
  KvDbObjectId templateId;
  in.readHardOwnerRef(templateId);
  KvTableFormat level;
  level.readDwg(in);
  EXPECT_EQ(in.readInt32(), 4);
  EXPECT_EQ(in.readInt32(), 2);
  EXPECT_EQ(in.readString(), KvString(u"Table"));
  ASSERT_EQ(in.readInt32(), 3);
  const char* names[] = {"_TITLE", "_HEADER", "_DATA"};
  for (int32_t key = 1; key <= 3; ++key) {
    SCOPED_TRACE(key);
    EXPECT_EQ(in.readInt32(), key);
    KvTableFormat format;
    format.readDwg(in);
    EXPECT_EQ(format.recordKind, 5);
    in.readInt32();
    in.readInt32();
    EXPECT_EQ(std::string(in.readString().toAnsi()), names[key - 1]);
  }
}

TEST_F(KvDbTableStyleTest, NewerDwgEntriesArePlacedByTheirIds) {
  // Written with ids 3, 7, 1 at positions 0, 1, 2: read back, 3 goes to position 0, 1 to
  // position 1, 7 after position 2, and position 2 keeps the style it had.
  const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
  KvDbTableStyleImpl& s = *style->tableStyleImpl();
  s.cellStyles.writableAt(0).cellStyleName = KvString(u"Three");
  s.cellStyles.writableAt(1).cellStyleName = KvString(u"Seven");
  s.cellStyles.writableAt(1).cellStyleId = 7;
  s.cellStyles.writableAt(2).cellStyleName = KvString(u"One");
  s.cellStyles.writableAt(2).cellStyleId = 1;
  const KvDbObjectId source = addStyle(u"Ids", style.get());
  const KvDbObjectId read = readInto(writeDwg(source, KvDb::kDwgAC1027), KvDb::kDwgAC1027);
  const KvDbTableStyleImpl& b = *open(read)->tableStyleImpl();
  ASSERT_EQ(b.cellStyles.length(), 4);
  EXPECT_EQ(b.cellStyles[0].cellStyleName, KvString(u"Three"));
  EXPECT_EQ(b.cellStyles[1].cellStyleName, KvString(u"One"));
  EXPECT_EQ(b.cellStyles[2].cellStyleName, KvString(u"_HEADER"));
  EXPECT_EQ(b.cellStyles[3].cellStyleName, KvString(u"Seven"));
}

TEST_F(KvDbTableStyleTest, DamagedDwgRecordsFailTheObject) {
  const KvDbObjectId source = addStyle(u"Whole");
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    KvArray<uint8_t> bytes = writeDwg(source, version);
    // Cut short: the read fails instead of inventing the rest.
    KvArray<uint8_t> cut;
    for (int32_t i = 0; i < bytes.length() / 2; ++i)
      cut.pushBack(bytes[i]);
    EXPECT_NE(errorRaisedBy([&] { readInto(cut, version); }), eOk);
    KvDbObjectId read =
        KvDbDictionary::cast(database->tableStyleDictionaryId(false).openOrThrow().get())
            ->idFor(KvString(u"Read"));
    if (!read.isNull()) {
      read.openOrThrow(KvDb::openForWriting)->setErased(true);
      KvDbDictionary::cast(
          database->tableStyleDictionaryId(false).openOrThrow(KvDb::openForWriting).get())
          ->removeKey(KvString(u"Read"));
    }
  }
}

// --- DXF ---------------------------------------------------------------------------------------

TEST_F(KvDbTableStyleTest, DxfGroupsOfTheOlderRecordAndTheFormatAbove2004) {
  const KvDbObjectId source = changedStyle();
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const std::string text = writeDxf(source, version);
    const Groups groups = dxfGroups(text, 100, "AcDbTableStyle");
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groupValue(groups, 3), "Bill of materials");
    EXPECT_EQ(groupValue(groups, 70), "1");
    EXPECT_EQ(groupValue(groups, 71), "5");
    EXPECT_EQ(groupValue(groups, 280), "1");
    EXPECT_EQ(groupValue(groups, 281), "0");
    EXPECT_EQ(groupValue(groups, 7), "Standard");
    const bool withFormat = version > KvDb::kDwgAC1018;
    EXPECT_EQ(hasGroup(groups, 90), withFormat);
    EXPECT_EQ(hasGroup(groups, 91), withFormat);
    EXPECT_EQ(hasGroup(groups, 1), withFormat);
    for (bool binary : {false, true}) {
      SCOPED_TRACE(binary);
      const KvSmartPtr<KvDbDatabase> target = newDatabase();
      const KvSmartPtr<KvDbObject> loaded =
          loadDxf(target.get(), writeDxf(source, version, binary), version, binary);
      const KvDbTableStylePtr style = KvDbTableStyle::cast(loaded.get());
      ASSERT_NE(style.get(), nullptr);
      const KvDbTableStyleImpl& a = *open(source)->tableStyleImpl();
      const KvDbTableStyleImpl& b = *style->tableStyleImpl();
      EXPECT_EQ(b.description, a.description);
      EXPECT_EQ(b.bitFlags, a.bitFlags);
      EXPECT_EQ(b.horizontalCellMargin, a.horizontalCellMargin);
      EXPECT_EQ(b.verticalCellMargin, a.verticalCellMargin);
      EXPECT_TRUE(b.titleSuppressed);
      EXPECT_EQ(style->fetchFlowDirection(), 1);
      for (int32_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const KvCellStyle& x = a.cellStyles[p];
        const KvCellStyle& y = b.cellStyles[p];
        EXPECT_EQ(y.content.textStyle, target->fetchTEXTSTYLE());
        EXPECT_EQ(y.content.textHeight, x.content.textHeight);
        EXPECT_EQ(y.content.alignment, x.content.alignment);
        EXPECT_EQ(y.content.color, x.content.color);
        EXPECT_EQ(y.backgroundColor, x.backgroundColor);
        EXPECT_EQ(y.backgroundFill, x.backgroundFill);
        for (int g = 0; g < 6; ++g) {
          EXPECT_EQ(y.grids[g].lineweight, x.grids[g].lineweight);
          EXPECT_EQ(y.grids[g].visibility, x.grids[g].visibility);
          EXPECT_EQ(y.grids[g].color, x.grids[g].color);
        }
        EXPECT_EQ(y.content.formatString, withFormat ? x.content.formatString : KvString());
      }
    }
  }
}

TEST_F(KvDbTableStyleTest, DxfReadingToleratesOddRecords) {
  const std::string head = "0\nTABLESTYLE\n5\n3F0\n100\nAcDbTableStyle\n";
  const KvSmartPtr<KvDbDatabase> target = newDatabase();
  // Four row records: the fourth is dropped, the third kept.
  std::string rows;
  for (int i = 0; i < 4; ++i)
    rows += "7\nStandard\n140\n" + std::to_string(1 + i) + ".0\n";
  KvSmartPtr<KvDbTableStyle> style = KvDbTableStyle::cast(
      loadDxf(target.get(), head + "70\n1\n" + rows + "0\nEOF\n", KvDb::kDwgAC1018).get());
  ASSERT_NE(style.get(), nullptr);
  EXPECT_EQ(style->fetchTextHeight(kData), 1.0);
  EXPECT_EQ(style->fetchTextHeight(kTitle), 2.0);
  EXPECT_EQ(style->fetchTextHeight(kHeader), 3.0);
  EXPECT_EQ(style->fetchFlowDirection(), 1);
  EXPECT_TRUE(style->tableCellStyle().tableFlags & KvTableFormatBits::kTableFlowsUp);
  // A flow direction outside 0 and 1 reads as 1.
  style = KvDbTableStyle::cast(
      loadDxf(target.get(), "0\nTABLESTYLE\n5\n3F1\n100\nAcDbTableStyle\n70\n7\n0\nEOF\n",
              KvDb::kDwgAC1018)
          .get());
  ASSERT_NE(style.get(), nullptr);
  EXPECT_EQ(style->fetchFlowDirection(), 1);
  // The value format groups are stored whatever the version read.
  style = KvDbTableStyle::cast(
      loadDxf(target.get(),
              "0\nTABLESTYLE\n5\n3F3\n100\nAcDbTableStyle\n7\nStandard\n90\n2\n91\n3\n1\n%lu2\n"
              "0\nEOF\n",
              KvDb::kDwgAC1018)
          .get());
  ASSERT_NE(style.get(), nullptr);
  int32_t dataType = 0, unitType = 0;
  style->fetchDataType(dataType, unitType, kData);
  EXPECT_EQ(dataType, 2);
  EXPECT_EQ(unitType, 3);
  EXPECT_EQ(style->fetchFormat(kData), KvString(u"%lu2"));
  // Without the subclass marker the style keeps its defaults.
  style = KvDbTableStyle::cast(
      loadDxf(target.get(), "0\nTABLESTYLE\n5\n3F2\n3\nIgnored\n0\nEOF\n", KvDb::kDwgAC1018).get());
  ASSERT_NE(style.get(), nullptr);
  EXPECT_EQ(style->fetchDescription(), KvString());
}

// --- audit -------------------------------------------------------------------------------------

TEST_F(KvDbTableStyleTest, AuditReportsRowTextStylesThatDoNotOpenAndFixesOnlyWhenFixing) {
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    const KvDbObjectId id = addStyle(fixing ? u"Fixed" : u"Reported");
    open(id, KvDb::openForWriting)->putTextStyle(textStyle(), kData | kHeader);
    RecordingAudit info(fixing);
    open(id, fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(info);
    ASSERT_EQ(info.findings.size(), 1u);
    EXPECT_EQ(info.findings[0], "TextStyle ((0))|Invalid|Set to Default");
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(info.numFixes(), fixing ? 1 : 0);
    EXPECT_EQ(open(id)->fetchTextStyle(kTitle).isNull(), !fixing);
  }
}

}  // namespace

}  // namespace kvdbtablestyletest

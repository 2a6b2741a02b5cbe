// A table across file versions: the round-trip record each target gets before a save (the 2008
// part with its content copy and geometry, the pre-2007 part with its cell table), what a load
// takes back of it, the formulas a DXF load lets evaluate, and the table's audit of its style.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDataTable.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbExtensionRecords.h"
#include "KvDbField.h"
#include "KvDbFilerController.h"
#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"
#include "KvDbRecomposeData.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableGeometry.h"
#include "KvDbTableImpl.h"
#include "KvDbTableStyle.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvTableFormat.h"
#include "KvTableVariant.h"

namespace kvdbtableconversiontest {

namespace {

const KvChar kRecordKey[] = u"ACAD_XREC_ROUNDTRIP";

constexpr int32_t kDwg = 0;
constexpr int32_t kDxf = 1;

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

class KvDbTableConversionTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }

  // A table of rows x columns in model space with the drawing's table style, the row styles
  // title, header, data... and a text in every cell.
  KvDbObjectId addTable(int32_t rows, int32_t columns) {
    const KvDbTablePtr table = KvDbTable::createInstance();
    const KvDbObjectId id = database->addObject(table.get(), database->modelSpaceBlockId());
    table->putTableStyleId(database->tableStyleIdLoaded());
    table->putSize(rows, columns);
    for (int32_t r = 0; r < rows; ++r) {
      table->putCellStyleName(r, -1, KvString(r == 0 ? u"_TITLE" : r == 1 ? u"_HEADER" : u"_DATA"));
      for (int32_t c = 0; c < columns; ++c)
        table->putTextString(
            r, c,
            KvString(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str(), kvCodePageUtf8));
    }
    return id;
  }
  // The field pair of a formula, as a file gives it, put into the table's cell (2, 0); answers
  // the outer field.
  KvDbObjectId addFormulaField(KvDbObjectId id) {
    const KvDbTablePtr table = open(id, KvDb::openForWriting);
    const KvSmartPtr<KvDbField> made = KvDbField::createInstance();
    made->putFieldCode(KvString(u"%<\\_FldIdx 0>%"), 256);
    const KvDbObjectId fieldId = database->addObject(made.get(), id);
    const KvSmartPtr<KvDbField> child = KvDbField::createInstance();
    child->putFieldCode(KvString(u"\\AcExpr (A2+B2)"), 0);
    made->putField(KvString(), child.get());
    KvCellContentData& content = table->tableImpl()
                                     ->contentData()
                                     ->rows.writableAt(2)
                                     .cells.writableAt(0)
                                     .contents.writableAt(0);
    content.kind = KvCellContentData::kField;
    content.value = KvValue();
    content.objectId = fieldId;
    table->tableImpl()->rebuildFromContent(table.get(), false);
    return fieldId;
  }
  // The value the older part's cell data keep for cell (0, 1) of a 2 x 3 grid (the data table's
  // row 1, its column of values 3) made the number.
  KvResult storeSavedValueOfCell01(KvDbObjectId cellsId, double number) {
    const auto cells = KvDbDataTable::cast(cellsId.openOrThrow().get());
    const KvDbObjectId valueId = cells->cellAt(1, 3)->hardOwnerId();
    const auto value = KvDbXrecord::cast(valueId.openOrThrow(KvDb::openForWriting).get());
    KvResBufPtr chain;
    KvValue(number).writeResBuf(chain);
    return value->storeResBufChain(chain.get(), database.get());
  }
  KvDbTablePtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbTable::cast(id.openOrThrow(mode).get());
  }
  void downgrade(KvDbObjectId id, int32_t format, KvDb::DwgVersion version) {
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(object.get())->downgradeForSave(object.get(), format, version);
  }
  void upgrade(KvDbObjectId id, int32_t format, KvDb::DwgVersion version) {
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(object.get())->upgradeAfterLoad(object.get(), format, version);
  }
  KvDbObjectId recordOf(KvDbObjectId table) {
    const KvDbObjectId dictionary = open(table)->extensionDictionaryId();
    if (dictionary.isNull() || dictionary.objectErased()) return {};
    const KvDbObjectId id =
        KvDbDictionary::cast(dictionary.openOrThrow().get())->idFor(KvString(kRecordKey));
    return id.isNull() || id.objectErased() ? KvDbObjectId() : id;
  }
  // The round-trip chain as "group value" words; ids as "id".
  std::vector<std::string> chainOf(KvDbObjectId table) {
    std::vector<std::string> items;
    const KvDbObjectId id = recordOf(table);
    if (id.isNull()) return items;
    const KvResBufPtr chain = KvDbXrecord::cast(id.openOrThrow().get())->dataChain(database.get());
    for (const KvResBuf* b = chain.get(); b; b = b->nextInChain().get()) {
      const int32_t g = b->groupCode();
      std::string value;
      if (g == 102 || g < 10)
        value = b->stringValue().toAnsi();
      else if (g == 10)
        value = std::to_string(int(b->point3dValue().x)) + "," +
                std::to_string(int(b->point3dValue().y)) + "," +
                std::to_string(int(b->point3dValue().z));
      else if (g >= 330)
        value = "id";
      else if (g == 40)
        value = std::to_string(b->doubleValue());
      else
        value = std::to_string(b->intValue());
      items.push_back(std::to_string(g) + " " + value);
    }
    return items;
  }
  KvDbObjectId idAfter(KvDbObjectId table, int32_t group, const std::string& marker) {
    const KvResBufPtr chain =
        KvDbXrecord::cast(recordOf(table).openOrThrow().get())->dataChain(database.get());
    bool inPart = false;
    for (const KvResBuf* b = chain.get(); b; b = b->nextInChain().get()) {
      if (b->groupCode() == 102) inPart = b->stringValue().toAnsi() == marker;
      if (inPart && b->groupCode() == group) return b->objectIdValue(database.get());
    }
    return {};
  }
  static std::vector<std::string> part2008(int32_t lastRow) {
    return {"102 ACAD_ROUNDTRIP_2008_TABLE_ENTITY", "360 id", "70 2", "90 1", "10 0,0,0", "90 0",
            "90 " + std::to_string(lastRow),        "361 id"};
  }
};

TEST_F(KvDbTableConversionTest, R2007DwgGetsTheDefault2008PartWithACopyAndAGeometry) {
  const KvDbObjectId id = addTable(5, 4);
  downgrade(id, kDwg, KvDb::kDwgAC1021);
  EXPECT_EQ(chainOf(id), part2008(4));
  EXPECT_TRUE(database->databaseImpl()->isRecomposeMember(id));
  const KvDbObjectId record = recordOf(id);
  const KvDbObjectId copyId = idAfter(id, 360, "ACAD_ROUNDTRIP_2008_TABLE_ENTITY");
  const auto copy = KvDbTableContent::query(copyId.openOrThrow().get());
  ASSERT_NE(copy.get(), nullptr);
  EXPECT_EQ(copy->ownerObjectId(), record);
  EXPECT_EQ(copy->numRows(), 5);
  EXPECT_EQ(copy->numColumns(), 4);
  EXPECT_EQ(copy->fetchCellStyle(0, -1), KvString(u"_TITLE"));
  KvString text;
  ASSERT_TRUE(copy->tableDataImpl()->rows[3].cells[2].contents[0].value.fetchString(text));
  EXPECT_EQ(text, KvString(u"r3c2"));
  const auto geometry = KvDbTableGeometry::query(
      idAfter(id, 361, "ACAD_ROUNDTRIP_2008_TABLE_ENTITY").openOrThrow().get());
  ASSERT_NE(geometry.get(), nullptr);
  EXPECT_EQ(geometry->ownerObjectId(), record);
  EXPECT_EQ(geometry->tableGeometryImpl()->rowCount, 5);
  EXPECT_EQ(geometry->tableGeometryImpl()->columnCount, 4);
}

// The copy and the geometry are objects of the saved file like any other: they are converted for
// the target before it is written, so the copy's cells carry their formats as the older file needs.
TEST_F(KvDbTableConversionTest, TheContentCopyAndTheGeometryAreConvertedForTheTarget) {
  const KvDbObjectId id = addTable(2, 2);
  {
    const KvDbTablePtr table = open(id, KvDb::openForWriting);
    KvDbLinkedTableDataImpl* data = table->tableImpl()->contentData();
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t c = 0; c < 2; ++c) data->rows.writableAt(r).cells.writableAt(c).format.hasData = 0;
  }
  downgrade(id, kDwg, KvDb::kDwgAC1021);
  const KvDbObjectId copyId = idAfter(id, 360, "ACAD_ROUNDTRIP_2008_TABLE_ENTITY");
  const KvDbObjectId geometryId = idAfter(id, 361, "ACAD_ROUNDTRIP_2008_TABLE_ENTITY");
  ASSERT_FALSE(copyId.isNull());
  ASSERT_FALSE(geometryId.isNull());
  EXPECT_TRUE(copyId.stub()->hasFlag(KvDbStubFlags::kConvertedForSave));
  EXPECT_TRUE(geometryId.stub()->hasFlag(KvDbStubFlags::kConvertedForSave));
  const auto copy = KvDbTableContent::query(copyId.openOrThrow().get());
  ASSERT_NE(copy.get(), nullptr);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 2; ++c)
      EXPECT_EQ(copy->tableDataImpl()->rows[r].cells[c].format.hasData, 1) << r << "," << c;
}

TEST_F(KvDbTableConversionTest, R2004DwgAddsThePre2007PartWithOneDataRowPerCell) {
  const KvDbObjectId id = addTable(2, 3);
  {
    // A number, whose value travels in its own xrecord.
    const KvDbTablePtr table = open(id, KvDb::openForWriting);
    KvDbTableImpl& t = *table->tableImpl();
    t.contentData()->rows.writableAt(1).cells.writableAt(2).contents.writableAt(0).value =
        KvValue(12.5);
  }
  downgrade(id, kDwg, KvDb::kDwgAC1018);
  std::vector<std::string> expected = part2008(1);
  for (const char* item : {"102 ACAD_ROUNDTRIP_PRE2007_TABLE", "90 2", "91 3",
                           "102 ACAD_ROUNDTRIP_PRE2007_TABLECELL", "360 id"})
    expected.push_back(item);
  EXPECT_EQ(chainOf(id), expected);
  const KvDbObjectId cellsId = idAfter(id, 360, "ACAD_ROUNDTRIP_PRE2007_TABLECELL");
  const auto cells = KvDbDataTable::cast(cellsId.openOrThrow().get());
  EXPECT_EQ(cells->ownerObjectId(), recordOf(id));
  ASSERT_EQ(cells->numColumns(), 4);
  EXPECT_EQ(cells->columnTypeAt(0), KvDbDataCell::kDouble);
  EXPECT_EQ(cells->columnTypeAt(1), KvDbDataCell::kInteger);
  EXPECT_EQ(cells->columnTypeAt(2), KvDbDataCell::kInteger);
  EXPECT_EQ(cells->columnTypeAt(3), KvDbDataCell::kHardOwnerId);
  ASSERT_EQ(cells->numRows(), 6);
  // Row 0 x 3 + 1 is "r0c1": 1 x 'r' + 2 x '0' + 3 x 'c' + 4 x '1'.
  EXPECT_EQ(cells->cellAt(1, 0)->real(), 114.0 + 2 * 48 + 3 * 99 + 4 * 49);
  const KvDbObjectId valueId = cells->cellAt(5, 3)->hardOwnerId();
  const auto value = KvDbXrecord::cast(valueId.openOrThrow().get());
  EXPECT_EQ(value->ownerObjectId(), cellsId);
  KvValue back;
  ASSERT_TRUE(back.readResBuf(value->dataChain(database.get()).get()));
  EXPECT_EQ(back.doubleValue(), 12.5);
}

TEST_F(KvDbTableConversionTest, EachTargetGetsTheRoundTripPartsItNeeds) {
  const struct {
    int32_t format;
    KvDb::DwgVersion version;
    bool broken;
    bool roundTrip;
    int parts;  // 0 none, 1 the 2008 part, 2 both
  } cases[] = {
      {kDwg, KvDb::kDwgAC1024, false, true, 0}, {kDwg, KvDb::kDwgAC1024, true, true, 1},
      {kDwg, KvDb::kDwgAC1032, false, true, 0}, {kDxf, KvDb::kDwgAC1015, false, true, 0},
      {kDxf, KvDb::kDwgAC1021, false, true, 1}, {kDxf, KvDb::kDwgAC1032, false, true, 1},
      {kDxf, KvDb::kDwgAC1018, false, true, 2}, {kDwg, KvDb::kDwgAC1014, false, true, 2},
      {kDwg, KvDb::kDwgAC1015, false, true, 2}, {kDwg, KvDb::kDwgAC1018, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version) * 100 + c.format * 10 + c.broken);
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const KvDbObjectId id = addTable(3, 2);
    if (c.broken) open(id, KvDb::openForWriting)->tableImpl()->breakData.breakOptions = 1;
    downgrade(id, c.format, c.version);
    const std::vector<std::string> chain = chainOf(id);
    int parts = 0;
    for (const std::string& item : chain)
      parts += item == "102 ACAD_ROUNDTRIP_2008_TABLE_ENTITY" ||
               item == "102 ACAD_ROUNDTRIP_PRE2007_TABLE";
    EXPECT_EQ(parts, c.parts);
    if (c.broken) EXPECT_EQ(chain.at(2), "70 1");
  }
  host.assignSAVEROUNDTRIP(true);
}

TEST_F(KvDbTableConversionTest, LoadingTakesTheContentBackAndDropsTheRoundTripObjects) {
  const KvDbObjectId id = addTable(3, 2);
  double partOffset = 0.0;
  {
    const KvDbTablePtr table = open(id, KvDb::openForWriting);
    KvTableBreakData& b = table->tableImpl()->breakData;
    // Rows 0 and 1 fill the first part, row 2 goes to the right.
    b.breakOptions = 1;
    b.breakFlowDirection = 1;
    b.breakSpacing = 0.5;
    KvTableBreakPosition first;
    first.height = table->fetchRowHeight(0) + table->fetchRowHeight(1) + 1e-6;
    b.positions.pushBack(first);
    partOffset = table->fetchWidth() + 0.5;
  }
  downgrade(id, kDwg, KvDb::kDwgAC1021);
  const KvDbObjectId copyId = idAfter(id, 360, "ACAD_ROUNDTRIP_2008_TABLE_ENTITY");
  const KvDbObjectId geometryId = idAfter(id, 361, "ACAD_ROUNDTRIP_2008_TABLE_ENTITY");
  {
    // The older record has no break settings and no row styles of its own.
    const KvDbTablePtr table = open(id, KvDb::openForWriting);
    table->tableImpl()->breakData = KvTableBreakData();
  }
  upgrade(id, kDwg, KvDb::kDwgAC1021);
  EXPECT_TRUE(recordOf(id).isNull());
  EXPECT_TRUE(copyId.objectErased());
  EXPECT_TRUE(geometryId.objectErased());
  const KvDbTablePtr table = open(id);
  EXPECT_EQ(table->fetchRowCount(), 3);
  EXPECT_EQ(table->fetchTextString(2, 1), KvString(u"r2c1"));
  EXPECT_EQ(table->fetchCellStyleName(1, -1), KvString(u"_HEADER"));
  const KvTableBreakData& b = table->tableImpl()->breakData;
  EXPECT_EQ(b.breakOptions, 1);
  EXPECT_EQ(b.breakSpacing, 0.5);
  ASSERT_EQ(b.rowRanges.length(), 2);
  EXPECT_NEAR(b.rowRanges[1].offset.x, partOffset, 1e-9);
  EXPECT_EQ(b.rowRanges[1].firstRow, 2);
  // The part the save split off went with the round-trip data.
  EXPECT_TRUE(b.reserved.isEmpty());
}

// A broken table of three parts saved for R2004 leaves two more tables in its block, each with
// the repeated label rows above and below its own rows, listed under 330; loading erases them
// and gives the table its break settings again.
TEST_F(KvDbTableConversionTest, TheLaterPartsOfABrokenTableTravelAsTablesOfTheirOwn) {
  const KvDbObjectId id = addTable(9, 2);
  KvArray<KvTableBreakRowRange> ranges;
  int32_t T = 0, B = 0;
  {
    const KvDbTablePtr table = open(id, KvDb::openForWriting);
    table->putCellStyleName(8, -1, KvString(u"_HEADER"));
    for (int32_t r = 0; r < 9; ++r)
      table->putRowHeight(r, 1.0);
    KvTableBreakData& b = table->tableImpl()->breakData;
    b.breakOptions = 0x1 | 0x2 | 0x4;
    b.breakFlowDirection = 1;
    b.breakSpacing = 0.5;
    KvTableBreakPosition first;
    first.height = 5.5;
    b.positions.pushBack(first);
    table->tableImpl()->computeFragments(table.get());
    ranges = b.rowRanges;
    table->tableImpl()->countLabelRows(table.get(), T, B);
  }
  ASSERT_EQ(ranges.length(), 3);
  ASSERT_EQ(T, 2);
  ASSERT_EQ(B, 1);
  downgrade(id, kDwg, KvDb::kDwgAC1018);
  std::vector<KvDbObjectId> parts;
  {
    const KvResBufPtr chain =
        KvDbXrecord::cast(recordOf(id).openOrThrow().get())->dataChain(database.get());
    for (const KvResBuf* b = chain.get(); b; b = b->nextInChain().get())
      if (b->groupCode() == 330) parts.push_back(b->objectIdValue(database.get()));
  }
  ASSERT_EQ(parts.size(), 2u);
  const KvGePoint3d origin = open(id)->fetchPosition();
  for (int32_t i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    const KvDbTablePtr part = open(parts[std::size_t(i - 1)]);
    EXPECT_EQ(part->ownerObjectId(), database->modelSpaceBlockId());
    EXPECT_LT(part->fetchPosition().distanceTo(origin + ranges[i].offset), 1e-9);
    const int32_t own = ranges[i].lastRow - ranges[i].firstRow + 1;
    ASSERT_EQ(part->fetchRowCount(), T + own + B);
    ASSERT_EQ(part->fetchColumnCount(), 2);
    std::vector<int32_t> expected = {0, 1};
    for (int32_t r = ranges[i].firstRow; r <= ranges[i].lastRow; ++r)
      expected.push_back(r);
    expected.push_back(8);
    for (int32_t r = 0; r < part->fetchRowCount(); ++r)
      EXPECT_EQ(part->fetchTextString(r, 1).toAnsi(),
                "r" + std::to_string(expected[std::size_t(r)]) + "c1")
          << r;
  }
  upgrade(id, kDwg, KvDb::kDwgAC1018);
  for (const KvDbObjectId& part : parts)
    EXPECT_TRUE(part.objectErased());
  const KvDbTablePtr table = open(id);
  // The record has served; the extension dictionary it leaves empty goes with it.
  const KvDbObjectId dictionary = table->extensionDictionaryId();
  EXPECT_TRUE(dictionary.isNull() || dictionary.objectErased());
  EXPECT_EQ(table->fetchRowCount(), 9);
  const KvTableBreakData& b = table->tableImpl()->breakData;
  EXPECT_EQ(b.breakOptions, 0x1 | 0x2 | 0x4);
  EXPECT_EQ(b.breakFlowDirection, 1);
  EXPECT_EQ(b.rowRanges.length(), 3);
  EXPECT_TRUE(b.reserved.isEmpty());
}

TEST_F(KvDbTableConversionTest, AnOlderProgramsGridCountsWhenTheGeometryDisagreesOrTheFileIsDxf) {
  // The content copy holds the table as it was saved; an older program edits the own grid only.
  // The geometry's size tells whether the copy still describes the grid: when it does, a DWG
  // takes the copy; otherwise, and in every DXF, the own grid's cells count.
  const struct {
    int32_t format;
    bool geometryChanged;
    const KvChar* expected;
  } cases[] = {{kDwg, false, u"r2c1"}, {kDwg, true, u"edited"}, {kDxf, false, u"edited"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + (c.geometryChanged ? " changed" : " same"));
    const KvDbObjectId id = addTable(3, 2);
    downgrade(id, c.format, KvDb::kDwgAC1021);
    const KvDbObjectId geometryId = idAfter(id, 361, "ACAD_ROUNDTRIP_2008_TABLE_ENTITY");
    ASSERT_FALSE(geometryId.isNull());
    if (c.geometryChanged)
      KvDbTableGeometry::query(geometryId.openOrThrow(KvDb::openForWriting).get())
          ->tableGeometryImpl()
          ->rowCount = 4;
    open(id, KvDb::openForWriting)
        ->tableImpl()
        ->cellAt(2, 1)
        ->value.assignString(KvString(u"edited"));
    upgrade(id, c.format, KvDb::kDwgAC1021);
    const KvDbTablePtr table = open(id);
    EXPECT_EQ(table->fetchTextString(2, 1), KvString(c.expected));
    EXPECT_EQ(table->tableContent()->fetchText(2, 1), KvString(c.expected));
    // The untouched cells agree either way.
    EXPECT_EQ(table->fetchTextString(1, 0), KvString(u"r1c0"));
    EXPECT_TRUE(geometryId.objectErased());
  }
}

TEST_F(KvDbTableConversionTest, FieldsOfAContentCopyBecomeTheTablesWhenItIsTaken) {
  const KvDbObjectId id = addTable(3, 2);
  const KvDbObjectId fieldId = addFormulaField(id);
  ASSERT_FALSE(fieldId.isNull());
  downgrade(id, kDwg, KvDb::kDwgAC1021);
  const KvDbObjectId copyId = idAfter(id, 360, "ACAD_ROUNDTRIP_2008_TABLE_ENTITY");
  ASSERT_FALSE(copyId.isNull());
  // As another program writes the copy: it owns the fields it names.
  fieldId.openOrThrow(KvDb::openForWriting)->assignOwnerId(copyId);
  upgrade(id, kDwg, KvDb::kDwgAC1021);
  EXPECT_TRUE(copyId.objectErased());
  ASSERT_FALSE(fieldId.objectErased());
  EXPECT_EQ(fieldId.openOrThrow()->ownerObjectId(), id);
  const KvDbTablePtr table = open(id);
  EXPECT_EQ(table->tableContent()->fetchFieldId(2, 0, 0), fieldId);
  EXPECT_EQ(table->tableContent()->fetchContentType(2, 0, 0), 2);
}

TEST_F(KvDbTableConversionTest, ANewerDwgTakesTheCopyOnlyWhereItHoldsMoreThanTheInlineContent) {
  // A broken table in a 2010 file carries its content inline and a copy in the 2008 part; the
  // inline content is the table unless the copy holds what only it keeps (here a field).
  for (bool withField : {false, true}) {
    SCOPED_TRACE(withField);
    const KvDbObjectId id = addTable(3, 2);
    {
      const KvDbTablePtr table = open(id, KvDb::openForWriting);
      table->tableImpl()->breakData.breakOptions = 1;
      if (withField) {
        const KvSmartPtr<KvDbField> made = KvDbField::createInstance();
        made->putFieldCode(KvString(u"r2c0"), 0);
        KvCellContentData& content = table->tableImpl()
                                         ->contentData()
                                         ->rows.writableAt(2)
                                         .cells.writableAt(0)
                                         .contents.writableAt(0);
        content.kind = KvCellContentData::kField;
        content.value = KvValue();
        content.objectId = database->addObject(made.get(), id);
      }
    }
    downgrade(id, kDwg, KvDb::kDwgAC1024);
    const KvDbObjectId copyId = idAfter(id, 360, "ACAD_ROUNDTRIP_2008_TABLE_ENTITY");
    ASSERT_FALSE(copyId.isNull());
    // The inline content as another program left it.
    open(id, KvDb::openForWriting)->putTextString(2, 1, KvString(u"inline"));
    upgrade(id, kDwg, KvDb::kDwgAC1024);
    EXPECT_TRUE(copyId.objectErased());
    EXPECT_EQ(open(id)->fetchTextString(2, 1), KvString(withField ? u"r2c1" : u"inline"));
  }
}

// An older program edits the own grid only; the content copy saved beside it wins, but a cell
// whose formats are locked kept the copy from following, so its formats come from the own grid.
TEST_F(KvDbTableConversionTest, AnOlderProgramsFormatsReachTheCellsWhoseFormatsAreLocked) {
  const KvDbObjectId id = addTable(4, 3);
  open(id, KvDb::openForWriting)->tableContent()->putCellState(2, 1, 0x10);
  downgrade(id, kDwg, KvDb::kDwgAC1021);
  {
    const KvDbTablePtr table = open(id, KvDb::openForWriting);
    KvTableVariant alignment;
    alignment.assignInt16(4);
    KvTableVariant height;
    height.assignDouble(0.55);
    for (int32_t c : {1, 2}) {
      KvTableEntityCell& cell = table->tableImpl()->cells.writableAt(2).writableAt(c);
      cell.overrides.put(KvTableProperty::kCellAlignment, alignment);
      cell.overrides.put(KvTableProperty::kCellTextHeight, height);
    }
  }
  upgrade(id, kDwg, KvDb::kDwgAC1021);
  const KvDbTablePtr table = open(id);
  EXPECT_EQ(table->fetchAlignment(2, 1), 4);
  EXPECT_EQ(table->fetchTextHeight(2, 1), 0.55);
  EXPECT_EQ(table->tableContent()->fetchCellState(2, 1), 0x10u);
  EXPECT_NE(table->fetchAlignment(2, 2), 4);
  EXPECT_NE(table->fetchTextHeight(2, 2), 0.55);
}

TEST_F(KvDbTableConversionTest, ADxfLoadLetsFormulasEvaluateOnEveryOccasion) {
  const KvDbObjectId id = addTable(3, 2);
  const KvDbObjectId parent = addFormulaField(id);
  ASSERT_FALSE(parent.isNull());
  const auto field = [&] {
    return KvDbField::cast(parent.openOrThrow(KvDb::openForWriting).get());
  };
  // As a DXF reader leaves them.
  field()->putEvaluationOptions(0);
  field()->openChildAt(0, KvDb::openForWriting)->putEvaluationOptions(0);
  upgrade(id, kDwg, KvDb::kDwgAC1032);
  EXPECT_EQ(field()->fetchEvaluationOptions(), 0);
  upgrade(id, kDxf, KvDb::kDwgAC1032);
  EXPECT_EQ(field()->fetchEvaluationOptions(), 63);
  EXPECT_EQ(field()->openChildAt(0, KvDb::openForReading)->fetchEvaluationOptions(), 63);
}

// A cell that names an object of another class as its field is a damaged content: the DXF load
// passes over it and still lets the real formulas evaluate, keeping the object it names.
TEST_F(KvDbTableConversionTest, ADxfLoadPassesOverAFieldOfAnotherClass) {
  const KvDbObjectId id = addTable(3, 2);
  const KvDbObjectId parent = addFormulaField(id);
  ASSERT_FALSE(parent.isNull());
  const KvSmartPtr<KvDbXrecord> other = KvDbXrecord::createInstance();
  const KvDbObjectId otherId = database->addObject(other.get(), id);
  {
    // Another cell than the formula's names the record as its field.
    const KvDbTablePtr table = open(id, KvDb::openForWriting);
    KvCellContentData& content =
        table->tableImpl()->contentData()->rows.writableAt(1).cells.writableAt(1).contents.writableAt(0);
    content.kind = KvCellContentData::kField;
    content.value = KvValue();
    content.objectId = otherId;
    table->tableImpl()->rebuildFromContent(table.get(), false);
  }
  KvDbField::cast(parent.openOrThrow(KvDb::openForWriting).get())->putEvaluationOptions(0);
  upgrade(id, kDwg, KvDb::kDwgAC1032);
  EXPECT_NO_THROW(upgrade(id, kDxf, KvDb::kDwgAC1032));
  EXPECT_EQ(KvDbField::cast(parent.openOrThrow().get())->fetchEvaluationOptions(), 63);
  EXPECT_FALSE(otherId.objectErased());
}

TEST_F(KvDbTableConversionTest, AuditReplacesAStyleThatDoesNotOpenOnlyWhenFixing) {
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    const KvDbObjectId id = addTable(2, 2);
    {
      const KvDbTablePtr table = open(id, KvDb::openForWriting);
      table->tableImpl()->contentData()->tableStyleId = KvDbObjectId();
      table->tableImpl()->tableStyleId = KvDbObjectId();
    }
    RecordingAudit info(fixing);
    open(id, fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(info);
    // The block reference's own checks report the table's missing block as well.
    EXPECT_NE(std::find(info.findings.begin(), info.findings.end(),
                        "TableStyle ((0))|Invalid|Set to Default"),
              info.findings.end());
    EXPECT_EQ(open(id)->fetchTableStyleId().isNull(), !fixing);
    if (fixing) EXPECT_EQ(open(id)->fetchTableStyleId(), database->fetchCTABLESTYLE());
  }
}

}  // namespace

}  // namespace kvdbtableconversiontest

namespace kvdbtableconversiontest {

TEST_F(KvDbTableConversionTest, SavedCellDataComeBackOnlyIntoAGridOfTheSavedShape) {
  // The part of an older file names the grid it was saved from; the data table has one row per
  // cell of the own 2 x 3 grid in every case.
  const struct {
    int32_t rows, columns;
    bool restored;
  } cases[] = {{2, 3, true}, {3, 2, false}, {2, 2, false}, {1, 6, false}};
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(2, 3);
    downgrade(id, kDwg, KvDb::kDwgAC1018);
    const KvDbObjectId cellsId = idAfter(id, 360, "ACAD_ROUNDTRIP_PRE2007_TABLECELL");
    // The saved value of cell (0, 1) made a number: its text, and so its checksum, is unchanged,
    // so the value comes back where the cell data are read.
    ASSERT_EQ(storeSavedValueOfCell01(cellsId, 12.5), eOk);
    {
      // Only the pre-2007 part stays, as a file written for R2004 by an older program holds it.
      const auto record = KvDbXrecord::cast(recordOf(id).openOrThrow(KvDb::openForWriting).get());
      const KvResBufPtr chain = record->dataChain(database.get());
      KvResBufPtr part;
      for (KvResBufPtr b = chain; b; b = b->nextInChain())
        if (b->groupCode() == 102 && b->stringValue() == KvString(u"ACAD_ROUNDTRIP_PRE2007_TABLE"))
          part = b;
      ASSERT_TRUE(part);
      for (KvResBufPtr b = part->nextInChain(); b && b->groupCode() != 102; b = b->nextInChain()) {
        if (b->groupCode() == 90) b->storeInt32(c.rows);
        if (b->groupCode() == 91) b->storeInt32(c.columns);
      }
      ASSERT_EQ(record->storeResBufChain(part.get(), database.get()), eOk);
    }
    upgrade(id, kDwg, KvDb::kDwgAC1018);
    const KvDbTablePtr table = open(id);
    const KvValue back = table->tableContent()->fetchValue(0, 1, 0, 0);
    if (c.restored) {
      EXPECT_EQ(back.dataType(), KvValue::dtDouble) << c.rows << " x " << c.columns;
      EXPECT_EQ(back.doubleValue(), 12.5) << c.rows << " x " << c.columns;
    } else {
      EXPECT_EQ(table->fetchTextString(0, 1), KvString(u"r0c1")) << c.rows << " x " << c.columns;
    }
    // The other cells keep their texts either way.
    EXPECT_EQ(table->fetchTextString(1, 2), KvString(u"r1c2")) << c.rows << " x " << c.columns;
  }
}

// Cell data whose table holds another number of rows, or not four columns, are passed over.
TEST_F(KvDbTableConversionTest, SavedCellDataOfAnotherSizeLeaveTheCellsAlone) {
  const struct {
    const char* name;
    std::function<void(KvDbDataTable&)> reshape;
    bool restored;
  } cases[] = {
      {"as saved", [](KvDbDataTable&) {}, true},
      {"a row short", [](KvDbDataTable& t) { t.removeRowAt(t.numRows() - 1); }, false},
      {"a fifth column", [](KvDbDataTable& t) { t.appendColumn(1, KvString()); }, false},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(2, 3);
    downgrade(id, kDwg, KvDb::kDwgAC1018);
    const KvDbObjectId cellsId = idAfter(id, 360, "ACAD_ROUNDTRIP_PRE2007_TABLECELL");
    ASSERT_EQ(storeSavedValueOfCell01(cellsId, 12.5), eOk) << c.name;
    c.reshape(*KvDbDataTable::cast(cellsId.openOrThrow(KvDb::openForWriting).get()));
    {
      // Only the pre-2007 part stays, as an older program's R2004 file holds it.
      const auto record = KvDbXrecord::cast(recordOf(id).openOrThrow(KvDb::openForWriting).get());
      KvResBufPtr part;
      for (KvResBufPtr b = record->dataChain(database.get()); b; b = b->nextInChain())
        if (b->groupCode() == 102 && b->stringValue() == KvString(u"ACAD_ROUNDTRIP_PRE2007_TABLE"))
          part = b;
      ASSERT_TRUE(part) << c.name;
      ASSERT_EQ(record->storeResBufChain(part.get(), database.get()), eOk) << c.name;
    }
    upgrade(id, kDwg, KvDb::kDwgAC1018);
    const KvDbTablePtr table = open(id);
    const KvValue back = table->tableContent()->fetchValue(0, 1, 0, 0);
    if (c.restored)
      EXPECT_EQ(back.dataType(), KvValue::dtDouble) << c.name;
    else
      EXPECT_EQ(table->fetchTextString(0, 1), KvString(u"r0c1")) << c.name;
  }
}

// The value formats the table gives its title, header and data rows travel in the pre-2007
// part, each where its override bit is set, and come back as the same table properties.
TEST_F(KvDbTableConversionTest, TheRowValueFormatsTravelInThePre2007Part) {
  const struct {
    uint32_t listed, bits;  // of properties 24, 25, 26: held in the list, flagged
    std::vector<std::string> groups;
  } cases[] = {
      {7, 7, {"92 2", "93 10", "1 f0", "94 4", "95 11", "2 f1", "96 8", "97 12", "3 f2"}},
      {1, 1, {"92 2", "93 10", "1 f0"}},
      {4, 4, {"96 8", "97 12", "3 f2"}},
      {7, 2, {"94 4", "95 11", "2 f1"}},
      {0, 0, {}},
  };
  auto formatOf = [](int32_t k) {
    KvTableFormatData f;
    f.dataType = 2 << k;
    f.unitType = 10 + k;
    f.formatString = KvString(("f" + std::to_string(k)).c_str());
    return f;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed * 10 + c.bits);
    const KvDbObjectId id = addTable(2, 3);
    {
      const KvDbTablePtr table = open(id, KvDb::openForWriting);
      KvDbTableImpl* impl = table->tableImpl();
      for (int32_t k = 0; k < 3; ++k) {
        if (c.listed & (1u << k)) {
          KvTableVariant v;
          v.putFormatData(formatOf(k));
          impl->putTableOverride(KvTableProperty::kValueFormat + k, v);
        }
        if (c.bits & (1u << k))
          impl->tableOverrideFlags |= 1u << (KvTableProperty::kValueFormat + k - 1);
      }
      impl->writeRoundTripPre2007(table.get());
    }
    std::vector<std::string> expected = {"102 ACAD_ROUNDTRIP_PRE2007_TABLE", "90 2", "91 3"};
    expected.insert(expected.end(), c.groups.begin(), c.groups.end());
    expected.push_back("102 ACAD_ROUNDTRIP_PRE2007_TABLECELL");
    expected.push_back("360 id");
    EXPECT_EQ(chainOf(id), expected);
    // Read into another table of the same grid.
    const KvResBufPtr chain =
        KvDbXrecord::cast(recordOf(id).openOrThrow().get())->dataChain(database.get());
    const KvDbObjectId other = addTable(2, 3);
    const KvDbTablePtr table = open(other, KvDb::openForWriting);
    KvDbTableImpl* impl = table->tableImpl();
    bool sameGrid = false;
    const KvResBuf* end = impl->readRoundTripPre2007(table.get(), chain.get(), sameGrid);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->stringValue(), KvString(u"ACAD_ROUNDTRIP_PRE2007_TABLECELL"));
    EXPECT_TRUE(sameGrid);
    for (int32_t k = 0; k < 3; ++k) {
      KvTableVariant v;
      const bool has = impl->fetchTableOverride(KvTableProperty::kValueFormat + k, v);
      EXPECT_EQ(has, (c.bits & c.listed & (1u << k)) != 0) << k;
      if (!has) continue;
      ASSERT_EQ(v.type(), KvTableVariant::kFormatData) << k;
      EXPECT_TRUE(v.asFormatData() == formatOf(k)) << k;
    }
  }
}

// A content copy taken back without a table style gets the one the table's record names, or
// the drawing's current style when that is null too.
TEST_F(KvDbTableConversionTest, ATakenCopyWithoutAStyleGetsTheTablesOrTheCurrentOne) {
  const KvDbObjectId other =
      KvDbTableStyle::createInstance()->postToDatabase(database.get(), KvString(u"Other"));
  ASSERT_NE(other, database->fetchCTABLESTYLE());
  const struct {
    const char* name;
    bool recordNamesAStyle;
  } cases[] = {{"the record's style", true}, {"the current style", false}};
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(3, 2);
    downgrade(id, kDwg, KvDb::kDwgAC1021);
    const KvDbObjectId copyId = idAfter(id, 360, "ACAD_ROUNDTRIP_2008_TABLE_ENTITY");
    ASSERT_FALSE(copyId.isNull()) << c.name;
    {
      const KvDbObjectPtr object = copyId.openOrThrow(KvDb::openForWriting);
      const KvSmartPtr<KvDbTableContent> copy = KvDbTableContent::query(object.get());
      ASSERT_TRUE(copy) << c.name;
      copy->putTableStyle(KvDbObjectId());
    }
    open(id, KvDb::openForWriting)->tableImpl()->tableStyleId =
        c.recordNamesAStyle ? other : KvDbObjectId();
    upgrade(id, kDwg, KvDb::kDwgAC1021);
    EXPECT_EQ(open(id)->tableImpl()->contentData()->tableStyleId,
              c.recordNamesAStyle ? other : database->fetchCTABLESTYLE())
        << c.name;
  }
}

// Where the target has no tables, or keeps no round-trip data below R2004, the table's block is
// inserted in its place: the insert has the table's handle, block, position and rotation.
TEST_F(KvDbTableConversionTest, ATargetWithoutTablesGetsTheTablesBlockInItsPlace) {
  const struct {
    int32_t format;
    KvDb::DwgVersion version;
    bool roundTrip, replaced;
  } cases[] = {
      {kDwg, KvDb::kDwgAC1015, false, true}, {kDwg, KvDb::kDwgAC1015, true, false},
      {kDwg, KvDb::kDwgAC1018, false, false}, {kDxf, KvDb::kDwgAC1014, true, true},
      {kDwg, KvDb::kDwgAC1009, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version) * 100 + c.format * 10 + c.roundTrip);
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const KvDbObjectId id = addTable(2, 2);
    KvDbObjectId block;
    KvDbHandle handle;
    {
      const KvDbTablePtr table = open(id, KvDb::openForWriting);
      table->putPosition(KvGePoint3d(3.0, 4.0, 0.0));
      table->putRotation(0.5);
      block = table->blockRecordId();
      handle = table->objectHandle();
    }
    ASSERT_FALSE(block.isNull());
    downgrade(id, c.format, c.version);
    const KvDbObjectPtr saved = id.openOrThrow();
    EXPECT_EQ(KvDbTable::query(saved.get()) == nullptr, c.replaced);
    const auto reference = KvSmartPtr<KvDbBlockReference>::queryFrom(saved.get());
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->objectHandle(), handle);
    EXPECT_EQ(reference->blockRecordId(), block);
    EXPECT_LT(reference->fetchPosition().distanceTo(KvGePoint3d(3.0, 4.0, 0.0)), 1e-12);
    EXPECT_NEAR(reference->fetchRotation(), 0.5, 1e-12);
  }
  host.assignSAVEROUNDTRIP(true);
}

// The 2008 part read back: the break settings in their order, the positions and row ranges
// after their counts, the split-off ids one by one, unknown groups passed over, the next part's
// marker ending it; with 70 = 2 only the row ranges follow.
TEST_F(KvDbTableConversionTest, The2008PartIsReadInItsOrderUpToTheNextPart) {
  const KvDbObjectId named = database->modelSpaceBlockId();
  const KvDbObjectId split = database->namedObjectsDictionaryId();
  auto P = [](double x, double y) { return KvGePoint3d(x, y, 0.0); };
  const std::vector<KvResBufPtr> broken = {
      KvResBuf::createWithString(102, KvString(u"ACAD_ROUNDTRIP_2008_TABLE_ENTITY")),
      KvResBuf::createWithInt16(70, 1),
      KvResBuf::newWithInt32(90, 5),
      KvResBuf::newWithInt32(90, 2),
      KvResBuf::createWithReal(40, 0.25),
      KvResBuf::newWithInt32(90, 7),
      KvResBuf::newWithInt32(90, 8),
      KvResBuf::newWithInt32(90, 2),
      KvResBuf::createWithPoint3d(10, P(1, 2)),
      KvResBuf::createWithReal(40, 3.5),
      KvResBuf::newWithInt32(90, 1),
      KvResBuf::createWithPoint3d(10, P(4, 0)),
      KvResBuf::createWithReal(40, 2.0),
      KvResBuf::newWithInt32(90, 0),
      KvResBuf::newWithInt32(90, 1),
      KvResBuf::createWithPoint3d(10, P(6, 0)),
      KvResBuf::newWithInt32(90, 3),
      KvResBuf::newWithInt32(90, 5),
      KvResBuf::newWithInt32(90, 1),
      KvResBuf::createWithObjectId(330, split),
      KvResBuf::createWithString(1, KvString(u"unknown")),
      KvResBuf::createWithObjectId(361, named),
      KvResBuf::createWithString(102, KvString(u"NEXT")),
      KvResBuf::newWithInt32(90, 99),
  };
  const std::vector<KvResBufPtr> whole = {
      KvResBuf::createWithString(102, KvString(u"ACAD_ROUNDTRIP_2008_TABLE_ENTITY")),
      KvResBuf::createWithInt16(70, 2),
      KvResBuf::newWithInt32(90, 1),
      KvResBuf::createWithPoint3d(10, P(0, 0)),
      KvResBuf::newWithInt32(90, 0),
      KvResBuf::newWithInt32(90, 4),
      KvResBuf::createWithObjectId(361, named),
  };
  for (const auto* items : {&broken, &whole}) {
    const bool isBroken = items == &broken;
    SCOPED_TRACE(isBroken);
    for (std::size_t i = 1; i < items->size(); ++i)
      (*items)[i - 1]->linkNext((*items)[i].get());
    const KvDbTablePtr table = open(addTable(2, 2), KvDb::openForWriting);
    KvTableBreakData b;
    const KvResBuf* end = table->tableImpl()->readRoundTrip2008(table.get(), items->front().get(),
                                                                kDxf, b);
    EXPECT_EQ(table->tableImpl()->roundTripIds[1], named);
    if (!isBroken) {
      EXPECT_EQ(end, nullptr);
      EXPECT_EQ(b.breakOptions, 0);
      EXPECT_EQ(b.breakFlowDirection, 1);
      EXPECT_EQ(b.breakSpacing, 0.99);
      ASSERT_EQ(b.rowRanges.length(), 1);
      EXPECT_EQ(b.rowRanges[0].lastRow, 4);
      EXPECT_TRUE(b.positions.isEmpty());
      continue;
    }
    ASSERT_TRUE(end);
    EXPECT_EQ(end->stringValue(), KvString(u"NEXT"));
    EXPECT_EQ(b.breakOptions, 5);
    EXPECT_EQ(b.breakFlowDirection, 2);
    EXPECT_EQ(b.breakSpacing, 0.25);
    EXPECT_EQ(b.breakValue1, 7);
    EXPECT_EQ(b.breakValue2, 8);
    ASSERT_EQ(b.positions.length(), 2);
    EXPECT_LT((b.positions[0].offset - KvGeVector3d(1, 2, 0)).length(), 1e-12);
    EXPECT_EQ(b.positions[0].height, 3.5);
    EXPECT_EQ(b.positions[0].flags, 1);
    EXPECT_EQ(b.positions[1].height, 2.0);
    EXPECT_EQ(b.positions[1].flags, 0);
    ASSERT_EQ(b.rowRanges.length(), 1);
    EXPECT_LT((b.rowRanges[0].offset - KvGeVector3d(6, 0, 0)).length(), 1e-12);
    EXPECT_EQ(b.rowRanges[0].firstRow, 3);
    EXPECT_EQ(b.rowRanges[0].lastRow, 5);
    ASSERT_EQ(b.reserved.length(), 1);
    EXPECT_EQ(b.reserved[0], split);
  }
}

// The older part's reader takes a repeated 91 or 92 as the header or data rows' format with an
// empty format string, a string under 2 other than the cell marker as the header rows' one,
// and stops at the cell marker under 2.
TEST_F(KvDbTableConversionTest, ThePre2007PartsReaderTakesRepeatedCountsAsFormats) {
  auto I = [](int32_t g, int32_t v) { return KvResBuf::newWithInt32(g, v); };
  auto S = [](int32_t g, const char16_t* v) { return KvResBuf::createWithString(g, KvString(v)); };
  const struct {
    const char* name;
    std::vector<KvResBufPtr> body;  // between the part's marker and the cell marker
    const char* title;
    const char* header;
    const char* data;
  } cases[] = {
      // 25 from the repeated 91, 26 from the repeated 92, 24 from the string under 1.
      {"repeated counts",
       {I(90, 2), I(91, 2), I(92, 1), I(93, 5), I(91, 9), I(94, 6), I(92, 7), S(1, u"title")},
       "6/5/title", "1/5/", "6/5/"},
      // 25 from the string under 2, 26 from the string under 3.
      {"strings", {I(90, 2), I(91, 2), I(94, 4), I(95, 8), S(2, u"header"), I(96, 3), S(3, u"data")},
       "none", "4/8/header", "3/8/data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KvResBufPtr> items = {S(102, u"ACAD_ROUNDTRIP_PRE2007_TABLE")};
    items.insert(items.end(), c.body.begin(), c.body.end());
    const KvResBufPtr marker = S(2, u"ACAD_ROUNDTRIP_PRE2007_TABLECELL");
    items.push_back(marker);
    items.push_back(I(90, 99));
    for (std::size_t i = 1; i < items.size(); ++i)
      items[i - 1]->linkNext(items[i].get());
    const KvDbTablePtr table = open(addTable(2, 2), KvDb::openForWriting);
    KvDbTableImpl* impl = table->tableImpl();
    bool sameGrid = false;
    const KvResBuf* end = impl->readRoundTripPre2007(table.get(), items.front().get(), sameGrid);
    EXPECT_EQ(end, marker.get());
    EXPECT_TRUE(sameGrid);
    auto formatOf = [&](int32_t property) {
      KvTableVariant v;
      if (!impl->fetchTableOverride(property, v) || v.type() != KvTableVariant::kFormatData)
        return std::string("none");
      const KvTableFormatData& f = v.asFormatData();
      return std::to_string(f.dataType) + "/" + std::to_string(f.unitType) + "/" +
             f.formatString.toAnsi();
    };
    EXPECT_EQ(formatOf(KvTableProperty::kValueFormat), c.title);
    EXPECT_EQ(formatOf(KvTableProperty::kValueFormat + 1), c.header);
    EXPECT_EQ(formatOf(KvTableProperty::kValueFormat + 2), c.data);
  }
}

// Only files older than R2007 have their cell texts re-encoded after loading.
TEST_F(KvDbTableConversionTest, OnlyTextsOfFilesBeforeR2007AreReencoded) {
  const struct {
    KvDb::DwgVersion version;
    const char16_t* text;
  } cases[] = {{KvDb::kDwgAC1018, u"caf\u00E9"}, {KvDb::kDwgAC1021, u"caf\\U+00E9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = addTable(2, 2);
    const KvDbTablePtr table = open(id, KvDb::openForWriting);
    KvDbTableImpl* impl = table->tableImpl();
    impl->cellAt(0, 1)->value.assignString(KvString(u"caf\\U+00E9"));
    KvDbObjectImpl::of(table.get())->upgradeAfterLoad(table.get(), kDwg, c.version);
    KvString text;
    ASSERT_TRUE(impl->cellAt(0, 1)->value.fetchString(text));
    EXPECT_EQ(text, KvString(c.text));
  }
}

// Only a table in a block can be split: the parts go into the same block.
TEST_F(KvDbTableConversionTest, SplittingATableOutsideABlockIsRefused) {
  const KvDbTablePtr table = KvDbTable::createInstance();
  database->addObject(table.get(), database->namedObjectsDictionaryId());
  table->putTableStyleId(database->tableStyleIdLoaded());
  table->putSize(4, 1);
  KvDbTableImpl* impl = table->tableImpl();
  impl->breakData.breakOptions = 1;
  impl->breakData.rowRanges.pushBack(KvTableBreakRowRange());
  impl->breakData.rowRanges.pushBack(KvTableBreakRowRange());
  EXPECT_THROW(impl->splitBrokenTable(table.get()), KvError_NotThatKindOfClass);
}

// A newer DWG whose 2008 part names split-off tables but no content copy still takes the break
// settings of that part: the tables it erases were the table's later parts.
TEST_F(KvDbTableConversionTest, ANewerDwgWithoutACopyTakesTheBreakSettingsOfItsSplit) {
  const KvDbObjectId id = addTable(4, 1);
  const KvDbObjectId part = addTable(2, 1);
  {
    const KvDbTablePtr table = open(id, KvDb::openForWriting);
    std::vector<KvResBufPtr> items = {
        KvResBuf::createWithString(102, KvString(u"ACAD_ROUNDTRIP_2008_TABLE_ENTITY")),
        KvResBuf::createWithInt16(70, 1),
        KvResBuf::newWithInt32(90, 1),
        KvResBuf::newWithInt32(90, 2),
        KvResBuf::createWithReal(40, 0.5),
        KvResBuf::newWithInt32(90, 0),
        KvResBuf::newWithInt32(90, 0),
        KvResBuf::newWithInt32(90, 0),
        KvResBuf::newWithInt32(90, 1),
        KvResBuf::createWithPoint3d(10, KvGePoint3d::kOrigin),
        KvResBuf::newWithInt32(90, 0),
        KvResBuf::newWithInt32(90, 3),
        KvResBuf::newWithInt32(90, 1),
        KvResBuf::createWithObjectId(330, part),
    };
    for (std::size_t i = 1; i < items.size(); ++i)
      items[i - 1]->linkNext(items[i].get());
    const KvSmartPtr<KvDbXrecord> record =
        kvdbExtensionRecord(table.get(), KvString(kRecordKey), true);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->storeResBufChain(items.front().get(), database.get()), eOk);
  }
  upgrade(id, kDwg, KvDb::kDwgAC1024);
  EXPECT_TRUE(part.objectErased());
  const KvTableBreakData& b = open(id)->tableImpl()->breakData;
  EXPECT_EQ(b.breakOptions, 1);
  EXPECT_EQ(b.breakFlowDirection, 2);
  EXPECT_EQ(b.breakSpacing, 0.5);
  // The row ranges are the table's own again: the regeneration after the split computes them.
  EXPECT_TRUE(b.reserved.isEmpty());
}

TEST_F(KvDbTableConversionTest, OnlyARecordOfAnotherProgramHasItsOlderPartReadAndStays) {
  // An R2004 DXF holds both parts. The save put the table on the drawing's recompose list; a
  // file another program wrote has no such mark. The older part's cell data say cell (0, 1)
  // holds 12.5 with its text unchanged, so where that part is read the number comes back.
  const struct {
    bool recomposed;
    bool olderPartRead;
    bool recordStays;
  } cases[] = {{true, false, false}, {false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recomposed ? "recomposed" : "another program's");
    const KvDbObjectId id = addTable(2, 3);
    downgrade(id, kDxf, KvDb::kDwgAC1018);
    const KvDbObjectId cellsId = idAfter(id, 360, "ACAD_ROUNDTRIP_PRE2007_TABLECELL");
    ASSERT_FALSE(cellsId.isNull());
    ASSERT_EQ(storeSavedValueOfCell01(cellsId, 12.5), eOk);
    if (!c.recomposed) kvdbClearRecomposeIds(database.get());
    ASSERT_EQ(kvdbIsRecomposeId(database.get(), id), c.recomposed);
    upgrade(id, kDxf, KvDb::kDwgAC1018);
    const KvDbTablePtr table = open(id);
    const KvValue back = table->tableContent()->fetchValue(0, 1, 0, 0);
    if (c.olderPartRead) {
      EXPECT_EQ(back.dataType(), KvValue::dtDouble);
      EXPECT_EQ(back.doubleValue(), 12.5);
    } else {
      EXPECT_EQ(table->fetchTextString(0, 1), KvString(u"r0c1"));
    }
    EXPECT_EQ(table->fetchTextString(1, 2), KvString(u"r1c2"));
    EXPECT_EQ(!recordOf(id).isNull(), c.recordStays);
    EXPECT_EQ(!cellsId.objectErased(), c.recordStays);
  }
}

}  // namespace kvdbtableconversiontest

namespace kvdbtableconversiontest {

// The content copy and the geometry the 2008 part names are read by the DWG load that reads the
// table: queued once each, as owned objects, and marked so; a DXF load, no load at all, an erased
// object and one already queued add nothing.
TEST_F(KvDbTableConversionTest, The2008PartsObjectsAreQueuedWithTheDwgLoadThatReadsTheTable) {
  const struct Case {
    const char* what;
    int32_t format;
    bool loading, erased, marked;
    bool queued;
  } cases[] = {
      {"DWG load", kDwg, true, false, false, true},
      {"DXF load", kDxf, true, false, false, false},
      {"no load", kDwg, false, false, false, false},
      {"erased", kDwg, true, true, false, false},
      {"already queued", kDwg, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId tableId = addTable(3, 2);
    KvDbObjectId named[2];
    for (KvDbObjectId& id : named) {
      const KvSmartPtr<KvDbXrecord> object = KvDbXrecord::createInstance();
      id = database->addObject(object.get(), database->namedObjectsDictionaryId());
      if (c.erased) id.openOrThrow(KvDb::openForWriting)->setErased(true);
    }
    const KvResBufPtr chain =
        KvResBuf::createWithString(102, KvString(u"ACAD_ROUNDTRIP_2008_TABLE_ENTITY"));
    chain->linkNext(KvResBuf::createWithObjectId(360, named[0]).get());
    chain->nextInChain()->linkNext(KvResBuf::createWithObjectId(361, named[1]).get());
    std::vector<KvDbTypedId> queued;
    bool marks[2] = {false, false};
    const auto read = [&] {
      KvDbFilerController* loader = database->filerController();
      if (loader && c.marked)
        for (const KvDbObjectId& id : named) loader->addReference(id, KvDb::kHardOwnershipRef);
      const size_t before = loader ? loader->queuedReferences().size() : 0;
      const KvDbTablePtr table = open(tableId, KvDb::openForWriting);
      KvTableBreakData breaks;
      table->tableImpl()->readRoundTrip2008(table.get(), chain.get(), c.format, breaks);
      if (loader) {
        const auto& all = loader->queuedReferences();
        for (size_t k = before; k < all.size(); ++k) queued.push_back(all[k]);
      }
      for (int k = 0; k < 2; ++k)
        marks[k] = named[k].stub()->hasFlag(KvDbFilingMarks::kQueued);
    };
    KvEntitiesStepLoader::run(database.get(), c.loading, read);
    ASSERT_EQ(queued.size(), c.queued ? 2u : 0u);
    for (size_t k = 0; k < queued.size(); ++k) {
      EXPECT_EQ(queued[k].id, named[k]);
      EXPECT_EQ(queued[k].kind, KvDb::kHardOwnershipRef);
    }
    for (int k = 0; k < 2; ++k) EXPECT_EQ(marks[k], c.queued || c.marked) << k;
  }
}

}  // namespace kvdbtableconversiontest

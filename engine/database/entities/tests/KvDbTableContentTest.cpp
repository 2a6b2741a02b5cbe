// The table data objects: a table content with every kind of cell content, merges and formats at
// each level through DWG and DXF of every version, the DWG and DXF layouts the format fixes, and
// readers that never size anything from the counts of a file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbDictionary.h"
#include "KvDbField.h"
#include "KvDbFieldList.h"
#include "KvDbObjectImpl.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTableContent.h"
#include "KvDbTableStyle.h"
#include "KvDbTestFilers.h"
#include "KvTestSupport.h"

namespace kvdbtablecontenttest {

namespace {

std::string ansi(const KvString& s) { return s.toAnsi(); }
std::string handleOf(const KvDbObjectId& id) { return ansi(id.handleText()); }

std::string valueText(const KvValue& v) {
  std::string out = std::to_string(v.dataType()) + ":" + ansi(v.fetchFormat());
  KvString s;
  if (v.fetchString(s)) out += ":" + ansi(s);
  if (v.dataType() == 2) out += ":" + std::to_string(v.doubleValue());
  return out;
}

std::string formatText(const KvTableFormat& f) {
  std::string out = std::to_string(f.recordKind) + "," + std::to_string(f.hasData);
  if (!f.hasData) return out;
  out += "," + std::to_string(f.cellOverrideMask) + "," + std::to_string(f.tableFlags) + "," +
         std::to_string(f.backgroundColor.packedColor()) + "," + std::to_string(f.contentLayout) +
         "," + std::to_string(f.content.overrideMask) + "," + std::to_string(f.content.textHeight) +
         "," + std::to_string(f.content.alignment) + "," + handleOf(f.content.textStyle) + ",m" +
         std::to_string(f.marginsPresent);
  if (f.marginsPresent)
    for (double m : f.margins.values)
      out += "," + std::to_string(m);
  for (const KvGridFormat& g : f.grids)
    if (g.present)
      out += ",g" + std::to_string(g.edgeKind) + ":" + std::to_string(g.lineweight) + ":" +
             std::to_string(g.color.packedColor());
  return out;
}

// Every filed field of the grid, as text; references as handles.
std::string dump(const KvDbLinkedTableDataImpl& d) {
  std::string out = ansi(d.name) + "|" + ansi(d.description) + "|" + handleOf(d.tableStyleId) +
                    "|T " + formatText(d.tableFormat) + "\n";
  for (const KvTableColumnData& c : d.columns)
    out += "C " + ansi(c.name) + " " + std::to_string(c.customData) + " " +
           std::to_string(c.customDataMap.length()) + " " + std::to_string(c.cellStyleId) + " " +
           std::to_string(c.width) + " " + formatText(c.format) + "\n";
  for (const KvTableRowData& r : d.rows) {
    out += "R " + std::to_string(r.customData) + " " + std::to_string(r.cellStyleId) + " " +
           std::to_string(r.height) + " " + formatText(r.format) + "\n";
    for (const KvTableDataMapEntry& e : r.customDataMap)
      out += "  M " + ansi(e.key) + "=" + valueText(e.value) + "\n";
    for (const KvTableCellData& c : r.cells) {
      out += "  c " + std::to_string(c.state) + " " + ansi(c.toolTip) + " " +
             std::to_string(c.customData) + " L" + std::to_string(c.linkKind) + " " +
             handleOf(c.dataLinkId) + " " + std::to_string(c.linkedRowCount) + "x" +
             std::to_string(c.linkedColumnCount) + " " + std::to_string(c.linkFlags) + " s" +
             std::to_string(c.cellStyleId) + " G" + std::to_string(c.geometryPresent) + " " +
             std::to_string(c.geometryFlags) + " " + handleOf(c.tableGeometryId) + " " +
             formatText(c.format) + "\n";
      for (const KvCellContentData& k : c.contents) {
        out += "    k" + std::to_string(k.kind) + " " + valueText(k.value) + " " +
               handleOf(k.objectId) + " f" + std::to_string(k.formatPresent) + " " +
               std::to_string(k.format.content.dataType) + " " +
               ansi(k.format.content.formatString) + " " +
               std::to_string(k.format.content.rotation);
        for (const KvCellContentAttribute& a : k.attributes)
          out += " [" + ansi(a.text) + " " + handleOf(a.attributeDefinitionId) + " " +
                 std::to_string(a.index) + "]";
        out += "\n";
      }
    }
  }
  for (const KvCellRange& m : d.mergedRanges)
    out += "merge " + std::to_string(m.topRow) + "," + std::to_string(m.leftColumn) + "," +
           std::to_string(m.bottomRow) + "," + std::to_string(m.rightColumn) + "\n";
  for (const KvDbObjectId& id : d.fieldIds)
    out += "field " + handleOf(id) + "\n";
  return out;
}

class KvDbTableContentTest : public KvDbDrawingTest {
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
  KvDbObjectId addObject(KvDbObject* object) {
    return database->addObject(object, database->namedObjectsDictionaryId());
  }
  static KvDbLinkedTableDataImpl* dataOf(const KvSmartPtr<KvDbObject>& object) {
    const KvSmartPtr<KvDbLinkedTableData> data = KvDbLinkedTableData::query(object.get());
    return data ? data->tableDataImpl() : nullptr;
  }

  // Four rows by three columns: texts, a number, a field, a block with two attributes, a linked
  // anchor, two merges and formats set at the table, column, row, cell and content levels.
  KvDbObjectId sampleContent() {
    const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
    KvDbLinkedTableDataImpl& d = *content->tableDataImpl();
    d.name = KvString(u"Schedule");
    d.description = KvString(u"Doors and windows");
    d.tableStyleId = database->fetchTEXTSTYLE();
    d.tableFormat.hasData = 1;
    d.tableFormat.recordKind = 4;
    d.tableFormat.tableFlags = 0x10000;
    d.columns.clear();
    d.rows.clear();
    for (int32_t c = 0; c < 3; ++c) {
      KvTableColumnData column;
      column.name = KvString(c ? u"Size" : u"Mark");
      column.width = 1.5 + c;
      column.cellStyleId = c == 2 ? 3 : 0;
      column.format.recordKind = 3;
      if (c == 1) {
        column.format.hasData = 1;
        column.format.content.alignment = 5;
        column.format.content.overrideMask = KvTableFormatBits::kAlignment;
      }
      d.columns.pushBack(column);
    }
    for (int32_t r = 0; r < 4; ++r) {
      KvTableRowData row;
      row.format.recordKind = 2;
      row.height = 0.5 + r;
      row.cellStyleId = r == 0 ? 1 : r == 1 ? 2 : 3;
      if (r == 2) {
        row.format.hasData = 1;
        row.format.backgroundColor.setIndexColor(4);
        row.format.backgroundFill = true;
        row.format.cellOverrideMask = KvTableFormatBits::kBackgroundColor;
        KvTableDataMapEntry entry;
        entry.key = KvString(u"origin");
        entry.value.assignString(KvString(u"survey"));
        row.customDataMap.pushBack(entry);
      }
      for (int32_t c = 0; c < 3; ++c) {
        KvTableCellData cell;
        KvCellContentData text;
        text.value.assignString(KvString((u"r" + std::u16string(1, char16_t(u'0' + r)) + u"c" +
                                          std::u16string(1, char16_t(u'0' + c)))
                                             .c_str()));
        cell.contents.pushBack(text);
        row.cells.pushBack(cell);
      }
      d.rows.pushBack(row);
    }
    // A number with a content format.
    KvCellContentData& number = d.rows.writableAt(1).cells.writableAt(1).contents.writableAt(0);
    number.value = KvValue(2.75);
    number.format.content.dataType = 2;
    number.format.content.formatString = KvString(u"%lu2%pr3");
    number.format.content.rotation = 1.5;
    number.format.content.overrideMask = KvTableFormatBits::kRotation;
    // A field.
    const KvSmartPtr<KvDbField> field = KvDbField::createInstance();
    const KvDbObjectId fieldId = addObject(field.get());
    KvCellContentData& fieldContent =
        d.rows.writableAt(2).cells.writableAt(0).contents.writableAt(0);
    fieldContent.kind = KvCellContentData::kField;
    fieldContent.value = KvValue();
    fieldContent.objectId = fieldId;
    // A block with two attributes whose stored positions are written as 1 and 2.
    KvCellContentData& block = d.rows.writableAt(3).cells.writableAt(2).contents.writableAt(0);
    block.kind = KvCellContentData::kBlock;
    block.value = KvValue();
    block.objectId = database->modelSpaceBlockId();
    for (int32_t i = 0; i < 2; ++i) {
      KvCellContentAttribute a;
      a.text = KvString(i ? u"B-2" : u"A-1");
      a.attributeDefinitionId = i ? database->byBlockLinetypeId() : database->byLayerLinetypeId();
      a.index = i + 1;
      block.attributes.pushBack(a);
    }
    // A second content and a cell format with grid lines and margins.
    KvTableCellData& rich = d.rows.writableAt(0).cells.writableAt(0);
    KvCellContentData second;
    second.value.assignString(KvString(u"second line"));
    second.formatPresent = 0;
    rich.contents.pushBack(second);
    rich.toolTip = KvString(u"Heading");
    rich.state = 0x10;
    rich.format.hasData = 1;
    rich.format.marginsPresent = 1;
    rich.format.margins.values = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    rich.format.gridFormatFor(4)->present = true;
    rich.format.gridFormatFor(4)->lineweight = 50;
    rich.cellStyleId = 1;
    // A linked anchor and a cell with geometry.
    KvTableCellData& anchor = d.rows.writableAt(1).cells.writableAt(0);
    anchor.linkKind = 3;
    anchor.dataLinkId = database->byLayerLinetypeId();
    anchor.linkedRowCount = 2;
    anchor.linkedColumnCount = 1;
    anchor.linkFlags = 5;
    anchor.state = 0x4;
    KvTableCellData& measured = d.rows.writableAt(3).cells.writableAt(1);
    measured.geometryPresent = 1;
    measured.geometryFlags = 6;
    measured.tableGeometryId = database->byBlockLinetypeId();
    d.mergedRanges.pushBack({0, 0, 0, 2});
    d.mergedRanges.pushBack({2, 1, 3, 2});
    return addObject(content.get());
  }
};

TEST_F(KvDbTableContentTest, TheTableStyleIdIsStoredAsGivenAndDecidesEveryStyleLookup) {
  const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
  addObject(content.get());
  content->resize(2, 1);
  KvDbObjectId styleId;
  {
    const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
    styleId = style->postToDatabase(database.get(), KvString(u"Lookups"));
    style->findCellStyle(KvString(u"_DATA"))->content.rotation = 0.5;
  }
  content->putTableStyle(styleId);
  content->putCellStyle(1, -1, KvString(u"_DATA"));
  const int32_t dataId = content->tableDataImpl()->rows[1].cellStyleId;
  ASSERT_NE(dataId, 0);
  EXPECT_EQ(content->fetchRotation(1, 0), 0.5);
  struct Case {
    const char* what;
    KvDbObjectId id;
    KvResult lookup;  // what a cell style lookup raises; eOk: it answers
  } const cases[] = {
      {"no table style", KvDbObjectId(), eOk},
      {"an object of another class", database->fetchTEXTSTYLE(), eNotThatKindOfClass},
      {"the table style again", styleId, eOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    content->putTableStyle(c.id);
    EXPECT_EQ(content->fetchTableStyle(), c.id);
    // Nothing else changes with the id.
    EXPECT_EQ(content->tableDataImpl()->rows[1].cellStyleId, dataId);
    if (c.lookup != eOk) {
      EXPECT_EQ(errorRaisedBy([&] { content->fetchCellStyle(1, -1); }), c.lookup);
      EXPECT_EQ(errorRaisedBy([&] { content->putCellStyle(1, -1, KvString(u"_DATA")); }),
                c.lookup);
    } else if (c.id.isNull()) {
      // Without a style the names are empty and the formats are the fixed defaults.
      EXPECT_EQ(content->fetchCellStyle(1, -1), KvString());
      EXPECT_EQ(content->fetchCellStyle(1, 0), KvString());
      EXPECT_EQ(content->fetchRotation(1, 0), 0.0);
      EXPECT_EQ(errorRaisedBy([&] { content->putCellStyle(1, -1, KvString(u"_DATA")); }),
                eNotApplicable);
    } else {
      EXPECT_EQ(content->fetchCellStyle(1, 0), KvString(u"_DATA"));
      EXPECT_EQ(content->fetchRotation(1, 0), 0.5);
    }
  }
}

TEST_F(KvDbTableContentTest, FullContentRoundTripsThroughEveryDwgVersion) {
  const KvDbObjectId id = sampleContent();
  const std::string expected = dump(*dataOf(id.openOrThrow()));
  for (KvDb::DwgVersion version :
       {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const KvDbObjectId read = readRecord(KvDbTableContent::staticClass(), bytes, version);
    const KvDbLinkedTableDataImpl* back = dataOf(read.openOrThrow());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dump(*back), dump(*dataOf(id.openOrThrow())));
    EXPECT_EQ(back->rows[2].cells[0].fieldContentCount, 1);
    EXPECT_EQ(writeDwg(read, version), bytes);
  }
  // The writer rebuilt the field ids: the one field, once.
  EXPECT_NE(dump(*dataOf(id.openOrThrow())), expected);
  ASSERT_EQ(dataOf(id.openOrThrow())->fieldIds.length(), 1);
}

TEST_F(KvDbTableContentTest, FullContentRoundTripsThroughEveryDxfVersion) {
  const KvDbObjectId id = sampleContent();
  for (KvDb::DwgVersion version :
       {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(int(version) * 10 + binary);
      const std::string text = writeDxf(id, version, binary);
      const KvSmartPtr<KvDbDatabase> target = newDatabase();
      const KvSmartPtr<KvDbObject> loaded = loadDxf(target.get(), text, version, binary);
      const KvDbLinkedTableDataImpl* back = dataOf(loaded);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(dump(*back), dump(*dataOf(id.openOrThrow())));
    }
  }
}

TEST_F(KvDbTableContentTest, EmptyGridWritesTwoZeroCountsThenTheFieldIds) {
  const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
  EXPECT_EQ(content->numRows(), 1);
  EXPECT_EQ(content->numColumns(), 1);
  content->tableDataImpl()->rows.clear();
  content->tableDataImpl()->columns.clear();
  const KvDbObjectId id = addObject(content.get());
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1024);
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1024, 0);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.setCurrentObject(id);
  in.attachArrayForRead(bytes);
  const KvSmartPtr<KvDbTableContent> scratch = KvDbTableContent::createInstance();
  scratch->KvDbObject::readDwgFields(in);
  in.readString();
  in.readString();
  EXPECT_EQ(in.readInt32(), 0);
  EXPECT_EQ(in.readInt32(), 0);
  EXPECT_EQ(in.readInt32(), 0);
  const KvDbObjectId read = readRecord(KvDbTableContent::staticClass(), bytes, KvDb::kDwgAC1024);
  EXPECT_TRUE(dataOf(read.openOrThrow())->rows.isEmpty());
  EXPECT_EQ(KvDbLinkedTableData::query(read.openOrThrow().get())->numColumns(), 0);
}

TEST_F(KvDbTableContentTest, FieldIdsOfAGridInsideATableTravelOnlyWhereTheFileReadsThem) {
  const KvDbObjectId id = sampleContent();
  KvDbLinkedTableDataImpl* d = dataOf(id.openOrThrow());
  const KvDbObjectId field = d->rows[2].cells[0].contents[0].objectId;
  struct Case {
    const char* what;
    bool embedded;
    KvDb::FilerKind kind;
    KvDb::DwgVersion version;
    bool withIds;
  } const cases[] = {
      {"own record, old file", false, KvDb::kFileFiler, KvDb::kDwgAC1018, true},
      {"own record, R2010 file", false, KvDb::kFileFiler, KvDb::kDwgAC1024, true},
      {"own record, undo", false, KvDb::kUndoFiler, KvDb::kDwgAC1032, true},
      {"inside a table, R2010 file", true, KvDb::kFileFiler, KvDb::kDwgAC1024, false},
      {"inside a table, R2013 file", true, KvDb::kFileFiler, KvDb::kDwgAC1027, true},
      {"inside a table, R2018 file", true, KvDb::kFileFiler, KvDb::kDwgAC1032, true},
      {"inside a table, deep clone", true, KvDb::kDeepCloneFiler, KvDb::kDwgAC1024, true},
      {"inside a table, copy to another drawing", true, KvDb::kOtherDatabaseCopyFiler,
       KvDb::kDwgAC1024, true},
      {"inside a table, undo", true, KvDb::kUndoFiler, KvDb::kDwgAC1032, false},
      {"inside a table, in-memory copy", true, KvDb::kCopyFiler, KvDb::kDwgAC1032, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d->fieldIds.clear();
    KvRecordingDwgFiler recorded(c.kind, c.version, database.get());
    d->writeDwgData(recorded, c.embedded);
    // The list is rebuilt from the field contents whether or not it is written.
    ASSERT_EQ(d->fieldIds.length(), 1);
    EXPECT_EQ(d->fieldIds[0], field);
    ASSERT_GE(recorded.values.size(), 2u);
    if (c.withIds) {
      const auto& count = recorded.values[recorded.values.size() - 2];
      ASSERT_TRUE(std::holds_alternative<int64_t>(count));
      EXPECT_EQ(std::get<int64_t>(count), 1);
      ASSERT_TRUE(std::holds_alternative<KvDbObjectId>(recorded.values.back()));
      EXPECT_EQ(std::get<KvDbObjectId>(recorded.values.back()), field);
    } else {
      ASSERT_TRUE(std::holds_alternative<int64_t>(recorded.values.back()));
      EXPECT_EQ(std::get<int64_t>(recorded.values.back()), 0);
    }
  }
}

TEST_F(KvDbTableContentTest, DxfLinkKindAndAttributesTakeTheirOwnGroups) {
  const KvDbObjectId id = sampleContent();
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 100, "AcDbLinkedTableData");
  // The anchor's link kind 3 is written as 1.
  bool sawLink = false;
  for (size_t i = 0; i + 1 < groups.size(); ++i)
    // A grid block has 92, 340, 93 too; only the link goes on with 94 and 96.
    if (groups[i].first == 92 && groups[i + 1].first == 340 && i + 4 < groups.size() &&
        groups[i + 3].first == 94 && groups[i + 4].first == 96) {
      EXPECT_EQ(groups[i].second, "1");
      sawLink = true;
    }
  EXPECT_TRUE(sawLink);
  // The block's attributes: 91 2, then 330, 301, 92 1 and 330, 301, 92 2.
  size_t at = 0;
  while (at < groups.size() && !(groups[at].first == 301 && groups[at].second == "A-1"))
    ++at;
  ASSERT_GE(at, 2u);
  ASSERT_LT(at + 4, groups.size());
  EXPECT_EQ(groups[at - 2], (std::pair<int, std::string>(91, "2")));
  EXPECT_EQ(groups[at - 1].first, 330);
  EXPECT_EQ(groups[at + 1], (std::pair<int, std::string>(92, "1")));
  EXPECT_EQ(groups[at + 2].first, 330);
  EXPECT_EQ(groups[at + 3], (std::pair<int, std::string>(301, "B-2")));
  EXPECT_EQ(groups[at + 4], (std::pair<int, std::string>(92, "2")));
  // Field ids in full whatever the version.
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1024}) {
    const Groups linked = dxfGroups(writeDxf(id, version), 100, "AcDbLinkedTableData");
    bool countSeen = false;
    for (size_t i = 0; i + 1 < linked.size(); ++i)
      if (linked[i].first == 92 && linked[i + 1].first == 360) {
        EXPECT_EQ(linked[i].second, "1");
        countSeen = true;
      }
    EXPECT_TRUE(countSeen) << int(version);
  }
}

TEST_F(KvDbTableContentTest, DxfReadersDropStrayValuesAndRefuseRecordsBeyondTheirCounts) {
  const std::string head =
      "0\nTABLECONTENT\n5\n4A0\n100\nAcDbLinkedData\n1\nT\n300\nD\n100\nAcDbLinkedTableData\n";
  const std::string cell =
      "300\nCELL\n1\nLINKEDTABLEDATACELL_BEGIN\n92\n2\n95\n1\n302\nCONTENT\n300\nVALUE\n90\n4\n"
      "1\nstray\n304\nACVALUE_END\n1\nCELLCONTENT_BEGIN\n90\n1\n300\nVALUE\n90\n4\n1\nkept\n"
      "304\nACVALUE_END\n309\nCELLCONTENT_END\n"
      "1\nFORMATTEDCELLCONTENT_BEGIN\n170\n0\n309\nFORMATTEDCELLCONTENT_END\n"
      "309\nLINKEDTABLEDATACELL_END\n1\nTABLECELL_BEGIN\n90\n0\n91\n0\n309\nTABLECELL_END\n";
  const std::string row = "301\nROW\n1\nLINKEDTABLEDATAROW_BEGIN\n90\n1\n" + cell +
                          "1\nTABLEROW_BEGIN\n90\n0\n40\n2.5\n309\nTABLEROW_END\n";
  const KvSmartPtr<KvDbDatabase> target = newDatabase();
  const KvSmartPtr<KvDbObject> loaded =
      loadDxf(target.get(), head + "90\n0\n91\n1\n" + row + "92\n0\n0\nEOF\n", KvDb::kDwgAC1032);
  const KvDbLinkedTableDataImpl* d = dataOf(loaded);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->rows.length(), 1);
  EXPECT_EQ(d->rows[0].height, 2.5);
  const KvTableCellData& only = d->rows[0].cells[0];
  EXPECT_EQ(only.linkKind, 2);
  ASSERT_EQ(only.contents.length(), 1);
  KvString text;
  ASSERT_TRUE(only.contents[0].value.fetchString(text));
  EXPECT_EQ(text, KvString(u"kept"));
  EXPECT_EQ(only.contents[0].formatPresent, 0);
  // A second row where one was declared fails the record.
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  EXPECT_EQ(errorRaisedBy([&] {
              loadDxf(other.get(), head + "90\n0\n91\n1\n" + row + row + "0\nEOF\n",
                      KvDb::kDwgAC1032);
            }),
            eInvalidIndex);
}

TEST_F(KvDbTableContentTest, DxfReadersPassOverPartsTheyDoNotKnow) {
  const KvDbObjectId id = sampleContent();
  const std::string written = writeDxf(id, KvDb::kDwgAC1032);
  const KvDbLinkedTableDataImpl* original = dataOf(id.openOrThrow());
  const std::string eol = written.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  // Every line that holds exactly from replaced by the lines of to.
  auto edited = [&](const std::string& from, const std::vector<std::string>& to) {
    std::string replacement;
    for (const std::string& line : to)
      replacement += (replacement.empty() ? "" : eol) + line;
    std::string text = written;
    size_t count = 0;
    for (size_t at = text.find(eol + from + eol); at != std::string::npos;
         at = text.find(eol + from + eol, at + replacement.size())) {
      text.replace(at + eol.size(), from.size(), replacement);
      ++count;
    }
    EXPECT_GT(count, 0u) << from;
    return text;
  };
  struct Case {
    const char* what;
    std::string text;
    bool columnFormatsRead;
    bool styleRead;
  } const cases[] = {
      {"as written", written, true, true},
      {"column formats under another introducer",
       edited("COLUMNTABLEFORMAT", {"OTHERTABLEFORMAT"}), false, true},
      {"column formats under an introducer of another case",
       edited("COLUMNTABLEFORMAT", {"columntableformat"}), false, true},
      {"table content subclass opening with another item",
       edited("AcDbTableContent", {"AcDbTableContent", " 90", "7"}), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbDatabase> target = newDatabase();
    const KvSmartPtr<KvDbObject> loaded = loadDxf(target.get(), c.text, KvDb::kDwgAC1032);
    const KvDbLinkedTableDataImpl* d = dataOf(loaded);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->columns.length(), original->columns.length());
    for (int32_t k = 0; k < d->columns.length(); ++k)
      EXPECT_EQ(formatText(d->columns[k].format),
                formatText(c.columnFormatsRead ? original->columns[k].format
                                               : KvTableColumnData().format))
          << k;
    // What follows the skipped part is read as ever.
    for (int32_t k = 0; k < d->columns.length(); ++k)
      EXPECT_EQ(d->columns[k].width, original->columns[k].width) << k;
    ASSERT_EQ(d->rows.length(), original->rows.length());
    EXPECT_EQ(formatText(d->rows[2].format), formatText(original->rows[2].format));
    EXPECT_EQ(d->tableStyleId.isNull(), !c.styleRead);
    EXPECT_EQ(formatText(d->tableFormat), formatText(original->tableFormat));
  }
}

TEST_F(KvDbTableContentTest, RowsOfUnequalLengthAreEvenedOutAndReported) {
  const std::string column = "300\nCOLUMN\n1\nTABLECOLUMN_BEGIN\n40\n2\n309\nTABLECOLUMN_END\n";
  const std::string cell = "300\nCELL\n1\nTABLECELL_BEGIN\n90\n0\n91\n0\n309\nTABLECELL_END\n";
  auto row = [&](int cells) {
    std::string text = "301\nROW\n1\nLINKEDTABLEDATAROW_BEGIN\n90\n" + std::to_string(cells) + "\n";
    for (int i = 0; i < cells; ++i)
      text += cell;
    return text + "1\nTABLEROW_BEGIN\n309\nTABLEROW_END\n";
  };
  const std::string text =
      "0\nTABLECONTENT\n5\n4B0\n100\nAcDbLinkedData\n100\nAcDbLinkedTableData\n90\n2\n" + column +
      column + "91\n3\n" + row(2) + row(1) + row(3) + "92\n0\n0\nEOF\n";
  class Findings : public KvDbAuditInfo {
   public:
    void printErrorText(const KvString&, const KvString& value, const KvString&,
                        const KvString&) override {
      lines.push_back(ansi(value));
    }
    std::vector<std::string> lines;
  } audit;
  const KvSmartPtr<KvDbDatabase> target = newDatabase();
  const KvSmartPtr<KvDbObject> loaded =
      loadDxf(target.get(), text, KvDb::kDwgAC1032, false, &audit);
  const KvDbLinkedTableDataImpl* d = dataOf(loaded);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->rows.length(), 3);
  for (const KvTableRowData& r : d->rows)
    EXPECT_EQ(r.cells.length(), 2);
  EXPECT_EQ(d->columns[1].width, 2.0);
  EXPECT_EQ(audit.lines.size(), 1u);
}

TEST_F(KvDbTableContentTest, DxfColumnsCountedWithoutRecordsKeepTheCellsBeneathThem) {
  const std::string column = "300\nCOLUMN\n1\nTABLECOLUMN_BEGIN\n40\n2\n309\nTABLECOLUMN_END\n";
  auto cell = [](int n) {
    return "300\nCELL\n1\nLINKEDTABLEDATACELL_BEGIN\n95\n1\n302\nCONTENT\n1\n"
           "CELLCONTENT_BEGIN\n90\n1\n300\nVALUE\n90\n4\n1\nv" +
           std::to_string(n) +
           "\n304\nACVALUE_END\n309\nCELLCONTENT_END\n1\nFORMATTEDCELLCONTENT_BEGIN\n170\n0\n"
           "309\nFORMATTEDCELLCONTENT_END\n309\nLINKEDTABLEDATACELL_END\n"
           "1\nTABLECELL_BEGIN\n90\n0\n91\n0\n309\nTABLECELL_END\n";
  };
  auto row = [&](int cells) {
    std::string text = "301\nROW\n1\nLINKEDTABLEDATAROW_BEGIN\n90\n" + std::to_string(cells) + "\n";
    for (int i = 0; i < cells; ++i)
      text += cell(i);
    return text + "1\nTABLEROW_BEGIN\n309\nTABLEROW_END\n";
  };
  struct Case {
    const char* what;
    int declared, records, cells;
    int32_t columns;
    size_t reports;
  } const cases[] = {
      // The grid keeps the third column: no cell is lost, nothing needs evening out.
      {"a counted column without its record", 3, 2, 3, 3, 0},
      // A count alone adds no column that no row reaches.
      {"a count beyond every row", 9, 2, 2, 2, 0},
      {"a huge count", 2000000000, 1, 2, 2, 0},
      // Cells beyond the count are not the file's grid: they go, and the loss is reported.
      {"cells beyond the counted columns", 2, 2, 3, 2, 1},
  };
  class ColumnFindings : public KvDbAuditInfo {
   public:
    void printErrorText(const KvString&, const KvString& value, const KvString&,
                        const KvString&) override {
      lines.push_back(ansi(value));
    }
    std::vector<std::string> lines;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text =
        "0\nTABLECONTENT\n5\n4C0\n100\nAcDbLinkedData\n100\nAcDbLinkedTableData\n90\n" +
        std::to_string(c.declared) + "\n";
    for (int i = 0; i < c.records; ++i)
      text += column;
    text += "91\n2\n" + row(c.cells) + row(c.cells) + "92\n0\n0\nEOF\n";
    ColumnFindings audit;
    const KvSmartPtr<KvDbDatabase> target = newDatabase();
    const KvSmartPtr<KvDbObject> loaded =
        loadDxf(target.get(), text, KvDb::kDwgAC1032, false, &audit);
    const KvDbLinkedTableDataImpl* d = dataOf(loaded);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->columns.length(), c.columns);
    EXPECT_EQ(audit.lines.size(), c.reports);
    ASSERT_EQ(d->rows.length(), 2);
    for (const KvTableRowData& r : d->rows) {
      ASSERT_EQ(r.cells.length(), c.columns);
      for (int32_t k = 0; k < c.columns && k < c.cells; ++k) {
        KvString value;
        ASSERT_EQ(r.cells[k].contents.length(), 1);
        ASSERT_TRUE(r.cells[k].contents[0].value.fetchString(value));
        EXPECT_EQ(ansi(value), "v" + std::to_string(k));
      }
    }
    // Columns without a record are fresh ones; those read keep what their record gave.
    for (int32_t k = 0; k < d->columns.length(); ++k)
      EXPECT_EQ(d->columns[k].width, k < c.records ? 2.0 : KvTableColumnData().width) << k;
  }
}

TEST_F(KvDbTableContentTest, DwgCountsBeyondTheObjectFailIt) {
  const KvDbObjectId id = sampleContent();
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1032);
  for (int32_t keep : {bytes.length() / 4, bytes.length() / 2, bytes.length() - 8}) {
    SCOPED_TRACE(keep);
    KvArray<uint8_t> cut;
    for (int32_t i = 0; i < keep; ++i)
      cut.pushBack(bytes[i]);
    EXPECT_NE(
        errorRaisedBy([&] { readRecord(KvDbTableContent::staticClass(), cut, KvDb::kDwgAC1032); }),
        eOk);
  }
}

TEST_F(KvDbTableContentTest, MergedRangesFollowInsertedAndRemovedRowsAndColumns) {
  struct Case {
    const char* what;
    bool rows;
    bool insert;
    int32_t index, count;
    std::vector<KvCellRange> before, after;
  };
  // Ranges along the changed axis; the other axis is 0 to 0 (rows) or row 0 (columns).
  auto along = [](bool rows, int32_t low, int32_t high) {
    return rows ? KvCellRange{low, 0, high, 0} : KvCellRange{0, low, 0, high};
  };
  std::vector<Case> cases;
  for (bool rows : {true, false}) {
    // One inserted at 3: a range starting at 2 grows, one starting at 4 moves, one spanning
    // 1 to 5 grows too.
    cases.push_back({"insert",
                     rows,
                     true,
                     3,
                     1,
                     {along(rows, 2, 3), along(rows, 4, 5), along(rows, 1, 5)},
                     {along(rows, 2, 4), along(rows, 5, 6), along(rows, 1, 6)}});
    // 2 to 4 removed: 6-8 moves back to 3-5, 0-1 stays, 3-6 keeps its two last rows as 2-3,
    // and 2-4 is gone.
    cases.push_back({"remove",
                     rows,
                     false,
                     2,
                     3,
                     {along(rows, 6, 8), along(rows, 0, 1), along(rows, 3, 6), along(rows, 2, 4)},
                     {along(rows, 6 - 3, 8 - 3), along(rows, 0, 1), along(rows, 2, 3)}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.rows ? " rows" : " columns"));
    const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
    content->resize(10, 10);
    for (const KvCellRange& r : c.before)
      content->addMergedRange(r);
    if (c.insert) {
      const int32_t at =
          c.rows ? content->insertRows(c.index, c.count) : content->insertColumns(c.index, c.count);
      EXPECT_EQ(at, c.index);
    } else if (c.rows) {
      content->removeRows(c.index, c.count);
    } else {
      content->removeColumns(c.index, c.count);
    }
    const KvArray<KvCellRange>& ranges = content->tableDataImpl()->mergedRanges;
    ASSERT_EQ(size_t(ranges.length()), c.after.size());
    for (size_t i = 0; i < c.after.size(); ++i)
      EXPECT_EQ(ranges[int32_t(i)], c.after[i]) << i;
    const int32_t length = c.rows ? content->numRows() : content->numColumns();
    EXPECT_EQ(length, 10 + (c.insert ? c.count : -c.count));
    for (const KvTableRowData& row : content->tableDataImpl()->rows)
      EXPECT_EQ(row.cells.length(), content->numColumns());
  }
}

TEST_F(KvDbTableContentTest, GridChangesCheckTheirIndexes) {
  const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
  content->resize(4, 3);
  EXPECT_EQ(errorRaisedBy([&] { content->removeRows(0, 4); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { content->removeColumns(3, 1); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { content->insertRows(1, 0); }), eInvalidInput);
  EXPECT_EQ(content->numRows(), 4);
  EXPECT_EQ(content->insertColumns(-1, 2), 3);
  EXPECT_EQ(content->numColumns(), 5);
  EXPECT_EQ(content->tableDataImpl()->columns.length(), 5);
  content->removeRows(1, 100);
  EXPECT_EQ(content->numRows(), 1);
  // A cell of a range that reaches past the grid has no merged range.
  content->addMergedRange({0, 0, 3, 1});
  EXPECT_TRUE(content->isMergedCell(0, 1));
  EXPECT_EQ(content->fetchMergedRange(0, 1), KvCellRange());
  content->addMergedRange({0, 2, 0, 4});
  EXPECT_EQ(content->fetchMergedRange(0, 3), (KvCellRange{0, 2, 0, 4}));
  content->removeMergedRange({0, 2, 0, 3});
  EXPECT_FALSE(content->isMergedCell(0, 3));
}

TEST_F(KvDbTableContentTest, GridQueriesAnswerOutsideTheGridWithoutRaising) {
  const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
  KvDbLinkedTableDataImpl& d = *content->tableDataImpl();
  EXPECT_EQ(d.rows.length(), 1);
  EXPECT_EQ(d.numColumns(), 1);
  content->resize(3, 4);
  KvTableCellData& cell = *d.cellAt(1, 1);
  cell.contents.resize(2);
  EXPECT_EQ(d.formatAt(1, 1, 1), &cell.contents.writableAt(1).format);
  // A content index past the last gives the cell's own format.
  EXPECT_EQ(d.formatAt(1, 1, 2), &cell.format);
  EXPECT_EQ(d.formatAt(3, 1), nullptr);
  EXPECT_EQ(d.formatAt(-1, 4), nullptr);
  EXPECT_EQ(d.gridFormatAt(1, -1, 3), nullptr);
  EXPECT_EQ(d.gridFormatAt(1, -1, 4), d.rows.writableAt(1).format.gridFormatFor(4));

  // The first range holding the cell decides, even when it reaches past the grid.
  d.mergedRanges.pushBack({0, 0, 5, 1});
  d.mergedRanges.pushBack({0, 0, 1, 1});
  EXPECT_TRUE(d.isMergedCell(1, 1));
  EXPECT_EQ(d.fetchMergedRange(1, 1), KvCellRange());
  // Same top, left and bottom, and a right column at least the one given.
  d.mergedRanges.clear();
  for (const KvCellRange& r :
       {KvCellRange{0, 0, 1, 3}, KvCellRange{0, 0, 1, 0}, KvCellRange{0, 0, 2, 1},
        KvCellRange{0, 0, 1, 1}})
    d.mergedRanges.pushBack(r);
  d.removeMergedRange({0, 0, 1, 1});
  ASSERT_EQ(d.mergedRanges.length(), 2);
  EXPECT_EQ(d.mergedRanges[0], (KvCellRange{0, 0, 1, 0}));
  EXPECT_EQ(d.mergedRanges[1], (KvCellRange{0, 0, 2, 1}));

  // An unlinked cell has no anchor, and the address stays as given.
  cell.linkKind = 3;
  cell.linkedRowCount = 2;
  cell.linkedColumnCount = 2;
  int32_t row = 2, column = 2;
  EXPECT_EQ(d.findLinkAnchor(row, column), nullptr);
  EXPECT_EQ(row, 2);
  d.cellAt(2, 2)->state = 0x4;
  EXPECT_EQ(d.findLinkAnchor(row, column), &cell);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  // Without a table style no cell style has a name.
  d.rows.writableAt(1).cellStyleId = 1;
  EXPECT_EQ(d.cellStyleNameAt(1, 1), KvString());

  // No rows, no columns, whatever the column records.
  d.rows.clear();
  EXPECT_EQ(d.numColumns(), 0);
  EXPECT_EQ(d.cellAt(0, 0), nullptr);
}

TEST_F(KvDbTableContentTest, FormulasAreFieldPairsWhoseReferencesFollowTheGrid) {
  const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
  const KvDbObjectId id = addObject(content.get());
  content->putTableStyle(
      KvDbTableStyle::createInstance()->postToDatabase(database.get(), KvString(u"Formulas")));
  content->resize(4, 2);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 2; ++c)
      content->tableDataImpl()->rows.writableAt(r).cells.writableAt(c).contents.pushBack(
          KvCellContentData());
  content->putFormula(3, 0, 0, KvString(u"=A1+B1"));
  ASSERT_TRUE(content->hasFormula(3, 0, 0));
  const KvDbObjectId parentId = content->tableDataImpl()->rows[3].cells[0].contents[0].objectId;
  {
    const KvSmartPtr<KvDbField> parent = KvDbField::cast(parentId.openOrThrow().get());
    EXPECT_EQ(parent->fetchFieldCode(), KvString(u"%<\\_FldIdx 0>%"));
    EXPECT_EQ(parent->ownerObjectId(), id);
    ASSERT_EQ(parent->childCount(), 1);
    EXPECT_EQ(parent->openChildAt(0, KvDb::openForReading)->fetchFieldCode(),
              KvString(u"\\AcExpr (A1+B1)"));
  }
  EXPECT_EQ(content->fetchFormula(3, 0, 0), KvString(u"(A1+B1)"));
  // Two rows at 1 move B1 not, A2 and later down by two.
  content->putFormula(3, 1, 0, KvString(u"==A1+A2"));
  EXPECT_EQ(content->fetchFormula(3, 1, 0), KvString(u"(A1+A2)"));
  content->insertRows(1, 2);
  EXPECT_EQ(content->fetchFormula(5, 1, 0), KvString(u"(A1+A4)"));
  content->removeRows(1, 1);
  EXPECT_EQ(content->fetchFormula(4, 1, 0), KvString(u"(A1+A3)"));
  content->removeRows(0, 1);
  EXPECT_EQ(content->fetchFormula(3, 1, 0), KvString(u"(#ERR+A2)"));
  // Text without "=" is plain text; the formula's fields go with the content they served.
  content->putFormula(3, 1, 0, KvString(u"A1+B1"));
  EXPECT_FALSE(content->hasFormula(3, 1, 0));
  KvString plain;
  ASSERT_TRUE(content->tableDataImpl()->rows[3].cells[1].contents[0].value.fetchString(plain));
  EXPECT_EQ(plain, KvString(u"A1+B1"));
  EXPECT_EQ(errorRaisedBy([&] { content->fetchFormula(9, 0, 0); }), eInvalidInput);
  content->tableDataImpl()->rows.writableAt(0).cells.writableAt(0).state = 0x1;
  EXPECT_EQ(errorRaisedBy([&] { content->putFormula(0, 0, 0, KvString(u"=1")); }),
            eIsWriteProtected);
}

TEST_F(KvDbTableContentTest, AFormulaIsBuiltFromTheTypedTextOrStoredAsText) {
  struct Case {
    const char* name;
    const char16_t* typed;
    bool withStyle;
    uint32_t state;
    const char16_t* parentCode;  // null: stored as text
    uint32_t stateAfter;
  };
  const Case cases[] = {
      {"plain formula", u"=A1*2", true, 0, u"%<\\_FldIdx 0>%", 0},
      {"markup before the formula", u"{\\C1;=A1*2}", true, 0, u"{{\\C1;%<\\_FldIdx 0>%}", 0},
      {"no table style", u"=A1*2", false, 0, nullptr, 0},
      {"a linked cell is marked changed", u"=A1*2", true, 0x4, u"%<\\_FldIdx 0>%", 0xC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
    addObject(content.get());
    if (c.withStyle)
      content->putTableStyle(KvDbTableStyle::createInstance()->postToDatabase(
          database.get(), KvString(u"Built")));
    KvTableCellData& cell = content->tableDataImpl()->rows.writableAt(0).cells.writableAt(0);
    cell.contents.pushBack(KvCellContentData());
    cell.state = c.state;
    content->putFormula(0, 0, 0, KvString(c.typed));
    const KvTableCellData& after = content->tableDataImpl()->rows[0].cells[0];
    EXPECT_EQ(after.state, c.stateAfter);
    EXPECT_EQ(content->hasFormula(0, 0, 0), c.parentCode != nullptr);
    if (!c.parentCode) {
      KvString stored;
      ASSERT_TRUE(after.contents[0].value.fetchString(stored));
      EXPECT_EQ(stored, KvString(c.typed));
      continue;
    }
    const KvSmartPtr<KvDbField> parent =
        KvDbField::cast(after.contents[0].objectId.openOrThrow().get());
    EXPECT_EQ(parent->fetchFieldCode(), KvString(c.parentCode));
    EXPECT_EQ(parent->openChildAt(0, KvDb::openForReading)->fetchFieldCode(),
              KvString(u"\\AcExpr (A1*2)"));
    EXPECT_EQ(content->fetchFormula(0, 0, 0), KvString(u"(A1*2)"));
  }
  // A content index beyond the cell's contents and a cell beyond the grid are refused.
  const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
  addObject(content.get());
  EXPECT_EQ(errorRaisedBy([&] { content->putFormula(0, 0, 3, KvString(u"=1")); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { content->putFormula(7, 0, 0, KvString(u"=1")); }), eInvalidInput);
}

TEST_F(KvDbTableContentTest, FetchedTextsLoseTheirMarkupAndNumbersTheirDecimalComma) {
  struct Case {
    const char16_t* stored;
    uint32_t options;
    const char16_t* fetched;
  };
  const Case cases[] = {
      {u"{\\C1;red}", 0x8, u"red"},
      {u"{\\C1;red}", 0x0, u"{\\C1;red}"},
      {u"1,5", 0x2, u"1.5"},
      {u"1,5", 0x0, u"1,5"},
      // A text that is no number keeps its commas.
      {u"Smith, John", 0x2, u"Smith, John"},
  };
  const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
  addObject(content.get());
  KvTableCellData& cell = content->tableDataImpl()->rows.writableAt(0).cells.writableAt(0);
  cell.contents.pushBack(KvCellContentData());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.stored).toAnsi()) + " " + std::to_string(c.options));
    content->tableDataImpl()->rows.writableAt(0).cells.writableAt(0).contents.writableAt(0)
        .value.assignString(KvString(c.stored));
    KvString fetched;
    ASSERT_TRUE(content->fetchValue(0, 0, 0, c.options).fetchString(fetched));
    EXPECT_EQ(fetched, KvString(c.fetched));
  }
}

TEST_F(KvDbTableContentTest, EvaluatingAFormulaThatReachesItselfIsRefusedOnceMarked) {
  const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
  addObject(content.get());
  content->putTableStyle(
      KvDbTableStyle::createInstance()->postToDatabase(database.get(), KvString(u"Guard")));
  content->tableDataImpl()->rows.writableAt(0).cells.writableAt(0).contents.pushBack(
      KvCellContentData());
  content->putFormula(0, 0, 0, KvString(u"=1+2"));
  KvDbLinkedTableDataImpl& d = *content->tableDataImpl();
  const KvDbObjectId fieldId = d.rows[0].cells[0].contents[0].objectId;
  // The field is already being evaluated: the fetch marks the cell and refuses.
  d.evaluationStack.pushBack(fieldId);
  EXPECT_EQ(errorRaisedBy([&] { content->fetchValue(0, 0, 0, 0x2); }), eInvalidInput);
  EXPECT_EQ(d.rows[0].cells[0].evaluationState, 3);
  d.evaluationStack.clear();
  // The next evaluating fetch clears the mark and refuses once more; then it evaluates.
  EXPECT_EQ(errorRaisedBy([&] { content->fetchValue(0, 0, 0, 0x2); }), eInvalidInput);
  EXPECT_EQ(d.rows[0].cells[0].evaluationState, 0);
  EXPECT_EQ(errorRaisedBy([&] { content->fetchValue(0, 0, 0, 0x2); }), eOk);
  EXPECT_TRUE(d.evaluationStack.isEmpty());
  // Without evaluation nothing is guarded.
  d.rows.writableAt(0).cells.writableAt(0).evaluationState = 3;
  EXPECT_EQ(errorRaisedBy([&] { content->fetchValue(0, 0, 0, 0); }), eOk);
}

// --- before a write for an older version -------------------------------------------------------

TEST_F(KvDbTableContentTest, ConversionForSaveMakesTheFieldListAndFilesEveryCellFormat) {
  struct Case {
    int32_t format;
    KvDb::DwgVersion version;
    bool listThere;
  };
  const Case cases[] = {
      {0, KvDb::kDwgAC1021, false},
      {1, KvDb::kDwgAC1032, false},
      {0, KvDb::kDwgAC1018, true},
  };
  const KvString key(u"ACAD_FIELDLIST");
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbDictionaryPtr named =
        KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow().get());
    KvDbObjectId listed = named->idFor(key);
    if (!listed.isNull() && !c.listThere) {
      named->upgradeToWrite();
      named->removeKey(key);
      listed.openOrThrow(KvDb::openForWriting)->setErased(true);
      listed = KvDbObjectId();
    } else if (listed.isNull() && c.listThere) {
      named->upgradeToWrite();
      listed = named->store(key, KvDbFieldList::createInstance().get());
    }
    named->downgradeToRead();
    const KvSmartPtr<KvDbTableContent> made = KvDbTableContent::createInstance();
    made->resize(2, 3);
    made->tableDataImpl()->rows.writableAt(1).cells.writableAt(2).format.hasData = 1;
    const KvDbObjectId id = addObject(made.get());
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(object.get())->downgradeForSave(object.get(), c.format, c.version);
    const KvDbLinkedTableDataImpl& d = *dataOf(object);
    int32_t cells = 0;
    for (const KvTableRowData& row : d.rows) {
      // Rows, columns and the table keep their own flags; only the cells are filed whole.
      EXPECT_EQ(row.format.hasData, 0);
      for (const KvTableCellData& cell : row.cells) {
        EXPECT_EQ(cell.format.hasData, 1);
        ++cells;
      }
    }
    EXPECT_EQ(cells, 6);
    for (const KvTableColumnData& column : d.columns)
      EXPECT_EQ(column.format.hasData, 0);
    EXPECT_EQ(d.tableFormat.hasData, 0);
    const KvDbDictionaryPtr after =
        KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow().get());
    const KvDbObjectId list = after->idFor(key);
    ASSERT_FALSE(list.isNull());
    EXPECT_NE(KvDbFieldList::cast(list.openOrThrow().get()).get(), nullptr);
    // A list the drawing holds already is kept, not replaced.
    if (c.listThere) EXPECT_EQ(list, listed);
  }
}

// --- grid operations -----------------------------------------------------------------------------

TEST_F(KvDbTableContentTest, AppendingAndGuardsOfRowsAndColumns) {
  const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
  content->resize(4, 3);
  content->addMergedRange({1, 0, 3, 2});
  // Rows 1 to 2 of column 1 lie in a range linked from its anchor (1, 1).
  KvDbLinkedTableDataImpl& d = *content->tableDataImpl();
  KvTableCellData& anchor = d.rows.writableAt(1).cells.writableAt(1);
  anchor.linkKind = 3;
  anchor.linkedRowCount = 2;
  anchor.linkedColumnCount = 1;
  anchor.state = 0x4;
  d.rows.writableAt(2).cells.writableAt(1).state = 0x4;

  struct Guard {
    bool rows;
    int32_t index;
    int32_t count;
    bool canInsert;
    bool canRemove;
  };
  const Guard guards[] = {
      // Inside the linked rows, below the anchor: no insertion; removal of a linked row neither.
      {true, 2, 1, false, false},
      // At the anchor's row the range moves down whole.
      {true, 1, 1, true, false},
      {true, 3, 1, true, true},
      {true, 0, 1, true, true},
      // Past the end and before the start insertion appends or prepends.
      {true, 4, 1, true, true},
      {true, -1, 1, true, true},
      // A count that reaches past the end looks only at the rows there are.
      {true, 3, 1000000, true, true},
      // Columns: the linked column is one wide, so insertion never lies right of its anchor.
      {false, 1, 1, true, false},
      {false, 2, 1, true, true},
      {false, 0, 2, true, false},
  };
  for (const Guard& g : guards) {
    SCOPED_TRACE(std::to_string(g.rows) + " " + std::to_string(g.index));
    EXPECT_EQ(content->canInsert(g.index, g.rows), g.canInsert);
    EXPECT_EQ(content->canRemove(g.index, g.count, g.rows), g.canRemove);
  }

  // Appending answers the count before and leaves the merged ranges alone.
  EXPECT_EQ(content->appendRows(2), 4);
  EXPECT_EQ(content->numRows(), 6);
  for (int32_t r = 4; r < 6; ++r) {
    EXPECT_EQ(d.rows[r].cells.length(), 3);
    EXPECT_EQ(d.rows[r].format.recordKind, 2);
    EXPECT_EQ(d.rows[r].height, 0.0);
  }
  EXPECT_EQ(content->appendColumns(1), 3);
  EXPECT_EQ(content->numColumns(), 4);
  EXPECT_EQ(d.columns.length(), 4);
  EXPECT_EQ(d.columns[3].format.recordKind, 3);
  EXPECT_EQ(d.columns[3].width, 1.0);
  for (const KvTableRowData& row : d.rows)
    EXPECT_EQ(row.cells.length(), 4);
  ASSERT_EQ(d.mergedRanges.length(), 1);
  EXPECT_EQ(d.mergedRanges[0], (KvCellRange{1, 0, 3, 2}));
  for (int32_t bad : {0, -3}) {
    EXPECT_EQ(errorRaisedBy([&] { content->appendRows(bad); }), eInvalidInput);
    EXPECT_EQ(errorRaisedBy([&] { content->appendColumns(bad); }), eInvalidInput);
  }
  EXPECT_EQ(content->numRows(), 6);
  EXPECT_EQ(content->numColumns(), 4);

  // Column names live on the column records; other indexes read empty and set nothing.
  content->putColumnName(2, KvString(u"Width"));
  content->putColumnName(9, KvString(u"Nowhere"));
  content->putColumnName(-1, KvString(u"Nowhere"));
  EXPECT_EQ(content->fetchColumnName(2), KvString(u"Width"));
  EXPECT_EQ(content->fetchColumnName(9), KvString());
  EXPECT_EQ(content->fetchColumnName(-1), KvString());
  for (const KvTableColumnData& column : d.columns)
    EXPECT_NE(column.name, KvString(u"Nowhere"));

  // A table of one row (column) can lose none.
  const KvSmartPtr<KvDbTableContent> single = KvDbTableContent::createInstance();
  single->resize(1, 1);
  for (bool rows : {true, false}) {
    EXPECT_FALSE(single->canRemove(0, 1, rows));
    EXPECT_FALSE(single->canRemove(5, 0, rows));
  }
}

// --- overrides that files must carry --------------------------------------------------------------

TEST_F(KvDbTableContentTest, OverridesSetAloneOnAFreshRecordSurviveDwgAndDxf) {
  struct Case {
    const char* name;
    std::function<void(KvDbFormattedTableData&)> set;
    std::function<double(const KvDbFormattedTableData&)> read;
    double expected;
  };
  const Case cases[] = {
      {"content layout of a cell", [](KvDbFormattedTableData& t) { t.putContentLayout(1, 1, 4); },
       [](const KvDbFormattedTableData& t) { return double(t.fetchContentLayout(1, 1)); }, 4.0},
      {"auto scale of a cell content",
       [](KvDbFormattedTableData& t) { t.putAutoScale(1, 1, 0, true); },
       [](const KvDbFormattedTableData& t) { return double(t.fetchAutoScale(1, 1, 0)); }, 1.0},
      {"auto scale of a row", [](KvDbFormattedTableData& t) { t.putAutoScale(2, -1, true); },
       [](const KvDbFormattedTableData& t) { return double(t.fetchAutoScale(2, -1)); }, 1.0},
      {"block scale of a column", [](KvDbFormattedTableData& t) { t.putBlockScale(-1, 1, 2.5); },
       [](const KvDbFormattedTableData& t) { return t.fetchBlockScale(-1, 1); }, 2.5},
      {"block scale of the table", [](KvDbFormattedTableData& t) { t.putBlockScale(-1, -1, 0.5); },
       [](const KvDbFormattedTableData& t) { return t.fetchBlockScale(-1, -1); }, 0.5},
      {"right margin of a cell", [](KvDbFormattedTableData& t) { t.putMargin(1, 2, 8, 0.3); },
       [](const KvDbFormattedTableData& t) { return t.fetchMargin(1, 2, 8); }, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbObjectId id;
    {
      const KvSmartPtr<KvDbTableContent> made = KvDbTableContent::createInstance();
      made->resize(3, 3);
      // The fresh value differs, so a lost override shows.
      ASSERT_NE(c.read(*made), c.expected);
      c.set(*made);
      ASSERT_EQ(c.read(*made), c.expected);
      id = addObject(made.get());
    }
    for (KvDb::DwgVersion version : {KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
      SCOPED_TRACE(int(version));
      const KvDbObjectId read =
          readRecord(KvDbTableContent::staticClass(), writeDwg(id, version), version);
      const KvSmartPtr<KvDbTableContent> back = KvDbTableContent::query(read.openOrThrow().get());
      ASSERT_NE(back.get(), nullptr);
      EXPECT_EQ(c.read(*back), c.expected);
      const KvSmartPtr<KvDbDatabase> target = newDatabase();
      const KvSmartPtr<KvDbTableContent> fromDxf =
          KvDbTableContent::query(loadDxf(target.get(), writeDxf(id, version), version).get());
      ASSERT_NE(fromDxf.get(), nullptr);
      EXPECT_EQ(c.read(*fromDxf), c.expected);
    }
  }
}

}  // namespace

}  // namespace kvdbtablecontenttest

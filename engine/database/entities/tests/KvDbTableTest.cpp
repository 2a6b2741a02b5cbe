// The table entity: its class, the own cell grid of older files through DWG and DXF records of
// each layout, the content through the R2010 layout, the two models built from each other, and
// the block reference that takes a table's place in files without tables.
#include <gtest/gtest.h>
#include <algorithm>

#include <cstring>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "KvDbAttributeDefinition.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbConversionScope.h"
#include "KvDbDataLink.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvDbTableStyle.h"
#include "KvDbTableWatcher.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectReactor.h"
#include "KvDbSpatialFilter.h"
#include "KvDbTableGeometry.h"
#include "KvBagFiler.h"
#include "KvDbTestFilers.h"
#include "KvDbXrecord.h"
#include "KvDwgStream.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvValue.h"
#include "KvRxClass.h"

namespace kvdbtabletest {

namespace {

std::string text(const KvString& s) { return s.toAnsi(); }

std::string variantText(const KvTableVariant& v) {
  switch (v.type()) {
    case KvVariant::kBool:
      return v.boolValue() ? "T" : "F";
    case KvVariant::kInt16:
      return std::to_string(v.int16Value());
    case KvVariant::kDouble:
      return std::to_string(v.doubleValue());
    case KvTableVariant::kColor:
      return "c" + std::to_string(v.asColor().packedColor());
    case KvTableVariant::kObjectId:
      return "h" + text(v.asObjectId().handleText());
    case KvTableVariant::kFormatData:
      return "f" + std::to_string(v.asFormatData().dataType) + "/" +
             std::to_string(v.asFormatData().unitType) + "/" + text(v.asFormatData().formatString);
    default:
      return "?";
  }
}

// By property id: readers and writers keep their own order of the entries.
std::string listText(const KvTableOverrideList& list) {
  std::map<int32_t, std::string> entries;
  for (int32_t i = 0; i < list.length(); ++i)
    entries[list.at(i).propertyId] = variantText(list.at(i).value);
  std::string out;
  for (const auto& [id, value] : entries)
    out += " " + std::to_string(id) + "=" + value;
  return out;
}

std::string cellText(const KvTableEntityCell& c) {
  KvString value;
  c.value.fetchString(value);
  std::string out = std::to_string(c.cellType) + " e" + std::to_string(c.edgeFlags) + " s" +
                    std::to_string(c.sharedEdgeFlags) + " m" + std::to_string(c.merged) + " a" +
                    std::to_string(c.autoFit) + " " + std::to_string(c.rowSpan) + "x" +
                    std::to_string(c.columnSpan) + " r" + std::to_string(c.rotation) + " h" +
                    text(c.contentId.handleText()) + " b" + std::to_string(c.blockScale) + " o" +
                    std::to_string(c.overrideFlags) + " x" + std::to_string(c.extraFlags) + " v" +
                    std::to_string(c.value.dataType()) + ":" + text(value);
  for (const KvTableCellAttribute& a : c.attributes)
    out += " [" + text(a.attributeDefinitionId.handleText()) + " " + std::to_string(a.index) + " " +
           text(a.text) + "]";
  return out + listText(c.overrides);
}

// Every field of the own grid, as text.
std::string ownGrid(const KvDbTableImpl& t) {
  std::string out = std::to_string(t.numRows) + "x" + std::to_string(t.numColumns) + " v" +
                    std::to_string(t.tableValueFlags) + " f" +
                    std::to_string(t.tableOverrideFlags) + "/" +
                    std::to_string(t.gridColorOverrideFlags) + "/" +
                    std::to_string(t.gridLineweightOverrideFlags) + "/" +
                    std::to_string(t.gridVisibilityOverrideFlags) + " d" +
                    std::to_string(t.horizontalDirection.x) + "," +
                    std::to_string(t.horizontalDirection.y) + listText(t.tableOverrides) + "\n";
  for (double w : t.columnWidths)
    out += " w" + std::to_string(w);
  for (double h : t.rowHeights)
    out += " h" + std::to_string(h);
  out += "\n";
  for (const auto& row : t.cells)
    for (const KvTableEntityCell& c : row)
      out += cellText(c) + "\n";
  return out;
}

// The content's grid: sizes, row styles, contents and merges.
std::string contentText(const KvDbLinkedTableDataImpl& d) {
  std::string out = std::to_string(d.rows.length()) + "x" + std::to_string(d.numColumns());
  for (const KvTableColumnData& c : d.columns)
    out += " w" + std::to_string(c.width);
  for (const KvTableRowData& r : d.rows) {
    out += "\nR" + std::to_string(r.cellStyleId) + " " + std::to_string(r.height);
    for (const KvTableCellData& c : r.cells) {
      out += " |" + std::to_string(c.format.cellOverrideMask);
      for (const KvCellContentData& k : c.contents) {
        KvString s;
        k.value.fetchString(s);
        out += " k" + std::to_string(k.kind) + ":" + text(s) + ":" + text(k.objectId.handleText());
      }
    }
  }
  for (const KvCellRange& m : d.mergedRanges)
    out += "\nM" + std::to_string(m.topRow) + std::to_string(m.leftColumn) +
           std::to_string(m.bottomRow) + std::to_string(m.rightColumn);
  return out;
}

KvTableVariant colorOf(int16_t index) {
  KvCmColor c;
  c.setIndexColor(index);
  KvTableVariant v;
  v.putColor(c);
  return v;
}

KvTableVariant boolOf(bool b) {
  KvTableVariant v;
  v.assignBool(b);
  return v;
}

KvTableVariant shortOf(int16_t s) {
  KvTableVariant v;
  v.assignInt16(s);
  return v;
}

KvTableVariant doubleOf(double d) {
  KvTableVariant v;
  v.assignDouble(d);
  return v;
}

class TableTest : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"*T"));
    tableBlock = KvDbBlockTable::query(ids.blockTable.openOrThrow(KvDb::openForWriting).get())
                     ->addRecord(record.get());
  }

  KvSmartPtr<KvDbTable> open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbTable::cast(id.openOrThrow(mode).get());
  }
  static KvDbTableImpl& implOf(const KvSmartPtr<KvDbTable>& t) { return *t->tableImpl(); }

  // A resident table of rows x columns with the row styles title, header, data..., a text in
  // every cell, and its own grid built from the content.
  KvDbObjectId addTable(int32_t rows, int32_t columns) {
    const KvDbObjectId id = add(KvDbTable::createInstance().get());
    const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
    t->putBlockRecordId(tableBlock);
    t->putPosition(KvGePoint3d(1.0, 2.0, 0.0));
    t->putSize(rows, columns);
    for (int32_t r = 0; r < rows; ++r) {
      t->putCellStyleName(r, -1, KvString(r == 0 ? u"_TITLE" : r == 1 ? u"_HEADER" : u"_DATA"));
      t->putRowHeight(r, 0.5 + r);
      for (int32_t c = 0; c < columns; ++c)
        t->putTextString(r, c,
                         KvString(std::u16string(1, char16_t(u'A' + r * columns + c)).c_str()));
    }
    for (int32_t c = 0; c < columns; ++c)
      t->putColumnWidth(c, 2.0 + c);
    implOf(t).rebuildFromContent(t.get(), false);
    return id;
  }

  KvDbObjectId tableBlock;
};

// --- class and data model ----------------------------------------------------------------------

TEST_F(TableTest, RegistersWithItsClassValuesOnce) {
  KvRxClass* c = KvDbTable::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbTable"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"ACAD_TABLE"));
  EXPECT_EQ(c->applicationName(), KvString(u"ObjectDBX Classes"));
  uint16_t maintenance = 9;
  EXPECT_EQ(c->classVersion(&maintenance), 25);
  EXPECT_EQ(maintenance, 0);
  EXPECT_EQ(c->proxyBits(), 1025);
  EXPECT_EQ(c->customBits(), 387u);
  EXPECT_TRUE(c->derivesFrom(KvDbBlockReference::staticClass()));
  try {
    KvDbTable::registerClass();
    ADD_FAILURE() << "a second registration went through";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
  }
}

// The table is its style's persistent reactor (as files keep it); what it hears is counted.
TEST_F(TableTest, TheTableFollowsItsStyleWhileTheStyleAsksForUpdates) {
  class ChangeCounter : public KvStaticRxObject<KvDbObjectReactor> {
   public:
    void onChanged(const KvDbObject*) override { ++changes; }
    int changes = 0;
  };
  const KvDbObjectId style = database->addObject(KvDbTableStyle::createInstance().get());
  const KvDbObjectId other = database->addObject(KvDbXrecord::createInstance().get());
  const KvDbObjectId table = addTable(3, 2);
  open(table, KvDb::openForWriting)->putTableStyleId(style);
  for (const KvDbObjectId& watched : {style, other})
    watched.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(table);
  enum Moment { kOrdinary, kLoading, kConverting, kUndoing };
  const struct {
    const char* name;
    KvDbObjectId changed;
    bool updateFlag;
    Moment moment;
    int changes;
  } cases[] = {
      {"its style, updating tables", style, true, kOrdinary, 1},
      {"its style, not updating tables", style, false, kOrdinary, 0},
      {"another object it reacts to", other, true, kOrdinary, 0},
      {"its style while a file loads", style, true, kLoading, 0},
      {"its style while a version conversion runs", style, true, kConverting, 0},
      {"its style restored by undo", style, true, kUndoing, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbTableStyle::putTableUpdateFlag(style.openOrThrow(KvDb::openForWriting).get(), c.updateFlag);
    ChangeCounter counter;
    table.openOrThrow()->addTransientReactor(&counter);
    {
      database->databaseImpl()->isLoadingFlag_ = c.moment == kLoading;
      std::optional<KvDbConversionScope> converting;
      if (c.moment == kConverting) converting.emplace(database.get());
      KvDbObjectPtr changed = c.changed.openOrThrow(KvDb::openForWriting);
      if (c.moment == kUndoing)
        KvDbObjectImpl::of(changed.get())->setState(KvDbObjectState::kBeingUndone);
      changed->requireOpenForWrite();
      changed = nullptr;
      database->databaseImpl()->isLoadingFlag_ = false;
    }
    EXPECT_EQ(counter.changes, c.changes);
    table.openOrThrow()->removeTransientReactor(&counter);
  }
}

TEST_F(TableTest, ANewTableStylesItsRowsAndMergesALoneTitleOnItsFirstClose) {
  const struct {
    const char* name;
    int32_t rows;
    std::vector<int32_t> filledTitleCells;
    std::vector<std::u16string> styles;
    int32_t titleSpan;  // 3 when the title row was merged across the table
  } cases[] = {
      {"a lone title", 4, {0}, {u"_TITLE", u"_HEADER", u"_DATA", u"_DATA"}, 3},
      {"an empty title", 2, {}, {u"_TITLE", u"_HEADER"}, 3},
      {"a title with a second text", 3, {0, 1}, {u"_TITLE", u"_HEADER", u"_DATA"}, 1},
      {"one row", 1, {0}, {u"_TITLE"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbObjectId id;
    {
      const KvDbTablePtr table = KvDbTable::createInstance();
      id = database->addObject(table.get(), database->modelSpaceBlockId());
      table->putSize(c.rows, 3);
      for (int32_t column : c.filledTitleCells)
        table->putTextString(0, column, KvString(u"T"));
    }
    const KvDbTablePtr table = KvDbTable::cast(id.openOrThrow().get());
    for (int32_t r = 0; r < c.rows; ++r)
      EXPECT_EQ(table->fetchCellStyleName(r, -1), KvString(c.styles[size_t(r)].c_str())) << r;
    EXPECT_EQ(std::max(table->mergedColumnSpan(0, 0), 1), c.titleSpan);
  }
}

TEST_F(TableTest, AnErasedTableLeavesItsStyle) {
  const KvDbObjectId style = database->addObject(KvDbTableStyle::createInstance().get());
  const KvDbObjectId table = addTable(2, 2);
  open(table, KvDb::openForWriting)->putTableStyleId(style);
  ASSERT_TRUE(style.openOrThrow()->hasPersistentReactor(table));
  ASSERT_EQ(table.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_FALSE(style.openOrThrow()->hasPersistentReactor(table));
  // The flag that lets a style's changes reach its tables is back on.
  EXPECT_TRUE(KvDbTableStyle::tableUpdateFlag(style.openOrThrow().get()));
}

TEST_F(TableTest, TextsOfOlderFilesLoseTheirEscapesAndOtherCellsKeepTheirValues) {
  const KvDbObjectId id = addTable(1, 3);
  const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
  KvDbTableImpl& impl = implOf(t);
  impl.cellAt(0, 0)->value.assignString(KvString(u"caf\\U+00E9"));
  impl.cellAt(0, 1)->value.assignString(KvString(u"plain"));
  impl.cellAt(0, 2)->value.assignDouble(2.5);
  impl.reencodeLegacyTexts(t.get());
  KvString text;
  ASSERT_TRUE(impl.cellAt(0, 0)->value.fetchString(text));
  EXPECT_EQ(text, KvString(u"caf\u00E9"));
  ASSERT_TRUE(impl.cellAt(0, 1)->value.fetchString(text));
  EXPECT_EQ(text, KvString(u"plain"));
  EXPECT_FALSE(impl.cellAt(0, 2)->value.fetchString(text));
  EXPECT_EQ(impl.cellAt(0, 2)->value.doubleValue(), 2.5);
}

TEST_F(TableTest, ANewTableHoldsOneDefaultCellAndNoRows) {
  const KvSmartPtr<KvDbTable> t = KvDbTable::createInstance();
  const KvDbTableImpl& d = implOf(t);
  EXPECT_EQ(d.numRows, 0u);
  EXPECT_EQ(d.numColumns, 0u);
  ASSERT_EQ(d.cells.length(), 1);
  ASSERT_EQ(d.cells[0].length(), 1);
  EXPECT_EQ(cellText(d.cells[0][0]), cellText(KvTableEntityCell()));
  EXPECT_EQ(d.cells[0][0].cellType, 1);
  EXPECT_EQ(d.cells[0][0].blockScale, 1.0);
  EXPECT_EQ(d.stateFlags, 2);
  EXPECT_EQ(d.horizontalDirection.x, 1.0);
  EXPECT_EQ(d.breakData.breakSpacing, 0.99);
}

// Without its class the table cannot be made, nor unregistered again; without the content's
// class a table cannot be made either, as it holds a content from the start.
TEST_F(TableTest, UnregisteringTheClassesLeavesNoTableToMake) {
  auto codeOf = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const KvError& e) {
      return e.resultCode();
    }
    return eOk;
  };
  KvDbTableContent::unregisterClass();
  EXPECT_EQ(codeOf([] { KvDbTable::pseudoConstructor(); }), eNotInitializedYet);
  KvDbTableContent::registerClass();
  EXPECT_TRUE(KvDbTable::pseudoConstructor());

  kvdbDetachTableWatcher();
  KvDbTable::unregisterClass();
  EXPECT_EQ(KvDbTable::staticClass(), nullptr);
  EXPECT_EQ(codeOf([] { KvDbTable::createInstance(); }), eNotInitializedYet);
  EXPECT_EQ(codeOf(KvDbTable::unregisterClass), eNotInitializedYet);
  KvDbTable::registerClass();
  kvdbAttachTableWatcher();
  ASSERT_NE(KvDbTable::staticClass(), nullptr);
  EXPECT_TRUE(KvDbTable::createInstance());
}

// Setting the size, or one of its counts, gives the own grid the same counts, its cells, widths
// and heights sized to them; a table geometry made then has that size too. A count that is not
// positive changes nothing.
TEST_F(TableTest, SettingTheSizeSizesTheOwnGridToo) {
  const KvSmartPtr<KvDbTable> t =
      open(add(KvDbTable::createInstance().get()), KvDb::openForWriting);
  const struct {
    const char* name;
    std::function<void(KvDbTable&)> change;
    uint32_t rows, columns;  // afterwards
    bool accepted;
  } cases[] = {
      {"size 3 x 2", [](KvDbTable& x) { x.putSize(3, 2); }, 3, 2, true},
      {"size 1 x 4", [](KvDbTable& x) { x.putSize(1, 4); }, 1, 4, true},
      {"size 0 x 2", [](KvDbTable& x) { x.putSize(0, 2); }, 1, 4, false},
      {"size 2 x 0", [](KvDbTable& x) { x.putSize(2, 0); }, 1, 4, false},
      {"size -1 x 3", [](KvDbTable& x) { x.putSize(-1, 3); }, 1, 4, false},
      {"5 rows", [](KvDbTable& x) { x.putRowCount(5); }, 5, 4, true},
      {"3 columns", [](KvDbTable& x) { x.putColumnCount(3); }, 5, 3, true},
      {"no rows", [](KvDbTable& x) { x.putRowCount(0); }, 5, 3, false},
      {"no columns", [](KvDbTable& x) { x.putColumnCount(0); }, 5, 3, false},
      {"2 rows", [](KvDbTable& x) { x.putRowCount(2); }, 2, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.change(*t);
      EXPECT_TRUE(c.accepted);
    } catch (const KvError& e) {
      EXPECT_FALSE(c.accepted);
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
    const KvDbTableImpl& d = implOf(t);
    EXPECT_EQ(d.numRows, c.rows);
    EXPECT_EQ(d.numColumns, c.columns);
    ASSERT_EQ(d.cells.length(), int32_t(c.rows));
    for (const auto& row : d.cells)
      EXPECT_EQ(row.length(), int32_t(c.columns));
    EXPECT_EQ(d.rowHeights.length(), int32_t(c.rows));
    EXPECT_EQ(d.columnWidths.length(), int32_t(c.columns));
  }
  implOf(t).ensureTableGeometry();
  const auto geometry = KvDbTableGeometry::query(implOf(t).roundTripIds[1].openOrThrow().get());
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->tableGeometryImpl()->rowCount, 2);
  EXPECT_EQ(geometry->tableGeometryImpl()->columnCount, 3);
}

TEST_F(TableTest, AnOverrideListHoldsOneEntryPerProperty) {
  KvTableOverrideList list;
  list.put(130, shortOf(4));
  list.put(135, doubleOf(0.2));
  list.put(130, shortOf(7));
  EXPECT_EQ(listText(list), " 130=7 135=0.200000");
  list.remove(130);
  EXPECT_EQ(listText(list), " 135=0.200000");
}

// Lookups across the grid's borders answer null; the row kinds follow the effective title and
// header suppression (no style here: both shown unless overridden).
TEST_F(TableTest, OwnGridLookupsStopAtTheBordersAndRowKindsFollowSuppression) {
  const KvSmartPtr<KvDbTable> t = KvDbTable::createInstance();
  KvDbTableImpl& d = implOf(t);
  d.numRows = 3;
  d.numColumns = 2;
  d.resetCellGrid();
  EXPECT_EQ(d.rowHeights.length(), 3);
  EXPECT_EQ(d.columnWidths.length(), 2);
  d.cells.writableAt(1).writableAt(1).rotation = 11.0;
  d.cells.writableAt(0).writableAt(1).rotation = 1.0;
  d.cells.writableAt(2).writableAt(1).rotation = 21.0;
  d.cells.writableAt(1).writableAt(0).rotation = 10.0;
  const struct {
    int32_t row, column, edge;
    double rotation;  // of the neighbour; -1: none
  } kNeighbours[] = {
      {1, 1, 1, 1.0},  {1, 1, 4, 21.0}, {1, 1, 8, 10.0}, {1, 1, 2, -1},  {0, 0, 1, -1},
      {2, 1, 4, -1},   {0, 0, 8, -1},   {1, 0, 2, 11.0}, {1, 1, 3, -1},  {1, 1, 16, -1},
  };
  for (const auto& c : kNeighbours) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column) + " edge " +
                 std::to_string(c.edge));
    const KvTableEntityCell* n = d.neighbourCell(c.row, c.column, c.edge);
    if (c.rotation < 0) {
      EXPECT_EQ(n, nullptr);
      continue;
    }
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->rotation, c.rotation);
  }
  for (const auto& rc : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{3, 0}, std::pair{0, 2}})
    EXPECT_EQ(d.cellAt(rc.first, rc.second), nullptr);

  const struct {
    bool titleOff, headerOff;
    int32_t kinds[3];
  } kKinds[] = {
      {false, false, {2, 4, 1}},
      {false, true, {2, 1, 1}},
      {true, false, {4, 1, 1}},
      {true, true, {1, 1, 1}},
  };
  for (const auto& c : kKinds) {
    SCOPED_TRACE(std::to_string(c.titleOff) + std::to_string(c.headerOff));
    d.tableOverrides.clear();
    if (c.titleOff) d.putTableOverride(KvTableProperty::kTitleSuppressed, boolOf(true));
    // Its presence turns the style's (shown) header off, whatever it holds.
    if (c.headerOff) d.putTableOverride(KvTableProperty::kHeaderSuppressed, boolOf(false));
    for (int32_t r = 0; r < 3; ++r)
      EXPECT_EQ(d.ownGridRowKind(r), c.kinds[r]) << "row " << r;
  }
}

// A block cell lists, in the older model, one attribute per definition of its block that is not
// constant, numbered in the block's order, with the content's text or else the definition's
// default; a content entry without a definition id takes the definition at its index first.
TEST_F(TableTest, ABlockCellListsTheAttributesOfItsBlocksVariableDefinitions) {
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
  record->putName(KvString(u"DOOR"));
  const KvDbObjectId block =
      KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(record.get());
  const struct {
    const char16_t* tag;
    const char16_t* defaultText;
    bool constant;
  } definitions[] = {
      {u"TAG", u"D-1", false},
      {u"FIXED", u"C", true},
      {u"NUM", u"0", false},
      {u"ROOM", u"R?", false},
  };
  std::vector<KvDbObjectId> ids;
  for (const auto& d : definitions) {
    const KvDbAttributeDefinitionPtr definition = KvDbAttributeDefinition::createInstance();
    definition->putTag(KvString(d.tag));
    definition->putTextString(KvString(d.defaultText));
    definition->putConstant(d.constant);
    ids.push_back(record->addEntity(definition.get()));
  }
  const KvDbObjectId id = addTable(3, 2);
  const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
  const KvSmartPtr<KvDbTableContent> content = t->tableContent();
  content->putBlockTableRecordId(2, 1, 0, block);
  content->putBlockAttributeValue(2, 1, 0, ids[0], KvString(u"T-7"));
  // As an older program leaves them: NUM's entry without its id, at its place among all the
  // definitions; none for ROOM.
  KvArray<KvCellContentAttribute>& entries =
      content->tableDataImpl()->cellAt(2, 1)->contents.writableAt(0).attributes;
  KvArray<KvCellContentAttribute> kept;
  KvCellContentAttribute tag;
  tag.attributeDefinitionId = ids[0];
  tag.index = 1;
  tag.text = KvString(u"T-7");
  kept.pushBack(tag);
  KvCellContentAttribute num;
  num.index = 3;
  num.text = KvString(u"N-2");
  kept.pushBack(num);
  entries = kept;
  implOf(t).rebuildFromContent(t.get(), false);
  const KvTableEntityCell& cell = implOf(t).cells[2][1];
  EXPECT_EQ(cell.cellType, 2);
  std::string listed;
  for (const KvTableCellAttribute& a : cell.attributes) {
    const auto at = std::find(ids.begin(), ids.end(), a.attributeDefinitionId);
    listed += " " + std::to_string(at - ids.begin()) + ":" + std::to_string(a.index) + ":" +
              text(a.text);
  }
  EXPECT_EQ(listed, " 0:1:T-7 2:2:N-2 3:3:R?");
  EXPECT_EQ(content->tableDataImpl()->cellAt(2, 1)->contents[0].attributes[1].attributeDefinitionId,
            ids[2]);
}

// The table properties listed as overridden are those where the content differs from the table
// style, in the order the own grid keeps them; a table without a style lists none.
TEST_F(TableTest, TheListedTableOverridesAreWhereTheContentDiffersFromTheStyle) {
  const KvDbObjectId id = addTable(3, 2);
  const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
  t->putFlowDirection(1);
  t->putHorizontalCellMargin(0.5);
  auto listed = [&] {
    KvArray<int32_t> ids;
    ids.pushBack(99);
    EXPECT_TRUE(t->listTableOverrides(ids));
    std::string out;
    for (const int32_t i : ids)
      out += " " + std::to_string(i);
    return out;
  };
  EXPECT_EQ(listed(), "");
  const KvDbObjectId style = database->addObject(KvDbTableStyle::createInstance().get());
  t->putTableStyleId(style);
  t->putFlowDirection(1);
  t->putHorizontalCellMargin(0.5);
  EXPECT_EQ(listed(), " 3 4");
  t->putFlowDirection(0);
  EXPECT_EQ(listed(), " 4");
}

// The own grid rebuilt from the content: nothing from an empty content, and only the rows of the
// break parts when asked to stop there.
TEST_F(TableTest, TheOwnGridIsRebuiltOnlyFromRowsTheContentAndTheBreaksHold) {
  {
    const KvSmartPtr<KvDbTable> loose = KvDbTable::createInstance();
    KvDbTableImpl& d = implOf(loose);
    d.numRows = 3;
    d.numColumns = 2;
    d.resetCellGrid();
    d.contentData()->rows.clear();
    d.rebuildFromContent(loose.get(), false);
    EXPECT_EQ(d.numRows, 3u);
    EXPECT_EQ(d.cells.length(), 3);
  }
  const KvDbObjectId id = addTable(10, 2);
  const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
  KvDbTableImpl& d = implOf(t);
  KvTableBreakRowRange first, last;
  first.firstRow = 0;
  first.lastRow = 2;
  last.firstRow = 3;
  last.lastRow = 4;
  d.breakData.rowRanges.pushBack(first);
  d.breakData.rowRanges.pushBack(last);
  const struct {
    int32_t options;
    bool limit;
    uint32_t rows;
  } kCases[] = {{1, true, 5}, {1, false, 10}, {0, true, 10}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.options) + (c.limit ? " limited" : " whole"));
    d.breakData.breakOptions = c.options;
    d.rebuildFromContent(t.get(), c.limit);
    EXPECT_EQ(d.numRows, c.rows);
    EXPECT_EQ(d.cells.length(), int32_t(c.rows));
    EXPECT_EQ(d.rowHeights.length(), int32_t(c.rows));
    // Row heights 0.5 + r were given to the content.
    EXPECT_EQ(d.rowHeights[int32_t(c.rows) - 1], 0.5 + double(c.rows - 1));
  }
}

// The flag words follow the lists: a shared edge carries the bit of its neighbour's override of
// the opposite edge, and overrides of a suppressed title row are dropped.
TEST_F(TableTest, NormalisingSetsTheFlagsOfSharedEdgesAndDropsRowsThatAreNotThere) {
  using namespace KvTableProperty;
  const KvSmartPtr<KvDbTable> t = KvDbTable::createInstance();
  KvDbTableImpl& d = implOf(t);
  d.numRows = 3;
  d.numColumns = 2;
  d.resetCellGrid();
  KvTableEntityCell& left = d.cells.writableAt(0).writableAt(0);
  KvTableEntityCell& right = d.cells.writableAt(0).writableAt(1);
  left.overrides.put(kCellEdgeColor + 1, colorOf(1));  // its right edge
  left.edgeFlags |= 2;
  right.edgeFlags |= 8;
  right.sharedEdgeFlags |= 8;
  right.overrideFlags = 0x3FFFF;  // stale bits of its own properties are cleared
  d.putTableOverride(kTitleSuppressed, boolOf(true));
  d.putTableOverride(kContentColor + 0, colorOf(2));   // title row
  d.putTableOverride(kGridColor + 2, colorOf(3));      // title row bottom edge
  d.putTableOverride(kContentColor + 2, colorOf(4));   // data rows
  d.putTableOverride(kGridLineweight + 13, shortOf(50));  // data rows, inside horizontal
  d.normaliseOverrides();
  EXPECT_EQ(left.overrideFlags, 1u << (kCellEdgeColor + 1 - kCellAlignment));
  // Left edge colour (139) of the right cell, taken from its neighbour.
  EXPECT_EQ(right.overrideFlags, 1u << (kCellEdgeColor + 3 - kCellAlignment));
  EXPECT_EQ(listText(d.tableOverrides), " 1=T 8=c" + std::to_string(colorOf(4).asColor().packedColor()) +
                                            " 83=50");
  EXPECT_EQ(d.tableOverrideFlags, (1u << 0) | (1u << 7));
  EXPECT_EQ(d.gridColorOverrideFlags, 0u);
  EXPECT_EQ(d.gridLineweightOverrideFlags, 1u << 13);
  // The neighbour's override gone, the shared edge has none either.
  left.overrides.remove(kCellEdgeColor + 1);
  d.normaliseOverrides();
  EXPECT_EQ(right.overrideFlags, 0u);
}

// Rebuilt from the content, an edge two cells share is held once, by the side that set it, and
// marked shared on the other; a merge's border, as its corners give it, reaches every cell of
// the border through the same setters.
TEST_F(TableTest, TheOwnGridHoldsASharedEdgeOnceAndGivesAMergesBorderToEveryBorderCell) {
  using namespace KvTableProperty;
  struct Expected {
    int32_t row, column, edge;  // edge 0 top, 1 right, 2 bottom, 3 left
    bool own;                   // the cell holds the value, else it shares it
    int16_t color;
  };
  const struct {
    const char* name;
    std::function<void(KvDbTable&, KvDbTableContent&)> set;
    std::vector<Expected> expected;
  } kCases[] = {
      {"a right edge",
       [](KvDbTable&, KvDbTableContent& c) { c.putGridColor(2, 0, 32, colorOf(1).asColor()); },
       {{2, 0, 1, true, 1}, {2, 1, 3, false, 1}}},
      {"a left edge",
       [](KvDbTable&, KvDbTableContent& c) { c.putGridColor(2, 1, 8, colorOf(2).asColor()); },
       {{2, 1, 3, true, 2}, {2, 0, 1, false, 2}}},
      {"a bottom edge",
       [](KvDbTable&, KvDbTableContent& c) { c.putGridColor(1, 2, 4, colorOf(4).asColor()); },
       {{1, 2, 2, true, 4}, {2, 2, 0, false, 4}}},
      {"the right border of a merge",
       [](KvDbTable& t, KvDbTableContent& c) {
         t.mergeCells(0, 1, 0, 1);
         c.putGridColor(0, 1, 32, colorOf(5).asColor());
       },
       {{0, 1, 1, true, 5}, {1, 1, 1, true, 5}, {0, 2, 3, false, 5}, {1, 2, 3, false, 5}}},
      // A corner without an override takes nothing from the border: the neighbour keeps its line.
      {"a neighbour's edge along a merge's border",
       [](KvDbTable& t, KvDbTableContent& c) {
         t.mergeCells(0, 1, 0, 1);
         c.putGridColor(1, 2, 8, colorOf(7).asColor());
       },
       {{1, 2, 3, true, 7}, {1, 1, 1, false, 7}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addTable(3, 3);
    const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
    c.set(*t, *t->tableContent());
    KvDbTableImpl& d = implOf(t);
    d.rebuildFromContent(t.get(), false);
    for (const Expected& e : c.expected) {
      SCOPED_TRACE(std::to_string(e.row) + "," + std::to_string(e.column) + " edge " +
                   std::to_string(e.edge));
      const KvTableEntityCell& cell = d.cells[e.row][e.column];
      const int32_t mask = 1 << e.edge;
      EXPECT_TRUE(cell.edgeFlags & mask);
      EXPECT_EQ((cell.sharedEdgeFlags & mask) != 0, !e.own);
      EXPECT_EQ(cell.hasOverride(kCellEdgeColor + e.edge), e.own);
      KvTableVariant v;
      ASSERT_TRUE(d.fetchCellEdgeOverride(e.row, e.column, e.edge, kCellEdgeColor, v));
      EXPECT_EQ(v.asColor().indexValue(), e.color);
      // The flag word names the edge's colour on either side.
      EXPECT_TRUE(cell.overrideFlags & (1u << (kCellEdgeColor + e.edge - kCellAlignment)));
    }
  }
}

// Read in the older model, a shared edge takes its neighbour's value in the content.
TEST_F(TableTest, ASharedEdgeReadFromTheOlderModelTakesItsNeighboursOppositeEdge) {
  using namespace KvTableProperty;
  const struct {
    const char* name;
    int32_t row, column, edge;  // the sharing cell and its edge (0 top, 1 right, 2 bottom, 3 left)
    int32_t kind;               // that edge's grid edge kind in the content
  } kCases[] = {
      {"a left edge", 2, 1, 3, 8},
      {"a right edge", 2, 0, 1, 32},
      {"a top edge", 2, 1, 0, 1},
      {"a bottom edge", 1, 1, 2, 4},
  };
  constexpr int32_t kRowStep[4] = {-1, 0, 1, 0};
  constexpr int32_t kColumnStep[4] = {0, 1, 0, -1};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addTable(3, 3);
    const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
    KvDbTableImpl& d = implOf(t);
    const int32_t opposite = (c.edge + 2) % 4;
    KvTableEntityCell& holder =
        d.cells.writableAt(c.row + kRowStep[c.edge]).writableAt(c.column + kColumnStep[c.edge]);
    holder.edgeFlags |= 1 << opposite;
    holder.overrides.put(kCellEdgeColor + opposite, colorOf(6));
    KvTableEntityCell& sharing = d.cells.writableAt(c.row).writableAt(c.column);
    sharing.edgeFlags |= 1 << c.edge;
    sharing.sharedEdgeFlags |= uint8_t(1 << c.edge);
    d.buildContentFromOwnGrid(t.get());
    const KvSmartPtr<KvDbTableContent> content = t->tableContent();
    EXPECT_TRUE(content->fetchGridOverrides(c.row, c.column, c.kind) & 0x8);
    EXPECT_EQ(content->fetchGridColor(c.row, c.column, c.kind).indexValue(), 6);
    KvArray<int32_t> ids;
    t->listCellOverrides(c.row, c.column, ids);
    EXPECT_TRUE(ids.contains(kCellEdgeColor + c.edge));
  }
}

// Read in the older model, the covered cells of a merge carry, on the merge's border, the edges
// of its anchor: here a 2 by 2 merge whose anchor overrides its right edge colour and its bottom
// lineweight. Edges inside the merge stay without overrides.
TEST_F(TableTest, CoveredCellsOnAMergesBorderTakeTheAnchorsEdges) {
  using namespace KvTableProperty;
  const KvDbObjectId id = addTable(3, 3);
  const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
  KvDbTableImpl& d = implOf(t);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 2; ++c) d.cells.writableAt(r).writableAt(c).merged = r + c > 0;
  KvTableEntityCell& anchor = d.cells.writableAt(0).writableAt(0);
  anchor.rowSpan = anchor.columnSpan = 2;
  anchor.edgeFlags = 2 | 4;
  anchor.overrides.put(kCellEdgeColor + 1, colorOf(3));
  anchor.overrides.put(kCellEdgeLineweight + 2, shortOf(50));
  d.buildContentFromOwnGrid(t.get());
  const KvSmartPtr<KvDbTableContent> content = t->tableContent();
  const struct {
    int32_t row, column, kind;
    uint32_t overrides;  // 0x8 colour, 0x2 lineweight
  } kCases[] = {
      {0, 1, 32, 0x8}, {1, 1, 32, 0x8}, {1, 0, 4, 0x2}, {1, 1, 4, 0x2},
      {0, 1, 4, 0},    {1, 0, 32, 0},   {0, 1, 1, 0},   {1, 0, 8, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column) + " kind " +
                 std::to_string(c.kind));
    EXPECT_EQ(content->fetchGridOverrides(c.row, c.column, c.kind) & 0xA, c.overrides);
    if (c.overrides & 0x8)
      EXPECT_EQ(content->fetchGridColor(c.row, c.column, c.kind).indexValue(), 3);
    if (c.overrides & 0x2) EXPECT_EQ(content->fetchGridLineweight(c.row, c.column, c.kind), 50);
  }
}

// The geometry of the round-trip data is made once, sized like the own grid, owned by no one.
TEST_F(TableTest, TheTableGeometryIsMadeOnceWithTheSizeOfTheOwnGrid) {
  const KvDbObjectId id = addTable(3, 2);
  const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
  KvDbTableImpl& d = implOf(t);
  ASSERT_TRUE(d.roundTripIds[1].isNull());
  d.ensureTableGeometry();
  const KvDbObjectId made = d.roundTripIds[1];
  ASSERT_FALSE(made.isNull());
  {
    const auto geometry = KvDbTableGeometry::query(made.openOrThrow().get());
    ASSERT_TRUE(geometry);
    EXPECT_TRUE(geometry->ownerObjectId().isNull());
    const KvDbTableGeometryImpl* g = geometry->tableGeometryImpl();
    EXPECT_EQ(g->rowCount, 3);
    EXPECT_EQ(g->columnCount, 2);
    ASSERT_EQ(g->cells.length(), 3);
    EXPECT_EQ(g->cells[2].length(), 2);
  }
  d.numRows = 7;
  d.ensureTableGeometry();
  EXPECT_EQ(d.roundTripIds[1], made);
  // Outside a database nothing is made.
  const KvSmartPtr<KvDbTable> loose = KvDbTable::createInstance();
  implOf(loose).ensureTableGeometry();
  EXPECT_TRUE(implOf(loose).roundTripIds[1].isNull());
}

// A block reference clips to the spatial filter of its extension dictionary; a table, whose block
// is generated from its cells, keeps every cell.
TEST_F(TableTest, ASpatialFilterClipsNoTable) {
  const bool ownFilterClasses = !KvDbSpatialFilter::staticClass();
  if (ownFilterClasses) {
    KvDbFilter::registerClass();
    KvDbSpatialFilter::registerClass();
  }
  const KvDbObjectId table = addTable(2, 2);
  const KvDbObjectId reference = add(KvDbBlockReference::createInstance().get());
  for (const KvDbObjectId& id : {table, reference}) {
    const auto entity = KvDbBlockReference::cast(id.openOrThrow(KvDb::openForWriting).get());
    entity->putBlockRecordId(tableBlock);
    const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::createInstance();
    KvArray<KvGePoint2d> corners;
    corners.pushBack(KvGePoint2d(0, 0));
    corners.pushBack(KvGePoint2d(1, 1));
    filter->putDefinition(corners, KvGeVector3d(0, 0, 1), KvGePoint3d::kOrigin, nullptr, nullptr,
                          true);
    entity->ensureExtensionDictionary();
    const auto extensions = KvDbDictionary::cast(
        entity->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const auto filters = KvDbDictionary::createInstance();
    extensions->store(KvString(u"ACAD_FILTER"), filters.get());
    filters->store(KvString(u"SPATIAL"), filter.get());
  }
  for (const auto& [id, clipped] : {std::pair{reference, true}, std::pair{table, false}}) {
    const auto entity = KvDbBlockReference::cast(id.openOrThrow().get());
    EXPECT_EQ(bool(KvDbBlockReferenceImpl::of(entity.get())->activeSpatialFilter(entity.get())),
              clipped);
  }
  if (ownFilterClasses) {
    KvDbSpatialFilter::unregisterClass();
    KvDbFilter::unregisterClass();
  }
}

TEST_F(TableTest, SuppressingTitleAndHeaderRestylesTheFirstRowsOnly) {
  // Rows by their first letter: T "_TITLE", H "_HEADER", D "_DATA".
  const auto names = [&](KvDbObjectId id) {
    std::string out;
    const KvSmartPtr<KvDbTable> t = open(id);
    for (int32_t r = 0; r < t->fetchRowCount(); ++r) {
      const KvString name = t->fetchCellStyleName(r, -1);
      out += name == u"_TITLE" ? 'T' : name == u"_HEADER" ? 'H' : name == u"_DATA" ? 'D' : '?';
    }
    return out;
  };
  const struct {
    const char* start;
    bool title;  // suppressTitleRow, else suppressHeaderRow
    bool suppress;
    const char* expected;
  } cases[] = {
      {"THDD", true, true, "HDDD"},   {"THDD", true, false, "THDD"},  {"TDDD", true, true, "DDDD"},
      {"T", true, true, "D"},         {"HDDD", true, false, "THDD"},  {"H", true, false, "T"},
      {"DDDD", true, false, "TDDD"},  {"THDD", false, true, "TDDD"},  {"HDDD", false, true, "DDDD"},
      {"TDDD", false, false, "THDD"}, {"DDDD", false, false, "HDDD"}, {"T", false, false, "T"},
      {"T", false, true, "T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + (c.title ? " title " : " header ") +
                 (c.suppress ? "suppressed" : "shown"));
    const int32_t rows = int32_t(std::strlen(c.start));
    const KvDbObjectId id = addTable(rows, 2);
    {
      const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
      for (int32_t r = 0; r < rows; ++r)
        t->putCellStyleName(r, -1,
                            KvString(c.start[r] == 'T'   ? u"_TITLE"
                                     : c.start[r] == 'H' ? u"_HEADER"
                                                         : u"_DATA"));
      if (c.title)
        t->suppressTitleRow(c.suppress);
      else
        t->suppressHeaderRow(c.suppress);
    }
    EXPECT_EQ(names(id), c.expected);
    const KvSmartPtr<KvDbTable> t = open(id);
    if (c.title)
      EXPECT_EQ(t->isTitleSuppressed(), c.expected[0] != 'T');
    else if (std::string(c.expected) != "T")
      EXPECT_EQ(t->isHeaderSuppressed(), c.suppress);
    else
      EXPECT_FALSE(t->isHeaderSuppressed());  // a title alone has no header to suppress
  }
}

TEST_F(TableTest, RowKindsComeFromTheExactStyleNames) {
  const struct {
    std::vector<const char16_t*> names;
    int32_t title, header, data;
  } cases[] = {
      {{u"_TITLE", u"_HEADER", u"_DATA"}, 0, 1, 2},
      {{u"_HEADER", u"_DATA", u"_DATA"}, -1, 0, 1},
      {{u"_title", u"_HEADER", u"_DATA"}, -1, 1, 2},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(int32_t(c.names.size()), 2);
    const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
    for (size_t r = 0; r < c.names.size(); ++r)
      t->putCellStyleName(int32_t(r), -1, KvString(c.names[r]));
    EXPECT_EQ(t->rowIndexOfKind(2), c.title);
    EXPECT_EQ(t->rowIndexOfKind(4), c.header);
    EXPECT_EQ(t->rowIndexOfKind(1), c.data);
    EXPECT_EQ(t->rowIndexOfKind(0), -1);
  }
}

TEST_F(TableTest, AMergeGivesItsSpansAtTheTopLeftCellOnly) {
  const KvSmartPtr<KvDbTable> t = open(addTable(3, 4), KvDb::openForWriting);
  t->mergeCells(1, 2, 1, 3);
  EXPECT_EQ(t->mergedRowSpan(1, 1), 2);
  EXPECT_EQ(t->mergedColumnSpan(1, 1), 3);
  EXPECT_FALSE(t->isCoveredByMerge(1, 1));
  for (int32_t r = 1; r <= 2; ++r)
    for (int32_t c = 1; c <= 3; ++c)
      if (r != 1 || c != 1) {
        EXPECT_EQ(t->mergedRowSpan(r, c), 0);
        EXPECT_EQ(t->mergedColumnSpan(r, c), 0);
        EXPECT_TRUE(t->isCoveredByMerge(r, c));
      }
  EXPECT_EQ(t->mergedRowSpan(0, 0), 1);
  // Merging the same range again, or a range inside it, changes nothing; one that cuts it is
  // refused.
  t->mergeCells(1, 2, 1, 3);
  t->mergeCells(2, 2, 2, 3);
  EXPECT_EQ(implOf(t).contentData()->mergedRanges.length(), 1);
  EXPECT_EQ(t->mergedColumnSpan(1, 1), 3);
  EXPECT_THROW(t->mergeCells(2, 2, 0, 1), KvError);
  EXPECT_THROW(t->mergeCells(0, 3, 0, 0), KvError);
}

// --- DWG -----------------------------------------------------------------------------------------

TEST_F(TableTest, OlderLayoutKeepsTheOwnGridFlagsAndOverrideLists) {
  const KvDbObjectId id = addTable(4, 3);
  {
    const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
    KvDbTableImpl& d = implOf(t);
    using namespace KvTableProperty;
    d.putTableOverride(kFlowDirection, shortOf(1));
    d.putTableOverride(kHorizontalMargin, doubleOf(0.25));
    d.putTableOverride(kContentColor + 2, colorOf(3));
    d.putTableOverride(kAlignment + 1, shortOf(5));
    d.putTableOverride(kTextHeight, doubleOf(0.4));
    d.putTableOverride(kGridColor + 13, colorOf(5));
    d.putTableOverride(kGridLineweight + 2, shortOf(35));
    d.putTableOverride(kGridVisibility + 17, boolOf(false));
    KvTableEntityCell& cell = d.cells.writableAt(2).writableAt(1);
    cell.overrides.put(kCellAlignment, shortOf(9));
    cell.overrides.put(kCellTextHeight, doubleOf(0.3));
    cell.overrides.put(kCellBackgroundNone, boolOf(true));
    cell.edgeFlags = 2 | 4;
    cell.overrides.put(kCellEdgeColor + 1, colorOf(1));
    cell.overrides.put(kCellEdgeVisibility + 2, boolOf(false));
    cell.overrides.put(kCellEdgeLineweight + 2, shortOf(50));
    d.cells.writableAt(3).writableAt(0).overrides.put(kCellEdgeVisibility, boolOf(true));
    d.cells.writableAt(3).writableAt(0).edgeFlags = 1;
    // The content follows, as after reading an older file: closing rebuilds the own grid from it.
    d.buildContentFromOwnGrid(t.get());
  }
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1021);
  const KvDbObjectId back = readDwg(KvDbTable::staticClass(), bytes, KvDb::kDwgAC1021);
  const std::string expected = ownGrid(implOf(open(id)));
  EXPECT_NE(expected.find(" 3=1 4=0.250000 8=c"), std::string::npos) << expected;
  EXPECT_NE(expected.find(" 130=9 131=T 135=0.300000 137=c"), std::string::npos) << expected;
  EXPECT_EQ(ownGrid(implOf(open(back))), expected);
  EXPECT_EQ(open(back)->blockRecordId(), tableBlock);
}

TEST_F(TableTest, HeaderSuppressionIsFiledAsItsBitAlone) {
  const KvDbObjectId id = addTable(3, 2);
  {
    const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
    implOf(t).putTableOverride(KvTableProperty::kHeaderSuppressed, boolOf(false));
    implOf(t).buildContentFromOwnGrid(t.get());
  }
  const KvDbObjectId back =
      readDwg(KvDbTable::staticClass(), writeDwg(id, KvDb::kDwgAC1021), KvDb::kDwgAC1021);
  const KvDbTableImpl& d = implOf(open(back));
  EXPECT_TRUE(d.tableOverrideFlags & 0x2);
  KvTableVariant v;
  ASSERT_TRUE(d.fetchTableOverride(KvTableProperty::kHeaderSuppressed, v));
  EXPECT_TRUE(v.boolValue());
  // Its presence turns the style's value (not suppressed without a style) round.
  EXPECT_TRUE(d.effectiveHeaderSuppressed());
}

TEST_F(TableTest, TextTravelsByVersionAndFieldCellsCarryNone) {
  const struct {
    KvDb::DwgVersion version;
    bool field;
    std::string text;
  } cases[] = {
      {KvDb::kDwgAC1018, false, "abc"},
      {KvDb::kDwgAC1018, true, ""},
      {KvDb::kDwgAC1021, false, "abc"},
      {KvDb::kDwgAC1015, false, "abc"},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(2, 1);
    {
      const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
      KvTableEntityCell& cell = implOf(t).cells.writableAt(1).writableAt(0);
      cell.value.assignString(KvString(u"abc"));
      if (c.field) cell.contentId = drawing->walls;
      implOf(t).buildContentFromOwnGrid(t.get());
    }
    const KvDbObjectId back = readDwg(KvDbTable::staticClass(), writeDwg(id, c.version), c.version);
    const KvTableEntityCell& cell = implOf(open(back)).cells[1][0];
    KvString value;
    cell.value.fetchString(value);
    EXPECT_EQ(text(value), c.text) << int32_t(c.version) << " " << c.field;
    EXPECT_EQ(cell.contentId, c.field ? drawing->walls : KvDbObjectId());
  }
}

TEST_F(TableTest, NewerLayoutCarriesTheContentAndOneRowRangeWhenUnbroken) {
  const KvDbObjectId id = addTable(5, 3);
  open(id, KvDb::openForWriting)->mergeCells(0, 0, 0, 2);
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const KvDbObjectId back = readDwg(KvDbTable::staticClass(), bytes, version);
    const KvDbTableImpl& d = implOf(open(back));
    EXPECT_EQ(d.breakData.breakOptions, 0);
    ASSERT_EQ(d.breakData.rowRanges.length(), 1);
    EXPECT_EQ(d.breakData.rowRanges[0].firstRow, 0);
    EXPECT_EQ(d.breakData.rowRanges[0].lastRow, 4);
    EXPECT_EQ(contentText(*d.contentData()), contentText(*implOf(open(id)).contentData()));
    EXPECT_EQ(d.preservedShort, 38);
  }
}

TEST_F(TableTest, NewerLayoutKeepsBreakSettings) {
  const KvDbObjectId id = addTable(6, 2);
  {
    KvDbTableImpl& d = implOf(open(id, KvDb::openForWriting));
    d.breakData.breakOptions = 0x3;
    d.breakData.breakFlowDirection = 2;
    d.breakData.breakSpacing = 1.5;
    d.breakData.breakValue2 = 9;
    KvTableBreakPosition p;
    p.offset = KvGeVector3d(4.0, 0.0, 0.0);
    p.height = 3.0;
    p.flags = 3;
    d.breakData.positions.pushBack(p);
    for (int32_t i = 0; i < 2; ++i) {
      KvTableBreakRowRange range;
      range.firstRow = i * 3;
      range.lastRow = i * 3 + 2;
      range.offset = KvGeVector3d(5.0 * i, 0.0, 0.0);
      d.breakData.rowRanges.pushBack(range);
    }
  }
  const KvDbObjectId back =
      readDwg(KvDbTable::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
  const KvTableBreakData& b = implOf(open(back)).breakData;
  EXPECT_EQ(b.breakOptions, 3);
  EXPECT_EQ(b.breakFlowDirection, 2);
  EXPECT_EQ(b.breakSpacing, 1.5);
  EXPECT_EQ(b.breakValue2, 9);
  ASSERT_EQ(b.positions.length(), 1);
  EXPECT_EQ(b.positions[0].flags, 3);
  ASSERT_EQ(b.rowRanges.length(), 2);
  EXPECT_EQ(b.rowRanges[1].firstRow, 3);
  EXPECT_EQ(b.rowRanges[1].offset.x, 5.0);
}

TEST_F(TableTest, ACopyFilerLeavesTheCopyWithoutBlockAndJoinsItsDataLinks) {
  const KvDbObjectId id = addTable(2, 2);
  const KvDbObjectId link = database->addObject(KvDbDataLink::createInstance().get());
  {
    KvTableCellData& cell = implOf(open(id, KvDb::openForWriting))
                                .contentData()
                                ->rows.writableAt(1)
                                .cells.writableAt(0);
    cell.linkKind = 3;
    cell.dataLinkId = link;
    cell.linkedRowCount = 1;
    cell.linkedColumnCount = 1;
  }
  KvArray<uint8_t> bytes;
  {
    KvStaticRxObject<KvDwgStream> out;
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
  }
  const KvDbObjectId copy = add(KvDbTable::createInstance().get());
  KvStaticRxObject<KvDwgStream> in;
  in.attachArrayForRead(bytes);
  copy.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  EXPECT_TRUE(open(copy)->blockRecordId().isNull());
  // Registered at the copy's close, once.
  EXPECT_FALSE(implOf(open(copy)).dataLinksPending);
  const KvArray<KvDbObjectId> dependents =
      KvDbDataLink::cast(link.openOrThrow().get())->dependentIds();
  ASSERT_EQ(dependents.length(), 1);
  EXPECT_EQ(dependents[0], copy);
  EXPECT_EQ(contentText(*implOf(open(copy)).contentData()),
            contentText(*implOf(open(id)).contentData()));
}

// Chosen objects copied into another drawing leave the table's block behind (the copy makes its
// own); a copy of another context keeps the block id for the map to translate.
TEST_F(TableTest, ACopyOfChosenObjectsIntoAnotherDrawingTakesNoBlockId) {
  const KvDbObjectId id = addTable(2, 2);
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const struct {
    int32_t context;
    bool keepsBlock;
  } kCases[] = {
      {KvDbCloneContext::kCopyObjectsToOtherDatabase, false},
      {KvDbCloneContext::kCopyToOtherDatabase, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.context);
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), c.context);
    const KvDbObjectPtr made = open(id)->copyForOtherDatabase(nullptr, map, true);
    const KvSmartPtr<KvDbTable> copy = KvDbTable::query(made.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->tableImpl()->blockRecordId_ == tableBlock, c.keepsBlock);
    EXPECT_EQ(copy->tableImpl()->blockRecordId_.isNull(), !c.keepsBlock);
    EXPECT_EQ(open(id)->blockRecordId(), tableBlock);
  }
}

// The copy that takes a nested table's place when its block is exploded is the table moved as a
// table: turned a quarter about Z and doubled, its direction turns and its sizes double; a
// matrix that skews is refused as the table's transformation refuses it.
TEST_F(TableTest, TheTransformedCopyOfATableTurnsItsDirectionAndScalesItsSizes) {
  const KvDbObjectId id = addTable(2, 2);
  const KvSmartPtr<KvDbTable> t = open(id);
  const double width = t->fetchColumnWidth(1);
  const double height = t->fetchRowHeight(1);
  const KvGeMatrix3d turn =
      KvGeMatrix3d::rotationMatrix(3.141592653589793 / 2, KvGeVector3d::kZAxis) *
      KvGeMatrix3d::uniformScaleMatrix(2.0);
  KvSmartPtr<KvDbEntity> made;
  ASSERT_EQ(implOf(t).transformedCopyBody(t.get(), turn, made), eOk);
  const KvSmartPtr<KvDbTable> copy = KvDbTable::query(made.get());
  ASSERT_TRUE(copy);
  const KvGeVector3d direction = copy->fetchDirection();
  EXPECT_NEAR(direction.x, 0.0, 1e-9);
  EXPECT_NEAR(direction.y, 1.0, 1e-9);
  // (1, 2) doubled and turned a quarter: (-4, 2).
  EXPECT_NEAR(copy->fetchPosition().x, -4.0, 1e-9);
  EXPECT_NEAR(copy->fetchPosition().y, 2.0, 1e-9);
  EXPECT_NEAR(copy->fetchColumnWidth(1), 2 * width, 1e-9);
  EXPECT_NEAR(copy->fetchRowHeight(1), 2 * height, 1e-9);
  // The original stays where it was.
  EXPECT_NEAR(t->fetchDirection().x, 1.0, 1e-12);

  KvGeMatrix3d skew;
  skew.makeScale3d(KvGeScale3d(2.0, 1.0, 1.0));
  EXPECT_EQ(implOf(t).transformedCopyBody(t.get(), skew, made), eCannotScaleNonUniformly);
  EXPECT_FALSE(made);
}

TEST_F(TableTest, CountsBeyondTheRecordFailTheRead) {
  const KvDbObjectId id = addTable(3, 3);
  KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1021);
  // Cut the record inside its cells: the counts it announces can no longer be backed.
  KvArray<uint8_t> cut;
  for (int32_t i = 0; i < bytes.length() * 2 / 3; ++i)
    cut.pushBack(bytes[i]);
  EXPECT_THROW(readDwg(KvDbTable::staticClass(), cut, KvDb::kDwgAC1021), KvError);
}

// The values a recording filer kept, each as text: ints as numbers, bits as T/F, doubles with a
// "d" in front, the rest as "?".
std::vector<std::string> recorded(const KvRecordingDwgFiler& filer, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i < filer.values.size(); ++i) {
    const KvRecordingDwgFiler::Value& v = filer.values[i];
    if (const bool* b = std::get_if<bool>(&v))
      out.push_back(*b ? "T" : "F");
    else if (const int64_t* n = std::get_if<int64_t>(&v))
      out.push_back(std::to_string(*n));
    else if (const double* d = std::get_if<double>(&v))
      out.push_back("d" + std::to_string(*d));
    else
      out.push_back("?");
  }
  return out;
}

// A grid edge shown is filed as 0 and a hidden one as 1, at table level and for a cell's edges;
// a cell files the data of the edges it owns only: those in edgeFlags and not shared.
TEST_F(TableTest, EdgeVisibilityIsFiledHiddenAsOneAndOnlyForTheCellsOwnEdges) {
  const KvDbObjectId id = addTable(2, 2);
  KvDbTableImpl& d = implOf(open(id, KvDb::openForWriting));
  using namespace KvTableProperty;
  d.gridColorOverrideFlags = d.gridLineweightOverrideFlags = 0;
  d.gridVisibilityOverrideFlags = 0x3;
  d.putTableOverride(kGridVisibility, boolOf(true));
  d.putTableOverride(kGridVisibility + 1, boolOf(false));
  {
    KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1021, database.get());
    d.writeGridOverridesDwg(filer);
    EXPECT_EQ(recorded(filer), (std::vector<std::string>{"F", "F", "T", "3", "0", "1"}));
  }
  const struct {
    uint8_t edgeFlags;
    uint8_t sharedEdgeFlags;
    std::vector<std::string> edgeData;
  } cases[] = {
      // Top shown, right hidden.
      {1 | 2, 0, {"0", "1"}},
      {1 | 2, 1, {"1"}},
      // No own edge: none of the edge bits files a value.
      {0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int32_t(c.edgeFlags) * 16 + c.sharedEdgeFlags);
    KvTableEntityCell cell;
    cell.cellType = 3;
    cell.edgeFlags = c.edgeFlags;
    cell.overrideFlags = (1u << 14) | (1u << 15);
    cell.sharedEdgeFlags = c.sharedEdgeFlags;
    cell.overrides.put(kCellEdgeVisibility, boolOf(true));
    cell.overrides.put(kCellEdgeVisibility + 1, boolOf(false));
    KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1018, database.get());
    cell.writeDwg(filer, database.get());
    // Type, edges, merged, fit, two spans, rotation, overrides present, their flags and the
    // shared edges come first.
    std::vector<std::string> values = recorded(filer, 10);
    EXPECT_EQ(values, c.edgeData);
    filer.seek(0, KvDb::kSeekFromStart);
    KvTableEntityCell back;
    back.readDwg(filer);
    EXPECT_EQ(filer.position, filer.values.size());
    EXPECT_EQ(listText(back.overrides), c.edgeData.empty()       ? std::string()
                                        : c.sharedEdgeFlags != 0 ? std::string(" 145=F")
                                                                 : std::string(" 144=T 145=F"));
  }
}

// Only a file filer tells its controller of the table's round-trip objects, so that they are
// saved with it; copies and undo records leave them to the table that holds them.
TEST_F(TableTest, OnlyAFileFilerReportsTheRoundTripObjectsAsReferenced) {
  const KvDbObjectId id = addTable(2, 2);
  const KvDbObjectId kept = database->addObject(KvDbXrecord::createInstance().get());
  implOf(open(id, KvDb::openForWriting)).roundTripIds[1] = kept;
  for (const KvDb::FilerKind kind : {KvDb::kFileFiler, KvDb::kCopyFiler, KvDb::kUndoFiler}) {
    SCOPED_TRACE(int32_t(kind));
    KvRecordingDwgFiler filer(kind, KvDb::kDwgAC1021, database.get());
    open(id)->writeDwgFields(filer);
    const auto reported =
        std::find_if(filer.references.begin(), filer.references.end(),
                     [&](const auto& r) { return r.first == kept && int32_t(r.second) == 1; });
    EXPECT_EQ(reported != filer.references.end(), kind == KvDb::kFileFiler);
  }
}

// A record of the R2010 layout read over a broken table leaves none of its old break settings.
TEST_F(TableTest, ReadingTheNewerLayoutStartsFromUnbrokenSettings) {
  const KvDbObjectId id = addTable(3, 2);
  KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
  open(id)->writeDwgFields(filer);
  {
    KvDbTableImpl& d = implOf(open(id, KvDb::openForWriting));
    d.breakData.breakOptions = 0x3;
    d.breakData.breakFlowDirection = 4;
    d.breakData.breakSpacing = 2.0;
    d.breakData.breakValue1 = 7;
    d.breakData.positions.pushBack(KvTableBreakPosition());
    d.breakData.reserved.pushBack(id);
  }
  filer.seek(0, KvDb::kSeekFromStart);
  open(id, KvDb::openForWriting)->readDwgFields(filer);
  const KvTableBreakData& b = implOf(open(id)).breakData;
  EXPECT_EQ(b.breakOptions, 0);
  EXPECT_EQ(b.breakFlowDirection, 1);
  EXPECT_EQ(b.breakSpacing, 0.99);
  EXPECT_EQ(b.breakValue1, 0);
  EXPECT_TRUE(b.positions.isEmpty());
  EXPECT_TRUE(b.reserved.isEmpty());
  ASSERT_EQ(b.rowRanges.length(), 1);
  EXPECT_EQ(b.rowRanges[0].lastRow, 2);
}

// A table read from an R2010 record keeps the row styles the record gave it, also when the
// read table is first closed as a new object: only a table made new takes the default styles of
// its rows. (The older model has no row styles of its own: its rows take them from their kinds.)
TEST_F(TableTest, ATableReadFromARecordKeepsRowsWithoutStyles) {
  const KvDbObjectId id = addTable(3, 2);
  for (int32_t r = 0; r < 3; ++r)
    open(id, KvDb::openForWriting)->putCellStyleName(r, -1, KvString());
  ASSERT_TRUE(open(id)->fetchCellStyleName(0, -1).isEmpty());
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int32_t(version));
    KvRecordingDwgFiler filer(KvDb::kFileFiler, version, database.get());
    open(id)->writeDwgFields(filer);
    filer.seek(0, KvDb::kSeekFromStart);
    KvDbObjectId back;
    {
      const KvSmartPtr<KvDbTable> made = KvDbTable::createInstance();
      made->readDwgFields(filer);
      back = add(made.get());
    }
    for (int32_t r = 0; r < 3; ++r)
      EXPECT_EQ(text(open(back)->fetchCellStyleName(r, -1)), "") << r;
    EXPECT_FALSE(open(back)->isMergedCell(0, 0));
  }
}

// An own grid of another size than the content is stale: the older record is written from the
// content.
TEST_F(TableTest, AnOlderRecordIsWrittenFromTheContentWhenTheOwnGridIsOfAnotherSize) {
  const KvDbObjectId id = addTable(3, 2);
  const std::string expected = ownGrid(implOf(open(id)));
  {
    KvDbTableImpl& d = implOf(open(id));
    d.numRows = 1;
    d.resetCellGrid();
  }
  const KvDbObjectId back =
      readDwg(KvDbTable::staticClass(), writeDwg(id, KvDb::kDwgAC1021), KvDb::kDwgAC1021);
  EXPECT_EQ(implOf(open(back)).numRows, 3u);
  EXPECT_EQ(ownGrid(implOf(open(back))), expected);
}

// A record of the R2010 layout that fails part way, wherever it fails, reports one code.
TEST_F(TableTest, AFailingNewerRecordReportsNotImplementedYet) {
  const KvDbObjectId id = addTable(3, 3);
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1024);
  // The whole record reads back.
  EXPECT_NO_THROW(readDwg(KvDbTable::staticClass(), bytes, KvDb::kDwgAC1024));
  for (const int32_t eighths : {7, 5, 3}) {
    SCOPED_TRACE(eighths);
    KvArray<uint8_t> cut;
    for (int32_t i = 0; i < bytes.length() * eighths / 8; ++i)
      cut.pushBack(bytes[i]);
    try {
      readDwg(KvDbTable::staticClass(), cut, KvDb::kDwgAC1024);
      ADD_FAILURE() << "a cut record read through";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotImplementedYet);
    }
  }
}

// --- DXF -----------------------------------------------------------------------------------------

TEST_F(TableTest, RowPropertiesSharingAGroupComeBackToTheirRows) {
  const KvDbObjectId id = addTable(4, 2);
  {
    KvDbTableImpl& d = implOf(open(id, KvDb::openForWriting));
    using namespace KvTableProperty;
    for (int32_t k = 0; k < 3; ++k) {
      d.putTableOverride(kContentColor + k, colorOf(int16_t(1 + k)));
      d.putTableOverride(kBackgroundColor + k, colorOf(int16_t(4 + k)));
      d.putTableOverride(kBackgroundNone + k, boolOf(k == 1));
      d.putTableOverride(kAlignment + k, shortOf(int16_t(7 + k)));
      d.putTableOverride(kTextHeight + k, doubleOf(0.1 * (k + 1)));
      d.putTableOverride(kGridVisibility + 6 * k + 2, boolOf(k != 0));
      d.putTableOverride(kGridLineweight + 6 * k + 5, shortOf(int16_t(13 + k)));
      d.putTableOverride(kGridColor + 6 * k + 3, colorOf(int16_t(20 + k)));
    }
    // The content follows, as after reading an older file: writers rebuild the own grid from it.
    d.buildContentFromOwnGrid(open(id, KvDb::openForWriting).get());
  }
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    const std::string dxf = writeDxf(id, version);
    const Groups groups = dxfGroups(dxf, 100, "AcDbTable");
    std::vector<std::string> colors, alignments, hidden;
    for (const auto& g : groups) {
      if (g.first == 171) break;
      if (g.first == 64) colors.push_back(g.second);
      if (g.first == 170) alignments.push_back(g.second);
      if (g.first == 286) hidden.push_back(g.second);
    }
    // Data, title, header.
    EXPECT_EQ(colors, (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_EQ(alignments, (std::vector<std::string>{"9", "7", "8"}));
    // A hidden edge is 1, a visible one 0; title, header, data.
    EXPECT_EQ(hidden, (std::vector<std::string>{"1", "0", "0"}));
    const KvSmartPtr<KvDbObject> loaded = loadDxf(database.get(), dxf, version);
    const KvSmartPtr<KvDbTable> back = KvDbTable::query(loaded.get());
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(ownGrid(*back->tableImpl()), ownGrid(implOf(open(id)))) << int32_t(version);
  }
}

TEST_F(TableTest, LongCellTextsSplitIntoPiecesOf250) {
  const struct {
    int32_t length;
    std::vector<int> codes;
  } cases[] = {
      {249, {1}},
      {250, {3, 1}},
      {600, {3, 3, 1}},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(1, 1);
    const std::u16string longText(size_t(c.length), u'x');
    open(id, KvDb::openForWriting)->putTextString(0, 0, KvString(longText.c_str()));
    const std::string dxf = writeDxf(id, KvDb::kDwgAC1018);
    std::vector<int> codes;
    std::string joined;
    for (const auto& g : dxfGroups(dxf, 171, "1"))
      if (g.first == 1 || g.first == 3) {
        codes.push_back(g.first);
        joined += g.second;
        EXPECT_LE(g.second.size(), 250u);
      }
    EXPECT_EQ(codes, c.codes) << c.length;
    EXPECT_EQ(joined.size(), size_t(c.length));
    const KvSmartPtr<KvDbTable> back =
        KvDbTable::query(loadDxf(database.get(), dxf, KvDb::kDwgAC1018).get());
    ASSERT_NE(back.get(), nullptr);
    KvString value;
    back->tableImpl()->cells[0][0].value.fetchString(value);
    EXPECT_EQ(value.length(), c.length);
  }
}

TEST_F(TableTest, NewerDxfCarriesTheValueInsteadOfTheText) {
  const KvDbObjectId id = addTable(2, 2);
  const std::string dxf = writeDxf(id, KvDb::kDwgAC1021);
  const Groups groups = dxfGroups(dxf, 100, "AcDbTable");
  int markers = 0;
  bool inValue = false;
  for (const auto& g : groups) {
    if (g.first == 171) inValue = false;
    // The value's own groups follow its marker; before it a cell holds no text groups.
    if (!inValue) EXPECT_FALSE(g.first == 1 || g.first == 3) << g.second;
    if (g.first == 301 && g.second == "CELL_VALUE") {
      ++markers;
      inValue = true;
    }
  }
  EXPECT_EQ(markers, 4);
  const KvSmartPtr<KvDbTable> back =
      KvDbTable::query(loadDxf(database.get(), dxf, KvDb::kDwgAC1021).get());
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(ownGrid(*back->tableImpl()), ownGrid(implOf(open(id))));
}

// Read through a bag (a chain in memory, no file load after it), the table has its content at
// once, built from the own grid it read.
TEST_F(TableTest, ATableReadThroughABagHasTheContentOfItsOwnGrid) {
  const KvDbObjectId id = addTable(3, 2);
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  open(id)->writeDxfFields(*bag);
  bag->init(database.get(), KvDb::kDwgAC1032, bag->head().get());
  const KvSmartPtr<KvDbTable> made = KvDbTable::createInstance();
  ASSERT_EQ(made->readDxfFields(*bag), eOk);
  EXPECT_EQ(ownGrid(*made->tableImpl()), ownGrid(implOf(open(id))));
  EXPECT_EQ(contentText(*made->tableImpl()->contentData()),
            contentText(*implOf(open(id)).contentData()));
}

// --- the two models ------------------------------------------------------------------------------

TEST_F(TableTest, ContentRowsTakeTheStylesOfTheOwnGrid) {
  const struct {
    bool titleSuppressed;
    std::vector<std::string> names;
  } cases[] = {
      {false, {"_TITLE", "_HEADER", "_DATA", "_DATA"}},
      {true, {"_HEADER", "_DATA", "_DATA", "_DATA"}},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(4, 2);
    const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
    KvDbTableImpl& d = implOf(t);
    d.putTableOverride(KvTableProperty::kTitleSuppressed, boolOf(c.titleSuppressed));
    d.buildContentFromOwnGrid(t.get());
    for (int32_t r = 0; r < 4; ++r)
      EXPECT_EQ(text(t->fetchCellStyleName(r, -1)), c.names[size_t(r)]);
  }
}

// Building the content from the own grid: a content of the grid's size keeps its margins
// whatever the grid's margin overrides, one of another size takes them; a locked cell is
// filled all the same and keeps its lock.
TEST_F(TableTest, TheContentBuiltFromTheOwnGridKeepsItsMarginsAtItsSizeAndItsLocks) {
  for (const bool sameSize : {true, false}) {
    SCOPED_TRACE(sameSize ? "same size" : "other size");
    const KvDbObjectId id = addTable(3, 2);
    const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
    KvDbTableImpl& d = implOf(t);
    const KvSmartPtr<KvDbTableContent> content = t->tableContent();
    content->putMargin(-1, -1, 1 | 2 | 4 | 8, 0.1);
    d.putTableOverride(KvTableProperty::kHorizontalMargin, doubleOf(0.4));
    d.putTableOverride(KvTableProperty::kVerticalMargin, doubleOf(0.3));
    d.cells.writableAt(2).writableAt(1).value.assignString(KvString(u"new"));
    content->putCellState(2, 1, 0x1);
    if (!sameSize) content->resize(2, 2);
    d.buildContentFromOwnGrid(t.get());
    EXPECT_NEAR(content->fetchMargin(-1, -1, 2), sameSize ? 0.1 : 0.4, 1e-12);
    EXPECT_NEAR(content->fetchMargin(-1, -1, 8), sameSize ? 0.1 : 0.4, 1e-12);
    EXPECT_NEAR(content->fetchMargin(-1, -1, 1), sameSize ? 0.1 : 0.3, 1e-12);
    EXPECT_NEAR(content->fetchMargin(-1, -1, 4), sameSize ? 0.1 : 0.3, 1e-12);
    EXPECT_EQ(text(t->fetchTextString(2, 1)), "new");
    EXPECT_EQ(content->fetchCellState(2, 1), sameSize ? 0x1u : 0x0u);
  }
}

TEST_F(TableTest, MergesTravelBetweenTheModels) {
  const KvDbObjectId id = addTable(3, 3);
  const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
  t->mergeCells(0, 1, 0, 1);
  KvDbTableImpl& d = implOf(t);
  d.rebuildFromContent(t.get(), false);
  EXPECT_EQ(d.cells[0][0].rowSpan, 2);
  EXPECT_EQ(d.cells[0][0].columnSpan, 2);
  EXPECT_FALSE(d.cells[0][0].merged);
  EXPECT_TRUE(d.cells[0][1].merged);
  EXPECT_TRUE(d.cells[1][0].merged);
  EXPECT_TRUE(d.cells[1][1].merged);
  EXPECT_FALSE(d.cells[2][2].merged);
  int32_t range[4] = {};
  ASSERT_TRUE(d.findMergeOf(1, 1, range));
  EXPECT_EQ(range[1], 1);
  EXPECT_EQ(range[3], 1);
  // And back: one merged range, the texts kept.
  const std::string before = contentText(*d.contentData());
  d.contentData()->mergedRanges.clear();
  d.buildContentFromOwnGrid(t.get());
  EXPECT_EQ(contentText(*d.contentData()), before);
}

TEST_F(TableTest, BuildingTwiceGivesTheSameContent) {
  const KvDbObjectId id = addTable(4, 3);
  const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
  KvDbTableImpl& d = implOf(t);
  KvTableEntityCell& cell = d.cells.writableAt(2).writableAt(2);
  cell.overrides.put(KvTableProperty::kCellAlignment, shortOf(6));
  cell.overrides.put(KvTableProperty::kCellEdgeColor + 1, colorOf(2));
  cell.edgeFlags = 2;
  d.buildContentFromOwnGrid(t.get());
  const std::string once = contentText(*d.contentData());
  d.buildContentFromOwnGrid(t.get());
  EXPECT_EQ(contentText(*d.contentData()), once);
  // The cell's overrides come back when the own grid is rebuilt from the content.
  d.rebuildFromContent(t.get(), false);
  EXPECT_EQ(listText(d.cells[2][2].overrides).find(" 130=6") != std::string::npos, true)
      << listText(d.cells[2][2].overrides);
  EXPECT_TRUE(d.cells[2][2].hasOverride(KvTableProperty::kCellEdgeColor + 1));
}

TEST_F(TableTest, TextChecksumsWeighBytesByPosition) {
  EXPECT_EQ(kvAnsiTextChecksum(KvString(u"abc")), 590.0);
  EXPECT_EQ(kvAnsiTextChecksum(KvString()), 0.0);
}

// A saved value and its extra flags come back only into a cell whose text an older program
// left as it was; the override flags above the older files' 18 come back wherever the 18 agree.
TEST_F(TableTest, ASavedCellValueComesBackOnlyWhereTheTextIsUnchanged) {
  const struct {
    const char* name;
    const char16_t* text;
    uint32_t flags, savedFlags;
    bool valueBack;
    uint32_t flagsAfter;
  } cases[] = {
      {"unchanged", u"abc", 0x1, 0x40001, true, 0x40001},
      {"edited", u"abd", 0x1, 0x40001, false, 0x40001},
      {"flags changed", u"abc", 0x2, 0x40001, true, 0x2},
  };
  KvResBufPtr chain;
  KvValue(12.5).writeResBuf(chain);
  for (const auto& c : cases) {
    KvTableEntityCell cell;
    cell.value.assignString(KvString(c.text));
    cell.overrideFlags = c.flags;
    cell.extraFlags = 3;
    cell.restoreRoundTripValue(kvAnsiTextChecksum(KvString(u"abc")), c.savedFlags, 7,
                               chain.get());
    KvString text;
    if (c.valueBack) {
      EXPECT_EQ(cell.value.dataType(), KvValue::dtDouble) << c.name;
      EXPECT_EQ(cell.value.doubleValue(), 12.5) << c.name;
      EXPECT_EQ(cell.extraFlags, 7) << c.name;
    } else {
      ASSERT_TRUE(cell.value.fetchString(text)) << c.name;
      EXPECT_EQ(text, KvString(c.text)) << c.name;
      EXPECT_EQ(cell.extraFlags, 3) << c.name;
    }
    EXPECT_EQ(cell.overrideFlags, c.flagsAfter) << c.name;
  }
}

TEST_F(TableTest, ANegativeMarginIsRebuiltAsZero) {
  const KvDbObjectId id = addTable(2, 2);
  const KvSmartPtr<KvDbTable> t = open(id, KvDb::openForWriting);
  KvDbTableImpl& d = implOf(t);
  d.contentData()->tableFormat.marginsPresent = 1;
  d.contentData()->tableFormat.margins.values[KvCellMargins::slotOf(2)] = -3.0;
  d.rebuildFromContent(t.get(), false);
  EXPECT_EQ(d.effectiveHorizontalMargin(), 0.0);
}

// --- conversion ----------------------------------------------------------------------------------

TEST_F(TableTest, FilesWithoutTablesGetABlockReferenceWithTheTablesHandle) {
  const struct {
    int32_t format;
    KvDb::DwgVersion version;
    bool replaced;
  } cases[] = {
      {0, KvDb::kDwgAC1009, true},  {1, KvDb::kDwgAC1014, true},  {0, KvDb::kDwgAC1014, false},
      {1, KvDb::kDwgAC1015, false}, {0, KvDb::kDwgAC1021, false},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(2, 2);
    {
      const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(object.get())->downgradeForSave(object.get(), c.format, c.version);
    }
    const KvDbObjectPtr saved = id.openOrThrow();
    EXPECT_EQ(KvDbTable::query(saved.get()) == nullptr, c.replaced) << int32_t(c.version);
    const auto reference = KvSmartPtr<KvDbBlockReference>::queryFrom(saved.get());
    ASSERT_NE(reference.get(), nullptr);
    EXPECT_EQ(reference->blockRecordId(), tableBlock);
    EXPECT_EQ(reference->fetchPosition().x, 1.0);
  }
}

}  // namespace

}  // namespace kvdbtabletest

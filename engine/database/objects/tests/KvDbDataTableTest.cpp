#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDataTable.h"
#include "KvDbDwgFiler.h"
#include "KvDbFileType.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectsFilingTest.h"
#include "KvError.h"

namespace kvdbdatatabletest {

namespace {

// A table record claiming a million untyped columns of a million rows: cells that take no room.
class EmptyCellsTable : public KvDbDataTable {
 public:
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt16(2);
    filer.writeInt32(1000000);
    filer.writeInt32(1000000);
    filer.writeString(KvString());
    for (int i = 0; i < 3; ++i) {
      filer.writeInt32(0);
      filer.writeString(KvString());
    }
  }
};

KvDbDataCellPtr integerCell(int32_t v) {
  const auto cell = KvDbDataCell::createObject();
  cell->setInteger(v);
  return cell;
}

KvResult resultOf(const std::function<void()>& f) {
  try {
    f();
    return eOk;
  } catch (const KvError& e) {
    return e.resultCode();
  }
}

class DataTable : public KvDbObjectsFilingTest {
 protected:
  // One integer column "n" holding 7 and 8.
  KvDbObjectId addIntegerTable() {
    const auto table = KvDbDataTable::createInstance();
    table->setTableName(KvString(u"T"));
    table->appendColumn(1, KvString(u"n"));
    KvArray<KvDbDataCellPtr> row;
    row.pushBack(integerCell(7));
    table->appendRow(row);
    row.writableAt(0) = integerCell(8);
    table->appendRow(row);
    return database->addObject(table.get());
  }
  static KvSmartPtr<KvDbDataTable> open(KvDbObjectId id,
                                        KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbDataTable::cast(id.openOrThrow(mode).get());
  }
};

TEST_F(DataTable, NewTableAndRowOperations) {
  const auto table = KvDbDataTable::createInstance();
  EXPECT_EQ(table->flags(), 2);
  EXPECT_EQ(table->numRows(), 0);
  EXPECT_EQ(table->numColumns(), 0);
  table->appendColumn(1, KvString(u"a"));
  KvArray<KvDbDataCellPtr> row;
  row.pushBack(integerCell(1));
  for (int i = 0; i < 3; ++i)
    table->appendRow(row);
  // A new column gets one empty cell per row.
  table->appendColumn(3, KvString(u"b"));
  EXPECT_EQ(table->columnAt(1)->numCells(), 3);
  EXPECT_EQ(table->cellAt(2, 1)->cellType(), 0);
  // A row of the wrong length changes nothing.
  EXPECT_EQ(resultOf([&] { table->appendRow(row); }), eInvalidInput);
  EXPECT_EQ(table->numRows(), 3);
  EXPECT_EQ(table->columnAt(1)->numCells(), 3);
  EXPECT_EQ(resultOf([&] { table->insertColumnAt(2, 1, KvString(u"c")); }), eInvalidInput);
  EXPECT_EQ(resultOf([&] { table->cellAt(3, 0); }), eInvalidInput);
  EXPECT_EQ(resultOf([&] { (void)table->cellAt(0, 0)->text(); }), eInvalidResBuf);
  table->removeRowAt(0);
  EXPECT_EQ(table->numRows(), 2);
}

// Rows are read, replaced, inserted and removed across every column; the checks that guard them
// raise eInvalidInput and change nothing.
TEST_F(DataTable, RowsAndColumnsChangeTogether) {
  const auto table = KvDbDataTable::createInstance();
  table->appendColumn(1, KvString(u"a"));
  table->appendColumn(1, KvString(u"b"));
  const auto row = [](int32_t a, int32_t b) {
    KvArray<KvDbDataCellPtr> cells;
    cells.pushBack(integerCell(a));
    cells.pushBack(integerCell(b));
    return cells;
  };
  const auto column = [&](int32_t c) {
    std::vector<int32_t> values;
    for (int32_t r = 0; r < table->numRows(); ++r) values.push_back(table->cellAt(r, c)->integer());
    return values;
  };
  EXPECT_EQ(resultOf([&] { table->insertRowAt(0, row(0, 0)); }), eInvalidInput) << "no row yet";
  table->appendRow(row(1, 10));
  table->appendRow(row(3, 30));
  table->insertRowAt(1, row(2, 20));
  EXPECT_EQ(column(0), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(column(1), (std::vector<int32_t>{10, 20, 30}));
  table->setRowAt(0, row(5, 50));
  EXPECT_EQ(column(1), (std::vector<int32_t>{50, 20, 30}));
  // Reading a row appends to the list given.
  KvArray<KvDbDataCellPtr> read;
  read.pushBack(integerCell(99));
  table->rowAt(2, read);
  ASSERT_EQ(read.length(), 3);
  EXPECT_EQ(read[1]->integer(), 3);
  EXPECT_EQ(read[2]->integer(), 30);
  EXPECT_EQ(resultOf([&] { table->rowAt(3, read); }), eInvalidInput);
  EXPECT_EQ(resultOf([&] { table->setRowAt(3, row(0, 0)); }), eInvalidInput);
  EXPECT_EQ(resultOf([&] { table->removeRowAt(3); }), eInvalidInput);
  table->removeRowAt(1);
  EXPECT_EQ(column(0), (std::vector<int32_t>{5, 3}));
  // A column inserted before another gets a cell per row; names and types follow the index.
  table->insertColumnAt(0, 3, KvString(u"first"));
  EXPECT_EQ(table->numColumns(), 3);
  EXPECT_EQ(table->columnNameAt(0), KvString(u"first"));
  EXPECT_EQ(table->columnTypeAt(0), 3);
  EXPECT_EQ(table->columnAt(0)->numCells(), 2);
  EXPECT_EQ(table->columnNameAt(1), KvString(u"a"));
  table->removeColumnAt(0);
  EXPECT_EQ(table->columnNameAt(0), KvString(u"a"));
  EXPECT_EQ(resultOf([&] { table->removeColumnAt(2); }), eInvalidInput);
  EXPECT_EQ(resultOf([&] { (void)table->columnNameAt(2); }), eInvalidInput);
  EXPECT_EQ(resultOf([&] { (void)table->columnTypeAt(-1); }), eInvalidInput);
  EXPECT_EQ(table->columnAt(2).get(), nullptr);
  EXPECT_EQ(table->lookupIndex(7), 0);
}

TEST_F(DataTable, IntegerColumnWritesItsDxfGroups) {
  const Groups groups =
      subclassGroups(dxfGroups(writeDxf(addIntegerTable(), KvDb::kDwgAC1032)), "AcDbDataTable");
  const Groups expected = {{100, "AcDbDataTable"},
                           {70, "2"},
                           {90, "1"},
                           {91, "2"},
                           {1, "T"},
                           {92, "1"},
                           {2, "n"},
                           {93, "7"},
                           {93, "8"}};
  EXPECT_EQ(groups, expected);
  // Up to AC1015 the marker is spelled in capitals; a table there with the newer spelling reads
  // as an empty one.
  const std::string old = writeDxf(addIntegerTable(), KvDb::kDwgAC1015);
  EXPECT_FALSE(subclassGroups(dxfGroups(old), "ACDBDATATABLE").empty());
  Groups renamed = dxfGroups(old);
  for (auto& g : renamed)
    if (g == std::make_pair(100, std::string("ACDBDATATABLE"))) g.second = "AcDbDataTable";
  const KvDbObjectId read = database->addObject(KvDbDataTable::createInstance().get());
  ASSERT_EQ(readDxfInto(read, dxfText(renamed), KvDb::kDwgAC1015), eOk);
  EXPECT_EQ(open(read)->numColumns(), 0);
}

TEST_F(DataTable, CellOfAnotherKindIsWrittenAsTheNeutralValue) {
  KvWarningRecordingHost warned;
  database->databaseImpl()->hostServices_ = &warned;
  const KvDbObjectId id = addIntegerTable();
  const auto text = KvDbDataCell::createObject();
  text->setText(KvString(u"seven"));
  open(id, KvDb::openForWriting)->setCellAt(0, 0, text);
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032));
  EXPECT_EQ(groups[groups.size() - 2], std::make_pair(93, std::string("0")));
  EXPECT_EQ(groups.back(), std::make_pair(93, std::string("8")));
  const auto back =
      open(readDwg(KvDbDataTable::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032));
  EXPECT_EQ(back->cellAt(0, 0)->integer(), 0);
  EXPECT_EQ(back->cellAt(1, 0)->integer(), 8);
  EXPECT_EQ(warned.warnings.size(), 2u);
  database->databaseImpl()->hostServices_ = &host;
}

TEST_F(DataTable, AuditSetsCellsOfAnotherKindToTheNeutralValue) {
  const KvDbObjectId id = addIntegerTable();
  {
    const auto table = open(id, KvDb::openForWriting);
    const auto real = KvDbDataCell::createObject();
    real->setReal(2.5);
    table->setCellAt(1, 0, real);
  }
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    KvDbAuditInfo info;
    info.setFixErrors(fixing);
    open(id, KvDb::openForWriting)->auditObject(info);
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(info.numFixes(), fixing ? 1 : 0);
  }
  const auto table = open(id);
  EXPECT_EQ(table->cellAt(0, 0)->integer(), 7);
  EXPECT_EQ(table->cellAt(1, 0)->integer(), 0);
  EXPECT_EQ(table->cellAt(1, 0)->cellType(), KvDbDataCell::kInteger);
}

TEST_F(DataTable, ReferenceColumnsKeepLaterColumnsAligned) {
  const auto table = KvDbDataTable::createInstance();
  table->appendColumn(8, KvString(u"ref"));
  table->appendColumn(9, KvString(u"soft"));
  table->appendColumn(2, KvString(u"x"));
  const KvDbObjectId target = database->addObject(KvDbDataTable::createInstance().get());
  for (int r = 0; r < 2; ++r) {
    KvArray<KvDbDataCellPtr> row;
    for (int c = 0; c < 3; ++c)
      row.pushBack(KvDbDataCell::createObject());
    row[0]->setHardPointerId(target);
    row[1]->setSoftPointerId(r ? target : KvDbObjectId());
    row[2]->setReal(r + 0.5);
    table->appendRow(row);
  }
  const KvDbObjectId id = database->addObject(table.get());
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1032}) {
    const auto back = open(readDwg(KvDbDataTable::staticClass(), writeDwg(id, version), version));
    ASSERT_EQ(back->numRows(), 2);
    EXPECT_EQ(back->cellAt(1, 0)->objectId(), target);
    EXPECT_EQ(back->cellAt(1, 1)->objectId(), target);
    EXPECT_TRUE(back->cellAt(0, 1)->objectId().isNull());
    EXPECT_EQ(back->cellAt(1, 2)->real(), 1.5);
  }
}

// The DXF reader takes the cells as they stand, each of its group's kind: a row count above the
// cells read, or an untyped column, gets cells without a value, so that every row has a cell in
// every column; only a 92 group makes a column.
TEST_F(DataTable, DxfCellsAreReadAsTheyStand) {
  const Groups groups = dxfGroups(writeDxf(addIntegerTable(), KvDb::kDwgAC1032));
  struct Case {
    const char* what;
    std::pair<int, std::string> from, to;
    int32_t columns, rows;
    std::vector<int32_t> cellTypes;  // of the first column
    std::string name;                // of the first column
  };
  const Case cases[] = {
      {"as written", {93, "8"}, {93, "8"}, 1, 2, {1, 1}, "n"},
      {"a real in an integer column", {93, "8"}, {40, "8.0"}, 1, 2, {1, 2}, "n"},
      {"fewer cells than rows", {91, "2"}, {91, "3"}, 1, 3, {1, 1, 0}, "n"},
      {"more cells than rows", {91, "2"}, {91, "1"}, 1, 2, {1, 1}, "n"},
      {"an untyped column", {92, "1"}, {92, "0"}, 1, 2, {1, 1}, "n"},
      {"no column at all", {92, "1"}, {93, "1"}, 0, 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Groups changed = groups;
    for (auto& g : changed)
      if (g == c.from) {
        g = c.to;
        break;
      }
    const KvDbObjectId read = database->addObject(KvDbDataTable::createInstance().get());
    ASSERT_EQ(readDxfInto(read, dxfText(changed), KvDb::kDwgAC1032), eOk);
    const auto table = open(read);
    ASSERT_EQ(table->numColumns(), c.columns);
    EXPECT_EQ(table->numRows(), c.rows);
    if (c.columns == 0) continue;
    EXPECT_EQ(table->columnNameAt(0), KvString(c.name.c_str()));
    const KvDbDataColumnPtr column = table->columnAt(0);
    ASSERT_EQ(column->numCells(), int32_t(c.cellTypes.size()));
    for (int32_t row = 0; row < column->numCells(); ++row)
      EXPECT_EQ(column->cellAt(row)->cellType(), c.cellTypes[size_t(row)]) << "row " << row;
  }
  // A name and cells before the first 92 belong to the column that group types.
  const auto named = std::find(groups.begin(), groups.end(), std::make_pair(1, std::string("T")));
  ASSERT_NE(named, groups.end());
  Groups early(groups.begin(), named + 1);
  for (const auto& g : Groups{{2, "first"}, {93, "5"}, {92, "1"}, {93, "6"}})
    early.push_back(g);
  const KvDbObjectId first = database->addObject(KvDbDataTable::createInstance().get());
  ASSERT_EQ(readDxfInto(first, dxfText(early), KvDb::kDwgAC1032), eOk);
  ASSERT_EQ(open(first)->numColumns(), 1);
  EXPECT_EQ(open(first)->columnNameAt(0), KvString(u"first"));
  EXPECT_EQ(open(first)->columnTypeAt(0), 1);
  EXPECT_EQ(open(first)->cellAt(0, 0)->integer(), 5);
  EXPECT_EQ(open(first)->cellAt(1, 0)->integer(), 6);
  // Untyped columns with a row count that asks for more valueless cells than a table may hold.
  Groups hostile(groups.begin(), named + 1);
  for (auto& g : hostile)
    if (g.first == 91) g.second = "1000000";
  for (int i = 0; i < 3; ++i)
    hostile.push_back({92, "0"});
  const KvDbObjectId refused = database->addObject(KvDbDataTable::createInstance().get());
  EXPECT_NE(readDxfInto(refused, dxfText(hostile), KvDb::kDwgAC1032), eOk);
  // A group this reader does not know is passed over alone; the next one is still read.
  Groups unknown = groups;
  for (auto it = unknown.begin(); it != unknown.end(); ++it)
    if (*it == std::make_pair(90, std::string("1"))) {
      unknown.insert(it + 1, {280, "5"});
      break;
    }
  const KvDbObjectId withUnknown = database->addObject(KvDbDataTable::createInstance().get());
  ASSERT_EQ(readDxfInto(withUnknown, dxfText(unknown), KvDb::kDwgAC1032), eOk);
  EXPECT_EQ(open(withUnknown)->numRows(), 2);
  EXPECT_EQ(open(withUnknown)->numColumns(), 1);
  // A table without columns stays without.
  const KvDbObjectId empty = database->addObject(KvDbDataTable::createInstance().get());
  const KvDbObjectId read = database->addObject(KvDbDataTable::createInstance().get());
  ASSERT_EQ(readDxfInto(read, writeDxf(empty, KvDb::kDwgAC1032), KvDb::kDwgAC1032), eOk);
  EXPECT_EQ(open(read)->numColumns(), 0);
}

TEST_F(DataTable, CountsOfCellsWithoutDataAreBounded) {
  const auto hostile = KvSmartPtr<KvDbDataTable>(new EmptyCellsTable(), kvAdopt);
  const KvArray<uint8_t> record = writeDwg(database->addObject(hostile.get()), KvDb::kDwgAC1032);
  const KvResult result =
      resultOf([&] { readDwg(KvDbDataTable::staticClass(), record, KvDb::kDwgAC1032); });
  EXPECT_NE(result, eOk);
}

// One column of every type: DXF gives each its own group and reads the references back with the
// kind of their group; DWG reads every reference as a plain object id (type 5).
TEST_F(DataTable, EveryColumnTypeHasItsGroupAndItsCellType) {
  const KvDbObjectId target = database->addObject(KvDbDataTable::createInstance().get());
  const auto table = KvDbDataTable::createInstance();
  KvArray<KvDbDataCellPtr> row;
  for (int32_t type = 1; type <= 11; ++type) {
    table->appendColumn(type, KvString(u"c"));
    const auto cell = KvDbDataCell::createObject();
    switch (type) {
      case 1: cell->setInteger(4); break;
      case 2: cell->setReal(0.5); break;
      case 3: cell->setText(KvString(u"t")); break;
      case 4: cell->setPoint(KvGePoint3d(1, 2, 3)); break;
      case 5: cell->setObjectId(target); break;
      case 6: cell->setHardOwnerId(target); break;
      case 7: cell->setSoftOwnerId(target); break;
      case 8: cell->setHardPointerId(target); break;
      case 9: cell->setSoftPointerId(target); break;
      case 10: cell->setBool(true); break;
      default: cell->setVector(KvGeVector3d(0, 1, 0)); break;
    }
    row.pushBack(cell);
  }
  table->appendRow(row);
  const KvDbObjectId id = database->addObject(table.get());
  table->downgradeToRead();
  std::vector<int> codes;
  for (const auto& [code, value] : subclassGroups(dxfGroups(writeDxf(id, KvDb::kDwgAC1032)), "AcDbDataTable"))
    if (code != 92 && code != 2 && code != 20 && code != 30 && code != 21 && code != 31)
      codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<int>{100, 70, 90, 91, 1, 93, 40, 3, 10, 331, 360, 350, 340, 330,
                                     71, 11}));
  const KvDbObjectId fromDxf = database->addObject(KvDbDataTable::createInstance().get());
  ASSERT_EQ(readDxfInto(fromDxf, writeDxf(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032), eOk);
  const auto fromDwg =
      open(readDwg(KvDbDataTable::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032));
  for (int32_t type = 1; type <= 11; ++type) {
    SCOPED_TRACE(type);
    const bool reference = type >= 5 && type <= 9;
    EXPECT_EQ(open(fromDxf)->cellAt(0, type - 1)->cellType(), type);
    EXPECT_EQ(fromDwg->cellAt(0, type - 1)->cellType(), reference ? 5 : type);
    if (reference) EXPECT_EQ(fromDwg->cellAt(0, type - 1)->objectId(), target);
  }
  EXPECT_TRUE(fromDwg->cellAt(0, 3)->point().isEqualTo(KvGePoint3d(1, 2, 3)));
  EXPECT_TRUE(fromDwg->cellAt(0, 9)->boolValue());
  EXPECT_EQ(fromDwg->cellAt(0, 2)->text(), KvString(u"t"));
}

// Release 12 and older hold no data table in any file type, ASCII DXF only from AC1015 on.
TEST_F(DataTable, SavingWhereTheTableCannotGoErasesIt) {
  struct Case {
    int32_t fileType;
    KvDb::DwgVersion version;
    bool erased;
  };
  const Case cases[] = {
      {kFileTypeDwg, KvDb::kDwgAC1009, true},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1009, true},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1009, true},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1014, true},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1012, true},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1014, false},
      {kFileTypeDwg, KvDb::kDwgAC1014, false},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1015, false},
      {kFileTypeDwg, KvDb::kDwgAC1032, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "file type " << c.fileType << " version " << c.version);
    const KvDbObjectId id = addIntegerTable();
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(object.get())->downgradeForSave(object.get(), c.fileType, c.version);
    EXPECT_EQ(id.objectErased(), c.erased);
  }
}

}  // namespace

}  // namespace kvdbdatatabletest

// The table's property interface: each operation set through the table, read back through it,
// and, where it changes what a file holds, read back again after the table went through DWG and
// DXF records of the newer layout and of the older model with its own cell grid.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvCodePageTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectReactor.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvDbTableStyle.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvGeVector3d.h"
#include "KvRuntimeInterfaces.h"

namespace kvdbtablepropertiestest {

namespace {

constexpr int32_t kDwg = 0;
constexpr int32_t kDxf = 1;
constexpr double kPi = 3.141592653589793;

std::string text(const KvString& s) { return s.toAnsi(); }

std::string colorText(const KvCmColor& c) {
  return std::to_string(c.methodCode()) + ":" + std::to_string(c.indexValue());
}

std::string number(double d) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", d);
  return buffer;
}

KvCmColor indexed(int16_t index) {
  KvCmColor c;
  c.setIndexColor(index);
  return c;
}

template <typename F>
KvResult errorOf(F f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

class TablePropertiesTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }

  KvDbTablePtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbTable::cast(id.openOrThrow(mode).get());
  }

  // rows x columns with the drawing's table style, rows titled "_TITLE", "_HEADER", "_DATA"...,
  // row r (r + 1) high, column c (c + 2) wide, a text in every cell.
  KvDbObjectId addTable(int32_t rows, int32_t columns) {
    const KvDbTablePtr table = KvDbTable::createInstance();
    const KvDbObjectId id = database->addObject(table.get(), database->modelSpaceBlockId());
    // DXF names the block the table draws through; block generation gives it its entities.
    table->putBlockRecordId(addBlock(u"*T"));
    table->putTableStyleId(database->tableStyleIdLoaded());
    table->putSize(rows, columns);
    for (int32_t r = 0; r < rows; ++r) {
      table->putCellStyleName(r, -1, KvString(r == 0 ? u"_TITLE" : r == 1 ? u"_HEADER" : u"_DATA"));
      table->putRowHeight(r, 1.0 + r);
      for (int32_t c = 0; c < columns; ++c)
        table->putTextString(r, c,
                             KvString(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str()));
    }
    for (int32_t c = 0; c < columns; ++c)
      table->putColumnWidth(c, 2.0 + c);
    return id;
  }

  KvDbObjectId addBlock(const char16_t* name) {
    const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }

  KvDbObjectId addTextStyle(const char16_t* name) {
    const KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(
               database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }

  void upgrade(KvDbObjectId id, int32_t format, KvDb::DwgVersion version) {
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(object.get())->upgradeAfterLoad(object.get(), format, version);
  }

  // The table as a reader of the record makes it: read into a new table, then brought up to
  // date as after loading.
  KvDbObjectId throughFile(KvDbObjectId id, int32_t format, KvDb::DwgVersion version) {
    KvDbObjectId back;
    if (format == kDwg) {
      const KvArray<uint8_t> bytes = writeDwg(id, version);
      back = database->addObject(KvDbTable::createInstance().get(), database->modelSpaceBlockId());
      const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
      controller->attachDatabase(database.get(), nullptr);
      controller->setVersion(version, 0);
      KvStaticRxObject<KvDwgFileStream> in;
      in.setController(controller.get());
      in.setCurrentObject(back);
      in.attachArrayForRead(bytes);
      back.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    } else {
      const KvSmartPtr<KvDbObject> loaded = loadDxf(database.get(), writeDxf(id, version), version);
      if (!loaded) return {};
      back = loaded->id();
      if (back.isNull()) back = database->addObject(loaded.get(), database->modelSpaceBlockId());
    }
    upgrade(back, format, version);
    return back;
  }
};

struct Target {
  const char* name;
  int32_t format;
  KvDb::DwgVersion version;
};

// The newer layout with the content inline, the older one with the own grid, and DXF, which
// carries the own grid in every version.
const Target kTargets[] = {
    {"DWG 2018", kDwg, KvDb::kDwgAC1032}, {"DWG 2013", kDwg, KvDb::kDwgAC1027},
    {"DWG 2007", kDwg, KvDb::kDwgAC1021}, {"DWG 2000", kDwg, KvDb::kDwgAC1015},
    {"DXF 2018", kDxf, KvDb::kDwgAC1032}, {"DXF 2004", kDxf, KvDb::kDwgAC1018},
};

// --- what files hold ---------------------------------------------------------------------------

TEST_F(TablePropertiesTest, WhatTheTableSetsComesBackThroughEveryFile) {
  const KvDbObjectId narrow = addTextStyle(u"Narrow");
  using Set = std::function<void(KvDbTable&)>;
  using Get = std::function<std::string(const KvDbTable&)>;
  const struct {
    const char* name;
    Set set;
    Get get;
  } cases[] = {
      {"cell alignment", [](KvDbTable& t) { t.putAlignment(2, 1, 9); },
       [](const KvDbTable& t) {
         return std::to_string(t.fetchAlignment(2, 1)) + " " +
                std::to_string(t.fetchAlignment(2, 0));
       }},
      {"alignment of the data rows", [](KvDbTable& t) { t.putAlignmentOfRowKinds(7, 1); },
       [](const KvDbTable& t) {
         return std::to_string(t.fetchAlignmentOfRowKind(1)) + " " +
                std::to_string(t.fetchAlignment(3, 2)) + " " +
                std::to_string(t.fetchAlignmentOfRowKind(2));
       }},
      {"a second data row aligned on its own", [](KvDbTable& t) { t.putAlignment(3, -1, 8); },
       [](const KvDbTable& t) {
         return std::to_string(t.fetchAlignment(3, 0)) + " " +
                std::to_string(t.fetchAlignment(3, 2)) + " " +
                std::to_string(t.fetchAlignment(2, 1));
       }},
      {"a data row with a text height of its own and a cell of its own",
       [](KvDbTable& t) {
         t.putTextHeight(3, -1, 0.35);
         t.putTextHeight(3, 1, 0.5);
       },
       [](const KvDbTable& t) {
         return number(t.fetchTextHeight(3, 0)) + " " + number(t.fetchTextHeight(3, 1)) + " " +
                number(t.fetchTextHeight(2, 0));
       }},
      {"cell background", [](KvDbTable& t) { t.putBackgroundColor(2, 0, indexed(3)); },
       [](const KvDbTable& t) {
         return colorText(t.fetchBackgroundColor(2, 0)) + " " +
                std::to_string(t.isBackgroundNone(2, 0)) + " " +
                std::to_string(t.isBackgroundNone(3, 0));
       }},
      {"background of the title row",
       [](KvDbTable& t) { t.putBackgroundColorOfRowKinds(indexed(5), 2); },
       [](const KvDbTable& t) {
         return colorText(t.fetchBackgroundColorOfRowKind(2)) + " " +
                std::to_string(t.isBackgroundNoneOfRowKind(2)) + " " +
                colorText(t.fetchBackgroundColor(0, 1));
       }},
      {"cell content colour", [](KvDbTable& t) { t.putContentColor(3, 2, indexed(6)); },
       [](const KvDbTable& t) { return colorText(t.fetchContentColor(3, 2)); }},
      {"content colour of the header row",
       [](KvDbTable& t) { t.putContentColorOfRowKinds(indexed(2), 4); },
       [](const KvDbTable& t) {
         return colorText(t.fetchContentColorOfRowKind(4)) + " " +
                colorText(t.fetchContentColor(1, 0));
       }},
      {"cell text style", [&](KvDbTable& t) { t.putTextStyle(2, 2, narrow); },
       [&](const KvDbTable& t) {
         return std::to_string(t.fetchTextStyle(2, 2) == narrow) +
                std::to_string(t.fetchTextStyle(2, 1) == narrow);
       }},
      {"text style of the title and data rows",
       [&](KvDbTable& t) { t.putTextStyleOfRowKinds(narrow, 2 | 1); },
       [&](const KvDbTable& t) {
         return std::to_string(t.fetchTextStyleOfRowKind(2) == narrow) +
                std::to_string(t.fetchTextStyleOfRowKind(4) == narrow) +
                std::to_string(t.fetchTextStyle(3, 1) == narrow);
       }},
      {"cell text height", [](KvDbTable& t) { t.putTextHeight(3, 0, 0.4); },
       [](const KvDbTable& t) {
         return number(t.fetchTextHeight(3, 0)) + " " + number(t.fetchTextHeight(3, 1));
       }},
      {"text height of the header row", [](KvDbTable& t) { t.putTextHeightOfRowKinds(0.7, 4); },
       [](const KvDbTable& t) {
         return number(t.fetchTextHeightOfRowKind(4)) + " " + number(t.fetchTextHeight(1, 2)) +
                " " + number(t.fetchTextHeightOfRowKind(1));
       }},
      {"right edge lineweight of a cell", [](KvDbTable& t) { t.putGridLineweight(2, 1, 2, 50); },
       [](const KvDbTable& t) { return std::to_string(t.fetchGridLineweight(2, 1, 2)); }},
      {"bottom edge colour of the title row",
       [](KvDbTable& t) { t.putGridColorOfRowKinds(indexed(4), 4, 2); },
       [](const KvDbTable& t) { return colorText(t.fetchGridColorOfRowKind(4, 2)); }},
      {"top edge of a cell hidden", [](KvDbTable& t) { t.putGridVisibility(3, 1, 1, 1); },
       [](const KvDbTable& t) {
         return std::to_string(t.fetchGridVisibility(3, 1, 1)) +
                std::to_string(t.fetchGridVisibility(3, 1, 4));
       }},
      {"left edges of the data rows hidden",
       [](KvDbTable& t) { t.putGridVisibilityOfRowKinds(1, 8, 1); },
       [](const KvDbTable& t) {
         return std::to_string(t.fetchGridVisibilityOfRowKind(8, 1)) +
                std::to_string(t.fetchGridVisibilityOfRowKind(8, 4));
       }},
      {"margins",
       [](KvDbTable& t) {
         t.putHorizontalCellMargin(0.3);
         t.putVerticalCellMargin(0.2);
       },
       [](const KvDbTable& t) {
         return number(t.fetchHorizontalCellMargin()) + " " + number(t.fetchVerticalCellMargin());
       }},
      {"flow bottom to top", [](KvDbTable& t) { t.putFlowDirection(1); },
       [](const KvDbTable& t) {
         return std::to_string(t.fetchFlowDirection()) + " " + number(t.fetchPosition().y);
       }},
      {"a quarter turn of a cell's text", [](KvDbTable& t) { t.putTextRotation(2, 2, 1); },
       [](const KvDbTable& t) { return std::to_string(t.fetchTextRotation(2, 2)); }},
      {"a merge", [](KvDbTable& t) { t.mergeCells(2, 3, 0, 1); },
       [](const KvDbTable& t) {
         int32_t top = -1, bottom = -1, left = -1, right = -1;
         const bool merged = t.isMergedCell(3, 1, &top, &bottom, &left, &right);
         return std::to_string(merged) + " " + std::to_string(top) + std::to_string(bottom) +
                std::to_string(left) + std::to_string(right);
       }},
      {"a width and a height spread",
       [](KvDbTable& t) {
         t.putWidth(18.0);
         t.putHeight(5.0);
       },
       [](const KvDbTable& t) {
         return number(t.fetchColumnWidth(0)) + " " + number(t.fetchColumnWidth(2)) + " " +
                number(t.fetchRowHeight(3)) + " " + number(t.fetchHeight());
       }},
      {"rows and columns inserted",
       [](KvDbTable& t) {
         t.insertRows(2, 1.5, 2);
         t.insertColumns(3, 0.75, 1);
       },
       [](const KvDbTable& t) {
         return std::to_string(t.fetchRowCount()) + "x" + std::to_string(t.fetchColumnCount()) +
                " " + number(t.fetchRowHeight(3)) + " " + number(t.fetchColumnWidth(3)) + " " +
                text(t.fetchTextString(4, 0));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addTable(4, 3);
    std::string before;
    {
      const KvDbTablePtr table = open(id);
      before = c.get(*table);
    }
    c.set(*open(id, KvDb::openForWriting));
    const std::string expected = c.get(*open(id));
    EXPECT_NE(expected, before) << "the operation changed nothing that its getter shows";
    for (const Target& target : kTargets) {
      SCOPED_TRACE(target.name);
      try {
        const KvDbObjectId back = throughFile(id, target.format, target.version);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(c.get(*open(back)), expected);
      } catch (const KvError& e) {
        ADD_FAILURE() << "raised " << int(e.resultCode());
      }
    }
  }
}

// --- sizes -------------------------------------------------------------------------------------

// A text style named in the file that the drawing lacks: the data rows' style falls back to the
// drawing's first text style, a cell's to none.
TEST_F(TablePropertiesTest, AMissingTextStyleNameFallsBackToTheFirstStyleOrToNone) {
  const KvDbObjectId gone = addTextStyle(u"SoonGone");
  const KvDbObjectId cellGone = addTextStyle(u"NextGone");
  const KvDbObjectId id = addTable(4, 2);
  {
    const KvDbTablePtr table = open(id, KvDb::openForWriting);
    table->putTextStyleOfRowKinds(gone, 1);
    table->putTextStyle(3, 1, cellGone);
  }
  std::string dxf = writeDxf(id, KvDb::kDwgAC1018);
  // Every group 7 of the record names the style; renamed, the drawing knows it no more.
  size_t renamed = 0;
  for (const char* name : {"\nSoonGone", "\nNextGone"})
    for (size_t at = dxf.find(name); at != std::string::npos; at = dxf.find(name, at + 1)) {
      dxf.replace(at + 1, 8, "Vanished");
      ++renamed;
    }
  ASSERT_EQ(renamed, 2u);
  KvDbObjectId first;
  {
    const auto styles = KvDbSymbolTable::cast(database->textStyleTableId().openOrThrow().get());
    const auto it = styles->newIterator();
    ASSERT_FALSE(it->done());
    first = it->recordId();
  }
  ASSERT_NE(first, gone);
  ASSERT_NE(first, cellGone);
  const KvSmartPtr<KvDbObject> loaded = loadDxf(database.get(), dxf, KvDb::kDwgAC1018);
  const KvDbTablePtr back = KvDbTable::query(loaded.get());
  ASSERT_TRUE(back);
  const KvDbTableImpl* impl = back->tableImpl();
  KvTableVariant v;
  ASSERT_TRUE(impl->fetchTableOverride(KvTableProperty::kTextStyle + 2, v));
  EXPECT_EQ(v.asObjectId(), first);
  const KvTableEntityCell* cell = impl->cellAt(3, 1);
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(cell->fetchOverride(KvTableProperty::kCellTextStyle, v));
  EXPECT_TRUE(v.asObjectId().isNull());
}

TEST_F(TablePropertiesTest, WidthsAndHeightsScaleTogetherOrSpreadEvenly) {
  const KvDbObjectId id = addTable(2, 2);
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  t->putColumnWidth(0, 1.0);
  t->putColumnWidth(1, 3.0);
  t->putWidth(8.0);
  EXPECT_EQ(t->fetchColumnWidth(0), 2.0);
  EXPECT_EQ(t->fetchColumnWidth(1), 6.0);
  EXPECT_EQ(t->fetchWidth(), 8.0);
  // Columns without width (the content takes them as given) share the new width evenly.
  t->tableContent()->putColumnWidth(0, 0.0);
  t->tableContent()->putColumnWidth(1, 0.0);
  t->putWidth(5.0);
  EXPECT_EQ(t->fetchColumnWidth(0), 2.5);
  EXPECT_EQ(t->fetchColumnWidth(1), 2.5);
  t->tableImpl()->textHeightQuarter = 0.25;
  t->putHeight(9.0);
  EXPECT_EQ(t->fetchRowHeight(0), 3.0);
  EXPECT_EQ(t->fetchRowHeight(1), 6.0);
  EXPECT_EQ(t->tableImpl()->textHeightQuarter, 0.0);
  t->putAllColumnWidths(1.25);
  t->putAllRowHeights(0.5);
  EXPECT_EQ(t->fetchWidth(), 2.5);
  EXPECT_EQ(t->fetchHeight(), 1.0);
  EXPECT_EQ(t->fetchColumnWidth(5), 0.0);

  const struct {
    const char* name;
    std::function<void()> call;
    KvResult error;
  } refused[] = {
      {"width 0", [&] { t->putWidth(0.0); }, eInvalidInput},
      {"negative height", [&] { t->putHeight(-1.0); }, eInvalidInput},
      {"all widths 0", [&] { t->putAllColumnWidths(0.0); }, eInvalidInput},
      {"a missing column", [&] { t->putColumnWidth(2, 1.0); }, eInvalidIndex},
      {"a missing row", [&] { t->putRowHeight(-1, 1.0); }, eInvalidIndex},
      {"no rows", [&] { t->putRowCount(0); }, eInvalidInput},
      {"no columns", [&] { t->putColumnCount(0); }, eInvalidInput},
      {"columns of no width", [&] { t->insertColumns(0, 1e-11, 1); }, eInvalidInput},
      {"rows of no height", [&] { t->insertRows(0, 0.0, 2); }, eInvalidInput},
      {"a direction of no length", [&] { t->putDirection(KvGeVector3d(0, 0, 0)); }, eInvalidInput},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf(c.call), c.error);
  }
  EXPECT_EQ(t->fetchWidth(), 2.5);
  EXPECT_EQ(t->fetchRowCount(), 2);
  EXPECT_EQ(t->fetchDirection().x, 1.0);
}

TEST_F(TablePropertiesTest, ACountChangesOneSideOfTheGridOnly) {
  const KvDbObjectId id = addTable(3, 2);
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  t->putRowCount(5);
  EXPECT_EQ(t->fetchRowCount(), 5);
  EXPECT_EQ(t->fetchColumnCount(), 2);
  t->putColumnCount(4);
  EXPECT_EQ(t->fetchRowCount(), 5);
  EXPECT_EQ(t->fetchColumnCount(), 4);
  EXPECT_EQ(text(t->fetchTextString(2, 1)), "r2c1");
  t->deleteRows(0, 2);
  t->deleteColumns(1, 2);
  EXPECT_EQ(t->fetchRowCount(), 3);
  EXPECT_EQ(t->fetchColumnCount(), 2);
  EXPECT_EQ(text(t->fetchTextString(0, 0)), "r2c0");
}

// --- row kinds ---------------------------------------------------------------------------------

TEST_F(TablePropertiesTest, ARowKindMaskReachesTheLabelRowsAndEveryDataStyledRow) {
  const KvDbObjectId id = addTable(5, 2);
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  // A row of the data region styled otherwise is the user's: the data rows do not include it.
  t->putCellStyleName(3, -1, KvString(u"_HEADER"));
  t->putTextHeightOfRowKinds(0.5, 7);
  std::vector<std::string> heights;
  for (int32_t r = 0; r < 5; ++r)
    heights.push_back(number(t->fetchTextHeight(r, -1)));
  const std::string untouched = number(t->fetchTextHeight(3, -1));
  EXPECT_EQ(heights, (std::vector<std::string>{"0.5", "0.5", "0.5", untouched, "0.5"}));
  EXPECT_NE(untouched, "0.5");
  const struct {
    int32_t row;
    int32_t kind;
  } kinds[] = {{0, 2}, {1, 4}, {2, 1}, {3, 4}, {4, 1}};
  for (const auto& k : kinds)
    EXPECT_EQ(t->rowKind(k.row), k.kind) << k.row;
  t->putCellStyleName(4, -1, KvString(u"_title"));
  EXPECT_EQ(t->rowKind(4), 0);
}

TEST_F(TablePropertiesTest, AKindWithoutARowAnswersWithWhatATableWithoutItShows) {
  const KvDbObjectId id = addTable(3, 2);
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  t->suppressTitleRow(true);
  t->suppressHeaderRow(true);
  ASSERT_EQ(t->rowIndexOfKind(2), -1);
  ASSERT_EQ(t->rowIndexOfKind(4), -1);
  EXPECT_EQ(t->fetchAlignmentOfRowKind(2), 1);
  EXPECT_TRUE(t->isBackgroundNoneOfRowKind(4));
  EXPECT_EQ(t->fetchTextHeightOfRowKind(2), 0.0);
  EXPECT_TRUE(t->fetchTextStyleOfRowKind(4).isNull());
  EXPECT_EQ(colorText(t->fetchContentColorOfRowKind(2)), colorText(KvCmColor()));
  // The setters find no row to change.
  t->putTextHeightOfRowKinds(0.9, 2 | 4);
  for (int32_t r = 0; r < 3; ++r)
    EXPECT_NE(t->fetchTextHeight(r, -1), 0.9) << r;
  // Grid values of a missing kind come from the table style.
  const KvSmartPtr<KvDbTableStyle> style =
      KvDbTableStyle::cast(t->fetchTableStyleId().openOrThrow(KvDb::openForWriting).get());
  style->putGridLineweight(35, 4, 2);
  style->putGridVisibility(1, 32, 4);
  EXPECT_EQ(t->fetchGridLineweightOfRowKind(4, 2), 35);
  EXPECT_EQ(t->fetchGridVisibilityOfRowKind(32, 4), 1);
  EXPECT_EQ(t->fetchGridVisibilityOfRowKind(1, 4), 0);
}

TEST_F(TablePropertiesTest, BackgroundNoneTurnsTheColourOffAndBackToAnIndex) {
  const KvDbObjectId id = addTable(4, 2);
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  t->putBackgroundColor(2, 0, indexed(3));
  t->putBackgroundNone(2, 0, true);
  EXPECT_TRUE(t->isBackgroundNone(2, 0));
  t->putBackgroundNone(2, 0, false);
  EXPECT_FALSE(t->isBackgroundNone(2, 0));
  // A colour that was none comes back by block.
  EXPECT_EQ(t->fetchBackgroundColor(2, 0).methodCode(), KvCmEntityColor::kByBlock);
  t->putBackgroundNoneOfRowKinds(true, 2 | 1);
  EXPECT_TRUE(t->isBackgroundNoneOfRowKind(2));
  EXPECT_TRUE(t->isBackgroundNone(3, -1));
  t->putBackgroundNoneOfRowKinds(false, 2 | 1);
  EXPECT_FALSE(t->isBackgroundNoneOfRowKind(2));
  EXPECT_FALSE(t->isBackgroundNoneOfRowKind(1));
  EXPECT_FALSE(t->isBackgroundNone(3, -1));
}

// --- cells -------------------------------------------------------------------------------------

TEST_F(TablePropertiesTest, RotationsReadAsQuarterTurns) {
  const KvDbObjectId id = addTable(3, 2);
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  const struct {
    double rotation;
    int32_t code;
  } reads[] = {{0.0, 0},         {kPi / 2, 1}, {kPi, 2},       {-kPi, 2},
               {3 * kPi / 2, 3}, {0.3, 0},     {kPi + 1e-9, 0}};
  for (const auto& r : reads) {
    t->tableContent()->putRotation(2, 1, r.rotation);
    EXPECT_EQ(t->fetchTextRotation(2, 1), r.code) << r.rotation;
  }
  const struct {
    int32_t code;
    double rotation;
  } writes[] = {{1, kPi / 2}, {2, kPi}, {3, 3 * kPi / 2}, {0, 0.0}, {7, 0.0}};
  for (const auto& w : writes) {
    t->putTextRotation(2, 1, w.code);
    EXPECT_NEAR(t->fetchBlockRotation(2, 1), w.rotation, 1e-12) << w.code;
  }
}

TEST_F(TablePropertiesTest, CellKindsAndContents) {
  const KvDbObjectId id = addTable(3, 3);
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  const KvSmartPtr<KvDbTableContent> content = t->tableContent();
  t->clearCellContents(2, 0);
  EXPECT_EQ(content->numContents(2, 0), 0);
  EXPECT_EQ(t->fetchCellKind(2, 0), 1);
  EXPECT_EQ(text(t->fetchTextString(2, 0)), "");
  t->putCellKind(2, 0, 2);
  EXPECT_EQ(content->numContents(2, 0), 1);
  EXPECT_EQ(t->fetchCellKind(2, 0), 2);
  EXPECT_TRUE(t->fetchBlockTableRecordId(2, 0).isNull());
  // A cell with contents keeps them.
  t->putCellKind(2, 1, 2);
  EXPECT_EQ(t->fetchCellKind(2, 1), 1);
  EXPECT_EQ(text(t->fetchTextString(2, 1)), "r2c1");
  t->clearCellContents(2, 2);
  t->putCellKind(2, 2, 1);
  EXPECT_EQ(content->numContents(2, 2), 1);
  EXPECT_EQ(t->fetchCellKind(2, 2), 1);
  content->insertContent(1, 1, -1);
  EXPECT_EQ(t->fetchCellKind(1, 1), 3);

  // A field goes only into a cell that has a content.
  t->clearCellContents(1, 2);
  EXPECT_EQ(errorOf([&] { t->putFieldId(1, 2, database->tableStyleIdLoaded()); }), eInvalidInput);
  t->putFieldId(1, 0, database->tableStyleIdLoaded());
  EXPECT_EQ(t->fetchFieldId(1, 0), database->tableStyleIdLoaded());
  EXPECT_TRUE(t->fetchFieldId(2, 0).isNull());

  // A text with escapes of a code page is stored with its characters.
  t->putTextString(0, 0, KvString(u"caf\\U+00E9"));
  EXPECT_EQ(t->fetchTextString(0, 0), KvString(u"caf\u00e9"));
  t->clearCellContents(0, 1);
  t->putTextString(0, 1, KvString(u"new"));
  EXPECT_EQ(text(t->fetchTextString(0, 1)), "new");

  content->putCellState(0, 2, 0x1);
  EXPECT_EQ(errorOf([&] { t->clearCellContents(0, 2); }), eIsWriteProtected);
  EXPECT_EQ(text(t->fetchTextString(0, 2)), "r0c2");
  EXPECT_EQ(errorOf([&] { t->clearCellContents(3, 0); }), eInvalidInput);
}

TEST_F(TablePropertiesTest, ABlockCellTakesItsBlockScaleRotationAndAttributes) {
  const KvDbObjectId id = addTable(3, 2);
  const KvDbObjectId block = addBlock(u"Mark");
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  t->clearCellContents(2, 1);
  t->putBlockTableRecordId(2, 1, block, true);
  EXPECT_EQ(t->fetchBlockTableRecordId(2, 1), block);
  EXPECT_EQ(t->fetchCellKind(2, 1), 2);
  EXPECT_TRUE(t->isAutoScale(2, 1));
  EXPECT_TRUE(t->fetchFieldId(2, 1).isNull());
  t->putAutoScale(2, 1, false);
  EXPECT_FALSE(t->isAutoScale(2, 1));
  t->putBlockScale(2, 1, 2.5);
  t->putBlockRotation(2, 1, 0.75);
  EXPECT_EQ(t->fetchBlockScale(2, 1), 2.5);
  EXPECT_EQ(t->fetchBlockRotation(2, 1), 0.75);
  EXPECT_TRUE(t->fetchBlockTableRecordId(2, 0).isNull());
  // A text cell turned into a block cell.
  t->putBlockTableRecordId(2, 0, block, false);
  EXPECT_EQ(t->fetchBlockTableRecordId(2, 0), block);
  EXPECT_EQ(text(t->fetchTextString(2, 0)), "");
}

// --- flow ----------------------------------------------------------------------------------------

TEST_F(TablePropertiesTest, TurningTheFlowMovesThePositionAcrossTheTableInItsPlane) {
  const struct {
    const char* name;
    KvGeVector3d normal;
    KvGeVector3d direction;
    KvGeVector3d moved;
  } cases[] = {
      {"in the XY plane", {0, 0, 1}, {1, 0, 0}, {0, -10, 0}},
      {"turned a quarter", {0, 0, 1}, {0, 1, 0}, {10, 0, 0}},
      // The rows run along the plane's -Y, which is world -Z for a normal along X.
      {"in the YZ plane", {1, 0, 0}, {0, 1, 0}, {0, 0, -10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addTable(4, 2);
    const KvDbTablePtr t = open(id, KvDb::openForWriting);
    ASSERT_EQ(t->fetchHeight(), 10.0);
    t->putNormal(c.normal);
    t->putDirection(c.direction);
    t->putPosition(KvGePoint3d(1, 2, 3));
    t->putFlowDirection(1);
    const KvGeVector3d moved = t->fetchPosition() - KvGePoint3d(1, 2, 3);
    EXPECT_NEAR(moved.x, c.moved.x, 1e-9);
    EXPECT_NEAR(moved.y, c.moved.y, 1e-9);
    EXPECT_NEAR(moved.z, c.moved.z, 1e-9);
    EXPECT_EQ(t->fetchFlowDirection(), 1);
    // The same again moves nothing; turning back returns.
    t->putFlowDirection(1);
    t->putFlowDirection(0);
    EXPECT_NEAR(t->fetchPosition().distanceTo(KvGePoint3d(1, 2, 3)), 0.0, 1e-9);
  }
}

// --- merges and the sub-selection ---------------------------------------------------------------

TEST_F(TablePropertiesTest, MergesGrowFromTheirCornersOnly) {
  const KvDbObjectId id = addTable(5, 4);
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  const auto merges = [&] {
    std::string out;
    for (const KvCellRange& m : t->tableImpl()->contentData()->mergedRanges)
      out += std::to_string(m.topRow) + std::to_string(m.bottomRow) + std::to_string(m.leftColumn) +
             std::to_string(m.rightColumn) + " ";
    return out;
  };
  t->mergeCells(1, 2, 1, 2);
  EXPECT_EQ(merges(), "1212 ");
  // The same range again, and a range inside it, change nothing.
  t->mergeCells(1, 2, 1, 2);
  t->mergeCells(1, 2, 1, 1);
  EXPECT_EQ(merges(), "1212 ");
  // Only the top-left corner lies in a merge that starts elsewhere.
  EXPECT_EQ(errorOf([&] { t->mergeCells(2, 3, 2, 3); }), eInvalidInput);
  // Only the bottom-right corner lies in a merge that ends elsewhere.
  EXPECT_EQ(errorOf([&] { t->mergeCells(0, 1, 0, 1); }), eInvalidInput);
  EXPECT_EQ(errorOf([&] { t->mergeCells(0, 5, 0, 0); }), eInvalidInput);
  EXPECT_EQ(merges(), "1212 ");
  // Grown from its top-left corner.
  t->mergeCells(1, 3, 1, 3);
  EXPECT_EQ(merges(), "1313 ");
  t->mergeCells(4, 4, 0, 1);
  int32_t top = -1, bottom = -1, left = -1, right = -1;
  EXPECT_TRUE(t->isMergedCell(3, 2, &top, &bottom, &left, &right));
  EXPECT_EQ(
      std::to_string(top) + std::to_string(bottom) + std::to_string(left) + std::to_string(right),
      "1313");
  EXPECT_FALSE(t->isMergedCell(0, 0));
  // Unmerging a range with its corners given in any order takes every merge it touches.
  t->unmergeCells(4, 3, 1, 0);
  EXPECT_EQ(merges(), "");
  EXPECT_EQ(errorOf([&] { t->unmergeCells(0, 5, 0, 0); }), eInvalidInput);
}

TEST_F(TablePropertiesTest, ASubSelectionWidensToTheMergesItsCellsLieIn) {
  const KvDbObjectId id = addTable(5, 4);
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  t->mergeCells(2, 3, 2, 3);
  t->mergeCells(0, 0, 0, 3);
  const auto selection = [&](int32_t* tag = nullptr) {
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    const KvResult result = t->fetchSubSelection(top, bottom, left, right, tag);
    return std::to_string(int(result)) + ":" + std::to_string(top) + "," + std::to_string(bottom) +
           "," + std::to_string(left) + "," + std::to_string(right);
  };
  const std::string none = std::to_string(int(eSubSelectionSetEmpty)) + ":-1,-1,-1,-1";
  EXPECT_EQ(selection(), none);
  EXPECT_FALSE(t->hasSubSelection());

  const struct {
    const char* name;
    int32_t range[4];
    KvResult result;
    std::string selected;
  } cases[] = {
      {"one cell of a merge", {3, 3, 2, 2}, eOk, "0:2,3,2,3"},
      {"corners given the other way round", {3, 1, 2, 1}, eOk, "0:1,3,1,3"},
      // The title merge is reached only through the widening: it does not widen further.
      {"next to a merge", {1, 1, 1, 1}, eOk, "0:1,1,1,1"},
      {"a negative index", {-1, 1, 0, 0}, eInvalidInput, "?"},
      {"a row past the grid", {1, 5, 0, 0}, eInvalidInput, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string previous = selection();
    EXPECT_EQ(t->putSubSelection(c.range[0], c.range[1], c.range[2], c.range[3], 17), c.result);
    // A negative index is refused before anything changes.
    EXPECT_EQ(selection(), c.selected == "?" ? previous : c.selected);
    if (c.result == eOk) {
      int32_t tag = 0;
      selection(&tag);
      EXPECT_EQ(tag, 17);
      EXPECT_TRUE(t->hasSubSelection());
    }
  }
  KvCellRange range;
  range.topRow = 4;
  range.bottomRow = 4;
  range.leftColumn = 0;
  range.rightColumn = 1;
  EXPECT_EQ(t->putSubSelectionRange(range, 5), eOk);
  int32_t tag = 0;
  EXPECT_EQ(selection(&tag), "0:4,4,0,1");
  EXPECT_EQ(tag, 5);
  t->clearSubSelection();
  EXPECT_EQ(selection(), none);
  EXPECT_EQ(t->tableImpl()->subSelectionExtra, 0);
}

// --- style ---------------------------------------------------------------------------------------

TEST_F(TablePropertiesTest, ANewStyleTakesTheTableAsItsReactorFromTheOldOne) {
  const KvDbObjectId id = addTable(2, 2);
  const KvDbObjectId first = database->tableStyleIdLoaded();
  const KvSmartPtr<KvDbTableStyle> made = KvDbTableStyle::createInstance();
  const KvDbObjectId second = database->addObject(made.get());
  EXPECT_TRUE(first.openOrThrow()->hasPersistentReactor(id));
  open(id, KvDb::openForWriting)->putTableStyleId(second);
  EXPECT_FALSE(first.openOrThrow()->hasPersistentReactor(id));
  EXPECT_TRUE(second.openOrThrow()->hasPersistentReactor(id));
  EXPECT_EQ(open(id)->fetchTableStyleId(), second);
  EXPECT_EQ(errorOf([&] { open(id, KvDb::openForWriting)->putTableStyleId(KvDbObjectId()); }),
            eInvalidInput);
  EXPECT_EQ(open(id)->fetchTableStyleId(), second);
}

// --- closing -------------------------------------------------------------------------------------

TEST_F(TablePropertiesTest, ANewTableGetsRowStylesAndASpanningTitleAtItsFirstClose) {
  const struct {
    const char* name;
    bool secondTitleCellFilled;
    const char* merges;
  } cases[] = {
      {"a title in its first cell alone", false, "0002 "},
      {"a title row with a second text", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbObjectId id;
    {
      const KvDbTablePtr table = KvDbTable::createInstance();
      id = database->addObject(table.get(), database->modelSpaceBlockId());
      table->putSize(4, 3);
      table->putTextString(0, 0, KvString(u"Title"));
      if (c.secondTitleCellFilled) table->putTextString(0, 1, KvString(u"more"));
      table->putTextString(2, 1, KvString(u"data"));
    }
    const KvDbTablePtr t = open(id);
    EXPECT_EQ(t->fetchTableStyleId(), database->tableStyleIdLoaded());
    std::vector<std::string> names;
    for (int32_t r = 0; r < 4; ++r)
      names.push_back(text(t->fetchCellStyleName(r, -1)));
    EXPECT_EQ(names, (std::vector<std::string>{"_TITLE", "_HEADER", "_DATA", "_DATA"}));
    std::string merges;
    for (const KvCellRange& m : t->tableImpl()->contentData()->mergedRanges)
      merges += std::to_string(m.topRow) + std::to_string(m.bottomRow) +
                std::to_string(m.leftColumn) + std::to_string(m.rightColumn) + " ";
    EXPECT_EQ(merges, c.merges);
    EXPECT_TRUE(database->tableStyleIdLoaded().openOrThrow()->hasPersistentReactor(id));
  }
  // Rows that have styles keep them, later closes restyle nothing.
  const KvDbObjectId id = addTable(3, 2);
  open(id, KvDb::openForWriting)->putCellStyleName(0, -1, KvString(u"_DATA"));
  EXPECT_EQ(text(open(id)->fetchCellStyleName(0, -1)), "_DATA");
  EXPECT_TRUE(open(id)->tableImpl()->contentData()->mergedRanges.isEmpty());
}

TEST_F(TablePropertiesTest, ErasingATableTakesItFromItsStylesReactorsAndUnerasingBack) {
  const KvDbObjectId id = addTable(2, 2);
  const KvDbObjectId style = database->tableStyleIdLoaded();
  ASSERT_TRUE(style.openOrThrow()->hasPersistentReactor(id));
  // Inside a transaction the erased table stays, to be unerased.
  database->startTransaction();
  EXPECT_EQ(errorOf([&] { open(id, KvDb::openForWriting)->setErased(true); }), eOk);
  // The transaction closes what it opened at its end.
  database->endTransaction();
  EXPECT_FALSE(style.openOrThrow()->hasPersistentReactor(id));
  // The style asks for table updates again after the table left.
  EXPECT_TRUE(KvDbTableStyle::tableUpdateFlag(style.openOrThrow().get()));
  EXPECT_EQ(errorOf([&] { id.openOrThrow(KvDb::openForWriting, true)->setErased(false); }), eOk);
  EXPECT_TRUE(style.openOrThrow()->hasPersistentReactor(id));
}

// A table joining or leaving its style's reactors changes the style, and that change is no change
// of the style's contents: the other tables of the style hear nothing of it (each would rebuild
// its block), while a change of the style itself still reaches them.
TEST_F(TablePropertiesTest, ATableJoiningOrLeavingItsStyleSendsTheOtherTablesNoUpdate) {
  class ChangeCounter : public KvStaticRxObject<KvDbObjectReactor> {
   public:
    void onChanged(const KvDbObject*) override { ++changes; }
    int changes = 0;
  };
  const KvDbObjectId first = addTable(2, 2);
  const KvDbObjectId style = database->tableStyleIdLoaded();
  ChangeCounter counter;
  open(first)->addTransientReactor(&counter);
  const KvDbObjectId second = addTable(3, 2);
  ASSERT_TRUE(style.openOrThrow()->hasPersistentReactor(second));
  EXPECT_EQ(counter.changes, 0) << "joining";
  open(second, KvDb::openForWriting)->setErased(true);
  ASSERT_FALSE(style.openOrThrow()->hasPersistentReactor(second));
  EXPECT_EQ(counter.changes, 0) << "leaving";
  EXPECT_TRUE(KvDbTableStyle::tableUpdateFlag(style.openOrThrow().get()));
  style.openOrThrow(KvDb::openForWriting)->requireOpenForWrite();
  EXPECT_EQ(counter.changes, 1) << "a change of the style";
  open(first)->removeTransientReactor(&counter);
}

// --- helpers of breaking and drawing
// ---------------------------------------------------------------

TEST_F(TablePropertiesTest, LabelRowsAreTitleAndHeaderRowsWhoseMergesStayAmongThem) {
  const struct {
    const char* name;
    int32_t options;
    bool headerMergedIntoData;
    int32_t top;
    int32_t bottom;
  } cases[] = {
      {"top labels repeated", 0x2, false, 2, 0},
      {"bottom labels repeated, none at the bottom", 0x4, false, 0, 0},
      {"both", 0x6, false, 2, 0},
      {"a header merged into a data row", 0x2, true, 1, 0},
      {"no repetition", 0x1, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addTable(5, 3);
    const KvDbTablePtr t = open(id, KvDb::openForWriting);
    if (c.headerMergedIntoData) t->mergeCells(1, 2, 1, 1);
    KvDbTableImpl& impl = *t->tableImpl();
    impl.breakData.breakOptions = c.options;
    int32_t top = -1, bottom = -1;
    impl.countLabelRows(t.get(), top, bottom);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(bottom, c.bottom);
    double topHeight = -1.0, bottomHeight = -1.0;
    impl.labelRowHeights(t.get(), topHeight, bottomHeight);
    // Rows are 1, 2, 3... high.
    EXPECT_EQ(topHeight, c.top == 2 ? 3.0 : c.top == 1 ? 1.0 : 0.0);
    EXPECT_EQ(bottomHeight, 0.0);
  }
  // A header row at the bottom counts with 0x4.
  const KvDbObjectId id = addTable(4, 2);
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  t->putCellStyleName(3, -1, KvString(u"_HEADER"));
  t->tableImpl()->breakData.breakOptions = 0x4;
  int32_t top = -1, bottom = -1;
  t->tableImpl()->countLabelRows(t.get(), top, bottom);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(bottom, 1);
  EXPECT_EQ(t->tableImpl()->sumRowHeights(1, 2), 5.0);
  EXPECT_EQ(t->tableImpl()->sumColumnWidths(0, 5), 5.0);
}

TEST_F(TablePropertiesTest, AMergeBlockEndsWhereNoMergeReachesFurther) {
  const KvDbObjectId id = addTable(8, 3);
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  t->mergeCells(2, 3, 0, 0);
  t->mergeCells(3, 5, 2, 2);
  t->mergeCells(6, 6, 0, 1);
  const KvDbTableImpl& impl = *t->tableImpl();
  const struct {
    int32_t row;
    int32_t last;
  } cases[] = {{0, 0}, {2, 5}, {3, 5}, {6, 6}, {7, 7}};
  for (const auto& c : cases)
    EXPECT_EQ(impl.lastRowOfMergeBlock(c.row), c.last) << c.row;
}

TEST_F(TablePropertiesTest, TheBlockFrameTurnsBlockXOntoTheDirectionForEitherFlow) {
  const struct {
    const char* name;
    KvGeVector3d normal;
    KvGeVector3d direction;
  } cases[] = {
      {"along X", {0, 0, 1}, {1, 0, 0}},
      {"along Y", {0, 0, 1}, {0, 1, 0}},
      {"along -X", {0, 0, 1}, {-1, 0, 0}},
      {"in the YZ plane", {1, 0, 0}, {0, 0, 1}},
  };
  for (const auto& c : cases)
    for (int32_t flow : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + " flow " + std::to_string(flow));
      const KvDbObjectId id = addTable(2, 2);
      const KvDbTablePtr t = open(id, KvDb::openForWriting);
      t->putNormal(c.normal);
      t->putDirection(c.direction);
      t->putPosition(KvGePoint3d(3, 4, 5));
      const KvGeMatrix3d m = t->tableImpl()->blockTransform(t.get(), flow);
      const KvGePoint3d origin = m * KvGePoint3d::kOrigin;
      const KvGePoint3d x = m * KvGePoint3d(1, 0, 0);
      const KvGePoint3d y = m * KvGePoint3d(0, 1, 0);
      EXPECT_NEAR(origin.distanceTo(KvGePoint3d(3, 4, 5)), 0.0, 1e-12);
      const KvGeVector3d alongX = x - origin;
      EXPECT_NEAR((alongX - c.direction).length(), 0.0, 1e-12);
      // Block Y stays in the table's plane, at a right angle to the direction.
      const KvGeVector3d alongY = y - origin;
      EXPECT_NEAR(alongY.dotProduct(c.normal), 0.0, 1e-12);
      EXPECT_NEAR(alongY.dotProduct(c.direction), 0.0, 1e-12);
    }
}

TEST_F(TablePropertiesTest, CellOverridesAreListedAndClearedByLevel) {
  const KvDbObjectId id = addTable(4, 3);
  const KvDbTablePtr t = open(id, KvDb::openForWriting);
  KvArray<int32_t> ids;
  EXPECT_FALSE(t->listCellOverrides(2, 1, ids));
  t->putAlignment(2, 1, 9);
  t->putContentColor(2, 1, indexed(3));
  t->putTextHeight(2, 1, 0.45);
  t->putBackgroundColor(2, 1, indexed(4));
  t->putGridLineweight(2, 1, 2, 50);
  t->putGridColor(2, 1, 1, indexed(1));
  t->putGridVisibility(2, 1, 8, 1);
  EXPECT_TRUE(t->listCellOverrides(2, 1, ids));
  std::vector<int32_t> listed(ids.begin(), ids.end());
  EXPECT_EQ(listed, (std::vector<int32_t>{130, 132, 133, 135, 136, 141, 147}));

  t->putTextHeightOfRowKinds(0.6, 1);
  t->putHorizontalCellMargin(0.3);
  t->clearOverrides(0);
  EXPECT_NE(t->fetchTextHeight(3, -1), 0.6);
  EXPECT_NE(t->fetchHorizontalCellMargin(), 0.3);
  EXPECT_TRUE(t->tableImpl()->tableOverrides.length() == 0);
  // Cells keep theirs.
  EXPECT_EQ(t->fetchAlignment(2, 1), 9);
  t->clearOverrides(2);
  ids.clear();
  EXPECT_FALSE(t->listCellOverrides(2, 1, ids));
  EXPECT_NE(t->fetchAlignment(2, 1), 9);
}

TEST_F(TablePropertiesTest, AHighlightIsKeptUntilTheTableIsErased) {
  const KvDbObjectId id = addTable(2, 2);
  database->startTransaction();
  {
    const KvDbTablePtr t = open(id, KvDb::openForWriting);
    t->highlightDefault(nullptr, true);
    EXPECT_TRUE(t->tableImpl()->stateFlags & 0x08);
    t->highlightDefault(nullptr, false);
    EXPECT_FALSE(t->tableImpl()->stateFlags & 0x08);
    t->highlightDefault(nullptr, true);
    EXPECT_EQ(t->setErased(true), eOk);
    EXPECT_FALSE(t->tableImpl()->stateFlags & 0x08);
  }
  database->endTransaction();
}

// A graphics-cache node that takes redraw requests, noting the entity of each.
class TableRedrawNode : public KvGsCache, public KvDbGsRedrawTarget {
 public:
  void graphicsModified(const KvDbEntity* entity) override { asked.push_back(entity); }
  std::vector<const KvDbEntity*> asked;
};

TEST_F(TablePropertiesTest, AHighlightChangeOrAClearedSelectionRedrawsATableOpenForRead) {
  const struct {
    const char* name;
    bool highlighted;
    std::function<void(KvDbTable&)> act;
    size_t redraws;
  } kCases[] = {
      {"highlight", false, [](KvDbTable& t) { t.highlightDefault(nullptr, true); }, 1},
      {"highlight again", true, [](KvDbTable& t) { t.highlightDefault(nullptr, true); }, 0},
      {"unhighlight", true, [](KvDbTable& t) { t.highlightDefault(nullptr, false); }, 1},
      {"unhighlight again", false, [](KvDbTable& t) { t.highlightDefault(nullptr, false); }, 0},
      {"clear the sub-selection", false, [](KvDbTable& t) { t.clearSubSelection(); }, 1},
      {"a new sub-selection", false,
       [](KvDbTable& t) { EXPECT_EQ(t.putSubSelection(0, 1, 0, 0, 3), eOk); }, 1},
  };
  const KvDbObjectId id = addTable(2, 2);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbTablePtr t = open(id);
    KvDbTableImpl* impl = t->tableImpl();
    impl->stateFlags =
        c.highlighted ? uint8_t(impl->stateFlags | 0x08) : uint8_t(impl->stateFlags & ~0x08);
    KvStaticRxObject<TableRedrawNode> node;
    t->attachGsNode(&node);
    c.act(*t);
    t->attachGsNode(nullptr);
    ASSERT_EQ(node.asked.size(), c.redraws);
    if (c.redraws) EXPECT_EQ(node.asked[0], t.get());
    EXPECT_EQ(t->isChanged(), c.redraws != 0);
    // The table's data did not change: nothing marks it modified.
    EXPECT_FALSE(KvDbObjectImpl::of(t.get())->hasState(KvDbObjectState::kModified));
  }
}

// A table whose reserved setters note the row kinds they are given.
class ReservedNotingTable : public KvDbTable {
 public:
  void putReservedRowKindData(int32_t first, int32_t second, int32_t rowKinds) override {
    KvDbTable::putReservedRowKindData(first, second, rowKinds);
    kinds.push_back(rowKinds);
  }
  void putReservedRowKindText(const KvString& text, int32_t rowKinds) override {
    KvDbTable::putReservedRowKindText(text, rowKinds);
    kinds.push_back(rowKinds);
  }
  std::vector<int32_t> kinds;
};

TEST_F(TablePropertiesTest, TheReservedOperationsCheckTheOpenStateAndDoNothingElse) {
  const KvDbObjectId id = addTable(2, 2);
  const struct {
    const char* name;
    std::function<void(KvDbTable&)> act;
    KvResult whenRead;
  } kCases[] = {
      {"data getter",
       [](KvDbTable& t) {
         int32_t first = 11, second = 12;
         t.fetchReservedCellData(0, 0, first, second);
         EXPECT_EQ(first * 100 + second, 1112);
       },
       eOk},
      {"data setter of row kinds", [](KvDbTable& t) { t.putReservedRowKindData(1, 2, 4); },
       eNotOpenForWrite},
      {"data setter", [](KvDbTable& t) { t.putReservedData(1, 2); }, eNotOpenForWrite},
      {"text getter", [](KvDbTable& t) { EXPECT_TRUE(t.fetchReservedCellText(1, 1).isEmpty()); },
       eOk},
      {"text setter of row kinds",
       [](KvDbTable& t) { t.putReservedRowKindText(KvString(u"x"), 2); }, eNotOpenForWrite},
      {"text setter", [](KvDbTable& t) { t.putReservedText(KvString(u"x")); }, eNotOpenForWrite},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { c.act(*open(id)); }), c.whenRead);
    const std::string before = writeDxf(id, KvDb::kDwgAC1032);
    EXPECT_EQ(errorOf([&] { c.act(*open(id, KvDb::openForWriting)); }), eOk);
    EXPECT_EQ(writeDxf(id, KvDb::kDwgAC1032), before);
  }
  // The forms without a mask address all three row kinds.
  const KvSmartPtr<ReservedNotingTable> noting(new ReservedNotingTable(), kvAdopt);
  noting->putReservedData(1, 2);
  noting->putReservedText(KvString(u"x"));
  noting->putReservedRowKindData(1, 2, 4);
  EXPECT_EQ(noting->kinds, (std::vector<int32_t>{7, 7, 4}));
}

// --- texts of older files
// -------------------------------------------------------------------------

TEST_F(TablePropertiesTest, OlderFilesCarryCellTextsInTheCodePagesOfTheirFonts) {
  database->databaseImpl()->header_.vars.DWGCODEPAGE = kvCodePageAnsi1252;
  const KvDbObjectId id = addTable(3, 2);
  const KvString given(u"a{\\fMS Gothic|c128;\u65E5\u672C\u8A9E}");
  open(id, KvDb::openForWriting)->putTextString(2, 1, given);
  // Shift-JIS, the code page of the font's character set.
  const std::string sjis = "\x93\xFA\x96\x7B\x8C\xEA";
  const struct {
    const char* name;
    int32_t format;
    KvDb::DwgVersion version;
    bool narrow;
  } cases[] = {
      {"DXF 2004", kDxf, KvDb::kDwgAC1018, true},
      {"DXF 2000", kDxf, KvDb::kDwgAC1015, true},
      {"DXF 2007", kDxf, KvDb::kDwgAC1021, false},
      {"DWG 2004", kDwg, KvDb::kDwgAC1018, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.format == kDxf) {
      const std::string written = writeDxf(id, c.version);
      EXPECT_EQ(written.find(sjis) != std::string::npos, c.narrow);
    }
    const KvDbObjectId back = throughFile(id, c.format, c.version);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(open(back)->fetchTextString(2, 1), given);
  }
}

TEST_F(TablePropertiesTest, ADeepCopyNotesWhetherTheTablesBlockWasCopiedWithIt) {
  const KvDbObjectId id = addTable(2, 2);
  const KvDbObjectId block = open(id)->blockRecordId();
  const KvDbObjectId other = addBlock(u"*T");
  for (bool blockCopied : {true, false}) {
    SCOPED_TRACE(blockCopied);
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), database.get(),
                                            KvDbCloneContext::kDeepCopy);
    if (blockCopied) map.record(KvDbCloneIdPair{block, other, true, false, false});
    const KvDbObjectPtr space = database->modelSpaceBlockId().openOrThrow();
    const KvDbObjectPtr copy = open(id)->copyDeep(space.get(), map, true);
    const KvDbTablePtr table = KvDbTable::query(copy.get());
    ASSERT_NE(table.get(), nullptr);
    EXPECT_EQ((table->tableImpl()->stateFlags & 0x04) != 0, blockCopied);
  }
}

}  // namespace

}  // namespace kvdbtablepropertiestest

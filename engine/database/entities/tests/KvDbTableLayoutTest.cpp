// Laying a table out and generating its block: cells measured into entities, rows and columns
// grown to fit, long tables broken into fragments, the "*T" block filled with fills, contents and
// grid lines (keeping its handles), and the geometry a table answers afterwards: extents, cell
// corners, transformation and picking.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbField.h"
#include "KvDbFilerController.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbObjectIterator.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSolid.h"
#include "KvDbSubentPath.h"
#include "KvDbSymbolTable.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvDbTableStyle.h"
#include "KvError.h"
#include "KvGrDataLogDraw.h"

namespace kvdbtablelayouttest {

namespace {

constexpr double kEps = 1e-9;

class TableLayoutTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }

  KvDbTablePtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForWriting) {
    return KvDbTable::cast(id.openOrThrow(mode).get());
  }

  // rows x columns of "_DATA" rows, every row 1.0 high, every column 2.0 wide, text height
  // 0.18 and margins 0.06 everywhere, cells empty.
  KvDbObjectId addTable(int32_t rows, int32_t columns) {
    const KvDbTablePtr table = KvDbTable::createInstance();
    const KvDbObjectId id = database->addObject(table.get(), database->modelSpaceBlockId());
    table->putTableStyleId(database->tableStyleIdLoaded());
    table->putSize(rows, columns);
    const KvSmartPtr<KvDbTableContent> content = table->tableContent();
    for (int32_t r = 0; r < rows; ++r) {
      table->putCellStyleName(r, -1, KvString(u"_DATA"));
      table->putRowHeight(r, 1.0);
    }
    for (int32_t c = 0; c < columns; ++c)
      table->putColumnWidth(c, 2.0);
    content->putMargin(-1, -1, 1 | 2 | 4 | 8, 0.06);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < columns; ++c) {
        content->putMargin(r, c, 1 | 2 | 4 | 8, 0.06);
        content->putTextHeight(r, c, 0.18);
      }
    return id;
  }

  // A block of one line from (0, 0) to the corner.
  KvDbObjectId addLineBlock(const char16_t* name, const KvGePoint3d& corner) {
    const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    const KvDbObjectId id =
        KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(record.get());
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d::kOrigin);
    line->putEndPoint(corner);
    record->addEntity(line.get());
    return id;
  }

  // The entities of the table's block, in block order.
  std::vector<KvDbObjectPtr> blockEntities(KvDbObjectId table) {
    const KvDbObjectId block = open(table, KvDb::openForReading)->blockRecordId();
    std::vector<KvDbObjectPtr> out;
    const auto record = KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForReading).get());
    for (KvDbObjectIteratorPtr it = record->newEntityIterator(); !it->done(); it->step())
      out.push_back(it->entity());
    return out;
  }

  std::vector<KvSmartPtr<KvDbLine>> lines(KvDbObjectId table) {
    std::vector<KvSmartPtr<KvDbLine>> out;
    for (const KvDbObjectPtr& e : blockEntities(table))
      if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(e.get())) out.push_back(line);
    return out;
  }

  void regenerate(KvDbObjectId id) { ASSERT_EQ(open(id)->recomputeTableBlock(true), eOk); }
};

std::string kindsOf(const std::vector<KvDbObjectPtr>& entities) {
  std::string out;
  for (const KvDbObjectPtr& e : entities) {
    if (KvSmartPtr<KvDbSolid>::queryFrom(e.get()))
      out += "S";
    else if (KvDbMText::query(e.get()))
      out += "M";
    else if (KvSmartPtr<KvDbLine>::queryFrom(e.get()))
      out += "L";
    else if (KvDbBlockReference::query(e.get()))
      out += "B";
    else
      out += "?";
  }
  return out;
}

bool near(const KvGePoint3d& a, const KvGePoint3d& b) { return a.distanceTo(b) < 1e-9; }

}  // namespace

// --- measurement -------------------------------------------------------------------------------

TEST_F(TableLayoutTest, AnEmptyTextCellIsEstimatedFromItsTextHeightAndMargins) {
  const KvDbObjectId id = addTable(1, 1);
  const struct {
    int32_t quarterTurns;
    double width, height;
  } cases[] = {{0, 0.24, 0.3}, {1, 0.3, 0.24}, {2, 0.24, 0.3}, {3, 0.3, 0.24}};
  for (const auto& c : cases) {
    const KvDbTablePtr table = open(id);
    table->putTextRotation(0, 0, c.quarterTurns);
    KvCellContentGeometry g;
    KvDbTableImpl::layoutCellText(table.get(), 0, 0, 2.0, 1.0, g, -1);
    EXPECT_FALSE(g.produced) << c.quarterTurns;
    EXPECT_FALSE(g.entity);
    EXPECT_NEAR(g.width, c.width, kEps) << c.quarterTurns;
    EXPECT_NEAR(g.height, c.height, kEps) << c.quarterTurns;
  }
}

TEST_F(TableLayoutTest, ACoveredCellMeasuresNothingAndATextCellMakesItsMText) {
  const KvDbObjectId id = addTable(2, 2);
  const KvDbTablePtr table = open(id);
  table->putTextString(0, 0, KvString(u"Hello"));
  table->mergeCells(0, 1, 0, 1);
  KvCellContentGeometry covered;
  covered.height = covered.width = 7.0;
  KvDbTableImpl::layoutCellText(table.get(), 1, 1, 2.0, 1.0, covered, -1);
  EXPECT_FALSE(covered.produced);
  EXPECT_EQ(covered.height, 0.0);
  EXPECT_EQ(covered.width, 0.0);

  KvCellContentGeometry g;
  KvDbTableImpl::layoutCellText(table.get(), 0, 0, 4.0, 2.0, g, -1);
  ASSERT_TRUE(g.produced);
  const auto mtext = KvDbMText::query(g.entity.get());
  ASSERT_TRUE(mtext);
  EXPECT_EQ(std::string(mtext->fetchContents().toAnsi()), "Hello");
  EXPECT_NEAR(mtext->fetchTextHeight(), 0.18, kEps);
  EXPECT_EQ(mtext->fetchAttachment(), table->fetchAlignment(0, 0));
  // One line of text, unturned: its height plus a third of the text height over the margin.
  const double ah = mtext->fetchActualHeight();
  EXPECT_NEAR(g.height, 0.06 + ah + 0.18 / 3.0, kEps);
  EXPECT_NEAR(g.width, 0.06 + 0.18, kEps);
  // Upwards flow places the text higher by the cell height.
  table->putFlowDirection(1);
  KvCellContentGeometry up;
  KvDbTableImpl::layoutCellText(table.get(), 0, 0, 4.0, 2.0, up, -1);
  EXPECT_NEAR(up.offset.y - g.offset.y, 2.0, kEps);
  EXPECT_NEAR(up.offset.x, g.offset.x, kEps);
}

// A quarter turn places the text by the quarter-turn table, even at an angle that is not 0; any
// other angle by the general table, which gives the needed size as well. Neither turned text
// gets the third of its text height that an unturned one-line text gets.
TEST_F(TableLayoutTest, ATurnedTextIsPlacedByItsQuarterTurnOrByTheGeneralRotation) {
  const KvDbObjectId id = addTable(1, 1);
  const KvDbTablePtr table = open(id, KvDb::openForWriting);
  table->putTextString(0, 0, KvString(u"Hello"));
  table->putAlignment(0, 0, 1);
  const double W = 4.0, H = 2.0, m = 0.06, t = 0.18;
  for (const double r : {1.5707963267948966, 0.3}) {
    SCOPED_TRACE(r);
    table->tableContent()->putRotation(0, 0, r);
    KvCellContentGeometry g;
    KvDbTableImpl::layoutCellText(table.get(), 0, 0, W, H, g, -1);
    ASSERT_TRUE(g.produced);
    const auto mtext = KvDbMText::query(g.entity.get());
    ASSERT_TRUE(mtext);
    const double ah = mtext->fetchActualHeight(), aw = mtext->fetchActualWidth();
    if (r > 1.0) {
      EXPECT_NEAR(g.offset.x, m, kEps);
      EXPECT_NEAR(g.offset.y, -m - aw - 0.1, kEps);
      EXPECT_NEAR(g.width, m + ah, kEps);
      EXPECT_NEAR(g.height, m + t, kEps);
    } else {
      const double s = std::sin(r), c = std::cos(r);
      EXPECT_NEAR(g.offset.x, m, kEps);
      EXPECT_NEAR(g.offset.y, -m - (2 * 0.05 * s + aw * s), kEps);
      EXPECT_NEAR(g.height, 0.1 * s + aw * s + ah * c + m, kEps);
      EXPECT_NEAR(g.width, 0.1 * s + ah * s + aw * c + m, kEps);
    }
  }
}

TEST_F(TableLayoutTest, AnAutoScaledBlockFitsItsCellAndKeepsTheScale) {
  const KvDbObjectId id = addTable(1, 1);
  const KvDbObjectId block = addLineBlock(u"Four", KvGePoint3d(4.0, 1.0, 0.0));
  const KvDbTablePtr table = open(id);
  table->putBlockTableRecordId(0, 0, block, true);
  KvCellContentGeometry g;
  KvDbTableImpl::layoutCellBlock(table.get(), 0, 0, 2.0, 1.0, g, -1);
  ASSERT_TRUE(g.produced);
  ASSERT_TRUE(KvDbBlockReference::query(g.entity.get()));
  EXPECT_NEAR(g.scale, 0.485, kEps);
  EXPECT_NEAR(table->fetchBlockScale(0, 0), 0.485, kEps);
  // At its natural size (no cell) the factor would be meaningless: nothing is stored.
  table->putBlockScale(0, 0, 1.0);
  KvCellContentGeometry natural;
  KvDbTableImpl::layoutCellBlock(table.get(), 0, 0, 0.0, 0.0, natural, -1);
  EXPECT_NEAR(table->fetchBlockScale(0, 0), 1.0, kEps);
  // Without auto scale the block's own size plus the margins is what it needs.
  table->putAutoScale(0, 0, false);
  KvCellContentGeometry fixed;
  KvDbTableImpl::layoutCellBlock(table.get(), 0, 0, 2.0, 1.0, fixed, -1);
  EXPECT_NEAR(fixed.width, 4.06, kEps);
  EXPECT_NEAR(fixed.height, 1.06, kEps);
}

// A block cell drawn at its block scale k needs k times the block's extents (4 by 1 here) plus
// the margins 0.06, sits below the top-left margins by its scaled height, and the minimum
// column width and row height of the table follow it.
// A block that is one content of several measures at its scale from its extents' lower corner;
// an auto-scaled one at its natural size, asking the placer to fit it (scale 0). Placing it
// scales the reference and moves it to the point given.
TEST_F(TableLayoutTest, ABlockAmongSeveralContentsMeasuresAtItsScaleOrAsksToBeFitted) {
  const KvDbObjectId id = addTable(1, 1);
  const KvDbObjectId block = addLineBlock(u"Among", KvGePoint3d(4.0, 1.0, 0.0));
  const KvDbTablePtr table = open(id, KvDb::openForWriting);
  const KvSmartPtr<KvDbTableContent> content = table->tableContent();
  while (content->numContents(0, 0) < 2)
    content->insertContent(0, 0, content->numContents(0, 0));
  content->putBlockTableRecordId(0, 0, 1, block);
  content->putBlockScale(0, 0, 1, 0.5);
  const struct {
    bool autoScale;
    double height, width, scale;
  } cases[] = {{false, 0.5, 2.0, 0.5}, {true, 1.0, 4.0, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.autoScale);
    content->putAutoScale(0, 0, 1, c.autoScale);
    KvCellContentGeometry g;
    KvDbTableImpl::layoutCellBlock(table.get(), 0, 0, 0.0, 0.0, g, 1);
    ASSERT_TRUE(g.produced);
    EXPECT_NEAR(g.height, c.height, kEps);
    EXPECT_NEAR(g.width, c.width, kEps);
    EXPECT_NEAR(g.scale, c.scale, kEps);
    EXPECT_TRUE(near(g.offset, KvGePoint3d::kOrigin));
    const auto reference = KvDbBlockReference::query(g.entity.get());
    ASSERT_TRUE(reference);
    KvDbTableImpl::placeBlockReference(reference.get(), 1.0, -2.0, 0.0, 0.25);
    EXPECT_TRUE(near(reference->fetchPosition(), KvGePoint3d(1.0, -2.0, 0.0)));
    for (const double factor : reference->fetchScaleFactors())
      EXPECT_NEAR(factor, 0.25, kEps);
  }
}

TEST_F(TableLayoutTest, AScaledBlockNeedsTheRoomOfItsScaledExtents) {
  const KvDbObjectId id = addTable(1, 1);
  const KvDbObjectId block = addLineBlock(u"FourByOne", KvGePoint3d(4.0, 1.0, 0.0));
  const KvDbTablePtr table = open(id);
  table->putBlockTableRecordId(0, 0, block, false);
  table->putAlignment(0, 0, 1);
  for (const double k : {1.0, 2.0, 0.5}) {
    SCOPED_TRACE(k);
    table->putBlockScale(0, 0, k);
    KvCellContentGeometry g;
    KvDbTableImpl::layoutCellBlock(table.get(), 0, 0, 2.0, 1.0, g, -1);
    ASSERT_TRUE(g.produced);
    EXPECT_NEAR(g.scale, k, kEps);
    EXPECT_NEAR(g.width, 4.0 * k + 0.06, kEps);
    EXPECT_NEAR(g.height, 1.0 * k + 0.06, kEps);
    EXPECT_NEAR(g.offset.x, 0.06, kEps);
    EXPECT_NEAR(g.offset.y, -1.0 * k - 0.06, kEps);
    EXPECT_NEAR(table->fetchMinimumColumnWidth(0), 4.0 * k + 0.06, kEps);
    EXPECT_NEAR(table->fetchMinimumRowHeight(0), 1.0 * k + 0.06, kEps);
  }
}

// A block cell of the older model that fits its block takes the fitting scale, not the scale the
// file carried; one that does not fit keeps the file's scale. The block is 4 by 1, the cell 2 by
// 1 with margins 0.06: min(1.94 / 4, 0.94 / 1).
TEST_F(TableLayoutTest, AnAutoFittedBlockReadFromTheOlderModelTakesTheFittingScale) {
  const KvDbObjectId block = addLineBlock(u"FitMe", KvGePoint3d(4.0, 1.0, 0.0));
  const struct {
    bool autoFit;
    double scale;
  } kCases[] = {{true, 0.485}, {false, 3.0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.autoFit);
    const KvDbObjectId id = addTable(1, 1);
    const KvDbTablePtr table = open(id);
    table->putBlockTableRecordId(0, 0, block, c.autoFit);
    KvDbTableImpl* impl = table->tableImpl();
    impl->rebuildFromContent(table.get(), false);
    KvTableEntityCell& cell = impl->cells.writableAt(0).writableAt(0);
    ASSERT_EQ(cell.cellType, 2);
    ASSERT_EQ(cell.autoFit, c.autoFit);
    cell.blockScale = 3.0;
    impl->buildContentFromOwnGrid(table.get());
    EXPECT_NEAR(table->fetchBlockScale(0, 0), c.scale, kEps);
    EXPECT_EQ(table->fetchBlockTableRecordId(0, 0), block);
  }
}

TEST_F(TableLayoutTest, MinimumSizesBeyondTheTableComeFromTheTextHeight) {
  const KvDbObjectId id = addTable(2, 2);
  const KvDbTablePtr table = open(id, KvDb::openForReading);
  const double t = table->fetchTextHeight(-1, -1);
  EXPECT_NEAR(table->fetchMinimumColumnWidth(5), t + 2 * table->fetchHorizontalCellMargin(), kEps);
  EXPECT_NEAR(table->fetchMinimumRowHeight(5), 4 * t / 3 + 2 * table->fetchVerticalCellMargin(),
              kEps);
  // Empty cells need their estimate: 0.06 + 0.18 wide, 0.06 + 0.24 high.
  EXPECT_NEAR(table->fetchMinimumColumnWidth(1), 0.24, kEps);
  EXPECT_NEAR(table->fetchMinimumRowHeight(0), 0.3, kEps);
}

// --- fitting -----------------------------------------------------------------------------------

TEST_F(TableLayoutTest, FittingGrowsRowsAndColumnsAndSharesAMergesExcessEvenly) {
  const KvDbObjectId id = addTable(2, 2);
  const KvDbTablePtr table = open(id);
  table->putRowHeight(1, 2.0);
  table->mergeCells(0, 1, 0, 0);
  KvTableLayoutGrid grid(2, std::vector<KvCellContentGeometry>(2));
  grid[0][0].height = 4.0;  // over rows of 1.0 and 2.0
  grid[0][1].width = 3.0;   // wider than its column
  grid[1][1].height = 0.5;  // needs less: nothing shrinks
  KvDbTableImpl* impl = table->tableImpl();
  impl->textHeightQuarter = 1.0;
  EXPECT_TRUE(impl->fitRowsAndColumns(table.get(), grid));
  EXPECT_NEAR(table->fetchRowHeight(0), 1.5, kEps);
  EXPECT_NEAR(table->fetchRowHeight(1), 2.5, kEps);
  EXPECT_NEAR(table->fetchColumnWidth(0), 2.0, kEps);
  EXPECT_NEAR(table->fetchColumnWidth(1), 3.0, kEps);
  EXPECT_EQ(impl->textHeightQuarter, 0.0);
  // Once fitted, the same needs change nothing.
  EXPECT_FALSE(impl->fitRowsAndColumns(table.get(), grid));
  KvTableLayoutGrid empty;
  EXPECT_FALSE(impl->fitRowsAndColumns(table.get(), empty));
}

// While a table is dragged its layout takes the stored sizes: every anchor cell spans its rows
// and columns, covered cells hold nothing, no text is made and no size grows.
TEST_F(TableLayoutTest, TheFastLayoutTakesTheStoredSizesAndMakesNothing) {
  const KvDbObjectId id = addTable(3, 2);
  {
    const KvDbTablePtr table = open(id);
    table->putRowHeight(1, 2.0);
    table->mergeCells(0, 1, 0, 0);
  }
  KvTableLayoutGrid grid;
  {
    const KvDbTablePtr table = open(id);
    table->tableImpl()->collectStoredCellSizes(table.get(), grid);
  }
  ASSERT_EQ(grid.size(), 3u);
  const struct {
    int32_t row, column;
    bool produced;
    double width, height;
  } cases[] = {
      {0, 0, true, 2.0, 3.0}, {1, 0, false, 0.0, 0.0}, {0, 1, true, 2.0, 1.0},
      {1, 1, true, 2.0, 2.0}, {2, 1, true, 2.0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row * 10 + c.column);
    const KvCellContentGeometry& e = grid[std::size_t(c.row)][std::size_t(c.column)];
    EXPECT_EQ(e.produced, c.produced);
    EXPECT_FALSE(e.entity);
    EXPECT_NEAR(e.width, c.width, kEps);
    EXPECT_NEAR(e.height, c.height, kEps);
  }
  {
    const KvDbTablePtr table = open(id);
    table->putTextString(2, 1, KvString(u"one\\Ptwo\\Pthree\\Pfour\\Pfive\\Psix\\Pseven"));
    table->tableImpl()->stateFlags |= 0x10;
    ASSERT_EQ(table->recomputeTableBlock(true), eOk);
    table->tableImpl()->stateFlags &= uint8_t(~0x10);
    EXPECT_NEAR(table->fetchRowHeight(2), 1.0, kEps);
    const auto record = KvDbBlockTableRecord::query(
        table->blockRecordId().openOrThrow(KvDb::openForReading).get());
    int32_t entities = 0;
    for (KvDbObjectIteratorPtr it = record->newEntityIterator(); !it->done(); it->step()) {
      EXPECT_FALSE(KvDbMText::query(it->entity().get()));
      ++entities;
    }
    EXPECT_GT(entities, 0);
  }
  // Measured, the text needs more than its row.
  regenerate(id);
  EXPECT_GT(open(id, KvDb::openForReading)->fetchRowHeight(2), 1.0);
}

TEST_F(TableLayoutTest, ARegenerationGrowsARowToWhatItsTextNeeds) {
  const KvDbObjectId id = addTable(2, 1);
  {
    const KvDbTablePtr table = open(id);
    table->putTextString(0, 0, KvString(u"one\\Ptwo\\Pthree\\Pfour\\Pfive\\Psix\\Pseven"));
  }
  double need = 0.0;
  {
    const KvDbTablePtr table = open(id);
    KvCellContentGeometry g;
    KvDbTableImpl::layoutCellText(table.get(), 0, 0, 2.0, 1.0, g, -1);
    need = g.height;
  }
  ASSERT_GT(need, 1.0);
  regenerate(id);
  const KvDbTablePtr table = open(id, KvDb::openForReading);
  EXPECT_NEAR(table->fetchRowHeight(0), need, kEps);
  EXPECT_NEAR(table->fetchRowHeight(1), 1.0, kEps);
  EXPECT_NEAR(table->fetchColumnWidth(0), 2.0, kEps);
}

TEST_F(TableLayoutTest, ACellsTextBreaksAnOverlongWordAsItsBlockWillWhileItIsMeasured) {
  const KvDbObjectId id = addTable(1, 1);
  const KvString word(u"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ");
  open(id)->putTextString(0, 0, word);
  // Outside a table the word overflows the width on one line.
  const KvSmartPtr<KvDbMText> alone = KvDbMText::createInstance();
  alone->applyDatabaseDefaults(database.get());
  alone->putTextHeight(0.18);
  alone->putWidth(1.94);
  alone->putContents(word);
  ASSERT_GT(alone->fetchActualWidth(), 1.94);
  EXPECT_FALSE(alone->isCellText());
  const double oneLine = alone->fetchActualHeight();

  KvCellContentGeometry g;
  KvDbTableImpl::layoutCellText(open(id).get(), 0, 0, 2.0, 1.0, g, -1);
  const auto measured = KvDbMText::query(g.entity.get());
  ASSERT_TRUE(measured);
  EXPECT_TRUE(measured->isCellText());
  EXPECT_LE(measured->fetchActualWidth(), 1.94 + kEps);
  EXPECT_GT(measured->fetchActualHeight(), 1.5 * oneLine);

  // The row grows to what the block's text needs once the block holds it.
  regenerate(id);
  std::vector<KvSmartPtr<KvDbMText>> texts;
  for (const KvDbObjectPtr& e : blockEntities(id))
    if (const auto m = KvDbMText::query(e.get())) texts.push_back(m);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NEAR(texts[0]->fetchActualHeight(), measured->fetchActualHeight(), kEps);
  EXPECT_GE(open(id)->fetchRowHeight(0) + kEps, 0.06 + texts[0]->fetchActualHeight());
}

// --- fragments ---------------------------------------------------------------------------------

TEST_F(TableLayoutTest, TenRowsBreakIntoFragmentsPlacedByTheFlow) {
  const struct {
    int32_t flow;
    KvGeVector3d step;  // the origin of fragment k is k times this
  } cases[] = {{2, KvGeVector3d(0.0, -3.5, 0.0)},
               {1, KvGeVector3d(4.5, 0.0, 0.0)},
               {4, KvGeVector3d(-4.5, 0.0, 0.0)}};
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(10, 2);
    const KvDbTablePtr table = open(id);
    KvDbTableImpl* impl = table->tableImpl();
    impl->breakData.breakOptions = 0x1;
    impl->breakData.breakFlowDirection = c.flow;
    impl->breakData.breakSpacing = 0.5;
    impl->breakData.positions.clear();
    KvTableBreakPosition first;
    first.height = 3.5;
    impl->breakData.positions.pushBack(first);
    impl->computeFragments(table.get());
    const KvArray<KvTableBreakRowRange>& ranges = impl->breakData.rowRanges;
    ASSERT_EQ(ranges.length(), 4) << c.flow;
    const int32_t firstRows[4] = {0, 3, 6, 9}, lastRows[4] = {2, 5, 8, 9};
    const double heights[4] = {3.0, 3.0, 3.0, 1.0};
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(ranges[k].firstRow, firstRows[k]) << c.flow << " " << k;
      EXPECT_EQ(ranges[k].lastRow, lastRows[k]) << c.flow << " " << k;
      EXPECT_NEAR(ranges[k].height, heights[k], kEps) << c.flow << " " << k;
      EXPECT_TRUE((ranges[k].offset - c.step * k).length() < kEps) << c.flow << " " << k;
    }
    // The extents hold every fragment.
    KvGeExtents3d box;
    ASSERT_EQ(table->geometricExtents(box), eOk);
    if (c.flow == 2) {
      EXPECT_NEAR(box.minPoint.y, -(10.5 + 1.0), kEps);
      EXPECT_NEAR(box.maxPoint.x, 4.0, kEps);
    } else if (c.flow == 1) {
      EXPECT_NEAR(box.maxPoint.x, 13.5 + 4.0, kEps);
      EXPECT_NEAR(box.minPoint.y, -3.0, kEps);
    }
  }
}

// Manual break heights give each fragment its own height (entry 0's where an entry has none);
// a manual position places its fragment, and the fragments after it continue from there.
TEST_F(TableLayoutTest, ManualBreakHeightsAndPositionsShapeTheFragments) {
  struct Entry {
    double height;
    int32_t flags;
    KvGeVector3d offset;
  };
  const struct {
    const char* name;
    int32_t rows;
    int32_t options;
    std::vector<Entry> entries;
    std::vector<int32_t> firstRows, lastRows;
    std::vector<KvGeVector3d> offsets;
  } cases[] = {
      {"heights",
       14,
       0x1 | 0x10,
       {{5.0, 0, {}}, {0.0, 0, {}}, {2.0, 0, {}}},
       {0, 5, 10, 12},
       {4, 9, 11, 13},
       {{0, 0, 0}, {0, -5.5, 0}, {0, -11.0, 0}, {0, -13.5, 0}}},
      {"position",
       10,
       0x1 | 0x8,
       {{3.5, 0, {}}, {0.0, 0x1, {20, 0, 0}}},
       {0, 3, 6, 9},
       {2, 5, 8, 9},
       {{0, 0, 0}, {20, 0, 0}, {20, -3.5, 0}, {20, -7.0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addTable(c.rows, 2);
    const KvDbTablePtr table = open(id);
    KvDbTableImpl* impl = table->tableImpl();
    impl->breakData.breakOptions = c.options;
    impl->breakData.breakFlowDirection = 2;
    impl->breakData.breakSpacing = 0.5;
    impl->breakData.positions.clear();
    for (const Entry& e : c.entries) {
      KvTableBreakPosition p;
      p.height = e.height;
      p.flags = e.flags;
      p.offset = e.offset;
      impl->breakData.positions.pushBack(p);
    }
    EXPECT_EQ(table->fetchBreakSpacing(), 0.5);
    EXPECT_EQ(table->fetchManualBreakHeight(0), c.entries[0].height);
    EXPECT_EQ(table->fetchManualBreakHeight(int32_t(c.entries.size())), 0.0);
    impl->computeFragments(table.get());
    const KvArray<KvTableBreakRowRange>& ranges = impl->breakData.rowRanges;
    ASSERT_EQ(ranges.length(), int32_t(c.firstRows.size()));
    for (int32_t k = 0; k < ranges.length(); ++k) {
      EXPECT_EQ(ranges[k].firstRow, c.firstRows[size_t(k)]) << k;
      EXPECT_EQ(ranges[k].lastRow, c.lastRows[size_t(k)]) << k;
      EXPECT_LT((ranges[k].offset - c.offsets[size_t(k)]).length(), kEps) << k;
    }
  }
}

// A header row at the bottom repeated under every fragment takes room from each fragment but
// the last, which holds it itself; the extents count it under every fragment.
TEST_F(TableLayoutTest, RepeatedBottomLabelRowsLeaveRoomUnderEveryFragment) {
  const KvDbObjectId id = addTable(10, 2);
  const KvDbTablePtr table = open(id);
  table->putCellStyleName(9, -1, KvString(u"_HEADER"));
  KvDbTableImpl* impl = table->tableImpl();
  impl->breakData.breakOptions = 0x1 | 0x4;
  impl->breakData.breakFlowDirection = 2;
  impl->breakData.breakSpacing = 0.5;
  KvTableBreakPosition first;
  first.height = 3.5;
  impl->breakData.positions.pushBack(first);
  impl->computeFragments(table.get());
  const KvArray<KvTableBreakRowRange>& ranges = impl->breakData.rowRanges;
  ASSERT_EQ(ranges.length(), 5);
  for (int32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(ranges[k].firstRow, 2 * k) << k;
    EXPECT_EQ(ranges[k].lastRow, 2 * k + 1) << k;
    EXPECT_LT((ranges[k].offset - KvGeVector3d(0.0, -3.5 * k, 0.0)).length(), kEps) << k;
  }
  KvGeExtents3d box;
  ASSERT_EQ(table->geometricExtents(box), eOk);
  EXPECT_NEAR(box.minPoint.y, -(14.0 + 2.0), kEps);
  // Side by side, the fragments with the repeated row under them reach lowest.
  impl->breakData.breakFlowDirection = 1;
  KvGeExtents3d across;
  ASSERT_EQ(table->geometricExtents(across), eOk);
  EXPECT_NEAR(across.minPoint.y, -3.0, kEps);
}

// Without breaking nothing is computed and the extents are the table's rectangle.
TEST_F(TableLayoutTest, AnUnbrokenTableComputesNoFragmentsAndSpansItsRectangle) {
  const KvDbObjectId id = addTable(10, 2);
  const KvDbTablePtr table = open(id);
  KvDbTableImpl* impl = table->tableImpl();
  KvTableBreakPosition first;
  first.height = 3.5;
  impl->breakData.positions.pushBack(first);
  impl->breakData.rowRanges.clear();
  impl->computeFragments(table.get());
  EXPECT_TRUE(impl->breakData.rowRanges.isEmpty());
  KvGeExtents3d box;
  ASSERT_EQ(table->geometricExtents(box), eOk);
  EXPECT_NEAR(box.minPoint.x, 0.0, kEps);
  EXPECT_NEAR(box.minPoint.y, -10.0, kEps);
  EXPECT_NEAR(box.maxPoint.x, 4.0, kEps);
  EXPECT_NEAR(box.maxPoint.y, 0.0, kEps);
}

TEST_F(TableLayoutTest, AMergeIsNeverCutAndRepeatedTitlesLeaveLessRoomForData) {
  const KvDbObjectId id = addTable(10, 2);
  const KvDbTablePtr table = open(id);
  table->mergeCells(2, 4, 0, 0);
  KvDbTableImpl* impl = table->tableImpl();
  impl->breakData.breakOptions = 0x1;
  impl->breakData.breakFlowDirection = 2;
  KvTableBreakPosition first;
  first.height = 3.5;
  impl->breakData.positions.pushBack(first);
  impl->computeFragments(table.get());
  ASSERT_GE(impl->breakData.rowRanges.length(), 2);
  // Rows 2 to 4 stay together: the first fragment ends before them.
  EXPECT_EQ(impl->breakData.rowRanges[0].lastRow, 1);
  EXPECT_EQ(impl->breakData.rowRanges[1].firstRow, 2);
  EXPECT_GE(impl->breakData.rowRanges[1].lastRow, 4);

  // A title row of 2.0 repeated at the top of every fragment.
  table->unmergeCells(2, 4, 0, 0);
  table->putCellStyleName(0, -1, KvString(u"_TITLE"));
  table->putRowHeight(0, 2.0);
  impl->breakData.breakOptions = 0x1 | 0x2;
  impl->computeFragments(table.get());
  const KvArray<KvTableBreakRowRange>& ranges = impl->breakData.rowRanges;
  ASSERT_GE(ranges.length(), 3);
  EXPECT_EQ(ranges[0].firstRow, 0);
  EXPECT_EQ(ranges[0].lastRow, 1);  // title 2.0 + one data row
  EXPECT_EQ(ranges[1].firstRow, 2);
  EXPECT_EQ(ranges[1].lastRow, 2);  // 2.0 of title + 1.0 each: one row fits under 3.5
}

// --- block generation --------------------------------------------------------------------------

TEST_F(TableLayoutTest, AOneCellTableGivesAFillItsTextAndFourLines) {
  const KvDbObjectId id = addTable(1, 1);
  {
    const KvDbTablePtr table = open(id);
    table->putTextString(0, 0, KvString(u"A"));
    KvCmColor yellow;
    yellow.setIndexColor(2);
    table->putBackgroundColor(0, 0, yellow);
    table->putBackgroundNone(0, 0, false);
  }
  regenerate(id);
  const std::vector<KvDbObjectPtr> entities = blockEntities(id);
  EXPECT_EQ(kindsOf(entities), "SMLLLL");
  const KvDbTablePtr table = open(id, KvDb::openForReading);
  const double w = table->fetchColumnWidth(0), h = table->fetchRowHeight(0);
  const auto solid = KvSmartPtr<KvDbSolid>::queryFrom(entities[0].get());
  EXPECT_EQ(solid->colorValue().indexValue(), 2);
  // The fill's corners in the solid's order: top left, top right, bottom left, bottom right.
  const KvGePoint3d corners[4] = {{0, 0, 0}, {w, 0, 0}, {0, -h, 0}, {w, -h, 0}};
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(near(solid->pointAt(i), corners[i])) << i;
  const std::vector<KvSmartPtr<KvDbLine>> grid = lines(id);
  ASSERT_EQ(grid.size(), 4u);
  const KvGePoint3d expected[4][2] = {{{0, 0, 0}, {w, 0, 0}},    // top
                                      {{0, -h, 0}, {w, -h, 0}},  // bottom
                                      {{0, 0, 0}, {0, -h, 0}},   // left
                                      {{w, 0, 0}, {w, -h, 0}}};  // right
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(near(grid[i]->fetchStartPoint(), expected[i][0])) << i;
    EXPECT_TRUE(near(grid[i]->fetchEndPoint(), expected[i][1])) << i;
  }
  // The text sits inside the cell.
  const auto mtext = KvDbMText::query(entities[1].get());
  const KvGePoint3d at = mtext->fetchLocation();
  EXPECT_GT(at.x, 0.0);
  EXPECT_LT(at.x, w);
  EXPECT_LT(at.y, 0.0);
  EXPECT_GT(at.y, -h);
}

// The block of a table inserted at a scale holds its cells divided by that scale: the insert
// scales the block again when it is drawn, so the table shows the sizes of its cells.
TEST_F(TableLayoutTest, TheBlockOfAScaledTableIsStoredWithoutTheScale) {
  const KvDbObjectId id = addTable(1, 1);
  open(id)->putScaleFactors(2.0, 2.0, 2.0);
  regenerate(id);
  double w = 0.0;
  {
    const KvDbTablePtr table = open(id, KvDb::openForReading);
    w = table->fetchColumnWidth(0);
  }
  const std::vector<KvSmartPtr<KvDbLine>> grid = lines(id);
  ASSERT_EQ(grid.size(), 4u);
  EXPECT_TRUE(near(grid[0]->fetchStartPoint(), KvGePoint3d(0, 0, 0)));
  EXPECT_TRUE(near(grid[0]->fetchEndPoint(), KvGePoint3d(w / 2, 0, 0)));
}

TEST_F(TableLayoutTest, EqualEdgesJoinIntoOneLineAndAChangeSplitsIt) {
  const struct {
    bool recolour;
    int32_t topLines;
  } cases[] = {{false, 1}, {true, 2}};
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(1, 4);
    if (c.recolour) {
      KvCmColor red;
      red.setIndexColor(1);
      // From the third cell on.
      const KvDbTablePtr table = open(id);
      table->tableContent()->putGridColor(0, 2, 1, red);
      table->tableContent()->putGridColor(0, 3, 1, red);
    }
    regenerate(id);
    int32_t top = 0;
    for (const KvSmartPtr<KvDbLine>& line : lines(id)) {
      const KvGePoint3d s = line->fetchStartPoint(), e = line->fetchEndPoint();
      if (std::abs(s.y) < kEps && std::abs(e.y) < kEps) {
        ++top;
        if (!c.recolour) {
          EXPECT_TRUE(near(s, KvGePoint3d(0, 0, 0)));
          EXPECT_TRUE(near(e, KvGePoint3d(8, 0, 0)));
        }
      }
    }
    EXPECT_EQ(top, c.topLines) << c.recolour;
  }
}

TEST_F(TableLayoutTest, AMergeAcrossARowKeepsTheLineAboveItWholeAndAMergeFromAboveBreaksIt) {
  // Merges of a table of three rows and four columns; the lines counted lie on the top edge of
  // the second row, and where they run.
  const struct {
    int32_t top, bottom, left, right;
    std::vector<std::pair<double, double>> runs;
  } cases[] = {
      {1, 1, 0, 1, {{0, 8}}},
      {1, 1, 1, 2, {{0, 8}}},
      {1, 2, 0, 2, {{0, 8}}},
      {0, 1, 1, 2, {{0, 2}, {6, 8}}},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(3, 4);
    double y = 0.0;
    {
      const KvDbTablePtr table = open(id);
      table->mergeCells(c.top, c.bottom, c.left, c.right);
      y = -table->fetchRowHeight(0);
    }
    regenerate(id);
    std::vector<std::pair<double, double>> runs;
    for (const KvSmartPtr<KvDbLine>& line : lines(id)) {
      const KvGePoint3d s = line->fetchStartPoint(), e = line->fetchEndPoint();
      if (std::abs(s.y - y) < kEps && std::abs(e.y - y) < kEps)
        runs.emplace_back(std::min(s.x, e.x), std::max(s.x, e.x));
    }
    std::sort(runs.begin(), runs.end());
    ASSERT_EQ(runs.size(), c.runs.size()) << c.top << c.left;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_NEAR(runs[i].first, c.runs[i].first, kEps) << c.top << c.left;
      EXPECT_NEAR(runs[i].second, c.runs[i].second, kEps) << c.top << c.left;
    }
  }
}

TEST_F(TableLayoutTest, AHiddenEdgeIsALineOnDefpointsInGrey) {
  const KvDbObjectId id = addTable(1, 1);
  open(id)->tableContent()->putGridVisibility(0, 0, 1, 1);
  regenerate(id);
  int32_t hidden = 0;
  for (const KvSmartPtr<KvDbLine>& line : lines(id)) {
    if (std::string(line->fetchLayerName().toAnsi()) != "Defpoints") {
      EXPECT_NE(line->colorValue().indexValue(), 8);
      continue;
    }
    ++hidden;
    EXPECT_EQ(line->colorValue().indexValue(), 8);
    EXPECT_EQ(line->fetchLineWeight(), 0);
    EXPECT_NEAR(line->fetchStartPoint().y, 0.0, kEps);
    EXPECT_NEAR(line->fetchEndPoint().y, 0.0, kEps);
  }
  EXPECT_EQ(hidden, 1);
}

TEST_F(TableLayoutTest, RegeneratingKeepsTheHandlesOfTheBlocksEntities) {
  const KvDbObjectId id = addTable(2, 2);
  {
    const KvDbTablePtr table = open(id);
    table->putTextString(0, 0, KvString(u"x"));
    table->putTextString(1, 1, KvString(u"y"));
  }
  regenerate(id);
  std::vector<KvDbHandle> before;
  for (const KvDbObjectPtr& e : blockEntities(id))
    before.push_back(e->objectHandle());
  regenerate(id);
  std::vector<KvDbHandle> after;
  for (const KvDbObjectPtr& e : blockEntities(id))
    after.push_back(e->objectHandle());
  EXPECT_EQ(before, after);
  // One content fewer: the handles stay in order, the last old entity goes.
  open(id)->putTextString(1, 1, KvString());
  regenerate(id);
  std::vector<KvDbHandle> fewer;
  for (const KvDbObjectPtr& e : blockEntities(id))
    fewer.push_back(e->objectHandle());
  ASSERT_EQ(fewer.size() + 1, before.size());
  EXPECT_TRUE(std::equal(fewer.begin(), fewer.end(), before.begin()));
}

TEST_F(TableLayoutTest, ClosingAChangedTableRegeneratesItsBlock) {
  const KvDbObjectId id = addTable(2, 2);
  open(id)->putTextString(0, 1, KvString(u"closed"));
  bool found = false;
  for (const KvDbObjectPtr& e : blockEntities(id))
    if (const auto mtext = KvDbMText::query(e.get()))
      found = found || std::string(mtext->fetchContents().toAnsi()) == "closed";
  EXPECT_TRUE(found);
  // An unforced regeneration of an unchanged table leaves the block alone.
  std::vector<KvDbHandle> before;
  for (const KvDbObjectPtr& e : blockEntities(id))
    before.push_back(e->objectHandle());
  {
    const KvDbTablePtr table = open(id);
    EXPECT_EQ(table->recomputeTableBlock(false), eOk);
  }
  std::vector<KvDbHandle> after;
  for (const KvDbObjectPtr& e : blockEntities(id))
    after.push_back(e->objectHandle());
  EXPECT_EQ(before, after);
}

// A regeneration sets the older model's value flags from the title and the flow; unforced, it
// does nothing for a table not changed since it was opened; without a table style it fails.
TEST_F(TableLayoutTest, ARegenerationSetsTheValueFlagsAndNeedsAStyle) {
  const KvDbObjectId id = addTable(2, 2);
  const struct {
    bool titleSuppressed;
    int32_t flow;
    int32_t flags;
  } cases[] = {
      {false, 0, 6 | 0x10}, {true, 0, 6 | 0x10 | 0x20}, {true, 1, 6 | 0x20}, {false, 1, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    {
      const KvDbTablePtr table = open(id);
      table->suppressTitleRow(c.titleSuppressed);
      table->putFlowDirection(c.flow);
    }
    const KvDbTablePtr table = open(id);
    KvDbTableImpl* impl = table->tableImpl();
    impl->tableValueFlags = 0;
    EXPECT_EQ(table->recomputeTableBlock(false), eOk);
    EXPECT_EQ(impl->tableValueFlags, 0);
    EXPECT_EQ(table->recomputeTableBlock(true), eOk);
    EXPECT_EQ(impl->tableValueFlags, c.flags);
  }
  const KvDbTablePtr table = open(id);
  table->tableImpl()->contentData()->tableStyleId = KvDbObjectId();
  EXPECT_EQ(table->recomputeTableBlock(true), eInvalidInput);
}

// The regeneration itself is no change of the table: a changed table is unchanged after it.
TEST_F(TableLayoutTest, ARegenerationLeavesTheTableUnchanged) {
  const KvDbObjectId id = addTable(2, 2);
  const KvDbTablePtr table = open(id);
  table->putTextString(0, 0, KvString(u"edited"));
  ASSERT_TRUE(table->isChanged());
  ASSERT_EQ(table->recomputeTableBlock(false), eOk);
  EXPECT_FALSE(table->isChanged());
}

// A block record that no longer opens for write gives way to a new "*T" record.
TEST_F(TableLayoutTest, AnErasedBlockIsReplacedByANewOne) {
  const KvDbObjectId id = addTable(1, 1);
  const KvDbObjectId old = open(id, KvDb::openForReading)->blockRecordId();
  ASSERT_FALSE(old.isNull());
  old.openOrThrow(KvDb::openForWriting)->setErased(true);
  regenerate(id);
  const KvDbObjectId now = open(id, KvDb::openForReading)->blockRecordId();
  ASSERT_FALSE(now.isNull());
  EXPECT_NE(now, old);
  const auto record = KvDbBlockTableRecord::query(now.openOrThrow(KvDb::openForReading).get());
  ASSERT_TRUE(record);
  EXPECT_EQ(std::string(record->fetchName().substring(0, 2).toAnsi()), "*T");
  EXPECT_EQ(kindsOf(blockEntities(id)), "LLLL");
}

// Rows running upwards are generated along +Y from row 0, downwards along -Y.
TEST_F(TableLayoutTest, TheBlockRunsAlongTheFlow) {
  const struct {
    int32_t flow;
    double low, high;
  } cases[] = {{0, -2.0, 0.0}, {1, 0.0, 2.0}};
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(2, 1);
    open(id)->putFlowDirection(c.flow);
    regenerate(id);
    double low = 1e20, high = -1e20;
    for (const KvSmartPtr<KvDbLine>& line : lines(id))
      for (const KvGePoint3d& p : {line->fetchStartPoint(), line->fetchEndPoint()}) {
        low = std::min(low, p.y);
        high = std::max(high, p.y);
      }
    EXPECT_NEAR(low, c.low, kEps) << c.flow;
    EXPECT_NEAR(high, c.high, kEps) << c.flow;
  }
}

TEST_F(TableLayoutTest, ABrokenTableRepeatsItsHeaderInEveryFragment) {
  const KvDbObjectId id = addTable(7, 1);
  {
    const KvDbTablePtr table = open(id);
    table->putCellStyleName(0, -1, KvString(u"_HEADER"));
    table->putTextString(0, 0, KvString(u"head"));
    for (int32_t r = 1; r < 7; ++r)
      table->putTextString(r, 0, KvString(("d" + std::to_string(r)).c_str()));
    KvDbTableImpl* impl = table->tableImpl();
    impl->breakData.breakOptions = 0x1 | 0x2;
    impl->breakData.breakFlowDirection = 1;
    KvTableBreakPosition first;
    first.height = 3.0;
    impl->breakData.positions.pushBack(first);
  }
  regenerate(id);
  std::vector<KvSmartPtr<KvDbMText>> heads;
  for (const KvDbObjectPtr& e : blockEntities(id))
    if (const auto mtext = KvDbMText::query(e.get()))
      if (std::string(mtext->fetchContents().toAnsi()) == "head") heads.push_back(mtext);
  const KvDbTablePtr table = open(id, KvDb::openForReading);
  const int32_t fragments = table->tableImpl()->breakData.rowRanges.length();
  ASSERT_GE(fragments, 2);
  ASSERT_EQ(int32_t(heads.size()), fragments);
  // Each copy stands in its own fragment, one fragment width plus spacing to the right.
  const double step = table->fetchWidth() + table->fetchBreakSpacing();
  for (int32_t k = 1; k < fragments; ++k)
    EXPECT_NEAR(heads[k]->fetchLocation().x - heads[0]->fetchLocation().x, step * k, kEps);
}

// --- geometry of the table ---------------------------------------------------------------------

TEST_F(TableLayoutTest, TransformingScalesEverySizeAndRefusesSkew) {
  const KvDbObjectId id = addTable(2, 2);
  {
    const KvDbTablePtr table = open(id);
    const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 6, 0));
    ASSERT_EQ(table->transformBy(move), eOk);
    EXPECT_TRUE(near(table->fetchPosition(), KvGePoint3d(5, 6, 0)));
    EXPECT_NEAR(table->fetchRowHeight(0), 1.0, kEps);
    EXPECT_NEAR(table->fetchCellMargin(0, 0, 2), 0.06, kEps);
  }
  {
    const KvDbTablePtr table = open(id);
    KvGeMatrix3d skew;
    skew.makeScale3d(KvGeScale3d(2.0, 1.0, 1.0));
    EXPECT_EQ(table->transformBy(skew), eCannotScaleNonUniformly);
    EXPECT_NEAR(table->fetchColumnWidth(0), 2.0, kEps);
  }
  double inheritedMargin = 0.0, inheritedHeight = 0.0;
  {
    // A cell that sets nothing itself: it inherits from the table and its row.
    const KvDbTablePtr table = open(id);
    table->tableContent()->clearOverrides(0, 1);
    inheritedMargin = table->fetchCellMargin(0, 1, 2);
    inheritedHeight = table->fetchTextHeight(0, 1);
  }
  {
    const KvDbTablePtr table = open(id);
    ASSERT_EQ(table->transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0)), eOk);
    EXPECT_NEAR(table->fetchCellMargin(0, 1, 2), 2 * inheritedMargin, kEps);
    EXPECT_NEAR(table->fetchTextHeight(0, 1), 2 * inheritedHeight, kEps);
    // It still inherits: scaling gave it no override of its own.
    EXPECT_EQ(table->tableContent()->fetchCellOverrides(0, 1, -1), 0u);
    EXPECT_EQ(table->tableContent()->fetchCellOverrides(0, 1, 0), 0u);
    EXPECT_TRUE(near(table->fetchPosition(), KvGePoint3d(10, 12, 0)));
    EXPECT_NEAR(table->fetchRowHeight(1), 2.0, kEps);
    EXPECT_NEAR(table->fetchColumnWidth(1), 4.0, kEps);
    EXPECT_NEAR(table->fetchCellMargin(0, 0, 2), 0.12, kEps);
    EXPECT_NEAR(table->fetchCellMargin(1, 1, 1), 0.12, kEps);
    EXPECT_NEAR(table->fetchTextHeight(1, 0), 0.36, kEps);
    EXPECT_TRUE((table->fetchDirection() - KvGeVector3d::kXAxis).length() < kEps);
  }
}

TEST_F(TableLayoutTest, ScalingReachesLockedCellsBreakSettingsAndTheLabelCache) {
  const KvDbObjectId id = addTable(2, 2);
  {
    // The matrix is refused before the table's open mode is looked at.
    const KvDbTablePtr table = open(id, KvDb::openForReading);
    KvGeMatrix3d skew;
    skew.makeScale3d(KvGeScale3d(2.0, 1.0, 1.0));
    EXPECT_EQ(table->transformBy(skew), eCannotScaleNonUniformly);
    EXPECT_THROW(table->transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0)), KvError);
  }
  const KvDbTablePtr table = open(id);
  const KvSmartPtr<KvDbTableContent> content = table->tableContent();
  content->putCellState(1, 1, 0x30);
  KvDbTableImpl* impl = table->tableImpl();
  impl->breakData.breakOptions = 0x1;
  impl->breakData.breakSpacing = 0.5;
  KvTableBreakPosition first;
  first.height = 3.5;
  first.offset = KvGeVector3d(1, 0, 0);
  impl->breakData.positions.pushBack(first);
  impl->updateTextHeightCache(table.get());
  ASSERT_GT(impl->textHeightQuarter, 0.0);
  KvGeMatrix3d turn;
  turn.makeRotation(1.5707963267948966, KvGeVector3d::kZAxis);
  ASSERT_EQ(table->transformBy(turn * KvGeMatrix3d::uniformScaleMatrix(2.0)), eOk);
  // The locked cell grew like the others and is locked again.
  EXPECT_NEAR(table->fetchCellMargin(1, 1, 1), 0.12, kEps);
  EXPECT_NEAR(table->fetchTextHeight(1, 1), 0.36, kEps);
  EXPECT_EQ(content->fetchCellState(1, 1), 0x30u);
  EXPECT_NEAR(impl->breakData.breakSpacing, 1.0, kEps);
  EXPECT_NEAR(impl->breakData.positions[0].height, 7.0, kEps);
  EXPECT_TRUE((impl->breakData.positions[0].offset - KvGeVector3d(0, 2, 0)).length() < kEps);
  EXPECT_TRUE((table->fetchDirection() - KvGeVector3d::kYAxis).length() < kEps);
  // The labels and pick margins are measured again.
  EXPECT_EQ(impl->textHeightQuarter, 0.0);
}

TEST_F(TableLayoutTest, AMirroredTableCoversTheMirrorImageOfItsCells) {
  const struct {
    const char* name;
    KvGeMatrix3d mirror;
    int32_t flow;  // a mirror about the horizontal axis turns the rows the other way
  } cases[] = {
      {"about X", KvGeMatrix3d::scaleMatrix(KvGeScale3d(1.0, -1.0, 1.0)), 1},
      {"about Y", KvGeMatrix3d::scaleMatrix(KvGeScale3d(-1.0, 1.0, 1.0)), 0},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(2, 3);
    KvGeExtents3d before, after;
    {
      const KvDbTablePtr table = open(id);
      table->putPosition(KvGePoint3d(1, 2, 0));
      for (int32_t r = 0; r < 2; ++r)
        for (int32_t col = 0; col < 3; ++col) {
          KvGePoint3d corners[4];
          table->fetchCellCorners(r, col, true, corners);
          for (KvGePoint3d p : corners)
            before.include(p.applyMatrix(c.mirror));
        }
      ASSERT_EQ(table->transformBy(c.mirror), eOk);
      for (int32_t r = 0; r < 2; ++r)
        for (int32_t col = 0; col < 3; ++col) {
          KvGePoint3d corners[4];
          table->fetchCellCorners(r, col, true, corners);
          for (const KvGePoint3d& p : corners)
            after.include(p);
        }
    }
    EXPECT_TRUE(near(before.minPoint, after.minPoint)) << c.name;
    EXPECT_TRUE(near(before.maxPoint, after.maxPoint)) << c.name;
    const KvDbTablePtr table = open(id, KvDb::openForReading);
    EXPECT_NEAR(table->fetchDirection().x, 1.0, kEps) << c.name;
    EXPECT_EQ(table->fetchFlowDirection(), c.flow) << c.name;
  }
}

TEST_F(TableLayoutTest, PicksFindCellsIndicatorsAndGridLines) {
  const KvDbObjectId id = addTable(4, 3);
  const KvDbTablePtr table = open(id);
  table->mergeCells(0, 1, 1, 2);
  const KvGeVector3d view(0, 0, -1);
  // Row r spans y from -r to -(r + 1); column c spans x from 2c to 2c + 2.
  const struct {
    const char* name;
    KvGePoint3d pick;
    double tolerance;
    bool result;
    int32_t kind, row, column;
  } cases[] = {
      {"cell", {3.0, -2.5, 1.0}, 0.0, true, 1, 2, 1},
      {"merged cell", {5.0, -1.5, 0.0}, 0.0, true, 1, 0, 1},
      {"row indicator", {-0.1, -2.5, 0.0}, 0.0, true, 2, 2, 0},
      {"column indicator", {3.0, 0.1, 0.0}, 0.0, true, 4, 0, 1},
      {"far left", {-1.0, -2.5, 0.0}, 0.0, false, 0, -1, -1},
      {"grid line", {4.01, -2.5, 0.0}, 0.05, true, 8, -1, -1},
  };
  for (const auto& c : cases) {
    int32_t row = 9, column = 9, content = 9, kind = 9;
    EXPECT_EQ(
        table->hitTestItem(c.pick, view, c.tolerance, c.tolerance, row, column, content, kind),
        c.result)
        << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_EQ(row, c.row) << c.name;
    EXPECT_EQ(column, c.column) << c.name;
  }
  // A ray along the table's plane finds nothing and leaves the outputs.
  int32_t row = 7, column = 8;
  EXPECT_FALSE(table->hitTest(KvGePoint3d(1, -1, 0), KvGeVector3d(1, 0, 0), 0, 0, row, column));
  EXPECT_EQ(row, 7);
  EXPECT_EQ(column, 8);
  int32_t a = 0, b = 0, cMin = 0, cMax = 0;
  EXPECT_EQ(table->selectWindow(KvGePoint3d(1, -1, 0), KvGePoint3d(1, -1, 0), KvGeVector3d(1, 0, 0),
                                0, 0, a, b, cMin, cMax),
            eOutOfRange);
  EXPECT_EQ(table->selectAt(KvGePoint3d(-5, 5, 0), view, 0, 0, false, row, column),
            eSubSelectionSetEmpty);
  EXPECT_EQ(table->selectAt(KvGePoint3d(-5, 5, 0), view, 0, 0, true, row, column), eOk);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);
  // Window from cell (3, 0) to cell (2, 2).
  ASSERT_EQ(table->selectWindow(KvGePoint3d(1, -3.5, 0), KvGePoint3d(5, -2.5, 0), view, 0, 0, a, b,
                                cMin, cMax),
            eOk);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(cMin, 0);
  EXPECT_EQ(cMax, 2);
  // The keyboard steps.
  int32_t r = 2, col = 0;
  EXPECT_EQ(table->moveCurrentCell(3, r, col), eOk);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(col, 0);
  r = 3, col = 2;
  EXPECT_EQ(table->moveCurrentCell(0, r, col), eInvalidInput);
  EXPECT_EQ(r, 3);
  r = 1, col = 2;
  EXPECT_EQ(table->moveCurrentCell(0, r, col), eOk);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(col, 0);
}

TEST_F(TableLayoutTest, AWindowEndingOffTheTableRunsToTheEdgeItPointsAt) {
  // Four rows of 1.0 run down from the origin, three columns of 2.0 (width 6, height 4); the
  // window starts in cell (1, 1).
  const KvDbObjectId id = addTable(4, 3);
  const KvDbTablePtr table = open(id);
  const KvGeVector3d view(0, 0, -1);
  const struct {
    const char* name;
    KvGePoint3d second;
    int32_t minRow, maxRow, minColumn, maxColumn;
  } cases[] = {
      {"above and left", {-5, 5, 0}, 0, 1, 0, 1},
      {"below and right", {10, -10, 0}, 1, 3, 1, 2},
      {"left of row 2", {-5, -2.5, 0}, 1, 2, 0, 1},
      {"right of row 3", {10, -3.5, 0}, 1, 3, 1, 2},
      {"above column 2", {5, 5, 0}, 0, 1, 1, 2},
      {"below column 0", {1, -10, 0}, 1, 3, 0, 1},
      {"below and left", {-5, -10, 0}, 9, 9, 9, 9},  // no rule: the outputs stay
  };
  for (const auto& c : cases) {
    int32_t minRow = 9, maxRow = 9, minColumn = 9, maxColumn = 9;
    KvArray<KvDbFullSubentPath> paths;
    ASSERT_EQ(table->selectWindow(KvGePoint3d(3, -1.5, 0), c.second, view, 0, 0, minRow, maxRow,
                                  minColumn, maxColumn, &paths),
              eOk)
        << c.name;
    EXPECT_EQ(minRow, c.minRow) << c.name;
    EXPECT_EQ(maxRow, c.maxRow) << c.name;
    EXPECT_EQ(minColumn, c.minColumn) << c.name;
    EXPECT_EQ(maxColumn, c.maxColumn) << c.name;
    ASSERT_EQ(paths.length(), 1) << c.name;
    ASSERT_EQ(paths[0].objectIds.length(), 1) << c.name;
    EXPECT_EQ(paths[0].objectIds[0], id) << c.name;
  }
}

// A window's corners give way to the merges at the stored sub-selection's corners, whatever
// cells the window itself found.
TEST_F(TableLayoutTest, AWindowIsWidenedToTheMergesAtTheStoredSubSelectionsCorners) {
  const KvDbObjectId id = addTable(4, 3);
  const KvDbTablePtr table = open(id);
  table->mergeCells(0, 1, 1, 2);
  const struct {
    const char* name;
    int32_t top, bottom, left, right;  // the stored sub-selection, -1 for none
    int32_t minRow, maxRow, minColumn, maxColumn;
  } cases[] = {
      {"none stored", -1, -1, -1, -1, 2, 3, 0, 0},
      {"unmerged corners", 2, 3, 2, 2, 2, 3, 0, 0},
      {"both corners in the merge", 1, 1, 1, 1, 0, 1, 1, 2},
      {"only the maximum corner merged", 0, 1, 0, 1, 2, 1, 0, 2},
  };
  const KvGeVector3d view(0, 0, -1);
  for (const auto& c : cases) {
    table->clearSubSelection();
    if (c.top >= 0) {
      ASSERT_EQ(table->putSubSelection(c.top, c.bottom, c.left, c.right, 0), eOk) << c.name;
    }
    // From cell (3, 0) to cell (2, 0).
    int32_t minRow = 9, maxRow = 9, minColumn = 9, maxColumn = 9;
    ASSERT_EQ(table->selectWindow(KvGePoint3d(1, -3.5, 0), KvGePoint3d(1, -2.5, 0), view, 0, 0,
                                  minRow, maxRow, minColumn, maxColumn),
              eOk)
        << c.name;
    EXPECT_EQ(minRow, c.minRow) << c.name;
    EXPECT_EQ(maxRow, c.maxRow) << c.name;
    EXPECT_EQ(minColumn, c.minColumn) << c.name;
    EXPECT_EQ(maxColumn, c.maxColumn) << c.name;
  }
}

TEST_F(TableLayoutTest, TheCurrentCellStepsByItsCodeAndStopsAtTheEdges) {
  const KvDbObjectId id = addTable(3, 3);
  const KvDbTablePtr table = open(id);
  const struct {
    int32_t code, row, column;
    KvResult result;
    int32_t toRow, toColumn;
  } cases[] = {
      {3, 1, 2, eOk, 1, 1},        {3, 1, 0, eOk, 0, 0},          {3, 0, 0, eInvalidInput, 0, 0},
      {4, 1, 1, eOk, 2, 1},        {4, 2, 1, eInvalidInput, 2, 1}, {5, 1, 1, eOk, 0, 1},
      {5, 0, 2, eInvalidInput, 0, 2}, {0, 0, 2, eOk, 1, 0},       {0, 2, 2, eInvalidInput, 2, 2},
      {0, 0, 0, eOk, 0, 1},        {4, -1, 0, eInvalidInput, -1, 0},
  };
  for (const auto& c : cases) {
    int32_t row = c.row, column = c.column;
    KvArray<KvDbFullSubentPath> paths;
    EXPECT_EQ(table->moveCurrentCell(c.code, row, column, &paths), c.result)
        << c.code << " " << c.row << " " << c.column;
    EXPECT_EQ(row, c.toRow) << c.code << " " << c.row << " " << c.column;
    EXPECT_EQ(column, c.toColumn) << c.code << " " << c.row << " " << c.column;
    EXPECT_EQ(paths.length(), 1) << c.code << " " << c.row << " " << c.column;
  }
}

TEST_F(TableLayoutTest, OnlyASubSelectionIsReported) {
  const KvDbObjectId id = addTable(3, 3);
  const KvDbTablePtr table = open(id);
  KvArray<KvDbFullSubentPath> paths;
  EXPECT_TRUE(table->reportSubSelection(paths));
  EXPECT_EQ(paths.length(), 0);
  ASSERT_EQ(table->putSubSelection(0, 1, 0, 1, 0), eOk);
  EXPECT_TRUE(table->reportSubSelection(paths));
  ASSERT_EQ(paths.length(), 1);
  ASSERT_EQ(paths[0].objectIds.length(), 1);
  EXPECT_EQ(paths[0].objectIds[0], id);
}

TEST_F(TableLayoutTest, CellCornersAndAttachmentPointsFollowThePlacement) {
  const KvDbObjectId id = addTable(3, 2);
  const KvDbTablePtr table = open(id);
  table->putPosition(KvGePoint3d(10, 20, 0));
  table->putDirection(KvGeVector3d(0, 1, 0));
  KvGePoint3d corners[4];
  table->fetchCellCorners(1, 1, true, corners);
  // Turned a quarter: columns run along +Y, rows along +X (downwards turned with the table).
  EXPECT_TRUE(near(corners[0], KvGePoint3d(11, 22, 0)));
  EXPECT_TRUE(near(corners[3], KvGePoint3d(12, 24, 0)));
  KvGePoint3d inner[4];
  table->fetchCellCorners(1, 1, false, inner);
  EXPECT_TRUE(near(inner[0], KvGePoint3d(11.06, 22.06, 0)));
  table->putAlignment(1, 1, 5);
  EXPECT_TRUE(near(table->fetchCellAttachmentPoint(1, 1), KvGePoint3d(11.5, 23, 0)));
  EXPECT_THROW(table->fetchCellCorners(3, 0, true, corners), KvError);
  EXPECT_THROW(table->fetchCellAttachmentPoint(0, 2), KvError);
}

TEST_F(TableLayoutTest, AttachmentPointsStandAMarginInsideTheCellForEveryAlignment) {
  // Cell (1, 1) spans x 2..4 and the second row's 1.0; margins 0.06. Rows run down from y = 0
  // (flow 0) or up from it (flow 1); the top is the edge nearer the first row either way.
  const struct {
    int32_t flow, alignment;
    double x, y;
  } cases[] = {
      {0, 1, 2.06, -1.06}, {0, 2, 3.0, -1.06}, {0, 3, 3.94, -1.06}, {0, 4, 2.06, -1.5},
      {0, 5, 3.0, -1.5},   {0, 6, 3.94, -1.5}, {0, 7, 2.06, -1.94}, {0, 8, 3.0, -1.94},
      {0, 9, 3.94, -1.94}, {1, 1, 2.06, 1.06}, {1, 6, 3.94, 1.5},   {1, 9, 3.94, 1.94},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addTable(3, 2);
    const KvDbTablePtr table = open(id);
    table->putFlowDirection(c.flow);
    // Turning the flow keeps the table in place by moving its position; put it back at 0.
    table->putPosition(KvGePoint3d(0, 0, 0));
    table->putAlignment(1, 1, c.alignment);
    const KvGePoint3d p = table->fetchCellAttachmentPoint(1, 1);
    EXPECT_TRUE(near(p, KvGePoint3d(c.x, c.y, 0)))
        << c.flow << " " << c.alignment << ": " << p.x << ", " << p.y;
  }
}

TEST_F(TableLayoutTest, TheBlocksATableDrawsThroughKeepTheHardPointerMarkUntilAFilingRunEnds) {
  // Tables in model space's list, where a purge's walk finds them; the second is given a block
  // before its first close, which keeps it as a copy whose block came along would.
  const KvDbObjectId given = addLineBlock(u"*T", KvGePoint3d(1, 1, 0));
  given.stub()->clearFlags(KvDbFilingMarks::kHardPointed);
  KvDbObjectId ids[2];
  for (int32_t t = 0; t < 2; ++t) {
    const KvDbTablePtr table = KvDbTable::createInstance();
    const auto space = KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    ids[t] = space->addEntity(table.get());
    table->putTableStyleId(database->tableStyleIdLoaded());
    table->putSize(1, 2);
    const KvSmartPtr<KvDbTableContent> content = table->tableContent();
    while (content->numContents(0, 1) < 2)
      content->insertContent(0, 1, content->numContents(0, 1));
    content->putText(0, 1, 0, KvString(u"one"));
    content->putText(0, 1, 1, KvString(u"two"));
    if (t == 1) {
      table->putBlockRecordId(given);
      table->tableImpl()->stateFlags |= 0x04;
    }
  }
  KvDbObjectId contentsBlock;
  for (const KvDbObjectPtr& e : blockEntities(ids[0]))
    if (const auto insert = KvDbBlockReference::query(e.get()))
      contentsBlock = insert->blockRecordId();
  ASSERT_FALSE(contentsBlock.isNull());
  ASSERT_EQ(open(ids[1], KvDb::openForReading)->blockRecordId(), given);
  const struct {
    const char* name;
    KvDbObjectId block;
  } kBlocks[] = {
      {"the block a new table makes", open(ids[0], KvDb::openForReading)->blockRecordId()},
      {"a cell's block of contents", contentsBlock},
      {"a block a new table was given", given}};
  KvArray<KvDbObjectId> candidates;
  for (const auto& b : kBlocks) {
    SCOPED_TRACE(b.name);
    EXPECT_TRUE(b.block.stub()->hasFlag(KvDbFilingMarks::kHardPointed));
    candidates.pushBack(b.block);
  }
  // A purge keeps the blocks of tables; its walk is a filing run, and the run's end takes every
  // mark away.
  ASSERT_EQ(database->purgeIds(candidates), eOk);
  EXPECT_TRUE(candidates.isEmpty());
  for (const auto& b : kBlocks) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(b.block.stub()->hasFlag(KvDbFilingMarks::kHardPointed));
  }
}

// The texts of a cell with several contents, stacked: down the cell with the vertical spacing
// between them, or across it with the horizontal spacing; aligned on the first one's width
// (stacked down) or height (stacked across).
// Texts stacked side by side are measured at their share of the cell's width: a text that fits
// the whole width on one line wraps in its third, and the three stay inside the cell.
TEST_F(TableLayoutTest, StackedTextsAreMeasuredAtTheirShareOfTheCell) {
  const KvDbObjectId id = addTable(1, 1);
  const KvDbTablePtr table = open(id, KvDb::openForWriting);
  table->putColumnWidth(0, 6.0);
  const KvSmartPtr<KvDbTableContent> content = table->tableContent();
  while (content->numContents(0, 0) < 3)
    content->insertContent(0, 0, content->numContents(0, 0));
  for (int32_t i = 0; i < 3; ++i)
    content->putText(0, 0, i, KvString(u"aaa bbb ccc ddd eee fff ggg hhh"));
  KvCellContentGeometry whole, third;
  KvDbTableImpl::layoutCellText(table.get(), 0, 0, 6.0, 1.0, whole, 0);
  KvDbTableImpl::layoutCellText(table.get(), 0, 0, 2.0, 1.0, third, 0);
  // One line in the whole width, more in a third of it.
  ASSERT_GT(third.height, whole.height + 0.1);
  content->putContentLayout(0, 0, 2);
  KvCellContentGeometry cell;
  table->tableImpl()->layoutMultipleContents(table.get(), 0, 0, 6.0, 1.0, cell);
  ASSERT_TRUE(cell.produced);
  EXPECT_GT(cell.height, whole.height + 0.1);
  EXPECT_LE(cell.width, 6.0 + kEps);
}

TEST_F(TableLayoutTest, StackedContentsFollowOneAnotherWithTheirSpacing) {
  const KvDbObjectId id = addTable(1, 1);
  const KvDbTablePtr table = open(id, KvDb::openForWriting);
  table->putColumnWidth(0, 6.0);
  const KvSmartPtr<KvDbTableContent> content = table->tableContent();
  while (content->numContents(0, 0) < 3)
    content->insertContent(0, 0, content->numContents(0, 0));
  const char* texts[3] = {"a", "bbbb", "cc\Pcc"};
  for (int32_t i = 0; i < 3; ++i)
    content->putText(0, 0, i, KvString(texts[i]));
  const double across = 0.2, down = 0.1;
  content->putMargin(0, 0, 16, across);
  content->putMargin(0, 0, 32, down);
  for (const bool vertical : {true, false})
    for (const int32_t a : {1, 3, 5, 9}) {
      SCOPED_TRACE(std::string(vertical ? "down" : "across") + ", alignment " +
                   std::to_string(a));
      table->putAlignment(0, 0, a);
      std::vector<KvCellContentGeometry> records(3);
      for (int32_t i = 0; i < 3; ++i)
        KvDbTableImpl::layoutCellText(table.get(), 0, 0, 6.0, 0.0, records[size_t(i)], i);
      if (vertical)
        KvDbTableImpl::placeStackedVertically(table.get(), 0, 0, 6.0, 3.0, records);
      else
        KvDbTableImpl::placeStackedHorizontally(table.get(), 0, 0, 6.0, 3.0, records);
      const int32_t column = (a - 1) % 3, row = (a - 1) / 3;
      const double firstWidth = records[0].width, firstHeight = records[0].height;
      double run = 0.0;
      for (int32_t i = 0; i < 3; ++i) {
        const KvCellContentGeometry& r = records[size_t(i)];
        ASSERT_TRUE(r.produced);
        const KvGePoint3d at = KvDbMText::query(r.entity.get())->fetchLocation();
        double x = 0.0, y = 0.0;
        if (vertical) {
          const double reference = i == 0 ? r.width : firstWidth;
          x = column == 1 ? reference / 2 : column == 2 ? reference : 0.0;
          y = run - (row == 1 ? r.height / 2 : row == 2 ? r.height : 0.0);
          run -= r.height + down;
        } else {
          x = run + (column == 1 ? r.width / 2 : column == 2 ? r.width : 0.0);
          const double reference = i == 0 ? r.height : firstHeight;
          y = row == 1 ? reference / 2 : row == 0 && i > 0 ? firstHeight : 0.0;
          run += r.width + across;
        }
        EXPECT_NEAR(at.x, x, kEps) << "content " << i;
        EXPECT_NEAR(at.y, y, kEps) << "content " << i;
      }
    }
}

// Flowing contents go along a line of the cell's inner width and wrap to the next line when the
// room left is less than twice the text height; a text with more room left than that is narrowed
// to it instead.
TEST_F(TableLayoutTest, FlowingContentsWrapWhenLessThanTwoTextHeightsAreLeft) {
  const KvDbObjectId id = addTable(1, 1);
  const KvDbTablePtr table = open(id, KvDb::openForWriting);
  table->putColumnWidth(0, 2.0);
  table->putRowHeight(0, 3.0);
  const KvSmartPtr<KvDbTableContent> content = table->tableContent();
  while (content->numContents(0, 0) < 5)
    content->insertContent(0, 0, content->numContents(0, 0));
  // The last one finds less than two text heights left but more than one.
  const char* texts[5] = {"aaaa", "bbbbbbbb", "cccccccc", "dddddddddddddd", "eeee"};
  for (int32_t i = 0; i < 5; ++i)
    content->putText(0, 0, i, KvString(texts[i]));
  content->putContentLayout(0, 0, 1);
  const double g = 0.1, IW = 2.0 - 2 * 0.06;
  content->putMargin(0, 0, 32, g);
  int32_t wraps = 0, narrowed = 0;
  for (const int32_t a : {1, 5, 9}) {
    SCOPED_TRACE("alignment " + std::to_string(a));
    table->putAlignment(0, 0, a);
    std::vector<KvCellContentGeometry> records(5);
    for (int32_t i = 0; i < 5; ++i)
      KvDbTableImpl::layoutCellText(table.get(), 0, 0, 2.0, 3.0, records[size_t(i)], i);
    std::vector<KvCellContentGeometry> measured = records;
    std::vector<double> widths;
    for (const KvCellContentGeometry& r : measured)
      widths.push_back(r.width);
    KvDbTableImpl::placeFlowing(table.get(), 0, 0, records);
    const int32_t column = (a - 1) % 3, row = (a - 1) / 3;
    double x = 0.0, lineY = 0.0, l = 0.0, m = 0.0;
    int32_t k = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      double width = widths[i];
      const double height = records[i].height;
      if (x + width > IW) {
        const double room = IW - x;
        if (2 * 0.18 > room) {
          lineY -= (k != 0 || row == 0 ? m : row == 1 ? m / 2 : 0.0) + g;
          l = 0.0;
          m = height;
          ++k;
          x = 0.0;
          ++wraps;
        } else {
          width = room;
          ++narrowed;
        }
      }
      double ex = x + (column == 1 ? width / 2 : column == 2 ? width : 0.0);
      double ey = lineY;
      if (row == 1) ey += k != 0 ? -height / 2 : l != 0.0 ? l / 2 : 0.0;
      if (row == 2 && k != 0) ey -= height;
      if (row == 0 && l != 0.0) ey += l;
      const KvGePoint3d at = KvDbMText::query(records[i].entity.get())->fetchLocation();
      EXPECT_NEAR(at.x, ex, kEps) << "content " << i;
      EXPECT_NEAR(at.y, ey, kEps) << "content " << i;
      EXPECT_NEAR(records[i].width, width, kEps) << "content " << i;
      if (l == 0.0) l = height;
      m = std::max(m, height);
      x += width + g;
    }
  }
  // The texts were chosen so that both ways of making room are taken.
  EXPECT_GT(wraps, 0);
  EXPECT_GT(narrowed, 0);
}

TEST_F(TableLayoutTest, ACellWithSeveralContentsBecomesOneInsertedBlockThatRegenerationReplaces) {
  const KvDbObjectId id = addTable(1, 1);
  {
    const KvDbTablePtr table = open(id);
    table->putColumnWidth(0, 6.0);
    const KvSmartPtr<KvDbTableContent> content = table->tableContent();
    while (content->numContents(0, 0) < 3)
      content->insertContent(0, 0, content->numContents(0, 0));
    ASSERT_EQ(content->numContents(0, 0), 3);
    for (int32_t i = 0; i < 3; ++i)
      content->putText(0, 0, i, KvString(("part" + std::to_string(i)).c_str()));
    content->putContentLayout(0, 0, 4);  // stacked vertically
    content->putMargin(0, 0, 16, 0.25);
  }
  auto anonymousBlocks = [&] {
    int32_t count = 0;
    const auto blocks =
        KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForReading).get());
    for (auto it = blocks->newIterator(); !it->done(); it->step()) {
      const KvDbObjectPtr record = it->recordId().openOrThrow(KvDb::openForReading);
      const std::string name =
          std::string(KvDbBlockTableRecord::query(record.get())->fetchName().toAnsi());
      if (name.rfind("*U", 0) == 0) ++count;
    }
    return count;
  };
  {
    const KvDbTablePtr table = open(id);
    EXPECT_EQ(table->fetchCellKind(0, 0), 3);
    // Stacked vertically: the three heights, two spacings and the margins above and below.
    KvCellContentGeometry whole;
    KvDbTableImpl::measureMultipleContents(table.get(), 0, 0, 6.0, 1.0, whole);
    double parts = 0.0;
    for (int32_t i = 0; i < 3; ++i) {
      KvCellContentGeometry one;
      KvDbTableImpl::layoutCellText(table.get(), 0, 0, 6.0, 0.0, one, i);
      ASSERT_TRUE(one.produced);
      parts += one.height;
    }
    EXPECT_NEAR(whole.height, parts + 2 * 0.25 + 2 * 0.06, kEps);
  }
  regenerate(id);
  const std::vector<KvDbObjectPtr> entities = blockEntities(id);
  ASSERT_EQ(kindsOf(entities), "BLLLL");
  const auto reference = KvDbBlockReference::query(entities[0].get());
  const auto inserted = KvDbBlockTableRecord::query(
      reference->blockRecordId().openOrThrow(KvDb::openForReading).get());
  int32_t texts = 0;
  for (KvDbObjectIteratorPtr it = inserted->newEntityIterator(); !it->done(); it->step())
    if (KvDbMText::query(it->entity().get())) ++texts;
  EXPECT_EQ(texts, 3);
  // However often the table is drawn again, one block holds the cell's contents.
  regenerate(id);
  regenerate(id);
  EXPECT_EQ(anonymousBlocks(), 1);
}

// A regeneration measures twice at most: what the second measurement would still need waits
// for the next regeneration. Here a wide block widens the column, and the turned texts above it,
// wrapped at the wider column, would need a taller row than the first measurement asked for.
TEST_F(TableLayoutTest, ARegenerationMeasuresAgainOnceAndFitsNoMore) {
  const KvDbObjectId id = addTable(2, 1);
  const KvDbObjectId wide = addLineBlock(u"Wide", KvGePoint3d(6.0, 0.2, 0.0));
  const KvString text(u"one two three four five six seven eight nine ten eleven twelve");
  {
    const KvDbTablePtr table = open(id);
    const KvSmartPtr<KvDbTableContent> content = table->tableContent();
    while (content->numContents(0, 0) < 2)
      content->insertContent(0, 0, content->numContents(0, 0));
    for (int32_t i = 0; i < 2; ++i) {
      content->putText(0, 0, i, text);
      content->putRotation(0, 0, i, std::numbers::pi / 4);
    }
    content->putContentLayout(0, 0, 4);  // stacked vertically
    content->putBlockTableRecordId(1, 0, 0, wide);
    content->putBlockScale(1, 0, 0, 1.0);
    ASSERT_EQ(table->fetchCellKind(0, 0), 3);
    ASSERT_EQ(table->fetchCellKind(1, 0), 2);
  }
  // The needs of the first measurement, at the sizes the table starts with.
  double firstRow = 0.0, firstColumn = 0.0;
  {
    const KvDbTablePtr table = open(id);
    KvCellContentGeometry turned, block;
    table->tableImpl()->layoutMultipleContents(table.get(), 0, 0, 2.0, 1.0, turned);
    KvDbTableImpl::layoutCellBlock(table.get(), 1, 0, 2.0, 1.0, block, -1);
    firstRow = turned.height;
    firstColumn = block.width;
  }
  ASSERT_GT(firstRow, 1.0);
  ASSERT_GT(firstColumn, 2.0);
  regenerate(id);
  const KvDbTablePtr table = open(id);
  EXPECT_NEAR(table->fetchColumnWidth(0), firstColumn, kEps);
  EXPECT_NEAR(table->fetchRowHeight(0), firstRow, kEps);
  // Measured at the fitted sizes the texts would want more: that is left to the next time.
  KvCellContentGeometry again;
  table->tableImpl()->layoutMultipleContents(table.get(), 0, 0, table->fetchColumnWidth(0),
                                             table->fetchRowHeight(0), again);
  EXPECT_GT(again.height, table->fetchRowHeight(0) + 0.1);
}

// Contents of which none is made still become an inserted block, an empty one: its size, from
// the empty box, is below zero and grows no row or column.
TEST_F(TableLayoutTest, SeveralContentsOfWhichNoneIsMadeInsertAnEmptyBlockThatGrowsNothing) {
  const KvDbObjectId id = addTable(1, 1);
  {
    const KvDbTablePtr table = open(id);
    const KvSmartPtr<KvDbTableContent> content = table->tableContent();
    while (content->numContents(0, 0) < 2)
      content->insertContent(0, 0, content->numContents(0, 0));
    ASSERT_EQ(table->fetchCellKind(0, 0), 3);
    KvCellContentGeometry E;
    table->tableImpl()->layoutMultipleContents(table.get(), 0, 0, 2.0, 1.0, E);
    EXPECT_TRUE(E.produced);
    EXPECT_LT(E.height, 0.0);
    EXPECT_LT(E.width, 0.0);
    EXPECT_EQ(E.scale, 1.0);
    const auto reference = KvDbBlockReference::query(E.entity.get());
    ASSERT_NE(reference.get(), nullptr);
    const auto block = KvDbBlockTableRecord::query(
        reference->blockRecordId().openOrThrow(KvDb::openForReading).get());
    ASSERT_NE(block.get(), nullptr);
    EXPECT_EQ(std::string(block->fetchName().toAnsi()).substr(0, 2), "*U");
    EXPECT_TRUE(block->newEntityIterator()->done());
  }
  regenerate(id);
  const KvDbTablePtr table = open(id, KvDb::openForReading);
  EXPECT_NEAR(table->fetchRowHeight(0), 1.0, kEps);
  EXPECT_NEAR(table->fetchColumnWidth(0), 2.0, kEps);
}

TEST_F(TableLayoutTest, TheMinimumSizeOfTheTableSumsItsColumnsAndRows) {
  const KvDbObjectId id = addTable(2, 3);
  const KvDbTablePtr table = open(id);
  table->putTextString(1, 2, KvString(u"some\\Ptext\\Pon\\Plines"));
  double width = 0.0, height = 0.0;
  for (int32_t c = 0; c < 3; ++c)
    width += table->fetchMinimumColumnWidth(c);
  for (int32_t r = 0; r < 2; ++r)
    height += table->fetchMinimumRowHeight(r);
  EXPECT_NEAR(table->fetchMinimumWidth(), width, kEps);
  EXPECT_NEAR(table->fetchMinimumHeight(), height, kEps);
  // The text's row needs more than an empty one.
  EXPECT_GT(table->fetchMinimumRowHeight(1), table->fetchMinimumRowHeight(0));
}

TEST_F(TableLayoutTest, ATableThatHandedItsIdentityOverLeavesTheStylesReactorsAlone) {
  const KvDbObjectId id = addTable(1, 1);
  const KvDbObjectId style = open(id, KvDb::openForReading)->fetchTableStyleId();
  const KvSmartPtr<KvDbTableStyle> other = KvDbTableStyle::createInstance();
  const KvDbObjectId otherId = other->postToDatabase(database.get(), KvString(u"Other"));
  KvDbTablePtr old = open(id);
  const KvDbTablePtr successor = KvDbTable::createInstance();
  old->passIdentityTo(successor.get(), false, false);
  // The id is the successor's now: the old table's style change is not the id's.
  old->putTableStyleId(otherId);
  const auto reactorsOf = [&](KvDbObjectId s) {
    return s.openOrThrow(KvDb::openForReading)->hasPersistentReactor(id);
  };
  EXPECT_FALSE(reactorsOf(otherId));
  EXPECT_EQ(old->fetchTableStyleId(), otherId);
  old = nullptr;
  (void)style;
}

TEST_F(TableLayoutTest, TheBlocksTextShowsACopyOfTheCellsField) {
  const KvDbObjectId id = addTable(1, 1);
  KvDbObjectId fieldId;
  {
    const KvDbTablePtr table = open(id);
    const KvSmartPtr<KvDbField> made = KvDbField::createInstance();
    made->putFieldCode(KvString(u"shown"), 0);
    fieldId = database->addObject(made.get(), id);
    table->putTextString(0, 0, KvString(u"placeholder"));
    table->putFieldId(0, 0, fieldId);
  }
  const KvDbObjectId owner = fieldId.openOrThrow(KvDb::openForReading)->ownerObjectId();
  for (int32_t pass = 0; pass < 2; ++pass) {
    regenerate(id);
    KvSmartPtr<KvDbMText> mtext;
    for (const KvDbObjectPtr& e : blockEntities(id))
      if (const auto m = KvDbMText::query(e.get())) mtext = m;
    ASSERT_TRUE(mtext) << pass;
    const KvDbObjectPtr shown = mtext->openField(KvString(u"TEXT"), KvDb::openForReading);
    ASSERT_TRUE(shown) << pass;
    EXPECT_NE(shown->id(), fieldId) << pass;
    // The cell's own field stays the table's, whatever became of the block's old entities.
    EXPECT_FALSE(fieldId.objectErased()) << pass;
    EXPECT_EQ(fieldId.openOrThrow(KvDb::openForReading)->ownerObjectId(), owner) << pass;
    EXPECT_EQ(open(id, KvDb::openForReading)->fetchFieldId(0, 0), fieldId) << pass;
  }
}

TEST_F(TableLayoutTest, DoubleEdgesArePairsOfLinesThatMeetAtTheCorners) {
  const KvDbObjectId id = addTable(1, 1);
  {
    const KvSmartPtr<KvDbTableContent> content = open(id)->tableContent();
    content->putGridLineStyle(0, 0, 1 | 4 | 8 | 32, 2);
    content->putGridDoubleLineSpacing(0, 0, 1 | 4 | 8 | 32, 0.1);
  }
  regenerate(id);
  const KvDbTablePtr table = open(id, KvDb::openForReading);
  const double w = table->fetchColumnWidth(0), h = table->fetchRowHeight(0), g = 0.05;
  std::vector<std::pair<KvGePoint3d, KvGePoint3d>> got;
  for (const KvSmartPtr<KvDbLine>& line : lines(id))
    got.emplace_back(line->fetchStartPoint(), line->fetchEndPoint());
  ASSERT_EQ(got.size(), 8u);
  auto has = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
    for (const auto& l : got)
      if (near(l.first, a) && near(l.second, b)) return true;
    return false;
  };
  // The outer top line runs out over the left and right pairs, the inner one stops at them.
  EXPECT_TRUE(has({-g, g, 0}, {w + g, g, 0}));
  EXPECT_TRUE(has({g, -g, 0}, {w - g, -g, 0}));
  // The bottom pair likewise, the inner line above the outer.
  EXPECT_TRUE(has({g, -h + g, 0}, {w - g, -h + g, 0}));
  EXPECT_TRUE(has({-g, -h - g, 0}, {w + g, -h - g, 0}));
  // The inner right line runs between the inner top and bottom lines, the outer left and right
  // lines from the outer top to the outer bottom line.
  EXPECT_TRUE(has({w - g, -g, 0}, {w - g, -h + g, 0}));
  EXPECT_TRUE(has({w + g, g, 0}, {w + g, -h - g, 0}));
  EXPECT_TRUE(has({-g, g, 0}, {-g, -h - g, 0}));
}

TEST_F(TableLayoutTest, APickInACellWithSeveralContentsNamesTheContentUnderIt) {
  const KvDbObjectId id = addTable(1, 1);
  const KvDbTablePtr table = open(id);
  table->putRowHeight(0, 3.0);
  const KvSmartPtr<KvDbTableContent> content = table->tableContent();
  while (content->numContents(0, 0) < 3)
    content->insertContent(0, 0, content->numContents(0, 0));
  for (int32_t i = 0; i < 3; ++i)
    content->putText(0, 0, i, KvString(("line" + std::to_string(i)).c_str()));
  content->putContentLayout(0, 0, 4);
  content->putMargin(0, 0, 16, 0.2);
  KvCellContentGeometry first;
  KvDbTableImpl::layoutCellText(table.get(), 0, 0, 2.0, 1.0, first, 0);
  ASSERT_GT(first.height, 0.0);
  const KvGeVector3d view(0, 0, -1);
  // Rows run downwards from y 0: the contents are stacked from the cell's top.
  const struct {
    double depth;
    int32_t content;
  } cases[] = {{first.height / 2, 0}, {first.height + 0.2 + first.height / 2, 1}, {2.95, 2}};
  for (const auto& c : cases) {
    int32_t row = -1, column = -1, index = -1, kind = -1;
    ASSERT_TRUE(
        table->hitTestItem(KvGePoint3d(1.0, -c.depth, 0), view, 0, 0, row, column, index, kind));
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(index, c.content) << c.depth;
  }
}

// Contents side by side are walked rightwards, contents that do not flow for want of room
// downwards; a pick in the spacing after a content names the next one, a pick past the last
// content the last.
TEST_F(TableLayoutTest, APickNamesTheContentAlongTheWayTheContentsAreLaidOut) {
  const struct {
    const char* name;
    int32_t layout;
    double width, spacing;
    bool downwards;
  } layouts[] = {
      {"side by side", 2, 6.0, 0.2, false},
      {"flowing without room", 1, 0.4, 0.1, true},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.name);
    const KvDbObjectId id = addTable(1, 1);
    const KvDbTablePtr table = open(id);
    table->putRowHeight(0, 3.0);
    table->putColumnWidth(0, l.width);
    const KvSmartPtr<KvDbTableContent> content = table->tableContent();
    while (content->numContents(0, 0) < 3)
      content->insertContent(0, 0, content->numContents(0, 0));
    for (int32_t i = 0; i < 3; ++i)
      content->putText(0, 0, i, KvString(std::string(1, char('a' + i)).c_str()));
    content->putContentLayout(0, 0, l.layout);
    content->putMargin(0, 0, 32, l.spacing);
    // Each content as the hit test measures it: at a third of the width when side by side.
    double size[3];
    for (int32_t i = 0; i < 3; ++i) {
      KvCellContentGeometry record;
      KvDbTableImpl::layoutCellText(table.get(), 0, 0, l.layout == 2 ? l.width / 3 : l.width,
                                    3.0, record, i);
      ASSERT_TRUE(record.produced);
      size[i] = l.downwards ? record.height : record.width;
      ASSERT_GT(size[i], 0.0);
    }
    const double end = size[0] + size[1] + size[2] + 2 * l.spacing;
    ASSERT_LT(end, l.downwards ? 3.0 : l.width);
    const struct {
      double at;
      int32_t content;
    } cases[] = {
        {size[0] / 2, 0},
        {size[0] + l.spacing / 2, 1},
        {size[0] + l.spacing + size[1] / 2, 1},
        {size[0] + size[1] + 2 * l.spacing + size[2] / 2, 2},
        {(end + (l.downwards ? 3.0 : l.width)) / 2, 2},
    };
    const KvGeVector3d view(0, 0, -1);
    for (const auto& c : cases) {
      const KvGePoint3d pick =
          l.downwards ? KvGePoint3d(l.width / 2, -c.at, 0) : KvGePoint3d(c.at, -1.5, 0);
      int32_t row = -1, column = -1, index = -1, kind = -1;
      ASSERT_TRUE(table->hitTestItem(pick, view, 0, 0, row, column, index, kind)) << c.at;
      EXPECT_EQ(kind, 1) << c.at;
      EXPECT_EQ(index, c.content) << c.at;
    }
  }
}

// A block fitted to its cell among side-by-side or flowing contents takes its share of the free
// width before the pick is walked: the far edge of a 4 x 1 block lies where the scaled block
// ends.
TEST_F(TableLayoutTest, APickWalksAFittedBlockAtItsShareOfTheFreeWidth) {
  for (const int32_t layout : {2, 1}) {
    SCOPED_TRACE(layout);
    const KvDbObjectId id = addTable(1, 1);
    const KvDbObjectId block =
        addLineBlock(layout == 2 ? u"Fitted2" : u"Fitted1", KvGePoint3d(4.0, 1.0, 0.0));
    const KvDbTablePtr table = open(id);
    const double W = 6.0, H = 3.0, s = 0.2, margin = 0.06;
    table->putRowHeight(0, H);
    table->putColumnWidth(0, W);
    const KvSmartPtr<KvDbTableContent> content = table->tableContent();
    while (content->numContents(0, 0) < 3)
      content->insertContent(0, 0, content->numContents(0, 0));
    content->putText(0, 0, 0, KvString(u"a"));
    content->putBlockTableRecordId(0, 0, 1, block);
    content->putAutoScale(0, 0, 1, true);
    content->putText(0, 0, 2, KvString(u"c"));
    content->putContentLayout(0, 0, layout);
    content->putMargin(0, 0, 32, s);
    // Side by side each text is measured at a third of the width, flowing at the whole.
    KvCellContentGeometry first;
    KvDbTableImpl::layoutCellText(table.get(), 0, 0, layout == 2 ? W / 3 : W, H, first, 0);
    ASSERT_TRUE(first.produced);
    // Two texts and one fitted block share what the spacing and the margins leave.
    const double free = (W - 2 * s - 2 * margin) / 3;
    ASSERT_GE(free, 2 * 0.18);  // room enough to flow
    const double k = layout == 2 ? std::min(free / 4.0, (H - 2 * margin) / 1.0) : free / 4.0;
    const double blockEnd = first.width + s + 4.0 * k;
    ASSERT_LT(blockEnd + s, first.width + s + 4.0);
    const struct {
      double x;
      int32_t content;
    } cases[] = {{first.width + s + 2.0 * k, 1}, {blockEnd + s / 2, 2}, {blockEnd + s + 0.01, 2}};
    const KvGeVector3d view(0, 0, -1);
    for (const auto& c : cases) {
      int32_t row = -1, column = -1, index = -1, kind = -1;
      ASSERT_TRUE(table->hitTestItem(KvGePoint3d(c.x, -1.5, 0), view, 0, 0, row, column, index,
                                     kind))
          << c.x;
      EXPECT_EQ(index, c.content) << c.x;
    }
  }
}

TEST_F(TableLayoutTest, ACopiedTableGetsABlockOfItsOwn) {
  const KvDbObjectId id = addTable(2, 2);
  open(id)->putTextString(0, 0, KvString(u"original"));
  const KvDbObjectId block = open(id, KvDb::openForReading)->blockRecordId();
  std::vector<KvDbHandle> handles;
  for (const KvDbObjectPtr& e : blockEntities(id))
    handles.push_back(e->objectHandle());
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), database.get(),
                                          KvDbCloneContext::kDeepCopy);
  KvArray<KvDbObjectId> ids;
  ids.pushBack(id);
  database->copyObjectsDeep(ids, database->modelSpaceBlockId(), map);
  KvDbCloneIdPair pair;
  pair.key = id;
  ASSERT_TRUE(map.lookup(pair));
  const KvDbObjectId copy = pair.value;
  ASSERT_FALSE(copy.isNull());
  // Its block is a new one, drawn for it; the original's block and entities stay as they were.
  const KvDbObjectId copied = open(copy, KvDb::openForReading)->blockRecordId();
  EXPECT_FALSE(copied.isNull());
  EXPECT_NE(copied, block);
  EXPECT_EQ(open(id, KvDb::openForReading)->blockRecordId(), block);
  std::vector<KvDbHandle> after;
  for (const KvDbObjectPtr& e : blockEntities(id))
    after.push_back(e->objectHandle());
  EXPECT_EQ(after, handles);
  EXPECT_EQ(blockEntities(copy).size(), handles.size());
  // Editing the copy leaves the original's block alone.
  open(copy)->putTextString(0, 0, KvString(u"copy"));
  bool original = false;
  for (const KvDbObjectPtr& e : blockEntities(id))
    if (const auto mtext = KvDbMText::query(e.get()))
      original = original || std::string(mtext->fetchContents().toAnsi()) == "original";
  EXPECT_TRUE(original);
}

TEST_F(TableLayoutTest, ExplodingATableGivesTheEntitiesOfItsBlockInPlace) {
  const KvDbObjectId id = addTable(2, 2);
  {
    const KvDbTablePtr table = open(id);
    table->putTextString(1, 1, KvString(u"exploded"));
    table->putPosition(KvGePoint3d(100, 50, 0));
  }
  regenerate(id);
  const std::string block = kindsOf(blockEntities(id));
  KvArray<KvDbObjectPtr> exploded;
  ASSERT_EQ(open(id, KvDb::openForReading)->explodeEntity(exploded), eOk);
  std::vector<KvDbObjectPtr> list;
  for (int32_t i = 0; i < exploded.length(); ++i)
    list.push_back(exploded[i]);
  EXPECT_EQ(kindsOf(list), block);
  // Placed where the table stands: every line starts at or right of its position, below it.
  for (const KvDbObjectPtr& entity : list)
    if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(entity.get())) {
      EXPECT_GE(line->fetchStartPoint().x, 100.0 - kEps);
      EXPECT_LE(line->fetchStartPoint().y, 50.0 + kEps);
    }
}

TEST_F(TableLayoutTest, PicksAndCornersFindTheFragmentOfABrokenTable) {
  const KvDbObjectId id = addTable(10, 2);
  const KvDbTablePtr table = open(id);
  KvDbTableImpl* impl = table->tableImpl();
  impl->breakData.breakOptions = 0x1;
  impl->breakData.breakFlowDirection = 1;
  impl->breakData.breakSpacing = 0.5;
  KvTableBreakPosition first;
  first.height = 3.5;
  impl->breakData.positions.pushBack(first);
  // Fragments of rows 0-2, 3-5, 6-8 and 9, each 4.0 wide, 4.5 apart.
  const struct {
    double x, y;
    int32_t row, column, fragment;
  } cases[] = {{1.0, -0.5, 0, 0, 0}, {4.5 + 3.0, -1.5, 4, 1, 1}, {13.5 + 0.5, -0.5, 9, 0, 3}};
  for (const auto& c : cases) {
    int32_t row = -1, column = -1, fragment = -1;
    ASSERT_TRUE(table->hitTest(KvGePoint3d(c.x, c.y, 0), KvGeVector3d(0, 0, -1), 0, 0, row, column,
                               &fragment))
        << c.x;
    EXPECT_EQ(row, c.row) << c.x;
    EXPECT_EQ(column, c.column) << c.x;
    EXPECT_EQ(fragment, c.fragment) << c.x;
    KvGePoint3d corners[4];
    table->fetchCellCorners(c.row, c.column, true, corners);
    // The picked point lies inside the corners found for the cell.
    EXPECT_LE(corners[0].x, c.x);
    EXPECT_GE(corners[3].x, c.x);
    EXPECT_GE(corners[0].y, c.y);
    EXPECT_LE(corners[3].y, c.y);
  }
  // Between two fragments no cell is hit.
  int32_t row = 7, column = 7;
  EXPECT_FALSE(
      table->hitTest(KvGePoint3d(4.25, -0.5, 0), KvGeVector3d(0, 0, -1), 0, 0, row, column));
}

// --- drawing -----------------------------------------------------------------------------------

TEST_F(TableLayoutTest, AHighlightedTableShowsItsLabelsOnlyInTheDisplayDrawing) {
  const KvDbObjectId id = addTable(3, 2);
  regenerate(id);
  const KvDbTablePtr table = open(id, KvDb::openForReading);
  table->highlightDefault(nullptr, true);
  auto texts = [&](int32_t kind) {
    kvgrdata_log::LogDraw draw(kind);
    try {
      draw.drawWhole(table.get());
    } catch (const KvError& e) {
      ADD_FAILURE() << "the drawing raised " << int(e.resultCode());
    }
    std::vector<std::string> out;
    for (const kvgrdata_log::Entry& e : draw.log)
      if (e.kind == "text") out.push_back(e.text);
    return out;
  };
  // The cells are empty: every text is a label, the columns' letters then the rows' numbers.
  EXPECT_EQ(texts(2), (std::vector<std::string>{"A", "B", "1", "2", "3"}));
  EXPECT_TRUE(texts(5).empty());
  table->highlightDefault(nullptr, false);
  EXPECT_TRUE(texts(2).empty());
}

TEST_F(TableLayoutTest, ColumnLettersGoOnPastZ) {
  const KvDbObjectId id = addTable(1, 28);
  regenerate(id);
  const KvDbTablePtr table = open(id, KvDb::openForReading);
  table->highlightDefault(nullptr, true);
  kvgrdata_log::LogDraw draw(2);
  draw.drawWhole(table.get());
  std::vector<std::string> labels;
  for (const kvgrdata_log::Entry& e : draw.log)
    if (e.kind == "text") labels.push_back(e.text);
  ASSERT_EQ(labels.size(), 29u);  // 28 letters, one row number
  EXPECT_EQ(labels[0], "A");
  EXPECT_EQ(labels[25], "Z");
  EXPECT_EQ(labels[26], "AA");
  EXPECT_EQ(labels[27], "AB");
  EXPECT_EQ(labels[28], "1");
  table->highlightDefault(nullptr, false);
}

TEST_F(TableLayoutTest, ATableRegeneratesOnlyByATableStyle) {
  const struct {
    const char* name;
    bool closedOnce;
    bool styleKept;
    KvResult result;
    bool blockMade;
  } kCases[] = {
      {"a table with its style", true, true, eOk, true},
      // A new table takes the current style at its first close and is laid out then.
      {"a new table without a style", false, false, eOk, false},
      {"a table that has lost its style", true, false, eInvalidInput, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvDbTablePtr table = KvDbTable::createInstance();
    const KvDbObjectId id = database->addObject(table.get(), database->modelSpaceBlockId());
    table->putSize(2, 2);
    if (c.closedOnce) {
      table->putTableStyleId(database->tableStyleIdLoaded());
      table = nullptr;
      table = open(id);
      table->putBlockRecordId(KvDbObjectId());
      if (!c.styleKept) table->tableImpl()->contentData()->tableStyleId = KvDbObjectId();
    }
    EXPECT_EQ(table->recomputeTableBlock(true), c.result);
    EXPECT_EQ(!table->blockRecordId().isNull(), c.blockMade);
    // Closed with its style again, whatever the case did.
    table->tableImpl()->contentData()->tableStyleId = database->tableStyleIdLoaded();
  }
}

TEST_F(TableLayoutTest, ATableGivenTheDrawingsDefaultsTakesTheCurrentTableStyle) {
  const KvDbObjectId current = database->tableStyleIdLoaded();
  ASSERT_FALSE(current.isNull());
  const KvDbTablePtr table = KvDbTable::createInstance();
  table->putSize(1, 1);
  ASSERT_TRUE(table->fetchTableStyleId().isNull());
  EXPECT_EQ(table->applyDatabaseDefaults(database.get()), eOk);
  EXPECT_EQ(table->fetchTableStyleId(), current);
  // A style of its own stays.
  const KvDbTablePtr styled = KvDbTable::createInstance();
  const KvSmartPtr<KvDbTableStyle> other = KvDbTableStyle::createInstance();
  const KvDbObjectId otherId = database->addObject(other.get());
  styled->putTableStyleId(otherId);
  EXPECT_EQ(styled->applyDatabaseDefaults(database.get()), eOk);
  EXPECT_EQ(styled->fetchTableStyleId(), otherId);
}

TEST_F(TableLayoutTest, ATableOutsideTheDrawingDrawsABlockMadeForItAlone) {
  const KvDbTablePtr table = KvDbTable::createInstance();
  table->putTableStyleId(database->tableStyleIdLoaded());
  table->putSize(2, 2);
  table->putTextString(0, 0, KvString(u"loose"));
  kvgrdata_log::LogDraw draw(2);
  draw.drawWhole(table.get());
  int32_t lines = 0;
  for (const kvgrdata_log::Entry& e : draw.log) {
    if (e.kind.rfind("polyline", 0) == 0) ++lines;
  }
  EXPECT_GE(lines, 4);
  const KvSmartPtr<KvDbObject> resident = table->tableImpl()->residentBlock;
  ASSERT_TRUE(resident);
  EXPECT_FALSE(resident->hasId());
  EXPECT_TRUE(table->blockRecordId().isNull());
  // Drawn again, the same block.
  kvgrdata_log::LogDraw again(2);
  again.drawWhole(table.get());
  EXPECT_EQ(table->tableImpl()->residentBlock.get(), resident.get());
  EXPECT_EQ(again.log.size(), draw.log.size());
}

TEST_F(TableLayoutTest, ALinkedRangeIsRingedAndMarkedAtItsFourCorners) {
  const KvDbObjectId id = addTable(3, 3);
  regenerate(id);
  {
    // A link over rows 1-2 and columns 0-1, as an update from its source leaves it.
    const KvDbTablePtr table = open(id);
    KvTableCellData* anchor = table->tableImpl()->contentData()->cellAt(1, 0);
    anchor->linkKind = 3;
    anchor->dataLinkId = table->fetchTableStyleId();
    anchor->linkedRowCount = 2;
    anchor->linkedColumnCount = 2;
    anchor->state = 0x5;
  }
  const KvDbTablePtr table = open(id, KvDb::openForReading);
  table->highlightDefault(nullptr, true);
  kvgrdata_log::LogDraw draw(2);
  draw.drawWhole(table.get());
  std::vector<int32_t> shells;
  for (const kvgrdata_log::Entry& e : draw.log)
    if (e.kind == "shell") shells.push_back(int32_t(e.numbers[0]));
  // The ring (an outline with a hole), then four L-shaped marks.
  EXPECT_EQ(shells, (std::vector<int32_t>{8, 6, 6, 6, 6}));
  table->highlightDefault(nullptr, false);
}

}  // namespace kvdbtablelayouttest

// Cell ranges tied to data links: the range found from any of its cells, links put and removed,
// and updates from the link's data that grow and shrink the table with the source.
#include <gtest/gtest.h>

#include <string>

#include "KvDbDataLink.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTableContent.h"
#include "KvError.h"

namespace kvdbtabledatalinkstest {

namespace {

KvString textOf(const std::string& s) { return KvString(s.c_str()); }

class TableDataLinksTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
    table_ = database->addObject(KvDbTableContent::createInstance().get());
    link_ = database->addObject(KvDbDataLink::createInstance().get());
  }

  KvSmartPtr<KvDbTableContent> table(KvDb::OpenMode mode = KvDb::openForWriting) {
    return KvDbTableContent::query(table_.openOrThrow(mode).get());
  }

  // The link's own copy of the source: rows x columns of "s<r><c>".
  void setSource(int32_t rows, int32_t columns) {
    const KvDbObjectId id =
        KvSmartPtr<KvDbDataLink>::queryFrom(link_.openOrThrow(KvDb::openForWriting).get())
            ->contentId();
    const auto source = KvDbTableContent::query(id.openOrThrow(KvDb::openForWriting).get());
    source->resize(rows, columns);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < columns; ++c)
        source->putText(r, c, textOf("s" + std::to_string(r) + std::to_string(c)));
  }

  std::string text(int32_t r, int32_t c) {
    return std::string(table(KvDb::openForReading)->fetchText(r, c).toAnsi());
  }

  KvDbObjectId table_, link_;
};

std::string rangeText(const KvCellRange& r) {
  return std::to_string(r.topRow) + "," + std::to_string(r.leftColumn) + "," +
         std::to_string(r.bottomRow) + "," + std::to_string(r.rightColumn);
}

}  // namespace

TEST_F(TableDataLinksTest, AnUpdateFillsTheRangeAndEveryCellFindsItsLink) {
  table()->resize(5, 4);
  setSource(3, 2);
  table()->putDataLink(1, 1, link_, false);
  table()->updateDataLink(1, 1, 1, 0);
  const auto t = table(KvDb::openForReading);
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 0; c < 4; ++c) {
      const bool inside = r >= 1 && r <= 3 && c >= 1 && c <= 2;
      EXPECT_EQ(rangeText(t->fetchDataLinkRange(r, c)), inside ? "1,1,3,2" : "-1,-1,-1,-1")
          << r << " " << c;
      EXPECT_EQ(t->fetchDataLinkId(r, c), inside ? link_ : KvDbObjectId()) << r << " " << c;
      EXPECT_EQ(t->fetchCellState(r, c), inside ? 0x5u : 0u) << r << " " << c;
      if (inside) EXPECT_EQ(text(r, c), "s" + std::to_string(r - 1) + std::to_string(c - 1));
    }
  KvArray<KvDbObjectId> ids;
  EXPECT_EQ(t->fetchDataLinkIds({0, 0, 4, 3}, ids), 1);
  EXPECT_EQ(ids[0], link_);
  EXPECT_TRUE(t->openDataLink(2, 2, KvDb::openForReading));
  // Linked cells are locked: their contents cannot be edited through the table.
  EXPECT_FALSE(t->isContentEditable(2, 2));
}

TEST_F(TableDataLinksTest, LinkingIsRefusedForBadIdsAndInsideAnotherRange) {
  table()->resize(4, 4);
  const KvDbObjectId other = database->addObject(KvDbTableContent::createInstance().get());
  const auto refused = [&](const KvDbObjectId& id) {
    try {
      table()->putDataLink(0, 0, id, false);
    } catch (const KvError& e) {
      return e.resultCode();
    }
    return eOk;
  };
  EXPECT_EQ(refused(KvDbObjectId()), eInvalidInput);
  EXPECT_EQ(refused(other), eNotThatKindOfClass);
  EXPECT_EQ(table(KvDb::openForReading)->fetchDataLinkId(0, 0), KvDbObjectId());
  setSource(2, 2);
  table()->putDataLink(0, 0, link_, true);
  // (1, 1) lies inside the range: a second link there changes nothing.
  const KvDbObjectId second = database->addObject(KvDbDataLink::createInstance().get());
  table()->putDataLink(1, 1, second, false);
  EXPECT_EQ(table(KvDb::openForReading)->fetchDataLinkId(1, 1), link_);
}

TEST_F(TableDataLinksTest, RemovingKeepsTheSizeOnTheAnchorRemovingAllClearsIt) {
  table()->resize(4, 4);
  setSource(2, 2);
  table()->putDataLink(1, 1, link_, true);
  EXPECT_THROW(table()->removeDataLink(0, 0), KvError);
  table()->removeDataLink(2, 2);
  {
    const auto t = table(KvDb::openForReading);
    EXPECT_EQ(t->fetchDataLinkId(1, 1), KvDbObjectId());
    EXPECT_EQ(t->fetchCellState(2, 2) & 0x5u, 0u);
    const KvTableCellData* anchor = t->tableDataImpl()->cellAt(1, 1);
    EXPECT_EQ(anchor->linkedRowCount, 2);
    EXPECT_EQ(anchor->linkedColumnCount, 2);
  }
  table()->putDataLink(1, 1, link_, true);
  table()->removeAllDataLinks();
  const KvTableCellData* anchor = table(KvDb::openForReading)->tableDataImpl()->cellAt(1, 1);
  EXPECT_EQ(anchor->linkedRowCount, 0);
  EXPECT_EQ(anchor->linkKind, 0);
}

TEST_F(TableDataLinksTest, ASourceThatGrowsInsertsRowsBelowDataAndReusesEmptyOnes) {
  const struct {
    const char* name;
    bool dataBelow;
    int32_t rowsAfter;
    bool number = false;
  } cases[] = {{"data below", true, 5}, {"empty below", false, 4}, {"number below", true, 5, true}};
  for (const auto& c : cases) {
    table()->clearAll();
    table()->resize(4, 3);
    // A number is data as much as a text: the update must not write over it.
    if (c.number)
      table()->putValue(2, 0, KvValue(2.5));
    else if (c.dataBelow)
      table()->putText(2, 0, KvString(u"keep"));
    setSource(2, 2);
    table()->putDataLink(0, 0, link_, true);
    setSource(3, 2);
    table()->updateDataLink(0, 0, 1, 0);
    EXPECT_EQ(table(KvDb::openForReading)->numRows(), c.rowsAfter) << c.name;
    EXPECT_EQ(text(2, 1), "s21") << c.name;
    if (c.dataBelow && !c.number) EXPECT_EQ(text(3, 0), "keep") << c.name;
    if (c.number) {
      const KvValue kept = table(KvDb::openForReading)->fetchValue(3, 0);
      EXPECT_EQ(kept.dataType(), 2) << c.name;
    }
    EXPECT_EQ(rangeText(table(KvDb::openForReading)->fetchDataLinkRange(0, 0)), "0,0,2,1")
        << c.name;
  }
}

TEST_F(TableDataLinksTest, ASourceThatShrinksClearsAndRemovesTrailingRowsFromTheBottomUp) {
  table()->resize(5, 3);
  setSource(5, 2);
  table()->putDataLink(0, 0, link_, true);
  // Row 3 holds data outside the range: it stays, and so does everything above it.
  table()->putText(3, 2, KvString(u"outside"));
  setSource(2, 2);
  table()->updateDataLink(0, 0, 1, 0);
  const auto t = table(KvDb::openForReading);
  EXPECT_EQ(t->numRows(), 4);  // row 4 removed, row 3 kept and cleared in the range
  EXPECT_EQ(text(3, 2), "outside");
  EXPECT_EQ(text(3, 0), "");
  EXPECT_EQ(text(2, 0), "");
  EXPECT_EQ(text(1, 1), "s11");
  EXPECT_EQ(rangeText(t->fetchDataLinkRange(1, 1)), "0,0,1,1");
  EXPECT_EQ(t->fetchCellState(2, 0) & 0x4u, 0u);
}

// An update from the source copies row heights and column widths only when its options ask.
TEST_F(TableDataLinksTest, AnUpdateCopiesSizesAsItsOptionsAsk) {
  const struct {
    int32_t options;
    double height, width;  // of the table's first row and column afterwards
  } cases[] = {{0, 1.0, 2.0}, {0x40000, 7.0, 2.0}, {0x80000, 1.0, 9.0}, {0xC0000, 7.0, 9.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    table()->removeAllDataLinks();
    table()->resize(2, 2);
    table()->putRowHeight(0, 1.0);
    table()->putColumnWidth(0, 2.0);
    setSource(2, 2);
    {
      const KvDbObjectId id =
          KvSmartPtr<KvDbDataLink>::queryFrom(link_.openOrThrow(KvDb::openForWriting).get())
              ->contentId();
      const auto source = KvDbTableContent::query(id.openOrThrow(KvDb::openForWriting).get());
      source->putRowHeight(0, 7.0);
      source->putColumnWidth(0, 9.0);
    }
    table()->putDataLink(0, 0, link_, false);
    table()->updateDataLink(0, 0, 1, c.options);
    const auto t = table(KvDb::openForReading);
    EXPECT_DOUBLE_EQ(t->fetchRowHeight(0), c.height);
    EXPECT_DOUBLE_EQ(t->fetchColumnWidth(0), c.width);
  }
}

// An update towards the source first copies the linked range into the link's own copy.
TEST_F(TableDataLinksTest, AnUpdateTowardsTheSourceCopiesTheRangeIntoTheLinksCopy) {
  table()->resize(3, 3);
  setSource(2, 2);
  table()->putDataLink(1, 1, link_, true);
  // The cells are locked against edits; the update copies what they hold.
  table()->tableDataImpl()->cellAt(2, 2)->contents.writableAt(0).value.assignString(
      KvString(u"edited"));
  table()->updateDataLink(2, 2, 2, 0);
  const KvDbObjectId id =
      KvSmartPtr<KvDbDataLink>::queryFrom(link_.openOrThrow(KvDb::openForReading).get())
          ->contentId();
  const auto source = KvDbTableContent::query(id.openOrThrow(KvDb::openForReading).get());
  EXPECT_EQ(std::string(source->fetchText(1, 1).toAnsi()), "edited");
  EXPECT_EQ(std::string(source->fetchText(0, 0).toAnsi()), "s00");
}

TEST_F(TableDataLinksTest, UpdatingAllStartsWithTheLastAnchor) {
  table()->resize(8, 2);
  setSource(1, 1);
  table()->putDataLink(0, 0, link_, true);
  table()->putDataLink(5, 0, link_, true);
  // The source grows by a row; below the first anchor stands data, so a row is inserted there,
  // which moves the second anchor down: updating the second first keeps its update in place.
  table()->putText(1, 0, KvString(u"x"));
  setSource(2, 1);
  table()->updateAllDataLinks(1, 0);
  const auto t = table(KvDb::openForReading);
  EXPECT_EQ(rangeText(t->fetchDataLinkRange(0, 0)), "0,0,1,0");
  EXPECT_EQ(text(1, 0), "s10");
  EXPECT_EQ(text(2, 0), "x");
  EXPECT_EQ(t->fetchDataLinkId(6, 0), link_);
  EXPECT_EQ(rangeText(t->fetchDataLinkRange(6, 0)), "6,0,7,0");
  EXPECT_EQ(text(7, 0), "s10");
  EXPECT_EQ(t->numRows(), 9);
}

TEST_F(TableDataLinksTest, ALargeSourceGrowsTheTableInOneStepAndAnOversizedOneChangesNothing) {
  table()->resize(2, 2);
  setSource(1, 1);
  table()->putDataLink(0, 0, link_, true);
  setSource(3000, 3);
  table()->updateDataLink(0, 0, 1, 0);
  {
    const auto t = table(KvDb::openForReading);
    EXPECT_EQ(t->numRows(), 3000);
    EXPECT_EQ(t->numColumns(), 3);
    EXPECT_EQ(text(2999, 2), "s29992");
    EXPECT_EQ(rangeText(t->fetchDataLinkRange(1500, 1)), "0,0,2999,2");
  }
  // The link's copy grows past the rows one update may bring.
  {
    const KvDbObjectId id =
        KvSmartPtr<KvDbDataLink>::queryFrom(link_.openOrThrow(KvDb::openForWriting).get())
            ->contentId();
    const auto source = KvDbTableContent::query(id.openOrThrow(KvDb::openForWriting).get());
    source->tableDataImpl()->rows.clear();
    source->resize((1 << 16) + 1, 1);
  }
  EXPECT_THROW(table()->updateDataLink(0, 0, 1, 0), KvError);
  EXPECT_EQ(table(KvDb::openForReading)->numRows(), 3000);
  EXPECT_EQ(text(2999, 2), "s29992");
}

}  // namespace kvdbtabledatalinkstest

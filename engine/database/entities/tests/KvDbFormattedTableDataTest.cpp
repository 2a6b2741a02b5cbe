// Formats of formatted table data: resolution from content to cell, row, the table style's cell
// style and the default, the override masks the setters keep, grid lines shared between
// neighbours, insertion that copies formats, and the table content's cell styles and sizes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbField.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTableContent.h"
#include "KvDbTableStyle.h"
#include "KvTestSupport.h"

namespace kvdbformattedtabledatatest {

namespace {

namespace Bits = KvTableFormatBits;

class KvDbFormattedTableDataTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }
  KvSmartPtr<KvDbTableContent> makeContent(int32_t rows, int32_t columns) {
    const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
    database->addObject(content.get(), database->namedObjectsDictionaryId());
    content->resize(rows, columns);
    return content;
  }
  // A table style whose "_DATA" cell style has rotation 0.5 and alignment 5; rows 1 and up of
  // the content are data rows, row 0 a title row. The style is closed again, as the content
  // opens it for every lookup.
  KvDbObjectId styled(const KvSmartPtr<KvDbTableContent>& content) {
    KvDbObjectId id;
    {
      const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
      id = style->postToDatabase(database.get(), KvString(u"Formats"));
      style->findCellStyle(KvString(u"_DATA"))->content.rotation = 0.5;
      style->putAlignment(5, 1);
    }
    content->putTableStyle(id);
    content->putCellStyle(0, -1, KvString(u"_TITLE"));
    for (int32_t r = 1; r < content->numRows(); ++r)
      content->putCellStyle(r, -1, KvString(u"_DATA"));
    return id;
  }
};

TEST_F(KvDbFormattedTableDataTest, FreshTableGivesTheDefaultsAtEveryLevel) {
  const auto content = makeContent(2, 2);
  struct Level {
    int32_t row, column;
  };
  for (const Level& l : {Level{-1, -1}, Level{1, -1}, Level{-1, 1}, Level{1, 1}}) {
    SCOPED_TRACE(std::to_string(l.row) + "," + std::to_string(l.column));
    EXPECT_EQ(content->fetchRotation(l.row, l.column), 0.0);
    EXPECT_EQ(content->fetchBlockScale(l.row, l.column), 1.0);
    EXPECT_FALSE(content->fetchAutoScale(l.row, l.column));
    EXPECT_EQ(content->fetchAlignment(l.row, l.column), 1);
    EXPECT_EQ(content->fetchTextHeight(l.row, l.column), 0.18);
    EXPECT_TRUE(content->fetchTextStyle(l.row, l.column).isNull());
    EXPECT_TRUE(content->fetchContentColor(l.row, l.column).followsBlock());
    EXPECT_EQ(content->fetchBackgroundColor(l.row, l.column).methodCode(), KvCmEntityColor::kNone);
    EXPECT_EQ(content->fetchMargin(l.row, l.column, 4), 0.06);
    EXPECT_EQ(content->fetchGridLineweight(l.row, l.column, 1), -2);
    EXPECT_EQ(content->fetchGridLineStyle(l.row, l.column, 8), 1);
    EXPECT_EQ(content->fetchGridVisibility(l.row, l.column, 32), 0);
    EXPECT_EQ(content->fetchGridDoubleLineSpacing(l.row, l.column, 4), 0.045);
  }
  EXPECT_EQ(content->fetchContentLayout(1, 1), 1);
  EXPECT_EQ(content->fetchFlowDirection(), 0);
  EXPECT_EQ(errorRaisedBy([&] { content->fetchRotation(2, 0, 0); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { content->fetchBackgroundColor(5, 5); }), eIsWriteProtected);
  EXPECT_TRUE(content->fetchTextStyle(5, 5, 0).isNull());
}

TEST_F(KvDbFormattedTableDataTest, ValuesEqualToWhatALevelInheritsStoreNoOverride) {
  const auto content = makeContent(3, 2);
  const KvDbObjectId style = styled(content);
  KvDbLinkedTableDataImpl& d = *content->tableDataImpl();
  // A data row set to its cell style's rotation keeps no bit, so the style shows through.
  content->putRotation(1, -1, 0.5);
  EXPECT_EQ(d.rows[1].format.cellOverrideMask & Bits::kRotation, 0u);
  EXPECT_EQ(d.rows[1].format.hasData, 1);
  KvDbTableStyle::cast(style.openOrThrow(KvDb::openForWriting).get())
      ->findCellStyle(KvString(u"_DATA"))
      ->content.rotation = 0.25;
  EXPECT_EQ(content->fetchRotation(1, 0), 0.25);
  content->putRotation(1, -1, 1.0);
  EXPECT_EQ(d.rows[1].format.cellOverrideMask & Bits::kRotation, Bits::kRotation);
  EXPECT_EQ(content->fetchRotation(1, 1, 0), 1.0);
  // A cell set to its row's text height keeps no bit; 0 is refused.
  content->putTextHeight(2, 1, -1, 0.18);
  EXPECT_EQ(d.rows[2].cells[1].format.cellOverrideMask & Bits::kTextHeight, 0u);
  EXPECT_EQ(errorRaisedBy([&] { content->putTextHeight(2, 1, -1, 0.0); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { content->putTextHeight(1, -1, -2.0); }), eInvalidInput);
  // Content index 0 on a cell without contents makes the first content.
  content->putTextHeight(2, 0, 0, 0.5);
  ASSERT_EQ(content->numContents(2, 0), 1);
  EXPECT_EQ(content->fetchTextHeight(2, 0, 0), 0.5);
  EXPECT_EQ(content->fetchTextHeight(2, 0, -1), 0.18);
  EXPECT_EQ(errorRaisedBy([&] { content->putTextHeight(2, 0, 3, 0.5); }), eInvalidInput);
  // Auto scale false where the row gives true is an override holding false.
  content->putAutoScale(2, -1, true);
  EXPECT_TRUE(content->fetchAutoScale(2, 1, 0));
  content->putAutoScale(2, 1, 0, false);
  EXPECT_FALSE(content->fetchAutoScale(2, 1, 0));
  EXPECT_TRUE(content->fetchAutoScale(2, 0, -1));
  // Alignment: the data style's 5 at rows and cells; column and table levels store without bit.
  EXPECT_EQ(content->fetchAlignment(2, 1), 5);
  content->putAlignment(2, 1, 5);
  EXPECT_EQ(d.rows[2].cells[1].format.cellOverrideMask & Bits::kAlignment, 0u);
  content->putAlignment(-1, 1, 9);
  EXPECT_EQ(content->fetchAlignment(-1, 1), 1);
  // Locked formats refuse.
  content->putCellState(1, 1, 0x10);
  EXPECT_FALSE(content->isCellFormatEditable(1, 1));
  EXPECT_EQ(errorRaisedBy([&] { content->putRotation(1, 1, -1, 2.0); }), eIsWriteProtected);
  EXPECT_EQ(errorRaisedBy([&] { content->putContentLayout(1, 1, 2); }), eIsWriteProtected);
}

TEST_F(KvDbFormattedTableDataTest, BackgroundOverridesStayWhereverTheyDiffer) {
  const auto content = makeContent(2, 2);
  styled(content);
  KvDbLinkedTableDataImpl& d = *content->tableDataImpl();
  KvCmColor green;
  green.setIndexColor(3);
  content->putBackgroundColor(1, -1, green);
  EXPECT_EQ(content->fetchBackgroundColor(1, 0).indexValue(), 3);
  // "No fill" on a cell of a filled row is an override of its own.
  const KvCmColor none(KvCmEntityColor::kNone);
  content->putBackgroundColor(1, 0, none);
  EXPECT_EQ(d.rows[1].cells[0].format.cellOverrideMask & Bits::kBackgroundColor,
            Bits::kBackgroundColor);
  EXPECT_FALSE(d.rows[1].cells[0].format.backgroundFill);
  EXPECT_EQ(content->fetchBackgroundColor(1, 0).methodCode(), KvCmEntityColor::kNone);
  // The row's own colour set again: no override at the cell.
  content->putBackgroundColor(1, 0, green);
  EXPECT_EQ(d.rows[1].cells[0].format.cellOverrideMask & Bits::kBackgroundColor, 0u);
  EXPECT_TRUE(d.rows[1].cells[0].format.backgroundFill);
}

TEST_F(KvDbFormattedTableDataTest, GridLinesAreSharedWithTheNeighbourThatOverridesThem) {
  const auto content = makeContent(2, 2);
  KvCmColor red;
  red.setIndexColor(1);
  content->putGridColor(0, 0, 32, red);
  // The left edge of (0, 1) does not override its colour, so it keeps its own format but reads
  // the neighbour's.
  EXPECT_EQ(content->fetchGridOverrides(0, 1, 8), 0u);
  EXPECT_EQ(content->fetchGridColor(0, 1, 8).indexValue(), 1);
  KvCmColor blue;
  blue.setIndexColor(5);
  content->putGridColor(0, 1, 8, blue);
  content->putGridColor(0, 0, 32, red);
  EXPECT_EQ(content->fetchGridColor(0, 1, 8).indexValue(), 1);
  // Properties in one record; override masks added and cleared.
  KvGridProperty property;
  property.propertyMask = Bits::kGridLineweight | Bits::kGridVisibility;
  property.lineweight = 50;
  property.visibility = 1;
  content->putGridPropertyOnRange({0, 0, 1, 1}, 1 | 4 | 2, property);
  EXPECT_EQ(content->fetchGridLineweight(0, 1, 1), 50);
  EXPECT_EQ(content->fetchGridLineweight(1, 0, 4), 50);
  EXPECT_EQ(content->fetchGridVisibility(0, 0, 4), 1);
  KvGridProperty read;
  read.propertyMask = Bits::kGridLineweight;
  content->fetchGridProperty(1, 1, 4, read);
  EXPECT_EQ(read.lineweight, 50);
  EXPECT_EQ(read.visibility, 0);
  content->clearOverrides(1, 1);
  EXPECT_EQ(content->fetchGridOverrides(1, 1, 4), 0u);
  EXPECT_EQ(content->fetchGridLineweight(1, 1, 4), -2);
  content->addGridOverrides(1, 1, 4, Bits::kGridLineweight);
  EXPECT_EQ(content->fetchGridLineweight(1, 1, 4), 50);
  content->putMargin(1, 1, 1 | 8, 0.2);
  EXPECT_EQ(content->fetchMargin(1, 1, 1), 0.2);
  EXPECT_EQ(content->fetchMargin(1, 1, 8), 0.2);
  EXPECT_EQ(content->fetchMargin(1, 1, 2), 0.06);
}

TEST_F(KvDbFormattedTableDataTest, StyleLinesFlowAndTableMarginsComeFromTheTableStyle) {
  const auto content = makeContent(3, 2);
  const KvDbObjectId id = styled(content);
  // Changes the style and closes it again before the content looks.
  auto change = [&](const std::function<void(KvDbTableStyle&)>& edit) {
    const KvDbTableStylePtr style =
        KvDbTableStyle::cast(id.openOrThrow(KvDb::openForWriting).get());
    edit(*style);
  };
  auto visibility = [&](const char16_t* name, int32_t edge, int32_t value) {
    change([&](KvDbTableStyle& s) {
      s.findCellStyle(KvString(name))->gridFormatFor(edge)->visibility = value;
    });
  };
  // Between two data rows the style's horizontal inside line counts beside the edge's own.
  visibility(u"_DATA", 4, 1);
  EXPECT_EQ(content->fetchGridVisibility(1, 0, 4), 0);
  visibility(u"_DATA", 2, 1);
  EXPECT_EQ(content->fetchGridVisibility(1, 0, 4), 1);
  // Between the title and a data row whose cells have no cell style of their own only the
  // edge's own style line counts.
  EXPECT_EQ(content->fetchGridVisibility(0, 0, 4), 0);
  visibility(u"_TITLE", 4, 1);
  EXPECT_EQ(content->fetchGridVisibility(0, 0, 4), 1);

  // The flow direction is the style's until the table's own differs from it.
  change([](KvDbTableStyle& s) { s.putFlowDirection(1); });
  EXPECT_EQ(content->fetchFlowDirection(), 1);
  content->putFlowDirection(1);
  EXPECT_EQ(content->fetchCellOverrides(-1, -1, -1) & Bits::kFlowDirection, 0u);
  content->putFlowDirection(0);
  EXPECT_EQ(content->fetchCellOverrides(-1, -1, -1) & Bits::kFlowDirection, Bits::kFlowDirection);
  EXPECT_EQ(content->fetchFlowDirection(), 0);

  // The table level's margins are the style's table-level record's.
  change([](KvDbTableStyle& s) {
    s.findCellStyle(KvString(u"Table"))->margins.values[0] = 0.3;
  });
  EXPECT_EQ(content->fetchMargin(-1, -1, 1), 0.3);
  EXPECT_EQ(content->fetchMargin(-1, -1, 2), 0.06);
}

TEST_F(KvDbFormattedTableDataTest, InsertionCopiesTheSourceRowAndItsOneRowMerges) {
  const auto content = makeContent(2, 3);
  KvDbLinkedTableDataImpl& d = *content->tableDataImpl();
  content->putTextHeight(0, -1, 0.4);
  d.rows.writableAt(0).height = 2.0;
  content->putText(0, 0, KvString(u"x"));
  content->putRotation(0, 0, 0, 0.3);
  content->addMergedRange({0, 1, 0, 2});
  content->addMergedRange({1, 0, 1, 0});
  EXPECT_EQ(content->insertRowsCopyingFormat(1, 0, 2), 1);
  ASSERT_EQ(content->numRows(), 4);
  for (int32_t r : {1, 2}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(d.rows[r].height, 2.0);
    EXPECT_EQ(content->fetchTextHeight(r, -1), 0.4);
    ASSERT_EQ(content->numContents(r, 0), 1);
    EXPECT_FALSE(d.rows[r].cells[0].contents[0].value.hasData());
    EXPECT_EQ(content->fetchRotation(r, 0, 0), 0.3);
  }
  EXPECT_EQ(d.mergedRanges.length(), 4);
  EXPECT_EQ(d.mergedRanges[2], (KvCellRange{1, 1, 1, 2}));
  EXPECT_EQ(d.mergedRanges[3], (KvCellRange{2, 1, 2, 2}));
  EXPECT_EQ(errorRaisedBy([&] { content->insertColumnsCopyingFormat(0, 0, 0); }), eInvalidInput);

  // Columns alike: a merge one column wide is copied into each new column, a wider one is not.
  const auto columns = makeContent(3, 3);
  KvDbLinkedTableDataImpl& e = *columns->tableDataImpl();
  e.columns.writableAt(0).width = 4.0;
  columns->addMergedRange({0, 0, 1, 0});
  columns->addMergedRange({2, 0, 2, 1});
  EXPECT_EQ(columns->insertColumnsCopyingFormat(1, 0, 2), 1);
  ASSERT_EQ(columns->numColumns(), 5);
  EXPECT_EQ(e.columns[1].width, 4.0);
  EXPECT_EQ(e.columns[2].width, 4.0);
  ASSERT_EQ(e.mergedRanges.length(), 4);
  EXPECT_EQ(e.mergedRanges[2], (KvCellRange{0, 1, 1, 1}));
  EXPECT_EQ(e.mergedRanges[3], (KvCellRange{0, 2, 1, 2}));
}

TEST_F(KvDbFormattedTableDataTest, FieldContentsTakeTheCellsValueFormatOnlyWhenAsked) {
  const auto content = makeContent(1, 2);
  KvDbLinkedTableDataImpl& d = *content->tableDataImpl();
  EXPECT_EQ(errorRaisedBy([&] { content->putFieldContent(0, 0, KvDbObjectId(), false); }),
            eInvalidInput);
  for (int32_t c : {0, 1}) {
    content->insertContent(0, c, -1);
    d.rows.writableAt(0).cells.writableAt(c).format.content.formatString = KvString(u"%lu2");
  }
  EXPECT_EQ(errorRaisedBy([&] { content->putFieldContent(0, 0, 1, KvDbObjectId(), false); }),
            eInvalidInput);
  const KvDbObjectId applied = database->addObject(KvDbField::createInstance().get(), content->id());
  const KvDbObjectId plain = database->addObject(KvDbField::createInstance().get(), content->id());
  content->putFieldContent(0, 0, applied, true);
  content->putFieldContent(0, 1, 0, plain, false);
  for (int32_t c : {0, 1}) {
    EXPECT_EQ(content->fetchContentType(0, c, 0), 2);
    EXPECT_EQ(content->fetchFieldId(0, c, 0), c == 0 ? applied : plain);
  }
  EXPECT_EQ(KvDbField::cast(applied.openOrThrow().get())->fetchFormat(), KvString(u"%lu2"));
  EXPECT_EQ(KvDbField::cast(plain.openOrThrow().get())->fetchFormat(), KvString());
}

TEST_F(KvDbFormattedTableDataTest, TableContentNamesCellStylesAndKeepsSizes) {
  const auto content = makeContent(2, 2);
  EXPECT_EQ(content->fetchCellStyle(0, 0), KvString());
  EXPECT_EQ(errorRaisedBy([&] { content->putCellStyle(0, -1, KvString(u"_DATA")); }),
            eNotApplicable);
  styled(content);
  EXPECT_EQ(content->fetchCellStyle(0, 1), KvString(u"_TITLE"));
  // An unknown name gives a row "_DATA", a cell id 0 so that it falls back to its row.
  content->putCellStyle(0, -1, KvString(u"Nothing"));
  EXPECT_EQ(content->fetchCellStyle(0, -1), KvString(u"_DATA"));
  content->putCellStyle(1, 1, KvString(u"_HEADER"));
  EXPECT_EQ(content->fetchCellStyle(1, 1), KvString(u"_HEADER"));
  content->putCellStyle(1, 1, KvString(u"Nothing"));
  EXPECT_EQ(content->fetchCellStyle(1, 1), KvString(u"_DATA"));
  EXPECT_EQ(errorRaisedBy([&] { content->putCellStyle(2, -1, KvString(u"_DATA")); }),
            eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { content->putCellStyle(0, 5, KvString(u"_DATA")); }),
            eInvalidInput);
  content->putColumnWidth(1, 3.5);
  EXPECT_EQ(content->fetchColumnWidth(1), 3.5);
  EXPECT_EQ(content->fetchColumnWidth(-1), 0.0);
  EXPECT_EQ(content->fetchColumnWidth(2), 0.0);
  EXPECT_EQ(errorRaisedBy([&] { content->putColumnWidth(2, 1.0); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { content->putRowHeight(-1, 1.0); }), eInvalidIndex);
  content->putRowHeight(1, 0.8);
  EXPECT_EQ(content->fetchRowHeight(1), 0.8);
}

}  // namespace

}  // namespace kvdbformattedtabledatatest

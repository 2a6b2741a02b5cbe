// The on-screen aid of a highlighted table: what the host's switches let through, and where the
// rings of the sub-selection and of linked ranges stand when the table is broken into fragments.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvError.h"
#include "KvGrDataLogDraw.h"

namespace kvdbtableoverlaytest {

namespace {

constexpr double kOverlayEps = 1e-9;

class TableOverlayTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }

  // rows x columns "_DATA" rows at the origin, rows 1.0 high, columns 2.0 wide, text height 0.18.
  KvDbObjectId addOverlayTable(int32_t rows, int32_t columns) {
    const KvDbTablePtr table = KvDbTable::createInstance();
    const KvDbObjectId id = database->addObject(table.get(), database->modelSpaceBlockId());
    table->putTableStyleId(database->tableStyleIdLoaded());
    table->putSize(rows, columns);
    const KvSmartPtr<KvDbTableContent> content = table->tableContent();
    for (int32_t r = 0; r < rows; ++r) {
      table->putCellStyleName(r, -1, KvString(u"_DATA"));
      table->putRowHeight(r, 1.0);
      for (int32_t c = 0; c < columns; ++c)
        content->putTextHeight(r, c, 0.18);
    }
    for (int32_t c = 0; c < columns; ++c)
      table->putColumnWidth(c, 2.0);
    return id;
  }

  // Ten rows broken under a height of 3.5, fragments placed downwards 0.5 apart.
  static void breakTenRows(KvDbTable* table, int32_t options) {
    KvTableBreakData& b = table->tableImpl()->breakData;
    b.breakOptions = options;
    b.breakFlowDirection = 2;
    b.breakSpacing = 0.5;
    b.positions.clear();
    KvTableBreakPosition first;
    first.height = 3.5;
    b.positions.pushBack(first);
  }

  static std::vector<kvgrdata_log::Entry> drawHighlighted(KvDbTable* table) {
    table->highlightDefault(nullptr, true);
    kvgrdata_log::LogDraw draw(2);
    try {
      draw.drawWhole(table);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the drawing raised " << int(e.resultCode());
    }
    table->highlightDefault(nullptr, false);
    return draw.log;
  }
};

// The centre of the first `points` points of a shell entry.
KvGePoint3d shellCentre(const kvgrdata_log::Entry& e) {
  const int32_t count = int32_t(e.numbers[0]);
  KvGePoint3d sum;
  for (int32_t i = 0; i < count; ++i) {
    sum.x += e.numbers[1 + 3 * i];
    sum.y += e.numbers[2 + 3 * i];
  }
  return {sum.x / count, sum.y / count, 0.0};
}

std::vector<kvgrdata_log::Entry> entriesOf(const std::vector<kvgrdata_log::Entry>& log,
                                           const char* kind) {
  std::vector<kvgrdata_log::Entry> out;
  for (const kvgrdata_log::Entry& e : log)
    if (e.kind == kind) out.push_back(e);
  return out;
}

}  // namespace

TEST_F(TableOverlayTest, SelectedLabelPartsFollowTheHostsSelectionSwitch) {
  const KvDbObjectId id = addOverlayTable(3, 2);
  ASSERT_EQ(KvDbTable::cast(id.openOrThrow(KvDb::openForWriting).get())->recomputeTableBlock(true),
            eOk);
  KvDbHostAppServices* host = database->hostServices();
  ASSERT_NE(host, nullptr);
  const struct {
    bool selectionShown;
    size_t polygons;  // two bands, and per selected row and for the selected columns one part
    size_t rings;
  } cases[] = {{true, 2 + 2 + 1, 1}, {false, 2, 0}};
  for (const auto& c : cases) {
    host->assignTableSelectIndicator(c.selectionShown);
    const KvDbTablePtr table = KvDbTable::cast(id.openOrThrow(KvDb::openForWriting).get());
    ASSERT_EQ(table->putSubSelection(1, 2, 0, 0, 0), eOk);
    const std::vector<kvgrdata_log::Entry> log = drawHighlighted(table.get());
    EXPECT_EQ(entriesOf(log, "polygon").size(), c.polygons) << c.selectionShown;
    EXPECT_EQ(entriesOf(log, "shell").size(), c.rings) << c.selectionShown;
  }
  host->assignTableSelectIndicator(true);
}

TEST_F(TableOverlayTest, ASelectionOfRepeatedLabelRowsIsRingedInThePickedFragment) {
  // Fragments of 3.5 with one repeated label row of 1.0 start at 0, 3.5, 7.0, 10.5 (and 14.0)
  // downwards; a label row stands at the top (title) or under the fragment's own rows (header
  // at the bottom). The ring's centre is the cell's centre in the fragment named by the tag.
  const struct {
    int32_t options;
    int32_t labelRow;
    const char16_t* style;
    int32_t fragment;
    double centreY;
  } cases[] = {
      {0x1 | 0x2, 0, u"_TITLE", 2, -(7.0 + 0.5)},    // rows 5-6 follow the title there
      {0x1 | 0x2, 0, u"_TITLE", 0, -0.5},            // the row's own place
      {0x1 | 0x4, 9, u"_HEADER", 1, -(3.5 + 2.5)},   // under rows 2-3 of fragment 1
      {0x1 | 0x4, 9, u"_HEADER", 4, -(14.0 + 1.5)},  // the last fragment holds rows 8-9
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addOverlayTable(10, 1);
    const KvDbTablePtr table = KvDbTable::cast(id.openOrThrow(KvDb::openForWriting).get());
    table->putCellStyleName(c.labelRow, -1, KvString(c.style));
    breakTenRows(table.get(), c.options);
    ASSERT_EQ(table->putSubSelection(c.labelRow, c.labelRow, 0, 0, c.fragment), eOk);
    const std::vector<kvgrdata_log::Entry> shells =
        entriesOf(drawHighlighted(table.get()), "shell");
    ASSERT_EQ(shells.size(), 1u) << c.options << " " << c.fragment;
    const KvGePoint3d centre = shellCentre(shells[0]);
    EXPECT_NEAR(centre.x, 1.0, kOverlayEps) << c.options << " " << c.fragment;
    EXPECT_NEAR(centre.y, c.centreY, kOverlayEps) << c.options << " " << c.fragment;
  }
}

TEST_F(TableOverlayTest, ALinkedRangeOfABrokenTableIsRingedInEveryFragmentItReaches) {
  // Ten rows under a break height of 3.5: fragments 0-2, 3-5, 6-8, 9 at 0, 3.5, 7.0, 10.5 down.
  const struct {
    int32_t top, rows;
    std::vector<double> centresY;
  } cases[] = {
      {1, 4, {-2.0, -(3.5 + 1.0)}},                               // rows 1-2, then 3-4
      {4, 1, {-(3.5 + 1.5)}},                                     // one row, one part
      {2, 8, {-2.5, -(3.5 + 1.5), -(7.0 + 1.5), -(10.5 + 0.5)}},  // all four fragments
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addOverlayTable(10, 2);
    const KvDbTablePtr table = KvDbTable::cast(id.openOrThrow(KvDb::openForWriting).get());
    breakTenRows(table.get(), 0x1);
    KvTableCellData* anchor = table->tableImpl()->contentData()->cellAt(c.top, 0);
    ASSERT_NE(anchor, nullptr);
    anchor->linkKind = 3;
    anchor->dataLinkId = table->fetchTableStyleId();
    anchor->linkedRowCount = c.rows;
    anchor->linkedColumnCount = 2;
    anchor->state = 0x5;
    const std::vector<kvgrdata_log::Entry> shells =
        entriesOf(drawHighlighted(table.get()), "shell");
    // Per part a ring (eight points) and four corner marks (six each).
    std::vector<double> rings;
    for (const kvgrdata_log::Entry& e : shells) {
      if (int32_t(e.numbers[0]) != 8) continue;
      const KvGePoint3d centre = shellCentre(e);
      EXPECT_NEAR(centre.x, 2.0, kOverlayEps) << c.top;
      rings.push_back(centre.y);
    }
    ASSERT_EQ(rings.size(), c.centresY.size()) << c.top;
    EXPECT_EQ(shells.size(), 5 * c.centresY.size()) << c.top;
    for (size_t i = 0; i < rings.size(); ++i)
      EXPECT_NEAR(rings[i], c.centresY[i], kOverlayEps) << c.top << " " << i;
  }
}

TEST_F(TableOverlayTest, LabelBandsAreSizedByTheLargestTextAndTheDrawingsUnits) {
  // Text 0.18 high: quarter 0.045; imperial bands 0.12 + 0.18 high and 2.5 x 0.18 + 0.12 wide,
  // metric ones take 3.0 in place of 0.12.
  const struct {
    int16_t measurement;
    double bandHeight, bandWidth;
  } cases[] = {{0, 0.3, 0.57}, {1, 3.18, 3.45}};
  for (const auto& c : cases) {
    database->assignMEASUREMENT(c.measurement);
    const KvDbObjectId id = addOverlayTable(3, 2);
    const KvDbTablePtr table = KvDbTable::cast(id.openOrThrow(KvDb::openForWriting).get());
    const std::vector<kvgrdata_log::Entry> bands =
        entriesOf(drawHighlighted(table.get()), "polygon");
    ASSERT_EQ(bands.size(), 2u) << c.measurement;
    table->tableImpl()->updateTextHeightCache(table.get());
    EXPECT_NEAR(table->tableImpl()->textHeightQuarter, 0.045, kOverlayEps) << c.measurement;
    // The row band runs from x = -width to 0 and starts a band height above the first row; the
    // column band stands a band height above the table, across its width of 4.0.
    const std::vector<double> rowBand = {-c.bandWidth, c.bandHeight, 0.0, 0.0, c.bandHeight, 0.0,
                                         0.0, -3.0, 0.0, -c.bandWidth, -3.0, 0.0};
    const std::vector<double> columnBand = {0.0, 0.0, 0.0, 4.0, 0.0, 0.0,
                                            4.0, c.bandHeight, 0.0, 0.0, c.bandHeight, 0.0};
    for (const auto& [entry, expected] : {std::pair{bands[0], rowBand}, {bands[1], columnBand}}) {
      ASSERT_EQ(entry.numbers.size(), expected.size()) << c.measurement;
      for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(entry.numbers[i], expected[i], kOverlayEps) << c.measurement << " " << i;
    }
  }
  database->assignMEASUREMENT(0);
}

TEST_F(TableOverlayTest, EveryFragmentNumbersItsRepeatedTitleRowWithItsOwnNumber) {
  // Fragments of 3.5 under a repeated title row of 1.0: rows 0-2, then the title with 3-4, 5-6,
  // 7-8 and 9; every frame carries its column letter first.
  const KvDbObjectId id = addOverlayTable(10, 1);
  const KvDbTablePtr table = KvDbTable::cast(id.openOrThrow(KvDb::openForWriting).get());
  table->putCellStyleName(0, -1, KvString(u"_TITLE"));
  breakTenRows(table.get(), 0x1 | 0x2);
  std::vector<std::string> labels;
  for (const kvgrdata_log::Entry& e : entriesOf(drawHighlighted(table.get()), "text"))
    labels.push_back(e.text);
  EXPECT_EQ(labels, (std::vector<std::string>{"A", "1", "2", "3", "A", "1", "4", "5", "A", "1",
                                              "6", "7", "A", "1", "8", "9", "A", "1", "10"}));
}

TEST_F(TableOverlayTest, EveryPartOfTheOverlayHasItsOwnColour) {
  const KvDbObjectId id = addOverlayTable(3, 2);
  const KvDbTablePtr table = KvDbTable::cast(id.openOrThrow(KvDb::openForWriting).get());
  ASSERT_EQ(table->putSubSelection(1, 1, 0, 0, 0), eOk);
  KvTableCellData* anchor = table->tableImpl()->contentData()->cellAt(0, 1);
  ASSERT_NE(anchor, nullptr);
  anchor->linkKind = 3;
  anchor->dataLinkId = table->fetchTableStyleId();
  anchor->linkedRowCount = 1;
  anchor->linkedColumnCount = 1;
  anchor->state = 0x5;
  const KvDbHostAppServices* host = database->hostServices();
  ASSERT_NE(host, nullptr);
  const uint32_t band = uint32_t(host->fetchTableIndicatorColor());
  // Each primitive in the colour last set before it; the ring of the linked range and the one
  // of the sub-selection are told apart by their place (the link ring comes first).
  std::vector<std::pair<std::string, uint32_t>> drawn;
  uint32_t colour = 0;
  for (const kvgrdata_log::Entry& e : drawHighlighted(table.get())) {
    if (e.kind == "trait:truecolor") colour = uint32_t(e.numbers[0]);
    if (e.kind == "text" || e.kind == "polygon")
      drawn.emplace_back(e.kind, colour);
    else if (e.kind == "shell")
      drawn.emplace_back(int32_t(e.numbers[0]) == 8 ? "ring" : "marker", colour);
  }
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"polygon", band},       {"polygon", band},        // the two bands
      {"polygon", 0xC2FFD58Du}, {"polygon", 0xC2FFD58Du},  // the selected row's and column's parts
      {"text", 0xC2060606u},   {"text", 0xC2060606u},   {"text", 0xC2060606u},
      {"text", 0xC2060606u},   {"text", 0xC2060606u},   // A, B, 1, 2, 3
      {"ring", 0xC5000000u},   {"marker", 0xC200FF00u}, {"marker", 0xC200FF00u},
      {"marker", 0xC200FF00u}, {"marker", 0xC200FF00u}, {"ring", 0xC2FFD58Du},
  };
  EXPECT_EQ(drawn, expected);
}

}  // namespace kvdbtableoverlaytest

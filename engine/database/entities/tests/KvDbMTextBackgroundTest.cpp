#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvDbMTextBackground.h"
#include "KvDbMTextImpl.h"
#include "KvTestSupport.h"

namespace kvdbmtextbackgroundtest {

namespace {

void expectPoint(const KvGePoint3d& p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, 0.0, 1e-9);
}

// A laid-out single box: reference width 10, actual size 8 x 4, text height 2, top left.
KvMTextRendererData singleBox() {
  KvMTextRendererData d;
  d.textHeight = 2.0;
  d.referenceWidth = 10.0;
  d.actualWidth = 8.0;
  d.actualHeight = 4.0;
  d.textExtents[0] = KvGePoint3d(0, -4, 0);
  d.textExtents[1] = KvGePoint3d(8, 0, 0);
  return d;
}

TEST(MTextBackground, MarginsAndExtensionsFollowTheScaleFactor) {
  const struct {
    double factor;
    double margin, left, up;
  } kCases[] = {
      {1.5, 1.0, 0.0, 0.0},   {1.0, 0.0, 0.0, 0.0},  {-1.1, 0.2, 3.6, 0.0}, {-2.2, 0.2, 0.0, 1.6},
      {-1.25, 0.5, 3.6, 0.0}, {-2.5, 0.5, 0.0, 1.6}, {-3.0, 0.5, 0.0, 0.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.factor);
    KvMTextBackgroundSettings settings;
    settings.scaleFactor = c.factor;
    settings.flags = KvMTextBackground::kFill;
    std::vector<KvGePoint3d> boxes, outline;
    kvdbComputeBackgroundBoxes(settings, singleBox(), MTextColumnData(), boxes, outline);
    ASSERT_EQ(boxes.size(), 5u);
    expectPoint(boxes[0], -c.margin - c.left, c.margin + c.up);
    expectPoint(boxes[1], 10 + c.margin, c.margin + c.up);
    expectPoint(boxes[2], 10 + c.margin, -4 - c.margin);
    expectPoint(boxes[3], -c.margin - c.left, -4 - c.margin);
    expectPoint(boxes[4], boxes[0].x, boxes[0].y);
    EXPECT_TRUE(outline.empty());
  }
}

TEST(MTextBackground, BoxesTurnWithTheTextAboutItsLocation) {
  KvMTextRendererData d = singleBox();
  d.xDirection = KvGeVector3d(0, 1, 0);
  std::vector<KvGePoint3d> boxes, outline;
  kvdbComputeBackgroundBoxes(KvMTextBackgroundSettings(), d, MTextColumnData(), boxes, outline);
  ASSERT_EQ(boxes.size(), 5u);
  expectPoint(boxes[0], -1, -1);
  expectPoint(boxes[2], 5, 11);
}

TEST(MTextBackground, TextWithoutWidthUsesItsGlyphBoxOnlyWhenItSticksOut) {
  KvMTextRendererData d = singleBox();
  d.referenceWidth = 0.0;
  std::vector<KvGePoint3d> boxes, outline;
  KvMTextBackgroundSettings settings;
  settings.scaleFactor = 1.0;
  kvdbComputeBackgroundBoxes(settings, d, MTextColumnData(), boxes, outline);
  expectPoint(boxes[0], 0, 0);
  expectPoint(boxes[2], 8, -4);
  // Glyphs reaching 3 left of the box (more than half a text height) replace it.
  d.textExtents[0] = KvGePoint3d(-3, -5, 0);
  kvdbComputeBackgroundBoxes(settings, d, MTextColumnData(), boxes, outline);
  expectPoint(boxes[0], -3, 0);
  expectPoint(boxes[2], 8, -5);
}

// Three dynamic columns of width 4 with manual heights 5, 8, 3, text height 1 and margin 0.5.
MTextColumnData threeColumns(double gutter) {
  MTextColumnData c;
  c.columnType = 2;
  c.columnCount = 3;
  c.columnWidth = 4.0;
  c.gutter = gutter;
  for (double h : {5.0, 8.0, 3.0})
    c.columnHeights.append(h);
  return c;
}

TEST(MTextBackground, FrameOutlineStepsAlongColumnsThatMeet) {
  KvMTextRendererData d;
  d.textHeight = 1.0;
  d.lastColumnIndex = 2;
  KvMTextBackgroundSettings settings;
  settings.flags = KvMTextBackground::kTextFrame;
  std::vector<KvGePoint3d> boxes, outline;
  kvdbComputeBackgroundBoxes(settings, d, threeColumns(1.0), boxes, outline);
  ASSERT_EQ(boxes.size(), 15u);
  const std::vector<std::pair<double, double>> expected = {{-0.5, 0.5},  {-0.5, -5.5}, {4.5, -5.5},
                                                           {4.5, -8.5},  {9.5, -8.5},  {9.5, -3.5},
                                                           {14.5, -3.5}, {14.5, 0.5},  {-0.5, 0.5}};
  ASSERT_EQ(outline.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    expectPoint(outline[i], expected[i].first, expected[i].second);
  }
  // A gutter wider than two margins keeps the boxes apart: no outline.
  kvdbComputeBackgroundBoxes(settings, d, threeColumns(2.0), boxes, outline);
  EXPECT_EQ(boxes.size(), 15u);
  EXPECT_TRUE(outline.empty());
}

TEST(MTextBackground, ReferenceBoxUsesTheReferenceWidthUpToTwoColumns) {
  KvMTextRendererData d = singleBox();
  d.actualWidth = 25.0;
  std::vector<KvGePoint3d> corners;
  d.lastColumnIndex = 1;
  kvdbReferenceBoxCorners(d, 2.0, corners);
  expectPoint(corners[1], 10, 0);
  d.lastColumnIndex = 2;
  kvdbReferenceBoxCorners(d, 2.0, corners);
  expectPoint(corners[1], 25, 0);
  expectPoint(corners[3], 25, -4);
}

TEST(MTextBackground, CornerRoutinesRefuseShortArrays) {
  std::vector<KvGePoint3d> three(3);
  const KvMTextRendererData d;
  EXPECT_EQ(errorRaisedBy([&] { kvdbBoxCornersByAttachment(1, 1, d, three); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { kvdbExtentsFitBox(three, d); }), eInvalidIndex);
}

TEST(MTextBackground, CornersFollowTheAttachment) {
  const struct {
    uint8_t attachment;
    double left, top;
  } kCases[] = {{1, 0, 0},  {2, -3, 0}, {3, -6, 0}, {4, 0, 1},  {5, -3, 1},
                {6, -6, 1}, {7, 0, 2},  {8, -3, 2}, {9, -6, 2}, {0, 0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.attachment));
    KvMTextRendererData d;
    d.attachment = c.attachment;
    std::vector<KvGePoint3d> p(4);
    kvdbBoxCornersByAttachment(6, 2, d, p);
    expectPoint(p[0], c.left, c.top);
    expectPoint(p[3], c.left + 6, c.top - 2);
  }
}

}  // namespace

}  // namespace kvdbmtextbackgroundtest

namespace kvdbmtextbackgroundtest {

// Column boxes by attachment: each column at least as tall as the tallest before it (its measured
// height when larger), widened to its measured width about the attachment's side, the last
// column of manual height without a height of its own as tall as the layout found it, and a
// negative scale factor entering the margin as it stands. Columns 4 wide, 1 apart, text height 1.
TEST(MTextBackground, ColumnBoxesFollowTheirMeasuredSizesAndTheAttachment) {
  struct Case {
    const char* name;
    int attachment;
    int32_t type;
    double scale;
    std::vector<double> manualHeights;
    // Top left, bottom left, bottom right and top right of each column.
    std::vector<std::vector<std::pair<double, double>>> columns;
  };
  const Case cases[] = {
      {"top left", 1, 1, 1.0, {},
       {{{0, 0}, {0, -3}, {4, -3}, {4, 0}}, {{5, 0}, {5, -5}, {11, -5}, {11, 0}}}},
      {"top right", 3, 1, 1.0, {},
       {{{-9, 0}, {-9, -3}, {-5, -3}, {-5, 0}}, {{-6, 0}, {-6, -5}, {0, -5}, {0, 0}}}},
      {"bottom centre", 8, 1, 1.0, {},
       {{{-4.5, 3}, {-4.5, 0}, {-0.5, 0}, {-0.5, 3}}, {{-0.5, 5}, {-0.5, 0}, {5.5, 0}, {5.5, 5}}}},
      {"negative margin", 1, 1, -1.1, {},
       {{{2.1, -2.1}, {2.1, -0.9}, {1.9, -0.9}, {1.9, -2.1}},
        {{7.1, -2.1}, {7.1, -2.9}, {8.9, -2.9}, {8.9, -2.1}}}},
      {"manual heights, the last one from the layout", 1, 2, 1.0, {4.0, 0.0},
       {{{0, 0}, {0, -4}, {4, -4}, {4, 0}}, {{5, 0}, {5, -2.5}, {11, -2.5}, {11, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvMTextRendererData d;
    d.textHeight = 1.0;
    d.definedHeight = 3.0;
    d.actualHeight = 2.0;
    d.attachment = uint8_t(c.attachment);
    d.lastColumnIndex = 1;
    MTextColumnData columns;
    columns.columnType = c.type;
    columns.columnCount = 2;
    columns.columnWidth = 4.0;
    columns.gutter = 1.0;
    columns.lastColumnHeight = 2.5;
    for (const double h : c.manualHeights) columns.columnHeights.append(h);
    columns.columnActualHeights.append(2.0);
    columns.columnActualHeights.append(c.type == 2 ? 2.0 : 5.0);
    columns.columnActualWidths.append(4.0);
    columns.columnActualWidths.append(6.0);
    KvMTextBackgroundSettings settings;
    settings.scaleFactor = c.scale;
    settings.flags = KvMTextBackground::kFill;
    std::vector<KvGePoint3d> boxes, outline;
    kvdbComputeBackgroundBoxes(settings, d, columns, boxes, outline);
    ASSERT_EQ(boxes.size(), 5u * c.columns.size());
    for (size_t i = 0; i < c.columns.size(); ++i)
      for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(std::to_string(i) + " " + std::to_string(k));
        expectPoint(boxes[5 * i + k], c.columns[i][k].first, c.columns[i][k].second);
      }
    EXPECT_TRUE(outline.empty());
  }
}

}  // namespace kvdbmtextbackgroundtest

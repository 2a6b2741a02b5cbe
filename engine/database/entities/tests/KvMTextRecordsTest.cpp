#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>

#include "KvDbMTextImpl.h"
#include "KvFont.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiViewport.h"
#include "KvRuntimeInterfaces.h"
#include "KvMTextRecords.h"
#include "KvRxObject.h"

namespace kvmtextrecordstest {

namespace {

// A font object with nothing to measure: fragments compare fonts by identity.
class PlainFont : public KvFont {
 public:
  bool isShxFont() const override { return true; }
};

KvSmartPtr<KvFont> newFont() { return KvSmartPtr<KvFont>(new KvRxObjectImpl<PlainFont>(), kvAdopt); }

// A viewport whose eye coordinates are the world's turned a quarter about z.
class TurnedViewport : public KvGiViewport {
 public:
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  KvGeVector3d viewDirection() const override { return KvGeVector3d(0.0, 0.0, 1.0); }
  KvGeMatrix3d modelToEyeTransform() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d eyeToWorldTransform() const override {
    return KvGeMatrix3d::rotationMatrix(std::numbers::pi / 2, KvGeVector3d(0.0, 0.0, 1.0));
  }
  void viewportDcCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override {
    lowerLeft = KvGePoint2d(-1.0, -1.0);
    upperRight = KvGePoint2d(1.0, 1.0);
  }
  void pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& pixels, bool) const override {
    pixels = KvGePoint2d(1.0, 1.0);
  }
};

void expectVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

}  // namespace

TEST(KvMTextRecords, NewLayoutBlockAndColumnRecordHoldTheirDefaults) {
  const KvMTextRendererData d;
  EXPECT_EQ(d.referenceWidth, 0.0);
  EXPECT_EQ(d.definedHeight, 0.0);
  EXPECT_EQ(d.textHeight, 0.0);
  EXPECT_EQ(d.lineSpacingFactor, 1.0);
  EXPECT_EQ(d.actualHeight, 0.0);
  EXPECT_EQ(d.actualWidth, 0.0);
  EXPECT_EQ(d.topHeight, 0.0);
  EXPECT_EQ(d.bottomDepth, 0.0);
  EXPECT_EQ(d.contentsChecksum, 0.0);
  EXPECT_EQ(d.location, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(d.textExtents[0], KvGePoint3d(0, 0, 0));
  EXPECT_EQ(d.textExtents[1], KvGePoint3d(0, 0, 0));
  expectVector(d.xDirection, KvGeVector3d(1, 0, 0));
  expectVector(d.normal, KvGeVector3d(0, 0, 1));
  EXPECT_TRUE(d.contents.isEmpty());
  EXPECT_EQ(d.paperViewport, nullptr);
  EXPECT_EQ(d.tileModeOn, 1);
  EXPECT_EQ(d.paperOriented, 0);
  EXPECT_EQ(d.lastColumnIndex, 1);
  EXPECT_EQ(d.lineSpacingStyle, 1);
  EXPECT_EQ(d.attachment, 1);
  EXPECT_EQ(d.flowDirection, 1);
  EXPECT_EQ(d.hasFieldContents, 0);
  EXPECT_EQ(d.isVertical, 0);
  EXPECT_EQ(d.insideTable, 0);
  EXPECT_EQ(d.columnLayout, 0);

  const MTextColumnData c;
  EXPECT_EQ(c.gutter, 0.0);
  EXPECT_EQ(c.columnWidth, 0.0);
  EXPECT_EQ(c.lastColumnHeight, 0.0);
  EXPECT_TRUE(c.columnHeights.isEmpty());
  EXPECT_TRUE(c.columnActualWidths.isEmpty());
  EXPECT_TRUE(c.columnActualHeights.isEmpty());
  EXPECT_TRUE(c.columnEntityIds.isEmpty());
  EXPECT_TRUE(c.columnTexts.isEmpty());
  EXPECT_EQ(c.columnCount, 0);
  EXPECT_EQ(c.columnType, 0);
  EXPECT_EQ(c.autoHeight, 0);
  EXPECT_EQ(c.flowReversed, 0);
}

// The attachment's row gives the vertical mode and its column the horizontal one; a value
// outside 1..9 counts as top left.
TEST(KvMTextRecords, AttachmentGivesTheRowAndColumnModes) {
  const struct {
    uint8_t attachment;
    int32_t vertical, horizontal;
  } cases[] = {
      {1, 3, 0}, {2, 3, 1}, {3, 3, 2}, {4, 2, 0}, {5, 2, 1}, {6, 2, 2},
      {7, 1, 0}, {8, 1, 1}, {9, 1, 2}, {0, 3, 0}, {10, 3, 0}, {255, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.attachment));
    KvMTextRendererData d;
    d.attachment = c.attachment;
    EXPECT_EQ(d.verticalMode(), c.vertical);
    EXPECT_EQ(d.horizontalMode(), c.horizontal);
  }
}

// Each formatting value on its own makes two fragments format differently; bold and italic
// count only through the font objects.
TEST(KvMTextRecords, SameFormattingComparesEachFormattingValue) {
  const KvSmartPtr<KvFont> font = newFont(), bigFont = newFont();
  const auto base = [&] {
    TextProps p;
    p.style.assignTextHeight(2.5);
    p.style.assignTypeface(KvString(u"Arial"), false, false, 0, 0);
    p.style.assignFont(font);
    p.style.assignBigFont(bigFont);
    return p;
  };
  const auto byFile = [](TextProps& p) { p.style.assignFontFile(KvString(u"a.shx")); };
  const auto none = [](TextProps&) {};
  const struct {
    const char* what;
    std::function<void(TextProps&)> both, change;
    bool sameWithFlags, sameWithSegments;
  } cases[] = {
      {"nothing", none, none, true, true},
      {"bold and italic",
       none, [](TextProps& p) { p.style.assignTypeface(KvString(u"Arial"), true, true, 0, 0); },
       true, true},
      {"upper part of a split stack", none, [](TextProps& p) { p.underlineAsLine = 1; }, false,
       false},
      {"lower part of a split stack", none, [](TextProps& p) { p.overlineAsLine = 1; }, false,
       false},
      {"vertical alignment", none, [](TextProps& p) { p.verticalAlignment = 2; }, false, false},
      {"colour", none, [](TextProps& p) { p.color.assignColorIndex(3); }, false, false},
      {"underline switch", none, [](TextProps& p) { p.style.assignUnderline(true); }, false, true},
      {"overline switch", none, [](TextProps& p) { p.style.assignOverline(true); }, false, true},
      {"strike switch", none, [](TextProps& p) { p.style.assignStrikeThrough(true); }, false,
       true},
      {"underline segment", none, [](TextProps& p) { p.hasUnderline = 1; }, true, false},
      {"overline segment", none, [](TextProps& p) { p.hasOverline = 1; }, true, false},
      {"strike segment", none, [](TextProps& p) { p.hasStrike = 1; }, true, false},
      {"oblique", none, [](TextProps& p) { p.style.assignSlantAngle(0.1); }, false, false},
      {"oblique within 1e-10", none, [](TextProps& p) { p.style.assignSlantAngle(1e-11); }, true,
       true},
      {"tracking", none, [](TextProps& p) { p.style.assignTracking(1.5); }, false, false},
      {"width factor", none, [](TextProps& p) { p.style.assignWidthFactor(0.5); }, false, false},
      {"height", none, [](TextProps& p) { p.style.assignTextHeight(2.5 + 1e-9); }, false, false},
      {"height within 1e-10", none, [](TextProps& p) { p.style.assignTextHeight(2.5 + 1e-11); },
       true, true},
      {"font object", none, [](TextProps& p) { p.style.assignFont(newFont()); }, false, false},
      {"big font object", none, [](TextProps& p) { p.style.assignBigFont(newFont()); }, false,
       false},
      {"typeface name in another case", none,
       [](TextProps& p) { p.style.assignTypeface(KvString(u"ARIAL"), false, false, 0, 0); },
       false, false},
      {"font file name in another case", byFile,
       [](TextProps& p) { p.style.assignFontFile(KvString(u"A.shx")); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextProps a = base(), b = base();
    c.both(a);
    c.both(b);
    c.change(b);
    EXPECT_EQ(a.sameFormatting(b, true), c.sameWithFlags);
    EXPECT_EQ(b.sameFormatting(a, true), c.sameWithFlags);
    EXPECT_EQ(a.sameFormatting(b, false), c.sameWithSegments);
  }
}

// Paper-oriented text takes its axes from the viewport, except in model space (TILEMODE on) or
// without a viewport, where they are the world's.
TEST(KvMTextRecords, PaperOrientedAxesComeFromTheViewport) {
  TurnedViewport viewport;
  const struct {
    const char* what;
    uint8_t paperOriented, tileModeOn;
    bool withViewport;
    KvGeVector3d x, y;
  } cases[] = {
      {"own axes", 0, 0, true, {0, 0, 1}, {0, -1, 0}},
      {"paper in a layout", 1, 0, true, {0, 1, 0}, {-1, 0, 0}},
      {"paper in model space", 1, 1, true, {1, 0, 0}, {0, 1, 0}},
      {"paper without a viewport", 1, 0, false, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvMTextRendererData d;
    d.location = KvGePoint3d(1, 2, 3);
    d.xDirection = KvGeVector3d(0, 0, 1);
    d.normal = KvGeVector3d(1, 0, 0);
    d.paperOriented = c.paperOriented;
    d.tileModeOn = c.tileModeOn;
    d.paperViewport = c.withViewport ? &viewport : nullptr;
    KvGeVector3d x, y, n;
    KvGeMatrix3d rotation;
    d.computeAxes(x, y, n, &rotation);
    expectVector(x, c.x);
    expectVector(y, c.y);
    // The location stays where it is; a unit step along the unrotated x goes along x.
    const KvGePoint3d at = rotation * d.location;
    EXPECT_NEAR(at.distanceTo(d.location), 0.0, 1e-12);
    const KvGePoint3d step = rotation * KvGePoint3d(2, 2, 3);
    expectVector(step - d.location, c.x);
  }
  // A y axis of about zero length is left as it is.
  KvMTextRendererData d;
  d.xDirection = KvGeVector3d(0, 0, 1);
  KvGeVector3d x, y, n;
  d.computeAxes(x, y, n);
  expectVector(y, KvGeVector3d(0, 0, 0));
}

}  // namespace kvmtextrecordstest

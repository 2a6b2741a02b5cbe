// The working record shared by every dimension engine: text measurement and sizes, the frame,
// the fit decision, the split of a text at "\X", the lower text and the chord angle.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvDbMText.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRecomputeDimTestSupport.h"
#include "KvRecomputorEngine.h"
#include "KvString.h"

namespace kvrecomputorenginetest {

namespace {

constexpr double kTol = 1e-9;

class RecomputorEngine : public KvRecomputeDimTest {
 protected:
  KvSmartPtr<KvDbMText> text(const char16_t* contents) {
    const KvSmartPtr<KvDbMText> t = KvDbMText::createInstance();
    t->applyDatabaseDefaults(database.get());
    t->putTextHeight(1.0);
    t->putLocation(KvGePoint3d(5, 5, 0));
    t->putContents(KvString(contents));
    return t;
  }
};

std::string contentsOf(const KvDbMText* t) { return t->fetchContents().toAnsi(); }

KvGeExtents3d box(double x0, double y0, double x1, double y1) {
  return KvGeExtents3d(KvGePoint3d(x0, y0, 0), KvGePoint3d(x1, y1, 0));
}

// An engine that records which placement of a moved text it was handed to.
struct PlacementProbe : KvRecomputorEngine {
  void moveTextWithDimLine(double length) override { called += "line(" + num(length) + ")"; }
  void moveTextWithLeader(double length, double extension) override {
    called += "leader(" + num(length) + "," + num(extension) + ")";
  }
  void moveTextFree(double extension) override { called += "free(" + num(extension) + ")"; }
  static std::string num(double x) { return std::to_string(int(x)); }
  std::string called;
};

}  // namespace

// Without a text entity the sizes collapse to the text middle: no width or height of its own,
// only the gaps.
TEST_F(RecomputorEngine, NoTextMeasuresAsThePointOfTheTextMiddle) {
  KvRecomputorEngine e;
  e.textMiddle = KvGePoint3d(3, 4, 0);
  e.setTextParams(0, 0, 0.09);
  e.measureText(nullptr, false, false);
  EXPECT_EQ(e.textExtents.minPoint, KvGePoint3d(3, 4, 0));
  EXPECT_EQ(e.textExtents.maxPoint, KvGePoint3d(3, 4, 0));
  EXPECT_NEAR(e.textWidth(false), 0.0, kTol);
  EXPECT_NEAR(e.textHeight(false), 0.0, kTol);
  EXPECT_NEAR(e.textWidth(true), 0.18, kTol);
  EXPECT_NEAR(e.textHeight(true), 0.18, kTol);
  e.measureInspectionTexts(nullptr, nullptr, false);
  EXPECT_EQ(e.labelExtents.maxPoint, KvGePoint3d(3, 4, 0));
  EXPECT_EQ(e.rateExtents.minPoint, KvGePoint3d(3, 4, 0));
}

// A measurement stands until it is forced again; the text is measured upright and keeps the
// direction it had.
TEST_F(RecomputorEngine, MeasuresOnceUnlessForced) {
  const KvSmartPtr<KvDbMText> t = text(u"12");
  const KvGeVector3d slope = KvGeVector3d(1, 1, 0).unitCopy();
  t->putDirection(slope);
  KvRecomputorEngine e;
  e.measureText(t.get(), false, false);
  ASSERT_TRUE(e.textExtents.isValidExtents());
  const double first = e.textWidth(false);
  EXPECT_GT(first, 0.0);
  EXPECT_NEAR(e.textHeight(false), 1.0, 0.5);
  EXPECT_TRUE(t->fetchDirection().equalsComponentwiseByDefault(slope));
  t->putContents(KvString(u"123456"));
  e.measureText(t.get(), false, false);
  EXPECT_NEAR(e.textWidth(false), first, kTol);
  e.measureText(t.get(), true, false);
  EXPECT_GT(e.textWidth(false), first + 1.0);
  // A split text keeps the measured size as that of its upper line when asked to.
  e.textSplit = true;
  e.measureText(t.get(), true, true);
  EXPECT_NEAR(e.mainTextWidth, e.textExtents.maxPoint.x - e.textExtents.minPoint.x, kTol);
  EXPECT_NEAR(e.mainTextHeight, e.textExtents.maxPoint.y - e.textExtents.minPoint.y, kTol);
}

TEST(RecomputorEngineParams, ANegativeGapAsksForAFrame) {
  const struct {
    double gap;
    bool shaped;
    bool framed;
  } cases[] = {{-0.09, false, true}, {0.09, false, false}, {0.09, true, true}, {-0.09, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    KvRecomputorEngine e;
    e.setTextParams(3, 4, c.gap);
    EXPECT_EQ(e.justification, 3);
    EXPECT_EQ(e.verticalPosition, 4);
    EXPECT_NEAR(e.gap, 0.09, kTol);
    EXPECT_EQ(e.framed, c.gap < 0);
    e.setInspectionParams(true, false, c.shaped);
    EXPECT_EQ(e.framed, c.framed);
  }
  KvRecomputorEngine e;
  e.framed = true;
  e.setInspectionParams(false, false, false);
  EXPECT_TRUE(e.framed);
}

// Label 1 wide, value 2 wide, rate 1.5 wide, the tallest 1.2 high, gap 0.1.
TEST(RecomputorEngineParams, InspectionPartsSumTheirWidths) {
  const struct {
    bool label, rate, shaped;
    double without, with;
  } cases[] = {
      {true, true, false, 4.5 + 0.4, 4.5 + 0.6},
      {true, true, true, 4.5 + 0.4 + 1.2, 4.5 + 0.4 + 1.2 + 0.2},
      {true, false, false, 4.5 + 0.2, 4.5 + 0.4},
  };
  for (const auto& c : cases) {
    KvRecomputorEngine e;
    e.gap = 0.1;
    e.setInspectionParams(c.label, c.rate, c.shaped);
    e.textExtents = box(4, 4.5, 6, 5.5);
    e.labelExtents = box(0, 0, 1, 1.2);
    e.rateExtents = box(0, 0, 1.5, 1);
    EXPECT_NEAR(e.textWidth(false), c.without, kTol);
    EXPECT_NEAR(e.textWidth(true), c.with, kTol);
    EXPECT_NEAR(e.textHeight(false), 1.2, kTol);
    EXPECT_NEAR(e.textHeight(true), 1.4, kTol);
  }
}

// The plain frame grows the text by the gap; with inspection parts it is centred on the text
// middle and, with shaped ends, wider by the tallest height.
TEST(RecomputorEngineParams, FramesTheText) {
  KvRecomputorEngine e;
  e.gap = 0.1;
  e.textExtents = KvGeExtents3d(KvGePoint3d(4, 4.5, 2), KvGePoint3d(6, 5.5, 2));
  e.computeTextFrame();
  EXPECT_EQ(e.textFrame.minPoint, KvGePoint3d(3.9, 4.4, 2));
  EXPECT_EQ(e.textFrame.maxPoint, KvGePoint3d(6.1, 5.6, 2));
  EXPECT_NEAR(e.textWidth(true), 2.2, kTol);

  e.textMiddle = KvGePoint3d(10, 10, 0);
  e.labelExtents = box(0, 0, 1, 1.2);
  e.setInspectionParams(true, false, true);
  e.computeTextFrame();
  // Half width: (1 + 2 + 0.2) / 2 + 0.1 + 1.2 / 2; half height: 0.6 + 0.1.
  EXPECT_EQ(e.textFrame.minPoint, KvGePoint3d(10 - 2.3, 10 - 0.7, 0));
  EXPECT_EQ(e.textFrame.maxPoint, KvGePoint3d(10 + 2.3, 10 + 0.7, 0));
}

// A frame 2 x 1 across a dimension line along +X, with the text turned a quarter: the line loses
// the frame's height.
TEST(RecomputorEngineParams, MeasuresTheFrameAlongTheDimensionLine) {
  KvRecomputorEngine e;
  e.textMiddle = KvGePoint3d(5, 5, 0);
  e.textFrame = box(4, 4.5, 6, 5.5);
  e.dimLineEnd1 = KvGePoint3d(10, 0, 0);
  e.dimLineEnd2 = KvGePoint3d(0, 0, 0);
  e.textRotation = std::numbers::pi / 2;
  EXPECT_NEAR(e.rotatedFrameWidth(), 1.0, kTol);
  e.textRotation = 0.0;
  EXPECT_NEAR(e.rotatedFrameWidth(), 2.0, kTol);
  // The line runs the other way: a half turn leaves the width as it is.
  std::swap(e.dimLineEnd1, e.dimLineEnd2);
  EXPECT_NEAR(e.rotatedFrameWidth(), 2.0, kTol);
  // Along +Y, a text turned with the line takes its own width of it, an upright one its height.
  e.dimLineEnd1 = KvGePoint3d(0, 10, 0);
  e.dimLineEnd2 = KvGePoint3d(0, 0, 0);
  e.textRotation = std::numbers::pi / 2;
  EXPECT_NEAR(e.rotatedFrameWidth(), 2.0, kTol);
  e.textRotation = 0.0;
  EXPECT_NEAR(e.rotatedFrameWidth(), 1.0, kTol);
}

TEST(RecomputorEngineParams, DecidesWhatFitsByTheFitMode) {
  const struct {
    int fit;
    bool both, arrows, text, prefer;
    bool arrowsInside, textInside;
  } cases[] = {
      {0, true, false, false, true, true, true},    {0, false, true, true, true, false, false},
      {1, false, true, true, true, false, true},    {1, false, true, false, true, false, false},
      {2, false, true, true, true, true, false},    {2, false, false, true, true, false, false},
      {3, false, true, true, true, false, true},    {3, false, true, true, false, true, false},
      {3, false, true, false, true, true, false},   {3, false, false, true, false, false, true},
      {3, false, false, false, true, false, false}, {7, false, false, false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "fit " << c.fit << " arrows " << c.arrows << " text "
                                    << c.text << " prefer " << c.prefer);
    KvRecomputorEngine e;
    e.arrowsInside = e.textInside = false;
    e.bothFit = c.both;
    e.arrowsFit = c.arrows;
    e.textFits = c.text;
    e.preferTextInside = c.prefer;
    e.applyFitRule(c.fit);
    EXPECT_EQ(e.arrowsInside, c.arrowsInside);
    EXPECT_EQ(e.textInside, c.textInside);
    EXPECT_EQ(e.dimLineLayout, c.textInside ? 2 : 1);
  }
}

// The last "\X" splits the text into the part above and a new text below, unless the text is
// placed by the user, turned, or the line must break: then it becomes two lines of one text.
TEST_F(RecomputorEngine, SplitsTheTextAtItsLastMarker) {
  const struct {
    const char16_t* contents;
    bool user;
    int16_t mode;
    double rotation;
    bool force;
    const char* upper;
    const char* lower;  // null: no second text
    bool split;
  } cases[] = {
      {u"12\\X;34", false, 0, 0.0, false, "12;", "34", true},
      {u"12\\X34", false, 0, 0.0, false, "12", "34", true},
      {u"12\\X  34", false, 0, 0.0, false, "12", "34", true},
      {u"ab\\Xcd\\Xef", false, 0, 0.0, false, "abcd", "ef", true},
      {u"12\\X", false, 0, 0.0, false, "12", nullptr, false},
      {u"12\\X;34", true, 2, 0.0, false, "12;\\P34", nullptr, false},
      {u"12\\X34", true, 2, 0.0, false, "12\\P34", nullptr, false},
      {u"12\\X34", true, 1, 0.0, false, "12\\P34", nullptr, true},
      {u"ab\\Xcd\\Xef", true, 0, 0.0, false, "abcd\\Pef", nullptr, true},
      {u"12\\X34", false, 0, 0.5, false, "12\\P34", nullptr, false},
      {u"12\\X34", false, 0, 0.0, true, "12\\P34", nullptr, true},
      {u"1234", false, 0, 0.0, false, "1234", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.contents).toAnsi() + std::string(c.user ? " placed" : ""));
    const KvSmartPtr<KvDbMText> t = text(c.contents);
    t->putTextHeight(2.5);
    KvRecomputorEngine e;
    const KvDbMTextRef lower = e.splitTextAtX(t.get(), c.mode, c.user, c.rotation, c.force);
    EXPECT_EQ(contentsOf(t.get()), c.upper);
    EXPECT_EQ(e.textSplit, c.split);
    EXPECT_EQ(e.hasLowerText, c.lower != nullptr);
    if (!c.lower) {
      EXPECT_FALSE(lower);
      continue;
    }
    ASSERT_TRUE(lower);
    EXPECT_EQ(contentsOf(lower.get()), c.lower);
    EXPECT_NEAR(lower->fetchTextHeight(), 2.5, kTol);
  }
  KvRecomputorEngine e;
  EXPECT_FALSE(e.splitTextAtX(nullptr, 0, false, 0.0, false));
}

// The lower text goes below the upper one by both half heights and two gaps; a frame spans from
// a gap above the upper text to a gap below the lower one.
TEST_F(RecomputorEngine, PlacesTheLowerTextBelowTheMainText) {
  const KvSmartPtr<KvDbMText> lower = text(u"34");
  KvRecomputorEngine e;
  e.measureText(lower.get(), true, false);
  const double hl = (e.textExtents.maxPoint.y - e.textExtents.minPoint.y) / 2.0;
  e.textExtents = box(-1, -0.5, 1, 0.5);
  e.textMiddle = KvGePoint3d(5, 5, 0);
  e.textDirection = KvGeVector3d(0, 1, 0);
  e.gap = 0.1;
  std::vector<KvGePoint3d> corners;
  e.placeLowerText(lower.get(), corners);
  const KvGePoint3d at = lower->fetchLocation();
  // Down is a quarter turn clockwise from the text direction: +X here.
  EXPECT_NEAR(at.x, 5 + hl + 0.5 + 0.2, kTol);
  EXPECT_NEAR(at.y, 5, kTol);
  EXPECT_TRUE(lower->fetchDirection().equalsComponentwiseByDefault(KvGeVector3d(0, 1, 0)));
  EXPECT_TRUE(corners.empty());

  e.framed = true;
  e.placeLowerText(lower.get(), corners);
  ASSERT_EQ(corners.size(), 4u);
  const double w = e.textWidth(true);
  EXPECT_NEAR(corners[0].x, at.x + hl + 0.1, kTol);
  EXPECT_NEAR(corners[0].y, 5 - w / 2, kTol);
  EXPECT_NEAR(corners[1].x, corners[0].x - 2 * (hl + 0.5 + 0.2), kTol);
  EXPECT_NEAR(corners[2].y, corners[1].y + w, kTol);
  EXPECT_NEAR(corners[3].x, corners[0].x, kTol);
  EXPECT_NEAR(corners[3].y, corners[0].y + w, kTol);
}

TEST(RecomputorEngineParams, ChordAngleStaysWithinTheArcCosine) {
  const struct {
    double chord, radius, angle;
  } cases[] = {
      {2, 1, std::numbers::pi},         {0, 1, 0},
      {3, 1, std::acos(-0.9999999999)}, {1, 0, std::numbers::pi},
      {1, 1, std::numbers::pi / 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.chord << " on " << c.radius);
    EXPECT_NEAR(KvRecomputorEngine::chordAngle(c.chord, c.radius), c.angle, 1e-12);
  }
}

// The move mode picks the placement of a user-placed text; an unknown mode only is remembered.
TEST(RecomputorEngineParams, HandsAMovedTextToThePlacementOfItsMode) {
  const struct {
    int16_t mode;
    const char* called;
  } cases[] = {{0, "line(3)"}, {1, "leader(3,7)"}, {2, "free(7)"}, {3, ""}, {-1, ""}};
  for (const auto& c : cases) {
    PlacementProbe e;
    e.placeMovedText(c.mode, 3.0, 7.0);
    EXPECT_EQ(e.moveMode, c.mode);
    EXPECT_EQ(e.called, c.called);
  }
}

}  // namespace kvrecomputorenginetest

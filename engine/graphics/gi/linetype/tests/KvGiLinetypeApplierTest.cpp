#include "KvGiLinetypeApplierImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGePolyline3d.h"
#include "KvGiPipelineTestSupport.h"
#include "KvTestSupport.h"

namespace kvgilinetypeappliertest {
namespace {

constexpr double kPi = std::numbers::pi;

// One reported piece: a dash [from, to], a dot at from, or an element anchored at from.
struct Piece {
  char kind;  // 'd' dash, '.' dot, 'e' element
  double from, to;
  KvGiLinetypeElement element;
};

class Taker : public KvGiLinetypeApplier::SegTaker {
 public:
  void addDot(double param) override { pieces.push_back({'.', param, param, {}}); }
  void addDash(double from, double to) override { pieces.push_back({'d', from, to, {}}); }
  void addElement(double param, const KvGiLinetypeElement& element) override {
    pieces.push_back({'e', param, param, element});
  }
  bool regenAborted() override {
    ++asked;
    return abortAt > 0 && asked >= abortAt;
  }
  std::vector<Piece> dashes() const {
    std::vector<Piece> out;
    for (const Piece& p : pieces)
      if (p.kind == 'd') out.push_back(p);
    return out;
  }
  std::vector<Piece> pieces;
  int asked = 0;
  int abortAt = 0;
};

KvGiLinetypeElement element(double length, uint16_t flags = 0) {
  KvGiLinetypeElement e;
  e.length = length;
  e.flags = flags;
  return e;
}

KvGiLinetype pattern(std::initializer_list<double> lengths, double stored = 0.0) {
  KvGiLinetype p;
  for (double l : lengths) append(p.elements(), element(l));
  p.setPatternLength(stored);
  return p;
}

// A straight line along x whose parameter is its length.
KvGePolyline3d line(double length) {
  const KvGePoint3d points[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(length, 0, 0)};
  return KvGePolyline3d(2, points);
}

class LinetypeApplierTest : public ::testing::Test {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
  KvStaticRxObject<KvGiLinetypeApplierImpl> applier_;
};

// Dash 0.5, gap 0.25 on a line of 10 at scale 1: thirteen repetitions leave 0.25, split between
// a shortened first and a closing dash of 0.375 each.
TEST_F(LinetypeApplierTest, APlainPatternIsCentredOnTheCurve) {
  applier_.setLinetype(pattern({0.5, -0.25}), 1.0);
  Taker taker;
  ASSERT_TRUE(applier_.applyToCurve(line(10), taker, KvGiLinetypeApplier::kFitNever));
  EXPECT_EQ(applier_.repetitions(), 13);
  EXPECT_DOUBLE_EQ(applier_.startOffset(), 0.375);
  const std::vector<Piece> dashes = taker.dashes();
  ASSERT_EQ(dashes.size(), 14u);
  EXPECT_EQ(dashes.size(), taker.pieces.size()) << "gaps are not reported";
  EXPECT_NEAR(dashes[0].from, 0.0, 1e-12);
  EXPECT_NEAR(dashes[0].to, 0.375, 1e-12);
  for (size_t k = 1; k <= 12; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(dashes[k].from, 0.375 + 0.25 + double(k - 1) * 0.75, 1e-9);
    EXPECT_NEAR(dashes[k].to - dashes[k].from, 0.5, 1e-9);
  }
  EXPECT_NEAR(dashes[13].from, 9.625, 1e-9);
  EXPECT_NEAR(dashes[13].to, 10.0, 1e-12);
}

// Fitted, the pattern is stretched so that 13 whole repetitions fill the line exactly.
TEST_F(LinetypeApplierTest, AFittedPatternFillsTheCurveWithWholeRepetitions) {
  applier_.setLinetype(pattern({0.5, -0.25}), 1.0);
  Taker taker;
  ASSERT_TRUE(applier_.applyToCurve(line(10), taker, KvGiLinetypeApplier::kFitAlways));
  const double s = 10.0 / 9.75;
  EXPECT_NEAR(applier_.effectiveScale(), s, 1e-12);
  const std::vector<Piece> dashes = taker.dashes();
  ASSERT_EQ(dashes.size(), 13u);
  for (size_t k = 0; k < dashes.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(dashes[k].from, double(k) * 0.75 * s, 1e-9);
    EXPECT_NEAR(dashes[k].to, double(k) * 0.75 * s + 0.5 * s, 1e-9);
  }
  // The last gap ends at the end of the line: the last dash leaves exactly one gap.
  EXPECT_NEAR(10.0 - dashes.back().to, 0.25 * s, 1e-9);
}

// How the start offset, the repetitions and the scale come out of the first element and the fit.
TEST_F(LinetypeApplierTest, TheStartOffsetFollowsTheFirstElement) {
  const struct {
    const char* name;
    KvGiLinetype pattern;
    double length;
    int32_t mode;
    int32_t repetitions;
    double startOffset;
    double effectiveScale;
  } kCases[] = {
      // t = 13, R = 0.45, w = (0.45 - 0.25) / 2.
      {"gap first, half rest covers it", pattern({-0.25, 0.5}), 10.2,
       KvGiLinetypeApplier::kFitNever, 13, 0.1, 1.0},
      // t = 13, R = 0.25, w = -0.125: 2u - w.
      {"gap first, half rest short", pattern({-0.5, 0.25}), 10.0, KvGiLinetypeApplier::kFitNever,
       13, -0.875, 1.0},
      // t = 4, R = 0.5, A = -1: -(0.5 + 2) / 2.
      {"dot first", pattern({0.0, -1.0}), 4.5, KvGiLinetypeApplier::kFitNever, 4, -1.25, 1.0},
      // floor(1.07 + 0.5) = 1 becomes 2 for two elements.
      {"fitted once, two elements", pattern({0.5, -0.25}), 0.8, KvGiLinetypeApplier::kFitAlways,
       2, 0.0, 0.8 / 1.5},
      {"fitted once, three elements", pattern({0.5, -0.25, 0.0}), 0.8,
       KvGiLinetypeApplier::kFitAlways, 1, 0.0, 0.8 / 0.75},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    applier_.setLinetype(c.pattern, 1.0);
    Taker taker;
    ASSERT_TRUE(applier_.applyToCurve(line(c.length), taker, c.mode));
    EXPECT_EQ(applier_.repetitions(), c.repetitions);
    if (c.mode == KvGiLinetypeApplier::kFitNever)
      EXPECT_NEAR(std::fabs(applier_.startOffset()), std::fabs(c.startOffset), 1e-9);
    EXPECT_NEAR(applier_.effectiveScale(), c.effectiveScale, 1e-12);
  }
  // Gap first, short half rest: an enlarged first gap, then the pattern up to the end.
  applier_.setLinetype(pattern({-0.5, 0.25}), 1.0);
  Taker taker;
  ASSERT_TRUE(applier_.applyToCurve(line(10), taker, KvGiLinetypeApplier::kFitNever));
  ASSERT_FALSE(taker.dashes().empty());
  EXPECT_NEAR(taker.dashes().front().from, 0.875, 1e-9);
  EXPECT_NEAR(taker.dashes().front().to, 1.125, 1e-9);
  EXPECT_NEAR(taker.dashes().back().to, 10.0, 1e-9);
  // More than 10000 fitted repetitions: the whole line is one dash.
  Taker many;
  applier_.setLinetype(pattern({0.5, -0.25}), 1.0);
  ASSERT_TRUE(applier_.applyToCurve(line(7501.0), many, KvGiLinetypeApplier::kFitAlways));
  ASSERT_EQ(many.pieces.size(), 1u);
  EXPECT_DOUBLE_EQ(many.pieces[0].to, 7501.0);
}

// Fit mode 0 fits closed curves only; modes outside 0-2 keep the previous decision.
TEST_F(LinetypeApplierTest, FitWhenClosedFitsCirclesButNotArcs) {
  applier_.setLinetype(pattern({0.5, -0.25}), 1.0);
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0,
                          0.0, kPi);
  const double circleScale = 2.0 * kPi / (0.75 * std::floor(2.0 * kPi / 0.75 + 0.5));
  const struct {
    const KvGeCurve3d* curve;
    int32_t mode;
    double scale;
  } kCases[] = {
      {&circle, KvGiLinetypeApplier::kFitWhenClosed, circleScale},
      {&arc, KvGiLinetypeApplier::kFitWhenClosed, 1.0},
      {&arc, KvGiLinetypeApplier::kFitAlways, kPi / (0.75 * std::floor(kPi / 0.75 + 0.5))},
      {&arc, 7, kPi / (0.75 * std::floor(kPi / 0.75 + 0.5))},  // kept from the call before
      {&circle, KvGiLinetypeApplier::kFitNever, 1.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    Taker taker;
    ASSERT_TRUE(applier_.applyToCurve(*c.curve, taker, c.mode));
    EXPECT_NEAR(applier_.effectiveScale(), c.scale, 1e-12);
  }
}

// What a curve gets when the pattern cannot be cut on it.
TEST_F(LinetypeApplierTest, PatternsThatCannotBeCutGiveOneDashOrNothing) {
  const struct {
    const char* name;
    KvGiLinetype pattern;
    double length;
    bool reported;
  } kCases[] = {
      {"longer than the curve, with a dash", pattern({1.5, -0.5}), 1.0, true},
      {"longer than the curve, gaps and dots", pattern({0.0, -2.0}), 1.0, false},
      {"dashes and dots only", pattern({0.5, 0.0}), 10.0, true},
      {"dots only", pattern({0.0, 0.0}), 10.0, false},
      {"10001 repetitions", pattern({0.5, -0.25}), 7500.75, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    applier_.setLinetype(c.pattern, 1.0);
    Taker taker;
    EXPECT_EQ(applier_.applyToCurve(line(c.length), taker, KvGiLinetypeApplier::kFitNever),
              c.reported);
    if (!c.reported) {
      EXPECT_TRUE(taker.pieces.empty());
      continue;
    }
    ASSERT_EQ(taker.pieces.size(), 1u);
    EXPECT_EQ(taker.pieces[0].kind, 'd');
    EXPECT_DOUBLE_EQ(taker.pieces[0].from, 0.0);
    EXPECT_DOUBLE_EQ(taker.pieces[0].to, c.length);
  }
  // A negative scale (or stored length) makes no pattern: the line is one dash.
  for (const KvGiLinetype& p : {pattern({0.5, -0.25}), pattern({0.5, -0.25}, -0.75)}) {
    applier_.setLinetype(p, p.storedPatternLength() < 0 ? 1.0 : -1.0);
    Taker whole;
    ASSERT_TRUE(applier_.applyToCurve(line(10), whole, KvGiLinetypeApplier::kFitNever));
    ASSERT_EQ(whole.pieces.size(), 1u);
    EXPECT_DOUBLE_EQ(whole.pieces[0].to, 10.0);
  }
  // 10000 repetitions are still cut: a first, 9999 whole and a closing dash.
  applier_.setLinetype(pattern({0.5, -0.25}), 1.0);
  Taker taker;
  ASSERT_TRUE(applier_.applyToCurve(line(7500.0), taker, KvGiLinetypeApplier::kFitNever));
  EXPECT_EQ(taker.dashes().size(), 10001u);
}

// A pattern with nothing visible is given a dot in front; an empty one becomes one dot.
TEST_F(LinetypeApplierTest, PatternsWithNothingToShowGetADot) {
  const struct {
    const char* name;
    KvGiLinetype given;
    std::vector<double> kept;
  } kCases[] = {
      {"empty", pattern({}), {0.0}},
      {"one gap", pattern({-0.5}), {0.0, -0.5}},
      {"a dash stays", pattern({0.5, -0.5}), {0.5, -0.5}},
      {"a dot stays", pattern({-0.5, 0.0}), {-0.5, 0.0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    applier_.setLinetype(c.given, 2.0);
    KvGiLinetype got;
    applier_.getLinetype(got);
    ASSERT_EQ(got.elementCount(), int32_t(c.kept.size()));
    for (size_t i = 0; i < c.kept.size(); ++i)
      EXPECT_EQ(got.elementAt(int32_t(i)).length, c.kept[i]);
    EXPECT_EQ(applier_.linetypeScale(), 2.0);
    EXPECT_DOUBLE_EQ(applier_.scaledDashSum(), 2.0 * got.patternLength());
  }
  // A zero-length shape shows nothing either.
  KvGiLinetype shape;
  append(shape.elements(), element(0.0, KvGiLinetypeElement::kShape));
  append(shape.elements(), element(-1.0));
  applier_.setLinetype(shape, 1.0);
  KvGiLinetype got;
  applier_.getLinetype(got);
  ASSERT_EQ(got.elementCount(), 3);
  EXPECT_EQ(got.elementAt(0).flags, 0);
  // assignLinetype takes the pattern as it is.
  applier_.assignLinetype(pattern({-0.5}), 1.0);
  applier_.getLinetype(got);
  EXPECT_EQ(got.elementCount(), 1);
}

// A pattern of one dot and one gap puts dots at both ends; the end gaps take half the rest each.
TEST_F(LinetypeApplierTest, ADotPatternEndsWithDotsAtBothEnds) {
  applier_.setLinetype(pattern({0.0, -1.0}), 1.0);
  Taker taker;
  ASSERT_TRUE(applier_.applyToCurve(line(4.5), taker, KvGiLinetypeApplier::kFitNever));
  ASSERT_FALSE(taker.pieces.empty());
  std::vector<double> dots;
  for (const Piece& p : taker.pieces) {
    ASSERT_EQ(p.kind, '.');
    dots.push_back(p.from);
  }
  // t = 4, R = 0.5: dots at 0, 1.25, 2.25, 3.25 and 4.5.
  const std::vector<double> expected = {0.0, 1.25, 2.25, 3.25, 4.5};
  ASSERT_EQ(dots.size(), expected.size());
  for (size_t i = 0; i < dots.size(); ++i) EXPECT_NEAR(dots[i], expected[i], 1e-9) << i;
}

// A stored length longer than the elements: a pattern starting with a dash repeats pass after
// pass to the end of the curve; one starting with a gap makes one pass and leaves the rest empty.
TEST_F(LinetypeApplierTest, AStoredLengthLongerThanTheElements) {
  applier_.setLinetype(pattern({0.5, -0.5}, 2.0), 1.0);
  Taker dashFirst;
  ASSERT_TRUE(applier_.applyToCurve(line(10), dashFirst, KvGiLinetypeApplier::kFitNever));
  ASSERT_FALSE(dashFirst.dashes().empty());
  EXPECT_NEAR(dashFirst.dashes().back().to, 10.0, 1e-9);
  double covered = 0.0;
  for (const Piece& p : dashFirst.dashes()) covered += p.to - p.from;
  EXPECT_NEAR(covered, 5.0, 1e-9) << "every pass draws half of what it covers";

  applier_.setLinetype(pattern({-0.5, 0.5}, 2.0), 1.0);
  Taker gapFirst;
  ASSERT_TRUE(applier_.applyToCurve(line(10), gapFirst, KvGiLinetypeApplier::kFitNever));
  const std::vector<Piece> dashes = gapFirst.dashes();
  ASSERT_EQ(dashes.size(), 6u);
  EXPECT_NEAR(dashes.back().to, 6.75, 1e-9);
}

// A pass that covers nothing (elements of length 0 under a stored length) ends the cutting
// instead of repeating for ever.
TEST_F(LinetypeApplierTest, APassThatCoversNothingEndsTheCutting) {
  KvGiLinetype p;
  append(p.elements(), element(0.0));
  append(p.elements(), element(0.0, KvGiLinetypeElement::kShape));
  p.setPatternLength(2.0);
  applier_.setLinetype(p, 1.0);
  Taker taker;
  ASSERT_TRUE(applier_.applyToCurve(line(10), taker, KvGiLinetypeApplier::kFitNever));
  EXPECT_LE(taker.pieces.size(), 20u);
  for (const Piece& piece : taker.pieces) EXPECT_LE(piece.from, 10.0);
}

// The receiver is asked every ten elements; true at the first question leaves nine treated.
TEST_F(LinetypeApplierTest, AnAbortStopsAfterNineElements) {
  KvGiLinetype p;
  append(p.elements(), element(0.5));
  KvGiLinetypeElement text = element(-0.25, KvGiLinetypeElement::kText);
  text.shapeScale = 2.0;
  text.shapeOffset = KvGeVector2d(0.1, -0.2);
  append(p.elements(), text);
  applier_.setLinetype(p, 3.0);
  Taker taker;
  taker.abortAt = 1;
  ASSERT_TRUE(applier_.applyToCurve(line(100), taker, KvGiLinetypeApplier::kFitNever));
  EXPECT_EQ(taker.asked, 1);
  ASSERT_EQ(taker.pieces.size(), 9u);
  const Piece& e = taker.pieces[1];
  ASSERT_EQ(e.kind, 'e');
  // Anchored at the end of its gap (0.25 at scale 3), where the next dash starts.
  EXPECT_DOUBLE_EQ(e.from - taker.pieces[0].to, 0.75);
  EXPECT_DOUBLE_EQ(e.from, taker.pieces[2].from);
  EXPECT_DOUBLE_EQ(e.element.shapeScale, 6.0);
  EXPECT_DOUBLE_EQ(e.element.shapeOffset.x, 0.3);
  EXPECT_DOUBLE_EQ(e.element.shapeOffset.y, -0.6);
  // Not aborted, the whole line is cut.
  Taker whole;
  ASSERT_TRUE(applier_.applyToCurve(line(100), whole, KvGiLinetypeApplier::kFitNever));
  EXPECT_GT(whole.pieces.size(), 9u);
  EXPECT_NEAR(whole.dashes().back().to, 100.0, 1e-9);
}

TEST_F(LinetypeApplierTest, UnboundedCurvesAndShortPatternsRaise) {
  applier_.setLinetype(pattern({0.5, -0.25}), 1.0);
  Taker taker;
  const KvGeLine3d unbounded(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  EXPECT_EQ(errorRaisedBy([&] {
              applier_.applyToCurve(unbounded, taker, KvGiLinetypeApplier::kFitNever);
            }),
            eDegenerateGeometry);
  EXPECT_TRUE(taker.pieces.empty());
  // A dot first and nothing after it, with a stored length: no second element to size the gap.
  applier_.assignLinetype(pattern({0.0}, 1.0), 1.0);
  KvGiLinetype withShape;
  append(withShape.elements(), element(0.0, KvGiLinetypeElement::kText));
  withShape.setPatternLength(1.0);
  applier_.assignLinetype(withShape, 1.0);
  EXPECT_EQ(errorRaisedBy([&] {
              applier_.applyToCurve(line(10), taker, KvGiLinetypeApplier::kFitNever);
            }),
            eInvalidIndex);
}

// Made by its class object, and answers for its class.
TEST_F(LinetypeApplierTest, TheClassMakesAnApplier) {
  const KvRxObjectPtr made = KvGiLinetypeApplier::staticClass()->newInstance();
  const KvSmartPtr<KvGiLinetypeApplier> applier = KvGiLinetypeApplier::cast(made.get());
  ASSERT_TRUE(applier);
  applier->setLinetype(pattern({0.5, -0.25}), 1.0);
  Taker taker;
  EXPECT_TRUE(applier->applyToCurve(line(10), taker, KvGiLinetypeApplier::kFitNever));
  EXPECT_EQ(taker.dashes().size(), 14u);
}

}  // namespace
}  // namespace kvgilinetypeappliertest

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePointOnCurve3d.h"
#include "KvGeReplayOperators.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgecurveblocktest {

using namespace kvgecurvetest;

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;
constexpr double kGrow = 1e-8;

// The box of a curve is its sampled box grown by 1e-8 and no more (up to what the samples
// miss); the oriented block holds every point of the curve with edges as tight as the curve's
// class knows (hand-computed where given: zero for none).
TEST(KvGeCurve3dBlock, BoxAndOrientedBlockOfTheCurve) {
  struct Case {
    const char* what;
    std::unique_ptr<KvGeCurve3d> curve;
    bool withRange;
    double lower, upper;
    double edges[3];  // the oriented block's edge lengths, longest first
  };
  const double g = 2 * kGrow;
  Case cases[5];
  cases[0] = {"segment along x: a block of thickness",
              std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)),
              false,
              0,
              1,
              {1 + g, g, g}};
  cases[1] = {"quarter circle: chord and sagitta",
              std::make_unique<KvGeCircArc3d>(P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), 2.0, 0, kPi / 2),
              false,
              0,
              kPi / 2,
              {2 * std::sqrt(2.0) + g, 2 - std::sqrt(2.0) + g, g}};
  cases[2] = {
      "part of a tilted ellipse",
      std::make_unique<KvGeEllipArc3d>(P(0, 0, 0), V(1, 0, 1), V(0, 1, 0), 3, 1, 0, 2 * kPi),
      true,
      0.5,
      2.5,
      {0, 0, 0}};
  cases[3] = {"part of a segment",
              std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(4, 2, -2)),
              true,
              0.25,
              0.5,
              {0.25 * std::sqrt(24.0) + g, g, g}};
  cases[4] = {"whole tilted circle",
              std::make_unique<KvGeCircArc3d>(P(1, 1, 1), V(1, 1, 0), 1.5),
              false,
              0,
              2 * kPi,
              {3 + g, 3 + g, g}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeParamInterval range(c.lower, c.upper);
    const KvGeExtents3d oracle = sampledBox(*c.curve, c.lower, c.upper);
    KvGeBoundBlock3d box, oriented;
    if (c.withRange) {
      c.curve->axisAlignedBlock(box, range);
      c.curve->boundingBlock(oriented, range);
    } else {
      c.curve->axisAlignedBlock(box);
      c.curve->boundingBlock(oriented);
    }
    EXPECT_TRUE(box.isBox());
    expectNear(box.lowerCorner(), oracle.minPoint - V(kGrow, kGrow, kGrow), 1e-9);
    expectNear(box.upperCorner(), oracle.maxPoint + V(kGrow, kGrow, kGrow), 1e-9);

    EXPECT_FALSE(oriented.isBox());
    for (int i = 0; i <= 400; ++i)
      EXPECT_TRUE(oriented.isOn(c.curve->evalPoint(c.lower + (c.upper - c.lower) * i / 400),
                                KvGeTolerance{1e-12, 1e-12}));
    if (c.edges[0] == 0.0) continue;
    P base;
    V e[3];
    oriented.getBaseAndSides(base, e[0], e[1], e[2]);
    double lengths[3] = {e[0].length(), e[1].length(), e[2].length()};
    std::sort(lengths, lengths + 3, std::greater<double>());
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(lengths[k], c.edges[k], 1e-12);
  }
  // An unbounded line has no oriented block.
  KvGeBoundBlock3d block;
  EXPECT_THROW(KvGeLine3d(P(0, 0, 0), V(1, 0, 0)).boundingBlock(block), KvError);
}

TEST(KvGeCurve2dBlock, BoxAndOrientedBlockOfTheCurve) {
  const KvGeCircArc2d arc(KvGePoint2d(1, 1), 2.0, kPi / 4, kPi);
  const KvGeLineSeg2d segment(KvGePoint2d(-1, 3), KvGePoint2d(2, -1));
  const KvGeCircArc2d circle(KvGePoint2d(0, 0), 1.5, 0, 2 * kPi, KvGeVector2d(1, 1));
  struct Case {
    const char* what;
    const KvGeCurve2d& curve;
    KvGePoint2d lower, upper;
    double edges[2];  // of the oriented block, longest first
  };
  const double r = std::sqrt(2.0), g = 2 * kGrow;
  // The arc spans 3pi/4: chord 2 * 2 sin(3pi/8), sagitta 2 (1 - cos(3pi/8)).
  const Case cases[] = {
      {"arc over its top",
       arc,
       {-1, 1},
       {1 + r, 3},
       {4 * std::sin(3 * kPi / 8) + g, 2 * (1 - std::cos(3 * kPi / 8)) + g}},
      {"segment", segment, {-1, -1}, {2, 3}, {5 + g, g}},
      {"whole circle", circle, {-1.5, -1.5}, {1.5, 1.5}, {3 + g, 3 + g}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeBoundBlock2d box, oriented;
    c.curve.axisAlignedBlock(box);
    c.curve.boundingBlock(oriented);
    KvGePoint2d lower, upper;
    box.minMaxCorners(lower, upper);
    EXPECT_TRUE(box.isBox());
    EXPECT_NEAR(lower.x, c.lower.x - kGrow, 1e-12);
    EXPECT_NEAR(lower.y, c.lower.y - kGrow, 1e-12);
    EXPECT_NEAR(upper.x, c.upper.x + kGrow, 1e-12);
    EXPECT_NEAR(upper.y, c.upper.y + kGrow, 1e-12);

    EXPECT_FALSE(oriented.isBox());
    KvGeParamInterval range;
    c.curve.getInterval(range);
    for (int i = 0; i <= 400; ++i)
      EXPECT_TRUE(oriented.isOn(
          c.curve.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 400),
          KvGeTolerance{1e-12, 1e-12}));
    KvGePoint2d base;
    KvGeVector2d e1, e2;
    oriented.getBaseAndSides(base, e1, e2);
    EXPECT_NEAR(std::max(e1.length(), e2.length()), c.edges[0], 1e-12);
    EXPECT_NEAR(std::min(e1.length(), e2.length()), c.edges[1], 1e-12);
  }
  // A range limits the block: the arc from its top (pi/2) to 3pi/4 only.
  KvGeBoundBlock2d part;
  arc.axisAlignedBlock(part, KvGeParamInterval(kPi / 2, 3 * kPi / 4));
  KvGePoint2d lower, upper;
  part.minMaxCorners(lower, upper);
  EXPECT_NEAR(lower.x, 1 - r - kGrow, 1e-12);
  EXPECT_NEAR(lower.y, 1 + r - kGrow, 1e-12);
  EXPECT_NEAR(upper.x, 1 + kGrow, 1e-12);
  EXPECT_NEAR(upper.y, 3 + kGrow, 1e-12);
}

// Collects the names and blocks of the records handed on.
class KvGeCurveBlockRecording : public ::testing::Test, public KvReplayTestListener {
 protected:
  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  void inputRecord(const KvReplay::Operator&, const std::string&) override {}
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    names.push_back(op.name().toAnsi());
    if (auto* find = dynamic_cast<const KvGeReplayFindBoundingBox*>(&op)) {
      axisAligned.push_back(!find->oriented);
      bounded.push_back(find->domain.isBounded());
      if (find->kind == kCurve3d) blocks3d.push_back(find->block.upperCorner());
      if (find->kind == kCurve2d) ++blocks2d;
    }
    if (auto* closest = dynamic_cast<const KvGeReplayClosestPointTo*>(&op)) {
      methods.push_back(closest->method);
      parameters = {closest->resultParam, closest->resultOtherParam};
      coords = closest->coords;
    }
  }

  std::vector<std::string> names;
  std::vector<bool> axisAligned, bounded;
  std::vector<P> blocks3d;
  int blocks2d = 0;
  std::vector<int32_t> methods;
  std::vector<double> parameters;
  int32_t coords = -1;

 private:
  ReplayManager::Settings saved_;
};

TEST_F(KvGeCurveBlockRecording, BlockAndLocalSearchesRecordWhatTheyAnswer) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(2, 1, 0));
  KvGeBoundBlock3d block;
  segment.axisAlignedBlock(block);
  segment.boundingBlock(block, KvGeParamInterval(0.0, 0.5));
  const KvGeCircArc2d arc;
  KvGeBoundBlock2d block2d;
  arc.axisAlignedBlock(block2d);
  ASSERT_EQ(names,
            (std::vector<std::string>{"Findboundingbox", "Findboundingbox", "Findboundingbox"}));
  EXPECT_EQ(axisAligned, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(bounded, (std::vector<bool>{false, true, false}));
  ASSERT_EQ(blocks3d.size(), 2u);
  expectNear(blocks3d[0], P(2 + kGrow, 1 + kGrow, kGrow), 1e-12);
  EXPECT_EQ(blocks2d, 1);

  const KvGeLineSeg3d other(P(1, -5, 3), P(1, 5, 3));
  KvGePointOnCurve3d onThis, onOther;
  segment.getLocalClosestPoints(other, onThis, onOther);
  ASSERT_EQ(methods.size(), 1u);
  EXPECT_EQ(methods[0], KvGeReplayClosestPointTo::kGetLocalClosestPointsCurve);
  EXPECT_EQ(coords, KvGeReplayClosestPointTo::kTwoParams);
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(parameters[0], onThis.curveParameter());
  EXPECT_EQ(parameters[1], onOther.curveParameter());
}

}  // namespace

}  // namespace kvgecurveblocktest

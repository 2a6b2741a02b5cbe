#include "KvGeInnerPointGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeRangeExtentsCache.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeRegionTestSupport.h"
#include "KvTimelineTracer.h"

namespace {

using kvgeregiontest::addBoxLoop;
using kvgeregiontest::addCircleLoop;
using kvgeregiontest::addCurveLoop;
using kvgeregiontest::addPolygonLoop;

KvResult innerPointErrorCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

// Installs a trace buffer for the test's thread and removes it again.
struct InnerPointTrace {
  TimelineTracer::Buffer buffer;
  TimelineTracer::Buffer* previous;
  InnerPointTrace() : previous(TimelineTracer::setCurrentThreadBuffer(&buffer)) {}
  ~InnerPointTrace() { TimelineTracer::setCurrentThreadBuffer(previous); }

  // The note of the one "generateInnerPoint" scope, checked to be begun and ended once.
  std::string outcome() const {
    const auto records = buffer.records();
    std::string note;
    int begins = 0, ends = 0;
    uint32_t id = 0;
    for (const auto& r : records) {
      if (r.tag == TimelineTracer::Buffer::kBeginTag) {
        EXPECT_EQ(r.text, "generateInnerPoint");
        id = r.id;
        ++begins;
      } else if (r.tag == TimelineTracer::Buffer::kEndTag) {
        EXPECT_EQ(r.id, id);
        ++ends;
      } else {
        EXPECT_EQ(r.id, id);
        note = r.text;
      }
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    return note;
  }
};

int innerPointClassify(const KvGeRegion& region, const KvGePoint2d& p) {
  KvGeRegionIndicator indicator;
  indicator.setRegion(&region);
  indicator.setTolerance2d(1e-10);
  return indicator.classifyPoint(p);
}

// The square [-2, 2]^2 with a hole of radius 1 about the origin.
void makeAnnulus(KvGeRegion& region) {
  region.surface = &KvGePlane::worldXYPlane;
  addBoxLoop(region, -2, -2, 2, 2);
  addCircleLoop(region, {0, 0}, 1.0, /*clockwise=*/false, /*loopReversed=*/true);
}

TEST(KvGeInnerPointGeneratorTest, AnnulusGivesTheRingPointNearestTheCentreAtLevelOne) {
  KvGeRegion region;
  makeAnnulus(region);
  InnerPointTrace trace;
  KvGeInnerPointGenerator generator;
  generator.setRegion(&region);
  KvGePoint2d p(10, 10);
  double winding = 0;
  ASSERT_TRUE(generator.generateInnerPoint(p, nullptr, nullptr, false, &winding));
  // Level 1 crosses the ring at (0, +-1.5) and (+-1.5, 0); the first of the equally near wins.
  EXPECT_NEAR(p.x, 0.0, 1e-9);
  EXPECT_NEAR(p.y, -1.5, 1e-9);
  EXPECT_NEAR(winding, 1.0, 1e-9);
  EXPECT_EQ(innerPointClassify(region, p), KvGeRegionIndicator::kInside);
  EXPECT_EQ(trace.outcome(), "success (generic)");
}

TEST(KvGeInnerPointGeneratorTest, WindingOutIsTheChosenPointsWinding) {
  // Two nested counter-clockwise squares: winding 2 in the inner one, 1 in the ring. Level 1
  // meets (0, 0) (winding 2, nearest the centre) before the ring point (1.5, 0), met last.
  KvGeRegion region;
  region.surface = &KvGePlane::worldXYPlane;
  addBoxLoop(region, -2, -2, 2, 2);
  addBoxLoop(region, -1, -1, 1, 1);
  KvGeInnerPointGenerator generator;
  generator.setRegion(&region);
  KvGePoint2d p;
  double winding = 0;
  ASSERT_TRUE(generator.generateInnerPoint(p, nullptr, nullptr, false, &winding));
  EXPECT_NEAR(p.distanceTo(KvGePoint2d(0, 0)), 0.0, 1e-9);
  EXPECT_NEAR(winding, 2.0, 1e-9);
}

TEST(KvGeInnerPointGeneratorTest, TinyBoxAnswersItsCentreUnclassified) {
  KvGeRegion region;
  addBoxLoop(region, 0, 0, 1, 1e-12);
  InnerPointTrace trace;
  KvGeInnerPointGenerator generator;
  generator.setRegion(&region);
  KvGePoint2d p;
  double winding = 0;
  ASSERT_TRUE(generator.generateInnerPoint(p, nullptr, nullptr, false, &winding));
  EXPECT_NEAR(p.x, 0.5, 1e-15);
  EXPECT_NEAR(p.y, 0.5e-12, 1e-15);
  EXPECT_EQ(winding, 0.5);
  EXPECT_EQ(trace.outcome(), "success (tiny)");
}

int gOfferedCandidates = 0;
bool refuseEverything(const KvGePoint2d&, void*) {
  ++gOfferedCandidates;
  return false;
}

TEST(KvGeInnerPointGeneratorTest, RefusingCallbackFailsAfterThirtyLevels) {
  KvGeRegion region;
  makeAnnulus(region);
  InnerPointTrace trace;
  KvGeInnerPointGenerator generator;
  generator.setRegion(&region);
  KvGePoint2d p(7, 8);
  gOfferedCandidates = 0;
  EXPECT_FALSE(generator.generateInnerPoint(p, refuseEverything, nullptr, false, nullptr));
  EXPECT_EQ(p.x, 7.0);
  EXPECT_EQ(p.y, 8.0);
  EXPECT_EQ(trace.outcome(), "fail (depth)");
  // Every level offered its ring points, so all 30 levels ran (and no more).
  EXPECT_GE(gOfferedCandidates, 2 * 30);
  EXPECT_LE(gOfferedCandidates, 4 * 30 * 31);
}

// A wavy closed cubic spline: no closed form meets it, so every scan segment across it is a
// generic intersection, whose subdivision steps the call's budget counts. A budget the call fits
// leaves its answer as it was, to the bit; one step less ends it.
TEST(KvGeInnerPointGeneratorTest, AScanWithinItsStepBudgetAnswersAsWithoutOne) {
  KvGeRegion region;
  region.surface = &KvGePlane::worldXYPlane;
  constexpr int32_t kCorners = 12;
  KvArray<KvGePoint2d> points;
  for (int32_t i = 0; i <= kCorners; ++i) {
    const double angle = 2 * std::numbers::pi * (i % kCorners) / kCorners;
    const double r = i % 2 ? 1.0 : 1.6;
    points.pushBack(KvGePoint2d(r * std::cos(angle), r * std::sin(angle)));
  }
  KvArray<double> knots;
  for (int32_t k = 0; k < kCorners + 5; ++k)
    knots.append(double(std::clamp(k - 3, 0, kCorners - 2)));
  std::vector<std::unique_ptr<KvGeCurve2d>> loop;
  loop.push_back(std::make_unique<KvGeNurbCurve2d>(3, KvGeKnotSequence(knots, 1e-9), points));
  addCurveLoop(region, std::move(loop));

  KvGeInnerPointGenerator generator;
  generator.setRegion(&region);
  KvGePoint2d free;
  ASSERT_TRUE(generator.generateInnerPoint(free));
  const int64_t steps = generator.stepCount();
  ASSERT_GT(steps, 0);
  EXPECT_FALSE(generator.budgetSpent());
  EXPECT_LT(steps, KvGeInnerPointGenerator::kMaxScanSteps);
  EXPECT_EQ(innerPointClassify(region, free), KvGeRegionIndicator::kInside);

  KvGePoint2d fitted;
  generator.setStepBudget(steps);
  ASSERT_TRUE(generator.generateInnerPoint(fitted));
  EXPECT_EQ(fitted.x, free.x);
  EXPECT_EQ(fitted.y, free.y);
  EXPECT_EQ(generator.stepCount(), steps);
  EXPECT_FALSE(generator.budgetSpent());

  InnerPointTrace trace;
  KvGePoint2d cut(7, 8);
  generator.setStepBudget(steps - 1);
  EXPECT_FALSE(generator.generateInnerPoint(cut));
  EXPECT_TRUE(generator.budgetSpent());
  EXPECT_GT(generator.stepCount(), steps - 1);
  EXPECT_EQ(cut.x, 7.0);
  EXPECT_EQ(cut.y, 8.0);
  EXPECT_EQ(trace.outcome(), "fail (budget)");
}

TEST(KvGeInnerPointGeneratorTest, SignedWindingRefusesAClockwiseRegion) {
  KvGeRegion region;
  addPolygonLoop(region, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  KvGeInnerPointGenerator generator;
  generator.setRegion(&region).setUseAbsoluteWinding(false);
  KvGePoint2d p;
  EXPECT_FALSE(generator.generateInnerPoint(p));
  generator.setUseAbsoluteWinding(true);
  double winding = 0;
  ASSERT_TRUE(generator.generateInnerPoint(p, nullptr, nullptr, false, &winding));
  EXPECT_NEAR(winding, -1.0, 1e-9);
  EXPECT_TRUE(p.x > 0 && p.x < 1 && p.y > 0 && p.y < 1);
}

TEST(KvGeInnerPointGeneratorTest, FastPathsAnswerTheHintAndThePointBesideTheFirstEdge) {
  KvGeRegion region;
  makeAnnulus(region);
  KvGeInnerPointGenerator generator;
  generator.setRegion(&region);
  {
    InnerPointTrace trace;
    KvGePoint2d p(1.7, 0.2);
    double winding = 0;
    ASSERT_TRUE(generator.generateInnerPoint(p, nullptr, nullptr, true, &winding, true));
    EXPECT_EQ(p.x, 1.7);
    EXPECT_EQ(p.y, 0.2);
    EXPECT_NEAR(winding, 1.0, 1e-9);
    EXPECT_EQ(trace.outcome(), "success (hint)");
  }
  {
    // A hint in the hole is passed over: the first edge (bottom side, running +x) has the region
    // on its left, 100 size tolerances above its middle.
    InnerPointTrace trace;
    KvGePoint2d p(0.1, 0.1);
    ASSERT_TRUE(generator.generateInnerPoint(p, nullptr, nullptr, true, nullptr, true));
    EXPECT_NEAR(p.x, 0.0, 1e-12);
    EXPECT_NEAR(p.y, -2.0 + 100 * 1e-10, 1e-12);
    EXPECT_EQ(innerPointClassify(region, p), KvGeRegionIndicator::kInside);
    EXPECT_EQ(trace.outcome(), "success (fast-center)");
  }
  {
    // The callback refuses the fast-centre points (next to the boundary); the scan answers.
    InnerPointTrace trace;
    KvGePoint2d p;
    auto farFromBoundary = [](const KvGePoint2d& q, void*) { return std::fabs(q.y) < 1.9; };
    ASSERT_TRUE(generator.generateInnerPoint(p, farFromBoundary, nullptr, true, nullptr, false));
    EXPECT_EQ(innerPointClassify(region, p), KvGeRegionIndicator::kInside);
    EXPECT_EQ(trace.outcome(), "success (fast-generic)");
  }
}

// The fast centre steps 100 size tolerances off the middle of loop 0's first edge, to its left
// as the loop runs first and to its right when the left is not inside.
TEST(KvGeInnerPointGeneratorTest, FastCentreTriesTheLeftOfTheFirstEdgeThenItsRight) {
  const double h = 100 * 1e-10;
  const std::vector<KvGePoint2d> kTwiceAboveFirstEdge = {
      {-1, 0}, {1, 0}, {1, 1}, {-0.5, 1}, {-1, 0}, {-1, -2}, {2, -2}, {2, 2}, {-1, 2}};
  struct Case {
    const char* what;
    std::vector<std::vector<KvGePoint2d>> loops;  // loop 0 first
    bool firstReversed;
    KvGePoint2d expected;
    double winding;
  };
  const Case cases[] = {
      // Clockwise: the left of the first (upward) edge is outside, the right inside.
      {"clockwise square", {{{-2, -2}, {-2, 2}, {2, 2}, {2, -2}}}, false, {-2 + h, 0}, -1.0},
      {"counter-clockwise square", {{{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}}, false, {0, -2 + h},
       1.0},
      // A loop round a square and again round a flap above its first edge: both sides are
      // inside, so the order shows; the loop's flag turns the edge and its left with it.
      {"edge inside its own loop", {kTwiceAboveFirstEdge}, false, {0, h}, 2.0},
      {"the same loop reversed", {kTwiceAboveFirstEdge}, true, {0, -h}, -1.0},
  };
  for (const Case& c : cases) {
    KvGeRegion region;
    region.surface = &KvGePlane::worldXYPlane;
    for (size_t i = 0; i < c.loops.size(); ++i)
      addPolygonLoop(region, c.loops[i], i == 0 && c.firstReversed);
    KvGeInnerPointGenerator generator;
    generator.setRegion(&region);
    InnerPointTrace trace;
    KvGePoint2d p;
    double winding = 0.0;
    ASSERT_TRUE(generator.generateInnerPoint(p, nullptr, nullptr, true, &winding, false))
        << c.what;
    EXPECT_NEAR(p.x, c.expected.x, 1e-12) << c.what;
    EXPECT_NEAR(p.y, c.expected.y, 1e-12) << c.what;
    EXPECT_NEAR(winding, c.winding, 1e-9) << c.what;
    EXPECT_EQ(trace.outcome(), "success (fast-center)") << c.what;
  }
}

TEST(KvGeInnerPointGeneratorTest, RandomPolygonsWithHolesGiveOraclePointsInside) {
  std::mt19937 rng(119124);
  for (int round = 0; round < 40; ++round) {
    KvGeRegion region;
    const auto outer = kvgeregiontest::randomStarPolygon({0, 0}, 2.0, 4.0, 5 + round % 9, rng);
    const auto hole = kvgeregiontest::randomStarPolygon({0.1, -0.2}, 0.5, 1.5, 3 + round % 7, rng);
    addPolygonLoop(region, outer);
    addPolygonLoop(region, hole, /*loopReversed=*/true);
    KvGeInnerPointGenerator generator;
    generator.setRegion(&region);
    KvGePoint2d p;
    double winding = 0;
    ASSERT_TRUE(generator.generateInnerPoint(p, nullptr, nullptr, round % 2 == 1, &winding))
        << round;
    EXPECT_TRUE(kvgeregiontest::insidePolygon(outer, p) && !kvgeregiontest::insidePolygon(hole, p))
        << round << ": " << p.x << ", " << p.y;
    EXPECT_GT(std::min(kvgeregiontest::polygonBoundaryDistance(outer, p),
                       kvgeregiontest::polygonBoundaryDistance(hole, p)),
              1e-10);
    EXPECT_NEAR(winding, 1.0, 1e-6);
  }
}

TEST(KvGeInnerPointGeneratorTest, ACallersExtentsCacheHoldsTheEdgeBoxes) {
  KvGeRegion region;
  makeAnnulus(region);
  KvGeInnerPointGenerator plain;
  plain.setRegion(&region);
  KvGePoint2d expected;
  ASSERT_TRUE(plain.generateInnerPoint(expected));
  KvGeRangeExtentsCache cache;
  KvGeInnerPointGenerator cached;
  cached.setRegion(&region).setExtentsCache(&cache);
  size_t firstCount = 0;
  for (int call = 0; call < 2; ++call) {
    KvGePoint2d p;
    ASSERT_TRUE(cached.generateInnerPoint(p));
    EXPECT_EQ(p.x, expected.x);
    EXPECT_EQ(p.y, expected.y);
    if (call == 0) firstCount = cache.recordCount();
  }
  // At least a box per edge (four sides and the hole), all of them found again by the next call.
  EXPECT_GE(firstCount, 5u);
  EXPECT_EQ(cache.recordCount(), firstCount);
}

TEST(KvGeInnerPointGeneratorTest, HorizontalScanLinesAnswerWhereTheVerticalOneMisses) {
  // Two boxes left and right of the centre line: level 1's vertical line runs between them,
  // its horizontal line crosses the left one in the middle.
  KvGeRegion region;
  region.surface = &KvGePlane::worldXYPlane;
  addBoxLoop(region, -3, -1, -1, 1);
  addBoxLoop(region, 1, -1, 3, 1);
  InnerPointTrace trace;
  KvGeInnerPointGenerator generator;
  generator.setRegion(&region);
  KvGePoint2d p;
  ASSERT_TRUE(generator.generateInnerPoint(p));
  EXPECT_NEAR(p.x, -2.0, 1e-9);
  EXPECT_NEAR(p.y, 0.0, 1e-9);
  EXPECT_EQ(trace.outcome(), "success (generic)");
}

TEST(KvGeInnerPointGeneratorTest, EdgeWithoutParameterCurveAnswersFalse) {
  KvGeRegion region;
  addBoxLoop(region, 0, 0, 1, 1);
  region.curves2d.writableAt(0).writableAt(2) = nullptr;
  KvGeInnerPointGenerator generator;
  generator.setRegion(&region);
  KvGePoint2d p(3, 4);
  InnerPointTrace trace;
  EXPECT_FALSE(generator.generateInnerPoint(p));
  EXPECT_EQ(p.x, 3.0);
  // The scope closes without an outcome.
  EXPECT_EQ(trace.outcome(), "");
}

TEST(KvGeInnerPointGeneratorTest, HostileInputIsRefusedBeforeAnyScan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    KvGeTolerance tolerance2d, tolerance;
    KvGePoint2d hint;
    double rangeEnd;
  };
  const Case cases[] = {
      {{nan, 1e-10}, kvgeDefaultTolerance, {0.5, 0.5}, 1.0},
      {kvgeDefaultTolerance, {1e-10, inf}, {0.5, 0.5}, 1.0},
      {kvgeDefaultTolerance, {1e-10, -1e-3}, {0.5, 0.5}, 1.0},
      {{1e300, 1e300}, kvgeDefaultTolerance, {0.5, 0.5}, 1.0},
      {kvgeDefaultTolerance, kvgeDefaultTolerance, {1e300, 0.5}, 1.0},
      {kvgeDefaultTolerance, kvgeDefaultTolerance, {0.5, nan}, 1.0},
      {kvgeDefaultTolerance, kvgeDefaultTolerance, {0.5, 0.5}, 1e300},
      {kvgeDefaultTolerance, kvgeDefaultTolerance, {0.5, 0.5}, nan},
  };
  for (const Case& c : cases) {
    KvGeRegion region;
    addBoxLoop(region, 0, 0, 1, 1);
    region.ranges2d.pushBack(KvArray<KvGeRange>{{0, c.rangeEnd}, {0, 1}, {0, 1}, {0, 1}});
    KvGeInnerPointGenerator generator;
    generator.setRegion(&region).setTolerances(c.tolerance2d, c.tolerance);
    KvGePoint2d p = c.hint;
    try {
      generator.generateInnerPoint(p, nullptr, nullptr, true, nullptr, true);
      ADD_FAILURE() << "accepted " << c.tolerance2d.equalVector << " " << c.tolerance.equalPoint
                    << " " << c.hint.x << " " << c.hint.y << " " << c.rangeEnd;
    } catch (const KvError& e) {
      EXPECT_EQ(innerPointErrorCode(e), eInvalidInput);
    }
  }
  KvGeInnerPointGenerator unset;
  KvGePoint2d p;
  EXPECT_THROW(unset.generateInnerPoint(p), KvError);
}

}  // namespace

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeErrorRecorder.h"

namespace kvgecompositecurvetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
constexpr double kPi = std::numbers::pi;
using kvgecurvetest::expectNear;
using kvgecurvetest::errorRaisedBy;
using kvgecurvetest::rangeOf;

// A segment of length 3 along x, then a quarter circle of radius 2 turning left.
KvGeCurve3dList segmentAndQuarter() {
  return {std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(3, 0, 0)),
          std::make_shared<KvGeCircArc3d>(P(3, 2, 0), V(0, 0, 1), V(0, -1, 0), 2.0, 0.0, kPi / 2)};
}

// The square of side 2.5: a closed chain of length 10.
KvGeCurve3dList square() {
  return {std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(2.5, 0, 0)),
          std::make_shared<KvGeLineSeg3d>(P(2.5, 0, 0), P(2.5, 2.5, 0)),
          std::make_shared<KvGeLineSeg3d>(P(2.5, 2.5, 0), P(0, 2.5, 0)),
          std::make_shared<KvGeLineSeg3d>(P(0, 2.5, 0), P(0, 0, 0))};
}

}  // namespace

TEST(KvGeCompositeCurve, DefaultIsTheUnitSegment) {
  const KvGeCompositeCurve3d chain;
  EXPECT_EQ(rangeOf(chain).lowerBound, 0.0);
  EXPECT_EQ(rangeOf(chain).upperBound, 1.0);
  V tangent[1];
  expectNear(chain.evaluate(0.5, 1, tangent), P(0.5, 0, 0));
  expectNear(tangent[0], V(1, 0, 0), 0.0);
  const KvGeCompositeCurve2d flat;
  KvGeParamInterval range;
  flat.getInterval(range);
  EXPECT_EQ(range.upperBound, 1.0);
}

TEST(KvGeCompositeCurve, ParameterIsArcLengthWithUnitSpeed) {
  const KvGeCompositeCurve3d chain(segmentAndQuarter());
  EXPECT_NEAR(rangeOf(chain).upperBound, 3 + kPi, 1e-12);
  expectNear(chain.evalPoint(1.5), P(1.5, 0, 0));
  expectNear(chain.evalPoint(3 + kPi / 2), P(3 + 2 * std::sqrt(0.5), 2 - 2 * std::sqrt(0.5), 0));
  expectNear(chain.evalPoint(3 + kPi), P(5, 2, 0));
  const double h = 1e-5;
  for (const double s : {0.4, 2.9, 3.3, 4.5, 6.0}) {
    V d[2];
    chain.evaluate(s, 2, d);
    const V central = (chain.evalPoint(s + h) - chain.evalPoint(s - h)) * (0.5 / h);
    EXPECT_NEAR(central.length(), 1.0, 1e-8) << s;
    expectNear(d[0], central, 1e-8);
    // The second derivative is the curvature vector: 0 on the segment, 1/2 towards the centre
    // on the arc.
    V ahead[2], behind[2];
    chain.evaluate(s + h, 1, ahead);
    chain.evaluate(s - h, 1, behind);
    expectNear(d[1], (ahead[0] - behind[0]) * (0.5 / h), 1e-6);
    EXPECT_NEAR(d[1].length(), s < 3 ? 0.0 : 0.5, 1e-9);
  }
  V three[3];
  EXPECT_EQ(errorRaisedBy([&] { chain.evaluate(1.0, 3, three); }), eNotImplementedYet);
  // The same chain in the plane.
  const KvGeCompositeCurve2d flat(
      KvGeCurve2dList{std::make_shared<KvGeLineSeg2d>(P2(0, 0), P2(3, 0)),
                      std::make_shared<KvGeCircArc2d>(P2(3, 2), 2.0, 1.5 * kPi, 2 * kPi)});
  KvGeParamInterval range;
  flat.getInterval(range);
  EXPECT_NEAR(range.upperBound, 3 + kPi, 1e-12);
  for (const double s : {1.0, 3 + kPi / 2, 3 + kPi}) {
    const P p = chain.evalPoint(s);
    const P2 q = flat.evalPoint(s);
    EXPECT_NEAR(p.x, q.x, 1e-12);
    EXPECT_NEAR(p.y, q.y, 1e-12);
  }
}

TEST(KvGeCompositeCurve, ClosedChainsWrapOpenOnesDoNot) {
  const KvGeCompositeCurve3d closed(square());
  EXPECT_NEAR(rangeOf(closed).upperBound, 10.0, 1e-12);
  expectNear(closed.evalPoint(-2.0), closed.evalPoint(8.0));
  expectNear(closed.evalPoint(12.0), closed.evalPoint(2.0));
  // Huge parameters take one remainder, not a loop of turns.
  const auto start = std::chrono::steady_clock::now();
  for (const double s : {-1e20, 1e20, -1e300}) {
    const P p = closed.evalPoint(s);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << s;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // An open chain runs on along its end components.
  KvGeCurve3dList open = square();
  open.pop_back();
  const KvGeCompositeCurve3d chain(open);
  expectNear(chain.evalPoint(-2.0), P(-2, 0, 0));
  expectNear(chain.evalPoint(9.5), P(-2, 2.5, 0));
}

TEST(KvGeCompositeCurve, ZeroLengthSegmentsAndArcsAreLeftOut) {
  KvGeCurve3dList parts = segmentAndQuarter();
  parts.insert(parts.begin() + 1, std::make_shared<KvGeLineSeg3d>(P(3, 0, 0), P(3, 0, 0)));
  parts.push_back(
      std::make_shared<KvGeCircArc3d>(P(5, 5, 0), V(0, 0, 1), V(1, 0, 0), 1.0, 1.0, 1.0));
  const KvGeCompositeCurve3d chain(parts);
  EXPECT_EQ(chain.curveList().size(), 2u);
  EXPECT_NEAR(rangeOf(chain).upperBound, 3 + kPi, 1e-12);
}

TEST(KvGeCompositeCurve, IntervalLengthsAndSplits) {
  KvGeCompositeCurve3d chain(segmentAndQuarter());
  EXPECT_EQ(chain.length(2.0, 5.0), 3.0);
  EXPECT_EQ(chain.paramAtLength(2.0, 3.0, false), -1.0);
  EXPECT_FALSE(chain.setInterval(KvGeParamInterval(true, 1.0)));
  EXPECT_NEAR(rangeOf(chain).upperBound, 3 + kPi, 1e-12);
  EXPECT_TRUE(chain.setInterval(KvGeParamInterval(1.0, 20.0)));
  EXPECT_EQ(rangeOf(chain).upperBound, 20.0);
  chain.setInterval(KvGeParamInterval(1.0, 4.0));
  P start;
  EXPECT_TRUE(chain.startPointIfBounded(start));
  expectNear(start, P(1, 0, 0));

  KvGeCurve3d *a = nullptr, *b = nullptr;
  chain.getSplitCurves(4.5, a, b);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  chain.getSplitCurves(2.0, a, b);
  std::unique_ptr<KvGeCurve3d> first(a), second(b);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(rangeOf(*first).lowerBound, 1.0);
  EXPECT_EQ(rangeOf(*first).upperBound, 2.0);
  EXPECT_EQ(rangeOf(*second).lowerBound, 2.0);
  EXPECT_EQ(rangeOf(*second).upperBound, 4.0);
  expectNear(second->evalPoint(3.5), chain.evalPoint(3.5));
}

TEST(KvGeCompositeCurve, EditsLeaveSharedComponentsAlone) {
  const KvGeCurve3dList parts = segmentAndQuarter();
  KvGeCompositeCurve3d chain(parts);
  const KvGeCompositeCurve3d before(chain);
  const double total = rangeOf(chain).upperBound;
  chain.reverseParam();
  for (const double s : {0.0, 1.0, 3.5, total})
    expectNear(chain.evalPoint(total - s), before.evalPoint(s), 1e-11);
  // The caller's components did not turn round.
  P start;
  parts[0]->startPointIfBounded(start);
  expectNear(start, P(0, 0, 0));

  KvGeCompositeCurve3d moved(before);
  moved.transformBy(KvGeMatrix3d::translationMatrix(V(0, 0, 7)));
  expectNear(moved.evalPoint(1.0), P(1, 0, 7));
  expectNear(before.evalPoint(1.0), P(1, 0, 0));
  EXPECT_FALSE(moved.isEqualTo(before));
  EXPECT_TRUE(KvGeCompositeCurve3d(before).isEqualTo(before));
}

TEST(KvGeCompositeCurve, ClosestPointBeatsDenseSampling) {
  const KvGeCompositeCurve3d chain(segmentAndQuarter());
  const double total = rangeOf(chain).upperBound;
  struct Case {
    P point;
    bool halfBounded;  // searched from 2 on, the range open above
  };
  const Case cases[] = {{P(1, 1, 0), false},   {P(6, 1, 0), false},    {P(3, 2, 4), false},
                        {P(-2, -1, 0), false}, {P(0.5, 0.2, 0), true}, {P(6, 1, 0), true}};
  const int n = 40000;
  for (const Case& c : cases) {
    const double from = c.halfBounded ? 2.0 : 0.0;
    double best = 1e300;
    for (int i = 0; i <= n; ++i)
      best = std::min(best, chain.evalPoint(from + (total - from) * i / n).distanceTo(c.point));
    double param = -1.0;
    P nearest;
    const KvGeParamInterval fromTwo(true, 2.0);
    nearest = chain.closestPointTo(c.point, param, c.halfBounded ? &fromTwo : nullptr);
    EXPECT_LE(nearest.distanceTo(c.point), best + 1e-12);
    EXPECT_GE(nearest.distanceTo(c.point), best - (total - from) / n);
    EXPECT_GE(param, from - 1e-12);
    EXPECT_LE(param, total + 1e-12);
    expectNear(chain.evalPoint(param), nearest, 1e-9);
  }
}

TEST(KvGeCompositeCurve, SamplesFollowTheChainAndMeetJointsOnce) {
  const KvGeCompositeCurve3d chain(segmentAndQuarter());
  const double total = rangeOf(chain).upperBound;
  struct Case {
    double from, to, eps;
  };
  const Case cases[] = {{0.0, total, 1e-3}, {1.0, 4.0, 1e-4}, {total, 0.0, 1e-3}};
  for (const Case& c : cases) {
    KvArray<P> points;
    KvArray<double> params;
    chain.getSamplePoints(c.from, c.to, c.eps, points, &params);
    ASSERT_EQ(points.length(), params.length());
    ASSERT_GE(points.length(), 3);
    EXPECT_NEAR(params[0], c.from, 1e-12);
    EXPECT_NEAR(params[params.length() - 1], c.to, 1e-12);
    int joints = 0;
    for (int32_t i = 0; i < points.length(); ++i) {
      expectNear(chain.evalPoint(params[i]), points[i], 1e-9);
      if (points[i].distanceTo(P(3, 0, 0)) < 1e-12) ++joints;
      if (i == 0) continue;
      EXPECT_NE((params[i] - params[i - 1] > 0), c.from > c.to);
      // Every chord stays within the tolerance of the chain between its ends.
      const P middle = chain.evalPoint((params[i] + params[i - 1]) / 2);
      const V chord = points[i] - points[i - 1];
      const V off = middle - points[i - 1];
      const double across =
          chord.length() > 0 ? off.cross(chord).length() / chord.length() : off.length();
      EXPECT_LE(across, c.eps * 1.01);
    }
    EXPECT_EQ(joints, (c.from < 3.0 && 3.0 < c.to) || (c.to < 3.0 && 3.0 < c.from) ? 1 : 0);
  }
}

}  // namespace kvgecompositecurvetest

namespace kvgecompositecurvetest {

TEST(KvGeCompositeCurve, CurveArrayIsTakenAsCopies) {
  const KvGeCurve3dList parts = segmentAndQuarter();
  KvGeCurve3d* given[3] = {parts[0].get(), parts[1].get(), nullptr};
  // The same chain whether it shares the list or copies the array.
  const KvGeCompositeCurve3d shared(parts);
  KvGeCompositeCurve3d copied;
  copied.setCurveList(given, 2);
  ASSERT_EQ(copied.curveList().size(), 2u);
  EXPECT_TRUE(copied.isEqualTo(shared));
  for (size_t i = 0; i < 2; ++i) EXPECT_NE(copied.curveList()[i].get(), given[i]);
  const double total = rangeOf(copied).upperBound;
  EXPECT_NEAR(total, 3.0 + kPi, 1e-12);
  // Moving the caller's curves afterwards leaves the chain where it was.
  for (int i = 0; i < 2; ++i) given[i]->transformBy(KvGeMatrix3d::translationMatrix(V(0, 0, 5)));
  for (const double s : {0.0, 1.5, 3.0, 4.0, total})
    expectNear(copied.evalPoint(s), shared.evalPoint(s) - V(0, 0, 5), 1e-11);

  // A null entry is reported and left out; a negative count is refused and changes nothing.
  KvGeCompositeCurve3d withGap;
  {
    KvGeErrorRecorder recorder;
    const KvGeCurve3d* gapped[3] = {parts[0].get(), nullptr, parts[1].get()};
    withGap.setCurveList(gapped, 3);
    ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
    EXPECT_EQ(KvGeErrorRecorder::codes()[0], eInvalidInput);
  }
  EXPECT_EQ(withGap.curveList().size(), 2u);
  EXPECT_EQ(errorRaisedBy([&] { withGap.setCurveList(given, -1); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { withGap.setCurveList(nullptr, 2); }), eInvalidInput);
  EXPECT_EQ(withGap.curveList().size(), 2u);
  KvGeCompositeCurve3d empty;
  empty.setCurveList(given, 0);
  EXPECT_TRUE(empty.curveList().empty());
}

}  // namespace kvgecompositecurvetest

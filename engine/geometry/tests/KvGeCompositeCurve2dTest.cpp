#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve2dImpl.h"
#include "KvGeCompositeCurve3dImpl.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeErrorRecorder.h"
#include "KvGeLine3dImpl.h"
#include "KvGeLineSeg2d.h"
#include "KvGePointOnCurve2d.h"
#include "KvGePolyline2d.h"

namespace kvgecompositecurve2dtest {

namespace {

using P = KvGePoint2d;
using kvgecurvetest::errorRaisedBy;
using kvgecurvetest::expectNear;

std::shared_ptr<KvGeCurve2d> compositeSegment(const P& a, const P& b) {
  return std::make_shared<KvGeLineSeg2d>(a, b);
}

std::shared_ptr<KvGeCurve2d> compositePolyline(std::initializer_list<P> vertices) {
  KvArray<P> points;
  for (const P& p : vertices)
    points.pushBack(p);
  return std::make_shared<KvGePolyline2d>(points);
}

// The smallest distance between dense samples of the two curves over their intervals.
double compositeBruteForceGap(const KvGeCurve2d& a, const KvGeCurve2d& b, int count) {
  KvGeParamInterval ra, rb;
  a.getInterval(ra);
  b.getInterval(rb);
  double best = 1e300;
  for (int i = 0; i <= count; ++i) {
    const P p = a.evalPoint(ra.lowerBound + (ra.upperBound - ra.lowerBound) * i / count);
    for (int j = 0; j <= count; ++j)
      best = std::min(best, p.distanceTo(b.evalPoint(rb.lowerBound +
                                                     (rb.upperBound - rb.lowerBound) * j / count)));
  }
  return best;
}

}  // namespace

// Lengths and intervals are lengths along the chain: they are weighed with the equal-point value.
TEST(KvGeCompositeCurve2d, EqualityWeighsLengthsAsPoints) {
  const KvGeCompositeCurve2d a({compositePolyline({{0, 0}, {1, 0}})});
  const KvGeCompositeCurve2d b({compositePolyline({{0, 0}, {1 + 1e-5, 0}})});
  struct Case {
    KvGeTolerance tol;
    bool equal;
  };
  const Case cases[] = {
      {{1e-10, 1e-3}, true},   // the vertices and the lengths within 1e-3
      {{1e-3, 1e-10}, false},  // the vertices apart
      {{1e-10, 1e-6}, false},  // the lengths and vertices 1e-5 apart
      {{1e-10, 1e-10}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a.isEqualTo(b, c.tol), c.equal) << c.tol.equalVector << " " << c.tol.equalPoint;
    EXPECT_EQ(b.isEqualTo(a, c.tol), c.equal);
  }
  EXPECT_TRUE(a.isEqualTo(KvGeCompositeCurve2d(a)));
}

// A joint is sampled once; the two ends on either side of a gap are both kept.
TEST(KvGeCompositeCurve2d, SamplesKeepBothEndsOfAGap) {
  const KvGeCompositeCurve2d chain({compositeSegment({0, 0}, {1, 0}),
                                    compositeSegment({1, 1}, {2, 1}),
                                    compositeSegment({2, 1}, {3, 1})});
  KvGeParamInterval range;
  chain.getInterval(range);
  ASSERT_NEAR(range.upperBound, 3.0, 1e-12);
  const P expected[] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}};
  struct Case {
    double from, to;
    bool backwards;
  };
  const Case cases[] = {{0, 3, false}, {3, 0, true}};
  for (const Case& c : cases) {
    KvArray<P> points;
    KvArray<double> params;
    chain.samplePointsBetween(c.from, c.to, 1e-3, points, &params);
    ASSERT_EQ(points.length(), 5) << c.from;
    ASSERT_EQ(params.length(), 5);
    for (int32_t i = 0; i < 5; ++i) {
      expectNear(points[i], expected[c.backwards ? 4 - i : i], 1e-12);
      // No sample repeats the one before it.
      if (i > 0) EXPECT_FALSE(points[i].isEqualTo(points[i - 1])) << i;
    }
  }
  // A member's own repeated vertex is sampled once as well.
  const KvGeCompositeCurve2d repeated(
      {compositePolyline({{0, 0}, {1, 0}, {1, 0}, {2, 0}}), compositeSegment({2, 0}, {2, 1})});
  KvArray<P> points;
  repeated.samplePointsBetween(0, 3, 1e-3, points, nullptr);
  for (int32_t i = 1; i < points.length(); ++i)
    EXPECT_FALSE(points[i].isEqualTo(points[i - 1])) << i;
  expectNear(points.last(), P(2, 1), 1e-12);
}

// A chain without members has no parameter 0 to answer.
TEST(KvGeCompositeCurve2d, ParameterOfAPointNeedsAMember) {
  KvGeCompositeCurve2d empty;
  empty.setCurveList({});
  ASSERT_TRUE(empty.curveList().empty());
  EXPECT_EQ(errorRaisedBy([&] { (void)empty.paramOf(P(1, 1)); }), eInvalidInput);
  KvGeErrorRecorder recorder;
  EXPECT_EQ(empty.paramOf(P(1, 1)), 0.0);
  ASSERT_EQ(recorder.codes().size(), 1u);
  EXPECT_EQ(recorder.codes()[0], eInvalidInput);
}

// Into a 3D composite only: the members' embeddings and this chain's own interval.
TEST(KvGeCompositeCurve2d, ConvertsIntoA3dCompositeOnly) {
  KvGeCompositeCurve2dImpl chain(
      KvGeCurve2dList{compositeSegment({0, 0}, {3, 0}),
                      std::make_shared<KvGeCircArc2d>(P(3, 2), 2.0, -std::numbers::pi / 2, 0.0)});
  ASSERT_TRUE(chain.setInterval(KvGeParamInterval(1.0, 4.0)));
  KvGeCompositeCurve3dImpl target;
  chain.convertTo3d(target);
  ASSERT_EQ(target.curveList().size(), 2u);
  KvGeParamInterval range;
  target.getInterval(range);
  EXPECT_EQ(range.lowerBound, 1.0);
  EXPECT_EQ(range.upperBound, 4.0);
  EXPECT_NEAR(target.totalLength(), 3 + std::numbers::pi, 1e-9);
  for (int i = 0; i <= 50; ++i) {
    const double t = (3 + std::numbers::pi) * i / 50;
    const P p = chain.evalPoint(t);
    const KvGePoint3d q = target.evalPoint(t);
    EXPECT_NEAR(q.x, p.x, 1e-9) << t;
    EXPECT_NEAR(q.y, p.y, 1e-9) << t;
    EXPECT_EQ(q.z, 0.0);
  }
  KvGeLineSeg3dImpl segment;
  EXPECT_EQ(errorRaisedBy([&] { chain.convertTo3d(segment); }), eNotThatKindOfClass);
}

// The nearest pair against another curve is at least as near as dense sampling finds.
TEST(KvGeCompositeCurve2d, NearestPairWithAnotherCurveIsTheMembersNearest) {
  // A zigzag whose far member passes near the other curve, and one whose first member does.
  const KvGeCurve2dList zigzag = {compositeSegment({0, 0}, {4, 3}),
                                  compositeSegment({4, 3}, {8, 0}),
                                  compositeSegment({8, 0}, {12, 3})};
  struct Case {
    std::shared_ptr<KvGeCurve2d> other;
  };
  const Case cases[] = {
      {std::make_shared<KvGeCircArc2d>(P(12, 0), 1.0)},
      {std::make_shared<KvGeCircArc2d>(P(0.5, 2.5), 0.5)},
      {compositeSegment({7, -2}, {9, -1})},
      {compositeSegment({3, 3.5}, {5, 3.5})},
      {compositeSegment({-1, 0.2}, {13, 0.2})},
      {compositeSegment({11, 3.3}, {13, 3.3})},
      {std::make_shared<KvGeCircArc2d>(P(12.5, 3.5), 0.3)},
      {std::make_shared<KvGeCircArc2d>(P(6, 8), 5.2)},
      {compositePolyline({{-2, 5}, {0, 0.5}, {2, 5}, {11, 5}, {12.2, 3.1}, {14, 6}})},
      {std::make_shared<KvGeCircArc2d>(P(20, 1.5), 7.9)},
  };
  const KvGeCompositeCurve2d chain(zigzag);
  for (const Case& c : cases) {
    P onOther;
    const P onChain = chain.closestPointTo(*c.other, onOther);
    // Dense samples bound the true gap from above, and from below by their spacing.
    const double gap = compositeBruteForceGap(chain, *c.other, 300);
    EXPECT_LE(onChain.distanceTo(onOther), gap + 1e-9);
    EXPECT_GE(onChain.distanceTo(onOther), gap - 0.2);
    // Both points lie on their curves.
    EXPECT_LE(chain.distanceTo(onChain), 1e-9);
    EXPECT_LE(c.other->distanceTo(onOther), 1e-9);
    KvGePointOnCurve2d mine, theirs;
    chain.getClosestPointTo(*c.other, mine, theirs);
    expectNear(chain.evalPoint(mine.parameter()), onChain, 1e-9);
  }
}

// Set from curves by copies: the caller's curves stay its own.
TEST(KvGeCompositeCurve2d, SetFromCurvesHoldsCopies) {
  KvGeLineSeg2d first(P(0, 0), P(2, 0));
  KvGeCircArc2d second(P(2, 1), 1.0, -std::numbers::pi / 2, 0.0);
  const KvGeCurve2d* given[] = {&first, nullptr, &second};
  KvGeCompositeCurve2d chain;
  {
    KvGeErrorRecorder recorder;  // the missing curve is reported and left out
    chain.setCurveList(given, 3);
    ASSERT_EQ(recorder.codes().size(), 1u);
    EXPECT_EQ(recorder.codes()[0], eInvalidInput);
  }
  ASSERT_EQ(chain.curveList().size(), 2u);
  EXPECT_NE(chain.curveList()[0].get(), &first);
  EXPECT_NE(chain.curveList()[1].get(), &second);
  KvGeParamInterval range;
  chain.getInterval(range);
  const double total = 2 + std::numbers::pi / 2;
  EXPECT_NEAR(range.upperBound, total, 1e-9);
  const P before = chain.evalPoint(total);
  first.set(P(5, 5), P(6, 5));
  expectNear(chain.evalPoint(0.0), P(0, 0), 1e-12);
  expectNear(chain.evalPoint(total), before, 1e-12);
  expectNear(before, P(3, 1), 1e-9);
}

// The interval goes back to the whole chain, tolerance 0, in the plane and in space.
TEST(KvGeCompositeCurve2d, IntervalResetsToTheWholeChain) {
  KvGeCompositeCurve2d chain({compositeSegment({0, 0}, {3, 0}), compositeSegment({3, 0}, {3, 4})});
  ASSERT_TRUE(chain.setInterval(KvGeParamInterval(1.0, 2.0)));
  chain.setInterval();
  KvGeParamInterval range;
  chain.getInterval(range);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 7.0);
  EXPECT_TRUE(range.isBounded());
  EXPECT_EQ(range.tolerance, 0.0);

  std::unique_ptr<KvGeCurve3d> lifted(chain.makeEmbedded3dCurve());
  ASSERT_NE(lifted, nullptr);
  ASSERT_EQ(lifted->kind(), kCompositeCrv3d);
  lifted->setInterval(KvGeParamInterval(2.0, 3.0));
  lifted->setInterval();
  lifted->getInterval(range);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 7.0);
  EXPECT_EQ(range.tolerance, 0.0);
}

// Global to local and back: the member holding a length along the chain and its own parameter.
TEST(KvGeCompositeCurve2d, MapsParametersToMembersAndBack) {
  constexpr double pi = std::numbers::pi;
  const KvGeCompositeCurve2d chain({compositeSegment({0, 0}, {3, 0}),
                                    std::make_shared<KvGeCircArc2d>(P(3, 2), 2.0, -pi / 2, 0.0)});
  struct Case {
    double global;
    int32_t index;
    double local;
  };
  const Case cases[] = {
      {0.0, 0, 0.0}, {1.5, 0, 0.5}, {3.0, 0, 1.0}, {4.0, 1, -pi / 2 + 0.5}, {3.0 + pi, 1, 0.0},
  };
  for (const Case& c : cases) {
    int32_t index = -7;
    const double local = chain.localParamOf(c.global, index);
    EXPECT_EQ(index, c.index) << c.global;
    EXPECT_NEAR(local, c.local, 1e-9) << c.global;
    expectNear(chain.curveList()[index]->evalPoint(local), chain.evalPoint(c.global), 1e-9);
    EXPECT_NEAR(chain.globalParamOf(local, index), c.global, 1e-9) << c.global;
  }
  EXPECT_EQ(errorRaisedBy([&] { (void)chain.globalParamOf(0.0, 2); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { (void)chain.globalParamOf(0.0, -1); }), eInvalidInput);

  // A closed chain wraps round its length; the empty one has no member.
  const KvGeCompositeCurve2d square(
      {compositeSegment({0, 0}, {1, 0}), compositeSegment({1, 0}, {1, 1}),
       compositeSegment({1, 1}, {0, 1}), compositeSegment({0, 1}, {0, 0})});
  const double pairs[][2] = {{-0.5, 3.5}, {4.5, 0.5}, {-3.75, 0.25}, {9.25, 1.25}};
  for (const auto& pair : pairs) {
    int32_t a = -1, b = -1;
    const double la = square.localParamOf(pair[0], a), lb = square.localParamOf(pair[1], b);
    EXPECT_EQ(a, b) << pair[0];
    EXPECT_NEAR(la, lb, 1e-12) << pair[0];
  }
  KvGeCompositeCurve2d empty;
  empty.setCurveList({});
  int32_t index = 3;
  EXPECT_EQ(empty.localParamOf(1.0, index), 0.0);
  EXPECT_EQ(index, -1);
}

}  // namespace kvgecompositecurve2dtest

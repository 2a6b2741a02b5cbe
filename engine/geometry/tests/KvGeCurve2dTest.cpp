#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc2d.h"
#include "KvGeLine2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePointOnCurve2d.h"
#include "KvGeRay2d.h"

namespace kvgecurve2dtest {

namespace {

using P2 = KvGePoint2d;
using V2 = KvGeVector2d;
constexpr double kPi = std::numbers::pi;

void expectNear2(const P2& a, const P2& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

// The least distance between two bounded curves by dense sampling of both, an oracle that knows
// nothing of the searches under test.
double sampledPairDistance(const KvGeCurve2d& a, const KvGeCurve2d& b, int n = 1000) {
  KvGeParamInterval ia, ib;
  a.getInterval(ia);
  b.getInterval(ib);
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i <= n; ++i) {
    const P2 p = a.evalPoint(ia.lowerBound + (ia.upperBound - ia.lowerBound) * i / n);
    for (int j = 0; j <= n; ++j)
      best = std::min(
          best, p.distanceTo(b.evalPoint(ib.lowerBound + (ib.upperBound - ib.lowerBound) * j / n)));
  }
  return best;
}

TEST(KvGeLineSeg2d, NearestPointIsClampedToTheEnds) {
  const KvGeLineSeg2d segment(P2(1, 1), P2(5, 3));
  struct Case {
    P2 point, nearest;
    double param;
  };
  const Case cases[] = {
      {P2(-3, 0), P2(1, 1), 0.0},
      {P2(9, 9), P2(5, 3), 1.0},
      {P2(2, 4), P2(3, 2), 0.5},
      {P2(2.6, 1.8), P2(2.6, 1.8), 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y);
    expectNear2(segment.closestPointTo(c.point), c.nearest);
    EXPECT_NEAR(segment.paramOf(c.point), c.param, 1e-12);
    EXPECT_NEAR(segment.distanceTo(c.point), c.point.distanceTo(c.nearest), 1e-12);
    EXPECT_EQ(segment.isOn(c.point), c.point.isEqualTo(c.nearest));
  }
}

TEST(KvGeLineSeg2d, EndsIntervalLengthAndReversal) {
  KvGeLineSeg2d segment(P2(1, 1), P2(4, 5));
  P2 start, end;
  segment.pointAtStart(start);
  segment.pointAtEnd(end);
  expectNear2(start, P2(1, 1));
  expectNear2(end, P2(4, 5));
  KvGeParamInterval interval;
  segment.getInterval(interval);
  EXPECT_TRUE(interval.boundedBelow && interval.boundedAbove);
  EXPECT_EQ(interval.lowerBound, 0.0);
  EXPECT_EQ(interval.upperBound, 1.0);
  EXPECT_NEAR(segment.length(), 5.0, 1e-12);
  P2 half;
  expectNear2(segment.pointAtFraction(half, 0.5), P2(2.5, 3));

  segment.reverseParam();
  segment.pointAtStart(start);
  segment.pointAtEnd(end);
  expectNear2(start, P2(4, 5));
  expectNear2(end, P2(1, 1));

  KvGeLine2d carrier;
  EXPECT_TRUE(segment.isStraight(carrier));
  EXPECT_TRUE(carrier.isOn(P2(7, 9)));
  segment.set(P2(0, 0), P2(0, 2));
  segment.pointAtEnd(end);
  expectNear2(end, P2(0, 2));
  // Its embedded form is the 3D segment at z = 0.
  const std::unique_ptr<KvGeCurve3d> embedded(segment.makeEmbedded3dCurve());
  ASSERT_TRUE(embedded);
  EXPECT_EQ(embedded->kind(), kLineSeg3d);
  EXPECT_TRUE(embedded->evalPoint(1.0).isEqualTo(KvGePoint3d(0, 2, 0)));
}

TEST(KvGeRay2d, HalfLineBoundedBelowOnly) {
  KvGeRay2d ray(P2(1, 1), V2(1, 0));
  KvGeParamInterval interval;
  ray.getInterval(interval);
  EXPECT_TRUE(interval.boundedBelow);
  EXPECT_FALSE(interval.boundedAbove);
  P2 start, end;
  EXPECT_TRUE(ray.startPointIfBounded(start));
  expectNear2(start, P2(1, 1));
  EXPECT_FALSE(ray.endPointIfBounded(end));

  const P2 probes[] = {P2(-5, 3), P2(4, -2), P2(1, 1), P2(100, 0)};
  P2 before[4];
  for (int i = 0; i < 4; ++i)
    before[i] = ray.closestPointTo(probes[i]);
  expectNear2(before[0], P2(1, 1));
  expectNear2(before[1], P2(4, 1));
  // A reversed ray is the same point set.
  ray.reverseParam();
  ray.getInterval(interval);
  EXPECT_FALSE(interval.boundedBelow);
  EXPECT_TRUE(interval.boundedAbove);
  for (int i = 0; i < 4; ++i)
    expectNear2(ray.closestPointTo(probes[i]), before[i]);
}

TEST(KvGeRay2d, SetIntervalMovesOnlyTheBound) {
  struct Case {
    bool reversed;
    KvGeParamInterval interval;
    bool accepted;
    double bound;  // the bound afterwards
  };
  const Case cases[] = {
      {false, KvGeParamInterval(true, 1.0), true, 1.0},
      {false, KvGeParamInterval(false, 1.0), false, 0.0},
      {false, KvGeParamInterval(1.0, 2.0), false, 0.0},
      {false, KvGeParamInterval(), false, 0.0},
      {true, KvGeParamInterval(false, -3.0), true, -3.0},
      {true, KvGeParamInterval(true, -3.0), false, 0.0},
      {true, KvGeParamInterval(-4.0, -3.0), false, 0.0},
  };
  for (const Case& c : cases) {
    KvGeRay2d ray(P2(0, 0), V2(1, 0));
    if (c.reversed) ray.reverseParam();
    EXPECT_EQ(ray.setInterval(c.interval), c.accepted);
    KvGeParamInterval interval;
    ray.getInterval(interval);
    EXPECT_EQ(interval.boundedBelow, !c.reversed);
    EXPECT_EQ(interval.boundedAbove, c.reversed);
    EXPECT_EQ(c.reversed ? interval.upperBound : interval.lowerBound, c.bound);
  }
}

TEST(KvGeRay2d, AMovedBoundIsWhereTheRayStarts) {
  // From (1, 1) along x, bounded at 2: the points with x >= 3.
  KvGeRay2d ray(P2(1, 1), V2(1, 0));
  ASSERT_TRUE(ray.setInterval(KvGeParamInterval(true, 2.0)));
  const KvGeRay2d fromOrigin(P2(1, 1), V2(1, 0));
  EXPECT_FALSE(ray.isEqualTo(fromOrigin));
  const KvGeLine2d across(P2(2, -1), V2(0, 1)), ahead(P2(4, -1), V2(0, 1));
  // The same ray reversed covers the same points.
  KvGeRay2d reversed(ray);
  reversed.reverseParam();
  for (const KvGeRay2d* r : {&ray, &reversed}) {
    P2 start;
    KvGeParamInterval interval;
    r->getInterval(interval);
    if (interval.boundedBelow) {
      ASSERT_TRUE(r->startPointIfBounded(start));
    } else {
      ASSERT_TRUE(r->endPointIfBounded(start));
    }
    expectNear2(start, P2(3, 1));
    expectNear2(r->closestPointTo(P2(0, 5)), P2(3, 1));
    EXPECT_FALSE(r->isOn(P2(2, 1)));
    EXPECT_TRUE(r->isOn(P2(3.5, 1)));
    P2 crossing(9, 9);
    EXPECT_FALSE(r->intersectWith(across, crossing));
    ASSERT_TRUE(r->intersectWith(ahead, crossing));
    expectNear2(crossing, P2(4, 1));
    EXPECT_TRUE(r->isEqualTo(ray));

    const std::unique_ptr<KvGeCurve3d> lifted(r->makeEmbedded3dCurve());
    ASSERT_TRUE(lifted);
    EXPECT_EQ(lifted->kind(), kRay3d);
    EXPECT_TRUE(lifted->closestPointTo(KvGePoint3d(0, 5, 0)).isEqualTo(KvGePoint3d(3, 1, 0)));
    EXPECT_TRUE(lifted->isOn(KvGePoint3d(3.5, 1, 0)));
    EXPECT_FALSE(lifted->isOn(KvGePoint3d(2, 1, 0)));
    // The lifted ray keeps the parameter sense of the flat one.
    const P2 flat = r->evalPoint(interval.boundedBelow ? 2.5 : -2.5);
    KvGeParamInterval liftedInterval;
    lifted->getInterval(liftedInterval);
    EXPECT_EQ(liftedInterval.boundedBelow, interval.boundedBelow);
    const double along =
        interval.boundedBelow ? liftedInterval.lowerBound + 0.5 : liftedInterval.upperBound - 0.5;
    EXPECT_TRUE(lifted->evalPoint(along).isEqualTo(KvGePoint3d(flat.x, flat.y, 0)));
  }
}

TEST(KvGeLine2d, UnboundedLineIsACurve) {
  const KvGeLine2d line(P2(0, 1), V2(1, 1));
  expectNear2(line.closestPointTo(P2(2, 1)), P2(1, 2));
  KvGeParamInterval interval;
  line.getInterval(interval);
  EXPECT_FALSE(interval.boundedBelow || interval.boundedAbove);
  P2 end;
  EXPECT_FALSE(line.endPointIfBounded(end));
}

TEST(KvGeCurve2dClosest, PairOfCurves) {
  struct Case {
    const char* what;
    std::unique_ptr<KvGeCurve2d> a, b;
  };
  Case cases[4];
  cases[0] = {"crossing segments", std::make_unique<KvGeLineSeg2d>(P2(0, 0), P2(4, 4)),
              std::make_unique<KvGeLineSeg2d>(P2(0, 4), P2(4, 0))};
  cases[1] = {"apart segments", std::make_unique<KvGeLineSeg2d>(P2(0, 0), P2(4, 1)),
              std::make_unique<KvGeLineSeg2d>(P2(6, 3), P2(9, -2))};
  cases[2] = {"segment and arc", std::make_unique<KvGeLineSeg2d>(P2(0, 0), P2(10, 0)),
              std::make_unique<KvGeCircArc2d>(P2(5, 5), 2, kPi, 2 * kPi)};
  cases[3] = {"arc and ellipse", std::make_unique<KvGeCircArc2d>(P2(0, 0), 1, 0, kPi),
              std::make_unique<KvGeEllipArc2d>(P2(4, 1), V2(1, 1), V2(-1, 1), 2, 0.5)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    P2 onOther;
    const P2 onThis = c.a->closestPointTo(*c.b, onOther);
    EXPECT_TRUE(c.a->isOn(onThis, KvGeTolerance{1e-9, 1e-9}));
    EXPECT_TRUE(c.b->isOn(onOther, KvGeTolerance{1e-9, 1e-9}));
    const double oracle = sampledPairDistance(*c.a, *c.b);
    EXPECT_LE(onThis.distanceTo(onOther), oracle + 1e-12);
    EXPECT_GE(onThis.distanceTo(onOther), oracle - 1e-2);
  }
}

TEST(KvGeCurve2dClosest, PointsOnCurvesAreBoundToTheirOwnCurves) {
  // The nearest pair of the line y = 0 and the lower half of the circle about (5, 5) of radius 2
  // is (5, 0) and (5, 3).
  const KvGeLineSeg2d segment(P2(0, 0), P2(10, 0));
  const KvGeCircArc2d arc(P2(5, 5), 2, kPi, 2 * kPi);
  KvGePointOnCurve2d onSegment, onArc;
  segment.getClosestPointTo(arc, onSegment, onArc);
  EXPECT_EQ(onSegment.curve(), &segment);
  EXPECT_EQ(onArc.curve(), &arc);
  expectNear2(onSegment.point(), P2(5, 0), 1e-9);
  expectNear2(onArc.point(), P2(5, 3), 1e-9);
  EXPECT_NEAR(onSegment.parameter(), 0.5, 1e-9);
  EXPECT_NEAR(onArc.parameter(), 3 * kPi / 2, 1e-9);

  // The other way round the roles swap with the curves.
  arc.getClosestPointTo(segment, onArc, onSegment);
  EXPECT_EQ(onArc.curve(), &arc);
  EXPECT_EQ(onSegment.curve(), &segment);
  expectNear2(onArc.point(), P2(5, 3), 1e-9);
  expectNear2(onSegment.point(), P2(5, 0), 1e-9);

  KvGePointOnCurve2d single;
  arc.getClosestPointTo(P2(9, 5), single);
  EXPECT_EQ(single.curve(), &arc);
  expectNear2(single.point(), P2(7, 5), 1e-9);
}

TEST(KvGePointOnCurve2d, UnboundPointReportsThatItIsNotInitialised) {
  KvGePointOnCurve2d unbound;
  EXPECT_EQ(unbound.curve(), nullptr);
  try {
    unbound.point();
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
}

TEST(KvGeCompositeCurve2d, WalksItsComponentsInTurn) {
  KvGeCurve2dList parts{std::make_shared<KvGeLineSeg2d>(P2(0, 0), P2(2, 0)),
                        std::make_shared<KvGeCircArc2d>(P2(2, 1), 1, 3 * kPi / 2, 5 * kPi / 2)};
  const KvGeCompositeCurve2d chain(parts);
  // The parameter is the length along the chain: 2 of segment, then pi of half circle.
  KvGeParamInterval interval;
  chain.getInterval(interval);
  EXPECT_NEAR(interval.upperBound, 2 + kPi, 1e-12);
  expectNear2(chain.evalPoint(1.0), P2(1, 0));
  expectNear2(chain.evalPoint(2 + kPi / 2), P2(3, 1));
  expectNear2(chain.evalPoint(2 + kPi), P2(2, 2));
  int32_t index = -1;
  EXPECT_NEAR(chain.globalToLocalParam(2 + kPi / 2, index), 2 * kPi, 1e-12);
  EXPECT_EQ(index, 1);
  EXPECT_NEAR(chain.localToGlobalParam(2 * kPi, 1), 2 + kPi / 2, 1e-12);
  // A copy owns copies of the components.
  const KvGeCompositeCurve2d copy(chain);
  EXPECT_NE(copy.curveList()[0].get(), parts[0].get());
  expectNear2(copy.evalPoint(2 + kPi / 2), P2(3, 1));
}

TEST(KvGeCurve2dUniform, ClosedCurvesLeaveTheRepeatedEndOut) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* what;
    std::unique_ptr<KvGeCurve2d> curve;
    int32_t count;
    int32_t expected;
  };
  Case cases[5];
  cases[0] = {"full circle", std::make_unique<KvGeCircArc2d>(KvGePoint2d(1, 2), 3.0, 0.0, 2 * pi),
              4, 3};
  cases[1] = {"half circle", std::make_unique<KvGeCircArc2d>(KvGePoint2d(1, 2), 3.0, 0.0, pi), 4,
              4};
  cases[2] = {"one point asked", std::make_unique<KvGeLineSeg2d>(KvGePoint2d(0, 0),
                                                                  KvGePoint2d(1, 1)),
              1, 0};
  cases[3] = {"segment", std::make_unique<KvGeLineSeg2d>(KvGePoint2d(0, 0), KvGePoint2d(3, 0)), 4,
              4};
  cases[4] = {"unbounded line", std::make_unique<KvGeLine2d>(KvGePoint2d(0, 0),
                                                              KvGeVector2d(1, 0)),
              4, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<KvGePoint2d> points;
    c.curve->sampleUniform(c.count, points);
    ASSERT_EQ(points.length(), c.expected);
    KvGeParamInterval range;
    c.curve->getInterval(range);
    // Evenly spaced over the whole interval, whether or not the end is kept.
    for (int32_t i = 0; i < points.length(); ++i) {
      const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / (c.count - 1);
      EXPECT_LE(points[i].distanceTo(c.curve->evalPoint(t)), 1e-12) << i;
    }
  }
}

TEST(KvGeCurve2dArea, TheDefaultClosesEachPartWithItsChord) {
  // A closed loop the default has to sample: the upper unit half circle, then the diameter back.
  // Its parameter is the length along it, so the arc runs over [0, pi].
  KvGeCurve2dList parts{std::make_shared<KvGeCircArc2d>(P2(0, 0), 1, 0.0, kPi),
                        std::make_shared<KvGeLineSeg2d>(P2(-1, 0), P2(1, 0))};
  const KvGeCompositeCurve2d loop(parts);
  const KvGeCompositeCurve2d arcOnly(KvGeCurve2dList{parts[0]});
  const KvGeTolerance tol{1e-7, 1e-7};
  // The area between a unit arc of angle a and its chord is (a - sin a) / 2.
  const auto segmentArea = [](double a) { return (a - std::sin(a)) / 2; };
  struct Case {
    const char* what;
    const KvGeCompositeCurve2d* curve;
    double from, to, area;
  };
  const Case cases[] = {
      {"whole loop, lower to upper", &loop, 0.0, kPi + 2, kPi / 2},
      {"whole loop, from == to", &loop, 1.0, 1.0, kPi / 2},
      {"quarter of the arc", &loop, 0.0, kPi / 2, segmentArea(kPi / 2)},
      {"the same quarter given backwards", &loop, kPi / 2, 0.0, segmentArea(kPi / 2)},
      {"a middle part of the arc", &loop, 0.5, 2.5, segmentArea(2.0)},
      // Up to the end of a closed loop: the part, closed by its chord from (1, 0) back to
      // (0, 1), not the rest of the loop: a quarter disc and a triangle.
      {"from inside the arc to the loop's end", &loop, kPi / 2, kPi + 2, kPi / 4 + 0.5},
      {"open arc closed by its chord", &arcOnly, 0.0, 0.0, kPi / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double area = -1.0;
    ASSERT_TRUE(c.curve->areaBetween(c.from, c.to, area, tol));
    EXPECT_NEAR(area, c.area, 1e-5);
  }
  // An unbounded curve has no area to sample.
  double untouched = 3.0;
  EXPECT_THROW(KvGeLine2d(P2(0, 0), V2(1, 1)).areaBetween(0.0, 1.0, untouched), KvError);
  EXPECT_EQ(untouched, 3.0);
}

}  // namespace

}  // namespace kvgecurve2dtest

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePointOnCurve3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePosition3d.h"

namespace kvgecompositecurvequeriestest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using kvgecurvetest::errorRaisedBy;
using kvgecurvetest::expectNear;
using kvgecurvetest::rangeOf;

// A segment of length 3 along x, then a quarter circle of radius 2 (centre (3, 2, 0)) turning
// up to (5, 2, 0): the global parameter of a point on the arc at angle a from its start is 3 + 2a.
KvGeCompositeCurve3d hook() {
  return KvGeCompositeCurve3d(KvGeCurve3dList{
      std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(3, 0, 0)),
      std::make_shared<KvGeCircArc3d>(P(3, 2, 0), V(0, 0, 1), V(0, -1, 0), 2.0, 0.0, M_PI / 2)});
}

P onArc(double a) { return P(3 + 2 * std::sin(a), 2 - 2 * std::cos(a), 0); }

}  // namespace

TEST(KvGeCompositeCurveQueries, ParamOfTable) {
  const KvGeCompositeCurve3d chain = hook();
  struct Case {
    P point;
    double param;
  };
  const Case cases[] = {
      {P(1, 1, 0), 1.0},                     // above the segment
      {P(-2, 1, 0), 0.0},                    // before the start: kept at the segment's start
      {onArc(0.3) + V(0, 0, 1), 3.0 + 0.6},  // over the arc
      {P(5, 5, 0), 3.0 + M_PI},              // past the arc's end: kept at its end
      {P(3, 0, -2), 3.0},                    // under the joint
  };
  for (const Case& c : cases) {
    const double param = chain.parameterOf(c.point);
    EXPECT_NEAR(param, c.param, 1e-9) << c.point.x << "," << c.point.y << "," << c.point.z;
  }
}

TEST(KvGeCompositeCurveQueries, IsOnAnswersThroughTheFirstHoldingComponent) {
  const KvGeCompositeCurve3d chain = hook();
  double param = -1.0;
  EXPECT_TRUE(chain.isOn(P(3, 0, 0), param));
  EXPECT_NEAR(param, 3.0, 1e-9);
  EXPECT_TRUE(chain.isOn(onArc(0.5), param));
  EXPECT_NEAR(param, 4.0, 1e-9);
  EXPECT_FALSE(chain.isOn(P(1, 0.5, 0), param));
  EXPECT_EQ(param, 0.0);
}

TEST(KvGeCompositeCurveQueries, ExtentsOverRangesAgainstDenseSampling) {
  const KvGeCompositeCurve3d chain = hook();
  const KvGeParamInterval ranges[] = {
      KvGeParamInterval(0.5, 2.0), KvGeParamInterval(1.0, 3.0 + M_PI / 2),
      KvGeParamInterval(0.0, 3.0 + M_PI), KvGeParamInterval(3.5, 4.5)};
  for (const KvGeParamInterval& r : ranges) {
    KvGeExtents3d sampled;
    for (int i = 0; i <= 20000; ++i)
      sampled.include(chain.evalPoint(r.lowerBound + (r.upperBound - r.lowerBound) * i / 20000));
    const KvGeExtents3d box = chain.calcExtents(&r);
    // No sample outside the box, and the box no larger than the samples allow.
    expectNear(box.minPoint, sampled.minPoint, 1e-5);
    expectNear(box.maxPoint, sampled.maxPoint, 1e-5);
  }
  const KvGeParamInterval outside(7.0, 8.0);
  EXPECT_EQ(errorRaisedBy([&] { chain.calcExtents(&outside); }), eInvalidInput);
}

TEST(KvGeCompositeCurveQueries, ClosestPairAgainstAGrid) {
  const KvGeCompositeCurve3d chain = hook();
  const KvGeLineSeg3d other(P(6, -1, 1), P(6, 5, 1));
  KvGePointOnCurve3d onChain, onOther;
  chain.getClosestPointTo(other, onChain, onOther);
  ASSERT_EQ(onChain.curve(), &chain);
  const double answer = onChain.position().distanceTo(onOther.position());
  double best = std::numeric_limits<double>::max();
  const double total = rangeOf(chain).upperBound;
  for (int i = 0; i <= 2000; ++i)
    for (int j = 0; j <= 2000; j += 10)
      best = std::min(
          best, chain.evalPoint(total * i / 2000).distanceTo(other.evalPoint(double(j) / 2000)));
  EXPECT_LE(answer, best + 1e-9);
  EXPECT_NEAR(answer, std::sqrt(2.0), 1e-7);  // (5, 2, 0) to (6, 2, 1)
  EXPECT_NEAR(onChain.curveParameter(), 3.0 + M_PI, 1e-6);
  expectNear(onOther.position(), P(6, 2, 1), 1e-6);
}

TEST(KvGeCompositeCurveQueries, ProjectionsOntoAPlane) {
  const KvGePlane ground(P(0, 0, 0), V(0, 0, 1));
  // Every piece runs along the normal: the chain projects to a point.
  const KvGeCompositeCurve3d upright(
      KvGeCurve3dList{std::make_shared<KvGeLineSeg3d>(P(1, 1, 0), P(1, 1, 2)),
                      std::make_shared<KvGeLineSeg3d>(P(1, 1, 2), P(1, 1, 5))});
  std::unique_ptr<KvGeEntity3d> point(upright.projectOnPlaneAlongNormal(ground));
  ASSERT_NE(point, nullptr);
  ASSERT_TRUE(point->isOfKind(kPointEnt3d));
  EXPECT_FALSE(point->isOfKind(kCurve3d));
  // A piece that collapses is left out; the rest keeps its shape.
  const KvGeCompositeCurve3d stair(
      KvGeCurve3dList{std::make_shared<KvGeLineSeg3d>(P(1, 1, 0), P(1, 1, 2)),
                      std::make_shared<KvGeLineSeg3d>(P(1, 1, 2), P(4, 5, 2))});
  std::unique_ptr<KvGeEntity3d> flat(stair.projectOnPlaneAlongNormal(ground));
  ASSERT_NE(flat, nullptr);
  ASSERT_EQ(flat->kind(), kCompositeCrv3d);
  const auto& image = static_cast<const KvGeCompositeCurve3d&>(*flat);
  EXPECT_EQ(image.curveList().size(), 1u);
  EXPECT_NEAR(image.length(), 5.0, 1e-9);
  expectNear(image.evalPoint(2.5), P(2.5, 3, 0), 1e-9);
  // A lifted hook projects onto the hook itself.
  KvGeCompositeCurve3d lifted = hook();
  lifted.transformBy(KvGeMatrix3d::translationMatrix(V(0, 0, 7)));
  std::unique_ptr<KvGeEntity3d> down(lifted.projectOnPlane(ground, V(0, 1, 1)));
  ASSERT_NE(down, nullptr);
  ASSERT_TRUE(down->isOfKind(kCurve3d));
  const auto& shadow = static_cast<const KvGeCurve3d&>(*down);
  for (int i = 0; i <= 50; ++i) {
    // Along (0, 1, 1) from z = 7 a point lands 7 further along y.
    const P p = lifted.evalPoint((3.0 + M_PI) * i / 50);
    EXPECT_LT(shadow.distanceTo(P(p.x, p.y - 7, 0)), 1e-7);
  }
}

TEST(KvGeCompositeCurveQueries, ConversionTo2dKeepsTheImagesLength) {
  const KvGeCompositeCurve3d flat = hook();
  std::unique_ptr<KvGeCurve2d> image(flat.convertTo2d());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->kind(), kCompositeCrv2d);
  EXPECT_NEAR(rangeOf(*image).upperBound, 3.0 + M_PI, 1e-9);
  for (double t : {0.0, 1.0, 3.5, 3.0 + M_PI}) {
    const P p = flat.evalPoint(t);
    expectNear(image->evalPoint(t), KvGePoint2d(p.x, p.y), 1e-9);
  }
  // The plan answers its own parameter and extents queries through its components.
  EXPECT_NEAR(image->paramOf(KvGePoint2d(5, 5)), 3.0 + M_PI, 1e-9);
  EXPECT_NEAR(image->paramOf(KvGePoint2d(1, -1)), 1.0, 1e-9);
  const KvGeParamInterval arcPart(3.0, 3.0 + M_PI / 2);
  KvGeExtents2d box;
  image->calcExtents(box, &arcPart);
  expectNear(box.minPoint, KvGePoint2d(3, 0), 1e-6);
  expectNear(box.maxPoint, KvGePoint2d(3 + std::sqrt(2.0), 2 - std::sqrt(2.0)), 1e-6);
  // And back into space: a 3D composite of the members' embeddings, the hook again.
  std::unique_ptr<KvGeCurve3d> back(image->makeEmbedded3dCurve());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kind(), kCompositeCrv3d);
  EXPECT_NEAR(rangeOf(*back).upperBound, 3.0 + M_PI, 1e-9);
  for (int i = 0; i <= 100; ++i) {
    const double t = (3.0 + M_PI) * i / 100;
    expectNear(back->evalPoint(t), flat.evalPoint(t), 1e-9);
  }
  // A climbing chain: 5 along the rise (3 of them in the plane), then 4 level.
  const KvGeCompositeCurve3d climb(
      KvGeCurve3dList{std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(3, 0, 4)),
                      std::make_shared<KvGeLineSeg3d>(P(3, 0, 4), P(3, 4, 4))});
  std::unique_ptr<KvGeCurve2d> plan(climb.convertTo2d());
  ASSERT_NE(plan, nullptr);
  EXPECT_NEAR(rangeOf(*plan).upperBound, 7.0, 1e-9);
  expectNear(plan->evalPoint(5.0), KvGePoint2d(3, 2), 1e-9);
  // A piece of it keeps the plan's parameters of its ends, not the chain's.
  KvGeCurve3d *first = nullptr, *second = nullptr;
  climb.getSplitCurves(2.5, first, second);
  std::unique_ptr<KvGeCurve3d> a(first), b(second);
  ASSERT_NE(a, nullptr);
  std::unique_ptr<KvGeCurve2d> front(a->convertTo2d());
  ASSERT_NE(front, nullptr);
  const KvGeParamInterval r = rangeOf(*front);
  EXPECT_NEAR(r.lowerBound, 0.0, 1e-9);
  EXPECT_NEAR(r.upperBound, 1.5, 1e-9);
  expectNear(front->evalPoint(r.upperBound), KvGePoint2d(1.5, 0), 1e-9);
}

TEST(KvGeCompositeCurveQueries, ClosedChainSampledOverItsEnd) {
  // A unit square walked counter-clockwise from the origin: length 4, closing where it starts.
  const KvGeCompositeCurve3d square(
      KvGeCurve3dList{std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)),
                      std::make_shared<KvGeLineSeg3d>(P(1, 0, 0), P(1, 1, 0)),
                      std::make_shared<KvGeLineSeg3d>(P(1, 1, 0), P(0, 1, 0)),
                      std::make_shared<KvGeLineSeg3d>(P(0, 1, 0), P(0, 0, 0))});
  KvArray<P> points;
  KvArray<double> params;
  square.getSamplePoints(3.5, 0.5, 1e-3, points, &params);
  ASSERT_EQ(points.length(), params.length());
  // From (0, 0.5) down to the corner where the square closes, then along to (0.5, 0): the corner
  // once, and no point of the square's other sides.
  expectNear(points[0], P(0, 0.5, 0), 1e-12);
  expectNear(points[points.length() - 1], P(0.5, 0, 0), 1e-12);
  int corners = 0;
  for (int32_t i = 0; i < points.length(); ++i) {
    const P& p = points[i];
    EXPECT_TRUE((p.x == 0.0 && p.y <= 0.5) || (p.y == 0.0 && p.x <= 0.5)) << p.x << "," << p.y;
    if (p.distanceTo(P(0, 0, 0)) < 1e-12) ++corners;
    expectNear(square.evalPoint(params[i]), p, 1e-12);
    // Consecutive points lie next to each other along the walk: no jump across the square.
    if (i > 0) EXPECT_LE(points[i].distanceTo(points[i - 1]), 0.5 + 1e-12);
  }
  EXPECT_EQ(corners, 1);
}

TEST(KvGeCompositeCurveQueries, TheEarlierComponentWinsATie) {
  // A V whose arms are equally near (0, 1): the first arm's foot is at half its length.
  const KvGeCompositeCurve3d vee(
      KvGeCurve3dList{std::make_shared<KvGeLineSeg3d>(P(-1, 1, 0), P(0, 0, 0)),
                      std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(1, 1, 0))});
  const P point(0, 1, 0);
  const double half = std::sqrt(0.5);
  EXPECT_NEAR(vee.parameterOf(point), half, 1e-12);
  double param = -1.0;
  expectNear(vee.closestPointTo(point, param, nullptr), P(-0.5, 0.5, 0), 1e-12);
  EXPECT_NEAR(param, half, 1e-12);
  const KvGeLineSeg3d across(P(-2, 1, 0), P(2, 1, 0));
  KvGePointOnCurve3d onVee, onAcross;
  vee.getClosestPointTo(across, onVee, onAcross);
  EXPECT_NEAR(onVee.curveParameter(), 0.0, 1e-9);  // the first arm's start touches the line
  expectNear(onAcross.position(), P(-1, 1, 0), 1e-9);
}

TEST(KvGeCompositeCurveQueries, ARangeKeepsTheNearestPointWithinIt) {
  // Two components of length 4: the range (2, 5) reaches the second half of the first and the
  // first quarter of the second.
  KvGeCurve3dList parts{std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(4, 0, 0)),
                        std::make_shared<KvGeLineSeg3d>(P(4, 0, 0), P(4, 4, 0))};
  const KvGeCompositeCurve3d chain(parts);
  const KvGeParamInterval range(2.0, 5.0);
  struct Case {
    P point;
    double param;
    P nearest;
  };
  const Case cases[] = {
      {P(0, 3, 0), 2.0, P(2, 0, 0)},  // its nearest point overall, (0, 0, 0), lies before
      {P(6, 3, 0), 5.0, P(4, 1, 0)},  // and this one's, (4, 3, 0), after
      {P(3, -1, 0), 3.0, P(3, 0, 0)},
  };
  for (const Case& c : cases) {
    double param = -1.0;
    const P nearest = chain.closestPointTo(c.point, param, &range);
    EXPECT_NEAR(param, c.param, 1e-9) << c.param;
    expectNear(nearest, c.nearest, 1e-9);
  }
}

}  // namespace kvgecompositecurvequeriestest

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvGePosition3d.h"

namespace kvgecurveplanetest {

using namespace kvgecurvetest;

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
using V2 = KvGeVector2d;
constexpr double kPi = std::numbers::pi;

std::unique_ptr<KvGeCurve3d> bentChain() {
  KvGeCurve3dList pieces;
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)));
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(P(1, 0, 0), P(1, 1, 0)));
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(P(1, 1, 0), P(1, 1, 1)));
  return std::make_unique<KvGeCompositeCurve3d>(pieces);
}

TEST(KvGeCurve3dPlane, PlanarCurvesNameAPlaneHoldingEveryPoint) {
  struct Case {
    const char* what;
    std::unique_ptr<KvGeCurve3d> curve;
    bool planar;
    V normal;  // up to sign; zero: any plane that holds the curve
  };
  Case cases[6];
  cases[0] = {"tilted circle", std::make_unique<KvGeCircArc3d>(P(1, 2, 3), V(0, 1, 1), 2.0), true,
              V(0, 1, 1).unitCopy()};
  cases[1] = {"segment across z", std::make_unique<KvGeLineSeg3d>(P(1, 1, 1), P(4, 2, 1)), true,
              V(0, 0, 1)};
  cases[2] = {"segment along z", std::make_unique<KvGeLineSeg3d>(P(1, 1, 1), P(1, 1, 5)), true,
              V()};
  cases[3] = {"ellipse arc",
              std::make_unique<KvGeEllipArc3d>(P(0, 0, 0), V(1, 1, 0), V(0, 0, 1), 3, 1, 0.5, 2.0),
              true, V(1, -1, 0).unitCopy()};
  cases[4] = {"chain bent out of its plane", bentChain(), false, V()};
  cases[5] = {"unbounded line along z", std::make_unique<KvGeLine3d>(P(1, 1, 1), V(0, 0, 1)), true,
              V()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGePlane plane;
    ASSERT_EQ(c.curve->liesInPlane(plane), c.planar);
    if (!c.planar) continue;
    KvGeParamInterval range;
    c.curve->getInterval(range);
    const double lower = range.boundedBelow ? range.lowerBound : -10;
    const double upper = range.boundedAbove ? range.upperBound : 10;
    for (int i = 0; i <= 50; ++i)
      EXPECT_TRUE(plane.isOnPlane(c.curve->evalPoint(lower + (upper - lower) * i / 50),
                                  KvGeTolerance{1e-9, 1e-9}));
    if (c.normal.lengthSqrd() > 0.0)
      EXPECT_NEAR(std::fabs(plane.unitNormal().dotProduct(c.normal)), 1.0, 1e-12);
  }
}

TEST(KvGeCurve3dPlane, CoplanarOnlyWhenBothPlanesCoincide) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeCircArc3d sameFloor(P(5, 5, 0), V(0, 0, -1), 2.0);
  const KvGeCircArc3d upstairs(P(0, 0, 1), V(0, 0, 1), 1.0);
  const KvGeLineSeg3d onFloor(P(-3, 1, 0), P(2, 7, 0));
  const std::unique_ptr<KvGeCurve3d> bent = bentChain();
  struct Case {
    const KvGeCurve3d& other;
    bool coplanar;
  };
  const KvGeLine3d lineOnFloor(P(0, 5, 0), V(1, 1, 0));
  const KvGeLine3d lineUpwards(P(0, 5, 0), V(0, 0, 1));
  const Case cases[] = {{sameFloor, true}, {onFloor, true}, {lineOnFloor, true},
                        {upstairs, false}, {*bent, false},  {lineUpwards, false}};
  for (const Case& c : cases) {
    KvGePlane plane(P(9, 9, 9), V(1, 0, 0));
    EXPECT_EQ(circle.isCoplanarWith(c.other, plane), c.coplanar);
    if (c.coplanar) {
      EXPECT_TRUE(plane.isOnPlane(P(3, -4, 0)));
      EXPECT_NEAR(std::fabs(plane.unitNormal().z), 1.0, 1e-12);
    } else {
      expectNear(plane.originPoint(), P(9, 9, 9), 0.0);  // untouched
    }
  }
}

TEST(KvGeCurve3dPlane, ProjectionMovesEveryPointAlongTheDirection) {
  const KvGePlane floor(P(0, 0, 0), V(0, 0, 1));
  struct Case {
    const char* what;
    std::unique_ptr<KvGeCurve3d> curve;
    V direction;
  };
  Case cases[3];
  cases[0] = {"segment, oblique", std::make_unique<KvGeLineSeg3d>(P(0, 0, 1), P(2, 3, 4)),
              V(1, 0, -1)};
  cases[1] = {"raised circle, along the normal",
              std::make_unique<KvGeCircArc3d>(P(1, 1, 2), V(0, 0, 1), 1.5), V(0, 0, 1)};
  cases[2] = {"tilted arc, oblique",
              std::make_unique<KvGeCircArc3d>(P(0, 0, 3), V(1, 0, 1), V(0, 1, 0), 2.0, 0.3, 2.5),
              V(1, 2, -3)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<KvGeEntity3d> projected(c.curve->projectOnPlane(floor, c.direction));
    ASSERT_TRUE(projected);
    ASSERT_TRUE(projected->isOfKind(kCurve3d));
    const auto& image = static_cast<const KvGeCurve3d&>(*projected);
    KvGeParamInterval range, imageRange;
    c.curve->getInterval(range);
    image.getInterval(imageRange);
    // The ends go where the direction takes them; every point of the image is on the floor and
    // is the projection of some point of the curve (the nearest of dense samples of the
    // projected curve).
    P start, end;
    image.hasStartPoint(start);
    image.hasEndPoint(end);
    expectNear(start, c.curve->evalPoint(range.lowerBound).projectOnPlane(floor, c.direction),
               1e-9);
    expectNear(end, c.curve->evalPoint(range.upperBound).projectOnPlane(floor, c.direction), 1e-9);
    for (int i = 0; i <= 20; ++i) {
      const P q = image.evalPoint(imageRange.lowerBound +
                                  (imageRange.upperBound - imageRange.lowerBound) * i / 20);
      EXPECT_NEAR(q.z, 0.0, 1e-9);
      double nearest = 1e300;
      for (int j = 0; j <= 5000; ++j)
        nearest = std::min(
            nearest, q.distanceTo(c.curve
                                      ->evalPoint(range.lowerBound +
                                                  (range.upperBound - range.lowerBound) * j / 5000)
                                      .projectOnPlane(floor, c.direction)));
      EXPECT_LT(nearest, 1e-3);
    }
  }
  // Along the normal is the same as along the plane's normal given by hand.
  const KvGeCircArc3d raised(P(1, 1, 2), V(0, 0, 1), 1.5);
  std::unique_ptr<KvGeEntity3d> alongNormal(raised.projectOnPlaneAlongNormal(floor));
  ASSERT_TRUE(alongNormal);
  expectNear(static_cast<const KvGeCurve3d&>(*alongNormal).evalPoint(0.0), P(2.5, 1, 0), 1e-9);
  // A direction within the plane reaches it nowhere.
  EXPECT_EQ(raised.projectOnPlane(floor, V(1, 1, 0)), nullptr);
  // An unbounded line stays one of its own kind with its parameters; a line along the direction
  // becomes the single point where it pierces the plane.
  const KvGeLine3d line(P(0, 0, 5), V(1, 2, 3));
  std::unique_ptr<KvGeEntity3d> shadow(line.projectOnPlane(floor, V(0, 1, -1)));
  ASSERT_TRUE(shadow);
  EXPECT_EQ(shadow->kind(), kLine3d);
  for (double t : {-3.0, 0.0, 2.5})
    expectNear(static_cast<const KvGeCurve3d&>(*shadow).evalPoint(t),
               line.evalPoint(t).projectOnPlane(floor, V(0, 1, -1)), 1e-12);
  std::unique_ptr<KvGeEntity3d> pierce(
      KvGeLine3d(P(1, 1, 1), V(0, 0, 2)).projectOnPlaneAlongNormal(floor));
  ASSERT_TRUE(pierce);
  ASSERT_EQ(pierce->kind(), kPosition3d);
  EXPECT_TRUE(pierce->isEqualTo(KvGePosition3d(1, 1, 0)));
  EXPECT_FALSE(pierce->isEqualTo(KvGePosition3d(1, 1, 1e-6)));
}

}  // namespace

}  // namespace kvgecurveplanetest

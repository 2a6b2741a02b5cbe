#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeArcToNurbs.h"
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

// The rational form of an arc: every point on the ellipse and within the arc's angles, the ends
// and the span joints at the arc's own parameters.
TEST(KvGeArcToNurbs, EveryPointOnTheArcAndTheEndsInPlace) {
  struct Case {
    const char* what;
    std::unique_ptr<KvGeEllipArc3d> arc;
    int32_t spans;
  };
  Case cases[4];
  cases[0] = {"full circle",
              std::make_unique<KvGeEllipArc3d>(KvGeCircArc3d(P(1, 2, 3), V(0, 0, 1), 2.0)), 4};
  cases[1] = {"small arc",
              std::make_unique<KvGeEllipArc3d>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1, 1, 0.2, 0.9),
              1};
  cases[2] = {
      "tilted ellipse past half a turn",
      std::make_unique<KvGeEllipArc3d>(P(1, -1, 2), V(1, 0, 1), V(0, 1, 0), 4, 1.5, -1.0, 3.0), 3};
  cases[3] = {
      "exactly a quarter",
      std::make_unique<KvGeEllipArc3d>(P(0, 0, 0), V(0, 1, 0), V(0, 0, 1), 2, 1, 0, kPi / 2), 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeEllipArc3d& arc = *c.arc;
    KvGeParamInterval range;
    arc.getInterval(range);
    std::unique_ptr<KvGeNurbCurve3d> nurbs(
        kvgeArcToNurbsCurve(arc, range.lowerBound, range.upperBound));
    ASSERT_TRUE(nurbs);
    EXPECT_EQ(nurbs->degree(), 2);
    EXPECT_TRUE(nurbs->isRational());
    EXPECT_EQ(nurbs->numControlPoints(), 2 * c.spans + 1);
    for (int32_t i = 0; i <= c.spans; ++i) {
      const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / c.spans;
      expectNear(nurbs->evalPoint(t), arc.evalPoint(t), 1e-12);
    }
    const V x = arc.majorAxis().unitCopy(), y = arc.minorAxis().unitCopy();
    const double startAngle = arc.startAng(), endAngle = arc.endAng();
    for (int i = 0; i <= 200; ++i) {
      const P q = nurbs->evalPoint(nurbs->startParam() +
                                   (nurbs->endParam() - nurbs->startParam()) * i / 200);
      const V d = q - arc.center();
      const double u = d.dotProduct(x) / arc.majorRadius(), v = d.dotProduct(y) / arc.minorRadius();
      EXPECT_NEAR(u * u + v * v, 1.0, 1e-12);
      EXPECT_NEAR(d.dotProduct(arc.normal()), 0.0, 1e-12);
      double angle = std::atan2(v, u);
      while (angle < startAngle - 1e-9)
        angle += 2 * kPi;
      EXPECT_LE(angle, endAngle + 1e-9);
    }
    // The public conversion keeps the ends and stays on the ellipse within its tolerance.
    std::unique_ptr<KvGeNurbCurve3d> converted(arc.toNurbsCurve(KvGeTolerance{1e-6, 1e-6}));
    ASSERT_TRUE(converted);
    expectNear(converted->evalPoint(converted->startParam()), arc.evalPoint(range.lowerBound),
               1e-9);
    expectNear(converted->evalPoint(converted->endParam()), arc.evalPoint(range.upperBound), 1e-9);
    for (int i = 0; i <= 50; ++i) {
      const V d = converted->evalPoint(converted->startParam() +
                                       (converted->endParam() - converted->startParam()) * i / 50) -
                  arc.center();
      const double u = d.dotProduct(x) / arc.majorRadius(), v = d.dotProduct(y) / arc.minorRadius();
      EXPECT_NEAR(std::sqrt(u * u + v * v), 1.0, 1e-5);
    }
  }
}

TEST(KvGeArcToNurbs, PlaneArcsAndWhatIsNoArc) {
  const KvGeCircArc2d clockwise(P2(1, 1), 2.0, 0.5, 2.0, V2(0, 1), true);
  std::unique_ptr<KvGeNurbCurve2d> nurbs(kvgeArcToNurbsCurve(clockwise, 0.5, 2.0));
  ASSERT_TRUE(nurbs);
  P2 start, end;
  clockwise.pointAtStart(start);
  clockwise.pointAtEnd(end);
  EXPECT_NEAR(nurbs->evalPoint(0.5).distanceTo(start), 0.0, 1e-12);
  EXPECT_NEAR(nurbs->evalPoint(2.0).distanceTo(end), 0.0, 1e-12);
  for (int i = 0; i <= 100; ++i) {
    const P2 q = nurbs->evalPoint(0.5 + 1.5 * i / 100);
    EXPECT_NEAR(q.distanceTo(P2(1, 1)), 2.0, 1e-12);
    EXPECT_TRUE(clockwise.isOn(q, KvGeTolerance{1e-9, 1e-9}));
  }
  const KvGeEllipArc2d ellipse(P2(0, 0), V2(1, 0), V2(0, 1), 3, 1, 0, kPi);
  std::unique_ptr<KvGeNurbCurve2d> half(kvgeArcToNurbsCurve(ellipse, 0, kPi));
  ASSERT_TRUE(half);
  const P2 top = half->evalPoint(kPi / 2);
  EXPECT_NEAR(top.x, 0.0, 1e-12);
  EXPECT_NEAR(top.y, 1.0, 1e-12);

  EXPECT_EQ(kvgeArcToNurbsCurve(KvGeLineSeg3d(P(0, 0, 0), P(1, 0, 0)), 0, 1), nullptr);
  EXPECT_EQ(kvgeArcToNurbsCurve(clockwise, 1.0, 1.0), nullptr);
}

}  // namespace

}  // namespace kvgecurveplanetest

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc3d.h"
#include "KvGePlane.h"
#include "KvTestSupport.h"

namespace kvgecircarcjointest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using kvgecurvetest::expectNear;
constexpr double kPi = std::numbers::pi;

TEST(KvGeCircArcJoin, AFollowingArcOfTheSameCircleExtendsIt) {
  const P c(1, 2, 3);
  const V n(0, 0, 1), ref(1, 0, 0);
  struct Case {
    const char* what;
    KvGeCircArc3d other;
    bool joins;
    double start, end;  // angles after the call
  };
  const Case cases[] = {
      {"next quarter", KvGeCircArc3d(c, n, ref, 2.0, kPi / 2, kPi), true, 0.0, kPi},
      {"closing the circle", KvGeCircArc3d(c, n, ref, 2.0, kPi / 2, 2 * kPi), true, 0.0, 2 * kPi},
      // Same points, other reference vector: the join is by points, not by stored angles.
      {"other reference", KvGeCircArc3d(c, n, V(0, 1, 0), 2.0, 0.0, kPi / 4), true, 0.0,
       3 * kPi / 4},
      {"overlapping", KvGeCircArc3d(c, n, ref, 2.0, kPi / 2, 5 * kPi / 2 + 0.5), false, 0.0,
       kPi / 2},
      {"not at the end", KvGeCircArc3d(c, n, ref, 2.0, kPi, 3 * kPi / 2), false, 0.0, kPi / 2},
      {"other radius", KvGeCircArc3d(c, n, ref, 2.5, kPi / 2, kPi), false, 0.0, kPi / 2},
      {"other centre", KvGeCircArc3d(P(1, 2, 4), n, ref, 2.0, kPi / 2, kPi), false, 0.0, kPi / 2},
      // Runs the other way round: its start is this end, but it turns about -z.
      {"opposite sense", KvGeCircArc3d(c, -n, V(0, 1, 0), 2.0, 0.0, kPi / 2), false, 0.0, kPi / 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KvGeCircArc3d arc(c, n, ref, 2.0, 0.0, kPi / 2);
    EXPECT_EQ(errorRaisedBy([&] { arc.joinWith(k.other); }), k.joins ? eOk : eInvalidInput);
    EXPECT_NEAR(arc.startAng(), k.start, 1e-12);
    EXPECT_NEAR(arc.endAng(), k.end, 1e-12);
    if (!k.joins) continue;
    // Every point of the arc joined on lies on the result.
    KvGeParamInterval range;
    k.other.getInterval(range);
    for (int i = 0; i <= 16; ++i)
      EXPECT_TRUE(arc.isOn(
          k.other.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 16)));
  }
}

TEST(KvGeCircArcJoin, ArcsLieInThePlaneOfTheirAxes) {
  // Conjugate (non-perpendicular) axes still span the plane of the ellipse.
  const KvGeEllipArc3d ellipse(P(1, -2, 0.5), V(1, 0.2, 0.3), V(-0.1, 1, 0.4), 3.0, 1.5, 0.3, 4.0);
  const KvGeCircArc3d circle(P(0, 0, 7), V(0, 0, 1), 2.0);
  for (const KvGeCurve3d* curve :
       {static_cast<const KvGeCurve3d*>(&ellipse), static_cast<const KvGeCurve3d*>(&circle)}) {
    KvGePlane plane;
    ASSERT_TRUE(curve->liesInPlane(plane));
    KvGeParamInterval range;
    curve->getInterval(range);
    for (int i = 0; i <= 200; ++i) {
      const P p =
          curve->evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 200);
      EXPECT_NEAR((p - plane.originPoint()).dotProduct(plane.unitNormal()), 0.0, 1e-12);
    }
  }
}

}  // namespace

}  // namespace kvgecircarcjointest

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeRollingBallBlend.h"
#include "KvGeSplineOracleViews.h"

namespace {

using namespace kvgesplineoracle;
using P = KvGePoint3d;
using V = KvGeVector3d;

// The floor z = 0 and the wall x = 0 meet along the y axis; a ball of radius r rolls in the
// corner with its centre on the line x = z = r, the spine running so that the cross-sections
// from floor to wall turn clockwise about it.
struct Corner {
  double r = 0.75;
  KvGePlane floor{P(0, 0, 0), V::kZAxis};
  KvGePlane wall{P(0, 0, 0), V::kXAxis};
  KvGeLineSeg3d spine{P(0.75, 4, 0.75), P(0.75, 0, 0.75)};
};

TEST(KvGeRollingBallBlend, AFilletBetweenPerpendicularPlanesIsTheQuarterCylinder) {
  const Corner c;
  for (const bool alongU : {true, false}) {
    SCOPED_TRACE(alongU);
    KvGeNurbSurface s;
    ASSERT_TRUE(kvgeRollingBallBlendSurface(s, &c.spine, &c.floor, &c.wall, c.r, alongU));
    const Surface o = oracleOf(s);
    EXPECT_EQ(alongU ? o.degreeU : o.degreeV, 3);
    EXPECT_EQ(alongU ? o.degreeV : o.degreeU, 2);
    // S = 2 spans of an eighth turn: five points per cross-section, knots {0,0,0,.5,.5,1,1,1}.
    EXPECT_EQ(alongU ? o.numV : o.numU, 5);
    EXPECT_EQ(alongU ? o.knotsV : o.knotsU, (std::vector<double>{0, 0, 0, 0.5, 0.5, 1, 1, 1}));
    const std::vector<double>& ks = alongU ? o.knotsU : o.knotsV;
    ASSERT_GE(ks.size(), 8u);
    std::mt19937 random(1223);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    for (int32_t k = 0; k < 10000; ++k) {
      const double a = ks.front() + (ks.back() - ks.front()) * f(random), b = f(random);
      const P p = alongU ? o.at(a, b) : o.at(b, a);
      ASSERT_NEAR(std::hypot(p.x - c.r, p.z - c.r), c.r, 1e-12);
      ASSERT_LE(p.x, c.r + 1e-12);
      ASSERT_LE(p.z, c.r + 1e-12);
      ASSERT_GE(p.y, -1e-12);
      ASSERT_LE(p.y, 4 + 1e-12);
    }
    // The two edges across the spine touch the supports.
    for (double f : {0.1, 0.5, 0.9}) {
      const double a = ks.front() + (ks.back() - ks.front()) * f;
      const P e0 = alongU ? o.at(a, 0.0) : o.at(0.0, a);
      const P e1 = alongU ? o.at(a, 1.0) : o.at(1.0, a);
      EXPECT_NEAR(std::min(std::fabs(e0.z), std::fabs(e0.x)), 0.0, 1e-12);
      EXPECT_NEAR(std::min(std::fabs(e1.z), std::fabs(e1.x)), 0.0, 1e-12);
      EXPECT_GT(e0.distanceTo(e1), c.r);
    }
  }
}

TEST(KvGeRollingBallBlend, CrossSectionsRunBetweenTheTwoFeet) {
  const Corner c;
  KvGeCircArc3d arc;
  double start = 0, end = 0;
  ASSERT_TRUE(kvgeBlendCrossSectionArc(c.floor, c.wall, c.spine, 0.5, arc, start, end, c.r, 0.0));
  EXPECT_NEAR(end - start, std::numbers::pi / 2, 1e-12);
  // The other way along the spine the same feet bound the other three quarters.
  const KvGeLineSeg3d back(P(0.75, 0, 0.75), P(0.75, 4, 0.75));
  KvGeCircArc3d other;
  double s0 = 0, s1 = 0;
  ASSERT_TRUE(kvgeBlendCrossSectionArc(c.floor, c.wall, back, 0.5, other, s0, s1, c.r, 0.0));
  EXPECT_NEAR(s1 - s0, 1.5 * std::numbers::pi, 1e-12);
  EXPECT_LT(other.evalPoint(s0).distanceTo(P(0.75, 2, 0)), 1e-12);
  EXPECT_LT(arc.evalPoint(start).distanceTo(P(0.75, 2, 0)), 1e-12);
  EXPECT_LT(arc.evalPoint(end).distanceTo(P(0, 2, 0.75)), 1e-12);
  // One support twice: the feet coincide and the arc is widened to 0.002 about the foot.
  ASSERT_TRUE(kvgeBlendCrossSectionArc(c.floor, c.floor, c.spine, 0.5, arc, start, end, c.r, 0.0));
  EXPECT_NEAR(end - start, 0.002, 1e-12);
  EXPECT_LT(arc.evalPoint(0.5 * (start + end)).distanceTo(P(0.75, 2, 0)), 1e-12);
}

TEST(KvGeRollingBallBlend, ARepeatedSpineEndAddsNoRow) {
  const Corner c;
  // A straight spine whose last span has no length: its samples repeat at the end.
  const KvGeNurbCurve3d spine(1, KvGeKnotSequence(KvArray<double>{0, 0, 1, 2, 2}, 1e-9),
                              KvArray<P>{P(0.75, 0, 0.75), P(0.75, 3, 0.75), P(0.75, 3, 0.75)},
                              KvArray<double>());
  KvGeNurbSurface s;
  ASSERT_TRUE(kvgeRollingBallBlendSurface(s, &spine, &c.floor, &c.wall, c.r, true));
  const Surface o = oracleOf(s);
  for (int32_t i = 1; i < o.numU; ++i) {
    bool same = true;
    for (int32_t j = 0; j < o.numV; ++j)
      same = same && o.points[size_t(i * o.numV + j)] == o.points[size_t((i - 1) * o.numV + j)];
    EXPECT_FALSE(same) << "rows " << i - 1 << " and " << i;
  }
  EXPECT_EQ(o.knotsU.back(), 1.0);
}

TEST(KvGeRollingBallBlend, TheSpineKnotsAreTheSamplesWithoutTheInsertedMidpoints) {
  // A curved spine in the corner's bisecting plane: its samples at a hundredth of the radius
  // give the rows; the two midpoints inserted next to the ends shape the ends but are no knots.
  const Corner c;
  const KvGeCircArc3d spine(P(0.75, 2, 0.75), V(1, 0, -1).unitCopy(), V(0, 1, 0), 1.0, 0.0,
                            std::numbers::pi / 2);
  KvArray<P> points;
  KvArray<double> params;
  spine.getSamplePoints(0.0, std::numbers::pi / 2, 0.01 * c.r, points, &params);
  std::vector<double> samples;
  for (int32_t k = 0; k < params.length(); ++k)
    if (k == 0 || !points[k].isEqualTo(points[k - 1])) samples.push_back(params[k]);
  ASSERT_GE(samples.size(), 4u);
  std::vector<double> expected(4, samples.front());
  for (size_t k = 1; k + 1 < samples.size(); ++k) expected.push_back(samples[k]);
  expected.insert(expected.end(), 4, samples.back());
  KvGeNurbSurface s;
  ASSERT_TRUE(kvgeRollingBallBlendSurface(s, &spine, &c.floor, &c.wall, c.r, true));
  const Surface o = oracleOf(s);
  EXPECT_EQ(o.numU, int32_t(samples.size()) + 2);
  ASSERT_EQ(o.knotsU.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_DOUBLE_EQ(o.knotsU[k], expected[k]) << k;
}

TEST(KvGeRollingBallBlend, DegenerateInputGivesFalseOrTheIndexError) {
  const Corner c;
  KvGeNurbSurface s;
  EXPECT_FALSE(kvgeRollingBallBlendSurface(s, &c.spine, &c.floor, &c.wall, 0.0, true));
  EXPECT_FALSE(kvgeRollingBallBlendSurface(s, &c.spine, &c.floor, &c.wall, 1e-11, true));
  EXPECT_FALSE(kvgeRollingBallBlendSurface(s, &c.spine, nullptr, &c.wall, 1.0, true));
  EXPECT_FALSE(kvgeRollingBallBlendSurface(s, &c.spine, &c.floor, &c.wall, std::nan(""), true));
  EXPECT_FALSE(kvgeRollingBallBlendSurface(s, &c.spine, &c.floor, &c.wall, HUGE_VAL, true));
  EXPECT_FALSE(kvgeRollingBallBlendSurface(s, &c.spine, &c.floor, &c.wall, 1e300, true));
  EXPECT_FALSE(kvgeRollingBallBlendSurface(s, &c.spine, &c.floor, &c.wall, -1e300, true));
  EXPECT_EQ(s.numControlPointsInU(), 0);
  const KvGeNurbCurve3d point(1, KvGeKnotSequence(KvArray<double>{0, 0, 1, 1}, 1e-9),
                              KvArray<P>{P(1, 1, 1), P(1, 1, 1)}, KvArray<double>());
  EXPECT_THROW(kvgeRollingBallBlendSurface(s, &point, &c.floor, &c.wall, 1.0, true),
               KvError_InvalidIndex);
}

}  // namespace

namespace {

// A ball of radius r in the corner of the floor z = 0 and a wall leaning back from the y axis, the
// two at an obtuse 120 degrees; the spine runs so that each cross-section goes the long way
// round from floor to wall, five sixths of a turn.
TEST(KvGeRollingBallBlend, ArcsBeyondThreeQuartersOfATurnGetASpanPerQuarter) {
  const double r = 0.5, pi = std::numbers::pi;
  const KvGePlane floor(KvGePoint3d(0, 0, 0), KvGeVector3d::kZAxis);
  const KvGeVector3d wallNormal(std::sin(2 * pi / 3), 0, -std::cos(2 * pi / 3));
  const KvGePlane wall(KvGePoint3d(0, 0, 0), wallNormal);
  const KvGePoint3d c0(r / std::tan(pi / 3), 0, r);
  const KvGeLineSeg3d spine(c0, c0 + KvGeVector3d(0, 3, 0));
  KvGeCircArc3d arc;
  double start = 0, end = 0;
  ASSERT_TRUE(kvgeBlendCrossSectionArc(floor, wall, spine, 0.5, arc, start, end, r, 0.0));
  ASSERT_NEAR(end - start, 5 * pi / 3, 1e-9);
  KvGeNurbSurface s;
  ASSERT_TRUE(kvgeRollingBallBlendSurface(s, &spine, &floor, &wall, r, true));
  int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence ku, kv;
  s.getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
  // Four spans of five twenty-fourths of a turn each.
  EXPECT_EQ(nv, 9);
  for (int32_t k = 0; k < weights.length(); ++k)
    ASSERT_GT(weights[k], 0.0) << k;
  // Every point lies on the ball's tube, none inside the wedge's short sector between the feet.
  const KvGeVector3d intoCorner = (KvGeVector3d(0, 0, -1) - wallNormal).unitCopy();
  for (int32_t i = 0; i <= 20; ++i)
    for (int32_t j = 0; j <= 40; ++j) {
      const KvGePoint3d p = s.evalPoint(KvGePoint2d(ku[0] + (ku[ku.length() - 1] - ku[0]) * i / 20.0,
                                                    j / 40.0));
      const KvGeVector3d off(p.x - c0.x, 0, p.z - c0.z);
      ASSERT_NEAR(off.length(), r, 1e-12);
      ASSERT_LE(off.dotProduct(intoCorner), r * std::cos(pi / 6) + 1e-12);
    }
  // The middle of each row is the point opposite the corner.
  const KvGePoint3d middle = s.evalPoint(KvGePoint2d(0.5 * (ku[0] + ku[ku.length() - 1]), 0.5));
  EXPECT_LT((KvGeVector3d(middle.x - c0.x, 0, middle.z - c0.z) + intoCorner * r).length(), 1e-12);
}

}  // namespace

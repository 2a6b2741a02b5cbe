#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePoint2d.h"
#include "KvGeSplineOracle.h"

namespace {

// The source curve as the oracle evaluates it (z = 0).
kvgesplineoracle::Curve reverseOracleOf(int32_t degree, const std::vector<double>& knots,
                                        const std::vector<KvGePoint2d>& points,
                                        const std::vector<double>& weights) {
  kvgesplineoracle::Curve c;
  c.degree = degree;
  c.knots = knots;
  for (const KvGePoint2d& p : points)
    c.points.emplace_back(p.x, p.y, 0.0);
  c.weights = weights;
  return c;
}

TEST(KvGeNurbCurve2dReverse, KnotsRunReversedAndNegated) {
  // {0,0,1,3,3} of a degree-1 curve of three points: reversed onto [-3, 0] as {-3,-3,-1,0,0}.
  const double knots[] = {0, 0, 1, 3, 3};
  KvArray<KvGePoint2d> points;
  points.append(KvGePoint2d(0, 0));
  points.append(KvGePoint2d(1, 2));
  points.append(KvGePoint2d(3, 0));
  KvGeNurbCurve2d curve(1, KvGeKnotSequence(5, knots, 1e-9), points);
  kvgeReverseNurbCurve2d(curve);
  const double expected[] = {-3, -3, -1, 0, 0};
  ASSERT_EQ(curve.numKnots(), 5);
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_DOUBLE_EQ(curve.knotAt(i), expected[i]) << i;
  KvGePoint2d p;
  EXPECT_EQ(curve.controlPointAt(0, p), KvGePoint2d(3, 0));
  EXPECT_EQ(curve.controlPointAt(2, p), KvGePoint2d(0, 0));
  EXPECT_FALSE(curve.isRational());
}

TEST(KvGeNurbCurve2dReverse, PointAtMinusTIsTheOldPointAtT) {
  std::mt19937 random(1220048);
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
  std::uniform_real_distribution<double> weight(0.3, 3.0);
  std::uniform_real_distribution<double> gap(0.1, 2.0);
  for (int round = 0; round < 40; ++round) {
    const int32_t degree = 1 + round % 4;
    const int32_t n = degree + 1 + round % 5;
    std::vector<double> knots;
    double t = coordinate(random);
    for (int32_t i = 0; i <= degree; ++i)
      knots.push_back(t);
    for (int32_t i = 0; i < n - degree - 1; ++i) {
      // Now and then a double interior knot.
      if (i % 2 == 0 || degree < 2 || round % 3 != 0) t += gap(random);
      knots.push_back(t);
    }
    t += gap(random);
    for (int32_t i = 0; i <= degree; ++i)
      knots.push_back(t);
    std::vector<KvGePoint2d> pts;
    std::vector<double> ws;
    KvArray<KvGePoint2d> points;
    KvArray<double> weights;
    const bool rational = round % 2 == 1;
    for (int32_t i = 0; i < n; ++i) {
      pts.emplace_back(coordinate(random), coordinate(random));
      points.append(pts.back());
      if (rational) {
        ws.push_back(weight(random));
        weights.append(ws.back());
      }
    }
    const kvgesplineoracle::Curve oracle = reverseOracleOf(degree, knots, pts, ws);
    const KvGeKnotSequence sequence(int32_t(knots.size()), knots.data(), 1e-9);
    KvGeNurbCurve2d curve = rational ? KvGeNurbCurve2d(degree, sequence, points, weights)
                                     : KvGeNurbCurve2d(degree, sequence, points);
    kvgeReverseNurbCurve2d(curve);
    EXPECT_DOUBLE_EQ(curve.startParam(), -oracle.end());
    EXPECT_DOUBLE_EQ(curve.endParam(), -oracle.start());
    EXPECT_EQ(curve.isRational(), rational);
    for (int k = 0; k <= 20; ++k) {
      const double s =
          k == 20 ? oracle.end() : oracle.start() + (oracle.end() - oracle.start()) * k / 20.0;
      const KvGePoint3d expected = oracle.at(s);
      const KvGePoint2d got = curve.evalPoint(-s);
      EXPECT_NEAR(got.x, expected.x, 1e-9) << round << " " << s;
      EXPECT_NEAR(got.y, expected.y, 1e-9) << round << " " << s;
    }
    // Twice gives the curve back.
    kvgeReverseNurbCurve2d(curve);
    for (int32_t i = 0; i < int32_t(knots.size()); ++i)
      EXPECT_DOUBLE_EQ(curve.knotAt(i), knots[size_t(i)]);
  }
}

TEST(KvGeNurbCurve2dReverse, EmptyCurveIsRefused) {
  KvGeNurbCurve2d empty;
  try {
    kvgeReverseNurbCurve2d(empty);
    FAIL() << "an empty curve was reversed";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eGeneralModelingFailure);
  }
}

}  // namespace

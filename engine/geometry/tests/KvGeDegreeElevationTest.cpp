#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "KvGeDegreeElevation.h"
#include "KvGePoint3d.h"
#include "KvGeSplineOracle.h"

namespace {

using namespace kvgesplineoracle;
using P = KvGePoint3d;

struct Elevated {
  bool result = false;
  Curve curve;
};

Elevated elevate(const Curve& c, int32_t t) {
  int32_t degree = c.degree;
  KvArray<double> knots = toArray(c.knots), weights = toArray(c.weights);
  KvArray<P> points = toArray(c.points);
  Elevated e;
  e.result = kvgeElevateCurveDegree(degree, knots, points, weights, t);
  e.curve = Curve{degree, toVector(knots), toVector(points), toVector(weights)};
  return e;
}

// How often each distinct knot value occurs.
std::map<double, int32_t> multiplicities(const std::vector<double>& knots) {
  std::map<double, int32_t> m;
  for (double k : knots)
    ++m[k];
  return m;
}

// After elevation by t every distinct knot has t more copies.
void expectKnotsRaised(const Curve& before, const Curve& after, int32_t t) {
  std::map<double, int32_t> expected = multiplicities(before.knots);
  for (auto& [value, count] : expected)
    count += t;
  EXPECT_EQ(multiplicities(after.knots), expected);
  EXPECT_EQ(after.knots.size(), after.points.size() + size_t(after.degree) + 1);
}

TEST(KvGeDegreeElevation, BezierAndSplineCasesKeepTheirShape) {
  const double h = std::sqrt(0.5);
  struct Case {
    const char* name;
    Curve curve;
    int32_t t;
  };
  const Case cases[] = {
      {"quadratic Bezier", Curve{2, {0, 0, 0, 1, 1, 1}, {P(0, 0, 0), P(1, 2, 0), P(2, 0, 1)}, {}},
       1},
      {"quadratic with one interior knot",
       Curve{2, {0, 0, 0, 0.5, 1, 1, 1}, {P(0, 0, 0), P(1, 2, 0), P(2, 0, 1), P(3, 1, 1)}, {}}, 1},
      {"rational quarter circle",
       Curve{2, {0, 0, 0, 1, 1, 1}, {P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, {1, h, 1}}, 1},
      {"rational half circle raised by three",
       Curve{2,
             {0, 0, 0, 1, 1, 2, 2, 2},
             {P(1, 0, 0), P(1, 1, 0), P(0, 1, 0), P(-1, 1, 0), P(-1, 0, 0)},
             {1, h, 1, h, 1}},
       3},
      // Compared exactly: two knots 1e-13 apart are two groups, each raised by t.
      {"nearly equal interior knots",
       Curve{2,
             {0, 0, 0, 0.5, 0.5 + 1e-13, 1, 1, 1},
             {P(0, 0, 0), P(1, 2, 0), P(2, 0, 1), P(3, 1, 1), P(4, 0, 0)},
             {}},
       1},
      {"linear polyline",
       Curve{1, {0, 0, 1, 2, 4, 4}, {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 3, 0)}, {}}, 2},
      {"cubic with a double knot",
       Curve{3,
             {0, 0, 0, 0, 1, 1, 2, 2, 2, 2},
             {P(0, 0, 0), P(1, 1, 0), P(2, 1, 0), P(3, 0, 0), P(4, 2, 0), P(5, 0, 1)},
             {}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Elevated e = elevate(c.curve, c.t);
    ASSERT_TRUE(e.result);
    EXPECT_EQ(e.curve.degree, c.curve.degree + c.t);
    expectKnotsRaised(c.curve, e.curve, c.t);
    EXPECT_EQ(e.curve.weights.size(), c.curve.weights.empty() ? 0u : e.curve.points.size());
    EXPECT_LE(largestGap([&](double x) { return c.curve.at(x); },
                         [&](double x) { return e.curve.at(x); }, c.curve.start(), c.curve.end()),
              1e-12);
    if (!c.curve.weights.empty()) {
      // Still the unit circle.
      for (int32_t k = 0; k <= 100; ++k) {
        const double x = c.curve.start() + (c.curve.end() - c.curve.start()) * k / 100.0;
        EXPECT_NEAR(e.curve.at(x).distanceTo(P(0, 0, 0)), 1.0, 1e-14);
      }
    }
  }
  // The published example: a quadratic Bezier becomes a cubic with four points.
  const Elevated bezier = elevate(cases[0].curve, 1);
  EXPECT_EQ(bezier.curve.knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(bezier.curve.points.size(), 4u);
}

TEST(KvGeDegreeElevation, RefusesWhatItCannotElevateAndChangesNothing) {
  const Curve quadratic{
      2, {0, 0, 0, 0.5, 1, 1, 1}, {P(0, 0, 0), P(1, 2, 0), P(2, 0, 1), P(3, 1, 1)}, {}};
  Curve unclamped = quadratic;
  unclamped.knots = {0, 1, 2, 3, 4, 5, 6};
  Curve tooMany = quadratic;
  tooMany.knots = {0, 0, 0, 0.5, 0.5, 0.5, 0.5};  // a group beyond the order
  Curve broken = quadratic;
  broken.knots = {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1};  // an interior group beyond the degree
  broken.points = {P(0, 0, 0), P(1, 2, 0), P(2, 0, 1), P(2, 0, 1), P(3, 1, 1), P(4, 0, 0)};
  Curve unsorted = quadratic;
  unsorted.knots = {0, 0, 0, 0.7, 0.5, 1, 1};
  Curve shortKnots = quadratic;
  shortKnots.knots.pop_back();
  Curve oddWeights = quadratic;
  oddWeights.weights = {1, 1};
  const struct {
    const char* name;
    Curve curve;
    int32_t t;
  } cases[] = {
      {"t = 0", quadratic, 0},
      {"t < 0", quadratic, -2},
      {"degree beyond 100", quadratic, 99},
      {"unclamped", unclamped, 1},
      {"a group beyond the order", tooMany, 1},
      {"an interior break", broken, 1},
      {"unsorted", unsorted, 1},
      {"knots short", shortKnots, 1},
      {"weights short", oddWeights, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Elevated e = elevate(c.curve, c.t);
    EXPECT_FALSE(e.result);
    EXPECT_EQ(e.curve.degree, c.curve.degree);
    EXPECT_EQ(e.curve.knots, c.curve.knots);
    EXPECT_EQ(e.curve.points.size(), c.curve.points.size());
  }
}

TEST(KvGeDegreeElevation, RandomCurvesKeepTheirShape) {
  std::mt19937 random(12200);
  for (int32_t trial = 0; trial < 60; ++trial) {
    const int32_t degree = 1 + trial % 4;
    const int32_t t = 1 + int32_t(random() % 3);
    const int32_t count = degree + 1 + int32_t(random() % 7);
    const Curve c = randomCurve(random, degree, count, true, trial % 2 == 1);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " degree " << degree << " t " << t);
    const Elevated e = elevate(c, t);
    ASSERT_TRUE(e.result);
    EXPECT_EQ(e.curve.degree, degree + t);
    expectKnotsRaised(c, e.curve, t);
    EXPECT_LE(largestGap([&](double x) { return c.at(x); }, [&](double x) { return e.curve.at(x); },
                         c.start(), c.end()),
              1e-12);
  }
}

TEST(KvGeDegreeElevation, SurfacesElevateEveryLineOfOneDirection) {
  std::mt19937 random(12201);
  for (int32_t trial = 0; trial < 8; ++trial) {
    const bool inU = trial % 2 == 0;
    const bool rational = trial >= 4;
    const Curve alongU = randomCurve(random, 1 + trial % 3, 5, true, false);
    const Curve alongV = randomCurve(random, 2, 4, true, false);
    Surface s{alongU.degree, 2, 5, 4, alongU.knots, alongV.knots, {}, {}};
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0), weight(0.5, 2.0);
    for (int32_t k = 0; k < 20; ++k) {
      s.points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
      if (rational) s.weights.push_back(weight(random));
    }
    const int32_t t = 1 + trial % 2;
    int32_t degree = inU ? s.degreeU : s.degreeV;
    KvArray<double> knots = toArray(inU ? s.knotsU : s.knotsV), w = toArray(s.weights);
    KvArray<P> net = toArray(s.points);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    ASSERT_TRUE(kvgeElevateSurfaceDegree(inU, t, degree, inU ? s.numV : s.numU, net, w, knots));
    Surface r = s;
    (inU ? r.degreeU : r.degreeV) = degree;
    (inU ? r.knotsU : r.knotsV) = toVector(knots);
    (inU ? r.numU : r.numV) = net.length() / (inU ? s.numV : s.numU);
    r.points = toVector(net);
    r.weights = toVector(w);
    EXPECT_EQ(degree, (inU ? s.degreeU : s.degreeV) + t);
    EXPECT_EQ(int32_t(knots.length()), (inU ? r.numU : r.numV) + degree + 1);
    EXPECT_EQ(r.weights.size(), rational ? r.points.size() : 0u);
    double gap = 0.0;
    const double u0 = s.knotsU.front(), u1 = s.knotsU.back();
    const double v0 = s.knotsV.front(), v1 = s.knotsV.back();
    for (int32_t a = 0; a <= 30; ++a)
      for (int32_t b = 0; b <= 30; ++b) {
        const double x = u0 + (u1 - u0) * a / 30.0, y = v0 + (v1 - v0) * b / 30.0;
        gap = std::max(gap, s.at(x, y).distanceTo(r.at(x, y)));
      }
    EXPECT_LE(gap, 1e-12);
  }
}

}  // namespace

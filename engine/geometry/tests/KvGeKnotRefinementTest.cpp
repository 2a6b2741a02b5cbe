#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeKnotRefinement.h"
#include "KvGePoint3d.h"
#include "KvGeSplineOracle.h"

namespace {

using namespace kvgesplineoracle;
using P = KvGePoint3d;

// The curve after refining c with the values and multiplicities, through the engine.
struct Refined {
  bool result = false;
  Curve curve;
};

Refined refine(const Curve& c, const std::vector<double>& values,
               const std::vector<int32_t>& multiplicities, double tol = 1e-9) {
  KvArray<double> knots = toArray(c.knots), weights = toArray(c.weights);
  KvArray<P> points = toArray(c.points);
  Refined r;
  r.result = kvgeRefineCurveKnots(c.degree, knots, points, weights, toArray(values),
                                  toArray(multiplicities), tol);
  r.curve = Curve{c.degree, toVector(knots), toVector(points), toVector(weights)};
  return r;
}

int32_t countOf(const std::vector<double>& knots, double value) {
  return int32_t(std::count(knots.begin(), knots.end(), value));
}

Curve clampedCubic() {
  return Curve{3, {0, 0, 0, 0, 1, 1, 1, 1}, {P(0, 0, 0), P(1, 2, 0), P(3, 2, 1), P(4, 0, 0)}, {}};
}

Curve uniformCubic() {
  Curve c{3, {}, {}, {}};
  for (int32_t i = 0; i <= 10; ++i)
    c.knots.push_back(i);
  for (int32_t i = 0; i < 7; ++i)
    c.points.emplace_back(i, (i % 3) - 1.0, 0.5 * i);
  return c;
}

struct Case {
  const char* name;
  Curve curve;
  std::vector<double> values;
  std::vector<int32_t> multiplicities;
  double value;        // a knot value to count afterwards
  int32_t countAfter;  // how many knots then have exactly that value
  int32_t pointsAfter;
};

TEST(KvGeKnotRefinement, InsertsUpToTheDegreeInsideAndTheOrderAtTheEnds) {
  Curve nearKnot = clampedCubic();
  nearKnot.knots = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  nearKnot.points.insert(nearKnot.points.begin() + 2, P(2, 3, 0));
  const Case cases[] = {
      {"interior value asked five times", clampedCubic(), {0.5}, {5}, 0.5, 3, 7},
      {"clamped start asked again", clampedCubic(), {0.0}, {2}, 0.0, 4, 4},
      {"value outside the domain", clampedCubic(), {1.5, -0.1}, {1, 1}, 1.5, 0, 4},
      {"unclamped start raised to the order", uniformCubic(), {3.0}, {3}, 3.0, 4, 10},
      {"unclamped end, one more asked than needed", uniformCubic(), {7.0}, {4}, 7.0, 4, 10},
      {"a value near an interior knot keeps its own value",
       nearKnot,
       {0.5 + 1e-10},
       {1},
       0.5 + 1e-10,
       1,
       6},
      {"the same value asked twice never passes the degree",
       clampedCubic(),
       {0.5, 0.5},
       {2, 2},
       0.5,
       3,
       7},
      {"several values unsorted", uniformCubic(), {6.5, 3.5, 5.0}, {1, 2, 1}, 5.0, 2, 11},
      {"not a number is skipped",
       clampedCubic(),
       {std::numeric_limits<double>::quiet_NaN()},
       {1},
       0.5,
       0,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Refined r = refine(c.curve, c.values, c.multiplicities);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(countOf(r.curve.knots, c.value), c.countAfter);
    EXPECT_EQ(int32_t(r.curve.points.size()), c.pointsAfter);
    EXPECT_EQ(r.curve.knots.size(), r.curve.points.size() + size_t(c.curve.degree) + 1);
    EXPECT_TRUE(std::is_sorted(r.curve.knots.begin(), r.curve.knots.end()));
    EXPECT_TRUE(r.curve.weights.empty());
    EXPECT_LE(largestGap([&](double t) { return c.curve.at(t); },
                         [&](double t) { return r.curve.at(t); }, c.curve.start(), c.curve.end()),
              1e-12);
  }
  // The near value sits beside the knot it was counted with.
  const Refined r = refine(nearKnot, {0.5 + 1e-10}, {1});
  EXPECT_EQ(r.curve.knots[4], 0.5);
  EXPECT_EQ(r.curve.knots[5], 0.5 + 1e-10);
}

TEST(KvGeKnotRefinement, MismatchedRequestsChangeNothing) {
  const Curve c = clampedCubic();
  const Refined r = refine(c, {0.5, 0.25}, {1});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.curve.knots, c.knots);
  EXPECT_EQ(r.curve.points.size(), c.points.size());
  // A surface likewise, in either direction.
  for (const bool inU : {true, false}) {
    KvArray<double> ku = toArray(c.knots), kv = toArray(c.knots), w;
    KvArray<P> net;
    for (int32_t k = 0; k < 16; ++k) net.append(P(k % 4, k / 4, 0));
    int32_t numU = 4, numV = 4;
    EXPECT_FALSE(kvgeRefineSurfaceKnots(3, 3, ku, kv, net, w, toArray(std::vector<double>{0.5}),
                                        toArray(std::vector<int32_t>{}), numU, numV, inU, 1e-9));
    EXPECT_EQ(toVector(ku), c.knots);
    EXPECT_EQ(toVector(kv), c.knots);
    EXPECT_EQ(numU, 4);
    EXPECT_EQ(numV, 4);
    EXPECT_EQ(net.length(), 16);
  }
}

TEST(KvGeKnotRefinement, ArraysThatDoNotFitTheDegreeRaiseInvalidIndex) {
  Curve shortKnots = clampedCubic();
  shortKnots.knots.resize(4);
  Curve oddWeights = clampedCubic();
  oddWeights.weights = {1, 1};
  for (const Curve& c : {shortKnots, oddWeights}) {
    KvArray<double> knots = toArray(c.knots), weights = toArray(c.weights);
    KvArray<P> points = toArray(c.points);
    try {
      kvgeRefineCurveKnots(c.degree, knots, points, weights, toArray(std::vector<double>{0.5}),
                           toArray(std::vector<int32_t>{1}), 1e-9);
      ADD_FAILURE() << "accepted";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex);
    }
    EXPECT_EQ(toVector(knots), c.knots);
  }
}

TEST(KvGeKnotRefinement, RandomCurvesKeepTheirShape) {
  std::mt19937 random(12021);
  for (int32_t trial = 0; trial < 60; ++trial) {
    const int32_t degree = 1 + trial % 5;
    const int32_t count = degree + 1 + int32_t(random() % 6);
    const bool rational = trial % 2 == 1;
    const Curve c = randomCurve(random, degree, count, trial % 3 != 0, rational);
    std::uniform_real_distribution<double> inside(c.start() - 0.2, c.end() + 0.2);
    std::vector<double> values;
    std::vector<int32_t> multiplicities;
    for (int32_t k = 0; k < 4; ++k) {
      // Existing knots, domain ends and new values alike.
      const double v = k == 0 ? c.knots[size_t(degree) + size_t(random() % size_t(count - degree))]
                              : inside(random);
      values.push_back(v);
      multiplicities.push_back(1 + int32_t(random() % uint32_t(degree + 1)));
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const Refined r = refine(c, values, multiplicities);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.curve.weights.size(), rational ? r.curve.points.size() : 0u);
    EXPECT_EQ(r.curve.knots.size(), r.curve.points.size() + size_t(degree) + 1);
    EXPECT_TRUE(std::is_sorted(r.curve.knots.begin(), r.curve.knots.end()));
    EXPECT_EQ(r.curve.start(), c.start());
    EXPECT_EQ(r.curve.end(), c.end());
    EXPECT_LE(largestGap([&](double t) { return c.at(t); }, [&](double t) { return r.curve.at(t); },
                         c.start(), c.end()),
              1e-12);
  }
}

TEST(KvGeKnotRefinement, SurfacesRefineEveryLineOfOneDirection) {
  std::mt19937 random(4212);
  for (int32_t trial = 0; trial < 8; ++trial) {
    const bool inU = trial % 2 == 0;
    const bool rational = trial % 4 >= 2;
    const Curve alongU = randomCurve(random, 2 + trial % 2, 5, true, false);
    const Curve alongV = randomCurve(random, 1 + trial % 3, 4, trial % 3 != 1, false);
    Surface s{alongU.degree, alongV.degree, 5, 4, alongU.knots, alongV.knots, {}, {}};
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0), weight(0.5, 2.0);
    for (int32_t k = 0; k < s.numU * s.numV; ++k) {
      s.points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
      if (rational) s.weights.push_back(weight(random));
    }
    const std::vector<double>& knots = inU ? s.knotsU : s.knotsV;
    const int32_t degree = inU ? s.degreeU : s.degreeV;
    const int32_t count = inU ? s.numU : s.numV;
    const double from = knots[size_t(degree)], to = knots[size_t(count)];
    const std::vector<double> values{from + 0.3 * (to - from), from + 0.7 * (to - from), to};
    KvArray<double> ku = toArray(s.knotsU), kv = toArray(s.knotsV), w = toArray(s.weights);
    KvArray<P> net = toArray(s.points);
    int32_t numU = s.numU, numV = s.numV;
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    ASSERT_TRUE(kvgeRefineSurfaceKnots(s.degreeU, s.degreeV, ku, kv, net, w, toArray(values),
                                       toArray(std::vector<int32_t>{2, 1, 9}), numU, numV, inU,
                                       1e-9));
    Surface r{s.degreeU,    s.degreeV,    numU,          numV,
              toVector(ku), toVector(kv), toVector(net), toVector(w)};
    EXPECT_EQ(inU ? r.knotsV : r.knotsU, inU ? s.knotsV : s.knotsU);
    EXPECT_EQ(inU ? numV : numU, inU ? s.numV : s.numU);
    EXPECT_GT(inU ? numU : numV, count);
    EXPECT_EQ(int32_t(r.points.size()), numU * numV);
    EXPECT_EQ(r.weights.size(), rational ? r.points.size() : 0u);
    double gap = 0.0;
    const double u0 = s.knotsU[size_t(s.degreeU)], u1 = s.knotsU[size_t(s.numU)];
    const double v0 = s.knotsV[size_t(s.degreeV)], v1 = s.knotsV[size_t(s.numV)];
    for (int32_t a = 0; a <= 30; ++a)
      for (int32_t b = 0; b <= 30; ++b) {
        const double x = u0 + (u1 - u0) * a / 30.0, y = v0 + (v1 - v0) * b / 30.0;
        gap = std::max(gap, s.at(x, y).distanceTo(r.at(x, y)));
      }
    EXPECT_LE(gap, 1e-12);
  }
}

}  // namespace

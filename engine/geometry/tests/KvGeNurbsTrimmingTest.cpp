#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbsTrimming.h"
#include "KvGePoint3d.h"
#include "KvGeSplineOracle.h"
#include "KvGeTolerance.h"

namespace {

using namespace kvgesplineoracle;
using P = KvGePoint3d;

struct Data {
  KvGeKnotSequence knots;
  KvArray<P> points;
  KvArray<double> weights;
  explicit Data(const Curve& c, double tol = 1e-9)
      : knots(toArray(c.knots), tol), points(toArray(c.points)), weights(toArray(c.weights)) {}
  Curve curve(int32_t p) const {
    return Curve{p, toVector(knots.asArray()), toVector(points), toVector(weights)};
  }
};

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

bool clampedAtBothEnds(const Curve& c) {
  const size_t p = size_t(c.degree), n = c.knots.size();
  for (size_t i = 0; i <= p; ++i)
    if (c.knots[i] != c.knots[0] || c.knots[n - 1 - i] != c.knots[n - 1]) return false;
  return true;
}

TEST(KvGeNurbsTrimming, TrimmedAndClampedCurvesKeepTheirShapeOnTheRange) {
  struct Case {
    const char* name;
    Curve curve;
    double t0, t1;
    int32_t pointsAfter;
  };
  const Case cases[] = {
      {"clamped cubic to its middle", clampedCubic(), 0.25, 0.75, 4},
      {"uniform cubic to its domain", uniformCubic(), 3.0, 7.0, 7},
      {"uniform cubic to a part", uniformCubic(), 3.5, 6.25, 7},
      {"start just below the domain, within the tolerance", uniformCubic(), 3.0 - 5e-10, 5.0, 5},
      {"a range that ends on a knot", uniformCubic(), 4.0, 6.0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data d(c.curve);
    ASSERT_TRUE(kvgeTrimCurveData(3, d.knots, d.points, d.weights, c.t0, c.t1));
    const Curve r = d.curve(3);
    EXPECT_EQ(int32_t(r.points.size()), c.pointsAfter);
    EXPECT_EQ(r.knots.size(), r.points.size() + 4);
    EXPECT_TRUE(clampedAtBothEnds(r));
    EXPECT_EQ(d.knots.tolerance(), 1e-9);
    const double from = std::max(c.t0, c.curve.start()), to = std::min(c.t1, c.curve.end());
    EXPECT_EQ(r.start(), from);
    EXPECT_EQ(r.end(), to);
    EXPECT_LE(largestGap([&](double t) { return c.curve.at(t); }, [&](double t) { return r.at(t); },
                         from, to),
              1e-12);
  }
  // Clamping stores the domain's ends exactly.
  Data d(uniformCubic());
  ASSERT_TRUE(kvgeClampCurveData(3, d.knots, d.points, d.weights));
  EXPECT_EQ(toVector(d.knots.asArray()), (std::vector<double>{3, 3, 3, 3, 4, 5, 6, 7, 7, 7, 7}));
}

TEST(KvGeNurbsTrimming, RangesOutsideTheDomainChangeNothing) {
  const Curve c = clampedCubic();
  const struct {
    double t0, t1;
    bool accepted;
  } cases[] = {
      {0.0, 1.0, true},          // already clamped there: left as it is
      {0.6, 0.4, false},         // reversed
      {-1e-6, 0.5, false},       // below the domain by more than the tolerance
      {0.5, 1.0 + 1e-6, false},  // beyond it
      {0.5, 0.5, false},         // keeps no span
      {std::nan(""), 0.5, false},
  };
  for (const auto& r : cases) {
    SCOPED_TRACE(testing::Message() << r.t0 << " " << r.t1);
    Data d(c);
    EXPECT_EQ(kvgeTrimCurveData(3, d.knots, d.points, d.weights, r.t0, r.t1), r.accepted);
    EXPECT_EQ(toVector(d.knots.asArray()), c.knots);
    EXPECT_EQ(d.points.length(), 4);
  }
}

TEST(KvGeNurbsTrimming, RandomCurvesTrimAndClampExactly) {
  std::mt19937 random(11230);
  for (int32_t trial = 0; trial < 60; ++trial) {
    const int32_t degree = 1 + trial % 4;
    const int32_t count = degree + 2 + int32_t(random() % 6);
    const bool rational = trial % 2 == 0;
    const Curve c = randomCurve(random, degree, count, trial % 3 == 0, rational);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    Data clamped(c);
    ASSERT_TRUE(kvgeClampCurveData(degree, clamped.knots, clamped.points, clamped.weights));
    const Curve k = clamped.curve(degree);
    EXPECT_TRUE(clampedAtBothEnds(k));
    EXPECT_EQ(k.start(), c.start());
    EXPECT_EQ(k.end(), c.end());
    EXPECT_EQ(k.weights.size(), rational ? k.points.size() : 0u);
    EXPECT_LE(largestGap([&](double t) { return c.at(t); }, [&](double t) { return k.at(t); },
                         c.start(), c.end()),
              1e-12);
    std::uniform_real_distribution<double> inside(c.start(), c.end());
    double t0 = inside(random), t1 = inside(random);
    if (t0 > t1) std::swap(t0, t1);
    if (t1 - t0 < 1e-3) continue;
    Data trimmed(c);
    ASSERT_TRUE(kvgeTrimCurveData(degree, trimmed.knots, trimmed.points, trimmed.weights, t0, t1));
    const Curve r = trimmed.curve(degree);
    EXPECT_TRUE(clampedAtBothEnds(r));
    EXPECT_EQ(r.start(), t0);
    EXPECT_EQ(r.end(), t1);
    EXPECT_LE(
        largestGap([&](double t) { return c.at(t); }, [&](double t) { return r.at(t); }, t0, t1),
        1e-12);
  }
}

TEST(KvGeNurbsTrimming, SurfacesTrimToABoxOfTheSameShape) {
  std::mt19937 random(11231);
  for (int32_t trial = 0; trial < 6; ++trial) {
    const Curve alongU = randomCurve(random, 2, 5, trial % 2 == 0, false);
    const Curve alongV = randomCurve(random, 1 + trial % 3, 5, trial % 3 == 0, false);
    Surface s{2, alongV.degree, 5, 5, alongU.knots, alongV.knots, {}, {}};
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0), weight(0.5, 2.0);
    for (int32_t k = 0; k < 25; ++k) {
      s.points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
      if (trial >= 3) s.weights.push_back(weight(random));
    }
    const double u0 = alongU.start(), u1 = alongU.end(), v0 = alongV.start(), v1 = alongV.end();
    const double a = u0 + 0.2 * (u1 - u0), b = u0 + 0.9 * (u1 - u0);
    const double c = v0 + 0.1 * (v1 - v0), d = v1;
    KvGeKnotSequence ku(toArray(s.knotsU), 1e-9), kv(toArray(s.knotsV), 1e-9);
    KvArray<P> net = toArray(s.points);
    KvArray<double> w = toArray(s.weights);
    int32_t numU = 5, numV = 5;
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    ASSERT_TRUE(kvgeTrimSurfaceData(2, s.degreeV, numU, numV, ku, kv, net, w, a, b, c, d));
    const Surface r{2,
                    s.degreeV,
                    numU,
                    numV,
                    toVector(ku.asArray()),
                    toVector(kv.asArray()),
                    toVector(net),
                    toVector(w)};
    EXPECT_EQ(int32_t(r.points.size()), numU * numV);
    EXPECT_EQ(int32_t(r.knotsU.size()), numU + 3);
    EXPECT_EQ(int32_t(r.knotsV.size()), numV + s.degreeV + 1);
    EXPECT_EQ(r.knotsU.front(), a);
    EXPECT_EQ(r.knotsU.back(), b);
    EXPECT_EQ(r.knotsV.front(), c);
    EXPECT_EQ(r.knotsV.back(), d);
    double gap = 0.0;
    for (int32_t i = 0; i <= 30; ++i)
      for (int32_t j = 0; j <= 30; ++j) {
        const double x = a + (b - a) * i / 30.0, y = c + (d - c) * j / 30.0;
        gap = std::max(gap, s.at(x, y).distanceTo(r.at(x, y)));
      }
    EXPECT_LE(gap, 1e-12);
  }
}

// The codes the geometry error callback heard, for handlers that return.
std::vector<KvResult> heard;
void listen(KvResult code) { heard.push_back(code); }

class ErrorListener {
 public:
  ErrorListener() : previous_(kvgeSetErrorHandler(listen)) { heard.clear(); }
  ~ErrorListener() { kvgeSetErrorHandler(previous_); }

 private:
  KvGeErrorHandlerFunc previous_;
};

struct CleanCase {
  const char* name;
  Curve curve;
  std::vector<double> knotsAfter;
  int32_t pointsAfter;
  std::vector<KvResult> reports;
};

TEST(KvGeNurbsTrimming, KnotCleanUpTakesSurplusKnotsWithTheirPoints) {
  const std::vector<P> seven{P(0, 0, 0), P(1, 1, 0), P(2, 0, 0), P(3, 1, 0),
                             P(4, 0, 0), P(5, 1, 0), P(6, 0, 0)};
  // Two cubic arcs meeting at points 3 and 4.
  const std::vector<P> joined{P(0, 0, 0), P(1, 1, 0), P(2, 1, 0), P(3, 0, 0),
                              P(3, 0, 0), P(4, 1, 0), P(5, 1, 0), P(6, 0, 0)};
  std::vector<P> broken = joined;
  broken[4] = P(3, 1e-6, 0);
  const CleanCase cases[] = {
      {"five equal start knots on a cubic",
       Curve{3, {0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, seven, {}},
       {0, 0, 0, 0, 1, 2, 3, 3, 3, 3},
       6,
       {}},
      {"a knot before a full start group",
       Curve{3, {-1, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, seven, {}},
       {0, 0, 0, 0, 1, 2, 3, 3, 3, 3},
       6,
       {}},
      {"a trailing knot after a full end group",
       Curve{2, {0, 0, 0, 1, 2, 3, 3, 3, 4, 5}, seven, {}},
       {0, 0, 0, 1, 2, 3, 3, 3},
       5,
       {}},
      {"an interior knot of the order between equal points",
       Curve{3, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, joined, {}},
       {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2},
       7,
       {}},
      {"an interior knot of the order between points 1e-6 apart",
       Curve{3, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, broken, {}},
       {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2},
       7,
       {eDiscontinuousCurve}},
      {"clean data stays as it is",
       Curve{3, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, {seven.begin(), seven.end() - 1}, {}},
       {0, 0, 0, 0, 1, 2, 3, 3, 3, 3},
       6,
       {}},
  };
  for (const CleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.curve.knots.size(), c.curve.points.size() + size_t(c.curve.degree) + 1);
    ErrorListener listener;
    Data d(c.curve);
    kvgeNormalizeCurveKnotEnds(c.curve.degree, d.knots, d.points, d.weights, true);
    EXPECT_EQ(toVector(d.knots.asArray()), c.knotsAfter);
    EXPECT_EQ(d.points.length(), c.pointsAfter);
    EXPECT_EQ(heard, c.reports);
    // Where no break was closed the shape is the same.
    if (c.reports.empty()) {
      const Curve r = d.curve(c.curve.degree);
      EXPECT_LE(largestGap([&](double t) { return c.curve.at(t); },
                           [&](double t) { return r.at(t); }, c.curve.start(), c.curve.end()),
                1e-12);
    }
  }
}

// Closing a break is reported for weights that differ by more than 1e-10 as for points, and
// only when asked: without the flag the same reduction is silent.
TEST(KvGeNurbsTrimming, ClosingABreakReportsWeightsAndOnlyWhenAsked) {
  const std::vector<P> joined{P(0, 0, 0), P(1, 1, 0), P(2, 1, 0), P(3, 0, 0),
                              P(3, 0, 0), P(4, 1, 0), P(5, 1, 0), P(6, 0, 0)};
  std::vector<P> broken = joined;
  broken[4] = P(3, 1e-6, 0);
  const std::vector<double> knots{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2};
  const struct {
    const char* name;
    std::vector<P> points;
    std::vector<double> weights;
    bool report;
    std::vector<KvResult> heard;
  } cases[] = {
      {"weights apart", joined, {1, 1, 1, 1, 1 + 1e-9, 1, 1, 1}, true, {eDiscontinuousCurve}},
      {"weights within 1e-10", joined, {1, 1, 1, 1, 1 + 5e-11, 1, 1, 1}, true, {}},
      {"points and weights apart", broken, {1, 1, 1, 1, 2, 1, 1, 1}, true,
       {eDiscontinuousCurve, eDiscontinuousCurve}},
      {"points apart, not asked", broken, {}, false, {}},
      {"weights apart, not asked", joined, {1, 1, 1, 1, 2, 1, 1, 1}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorListener listener;
    Data d(Curve{3, knots, c.points, c.weights});
    kvgeReduceInteriorMultiplicity(3, d.knots, d.points, d.weights, c.report);
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(d.knots.length(), 11);
    EXPECT_EQ(d.points.length(), 7);
    EXPECT_EQ(d.weights.length(), c.weights.empty() ? 0 : 7);
  }
}

// A surface range reversed or beyond the domain in either direction leaves the net alone, as
// does the net's own clamped domain.
TEST(KvGeNurbsTrimming, SurfaceRangesOutsideTheDomainChangeNothing) {
  const std::vector<double> clamped{0, 0, 0, 1, 2, 2, 2};
  const struct {
    double u0, u1, v0, v1;
    bool accepted;
  } cases[] = {
      {0, 2, 0, 2, true},          {1.5, 0.5, 0, 2, false}, {0, 2, 1.5, 0.5, false},
      {-1e-6, 2, 0, 2, false},     {0, 2 + 1e-6, 0, 2, false}, {0, 2, -1e-6, 2, false},
      {0, 2, 0, 2 + 1e-6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.u0 << " " << c.u1 << " " << c.v0 << " " << c.v1);
    KvGeKnotSequence ku(toArray(clamped), 1e-9), kv(toArray(clamped), 1e-9);
    KvArray<P> net;
    for (int32_t k = 0; k < 16; ++k) net.append(P(k / 4, k % 4, k));
    KvArray<double> w;
    int32_t numU = 4, numV = 4;
    EXPECT_EQ(kvgeTrimSurfaceData(2, 2, numU, numV, ku, kv, net, w, c.u0, c.u1, c.v0, c.v1),
              c.accepted);
    EXPECT_EQ(toVector(ku.asArray()), clamped);
    EXPECT_EQ(toVector(kv.asArray()), clamped);
    EXPECT_EQ(numU, 4);
    EXPECT_EQ(numV, 4);
    ASSERT_EQ(net.length(), 16);
    EXPECT_EQ(net[5], P(1, 1, 5));
  }
}

TEST(KvGeNurbsTrimming, CleanUpNeverStripsACurveBelowItsDegree) {
  // All knots equal: taking the surplus end knots would leave no control point.
  const Curve stripped{2, {0, 0, 0, 0, 0, 0}, {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0)}, {}};
  // An interior group that runs into the end group: reduced alone it would leave two points.
  const Curve merged{2,
                     {0, 0, 0, 1, 1, 1, 1, 1},
                     {P(0, 0, 0), P(1, 1, 0), P(2, 0, 0), P(3, 1, 0), P(4, 0, 0)},
                     {1, 2, 1, 2, 1}};
  using Clean = void (*)(int32_t, KvGeKnotSequence&, KvArray<P>&, KvArray<double>&, bool);
  const struct {
    const char* name;
    const Curve& curve;
    Clean clean;
  } cases[] = {
      {"ends", stripped, kvgeNormalizeCurveKnotEnds},
      {"interior into the end", merged, kvgeReduceInteriorMultiplicity},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      ErrorListener listener;
      Data d(c.curve);
      c.clean(2, d.knots, d.points, d.weights, false);
      EXPECT_EQ(heard, std::vector<KvResult>{eInvalidInput});
      EXPECT_EQ(toVector(d.knots.asArray()), c.curve.knots);
      EXPECT_EQ(d.points.length(), int32_t(c.curve.points.size()));
      EXPECT_EQ(d.weights.length(), int32_t(c.curve.weights.size()));
    }
    // Under the default handler the clean-up fails with the code.
    Data d(c.curve);
    try {
      c.clean(2, d.knots, d.points, d.weights, false);
      ADD_FAILURE() << "accepted";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
    EXPECT_EQ(toVector(d.knots.asArray()), c.curve.knots);
  }
  // The end clean-up takes the merged group's surplus first and keeps a whole quadratic.
  ErrorListener listener;
  Data d(merged);
  kvgeNormalizeCurveKnotEnds(2, d.knots, d.points, d.weights, true);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(toVector(d.knots.asArray()), (std::vector<double>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(d.points.length(), 3);
  // An interior group far above the degree comes down to the degree.
  Data many(
      Curve{2, {0, 0, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 1, 1, 1}, std::vector<P>(8, P(1, 1, 1)), {}});
  kvgeReduceInteriorMultiplicity(2, many.knots, many.points, many.weights, true);
  EXPECT_EQ(toVector(many.knots.asArray()), (std::vector<double>{0, 0, 0, 0.5, 0.5, 1, 1, 1}));
  EXPECT_EQ(many.points.length(), 5);
  EXPECT_TRUE(heard.empty());
}

TEST(KvGeNurbsTrimming, ACurveRefusesADefinitionItsCleanUpWouldStrip) {
  const Curve wave{
      2, {0, 0, 0, 0.5, 1, 1, 1}, {P(0, 0, 0), P(1, 2, 0), P(2, 0, 1), P(3, 1, 1)}, {}};
  KvGeNurbCurve3d curve(2, KvGeKnotSequence(toArray(wave.knots), 1e-9), toArray(wave.points),
                        KvArray<double>(), false);
  const P before = curve.evalPoint(0.3);
  const KvArray<P> points = toArray(std::vector<P>{P(0, 0, 0), P(1, 0, 0), P(2, 0, 0)});
  try {
    curve.set(2, points, KvGeKnotSequence(toArray(std::vector<double>(6, 0.0)), 1e-9),
              KvArray<double>(), false);
    ADD_FAILURE() << "accepted";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
  EXPECT_EQ(curve.numControlPoints(), 4);
  EXPECT_EQ(curve.evalPoint(0.3), before);
}

TEST(KvGeNurbsTrimming, SurfaceCleanUpCutsTheEndsAndKeepsInteriorBreaks) {
  // u: degree 2 with a surplus start knot, an interior break of three knots and a trailing knot
  // after the end group; v: degree 1, clean.
  const std::vector<double> u{0, 0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5};
  const std::vector<double> v{0, 0, 1, 1};
  const int32_t numU = int32_t(u.size()) - 3, numV = 2;
  KvArray<P> net;
  for (int32_t i = 0; i < numU; ++i)
    for (int32_t j = 0; j < numV; ++j)
      net.append(P(i, j, i * j));
  KvGeKnotSequence ku(toArray(u), 1e-9), kv(toArray(v), 1e-9);
  KvArray<double> weights;
  int32_t nu = numU, nv = numV;
  kvgeNormalizeSurfaceKnotEnds(2, 1, nu, nv, ku, kv, net, weights);
  EXPECT_EQ(toVector(ku.asArray()), (std::vector<double>{0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4}));
  EXPECT_EQ(toVector(kv.asArray()), v);
  EXPECT_EQ(nu, 8);
  EXPECT_EQ(nv, 2);
  ASSERT_EQ(net.length(), 16);
  // The first row went with the surplus start knot, the last with the trailing one.
  EXPECT_EQ(net[0], P(1, 0, 0));
  EXPECT_EQ(net[15], P(8, 1, 8));
}

}  // namespace

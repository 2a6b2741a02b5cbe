#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeBsplineKernels.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeScratchArray.h"

namespace kvgebsplinekernelstest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

// Cox-de Boor straight from the definition, with 0/0 taken as 0 and the last non-empty span
// closed at the domain's end: N(i, 0) is 1 on [U[i], U[i + 1]).
double coxDeBoor(const std::vector<double>& U, int i, int p, double x, double end) {
  if (p == 0) {
    if (U[size_t(i)] <= x && x < U[size_t(i) + 1]) return 1.0;
    return x == end && U[size_t(i)] < U[size_t(i) + 1] && U[size_t(i) + 1] == end ? 1.0 : 0.0;
  }
  double value = 0.0;
  const double a = U[size_t(i + p)] - U[size_t(i)];
  const double b = U[size_t(i + p + 1)] - U[size_t(i + 1)];
  if (a != 0.0) value += (x - U[size_t(i)]) / a * coxDeBoor(U, i, p - 1, x, end);
  if (b != 0.0) value += (U[size_t(i + p + 1)] - x) / b * coxDeBoor(U, i + 1, p - 1, x, end);
  return value;
}

// The k-th derivative of N(i, p): the textbook derivative of the recursion, applied k times.
double coxDeBoorDerivative(const std::vector<double>& U, int i, int p, int k, double x,
                           double end) {
  if (k == 0) return coxDeBoor(U, i, p, x, end);
  if (p == 0) return 0.0;
  double value = 0.0;
  const double a = U[size_t(i + p)] - U[size_t(i)];
  const double b = U[size_t(i + p + 1)] - U[size_t(i + 1)];
  if (a != 0.0) value += p / a * coxDeBoorDerivative(U, i, p - 1, k - 1, x, end);
  if (b != 0.0) value -= p / b * coxDeBoorDerivative(U, i + 1, p - 1, k - 1, x, end);
  return value;
}

struct Curve {
  int p;
  std::vector<double> knots;
  std::vector<P> points;
  std::vector<double> weights;  // empty: non-rational
};

// The rational point from the definition: sum N w P / sum N w.
P oraclePoint(const Curve& c, double x) {
  const double end = c.knots[c.points.size()];
  double sx = 0, sy = 0, sz = 0, sw = 0;
  for (size_t i = 0; i < c.points.size(); ++i) {
    const double w = c.weights.empty() ? 1.0 : c.weights[i];
    const double n = coxDeBoor(c.knots, int(i), c.p, x, end) * w;
    sx += n * c.points[i].x;
    sy += n * c.points[i].y;
    sz += n * c.points[i].z;
    sw += n;
  }
  return P(sx / sw, sy / sw, sz / sw);
}

// The k-th derivative of a non-rational curve from the basis derivatives of the definition.
V oracleDerivative(const Curve& c, int k, double x) {
  const double end = c.knots[c.points.size()];
  V sum;
  for (size_t i = 0; i < c.points.size(); ++i)
    sum += c.points[i].asVector() * coxDeBoorDerivative(c.knots, int(i), c.p, k, x, end);
  return sum;
}

// Random clamped curve: degree 1 to 5, interior knots with multiplicities up to the degree.
Curve randomCurve(std::mt19937& rng, bool rational) {
  std::uniform_int_distribution<int> degree(1, 5), interior(0, 7);
  std::uniform_real_distribution<double> coordinate(-10, 10), weight(0.3, 3.0), gap(0.1, 2.0);
  Curve c;
  c.p = degree(rng);
  double t = coordinate(rng);
  c.knots.assign(size_t(c.p) + 1, t);
  const int n = interior(rng);
  for (int i = 0; i < n; ++i) {
    t += gap(rng);
    const int repeat = 1 + int(rng() % unsigned(c.p));
    for (int r = 0; r < repeat; ++r) c.knots.push_back(t);
  }
  t += gap(rng);
  for (int r = 0; r <= c.p; ++r) c.knots.push_back(t);
  const size_t count = c.knots.size() - size_t(c.p) - 1;
  for (size_t i = 0; i < count; ++i) {
    c.points.emplace_back(coordinate(rng), coordinate(rng), coordinate(rng));
    if (rational) c.weights.push_back(weight(rng));
  }
  return c;
}

KvGeLightNurbCurve viewOf(const Curve& c) {
  KvGeLightNurbCurve light;
  light.setView(c.knots.data(), int32_t(c.knots.size()), c.points.data(),
                int32_t(c.points.size()), c.weights.empty() ? nullptr : c.weights.data(),
                int32_t(c.weights.size()));
  return light;
}

double distance(const V& a, const V& b) { return (a - b).length(); }

// The 144 error with its message, or an empty string when nothing was raised.
template <class F>
std::string zeroWeightError(F&& f) {
  try {
    f();
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eGeneralModelingFailure);
    return std::string(e.fullText().toAnsi());
  }
  return {};
}

}  // namespace

TEST(KvGeBsplineKernels, FindSpanTable) {
  const double knots[] = {0, 0, 0, 0.5, 1, 1, 1};
  const double repeated[] = {0, 0, 0, 0.5, 0.5, 1, 1, 1};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const double* knots;
    int32_t count;
    double x, bias;
    bool periodic;
    int32_t span;
  };
  const Case cases[] = {
      {knots, 7, 0.25, 0, false, 2},   {knots, 7, 0.5, 0, false, 3},
      {knots, 7, 1.0, 0, false, 3},    {knots, 7, 0.0, 0, false, 2},
      {knots, 7, -5.0, 0, false, 2},   {knots, 7, 7.0, 0, false, 3},
      {knots, 7, nan, 0, false, 3},    {knots, 7, 0.4999, 0.001, false, 3},
      {knots, 7, 1.25, 0, true, 2},    {knots, 7, -0.25, 0, true, 3},
      {knots, 7, 10.75, 0, true, 3},   {repeated, 8, 0.5, 0, false, 4},
      {repeated, 8, 0.49, 0, false, 2}, {repeated, 8, 1.0, 0, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " bias " << c.bias << " periodic "
                                    << c.periodic << " count " << c.count);
    EXPECT_EQ(kvgeFindSpan(c.x, 2, c.knots, c.count, c.bias, c.periodic), c.span);
  }
}

TEST(KvGeBsplineKernels, FindSpanMatchesALinearScanOnLongVectors) {
  // 100,000 knots with runs: the bisection agrees with counting, for values at, between and
  // outside the knots.
  std::mt19937 rng(7);
  std::vector<double> u(4, 0.0);
  double t = 0;
  while (u.size() < 100000) {
    t += double(1 + rng() % 3);
    for (unsigned r = 0; r <= rng() % 3; ++r) u.push_back(t);
  }
  for (int r = 0; r < 4; ++r) u.push_back(t + 1);
  const int32_t p = 3, count = int32_t(u.size());
  for (int i = 0; i < 2000; ++i) {
    const double x = -2.0 + (t + 4.0) * double(rng() % 100000) / 100000.0;
    const double probe = i % 2 ? std::round(x) : x;
    int32_t expected = p;
    for (int32_t j = p + 1; j <= count - p - 2; ++j)
      if (u[size_t(j)] <= probe) ++expected;
    ASSERT_EQ(kvgeFindSpan(probe, p, u.data(), count, 0.0, false), expected) << probe;
  }
}

TEST(KvGeBsplineKernels, QuadraticBasisMatrixAtTheMiddle) {
  const double knots[] = {0, 0, 0, 1, 1, 1};
  // Four rows: the row above the degree stays zero; a stride wider than p + 1 is kept.
  double m[4][5];
  for (auto& row : m)
    for (double& v : row) v = 99.0;
  kvgeBasisFunctionsAndDerivatives(0.5, 2, 3, 2, knots, &m[0][0], 4, 5);
  const double expected[4][3] = {{0.25, 0.5, 0.25}, {-1, 0, 1}, {2, -4, 2}, {0, 0, 0}};
  for (int r = 0; r < 4; ++r)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[r][j], expected[r][j], 1e-14) << r << " " << j;
  EXPECT_EQ(m[0][3], 99.0);
  // A negative derivative count asks for the values alone, over stale contents.
  kvgeBasisFunctionsAndDerivatives(0.5, 2, -1, 2, knots, &m[0][0], 4, 5);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[0][j], expected[0][j], 1e-15) << j;
  // Fewer columns than the degree needs: nothing is written.
  double narrow[2] = {5, 5};
  kvgeBasisFunctionsAndDerivatives(0.5, 2, 0, 2, knots, narrow, 1, 2);
  EXPECT_EQ(narrow[0], 5.0);
}

TEST(KvGeBsplineKernels, BasisAgreesWithCoxDeBoorOnRandomKnots) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 200; ++trial) {
    const Curve c = randomCurve(rng, false);
    const int32_t count = int32_t(c.knots.size());
    const double lo = c.knots[size_t(c.p)], hi = c.knots[c.points.size()];
    const double end = hi;
    std::vector<double> xs = {lo, hi};
    for (int i = 0; i < 10; ++i) xs.push_back(lo + (hi - lo) * unit(rng));
    for (size_t j = size_t(c.p); j < c.points.size(); ++j) xs.push_back(c.knots[j]);
    for (const double x : xs) {
      const int32_t s = kvgeFindSpan(x, c.p, c.knots.data(), count, 0.0, false);
      ASSERT_LT(c.knots[size_t(s)], c.knots[size_t(s) + 1]);
      const int32_t k = c.p + 1;
      std::vector<double> m(size_t(k + 1) * size_t(c.p + 1));
      kvgeBasisFunctionsAndDerivatives(x, c.p, k, s, c.knots.data(), m.data(), k + 1, c.p + 1);
      for (int r = 0; r <= k; ++r) {
        double rowSum = 0;
        for (int j = 0; j <= c.p; ++j) {
          const double got = m[size_t(r) * size_t(c.p + 1) + size_t(j)];
          rowSum += got;
          // Derivatives are taken from the right at a knot, as the span is.
          const double expected =
              r > c.p ? 0.0 : coxDeBoorDerivative(c.knots, s - c.p + j, c.p, r, x, end);
          const double scale = std::pow(10.0, r);
          ASSERT_NEAR(got, expected, 1e-9 * scale) << "row " << r << " column " << j;
        }
        EXPECT_NEAR(rowSum, r == 0 ? 1.0 : 0.0, 1e-8 * std::pow(10.0, r));
      }
    }
  }
}

TEST(KvGeBsplineKernels, LightCurveEvaluationAgreesWithCoxDeBoor) {
  // Points and derivatives to order 3 of random non-rational curves; rational ones against the
  // definition's point and a central difference of it.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 150; ++trial) {
    const bool rational = trial % 2 == 1;
    const Curve c = randomCurve(rng, rational);
    const KvGeLightNurbCurve light = viewOf(c);
    const double lo = c.knots[size_t(c.p)], hi = c.knots[c.points.size()];
    for (int i = 0; i <= 12; ++i) {
      // Inside the spans, away from the knots where one-sided derivatives differ.
      double x = lo + (hi - lo) * (0.02 + 0.96 * unit(rng));
      V out[4];
      ASSERT_TRUE(light.evaluate(x, 3, out));
      const P expected = oraclePoint(c, x);
      EXPECT_NEAR(distance(out[0], expected.asVector()), 0.0, 1e-9);
      if (!rational) {
        for (int k = 1; k <= 3; ++k) {
          const V d = oracleDerivative(c, k, x);
          EXPECT_NEAR(distance(out[k], d), 0.0, 1e-7 * (1.0 + d.length())) << "order " << k;
        }
        continue;
      }
      // Rational: fourth-order central differences of the definition's point.
      const double h = 1e-4 * (hi - lo);
      bool smooth = true;
      for (double u : c.knots)
        if (std::fabs(u - x) <= 2.5 * h) smooth = false;
      if (!smooth) continue;
      const auto f = [&](double t) { return oraclePoint(c, t).asVector(); };
      const V first = (f(x - 2 * h) * (1.0 / 12) - f(x - h) * (8.0 / 12) + f(x + h) * (8.0 / 12) -
                       f(x + 2 * h) * (1.0 / 12)) *
                      (1.0 / h);
      const V second = (f(x + h) - f(x) * 2.0 + f(x - h)) * (1.0 / (h * h));
      EXPECT_NEAR(distance(out[1], first), 0.0, 1e-5 * (1.0 + first.length()));
      EXPECT_NEAR(distance(out[2], second), 0.0, 1e-3 * (1.0 + second.length()));
    }
  }
}

TEST(KvGeBsplineKernels, QuarterCircleStaysOnTheCircle) {
  const double knots[] = {0, 0, 0, 1, 1, 1};
  const P points[] = {P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)};
  const double weights[] = {1, std::sqrt(0.5), 1};
  KvGeLightNurbCurve c;
  c.setView(knots, 6, points, 3, weights, 3);
  for (int i = 0; i <= 100; ++i) {
    V out[3];
    ASSERT_TRUE(c.evaluate(i / 100.0, 2, out));
    EXPECT_NEAR(out[0].length(), 1.0, 1e-14);
    // The tangent is perpendicular to the radius, and the speed's change is along the curve:
    // d/dt |C|^2 = 0 twice gives C . C'' = -|C'|^2.
    EXPECT_NEAR(out[0].dotProduct(out[1]), 0.0, 1e-13);
    EXPECT_NEAR(out[0].dotProduct(out[2]), -out[1].dotProduct(out[1]), 1e-12);
  }
  V start[2];
  ASSERT_TRUE(c.evaluate(0.0, 1, start));
  EXPECT_NEAR(start[1].x, 0.0, 1e-15);
  EXPECT_GT(start[1].y, 0.0);
}

// One basis row against the span's points: the weighted sum and the weight sum, or, without
// weights, the plain sum and a weight of 0.
TEST(KvGeBsplineKernels, CurveHomogeneousPointOfOneRow) {
  const P points[] = {P(9, 9, 9), P(0, 0, 0), P(2, 4, 0), P(4, 0, 2)};
  const double weights[] = {5, 1, 2, 1};
  const double basis[] = {0.25, 0.5, 0.25};
  const struct {
    const double* weights;
    V point;
    double weight;
  } cases[] = {{nullptr, V(2, 2, 0.5), 0.0}, {weights, V(3, 4, 0.5), 1.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weights ? "rational" : "non-rational");
    V point;
    double weight = -1.0;
    kvgeCurveHomogeneousPoint(3, 2, points, c.weights, basis, point, weight);
    EXPECT_LT((point - c.point).length(), 1e-15);
    EXPECT_EQ(weight, c.weight);
  }
}

TEST(KvGeBsplineKernels, ZeroWeightIsAModelingFailure) {
  V a[2] = {V(1, 2, 3), V(0, 1, 0)};
  const double w[2] = {0.0, 1.0};
  std::string text = zeroWeightError([&] { kvgeRationalCurveDerivatives(a, 2, w); });
  EXPECT_NE(text.find("Zero weight"), std::string::npos) << text;
  V s[4] = {V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V()};
  const double ws[4] = {0.0, 1.0, 1.0, 0.0};
  text = zeroWeightError([&] { kvgeRationalSurfaceDerivatives(s, 2, 2, ws, 2); });
  EXPECT_NE(text.find("Zero weight"), std::string::npos) << text;
  // The light curve refuses such a point instead of dividing by zero.
  const double knots[] = {0, 0, 1, 1};
  const P points[] = {P(0, 0, 0), P(1, 0, 0)};
  const double weights[] = {0.0, 0.0};
  KvGeLightNurbCurve c;
  c.setView(knots, 4, points, 2, weights, 2);
  V out[1];
  EXPECT_FALSE(c.evaluate(0.5, 0, out));
}

TEST(KvGeBsplineKernels, SplitsTheBezierSpanOfTheTable) {
  const double knots[] = {0, 0, 0, 1, 1, 1};
  P points[] = {P(0, 0, 0), P(1, 2, 0), P(2, 0, 0)};
  P right[3];
  kvgeSplitSpanAtParameter(3, 2, 0.5, knots, points, nullptr, right, nullptr);
  const P left[] = {P(0, 0, 0), P(0.5, 1, 0), P(1, 1, 0)};
  const P expectedRight[] = {P(1, 1, 0), P(1.5, 1, 0), P(2, 0, 0)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(points[i].isEqualTo(left[i])) << i;
    EXPECT_TRUE(right[i].isEqualTo(expectedRight[i])) << i;
  }
}

TEST(KvGeBsplineKernels, SplitHalvesReproduceRandomBezierSpans) {
  // A Bezier span of degree r over [0, 1] split at x: the left polygon over [0, 1] is the curve
  // on [0, x], the right one the curve on [x, 1]; rational spans keep their weights. The net
  // form, with every line a different span and padded strides, agrees with the single form.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> coordinate(-5, 5), weight(0.4, 2.5), unit(0.05, 0.95);
  for (int trial = 0; trial < 60; ++trial) {
    const int r = 1 + trial % 6;
    const bool rational = trial % 3 != 0;
    Curve span;
    span.p = r;
    span.knots.assign(size_t(r) + 1, 0.0);
    span.knots.insert(span.knots.end(), size_t(r) + 1, 1.0);
    const int lines = 3;
    std::vector<Curve> net(lines, span);
    for (Curve& line : net)
      for (int i = 0; i <= r; ++i) {
        line.points.emplace_back(coordinate(rng), coordinate(rng), coordinate(rng));
        if (rational) line.weights.push_back(weight(rng));
      }
    const double x = unit(rng);
    // Net form: source lines of stride 2 (point stride 2 within a line), outputs transposed.
    const int32_t n = r + 1;
    std::vector<P> source(size_t(lines) * size_t(2 * n));
    std::vector<double> sourceWeights(source.size());
    for (int l = 0; l < lines; ++l)
      for (int i = 0; i < n; ++i) {
        source[size_t(l) * size_t(2 * n) + size_t(2 * i)] = net[size_t(l)].points[size_t(i)];
        if (rational)
          sourceWeights[size_t(l) * size_t(2 * n) + size_t(2 * i)] = net[size_t(l)].weights[size_t(i)];
      }
    std::vector<P> netLeft(size_t(lines * n)), netRight(size_t(lines * n));
    std::vector<double> netLeftW(netLeft.size()), netRightW(netRight.size());
    kvgeSplitSpansAtParameter(r + 1, r, x, span.knots.data(), lines, source.data(),
                              rational ? sourceWeights.data() : nullptr, 2, 2 * n, netLeft.data(),
                              netLeftW.data(), lines, 1, netRight.data(), netRightW.data(), lines,
                              1);
    for (int l = 0; l < lines; ++l) {
      const Curve& original = net[size_t(l)];
      Curve left = original, right = original;
      right.points.assign(size_t(n), P());
      right.weights.assign(rational ? size_t(n) : 0, 0.0);
      kvgeSplitSpanAtParameter(r + 1, r, x, span.knots.data(), left.points.data(),
                               rational ? left.weights.data() : nullptr, right.points.data(),
                               rational ? right.weights.data() : nullptr);
      for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(netLeft[size_t(i * lines + l)].isEqualTo(left.points[size_t(i)]));
        EXPECT_TRUE(netRight[size_t(i * lines + l)].isEqualTo(right.points[size_t(i)]));
        if (rational) {
          EXPECT_DOUBLE_EQ(netLeftW[size_t(i * lines + l)], left.weights[size_t(i)]);
          EXPECT_DOUBLE_EQ(netRightW[size_t(i * lines + l)], right.weights[size_t(i)]);
        }
      }
      for (int k = 0; k <= 20; ++k) {
        const double s = k / 20.0;
        EXPECT_LT(oraclePoint(left, s).distanceTo(oraclePoint(original, s * x)), 1e-11);
        EXPECT_LT(oraclePoint(right, s).distanceTo(oraclePoint(original, x + s * (1 - x))), 1e-11);
      }
    }
  }
}

TEST(KvGeBsplineKernels, RationalSurfaceDerivativesAgreeWithDifferences) {
  // A rational biquadratic patch: its mixed derivatives to order 2 against central differences
  // of the tensor-product definition, and the homogeneous point of one (k, l) against the
  // double sum written out.
  // The bilinear-by-quadratic patch has second u derivatives although its u degree is 1.
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> coordinate(-3, 3), weight(0.5, 2.0);
  struct Patch {
    std::vector<double> ku, kv;
    int pu;
  };
  const Patch patches[] = {{{0, 0, 0, 0.6, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 2},
                           {{0, 0, 0.6, 1, 1}, {0, 0, 0, 1, 1, 1}, 1}};
  for (const Patch& patch : patches) {
  const std::vector<double>& ku = patch.ku;
  const std::vector<double>& kv = patch.kv;
  const int pu = patch.pu;
  const int nu = int(ku.size()) - pu - 1, nv = 3;
  std::vector<P> net;
  std::vector<double> w;
  for (int i = 0; i < nu * nv; ++i) {
    net.emplace_back(coordinate(rng), coordinate(rng), coordinate(rng));
    w.push_back(weight(rng));
  }
  const auto definition = [&](double u, double v) {
    V sum;
    double ws = 0;
    for (int i = 0; i < nu; ++i)
      for (int j = 0; j < nv; ++j) {
        const double n = coxDeBoor(ku, i, pu, u, 1.0) * coxDeBoor(kv, j, 2, v, 1.0) * w[size_t(i * nv + j)];
        sum += net[size_t(i * nv + j)].asVector() * n;
        ws += n;
      }
    return sum * (1.0 / ws);
  };
  KvGeLightNurbSurface s;
  s.init(ku.data(), int32_t(ku.size()), kv.data(), int32_t(kv.size()), net.data(), nu, nv, w.data());
  for (const auto& [u, v] : {std::pair{0.3, 0.4}, std::pair{0.8, 0.55}, std::pair{0.1, 0.9}}) {
    V m[9];
    std::vector<KvGePoint3d> table(9);
    s.evaluate(u, v, table.data(), 3, 3, 1e-9, 1e-9);
    for (int k = 0; k < 9; ++k) m[k] = table[size_t(k)].asVector();
    const double h = 1e-4;
    const V su = (definition(u + h, v) - definition(u - h, v)) * (0.5 / h);
    const V sv = (definition(u, v + h) - definition(u, v - h)) * (0.5 / h);
    const V suu = (definition(u + h, v) - definition(u, v) * 2.0 + definition(u - h, v)) * (1 / (h * h));
    const V svv = (definition(u, v + h) - definition(u, v) * 2.0 + definition(u, v - h)) * (1 / (h * h));
    const V suv = (definition(u + h, v + h) - definition(u + h, v - h) - definition(u - h, v + h) +
                   definition(u - h, v - h)) *
                  (0.25 / (h * h));
    EXPECT_LT(distance(m[0], definition(u, v)), 1e-12);
    EXPECT_LT(distance(m[3], su), 1e-6 * (1 + su.length()));
    EXPECT_LT(distance(m[1], sv), 1e-6 * (1 + sv.length()));
    EXPECT_LT(distance(m[6], suu), 1e-3 * (1 + suu.length()));
    EXPECT_LT(distance(m[2], svv), 1e-3 * (1 + svv.length()));
    EXPECT_LT(distance(m[4], suv), 1e-3 * (1 + suv.length()));
    // The kernel's homogeneous point against the sum written out.
    const int32_t su0 = kvgeFindSpan(u, pu, ku.data(), int32_t(ku.size()), 0.0, false);
    const int32_t sv0 = kvgeFindSpan(v, 2, kv.data(), int32_t(kv.size()), 0.0, false);
    double bu[3], bv[3];
    kvgeBasisFunctionsAndDerivatives(u, pu, 0, su0, ku.data(), bu, 1, pu + 1);
    kvgeBasisFunctionsAndDerivatives(v, 2, 0, sv0, kv.data(), bv, 1, 3);
    V point;
    double weightSum = 0;
    kvgeSurfaceHomogeneousPoint(su0, sv0, pu, 2, net.data(), nv, w.data(), nv, bu, bv, point, weightSum);
    V expected;
    double expectedWeight = 0;
    for (int i = 0; i < nu; ++i)
      for (int j = 0; j < nv; ++j) {
        const double n = coxDeBoor(ku, i, pu, u, 1.0) * coxDeBoor(kv, j, 2, v, 1.0) * w[size_t(i * nv + j)];
        expected += net[size_t(i * nv + j)].asVector() * n;
        expectedWeight += n;
      }
    EXPECT_LT(distance(point, expected), 1e-12);
    EXPECT_NEAR(weightSum, expectedWeight, 1e-14);
    // Without weights the weight reported is 0.
    kvgeSurfaceHomogeneousPoint(su0, sv0, pu, 2, net.data(), nv, nullptr, nv, bu, bv, point, weightSum);
    EXPECT_EQ(weightSum, 0.0);
  }
  }
}

TEST(KvGeBsplineKernels, RationalCorrectionHoldsBeyondTheBinomialTable) {
  // Leibniz's rule A_k = sum binom(k, i) w_i C_(k-i) built from chosen derivatives C and weight
  // derivatives w, to order 9, with binomials from Pascal's triangle: the correction must give C
  // back, also for the orders whose binomials are not in the small table.
  constexpr int32_t kCount = 10;
  double pascal[kCount][kCount] = {};
  for (int32_t n = 0; n < kCount; ++n) {
    pascal[n][0] = pascal[n][n] = 1.0;
    for (int32_t k = 1; k < n; ++k)
      pascal[n][k] = pascal[n - 1][k - 1] + pascal[n - 1][k];
  }
  V c[kCount], a[kCount];
  double w[kCount];
  for (int32_t k = 0; k < kCount; ++k) {
    c[k] = V(k + 1.0, 2.0 * k - 3.0, 0.5 * k * k);
    w[k] = k == 0 ? 2.0 : 1.0 / (k + 1.0);
  }
  for (int32_t k = 0; k < kCount; ++k) {
    a[k] = V(0, 0, 0);
    for (int32_t i = 0; i <= k; ++i)
      a[k] += c[k - i] * (pascal[k][i] * w[i]);
  }
  kvgeRationalCurveDerivatives(a, kCount, w);
  for (int32_t k = 0; k < kCount; ++k)
    EXPECT_LT(distance(a[k], c[k]), 1e-9 * (1.0 + c[k].length())) << "order " << k;
}

TEST(KvGeScratchArray, InlineCallerBufferOrHeap) {
  double buffer[10];
  for (double& v : buffer) v = 7.0;
  struct Case {
    int32_t rows, columns;
    bool useBuffer, owned, inBuffer;
  };
  const Case cases[] = {{2, 2, true, false, false},
                        {1, 4, false, false, false},
                        {2, 5, true, false, true},
                        {3, 4, true, true, false},
                        {3, 4, false, true, false},
                        {0, 0, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
    KvGeScratchArray a(c.rows, c.columns, c.useBuffer ? buffer : nullptr, c.useBuffer ? 10 : 0);
    EXPECT_EQ(a.owned(), c.owned);
    EXPECT_EQ(a.data() == buffer, c.inBuffer);
    for (int32_t r = 0; r < c.rows; ++r)
      for (int32_t k = 0; k < c.columns; ++k) {
        EXPECT_EQ(a(r, k), 0.0);
        a(r, k) = r * 10 + k;
      }
    for (int32_t r = 0; r < c.rows; ++r)
      for (int32_t k = 0; k < c.columns; ++k) EXPECT_EQ(a.row(r)[k], r * 10 + k);
  }
  EXPECT_THROW(KvGeScratchArray(-1, 3), std::bad_alloc);
}

}  // namespace kvgebsplinekernelstest

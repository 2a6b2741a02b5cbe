#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <memory>
#include <random>
#include <string>

#include "KvAnsiString.h"
#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeAllocator.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeNurbSurface.h"

namespace kvgelightnurbsurfacetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

double gap(const V& a, const V& b) { return (a - b).length(); }

// The derivatives of evaluate as vectors, at the same positions; the others left alone.
void derivativesAt(const KvGeLightNurbSurface& s, double u, double v, KvGeVector3d* m, int n,
                   int stride) {
  std::vector<KvGePoint3d> points(size_t(n) * size_t(stride));
  s.evaluate(u, v, points.data(), n, stride, 1e-9, 1e-9);
  for (int i = 0; i < n; ++i)
    for (int j = 0; i + j < n; ++j) m[i * stride + j] = points[size_t(i * stride + j)].asVector();
}

// S(u, v) = (u, v, uv) on [0, 1]^2.
struct Bilinear {
  double knots[4] = {0, 0, 1, 1};
  P points[4] = {P(0, 0, 0), P(0, 1, 0), P(1, 0, 0), P(1, 1, 1)};
  KvGeLightNurbSurface view() const {
    KvGeLightNurbSurface s;
    s.init(knots, 4, knots, 4, points, 2, 2, nullptr);
    return s;
  }
};

TEST(KvGeLightNurbSurface, DerivativesOfABilinearPatchInTheSquareLayout) {
  const Bilinear patch;
  const KvGeLightNurbSurface s = patch.view();
  EXPECT_EQ(s.degreeU(), 1);
  EXPECT_EQ(s.degreeV(), 1);
  struct Case {
    double u, v;
  } cases[] = {{0, 0}, {0.25, 0.75}, {1, 0.5}, {0.6, 1}};
  for (const Case& c : cases) {
    V m[9];
    const V untouched(9, 9, 9);
    std::fill(m, m + 9, untouched);
    derivativesAt(s, c.u, c.v, m, 3, 3);
    EXPECT_LE(gap(m[0], V(c.u, c.v, c.u * c.v)), 1e-15);
    EXPECT_LE(gap(m[3], V(1, 0, c.v)), 1e-15);  // Su
    EXPECT_LE(gap(m[1], V(0, 1, c.u)), 1e-15);  // Sv
    EXPECT_LE(gap(m[4], V(0, 0, 1)), 1e-15);    // Suv
    EXPECT_LE(m[6].length(), 1e-15);            // Suu
    EXPECT_LE(m[2].length(), 1e-15);            // Svv
    // Orders above 2 are not written.
    for (int i : {5, 7, 8}) EXPECT_EQ(gap(m[i], untouched), 0.0) << i;
  }
  // Parameters outside the natural range are evaluated by the end spans' polynomials, as the
  // light curve evaluates them: the patch's own formula continues there.
  V outside[3];
  derivativesAt(s, 1.5, -2, outside, 2, 2);
  EXPECT_LE(gap(outside[0], V(1.5, -2, -3)), 1e-15);
  EXPECT_LE(gap(outside[2], V(1, 0, -2)), 1e-15);   // Su
  EXPECT_LE(gap(outside[1], V(0, 1, 1.5)), 1e-15);  // Sv
}

TEST(KvGeLightNurbSurface, RationalCircleStaysOnTheCylinder) {
  const double r = std::sqrt(0.5);
  const double knotsU[4] = {0, 0, 1, 1};
  const double knotsV[12] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
  const double cx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1};
  const double cy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
  std::vector<P> points;
  std::vector<double> weights;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 9; ++j) {
      points.emplace_back(cx[j], cy[j], i);
      weights.push_back(j % 2 ? r : 1.0);
    }
  KvGeLightNurbSurface s;
  s.init(knotsU, 4, knotsV, 12, points.data(), 2, 9, weights.data());
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 0.4, 1.5, 2.9, 3.7, 4.0}) {
      V m[4];
      derivativesAt(s, u, v, m, 2, 2);
      EXPECT_NEAR(std::hypot(m[0].x, m[0].y), 1.0, 1e-14) << u << ", " << v;
      EXPECT_NEAR(m[0].z, u, 1e-14);
      // The v derivative is tangent to the circle, the u derivative runs along the axis.
      EXPECT_NEAR(m[0].x * m[1].x + m[0].y * m[1].y, 0.0, 1e-13);
      EXPECT_GT(std::hypot(m[1].x, m[1].y), 0.5);
      EXPECT_LE(gap(m[2], V(0, 0, 1)), 1e-14);
    }
}

TEST(KvGeLightNurbSurface, AnInvalidOrReleasedViewGivesZeros) {
  const Bilinear patch;
  const double flat[2] = {0, 1};
  struct Case {
    const char* name;
    KvGeLightNurbSurface view;
  } cases[] = {{"released", patch.view()}, {"degree 0", {}}, {"no points", {}}};
  cases[0].view.release();
  cases[1].view.init(flat, 2, flat, 2, patch.points, 1, 1, nullptr);
  cases[2].view.init(patch.knots, 4, patch.knots, 4, nullptr, 2, 2, nullptr);
  for (Case& c : cases) {
    EXPECT_FALSE(c.view.isValid()) << c.name;
    V m[4] = {V(1, 1, 1), V(1, 1, 1), V(1, 1, 1), V(1, 1, 1)};
    derivativesAt(c.view, 0.5, 0.5, m, 2, 2);
    for (int i : {0, 1, 2}) EXPECT_EQ(m[i].length(), 0.0) << c.name;
  }
}

// A seeded rational surface of degrees 3 x 2 over [0, 3] x [-1, 1] with one double inner knot,
// the point (i, j) at i * nv + j.
struct RandomSurface {
  explicit RandomSurface(uint32_t seed, bool rational) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-5, 5), weight(0.5, 2);
    for (int i = 0; i < nu * nv; ++i) {
      points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
      weights.push_back(rational ? weight(random) : 1.0);
    }
    this->rational = rational;
  }
  static constexpr int nu = 6, nv = 5;
  double ku[10] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
  double kv[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  std::vector<P> points;
  std::vector<double> weights;
  bool rational = false;
  KvGeLightNurbSurface view() const {
    KvGeLightNurbSurface s;
    s.setView(ku, 10, kv, 8, points.data(), nu, nv, rational ? weights.data() : nullptr,
              rational ? nu : 0, rational ? nv : 0);
    return s;
  }
};

V pointOf(const KvGeLightNurbSurface& s, double u, double v) {
  V m[1];
  derivativesAt(s, u, v, m, 1, 1);
  return m[0];
}

// n = 2 and stride 2 write S, S_v and S_u at 0, 1 and 2 and leave 3 alone; the span tolerance
// takes a parameter just below a knot into the span that starts there, which at a knot as
// repeated as the degree changes the derivative; weights that sum to zero raise.
TEST(KvGeLightNurbSurface, EvaluateWritesOrdersBelowNAtTheStrideWithItsSpanTolerances) {
  const Bilinear patch;
  const KvGeLightNurbSurface s = patch.view();
  const P untouched(7, 7, 7);
  P m[4] = {untouched, untouched, untouched, untouched};
  s.evaluate(0.25, 0.5, m, 2, 2, 1e-9, 1e-9);
  EXPECT_EQ(m[0], P(0.25, 0.5, 0.125));
  EXPECT_EQ(m[1], P(0, 1, 0.25));  // S_v
  EXPECT_EQ(m[2], P(1, 0, 0.5));   // S_u
  EXPECT_EQ(m[3], untouched);
  // A kink in v at the knot 1 of a surface of degree 1 in v: S_v is (0, 1, 0) below it and
  // (0, 0, 5) above it.
  const double ku[4] = {0, 0, 1, 1}, kv[5] = {0, 0, 1, 2, 2};
  const P net[6] = {P(0, 0, 0), P(0, 1, 0), P(0, 1, 5), P(1, 0, 0), P(1, 1, 0), P(1, 1, 5)};
  KvGeLightNurbSurface kinked;
  kinked.init(ku, 4, kv, 5, net, 2, 3, nullptr);
  P left[4], right[4];
  kinked.evaluate(0.5, 1.0 - 1e-10, left, 2, 2, 0.0, 0.0);
  kinked.evaluate(0.5, 1.0 - 1e-10, right, 2, 2, 0.0, 1e-9);
  EXPECT_LT(left[0].distanceTo(right[0]), 1e-9);
  EXPECT_LT(left[1].distanceTo(P(0, 1, 0)), 1e-12);
  EXPECT_LT(right[1].distanceTo(P(0, 0, 5)), 1e-12);
  // Weights 1 on one side and -1 on the other sum to zero halfway across u.
  const double weights[4] = {1, 1, -1, -1};
  KvGeLightNurbSurface zero;
  zero.init(patch.knots, 4, patch.knots, 4, patch.points, 2, 2, weights);
  P point[1];
  EXPECT_EQ(kvgecurvetest::messageOf([&] { zero.evaluate(0.5, 0.5, point, 1, 1, 1e-9, 1e-9); }),
            "Zero weight");
}

TEST(KvGeLightNurbSurface, SubSurfacesFollowTheSurfaceAndEndInFullKnots) {
  struct Case {
    double u0, u1, v0, v1;
  } cases[] = {{0.5, 2.5, -0.5, 0.75}, {1, 2, 0, 1}, {0, 3, -0.3, 0.3}, {-4, 1.3, -2, 0.2}};
  for (bool rational : {false, true}) {
    const RandomSurface random(7, rational);
    const KvGeLightNurbSurface s = random.view();
    for (const Case& c : cases) {
      KvGeLightNurbSurface part;
      part.allocator = &kvgeTheMallocAllocator;
      ASSERT_TRUE(s.getSubSurface(c.u0, c.u1, c.v0, c.v1, part, false, 1e-9, 1e-9));
      EXPECT_EQ(part.isRational(), rational);
      EXPECT_EQ(part.degreeU(), 3);
      EXPECT_EQ(part.degreeV(), 2);
      const double u0 = std::max(c.u0, 0.0), u1 = std::min(c.u1, 3.0);
      const double v0 = std::max(c.v0, -1.0), v1 = std::min(c.v1, 1.0);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(part.uKnots[k], u0);
        EXPECT_EQ(part.uKnots[part.numUKnots - 1 - k], u1);
      }
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(part.vKnots[k], v0);
        EXPECT_EQ(part.vKnots[part.numVKnots - 1 - k], v1);
      }
      for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
          const double u = u0 + (u1 - u0) * i / 8, v = v0 + (v1 - v0) * j / 8;
          EXPECT_LE(gap(pointOf(part, u, v), pointOf(s, u, v)), 1e-12) << u << ", " << v;
        }
    }
  }
}

TEST(KvGeLightNurbSurface, SubSurfaceEndsNearAKnotAreCutAtTheKnot) {
  // Each asked end lies within the tolerance (1e-9) of a knot: the part ends at that knot and
  // every point keeps its parameters, the asked range lying inside the part's domain.
  struct Case {
    double u0, u1, v0, v1;
    double knotU0, knotU1, knotV0, knotV1;
  } cases[] = {{6e-10, 2.5, -0.5, 0.75, 0, 2.5, -0.5, 0.75},
               {1 - 5e-10, 2 + 5e-10, -1 + 4e-10, 0.5, 1, 2, -1, 0.5},
               {0.5, 3 - 8e-10, -0.3, 7e-10, 0.5, 3, -0.3, 0}};
  for (bool rational : {false, true}) {
    const RandomSurface random(11, rational);
    const KvGeLightNurbSurface s = random.view();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << rational << " " << c.u0 << " " << c.v1);
      KvGeLightNurbSurface part;
      part.allocator = &kvgeTheMallocAllocator;
      ASSERT_TRUE(s.getSubSurface(c.u0, c.u1, c.v0, c.v1, part, false, 1e-9, 1e-9));
      EXPECT_EQ(part.uKnots[0], c.knotU0);
      EXPECT_EQ(part.uKnots[part.numUKnots - 1], c.knotU1);
      EXPECT_EQ(part.vKnots[0], c.knotV0);
      EXPECT_EQ(part.vKnots[part.numVKnots - 1], c.knotV1);
      // Sampled where the asked range and the part's domain meet: past a break (v = 0 has the
      // multiplicity of the degree) the source follows its other side.
      const double u0 = std::max(c.u0, c.knotU0), u1 = std::min(c.u1, c.knotU1);
      const double v0 = std::max(c.v0, c.knotV0), v1 = std::min(c.v1, c.knotV1);
      for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
          const double u = u0 + (u1 - u0) * i / 8, v = v0 + (v1 - v0) * j / 8;
          EXPECT_LE(gap(pointOf(part, u, v), pointOf(s, u, v)), 1e-12) << u << ", " << v;
        }
    }
  }
}

// A seeded net of random degrees 1 to 4 whose knots are clamped or not at either end and repeat
// inside up to the degree, with weights or without.
struct RandomNet {
  RandomNet(std::mt19937& random, bool rational) {
    std::uniform_int_distribution<int> degree(1, 4), extra(0, 5), coin(0, 3);
    std::uniform_real_distribution<double> coordinate(-5, 5), weight(0.5, 2), step(0.25, 1.5);
    for (int d = 0; d < 2; ++d) {
      const int p = degree(random), n = p + 1 + extra(random);
      std::vector<double>& k = knots[d];
      double t = coordinate(random);
      const bool clamped = coin(random) != 0;
      for (int i = 0; i < n + p + 1; ++i) {
        const bool end = i <= p || i >= n;
        // Repeated inner knots, never above the degree in a row.
        const bool repeat = !end && i > p + 1 && coin(random) == 0 &&
                            std::count(k.begin(), k.end(), k.back()) < p;
        if (i > 0 && !(clamped && end && (i <= p || i > n)) && !repeat) t += step(random);
        k.push_back(t);
      }
      count[d] = n;
    }
    for (int i = 0; i < count[0] * count[1]; ++i) {
      points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
      if (rational) weights.push_back(weight(random));
    }
  }
  KvGeLightNurbSurface view() const {
    KvGeLightNurbSurface s;
    const bool rational = !weights.empty();
    s.setView(knots[0].data(), int32_t(knots[0].size()), knots[1].data(),
              int32_t(knots[1].size()), points.data(), count[0], count[1],
              rational ? weights.data() : nullptr, rational ? count[0] : 0,
              rational ? count[1] : 0);
    return s;
  }
  std::vector<double> knots[2];
  int32_t count[2] = {0, 0};
  std::vector<P> points;
  std::vector<double> weights;
};

// The part cut line by line with the light curve's own cut, u lines first, then v lines of that.
bool cutLineByLine(const KvGeLightNurbSurface& s, double u0, double u1, double v0, double v1,
                   double tol, std::vector<double> (&knots)[2], int32_t (&count)[2],
                   std::vector<P>& points, std::vector<double>& weights) {
  knots[0].assign(s.uKnots, s.uKnots + s.numUKnots);
  knots[1].assign(s.vKnots, s.vKnots + s.numVKnots);
  count[0] = s.numControlPointsU;
  count[1] = s.numControlPointsV;
  points.assign(s.controlPoints, s.controlPoints + count[0] * count[1]);
  const bool rational = s.isRational();
  if (rational) weights.assign(s.weights, s.weights + count[0] * count[1]);
  const double lo[2] = {u0, v0}, hi[2] = {u1, v1};
  for (int d = 0; d < 2; ++d) {
    const int32_t lines = count[1 - d];
    std::vector<P> net;
    std::vector<double> netWeights;
    std::vector<double> cutKnots;
    int32_t length = 0;
    for (int32_t line = 0; line < lines; ++line) {
      std::vector<P> polygon;
      std::vector<double> polygonWeights;
      for (int32_t m = 0; m < count[d]; ++m) {
        const int32_t at = d == 0 ? m * count[1] + line : line * count[1] + m;
        polygon.push_back(points[size_t(at)]);
        if (rational) polygonWeights.push_back(weights[size_t(at)]);
      }
      KvGeLightNurbCurve curve, part;
      curve.setView(knots[d].data(), int32_t(knots[d].size()), polygon.data(), count[d],
                    rational ? polygonWeights.data() : nullptr, rational ? count[d] : 0);
      part.allocator = &kvgeTheMallocAllocator;
      if (!curve.getSubCurve(lo[d], hi[d], part, false, tol)) return false;
      if (line == 0) {
        length = part.numControlPoints;
        cutKnots.assign(part.knots, part.knots + part.numKnots);
        net.resize(size_t(length) * size_t(lines));
        netWeights.resize(rational ? net.size() : 0);
      }
      for (int32_t m = 0; m < length; ++m) {
        const size_t at = d == 0 ? size_t(m) * size_t(lines) + size_t(line)
                                 : size_t(line) * size_t(length) + size_t(m);
        net[at] = part.controlPoints[m];
        if (rational) netWeights[at] = part.weights[m];
      }
    }
    knots[d] = cutKnots;
    count[d] = length;
    points = net;
    weights = netWeights;
  }
  return true;
}

// The part of the net comes out of strided insertion with the very bits of cutting every line
// as a curve, over seeded nets and boxes inside, across and beyond the domain and on its knots.
TEST(KvGeLightNurbSurface, SubSurfaceEqualsTheLineByLineCutToTheBit) {
  std::mt19937 random(20261231);
  int compared = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const bool rational = trial % 2 == 1;
    const RandomNet net(random, rational);
    const KvGeLightNurbSurface s = net.view();
    double ends[2][2];
    for (int d = 0; d < 2; ++d) {
      const std::vector<double>& k = net.knots[d];
      const int32_t p = int32_t(k.size()) - net.count[d] - 1;
      const double a = k[size_t(p)], b = k[size_t(net.count[d])];
      std::uniform_real_distribution<double> inside(a - 0.3 * (b - a), b + 0.3 * (b - a));
      std::uniform_int_distribution<size_t> knot(0, k.size() - 1);
      for (double& e : ends[d]) e = trial % 3 == 0 ? k[knot(random)] : inside(random);
      if (ends[d][0] > ends[d][1]) std::swap(ends[d][0], ends[d][1]);
    }
    std::vector<double> knots[2];
    int32_t count[2];
    std::vector<P> points;
    std::vector<double> weights;
    const bool expected = cutLineByLine(s, ends[0][0], ends[0][1], ends[1][0], ends[1][1], 1e-9,
                                        knots, count, points, weights);
    KvGeLightNurbSurface part;
    part.allocator = &kvgeTheMallocAllocator;
    const bool got =
        s.getSubSurface(ends[0][0], ends[0][1], ends[1][0], ends[1][1], part, false, 1e-9, 1e-9);
    ASSERT_EQ(got, expected) << trial;
    if (!got) continue;
    ++compared;
    ASSERT_EQ(part.numControlPointsU, count[0]) << trial;
    ASSERT_EQ(part.numControlPointsV, count[1]) << trial;
    ASSERT_EQ(part.numUKnots, int32_t(knots[0].size())) << trial;
    ASSERT_EQ(part.numVKnots, int32_t(knots[1].size())) << trial;
    ASSERT_EQ(part.isRational(), rational) << trial;
    EXPECT_EQ(std::memcmp(part.uKnots, knots[0].data(), knots[0].size() * sizeof(double)), 0)
        << trial;
    EXPECT_EQ(std::memcmp(part.vKnots, knots[1].data(), knots[1].size() * sizeof(double)), 0)
        << trial;
    EXPECT_EQ(std::memcmp(part.controlPoints, points.data(), points.size() * sizeof(P)), 0)
        << trial;
    if (rational)
      EXPECT_EQ(std::memcmp(part.weights, weights.data(), weights.size() * sizeof(double)), 0)
          << trial;
  }
  // Most boxes leave a part to compare.
  EXPECT_GT(compared, 200);
}

TEST(KvGeLightNurbSurface, WholeSubSurfaceIsAViewWithAliasAndShortIntervalsGiveNone) {
  const RandomSurface random(11, true);
  const KvGeLightNurbSurface s = random.view();
  KvGeLightNurbSurface view, copy, none;
  copy.allocator = &kvgeTheMallocAllocator;
  none.allocator = &kvgeTheMallocAllocator;
  ASSERT_TRUE(s.getSubSurface(0, 3, -1, 1, view, true, 1e-9, 1e-9));
  EXPECT_EQ(view.controlPoints, s.controlPoints);
  EXPECT_EQ(view.allocator, nullptr);
  ASSERT_TRUE(s.getSubSurface(0, 3, -1, 1, copy, false, 1e-9, 1e-9));
  EXPECT_NE(copy.controlPoints, s.controlPoints);
  EXPECT_EQ(copy.allocator, &kvgeTheMallocAllocator);
  for (int i = 0; i < RandomSurface::nu * RandomSurface::nv; ++i) {
    EXPECT_EQ(copy.controlPoints[i], s.controlPoints[i]);
    EXPECT_EQ(copy.weights[i], s.weights[i]);
  }
  EXPECT_FALSE(s.getSubSurface(0, 3, 0.5, 0.5, none, false, 1e-9, 1e-9));
  EXPECT_FALSE(s.getSubSurface(3.5, 4, -1, 1, none, false, 1e-9, 1e-9));
  EXPECT_FALSE(s.getSubSurface(0, std::nan(""), -1, 1, none, false, 1e-9, 1e-9));
  EXPECT_EQ(none.controlPoints, nullptr);
  // Cutting needs an allocator to hold the part.
  KvGeLightNurbSurface orphan;
  try {
    s.getSubSurface(1, 2, -1, 1, orphan, false, 1e-9, 1e-9);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(std::string(KvAnsiString(e.description(), kvCodePageUtf8).c_str()),
              "Allocator must be set for KvGeLightNurbSurface");
  }
}

TEST(KvGeLightNurbSurface, IsoCurvesLieOnTheSurface) {
  for (bool rational : {false, true}) {
    const RandomSurface random(23, rational);
    const KvGeLightNurbSurface s = random.view();
    // The boundary at the start of u over the whole v range: the first row of the net.
    KvGeLightNurbCurve edge;
    edge.allocator = &kvgeTheMallocAllocator;
    ASSERT_TRUE(s.getIsoCurve(0, 0.0, -1, 1, edge, 1e-9, 1e-9));
    ASSERT_EQ(edge.numControlPoints, RandomSurface::nv);
    for (int j = 0; j < RandomSurface::nv; ++j) EXPECT_LE(gap(edge.controlPoints[j].asVector(), random.points[size_t(j)].asVector()), 1e-14);
    for (int k = 0; k < edge.numKnots; ++k) EXPECT_EQ(edge.knots[k], random.kv[k]);
    struct Case {
      int d;
      double t, lo, hi;
    } cases[] = {{0, 1.37, -0.6, 0.9}, {1, -0.2, 0.4, 2.9}, {1, 0.0, 0, 3}, {0, 2.999, -2, 2},
                 // Fixed parameters beyond the range: the end span's polynomial, as evaluate.
                 {0, 3.5, -2, 2}, {1, -1.4, 0.4, 2.9}, {0, -0.6, -0.5, 0.5}};
    for (const Case& c : cases) {
      KvGeLightNurbCurve curve;
      curve.allocator = &kvgeTheMallocAllocator;
      ASSERT_TRUE(s.getIsoCurve(c.d, c.t, c.lo, c.hi, curve, 1e-9, 1e-9));
      const double lo = c.d == 0 ? std::max(c.lo, -1.0) : std::max(c.lo, 0.0);
      const double hi = c.d == 0 ? std::min(c.hi, 1.0) : std::min(c.hi, 3.0);
      EXPECT_EQ(curve.startParam(), lo);
      EXPECT_EQ(curve.endParam(), hi);
      for (int k = 0; k <= 20; ++k) {
        const double x = lo + (hi - lo) * k / 20;
        V on[1];
        ASSERT_TRUE(curve.evaluate(x, 0, on));
        const V expected = c.d == 0 ? pointOf(s, c.t, x) : pointOf(s, x, c.t);
        EXPECT_LE(gap(on[0], expected), 1e-12 * (1 + expected.length())) << c.d << " " << x;
      }
    }
    KvGeLightNurbCurve none;
    none.allocator = &kvgeTheMallocAllocator;
    EXPECT_FALSE(s.getIsoCurve(0, 1.0, 0.2, 0.2, none, 1e-9, 1e-9));
    EXPECT_FALSE(s.getIsoCurve(1, 0.0, 5, 6, none, 1e-9, 1e-9));
    // The curve is made through its own allocator, refused by the curve's message without one.
    for (const double lo : {-1.0, -0.5}) {
      KvGeLightNurbCurve orphan;
      EXPECT_EQ(kvgecurvetest::messageOf([&] { s.getIsoCurve(0, 1.0, lo, 1, orphan, 1e-9, 1e-9); }),
                "Allocator must be set for KvGeLightNurbCurve")
          << lo;
      EXPECT_EQ(orphan.knots, nullptr);
    }
  }
}

// Split across u or v, inside a span, at a simple knot and at a knot already as repeated as the
// degree: each half follows the surface over its part, keeps the whole other-direction knots and
// count, ends in order copies of t, and the two share the net line at t.
TEST(KvGeLightNurbSurface, SplitHalvesFollowTheSurfaceAndShareTheLineAtTheCut) {
  struct Case {
    int32_t d;
    double t;
  } cases[] = {{0, 1.5}, {0, 2.0}, {0, 0.25}, {1, 0.0}, {1, 0.4}, {1, -0.7}};
  for (bool rational : {false, true}) {
    const RandomSurface random(23, rational);
    const KvGeLightNurbSurface s = random.view();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.d == 0 ? "u" : "v") + " at " + std::to_string(c.t) +
                   (rational ? " rational" : ""));
      KvGeLightNurbSurface lower, upper;
      lower.allocator = upper.allocator = &kvgeTheMallocAllocator;
      s.split(c.d, c.t, lower, upper, 1e-9);
      ASSERT_TRUE(lower.isValid());
      ASSERT_TRUE(upper.isValid());
      EXPECT_EQ(lower.isRational(), rational);
      EXPECT_EQ(upper.isRational(), rational);
      const bool inU = c.d == 0;
      const int32_t p = inU ? 3 : 2;
      for (const KvGeLightNurbSurface* half : {&lower, &upper}) {
        EXPECT_EQ(half->degreeU(), 3);
        EXPECT_EQ(half->degreeV(), 2);
        const double* same = inU ? half->vKnots : half->uKnots;
        const int32_t sameCount = inU ? half->numVKnots : half->numUKnots;
        EXPECT_EQ(std::vector<double>(same, same + sameCount),
                  inU ? std::vector<double>(random.kv, random.kv + 8)
                      : std::vector<double>(random.ku, random.ku + 10));
        EXPECT_EQ(inU ? half->numControlPointsV : half->numControlPointsU,
                  inU ? RandomSurface::nv : RandomSurface::nu);
      }
      const double* lowCut = inU ? lower.uKnots : lower.vKnots;
      const double* highCut = inU ? upper.uKnots : upper.vKnots;
      const int32_t lowCount = inU ? lower.numUKnots : lower.numVKnots;
      for (int32_t k = 0; k <= p; ++k) {
        EXPECT_EQ(lowCut[lowCount - 1 - k], c.t);
        EXPECT_EQ(highCut[k], c.t);
      }
      const double start = inU ? 0.0 : -1.0, end = inU ? 3.0 : 1.0;
      for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 6; ++j) {
          const double a = start + (c.t - start) * i / 6, b = c.t + (end - c.t) * i / 6;
          const double other = inU ? -1.0 + 2.0 * j / 6 : 3.0 * j / 6;
          const auto uv = [&](double x) { return inU ? std::pair(x, other) : std::pair(other, x); };
          EXPECT_LE(gap(pointOf(lower, uv(a).first, uv(a).second),
                        pointOf(s, uv(a).first, uv(a).second)), 1e-11) << a;
          EXPECT_LE(gap(pointOf(upper, uv(b).first, uv(b).second),
                        pointOf(s, uv(b).first, uv(b).second)), 1e-11) << b;
        }
      // The last line of the lower net along d is the first of the upper.
      const int32_t lines = inU ? RandomSurface::nv : RandomSurface::nu;
      const int32_t lowN = inU ? lower.numControlPointsU : lower.numControlPointsV;
      for (int32_t b = 0; b < lines; ++b) {
        const size_t lowAt = inU ? size_t(lowN - 1) * lines + b : size_t(b) * lowN + lowN - 1;
        const size_t highAt =
            inU ? size_t(b) : size_t(b) * size_t(upper.numControlPointsV);
        EXPECT_EQ(lower.controlPoints[lowAt], upper.controlPoints[highAt]) << b;
        if (rational) EXPECT_EQ(lower.weights[lowAt], upper.weights[highAt]) << b;
      }
    }
  }
}

// A bicubic 4 x 5 net split in v strictly inside a span: 4 points in u on both sides and the
// whole u knots; the ends of a direction give a copy to one side and nothing to the other; no
// record, nothing.
TEST(KvGeLightNurbSurface, SplitOfABicubicNetAndAtItsEnds) {
  const double ku[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const double kv[9] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  std::vector<P> net;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 5; ++j) net.emplace_back(i, j, std::sin(i + 2.0 * j));
  KvGeLightNurbSurface s;
  s.init(ku, 8, kv, 9, net.data(), 4, 5, nullptr);
  KvGeLightNurbSurface lower, upper;
  lower.allocator = upper.allocator = &kvgeTheMallocAllocator;
  s.split(1, 0.3, lower, upper, 1e-9);
  EXPECT_EQ(lower.numControlPointsU, 4);
  EXPECT_EQ(upper.numControlPointsU, 4);
  EXPECT_EQ(lower.numControlPointsV, 4);
  EXPECT_EQ(upper.numControlPointsV, 5);
  EXPECT_EQ(std::vector<double>(lower.uKnots, lower.uKnots + lower.numUKnots),
            std::vector<double>(ku, ku + 8));
  EXPECT_EQ(std::vector<double>(upper.uKnots, upper.uKnots + upper.numUKnots),
            std::vector<double>(ku, ku + 8));
  EXPECT_EQ(std::vector<double>(lower.vKnots, lower.vKnots + lower.numVKnots),
            (std::vector<double>{0, 0, 0, 0, 0.3, 0.3, 0.3, 0.3}));
  EXPECT_EQ(std::vector<double>(upper.vKnots, upper.vKnots + upper.numVKnots),
            (std::vector<double>{0.3, 0.3, 0.3, 0.3, 0.5, 1, 1, 1, 1}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lower.controlPoints[i * 4 + 3], upper.controlPoints[i * 5]);
  struct End {
    int32_t d;
    double t;
    bool toUpper;
  } ends[] = {{0, 0.0, true}, {0, 1e-10, true}, {1, -5.0, true}, {0, 1.0, false}, {1, 7.0, false}};
  for (const End& e : ends) {
    SCOPED_TRACE(e.t);
    s.split(e.d, e.t, lower, upper, 1e-9);
    const KvGeLightNurbSurface& whole = e.toUpper ? upper : lower;
    const KvGeLightNurbSurface& none = e.toUpper ? lower : upper;
    EXPECT_EQ(none.controlPoints, nullptr);
    ASSERT_EQ(whole.numControlPointsU * whole.numControlPointsV, 20);
    EXPECT_NE(whole.controlPoints, s.controlPoints);
    EXPECT_EQ(std::vector<P>(whole.controlPoints, whole.controlPoints + 20), net);
  }
  const KvGeLightNurbSurface empty;
  empty.split(0, 0.5, lower, upper, 1e-9);
  EXPECT_EQ(lower.controlPoints, nullptr);
  EXPECT_EQ(upper.controlPoints, nullptr);
}

// A knot repeated above the degree where the cut falls, or a parameter that is no number, raises
// the split's message naming the direction; outputs without an allocator raise the allocator's.
TEST(KvGeLightNurbSurface, SplitFailuresNameTheDirection) {
  const double ku[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const double kv[12] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2};
  std::vector<P> net;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j) net.emplace_back(i, j, 0.0);
  KvGeLightNurbSurface s;
  s.init(ku, 8, kv, 12, net.data(), 4, 8, nullptr);
  struct Case {
    int32_t d;
    double t;
    const char* text;
  } cases[] = {
      {1, 1.0,
       "Failed to split NURBS surface by V at internal param: deg=3 #points=8 with param=1 in "
       "[0 2]"},
      {0, std::nan(""),
       "Failed to split NURBS surface by U at internal param: deg=3 #points=4 with param=nan in "
       "[0 1]"},
  };
  for (const Case& c : cases) {
    KvGeLightNurbSurface lower, upper;
    lower.allocator = upper.allocator = &kvgeTheMallocAllocator;
    EXPECT_EQ(kvgecurvetest::codeBehindMessage([&] { s.split(c.d, c.t, lower, upper, 1e-9); }),
              eGeneralModelingFailure);
    EXPECT_EQ(kvgecurvetest::messageOf([&] { s.split(c.d, c.t, lower, upper, 1e-9); }), c.text);
    EXPECT_EQ(lower.controlPoints, nullptr);
    EXPECT_EQ(upper.controlPoints, nullptr);
  }
  KvGeLightNurbSurface lower, upper;
  EXPECT_EQ(kvgecurvetest::messageOf([&] { s.split(1, 0.5, lower, upper, 1e-9); }),
            "Allocator must be set for KvGeLightNurbSurface");
}

TEST(KvGeLightNurbSurface, PublicSurfacesRoundTripThroughARecord) {
  const RandomSurface random(31, true);
  const KvGeLightNurbSurface source = random.view();
  std::unique_ptr<KvGeNurbSurface> made(source.makeNurbSurface());
  ASSERT_TRUE(made);
  EXPECT_EQ(source.controlPoints, random.points.data());
  KvGeLightNurbSurface viewed;
  viewed.setViewOf(*made);
  EXPECT_EQ(viewed.allocator, nullptr);
  ASSERT_EQ(viewed.numUKnots, 10);
  ASSERT_EQ(viewed.numVKnots, 8);
  ASSERT_EQ(viewed.numControlPointsU, RandomSurface::nu);
  ASSERT_EQ(viewed.numControlPointsV, RandomSurface::nv);
  ASSERT_EQ(viewed.numWeightsU, RandomSurface::nu);
  ASSERT_EQ(viewed.numWeightsV, RandomSurface::nv);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(viewed.uKnots[k], random.ku[k]);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(viewed.vKnots[k], random.kv[k]);
  for (int i = 0; i < RandomSurface::nu * RandomSurface::nv; ++i) {
    EXPECT_EQ(viewed.controlPoints[i], random.points[size_t(i)]);
    EXPECT_EQ(viewed.weights[i], random.weights[size_t(i)]);
  }
  // The control net holds the surface.
  const KvGeExtents3d box = source.controlPointsExtents();
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) {
      const KvGePoint3d p = made->evalPoint(KvGePoint2d(0.3 * i, -1 + 0.2 * j));
      EXPECT_TRUE(box.containsWithin(KvGeExtents3d(p, p)));
    }
  // Array-buffer blocks become the surface's arrays without a copy; the record ends empty.
  KvGeLightNurbSurface owned;
  owned.allocator = &kvgeTheArrayBufferAllocator;
  owned.copyFrom(viewed);
  const KvGePoint3d* block = owned.controlPoints;
  std::unique_ptr<KvGeNurbSurface> released(owned.releaseToNurbSurface());
  EXPECT_EQ(owned.controlPoints, nullptr);
  EXPECT_EQ(owned.numUKnots, 0);
  EXPECT_EQ(owned.allocator, &kvgeTheArrayBufferAllocator);
  KvArray<KvGePoint3d> net;
  ASSERT_TRUE(released->getControlPointArray(net));
  EXPECT_EQ(net.data(), block);
  EXPECT_TRUE(released->isEqualTo(*made));
  // A record of another allocator is copied and cleared.
  KvGeLightNurbSurface heap;
  heap.allocator = &kvgeTheMallocAllocator;
  heap.copyFrom(viewed);
  std::unique_ptr<KvGeNurbSurface> copied(heap.releaseToNurbSurface());
  EXPECT_EQ(heap.controlPoints, nullptr);
  EXPECT_TRUE(copied->isEqualTo(*made));
  // Every form's knots carry 1e-9.
  for (const KvGeNurbSurface* surface : {made.get(), released.get(), copied.get()}) {
    int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
    KvArray<KvGePoint3d> net;
    KvArray<double> w;
    KvGeKnotSequence ku, kv;
    surface->getDefinition(du, dv, pu, pv, nu, nv, net, w, ku, kv);
    EXPECT_EQ(ku.tolerance(), 1e-9);
    EXPECT_EQ(kv.tolerance(), 1e-9);
  }
  // An empty record is refused with an error and stays empty.
  KvGeLightNurbSurface empty;
  empty.allocator = &kvgeTheArrayBufferAllocator;
  EXPECT_THROW(delete empty.releaseToNurbSurface(), KvError);
  KvGeLightNurbSurface noAllocator;
  EXPECT_THROW(noAllocator.copyFrom(viewed), KvError);
  EXPECT_EQ(noAllocator.controlPoints, nullptr);
}

TEST(KvGeLightNurbSurface, PublicSurfacesAndViewsOfThemHoldWeightsOnlyWhenRational) {
  for (bool rational : {false, true}) {
    SCOPED_TRACE(rational ? "rational" : "polynomial");
    const RandomSurface random(47, rational);
    const KvGeLightNurbSurface source = random.view();
    KvGeLightNurbSurface owned;
    owned.allocator = &kvgeTheArrayBufferAllocator;
    owned.copyFrom(source);
    std::unique_ptr<KvGeNurbSurface> made(source.makeNurbSurface());
    std::unique_ptr<KvGeNurbSurface> released(owned.releaseToNurbSurface());
    for (const KvGeNurbSurface* surface : {made.get(), released.get()}) {
      int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
      KvArray<KvGePoint3d> net;
      KvArray<double> w;
      KvGeKnotSequence ku, kv;
      surface->getDefinition(du, dv, pu, pv, nu, nv, net, w, ku, kv);
      EXPECT_EQ(w.length(), rational ? RandomSurface::nu * RandomSurface::nv : 0);
      KvGeLightNurbSurface viewed;
      viewed.setViewOf(*surface);
      EXPECT_EQ(viewed.numWeightsU, rational ? RandomSurface::nu : 0);
      EXPECT_EQ(viewed.numWeightsV, rational ? RandomSurface::nv : 0);
      EXPECT_EQ(viewed.weights == nullptr, !rational);
      EXPECT_EQ(viewed.isRational(), rational);
    }
  }
}

TEST(KvGeLightNurbSurface, ReleaseLeavesTheRecordEmptyWhenTheSurfaceRefusesItsData) {
  RandomSurface random(53, true);
  random.ku[4] = std::nan("");
  const KvGeLightNurbSurface source = random.view();
  KvGeLightNurbSurface owned;
  owned.allocator = &kvgeTheArrayBufferAllocator;
  owned.copyFrom(source);
  EXPECT_THROW(delete owned.releaseToNurbSurface(), KvError);
  EXPECT_EQ(owned.uKnots, nullptr);
  EXPECT_EQ(owned.vKnots, nullptr);
  EXPECT_EQ(owned.controlPoints, nullptr);
  EXPECT_EQ(owned.weights, nullptr);
  EXPECT_EQ(owned.numUKnots + owned.numVKnots + owned.numControlPointsU + owned.numControlPointsV +
                owned.numWeightsU + owned.numWeightsV,
            0);
  EXPECT_EQ(owned.allocator, &kvgeTheArrayBufferAllocator);
}

TEST(KvGeLightNurbSurface, AllocatedArraysAreTheRecordsOwnToFillInPlace) {
  KvGeLightNurbSurface surface;
  surface.allocator = &kvgeTheArrayBufferAllocator;
  const KvGeLightNurbSurface::Arrays arrays = surface.allocateArrays(4, 6, 2, 3, 2, 3);
  EXPECT_EQ(arrays.uKnots, surface.uKnots);
  EXPECT_EQ(arrays.vKnots, surface.vKnots);
  EXPECT_EQ(arrays.controlPoints, surface.controlPoints);
  EXPECT_EQ(arrays.weights, surface.weights);
  EXPECT_EQ(surface.numUKnots + surface.numVKnots, 10);
  EXPECT_EQ(surface.numControlPointsU * surface.numControlPointsV, 6);
  EXPECT_EQ(surface.numWeightsU * surface.numWeightsV, 6);
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(arrays.controlPoints[k], KvGePoint3d(0, 0, 0));
  // A non-rational net gets no weight block.
  EXPECT_EQ(surface.allocateArrays(4, 4, 2, 2, 0, 0).weights, nullptr);
  EXPECT_EQ(kvgecurvetest::codeBehindMessage([&] { surface.allocateArrays(-1, 4, 2, 2, 0, 0); }),
            eInvalidInput);
  EXPECT_EQ(surface.controlPoints, nullptr);
  KvGeLightNurbSurface bare;
  EXPECT_EQ(kvgecurvetest::messageOf([&] { bare.allocateArrays(4, 4, 2, 2, 0, 0); }),
            "Allocator must be set for KvGeLightNurbSurface");
  EXPECT_EQ(bare.uKnots, nullptr);
}

}  // namespace

}  // namespace kvgelightnurbsurfacetest

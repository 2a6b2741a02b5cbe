#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvGeLightNurbSurface.h"

namespace kvgelightnurbsurfacetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

double gap(const V& a, const V& b) { return (a - b).length(); }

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
    s.evaluateDerivatives(KvGePoint2d(c.u, c.v), m, 3, 3);
    EXPECT_LE(gap(m[0], V(c.u, c.v, c.u * c.v)), 1e-15);
    EXPECT_LE(gap(m[3], V(1, 0, c.v)), 1e-15);  // Su
    EXPECT_LE(gap(m[1], V(0, 1, c.u)), 1e-15);  // Sv
    EXPECT_LE(gap(m[4], V(0, 0, 1)), 1e-15);    // Suv
    EXPECT_LE(m[6].length(), 1e-15);            // Suu
    EXPECT_LE(m[2].length(), 1e-15);            // Svv
    // Orders above 2 are not written.
    for (int i : {5, 7, 8}) EXPECT_EQ(gap(m[i], untouched), 0.0) << i;
  }
  // Parameters outside the natural range are clamped to it.
  V outside[1], edge[1];
  s.evaluateDerivatives(KvGePoint2d(1.5, -2), outside, 1, 1);
  s.evaluateDerivatives(KvGePoint2d(1, 0), edge, 1, 1);
  EXPECT_LE(gap(outside[0], edge[0]), 1e-15);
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
      s.evaluateDerivatives(KvGePoint2d(u, v), m, 2, 2);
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
    c.view.evaluateDerivatives(KvGePoint2d(0.5, 0.5), m, 2, 2);
    for (int i : {0, 1, 2}) EXPECT_EQ(m[i].length(), 0.0) << c.name;
  }
}

}  // namespace

}  // namespace kvgelightnurbsurfacetest

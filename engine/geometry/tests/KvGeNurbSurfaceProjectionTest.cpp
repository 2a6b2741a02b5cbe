#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "KvError.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbTestSupport.h"
#include "KvGePlane.h"
#include "KvGeUvBox.h"

namespace kvgenurbsurfaceprojectiontest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using UV = KvGePoint2d;

using kvgenurbtest::knots;

// Cubic in u with an inner knot at 0.5, quadratic in v with one at 0.4; heights vary over the
// 5 x 4 grid so every second derivative is alive. With weights it is rational in both ways.
KvGeNurbSurface wavy(bool rational) {
  KvArray<P> points;
  KvArray<double> weights;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) {
      points.append(P(i, j, std::sin(i * 1.3 + j * 0.7) + 0.2 * i * j));
      weights.append(1.0 + 0.3 * ((i + 2 * j) % 3));
    }
  return KvGeNurbSurface(3, 2, KvGe::kOpen, KvGe::kOpen, 5, 4, points,
                         rational ? weights : KvArray<double>(),
                         knots({0, 0, 0, 0, 0.5, 1, 1, 1, 1}), knots({0, 0, 0, 0.4, 1, 1, 1}));
}

// A quarter of the unit cylinder about z, z from 0 to 2.
KvGeNurbSurface quarterCylinder() {
  const double w = std::sqrt(0.5);
  KvArray<P> points;
  for (const P& p : {P(1, 0, 0), P(1, 0, 2), P(1, 1, 0), P(1, 1, 2), P(0, 1, 0), P(0, 1, 2)})
    points.append(p);
  KvArray<double> weights;
  for (double x : {1.0, 1.0, w, w, 1.0, 1.0})
    weights.append(x);
  return KvGeNurbSurface(2, 1, KvGe::kOpen | KvGe::kRational, KvGe::kOpen, 3, 2, points, weights,
                         knots({0, 0, 0, 1, 1, 1}), knots({0, 0, 1, 1}));
}

// Derivatives up to the order, the point first (as the implementation orders them).
// The point and the derivatives by increasing order: P, Su, Sv (order 1), then Suu, Suv, Svv.
std::vector<V> derivatives(const KvGeSurface& s, const UV& uv, int32_t order) {
  KvArray<V> d;
  V normal;
  const P p = s.evalPoint(uv, order, d, normal);
  if (order == 1) return {p.asVector(), d[0], d[1]};
  // evalPoint's order 2 is [Su, Suu, Sv, Svv, Suv].
  return {p.asVector(), d[0], d[2], d[1], d[4], d[3]};
}

TEST(KvGeNurbSurfaceProjection, HigherDerivativesMatchFiniteDifferences) {
  const KvGeNurbSurface surfaces[] = {wavy(false), wavy(true), quarterCylinder()};
  const double h = 1e-5;
  for (const KvGeNurbSurface& s : surfaces) {
    for (const UV& uv : {UV(0.2, 0.3), UV(0.6, 0.7), UV(0.45, 0.2), UV(0.8, 0.9)}) {
      SCOPED_TRACE(std::to_string(uv.x) + " " + std::to_string(uv.y));
      // Entries of order k + 1 are differences of those of order k.
      const std::vector<V> d = derivatives(s, uv, 2);
      const std::vector<V> uPlus = derivatives(s, UV(uv.x + h, uv.y), 1);
      const std::vector<V> uMinus = derivatives(s, UV(uv.x - h, uv.y), 1);
      const std::vector<V> vPlus = derivatives(s, UV(uv.x, uv.y + h), 1);
      const std::vector<V> vMinus = derivatives(s, UV(uv.x, uv.y - h), 1);
      auto du = [&](size_t i) { return (uPlus[i] - uMinus[i]) * (1.0 / (2 * h)); };
      auto dv = [&](size_t i) { return (vPlus[i] - vMinus[i]) * (1.0 / (2 * h)); };
      const struct {
        size_t entry;
        V expected;
      } checks[] = {
          {1, du(0)}, {2, dv(0)},                          // d/du, d/dv
          {3, du(1)}, {4, dv(1)}, {4, du(2)}, {5, dv(2)},  // uu, uv (both ways), vv
      };
      for (const auto& c : checks)
        EXPECT_LT((d[c.entry] - c.expected).length(), 1e-5 * (1.0 + d[c.entry].length()))
            << c.entry;
    }
  }
}

TEST(KvGeNurbSurfaceProjection, ParamOfFindsTheParametersOfEvaluatedPoints) {
  const KvGeNurbSurface surfaces[] = {wavy(false), wavy(true), quarterCylinder()};
  for (const KvGeNurbSurface& s : surfaces) {
    for (const UV& uv : {UV(0, 0), UV(1, 1), UV(0.5, 0.4), UV(0.13, 0.77), UV(0.9, 0.05)}) {
      SCOPED_TRACE(std::to_string(uv.x) + " " + std::to_string(uv.y));
      const UV found = s.paramOf(s.evalPoint(uv));
      EXPECT_LT(std::hypot(found.x - uv.x, found.y - uv.y), 1e-7);
    }
  }
  // Off the convex cylinder along its normal the nearest point stays where it was.
  const KvGeNurbSurface cylinder = quarterCylinder();
  const P onSurface = cylinder.evalPoint(UV(0.3, 0.6));
  const P outside(onSurface.x * 1.5, onSurface.y * 1.5, onSurface.z);
  const UV found = cylinder.paramOf(outside);
  EXPECT_LT(cylinder.evalPoint(found).distanceTo(onSurface), 1e-9);
  // Without a definition there is nothing to search: the neutral parameters.
  UV none(7, 7);
  EXPECT_NO_THROW(none = KvGeNurbSurface().paramOf(P(1, 2, 3)));
  EXPECT_EQ(none.x, 0.0);
  EXPECT_EQ(none.y, 0.0);
}

TEST(KvGeNurbSurfaceProjection, SurfacesConvertWithinTheTolerance) {
  // A plane is unbounded: over its envelope it is interpolated over [-1e10, 1e10] in each
  // direction; over a box it takes its exact bilinear form.
  const KvGePlane plane(P(1, 2, 3), V(1, 0, 0), V(0, 1, 1));
  KvGeUvBox planeBox;
  planeBox.u = KvGeParamInterval(-1.0, 2.0);
  planeBox.v = KvGeParamInterval(0.0, 4.0);
  const KvGeNurbSurface bicubic = wavy(false);
  KvGeUvBox inner;
  inner.u = KvGeParamInterval(0.25, 0.75);
  inner.v = KvGeParamInterval(0.1, 0.9);
  const KvGeTolerance tol{1e-9, 1e-9};
  struct Case {
    const char* name;
    const KvGeSurface* surface;
    const KvGeUvBox* box;  // null: the envelope
    int32_t degree;        // -1: interpolated over [-1e10, 1e10] x [-1e10, 1e10]
  } cases[] = {
      {"plane over a box", &plane, &planeBox, 1},
      {"plane over its envelope", &plane, nullptr, -1},
      {"nurbs over its envelope", &bicubic, nullptr, 3},
      {"nurbs over an inner box", &bicubic, &inner, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KvGeNurbSurface> nurbs(
        c.box ? kvgeConvertSurfaceBoxToNurbs(*c.surface, *c.box, tol, true)
              : kvgeConvertSurfaceToNurbs(*c.surface, tol, true));
    if (c.degree < 0) {
      ASSERT_TRUE(nurbs);
      KvGeUvBox envelope;
      nurbs->getEnvelope(envelope);
      EXPECT_EQ(envelope.u.lowerBound, -1e10);
      EXPECT_EQ(envelope.u.upperBound, 1e10);
      EXPECT_EQ(envelope.v.lowerBound, -1e10);
      EXPECT_EQ(envelope.v.upperBound, 1e10);
      const UV uv(3e9, -2e9);
      EXPECT_LT(nurbs->evalPoint(uv).distanceTo(plane.evalPoint(uv)), 1e-9 * 1e10);
      continue;
    }
    ASSERT_TRUE(nurbs);
    EXPECT_EQ(nurbs->degreeInU(), c.degree);
    KvGeUvBox box;
    c.surface->getEnvelope(box);
    if (c.box) box = *c.box;
    for (double s : {0.0, 0.31, 0.5, 0.87, 1.0})
      for (double t : {0.0, 0.42, 1.0}) {
        const UV uv(box.u.lowerBound + (box.u.upperBound - box.u.lowerBound) * s,
                    box.v.lowerBound + (box.v.upperBound - box.v.lowerBound) * t);
        EXPECT_LT(nurbs->evalPoint(uv).distanceTo(c.surface->evalPoint(uv)), 1e-9);
      }
  }
  std::unique_ptr<KvGeNurbSurface> copy(kvgeConvertSurfaceToNurbs(bicubic, tol, false));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isEqualTo(bicubic));
}

}  // namespace

}  // namespace kvgenurbsurfaceprojectiontest

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvArray.h"
#include "KvGeAllocator.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePieceControlPoints.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"

namespace kvgepiececontrolpointstest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

// The rational quadratic Bezier segments of a polygon with weights 1, cos(s / 2), 1: the arc's
// points, from the control points alone.
P quadraticArcPoint(const P* q, double sweep, double t) {
  const double w = std::cos(0.5 * sweep);
  const double b0 = (1 - t) * (1 - t), b1 = 2 * t * (1 - t) * w, b2 = t * t;
  const double sum = b0 + b1 + b2;
  return P((b0 * q[0].x + b1 * q[1].x + b2 * q[2].x) / sum,
           (b0 * q[0].y + b1 * q[1].y + b2 * q[2].y) / sum,
           (b0 * q[0].z + b1 * q[1].z + b2 * q[2].z) / sum);
}

TEST(KvGePieceControlPoints, QuarterCircleGivesTheEndsAndTheSquareCorner) {
  P out[3];
  ASSERT_TRUE(kvgeArcControlPoints(0.0, kPi / 2, P(1, 1, 0), V(2, 0, 0), V(0, 2, 0), out, 3));
  EXPECT_LT(out[0].distanceTo(P(3, 1, 0)), 1e-15);
  EXPECT_LT(out[1].distanceTo(P(3, 3, 0)), 1e-15);
  EXPECT_LT(out[2].distanceTo(P(1, 3, 0)), 1e-15);
  EXPECT_FALSE(kvgeArcControlPoints(0.0, kPi / 2, P(), V(1, 0, 0), V(0, 1, 0), out, 2));
  // 99 degrees is the widest segment.
  EXPECT_TRUE(kvgeArcControlPoints(0.0, 1.7278759594743864, P(), V(1, 0, 0), V(0, 1, 0), out, 3));
  EXPECT_FALSE(kvgeArcControlPoints(0.0, 1.73, P(), V(1, 0, 0), V(0, 1, 0), out, 3));
}

TEST(KvGePieceControlPoints, ArcPolygonSegmentCountFollowsTheSweep) {
  struct Case {
    double sweep;
    int32_t count;
  };
  const Case cases[] = {{kPi / 2, 3}, {kPi / 2 + 0.01, 5}, {kPi, 5},
                        {1.2 * kPi, 7}, {1.5 * kPi, 7}, {2 * kPi, 9},
                        // Beyond a turn: four segments as long as each stays within 99 degrees.
                        {2 * kPi + 0.3, 9}, {6.91, 9}};
  KvGeMallocAllocator allocator;
  for (const Case& c : cases) {
    KvGeControlPoints out;
    const double a0 = 0.3;
    ASSERT_TRUE(kvgeArcControlPolygon(a0, a0 + c.sweep, P(0, 0, 1), V(3, 0, 0), V(0, 1, 0), out,
                                      allocator));
    EXPECT_EQ(out.count, c.count) << c.sweep;
    // Every segment's rational form lies on the ellipse x^2 / 9 + y^2 = 1.
    const int32_t segments = (out.count - 1) / 2;
    for (int32_t k = 0; k < segments; ++k)
      for (double t = 0; t <= 1.0; t += 0.125) {
        const P p = quadraticArcPoint(out.points + 2 * k, c.sweep / segments, t);
        EXPECT_NEAR(p.x * p.x / 9 + p.y * p.y, 1.0, 1e-12);
      }
    allocator.release(out.points);
  }
  // A quarter of the sweep wider than the widest segment has no control points.
  KvGeControlPoints none;
  EXPECT_FALSE(kvgeArcControlPolygon(0.0, 6.92, P(), V(1, 0, 0), V(0, 1, 0), none, allocator));
}

TEST(KvGePieceControlPoints, CurvesGiveEnclosingPointsByKind) {
  KvGeMallocAllocator allocator;
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0);
  KvGeControlPoints full;
  ASSERT_TRUE(kvgeCurvePieceControlPoints(circle, KvGeParamInterval(0.0, 2 * kPi), full, allocator));
  EXPECT_EQ(full.count, 9);
  EXPECT_LT(full.points[0].distanceTo(P(2, 0, 0)), 1e-12);
  EXPECT_LT(full.points[1].distanceTo(P(2, 2, 0)), 1e-12);
  allocator.release(full.points);

  // An arc whose parameters are relative to an angle offset: the points are the arc's own.
  const KvGeEllipArc3d ellipse(P(1, 0, 0), V(0, 1, 0), V(-1, 0, 0), 3.0, 1.0, 0.5, 2.0);
  KvGeParamInterval range;
  ellipse.getInterval(range);
  KvGeControlPoints arc;
  ASSERT_TRUE(kvgeCurvePieceControlPoints(ellipse, range, arc, allocator));
  EXPECT_EQ(arc.count, 3);
  EXPECT_LT(arc.points[0].distanceTo(ellipse.evalPoint(range.lowerBound)), 1e-12);
  EXPECT_LT(arc.points[2].distanceTo(ellipse.evalPoint(range.upperBound)), 1e-12);
  allocator.release(arc.points);

  const KvGeLine3d line(P(0, 0, 0), V(1, 1, 0));
  KvGeControlPoints two;
  ASSERT_TRUE(kvgeCurvePieceControlPoints(line, KvGeParamInterval(-1.0, 2.0), two, allocator));
  ASSERT_EQ(two.count, 2);
  EXPECT_LT(two.points[0].distanceTo(P(-1, -1, 0)), 1e-12);
  EXPECT_LT(two.points[1].distanceTo(P(2, 2, 0)), 1e-12);
  allocator.release(two.points);
  KvGeControlPoints none;
  EXPECT_FALSE(kvgeCurvePieceControlPoints(line, KvGeParamInterval(), none, allocator));
  // Segments and rays give their two interval ends as well; a kind without an exact low-degree
  // form gives nothing.
  const KvGeLineSeg3d segment(P(1, 0, 0), P(1, 4, 0));
  const KvGeRay3d ray(P(0, 0, 2), V(0, 0, 1));
  for (const KvGeLinearEnt3d* straight : {static_cast<const KvGeLinearEnt3d*>(&segment),
                                          static_cast<const KvGeLinearEnt3d*>(&ray)}) {
    KvGeControlPoints ends;
    ASSERT_TRUE(kvgeCurvePieceControlPoints(*straight, KvGeParamInterval(0.25, 0.75), ends,
                                            allocator));
    ASSERT_EQ(ends.count, 2);
    EXPECT_LT(ends.points[0].distanceTo(straight->evalPoint(0.25)), 1e-12);
    EXPECT_LT(ends.points[1].distanceTo(straight->evalPoint(0.75)), 1e-12);
    allocator.release(ends.points);
  }
  KvGeCurve3dList pieces;
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)));
  const KvGeCompositeCurve3d composite(pieces);
  EXPECT_FALSE(kvgeCurvePieceControlPoints(composite, KvGeParamInterval(0.0, 0.5), none, allocator));

  // Polyline by chord length: vertices at 0, 1, 2, 3; [0.5, 2] keeps vertex 1 only (2 is the end).
  const P vertices[] = {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(2, 1, 0)};
  const KvGePolyline3d polyline(4, vertices);
  KvGeControlPoints poly;
  ASSERT_TRUE(kvgeCurvePieceControlPoints(polyline, KvGeParamInterval(0.5, 2.0), poly, allocator));
  ASSERT_EQ(poly.count, 3);
  EXPECT_LT(poly.points[0].distanceTo(P(0.5, 0, 0)), 1e-12);
  EXPECT_LT(poly.points[1].distanceTo(P(1, 0, 0)), 1e-12);
  EXPECT_LT(poly.points[2].distanceTo(P(1, 1, 0)), 1e-12);
  allocator.release(poly.points);
  // A vertex within the knot tolerance of an interval end is that end, not an inner vertex.
  for (const KvGeParamInterval& range :
       {KvGeParamInterval(0.5, 2.0 + 5e-10), KvGeParamInterval(1.0 - 5e-10, 2.5)}) {
    KvGeControlPoints near;
    ASSERT_TRUE(kvgeCurvePieceControlPoints(polyline, range, near, allocator));
    EXPECT_EQ(near.count, 3) << range.lowerBound << " " << range.upperBound;
    allocator.release(near.points);
  }
}

TEST(KvGePieceControlPoints, NurbsSubCurvePointsEncloseThePiece) {
  const double knots[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
  const P points[] = {P(0, 0, 0), P(1, 2, 0), P(2, -1, 1), P(3, 3, 0), P(4, 0, 2), P(5, 1, 0)};
  const KvGeNurbCurve3d curve(3, 10, knots, 6, points, nullptr);
  KvGeMallocAllocator allocator;
  KvGeControlPoints out;
  ASSERT_TRUE(kvgeCurvePieceControlPoints(curve, KvGeParamInterval(0.5, 2.5), out, allocator));
  // Three spans of a cubic clamped at both ends: 6 control points, ending on the curve.
  ASSERT_EQ(out.count, 6);
  EXPECT_LT(out.points[0].distanceTo(curve.evalPoint(0.5)), 1e-12);
  EXPECT_LT(out.points[5].distanceTo(curve.evalPoint(2.5)), 1e-12);
  KvGeExtents3d box;
  for (int32_t i = 0; i < out.count; ++i) box.include(out.points[i]);
  for (double t = 0.5; t <= 2.5; t += 0.01) EXPECT_EQ(box.distanceToPoint(curve.evalPoint(t)), 0.0);
  allocator.release(out.points);
}

// Every surface point of the patch lies in the box of the net.
void expectNetEncloses(const KvGeSurface& surface, const KvGeParamInterval& u,
                       const KvGeParamInterval& v, const KvGeControlNet& net) {
  KvGeExtents3d box;
  for (int32_t i = 0; i < net.rows * net.columns; ++i) box.include(net.points[i]);
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) {
      const KvGePoint2d uv(u.lowerBound + i * 0.1 * (u.upperBound - u.lowerBound),
                           v.lowerBound + j * 0.1 * (v.upperBound - v.lowerBound));
      EXPECT_LT(box.distanceToPoint(surface.evalPoint(uv)), 1e-12)
          << uv.x << " " << uv.y;
    }
}

TEST(KvGePieceControlPoints, SurfacePatchNetsByKind) {
  struct Case {
    const KvGeSurface* surface;
    KvGeParamInterval u, v;
    bool built;
    int32_t rows, columns;
  };
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 1));
  const KvGeSphere sphere(2.0, P(1, 1, 1), V(0, 0, 1), V(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
  const KvGeTorus torus(3.0, 1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kPi, kPi, -kPi, kPi);
  const KvGeCylinder cylinder(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 4.0),
                              -kPi, kPi);
  const KvGeCone cone(std::cos(0.4), std::sin(0.4), P(0, 0, 0), 1.0, V(0, 0, 1), V(1, 0, 0),
                      KvGeParamInterval(0.0, 2.0), -kPi, kPi);
  const KvGeEllipCylinder ellipCylinder(1.0, 2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                                        KvGeParamInterval(0.0, 5.0), -kPi, kPi);
  const KvGeEllipCone ellipCone(std::cos(0.4), std::sin(0.4), P(0, 1, 0), 1.0, 2.5, V(0, 0, 1),
                                V(1, 0, 0), KvGeParamInterval(0.0, 1.5), -kPi, kPi);
  const double knots[] = {0, 0, 1, 1};
  KvArray<P> corners;
  for (const P& corner : {P(0, 0, 0), P(0, 1, 0), P(1, 0, 0), P(1, 1, 1)}) corners.append(corner);
  const KvGeNurbSurface bilinear(1, 1, 0, 0, 2, 2, corners, KvArray<double>(),
                                 KvGeKnotSequence(knots, 4, 1e-9), KvGeKnotSequence(knots, 4, 1e-9));
  const Case cases[] = {
      {&torus, KvGeParamInterval(0.0, 1.7), KvGeParamInterval(0.0, 1.0), false, 0, 0},
      {&torus, KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.6), false, 0, 0},
      {&ellipCylinder, KvGeParamInterval(1.0, 3.0), KvGeParamInterval(-1.0, 0.6), true, 2, 3},
      {&ellipCylinder, KvGeParamInterval(1.0, 3.0), KvGeParamInterval(0.0, 1.75), false, 0, 0},
      {&ellipCone, KvGeParamInterval(0.2, 1.2), KvGeParamInterval(1.0, 2.5), true, 2, 3},
      {&ellipCone, KvGeParamInterval(0.2, 1.2), KvGeParamInterval(1.0, 2.75), false, 0, 0},
      {&cone, KvGeParamInterval(0.5, 1.5), KvGeParamInterval(-0.7, 1.1), false, 0, 0},
      {&bilinear, KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0), false, 0, 0},
      {&plane, KvGeParamInterval(0.0, 2.0), KvGeParamInterval(1.0, 3.0), true, 2, 2},
      {&sphere, KvGeParamInterval(0.1, 1.2), KvGeParamInterval(-0.5, 1.0), true, 3, 3},
      {&sphere, KvGeParamInterval(0.0, 1.7), KvGeParamInterval(0.0, 1.0), false, 0, 0},
      {&sphere, KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.6), false, 0, 0},
      {&torus, KvGeParamInterval(-1.5, 0.0), KvGeParamInterval(2.0, 3.5), true, 3, 3},
      {&cylinder, KvGeParamInterval(1.0, 3.0), KvGeParamInterval(0.2, 1.9), true, 2, 3},
      {&cylinder, KvGeParamInterval(1.0, 3.0), KvGeParamInterval(0.0, 1.75), false, 0, 0},
      {&cone, KvGeParamInterval(0.5, 1.5), KvGeParamInterval(-0.7, 0.8), true, 2, 3},
      {&plane, KvGeParamInterval(true, 0.0), KvGeParamInterval(1.0, 3.0), false, 0, 0},
  };
  for (const Case& c : cases) {
    P storage[9];
    KvGeControlNet net{storage, 9};
    ASSERT_EQ(kvgeSurfacePatchControlNet(*c.surface, c.u, c.v, net), c.built);
    if (!c.built) continue;
    EXPECT_EQ(net.rows, c.rows);
    EXPECT_EQ(net.columns, c.columns);
    expectNetEncloses(*c.surface, c.u, c.v, net);
    // The corners are the patch's corners.
    EXPECT_LT(storage[0].distanceTo(c.surface->evalPoint(KvGePoint2d(c.u.lowerBound,
                                                                      c.v.lowerBound))),
              1e-12);
  }
  P small[8];
  KvGeControlNet tooSmall{small, 8};
  EXPECT_FALSE(kvgeSurfacePatchControlNet(plane, KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0),
                                          tooSmall));
}

}  // namespace

}  // namespace kvgepiececontrolpointstest

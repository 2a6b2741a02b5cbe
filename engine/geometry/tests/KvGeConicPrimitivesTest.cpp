#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "KvGeConicPrimitives.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"

namespace kvgeconicprimitivestest {

namespace {

const KvGeTolerance kTol{1e-10, 1e-8};

KvGeVector3d unit(KvGeVector3d v) {
  v.normalizeGetLength(1e-300);
  return v;
}

// Distance of a point from the torus (centre origin, axis z), from its own equation.
double torusResidual(const KvGePoint3d& p, double major, double minor) {
  const double ring = std::hypot(p.x, p.y) - major;
  return std::fabs(std::hypot(ring, p.z) - minor);
}

}  // namespace

TEST(KvGeConicPrimitives, LineTangentToCircleSetsTheFlagAndGivesEqualRoots) {
  bool tangent = false;
  KvGePoint2d touch, points[2];
  int32_t count = -1;
  ASSERT_TRUE(kvgeIntersectLineEllipse2d({-5, 2}, {1, 0}, 2.0, 1.0, kTol, &touch, tangent,
                                         points, count));
  EXPECT_TRUE(tangent);
  EXPECT_TRUE(touch.isEqualTo({0, 2}, {1e-12, 1e-12}));
  ASSERT_EQ(count, 2);
  EXPECT_TRUE(points[0].isEqualTo(points[1], {1e-12, 1e-12}));
  EXPECT_TRUE(points[0].isEqualTo({0, 2}, {1e-12, 1e-12}));
  // A line that misses: no points, and no tangent either.
  EXPECT_FALSE(kvgeIntersectLineEllipse2d({-5, 3}, {1, 0}, 2.0, 1.0, kTol, &touch, tangent,
                                          points, count));
  EXPECT_EQ(count, 0);
}

TEST(KvGeConicPrimitives, RandomLinesAgainstAnEllipseMatchItsEquation) {
  std::mt19937 random(441461);
  std::uniform_real_distribution<double> coordinate(-4.0, 4.0), angle(0.0, 6.283185307179586);
  for (int i = 0; i < 1000; ++i) {
    const double a = 1.0 + std::fabs(coordinate(random)), k = 0.3 + std::fabs(coordinate(random));
    const KvGePoint2d p(coordinate(random), coordinate(random));
    const double theta = angle(random);
    const KvGeVector2d d(std::cos(theta), std::sin(theta));
    bool tangent = false;
    KvGePoint2d points[2];
    int32_t count = 0;
    kvgeIntersectLineEllipse2d(p, d, a, k, kTol, nullptr, tangent, points, count);
    // Independent oracle: the line's distance from the centre in the scaled plane where the
    // ellipse is the circle of radius a.
    const double sx = p.x, sy = k * p.y, ex = d.x, ey = k * d.y;
    const double across = std::fabs(sx * ey - sy * ex) / std::hypot(ex, ey);
    if (across < a - 1e-9) ASSERT_EQ(count, 2);
    if (across > a + 1e-9) ASSERT_EQ(count, 0);
    for (int32_t j = 0; j < count; ++j) {
      EXPECT_NEAR(points[j].x * points[j].x + k * k * points[j].y * points[j].y, a * a, 1e-8);
      const KvGeVector2d w = points[j] - p;
      EXPECT_NEAR(w.x * d.y - w.y * d.x, 0.0, 1e-9);
    }
    if (count == 2) EXPECT_LE((points[0] - p).x * d.x + (points[0] - p).y * d.y,
                              (points[1] - p).x * d.x + (points[1] - p).y * d.y);
  }
}

TEST(KvGeConicPrimitives, EllipseInSpaceMapsBackToItsPlane) {
  const KvGePoint3d center(1, 2, 3);
  const KvGeVector3d x = unit({1, 1, 0}), y = unit({-1, 1, 0});
  bool tangent = false;
  KvGePoint3d points[2];
  int32_t count = 0;
  ASSERT_TRUE(kvgeIntersectLineEllipse(center, x, center, x, y, 2.0, 2.0, kTol, nullptr, tangent,
                                       points, count));
  ASSERT_EQ(count, 2);
  EXPECT_TRUE(points[0].isEqualTo(center - x * 2.0));
  EXPECT_TRUE(points[1].isEqualTo(center + x * 2.0));
  ASSERT_TRUE(kvgeIntersectLineEllipse(center, y, center, x, y, 2.0, 2.0, kTol, nullptr, tangent,
                                       points, count));
  EXPECT_TRUE(points[1].isEqualTo(center + y * 1.0));
}

TEST(KvGeConicPrimitives, PlaneAgainstCircle) {
  bool inPlane = false;
  KvGePoint3d points[2];
  int32_t count = 0;
  ASSERT_TRUE(kvgeIntersectPlaneCircle({0, 0, 5}, {0, 0, 1}, {3, 3, 5}, {0, 0, -2}, 1.0, kTol,
                                       inPlane, points, count));
  EXPECT_TRUE(inPlane);
  EXPECT_EQ(count, 0);
  // A vertical circle of radius 2 whose centre lies 1 above the plane z = 0.
  ASSERT_TRUE(kvgeIntersectPlaneCircle({0, 0, 0}, {0, 0, 1}, {4, 0, 1}, {0, 1, 0}, 2.0, kTol,
                                       inPlane, points, count));
  EXPECT_FALSE(inPlane);
  ASSERT_EQ(count, 2);
  const double half = std::sqrt(3.0);
  EXPECT_NEAR(std::min(points[0].x, points[1].x), 4 - half, 1e-12);
  EXPECT_NEAR(std::max(points[0].x, points[1].x), 4 + half, 1e-12);
  EXPECT_NEAR(points[0].x + points[1].x, 8.0, 1e-12);
  EXPECT_NEAR(points[0].z, 0.0, 1e-12);
  ASSERT_TRUE(kvgeIntersectPlaneCircle({0, 0, 0}, {0, 0, 1}, {4, 0, 2}, {0, 1, 0}, 2.0, kTol,
                                       inPlane, points, count));
  ASSERT_EQ(count, 1);
  EXPECT_TRUE(points[0].isEqualTo({4, 0, 0}));
  EXPECT_FALSE(kvgeIntersectPlaneCircle({0, 0, 0}, {0, 0, 1}, {4, 0, 3}, {0, 1, 0}, 2.0, kTol,
                                        inPlane, points, count));
  EXPECT_FALSE(kvgeIntersectPlaneCircle({0, 0, 0}, {0, 0, 0}, {4, 0, 1}, {0, 1, 0}, 2.0, kTol,
                                        inPlane, points, count));
}

TEST(KvGeConicPrimitives, CoplanarCirclesTable) {
  struct Case {
    KvGePoint3d c2;
    double r1, r2;
    bool answer, coincident;
    int32_t count;
  };
  const Case cases[] = {
      {{0, 0, 0}, 2, 2, true, true, 0},      // equal and concentric
      {{5, 0, 0}, 2, 3, true, false, 1},     // touching from outside
      {{1, 0, 0}, 3, 2, true, false, 1},     // touching from inside
      {{3, 0, 0}, 2, 2, true, false, 2},     // crossing
      {{1, 0, 0}, 3, 2.5, true, false, 2},   // crossing, chord beyond the smaller centre
      {{9, 0, 0}, 2, 2, false, false, 0},    // apart
      {{0.5, 0, 0}, 3, 1, false, false, 0},  // one inside the other
  };
  for (const Case& c : cases) {
    const KvGeCircleFrame first{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, c.r1};
    const KvGeCircleFrame second{c.c2, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, c.r2};
    KvGePoint3d points[2];
    int32_t count = -1;
    bool coincident = false;
    EXPECT_EQ(kvgeIntersectCircles(first, second, kTol, points, count, coincident), c.answer)
        << c.c2.x;
    EXPECT_EQ(coincident, c.coincident);
    EXPECT_EQ(count, c.count);
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_NEAR(points[i].distanceTo(first.center), c.r1, 1e-9);
      EXPECT_NEAR(points[i].distanceTo(second.center), c.r2, 1e-9);
    }
  }
}

TEST(KvGeConicPrimitives, CirclesInCrossingPlanes) {
  // Unit circle in z = 0 and a circle in x = 0.5 through (0.5, ±sqrt(0.75), 0).
  const double s = std::sqrt(0.75);
  const KvGeCircleFrame first{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0};
  const KvGeCircleFrame second{{0.5, 0, 0.25}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0},
                               std::hypot(s, 0.25)};
  KvGePoint3d points[2];
  int32_t count = 0;
  bool coincident = false;
  ASSERT_TRUE(kvgeIntersectCircles(first, second, kTol, points, count, coincident));
  ASSERT_EQ(count, 2);
  EXPECT_NEAR(std::fabs(points[0].y), s, 1e-9);
  EXPECT_NEAR(points[0].y + points[1].y, 0.0, 1e-9);
  // Touching at one point only: the second circle's plane is tangent to the first circle there.
  const KvGeCircleFrame touching{{1, 0, 1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 1.0};
  ASSERT_TRUE(kvgeIntersectCircles(first, touching, kTol, points, count, coincident));
  ASSERT_EQ(count, 1);
  EXPECT_TRUE(points[0].isEqualTo({1, 0, 0}, {1e-8, 1e-8}));
}

TEST(KvGeConicPrimitives, LineAgainstCylinder) {
  KvGePoint3d points[2];
  int32_t count = 0;
  bool on = false;
  // Along a surface line: the flag and no points.
  ASSERT_TRUE(kvgeIntersectLineCylinder({2, 0, 7}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, 2.0, kTol,
                                        points, count, on));
  EXPECT_TRUE(on);
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(kvgeIntersectLineCylinder({-5, 1, 3}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, 2.0, kTol,
                                        points, count, on));
  EXPECT_FALSE(on);
  ASSERT_EQ(count, 2);
  const double x = std::sqrt(3.0);
  EXPECT_NEAR(std::fabs(points[0].x), x, 1e-12);
  EXPECT_NEAR(points[0].x + points[1].x, 0.0, 1e-12);
  ASSERT_TRUE(kvgeIntersectLineCylinder({-5, 2, 3}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, 2.0, kTol,
                                        points, count, on));
  ASSERT_EQ(count, 1);
  EXPECT_TRUE(points[0].isEqualTo({0, 2, 3}));
  std::mt19937 random(30);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  for (int i = 0; i < 500; ++i) {
    const KvGePoint3d p(coordinate(random), coordinate(random), coordinate(random));
    const KvGeVector3d d = unit({coordinate(random), coordinate(random), coordinate(random)});
    const KvGeVector3d across(d.x, d.y, 0.0);
    if (across.length() < 1e-3) continue;
    ASSERT_TRUE(kvgeIntersectLineCylinder(p, d, {0, 0, -1}, {0, 0, 1}, 1.5, kTol, points, count,
                                          on));
    // Oracle: the line's distance from the z axis against the radius.
    const double distance = std::fabs(p.x * d.y - p.y * d.x) / across.length();
    if (distance < 1.5 - 1e-7) EXPECT_EQ(count, 2);
    if (distance > 1.5 + 1e-7) EXPECT_EQ(count, 0);
    for (int32_t j = 0; j < count; ++j) {
      EXPECT_NEAR(std::hypot(points[j].x, points[j].y), 1.5, 1e-9);
      const KvGeVector3d w = points[j] - p;
      EXPECT_LT(w.cross(d).length(), 1e-9);
    }
  }
}

TEST(KvGeConicPrimitives, LineAgainstCone) {
  // Half-angle 45 degrees, base radius 1 at z = 1: the apex is the origin.
  const double c = std::sqrt(0.5);
  const KvGePoint3d base(0, 0, 1);
  const KvGeVector3d axis(0, 0, 1), ref(1, 0, 0), cross(0, 1, 0);
  KvGePoint3d points[2];
  int32_t count = 0;
  bool on = false;
  ASSERT_TRUE(kvgeIntersectLineCone({-1, 0, -1}, unit({1, 0, 1}), base, axis, ref, cross, 1.0, c,
                                    c, kTol, points, count, on));
  EXPECT_TRUE(on);
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(kvgeIntersectLineCone({0, 0, 5}, {0, 0, -1}, base, axis, ref, cross, 1.0, c, c, kTol,
                                    points, count, on));
  EXPECT_FALSE(on);
  ASSERT_EQ(count, 1);
  EXPECT_TRUE(points[0].isEqualTo({0, 0, 0}));
  // Along the axis at distance 0.5: one point on each nappe.
  ASSERT_TRUE(kvgeIntersectLineCone({0.5, 0, 5}, {0, 0, -1}, base, axis, ref, cross, 1.0, c, c,
                                    kTol, points, count, on));
  ASSERT_EQ(count, 2);
  EXPECT_NEAR(std::max(points[0].z, points[1].z), 0.5, 1e-12);
  EXPECT_NEAR(std::min(points[0].z, points[1].z), -0.5, 1e-12);
  std::mt19937 random(31);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  for (int i = 0; i < 1000; ++i) {
    const KvGePoint3d p(coordinate(random), coordinate(random), coordinate(random));
    const KvGeVector3d d = unit({coordinate(random), coordinate(random), coordinate(random)});
    count = 0;
    kvgeIntersectLineCone(p, d, base, axis, ref, cross, 1.0, c, c, kTol, points, count, on);
    // Oracle: x^2 + y^2 - z^2 along the line is a quadratic; its real roots are the points.
    const double qa = d.x * d.x + d.y * d.y - d.z * d.z;
    const double qb = 2 * (p.x * d.x + p.y * d.y - p.z * d.z);
    const double qc = p.x * p.x + p.y * p.y - p.z * p.z;
    const double disc = qb * qb - 4 * qa * qc;
    if (std::fabs(qa) > 1e-3 && disc > 1e-3) EXPECT_EQ(count, 2) << i;
    if (std::fabs(qa) > 1e-3 && disc < -1e-3) EXPECT_EQ(count, 0) << i;
    for (int32_t j = 0; j < count; ++j) {
      const KvGePoint3d& q = points[j];
      EXPECT_NEAR(std::hypot(q.x, q.y), std::fabs(q.z), 1e-7) << i;
      EXPECT_LT((q - p).cross(d).length(), 1e-7) << i;
    }
  }
}

// Lines square to the axis, on either nappe, and lines that cross the axis away from the apex,
// against the cone of half-angle 45 degrees with its apex at the origin.
TEST(KvGeConicPrimitives, LinesAcrossAndThroughTheAxisOfACone) {
  struct Case {
    const char* name;
    KvGePoint3d point;
    KvGeVector3d direction;
    bool answer;
    std::vector<KvGePoint3d> expected;
  };
  const double w = 0.625, v = 0.5 / 1.2;
  const Case cases[] = {
      {"square, crossing", {-5, 0.3, 0.5}, {1, 0, 0}, true, {{-0.4, 0.3, 0.5}, {0.4, 0.3, 0.5}}},
      {"square, touching", {-5, 0.5, 0.5}, {1, 0, 0}, true, {{0, 0.5, 0.5}}},
      {"square, missing", {-5, 0.6, 0.5}, {1, 0, 0}, false, {}},
      {"square below the apex, crossing",
       {-5, 0.3, -0.5},
       {1, 0, 0},
       true,
       {{-0.4, 0.3, -0.5}, {0.4, 0.3, -0.5}}},
      // The lower nappe's radius comes out negative; it touches as the upper one does.
      {"square below the apex, touching", {-5, 0.5, -0.5}, {1, 0, 0}, true, {{0, 0.5, -0.5}}},
      {"through the axis", {0, 0, 0.5}, unit({1, 0, 0.2}), true, {{w, 0, w}, {-v, 0, v}}},
      // Parallel to one generator: the other alone meets it, and the apex is not on it.
      {"through the axis along a generator's direction",
       {0, 0, 0.5},
       unit({1, 0, 1}),
       true,
       {{-0.25, 0, 0.25}}},
  };
  const double c = std::sqrt(0.5);
  for (const Case& k : cases) {
    KvGePoint3d points[2];
    int32_t count = 0;
    bool on = false;
    EXPECT_EQ(kvgeIntersectLineCone(k.point, k.direction, {0, 0, 1}, {0, 0, 1}, {1, 0, 0},
                                    {0, 1, 0}, 1.0, c, c, kTol, points, count, on),
              k.answer)
        << k.name;
    EXPECT_FALSE(on) << k.name;
    ASSERT_EQ(count, int32_t(k.expected.size())) << k.name;
    for (const KvGePoint3d& e : k.expected) {
      bool found = false;
      for (int32_t i = 0; i < count; ++i)
        found = found || points[i].isEqualTo(e, {1e-9, 1e-9});
      EXPECT_TRUE(found) << k.name << " misses " << e.x << " " << e.y << " " << e.z;
    }
  }
}

TEST(KvGeConicPrimitives, TorusAlongAndAcrossItsAxis) {
  const KvGePoint3d center(0, 0, 0);
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  KvGePoint3d points[4];
  int32_t count = -1;
  EXPECT_FALSE(kvgeIntersectLineTorus({0, 0, -9}, {0, 0, 1}, center, x, y, z, 3, 1, points,
                                      count));
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(kvgeIntersectLineTorus({-9, 0, 0}, {2, 0, 0}, center, x, y, z, 3, 1, points, count));
  ASSERT_EQ(count, 4);
  double xs[4];
  for (int i = 0; i < 4; ++i) xs[i] = points[i].x;
  std::sort(xs, xs + 4);
  const double expected[4] = {-4, -2, 2, 4};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(xs[i], expected[i], 1e-9);
  // A zero direction is no line.
  EXPECT_FALSE(kvgeIntersectLineTorus({-9, 0, 0}, {0, 0, 0}, center, x, y, z, 3, 1, points,
                                      count));
  EXPECT_EQ(count, 0);
}

TEST(KvGeConicPrimitives, RandomLinesAgainstATiltedTorus) {
  const KvGePoint3d center(1, -2, 0.5);
  const KvGeVector3d axis = unit({1, 1, 1}), xAxis = unit({1, -1, 0}), yAxis = axis.cross(xAxis);
  std::mt19937 random(32);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  int hits = 0;
  for (int i = 0; i < 500; ++i) {
    const KvGePoint3d p(coordinate(random), coordinate(random), coordinate(random));
    const KvGeVector3d d(coordinate(random), coordinate(random), coordinate(random));
    KvGePoint3d points[4];
    int32_t count = 0;
    kvgeIntersectLineTorus(p, d, center, xAxis, yAxis, axis, 2.5, 0.75, points, count);
    hits += count;
    for (int32_t j = 0; j < count; ++j) {
      const KvGeVector3d w = points[j] - center;
      const KvGePoint3d local(w.dotProduct(xAxis), w.dotProduct(yAxis), w.dotProduct(axis));
      EXPECT_LT(torusResidual(local, 2.5, 0.75), 1e-7);
      EXPECT_LT((points[j] - p).cross(unit(d)).length(), 1e-9);
    }
  }
  EXPECT_GT(hits, 100);
}

TEST(KvGeConicPrimitives, HostileInputAnswersFalse) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf, -inf, 1e300}) {
    KvGePoint3d points[4];
    KvGePoint2d flat[2];
    int32_t count = 0;
    bool flag = false;
    EXPECT_FALSE(kvgeIntersectLineEllipse2d({bad, 0}, {1, 0}, 1, 1, kTol, nullptr, flag, flat,
                                            count));
    EXPECT_FALSE(kvgeIntersectPlaneCircle({0, 0, 0}, {0, 0, 1}, {0, bad, 0}, {0, 1, 0}, 1, kTol,
                                          flag, points, count));
    const KvGeCircleFrame good{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0};
    const KvGeCircleFrame broken{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, bad};
    EXPECT_FALSE(kvgeIntersectCircles(good, broken, kTol, points, count, flag));
    EXPECT_FALSE(kvgeIntersectLineCylinder({0, 0, 0}, {bad, 0, 0}, {0, 0, 0}, {0, 0, 1}, 1, kTol,
                                           points, count, flag));
    EXPECT_FALSE(kvgeIntersectLineCone({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0},
                                       {0, 1, 0}, bad, 0.7, 0.7, kTol, points, count, flag));
    EXPECT_FALSE(kvgeIntersectLineTorus({bad, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                        {0, 0, 1}, 3, 1, points, count));
    EXPECT_EQ(count, 0);
  }
}

}  // namespace kvgeconicprimitivestest

namespace kvgeconicprimitivestest {

TEST(KvGeConicPrimitives, SectionCurvesOfPlanesAndSpheres) {
  KvGePoint3d point;
  KvGeVector3d normal, direction;
  std::unique_ptr<KvGeCurve3d> curve;
  const KvGePlane plane({0, 0, 2}, {0, 0, 1});
  ASSERT_TRUE(kvgeSurfaceSectionCurve(plane, {3, 4, 7}, {1, 0, 0}, {0, 1, 0}, kTol, point, normal,
                                      direction, &curve));
  EXPECT_TRUE(point.isEqualTo({3, 4, 2}));
  EXPECT_NEAR(normal.z, 1.0, 1e-15);
  ASSERT_TRUE(curve);
  EXPECT_EQ(curve->kind(), kRay3d);
  EXPECT_TRUE(curve->evalPoint(0.0).isEqualTo({3, 4, 2}));
  KvGeSphere sphere;
  sphere.setRadiusCenter(2.0, {1, 1, 1});
  ASSERT_TRUE(kvgeSurfaceSectionCurve(sphere, {5, 1, 3}, {0, 0, 1}, {0, 1, 0}, kTol, point,
                                      normal, direction, &curve));
  EXPECT_TRUE(point.isEqualTo({1, 1, 1}));
  // C - Q without its part along N: (-4, 0, 0).
  EXPECT_NEAR(direction.x, -4.0, 1e-15);
  EXPECT_NEAR(direction.z, 0.0, 1e-15);
  ASSERT_TRUE(curve);
  EXPECT_EQ(curve->kind(), kCircArc3d);
  for (double t : {0.0, 1.0, 2.5}) {
    EXPECT_NEAR(curve->evalPoint(t).distanceTo({1, 1, 1}), 2.0, 1e-12);
    EXPECT_NEAR(curve->evalPoint(t).y, 1.0, 1e-12);  // the plane of N and the direction
  }
  // Q on the line through the centre along N: the fallback direction.
  ASSERT_TRUE(kvgeSurfaceSectionCurve(sphere, {1, 1, 9}, {0, 0, 1}, {0, 1, 0}, kTol, point,
                                      normal, direction));
  EXPECT_TRUE(direction.length() == 1.0 && direction.y == 1.0);
  const KvGeCylinder cylinder;
  EXPECT_FALSE(kvgeSurfaceSectionCurve(cylinder, {1, 1, 9}, {0, 0, 1}, {0, 1, 0}, kTol, point,
                                       normal, direction));
}

}  // namespace kvgeconicprimitivestest

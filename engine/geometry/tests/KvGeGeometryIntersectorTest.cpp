#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCurve2d.h"
#include "KvGeCurveSurfaceGenericIntersector.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvGePolylineDistance.h"
#include "KvGeRegion.h"
#include "KvGeRegionTestSupport.h"
#include "KvGeRuled.h"
#include "KvGeReplayIntersectionRequest.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"

namespace kvgegeometryintersectortest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kGiPi = std::numbers::pi;
constexpr KvGeRange kGiOpen{-1e100, 1e100};

V giUnit(const V& v) { return v * (1.0 / v.length()); }

struct GiRun {
  bool ok = false;
  std::vector<KvGeCurveSurfaceIntersection> points;
  std::vector<KvGeCurveSurfaceIntersection> overlaps;
  // Holds the overlaps' uv curves alive.
  std::shared_ptr<KvGeGeometryIntersector> owner;
};

GiRun giIntersect(KvGeGeometryIntersector& x) {
  GiRun r;
  r.ok = x.run();
  for (const KvGeCurveSurfaceIntersection& c : x.results())
    (c.isOverlap() ? r.overlaps : r.points).push_back(c);
  return r;
}

GiRun giIntersect(const KvGeCurve3d& curve, const KvGeRange& range, const KvGeSurface& surface,
                  const KvGeIntersectionSettings& settings = KvGeIntersectionSettings(),
                  const KvGeRegion* region = nullptr) {
  auto x = std::make_shared<KvGeGeometryIntersector>();
  x->applySettings(settings);
  x->setCurve(&curve, range, false);
  x->setSurface(&surface, kGiOpen, kGiOpen, region);
  GiRun r = giIntersect(*x);
  r.owner = x;
  return r;
}

// The surfaces of the random tables with their implicit equations, written here independently of
// the engine, and the part of space where the parameter box holds the surface.
struct GiSurface {
  const char* what;
  std::shared_ptr<KvGeSurface> surface;
  std::function<double(const P&)> f;
  std::function<bool(const P&)> inside;
};

double giTorusF(const P& p, double big, double small) {
  const double s = p.x * p.x + p.y * p.y + p.z * p.z + big * big - small * small;
  return s * s - 4 * big * big * (p.x * p.x + p.y * p.y);
}

std::vector<GiSurface> giSurfaces() {
  std::vector<GiSurface> s;
  const V n = giUnit(V(0.3, -0.2, 1.0));
  const P o(0.2, 0.1, 0.4);
  s.push_back({"plane", std::make_shared<KvGePlane>(o, n),
               [=](const P& p) { return (p - o).dotProduct(n); }, [](const P&) { return true; }});
  const P c(0.3, -0.2, 0.1);
  s.push_back({"sphere",
               std::make_shared<KvGeSphere>(2.0, c, V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2,
                                            -kGiPi, kGiPi),
               [=](const P& p) { return (p - c).lengthSqrd() - 4.0; },
               [](const P&) { return true; }});
  s.push_back({"cylinder",
               std::make_shared<KvGeCylinder>(1.5, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                                              KvGeParamInterval(-2.0, 2.0), -kGiPi, kGiPi),
               [](const P& p) { return p.x * p.x + p.y * p.y - 2.25; },
               [](const P& p) { return std::fabs(p.z) < 1.95; }});
  // Half-angle 0.4 about z, radius 2 at z = 0: the apex lies at z = -2 cot 0.4.
  const double apexZ = -2.0 * std::cos(0.4) / std::sin(0.4), slope = std::tan(0.4);
  s.push_back({"cone",
               std::make_shared<KvGeCone>(std::cos(0.4), std::sin(0.4), P(0, 0, 0), 2.0, V(0, 0, 1),
                                          V(1, 0, 0), KvGeParamInterval(-1.0, 1.0), -kGiPi, kGiPi),
               [=](const P& p) {
                 const double r = (p.z - apexZ) * slope;
                 return p.x * p.x + p.y * p.y - r * r;
               },
               [](const P& p) { return std::fabs(p.z) < 0.9; }});
  s.push_back({"torus", std::make_shared<KvGeTorus>(2.5, 0.8, P(0, 0, 0), V(0, 0, 1)),
               [](const P& p) { return giTorusF(p, 2.5, 0.8); }, [](const P&) { return true; }});
  // The same cone narrowing along its axis (a negative sine): its apex lies at z = 2 cot 0.4.
  s.push_back(
      {"narrowing cone",
       std::make_shared<KvGeCone>(std::cos(0.4), -std::sin(0.4), P(0, 0, 0), 2.0, V(0, 0, 1),
                                  V(1, 0, 0), KvGeParamInterval(-1.0, 1.0), -kGiPi, kGiPi),
       [=](const P& p) {
         const double r = (p.z + apexZ) * slope;
         return p.x * p.x + p.y * p.y - r * r;
       },
       [](const P& p) { return std::fabs(p.z) < 0.9; }});
  return s;
}

std::unique_ptr<KvGeCurve3d> giRandomCurve(int32_t kind, std::mt19937& rng) {
  std::uniform_real_distribution<double> coord(-4.0, 4.0), unitCoord(-1.0, 1.0);
  if (kind == 0)
    return std::make_unique<KvGeLineSeg3d>(P(coord(rng), coord(rng), coord(rng)),
                                           P(coord(rng), coord(rng), coord(rng)));
  if (kind == 1) {
    V n(unitCoord(rng), unitCoord(rng), unitCoord(rng));
    if (n.length() < 0.1) n = V(0.2, 0.5, 0.8);
    return std::make_unique<KvGeCircArc3d>(P(coord(rng) / 2, coord(rng) / 2, coord(rng) / 2),
                                           giUnit(n), 0.5 + std::fabs(coord(rng)) / 2);
  }
  const int32_t count = 4 + int32_t(rng() % 4);
  KvArray<KvGePoint3d> points;
  for (int32_t i = 0; i < count; ++i)
    points.pushBack(P(coord(rng), coord(rng), coord(rng)));
  KvArray<double> knots;
  for (int32_t i = 0; i < 4; ++i)
    knots.pushBack(0.0);
  for (int32_t i = 1; i < count - 3; ++i)
    knots.pushBack(double(i) / (count - 3));
  for (int32_t i = 0; i < 4; ++i)
    knots.pushBack(1.0);
  return std::make_unique<KvGeNurbCurve3d>(3, KvGeKnotSequence(knots, 1e-9), points, false);
}

KvGeRange giDomain(const KvGeCurve3d& curve) {
  KvGeParamInterval i;
  curve.getInterval(i);
  return {i.lowerBound, i.upperBound};
}

// The crossings of f along the curve that dense sampling sees, refined by bisection; grazing
// ones (the curve nearly tangent to the level set) are left out, as sampling cannot tell them
// from two crossings or none.
std::vector<double> giCrossings(const KvGeCurve3d& curve, const KvGeRange& range,
                                const std::function<double(const P&)>& f, int32_t samples) {
  std::vector<double> found;
  const double h = (range.upperBound - range.lowerBound) / samples;
  double t0 = range.lowerBound, f0 = f(curve.evalPoint(t0));
  for (int32_t i = 1; i <= samples; ++i) {
    const double t1 = range.lowerBound + h * i, f1 = f(curve.evalPoint(t1));
    if ((f0 < 0) != (f1 < 0) && f0 != 0 && f1 != 0) {
      double a = t0, b = t1, fa = f0;
      for (int32_t k = 0; k < 200 && b - a > 1e-15; ++k) {
        const double m = 0.5 * (a + b), fm = f(curve.evalPoint(m));
        if ((fm < 0) == (fa < 0)) {
          a = m;
          fa = fm;
        } else {
          b = m;
        }
      }
      const double t = 0.5 * (a + b);
      // The slope of f along the curve against the size of its gradient times the speed.
      const double e = 1e-6;
      const P pm = curve.evalPoint(t - e), pp = curve.evalPoint(t + e), pc = curve.evalPoint(t);
      const double slope = std::fabs(f(pp) - f(pm)) / (2 * e);
      const double gx = (f(pc + V(e, 0, 0)) - f(pc - V(e, 0, 0))) / (2 * e);
      const double gy = (f(pc + V(0, e, 0)) - f(pc - V(0, e, 0))) / (2 * e);
      const double gz = (f(pc + V(0, 0, e)) - f(pc - V(0, 0, e))) / (2 * e);
      const double speed = pp.distanceTo(pm) / (2 * e);
      if (slope > 0.02 * std::sqrt(gx * gx + gy * gy + gz * gz) * speed) found.push_back(t);
    }
    t0 = t1;
    f0 = f1;
  }
  return found;
}

// Every point result lies on both operands, on the surface by its implicit equation too, and
// every clean crossing that sampling finds (inside the surface's box) is reported.
void giExpectComplete(const KvGeCurve3d& curve, const KvGeRange& range, const GiSurface& s,
                      const GiRun& r, const std::string& what) {
  ASSERT_TRUE(r.ok) << what;
  for (const KvGeCurveSurfaceIntersection& c : r.points) {
    EXPECT_GE(c.param, range.lowerBound - 1e-9) << what;
    EXPECT_LE(c.param, range.upperBound + 1e-9) << what;
    const P onCurve = curve.evalPoint(c.param);
    EXPECT_LT(onCurve.distanceTo(s.surface->evalPoint(c.uv)), 1e-8) << what;
    // |f| over |grad f| is the distance to first order.
    const double e = 1e-6;
    const double gx = (s.f(onCurve + V(e, 0, 0)) - s.f(onCurve - V(e, 0, 0))) / (2 * e);
    const double gy = (s.f(onCurve + V(0, e, 0)) - s.f(onCurve - V(0, e, 0))) / (2 * e);
    const double gz = (s.f(onCurve + V(0, 0, e)) - s.f(onCurve - V(0, 0, e))) / (2 * e);
    const double g = std::sqrt(gx * gx + gy * gy + gz * gz);
    if (g > 1e-3) EXPECT_LT(std::fabs(s.f(onCurve)) / g, 1e-8) << what;
  }
  for (const double t : giCrossings(curve, range, s.f, 4000)) {
    const P x = curve.evalPoint(t);
    if (!s.inside(x)) continue;
    bool reported = false;
    for (const KvGeCurveSurfaceIntersection& c : r.points)
      reported = reported || curve.evalPoint(c.param).distanceTo(x) < 1e-6;
    for (const KvGeCurveSurfaceIntersection& c : r.overlaps)
      reported = reported || (t >= c.range.lowerBound - 1e-9 && t <= c.range.upperBound + 1e-9);
    EXPECT_TRUE(reported) << what << ": crossing at t = " << t << " (" << x.x << ", " << x.y << ", "
                          << x.z << ") not reported";
  }
}

}  // namespace

TEST(KvGeGeometryIntersector, ALineThroughASphereCentreGivesBothCrossingsInOrder) {
  const KvGeSphere sphere(2.0, P(1, 1, 1), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2, -kGiPi,
                          kGiPi);
  const KvGeLine3d line(P(-4, 1, 1), V(1, 0, 0));
  for (const bool skip : {false, true}) {
    KvGeIntersectionSettings settings;
    settings.setSkipEndPointsFromResult(skip);
    const GiRun r = giIntersect(line, kGiOpen, sphere, settings);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_TRUE(r.overlaps.empty());
    // O + (s - d) D first, then O - (d + s) D: here x = 3 before x = -1.
    EXPECT_NEAR(line.evalPoint(r.points[0].param).x, 3.0, 1e-12);
    EXPECT_NEAR(line.evalPoint(r.points[1].param).x, -1.0, 1e-12);
    for (const KvGeCurveSurfaceIntersection& c : r.points) {
      EXPECT_LT(sphere.evalPoint(c.uv).distanceTo(line.evalPoint(c.param)), 1e-10);
      EXPECT_EQ(c.range.lowerBound, c.param);
      EXPECT_EQ(c.range.upperBound, c.param);
      EXPECT_EQ(c.uvCurve, nullptr);
    }
  }
}

TEST(KvGeGeometryIntersector, TangentAndNearMissLinesOfASphere) {
  const KvGeSphere sphere(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2, -kGiPi,
                          kGiPi);
  struct Case {
    double offset;
    size_t points;
  };
  // e = r^2 - offset^2: at +-1e-11 tangent, at -1e-9 a miss, inside two points.
  const Case cases[] = {{2.0, 1},
                        {std::sqrt(4.0 - 1e-11), 1},
                        {std::sqrt(4.0 + 1e-11), 1},
                        {std::sqrt(4.0 + 1e-9), 0},
                        {2.5, 0},
                        {1.0, 2}};
  for (const Case& c : cases) {
    const KvGeLine3d line(P(-5, c.offset, 0), V(1, 0, 0));
    KvGeIntersectionSettings settings;
    // The near-tangent point lies farther than tolP from the sphere: only the closed form keeps it.
    settings.setUnboundedMode(c.offset != 2.0 && c.points == 1);
    const GiRun r = giIntersect(line, kGiOpen, sphere, settings);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.points.size(), c.points) << c.offset;
    if (c.points == 1) EXPECT_NEAR(line.evalPoint(r.points[0].param).x, 0.0, 1e-9);
  }
}

TEST(KvGeGeometryIntersector, ALineInAPlaneIsOneOverlapWithAUvCurve) {
  const KvGePlane plane(P(0, 0, 1), V(0, 0, 1));
  const KvGeLineSeg3d segment(P(-1, -2, 1), P(3, 1, 1));
  const KvGeRange range = giDomain(segment);
  const GiRun r = giIntersect(segment, range, plane);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.points.empty());
  ASSERT_EQ(r.overlaps.size(), 1u);
  const KvGeCurveSurfaceIntersection& o = r.overlaps[0];
  EXPECT_DOUBLE_EQ(o.range.lowerBound, range.lowerBound);
  EXPECT_DOUBLE_EQ(o.range.upperBound, range.upperBound);
  EXPECT_TRUE(std::isinf(o.param));
  EXPECT_FALSE(o.reversed);
  ASSERT_NE(o.uvCurve, nullptr);
  // The uv curve's points lie under the segment's.
  for (int32_t k = 0; k <= 10; ++k) {
    const double s = o.uvRange.lowerBound + (o.uvRange.upperBound - o.uvRange.lowerBound) * k / 10;
    const P onPlane = plane.evalPoint(o.uvCurve->evalPoint(s));
    EXPECT_LT(segment.distanceTo(onPlane), 1e-9);
  }
}

TEST(KvGeGeometryIntersector, AWholeLineAlongARulingIsCutByTheFace) {
  // u is the height, v the angle: the face holds the ruling between z = -2 and z = 2.
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(-2.0, 2.0),
                              -kGiPi, kGiPi);
  const KvGeLine3d line(P(0, 1, 5), V(0, 0, -2));
  for (const bool analytic : {true, false}) {
    KvGeIntersectionSettings settings;
    settings.setAnalyticCases(analytic).setSkipEndPointsFromResult(true);
    const GiRun r = giIntersect(line, kGiOpen, cylinder, settings);
    ASSERT_TRUE(r.ok) << analytic;
    EXPECT_TRUE(r.points.empty()) << analytic;
    ASSERT_EQ(r.overlaps.size(), 1u) << analytic;
    const double z0 = line.evalPoint(r.overlaps[0].range.lowerBound).z;
    const double z1 = line.evalPoint(r.overlaps[0].range.upperBound).z;
    EXPECT_NEAR(std::max(z0, z1), 2.0, 1e-9) << analytic;
    EXPECT_NEAR(std::min(z0, z1), -2.0, 1e-9) << analytic;
  }
}

TEST(KvGeGeometryIntersector, CandidatePointsWithinTolerancePassTheTestsOnce) {
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  const KvGeLineSeg3d segment(P(0, 0, -1), P(0, 0, 1));
  KvGeGeometryIntersector x;
  x.setCurve(&segment, giDomain(segment), false);
  x.setSurface(&plane, kGiOpen, kGiOpen, nullptr);
  ASSERT_TRUE(x.run());
  ASSERT_EQ(x.results().length(), 1);
  x.addPointResult(P(0, 0, 5e-11));  // the same point within tolP
  EXPECT_EQ(x.results().length(), 1);
  x.addPointResult(P(0, 0, 1e-6));  // on the curve, off the plane
  EXPECT_EQ(x.results().length(), 1);
  x.addPointResult(P(0.5, 0, 0));  // on the plane, off the curve
  EXPECT_EQ(x.results().length(), 1);
  x.addPointResult(P(0, 0, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(x.results().length(), 1);
}

TEST(KvGeGeometryIntersector, CirclesAgainstQuadricsAndTori) {
  const KvGeSphere sphere(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2, -kGiPi,
                          kGiPi);
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(-3.0, 3.0),
                              -kGiPi, kGiPi);
  const KvGeTorus torus(3.0, 1.0, P(0, 0, 0), V(0, 0, 1));
  struct Case {
    const char* what;
    const KvGeSurface* surface;
    P centre;
    V normal;
    double radius;
    size_t points;
    size_t overlaps;
  };
  const Case cases[] = {
      // A circle in the plane x = 0 about (0, 0, 1) of radius 2 crosses the sphere twice.
      {"sphere crossing", &sphere, P(0, 0, 1), V(1, 0, 0), 2.0, 2, 0},
      {"sphere miss", &sphere, P(0, 0, 5), V(0, 0, 1), 1.0, 0, 0},
      {"cylinder coaxial", &cylinder, P(0, 0, 0.5), V(0, 0, 1), 1.0, 0, 1},
      // Centred on the surface, across the axis: four crossings of the unit circle x^2 + y^2 = 1.
      {"cylinder across", &cylinder, P(1, 0, 0), V(0, 1, 0), 0.5, 2, 0},
      {"torus parallel", &torus, P(0, 0, 1), V(0, 0, 1), 3.0, 0, 1},
      {"torus outer equator", &torus, P(0, 0, 0), V(0, 0, 1), 4.0, 0, 1},
      {"torus tube circle", &torus, P(3, 0, 0), V(0, 1, 0), 1.0, 0, 1},
      {"torus meridian crossing", &torus, P(3, 0, 0), V(0, 1, 0), 0.5, 0, 0},
      {"torus meridian cut", &torus, P(3.5, 0, 1), V(0, 1, 0), 1.0, 2, 0},
  };
  for (const Case& c : cases) {
    const KvGeCircArc3d arc(c.centre, c.normal, c.radius);
    const GiRun r = giIntersect(arc, giDomain(arc), *c.surface);
    ASSERT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.points.size(), c.points) << c.what;
    EXPECT_EQ(r.overlaps.size(), c.overlaps) << c.what;
    for (const auto& p : r.points)
      EXPECT_LT(arc.evalPoint(p.param).distanceTo(c.surface->evalPoint(p.uv)), 1e-9) << c.what;
  }
}

TEST(KvGeGeometryIntersector, ACircleOnASphereIsCoveredByOverlaps) {
  const KvGeSphere sphere(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2, -kGiPi,
                          kGiPi);
  // A latitude, a tilted great circle and a meridian circle off the seam: together the overlaps
  // cover the whole circle, and the points left are at their ends.
  const KvGeCircArc3d circles[] = {KvGeCircArc3d(P(0, 0, 1), V(0, 0, 1), std::sqrt(3.0)),
                                   KvGeCircArc3d(P(0, 0, 0), giUnit(V(0.3, 0.2, 1)), 2.0),
                                   KvGeCircArc3d(P(0, 0, 0), V(-std::sin(0.5), std::cos(0.5), 0),
                                                 2.0)};
  for (const KvGeCircArc3d& arc : circles) {
    for (const bool skip : {false, true}) {
      KvGeIntersectionSettings settings;
      settings.setSkipEndPointsFromResult(skip);
      const GiRun r = giIntersect(arc, giDomain(arc), sphere, settings);
      ASSERT_TRUE(r.ok);
      ASSERT_FALSE(r.overlaps.empty());
      double covered = 0;
      for (const auto& o : r.overlaps) {
        covered += o.range.upperBound - o.range.lowerBound;
        for (int32_t k = 0; k <= 8; ++k) {
          const double t = o.range.lowerBound + (o.range.upperBound - o.range.lowerBound) * k / 8;
          EXPECT_NEAR(arc.evalPoint(t).distanceTo(P(0, 0, 0)), 2.0, 1e-9);
        }
      }
      EXPECT_NEAR(covered, 2 * kGiPi, 1e-9);
      // The stretches the section's pieces give on the arc (a meridian circle meets two half
      // meridians, end to end at the poles) are joined into one.
      EXPECT_EQ(r.overlaps.size(), 1u);
      if (skip) EXPECT_TRUE(r.points.empty());
      for (const auto& p : r.points) {
        bool atEnd = false;
        for (const auto& o : r.overlaps)
          atEnd = atEnd || std::fabs(p.param - o.range.lowerBound) < 1e-9 ||
                  std::fabs(p.param - o.range.upperBound) < 1e-9;
        EXPECT_TRUE(atEnd) << p.param;
      }
    }
  }
}

TEST(KvGeGeometryIntersector, AHorizontalCircleAboutASpinePointOnlyTouchesTheTorus) {
  // Radius = minor radius, centred on the spine, normal along the axis: it touches the torus at
  // its inner and outer point and does not lie on it.
  const KvGeTorus torus(3.0, 1.0, P(0, 0, 0), V(0, 0, 1));
  const KvGeCircArc3d arc(P(3, 0, 0), V(0, 0, 1), 1.0);
  const GiRun r = giIntersect(arc, giDomain(arc), torus);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.overlaps.empty());
  for (const auto& p : r.points)
    EXPECT_NEAR(std::fabs(arc.evalPoint(p.param).y), 0.0, 1e-6);
}

TEST(KvGeGeometryIntersector, RandomCurvesAgainstPlanesQuadricsAndTori) {
  std::mt19937 rng(4401);
  const std::vector<GiSurface> surfaces = giSurfaces();
  const char* kinds[] = {"segment", "circle", "cubic"};
  for (const GiSurface& s : surfaces)
    for (int32_t kind = 0; kind < 3; ++kind)
      for (int32_t round = 0; round < 6; ++round) {
        const std::unique_ptr<KvGeCurve3d> curve = giRandomCurve(kind, rng);
        const KvGeRange range = giDomain(*curve);
        const GiRun r = giIntersect(*curve, range, *s.surface);
        giExpectComplete(*curve, range, s, r,
                         std::string(s.what) + " / " + kinds[kind] + " " + std::to_string(round));
      }
}

TEST(KvGeGeometryIntersector, TheGenericPathAgreesWithTheClosedForms) {
  std::mt19937 rng(4402);
  const std::vector<GiSurface> surfaces = giSurfaces();
  for (const GiSurface& s : surfaces)
    for (int32_t round = 0; round < 4; ++round) {
      const std::unique_ptr<KvGeCurve3d> curve = giRandomCurve(round % 2, rng);
      const KvGeRange range = giDomain(*curve);
      KvGeIntersectionSettings generic;
      generic.setAnalyticCases(false);
      const GiRun a = giIntersect(*curve, range, *s.surface);
      const GiRun g = giIntersect(*curve, range, *s.surface, generic);
      const std::string what = std::string(s.what) + " " + std::to_string(round);
      giExpectComplete(*curve, range, s, g, what + " generic");
      ASSERT_TRUE(a.ok);
      EXPECT_EQ(a.points.size(), g.points.size()) << what;
    }
}

TEST(KvGeGeometryIntersector, AnInfiniteLineIsCutToTheSurfaceForTheGenericPath) {
  const KvGeSphere sphere(2.0, P(10, 0, 0), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2, -kGiPi,
                          kGiPi);
  const KvGeLine3d line(P(0, 0.5, 0.3), V(1, 0, 0));
  KvGeIntersectionSettings generic;
  generic.setAnalyticCases(false);
  const GiRun r = giIntersect(line, kGiOpen, sphere, generic);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.points.size(), 2u);
  const double half = std::sqrt(4.0 - 0.25 - 0.09);
  std::vector<double> xs = {line.evalPoint(r.points[0].param).x,
                            line.evalPoint(r.points[1].param).x};
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[0], 10 - half, 1e-9);
  EXPECT_NEAR(xs[1], 10 + half, 1e-9);
  // The unbounded plane: the box is derived from the curve.
  const KvGePlane plane(P(0, 0, 0.25), V(0, 0.3, 1));
  const KvGeNurbCurve3d* none = nullptr;
  (void)none;
  std::mt19937 rng(4403);
  for (int32_t round = 0; round < 5; ++round) {
    const std::unique_ptr<KvGeCurve3d> cubic = giRandomCurve(2, rng);
    const GiRun p = giIntersect(*cubic, giDomain(*cubic), plane, generic);
    const V n = giUnit(V(0, 0.3, 1));
    GiSurface s{"plane", nullptr, [&](const P& q) { return (q - P(0, 0, 0.25)).dotProduct(n); },
                [](const P&) { return true; }};
    s.surface = std::shared_ptr<KvGeSurface>(std::make_shared<KvGePlane>(plane));
    giExpectComplete(*cubic, giDomain(*cubic), s, p, "plane " + std::to_string(round));
  }
}

TEST(KvGeGeometryIntersector, AFaceDropsTheHitsOutsideItsRegion) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  KvGeRegion region;
  region.surface = &plane;
  kvgeregiontest::addBoxLoop(region, -2, -2, 2, 2);
  kvgeregiontest::addCircleLoop(region, KvGePoint2d(0, 0), 1.0, true);
  std::mt19937 rng(4404);
  std::uniform_real_distribution<double> coord(-3.0, 3.0);
  for (const bool analytic : {true, false}) {
    for (int32_t round = 0; round < 30; ++round) {
      const P a(coord(rng), coord(rng), 1.0 + std::fabs(coord(rng)));
      const P b(coord(rng), coord(rng), -1.0 - std::fabs(coord(rng)));
      const KvGeLineSeg3d segment(a, b);
      KvGeIntersectionSettings settings;
      settings.setAnalyticCases(analytic);
      const GiRun r = giIntersect(segment, giDomain(segment), plane, settings, &region);
      ASSERT_TRUE(r.ok);
      // Oracle: the crossing at z = 0 and whether it lies in the ring.
      const double s = a.z / (a.z - b.z);
      const P x = a + (b - a) * s;
      const double radius = std::hypot(x.x, x.y);
      const bool inRing =
          std::fabs(x.x) < 2 - 1e-6 && std::fabs(x.y) < 2 - 1e-6 && radius > 1 + 1e-6;
      const bool outRing =
          std::fabs(x.x) > 2 + 1e-6 || std::fabs(x.y) > 2 + 1e-6 || radius < 1 - 1e-6;
      if (inRing) {
        ASSERT_EQ(r.points.size(), 1u) << round;
        EXPECT_LT(segment.evalPoint(r.points[0].param).distanceTo(x), 1e-9);
      }
      if (outRing) EXPECT_TRUE(r.points.empty()) << round << " analytic " << analytic;
    }
  }
}

TEST(KvGeGeometryIntersector, EndCornerAndBoundaryHitsAreFoundOnce) {
  // The plane face [0, 2] x [0, 2] (the box as the face).
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  struct Case {
    const char* what;
    P a, b;
    size_t points;
    size_t overlaps;
  };
  const Case cases[] = {
      {"ends on the face", P(1, 1, 0), P(1, 1, 3), 1, 0},
      {"ends at a corner", P(0, 0, 0), P(1, 2, 3), 1, 0},
      {"ends on a boundary", P(0, 1, 0), P(-1, 1, 3), 1, 0},
      {"crosses the face", P(0.5, 0.5, -1), P(1.5, 1.5, 1), 1, 0},
      {"along a boundary", P(-1, 0, 0), P(3, 0, 0), 0, 1},
      {"across the face in the plane", P(-1, 1, 0), P(3, 1, 0), 0, 1},
      {"outside", P(3, 3, -1), P(3, 3, 1), 0, 0},
  };
  for (const Case& c : cases) {
    const KvGeLineSeg3d segment(c.a, c.b);
    for (const int32_t mode : {0, 1, 2, 3}) {
      const bool analytic = mode & 1, skip = mode & 2;
      KvGeGeometryIntersector x;
      x.setAnalyticCases(analytic);
      x.setSkipEndPointsFromResult(skip);
      x.setCurve(&segment, giDomain(segment), false);
      x.setSurface(&plane, KvGeRange{0, 2}, KvGeRange{0, 2}, nullptr);
      const GiRun r = giIntersect(x);
      ASSERT_TRUE(r.ok) << c.what;
      // The generic path finds an overlap's ends on the box's boundary as points of their own;
      // they stay unless asked away.
      const size_t endPoints = !analytic && !skip ? 2 * c.overlaps : 0;
      EXPECT_EQ(r.points.size(), c.points + endPoints) << c.what << " mode " << mode;
      for (const auto& p : r.points)
        EXPECT_LT(plane.evalPoint(p.uv).distanceTo(segment.evalPoint(p.param)), 1e-10);
      ASSERT_EQ(r.overlaps.size(), c.overlaps) << c.what << " mode " << mode;
      for (const auto& o : r.overlaps) {
        // Cut to the face: x from 0 to 2.
        EXPECT_NEAR(segment.evalPoint(o.range.lowerBound).x, 0.0, 1e-9) << c.what;
        EXPECT_NEAR(segment.evalPoint(o.range.upperBound).x, 2.0, 1e-9) << c.what;
      }
    }
  }
}

TEST(KvGeGeometryIntersector, ACurveAlongTheSeamOfAClosedSurfaceIsOneOverlap) {
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(-2.0, 2.0),
                              -kGiPi, kGiPi);
  KvGeParamInterval u, v;
  cylinder.getEnvelope(u, v);
  // The ruling at the seam angle (v is the angle, u the height), through the generic path.
  const P seam = cylinder.evalPoint(KvGePoint2d(0.0, v.lowerBound));
  const P seamTop = cylinder.evalPoint(KvGePoint2d(1.0, v.lowerBound));
  const KvGeLineSeg3d segment(seam, seamTop);
  KvGeIntersectionSettings generic;
  generic.setAnalyticCases(false);
  const GiRun r = giIntersect(segment, giDomain(segment), cylinder, generic);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.overlaps.size(), 1u);
}

TEST(KvGeGeometryIntersector, NoAlgorithmOrBadInputIsUndecided) {
  const KvGeSphere sphere(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2, -kGiPi,
                          kGiPi);
  const KvGeLine3d line(P(-5, 0, 0), V(1, 0, 0));
  KvGeIntersectionSettings none;
  none.initWithAlgorithms(false);
  GiRun r = giIntersect(line, kGiOpen, sphere, none);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.points.empty());
  // Closed forms alone: a circle against a sphere is decided (through the plane section), a
  // circle against a spline is not.
  KvGeIntersectionSettings analyticOnly;
  analyticOnly.setGenericAlgorithm(false);
  const KvGeCircArc3d arc(P(0, 0, 1), V(1, 0, 0), 2.0);
  const GiRun closed = giIntersect(arc, giDomain(arc), sphere, analyticOnly);
  EXPECT_TRUE(closed.ok);
  EXPECT_EQ(closed.points.size(), 2u);
  EXPECT_TRUE(giIntersect(line, kGiOpen, sphere, analyticOnly).ok);
  KvArray<KvGePoint3d> net;
  for (const P& p : {P(0, 0, 0), P(0, 4, 1), P(4, 0, 1), P(4, 4, 0)})
    net.pushBack(p);
  KvArray<double> knots;
  for (const double k : {0.0, 0.0, 1.0, 1.0})
    knots.pushBack(k);
  KvGeNurbSurface patch;
  patch.set(1, 1, 0, 0, 2, 2, net, KvArray<double>(), KvGeKnotSequence(knots, 1e-9),
            KvGeKnotSequence(knots, 1e-9));
  EXPECT_FALSE(giIntersect(arc, giDomain(arc), patch, analyticOnly).ok);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {nan, inf, 1e300}) {
    const KvGeLine3d badLine(P(bad, 0, 0), V(1, 0, 0));
    for (const bool analytic : {true, false}) {
      KvGeIntersectionSettings settings;
      settings.setAnalyticCases(analytic);
      EXPECT_FALSE(giIntersect(badLine, kGiOpen, sphere, settings).ok) << bad;
      const KvGeSphere badSphere(2.0, P(0, bad, 0), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2,
                                 -kGiPi, kGiPi);
      EXPECT_FALSE(giIntersect(line, kGiOpen, badSphere, settings).ok) << bad;
      const KvGePlane badPlane(P(0, 0, bad), V(0, 0, 1));
      EXPECT_FALSE(giIntersect(line, kGiOpen, badPlane, settings).ok) << bad;
      const KvGeTorus badTorus(3.0, 1.0, P(bad, 0, 0), V(0, 0, 1));
      EXPECT_FALSE(giIntersect(line, kGiOpen, badTorus, settings).ok) << bad;
    }
    KvGeGeometryIntersector x;
    x.setCurve(&line, KvGeRange{nan, 1.0}, true);
    x.setSurface(&sphere, kGiOpen, kGiOpen, nullptr);
    EXPECT_FALSE(x.run());
  }
  KvGeGeometryIntersector unset;
  EXPECT_FALSE(unset.run());
}

TEST(KvGeGeometryIntersector, AnOverlapWithoutUvCurveFailsTheRun) {
  // A flat spline patch in z = 0 and a whole line in it: in unbounded mode the overlap is the
  // whole line, whose image in the patch's parameters cannot be made (no closed form for a
  // spline, no interpolation over an open range).
  KvArray<KvGePoint3d> net;
  net.pushBack(P(0, 0, 0));
  net.pushBack(P(0, 4, 0));
  net.pushBack(P(4, 0, 0));
  net.pushBack(P(4, 4, 0));
  KvArray<double> knots;
  for (const double k : {0.0, 0.0, 1.0, 1.0})
    knots.pushBack(k);
  KvGeNurbSurface patch;
  patch.set(1, 1, 0, 0, 2, 2, net, KvArray<double>(), KvGeKnotSequence(knots, 1e-9),
            KvGeKnotSequence(knots, 1e-9));
  const KvGeLine3d line(P(1, 1, 0), V(1, 0, 0));
  KvGeGeometryIntersector x;
  x.setUnboundedMode(true);
  x.setCurve(&line, kGiOpen, false);
  x.setSurface(&patch, kGiOpen, kGiOpen, nullptr);
  try {
    x.addOverlapResult(kGiOpen);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    const std::string text = e.fullText().toAnsi();
    EXPECT_NE(text.find("Curve-surface overlapping without UV-curve"), std::string::npos) << text;
    EXPECT_NE(text.find("Invalid input"), std::string::npos) << text;
  }
  EXPECT_FALSE(x.run());
  // A bounded stretch of the line has its image.
  KvGeGeometryIntersector y;
  y.setUnboundedMode(true);
  y.setCurve(&line, KvGeRange{-1, 2}, true);
  y.setSurface(&patch, kGiOpen, kGiOpen, nullptr);
  ASSERT_TRUE(y.run());
  ASSERT_EQ(y.results().length(), 1);
  EXPECT_NE(y.results()[0].uvCurve, nullptr);
}

TEST(KvGeGeometryIntersector, ReleasedUvCurvesOutliveTheIntersector) {
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 2, 0));
  std::unique_ptr<KvGeCurve2d> kept;
  {
    KvGeGeometryIntersector x;
    x.setCurve(&segment, giDomain(segment), false);
    x.setSurface(&plane, kGiOpen, kGiOpen, nullptr);
    ASSERT_TRUE(x.run());
    ASSERT_EQ(x.results().length(), 1);
    ASSERT_EQ(x.ownedUvCurveCount(), 1);
    kept.reset(x.results()[0].uvCurve);
    x.releaseUvCurve(kept.get());
    x.releaseUvCurve(nullptr);
    EXPECT_EQ(x.ownedUvCurveCount(), 0);
  }
  const KvGePoint2d end = kept->evalPoint(kept->evalPoint(0.0).x >= 0 ? 0.0 : 0.0);
  EXPECT_TRUE(std::isfinite(end.x));
}

TEST(KvGeGeometryIntersector, SettingsGoBackAsTheyCame) {
  KvGeIntersectionSettings in;
  in.tol3d = KvGeTolerance{1e-7, 1e-8};
  in.setUnboundedMode(true).setRecognizeInput(true).setSkipEndPointsFromResult(true);
  in.setGenericAlgorithm(false).setAnalyticCases(false).setAnalyticCasesValidation(true);
  in.setWidthEstimation(true, true);
  KvGeGeometryIntersector x;
  x.applySettings(in);
  const KvGeIntersectionSettings out = x.getSettings();
  EXPECT_EQ(out.tol3d.equalVector, 1e-7);
  EXPECT_EQ(out.tol3d.equalPoint, 1e-8);
  EXPECT_TRUE(out.unboundedMode && out.recognizeInput && out.skipEndPointsFromResult);
  EXPECT_FALSE(out.genericAlgorithm || out.analyticCases);
  EXPECT_TRUE(out.analyticCasesValidation && out.estimateWidth && out.widenRanges);
  EXPECT_EQ(out.zeroCurveLength, -1.0);
}

TEST(KvGeGeometryIntersector, WidthsAreNarrowAtCrossingsAndWideAtTouches) {
  const KvGeSphere sphere(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2, -kGiPi,
                          kGiPi);
  KvGeIntersectionSettings settings;
  settings.setWidthEstimation(true, false);
  const KvGeLineSeg3d crossing(P(-3, 0, 0), P(0, 0, 0));
  const KvGeLineSeg3d touching(P(-1, 2, 0), P(1, 2, 0));
  const GiRun a = giIntersect(crossing, giDomain(crossing), sphere, settings);
  const GiRun b = giIntersect(touching, giDomain(touching), sphere, settings);
  ASSERT_TRUE(a.ok && b.ok);
  ASSERT_EQ(a.points.size(), 1u);
  ASSERT_EQ(b.points.size(), 1u);
  const double wa = a.points[0].range.upperBound - a.points[0].range.lowerBound;
  const double wb = b.points[0].range.upperBound - b.points[0].range.lowerBound;
  EXPECT_LE(a.points[0].range.lowerBound, a.points[0].param);
  EXPECT_GE(a.points[0].range.upperBound, a.points[0].param);
  EXPECT_LT(wa, 1e-8);
  EXPECT_GT(wb, 100 * wa);
}

TEST(KvGeGeometryIntersector, AReplayRequestOfACurveAndASurfaceAnswers) {
  const KvGeSphere sphere(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2, -kGiPi,
                          kGiPi);
  const KvGeLineSeg3d segment(P(-5, 0.5, 0), P(5, 0.5, 0));
  const double range[2] = {0.0, 1.0};
  const double u[2] = {-1e100, 1e100}, v[2] = {-1e100, 1e100};
  for (const int32_t curveSide : {0, 1}) {
    KvGeReplayIntersectionRequest request;
    request.setCurve3d(curveSide, &segment, range, true);
    request.setSurface(1 - curveSide, &sphere, u, v, 0);
    ASSERT_TRUE(request.run());
    ASSERT_EQ(request.results().length(), 2);
    for (const KvGeIntersectionResultRecord& r : request.results()) {
      EXPECT_FALSE(r.overlap);
      EXPECT_NEAR(r.point.distanceTo(P(0, 0, 0)), 2.0, 1e-10);
      EXPECT_LT(segment.evalPoint(r.params[curveSide][0]).distanceTo(r.point), 1e-10);
      const KvGePoint2d uv(r.params[1 - curveSide][0], r.params[1 - curveSide][1]);
      EXPECT_LT(sphere.evalPoint(uv).distanceTo(r.point), 1e-10);
    }
    EXPECT_EQ(request.analytic(), 1);
  }
}

}  // namespace kvgegeometryintersectortest

namespace kvgegeometryintersectortest {

namespace {

// Vertices at given points; none removed.
class GiVertices : public KvGeVertexSource {
 public:
  explicit GiVertices(std::vector<P> points) : points_(std::move(points)) {}
  bool isVertexRemoved(int32_t) const override { return false; }
  KvGePoint3d vertexPoint(int32_t v) const override { return points_[size_t(v)]; }
  void vertexSideItem(int32_t, int32_t, void*& item, void*& data) const override {
    item = nullptr;
    data = nullptr;
  }
  void setItemValue(void*, int32_t, double) override {}

 private:
  std::vector<P> points_;
};

}  // namespace

TEST(KvGeGeometryIntersector, ShortOverlapsBecomePointsUnlessTheyEndAtVertices) {
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  const KvGeLineSeg3d segment(P(0, 0, 0), P(0.001, 0, 0));
  struct Case {
    const char* what;
    double zeroLength;
    std::vector<P> vertices;
    bool overlap;
  };
  const Case cases[] = {
      {"off", -1.0, {}, true},
      {"longer than the limit", 1e-4, {}, true},
      {"short, no vertices", 1e-2, {}, false},
      {"short, one end at a vertex", 1e-2, {P(0, 0, 0)}, false},
      {"short, both ends at vertices", 1e-2, {P(0.001, 0, 0), P(0, 0, 0)}, true},
  };
  for (const Case& c : cases) {
    GiVertices source(c.vertices);
    KvArray<int32_t> indices;
    for (int32_t i = 0; i < int32_t(c.vertices.size()); ++i)
      indices.pushBack(i);
    KvGeVertexList list(&source, indices);
    KvGeGeometryIntersector x;
    x.setVertexList(&list);
    x.setZeroCurveLength(c.zeroLength);
    x.setCurve(&segment, giDomain(segment), false);
    x.setSurface(&plane, kGiOpen, kGiOpen, nullptr);
    ASSERT_TRUE(x.run()) << c.what;
    ASSERT_EQ(x.results().length(), 1) << c.what;
    const KvGeCurveSurfaceIntersection& r = x.results()[0];
    EXPECT_EQ(r.isOverlap(), c.overlap) << c.what;
    if (!c.overlap) EXPECT_NEAR(segment.evalPoint(r.param).x, 0.0005, 1e-12) << c.what;
  }
}

TEST(KvGeGeometryIntersector, UnboundedModeKeepsPointsOutsideTheFace) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  KvGeRegion region;
  region.surface = &plane;
  kvgeregiontest::addBoxLoop(region, -1, -1, 1, 1);
  const KvGeLineSeg3d inside(P(0.5, 0.5, -1), P(0.5, 0.5, 1));
  const KvGeLineSeg3d outside(P(3, 0.5, -1), P(3, 0.5, 1));
  for (const bool unbounded : {false, true}) {
    KvGeIntersectionSettings settings;
    settings.setUnboundedMode(unbounded);
    EXPECT_EQ(giIntersect(inside, giDomain(inside), plane, settings, &region).points.size(), 1u);
    const GiRun r = giIntersect(outside, giDomain(outside), plane, settings, &region);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.points.size(), unbounded ? 1u : 0u);
    if (unbounded) EXPECT_LT(plane.evalPoint(r.points[0].uv).distanceTo(P(3, 0.5, 0)), 1e-10);
  }
}

TEST(KvGeGeometryIntersector, SphereMeridiansMeetACylinderAtThePolesAtTheDefaultTolerance) {
  // A NURBS sphere of radius 2 about the origin and the NURBS cylinder of radius 1 about the line
  // x = 1, y = 0: the cylinder holds the sphere's axis, so every meridian meets it at both
  // poles, where the sphere's parameters collapse; the meridian in y = 0, x > 0 also touches it
  // at (2, 0, 0). The search cuts the meridian into pieces ending a fraction of the knot
  // tolerance from the poles, which is where parts cut from it must keep its parameters.
  const KvGeSphere sphere(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2, -kGiPi,
                          kGiPi);
  const KvGeCylinder cylinder(1.0, P(1, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(-3.0, 3.0),
                              -kGiPi, kGiPi);
  const KvGeTolerance exact{1e-10, 1e-10};
  const std::unique_ptr<KvGeNurbSurface> ball(kvgeConvertSurfaceToNurbs(sphere, exact, false));
  const std::unique_ptr<KvGeNurbSurface> tube(kvgeConvertSurfaceToNurbs(cylinder, exact, false));
  ASSERT_TRUE(ball && tube);
  KvGeParamInterval envelope[2];
  ball->getEnvelope(envelope[0], envelope[1]);
  // The gap of a point to the cylinder, from its equation.
  const auto gap = [](const P& p) { return std::fabs(std::hypot(p.x - 1, p.y) - 1); };
  // Longitudes: both seam meridians, one beside the seam, the touching one, an inner one.
  for (const double longitude : {envelope[1].lowerBound, envelope[1].upperBound, 3.0, 0.0, 1.2}) {
    SCOPED_TRACE(longitude);
    const std::unique_ptr<KvGeCurve3d> meridian(ball->makeIsoCurve(false, longitude, envelope[0]));
    ASSERT_TRUE(meridian);
    KvGeParamInterval own;
    meridian->getInterval(own);
    // The oracle: local minima of the gap along a dense sampling, refined by golden section,
    // kept where the meridian reaches the cylinder.
    std::vector<P> expected;
    constexpr int32_t kSamples = 4000;
    const auto at = [&](double t) { return meridian->evalPoint(t); };
    const double step = (own.upperBound - own.lowerBound) / kSamples;
    for (int32_t k = 0; k <= kSamples; ++k) {
      const double t = own.lowerBound + step * k;
      const double g = gap(at(t));
      const bool lowLeft = k == 0 || g <= gap(at(t - step));
      const bool lowRight = k == kSamples || g < gap(at(t + step));
      if (!lowLeft || !lowRight) continue;
      double a = std::max(own.lowerBound, t - step), b = std::min(own.upperBound, t + step);
      for (int32_t it = 0; it < 200; ++it) {
        const double m1 = a + (b - a) * 0.381966, m2 = b - (b - a) * 0.381966;
        (gap(at(m1)) < gap(at(m2)) ? b : a) = gap(at(m1)) < gap(at(m2)) ? m2 : m1;
      }
      const P best = at(0.5 * (a + b));
      if (gap(best) < 1e-9) expected.push_back(best);
    }
    ASSERT_GE(expected.size(), 2u);
    KvGeGeometryIntersector x;
    x.setCurve(meridian.get(), KvGeRange{own.lowerBound, own.upperBound}, false);
    x.setSurface(tube.get(), kGiOpen, kGiOpen, nullptr);
    const GiRun r = giIntersect(x);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.overlaps.empty());
    ASSERT_EQ(r.points.size(), expected.size());
    for (const KvGeCurveSurfaceIntersection& hit : r.points) {
      const P p = meridian->evalPoint(hit.param);
      EXPECT_LE(p.distanceTo(tube->evalPoint(hit.uv)), 1e-10);
      double nearest = 1e300;
      for (const P& e : expected)
        nearest = std::min(nearest, e.distanceTo(p));
      // A touching point is only fixed to the square root of the tolerance along the curve.
      EXPECT_LT(nearest, 1e-4);
    }
  }
}

// A polyline given by (u, v, height) vertices over a tilted plane: the expected answer is read off
// the heights (a stretch at height 0 lies in the plane, a sign change crosses it), and clipped to
// the face's square in (u, v) by hand.
struct GiPolylineCase {
  const char* name;
  std::vector<KvGePoint3d> vertices;  // (u, v, height)
};

// The in-plane stretches of the polyline clipped to |u|, |v| <= half (their end points in space)
// and its crossings of the plane inside that square.
void giPolylineOracle(const KvGePlane& plane, const V& normal, const GiPolylineCase& c,
                      double half, std::vector<std::pair<P, P>>& stretches,
                      std::vector<P>& crossings) {
  auto at = [&](const KvGePoint3d& w) {
    return plane.evalPoint(KvGePoint2d(w.x, w.y)) + normal * w.z;
  };
  auto inside = [&](const KvGePoint3d& w) {
    return std::fabs(w.x) <= half + 1e-12 && std::fabs(w.y) <= half + 1e-12;
  };
  for (size_t i = 1; i < c.vertices.size(); ++i) {
    const KvGePoint3d a = c.vertices[i - 1], b = c.vertices[i];
    if (a.z == 0.0 && b.z == 0.0) {
      // The part of the segment inside the square, by clipping its parameter.
      double lo = 0.0, hi = 1.0;
      for (int k = 0; k < 2; ++k) {
        const double p0 = k == 0 ? a.x : a.y, d = (k == 0 ? b.x : b.y) - p0;
        for (const double bound : {-half, half}) {
          if (d == 0.0) continue;
          const double s = (bound - p0) / d;
          if ((bound > 0) == (d > 0)) hi = std::min(hi, s);
          else lo = std::max(lo, s);
        }
      }
      if (!(hi > lo)) continue;
      const KvGePoint3d wa = a + (b - a) * lo, wb = a + (b - a) * hi;
      // Consecutive in-plane segments make one stretch.
      if (!stretches.empty() && stretches.back().second.distanceTo(at(wa)) < 1e-12)
        stretches.back().second = at(wb);
      else
        stretches.push_back({at(wa), at(wb)});
    } else if ((a.z < 0.0 && b.z > 0.0) || (a.z > 0.0 && b.z < 0.0)) {
      const KvGePoint3d w = a + (b - a) * (a.z / (a.z - b.z));
      if (inside(w)) crossings.push_back(at(w));
    }
  }
}

// The generic path once told a stretch of a polyline lying in a plane from a touching point only
// where the stretch ended at the border of the problem: a stretch met inside it came back as one
// point at its middle. Every stretch is one overlap with its uv curve, open, in a box and on a
// face, also where it runs out of the face.
TEST(KvGeGeometryIntersector, AStretchOfAPolylineInAPlaneIsOneOverlap) {
  const V e1(1, 0, 1), e2(0, 1, 0);
  const KvGePlane plane(P(1, 2, 3), e1, e2);
  const V normal = giUnit(e1.cross(e2));
  const GiPolylineCase cases[] = {
      {"three segments in the plane", {P(-0.8, -0.6, 0), P(0.3, -0.5, 0), P(0.2, 0.7, 0),
                                       P(0.9, 0.8, 0)}},
      {"down, along, up", {P(-0.9, 0.2, 1), P(-0.5, 0.1, 0), P(0.6, -0.3, 0), P(0.8, 0.4, 1)}},
      {"across, along, across", {P(-0.9, -0.9, -1), P(-0.6, -0.2, 1), P(-0.3, 0.0, 0),
                                 P(0.4, 0.1, 0), P(0.6, 0.5, 1), P(0.8, 0.8, -1)}},
      {"two stretches", {P(-0.9, 0.0, 1), P(-0.8, 0.0, 0), P(-0.3, 0.2, 0), P(-0.1, 0.3, 0.5),
                         P(0.1, 0.3, 0), P(0.7, -0.2, 0), P(0.8, -0.2, 1)}},
      {"a stretch out of the face", {P(0.2, 0.9, 1), P(0.3, 0.2, 0), P(1.6, 0.4, 0),
                                     P(1.8, 0.9, 1)}},
      {"in the plane, out of the face", {P(-0.5, -0.5, 0), P(0.5, -0.5, 0), P(0.5, 0.5, 0),
                                         P(1.5, 0.5, 0)}},
  };
  KvGeRegion region;
  region.surface = &plane;
  kvgeregiontest::addBoxLoop(region, -1, -1, 1, 1);
  const KvGeRange square{-1.0, 1.0};
  const double tol = 1e-9;
  for (const GiPolylineCase& c : cases) {
    KvArray<P> points;
    std::vector<P> spatial;
    for (const KvGePoint3d& w : c.vertices) {
      spatial.push_back(plane.evalPoint(KvGePoint2d(w.x, w.y)) + normal * w.z);
      points.append(spatial.back());
    }
    const KvGePolyline3d polyline(points);
    // 0 the open plane, 1 its square as a box, 2 the square as a face.
    for (int domain = 0; domain < 3; ++domain) {
      std::vector<std::pair<P, P>> stretches;
      std::vector<P> crossings;
      giPolylineOracle(plane, normal, c, domain == 0 ? 1e9 : 1.0, stretches, crossings);
      const std::string what = std::string(c.name) + " domain " + std::to_string(domain);
      for (const bool analytic : {true, false}) {
        KvGeIntersectionSettings settings;
        settings.setAnalyticCases(analytic);
        auto x = std::make_shared<KvGeGeometryIntersector>();
        x->applySettings(settings);
        x->setTolerance(KvGeTolerance{tol, tol});
        x->setCurve(&polyline, giDomain(polyline), false);
        x->setSurface(&plane, domain == 0 ? kGiOpen : square, domain == 0 ? kGiOpen : square,
                      domain == 2 ? &region : nullptr);
        GiRun r = giIntersect(*x);
        ASSERT_TRUE(r.ok) << what;
        ASSERT_EQ(r.overlaps.size(), stretches.size()) << what;
        // In the polyline's order, like the oracle's.
        std::sort(r.overlaps.begin(), r.overlaps.end(),
                  [](const KvGeCurveSurfaceIntersection& a, const KvGeCurveSurfaceIntersection& b) {
                    return a.range.lowerBound < b.range.lowerBound;
                  });
        std::vector<P> overlapEnds;
        for (size_t k = 0; k < stretches.size(); ++k) {
          const KvGeCurveSurfaceIntersection& o = r.overlaps[k];
          const P a = polyline.evalPoint(o.range.lowerBound);
          const P b = polyline.evalPoint(o.range.upperBound);
          EXPECT_LT(a.distanceTo(stretches[k].first), 10 * tol) << what << " overlap " << k;
          EXPECT_LT(b.distanceTo(stretches[k].second), 10 * tol) << what << " overlap " << k;
          overlapEnds.push_back(a);
          overlapEnds.push_back(b);
          // Its uv curve runs along the stretch, inside the face.
          ASSERT_NE(o.uvCurve, nullptr) << what;
          for (int32_t j = 0; j <= 16; ++j) {
            const double s =
                o.uvRange.lowerBound + (o.uvRange.upperBound - o.uvRange.lowerBound) * j / 16;
            const KvGePoint2d uv = o.uvCurve->evalPoint(s);
            EXPECT_LT(kvtestDistanceToPolyline(plane.evalPoint(uv), spatial), 10 * tol) << what;
            if (domain > 0) EXPECT_LE(std::max(std::fabs(uv.x), std::fabs(uv.y)), 1 + 1e-9);
          }
        }
        // Points: every crossing once; any other only at an end of an overlap.
        std::vector<int> found(crossings.size(), 0);
        for (const KvGeCurveSurfaceIntersection& p : r.points) {
          const P q = polyline.evalPoint(p.param);
          bool known = false;
          for (size_t k = 0; k < crossings.size(); ++k)
            if (q.distanceTo(crossings[k]) < 10 * tol) ++found[k], known = true;
          for (const P& e : overlapEnds)
            known = known || q.distanceTo(e) < 10 * tol;
          EXPECT_TRUE(known) << what << " point at " << p.param;
        }
        for (size_t k = 0; k < crossings.size(); ++k)
          EXPECT_EQ(found[k], 1) << what << " crossing " << k;
      }
    }
  }
}

// A wide tolerance makes the width of a touch long, yet it stays a point: a stretch keeps its
// length when the tolerance tightens, a touch does not.
TEST(KvGeGeometryIntersector, ATouchUnderAWideToleranceStaysAPoint) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  // Radius 1 about (0, 0, 1) in the plane y = 0: it touches z = 0 at the origin.
  const KvGeCircArc3d arc(P(0, 0, 1), V(0, 1, 0), V(1, 0, 0), 1.0, 0.0, 2 * kGiPi);
  for (const double tol : {1e-3, 1e-6, 1e-9}) {
    for (const bool bounded : {false, true}) {
      KvGeIntersectionSettings settings;
      settings.setAnalyticCases(false);
      auto x = std::make_shared<KvGeGeometryIntersector>();
      x->applySettings(settings);
      x->setTolerance(KvGeTolerance{tol, tol});
      x->setCurve(&arc, giDomain(arc), false);
      const KvGeRange box{-2.0, 2.0};
      x->setSurface(&plane, bounded ? box : kGiOpen, bounded ? box : kGiOpen, nullptr);
      const GiRun r = giIntersect(*x);
      ASSERT_TRUE(r.ok) << tol;
      EXPECT_TRUE(r.overlaps.empty()) << tol << " bounded " << bounded;
      ASSERT_EQ(r.points.size(), 1u) << tol << " bounded " << bounded;
      // Within the tolerance of the plane: |z| of the point found, and near the origin, where the
      // width of a touch is about 2 sqrt(2 tol).
      const P q = arc.evalPoint(r.points[0].param);
      EXPECT_LE(std::fabs(q.z), tol) << tol;
      EXPECT_LE(std::hypot(q.x, q.y), 3 * std::sqrt(2 * tol)) << tol;
    }
  }
}

}  // namespace kvgegeometryintersectortest

namespace kvgegeometryintersectortest {

TEST(KvGeGeometryIntersector, RangesAreClippedToTheOperandsUnlessGivenAsTheyStand) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 0, 0));  // [0, 1]
  const KvGeLine3d line(P(0, 0, 0), V(1, 0, 0));       // unbounded
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(-2.0, 2.0),
                              -kGiPi, kGiPi);
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  struct Case {
    const char* what;
    const KvGeCurve3d* curve;
    KvGeRange given;
    bool asGiven;
    KvGeRange stored;
  };
  const Case cases[] = {
      {"segment, open range", &segment, kGiOpen, false, {0.0, 1.0}},
      {"segment, inner range", &segment, {0.25, 0.5}, false, {0.25, 0.5}},
      {"segment, overhanging range", &segment, {-3.0, 0.5}, false, {0.0, 0.5}},
      {"segment, range as given", &segment, {-3.0, 7.0}, true, {-3.0, 7.0}},
      {"line, open range", &line, kGiOpen, false, kGiOpen},
      {"line, one open side", &line, {-1e101, 4.0}, false, {-1e100, 4.0}},
      {"line, finite range", &line, {-2.0, 4.0}, false, {-2.0, 4.0}},
  };
  for (const Case& c : cases) {
    KvGeGeometryIntersector x;
    x.setCurve(c.curve, c.given, c.asGiven);
    EXPECT_EQ(x.curveRange().lowerBound, c.stored.lowerBound) << c.what;
    EXPECT_EQ(x.curveRange().upperBound, c.stored.upperBound) << c.what;
  }
  // The uv box is clipped to the surface's envelope: the cylinder's height is [-2, 2].
  KvGeGeometryIntersector x;
  x.setSurface(&cylinder, KvGeRange{-5.0, 1.0}, kGiOpen, nullptr);
  EXPECT_EQ(x.uRange().lowerBound, -2.0);
  EXPECT_EQ(x.uRange().upperBound, 1.0);
  EXPECT_EQ(x.vRange().lowerBound, -kGiPi);
  EXPECT_EQ(x.vRange().upperBound, kGiPi);
  x.setSurface(&plane, KvGeRange{-1e300, 3.0}, KvGeRange{-4.0, 1e300}, nullptr);
  EXPECT_EQ(x.uRange().lowerBound, -1e100);
  EXPECT_EQ(x.uRange().upperBound, 3.0);
  EXPECT_EQ(x.vRange().lowerBound, -4.0);
  EXPECT_EQ(x.vRange().upperBound, 1e100);
}

TEST(KvGeGeometryIntersector, RecognisedInputIsSolvedByTheClosedForms) {
  const KvGeSphere sphere(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2, -kGiPi,
                          kGiPi);
  // A cubic spline that is the straight line y = 0.5, z = 0 from x = -5 to 5, unevenly
  // parameterised, so the line that replaces it has parameters of its own.
  KvArray<KvGePoint3d> points;
  for (const double x : {-5.0, -4.5, 1.0, 5.0})
    points.pushBack(P(x, 0.5, 0));
  KvArray<double> knots;
  for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
    knots.pushBack(k);
  const KvGeNurbCurve3d spline(3, KvGeKnotSequence(knots, 1e-9), points, false);
  // The ruled surface between two equal half circles of radius 2 about z (a half cylinder in
  // disguise, y >= 0), and a circle in z = 1 that crosses the whole cylinder twice, once there.
  const KvGeCircArc3d ring0(P(0, 0, -1), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kGiPi);
  const KvGeCircArc3d ring1(P(0, 0, 3), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kGiPi);
  const KvGeRuled ruled(ring0, ring1);
  const KvGeCircArc3d circle(P(1, 0, 1), V(0, 0, 1), 2.0);
  struct Case {
    const char* what;
    const KvGeCurve3d* curve;
    const KvGeSurface* surface;
    size_t points;
  };
  const Case cases[] = {
      {"spline line through a sphere", &spline, &sphere, 2},
      {"circle across a ruled half cylinder", &circle, &ruled, 1},
  };
  for (const Case& c : cases) {
    for (const bool recognize : {false, true}) {
      KvGeIntersectionSettings settings;
      settings.setGenericAlgorithm(false).setRecognizeInput(recognize);
      KvGeGeometryIntersector x;
      x.applySettings(settings);
      x.setCurve(c.curve, kGiOpen, false);
      x.setSurface(c.surface, kGiOpen, kGiOpen, nullptr);
      const bool ok = x.run();
      // Without recognition no closed form takes free-form input.
      ASSERT_EQ(ok, recognize) << c.what;
      if (!recognize) continue;
      EXPECT_TRUE(x.solvedAnalytically()) << c.what;
      ASSERT_EQ(x.results().length(), int32_t(c.points)) << c.what;
      // The results are in the given operands' parameters.
      for (const KvGeCurveSurfaceIntersection& r : x.results()) {
        EXPECT_FALSE(r.isOverlap()) << c.what;
        const P onCurve = c.curve->evalPoint(r.param);
        EXPECT_LT(onCurve.distanceTo(c.surface->evalPoint(r.uv)), 1e-9) << c.what;
        if (c.surface == &sphere) EXPECT_NEAR(onCurve.distanceTo(P(0, 0, 0)), 2.0, 1e-9);
        if (c.surface == &ruled) EXPECT_LT(onCurve.distanceTo(P(0.5, std::sqrt(3.75), 1)), 1e-9);
      }
    }
  }
}

}  // namespace kvgegeometryintersectortest

namespace kvgegeometryintersectortest {

TEST(KvGeGeometryIntersector, LinesAgainstExtrudedSurfacesAreSolvedInClosedForm) {
  // A flat strip in z = 0 between two parallel rails, and a tube of radius 2 about z between
  // two equal circles at z = -1 and z = 3: ruled surfaces that are a plane and an extrusion.
  const KvGeLineSeg3d rail0(P(0, 0, 0), P(4, 0, 0));
  const KvGeLineSeg3d rail1(P(0, 3, 0), P(4, 3, 0));
  const KvGeRuled strip(rail0, rail1);
  const KvGeCircArc3d ring0(P(0, 0, -1), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, 2 * kGiPi);
  const KvGeCircArc3d ring1(P(0, 0, 3), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, 2 * kGiPi);
  const KvGeRuled tube(ring0, ring1);
  const double x = std::sqrt(3.75);
  struct Case {
    const char* what;
    const KvGeSurface* surface;
    P a, b;
    std::vector<P> points;
    // The z range of the one overlap expected, if any.
    bool overlap;
    double z0, z1;
  };
  const Case cases[] = {
      {"through the strip", &strip, P(1, 1, -1), P(1, 1, 1), {P(1, 1, 0)}, false, 0, 0},
      {"past the strip", &strip, P(6, 1, -1), P(6, 1, 1), {}, false, 0, 0},
      {"across the tube", &tube, P(-5, 0.5, 1), P(5, 0.5, 1), {P(x, 0.5, 1), P(-x, 0.5, 1)}, false,
       0, 0},
      {"along the tube", &tube, P(2, 0, -5), P(2, 0, 5), {}, true, -1, 3},
      {"along, off the tube", &tube, P(3, 0, -5), P(3, 0, 5), {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    const KvGeLineSeg3d segment(c.a, c.b);
    KvGeIntersectionSettings settings;
    settings.setGenericAlgorithm(false).setSkipEndPointsFromResult(true);
    auto x = std::make_shared<KvGeGeometryIntersector>();
    x->applySettings(settings);
    x->setCurve(&segment, giDomain(segment), false);
    x->setSurface(c.surface, kGiOpen, kGiOpen, nullptr);
    const GiRun r = giIntersect(*x);
    ASSERT_TRUE(r.ok) << c.what;
    EXPECT_TRUE(x->solvedAnalytically()) << c.what;
    ASSERT_EQ(r.points.size(), c.points.size()) << c.what;
    for (const P& expected : c.points) {
      bool found = false;
      for (const auto& p : r.points) {
        const P q = segment.evalPoint(p.param);
        found = found || q.distanceTo(expected) < 1e-9;
        EXPECT_LT(q.distanceTo(c.surface->evalPoint(p.uv)), 1e-9) << c.what;
      }
      EXPECT_TRUE(found) << c.what << ": (" << expected.x << ", " << expected.y << ")";
    }
    ASSERT_EQ(r.overlaps.size(), c.overlap ? 1u : 0u) << c.what;
    if (c.overlap) {
      const double za = segment.evalPoint(r.overlaps[0].range.lowerBound).z;
      const double zb = segment.evalPoint(r.overlaps[0].range.upperBound).z;
      EXPECT_NEAR(std::min(za, zb), c.z0, 1e-9) << c.what;
      EXPECT_NEAR(std::max(za, zb), c.z1, 1e-9) << c.what;
    }
  }
}

TEST(KvGeGeometryIntersector, ACircleOfTheTubeRadiusOffTheSpineIsLeftToTheGenericPath) {
  const KvGeTorus torus(3.0, 1.0, P(0, 0, 0), V(0, 0, 1));
  struct Case {
    const char* what;
    P centre;
    V normal;
    bool closedForm;
  };
  const Case cases[] = {
      {"tube circle", P(3, 0, 0), V(0, 1, 0), true},
      {"tube-sized circle off the spine", P(3.2, 0, 0.1), V(0, 1, 0.2), false},
      {"tube-sized circle about a spine point, flat", P(3, 0, 0), V(0, 0, 1), false},
  };
  for (const Case& c : cases) {
    const KvGeCircArc3d arc(c.centre, giUnit(c.normal), 1.0);
    for (const bool generic : {true, false}) {
      KvGeIntersectionSettings settings;
      settings.setGenericAlgorithm(generic);
      KvGeGeometryIntersector x;
      x.applySettings(settings);
      x.setCurve(&arc, giDomain(arc), false);
      x.setSurface(&torus, kGiOpen, kGiOpen, nullptr);
      EXPECT_EQ(x.run(), c.closedForm || generic) << c.what;
      EXPECT_EQ(x.solvedAnalytically(), c.closedForm) << c.what;
    }
  }
}

}  // namespace kvgegeometryintersectortest

namespace kvgegeometryintersectortest {

TEST(KvGeGeometryIntersector, BoundaryHitsAreRecordedOnceWithTheIdOfTheFirstCloseHit) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 0, 0));
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const double tolP = 1e-6;
  KvGeCurveSurfaceGenericIntersector engine;
  KvGeBoundaryHits hits;
  struct Step {
    const char* what;
    P point;
    double param;
    KvGePoint2d uv;
    bool recorded;
    int32_t id;
    // Of the known point handed to the engine, when recorded.
    P knownPoint;
    double knownParam;
  };
  const Step steps[] = {
      {"first hit", P(0.5, 0, 0), 0.5, {0.5, 0}, true, 1, P(0.5, 0, 0), 0.5},
      {"the same point again", P(0.5 + 1e-7, 0, 0), 0.5 + 1e-7, {0.5 + 1e-7, 0}, false, 1,
       P(), 0},
      {"another point", P(0.2, 0, 0), 0.2, {0.2, 0}, true, 2, P(0.2, 0, 0), 0.2},
      // Close in space but far along the curve: a new hit at the first one's point, by its id.
      {"same place, other parameter", P(0.5 + 1e-7, 0, 0), 0.9, {0.9, 0}, true, 1, P(0.5, 0, 0),
       0.9},
      // Same point and parameter, far in uv: recorded, with the first hit's parameter.
      {"same place, other uv", P(0.5, 0, 0), 0.5 + 1e-8, {0.5, 0.3}, true, 1, P(0.5, 0, 0), 0.5},
  };
  int32_t known = 0;
  for (const Step& s : steps) {
    int32_t id = -7;
    EXPECT_EQ(kvgeRecordBoundaryHit(segment, plane, s.point, s.param, s.uv, tolP, engine, hits, id),
              s.recorded)
        << s.what;
    EXPECT_EQ(id, s.id) << s.what;
    known += s.recorded;
    ASSERT_EQ(hits.points.length(), known) << s.what;
    ASSERT_EQ(engine.knownPoints().length(), known) << s.what;
    if (!s.recorded) continue;
    const KvGeKnownPoint& k = engine.knownPoints()[known - 1];
    EXPECT_EQ(k.vertexId, s.id) << s.what;
    EXPECT_EQ(k.point, s.knownPoint) << s.what;
    EXPECT_EQ(k.param, s.knownParam) << s.what;
    EXPECT_EQ(hits.params[known - 1], s.knownParam) << s.what;
  }
}

}  // namespace kvgegeometryintersectortest

namespace kvgegeometryintersectortest {

TEST(KvGeGeometryIntersector, ASegmentOfNoLengthMeetsAPlaneWhereItLies) {
  const KvGePlane plane(P(0, 0, 1), V(0, 0, 1));
  struct Case {
    P at;
    size_t points;
  };
  const Case cases[] = {{P(2, 3, 1), 1}, {P(2, 3, 1 + 5e-11), 1}, {P(2, 3, 1.5), 0}};
  for (const Case& c : cases) {
    const KvGeLineSeg3d dot(c.at, c.at);
    KvGeIntersectionSettings settings;
    settings.setGenericAlgorithm(false);
    auto x = std::make_shared<KvGeGeometryIntersector>();
    x->applySettings(settings);
    x->setCurve(&dot, giDomain(dot), false);
    x->setSurface(&plane, kGiOpen, kGiOpen, nullptr);
    const GiRun r = giIntersect(*x);
    ASSERT_TRUE(r.ok) << c.at.z;
    EXPECT_TRUE(x->solvedAnalytically()) << c.at.z;
    EXPECT_TRUE(r.overlaps.empty()) << c.at.z;
    ASSERT_EQ(r.points.size(), c.points) << c.at.z;
    if (c.points) EXPECT_LT(plane.evalPoint(r.points[0].uv).distanceTo(c.at), 1e-10);
  }
}

}  // namespace kvgegeometryintersectortest

namespace kvgegeometryintersectortest {

TEST(KvGeGeometryIntersector, ARecognisedFaceKeepsItsRegion) {
  // The ruled surface between two half circles of radius 2 about z (u along the rails, v from
  // z = -1 to z = 3) is a half cylinder in disguise. A circle in z = 1 crosses it once, at the
  // angle 1.318 (u = 0.42); the faces are the halves u < 0.5 and u > 0.5 of the box.
  const KvGeCircArc3d ring0(P(0, 0, -1), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kGiPi);
  const KvGeCircArc3d ring1(P(0, 0, 3), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kGiPi);
  const KvGeRuled ruled(ring0, ring1);
  const KvGeCircArc3d circle(P(1, 0, 1), V(0, 0, 1), 2.0);
  const P crossing(0.5, std::sqrt(3.75), 1);
  struct Case {
    const char* what;
    double u0, u1;
    size_t points;
  };
  const Case cases[] = {{"face holding the crossing", 0.0, 0.5, 1},
                        {"face beside it", 0.5, 1.0, 0}};
  for (const Case& c : cases) {
    KvGeRegion region;
    region.surface = &ruled;
    kvgeregiontest::addBoxLoop(region, c.u0, 0.0, c.u1, 1.0);
    KvGeIntersectionSettings settings;
    settings.setGenericAlgorithm(false).setRecognizeInput(true);
    auto x = std::make_shared<KvGeGeometryIntersector>();
    x->applySettings(settings);
    x->setCurve(&circle, giDomain(circle), false);
    x->setSurface(&ruled, kGiOpen, kGiOpen, &region);
    const GiRun r = giIntersect(*x);
    // Answered in closed form on the recognised cylinder, the region carried over to it.
    ASSERT_TRUE(r.ok) << c.what;
    EXPECT_TRUE(x->solvedAnalytically()) << c.what;
    ASSERT_EQ(r.points.size(), c.points) << c.what;
    for (const auto& p : r.points) {
      EXPECT_LT(circle.evalPoint(p.param).distanceTo(crossing), 1e-9) << c.what;
      EXPECT_LT(ruled.evalPoint(p.uv).distanceTo(crossing), 1e-9) << c.what;
    }
  }
}

}  // namespace kvgegeometryintersectortest
namespace kvgegeometryintersectortest {

TEST(KvGeGeometryIntersector, ARecognisedWholeTurnKeepsItsWholeTurn) {
  // The ruled surface between two full circles of radius 2 about z is a whole cylinder: the
  // corners of its box all lie on one ruling. A segment and a circle in z = 1 cross it twice.
  const KvGeCircArc3d ring0(P(0, 0, -1), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, 2 * kGiPi);
  const KvGeCircArc3d ring1(P(0, 0, 3), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, 2 * kGiPi);
  const KvGeRuled tube(ring0, ring1);
  const KvGeLineSeg3d across(P(-5, 0.5, 1), P(5, 0.5, 1));
  const KvGeCircArc3d circle(P(1, 0, 1), V(0, 0, 1), 2.0);
  const KvGeCurve3d* curves[] = {&across, &circle};
  for (const KvGeCurve3d* curve : curves) {
    for (const bool recognize : {false, true}) {
      KvGeIntersectionSettings settings;
      settings.setRecognizeInput(recognize);
      auto x = std::make_shared<KvGeGeometryIntersector>();
      x->applySettings(settings);
      x->setCurve(curve, giDomain(*curve), false);
      x->setSurface(&tube, kGiOpen, kGiOpen, nullptr);
      const GiRun r = giIntersect(*x);
      ASSERT_TRUE(r.ok) << curve->kind() << " " << recognize;
      if (recognize) EXPECT_TRUE(x->solvedAnalytically()) << curve->kind();
      ASSERT_EQ(r.points.size(), 2u) << curve->kind() << " " << recognize;
      for (const auto& p : r.points) {
        const P q = curve->evalPoint(p.param);
        EXPECT_NEAR(std::hypot(q.x, q.y), 2.0, 1e-9) << curve->kind() << " " << recognize;
        EXPECT_LT(tube.evalPoint(p.uv).distanceTo(q), 1e-9) << curve->kind() << " " << recognize;
      }
    }
  }
}

TEST(KvGeGeometryIntersector, ReleasingAllUvCurvesLeavesThemToTheCaller) {
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 2, 0));
  std::vector<std::unique_ptr<KvGeCurve2d>> kept;
  double start = 0.0;
  {
    KvGeGeometryIntersector x;
    x.setCurve(&segment, giDomain(segment), false);
    x.setSurface(&plane, kGiOpen, kGiOpen, nullptr);
    // Each run starts from no results, but the uv curves of earlier runs stay owned.
    ASSERT_TRUE(x.run());
    ASSERT_EQ(x.results().length(), 1);
    kept.emplace_back(x.results()[0].uvCurve);
    ASSERT_TRUE(x.run());
    ASSERT_EQ(x.results().length(), 1);
    ASSERT_EQ(x.ownedUvCurveCount(), 2);
    kept.emplace_back(x.results()[0].uvCurve);
    ASSERT_NE(kept[0].get(), kept[1].get());
    start = x.results()[0].uvRange.lowerBound;
    x.releaseUvCurves();
    EXPECT_EQ(x.ownedUvCurveCount(), 0);
  }
  // Still alive after the intersector is gone (the sanitizer reports a use after free otherwise).
  for (const auto& uvCurve : kept)
    EXPECT_LT(segment.distanceTo(plane.evalPoint(uvCurve->evalPoint(start))), 1e-9);
}

TEST(KvGeGeometryIntersector, NewRecordsAreEmptyAndPointRecordsHaveNoUvCurve) {
  KvArray<KvGeCurveSurfaceIntersection> grown;
  grown.resize(2);
  for (const KvGeCurveSurfaceIntersection& r : grown) {
    EXPECT_TRUE(std::isinf(r.uv.x) && r.uv.x > 0 && std::isinf(r.uv.y) && r.uv.y > 0);
    EXPECT_TRUE(std::isinf(r.param) && r.param > 0);
    EXPECT_EQ(r.range.lowerBound, 1e100);
    EXPECT_EQ(r.range.upperBound, -1e100);
    EXPECT_EQ(r.uvRange.lowerBound, 1e100);
    EXPECT_EQ(r.uvRange.upperBound, -1e100);
    EXPECT_FALSE(r.reversed);
    EXPECT_FALSE(r.isOverlap());
  }
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  const KvGeLineSeg3d crossing(P(0, 0, -1), P(0, 0, 1));
  const GiRun r = giIntersect(crossing, giDomain(crossing), plane);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.points.size(), 1u);
  EXPECT_EQ(r.points[0].uvRange.lowerBound, 1e100);
  EXPECT_EQ(r.points[0].uvRange.upperBound, -1e100);
  EXPECT_FALSE(r.points[0].reversed);
}

TEST(KvGeGeometryIntersector, EachCurveAndSurfaceKindGoesToItsClosedForm) {
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  const KvGeBoundedPlane boundedPlane;  // the whole XY plane
  const KvGeSphere sphere(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2, -kGiPi,
                          kGiPi);
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(-3.0, 3.0),
                              -kGiPi, kGiPi);
  // Half-angle 0.4 about z, radius 2 at z = 0, apex at z = -2 cot 0.4.
  const KvGeCone cone(std::cos(0.4), std::sin(0.4), P(0, 0, 0), 2.0, V(0, 0, 1), V(1, 0, 0),
                      KvGeParamInterval(-1.0, 1.0), -kGiPi, kGiPi);
  const KvGeTorus torus(3.0, 1.0, P(0, 0, 0), V(0, 0, 1));
  KvArray<KvGePoint3d> net;
  for (const P& p : {P(0, 0, 0), P(0, 4, 1), P(4, 0, 1), P(4, 4, 0)})
    net.pushBack(p);
  KvArray<double> knots;
  for (const double k : {0.0, 0.0, 1.0, 1.0})
    knots.pushBack(k);
  KvGeNurbSurface twisted;
  twisted.set(1, 1, 0, 0, 2, 2, net, KvArray<double>(), KvGeKnotSequence(knots, 1e-9),
              KvGeKnotSequence(knots, 1e-9));

  const KvGeLineSeg3d vertical(P(0.5, 0.5, -1), P(0.5, 0.5, 1));
  const KvGeRay3d ray(P(-5, 0, 0), V(1, 0, 0));
  const KvGeLine3d alongX(P(-5, 0, 0), V(1, 0, 0));
  const KvGeLine3d ruling(P(2, 0, 0), V(std::sin(0.4), 0, std::cos(0.4)));
  const KvGeLine3d diagonal(P(1, 1, -1), V(0.1, 0.2, 1));
  const KvGeCircArc3d upright(P(0, 0, 0), V(1, 0, 0), 1.0);
  const KvGeCircArc3d parallelOfCone(P(0, 0, 0), V(0, 0, 1), 2.0);
  const KvGeCircArc3d acrossCone(P(2, 0, 0), V(0, 1, 0), 0.5);
  const KvGeCircArc3d acrossTube(P(3.5, 0, 1), V(0, 1, 0), 1.0);
  const KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 0, 1), 2.0, 1.0);
  struct Case {
    const char* what;
    const KvGeCurve3d* curve;
    const KvGeSurface* surface;
    bool decided;  // by the closed forms alone
    size_t points;
    size_t overlaps;
  };
  const Case cases[] = {
      {"segment / plane", &vertical, &plane, true, 1, 0},
      {"segment / bounded plane", &vertical, &boundedPlane, true, 1, 0},
      {"ray / sphere", &ray, &sphere, true, 2, 0},
      {"line / cone", &alongX, &cone, true, 2, 0},
      {"line along a ruling / cone", &ruling, &cone, true, 0, 1},
      {"line / cylinder", &alongX, &cylinder, true, 2, 0},
      {"line / torus", &alongX, &torus, true, 4, 0},
      {"line / twisted spline patch", &diagonal, &twisted, false, 0, 0},
      {"circle / plane", &upright, &plane, true, 2, 0},
      {"circle / bounded plane", &upright, &boundedPlane, true, 2, 0},
      {"circle / sphere", &upright, &sphere, true, 0, 0},
      {"circle / cylinder", &upright, &cylinder, true, 2, 0},
      {"parallel circle / cone", &parallelOfCone, &cone, true, 0, 1},
      {"circle across a ruling / cone", &acrossCone, &cone, true, 2, 0},
      {"circle / torus", &acrossTube, &torus, true, 2, 0},
      {"circle / spline patch", &upright, &twisted, false, 0, 0},
      {"ellipse / plane", &ellipse, &plane, false, 0, 0},
  };
  for (const Case& c : cases) {
    KvGeIntersectionSettings analyticOnly;
    analyticOnly.setGenericAlgorithm(false);
    KvGeGeometryIntersector x;
    x.applySettings(analyticOnly);
    x.setCurve(c.curve, kGiOpen, false);
    x.setSurface(c.surface, kGiOpen, kGiOpen, nullptr);
    const GiRun r = giIntersect(x);
    EXPECT_EQ(r.ok, c.decided) << c.what;
    EXPECT_EQ(x.solvedAnalytically(), c.decided) << c.what;
    if (!c.decided) continue;
    EXPECT_EQ(r.points.size(), c.points) << c.what;
    EXPECT_EQ(r.overlaps.size(), c.overlaps) << c.what;
    for (const auto& p : r.points)
      EXPECT_LT(c.curve->evalPoint(p.param).distanceTo(c.surface->evalPoint(p.uv)), 1e-9) << c.what;
  }
}

TEST(KvGeGeometryIntersector, AParallelCircleLiesOnATorusWithinSixTolerances) {
  // At height 0.6 the tube of the torus (3, 1) passes at radius 3.8; a circle of radius 3.8 + d
  // there misses the torus' equation e^2 + (A - R)^2 - B^2 by about 1.6 d.
  const KvGeTorus torus(3.0, 1.0, P(0, 0, 0), V(0, 0, 1));
  const double tolP = 1e-6;
  const struct {
    double miss;  // in units of tolP
    bool onTorus;
  } cases[] = {{0.0, true}, {5.0, true}, {-5.0, true}, {7.0, false}, {-7.0, false}};
  for (const auto& c : cases) {
    const KvGeCircArc3d arc(P(0, 0, 0.6), V(0, 0, 1), 3.8 + c.miss * tolP / 1.6);
    KvGeIntersectionSettings settings;
    settings.tol3d = KvGeTolerance{tolP, tolP};
    // Unbounded: the overlap is kept as the closed form gives it, without the face's own test.
    settings.setGenericAlgorithm(false).setUnboundedMode(true);
    KvGeGeometryIntersector x;
    x.applySettings(settings);
    x.setCurve(&arc, kGiOpen, false);
    x.setSurface(&torus, kGiOpen, kGiOpen, nullptr);
    const GiRun r = giIntersect(x);
    EXPECT_EQ(r.ok, c.onTorus) << c.miss;
    if (!c.onTorus) continue;
    ASSERT_EQ(r.overlaps.size(), 1u) << c.miss;
    EXPECT_NEAR(r.overlaps[0].range.upperBound - r.overlaps[0].range.lowerBound, 2 * kGiPi, 1e-9);
  }
}

TEST(KvGeGeometryIntersector, ACurveEndingOnTheSurfaceIsFoundExactlyAtItsEnd) {
  // The segment ends where it touches the sphere: a touch the subdivision alone finds only to
  // within its own tolerance; the end's own test finds it at the end.
  const KvGeSphere sphere(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kGiPi / 2, kGiPi / 2, -kGiPi,
                          kGiPi);
  const KvGeLineSeg3d segment(P(-1, 2, 0), P(0, 2, 0));
  KvGeIntersectionSettings generic;
  generic.setAnalyticCases(false);
  const GiRun r = giIntersect(segment, giDomain(segment), sphere, generic);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.points.size(), 1u);
  EXPECT_NEAR(r.points[0].param, giDomain(segment).upperBound, 1e-12);
  EXPECT_LT(segment.evalPoint(r.points[0].param).distanceTo(P(0, 2, 0)), 1e-12);
}

}  // namespace kvgegeometryintersectortest

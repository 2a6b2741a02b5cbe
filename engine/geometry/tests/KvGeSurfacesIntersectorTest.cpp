#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeIntersectionRecord.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionTestSupport.h"
#include "KvGeReplayOperators.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeTorus.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgesurfacesintersectortest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

constexpr double kSsPi = std::numbers::pi;
constexpr double kSsOpen = 1e100;
// Analytic results are exact up to rounding; this is what "on the surface" means here.
constexpr double kSsOnTol = 1e-8;
const KvGeRange kSsWhole{-kSsOpen, kSsOpen};

// Distance of a point from each kind of surface, written from the surfaces' definitions and
// nothing of the code under test. A surface unknown to the oracle answers NaN (the test fails).
struct SsOracle {
  enum Kind { kPlaneO, kSphereO, kCylinderO, kConeO, kTorusO, kEllipCylinderO } kind;
  P origin;
  V axis;          // plane normal, cylinder / cone / torus axis (unit)
  V major;         // elliptical cylinder major direction (unit)
  double a = 0.0;  // radius; cone half angle; torus major radius; ellipse major radius
  double b = 0.0;  // torus minor radius; ellipse minor radius

  double distance(const P& p) const {
    const V d = p - origin;
    const double h = d.dotProduct(axis);
    const double rho = (d - axis * h).length();
    switch (kind) {
      case kPlaneO:
        return std::fabs(h);
      case kSphereO:
        return std::fabs(d.length() - a);
      case kCylinderO:
        return std::fabs(rho - a);
      case kConeO: {
        // origin is the apex, axis points into the nappe.
        if (rho * std::sin(a) + h * std::cos(a) < 0.0) return d.length();
        return std::fabs(rho * std::cos(a) - h * std::sin(a));
      }
      case kTorusO:
        return std::fabs(std::hypot(rho - a, h) - b);
      case kEllipCylinderO: {
        const V minor = axis.cross(major);
        const double x = d.dotProduct(major), y = d.dotProduct(minor);
        // The implicit residual scaled to a length: zero exactly on the surface.
        return std::fabs(std::sqrt((x / a) * (x / a) + (y / b) * (y / b)) - 1.0) * std::min(a, b);
      }
    }
    return std::numeric_limits<double>::quiet_NaN();
  }
};

struct SsSide {
  std::shared_ptr<KvGeSurface> surface;
  SsOracle oracle;
  KvGeRange u = kSsWhole;
  KvGeRange v = kSsWhole;
};

SsSide ssPlane(const P& o, const V& n) {
  const V unit = n * (1.0 / n.length());
  return {std::make_shared<KvGePlane>(o, n), {SsOracle::kPlaneO, o, unit, V(), 0, 0}};
}
SsSide ssSphere(const P& c, double r) {
  return {std::make_shared<KvGeSphere>(r, c, V(0, 0, 1), V(1, 0, 0), -kSsPi / 2, kSsPi / 2, -kSsPi,
                                       kSsPi),
          {SsOracle::kSphereO, c, V(0, 0, 1), V(), r, 0}};
}
SsSide ssCylinder(const P& o, const V& axis, const V& ref, double r, double h0, double h1) {
  return {std::make_shared<KvGeCylinder>(r, o, axis, ref, KvGeParamInterval(h0, h1), -kSsPi, kSsPi),
          {SsOracle::kCylinderO, o, axis * (1.0 / axis.length()), V(), r, 0}};
}
// The cone with its apex at the origin, opening along +z with the half angle, cut at height 4.
SsSide ssCone(double halfAngle) {
  const double c = std::cos(halfAngle), s = std::sin(halfAngle);
  // Base circle at height 4 with radius 4 tan(angle); the heights run down to the apex.
  auto cone = std::make_shared<KvGeCone>(c, s, P(0, 0, 4), 4.0 * s / c, V(0, 0, 1), V(1, 0, 0),
                                         KvGeParamInterval(-4.0, 0.0), -kSsPi, kSsPi);
  return {cone, {SsOracle::kConeO, P(0, 0, 0), V(0, 0, 1), V(), halfAngle, 0}};
}
SsSide ssTorus(double major, double minor) {
  return {std::make_shared<KvGeTorus>(major, minor, P(0, 0, 0), V(0, 0, 1)),
          {SsOracle::kTorusO, P(0, 0, 0), V(0, 0, 1), V(), major, minor}};
}
SsSide ssEllipCylinder(const P& o, double major, double minor) {
  return {std::make_shared<KvGeEllipCylinder>(minor, major, o, V(0, 0, 1), V(1, 0, 0),
                                              KvGeParamInterval(-3.0, 3.0), -kSsPi, kSsPi),
          {SsOracle::kEllipCylinderO, o, V(0, 0, 1), V(1, 0, 0), major, minor}};
}
SsSide ssBox(SsSide side, const KvGeRange& u, const KvGeRange& v) {
  side.u = u;
  side.v = v;
  return side;
}

void ssSetUp(KvGeSurfacesIntersector& ssi, const SsSide& a, const SsSide& b) {
  ssi.setSurface(0, a.surface.get(), a.u, a.v);
  ssi.setSurface(1, b.surface.get(), b.u, b.v);
}

// Open curve ranges are sampled where any drawing lies.
double ssClamp(double t) { return std::clamp(t, -1000.0, 1000.0); }

// Every curve: 1,000 samples on both surfaces; both uv curves present, their images on both
// surfaces too. The worst distance found goes to worst.
void ssCheckCurves(const KvGeSurfacesIntersector& ssi, const SsSide& a, const SsSide& b,
                   double& worst) {
  worst = 0.0;
  for (const KvGeSurfacesIntersection& r : ssi.results()) {
    if (!r.isCurve()) continue;
    ASSERT_NE(r.uvCurve0, nullptr);
    ASSERT_NE(r.uvCurve1, nullptr);
    const double t0 = ssClamp(r.curveRange.lowerBound), t1 = ssClamp(r.curveRange.upperBound);
    ASSERT_LE(t0, t1);
    for (int32_t k = 0; k <= 1000; ++k) {
      const P p = r.curve->evalPoint(t0 + (t1 - t0) * k / 1000.0);
      worst = std::max({worst, a.oracle.distance(p), b.oracle.distance(p)});
    }
    const KvGeCurve2d* uvCurves[2] = {r.uvCurve0, r.uvCurve1};
    const KvGeRange uvRanges[2] = {r.uvRange0, r.uvRange1};
    const KvGeSurface* surfaces[2] = {a.surface.get(), b.surface.get()};
    for (int32_t side = 0; side < 2; ++side) {
      const double s0 = ssClamp(uvRanges[side].lowerBound), s1 = ssClamp(uvRanges[side].upperBound);
      for (int32_t k = 0; k <= 100; ++k) {
        const P p =
            surfaces[side]->evalPoint(uvCurves[side]->evalPoint(s0 + (s1 - s0) * k / 100.0));
        worst = std::max({worst, a.oracle.distance(p), b.oracle.distance(p)});
      }
    }
  }
}

struct SsCounts {
  int32_t points = 0;
  int32_t curves = 0;
  int32_t overlaps = 0;
};

SsCounts ssCount(const KvGeSurfacesIntersector& ssi) {
  SsCounts c;
  for (const KvGeSurfacesIntersection& r : ssi.results()) {
    if (r.isOverlap())
      ++c.overlaps;
    else if (r.isCurve())
      ++c.curves;
    else
      ++c.points;
  }
  return c;
}

// The largest distance from centre over the samples of every curve result.
double ssFarthest(const KvGeSurfacesIntersector& ssi, const P& centre) {
  double far = 0.0;
  for (const KvGeSurfacesIntersection& r : ssi.results()) {
    if (!r.isCurve()) continue;
    for (int32_t k = 0; k <= 1000; ++k) {
      const double t = r.curveRange.lowerBound +
                       (r.curveRange.upperBound - r.curveRange.lowerBound) * k / 1000.0;
      far = std::max(far, r.curve->evalPoint(t).distanceTo(centre));
    }
  }
  return far;
}

struct SsCase {
  const char* name;
  std::function<SsSide()> a;
  std::function<SsSide()> b;
  bool generic;
  bool answer;
  SsCounts counts;
  // Further facts of the case; empty for none.
  std::function<void(const KvGeSurfacesIntersector&)> extra;
};

void ssExpectPointsAt(const KvGeSurfacesIntersector& ssi, const SsSide& a,
                      const std::vector<P>& expected) {
  std::vector<P> got;
  for (const KvGeSurfacesIntersection& r : ssi.results())
    if (r.isPoint()) got.push_back(a.surface->evalPoint(r.uv0));
  ASSERT_EQ(got.size(), expected.size());
  for (const P& e : expected) {
    double best = 1e300;
    for (const P& g : got)
      best = std::min(best, g.distanceTo(e));
    EXPECT_LT(best, 1e-8);
  }
}

TEST(KvGeSurfacesIntersector, ClosedFormsGiveTheExactIntersections) {
  const double r2 = std::sqrt(2.0);
  const std::vector<SsCase> cases = {
      {"parallel planes",
       [] { return ssPlane(P(0, 0, 0), V(0, 0, 1)); },
       [] { return ssPlane(P(0, 0, 1), V(0, 0, 1)); },
       true,
       true,
       {0, 0, 0},
       {}},
      {"coincident planes, generic off",
       [] { return ssPlane(P(0, 0, 0), V(0, 0, 1)); },
       [] { return ssPlane(P(3, 1, 0), V(0, 0, -1)); },
       false,
       false,
       {0, 0, 0},
       {}},
      {"coincident planes, generic on",
       [] { return ssPlane(P(0, 0, 0), V(0, 0, 1)); },
       [] { return ssPlane(P(3, 1, 0), V(0, 0, -1)); },
       true,
       true,
       {0, 0, 1},
       {}},
      {"crossing planes",
       [] { return ssPlane(P(0, 0, 0), V(0, 0, 1)); },
       [] { return ssPlane(P(1, 0, 0), V(1, 1, 0)); },
       false,
       true,
       {0, 1, 0},
       {}},
      {"spheres touching outside",
       [] { return ssSphere(P(0, 0, 0), 1.0); },
       [] { return ssSphere(P(3, 0, 0), 2.0); },
       false,
       true,
       {1, 0, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         ASSERT_EQ(ssi.results().length(), 1);
         EXPECT_LT(ssi.surface(0)->evalPoint(ssi.results()[0].uv0).distanceTo(P(1, 0, 0)), 1e-9);
       }},
      {"small sphere touching inside",
       [] { return ssSphere(P(0, 0, 0), 3.0); },
       [] { return ssSphere(P(2, 0, 0), 1.0); },
       false,
       true,
       {1, 0, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         // On the far side of the small sphere from the big centre.
         ASSERT_EQ(ssi.results().length(), 1);
         EXPECT_LT(ssi.surface(0)->evalPoint(ssi.results()[0].uv0).distanceTo(P(3, 0, 0)), 1e-9);
       }},
      {"concentric spheres",
       [] { return ssSphere(P(1, 1, 1), 3.0); },
       [] { return ssSphere(P(1, 1, 1), 1.0); },
       false,
       true,
       {0, 0, 0},
       {}},
      {"equal concentric spheres",
       [] { return ssSphere(P(1, 1, 1), 2.0); },
       [] { return ssSphere(P(1, 1, 1), 2.0); },
       false,
       true,
       {0, 0, 1},
       {}},
      {"spheres cutting",
       [] { return ssSphere(P(0, 0, 0), 1.0); },
       [] { return ssSphere(P(0, 0, 1), 1.0); },
       false,
       true,
       {0, 1, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         // The circle of radius sqrt(3)/2 at height 1/2.
         EXPECT_NEAR(ssFarthest(ssi, P(0, 0, 0.5)), std::sqrt(3.0) / 2, 1e-9);
       }},
      {"plane through the centre: the equator",
       [] { return ssPlane(P(0, 0, 2), V(0, 0, 1)); },
       [] { return ssSphere(P(0, 0, 2), 1.5); },
       false,
       true,
       {0, 1, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         ASSERT_FALSE(ssi.results().isEmpty());
         EXPECT_NEAR(ssFarthest(ssi, P(0, 0, 2)), 1.5, 1e-9);
         // Its reference vector is the sphere's reference axis.
         const KvGeCurve3d* curve = ssi.results()[0].curve;
         ASSERT_EQ(curve->kind(), kCircArc3d);
         EXPECT_LT((static_cast<const KvGeCircArc3d*>(curve)->refVec() - V(1, 0, 0)).length(),
                   1e-12);
       }},
      {"plane along the north axis: a meridian",
       [] { return ssPlane(P(0.5, 0, 0), V(1, 0, 0)); },
       [] { return ssSphere(P(0, 0, 0), 1.0); },
       false,
       true,
       {0, 1, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         // Its reference vector is the sphere's north axis.
         ASSERT_FALSE(ssi.results().isEmpty());
         const KvGeCurve3d* curve = ssi.results()[0].curve;
         ASSERT_EQ(curve->kind(), kCircArc3d);
         EXPECT_LT((static_cast<const KvGeCircArc3d*>(curve)->refVec() - V(0, 0, 1)).length(),
                   1e-12);
         EXPECT_NEAR(ssFarthest(ssi, P(0.5, 0, 0)), std::sqrt(0.75), 1e-9);
       }},
      {"plane beside a sphere: nothing",
       [] { return ssPlane(P(0, 0, 1.5), V(0, 0, 1)); },
       [] { return ssSphere(P(0, 0, 0), 1.0); },
       false,
       true,
       {0, 0, 0},
       {}},
      {"tangent plane",
       [] { return ssPlane(P(0, 0, 1), V(0, 0, 1)); },
       [] { return ssSphere(P(0, 0, 0), 1.0); },
       false,
       true,
       {1, 0, 0},
       {}},
      {"sphere first, plane second",
       [] { return ssSphere(P(0, 0, 0), 2.0); },
       [] { return ssPlane(P(0, 0, 1), V(0, 0, 1)); },
       false,
       true,
       {0, 1, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         EXPECT_NEAR(ssFarthest(ssi, P(0, 0, 1)), std::sqrt(3.0), 1e-9);
       }},
      {"plane along a cylinder at R: one line",
       [] { return ssPlane(P(0, 2, 0), V(0, 1, 0)); },
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, -5, 5); },
       false,
       true,
       {0, 1, 0},
       {}},
      {"plane along a cylinder, closer: two lines",
       [] { return ssPlane(P(0, 1, 0), V(0, 1, 0)); },
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, -5, 5); },
       false,
       true,
       {0, 2, 0},
       {}},
      {"plane along a cylinder, farther: nothing",
       [] { return ssPlane(P(0, 3, 0), V(0, 1, 0)); },
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, -5, 5); },
       false,
       true,
       {0, 0, 0},
       {}},
      {"plane across a cylinder: its circle",
       [] { return ssPlane(P(0, 0, 1), V(0, 0, 1)); },
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, -5, 5); },
       false,
       true,
       {0, 1, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         // The cylinder's own iso-circle: it starts where the cylinder's angle starts, at -pi.
         ASSERT_EQ(ssi.results().length(), 1);
         const KvGeSurfacesIntersection& r = ssi.results()[0];
         EXPECT_NEAR(r.curveRange.lowerBound, -kSsPi, 1e-12);
         EXPECT_LT(r.curve->evalPoint(r.curveRange.lowerBound).distanceTo(P(-2, 0, 1)), 1e-9);
       }},
      {"oblique plane through a cylinder: an ellipse",
       [] { return ssPlane(P(0, 0, 1), V(1, 0, 1)); },
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -5, 5); },
       false,
       true,
       {0, 1, 0},
       [=](const KvGeSurfacesIntersector& ssi) {
         // Major radius R / cos 45 degrees about the centre (0, 0, 1).
         EXPECT_NEAR(ssFarthest(ssi, P(0, 0, 1)), r2, 1e-9);
       }},
      {"oblique plane against a cylinder's axis: an ellipse",
       [] { return ssPlane(P(0, 0, -1), V(1, 0, -2)); },
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -5, 5); },
       false,
       true,
       {0, 1, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         // Major radius R / cos of the angle between axis and normal: sqrt(5) / 2.
         EXPECT_NEAR(ssFarthest(ssi, P(0, 0, -1)), std::sqrt(5.0) / 2, 1e-9);
       }},
      {"equal cylinders crossing at sixty degrees",
       [] { return ssCylinder(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1.0, -5, 5); },
       [] { return ssCylinder(P(0, 0, 0), V(0.5, std::sqrt(0.75), 0), V(0, 0, 1), 1.0, -5, 5); },
       false,
       true,
       {2, 4, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         // Half angle 30 degrees: major radii r / sin 30 = 2 and r / cos 30.
         std::vector<double> radii;
         for (const KvGeSurfacesIntersection& r : ssi.results())
           if (r.isCurve())
             radii.push_back(static_cast<const KvGeEllipArc3d*>(r.curve)->majorRadius());
         std::sort(radii.begin(), radii.end());
         ASSERT_EQ(radii.size(), 4u);
         EXPECT_NEAR(radii[0], 1.0 / std::cos(kSsPi / 6), 1e-12);
         EXPECT_NEAR(radii[3], 2.0, 1e-12);
       }},
      {"equal cylinders crossing at right angles",
       [] { return ssCylinder(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1.0, -5, 5); },
       [] { return ssCylinder(P(0, 0, 0), V(0, 1, 0), V(0, 0, 1), 1.0, -5, 5); },
       false,
       true,
       {2, 4, 0},
       [=](const KvGeSurfacesIntersector& ssi) {
         EXPECT_NEAR(ssFarthest(ssi, P(0, 0, 0)), r2, 1e-9);
         for (const KvGeSurfacesIntersection& r : ssi.results()) {
           if (!r.isCurve()) continue;
           ASSERT_EQ(r.curve->kind(), kEllipArc3d);
           EXPECT_NEAR(static_cast<const KvGeEllipArc3d*>(r.curve)->majorRadius(), r2, 1e-12);
         }
       }},
      {"equal cylinders with skew axes: undecided",
       [] { return ssCylinder(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1.0, -5, 5); },
       [] { return ssCylinder(P(0, 0, 0.5), V(0, 1, 0), V(0, 0, 1), 1.0, -5, 5); },
       false,
       false,
       {0, 0, 0},
       {}},
      {"cylinders of different radii crossing",
       [] { return ssCylinder(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1.0, -5, 5); },
       [] { return ssCylinder(P(0, 0, 0), V(0, 1, 0), V(0, 0, 1), 0.5, -5, 5); },
       false,
       false,
       {0, 0, 0},
       {}},
      {"parallel cylinders touching: one ruling",
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -5, 5); },
       [] { return ssCylinder(P(3, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, -5, 5); },
       false,
       true,
       {0, 1, 0},
       {}},
      {"parallel cylinders cutting: two rulings",
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -5, 5); },
       [] { return ssCylinder(P(1, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -5, 5); },
       false,
       true,
       {0, 2, 0},
       {}},
      {"coaxial cylinders of different radii",
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -5, 5); },
       [] { return ssCylinder(P(0, 0, 2), V(0, 0, 1), V(1, 0, 0), 2.0, -5, 5); },
       false,
       true,
       {0, 0, 0},
       {}},
      {"sphere inside a cylinder touching its wall",
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, -5, 5); },
       [] { return ssSphere(P(1, 0, 0), 1.0); },
       false,
       true,
       {1, 0, 0},
       {}},
      {"sphere outside a cylinder touching it",
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -5, 5); },
       [] { return ssSphere(P(3, 0, 0), 2.0); },
       false,
       true,
       {1, 0, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         ASSERT_EQ(ssi.results().length(), 1);
         EXPECT_LT(ssi.surface(0)->evalPoint(ssi.results()[0].uv0).distanceTo(P(1, 0, 0)), 1e-9);
       }},
      {"sphere of the cylinder's radius on its axis",
       [] { return ssSphere(P(0, 0, 1), 2.0); },
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, -5, 5); },
       false,
       true,
       {0, 1, 0},
       {}},
      {"sphere and cylinder on one axis: two latitudes",
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -5, 5); },
       [] { return ssSphere(P(0, 0, 0), 2.0); },
       false,
       true,
       {0, 2, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         // Circles of radius 1 at heights +-sqrt(3).
         EXPECT_NEAR(ssFarthest(ssi, P(0, 0, 0)), 2.0, 1e-9);
       }},
      {"sphere centred on a cone's axis: two latitudes",
       [] { return ssCone(kSsPi / 4); },
       [] { return ssSphere(P(0, 0, 3), 2.5); },
       false,
       true,
       {0, 2, 0},
       {}},
      // The generator's line meets the sphere past the apex too, where the cone has no points.
      {"sphere around a cone's apex: one latitude",
       [] { return ssCone(kSsPi / 4); },
       [] { return ssSphere(P(0, 0, 0.5), 1.0); },
       false,
       true,
       {0, 1, 0},
       {}},
      {"sphere on a cone's axis through the apex",
       [] { return ssSphere(P(0, 0, 1), 1.0); },
       [] { return ssCone(kSsPi / 6); },
       false,
       true,
       {1, 1, 0},
       {}},
      {"sphere beside a cone, touching it",
       [] { return ssCone(kSsPi / 4); },
       [] { return ssSphere(P(2.0 + std::sqrt(0.5), 0, 2.0 - std::sqrt(0.5)), 1.0); },
       false,
       true,
       {1, 0, 0},
       {}},
      {"plane across a cone: one circle",
       [] { return ssPlane(P(0, 0, 1), V(0, 0, 1)); },
       [] { return ssCone(kSsPi / 4); },
       false,
       true,
       {0, 1, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         EXPECT_NEAR(ssFarthest(ssi, P(0, 0, 1)), 1.0, 1e-9);
       }},
      {"plane through a torus's axis: two meridians",
       [] { return ssTorus(3.0, 1.0); },
       [] { return ssPlane(P(0, 0, 0), V(0, 1, 0)); },
       false,
       true,
       {0, 2, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         // The two tube circles lie around (3, 0, 0) and (-3, 0, 0).
         std::set<int> sides;
         for (const KvGeSurfacesIntersection& r : ssi.results())
           if (r.isCurve())
             sides.insert(r.curve->evalPoint(r.curveRange.lowerBound).x > 0 ? 1 : -1);
         EXPECT_EQ(sides.size(), 2u);
       }},
      {"oblique plane across a torus: undecided",
       [] { return ssTorus(3.0, 1.0); },
       [] { return ssPlane(P(0, 0, 0.5), V(1, 0, 1)); },
       false,
       false,
       {0, 0, 0},
       {}},
      {"plane across a torus: two circles",
       [] { return ssPlane(P(0, 0, 0.5), V(0, 0, 1)); },
       [] { return ssTorus(3.0, 1.0); },
       false,
       true,
       {0, 2, 0},
       {}},
      {"plane parallel to a torus's axis touching its outside",
       [] { return ssTorus(3.0, 1.0); },
       [] { return ssPlane(P(4, 0, 0), V(1, 0, 0)); },
       false,
       true,
       {1, 0, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         ASSERT_EQ(ssi.results().length(), 1);
         EXPECT_LT(ssi.surface(0)->evalPoint(ssi.results()[0].uv0).distanceTo(P(4, 0, 0)), 1e-9);
       }},
      {"plane parallel to a torus's axis cutting it: undecided",
       [] { return ssTorus(3.0, 1.0); },
       [] { return ssPlane(P(3, 0, 0), V(1, 0, 0)); },
       false,
       false,
       {0, 0, 0},
       {}},
      {"equal coaxial cylinders: undecided",
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -5, 5); },
       [] { return ssCylinder(P(0, 0, 1), V(0, 0, 1), V(1, 0, 0), 1.0, -5, 5); },
       false,
       false,
       {0, 0, 0},
       {}},
      {"extrusions of one profile: undecided",
       [] { return ssEllipCylinder(P(0, 0, 0), 2.0, 1.0); },
       [] { return ssEllipCylinder(P(0, 0, 0), 2.0, 1.0); },
       false,
       false,
       {0, 0, 0},
       {}},
      {"parallel extrusions: rulings through the profile crossings",
       [] { return ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -3, 3); },
       [] { return ssEllipCylinder(P(1.5, 0, 0), 1.0, 2.0); },
       false,
       true,
       {0, 2, 0},
       {}},
      {"plane containing an extrusion's direction: rulings",
       [] { return ssEllipCylinder(P(0, 0, 0), 2.0, 1.0); },
       [] {
         return ssBox(ssPlane(P(1, 0, 0), V(1, 0, 0)), {-10, 10}, {-10, 10});
       },
       false,
       true,
       {0, 2, 0},
       {}},
      {"plane oblique to an extrusion's direction: undecided",
       [] { return ssEllipCylinder(P(0, 0, 0), 2.0, 1.0); },
       [] {
         return ssBox(ssPlane(P(0, 0, 0), V(1, 0, 1)), {-10, 10}, {-10, 10});
       },
       false,
       false,
       {0, 0, 0},
       {}},
      {"plane across an extrusion: the moved profile",
       [] {
         return ssBox(ssPlane(P(0, 0, 1), V(0, 0, 1)), {-10, 10}, {-10, 10});
       },
       [] { return ssEllipCylinder(P(0, 0, 0), 2.0, 1.0); },
       false,
       true,
       {0, 1, 0},
       [](const KvGeSurfacesIntersector& ssi) {
         EXPECT_NEAR(ssFarthest(ssi, P(0, 0, 1)), 2.0, 1e-9);
       }},
  };
  for (const SsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SsSide a = c.a(), b = c.b();
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, a, b);
    ssi.setGenericAlgorithm(c.generic);
    ASSERT_EQ(ssi.run(), c.answer);
    if (!c.answer) continue;
    EXPECT_TRUE(ssi.solvedAnalytically());
    const SsCounts got = ssCount(ssi);
    EXPECT_EQ(got.points, c.counts.points);
    EXPECT_EQ(got.curves, c.counts.curves);
    EXPECT_EQ(got.overlaps, c.counts.overlaps);
    double worst = 0.0;
    ssCheckCurves(ssi, a, b, worst);
    EXPECT_LT(worst, kSsOnTol);
    for (const KvGeSurfacesIntersection& r : ssi.results()) {
      if (!r.isPoint()) continue;
      const P p = a.surface->evalPoint(r.uv0);
      EXPECT_LT(b.surface->evalPoint(r.uv1).distanceTo(p), 1e-9);
      EXPECT_LT(std::max(a.oracle.distance(p), b.oracle.distance(p)), kSsOnTol);
    }
    if (c.extra) c.extra(ssi);
  }
}

TEST(KvGeSurfacesIntersector, TheTestConeIsTheOneItsOracleDescribes) {
  const SsSide cone = ssCone(kSsPi / 4);
  KvGeParamInterval u, v;
  cone.surface->getEnvelope(u, v);
  ASSERT_TRUE(u.isBounded());
  double lowest = 1e300, highest = -1e300;
  for (int32_t i = 0; i <= 10; ++i)
    for (int32_t j = 0; j <= 10; ++j) {
      const double uu = u.lowerBound + (u.upperBound - u.lowerBound) * i / 10.0;
      const double vv = v.lowerBound + (v.upperBound - v.lowerBound) * j / 10.0;
      const P p = cone.surface->evalPoint(KvGePoint2d(uu, vv));
      EXPECT_LT(cone.oracle.distance(p), 1e-12);
      lowest = std::min(lowest, p.z);
      highest = std::max(highest, p.z);
    }
  EXPECT_NEAR(lowest, 0.0, 1e-12);
  EXPECT_NEAR(highest, 4.0, 1e-12);
}

TEST(KvGeSurfacesIntersector, TouchPointsLieWhereTheGeometrySaysSo) {
  const SsSide a = ssSphere(P(0, 0, 0), 3.0), b = ssSphere(P(2, 0, 0), 1.0);
  KvGeSurfacesIntersector ssi;
  ssSetUp(ssi, a, b);
  ASSERT_TRUE(ssi.run());
  // Inside touch: on the far side of the small sphere from the big centre.
  ssExpectPointsAt(ssi, a, {P(3, 0, 0)});
  const SsSide cyl = ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, -5, 5);
  const SsSide ball = ssSphere(P(0, 1, 0.5), 1.0);
  KvGeSurfacesIntersector inner;
  ssSetUp(inner, cyl, ball);
  ASSERT_TRUE(inner.run());
  ssExpectPointsAt(inner, cyl, {P(0, 2, 0.5)});
  const SsSide ring = ssCylinder(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1.0, -5, 5);
  const SsSide ring2 = ssCylinder(P(0, 0, 0), V(0, 1, 0), V(0, 0, 1), 1.0, -5, 5);
  KvGeSurfacesIntersector cross;
  ssSetUp(cross, ring, ring2);
  ASSERT_TRUE(cross.run());
  ssExpectPointsAt(cross, ring, {P(0, 0, 1), P(0, 0, -1)});
}

TEST(KvGeSurfacesIntersector, FacesClipCurvesAndShortCurvesBecomePoints) {
  // The plane z = 0 over the unit square meets the plane x = 0.5 along one segment of length 1.
  SsSide floor = ssBox(ssPlane(P(0, 0, 0), V(0, 0, 1)), {0, 1}, {0, 1});
  floor.surface = std::make_shared<KvGePlane>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const SsSide wall = ssPlane(P(0.5, 0, 0), V(1, 0, 0));
  auto inSquare = [](const P& p) {
    return p.x > -1e-9 && p.x < 1 + 1e-9 && p.y > -1e-9 && p.y < 1 + 1e-9;
  };
  KvGeSurfacesIntersector ssi;
  ssSetUp(ssi, floor, wall);
  ASSERT_TRUE(ssi.run());
  ASSERT_EQ(ssCount(ssi).curves, 1);
  const KvGeSurfacesIntersection& r = ssi.results()[0];
  const P e0 = r.curve->evalPoint(r.curveRange.lowerBound);
  const P e1 = r.curve->evalPoint(r.curveRange.upperBound);
  EXPECT_TRUE(inSquare(e0));
  EXPECT_TRUE(inSquare(e1));
  // The whole chord x = 0.5 of the square: the clip cut neither too much nor too little.
  EXPECT_NEAR(e0.distanceTo(e1), 1.0, 1e-9);
  // The bounded stretch of the unbounded line is held as a segment.
  EXPECT_NE(r.curve->kind(), kLine3d);
  double worst = 0.0;
  ssCheckCurves(ssi, floor, wall, worst);
  EXPECT_LT(worst, kSsOnTol);

  // With a vertex list that lists nothing, a span shorter than the zero length is its middle.
  KvGeVertexList none(nullptr, KvArray<int32_t>());
  KvGeSurfacesIntersector shortened;
  ssSetUp(shortened, floor, wall);
  shortened.setVertexList(&none);
  shortened.setZeroCurveLength(5.0);
  ASSERT_TRUE(shortened.run());
  ASSERT_EQ(shortened.results().length(), 1);
  ASSERT_TRUE(shortened.results()[0].isPoint());
  EXPECT_LT(floor.surface->evalPoint(shortened.results()[0].uv0).distanceTo(e0 + (e1 - e0) * 0.5),
            1e-9);
  // Longer than the zero length: it stays a curve.
  KvGeSurfacesIntersector kept;
  ssSetUp(kept, floor, wall);
  kept.setVertexList(&none);
  kept.setZeroCurveLength(0.25);
  ASSERT_TRUE(kept.run());
  EXPECT_EQ(ssCount(kept).curves, 1);
  // A plane that misses the face: nothing.
  const SsSide away = ssPlane(P(2.5, 0, 0), V(1, 0, 0));
  KvGeSurfacesIntersector missed;
  ssSetUp(missed, floor, away);
  ASSERT_TRUE(missed.run());
  EXPECT_TRUE(missed.results().isEmpty());
}

TEST(KvGeSurfacesIntersector, AFaceRegionCutsTheCurvesAtItsHole) {
  // The square [0, 10]^2 of the plane z = 0 with the hole [3, 6]^2, met by the plane x = 4.5:
  // the line keeps y in [0, 3] and [6, 10].
  const auto floor = std::make_shared<KvGePlane>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  KvGeRegion region;
  region.surface = floor.get();
  auto addLoop = [&](const std::vector<KvGePoint2d>& ring) {
    kvgeregiontest::addChordLoop(region, *floor, ring);
  };
  addLoop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  addLoop({{3, 3}, {3, 6}, {6, 6}, {6, 3}});
  const SsSide wall = ssPlane(P(4.5, 0, 0), V(1, 0, 0));
  KvGeSurfacesIntersector ssi;
  ssi.setSurface(0, floor.get(), {0, 10}, {0, 10}, &region);
  ssi.setSurface(1, wall.surface.get(), kSsWhole, kSsWhole);
  ASSERT_TRUE(ssi.run());
  std::vector<std::pair<double, double>> spans;
  for (const KvGeSurfacesIntersection& r : ssi.results()) {
    ASSERT_TRUE(r.isCurve());
    const P e0 = r.curve->evalPoint(r.curveRange.lowerBound);
    const P e1 = r.curve->evalPoint(r.curveRange.upperBound);
    EXPECT_NEAR(e0.x, 4.5, 1e-9);
    EXPECT_NEAR(e1.x, 4.5, 1e-9);
    spans.push_back({std::min(e0.y, e1.y), std::max(e0.y, e1.y)});
  }
  std::sort(spans.begin(), spans.end());
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_NEAR(spans[0].first, 0.0, 1e-9);
  EXPECT_NEAR(spans[0].second, 3.0, 1e-9);
  EXPECT_NEAR(spans[1].first, 6.0, 1e-9);
  EXPECT_NEAR(spans[1].second, 10.0, 1e-9);
  // A point inside the hole is no point of the face.
  ssi.addPointResult(P(4.5, 4.5, 0));
  ssi.addPointResult(P(4.5, 1.0, 0));
  EXPECT_EQ(ssi.results().length(), 3);
}

TEST(KvGeSurfacesIntersector, CirclesThroughPolesAreSplitAndCopiesAreOwned) {
  // The plane x = 0 cuts the sphere along a meridian circle through both poles.
  const SsSide sphere = ssSphere(P(0, 0, 0), 1.0);
  const SsSide plane = ssPlane(P(0, 0, 0), V(1, 0, 0));
  for (bool copies : {false, true}) {
    SCOPED_TRACE(copies);
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, plane, sphere);
    ssi.setUseGeometryCopies(copies);
    ASSERT_TRUE(ssi.run());
    const SsCounts counts = ssCount(ssi);
    ASSERT_GE(counts.curves, 2);
    std::set<const KvGeCurve3d*> distinct;
    for (const KvGeSurfacesIntersection& r : ssi.results()) {
      if (!r.isCurve()) continue;
      distinct.insert(r.curve);
      // No piece runs through a pole inside its range.
      for (int32_t k = 1; k < 100; ++k) {
        const double t = r.curveRange.lowerBound +
                         (r.curveRange.upperBound - r.curveRange.lowerBound) * k / 100.0;
        const P p = r.curve->evalPoint(t);
        EXPECT_GT(std::min(p.distanceTo(P(0, 0, 1)), p.distanceTo(P(0, 0, -1))), 1e-6);
      }
    }
    // Without copies the pieces share one circle; with them each piece has its own, and the
    // intersector deletes them all (the leak checker of the test build sees any it forgets).
    EXPECT_EQ(int32_t(distinct.size()), copies ? counts.curves : 1);
    double worst = 0.0;
    ssCheckCurves(ssi, plane, sphere, worst);
    EXPECT_LT(worst, kSsOnTol);
  }
}

TEST(KvGeSurfacesIntersector, CoincidentFacesOverlapOrShareTheirBoundary) {
  auto square = [](double u0, double u1) {
    SsSide side = ssBox(ssPlane(P(0, 0, 0), V(0, 0, 1)), {u0, u1}, {0, 1});
    side.surface = std::make_shared<KvGePlane>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
    return side;
  };
  const SsSide a = square(0, 1);
  {
    // Overlapping squares of one plane: one overlap.
    const SsSide b = square(0.5, 1.5);
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, a, b);
    ASSERT_TRUE(ssi.run());
    ASSERT_EQ(ssi.results().length(), 1);
    EXPECT_TRUE(ssi.results()[0].isOverlap());
  }
  {
    // Squares side by side: only the common side x = 1, as a curve of face 0's boundary.
    const SsSide b = square(1, 2);
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, a, b);
    ASSERT_TRUE(ssi.run());
    const SsCounts counts = ssCount(ssi);
    EXPECT_EQ(counts.overlaps, 0);
    ASSERT_EQ(counts.curves, 1);
    for (const KvGeSurfacesIntersection& r : ssi.results()) {
      if (!r.isCurve()) continue;
      const P e0 = r.curve->evalPoint(r.curveRange.lowerBound);
      const P e1 = r.curve->evalPoint(r.curveRange.upperBound);
      EXPECT_NEAR(e0.x, 1.0, 1e-9);
      EXPECT_NEAR(e1.x, 1.0, 1e-9);
      EXPECT_NEAR(e0.distanceTo(e1), 1.0, 1e-9);
    }
  }
  {
    // Squares apart: nothing.
    const SsSide b = square(3, 4);
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, a, b);
    ASSERT_TRUE(ssi.run());
    EXPECT_TRUE(ssi.results().isEmpty());
  }
}

TEST(KvGeSurfacesIntersector, ASmallFaceInsideACoincidentFaceOverlapsIt) {
  // Face 1 is a small square well inside face 0 and apart from its boundary: the faces share
  // face 1's area, whatever points of face 0 one looks at.
  auto square = [](double u0, double u1) {
    SsSide side = ssBox(ssPlane(P(0, 0, 0), V(0, 0, 1)), {u0, u1}, {u0, u1});
    side.surface = std::make_shared<KvGePlane>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
    return side;
  };
  const SsSide big = square(0, 1);
  const SsSide small = square(0.36, 0.43);
  for (const bool swapped : {false, true}) {
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, swapped ? small : big, swapped ? big : small);
    ASSERT_TRUE(ssi.run()) << swapped;
    ASSERT_EQ(ssi.results().length(), 1) << swapped;
    EXPECT_TRUE(ssi.results()[0].isOverlap()) << swapped;
  }
}

TEST(KvGeSurfacesIntersector, BoxesAreTheEnvelopeClippedToTheGivenRanges) {
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(-2.0, 2.0),
                              -kSsPi, kSsPi);
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  struct Case {
    const char* what;
    const KvGeSurface* surface;
    KvGeRange u, v;
    KvGeRange storedU, storedV;
  };
  const Case cases[] = {
      {"wider than the envelope", &cylinder, {-5, 5}, {-10, 10}, {-2, 2}, {-kSsPi, kSsPi}},
      {"inside the envelope", &cylinder, {-1, 0.5}, {0, 1}, {-1, 0.5}, {0, 1}},
      {"open, on a bounded envelope", &cylinder, kSsWhole, kSsWhole, {-2, 2}, {-kSsPi, kSsPi}},
      {"open, on an open surface", &plane, {-1e200, 1e200}, {-1e101, 3}, {-1e100, 1e100},
       {-1e100, 3}},
  };
  for (const Case& c : cases) {
    for (const int32_t side : {0, 1}) {
      KvGeSurfacesIntersector ssi;
      ssi.setSurface(side, c.surface, c.u, c.v);
      EXPECT_EQ(ssi.uRange(side).lowerBound, c.storedU.lowerBound) << c.what;
      EXPECT_EQ(ssi.uRange(side).upperBound, c.storedU.upperBound) << c.what;
      EXPECT_EQ(ssi.vRange(side).lowerBound, c.storedV.lowerBound) << c.what;
      EXPECT_EQ(ssi.vRange(side).upperBound, c.storedV.upperBound) << c.what;
    }
  }
}

TEST(KvGeSurfacesIntersector, PointsAreRecordedOnceAndOnlyOnBothFaces) {
  const SsSide a = ssBox(ssPlane(P(0, 0, 0), V(0, 0, 1)), {-1, 1}, {-1, 1});
  const SsSide b = ssSphere(P(0, 0, 1), 1.0);
  KvGeSurfacesIntersector ssi;
  ssSetUp(ssi, a, b);
  ssi.addPointResult(P(0, 0, 0));
  ssi.addPointResult(P(0, 0, 0));
  ssi.addPointResult(P(0, 0, 1e-12));
  EXPECT_EQ(ssi.results().length(), 1);
  // On the plane, off the sphere; on both surfaces but outside face 0: dropped.
  ssi.addPointResult(P(0.5, 0, 0));
  KvGeSurfacesIntersector outside;
  const SsSide ball = ssSphere(P(0, 0, 0), 5.0);
  const SsSide wall = ssBox(ssPlane(P(0, 0, 0), V(1, 0, 0)), {-1, 1}, {-1, 1});
  ssSetUp(outside, wall, ball);
  outside.addPointResult(P(0, 0, 5));
  outside.addPointResult(P(0, 5, 0));
  EXPECT_EQ(ssi.results().length(), 1);
  EXPECT_TRUE(outside.results().isEmpty());
  // In unbounded mode the faces no longer bound the points.
  outside.setUnboundedMode(true);
  outside.addPointResult(P(0, 0, 5));
  EXPECT_EQ(outside.results().length(), 1);
}

TEST(KvGeSurfacesIntersector, ReleasedCurvesBelongToTheCaller) {
  const SsSide a = ssPlane(P(0, 0, 0), V(0, 0, 1));
  const SsSide b = ssSphere(P(0, 0, 0.5), 1.0);
  std::unique_ptr<KvGeCurve3d> kept;
  std::unique_ptr<KvGeCurve2d> keptUv;
  {
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, a, b);
    ASSERT_TRUE(ssi.run());
    ASSERT_EQ(ssi.results().length(), 1);
    const KvGeSurfacesIntersection r = ssi.results()[0];
    ssi.releaseCurve3d(r.curve);
    ssi.releaseCurve2d(r.uvCurve0);
    ssi.releaseCurve3d(nullptr);
    kept.reset(r.curve);
    keptUv.reset(r.uvCurve0);
  }
  // Still alive after the intersector is gone.
  EXPECT_NEAR(kept->evalPoint(0.0).distanceTo(P(0, 0, 0)), std::sqrt(0.75), 1e-9);
  EXPECT_LT(a.surface->evalPoint(keptUv->evalPoint(0.1)).z, 1e-9);
}

TEST(KvGeSurfacesIntersector, CurvesOffASurfaceAreRefused) {
  const SsSide a = ssPlane(P(0, 0, 0), V(0, 0, 1));
  const SsSide b = ssSphere(P(0, 0, 0), 1.0);
  KvGeSurfacesIntersector ssi;
  ssSetUp(ssi, a, b);
  ssi.setUnboundedMode(true);
  try {
    ssi.addCurveResult(new KvGeLine3d(P(0, 0, 5), V(1, 0, 0)), {-1.0, 1.0}, true);
    FAIL() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eGeneralModelingFailure);
    EXPECT_NE(
        e.description().indexOf(u"analytic surfaces intersection: added curve not on surface"), -1);
  }
}

TEST(KvGeSurfacesIntersector, UnusableInputAnswersFalseQuickly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const SsSide a = ssPlane(P(0, 0, 0), V(0, 0, 1));
  const SsSide b = ssSphere(P(0, 0, 0), 1.0);
  struct Bad {
    const char* name;
    KvGeRange u;
    KvGeTolerance tol;
  };
  const Bad cases[] = {
      {"NaN range", {nan, 1.0}, {1e-10, 1e-10}},
      {"infinite range", {-inf, inf}, {1e-10, 1e-10}},
      {"1e300 range", {-1e300, 0.5}, {1e-10, 1e-10}},
      {"NaN tolerance", kSsWhole, {nan, 1e-10}},
      {"infinite tolerance", kSsWhole, {1e-10, inf}},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, a.surface.get(), c.u, kSsWhole);
    ssi.setSurface(1, b.surface.get(), kSsWhole, kSsWhole);
    ssi.setTolerance(c.tol);
    EXPECT_FALSE(ssi.run());
    EXPECT_TRUE(ssi.results().isEmpty());
  }
  // A curve handed over with a range that is not a number leaves nothing and comes back.
  {
    const SsSide cylinder = ssCylinder(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -5, 5);
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, a, cylinder);
    ssi.addCurveResult(new KvGeLine3d(P(1, 0, 0), V(0, 0, 1)), {nan, nan}, true);
    ssi.addCurveResult(new KvGeLine3d(P(1, 0, 0), V(0, 0, 1)), {-kSsOpen, nan}, true);
    EXPECT_TRUE(ssi.results().isEmpty());
  }
  // Surfaces beyond the closed forms' reach.
  const SsSide far = ssSphere(P(1e300, 0, 0), 1.0);
  const SsSide huge = ssSphere(P(0, 0, 0), 1e300);
  for (const SsSide* s : {&far, &huge}) {
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, a, *s);
    EXPECT_FALSE(ssi.run());
    EXPECT_TRUE(ssi.results().isEmpty());
  }
  KvGeSurfacesIntersector unset;
  EXPECT_FALSE(unset.run());
  EXPECT_THROW(unset.setSurface(2, a.surface.get(), kSsWhole, kSsWhole), KvError);
  // A good pair after all of that still answers.
  KvGeSurfacesIntersector good;
  ssSetUp(good, a, b);
  EXPECT_TRUE(good.run());
}

TEST(KvGeSurfacesIntersector, SettingsGoInAndComeBack) {
  KvGeIntersectionSettings in;
  in.tol3d = {1e-7, 1e-6};
  in.unboundedMode = true;
  in.recognizeInput = true;
  in.skipEndPointsFromResult = true;
  in.useGeometryCopies = true;
  in.genericAlgorithm = false;
  in.analyticCases = false;
  in.analyticCasesValidation = true;
  KvGeSurfacesIntersector ssi;
  ssi.applySettings(in);
  ssi.setZeroCurveLength(0.5);
  const KvGeIntersectionSettings out = ssi.settings();
  EXPECT_EQ(out.tol3d.equalVector, 1e-7);
  EXPECT_EQ(out.tol3d.equalPoint, 1e-6);
  EXPECT_TRUE(out.unboundedMode && out.recognizeInput && out.skipEndPointsFromResult &&
              out.useGeometryCopies && out.analyticCasesValidation);
  EXPECT_FALSE(out.genericAlgorithm || out.analyticCases);
  EXPECT_EQ(out.zeroCurveLength, 0.5);
  // With the analytic cases off and no generic algorithm nothing can decide.
  const SsSide a = ssPlane(P(0, 0, 0), V(0, 0, 1));
  const SsSide b = ssSphere(P(0, 0, 0), 1.0);
  ssSetUp(ssi, a, b);
  EXPECT_FALSE(ssi.run());
}

TEST(KvGeSurfacesIntersector, EndPointsOfCurvesAreDroppedWhenAsked) {
  // Two cylinders crossing at right angles: the two crossing points are ends of the ellipse
  // halves.
  const SsSide a = ssCylinder(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1.0, -5, 5);
  const SsSide b = ssCylinder(P(0, 0, 0), V(0, 1, 0), V(0, 0, 1), 1.0, -5, 5);
  for (bool skip : {false, true}) {
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, a, b);
    ssi.setSkipEndPointsFromResult(skip);
    ASSERT_TRUE(ssi.run());
    EXPECT_EQ(ssCount(ssi).points, skip ? 0 : 2);
    EXPECT_EQ(ssCount(ssi).curves, 4);
  }
}

TEST(KvGeSurfacesIntersector, SwappingSidesSwapsEveryResult) {
  const SsSide a = ssPlane(P(0, 0, 1), V(0, 0, 1));
  const SsSide b = ssSphere(P(0, 0, 0), 1.0);
  KvGeSurfacesIntersector ssi;
  ssSetUp(ssi, a, b);
  ASSERT_TRUE(ssi.run());
  ASSERT_EQ(ssi.results().length(), 1);
  const KvGePoint2d uv0 = ssi.results()[0].uv0, uv1 = ssi.results()[0].uv1;
  ssi.swapSides();
  EXPECT_EQ(ssi.surface(0), b.surface.get());
  EXPECT_EQ(ssi.results()[0].uv0.x, uv1.x);
  EXPECT_EQ(ssi.results()[0].uv1.y, uv0.y);
  // The default record: infinite uv, no curves, empty ranges.
  const KvGeSurfacesIntersection blank;
  EXPECT_TRUE(std::isinf(blank.uv0.x) && std::isinf(blank.uv1.y));
  EXPECT_TRUE(blank.isPoint());
  EXPECT_GT(blank.curveRange.lowerBound, blank.curveRange.upperBound);
}

class KvGeSurfacesRecording : public ::testing::Test, public KvReplayTestListener {
 protected:
  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.depthMax = 1;
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    if (const auto* x = dynamic_cast<const KvGeReplayGeometryIntersector*>(&op)) {
      inputName = op.name().toAnsi();
      inputSurface = x->surface[1].get();
      inputUpper = x->domain[0].u.upperBound;
    }
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    if (const auto* x = dynamic_cast<const KvGeReplayGeometryIntersector*>(&op)) {
      ++outputs;
      success = x->success;
      analytic = x->isAnalytic;
      results.assign(x->results.begin(), x->results.end());
    }
  }

  std::string inputName;
  const KvGeEntity3d* inputSurface = nullptr;
  double inputUpper = 0.0;
  int32_t outputs = 0;
  bool success = false;
  bool analytic = false;
  std::vector<KvGeIntersectionRecord> results;

 private:
  ReplayManager::Settings saved_;
};

TEST_F(KvGeSurfacesRecording, ARecordedRunKeepsItsInputsAndAnswers) {
  const SsSide a = ssBox(ssPlane(P(0, 0, 1), V(0, 0, 1)), {-3, 2.5}, {-3, 3});
  const SsSide b = ssSphere(P(0, 0, 0), 1.0);
  KvGeSurfacesIntersector ssi;
  ssSetUp(ssi, a, b);
  ASSERT_TRUE(ssi.run());
  EXPECT_EQ(inputName, "Intersections");
  EXPECT_EQ(inputSurface, b.surface.get());
  EXPECT_EQ(inputUpper, 2.5);
  EXPECT_EQ(outputs, 1);
  EXPECT_TRUE(success && analytic);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(ssi.results().length(), 1);
  EXPECT_EQ(results[0].dim, 0);
  EXPECT_EQ(results[0].param1.x, ssi.results()[0].uv0.x);
  EXPECT_EQ(results[0].param2.y, ssi.results()[0].uv1.y);
  // An undecided run is recorded as such.
  KvGeSurfacesIntersector undecided;
  ssSetUp(undecided, a, a);
  undecided.setGenericAlgorithm(false);
  EXPECT_FALSE(undecided.run());
  EXPECT_EQ(outputs, 2);
  EXPECT_FALSE(success);
}

// Seeded random pairs of spheres and planes: the answers agree with the distance of centres.
TEST(KvGeSurfacesIntersector, RandomSpherePairsAgreeWithTheirDistances) {
  uint64_t state = 0x5eed1234abcdULL;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(state >> 11) / double(1ULL << 53);
  };
  for (int32_t k = 0; k < 60; ++k) {
    const P c0(next() * 4 - 2, next() * 4 - 2, next() * 4 - 2);
    const P c1(next() * 4 - 2, next() * 4 - 2, next() * 4 - 2);
    const double r0 = 0.2 + next() * 2, r1 = 0.2 + next() * 2;
    const double d = c0.distanceTo(c1);
    const SsSide a = ssSphere(c0, r0), b = ssSphere(c1, r1);
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, a, b);
    ASSERT_TRUE(ssi.run());
    const bool cut = d < r0 + r1 - 1e-6 && d > std::fabs(r0 - r1) + 1e-6;
    const bool apart = d > r0 + r1 + 1e-6 || d < std::fabs(r0 - r1) - 1e-6;
    if (cut) EXPECT_GE(ssCount(ssi).curves, 1);
    if (apart) EXPECT_TRUE(ssi.results().isEmpty());
    double worst = 0.0;
    ssCheckCurves(ssi, a, b, worst);
    EXPECT_LT(worst, kSsOnTol);
  }
}


TEST(KvGeSurfacesIntersector, ANewIntersectorStartsFromItsDefaults) {
  const KvGeSurfacesIntersector ssi;
  const KvGeIntersectionSettings s = ssi.settings();
  EXPECT_EQ(s.tol3d.equalPoint, 1e-10);
  EXPECT_EQ(s.tol3d.equalVector, 1e-10);
  EXPECT_EQ(s.zeroCurveLength, -1.0);
  EXPECT_TRUE(s.genericAlgorithm);
  EXPECT_TRUE(s.analyticCases);
  EXPECT_FALSE(s.unboundedMode || s.recognizeInput || s.skipEndPointsFromResult ||
               s.useGeometryCopies || s.analyticCasesValidation);
  EXPECT_EQ(s.vertexList, nullptr);
  EXPECT_TRUE(ssi.results().isEmpty());
  EXPECT_FALSE(ssi.solvedAnalytically());
  for (const int32_t side : {0, 1}) {
    EXPECT_EQ(ssi.surface(side), nullptr);
    EXPECT_EQ(ssi.region(side), nullptr);
    EXPECT_GT(ssi.uRange(side).lowerBound, ssi.uRange(side).upperBound);
    EXPECT_GT(ssi.vRange(side).lowerBound, ssi.vRange(side).upperBound);
  }
}

TEST(KvGeSurfacesIntersector, CoincidentOpenPlanesNeedTheGenericAlgorithm) {
  const SsSide a = ssPlane(P(0, 0, 2), V(0, 0, 1));
  const SsSide b = ssPlane(P(3, -1, 2), V(0, 0, -1));
  for (const bool generic : {false, true}) {
    SCOPED_TRACE(generic);
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, a, b);
    ssi.setGenericAlgorithm(generic);
    EXPECT_EQ(ssi.run(), generic);
    EXPECT_EQ(ssi.results().length(), generic ? 1 : 0);
    if (generic) {
      EXPECT_TRUE(ssi.results()[0].isOverlap());
    }
  }
}

TEST(KvGeSurfacesIntersector, DroppingEndPointsKeepsTheOtherPoints) {
  // Two crossing cylinders: tangent points at (0, 0, +-1) end the curves; (0.6, 0.6, 0.8) lies on
  // both surfaces but is no end of any curve.
  const SsSide a = ssCylinder(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1.0, -5, 5);
  const SsSide b = ssCylinder(P(0, 0, 0), V(0, 1, 0), V(0, 0, 1), 1.0, -5, 5);
  KvGeSurfacesIntersector ssi;
  ssSetUp(ssi, a, b);
  ASSERT_TRUE(ssi.run());
  ASSERT_EQ(ssCount(ssi).points, 2);
  ssi.addPointResult(P(0.6, 0.6, 0.8));
  ASSERT_EQ(ssCount(ssi).points, 3);
  ssi.setSkipEndPointsFromResult(true);
  ssi.finishResults();
  ASSERT_EQ(ssCount(ssi).points, 1);
  EXPECT_EQ(ssCount(ssi).curves, 4);
  for (const KvGeSurfacesIntersection& r : ssi.results())
    if (r.isPoint()) {
      EXPECT_LT(a.surface->evalPoint(r.uv0).distanceTo(P(0.6, 0.6, 0.8)), 1e-9);
    }
}

TEST(KvGeSurfacesIntersector, ReleasingAllCurvesLeavesThemToTheCaller) {
  const SsSide a = ssCylinder(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1.0, -5, 5);
  const SsSide b = ssCylinder(P(0, 0, 0), V(0, 1, 0), V(0, 0, 1), 1.0, -5, 5);
  std::vector<std::unique_ptr<KvGeCurve3d>> kept;
  std::vector<std::unique_ptr<KvGeCurve2d>> keptUv;
  std::vector<KvGeRange> ranges;
  {
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, a, b);
    ASSERT_TRUE(ssi.run());
    for (const KvGeSurfacesIntersection& r : ssi.results()) {
      if (!r.isCurve()) continue;
      kept.emplace_back(r.curve);
      ranges.push_back(r.curveRange);
      keptUv.emplace_back(r.uvCurve0);
      keptUv.emplace_back(r.uvCurve1);
    }
    ssi.releaseCurves();
  }
  ASSERT_EQ(kept.size(), 4u);
  for (size_t i = 0; i < kept.size(); ++i) {
    const P p = kept[i]->evalPoint(0.5 * (ranges[i].lowerBound + ranges[i].upperBound));
    EXPECT_NEAR(p.y * p.y + p.z * p.z, 1.0, 1e-9);
    EXPECT_NEAR(p.x * p.x + p.z * p.z, 1.0, 1e-9);
  }
}

TEST(KvGeSurfacesIntersector, ARecordSwapsEveryPerSideField) {
  KvGeLineSeg3d c;
  KvGeLineSeg2d c0, c1;
  KvGeSurfacesIntersection r =
      KvGeSurfacesIntersection::makeCurve(&c, {5, 6}, &c0, {1, 2}, true, &c1, {3, 4}, false);
  r.uv0 = KvGePoint2d(7, 8);
  r.uv1 = KvGePoint2d(9, 10);
  r.swapSides();
  EXPECT_EQ(r.curve, &c);
  EXPECT_EQ(r.curveRange.lowerBound, 5);
  EXPECT_EQ(r.uvCurve0, &c1);
  EXPECT_EQ(r.uvCurve1, &c0);
  EXPECT_EQ(r.uvRange0.lowerBound, 3);
  EXPECT_EQ(r.uvRange1.upperBound, 2);
  EXPECT_FALSE(r.flag0);
  EXPECT_TRUE(r.flag1);
  EXPECT_EQ(r.uv0.x, 9);
  EXPECT_EQ(r.uv1.y, 8);
  const KvGeSurfacesIntersection same = KvGeSurfacesIntersection::makeOverlap();
  EXPECT_TRUE(same.overlap && same.isOverlap());
  EXPECT_EQ(same.curve, nullptr);
  EXPECT_GT(same.uvRange0.lowerBound, same.uvRange0.upperBound);
}

TEST(KvGeSurfacesIntersector, UnboundedModeOverlapsCoincidentFacesThatAreApart) {
  auto square = [](double u0, double u1) {
    SsSide side = ssBox(ssPlane(P(0, 0, 0), V(0, 0, 1)), {u0, u1}, {0, 1});
    side.surface = std::make_shared<KvGePlane>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
    return side;
  };
  const SsSide a = square(0, 1);
  const SsSide b = square(3, 4);
  for (const bool unbounded : {false, true}) {
    SCOPED_TRACE(unbounded);
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, a, b);
    ssi.setUnboundedMode(unbounded);
    ssi.addOverlapResult();
    EXPECT_EQ(ssi.results().length(), unbounded ? 1 : 0);
    if (unbounded) {
      EXPECT_TRUE(ssi.results()[0].isOverlap());
    }
  }
}

// Two fixed vertices of an outside topology.
class SsTwoVertices : public KvGeVertexSource {
 public:
  SsTwoVertices(const P& a, const P& b) : points_{a, b} {}
  bool isVertexRemoved(int32_t) const override { return false; }
  KvGePoint3d vertexPoint(int32_t vertex) const override { return points_[vertex & 1]; }
  void vertexSideItem(int32_t, int32_t, void*& item, void*& data) const override {
    item = nullptr;
    data = nullptr;
  }
  void setItemValue(void*, int32_t, double) override {}

 private:
  P points_[2];
};

TEST(KvGeSurfacesIntersector, AShortSpanBetweenListedVerticesStaysACurve) {
  // The chord x = 0.5 of the unit square, length 1, shorter than the zero length of 5.
  SsSide floor = ssBox(ssPlane(P(0, 0, 0), V(0, 0, 1)), {0, 1}, {0, 1});
  floor.surface = std::make_shared<KvGePlane>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const SsSide wall = ssPlane(P(0.5, 0, 0), V(1, 0, 0));
  const struct {
    P a, b;
    bool curve;
  } cases[] = {
      {P(0.5, 0, 0), P(0.5, 1, 0), true},
      {P(0.5, 0, 0), P(0.5, 0.7, 0), false},
  };
  for (const auto& c : cases) {
    SsTwoVertices source(c.a, c.b);
    KvArray<int32_t> indices;
    indices.append(0);
    indices.append(1);
    KvGeVertexList listed(&source, indices);
    KvGeSurfacesIntersector ssi;
    ssSetUp(ssi, floor, wall);
    ssi.setVertexList(&listed);
    ssi.setZeroCurveLength(5.0);
    ASSERT_TRUE(ssi.run());
    ASSERT_EQ(ssi.results().length(), 1);
    EXPECT_EQ(ssi.results()[0].isCurve(), c.curve);
  }
}

}  // namespace

}  // namespace kvgesurfacesintersectortest

// The parameter box a boundary covers on planes and along the axis of cylinders and cones,
// against boxes worked out by hand from the boundary's extents.
#include "KvGeParamBoxEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSphere.h"

namespace kvgeparamboxestimatortest {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

struct PlaneCase {
  const char* what;
  KvGePlane plane;
  std::function<void(KvGeParamBoxEstimator&)> add;
  double uLow, uHigh, vLow, vHigh;
};

void circleAt11(KvGeParamBoxEstimator& e) {
  // Radius 2 about (1, 1, 0): x and y from -1 to 3.
  e.addCurve(KvGeCircArc3d(P(1, 1, 0), V(0, 0, 1), 2.0));
}

TEST(KvGeParamBoxEstimator, PlaneBoxesCoverTheBoundaryWidenedByTheTolerance) {
  const PlaneCase cases[] = {
      {"unit axes", KvGePlane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0)), circleAt11, -1.01, 3.01, -1.01,
       3.01},
      // Axes turned 45 degrees about z: the corners (-1 or 3, -1 or 3) of the circle's extents
      // give u = (x + y) / sqrt 2 and v = (y - x) / sqrt 2, a cover wider than the circle.
      {"turned axes", KvGePlane(P(0, 0, 0), V(1, 1, 0), V(-1, 1, 0)), circleAt11,
       -std::sqrt(2.0) - 0.01, 3 * std::sqrt(2.0) + 0.01, -2 * std::sqrt(2.0) - 0.01,
       2 * std::sqrt(2.0) + 0.01},
      // Axes swapped: u runs along y, v along x.
      {"swapped axes", KvGePlane(P(0, 0, 0), V(0, 1, 0), V(1, 0, 0)), circleAt11, -1.01, 3.01,
       -1.01, 3.01},
      // Points off the plane count by their projection; the origin shifts the parameters.
      {"points off a raised plane", KvGePlane(P(1, 1, 5), V(1, 0, 0), V(0, 1, 0)),
       [](KvGeParamBoxEstimator& e) {
         const P points[] = {P(1, 1, 5), P(5, -2, 7)};
         e.addPoints(points, 2);
       },
       -0.01, 4.01, -3.01, 0.01},
      {"segments and a point", KvGePlane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0)),
       [](KvGeParamBoxEstimator& e) {
         e.addCurve(KvGeLineSeg3d(P(0, 0, 0), P(4, 1, 0)));
         e.addPoint(P(-2, 3, 0));
       },
       -2.01, 4.01, -0.01, 3.01},
  };
  for (const PlaneCase& c : cases) {
    KvGeParamBoxEstimator estimator;
    estimator.init(c.plane);
    c.add(estimator);
    KvGeParamInterval u, v;
    ASSERT_TRUE(estimator.computeRanges(u, v, nullptr, 0.01)) << c.what;
    ASSERT_TRUE(u.isBounded() && v.isBounded()) << c.what;
    EXPECT_NEAR(u.lowerBound, c.uLow, 1e-9) << c.what;
    EXPECT_NEAR(u.upperBound, c.uHigh, 1e-9) << c.what;
    EXPECT_NEAR(v.lowerBound, c.vLow, 1e-9) << c.what;
    EXPECT_NEAR(v.upperBound, c.vHigh, 1e-9) << c.what;
  }
}

TEST(KvGeParamBoxEstimator, CylindersAndConesGetTheirAxialRangeAndKeepIt) {
  // A cylinder of radius 1 about z: u is the height along the axis in units of the u scale.
  KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(), -kPi, kPi);
  // A boundary from z = -2 (a circle) to z = 5 (a segment up the side).
  KvGeParamBoxEstimator estimator;
  estimator.init(cylinder);
  estimator.addCurve(KvGeCircArc3d(P(0, 0, -2), V(0, 0, 1), 1.0));
  estimator.addCurve(KvGeLineSeg3d(P(1, 0, -2), P(1, 0, 5)));
  KvGeParamInterval range;
  ASSERT_TRUE(estimator.computeConeRange(range, nullptr, 0.01));
  const double scale = cylinder.uScale();
  ASSERT_GT(scale, 0);
  EXPECT_NEAR(range.lowerBound, -2 / scale - 0.01, 1e-9);
  EXPECT_NEAR(range.upperBound, 5 / scale + 0.01, 1e-9);
  // Applied, the cylinder ends there: its envelope is the range and its ends lie at the heights.
  KvGeParamBoxEstimator::applyConeRange(cylinder, range);
  KvGeParamInterval u, v;
  cylinder.getEnvelope(u, v);
  ASSERT_TRUE(u.isBounded());
  EXPECT_NEAR(u.lowerBound, range.lowerBound, 1e-12);
  EXPECT_NEAR(u.upperBound, range.upperBound, 1e-12);
  EXPECT_NEAR(cylinder.evalPoint(KvGePoint2d(u.upperBound, 0)).z, 5 + 0.01 * scale, 1e-9);
  EXPECT_NEAR(cylinder.evalPoint(KvGePoint2d(u.lowerBound, 0)).z, -2 - 0.01 * scale, 1e-9);

  // A cone is measured along its axis the same way: its u of the boundary's lowest and highest
  // points, as the cone itself parameterises them.
  KvGeCone cone(std::cos(kPi / 6), std::sin(kPi / 6), P(0, 0, 0), 1.0, V(0, 0, 1), V(1, 0, 0),
                KvGeParamInterval(), -kPi, kPi);
  KvGeParamBoxEstimator onCone;
  onCone.init(cone);
  const P low = cone.evalPoint(KvGePoint2d(0.5, 0)), high = cone.evalPoint(KvGePoint2d(2.0, kPi));
  onCone.addPoint(low);
  onCone.addPoint(high);
  ASSERT_TRUE(onCone.computeConeRange(range, nullptr, 0.01));
  EXPECT_LE(range.lowerBound, 0.5 - 0.01 + 1e-9);
  EXPECT_GE(range.upperBound, 2.0 + 0.01 - 1e-9);
  // The corners of the extents stand off the cone; they count by their height, which is the
  // boundary's.
  EXPECT_NEAR(range.lowerBound, 0.5 - 0.01, 1e-9);
  EXPECT_NEAR(range.upperBound, 2.0 + 0.01, 1e-9);
}

TEST(KvGeParamBoxEstimator, ConeRangesFollowTheBoundarysHeightsWhateverTheScaleOrSection) {
  // Rims at u = lo and u = hi, each the whole section there: the range is theirs, widened by the
  // tolerance, for cones opening either way, an elliptical cone and a cylinder of another u
  // scale.
  struct Case {
    const char* what;
    std::function<std::unique_ptr<KvGeSurface>()> make;
    double lo, hi;
  };
  const Case cases[] = {
      {"cone", [] {
         return std::make_unique<KvGeCone>(0.8, 0.6, P(0, 0, 0), 2.0, V(0, 0, 1), V(1, 0, 0),
                                           KvGeParamInterval(), -kPi, kPi);
       }, 0.0, 1.0},
      {"narrowing cone", [] {
         return std::make_unique<KvGeCone>(0.8, -0.6, P(1, 2, 3), 2.0, V(0, 1, 0), V(0, 0, 1),
                                           KvGeParamInterval(), -kPi, kPi);
       }, -0.5, 1.5},
      {"elliptical cone", [] {
         return std::make_unique<KvGeEllipCone>(0.8, 0.6, P(0, 0, 0), 1.0, 2.0, V(0, 0, 1),
                                                V(1, 0, 0), KvGeParamInterval(), -kPi, kPi);
       }, 0.0, 1.0},
      {"scaled cylinder", [] {
         auto c = std::make_unique<KvGeCylinder>(1.0, P(0, 0, 0), V(1, 0, 0), V(0, 1, 0),
                                                 KvGeParamInterval(), -kPi, kPi);
         c->setUScale(0.25);
         return c;
       }, -3.0, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<KvGeSurface> surface = c.make();
    KvGeParamBoxEstimator estimator;
    estimator.init(*surface);
    for (const double u : {c.lo, c.hi})
      for (int i = 0; i < 16; ++i)
        estimator.addPoint(surface->evalPoint(KvGePoint2d(u, -kPi + i * kPi / 8)));
    KvGeParamInterval range;
    ASSERT_TRUE(estimator.computeConeRange(range, nullptr, 0.01));
    EXPECT_NEAR(range.lowerBound, c.lo - 0.01, 1e-9);
    EXPECT_NEAR(range.upperBound, c.hi + 0.01, 1e-9);
  }
}

TEST(KvGeParamBoxEstimator, NothingCollectedAnUnboundedCurveOrAnotherSurfaceGiveNoRange) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeSphere sphere(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
  struct Case {
    const char* what;
    const KvGeSurface* surface;
    std::function<void(KvGeParamBoxEstimator&)> add;
    bool cone;
  };
  const Case cases[] = {
      {"nothing", &plane, [](KvGeParamBoxEstimator&) {}, false},
      {"unbounded line", &plane,
       [](KvGeParamBoxEstimator& e) {
         e.addPoint(P(1, 1, 0));
         e.addCurve(KvGeLine3d(P(0, 0, 0), V(1, 0, 0)));
       },
       false},
      {"cone range of a plane", &plane, [](KvGeParamBoxEstimator& e) { e.addPoint(P(1, 1, 0)); },
       true},
      {"cone range of a sphere", &sphere, [](KvGeParamBoxEstimator& e) { e.addPoint(P(2, 0, 0)); },
       true},
  };
  for (const Case& c : cases) {
    KvGeParamBoxEstimator estimator;
    estimator.init(*c.surface);
    c.add(estimator);
    KvGeParamInterval u(1.0, 2.0), v(3.0, 4.0);
    const bool made = c.cone ? estimator.computeConeRange(u, nullptr, 0.01)
                             : estimator.computeRanges(u, v, nullptr, 0.01);
    EXPECT_FALSE(made) << c.what;
    EXPECT_EQ(u.lowerBound, 1) << c.what;
    EXPECT_EQ(v.upperBound, 4) << c.what;
  }
  // A sphere is left as it is by the axial restriction.
  KvGeSphere copy(sphere);
  KvGeParamBoxEstimator::applyConeRange(copy, KvGeParamInterval(0.0, 0.1));
  KvGeParamInterval u, v;
  copy.getEnvelope(u, v);
  EXPECT_NEAR(u.lowerBound, -kPi / 2, 1e-12);
  EXPECT_NEAR(u.upperBound, kPi / 2, 1e-12);
}

}  // namespace kvgeparamboxestimatortest

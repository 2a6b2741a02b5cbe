#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCylinder.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeRegionTestSupport.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"

namespace {

using kvgeregiontest::IsoLoopRegion;

constexpr double kClosedPi = std::numbers::pi;

int classifyOn(KvGeRegion& region, const KvGePoint2d& p, double tol2 = 1e-9) {
  region.pointInRegion3d = true;
  KvGeRegionIndicator indicator;
  indicator.setRegion(&region);
  indicator.setTolerance2d(tol2);
  // Points on an edge are found in space: the 3d tolerance is what names them.
  indicator.setTolerance(KvGeTolerance{1e-9, 1e-9});
  return indicator.classifyPoint(p);
}

const KvGeCylinder& closedCylinder() {
  static const KvGeCylinder cylinder(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                     KvGeVector3d(1, 0, 0), KvGeParamInterval(-10.0, 10.0),
                                     -kClosedPi, kClosedPi);
  return cylinder;
}

// The band between heights 1 and 3 around the cylinder: the circle at height 3 running up in
// angle and the one at height 1 running down bound it counter-clockwise in parameter space;
// outward swaps the two directions, so the band becomes the rest of the cylinder.
void addBand(IsoLoopRegion& r, bool outward) {
  const double lo = -kClosedPi, hi = kClosedPi;
  r.addLoop({{3, outward ? hi : lo}, {3, outward ? lo : hi}});
  r.addLoop({{1, outward ? lo : hi}, {1, outward ? hi : lo}});
  // Each loop is one closed circle: drop the segment closing it back.
  for (int i = 0; i < 2; ++i) {
    r.region.curves2d.writableAt(i).removeAt(1);
    r.region.reversed2d.writableAt(i).removeAt(1);
    r.region.displacements2d.writableAt(i).removeAt(1);
    r.region.curves3d.writableAt(i).removeAt(1);
    r.region.ranges3d.writableAt(i).removeAt(1);
    r.region.reversed3d.writableAt(i).removeAt(1);
  }
}

TEST(KvGeClosedSurfaceContainmentTest, CylinderBandsAgainstTheirHeights) {
  std::mt19937 rng(119108);
  std::uniform_real_distribution<double> height(-5.0, 7.0), angle(-kClosedPi, kClosedPi);
  for (const bool outward : {false, true}) {
    IsoLoopRegion band(closedCylinder());
    addBand(band, outward);
    for (int i = 0; i < 300; ++i) {
      const KvGePoint2d p(height(rng), angle(rng));
      if (std::fabs(p.x - 1) < 1e-3 || std::fabs(p.x - 3) < 1e-3) continue;
      const bool between = p.x > 1 && p.x < 3;
      EXPECT_EQ(classifyOn(band.region, p), between != outward ? 0 : 1)
          << outward << " " << p.x << ", " << p.y;
    }
    // On the circles, on the seam, and across it.
    EXPECT_EQ(classifyOn(band.region, {1.0, 0.3}), 2);
    EXPECT_EQ(classifyOn(band.region, {3.0, -2.9}), 2);
    EXPECT_EQ(classifyOn(band.region, {2.0, kClosedPi}), outward ? 1 : 0);
    EXPECT_EQ(classifyOn(band.region, {4.0, -kClosedPi}), outward ? 0 : 1);
  }
}

TEST(KvGeClosedSurfaceContainmentTest, SphereCapsAroundEitherPole) {
  const KvGeSphere sphere(2.0, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kClosedPi / 2, kClosedPi / 2, -kClosedPi, kClosedPi);
  std::mt19937 rng(1191081);
  std::uniform_real_distribution<double> lat(-kClosedPi / 2, kClosedPi / 2),
      lon(-kClosedPi, kClosedPi);
  struct Cap {
    double latitude;
    bool north;
  };
  for (const Cap cap : {Cap{1.0, true}, Cap{-0.4, true}, Cap{0.3, false}}) {
    // The cap's circle, bounding the part towards its pole counter-clockwise in parameter space.
    IsoLoopRegion r(sphere);
    const double a = cap.north ? kClosedPi : -kClosedPi;
    r.addLoop({{cap.latitude, a}, {cap.latitude, -a}});
    r.region.curves2d.writableAt(0).removeAt(1);
    r.region.reversed2d.writableAt(0).removeAt(1);
    r.region.displacements2d.writableAt(0).removeAt(1);
    r.region.curves3d.writableAt(0).removeAt(1);
    r.region.ranges3d.writableAt(0).removeAt(1);
    r.region.reversed3d.writableAt(0).removeAt(1);
    for (int i = 0; i < 200; ++i) {
      const KvGePoint2d p(lat(rng), lon(rng));
      if (std::fabs(p.x - cap.latitude) < 1e-3 || std::fabs(std::fabs(p.x) - kClosedPi / 2) < 1e-3)
        continue;
      const bool inCap = cap.north ? p.x > cap.latitude : p.x < cap.latitude;
      EXPECT_EQ(classifyOn(r.region, p), inCap ? 0 : 1)
          << cap.latitude << " " << cap.north << ": " << p.x << ", " << p.y;
    }
    EXPECT_EQ(classifyOn(r.region, {cap.latitude, 0.7}), 2);
    // Beyond the latitude range: outside at once.
    EXPECT_EQ(classifyOn(r.region, {kClosedPi / 2 + 0.01, 0.0}), 1);
  }
}

TEST(KvGeClosedSurfaceContainmentTest, IsoLinesMissingEveryLoopAskForAnOuterLoop) {
  // A patch of the cylinder: a point whose height line meets no loop is outside when the patch is
  // a positively oriented loop, inside when the region is made of that hole alone.
  for (const bool hole : {false, true}) {
    IsoLoopRegion r(closedCylinder());
    r.addBox(1, 0, 2, 1, hole);
    if (hole) {
      // A hole's loop runs clockwise in parameter space.
      IsoLoopRegion clockwise(closedCylinder());
      clockwise.addLoop({{1, 0}, {1, 1}, {2, 1}, {2, 0}});
      EXPECT_EQ(classifyOn(clockwise.region, {5, 2.5}), 0);
      EXPECT_EQ(classifyOn(clockwise.region, {1.5, 0.5}), 1);
      continue;
    }
    EXPECT_EQ(classifyOn(r.region, {5, 2.5}), 1);
    EXPECT_EQ(classifyOn(r.region, {1.5, 0.5}), 0);
    EXPECT_EQ(classifyOn(r.region, {1.5, 1.5}), 1);
    EXPECT_EQ(classifyOn(r.region, {2.5, 0.5}), 1);
    EXPECT_EQ(classifyOn(r.region, {2.0, 0.5}), 2);
  }
}

TEST(KvGeClosedSurfaceContainmentTest, TorusPatchesAgainstTheirBoxes) {
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  std::mt19937 rng(11910);
  std::uniform_real_distribution<double> angle(-kClosedPi, kClosedPi);
  IsoLoopRegion r(torus);
  const double u0 = -0.5, v0 = 0.2, u1 = 1.2, v1 = 2.0;
  r.addBox(u0, v0, u1, v1);
  for (int i = 0; i < 200; ++i) {
    const KvGePoint2d p(angle(rng), angle(rng));
    if (std::min({std::fabs(p.x - u0), std::fabs(p.x - u1), std::fabs(p.y - v0),
                  std::fabs(p.y - v1)}) < 1e-3)
      continue;
    const bool inside = p.x > u0 && p.x < u1 && p.y > v0 && p.y < v1;
    EXPECT_EQ(classifyOn(r.region, p), inside ? 0 : 1) << p.x << ", " << p.y;
  }
}

TEST(KvGeClosedSurfaceContainmentTest, MissingThreeDCurveIsNamed) {
  IsoLoopRegion r(closedCylinder());
  r.addBox(1, 0, 2, 1);
  r.region.curves3d.writableAt(0).writableAt(2) = nullptr;
  try {
    classifyOn(r.region, {1.5, 0.5});
    ADD_FAILURE();
  } catch (const KvError& e) {
    EXPECT_NE(std::string(e.fullText().toAnsi())
                  .find("KvGeRegionIndicator::classifyPointInternal3d: 3d curve is NULL"),
              std::string::npos)
        << std::string(e.fullText().toAnsi());
  }
}

TEST(KvGeClosedSurfaceContainmentTest, EdgeRangesThatAreNoNumbersAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const KvGeRange bad[] = {{0.0, 1e300}, {-inf, 1.0}, {2.0, 1.0}};
  for (const KvGeRange& range : bad) {
    IsoLoopRegion r(closedCylinder());
    r.addBox(1, 0, 2, 1);
    r.region.ranges3d.writableAt(0).writableAt(1) = range;
    try {
      classifyOn(r.region, {1.5, 0.5});
      ADD_FAILURE() << range.lowerBound << " " << range.upperBound;
    } catch (const KvError& e) {
      EXPECT_NE(std::string(e.fullText().toAnsi())
                    .find("KvGeRegionIndicator::classifyPointInternal3d: edge range is not finite"),
                std::string::npos)
          << std::string(e.fullText().toAnsi());
    }
  }
}

TEST(KvGeClosedSurfaceContainmentTest, AFlippedNormalLeavesTheAnswersAsTheyWere) {
  KvGeCylinder flipped = closedCylinder();
  flipped.flipNormal();
  for (const KvGeCylinder* cylinder : {&closedCylinder(), static_cast<const KvGeCylinder*>(&flipped)}) {
    IsoLoopRegion r(*cylinder);
    r.addBox(1, 0, 2, 1);
    EXPECT_EQ(classifyOn(r.region, {1.5, 0.5}), 0);
    EXPECT_EQ(classifyOn(r.region, {1.5, 1.5}), 1);
    EXPECT_EQ(classifyOn(r.region, {2.5, 0.5}), 1);
    EXPECT_EQ(classifyOn(r.region, {0.5, -0.5}), 1);
  }
}

}  // namespace

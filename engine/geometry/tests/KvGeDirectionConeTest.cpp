#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "KvGeDirectionCone.h"

namespace kvgedirectionconetest {

namespace {

constexpr double kTol = 1e-10;

KvGeVector3d unit(KvGeVector3d v) {
  v.normalizeGetLength(1e-300);
  return v;
}

bool sameVector(const KvGeVector3d& a, const KvGeVector3d& b, double t = 1e-12) {
  return (a - b).length() <= t;
}

double halfAngleOf(const KvGeDirectionCone& cone) { return std::atan2(cone.sine, cone.cosine); }

}  // namespace

TEST(KvGeDirectionCone, SpecialStates) {
  KvGeDirectionCone cone;
  cone.setUnbounded();
  EXPECT_TRUE(cone.isUnbounded());
  EXPECT_TRUE(cone.containsDirection({0, 0, -1}, kTol));
  EXPECT_TRUE(cone.containsPerpendicularTo({1, 0, 0}, kTol));
  cone.setFromVector({0, 0, 0}, kTol);
  EXPECT_EQ(cone.cosine, 0.0);
  EXPECT_EQ(cone.sine, 0.0);
  EXPECT_FALSE(cone.isUnbounded());
  cone.setFromVector({0, 3, 0}, kTol);
  EXPECT_EQ(cone.cosine, 1.0);
  EXPECT_TRUE(sameVector(cone.axis, {0, 1, 0}));
  const KvGePoint3d one[1] = {{1, 2, 3}};
  cone.setFromPolyline(one, 1, kTol);
  EXPECT_EQ(cone.cosine, 0.0);
  const KvGePoint3d row[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  // One row of three points has no difference along rows.
  cone.setFromGridDirection(row, 1, 3, 0, kTol);
  EXPECT_EQ(cone.cosine, 0.0);
  cone.setFromGridDirection(row, 1, 3, 1, kTol);
  EXPECT_EQ(cone.cosine, 1.0);
  EXPECT_TRUE(sameVector(cone.axis, {1, 0, 0}));
}

TEST(KvGeDirectionCone, ExtendingByTheOppositeDirectionIsUnbounded) {
  KvGeDirectionCone cone;
  cone.setFromVector({1, 0, 0}, kTol);
  cone.extendBy({-2, 0, 0}, kTol);
  EXPECT_TRUE(cone.isUnbounded());
}

TEST(KvGeDirectionCone, ExtendingByAnInsideDirectionChangesNothing) {
  KvGeDirectionCone cone;
  cone.setFromVector({1, 0, 0}, kTol);
  cone.extendBy({0, 1, 0}, kTol);
  EXPECT_NEAR(halfAngleOf(cone), M_PI / 4, 1e-12);
  EXPECT_TRUE(sameVector(cone.axis, unit({1, 1, 0})));
  const KvGeDirectionCone before = cone;
  cone.extendBy({1, 0.5, 0.1}, kTol);
  EXPECT_EQ(cone.sine, before.sine);
  EXPECT_EQ(cone.cosine, before.cosine);
  EXPECT_TRUE(sameVector(cone.axis, before.axis, 0.0));
}

TEST(KvGeDirectionCone, RandomDirectionsStayInsideTheirCone) {
  std::mt19937 random(45109);
  std::normal_distribution<double> spread(0.0, 0.3);
  for (int trial = 0; trial < 200; ++trial) {
    const KvGeVector3d centre = unit({spread(random) + 1, spread(random), spread(random)});
    std::vector<KvGePoint3d> polyline{{0, 0, 0}};
    for (int i = 0; i < 20; ++i) {
      const KvGeVector3d step =
          unit(centre + KvGeVector3d(spread(random), spread(random), spread(random)));
      polyline.push_back(polyline.back() + step);
    }
    KvGeDirectionCone cone;
    cone.setFromPolyline(polyline.data(), int32_t(polyline.size()), kTol);
    ASSERT_FALSE(cone.isUnbounded());
    EXPECT_NEAR(cone.axis.length(), 1.0, 1e-12);
    EXPECT_NEAR(cone.sine * cone.sine + cone.cosine * cone.cosine, 1.0, 1e-12);
    double widest = 0.0;
    for (size_t i = 1; i < polyline.size(); ++i) {
      const KvGeVector3d d = polyline[i] - polyline[i - 1];
      EXPECT_TRUE(cone.containsDirection(d, 1e-9));
      widest = std::max(widest, std::acos(std::min(1.0, cone.axis.dotProduct(unit(d)))));
    }
    // The cone is no wider than the directions need: its edge touches the last widening one at
    // most within rounding, and never exceeds twice the spread that holds them all.
    EXPECT_LE(halfAngleOf(cone), 2.0 * widest + 1e-9);
  }
}

TEST(KvGeDirectionCone, PerpendicularityOfANarrowCone) {
  KvGeDirectionCone cone;
  cone.setFromVector({0, 0, 1}, kTol);
  cone.extendBy(unit({std::sin(0.3), 0, std::cos(0.3)}), kTol);
  cone.extendBy(unit({-std::sin(0.3), 0, std::cos(0.3)}), kTol);
  EXPECT_NEAR(halfAngleOf(cone), 0.3, 1e-12);
  // Axis parallel to v: no direction of a cone narrower than 90 degrees is perpendicular to v.
  EXPECT_FALSE(cone.containsPerpendicularTo({0, 0, 1}, 1e-9));
  EXPECT_TRUE(cone.containsPerpendicularTo({1, 0, 0}, 1e-9));
  EXPECT_TRUE(cone.containsPerpendicularTo({std::cos(0.3), 0, -std::sin(0.3)}, 1e-9));
  EXPECT_FALSE(cone.containsPerpendicularTo({std::cos(0.5), 0, -std::sin(0.5)}, 1e-9));
  KvGeDirectionCone wide;
  wide.setFromVector({0, 0, 1}, kTol);
  wide.extendBy({1, 0, 1e-12}, kTol);
  EXPECT_TRUE(wide.containsPerpendicularTo({0, 0, 1}, 1e-9));
}

TEST(KvGeDirectionCone, OverlapsAndNormalCones) {
  KvGeDirectionCone u, v;
  u.setFromVector({1, 0, 0}, kTol);
  u.extendBy({1, 0.1, 0}, kTol);
  v.setFromVector({0, 1, 0}, kTol);
  v.extendBy({0, 1, 0.1}, kTol);
  EXPECT_FALSE(u.overlaps(v, 1e-9));
  EXPECT_FALSE(u.overlapsAsLines(v, 1e-9));
  EXPECT_TRUE(u.mayBePerpendicularTo(v, 1e-9));
  const KvGeDirectionCone normals = u.normalCone(v, 1e-9);
  ASSERT_FALSE(normals.isUnbounded());
  EXPECT_GT(normals.axis.z, 0.99);
  // Every cross product of a direction of u with one of v lies in the normal cone.
  for (double a : {0.0, 0.1}) {
    for (double b : {0.0, 0.1}) {
      EXPECT_TRUE(normals.containsDirection(KvGeVector3d(1, a, 0).cross({0, 1, b}), 1e-12));
    }
  }
  // Tangent cones that overlap, or overlap with one reversed, give the unbounded normal cone.
  KvGeDirectionCone w;
  w.setFromVector({-1, -0.04, 0}, kTol);
  EXPECT_FALSE(u.overlaps(w, 1e-9));
  EXPECT_TRUE(u.overlapsAsLines(w, 1e-9));
  EXPECT_TRUE(u.normalCone(w, 1e-9).isUnbounded());
  EXPECT_TRUE(u.normalCone(u, 1e-9).isUnbounded());
  KvGeDirectionCone parallel;
  parallel.setFromVector({0, 0, 1}, kTol);
  EXPECT_FALSE(parallel.mayBePerpendicularTo(parallel, 1e-9));
}

TEST(KvGeDirectionCone, GridDirectionsTakeRowsOrColumns) {
  // A 3 x 4 grid: rows step along y, columns along x with a rising z.
  std::vector<KvGePoint3d> grid;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) grid.push_back({double(c), double(r), 0.1 * c * c});
  KvGeDirectionCone rows, columns;
  rows.setFromGridDirection(grid.data(), 3, 4, 0, kTol);
  columns.setFromGridDirection(grid.data(), 3, 4, 1, kTol);
  EXPECT_EQ(rows.cosine, 1.0);
  EXPECT_TRUE(sameVector(rows.axis, {0, 1, 0}));
  EXPECT_FALSE(columns.isUnbounded());
  for (int c = 1; c < 4; ++c)
    EXPECT_TRUE(columns.containsDirection(grid[c] - grid[c - 1], 1e-9));
  EXPECT_FALSE(columns.containsDirection({0, 1, 0}, 1e-9));
}

TEST(KvGeDirectionCone, HostileVectorsNeverMakeANaNAxis) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf}) {
    KvGeDirectionCone cone;
    cone.setFromVector({bad, 0, 0}, kTol);
    EXPECT_EQ(cone.cosine, 0.0);
    cone.setFromVector({1, 0, 0}, kTol);
    cone.extendBy({bad, 1, 0}, kTol);
    EXPECT_TRUE(cone.isUnbounded());
  }
}

TEST(KvGeDirectionCone, WideningPastARightAngleTurnsTheAxisHalfWay) {
  // From +x to a direction 150 degrees away: the cone of half-angle 75 degrees about the
  // direction 75 degrees from x.
  const double a = 150.0 * M_PI / 180.0, half = 75.0 * M_PI / 180.0;
  KvGeDirectionCone cone;
  cone.setFromVector({1, 0, 0}, kTol);
  cone.extendBy({std::cos(a), std::sin(a), 0}, kTol);
  EXPECT_NEAR(cone.sine, std::sin(half), 1e-12);
  EXPECT_NEAR(cone.cosine, std::cos(half), 1e-12);
  EXPECT_TRUE(sameVector(cone.axis, {std::cos(half), std::sin(half), 0}));
  EXPECT_TRUE(cone.isNarrow());
  // Almost on the axis: the axis stays and the cone takes that direction's angle.
  KvGeDirectionCone thin;
  thin.setFromVector({1, 0, 0}, kTol);
  thin.extendBy({1, 1e-11, 0}, kTol);
  EXPECT_TRUE(sameVector(thin.axis, {1, 0, 0}, 0.0));
  EXPECT_NEAR(thin.sine, 1e-11, 1e-20);
  EXPECT_FALSE(thin.isUnbounded());
  // A vector no longer than the tolerance makes the cone unbounded.
  KvGeDirectionCone shortened;
  shortened.setFromVector({1, 0, 0}, kTol);
  shortened.extendBy({1e-11, 0, 0}, kTol);
  EXPECT_TRUE(shortened.isUnbounded());
}

TEST(KvGeDirectionCone, QueriesOfShortVectorsAndOfUnboundedAndWideCones) {
  KvGeDirectionCone narrow;
  narrow.setFromVector({0, 0, 1}, kTol);
  narrow.extendBy({0, std::sin(0.2), std::cos(0.2)}, kTol);
  narrow.extendBy({0, -std::sin(0.2), std::cos(0.2)}, kTol);
  const KvGeVector3d tiny(1e-12, 0, 0);
  // A vector too short to have a direction counts as on the axis.
  EXPECT_TRUE(narrow.containsDirection(tiny, 1e-9));
  EXPECT_FALSE(narrow.containsPerpendicularTo(tiny, 1e-9));
  EXPECT_FALSE(narrow.containsDirection({1, 0, 0}, 1e-9));
  // The tolerance widens the containment.
  const KvGeVector3d justOutside(0, std::sin(0.2 + 1e-6), std::cos(0.2 + 1e-6));
  EXPECT_FALSE(narrow.containsDirection(justOutside, 1e-9));
  EXPECT_TRUE(narrow.containsDirection(justOutside, 1e-5));
  KvGeDirectionCone all;
  all.setUnbounded();
  EXPECT_EQ(all.cosine, -1.0);
  EXPECT_FALSE(all.isNarrow());
  KvGeDirectionCone parallel;
  parallel.setFromVector({0, 0, 1}, kTol);
  EXPECT_TRUE(all.mayBePerpendicularTo(parallel, 1e-9));
  EXPECT_TRUE(parallel.mayBePerpendicularTo(all, 1e-9));
  EXPECT_TRUE(all.overlaps(parallel, 1e-9));
  EXPECT_TRUE(parallel.overlaps(all, 1e-9));
  KvGeDirectionCone opposite;
  opposite.setFromVector({0, 0, -1}, kTol);
  EXPECT_FALSE(parallel.overlaps(opposite, 1e-9));
  // Half-angles summing beyond 180 degrees: every pair is possible.
  KvGeDirectionCone wide;
  wide.withAngle(parallel, std::sin(2.0), std::cos(2.0));
  EXPECT_TRUE(sameVector(wide.axis, parallel.axis, 0.0));
  EXPECT_EQ(wide.sine, std::sin(2.0));
  EXPECT_EQ(wide.cosine, std::cos(2.0));
  KvGeDirectionCone wideDown;
  wideDown.withAngle(opposite, std::sin(1.75), std::cos(1.75));
  wide.withAngle(parallel, std::sin(1.75), std::cos(1.75));
  EXPECT_TRUE(wide.overlaps(wideDown, 1e-9));
  EXPECT_TRUE(wide.mayBePerpendicularTo(wideDown, 1e-9));
  wide.withAngle(parallel, std::sin(2.0), std::cos(2.0));
  EXPECT_FALSE(wide.isNarrow());
  EXPECT_TRUE(wide.containsPerpendicularTo({0, 0, 1}, 1e-9));
  wide.clear();
  EXPECT_EQ(wide.axis.length(), 0.0);
  EXPECT_EQ(wide.sine, 0.0);
  EXPECT_EQ(wide.cosine, 0.0);
}

TEST(KvGeDirectionCone, TheNormalConesAngleFollowsBothTangentCones) {
  KvGeDirectionCone u, v;
  u.setFromVector({1, 0, 0}, kTol);
  u.extendBy({1, 0.1, 0}, kTol);
  v.setFromVector({0, 1, 0}, kTol);
  v.extendBy({0, 1, 0.1}, kTol);
  const KvGeDirectionCone normals = u.normalCone(v, 1e-9);
  const KvGeVector3d n = u.axis.cross(v.axis);
  const double spread = 2.0 * u.sine * v.sine * std::fabs(u.axis.dotProduct(v.axis)) +
                        u.sine * u.sine + v.sine * v.sine;
  EXPECT_TRUE(sameVector(normals.axis, unit(n)));
  EXPECT_DOUBLE_EQ(normals.sine, std::sqrt(spread) / n.length());
  EXPECT_DOUBLE_EQ(normals.cosine, std::sqrt(1.0 - normals.sine * normals.sine));
  // A cone that is not narrow has no normal cone of its own.
  KvGeDirectionCone wide;
  wide.withAngle(u, 1.0, 0.0);
  EXPECT_TRUE(wide.normalCone(v, 1e-9).isUnbounded());
  EXPECT_TRUE(v.normalCone(wide, 1e-9).isUnbounded());
}

}  // namespace kvgedirectionconetest

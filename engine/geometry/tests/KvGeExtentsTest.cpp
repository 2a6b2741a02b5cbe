#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvGeAngle.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"

namespace kvgeextentstest {

namespace {

constexpr double kPi = std::numbers::pi;

KvGeExtents2d box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y1}}; }

TEST(KvGeExtents3d, EmptyBoxIsInvalidAndFirstPointReplacesIt) {
  KvGeExtents3d b;
  EXPECT_FALSE(b.isValidExtents());
  EXPECT_EQ(b.minPoint.x, 1e20);
  EXPECT_EQ(b.maxPoint.z, -1e20);
  b.include({3, -4, 5});
  EXPECT_TRUE(b.isValidExtents());
  EXPECT_TRUE(b.minPoint.isEqualTo({3, -4, 5}, kvgeExactTolerance));
  EXPECT_TRUE(b.maxPoint.isEqualTo({3, -4, 5}, kvgeExactTolerance));
  b.include({-1, 0, 9});
  EXPECT_TRUE(b.isEqualTo({{-1, -4, 5}, {3, 0, 9}}, kvgeExactTolerance));
  EXPECT_TRUE(KvGeExtents3d().isEqualTo(KvGeExtents3d::kInvalid));
  EXPECT_FALSE(KvGeExtents3d().isEqualTo(b));
  KvGeExtents3d c;
  c.includeExtents(b);
  EXPECT_TRUE(c.isEqualTo(b, kvgeExactTolerance));
  const KvGePoint3d pts[] = {{10, 10, 10}, {-5, 2, 7}};
  c.addPoints(pts);
  EXPECT_TRUE(c.isEqualTo({{-5, -4, 5}, {10, 10, 10}}, kvgeExactTolerance));
}

// addPoints gathers long runs of points four boxes at a time; whatever the points, its box must
// be the one that including them one by one gives, to the bit (the sign of a zero included).
TEST(KvGeExtents3d, AddPointsGivesTheBoxOfIncludingEachPointInTurn) {
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  const auto expectSameBits = [&](const KvGeExtents3d& got, const KvGeExtents3d& want,
                                  const std::string& name) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(bits(got.minPoint[k]), bits(want.minPoint[k])) << name << ", min " << k;
      EXPECT_EQ(bits(got.maxPoint[k]), bits(want.maxPoint[k])) << name << ", max " << k;
    }
  };
  std::mt19937_64 random(20270104);
  std::uniform_real_distribution<double> spread(-1e3, 1e3);
  const auto randomPoints = [&](size_t n) {
    std::vector<KvGePoint3d> points;
    for (size_t i = 0; i < n; ++i)
      points.emplace_back(spread(random), spread(random), spread(random));
    return points;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string name;
    std::vector<KvGePoint3d> points;
  };
  std::vector<Case> cases;
  for (size_t n : {1, 3, 15, 16, 17, 18, 19, 64, 1001})
    cases.push_back({"random " + std::to_string(n), randomPoints(n)});
  // Zeros of both signs on the sides, in lanes and places where merging the four boxes would
  // pick another one than including the points in turn.
  std::vector<KvGePoint3d> zeros = randomPoints(40);
  for (KvGePoint3d& p : zeros)
    p = KvGePoint3d(std::fabs(p.x), -std::fabs(p.y), p.z);
  zeros[5].x = -0.0;
  zeros[2].x = 0.0;
  zeros[7].y = 0.0;
  zeros[4].y = -0.0;
  cases.push_back({"zeros of both signs on the sides", zeros});
  std::vector<KvGePoint3d> nanInside = randomPoints(40);
  nanInside[21].y = nan;
  cases.push_back({"NaN inside", nanInside});
  // A first point with a NaN leaves the box invalid, so the next point replaces it whole: its
  // other coordinates, the largest x here, do not count.
  std::vector<KvGePoint3d> nanFirst = randomPoints(40);
  nanFirst[0] = KvGePoint3d(5000.0, 1.0, nan);
  cases.push_back({"NaN in the first point", nanFirst});
  std::vector<KvGePoint3d> infinities = randomPoints(40);
  infinities[10].x = inf;
  infinities[30].x = -inf;
  cases.push_back({"infinities of both signs", infinities});
  std::vector<KvGePoint3d> oneInfinity = randomPoints(40);
  oneInfinity[13].z = -inf;
  cases.push_back({"one infinity", oneInfinity});
  for (const Case& c : cases) {
    KvGeExtents3d oneByOne;
    for (const KvGePoint3d& p : c.points)
      oneByOne.include(p);
    KvGeExtents3d gathered;
    gathered.addPoints(c.points);
    expectSameBits(gathered, oneByOne, c.name);
  }
  // The box already holding points takes the gathered box as a whole.
  const std::vector<KvGePoint3d> more = randomPoints(50);
  KvGeExtents3d start({2000, 2000, 2000}, {2001, 2001, 2001});
  KvGeExtents3d want = start;
  KvGeExtents3d part;
  for (const KvGePoint3d& p : more)
    part.include(p);
  want.includeExtents(part);
  start.addPoints(more);
  expectSameBits(start, want, "a box with points already");
}

TEST(KvGeExtents2d, IntersectBoxRelations) {
  struct Case {
    KvGeExtents2d a, b;
    KvGeExtents2d::Relation relation;
  };
  const Case cases[] = {
      {box(0, 0, 1, 1), box(1.00000000005, 0, 2, 1), KvGeExtents2d::kOverlap},
      {box(0, 0, 1, 1), box(1.0000000002, 0, 2, 1), KvGeExtents2d::kApart},
      {box(0, 0, 1, 1), box(0, -3, 1, -1.0000000002), KvGeExtents2d::kApart},
      {box(0, 0, 1, 1), box(0.25, 0.25, 0.75, 0.75), KvGeExtents2d::kContainsOther},
      {box(0.25, 0.25, 0.75, 0.75), box(0, 0, 1, 1), KvGeExtents2d::kInsideOther},
      {box(0, 0, 1, 1), box(0, 0, 1 + 5e-11, 1), KvGeExtents2d::kContainsOther},
      {box(0, 0, 1, 1), box(0.5, 0.5, 2, 2), KvGeExtents2d::kOverlap},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.intersectBox(c.b), c.relation)
        << c.b.minPoint.x << "," << c.b.minPoint.y << " " << c.b.maxPoint.x;
  }
  KvGeExtents2d result;
  EXPECT_EQ(box(0, 0, 1, 1).intersectBox(box(0.5, -1, 2, 0.5), &result), KvGeExtents2d::kOverlap);
  EXPECT_EQ(result.minPoint.x, 0.5);
  EXPECT_EQ(result.minPoint.y, 0.0);
  EXPECT_EQ(result.maxPoint.x, 1.0);
  EXPECT_EQ(result.maxPoint.y, 0.5);
  // With a result box there is no tolerance: the gap of 5e-11 leaves nothing.
  EXPECT_EQ(box(0, 0, 1, 1).intersectBox(box(1.00000000005, 0, 2, 1), &result),
            KvGeExtents2d::kNone);
}

TEST(KvGeExtents3d, IntersectBoxOnThreeAxes) {
  const KvGeExtents3d unit({0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(unit.intersectBox({{0, 0, 1.00000000005}, {1, 1, 2}}), KvGeExtents2d::kOverlap);
  EXPECT_EQ(unit.intersectBox({{0, 0, 1.1}, {1, 1, 2}}), KvGeExtents2d::kApart);
  EXPECT_EQ(unit.intersectBox({{0.1, 0.1, 0.1}, {0.2, 0.2, 0.2}}), KvGeExtents2d::kContainsOther);
  KvGeExtents3d r;
  EXPECT_EQ(unit.intersectBox({{0.5, 0.5, 2}, {3, 3, 3}}, &r), KvGeExtents2d::kNone);
  EXPECT_TRUE(unit.isFartherThan({{0, 0, 1.0000000002}, {1, 1, 2}}));
  EXPECT_FALSE(unit.isFartherThan({{0, 0, 1.00000000005}, {1, 1, 2}}));
  EXPECT_DOUBLE_EQ(unit.distanceToPoint({4, 5, 0.5}), 5.0);
  EXPECT_EQ(unit.distanceToPoint({0.5, 0.5, 0.5}), 0.0);
  const KvGeExtents2d yz = KvGeExtents3d({1, 2, 3}, {4, 5, 6}).projectTo2d(1 | (2 << 2));
  EXPECT_EQ(yz.minPoint.x, 2.0);
  EXPECT_EQ(yz.minPoint.y, 3.0);
  EXPECT_EQ(yz.maxPoint.x, 5.0);
  EXPECT_EQ(yz.maxPoint.y, 6.0);
}

TEST(KvGeExtents3d, SeparatedOnlyByAGapAboveTheTolerance) {
  const KvGeExtents3d unit({0, 0, 0}, {1, 1, 1});
  struct Case {
    const char* what;
    KvGeExtents3d other;
    double tol;
    bool separated;
  };
  const Case cases[] = {
      {"overlap", {{0.5, 0.5, 0.5}, {2, 2, 2}}, 1e-10, false},
      {"touching faces", {{1, 0, 0}, {2, 1, 1}}, 1e-10, false},
      {"gap below tolerance on z", {{0, 0, 1 + 5e-11}, {1, 1, 2}}, 1e-10, false},
      {"gap above tolerance on z", {{0, 0, 1 + 2e-10}, {1, 1, 2}}, 1e-10, true},
      {"below on y", {{0, -3, 0}, {1, -0.5, 1}}, 1e-10, true},
      {"below on y within a wide tolerance", {{0, -3, 0}, {1, -0.5, 1}}, 0.6, false},
      // Apart diagonally but overlapping on every single axis projection except x.
      {"left on x only", {{-2, 0.2, 0.2}, {-0.1, 0.8, 0.8}}, 1e-10, true},
      {"empty box", KvGeExtents3d(), 1e-10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeTolerance tol{c.tol, c.tol};
    EXPECT_EQ(unit.isSeparatedFrom(c.other, tol), c.separated);
    // The relation is symmetric.
    EXPECT_EQ(c.other.isSeparatedFrom(unit, tol), c.separated);
    // Two box blocks answer the same.
    const KvGeBoundBlock3d a(unit.minPoint, unit.maxPoint);
    if (c.other.isValidExtents()) {
      const KvGeBoundBlock3d b(c.other.minPoint, c.other.maxPoint);
      EXPECT_EQ(a.isApartFrom(b, tol), c.separated);
    }
  }
}

TEST(KvGeExtents2d, ApplyMatrixKeepsBoxAroundRotatedCorners) {
  KvGeExtents2d b = box(0, 0, 2, 1);
  b.applyMatrix(KvGeMatrix2d::rotationMatrix(kPi / 2));
  EXPECT_NEAR(b.minPoint.x, -1, 1e-15);
  EXPECT_NEAR(b.minPoint.y, 0, 1e-15);
  EXPECT_NEAR(b.maxPoint.x, 0, 1e-15);
  EXPECT_NEAR(b.maxPoint.y, 2, 1e-15);
  KvGeExtents2d empty;
  empty.applyMatrix(KvGeMatrix2d::translationMatrix({1, 1}));
  EXPECT_FALSE(empty.isValidExtents());
}

TEST(KvGeAngle, NearestEquivalentAngle) {
  struct Case {
    double a, ref, expected;
  };
  const Case cases[] = {
      {7, 0, 7 - 2 * kPi},
      {3, 0, 3},
      {-7, 0, -7 + 2 * kPi},
      {20, 0, 20 - 6 * kPi},
      {0, 20, 6 * kPi},
      {kPi, 0, kPi - 2 * kPi},  // exactly half a turn away moves by one turn
      {1, 1 + 4 * kPi, 1 + 4 * kPi},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(kvgeNearestEquivalentAngle(c.a, c.ref), c.expected, 1e-13)
        << c.a << " ref " << c.ref;
  }
}

TEST(KvGeAngle, CircleToEllipseAngle) {
  EXPECT_EQ(kvgeCircleToEllipseAngle(5e-13, 0.5), 0.0);
  EXPECT_EQ(kvgeCircleToEllipseAngle(2 * kPi - 5e-13, 0.5), 2 * kPi);
  EXPECT_NEAR(kvgeCircleToEllipseAngle(kPi / 2, 0.5), kPi / 2, 1e-15);
  // tan(result) = tan(a) / ratio, on the same side of the turn as a.
  EXPECT_NEAR(kvgeCircleToEllipseAngle(kPi / 4, 0.5), std::atan(2.0), 1e-15);
  EXPECT_NEAR(kvgeCircleToEllipseAngle(7 * kPi / 4, 0.5), 2 * kPi - std::atan(2.0), 1e-14);
}

}  // namespace

}  // namespace kvgeextentstest

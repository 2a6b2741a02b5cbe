// The parameter-space point-in-polygon test: parity of crossings to the right, the boundary
// within the tolerance, and vertices decided by the edges that leave them upwards.
#include "wrParamTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace wrparamteststest {

namespace {

KvArray<KvGePoint2d> paramSquare() {
  return KvArray<KvGePoint2d>{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
}

// Winding number of the polygon about the point, from the angles its edges sweep.
int windingOf(const KvArray<KvGePoint2d>& polygon, const KvGePoint2d& p) {
  double total = 0.0;
  for (int32_t i = 0; i < polygon.length(); ++i) {
    const KvGePoint2d& a = polygon[i];
    const KvGePoint2d& b = polygon[(i + 1) % polygon.length()];
    total += std::atan2((a.x - p.x) * (b.y - p.y) - (a.y - p.y) * (b.x - p.x),
                        (a.x - p.x) * (b.x - p.x) + (a.y - p.y) * (b.y - p.y));
  }
  return int(std::lround(total / (2 * M_PI)));
}

}  // namespace

TEST(WrPointInPolygon, TableOfCases) {
  const KvArray<KvGePoint2d> square = paramSquare();
  const struct {
    KvGePoint2d p;
    bool inside, boundary;
  } rows[] = {
      {{1, 1}, true, false},      {{3, 1}, false, false},    {{-1, 1}, false, false},
      {{1, -1}, false, false},    {{2, 1}, true, true},      {{0, 1}, true, true},
      {{1, 0}, true, true},       {{1, 2}, true, true},      {{2.0 + 5e-11, 1}, true, true},
      {{2.0 + 1e-9, 1}, false, false},
      // A vertex: its edges report no boundary; an edge leaving it upwards is a crossing, so at
      // the lower left corner the left side and the right side both count and the parity is
      // even, and at the upper right corner nothing counts.
      {{0, 0}, false, false},     {{2, 2}, false, false},     {{2, 0}, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.p.x << " " << row.p.y);
    bool boundary = !row.boundary;
    EXPECT_EQ(wrPointInPolygon(square, row.p, 1e-10, &boundary), row.inside);
    EXPECT_EQ(boundary, row.boundary);
  }
  bool boundary = true;
  EXPECT_FALSE(wrPointInPolygon(KvArray<KvGePoint2d>(), KvGePoint2d(0, 0), 1e-10, &boundary));
  EXPECT_FALSE(boundary);
  EXPECT_TRUE(wrPointInPolygon(square, KvGePoint2d(1, 1), 1e-10, nullptr));
}

// Away from the boundary the parity agrees with the winding number of simple star polygons.
TEST(WrPointInPolygon, ParityAgreesWithTheWindingNumber) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> radius(0.3, 1.0), coordinate(-1.2, 1.2);
  for (int round = 0; round < 40; ++round) {
    KvArray<KvGePoint2d> star;
    const int n = 3 + round % 12;
    for (int k = 0; k < n; ++k) {
      const double angle = 2 * M_PI * (k + 0.5 * radius(random)) / n;
      const double r = radius(random);
      star.pushBack(KvGePoint2d(r * std::cos(angle), r * std::sin(angle)));
    }
    for (int probe = 0; probe < 200; ++probe) {
      const KvGePoint2d p(coordinate(random), coordinate(random));
      bool boundary = false;
      const bool inside = wrPointInPolygon(star, p, 1e-12, &boundary);
      if (boundary) continue;
      EXPECT_EQ(inside, windingOf(star, p) != 0) << round << " " << p.x << " " << p.y;
    }
  }
}

}  // namespace wrparamteststest

// The parameter-space point-in-polygon test: parity of crossings to the right, the boundary
// within the tolerance, and vertices decided by the edges that leave them upwards.
#include "wrParamTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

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

// The classifier answers as the point-in-face test over the same loops, at every kind of point
// where an edge may count or not: vertices, points on edges, points a fraction of the tolerance
// off them, and points on the lines where its bands meet.
TEST(WrLoopSetClassifier, AnswersAsThePointInFaceTestEverywhere) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An outer stair of axis-aligned steps (many edges along the ray's line), a star hole inside
  // it, a square hole on a stretch of the stair's boundary, a loop with a vertex that is no number.
  KvArray<KvGePoint2d> stair;
  for (int k = 0; k < 40; ++k) {
    stair.pushBack(KvGePoint2d(4.0 + 0.05 * k, 0.1 * k));
    stair.pushBack(KvGePoint2d(4.0 + 0.05 * (k + 1), 0.1 * k));
  }
  stair.pushBack(KvGePoint2d(6.0, 4.0));
  stair.pushBack(KvGePoint2d(0.0, 4.0));
  stair.pushBack(KvGePoint2d(0.0, 0.0));
  KvArray<KvGePoint2d> star;
  for (int k = 0; k < 30; ++k) {
    const double angle = -2 * M_PI * k / 30, r = k % 2 ? 0.6 : 1.2;
    star.pushBack(KvGePoint2d(2.0 + r * std::cos(angle), 2.0 + r * std::sin(angle)));
  }
  const KvArray<KvGePoint2d> square{{0, 3}, {1, 3}, {1, 4}, {0, 4}};
  const KvArray<KvGePoint2d> broken{{5, 5}, {6, 5}, {nan, 6}, {5, 6}};
  const double stairArea = 1.0, holeArea = -1.0;
  const struct {
    std::vector<const KvArray<KvGePoint2d>*> loops;
    KvArray<double> areas;
  } sets[] = {
      {{&stair}, {stairArea}},
      {{&stair, &star}, {stairArea, holeArea}},
      {{&stair, &star, &square, &broken}, {stairArea, holeArea, holeArea, stairArea}},
      {{&star}, {}},  // no area: counted as an outer loop
  };
  for (const auto& set : sets) {
    KvArray<KvArray<KvGePoint2d>> loops;
    for (const KvArray<KvGePoint2d>* loop : set.loops)
      loops.pushBack(*loop);
    for (const double tolerance : {1e-10, 0.0, 0.03}) {
      SCOPED_TRACE(testing::Message() << set.loops.size() << " loops, tolerance " << tolerance);
      std::vector<KvGePoint2d> probes;
      for (const KvGePoint2d* p : {&stair[0], &stair[17], &stair[80], &star[3], &star[4]})
        for (const double du : {0.0, 0.5, -1.0, 1.0, 2.0})
          for (const double dv : {0.0, 0.5, -0.5, -1.0, 1.0, -2.0, 2.0})
            probes.emplace_back(p->x + du * tolerance, p->y + dv * tolerance);
      for (int k = 0; k < 3000; ++k) {
        const KvArray<KvGePoint2d>& loop = *set.loops[size_t(k) % set.loops.size()];
        const int32_t c = int32_t(unit(random) * loop.length()) % loop.length();
        const KvGePoint2d& a = loop[c];
        const KvGePoint2d& b = loop[(c + 1) % loop.length()];
        const double w = k % 3 ? unit(random) : 0.5;
        probes.emplace_back(a.x + w * (b.x - a.x), a.y + w * (b.y - a.y));
        probes.emplace_back(-0.5 + 7.0 * unit(random), -0.5 + 5.0 * unit(random));
        // Rows of v: the band lines of a loop fall on such fractions of its range.
        probes.emplace_back(-0.5 + 7.0 * unit(random), 4.0 * (k % 97) / 96.0);
      }
      probes.emplace_back(nan, 1.0);
      const wrLoopSetClassifier classifier(loops, tolerance, set.areas);
      int32_t insideCount = 0;
      for (const KvGePoint2d& p : probes) {
        const bool expected = wrPointInLoopSet(loops, p, tolerance, set.areas);
        insideCount += expected;
        EXPECT_EQ(classifier.contains(p), expected) << p.x << " " << p.y;
      }
      // Both answers occur often.
      EXPECT_GT(insideCount, int32_t(probes.size() / 5));
      EXPECT_LT(insideCount, int32_t(probes.size() * 4 / 5));
    }
  }
}

}  // namespace wrparamteststest

#include "KvGeCrossingPolygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvGePointInPolygon.h"

namespace kvgecrossingpolygontest {
namespace {

constexpr double kTol = 1e-10;

double area(const std::vector<KvGePoint2d>& loop) {
  double a = 0.0;
  for (size_t i = 0; i < loop.size(); ++i) {
    const KvGePoint2d& u = loop[i];
    const KvGePoint2d& v = loop[(i + 1) % loop.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return 0.5 * a;
}

bool inTriangle(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c,
                const KvGePoint2d& p) {
  auto side = [](const KvGePoint2d& o, const KvGePoint2d& q, const KvGePoint2d& r) {
    return (q.x - o.x) * (r.y - o.y) - (q.y - o.y) * (r.x - o.x);
  };
  return side(a, b, p) > 0 && side(b, c, p) > 0 && side(c, a, p) > 0;
}

// The oracle: on a grid of sample points off every edge, a point lies in exactly one triangle
// when the even-odd count says it is inside the polygon, and in none otherwise.
void expectTrianglesCoverTheEvenOddArea(const std::vector<KvGePoint2d>& polygon, const char* what,
                                        bool mayBeEmpty = false) {
  std::vector<KvGePoint2d> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
  kvgeTriangulateCrossingPolygon2d(polygon.data(), int32_t(polygon.size()), kTol, vertices,
                                   triangles);
  for (const auto& t : triangles) {
    const KvGePoint2d &a = vertices[size_t(t[0])], &b = vertices[size_t(t[1])],
                      &c = vertices[size_t(t[2])];
    EXPECT_GE((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0) << what;
  }
  int mismatches = 0, inside = 0;
  // An irrational step keeps the samples off the polygons' rational edges.
  for (double x = -0.513; x < 10.5; x += 0.1 * std::sqrt(2.0))
    for (double y = -0.487; y < 10.5; y += 0.1 * std::sqrt(3.0)) {
      const KvGePoint2d p(x, y);
      const bool want = kvgePointInPolygon2d(p, polygon.data(), int32_t(polygon.size()));
      int covered = 0;
      for (const auto& t : triangles)
        if (inTriangle(vertices[size_t(t[0])], vertices[size_t(t[1])], vertices[size_t(t[2])], p))
          ++covered;
      inside += want;
      if (covered != (want ? 1 : 0)) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0) << what;
  if (!mayBeEmpty) EXPECT_GT(inside, 0) << what << ": the samples must see some area";
}

}  // namespace

TEST(KvGeCrossingPolygon, CrossingsAreFoundOnlyWhereEdgesPassThroughEachOther) {
  struct Case {
    const char* what;
    std::vector<KvGePoint2d> points;
    bool crosses;
  } cases[] = {
      {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, false},
      {"bow-tie", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, true},
      {"bow-tie closed by a repeat", {{0, 0}, {4, 4}, {4, 0}, {0, 4}, {0, 0}}, true},
      {"triangle", {{0, 0}, {4, 0}, {0, 4}}, false},
      {"a corner touching an edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, false},
      {"star in one stroke", {{5, 0}, {8, 9}, {0, 3}, {10, 3}, {2, 9}}, true},
      {"concave but simple", {{0, 0}, {6, 0}, {6, 6}, {3, 2}, {0, 6}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvgePolygonCrosses2d(c.points.data(), int32_t(c.points.size()), kTol), c.crosses)
        << c.what;
}

TEST(KvGeCrossingPolygon, RegionsOfTheEvenOddAreaNeitherCrossNorOverlap) {
  struct Case {
    const char* what;
    std::vector<KvGePoint2d> points;
    size_t regions;  // 0: left to the coverage check
    double area;     // negative: likewise
  } cases[] = {
      {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1, 16},
      {"square turned clockwise", {{0, 0}, {0, 4}, {4, 4}, {4, 0}}, 1, 16},
      {"bow-tie", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, 2, 8},
      // The five points of the star; the pentagon it winds twice around is left out.
      {"star in one stroke", {{5, 0}, {8, 9}, {0, 3}, {10, 3}, {2, 9}}, 5, -1},
      {"figure eight", {{0, 0}, {6, 6}, {8, 6}, {8, 0}, {6, 0}, {0, 6}}, 2, 9 + 21},
      // A square and a square hole inside it, drawn in one stroke joined by a bridge the
      // outline runs along twice: the bridge bounds nothing and the hole is a hole.
      {"hole through a bridge",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}},
       1,
       100 - 16},
      // Three edges through one point: the crossings there are one corner.
      {"three through one point", {{0, 0}, {4, 4}, {4, 0}, {0, 4}, {0, 2}, {4, 2}}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KvGeFaceLoops> regions;
    ASSERT_TRUE(kvgeEvenOddFaces2d(c.points.data(), int32_t(c.points.size()), kTol, regions));
    if (c.regions > 0) EXPECT_EQ(regions.size(), c.regions);
    double total = 0.0;
    for (size_t i = 0; i < regions.size(); ++i) {
      const std::vector<KvGePoint2d>& outer = regions[i].outer;
      EXPECT_FALSE(kvgePolygonCrosses2d(outer.data(), int32_t(outer.size()), kTol)) << i;
      EXPECT_GT(area(outer), 0.0) << i << ": counter-clockwise";
      total += area(outer);
      for (const auto& hole : regions[i].holes) {
        EXPECT_LT(area(hole), 0.0) << i << ": holes clockwise";
        total += area(hole);
      }
    }
    if (c.area >= 0) EXPECT_NEAR(total, c.area, 1e-9);
    expectTrianglesCoverTheEvenOddArea(c.points, c.what);
  }
}

TEST(KvGeCrossingPolygon, RandomPolygonsAreTriangulatedByTheEvenOddRule) {
  std::mt19937 random(20261220);
  std::uniform_real_distribution<double> coordinate(0.0, 10.0);
  for (int round = 0; round < 40; ++round) {
    std::vector<KvGePoint2d> polygon(size_t(4 + round % 9));
    for (KvGePoint2d& p : polygon)
      p = KvGePoint2d(coordinate(random), coordinate(random));
    expectTrianglesCoverTheEvenOddArea(polygon, ("round " + std::to_string(round)).c_str());
  }
}

// Points on a small grid: repeated points, edges through vertices and overlapping edges. Every
// triangle stays within the points handed back and the even-odd area is still what is covered.
TEST(KvGeCrossingPolygon, GridPolygonsWithTouchingAndDoubledEdgesAreTriangulatedToo) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(0, 4);
  for (int round = 0; round < 300; ++round) {
    std::vector<KvGePoint2d> polygon(size_t(3 + round % 10));
    for (KvGePoint2d& p : polygon)
      p = KvGePoint2d(coordinate(random), coordinate(random));
    std::vector<KvGePoint2d> vertices;
    std::vector<std::array<int32_t, 3>> triangles;
    kvgeTriangulateCrossingPolygon2d(polygon.data(), int32_t(polygon.size()), kTol, vertices,
                                     triangles);
    for (const auto& t : triangles)
      for (int32_t k : t)
        ASSERT_LT(size_t(k), vertices.size()) << round;
    for (KvGePoint2d& p : polygon)
      p = KvGePoint2d(p.x * 2.5, p.y * 2.5);
    // Grid outlines may enclose nothing (three points in a row, an edge run back along itself).
    expectTrianglesCoverTheEvenOddArea(polygon, ("grid round " + std::to_string(round)).c_str(),
                                       true);
  }
}

TEST(KvGeCrossingPolygon, DegenerateInputGivesNothingOrItself) {
  std::vector<KvGeFaceLoops> loops;
  EXPECT_TRUE(kvgeEvenOddFaces2d(nullptr, 5, kTol, loops));
  EXPECT_TRUE(loops.empty());
  const KvGePoint2d same[4] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
  EXPECT_FALSE(kvgePolygonCrosses2d(same, 4, kTol));
  std::vector<KvGePoint2d> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
  kvgeTriangulateCrossingPolygon2d(same, 4, kTol, vertices, triangles);
  EXPECT_TRUE(triangles.empty());
  // A point that is not finite (a damaged file) is left out: the bow-tie around it remains.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const KvGePoint2d damaged[5] = {{0, 0}, {4, 4}, {nan, 1}, {4, 0}, {0, 4}};
  EXPECT_TRUE(kvgePolygonCrosses2d(damaged, 5, kTol));
  EXPECT_TRUE(kvgeEvenOddFaces2d(damaged, 5, kTol, loops));
  EXPECT_EQ(loops.size(), 2u);
  // Too many edges to cut: the polygon comes back whole and the answer says so.
  std::vector<KvGePoint2d> round;
  for (int i = 0; i < 5000; ++i)
    round.emplace_back(std::cos(i * 2 * std::numbers::pi / 5000),
                       std::sin(i * 2 * std::numbers::pi / 5000));
  EXPECT_FALSE(kvgeEvenOddFaces2d(round.data(), int32_t(round.size()), kTol, loops));
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].outer.size(), round.size());
  EXPECT_FALSE(kvgePolygonCrosses2d(round.data(), int32_t(round.size()), kTol));
}

}  // namespace kvgecrossingpolygontest

// Intersection of simple polygons and the self-crossing test of clip boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvGePolygonClip.h"

namespace kvgepolygoncliptest {

namespace {

KvArray<KvGePoint2d> polygon(std::initializer_list<KvGePoint2d> points) {
  KvArray<KvGePoint2d> out;
  for (const KvGePoint2d& p : points)
    out.pushBack(p);
  return out;
}

double area(const KvArray<KvGePoint2d>& p) {
  double twice = 0;
  for (int32_t i = 0; i < p.length(); ++i) {
    const KvGePoint2d& a = p[i];
    const KvGePoint2d& b = p[(i + 1) % p.length()];
    twice += a.x * b.y - a.y * b.x;
  }
  return std::fabs(twice) / 2;
}

TEST(PolygonClip, IntersectionsGiveTheCommonRegion) {
  const struct {
    const char* name;
    KvArray<KvGePoint2d> a, b;
    bool one;
    double area;
  } kCases[] = {
      {"overlapping squares", polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}),
       polygon({{2, 2}, {6, 2}, {6, 6}, {2, 6}}), true, 4},
      {"inside", polygon({{1, 1}, {2, 1}, {2, 2}, {1, 2}}),
       polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), true, 1},
      {"around", polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}),
       polygon({{1, 1}, {2, 1}, {2, 2}, {1, 2}}), true, 1},
      {"disjoint", polygon({{0, 0}, {1, 0}, {1, 1}}), polygon({{5, 5}, {6, 5}, {6, 6}}), false, 0},
      // A U shape cut by a bar across its arms falls apart into two pieces.
      {"two pieces", polygon({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}),
       polygon({{-1, 2}, {4, 2}, {4, 2.5}, {-1, 2.5}}), false, 0},
      // Shared corners and edges are resolved by the tiny shift.
      {"shared edge", polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}),
       polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}), true, 2},
      {"too few points", polygon({{0, 0}, {1, 1}}), polygon({{0, 0}, {1, 0}, {1, 1}}), false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvArray<KvGePoint2d> result = polygon({{9, 9}});
    EXPECT_EQ(kvgePolygonIntersect2d(c.a, c.b, result), c.one);
    if (c.one)
      EXPECT_NEAR(area(result), c.area, 1e-6);
    else
      EXPECT_EQ(result.length(), 1);  // untouched
  }
}

TEST(PolygonClip, SelfCrossingIsFoundBetweenEdgesThatAreNotNeighbours) {
  const struct {
    const char* name;
    std::vector<KvGePoint2d> points;
    bool crosses;
  } kCases[] = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
      {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, true},
      {"triangle never", {{0, 0}, {1, 1}, {1, 0}}, false},
      {"touching slit", {{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 1}, {2, 4}, {0, 4}}, true},
      {"narrow slit", {{0, 0}, {4, 0}, {4, 4}, {2.00008, 4}, {2, 1}, {1.99992, 4}, {0, 4}}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kvgePolygonSelfIntersects2d(c.points.data(), int32_t(c.points.size()), 1e-10),
              c.crosses);
  }
}

TEST(PolygonClip, UsableBoundariesHaveThreeCornersAndNoCrossing) {
  const struct {
    const char* name;
    KvArray<KvGePoint2d> points;
    bool usable;
  } kCases[] = {
      {"no points", polygon({}), false},
      {"two points once closed", polygon({{0, 0}, {1, 0}, {0, 0}}), false},
      {"closed triangle", polygon({{0, 0}, {1, 0}, {1, 1}, {0, 0}}), true},
      {"open square", polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), true},
      {"closed square", polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {1e-11, 0}}), true},
      {"bow tie", polygon({{0, 0}, {1, 1}, {1, 0}, {0, 1}}), false},
      {"closed bow tie", polygon({{0, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}), false},
      // A last point that is not the first is a corner of its own; this one touches the first
      // edge.
      {"near closing point", polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0}}), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kvgeIsUsablePolygon2d(c.points), c.usable);
  }
}

}  // namespace

}  // namespace kvgepolygoncliptest

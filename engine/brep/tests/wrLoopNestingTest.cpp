// Orientation of a face's loops by their signed areas, and the two nesting orders that put each
// hole right after the outer loop holding it: by boxes and by polygons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGePlane.h"
#include "wrFaceTessellator.h"
#include "wrTestAdapters.h"

namespace {

using NestPlane = wrtest::SharedAdapter<KvGePlane>;
using NestCylinder = wrtest::SharedAdapter<KvGeCylinder>;

struct NestRig {
  NestRig() : tess(&plane, &points, &edges, &nodes) {}
  NestPlane plane{new KvGePlane()};
  KvArray<KvGePoint3d> points;
  wrNodePool nodes;
  wrEdgePool edges;
  wrFaceTessellator tess;

  // A closed loop through the points and the first again, classified by its area.
  int add(std::vector<KvGePoint2d> pts) {
    KvArray<KvGePoint2d> a;
    for (const KvGePoint2d& p : pts)
      a.pushBack(p);
    a.pushBack(pts[0]);
    tess.setLoop(a, 0);
    stLoop2d& loop = tess.lastLoop();
    uint32_t f = 0;
    loop.area = loop.classify(1e-10, f);
    loop.flags = f;
    return tess.loops.length() - 1;
  }
  // An axis-aligned square, clockwise for an outer loop, else counter-clockwise.
  int square(double x0, double y0, double side, bool outer) {
    std::vector<KvGePoint2d> p{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    if (outer) std::reverse(p.begin(), p.end());
    return add(p);
  }
};

// Winding number of the closed polyline around p, by summed angles.
int nestWinding(const stLoop2d& loop, const KvGePoint2d& p) {
  double sum = 0.0;
  const int32_t n = loop.nodes.length();
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint2d& a = loop.nodes[i]->uv;
    const KvGePoint2d& b = loop.nodes[(i + 1) % n]->uv;
    const double t1 = std::atan2(a.y - p.y, a.x - p.x);
    const double t2 = std::atan2(b.y - p.y, b.x - p.x);
    double d = t2 - t1;
    while (d > std::numbers::pi)
      d -= 2 * std::numbers::pi;
    while (d < -std::numbers::pi)
      d += 2 * std::numbers::pi;
    sum += d;
  }
  return int(std::lround(sum / (2 * std::numbers::pi)));
}

// The loops by their first node, which the tests make distinct.
std::vector<KvGePoint2d> nestOrder(const wrFaceTessellator& t) {
  std::vector<KvGePoint2d> out;
  for (const stLoop2d& l : t.loops)
    out.push_back(l.nodes[0]->uv);
  return out;
}

}  // namespace

TEST(wrLoopNesting, ClassifiesBySignedArea) {
  struct Case {
    std::vector<KvGePoint2d> points;
    double tolerance;
    double area;
    uint32_t flags;
  };
  const Case cases[] = {
      {{{0, 0}, {1, 0}, {0, 1}}, 1e-10, 0.5, 0x1},
      {{{0, 0}, {0, 1}, {1, 0}}, 1e-10, 0.5, 0x2},
      {{{0, 0}, {1, 0}, {0, 1}}, 0.5, 0.5, 0x5},  // exactly the tolerance: degenerate
      {{{0, 0}, {0, 1}, {1, 0}}, 0.5, 0.5, 0x6},  // exactly minus the tolerance: degenerate
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1e-10, 2.0, 0x1},
      {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1e-10, 2.0, 0x2},
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1e-10, 0.0, 0x6},
  };
  for (const Case& c : cases) {
    NestRig rig;
    KvArray<KvGePoint2d> a;
    for (const KvGePoint2d& p : c.points)
      a.pushBack(p);
    rig.tess.beginLoop();
    rig.tess.appendPolyline(a, nullptr, 0);
    uint32_t flags = 0;
    EXPECT_DOUBLE_EQ(rig.tess.lastLoop().classify(c.tolerance, flags), c.area);
    EXPECT_EQ(flags, c.flags);
  }
  // Random convex polygons: the doubled area against a fan of triangles about the centroid, with
  // and without the repeated first point at the end.
  std::mt19937 rng(47113);
  std::uniform_real_distribution<double> angle(0.0, 2 * std::numbers::pi);
  std::uniform_real_distribution<double> radius(0.5, 3.0);
  for (int round = 0; round < 50; ++round) {
    std::vector<double> angles(7);
    for (double& t : angles)
      t = angle(rng);
    std::sort(angles.begin(), angles.end());
    std::vector<KvGePoint2d> pts;
    for (double t : angles) {
      const double r = radius(rng);
      pts.push_back({5 + r * std::cos(t), -2 + r * std::sin(t)});
    }
    double fan = 0.0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const KvGePoint2d& a = pts[i];
      const KvGePoint2d& b = pts[(i + 1) % pts.size()];
      fan += 0.5 * ((a.x - 5) * (b.y + 2) - (b.x - 5) * (a.y + 2));
    }
    for (const bool repeat : {false, true}) {
      NestRig rig;
      KvArray<KvGePoint2d> p;
      for (const KvGePoint2d& q : pts)
        p.pushBack(q);
      if (repeat) p.pushBack(pts[0]);
      rig.tess.beginLoop();
      rig.tess.appendPolyline(p, nullptr, 0);
      EXPECT_NEAR(rig.tess.lastLoop().signedArea(), 2 * fan, 1e-9);
      uint32_t flags = 0;
      EXPECT_NEAR(rig.tess.lastLoop().classify(1e-10, flags), 2 * fan, 1e-9);
      EXPECT_EQ(flags, 0x1u);
    }
  }
}

TEST(wrLoopNesting, NestsByBoxes) {
  struct Case {
    const char* name;
    // Squares: x, y, side, outer.
    std::vector<std::vector<double>> squares;
    std::vector<int> expected;  // input indices in the nested order
    bool flipped;
  };
  const Case cases[] = {
      {"hole after the smaller of two nested outers",
       {{0, 0, 10, 1}, {4, 4, 2, 0}, {2, 2, 6, 1}},
       {0, 2, 1},
       false},
      {"disjoint outers with their holes",
       {{20, 0, 5, 0.0}, {0, 0, 10, 1}, {21, 1, 2, 0}, {1, 1, 2, 0}, {19, -1, 8, 1}},
       {1, 3, 4, 0, 2},
       false},
      {"a hole inside no outer box is dropped", {{0, 0, 10, 1}, {20, 20, 1, 0}}, {0}, false},
      {"a hole touching its outer box is dropped", {{0, 0, 10, 1}, {0, 2, 2, 0}}, {0}, false},
      {"the first of equal boxes is the main loop", {{0, 0, 10, 0}, {0, 0, 10, 1}}, {0}, true},
      {"a largest counter-clockwise loop flips them all",
       {{0, 0, 10, 0}, {2, 2, 1, 1}},
       {0, 1},
       true},
  };
  for (const Case& c : cases) {
    NestRig rig;
    std::vector<KvGePoint2d> firsts;
    for (const auto& s : c.squares) {
      rig.square(s[0], s[1], s[2], s[3] != 0.0);
      firsts.push_back(rig.tess.lastLoop().nodes[0]->uv);
    }
    EXPECT_EQ(rig.tess.nestLoopsByBox(), c.flipped) << c.name;
    std::vector<KvGePoint2d> expected;
    for (int i : c.expected)
      expected.push_back(firsts[size_t(i)]);
    EXPECT_EQ(nestOrder(rig.tess), expected) << c.name;
  }
}

TEST(wrLoopNesting, NestingByBoxesListsEveryLoopOnce) {
  // A degenerate loop is dropped; the hole inside both outers must still appear once only.
  NestRig rig;
  rig.square(0, 0, 10, true);
  rig.square(4, 4, 2, false);
  rig.square(2, 2, 6, true);
  rig.add({{30, 30}, {31, 30}, {32, 30}});
  ASSERT_EQ(rig.tess.loops[3].flags, 0x6u);
  rig.tess.nestLoopsByBox();
  ASSERT_EQ(rig.tess.loops.length(), 3);
  std::set<const stNode*> firsts;
  for (const stLoop2d& l : rig.tess.loops)
    firsts.insert(l.nodes[0]);
  EXPECT_EQ(firsts.size(), 3u);
  EXPECT_EQ(rig.tess.loops[2].nodes[0]->uv, KvGePoint2d(4, 4));
}

TEST(wrLoopNesting, NestsByPolygons) {
  struct Case {
    const char* name;
    std::vector<std::vector<KvGePoint2d>> loops;
    bool orphansOuter;
    int result;
    std::vector<int> expected;
  };
  auto sq = [](double x, double y, double s, bool outer) {
    std::vector<KvGePoint2d> p{{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
    if (outer) std::reverse(p.begin(), p.end());
    return p;
  };
  const Case cases[] = {
      {"two loops keep their order", {sq(1, 1, 1, false), sq(0, 0, 5, true)}, false, 0, {0, 1}},
      {"hole after the smaller outer of areas 4 and 1",
       {sq(0, 0, 2, true), sq(0.4, 0.4, 0.2, false), sq(0.2, 0.2, 1, true)},
       false,
       0,
       {2, 1, 0}},
      {"a hole in a hole's island",
       {sq(0, 0, 20, true), sq(2, 2, 16, false), sq(5, 5, 10, true), sq(8, 8, 2, false)},
       false,
       0,
       {2, 3, 0, 1}},
      {"disjoint outers",
       {sq(50, 0, 2, false), sq(0, 0, 10, true), sq(1, 1, 1, false), sq(45, -5, 10, true)},
       false,
       0,
       {1, 2, 3, 0}},
      {"a hole reached only by its centroid",
       {sq(0, 0, 10, true),
        sq(20, 0, 10, true),
        {{-1, 5}, {3, 4}, {3, 6}}},  // first node outside, centroid (5/3, 5) inside the first
       false,
       0,
       {0, 2, 1}},
      {"centroid holes shift the outer loops after theirs",
       {sq(0, 0, 10, true),
        sq(20, 0, 5, true),
        {{19, 2}, {23, 1}, {23, 3}},
        sq(1, 1, 1, false),
        {{-1, 5}, {3, 4}, {3, 6}}},
       false,
       0,
       {1, 2, 0, 4, 3}},
      {"the first of equal areas is the main loop",
       {sq(0, 0, 10, false), sq(20, 0, 10, true)},
       false,
       1,
       {0, 1}},
      {"an orphan hole abandons the order",
       {sq(0, 0, 10, true), sq(20, 0, 10, true), sq(50, 50, 1, false)},
       false,
       0,
       {0, 1, 2}},
      {"one outer loop keeps the order",
       {sq(1, 1, 1, false), sq(0, 0, 10, true), sq(5, 5, 1, false)},
       false,
       0,
       {0, 1, 2}},
      {"a first node on the outer's boundary counts as inside",
       {sq(0, 0, 10, true),
        sq(12, 3, 4, true),
        {{10, 5}, {14, 4}, {14, 6}}},  // centroid inside the smaller second outer only
       false,
       0,
       {1, 0, 2}},
      {"a largest counter-clockwise loop flips",
       {sq(0, 0, 10, false), sq(1, 1, 1, true)},
       false,
       1,
       {0, 1}},
  };
  for (const Case& c : cases) {
    NestRig rig;
    std::vector<KvGePoint2d> firsts;
    for (const auto& l : c.loops) {
      rig.add(l);
      firsts.push_back(l[0]);
    }
    EXPECT_EQ(rig.tess.nestLoopsByPolygon(c.orphansOuter), c.result) << c.name;
    std::vector<KvGePoint2d> expected;
    for (int i : c.expected)
      expected.push_back(firsts[size_t(i)]);
    EXPECT_EQ(nestOrder(rig.tess), expected) << c.name;
  }

  // With makeOrphansOuter the orphan becomes an outer loop, its nodes reversed.
  NestRig rig;
  rig.square(0, 0, 10, true);
  rig.square(20, 0, 10, true);
  rig.square(50, 50, 1, false);
  std::vector<const stNode*> before(rig.tess.loops[2].nodes.begin(), rig.tess.loops[2].nodes.end());
  EXPECT_EQ(rig.tess.nestLoopsByPolygon(true), 0);
  ASSERT_EQ(rig.tess.loops.length(), 3);
  const stLoop2d& orphan = rig.tess.loops[2];
  EXPECT_EQ(orphan.flags, 0x2u);
  std::vector<const stNode*> after(orphan.nodes.begin(), orphan.nodes.end());
  std::reverse(before.begin(), before.end());
  EXPECT_EQ(after, before);
  uint32_t f = 0;
  orphan.classify(1e-10, f);
  EXPECT_EQ(f, 0x2u) << "reversed, the loop now runs clockwise";
}

TEST(wrLoopNesting, AnAbandonedNestingLeavesTheOrphansAsTheyWere) {
  // A loop of neither orientation stays unplaced, so the order is abandoned: the orphan hole that
  // would have become an outer loop keeps its nodes and flags.
  NestRig rig;
  rig.square(0, 0, 10, true);
  rig.square(20, 0, 10, true);
  rig.square(50, 50, 1, false);
  rig.square(80, 80, 1, false);
  rig.tess.loops.writableAt(3).flags = 0x8;
  const std::vector<const stNode*> before(rig.tess.loops[2].nodes.begin(),
                                          rig.tess.loops[2].nodes.end());
  const std::vector<KvGePoint2d> order = nestOrder(rig.tess);
  EXPECT_EQ(rig.tess.nestLoopsByPolygon(true), 0);
  EXPECT_EQ(nestOrder(rig.tess), order);
  EXPECT_EQ(rig.tess.loops[2].flags, 0x1u);
  EXPECT_EQ(
      std::vector<const stNode*>(rig.tess.loops[2].nodes.begin(), rig.tess.loops[2].nodes.end()),
      before);
}

TEST(wrLoopNesting, NestingByPolygonsRefusesDegenerateAndSeamLoops) {
  NestRig empty;
  EXPECT_EQ(empty.tess.nestLoopsByPolygon(true), -1);
  for (const uint32_t flags : {0x5u, 0x6u, 0x10u}) {
    NestRig rig;
    rig.square(0, 0, 10, true);
    rig.square(1, 1, 1, false);
    rig.square(5, 5, 1, false);
    rig.tess.loops.writableAt(1).flags = flags;
    const std::vector<KvGePoint2d> before = nestOrder(rig.tess);
    EXPECT_EQ(rig.tess.nestLoopsByPolygon(true), -1);
    EXPECT_EQ(nestOrder(rig.tess), before);
    EXPECT_EQ(rig.tess.loops[0].flags, 0x2u) << "nothing flipped";
  }
  // Only a loop that is nothing but seam-crossing is refused.
  NestRig seam;
  seam.square(0, 0, 10, true);
  seam.square(1, 1, 1, false);
  seam.square(5, 5, 1, false);
  seam.tess.loops.writableAt(0).flags = 0x12;
  EXPECT_EQ(seam.tess.nestLoopsByPolygon(true), 0);
}

TEST(wrLoopNesting, RandomIslandsEndAfterTheirOuterLoops) {
  std::mt19937 rng(988);
  for (int round = 0; round < 20; ++round) {
    NestRig rig;
    // Outer squares on a grid, each with up to three holes, given in a shuffled order.
    std::vector<std::vector<double>> squares;
    for (int gx = 0; gx < 3; ++gx) {
      for (int gy = 0; gy < 2; ++gy) {
        const double x = gx * 20.0, y = gy * 20.0;
        const double side = 5.0 + double(rng() % 10);
        squares.push_back({x, y, side, 1});
        const int holes = int(rng() % 4);
        for (int h = 0; h < holes; ++h)
          squares.push_back({x + 1 + h * 1.5, y + 1 + (rng() % 3), 1.0, 0});
      }
    }
    std::shuffle(squares.begin(), squares.end(), rng);
    for (const auto& s : squares)
      rig.square(s[0], s[1], s[2], s[3] != 0.0);
    const int result = rig.tess.nestLoopsByPolygon(false);
    ASSERT_GE(result, 0);
    ASSERT_EQ(rig.tess.loops.length(), int32_t(squares.size()));
    const stLoop2d* outer = nullptr;
    std::set<const stNode*> seen;
    for (const stLoop2d& l : rig.tess.loops) {
      EXPECT_TRUE(seen.insert(l.nodes[0]).second);
      if ((l.flags & 0x2u) != 0) {
        outer = &l;
        continue;
      }
      ASSERT_NE(outer, nullptr) << "a hole before every outer loop";
      EXPECT_NE(nestWinding(*outer, l.nodes[0]->uv), 0);
    }
  }
}

TEST(wrLoopNesting, SingleLoopSenseOnCylinders) {
  enum Kind { plane, cylinder, cone, ellipCone, ellipCylinder };
  struct Case {
    Kind kind;
    int loops;
    bool counterClockwise;
    bool senseIn;
    bool senseOut;
  };
  const Case cases[] = {
      {cylinder, 1, false, true, false},     {cylinder, 1, true, false, true},
      {plane, 1, false, true, true},         {cylinder, 2, false, true, true},
      {cone, 1, false, true, false},         {ellipCone, 1, true, false, true},
      {ellipCylinder, 1, false, true, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<wrSurface> s;
    switch (c.kind) {
      case plane: s = std::make_unique<NestPlane>(new KvGePlane()); break;
      case cylinder: s = std::make_unique<NestCylinder>(new KvGeCylinder()); break;
      case cone: s = std::make_unique<wrtest::SharedAdapter<KvGeCone>>(new KvGeCone()); break;
      case ellipCone:
        s = std::make_unique<wrtest::SharedAdapter<KvGeEllipCone>>(new KvGeEllipCone());
        break;
      case ellipCylinder:
        s = std::make_unique<wrtest::SharedAdapter<KvGeEllipCylinder>>(new KvGeEllipCylinder());
        break;
    }
    KvArray<KvGePoint3d> points;
    wrNodePool nodes;
    wrFaceTessellator t(s.get(), &points, nullptr, &nodes);
    for (int i = 0; i < c.loops; ++i)
      t.beginLoop().flags = c.counterClockwise ? 0x1 : 0x2;
    bool sense = c.senseIn;
    t.singleLoopSense(sense);
    EXPECT_EQ(sense, c.senseOut) << int(c.kind);
  }
}

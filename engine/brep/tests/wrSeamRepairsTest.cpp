// Repairs of parameter-space loops at poles and seams: pole runs collapsed to one segment,
// corner nodes put on the right seam copy, steps routed along a seam, coincident nodes merged,
// and detours through the corners of a torus.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "wrFaceTessellator.h"
#include "wrParamDomain.h"

namespace {

constexpr double kRepairTwoPi = 2.0 * std::numbers::pi;
constexpr double kRepairNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRepairInf = std::numeric_limits<double>::infinity();

struct RepairLoop {
  wrNodePool pool;
  stLoop2d loop;
  RepairLoop(const std::vector<KvGePoint2d>& pts, uint32_t flags = 0) {
    for (const KvGePoint2d& p : pts)
      loop.nodes.pushBack(pool.allocateNode(p, wrEdgeSample()));
    loop.flags = flags;
  }
  std::vector<KvGePoint2d> positions() const {
    std::vector<KvGePoint2d> out;
    for (const stNode* n : loop.nodes)
      out.push_back(n->uv);
    return out;
  }
};

// Closed in u over [0, 2 pi] and open in v over [0, 1] with a pole at v = 1, or closed both ways
// (a torus) over [0, 2 pi] x [0, 2 pi].
wrParamDomain repairDomain(bool torus) {
  wrParamDomain d;
  d.closedU = true;
  d.uLower = 0.0;
  d.uUpper = kRepairTwoPi;
  d.uPeriod = kRepairTwoPi;
  d.seamJumpU = 1.5 * std::numbers::pi;
  if (torus) {
    d.closedV = true;
    d.vLower = 0.0;
    d.vUpper = kRepairTwoPi;
    d.vPeriod = kRepairTwoPi;
    d.seamJumpV = 1.5 * std::numbers::pi;
  } else {
    d.vLower = 0.0;
    d.vUpper = 1.0;
    d.vPeriod = 1.0;
    d.seamJumpV = kRepairInf;
    d.singularAtVUpper = true;
    d.anySingular = true;
  }
  return d;
}

// Cyclic runs of nodes with v on the line: the length of each.
std::vector<int> repairRunLengths(const std::vector<KvGePoint2d>& pts, double line) {
  std::vector<int> runs;
  const int n = int(pts.size());
  int first = -1;
  for (int i = 0; i < n && first < 0; ++i)
    if (pts[size_t(i)].y != line) first = i;
  if (first < 0) return runs;
  int length = 0;
  for (int k = 1; k <= n; ++k) {
    const bool on = pts[size_t((first + k) % n)].y == line;
    if (on) {
      ++length;
    } else if (length > 0) {
      runs.push_back(length);
      length = 0;
    }
  }
  return runs;
}

}  // namespace

TEST(wrSeamRepairs, PoleRunsCollapseToOneSegment) {
  struct Case {
    const char* name;
    std::vector<KvGePoint2d> in, out;
  };
  const Case cases[] = {
      {"three nodes on the pole",
       {{1, 0}, {2, 10}, {3, 10}, {4, 10}, {5, 0}, {3, -2}},
       {{1, 0}, {1, 10}, {5, 10}, {5, 0}, {3, -2}}},
      {"one node on the pole gets a twin",
       {{1, 0}, {2, 10}, {5, 0}, {3, -2}},
       {{1, 0}, {1, 10}, {5, 10}, {5, 0}, {3, -2}}},
      {"a run wrapping past the end",
       {{2, 10}, {3, 10}, {5, 0}, {1, 0}, {0.5, 10}},
       {{5, 10}, {5, 0}, {1, 0}, {1, 10}}},
      {"two runs",
       {{0, 0}, {1, 10}, {2, 10}, {3, 0}, {4, 10}, {5, 0}},
       {{0, 0}, {0, 10}, {3, 10}, {3, 0}, {3, 10}, {5, 10}, {5, 0}}},
      {"two nodes are left alone", {{1, 10}, {2, 0}}, {{1, 10}, {2, 0}}},
      {"all on the pole", {{1, 10}, {2, 10}, {3, 10}}, {{1, 10}, {2, 10}, {3, 10}}},
      {"a run ending at the last entry stays",
       {{1, 0}, {2, 0}, {3, 10}, {4, 10}},
       {{1, 0}, {2, 0}, {3, 10}, {4, 10}}},
  };
  for (const Case& c : cases) {
    RepairLoop l(c.in);
    l.loop.collapsePoleRun(10.0, 1, 0, l.pool);
    EXPECT_EQ(l.positions(), c.out) << c.name;
  }
  // A run whose two entries hold one node object gets a distinct last node.
  {
    RepairLoop same({{1, 0}, {2, 10}, {5, 0}});
    same.loop.nodes.insertAtIndex(2, same.loop.nodes[1]);
    same.loop.collapsePoleRun(10.0, 1, 0, same.pool);
    EXPECT_EQ(same.positions(), (std::vector<KvGePoint2d>{{1, 0}, {1, 10}, {5, 10}, {5, 0}}));
    EXPECT_NE(same.loop.nodes[1], same.loop.nodes[2]);
  }
  // The twin is a node of its own with the sample of the node it copies.
  RepairLoop l({{1, 0}, {2, 10}, {5, 0}});
  l.loop.nodes[1]->sample = wrEdgeSample{42, wrEdgeSample::kGrid, 3};
  l.loop.collapsePoleRun(10.0, 1, 0, l.pool);
  ASSERT_EQ(l.loop.nodes.length(), 4);
  EXPECT_NE(l.loop.nodes[1], l.loop.nodes[2]);
  EXPECT_EQ(l.loop.nodes[2]->sample, (wrEdgeSample{42, wrEdgeSample::kGrid, 3}));
}

TEST(wrSeamRepairs, RandomPoleRunsLeaveTwoNodesEach) {
  std::mt19937 rng(48105);
  std::uniform_real_distribution<double> coord(0.0, 5.0);
  for (int round = 0; round < 200; ++round) {
    std::vector<KvGePoint2d> pts;
    const int n = 4 + int(rng() % 12);
    for (int i = 0; i < n; ++i)
      pts.push_back({coord(rng), rng() % 3 == 0 ? 1.0 : coord(rng) * 0.1});
    pts.back().y = 0.25;  // no run at the array's end
    pts.front().y = 0.5;
    RepairLoop l(pts);
    l.loop.collapsePoleRun(1.0, 1, 0, l.pool);
    const std::vector<KvGePoint2d> out = l.positions();
    for (int run : repairRunLengths(out, 1.0))
      EXPECT_EQ(run, 2) << round;
    // The nodes off the pole keep their order and places.
    std::vector<KvGePoint2d> offBefore, offAfter;
    for (const KvGePoint2d& p : pts)
      if (p.y != 1.0) offBefore.push_back(p);
    for (const KvGePoint2d& p : out)
      if (p.y != 1.0) offAfter.push_back(p);
    EXPECT_EQ(offAfter, offBefore) << round;
    // Each pole segment runs from where the loop arrives to where it leaves.
    const int m = int(out.size());
    for (int i = 0; i < m; ++i) {
      const KvGePoint2d& a = out[size_t(i)];
      const KvGePoint2d& b = out[size_t((i + 1) % m)];
      if (a.y == 1.0 && b.y == 1.0) {
        EXPECT_EQ(a.x, out[size_t((i + m - 1) % m)].x);
        EXPECT_EQ(b.x, out[size_t((i + 2) % m)].x);
      }
    }
  }
}

TEST(wrSeamRepairs, PoleCornersMoveToTheSensesSeamCopy) {
  const double p = kRepairTwoPi;
  struct Case {
    const char* name;
    std::vector<KvGePoint2d> loop;  // the corner node is the second
    bool sense;
    KvGePoint2d corner;
  };
  const Case cases[] = {
      {"arriving from off the pole, sense true", {{1, 0.5}, {0, 1}, {3, 1}}, true, {p, 1}},
      {"arriving from off the pole, sense false", {{1, 0.5}, {0, 1}, {3, 1}}, false, {0, 1}},
      {"arriving along the pole, sense false", {{3, 1}, {0, 1}, {1, 0.5}}, false, {p, 1}},
      {"arriving along the pole, sense true", {{3, 1}, {0, 1}, {1, 0.5}}, true, {0, 1}},
      {"the upper corner, sense false", {{1, 0.5}, {p, 1}, {3, 1}}, false, {0, 1}},
      {"the upper corner, sense true", {{1, 0.5}, {p, 1}, {3, 1}}, true, {p, 1}},
      {"leaving off the pole is no move", {{1, 0.5}, {0, 1}, {1, 0.2}}, true, {0, 1}},
  };
  for (const Case& c : cases) {
    RepairLoop l(c.loop);
    l.loop.fixPoleCorners(repairDomain(false), c.sense, 1e-6);
    EXPECT_EQ(l.loop.nodes[1]->uv, c.corner) << c.name;
  }
  // On a u pole of a surface closed in v the corner moves in v.
  wrParamDomain d;
  d.closedV = true;
  d.vLower = 0.0;
  d.vUpper = p;
  d.vPeriod = p;
  d.uLower = -1.0;
  d.uUpper = 1.0;
  d.singularAtULower = true;
  RepairLoop l({{0.5, 2}, {-1, p}, {-1, 3}});
  l.loop.fixPoleCorners(d, false, 1e-6);
  EXPECT_EQ(l.loop.nodes[1]->uv, KvGePoint2d(-1, 0));
}

TEST(wrSeamRepairs, EveryPoleCornerPassFollowsItsSenseColumns) {
  // Per pass: the singular side it needs, its corner, the axis constant on the pole line, the
  // value the other coordinate takes, and the sense that moves the corner node when it arrives
  // from off the pole and leaves along it, and when it arrives along the pole.
  const double p = kRepairTwoPi;
  enum Side { vUpper, vLower, uLower, uUpper };
  struct Pass {
    const char* name;
    Side side;
    KvGePoint2d corner;
    int32_t lineAxis;
    double alternative;
    bool senseOffOn;
    bool senseNotOff;
  };
  const Pass passes[] = {
      {"A1", vUpper, {0, p}, 1, p, true, false}, {"A2", vUpper, {p, p}, 1, 0, false, true},
      {"B1", vLower, {0, 0}, 1, p, false, true}, {"B2", vLower, {p, 0}, 1, 0, true, false},
      {"C1", uLower, {0, p}, 0, 0, false, true}, {"C2", uLower, {0, 0}, 0, p, true, false},
      {"D1", uUpper, {p, p}, 0, 0, true, false}, {"D2", uUpper, {p, 0}, 0, p, false, true},
  };
  for (const Pass& pass : passes) {
    wrParamDomain d;
    d.closedU = pass.lineAxis == 1;
    d.closedV = pass.lineAxis == 0;
    d.uUpper = d.vUpper = p;
    d.uPeriod = d.vPeriod = p;
    d.seamJumpU = d.seamJumpV = 1.5 * std::numbers::pi;
    d.singularAtVUpper = pass.side == vUpper;
    d.singularAtVLower = pass.side == vLower;
    d.singularAtULower = pass.side == uLower;
    d.singularAtUUpper = pass.side == uUpper;
    d.anySingular = true;
    const double line = pass.lineAxis == 1 ? pass.corner.y : pass.corner.x;
    auto onLine = [&](double m) {
      return pass.lineAxis == 1 ? KvGePoint2d(m, line) : KvGePoint2d(line, m);
    };
    const KvGePoint2d off = pass.lineAxis == 1 ? KvGePoint2d(1, 3) : KvGePoint2d(3, 1);
    KvGePoint2d moved = pass.corner;
    (pass.lineAxis == 1 ? moved.x : moved.y) = pass.alternative;
    for (const bool sense : {false, true}) {
      RepairLoop offOn({off, pass.corner, onLine(3.0)});
      offOn.loop.fixPoleCorners(d, sense, 1e-6);
      EXPECT_EQ(offOn.loop.nodes[1]->uv, sense == pass.senseOffOn ? moved : pass.corner)
          << pass.name << " from off the pole, sense " << sense;
      RepairLoop along({onLine(3.5), pass.corner, off});
      along.loop.fixPoleCorners(d, sense, 1e-6);
      EXPECT_EQ(along.loop.nodes[1]->uv, sense == pass.senseNotOff ? moved : pass.corner)
          << pass.name << " along the pole, sense " << sense;
    }
  }
}

TEST(wrSeamRepairs, TorusCornersTakeTheBoundsNearestTheirPredecessor) {
  const double p = kRepairTwoPi;
  RepairLoop l({{1, 1}, {6.0, 6.1}, {0, 0}, {3, 3}, {p, 0}});
  l.loop.nodes[4]->sample.flags = wrEdgeSample::kSeam;
  l.loop.fixPoleCorners(repairDomain(true), true, 1e-6);
  EXPECT_EQ(l.loop.nodes[2]->uv, KvGePoint2d(p, p));
  EXPECT_EQ(l.loop.nodes[4]->uv, KvGePoint2d(p, 0)) << "a seam sample stays on its copy";
  // Node 0 at a corner looks back for the last node not at one.
  RepairLoop first({{p, p}, {1, 1}, {0.2, 6.0}, {0, 0}});
  first.loop.fixPoleCorners(repairDomain(true), true, 1e-6);
  EXPECT_EQ(first.loop.nodes[0]->uv, KvGePoint2d(0, p));
  RepairLoop corners({{p, p}, {0, 0}});
  corners.loop.fixPoleCorners(repairDomain(true), true, 1e-6);
  // Node 0 finds no node off the corners and stays; node 1 follows its predecessor.
  EXPECT_EQ(corners.positions(), (std::vector<KvGePoint2d>{{p, p}, {p, p}}));
}

TEST(wrSeamRepairs, SeamSidesFollowTheLoop) {
  const double p = kRepairTwoPi;
  struct Case {
    const char* name;
    std::vector<KvGePoint2d> in;
    uint32_t flags;
    std::vector<KvGePoint2d> out;
    double jumpV = kRepairInf;
  };
  const Case cases[] = {
      {"seam nodes a v jump apart: the second takes the first's copy",
       {{3, 0.2}, {0, 0.4}, {p, 0.8}, {3, 0.9}},
       0x1,
       {{3, 0.2}, {0, 0.4}, {0, 0.8}, {3, 0.9}},
       0.3},
      {"seam nodes within the tolerance: the second takes the first's u",
       {{3, 0.2}, {0, 0.4}, {0.5e-4, 0.6}, {3, 0.8}},
       0x1,
       {{3, 0.2}, {0, 0.4}, {0, 0.6}, {3, 0.8}}},
      {"a node at the same place is passed over",
       {{3, 0.2}, {0, 0.4}, {0, 0.4}, {p, 0.6}, {3, 0.8}},
       0x1,
       {{3, 0.2}, {p, 0.4}, {p, 0.4}, {p, 0.6}, {3, 0.8}}},
      {"a node on the far seam copy comes over",
       {{3, 0.2}, {6.0, 0.4}, {0, 0.6}, {3, 0.8}},
       0x1,
       {{3, 0.2}, {6.0, 0.4}, {p, 0.6}, {3, 0.8}}},
      {"two seam nodes of a clockwise loop go to the lower copy",
       {{3, 0.2}, {0, 0.4}, {p, 0.6}, {3, 0.8}},
       0x2,
       {{3, 0.2}, {0, 0.4}, {0, 0.6}, {3, 0.8}}},
      {"and of a counter-clockwise loop to the upper",
       {{3, 0.2}, {0, 0.4}, {p, 0.6}, {3, 0.8}},
       0x1,
       {{3, 0.2}, {p, 0.4}, {p, 0.6}, {3, 0.8}}},
      {"a winding loop's jump is flipped away",
       {{3, 0.2}, {5, 0.4}, {1e-7, 0.6}, {6, 0.8}},
       0x5,
       {{3, 0.2}, {5, 0.4}, {p, 0.6}, {6, 0.8}}},
      {"the first end flips when the second is off the seam",
       {{3, 0.2}, {1e-7, 0.4}, {5, 0.6}, {4, 0.8}},
       0x6,
       {{3, 0.2}, {p, 0.4}, {5, 0.6}, {4, 0.8}}},
  };
  for (const Case& c : cases) {
    RepairLoop l(c.in, c.flags);
    wrParamDomain d = repairDomain(false);
    d.seamJumpV = c.jumpV;
    l.loop.resolveSeamSides(d, 1e-4, l.pool);
    const std::vector<KvGePoint2d> got = l.positions();
    ASSERT_EQ(got.size(), c.out.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, c.out[i].x, 1e-12) << c.name << " " << i;
      EXPECT_EQ(got[i].y, c.out[i].y) << c.name << " " << i;
    }
  }
  // The same on a v seam, with u and v exchanged.
  wrParamDomain v;
  v.closedV = true;
  v.vUpper = p;
  v.vPeriod = p;
  v.seamJumpV = 1.5 * std::numbers::pi;
  v.uUpper = 1.0;
  v.seamJumpU = kRepairInf;
  const Case vCases[] = {
      {"a node on the far v copy comes over",
       {{0.2, 3}, {0.4, 6.0}, {0.6, 0}, {0.8, 3}},
       0x1,
       {{0.2, 3}, {0.4, 6.0}, {0.6, p}, {0.8, 3}}},
      {"two v seam nodes of a clockwise loop go to the upper copy",
       {{0.2, 3}, {0.4, 0}, {0.6, p}, {0.8, 3}},
       0x2,
       {{0.2, 3}, {0.4, p}, {0.6, p}, {0.8, 3}}},
      {"and of a counter-clockwise loop to the lower",
       {{0.2, 3}, {0.4, 0}, {0.6, p}, {0.8, 3}},
       0x1,
       {{0.2, 3}, {0.4, 0}, {0.6, 0}, {0.8, 3}}},
      {"a winding loop's v jump is flipped away",
       {{0.2, 3}, {0.4, 5}, {0.6, 1e-7}, {0.8, 6}},
       0x5,
       {{0.2, 3}, {0.4, 5}, {0.6, p}, {0.8, 6}}},
  };
  for (const Case& c : vCases) {
    RepairLoop l(c.in, c.flags);
    l.loop.resolveSeamSides(v, 1e-4, l.pool);
    const std::vector<KvGePoint2d> got = l.positions();
    ASSERT_EQ(got.size(), c.out.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].x, c.out[i].x) << c.name << " " << i;
      EXPECT_NEAR(got[i].y, c.out[i].y, 1e-12) << c.name << " " << i;
    }
  }
  // On a torus a corner node moves a period toward its successor.
  RepairLoop corner({{0, 0}, {6.0, 0.5}, {3, 3}}, 0x1);
  corner.loop.resolveSeamSides(repairDomain(true), 1e-4, corner.pool);
  EXPECT_EQ(corner.loop.nodes[0]->uv, KvGePoint2d(p, 0));
  // The last node looks back to its predecessor instead.
  RepairLoop lastCorner({{3, 3}, {p, 3}, {0, 0}}, 0x1);
  lastCorner.loop.resolveSeamSides(repairDomain(true), 1e-4, lastCorner.pool);
  EXPECT_EQ(lastCorner.positions(), (std::vector<KvGePoint2d>{{3, 3}, {p, 3}, {p, 0}}));
}

TEST(wrSeamRepairs, StepsBetweenSeamCopiesAreRoutedAlongTheSeam) {
  wrParamDomain d;
  d.closedV = true;
  d.vLower = 0.0;
  d.vUpper = kRepairTwoPi;
  d.vPeriod = kRepairTwoPi;
  d.seamJumpV = 1.5 * std::numbers::pi;
  d.uLower = 0.0;
  d.uUpper = 10.0;
  d.seamJumpU = kRepairInf;
  // Clockwise differs from the sense (false): the step from (1, vLower) to (4, vUpper) turns
  // into a crossing at the first node and a step along the upper copy.
  RepairLoop l({{1, 0}, {4, kRepairTwoPi}, {5, 3}}, 0x2);
  l.loop.routeAlongSeam(d, 1e-4, l.pool, false);
  EXPECT_EQ(l.positions(),
            (std::vector<KvGePoint2d>{{1, 0}, {1, kRepairTwoPi}, {4, kRepairTwoPi}, {5, 3}}));
  EXPECT_EQ(l.loop.nodes[0]->sample, wrEdgeSample());
  for (const auto& [flags, sense] :
       {std::pair{0x2u, true}, std::pair{0x1u, false}, std::pair{0x6u, false}}) {
    RepairLoop same({{1, 0}, {4, kRepairTwoPi}, {5, 3}}, flags);
    same.loop.routeAlongSeam(d, 1e-4, same.pool, sense);
    EXPECT_EQ(same.loop.nodes.length(), 3) << flags;
  }
  // Closed in u: a step between the u seam copies, with u and v exchanged.
  wrParamDomain u;
  u.closedU = true;
  u.uUpper = kRepairTwoPi;
  u.uPeriod = kRepairTwoPi;
  u.seamJumpU = 1.5 * std::numbers::pi;
  u.vUpper = 10.0;
  u.seamJumpV = kRepairInf;
  RepairLoop across({{0, 1}, {kRepairTwoPi, 4}, {3, 5}}, 0x2);
  across.loop.routeAlongSeam(u, 1e-4, across.pool, false);
  EXPECT_EQ(across.positions(),
            (std::vector<KvGePoint2d>{{0, 1}, {kRepairTwoPi, 1}, {kRepairTwoPi, 4}, {3, 5}}));
}

TEST(wrSeamRepairs, CoincidentNodesMerge) {
  const int32_t seam = wrEdgeSample::kSeam;
  const int32_t grid = wrEdgeSample::kGrid;
  struct Case {
    const char* name;
    std::vector<KvGePoint2d> pts;
    std::vector<int32_t> flags;
    std::vector<int> kept;  // indices of the input nodes left, in order
  };
  const Case cases[] = {
      {"the last node repeating the first goes",
       {{0, 0}, {1, 0}, {1, 1}, {0, 1e-12}},
       {0, 0, 0, 0},
       {0, 1, 2}},
      {"unless it is a seam sample",
       {{0, 0}, {1, 0}, {1, 1}, {0, 0}},
       {0, 0, 0, seam},
       {0, 1, 2, 3}},
      {"two coincident seam samples stay",
       {{0, 0}, {1, 0}, {1, 0}, {1, 1}},
       {0, seam, seam, 0},
       {0, 1, 2, 3}},
      {"a plain node gives way to a seam sample",
       {{0, 0}, {1, 0}, {1, 1e-9}, {1, 1}},
       {0, 0, seam, 0},
       {0, 2, 3}},
      {"within the given tolerance", {{0, 0}, {1, 0}, {1.004, 0}, {1, 1}}, {0, 0, 0, 0}, {0, 1, 3}},
      {"all coincident", {{2, 2}, {2, 2}, {2, 2}}, {0, 0, 0}, {}},
      {"one node left is released", {{2, 2}, {2, 2}}, {0, seam}, {}},
  };
  for (const Case& c : cases) {
    RepairLoop l(c.pts);
    std::vector<stNode*> originals;
    for (int32_t i = 0; i < l.loop.nodes.length(); ++i) {
      l.loop.nodes[i]->sample.flags = c.flags[size_t(i)];
      originals.push_back(l.loop.nodes[i]);
    }
    l.loop.mergeCoincidentNodes(0.005, l.pool);
    std::vector<stNode*> expected;
    for (int i : c.kept)
      expected.push_back(originals[size_t(i)]);
    EXPECT_EQ(std::vector<stNode*>(l.loop.nodes.begin(), l.loop.nodes.end()), expected) << c.name;
    for (size_t i = 0; i < originals.size(); ++i) {
      const bool kept = std::find(expected.begin(), expected.end(), originals[i]) != expected.end();
      if (kept) EXPECT_FALSE(originals[i]->released) << c.name << " " << i;
    }
  }
  // A dropped grid sample hands its index on; the first node of an emptied loop is not released.
  RepairLoop g({{0, 0}, {1, 0}, {1, 0}, {1, 1}});
  g.loop.nodes[2]->sample = wrEdgeSample{7, grid, 99};
  stNode* dropped = g.loop.nodes[2];
  g.loop.mergeCoincidentNodes(1e-6, g.pool);
  ASSERT_EQ(g.loop.nodes.length(), 3);
  EXPECT_EQ(g.loop.nodes[1]->sample.auxIndex, 99);
  EXPECT_TRUE(dropped->released);
  RepairLoop all({{2, 2}, {2, 2}, {2, 2}});
  stNode* firstNode = all.loop.nodes[0];
  stNode* second = all.loop.nodes[1];
  all.loop.mergeCoincidentNodes(1e-6, all.pool);
  EXPECT_TRUE(all.loop.nodes.isEmpty());
  EXPECT_FALSE(firstNode->released);
  EXPECT_TRUE(second->released);
  RepairLoop last({{2, 2}, {2, 2}});
  last.loop.nodes[1]->sample.flags = seam;
  stNode* survivor = last.loop.nodes[1];
  last.loop.mergeCoincidentNodes(1e-6, last.pool);
  EXPECT_TRUE(survivor->released);
}

TEST(wrSeamRepairs, DiagonalStepsOnATorusDetourThroughCorners) {
  const double p = kRepairTwoPi;
  struct Case {
    const char* name;
    std::vector<KvGePoint2d> in, out;
  };
  const Case cases[] = {
      {"from a corner",
       {{3, 3}, {0, 0}, {p - 0.01, p - 0.02}},
       {{3, 3}, {0, 0}, {p, 0}, {p, 0}, {p, p}, {p - 0.01, p - 0.02}}},
      {"to a corner",
       {{3, 3}, {0.01, 0.02}, {p, p}},
       {{3, 3}, {0.01, 0.02}, {0, 0}, {p, 0}, {p, 0}, {p, p}}},
      {"from a corner to a corner",
       {{3, 3}, {0, 0}, {p, p}},
       {{3, 3}, {0, 0}, {p, 0}, {p, 0}, {p, p}}},
      {"off the corners nothing is inserted",
       {{3, 3}, {0.01, 0.02}, {p - 0.01, p - 0.02}},
       {{3, 3}, {0.01, 0.02}, {p - 0.01, p - 0.02}}},
  };
  for (const Case& c : cases) {
    RepairLoop l(c.in);
    l.loop.nodes[1]->sample.vertexIndex = 11;
    l.loop.nodes[2]->sample.vertexIndex = 22;
    l.loop.insertCornerDetours(repairDomain(true), l.pool);
    EXPECT_EQ(l.positions(), c.out) << c.name;
  }
  RepairLoop from({{3, 3}, {0, 0}, {p - 0.01, p - 0.02}});
  from.loop.nodes[1]->sample.vertexIndex = 11;
  from.loop.insertCornerDetours(repairDomain(true), from.pool);
  for (int i = 2; i < 5; ++i)
    EXPECT_EQ(from.loop.nodes[i]->sample.vertexIndex, 11);
  RepairLoop to({{3, 3}, {0.01, 0.02}, {p, p}});
  to.loop.nodes[2]->sample.vertexIndex = 22;
  to.loop.insertCornerDetours(repairDomain(true), to.pool);
  for (int i = 2; i < 5; ++i)
    EXPECT_EQ(to.loop.nodes[i]->sample.vertexIndex, 22);
}

TEST(wrSeamRepairs, HostileLoopsAndDomainsEnd) {
  std::mt19937 rng(2715);
  std::uniform_real_distribution<double> coord(-1.0, 7.5);
  const double odd[] = {kRepairNaN, kRepairInf, -kRepairInf, 1e300, -1e300};
  for (const double period : {kRepairTwoPi, 0.0, -1.0, kRepairNaN}) {
    for (int round = 0; round < 10; ++round) {
      for (const bool torus : {false, true}) {
        wrParamDomain d = repairDomain(torus);
        d.uPeriod = period;
        if (torus) d.vPeriod = period;
        d.singularAtULower = d.singularAtUUpper = d.singularAtVLower = d.singularAtVUpper = true;
        std::vector<KvGePoint2d> pts;
        for (int i = 0; i < 30; ++i) {
          KvGePoint2d q(coord(rng), coord(rng));
          if (rng() % 4 == 0) q.x = d.uLower;
          if (rng() % 4 == 0) q.y = torus ? d.vUpper : 1.0;
          if (rng() % 6 == 0) q.x = odd[rng() % 5];
          if (rng() % 6 == 0) q.y = odd[rng() % 5];
          pts.push_back(q);
        }
        RepairLoop l(pts, rng() % 2 == 0 ? 0x1 : 0x6);
        l.loop.collapsePoleRun(d.uLower, 0, 1, l.pool);
        l.loop.collapsePoleRun(d.vUpper, 1, 0, l.pool);
        l.loop.fixPoleCorners(d, true, 1e-6);
        l.loop.resolveSeamSides(d, 1e-4, l.pool);
        l.loop.routeAlongSeam(d, 1e-4, l.pool, false);
        if (torus) l.loop.insertCornerDetours(d, l.pool);
        l.loop.mergeCoincidentNodes(1e-5, l.pool);
        // Each step adds at most a few nodes per node it was given.
        EXPECT_LE(l.loop.nodes.length(), 30 * 12);
      }
    }
  }
}

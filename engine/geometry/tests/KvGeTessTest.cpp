#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KvGeTess.h"
#include "KvGeTess2.h"
#include "KvGeTess2Store.h"
#include "KvGeTessCore.h"

namespace kvgetesstest {

namespace {

using Points = std::vector<KvGePoint2d>;
using Loop = std::vector<int32_t>;

// Twice the usual counter-clockwise-positive area.
double twiceArea(const Points& p, const Loop& loop) {
  double s = 0;
  for (size_t i = 0; i < loop.size(); ++i) {
    const KvGePoint2d& a = p[size_t(loop[i])];
    const KvGePoint2d& b = p[size_t(loop[(i + 1) % loop.size()])];
    s += a.x * b.y - b.x * a.y;
  }
  return s;
}

double triangleCross(const Points& p, int32_t a, int32_t b, int32_t c) {
  const KvGePoint2d &pa = p[size_t(a)], &pb = p[size_t(b)], &pc = p[size_t(c)];
  return (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
}

// Winding number of q about the loop, by signed crossings of the ray to +x.
int windingOf(const Points& p, const Loop& loop, const KvGePoint2d& q) {
  int w = 0;
  for (size_t i = 0; i < loop.size(); ++i) {
    const KvGePoint2d& a = p[size_t(loop[i])];
    const KvGePoint2d& b = p[size_t(loop[(i + 1) % loop.size()])];
    const double side = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
    if (a.y <= q.y && b.y > q.y && side > 0) ++w;
    if (a.y > q.y && b.y <= q.y && side < 0) --w;
  }
  return w;
}

std::vector<int32_t> faceListOf(const std::vector<Loop>& loops) {
  std::vector<int32_t> list;
  for (size_t i = 0; i < loops.size(); ++i) {
    list.push_back(i == 0 ? int32_t(loops[i].size()) : -int32_t(loops[i].size()));
    list.insert(list.end(), loops[i].begin(), loops[i].end());
  }
  return list;
}

std::vector<int32_t> heapTriangles(const Points& p, const std::vector<int32_t>& list, bool& ok,
                                   double tol = 0) {
  KvArray<int32_t> out;
  ok = KvGeTess::triangulateFaces(p.data(), int32_t(p.size()), list.data(), int32_t(list.size()),
                                  out, tol);
  return std::vector<int32_t>(out.begin(), out.end());
}

std::vector<int32_t> holderTriangles(const Points& p, const std::vector<int32_t>& list,
                                     bool& ok, double tol = 0) {
  KvArray<int32_t> out;
  ok = KvGeTess2::triangulateFaces(p.data(), int32_t(p.size()), list.data(),
                                   int32_t(list.size()), out, tol);
  return std::vector<int32_t>(out.begin(), out.end());
}

// A star-shaped loop of n points about a centre, radii drawn in [low, high] of r.
Loop starLoop(Points& p, std::mt19937& rng, KvGePoint2d centre, double r, int n, double low,
              double high, bool clockwise) {
  std::uniform_real_distribution<double> radius(low * r, high * r);
  Loop loop;
  for (int i = 0; i < n; ++i) {
    const double angle = (clockwise ? -1 : 1) * 2 * M_PI * i / n;
    const double l = radius(rng);
    loop.push_back(int32_t(p.size()));
    p.emplace_back(centre.x + l * std::cos(angle), centre.y + l * std::sin(angle));
  }
  return loop;
}

TEST(KvGeTess, RandomPolygonsWithHolesCoverTheirAreaWithPositiveTriangles) {
  std::mt19937 rng(20261231);
  std::uniform_int_distribution<int> coin(0, 1);
  for (int trial = 0; trial < 60; ++trial) {
    Points p;
    std::vector<Loop> loops;
    const int outerCount = 5 + trial * 3;
    loops.push_back(starLoop(p, rng, {0, 0}, 10, outerCount, 0.5, 1.0, coin(rng) == 1));
    // Holes on a ring of radius 3, far enough apart not to touch each other or the outer loop.
    const int holes = trial % 7;
    for (int h = 0; h < holes; ++h) {
      const double angle = 2 * M_PI * h / holes;
      const double room = holes > 1 ? std::min(1.4, 3 * std::sin(M_PI / holes) * 0.9) : 1.4;
      loops.push_back(starLoop(p, rng, {3 * std::cos(angle), 3 * std::sin(angle)}, room,
                               3 + (trial + h) % 9, 0.4, 1.0, coin(rng) == 1));
    }
    double expected = std::fabs(twiceArea(p, loops[0]));
    for (size_t h = 1; h < loops.size(); ++h) expected -= std::fabs(twiceArea(p, loops[h]));
    expected /= 2;
    // The winding oracle counts the outer loop counter-clockwise and holes clockwise.
    std::vector<Loop> oriented = loops;
    for (size_t h = 0; h < oriented.size(); ++h)
      if ((twiceArea(p, oriented[h]) > 0) != (h == 0))
        std::reverse(oriented[h].begin(), oriented[h].end());

    const std::vector<int32_t> list = faceListOf(loops);
    bool ok = false, pooledOk = false;
    const std::vector<int32_t> tris = heapTriangles(p, list, ok);
    const std::vector<int32_t> pooled = holderTriangles(p, list, pooledOk);
    ASSERT_TRUE(ok) << trial;
    EXPECT_EQ(pooledOk, ok) << trial;
    EXPECT_EQ(pooled, tris) << trial;
    ASSERT_EQ(tris.size() % 4, 0u);
    double sum = 0;
    for (size_t t = 0; t < tris.size(); t += 4) {
      ASSERT_EQ(tris[t], 3);
      const double c = triangleCross(p, tris[t + 1], tris[t + 2], tris[t + 3]);
      // A positive orientation value: clockwise in a y-up frame.
      EXPECT_LT(c, 0) << trial << " triangle " << t / 4;
      sum += -c / 2;
      const KvGePoint2d centroid((p[size_t(tris[t + 1])].x + p[size_t(tris[t + 2])].x +
                                  p[size_t(tris[t + 3])].x) / 3,
                                 (p[size_t(tris[t + 1])].y + p[size_t(tris[t + 2])].y +
                                  p[size_t(tris[t + 3])].y) / 3);
      int winding = 0;
      for (const Loop& l : oriented) winding += windingOf(p, l, centroid);
      EXPECT_EQ(winding, 1) << trial << " triangle " << t / 4;
    }
    EXPECT_NEAR(sum, expected, 1e-9 * expected) << trial;
  }
}

struct EdgeCase {
  const char* name;
  Points points;
  std::vector<int32_t> faceList;
  bool result;
  // Exact triangles when given; otherwise the area they must cover (-1: none at all).
  std::vector<int32_t> triangles;
  double area;
};

TEST(KvGeTess, EdgeCasesOfTheFaceListEntry) {
  const Points square = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};  // clockwise in y-up
  const Points withHole = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {3, 3}, {3, 7}, {7, 7}, {7, 3}};
  const Points twoHoles = {{0, 0},  {0, 10}, {20, 10}, {20, 0}, {4, 4}, {4, 6},
                           {6, 6},  {6, 4},  {10, 4},  {10, 6}, {12, 6}, {12, 4}};
  const Points farHole = {{0, 0}, {0, 4}, {4, 4}, {4, 0}, {20, 20}, {20, 21}, {21, 21}};
  const EdgeCase cases[] = {
      {"clockwise triangle", {{0, 0}, {0, 1}, {1, 0}}, {3, 0, 1, 2}, true, {3, 0, 1, 2}, 0},
      {"counter-clockwise triangle", {{0, 0}, {1, 0}, {0, 1}}, {3, 0, 1, 2}, true,
       {3, 0, 2, 1}, 0},
      {"clockwise square fans from its first vertex", square, {4, 0, 1, 2, 3}, true,
       {3, 0, 1, 2, 3, 0, 2, 3}, 0},
      {"counter-clockwise square fans the reversed ring", square, {4, 0, 3, 2, 1}, true,
       {3, 0, 1, 2, 3, 0, 2, 3}, 0},
      {"repeated indices are removed", square, {6, 0, 0, 1, 2, 2, 3}, true,
       {3, 0, 1, 2, 3, 0, 2, 3}, 0},
      {"all points coincide", {{1, 1}, {1, 1}, {1, 1}}, {3, 0, 1, 2}, false, {}, -1},
      {"collinear points", {{0, 0}, {1, 1}, {2, 2}}, {3, 0, 1, 2}, false, {}, 0},
      {"square with a square hole", withHole, {4, 0, 1, 2, 3, -4, 4, 5, 6, 7}, true, {}, 84},
      {"hole given the outer's direction", withHole, {4, 0, 1, 2, 3, -4, 7, 6, 5, 4}, true,
       {}, 84},
      {"two holes side by side", twoHoles, {4, 0, 1, 2, 3, -4, 4, 5, 6, 7, -4, 8, 9, 10, 11},
       true, {}, 192},
      {"a hole that cannot be bridged is dropped", farHole, {4, 0, 1, 2, 3, -3, 4, 5, 6}, false,
       {}, 16},
      {"holes of one and two points", square, {4, 0, 1, 2, 3, -1, 0, -2, 1, 2}, true,
       {3, 0, 1, 2, 3, 0, 2, 3}, 0},
      {"a list starting with 0", square, {0, 4, 0, 1, 2, 3}, true, {}, -1},
      {"a list starting with a hole", square, {-4, 0, 1, 2, 3}, true, {}, -1},
      {"an empty list", square, {}, false, {}, -1},
  };
  for (const EdgeCase& c : cases) {
    bool ok = !c.result;
    const std::vector<int32_t> tris = heapTriangles(c.points, c.faceList, ok);
    EXPECT_EQ(ok, c.result) << c.name;
    bool pooledOk = !c.result;
    EXPECT_EQ(holderTriangles(c.points, c.faceList, pooledOk), tris) << c.name;
    EXPECT_EQ(pooledOk, ok) << c.name;
    if (!c.triangles.empty()) {
      EXPECT_EQ(tris, c.triangles) << c.name;
    } else if (c.area < 0) {
      EXPECT_TRUE(tris.empty()) << c.name;
    } else if (c.area > 0) {
      double sum = 0;
      for (size_t t = 0; t + 3 < tris.size(); t += 4) {
        const double cr = triangleCross(c.points, tris[t + 1], tris[t + 2], tris[t + 3]);
        EXPECT_LT(cr, 0) << c.name;
        sum += -cr / 2;
      }
      EXPECT_NEAR(sum, c.area, 1e-9 * c.area) << c.name;
    }
  }
}

TEST(KvGeTess, AHoleWhoseProbeMeetsAnotherHoleIsJoinedToIt) {
  // The probe from the upper hole's first corner (14, 14) runs down and left along y = x and
  // crosses the lower hole's top edge first; the nearer end of that edge is (11, 10).
  const Points p = {{0, 0},   {0, 30},  {30, 30}, {30, 0},   {14, 14}, {14, 16},
                    {16, 16}, {16, 14}, {7, 8},   {7, 10},   {11, 10}, {11, 8}};
  const std::vector<int32_t> list = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7, -4, 8, 9, 10, 11};
  bool ok = false, pooledOk = false;
  const std::vector<int32_t> tris = heapTriangles(p, list, ok);
  EXPECT_EQ(holderTriangles(p, list, pooledOk), tris);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(pooledOk);
  bool joined = false;
  double area = 0;
  for (size_t t = 0; t + 3 < tris.size(); t += 4) {
    for (int k = 0; k < 3; ++k) {
      const int32_t a = tris[t + 1 + size_t(k)], b = tris[t + 1 + size_t((k + 1) % 3)];
      joined = joined || (a == 4 && b == 10) || (a == 10 && b == 4);
    }
    area -= triangleCross(p, tris[t + 1], tris[t + 2], tris[t + 3]) / 2;
  }
  EXPECT_TRUE(joined);
  EXPECT_NEAR(area, 900 - 4 - 8, 1e-9);
}

TEST(KvGeTess, AHoleThatCastsNoProbeIsJudgedOnItsOwnRays) {
  // The first hole runs across the outer's left side and is dropped, freed with its rays'
  // edges; no corner of the second hole gives a probe, so only its own (none) may decide it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Points p = {{1, 1},  {1, 5},  {5, 5},   {5, 1},   {1, 0},
                    {1, 6},  {-2, 4}, {-1, 3},  {nan, 2}, {nan, 3}, {nan, 4}};
  const std::vector<int32_t> list = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7, -3, 8, 9, 10};
  bool ok = true, pooledOk = true;
  const std::vector<int32_t> tris = heapTriangles(p, list, ok);
  EXPECT_EQ(holderTriangles(p, list, pooledOk), tris);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(pooledOk);
  // Both holes are dropped: the outer square alone is covered, by corners of its own.
  double area = 0;
  for (size_t t = 0; t + 3 < tris.size(); t += 4) {
    for (size_t k = 1; k <= 3; ++k) EXPECT_LT(tris[t + k], 4);
    area -= triangleCross(p, tris[t + 1], tris[t + 2], tris[t + 3]) / 2;
  }
  EXPECT_NEAR(area, 16, 1e-9);
}

TEST(KvGeTess, FacesThatRunPastTheListOrNameMissingPointsGiveNothing) {
  const Points square = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
  const std::vector<int32_t> goodFace = {3, 0, 1, 2};
  struct Case {
    const char* name;
    std::vector<int32_t> list;
    std::vector<int32_t> triangles;  // what the good faces give
  };
  const Case cases[] = {
      {"outer count past the list", {4, 0, 1, 2}, {}},
      {"huge outer count", {INT32_MAX, 0, 1}, {}},
      {"hole count past the list", {4, 0, 1, 2, 3, -9, 0, 1}, {}},
      {"most negative hole count", {4, 0, 1, 2, 3, INT32_MIN, 0}, {}},
      {"index past the points, then a good face", {3, 0, 1, 4, 3, 0, 1, 2}, {3, 0, 1, 2}},
      {"negative index, then a good face", {3, 0, -1, 2, 3, 0, 1, 2}, {3, 0, 1, 2}},
      {"bad index in a hole drops its face", {3, 0, 1, 2, -3, 0, 1, 99, 3, 0, 1, 2},
       {3, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    bool ok = true;
    EXPECT_EQ(heapTriangles(square, c.list, ok), c.triangles) << c.name;
    EXPECT_FALSE(ok) << c.name;
    bool pooledOk = true;
    EXPECT_EQ(holderTriangles(square, c.list, pooledOk), c.triangles) << c.name;
    EXPECT_FALSE(pooledOk) << c.name;
  }
}

TEST(KvGeTess, HostileCoordinatesEndWithoutHanging) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Points> inputs = {
      {{0, 0}, {nan, 1}, {1, 1}, {1, 0}},
      {{nan, nan}, {nan, nan}, {nan, nan}, {nan, nan}},
      {{0, 0}, {0, inf}, {inf, inf}, {1, 0}},
      {{-1e300, -1e300}, {-1e300, 1e300}, {1e300, 1e300}, {1e300, -1e300}},
      {{0, 0}, {0, 1e-300}, {1e-300, 1e-300}, {1e-300, 0}},
  };
  const std::vector<int32_t> list = {4, 0, 1, 2, 3, -4, 3, 2, 1, 0};
  for (size_t i = 0; i < inputs.size(); ++i) {
    bool ok = true, pooledOk = true;
    const std::vector<int32_t> tris = heapTriangles(inputs[i], list, ok);
    EXPECT_EQ(holderTriangles(inputs[i], list, pooledOk), tris) << i;
    for (size_t t = 0; t < tris.size(); ++t)
      if (t % 4 != 0) EXPECT_TRUE(tris[t] >= 0 && tris[t] < 4) << i;
  }
  // A non-finite point makes the orientation undecidable: nothing is bridged or cut.
  bool ok = true;
  heapTriangles(inputs[0], {4, 0, 1, 2, 3}, ok);
  EXPECT_FALSE(ok);
}

TEST(KvGeTess, TessellateCopyLeavesTheInputAndPreparedOnlyDecomposes) {
  // An L shape, clockwise in y-up (positive value), with one reflex corner at (1, 1).
  const Points l = {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}};
  for (const int options : {KvGeTess::kCopy, KvGeTess::kCopy | KvGeTess::kPrepared}) {
    KvSmartPtr<KvGeTess::Contour> c = KvGeTess::Contour::createInstance(l.data(), true);
    for (int32_t i = 0; i < 6; ++i) c->appendVertex(i, i + 1);
    const KvSmartPtr<KvGeTess::Contour> pieces = c->tessellate(options, 0);
    EXPECT_NE(pieces.get(), c.get());
    EXPECT_EQ(c->vertexCount(), 6);
    int32_t count = 0;
    double area = 0;
    for (const KvGeTess::Contour* k = pieces.get(); k; k = k->next.get()) {
      ++count;
      EXPECT_EQ(k->flags & KvGeTess::kUnresolved, 0u);
      area += k->signedArea(nullptr, 0, false);
      // Convex and clockwise: every corner turns right or runs straight.
      const KvGeTess::Vertex* v = k->head;
      do {
        const KvGePoint2d &r = l[size_t(v->prev->index)], &q = l[size_t(v->index)],
                          &n = l[size_t(v->next->index)];
        EXPECT_LE((q.x - r.x) * (n.y - q.y) - (q.y - r.y) * (n.x - q.x), 0) << options;
        v = v->next;
      } while (v != k->head);
    }
    EXPECT_GE(count, 2) << options;
    EXPECT_NEAR(area, 3, 1e-12) << options;
  }
}

TEST(KvGeTess, ReverseKeepsEveryAttributeWithItsEdge) {
  const Points p = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 2}};
  KvSmartPtr<KvGeTess::Contour> c = KvGeTess::Contour::createInstance(p.data(), true);
  for (int32_t i = 0; i < 5; ++i) c->appendVertex(i, 10 + i);
  // Edge i -> i + 1 carries 10 + i; after reversing, the vertex that starts that edge in the new
  // direction is i + 1.
  c->reverse();
  const KvGeTess::Vertex* v = c->head;
  for (int k = 0; k < 5; ++k, v = v->next) {
    EXPECT_EQ(v->next->index, (v->index + 4) % 5);
    EXPECT_EQ(v->edgeAttribute, 10 + v->next->index);
  }
  EXPECT_NE(c->flags & KvGeTess::kPositive, 0u);
}

TEST(KvGeTess2, SmallBlocksAreRaisedAndEarlierNodesStayValid) {
  for (const int32_t asked : {0, 1, 2, 16}) {
    KvGeTess2::OptimizedHolder holder(asked, asked);
    EXPECT_EQ(holder.vertexBlockSize(), 16) << asked;
    EXPECT_EQ(holder.contourBlockSize(), 16) << asked;
    std::vector<KvGeTess2::Vertex*> taken;
    for (int i = 0; i < 40; ++i) {
      KvGeTess2::Vertex* v = holder.newVertex();
      v->index = i;
      taken.push_back(v);
    }
    EXPECT_EQ(holder.vertexBlockCount(), 3) << asked;
    for (int i = 0; i < 40; ++i) EXPECT_EQ(taken[size_t(i)]->index, i) << asked;
    for (int i = 0; i < 20; ++i) {
      KvGeTess2::Contour* c = holder.newContour();
      EXPECT_EQ(c->holder, &holder);
      EXPECT_EQ(c->head, nullptr);
      EXPECT_EQ(c->flags, 0u);
    }
  }
}

// A copied chain comes from the same holder, over the same points, with the dimension and
// orientation bits, the tolerance and the vertices in their order; the originals stay.
TEST(KvGeTess2, CopiedChainsComeFromTheHolderWithTheirBitsAndVertices) {
  const Points p = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 2}, {2, 2}};
  KvGeTess2::OptimizedHolder holder(16, 16);
  KvGeTess2::Contour* outer = KvGeTess2::Contour::create(p.data(), true, holder);
  for (int32_t i = 0; i < 4; ++i) outer->appendVertex(i, 20 + i);
  outer->flags = outer->flags | kvgetess::kPositive;
  outer->tolerance = 0.25;
  KvGeTess2::Contour* hole = KvGeTess2::Contour::create(p.data(), true, holder);
  for (int32_t i = 4; i < 7; ++i) hole->appendVertex(i, 30 + i);
  outer->next = hole;
  const KvGeTess2::Contour* originals[2] = {outer, hole};
  const KvGeTess2::Contour* copy = outer->copyChain(true);
  for (int32_t n = 0; n < 2; ++n, copy = copy->next) {
    ASSERT_NE(copy, nullptr);
    const KvGeTess2::Contour* o = originals[n];
    EXPECT_NE(copy, o);
    EXPECT_EQ(copy->holder, &holder);
    EXPECT_EQ(copy->points, p.data());
    EXPECT_EQ(uint32_t(copy->flags), uint32_t(o->flags)) << n;
    EXPECT_EQ(copy->tolerance, o->tolerance);
    const KvGeTess2::Vertex* a = o->head;
    const KvGeTess2::Vertex* b = copy->head;
    for (int32_t k = 0; k < 4 - n; ++k, a = a->next, b = b->next) {
      EXPECT_NE(a, b);
      EXPECT_EQ(a->index, b->index);
      EXPECT_EQ(a->edgeAttribute, b->edgeAttribute);
      EXPECT_EQ(b->owner, copy);
    }
    EXPECT_EQ(b, copy->head);
  }
  EXPECT_EQ(copy, nullptr);
  // Only the first contour when the chain is not asked for.
  EXPECT_EQ(outer->copyChain(false)->next, nullptr);
  EXPECT_EQ(outer->next, hole);
}

TEST(KvGeTess2, AHolderGivesTheHeapPiecesAndFreesDroppedHoles) {
  // A square with a square hole, and the same with a hole outside that gets dropped.
  const Points p = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {3, 3},
                    {3, 7}, {7, 7},  {7, 3},   {30, 30}, {30, 31}, {31, 31}};
  const std::vector<Loop> inputs[] = {{{0, 1, 2, 3}, {4, 5, 6, 7}},
                                      {{0, 1, 2, 3}, {8, 9, 10}, {4, 5, 6, 7}}};
  for (const auto& loops : inputs) {
    KvSmartPtr<KvGeTess::Contour> heap = KvGeTess::Contour::createInstance(p.data(), true);
    KvGeTess2::OptimizedHolder holder(2, 2);
    KvGeTess2::Contour* pooled = KvGeTess2::Contour::create(p.data(), true, holder);
    KvGeTess::Contour* heapLast = heap.get();
    KvGeTess2::Contour* pooledLast = pooled;
    for (size_t l = 0; l < loops.size(); ++l) {
      if (l > 0) {
        KvSmartPtr<KvGeTess::Contour> hole = KvGeTess::Contour::createInstance(p.data(), true);
        heapLast->insertAfter(hole);
        heapLast = hole.get();
        KvGeTess2::Contour* h = KvGeTess2::Contour::create(p.data(), true, holder);
        h->next = pooledLast->next;
        pooledLast->next = h;
        pooledLast = h;
      }
      for (const int32_t i : loops[l]) {
        heapLast->appendVertex(i, 0);
        pooledLast->appendVertex(i, 0);
      }
    }
    const KvSmartPtr<KvGeTess::Contour> heapPieces = heap->tessellate(0, 0);
    const KvGeTess2::Contour* pooledPieces = pooled->tessellate(0, 0);
    const KvGeTess::Contour* a = heapPieces.get();
    const KvGeTess2::Contour* b = pooledPieces;
    for (; a && b; a = a->next.get(), b = b->next) {
      EXPECT_EQ(a->flags, uint32_t(b->flags));
      ASSERT_EQ(a->vertexCount(), b->vertexCount());
      const KvGeTess::Vertex* va = a->head;
      const KvGeTess2::Vertex* vb = b->head;
      for (int32_t k = 0; k < a->vertexCount(); ++k, va = va->next, vb = vb->next)
        EXPECT_EQ(va->index, vb->index);
    }
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
  }
}

// The pieces of a tessellation as their flags and vertex indices, head first.
template <class Contour>
std::vector<std::vector<int64_t>> piecesOf(const Contour* c) {
  std::vector<std::vector<int64_t>> pieces;
  for (; c; c = &*c->next) {
    std::vector<int64_t> piece{int64_t(c->flags)};
    if (c->head) {
      const auto* v = c->head;
      do {
        piece.push_back(v->index);
        v = v->next;
      } while (v != c->head);
    }
    pieces.push_back(piece);
    if (!c->next) break;
  }
  return pieces;
}

struct ManyHoles {
  const char* name;
  // Holes per side of the grid they sit on, their corners, and how they are laid.
  int32_t side;
  int32_t corners;
  enum Layout { kAligned, kJittered, kTouching, kSomeOutsideOrFlat, kScattered } layout;
};

// An outer square and side x side holes inside it. Aligned holes line their corners up on the
// grid's lines, so probes pass exactly through other holes' corners and the bridges' copies;
// touching holes share corners with their neighbours; the last layout adds holes of two points
// and holes outside the square, which are dropped; scattered holes lie anywhere, of any size,
// across each other and across the outer loop.
std::vector<Loop> manyHoles(Points& p, const ManyHoles& layout, std::mt19937& rng) {
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  std::vector<Loop> loops(1);
  for (const KvGePoint2d& c : {KvGePoint2d(0, 0), KvGePoint2d(0, 100), KvGePoint2d(100, 100),
                               KvGePoint2d(100, 0)}) {
    loops[0].push_back(int32_t(p.size()));
    p.push_back(c);
  }
  const double step = 90.0 / layout.side;
  for (int32_t i = 0; i < layout.side * layout.side; ++i) {
    double x = 5 + step * (i % layout.side), y = 5 + step * (i / layout.side);
    if (layout.layout == ManyHoles::kScattered) {
      std::uniform_real_distribution<double> anywhere(-10, 105);
      x = anywhere(rng);
      y = anywhere(rng);
    }
    std::uniform_real_distribution<double> scale(0.2, 3);
    const double size = layout.layout == ManyHoles::kTouching     ? step
                        : layout.layout == ManyHoles::kScattered ? step * scale(rng)
                                                                 : step / 2;
    Loop hole;
    for (int32_t k = 0; k < layout.corners; ++k) {
      const double angle = 2 * M_PI * k / layout.corners;
      double cx = x + size / 2 * (1 + std::cos(angle)), cy = y + size / 2 * (1 + std::sin(angle));
      if (layout.corners == 4) {
        cx = x + (k == 1 || k == 2 ? size : 0);
        cy = y + (k >= 2 ? size : 0);
      }
      if (layout.layout == ManyHoles::kJittered) {
        cx += jitter(rng) * step;
        cy += jitter(rng) * step;
      }
      hole.push_back(int32_t(p.size()));
      p.emplace_back(cx, cy);
    }
    if (layout.layout == ManyHoles::kSomeOutsideOrFlat && i % 7 == 3) hole.resize(2);
    if (layout.layout == ManyHoles::kSomeOutsideOrFlat && i % 11 == 5)
      for (const int32_t index : hole) p[size_t(index)].x += 200;
    loops.push_back(hole);
  }
  return loops;
}

template <class Make, class Link>
auto chainOf(const std::vector<Loop>& loops, Make make, Link link) {
  auto first = make();
  auto* last = &*first;
  for (size_t l = 0; l < loops.size(); ++l) {
    if (l > 0) last = link(*last, make());
    for (const int32_t i : loops[l]) last->appendVertex(i, int32_t(l + 1));
  }
  return first;
}

// The loops tessellated in both storage forms, and each decomposed by the steps called one by
// one, which scan every edge: all four give the same pieces, which are returned.
std::vector<std::vector<int64_t>> piecesAsTheScanGives(const Points& p,
                                                       const std::vector<Loop>& loops,
                                                       const std::string& name) {
  const auto heapMake = [&] { return KvGeTess::Contour::createInstance(p.data(), true); };
  const auto heapLink = [](KvGeTess::Contour& c, KvSmartPtr<KvGeTess::Contour> next) {
    c.insertAfter(next);
    return next.get();
  };
  const auto heap = chainOf(loops, heapMake, heapLink);
  const auto heapScan = chainOf(loops, heapMake, heapLink);
  const double diagonal = heapScan->extentSize();
  heapScan->tolerance = diagonal * 1e-9;
  if (heapScan->mergeHoles(diagonal, 0)) heapScan->decomposeConvex(diagonal);
  const auto heapPieces = piecesOf(heap->tessellate(0, 0).get());
  EXPECT_EQ(heapPieces, piecesOf(heapScan.get())) << name;

  KvGeTess2::OptimizedHolder holder(64, 64);
  const auto pooledMake = [&] { return KvGeTess2::Contour::create(p.data(), true, holder); };
  const auto pooledLink = [](KvGeTess2::Contour& c, KvGeTess2::Contour* next) {
    next->next = c.next;
    c.next = next;
    return next;
  };
  KvGeTess2::Contour* pooled = chainOf(loops, pooledMake, pooledLink);
  KvGeTess2::Contour* pooledScan = chainOf(loops, pooledMake, pooledLink);
  pooledScan->tolerance = diagonal * 1e-9;
  if (pooledScan->mergeHoles(diagonal, 0)) pooledScan->decomposeConvex(diagonal);
  const auto pooledPieces = piecesOf(pooled->tessellate(0, 0));
  EXPECT_EQ(pooledPieces, piecesOf(pooledScan)) << name;
  EXPECT_EQ(pooledPieces, heapPieces) << name;
  return heapPieces;
}

TEST(KvGeTess, ManyHolesTessellateAsTheEdgeByEdgeScanDoes) {
  // The tessellation finds the edges a probe or a diagonal meets through cells once the chain
  // is large; the steps called one by one scan every edge. Both must give the same pieces.
  const ManyHoles cases[] = {
      {"aligned triangles", 12, 3, ManyHoles::kAligned},
      // Rows long enough that holes bridged one to the next use up the labels between two
      // vertices many times over.
      {"long rows of triangles", 45, 3, ManyHoles::kAligned},
      {"aligned squares", 10, 4, ManyHoles::kAligned},
      {"touching squares", 8, 4, ManyHoles::kTouching},
      {"jittered hexagons", 9, 6, ManyHoles::kJittered},
      {"jittered triangles", 20, 3, ManyHoles::kJittered},
      {"flat and outside holes", 12, 3, ManyHoles::kSomeOutsideOrFlat},
      {"scattered triangles", 14, 3, ManyHoles::kScattered},
      {"scattered squares", 10, 4, ManyHoles::kScattered},
      {"scattered pentagons", 8, 5, ManyHoles::kScattered},
      // Clusters of tens of holes, each absorbed by the first in turn, and holes across the
      // outer loop turned round and dropped.
      {"many scattered triangles", 22, 3, ManyHoles::kScattered},
  };
  std::mt19937 rng(1729);
  for (const ManyHoles& layout : cases) {
    for (const bool reversed : {false, true}) {
      Points p;
      std::vector<Loop> loops = manyHoles(p, layout, rng);
      if (reversed)
        for (Loop& l : loops) std::reverse(l.begin(), l.end());
      const auto heapPieces =
          piecesAsTheScanGives(p, loops, std::string(layout.name) + (reversed ? " reversed" : ""));
      // Every hole that is not dropped adds its corners to the pieces.
      EXPECT_GT(heapPieces.size(), size_t(layout.side)) << layout.name;
    }
  }
}

TEST(KvGeTess, AHoleThatAbsorbedAnotherIsJudgedOnTheProbesOfEveryCorner) {
  // The first hole absorbs the third; walked again, it passes over the corners that failed
  // before, and no corner after them casts a probe (those of the hole with a point missing
  // cannot). Whether it is turned round or dropped is read from the probe the last corner that
  // casts one casts, in the stretch passed over: that probe is cast again, or the hole is judged
  // on a probe of no corner of its own (the overlapping second hole runs round twice).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Points p = {{0, 0},
                    {0, 10},
                    {10, 10},
                    {10, 0},
                    {0.27227324491666405, 5.4788717575071022},
                    {-2.7750059328824874, 7.2382192111053847},
                    {-2.7750059328824888, 3.7195243039088206},
                    {12.371095541628657, 4.7387039418644772},
                    {7.5554848676518382, 1.9584098229315274},
                    {7.55548486765184, 7.5189980607974283},
                    {12.371095541628657, 4.7387039418644763},
                    {7.5554848676518382, 1.9584098229315274},
                    {7.5554848676518374, 7.5189980607974274},
                    {5.4884763315454563, 4.7738091572770482},
                    {3.8997462631655693, 5.6910628899258286},
                    {3.8997462631655684, 3.8565554246282683},
                    {9.240730679821862, 9.1403701590666824},
                    {nan, 1},
                    {4.5965163930846922, 6.4590317904446728},
                    {9.0560875256298488, 0.94614009421066481},
                    {3.6279883882877204, 4.0800545923431191},
                    {3.6279883882877177, -2.1877744039217881}};
  const std::vector<Loop> loops = {{0, 1, 2, 3}, {4, 5, 6},    {7, 8, 9, 10, 11, 12},
                                   {13, 14, 15}, {16, 17, 18}, {19, 20, 21}};
  const auto pieces = piecesAsTheScanGives(p, loops, "absorbed, then walked in vain");
  EXPECT_FALSE(pieces.empty());
}

TEST(KvGeTess, PreparedContoursDecomposeAsTheEdgeByEdgeScanDoes) {
  // A comb: one ring of many reflex teeth, decomposed without merging holes.
  Points p;
  Loop comb;
  const int32_t teeth = 200;
  for (int32_t i = 0; i < teeth; ++i) {
    for (const KvGePoint2d& c : {KvGePoint2d(2 * i, 0), KvGePoint2d(2 * i + 1, 10 + i % 5),
                                 KvGePoint2d(2 * i + 1.5, 3)}) {
      comb.push_back(int32_t(p.size()));
      p.push_back(c);
    }
  }
  comb.push_back(int32_t(p.size()));
  p.emplace_back(2 * teeth, -5);
  comb.push_back(int32_t(p.size()));
  p.emplace_back(0, -5);
  KvSmartPtr<KvGeTess::Contour> whole = KvGeTess::Contour::createInstance(p.data(), true);
  KvSmartPtr<KvGeTess::Contour> scan = KvGeTess::Contour::createInstance(p.data(), true);
  for (const int32_t i : comb) {
    whole->appendVertex(i, 1);
    scan->appendVertex(i, 1);
  }
  whole->classifyOrientation(false, 0);
  scan->classifyOrientation(false, 0);
  ASSERT_TRUE(whole->flags & KvGeTess::kPositive);
  const double diagonal = scan->extentSize();
  scan->tolerance = diagonal * 1e-9;
  scan->decomposeConvex(diagonal);
  const auto pieces = piecesOf(whole->tessellate(KvGeTess::kPrepared, 0).get());
  EXPECT_EQ(pieces, piecesOf(scan.get()));
  EXPECT_GT(pieces.size(), size_t(teeth));
}

// A ring of n points on an ellipse of radii 1000 and 1000 * squash, clockwise, as a tessellated
// arc or circle gives; wavy moves each point in or out a little.
Loop sampledRing(Points& p, int32_t n, double squash, double scale, bool wavy, std::mt19937& rng) {
  std::uniform_real_distribution<double> wave(0.995, 1.0);
  Loop loop;
  for (int32_t i = 0; i < n; ++i) {
    const double angle = -2 * M_PI * i / n, r = scale * (wavy ? wave(rng) : 1.0);
    loop.push_back(int32_t(p.size()));
    p.emplace_back(1000 * r * std::cos(angle), 1000 * squash * r * std::sin(angle));
  }
  return loop;
}

TEST(KvGeTess, FinelySampledRingsTessellateAsTheEdgeByEdgeScanDoes) {
  // Every vertex of such a ring is nearly straight, so the decomposition splits at each and
  // leaves many pieces whose edges the cells drop as they finish.
  struct Case {
    const char* name;
    int32_t outer;
    double squash;
    bool wavy;
    int32_t hole;  // points of a concentric hole of half the size; 0 for none
  } const cases[] = {
      {"circle", 2000, 1.0, false, 0},
      {"flat ellipse", 1500, 0.05, false, 0},
      {"wavy circle", 1500, 1.0, true, 0},
      {"annulus", 1200, 1.0, false, 600},
      {"wavy ellipse with a wavy hole", 1000, 0.5, true, 400},
  };
  std::mt19937 rng(4242);
  for (const Case& ring : cases) {
    for (const bool reversed : {false, true}) {
      Points p;
      std::vector<Loop> loops{sampledRing(p, ring.outer, ring.squash, 1.0, ring.wavy, rng)};
      if (ring.hole > 0) loops.push_back(sampledRing(p, ring.hole, ring.squash, 0.5, ring.wavy, rng));
      if (reversed)
        for (Loop& l : loops) std::reverse(l.begin(), l.end());
      const auto heapPieces =
          piecesAsTheScanGives(p, loops, std::string(ring.name) + (reversed ? " reversed" : ""));
      // The pieces, each clean and turning one way, cover the ring less its hole exactly.
      double covered = 0;
      for (const auto& piece : heapPieces) {
        EXPECT_EQ(piece[0] & (KvGeTess::kUnresolved | KvGeTess::kHoleTrouble), 0) << ring.name;
        const double area = twiceArea(p, Loop(piece.begin() + 1, piece.end()));
        EXPECT_LT(area, 0) << ring.name << reversed;
        covered += area;
      }
      double expected = std::fabs(twiceArea(p, loops[0]));
      if (ring.hole > 0) expected -= std::fabs(twiceArea(p, loops[1]));
      EXPECT_NEAR(-covered, expected, 1e-9 * expected) << ring.name << reversed;
      EXPECT_GT(heapPieces.size(), size_t(ring.outer / 2)) << ring.name;
    }
  }
}

using TessCore = kvgetess::Core<kvgetess::HolderStore>;

// The loops as a chain of the holder, the first outer and the rest its holes, merged and split
// off convex through the grid's index; null when the merge fails.
KvGeTess2::Contour* decomposeThroughGrid(Points& p, const std::vector<Loop>& loops,
                                         KvGeTess2::OptimizedHolder& holder,
                                         TessCore::EdgeGrid& grid) {
  KvGeTess2::Contour* c = chainOf(
      loops, [&] { return KvGeTess2::Contour::create(p.data(), true, holder); },
      [](KvGeTess2::Contour& k, KvGeTess2::Contour* next) {
        next->next = k.next;
        k.next = next;
        return next;
      });
  const double diagonal = c->extentSize();
  c->tolerance = diagonal * 1e-9;
  if (!TessCore::mergeHoles(*c, diagonal, 0, &grid)) return nullptr;
  TessCore::decomposeConvex(*c, diagonal, &grid);
  return c;
}

TEST(KvGeTess, AFinelySampledCircleWalksAFewEntriesPerCellItsProbesCross) {
  // The pieces split from a circle are finished at once, so their edges leave the cells the
  // next probe passes; kept, the cells near a fan's apex held every diagonal drawn before, each
  // probe walked them all, and the cells ran past their limit into the edge by edge scan. A
  // probe across the circle crosses about the square root of n cells.
  std::mt19937 rng(1);
  for (const int32_t n : {1024, 4096, 16384}) {
    Points p;
    KvGeTess2::OptimizedHolder holder(n, 64);
    TessCore::EdgeGrid grid;
    ASSERT_NE(decomposeThroughGrid(p, {sampledRing(p, n, 1.0, 1.0, false, rng)}, holder, grid),
              nullptr);
    EXPECT_TRUE(grid.active()) << n;
    // Seventy and more entries a cell crossed when finished pieces stayed listed.
    EXPECT_LE(double(grid.walked()), 8 * n * std::sqrt(double(n))) << n;
  }
}

TEST(KvGeTess, FinelySampledRingsCostTheirIndexAboutNLogNEntriesAndCells) {
  // Every vertex of such a ring is a place to split at: about n probes and n diagonals, many of
  // them across the empty inside and many close along the arc. Each may open a few cells and
  // runs on every level of the index, so the work grows as n log n; through one flat level of
  // cells it grew as n to the power 1.5 (about 3 n sqrt n entries walked on the circle).
  struct Case {
    const char* name;
    double squash;
    bool wavy;
  } const cases[] = {{"circle", 1.0, false}, {"flat ellipse", 0.05, false}, {"wavy circle", 1.0, true}};
  std::mt19937 rng(1);
  for (const Case& ring : cases) {
    for (const int32_t n : {1024, 4096, 16384, 65536}) {
      Points p;
      KvGeTess2::OptimizedHolder holder(n, 64);
      TessCore::EdgeGrid grid;
      const KvGeTess2::Contour* c = decomposeThroughGrid(
          p, {sampledRing(p, n, ring.squash, 1.0, ring.wavy, rng)}, holder, grid);
      ASSERT_NE(c, nullptr);
      EXPECT_TRUE(grid.active()) << ring.name << n;
      int32_t pieces = 0;
      for (const KvGeTess2::Contour* k = c; k; k = k->next) ++pieces;
      EXPECT_GT(pieces, n / 2) << ring.name << n;  // split at most of its vertices
      // At most about 29 n log2 n at every size now (the flat ellipse of 4096 points, whose cells
      // hold too few edges each for runs to pay); about 50 on the circle of 65536 points before.
      EXPECT_LE(double(grid.walked()), 32 * n * std::log2(double(n))) << ring.name << n;
    }
  }
}

TEST(KvGeTess, ManyTriangularHolesCostTheirIndexAboutNLogNEntriesAndCells) {
  // Each hole is bridged from a probe that meets a neighbour a few cells away, and each
  // diagonal then drawn is short: gathered a stretch at a time from the probe's start, the work
  // grows as n log n at most; gathered along the whole probe, which crosses the square past
  // the square root of n holes, it grew as n to the power 1.5.
  struct Case {
    const char* name;
    ManyHoles::Layout layout;
  } const cases[] = {{"aligned", ManyHoles::kAligned}, {"jittered", ManyHoles::kJittered}};
  std::mt19937 rng(31);
  for (const Case& holes : cases) {
    for (const int32_t side : {32, 55, 100, 174}) {  // about 1,000 to 30,000 holes
      Points p;
      const std::vector<Loop> loops =
          manyHoles(p, ManyHoles{holes.name, side, 3, holes.layout}, rng);
      const int32_t n = int32_t(p.size());
      KvGeTess2::OptimizedHolder holder(n, 64);
      TessCore::EdgeGrid grid;
      const KvGeTess2::Contour* c = decomposeThroughGrid(p, loops, holder, grid);
      ASSERT_NE(c, nullptr) << holes.name << side;
      EXPECT_TRUE(grid.active()) << holes.name << side;
      // Every hole bridged at its first try: the probes took their usual path.
      int32_t pieces = 0;
      for (const KvGeTess2::Contour* k = c; k; k = k->next, ++pieces)
        EXPECT_EQ(k->flags & (kvgetess::kUnresolved | kvgetess::kHoleTrouble), 0u) << holes.name;
      EXPECT_GT(pieces, side * side) << holes.name << side;
      // At most about 2.8 n log2 n now, falling as n grows; gathered along the whole probe, 8.6
      // at 1,000 holes rising to 36 at 30,000.
      EXPECT_LE(double(grid.walked()), 4 * n * std::log2(double(n))) << holes.name << side;
    }
  }
}

TEST(KvGeTess, OverlappingHolesCostTheirIndexAboutNLogNEntriesAndCells) {
  // Holes strewn at random, of many sizes, overlap in clusters, some of hundreds of holes, and
  // some cross the outer loop. A hole bridged to another absorbs it and is walked again: from
  // its head, past every vertex that failed before, a cluster of k holes cast about k squared
  // probes. A hole walked in vain is judged on all its probe's crossings with its own edges,
  // which lie near it: gathered along the whole probe, across the face, they cost as much again.
  std::mt19937 rng(97);
  for (const int32_t side : {32, 55, 100, 174}) {  // about 1,000 to 30,000 holes
    Points p;
    const std::vector<Loop> loops =
        manyHoles(p, ManyHoles{"overlapping", side, 3, ManyHoles::kScattered}, rng);
    const int32_t n = int32_t(p.size());
    KvGeTess2::OptimizedHolder holder(n, 64);
    TessCore::EdgeGrid grid;
    const KvGeTess2::Contour* c = decomposeThroughGrid(p, loops, holder, grid);
    ASSERT_NE(c, nullptr) << side;
    EXPECT_TRUE(grid.active()) << side;
    int32_t pieces = 0;
    for (const KvGeTess2::Contour* k = c; k; k = k->next)
      ++pieces;
    EXPECT_GT(pieces, side * side) << side;
    // At most about 4.4 n log2 n now; 25, 374, 32 and 118 at the four sizes before.
    EXPECT_LE(double(grid.walked()), 8 * n * std::log2(double(n))) << side;
  }
}

// The square of side 2000 about the origin and `holes` triangles in a chain from x, in pairs,
// each pair the one before moved on by one step. The first hole absorbs the second at once and
// each later one only once the merged hole, walked in vain the way it runs, has turned round:
// it turns round once for every hole it takes, each time five vertices longer.
std::vector<Loop> turningHoleChain(Points& p, int32_t holes, double x) {
  std::vector<Loop> loops(1);
  for (const KvGePoint2d& c : {KvGePoint2d(-1000, -1000), KvGePoint2d(-1000, 1000),
                               KvGePoint2d(1000, 1000), KvGePoint2d(1000, -1000)}) {
    loops[0].push_back(int32_t(p.size()));
    p.push_back(c);
  }
  struct Triangle {
    double x, y, size, angle;
  } const pair[2] = {{0, 0, 2.58041, 6.06468}, {-0.740649, 2.85158, 3.20512, 0.559796}};
  for (int32_t h = 0; h < holes; ++h) {
    const Triangle& t = pair[h % 2];
    const double cx = x + 1.57456 * (h / 2) + t.x, cy = -0.774421 * (h / 2) + t.y;
    Loop hole;
    for (int32_t k = 0; k < 3; ++k) {
      const double a = t.angle + 2 * M_PI * k / 3;
      hole.push_back(int32_t(p.size()));
      p.emplace_back(cx + t.size / 2 * std::cos(a), cy + t.size / 2 * std::sin(a));
    }
    loops.push_back(hole);
  }
  return loops;
}

TEST(KvGeTess, AHoleThatTurnsRoundForEveryHoleItAbsorbsKeepsItsIndex) {
  // Listed afresh at every turn, the merged hole's edges filled the cells past their limit
  // (at turn 272 of 1,000) and every later probe scanned the whole chain. The chain lies past
  // the outer loop, or runs across it, so that a hole that has turned round is bridged to the
  // outer loop and split after.
  struct Case {
    const char* name;
    int32_t holes;
    double x;
    bool againstTheScan;
  } const cases[] = {
      {"past the loop", 150, 1500, true},
      {"across the loop", 150, 1000 - 1.57456 * 30, true},
      {"long, past the loop", 1000, 1500, false},
  };
  for (const Case& chain : cases) {
    Points p;
    const std::vector<Loop> loops = turningHoleChain(p, chain.holes, chain.x);
    if (chain.againstTheScan) piecesAsTheScanGives(p, loops, chain.name);
    KvGeTess2::OptimizedHolder holder(int32_t(p.size()), 64);
    TessCore::EdgeGrid grid;
    ASSERT_NE(decomposeThroughGrid(p, loops, holder, grid), nullptr) << chain.name;
    EXPECT_TRUE(grid.active()) << chain.name;
    // Each vertex, and each copy a bridge adds, fails about once each way round; marked whole
    // at every turn, the ring cost some 2.5 marks for every hole squared.
    EXPECT_LE(grid.failedMarks(), 8 * int64_t(p.size())) << chain.name;
  }
}

TEST(KvGeTess, AHoleThatTurnsRoundForEveryHoleItAbsorbsStepsOverAFewVerticesATurn) {
  // Turned round through its links at every turn, and walked again over every vertex that had
  // failed, the merged hole cost its length at each of its turns: some 800 steps a point at
  // 1,000 holes, growing with the chain. Turned round in name, it turns its links once, as it
  // joins the outer loop or leaves, and a walk steps over the vertices gained since the last
  // walk that way round and back to a vertex with a probe. The pieces stay those of the scan,
  // whether the hole joins the outer loop turned round in name or not.
  struct Case {
    const char* name;
    int32_t holes;
    double x;
    bool againstTheScan;
  } const cases[] = {
      {"past the loop", 1000, 1500, false},
      {"long, past the loop", 2000, 1500, false},
      {"across the loop, mostly inside", 240, 1000 - 1.57456 * 100, true},
      {"across the loop, an odd count", 151, 1000 - 1.57456 * 30, true},
  };
  for (const Case& chain : cases) {
    Points p;
    const std::vector<Loop> loops = turningHoleChain(p, chain.holes, chain.x);
    if (chain.againstTheScan) piecesAsTheScanGives(p, loops, chain.name);
    KvGeTess2::OptimizedHolder holder(int32_t(p.size()), 64);
    TessCore::EdgeGrid grid;
    ASSERT_NE(decomposeThroughGrid(p, loops, holder, grid), nullptr) << chain.name;
    EXPECT_TRUE(grid.active()) << chain.name;
    EXPECT_GT(grid.holeSteps(), int64_t(p.size())) << chain.name;  // every vertex is walked
    EXPECT_LE(grid.holeSteps(), 16 * int64_t(p.size())) << chain.name;
  }
}


// The ring of c from its head as (point index, edge attribute) pairs.
std::vector<std::pair<int32_t, int32_t>> ringOf(const KvGeTess::Contour& c) {
  std::vector<std::pair<int32_t, int32_t>> ring;
  if (const KvGeTess::Vertex* v = c.head) {
    do {
      ring.emplace_back(v->index, v->edgeAttribute);
      EXPECT_EQ(v->next->prev, v);
      v = v->next;
    } while (v != c.head);
  }
  return ring;
}

KvSmartPtr<KvGeTess::Contour> contourOf(const Points& p, const Loop& loop) {
  KvSmartPtr<KvGeTess::Contour> c = KvGeTess::Contour::createInstance(p.data(), true);
  for (const int32_t i : loop) c->appendVertex(i, i + 1);
  return c;
}

TEST(KvGeTess, SignedAreaAndItsErrorBoundInBothForms) {
  const double eps = std::ldexp(1.0, -52);
  // Clockwise in y-up, so positive; the largest |x| beats the largest |y|, and the sums differ.
  const Points wide = {{0, 0}, {0, 1}, {8, 1}, {8, 0}};
  // The largest |y| beats the largest |x|; counter-clockwise, so negative.
  const Points tall = {{-1, -3}, {2, -3}, {2, 5}, {-1, 5}};
  struct Case {
    const char* name;
    const Points* points;
    double t;
    bool relative;
    double area, bound;
  };
  const Case cases[] = {
      {"absolute, bound from t", &wide, 0.01, false, 8, 0.01 * (16 + 2)},
      {"absolute, rounding bound over the y sum", &wide, 0, false, 8, 2 * 8 * 2 * eps},
      {"relative, bound from t", &wide, 0.01, true, 8, 0.01 * 4 * (8 + 1)},
      {"relative, rounding bound", &wide, 0, true, 8, 1000 * eps * 8 * 4 * (8 + 1)},
      {"absolute, rounding bound over the x sum", &tall, 0, false, -24, 2 * 5 * 6 * eps},
      {"relative, |values| spread", &tall, 0.5, true, -24, 0.5 * 4 * ((2 - 1) + (5 - 3))},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<KvGeTess::Contour> k = contourOf(*c.points, {0, 1, 2, 3});
    double bound = -1;
    EXPECT_DOUBLE_EQ(k->signedArea(&bound, c.t, c.relative), c.area) << c.name;
    EXPECT_DOUBLE_EQ(bound, c.bound) << c.name;
    EXPECT_DOUBLE_EQ(k->areaErrorBound(c.t, c.relative), c.bound) << c.name;
  }
  const KvSmartPtr<KvGeTess::Contour> empty = KvGeTess::Contour::createInstance(wide.data(), true);
  EXPECT_EQ(empty->signedArea(nullptr, 0, false), 0);
}

TEST(KvGeTess, OrientationFallsBackToTheAreaAboutTheHead) {
  // A small triangle far from the origin: the absolute sum cannot tell its direction within its
  // bound, the sum about the head can; three collinear points stay undetermined.
  const Points far = {{1e8, 1e8}, {1e8, 1e8 + 1e-3}, {1e8 + 1e-3, 1e8}};
  const Points line = {{0, 0}, {1, 1}, {2, 2}};
  struct Case {
    const char* name;
    const Points* points;
    Loop loop;
    uint32_t flags;
  };
  const Case cases[] = {
      {"far clockwise", &far, {0, 1, 2}, KvGeTess::kPositive},
      {"far counter-clockwise", &far, {0, 2, 1}, 0},
      {"collinear", &line, {0, 1, 2}, KvGeTess::kUnresolved},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<KvGeTess::Contour> k = contourOf(*c.points, c.loop);
    double bound = 0;
    const double area = k->signedArea(&bound, 0, false);
    if (c.points == &far) EXPECT_LE(std::fabs(area), bound) << c.name;
    k->classifyOrientation(false, 0);
    EXPECT_EQ(k->flags & (KvGeTess::kPositive | KvGeTess::kUnresolved), c.flags) << c.name;
  }
}

TEST(KvGeTess, CoincidentVerticesGoWithTheLaterOneAndTheLastBeforeTheHead) {
  // 1 repeats 0; 5 lies within the tolerance of the head 0 and is the last vertex.
  const Points p = {{0, 0}, {0, 0}, {0, 4}, {4, 4}, {4, 0}, {1e-12, 0}};
  const KvSmartPtr<KvGeTess::Contour> c = contourOf(p, {0, 1, 2, 3, 4, 5});
  // A hole of the chain is cleaned too.
  const KvSmartPtr<KvGeTess::Contour> hole = contourOf(p, {2, 2, 3});
  c->insertAfter(hole);
  c->removeCoincidentVertices(1e-9);
  using Ring = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(ringOf(*c), (Ring{{0, 1}, {2, 3}, {3, 4}, {4, 5}}));
  EXPECT_EQ(ringOf(*hole), (Ring{{2, 3}, {3, 4}}));
}

TEST(KvGeTess, TheToleranceIsAbsoluteBelowZeroAndRelativeToTheDiagonalAbove) {
  // A triangle whose left side carries a point 0.01 above its first corner; the box diagonal is
  // 4·√2. Removed, one triangle is left; kept, that straight vertex splits the triangle in two.
  const Points p = {{0, 0}, {0, 0.01}, {0, 4}, {4, 0}};
  const std::vector<int32_t> list = {4, 0, 1, 2, 3};
  const std::vector<int32_t> one = {3, 0, 2, 3};
  struct Case {
    double tol;
    bool removed;
  };
  for (const Case c : {Case{-0.1, true}, Case{-0.005, false}, Case{0.01, true},
                       Case{0.001, false}, Case{0, false}}) {
    bool ok = false;
    const std::vector<int32_t> tris = heapTriangles(p, list, ok, c.tol);
    EXPECT_TRUE(ok) << c.tol;
    if (c.removed)
      EXPECT_EQ(tris, one) << c.tol;
    else
      EXPECT_EQ(tris.size(), 8u) << c.tol;
  }
}

TEST(KvGeTess, AnUndecidedOuterLoopFansEveryRingAsItStands) {
  // Collinear outer points: no bridging and no cutting; the hole is fanned in its own order.
  const Points p = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 0}, {6, 0}, {5, 1}};
  bool ok = true;
  EXPECT_EQ(heapTriangles(p, {4, 0, 1, 2, 3, -3, 4, 5, 6}, ok),
            (std::vector<int32_t>{3, 0, 1, 2, 3, 0, 2, 3, 3, 4, 5, 6}));
  EXPECT_FALSE(ok);
}

TEST(KvGeTess, ADiagonalSplitCopiesBothEndsAndInsertsThePieceAfter) {
  const Points p = {{0, 0}, {0, 1}, {1, 2}, {2, 1}, {2, 0}, {1, -1}};
  const KvSmartPtr<KvGeTess::Contour> c = contourOf(p, {0, 1, 2, 3, 4, 5});
  const KvSmartPtr<KvGeTess::Contour> later = contourOf(p, {0, 2, 4});
  c->insertAfter(later);
  KvGeTess::Vertex* v = c->head->next;       // 1
  KvGeTess::Vertex* w = v->next->next->next;  // 4
  c->splitByDiagonal(v, w);
  using Ring = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(c->head, v);
  EXPECT_EQ(ringOf(*c), (Ring{{1, 2}, {2, 3}, {3, 4}, {4, 0}}));
  ASSERT_NE(c->next.get(), nullptr);
  ASSERT_NE(c->next.get(), later.get());
  EXPECT_EQ(c->next->head, w);
  EXPECT_EQ(ringOf(*c->next), (Ring{{4, 5}, {5, 6}, {0, 1}, {1, 0}}));
  EXPECT_EQ(c->next->next.get(), later.get());
  EXPECT_EQ(c->next->flags & KvGeTess::kPoints2d, KvGeTess::kPoints2d);
}

TEST(KvGeTess, AbsorbingARingLinksItThroughTwoCopies) {
  const Points p = {{0, 0}, {0, 9}, {9, 9}, {9, 0}, {4, 4}, {5, 4}, {4, 5}};
  const KvSmartPtr<KvGeTess::Contour> outer = contourOf(p, {0, 1, 2, 3});
  const KvSmartPtr<KvGeTess::Contour> hole = contourOf(p, {4, 5, 6});
  KvGeTess::Vertex* b = hole->head->next;  // 5
  outer->absorbContour(outer->head, *hole, b);
  using Ring = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(ringOf(*outer), (Ring{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0, 0}, {5, 6}, {6, 7},
                                  {4, 5}, {5, 0}}));
  EXPECT_EQ(hole->head, nullptr);
  const KvGeTess::Vertex* v = outer->head;
  do {
    EXPECT_EQ(v->owner, outer.get());
    v = v->next;
  } while (v != outer->head);
}

TEST(KvGeTess, ALongChainIsReleasedWithoutDeepRecursion) {
  const Points p = {{0, 0}, {0, 1}, {1, 0}};
  KvSmartPtr<KvGeTess::Contour> first = contourOf(p, {0, 1, 2});
  KvGeTess::Contour* last = first.get();
  for (int i = 0; i < 400000; ++i) {
    KvSmartPtr<KvGeTess::Contour> c = contourOf(p, {0, 1, 2});
    last->next = c;
    last = c.get();
  }
  first = KvSmartPtr<KvGeTess::Contour>();
  EXPECT_EQ(first.get(), nullptr);
}

}  // namespace

}  // namespace kvgetesstest

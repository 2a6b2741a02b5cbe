// The vertex weld table and the query shapes it puts on the spatial index: vertices found again in
// the parameter plane or in space only with an agreeing normal, the chains of vertices that share a
// position, and the block store that keeps every vertex in place.
#include "wrVertexMerger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "KvError.h"
#include "KvTestDeadline.h"

namespace wrvertexmergertest {

namespace {

const KvGeVector3d kUp(0, 0, 1);

struct ExportedWeld {
  KvArray<KvGePoint3d> points;
  KvArray<int32_t> mergedInto;
};

ExportedWeld exportOf(const wrVertexMerger& merger) {
  ExportedWeld e;
  merger.exportVertices(e.points, e.mergedInto);
  return e;
}

// An entity of the weld table standing alone, for the finder.
SrfTess::KvSiEntityVertex weldEntity(const KvGePoint3d& p, const KvGePoint2d& uv,
                                     const KvGeVector3d& n, int32_t index) {
  SrfTess::KvSiEntityVertex v;
  v.point = p;
  v.uv = uv;
  v.normal = n;
  v.index = index;
  return v;
}

}  // namespace

TEST(WrVertexMerger, SamePointTwiceIsVertexZeroBothTimes) {
  wrVertexMerger merger(1e-6);
  EXPECT_EQ(merger.findOrAdd({1, 2, 3}, {0.5, 0.25}, false, false, kUp), 0);
  EXPECT_EQ(merger.findOrAdd({1, 2, 3}, {0.5, 0.25}, false, false, kUp), 0);
  EXPECT_EQ(merger.count(), 1);
  const ExportedWeld e = exportOf(merger);
  ASSERT_EQ(e.points.length(), 1);
  EXPECT_EQ(e.mergedInto[0], -1);
  EXPECT_TRUE(e.points[0].isEqualTo(KvGePoint3d(1, 2, 3)));
}

TEST(WrVertexMerger, NormalsDecideWhetherACoincidentVertexIsReused) {
  // The same position and parameter point with the second normal: a component differing by more
  // than 0.1 makes a new vertex that names the first as the one it shares its position with.
  const struct {
    KvGeVector3d second;
    bool reused;
  } rows[] = {
      {{0.05, 0, 1}, true},        {{0, 0.1, 1}, true},   {{0, 0, 0.9 + 1e-9}, true},
      {{0.1 + 1e-7, 0, 1}, false}, {{0, -0.2, 1}, false}, {{0, 0, -1}, false},
  };
  for (const auto& row : rows) {
    wrVertexMerger merger(1e-6);
    ASSERT_EQ(merger.findOrAdd({4, 4, 0}, {0.1, 0.2}, false, false, kUp), 0);
    const int32_t second = merger.findOrAdd({4, 4, 0}, {0.1, 0.2}, false, false, row.second);
    const ExportedWeld e = exportOf(merger);
    if (row.reused) {
      EXPECT_EQ(second, 0) << row.second.x << " " << row.second.y << " " << row.second.z;
      EXPECT_EQ(merger.count(), 1);
    } else {
      EXPECT_EQ(second, 1) << row.second.x << " " << row.second.y << " " << row.second.z;
      ASSERT_EQ(e.mergedInto.length(), 2);
      EXPECT_EQ(e.mergedInto[0], -1);
      EXPECT_EQ(e.mergedInto[1], 0);
    }
  }
}

TEST(WrVertexMerger, ParameterHitReusesAndMovesOnlyWhenAsked) {
  for (const bool update : {false, true}) {
    wrVertexMerger merger(1e-6);
    merger.findOrAdd({0, 0, 0}, {0.3, 0.7}, false, false, kUp);
    // Another model-space point at the same (u, v) with a compatible normal.
    EXPECT_EQ(merger.findOrAdd({5, 6, 7}, {0.3, 0.7}, !update, update, {0, 0.05, 1}), 0);
    const ExportedWeld e = exportOf(merger);
    ASSERT_EQ(e.points.length(), 1);
    EXPECT_TRUE(e.points[0].isEqualTo(update ? KvGePoint3d(5, 6, 7) : KvGePoint3d(0, 0, 0)))
        << "updateOn2dHit " << update;
  }
}

TEST(WrVertexMerger, SpaceHitReusesAndMovesOnlyWhenAsked) {
  for (const bool update : {false, true}) {
    wrVertexMerger merger(1e-6);
    merger.findOrAdd({1, 1, 1}, {0, 0}, false, false, kUp);
    // The same point seen from another face: its (u, v) differs, its position lies within the
    // tolerance.
    const KvGePoint3d nearby(1 + 4e-7, 1, 1 - 4e-7);
    EXPECT_EQ(merger.findOrAdd(nearby, {9, 9}, update, !update, kUp), 0);
    const ExportedWeld e = exportOf(merger);
    ASSERT_EQ(e.points.length(), 1);
    EXPECT_TRUE(e.points[0].isEqualTo(update ? nearby : KvGePoint3d(1, 1, 1), {1e-12, 1e-12}));
  }
}

TEST(WrVertexMerger, PointsJustBeyondTheToleranceStayApartAndUnchained) {
  const double tol = 1e-3;
  wrVertexMerger merger(tol);
  merger.findOrAdd({0, 0, 0}, {0, 0}, false, false, kUp);
  // Within a hundred tolerances the space search finds it, but only a hit within one counts, and
  // only such a near vertex chains the new one.
  EXPECT_EQ(merger.findOrAdd({1.5 * tol, 0, 0}, {1.5 * tol, 0}, false, false, kUp), 1);
  EXPECT_EQ(merger.findOrAdd({0, 50 * tol, 0}, {0, 50 * tol}, false, false, kUp), 2);
  // Within the tolerance in space, far in (u, v), with a normal that disagrees: chained to 0.
  EXPECT_EQ(merger.findOrAdd({0, 0, 0.5 * tol}, {7, 7}, false, false, {1, 0, 0}), 3);
  const ExportedWeld e = exportOf(merger);
  ASSERT_EQ(e.mergedInto.length(), 4);
  EXPECT_EQ(e.mergedInto[1], -1);
  EXPECT_EQ(e.mergedInto[2], -1);
  EXPECT_EQ(e.mergedInto[3], 0);
}

TEST(WrVertexMerger, ChainsOfOnePositionCollapseOntoTheFirstVertex) {
  wrVertexMerger merger(1e-6);
  const KvGeVector3d normals[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(merger.findOrAdd({2, 3, 4}, {double(i), 0}, false, false, normals[i]), i);
  const ExportedWeld e = exportOf(merger);
  EXPECT_EQ(e.mergedInto[0], -1);
  for (int32_t i = 1; i < 5; ++i)
    EXPECT_EQ(e.mergedInto[i], 0) << i;
  // A sixth query with the normal of vertex 3 finds vertex 3, not a chain member that disagrees.
  EXPECT_EQ(merger.findOrAdd({2, 3, 4}, {3, 0}, false, false, normals[3]), 3);
}

TEST(WrVertexMerger, WeldsRandomRepeatsToOneVertexPerPosition) {
  // 2,000 queries drawn from 150 positions (each with its own (u, v), its own normal and a jitter
  // far below the tolerance): one vertex per position, and every query of a position answers the
  // index its first query got.
  std::mt19937 rng(44);
  std::uniform_real_distribution<double> coord(-100, 100), jitter(-1e-8, 1e-8);
  std::vector<KvGePoint3d> positions;
  std::vector<KvGeVector3d> normals;
  for (int i = 0; i < 150; ++i) {
    positions.emplace_back(coord(rng), coord(rng), coord(rng));
    const double a = coord(rng);
    normals.emplace_back(std::cos(a), std::sin(a), 0.0);
  }
  wrVertexMerger merger(1e-6);
  std::map<int, int32_t> firstAnswer;
  std::uniform_int_distribution<int> pick(0, 149);
  for (int q = 0; q < 2000; ++q) {
    const int k = pick(rng);
    const KvGePoint3d p(positions[k].x + jitter(rng), positions[k].y + jitter(rng), positions[k].z);
    const KvGePoint2d uv(k * 0.01 + jitter(rng), 0.5);
    const int32_t got = merger.findOrAdd(p, uv, false, false, normals[k]);
    auto [it, fresh] = firstAnswer.emplace(k, got);
    if (!fresh) ASSERT_EQ(got, it->second) << "position " << k;
  }
  EXPECT_EQ(merger.count(), int32_t(firstAnswer.size()));
  const ExportedWeld e = exportOf(merger);
  for (const auto& [k, index] : firstAnswer) {
    EXPECT_TRUE(e.points[index].isEqualTo(positions[k], {1e-7, 1e-7}));
    EXPECT_EQ(e.mergedInto[index], -1);
  }
}

TEST(WrVertexMerger, PointsThatAreNoNumbersGetVerticesOfTheirOwnInBoundedTime) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  wrVertexMerger merger(1e-6);
  ASSERT_EQ(merger.findOrAdd({1, 1, 1}, {0.5, 0.5}, false, false, kUp), 0);
  KvTestDeadline deadline("welding 20,000 points without numbers", std::chrono::seconds(30));
  const auto t0 = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < 20000; ++i) {
    const KvGePoint3d p = i % 2 ? KvGePoint3d(nan, 0, 0) : KvGePoint3d(1, 1, 1);
    const KvGePoint2d uv = i % 2 ? KvGePoint2d(0.5, 0.5) : KvGePoint2d(inf, nan);
    // Odd: a parameter hit on vertex 0 (its 3D point is not read); even: a space hit on it.
    ASSERT_EQ(merger.findOrAdd(p, uv, false, false, kUp), 0) << i;
    ASSERT_EQ(merger.findOrAdd({nan, nan, nan}, {nan, 1}, false, false, kUp), i + 1) << i;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  // Finite points still weld after them.
  EXPECT_EQ(merger.findOrAdd({1, 1, 1 + 1e-9}, {7, 7}, false, false, kUp), 0);
  EXPECT_EQ(merger.count(), 20001);
}

TEST(WrVertexMerger, SeventeenVerticesFillTwoBlocksInIndexOrder) {
  wrVertexMerger merger(1e-6, 16);
  for (int32_t i = 0; i < 17; ++i)
    ASSERT_EQ(merger.findOrAdd({double(i), double(i * i), 0}, {double(i), 0}, false, false, kUp),
              i);
  EXPECT_EQ(merger.store().blockCount(), 2);
  const ExportedWeld e = exportOf(merger);
  ASSERT_EQ(e.points.length(), 17);
  for (int32_t i = 0; i < 17; ++i)
    EXPECT_TRUE(e.points[i].isEqualTo(KvGePoint3d(double(i), double(i * i), 0))) << i;
}

TEST(WrVertexBlockStore, GrowsAndShrinksByWholeBlocks) {
  const struct {
    int32_t grow, shrink, count, blocks;
  } rows[] = {
      {0, 0, 0, 0},    {1, 0, 1, 1},   {16, 0, 16, 1}, {17, 0, 17, 2}, {40, 20, 20, 2},
      {40, 24, 16, 1}, {40, 40, 0, 0}, {40, 99, 0, 0}, {33, 1, 32, 2},
  };
  for (const auto& row : rows) {
    wrVertexBlockStore store(16);
    store.grow(row.grow);
    store.shrink(row.shrink);
    EXPECT_EQ(store.count(), row.count) << row.grow << " - " << row.shrink;
    EXPECT_EQ(store.blockCount(), row.blocks) << row.grow << " - " << row.shrink;
    int32_t seen = 0;
    store.forEach([&](const SrfTess::KvSiEntityVertex& v) {
      EXPECT_EQ(v.mergedInto, -1);
      ++seen;
    });
    EXPECT_EQ(seen, row.count);
    // Appending after the shrink goes on in the block left newest.
    const wrVertexStorePosition p = store.appendOne();
    EXPECT_EQ(store.count(), row.count + 1);
    EXPECT_EQ(p.slot, row.count % 16);
    EXPECT_NO_THROW(store.at(p));
  }
}

TEST(WrVertexBlockStore, PositionPastTheUsedSlotsRaisesInvalidIndex) {
  wrVertexBlockStore store(16);
  wrVertexStorePosition p = store.appendOne();
  p.slot = 1;
  try {
    store.at(p);
    FAIL() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
}

TEST(SrfTessShapes, DefaultEntitiesAndFinder) {
  const SrfTess::KvSiEntitySegment segment;
  EXPECT_EQ(segment.index, -1);
  EXPECT_EQ(segment.box.minPoint, KvGePoint3d(1e20, 1e20, 1e20));
  EXPECT_EQ(segment.box.maxPoint, KvGePoint3d(-1e20, -1e20, -1e20));
  const SrfTess::KvSiEntityVertex vertex;
  EXPECT_EQ(vertex.point, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(vertex.uv, KvGePoint2d(0, 0));
  EXPECT_TRUE(vertex.normal.x == 0 && vertex.normal.y == 0 && vertex.normal.z == 0);
  EXPECT_EQ(vertex.index, 0);
  EXPECT_EQ(vertex.mode2d, nullptr);
  EXPECT_EQ(vertex.mergedInto, -1);
  const KvGePoint3d q;
  const KvGePoint2d quv;
  const KvGeVector3d n;
  const SrfTess::VxFinder finder(&q, &quv, &n, true);
  EXPECT_EQ(finder.nearest, nullptr);
  EXPECT_EQ(finder.match, nullptr);
  EXPECT_EQ(finder.nearestDist2, 1e300);
  EXPECT_EQ(finder.matchDist2, 1e300);
  EXPECT_TRUE(finder.mode2d);
}

TEST(SrfTessShapes, VertexShapeMeetsBoxesGrownByItsRadius) {
  const KvGeExtents3d box({0, 0, 0}, {1, 1, 1});
  const struct {
    KvGePoint3d center;
    double radius;
    bool touches;
  } rows[] = {
      {{0.5, 0.5, 0.5}, 0.0, true},           {{1.25, 0.5, 0.5}, 0.25, true},
      {{-0.25, 0.5, 0.5}, 0.25, true},        {{0.5, 0.5, 1.5}, 0.5, true},
      {{1.5, 1.5, 1.5}, 0.5, true},  // the grown box's corner: each axis on its own
      {{1.25 + 1e-9, 0.5, 0.5}, 0.25, false}, {{0.5, -0.6, 0.5}, 0.5, false},
      {{0.5, 0.5, 2.0}, 0.99, false},
  };
  for (const auto& row : rows) {
    const SrfTess::KvSiShapeVertex shape(row.center, row.radius);
    EXPECT_EQ(shape.touchesBox(box, false, kvgeDefaultTolerance), row.touches)
        << row.center.x << " " << row.center.y << " " << row.center.z;
    EXPECT_FALSE(shape.enclosesBox(box, false, kvgeDefaultTolerance));
    EXPECT_EQ(shape.duplicateShape(), nullptr);
  }
}

TEST(SrfTessShapes, SegmentBoxesMeetUnlessSeparatedByMoreThanTheTolerance) {
  SrfTess::KvSiEntitySegment segment;
  SrfTess::setToUnion(segment.box, {2, 0, 0}, {0, 1, 0});
  KvGeExtents3d own;
  ASSERT_TRUE(segment.boundingBox(own));
  EXPECT_TRUE(own.isEqualTo(KvGeExtents3d({0, 0, 0}, {2, 1, 0})));
  const struct {
    KvGeExtents3d other;
    bool touches;
  } rows[] = {
      {{{1, 0.5, 0}, {3, 3, 0}}, true},        {{{2 + 0.5e-10, 0, 0}, {3, 1, 0}}, true},
      {{{2 + 2e-10, 0, 0}, {3, 1, 0}}, false}, {{{0, -2, 0}, {2, -1e-9, 0}}, false},
      {{{-5, -5, -5}, {5, 5, 5}}, true},       {{{0.5, 0.25, 0}, {0.75, 0.5, 0}}, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(segment.touchesBox(row.other, true, kvgeDefaultTolerance), row.touches)
        << row.other.minPoint.x << " " << row.other.minPoint.y;
    EXPECT_FALSE(segment.enclosesBox(row.other, true, kvgeDefaultTolerance));
  }
}

TEST(SrfTessShapes, UnionBoxTakesPerAxisExtremes) {
  const struct {
    KvGePoint3d a, b, mn, mx;
  } rows[] = {
      {{0, 0, 0}, {1, 2, 3}, {0, 0, 0}, {1, 2, 3}},
      {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}, {1, 2, 3}},
      {{1, -2, 3}, {-1, 2, 3}, {-1, -2, 3}, {1, 2, 3}},
  };
  for (const auto& row : rows) {
    KvGeExtents3d box;
    SrfTess::setToUnion(box, row.a, row.b);
    EXPECT_TRUE(box.minPoint.isEqualTo(row.mn));
    EXPECT_TRUE(box.maxPoint.isEqualTo(row.mx));
  }
}

TEST(SrfTessShapes, WeldEntityReportsTheBoxTheFlagSelects) {
  bool mode2d = false;
  SrfTess::KvSiEntityVertex v = weldEntity({1, 2, 3}, {0.5, 0.75}, kUp, 0);
  v.mode2d = &mode2d;
  KvGeExtents3d box;
  ASSERT_TRUE(v.boundingBox(box));
  EXPECT_TRUE(box.isEqualTo(KvGeExtents3d({1, 2, 3}, {1, 2, 3})));
  mode2d = true;
  ASSERT_TRUE(v.boundingBox(box));
  EXPECT_TRUE(box.isEqualTo(KvGeExtents3d({0.5, 0.75, 0}, {0.5, 0.75, 0})));
}

TEST(SrfTessShapes, FinderKeepsTheFirstOfEqualDistancesAndOnlyNearestMatches) {
  const KvGePoint3d q(0, 0, 0);
  const KvGePoint2d quv(0, 0);
  const KvGeVector3d n(0, 0, 1);
  SrfTess::KvSiEntityVertex a = weldEntity({1, 0, 0}, {}, {1, 0, 0}, 0);  // disagreeing normal
  SrfTess::KvSiEntityVertex b = weldEntity({0, 1, 0}, {}, n, 1);
  SrfTess::KvSiEntityVertex c = weldEntity({0, 0, 2}, {}, n, 2);
  SrfTess::KvSiEntityVertex d = weldEntity({0, 0.5, 0}, {}, {0, 1, 0}, 3);  // disagreeing
  {
    // a and b at equal distance: a was first and stays nearest; b, not nearer, is no match.
    SrfTess::VxFinder f(&q, &quv, &n, false);
    for (SrfTess::KvSiEntityVertex* e : {&a, &b})
      f.acceptEntity(e, false);
    EXPECT_EQ(f.nearest, &a);
    EXPECT_EQ(f.match, nullptr);
    EXPECT_DOUBLE_EQ(f.nearestDist2, 1.0);
  }
  {
    // b matches; the nearer but disagreeing d takes nearest; c, farther, changes nothing.
    SrfTess::VxFinder f(&q, &quv, &n, false);
    for (SrfTess::KvSiEntityVertex* e : {&b, &d, &c})
      f.acceptEntity(e, false);
    EXPECT_EQ(f.nearest, &d);
    EXPECT_EQ(f.match, &b);
    EXPECT_DOUBLE_EQ(f.matchDist2, 1.0);
    EXPECT_DOUBLE_EQ(f.nearestDist2, 0.25);
  }
  {
    // In the parameter plane only (u, v) counts.
    SrfTess::KvSiEntityVertex far3d = weldEntity({100, 0, 0}, {0.1, 0}, n, 4);
    SrfTess::VxFinder f(&q, &quv, &n, true);
    f.acceptEntity(&far3d, false);
    EXPECT_EQ(f.match, &far3d);
    EXPECT_NEAR(f.matchDist2, 0.01, 1e-15);
  }
}

}  // namespace wrvertexmergertest

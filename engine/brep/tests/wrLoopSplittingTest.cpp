// Splitting of self-intersecting parameter loops: the crossings found pair by pair and through the
// spatial index, the walk that turns at every crossing, and the loops it yields, checked against
// crossing counts and areas worked out independently of the splitter.
#include "wrLoopSplitting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "KvGeLineSeg2d.h"
#include "KvTestDeadline.h"
#include "wrParamDomain.h"
#include "wrVertexMerger.h"

namespace wrloopsplittingtest {

namespace {

struct SplitUv {
  double u, v;
};

wrLoopVertices splitLoopOf(const std::vector<SplitUv>& uvs) {
  wrLoopVertices loop;
  for (size_t i = 0; i < uvs.size(); ++i) {
    wrLoopVertex x;
    x.u = uvs[i].u;
    x.v = uvs[i].v;
    x.hasPoint3d = true;
    x.point3d = KvGePoint3d(uvs[i].u, uvs[i].v, 1.0);
    x.nodeFlags = 0x20;
    x.sourceId = int32_t(100 + i);
    x.vertexIndex = int32_t(i);
    loop.pushBack(x);
  }
  return loop;
}

// Every straight piece of the polygon cut into `parts` equal collinear pieces.
std::vector<SplitUv> subdivided(const std::vector<SplitUv>& corners, int parts) {
  std::vector<SplitUv> out;
  for (size_t i = 0; i < corners.size(); ++i) {
    const SplitUv a = corners[i], b = corners[(i + 1) % corners.size()];
    for (int k = 0; k < parts; ++k) {
      const double t = double(k) / parts;
      out.push_back({a.u + t * (b.u - a.u), a.v + t * (b.v - a.v)});
    }
  }
  return out;
}

double shoelace(const wrLoopVertices& loop) {
  double twice = 0.0;
  for (int32_t i = 0; i < loop.length(); ++i) {
    const wrLoopVertex& a = loop[i];
    const wrLoopVertex& b = loop[(i + 1) % loop.length()];
    twice += (a.u - b.u) * (a.v + b.v);
  }
  return 0.5 * twice;
}

double orient(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool properlyCross(const wrLoopVertex& a, const wrLoopVertex& b, const wrLoopVertex& c,
                   const wrLoopVertex& d) {
  const double eps = 1e-9;
  const double o1 = orient(a.u, a.v, b.u, b.v, c.u, c.v);
  const double o2 = orient(a.u, a.v, b.u, b.v, d.u, d.v);
  const double o3 = orient(c.u, c.v, d.u, d.v, a.u, a.v);
  const double o4 = orient(c.u, c.v, d.u, d.v, b.u, b.v);
  return ((o1 > eps && o2 < -eps) || (o1 < -eps && o2 > eps)) &&
         ((o3 > eps && o4 < -eps) || (o3 < -eps && o4 > eps));
}

// Proper crossings (each segment's ends strictly on both sides of the other) among the segments
// of a closed polygon, or between the segments of two polygons, every pair tested.
int64_t properCrossings(const wrLoopVertices& loop) {
  const int32_t n = loop.length();
  int64_t count = 0;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      count += properlyCross(loop[i], loop[(i + 1) % n], loop[j], loop[(j + 1) % n]) ? 1 : 0;
  return count;
}

int64_t properCrossingsBetween(const wrLoopVertices& p, const wrLoopVertices& q) {
  int64_t count = 0;
  for (int32_t i = 0; i < p.length(); ++i)
    for (int32_t j = 0; j < q.length(); ++j)
      count += properlyCross(p[i], p[(i + 1) % p.length()], q[j], q[(j + 1) % q.length()]) ? 1 : 0;
  return count;
}

wrParamDomain openSplitDomain() {
  wrParamDomain d;
  d.closedU = d.closedV = false;
  d.seamJumpU = d.seamJumpV = std::numeric_limits<double>::infinity();
  return d;
}

bool split(const wrLoopVertices& loop, wrLoopVertexLoops& out,
           const wrParamDomain& domain = openSplitDomain()) {
  return SrfTess::splitSelfIntersectingLoop(loop, out, KvGeParamInterval(), KvGeParamInterval(),
                                            domain);
}

// A hypotrochoid: a star of crossing lobes whose crossings lie in general position.
std::vector<SplitUv> hypotrochoid(int samples, double bigR, double smallR, double d, double turns) {
  std::vector<SplitUv> out;
  for (int i = 0; i < samples; ++i) {
    const double t = 2 * M_PI * turns * i / samples;
    const double k = (bigR - smallR) / smallR;
    out.push_back({(bigR - smallR) * std::cos(t) + d * std::cos(k * t),
                   (bigR - smallR) * std::sin(t) - d * std::sin(k * t)});
  }
  return out;
}

// What any split must show: every crossing appears in two loops and every loop vertex in one (each
// piece of the loop is used once), so the loops' areas add up to the loop's; no loop crosses
// itself or another.
void expectSoundSplit(const wrLoopVertices& loop, const wrLoopVertexLoops& out, int64_t crossings,
                      bool checkSimple) {
  double areas = 0.0;
  int64_t vertices = 0, crossingVertices = 0;
  for (int32_t i = 0; i < out.length(); ++i) {
    const wrLoopVertices& piece = out[i];
    areas += shoelace(piece);
    vertices += piece.length();
    for (const wrLoopVertex& x : piece)
      crossingVertices += x.vertexIndex < 0 ? 1 : 0;
    if (!checkSimple) continue;
    EXPECT_EQ(properCrossings(piece), 0) << "loop " << i;
    for (int32_t j = i + 1; j < out.length(); ++j)
      EXPECT_EQ(properCrossingsBetween(piece, out[j]), 0) << "loops " << i << ", " << j;
  }
  EXPECT_NEAR(areas, shoelace(loop), 1e-9 * (1 + std::fabs(shoelace(loop))));
  EXPECT_GE(int64_t(out.length()), 2);
  EXPECT_LE(int64_t(out.length()), crossings + 1);
  EXPECT_EQ(vertices, int64_t(loop.length()) + 2 * crossings);
  EXPECT_EQ(crossingVertices, 2 * crossings);
}

}  // namespace

TEST(SplitSelfIntersectingLoop, FigureEightSplitsIntoTwoLoopsInOrder) {
  // A(0,0) B(2,2) C(2,0) D(0,2): A-B and C-D cross in X(1,1).
  const wrLoopVertices loop = splitLoopOf({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
  wrLoopVertexLoops out;
  ASSERT_TRUE(split(loop, out));
  ASSERT_EQ(out.length(), 2);
  const struct {
    int32_t loopIndex, position;
    int32_t original;  // -1: the crossing X
  } rows[] = {{0, 0, 0}, {0, 1, -1}, {0, 2, 3}, {1, 0, -1}, {1, 1, 1}, {1, 2, 2}};
  EXPECT_EQ(out[0].length(), 3);
  EXPECT_EQ(out[1].length(), 3);
  for (const auto& row : rows) {
    const wrLoopVertex& got = out[row.loopIndex][row.position];
    if (row.original < 0) {
      EXPECT_NEAR(got.u, 1.0, 1e-12);
      EXPECT_NEAR(got.v, 1.0, 1e-12);
      EXPECT_EQ(got.vertexIndex, -1);
      EXPECT_FALSE(got.hasPoint3d);
      EXPECT_EQ(got.sourceId, 0);
      EXPECT_EQ(got.nodeFlags, 0);
    } else {
      const wrLoopVertex& want = loop[row.original];
      EXPECT_EQ(got.u, want.u);
      EXPECT_EQ(got.v, want.v);
      EXPECT_EQ(got.vertexIndex, want.vertexIndex);
      EXPECT_EQ(got.sourceId, want.sourceId);
      EXPECT_EQ(got.nodeFlags, want.nodeFlags);
      EXPECT_TRUE(got.hasPoint3d);
    }
  }
}

TEST(SplitSelfIntersectingLoop, FigureEightOfManyVerticesSplitsThroughTheIndex) {
  // The same figure-eight with every side cut into an odd number of collinear pieces (so that X
  // falls inside a piece): 100 and more vertices take the index, fewer the pairwise search, and
  // both give the two triangles of area 1.
  for (const int parts : {23, 25, 33}) {
    const wrLoopVertices loop = splitLoopOf(subdivided({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, parts));
    ASSERT_EQ(loop.length(), 4 * parts);
    wrLoopVertexLoops out;
    ASSERT_TRUE(split(loop, out)) << parts;
    ASSERT_EQ(out.length(), 2);
    EXPECT_NEAR(std::fabs(shoelace(out[0])), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(shoelace(out[1])), 1.0, 1e-12);
    expectSoundSplit(loop, out, 1, true);
    // The first loop starts at A and runs to X at the middle of the first side.
    EXPECT_EQ(out[0][0].vertexIndex, 0);
    const int32_t xAt = parts / 2 + 1;
    EXPECT_NEAR(out[0][xAt].u, 1.0, 1e-12);
    EXPECT_NEAR(out[0][xAt].v, 1.0, 1e-12);
    EXPECT_EQ(out[0][xAt].vertexIndex, -1);
    EXPECT_EQ(out[0][xAt - 1].vertexIndex, parts / 2);
  }
}

TEST(SplitSelfIntersectingLoop, LoopsThatAreNotExaminedOrDoNotCrossGiveFalse) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  wrParamDomain closedInU = openSplitDomain();
  closedInU.closedU = true;
  closedInU.seamJumpU = 1.5 * M_PI;
  wrParamDomain closedInV = openSplitDomain();
  closedInV.closedV = true;
  closedInV.seamJumpV = 1.5 * M_PI;
  const struct {
    const char* name;
    std::vector<SplitUv> uvs;
    wrParamDomain domain;
  } rows[] = {
      {"three vertices", {{0, 0}, {2, 2}, {2, 0}}, openSplitDomain()},
      {"simple square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, openSplitDomain()},
      {"crossing loop that jumps the u seam", {{0, 0}, {6, 2}, {6, 0}, {0, 2}}, closedInU},
      {"jump of exactly the seam jump", {{0, 0}, {1.5 * M_PI, 2}, {2, 0}, {0, 2}}, closedInU},
      {"crossing loop that jumps the v seam", {{0, 0}, {2, 6}, {2, 0}, {0, 6}}, closedInV},
      {"pinched loop touching itself at a vertex",
       {{0, 0}, {1, 1}, {2, 0}, {2, 2}, {1, 1}, {0, 2}},
       openSplitDomain()},
      {"NaN coordinate", {{0, 0}, {2, 2}, {nan, 0}, {0, 2}}, openSplitDomain()},
      {"infinite coordinate", {{0, 0}, {inf, 2}, {2, 0}, {0, 2}}, openSplitDomain()},
  };
  for (const auto& row : rows) {
    wrLoopVertexLoops out;
    out.pushBack(splitLoopOf({{7, 7}}));
    EXPECT_FALSE(split(splitLoopOf(row.uvs), out, row.domain)) << row.name;
    ASSERT_EQ(out.length(), 1) << row.name;
    EXPECT_EQ(out[0][0].u, 7.0) << row.name;
  }
  // The same figure-eight inside the seam jump of a closed direction is examined.
  wrLoopVertexLoops out;
  EXPECT_TRUE(split(splitLoopOf({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), out, closedInU));
}

TEST(SplitSelfIntersectingLoop, RepeatedVertexAndTriplePoint) {
  {
    // A figure-eight whose first vertex is repeated: the empty segment crosses nothing.
    const wrLoopVertices loop = splitLoopOf({{0, 0}, {0, 0}, {2, 2}, {2, 0}, {0, 2}});
    wrLoopVertexLoops out;
    ASSERT_TRUE(split(loop, out));
    ASSERT_EQ(out.length(), 2);
    EXPECT_EQ(out[0].length(), 4);
    EXPECT_EQ(out[1].length(), 3);
    expectSoundSplit(loop, out, 1, true);
  }
  {
    // A-B, C-D and E-F all pass through (1, 1): on A-B two crossings share one parameter, so the
    // pieces cannot be paired at that point and the loop is left as it is.
    const wrLoopVertices loop = splitLoopOf({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {1, 0}, {1, 2}});
    wrLoopVertexLoops out;
    EXPECT_FALSE(split(loop, out));
    EXPECT_TRUE(out.isEmpty());
    // Moved off the common point, the same loop splits at its six crossings.
    const wrLoopVertices moved =
        splitLoopOf({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {1.25, 0}, {1.25, 2}});
    ASSERT_EQ(properCrossings(moved), 6);
    ASSERT_TRUE(split(moved, out));
    expectSoundSplit(moved, out, 6, true);
  }
}

TEST(SplitSelfIntersectingLoop, StarsSplitIntoSimpleLoopsThatUseEveryPieceOnce) {
  // Hypotrochoid stars below and above the index threshold, and one of 10,000 vertices.
  const struct {
    int samples;
    double bigR, smallR, d, turns;
  } rows[] = {
      {60, 5, 3, 5, 3},  {99, 5, 3, 5, 3},   {100, 5, 3, 5, 3},
      {400, 7, 4, 6, 4}, {1000, 5, 2, 4, 2}, {10000, 8, 3, 7, 3},
  };
  for (const auto& row : rows) {
    KvTestDeadline deadline("splitting a star loop", std::chrono::seconds(60));
    const wrLoopVertices loop =
        splitLoopOf(hypotrochoid(row.samples, row.bigR, row.smallR, row.d, row.turns));
    const int64_t crossings = properCrossings(loop);
    ASSERT_GT(crossings, 0);
    wrLoopVertexLoops out;
    ASSERT_TRUE(split(loop, out)) << row.samples;
    expectSoundSplit(loop, out, crossings, row.samples <= 1000);
  }
}

TEST(SplitSelfIntersectingLoop, TangledLoopOfTenThousandVerticesEndsInBoundedTime) {
  // Random vertices: tens of millions of crossings, beyond what a split may take on. The answer
  // comes fast and leaves the output alone.
  std::mt19937 rng(1244);
  std::uniform_real_distribution<double> coord(0, 1);
  std::vector<SplitUv> uvs;
  for (int i = 0; i < 10000; ++i)
    uvs.push_back({coord(rng), coord(rng)});
  const wrLoopVertices loop = splitLoopOf(uvs);
  wrLoopVertexLoops out;
  KvTestDeadline deadline("splitting a tangled loop", std::chrono::seconds(60));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(split(loop, out));
  EXPECT_TRUE(out.isEmpty());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
}

TEST(SplitSelfIntersectingLoop, ModeratelyTangledLoopSplitsSoundly) {
  // A random loop of 150 vertices (hundreds of crossings) below the bounds.
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> coord(0, 1);
  std::vector<SplitUv> uvs;
  for (int i = 0; i < 150; ++i)
    uvs.push_back({coord(rng), coord(rng)});
  const wrLoopVertices loop = splitLoopOf(uvs);
  const int64_t crossings = properCrossings(loop);
  ASSERT_GT(crossings, 100);
  wrLoopVertexLoops out;
  ASSERT_TRUE(split(loop, out));
  expectSoundSplit(loop, out, crossings, true);
}

TEST(SegIntersectionFinder, ACrossingReachedFromBothSegmentsIsRecordedOnce) {
  // Segments 0 and 2 of the figure-eight, each reported while the other is the query.
  const wrLoopVertices loop = splitLoopOf({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
  std::vector<KvGeLineSeg2d> lines;
  for (int32_t i = 0; i < 4; ++i)
    lines.emplace_back(KvGePoint2d(loop[i].u, loop[i].v),
                       KvGePoint2d(loop[(i + 1) % 4].u, loop[(i + 1) % 4].v));
  SrfTess::KvSiEntitySegment segs[4];
  for (int32_t i = 0; i < 4; ++i)
    segs[i].index = i;
  wrCrossingTable table;
  std::vector<wrCrossingRecords> records;
  SrfTess::SegIntersectionFinder finder;
  finder.vertexCount = 4;
  finder.loop = &loop;
  finder.table = &table;
  finder.lines = lines.data();
  finder.records = &records;
  const struct {
    int32_t current, visited;
  } visits[] = {{0, 0}, {0, 1}, {0, 3}, {0, 2}, {2, 0}, {2, 1}, {2, 3}, {1, 3}, {3, 1}};
  for (const auto& v : visits) {
    finder.current = v.current;
    finder.acceptEntity(&segs[v.visited], false);
  }
  EXPECT_EQ(finder.crossingCount, 1);
  ASSERT_EQ(table.size(), 2u);
  ASSERT_EQ(table[0].size(), 1u);
  ASSERT_EQ(table[2].size(), 1u);
  const wrSegIntersection& on0 = *table[0].begin();
  const wrSegIntersection& on2 = *table[2].begin();
  EXPECT_EQ(on0.newId, 4);
  EXPECT_EQ(on2.newId, 4);
  EXPECT_EQ(on0.otherSegment, 2);
  EXPECT_EQ(on2.otherSegment, 0);
  EXPECT_NEAR(on0.param, 0.5, 1e-12);
  EXPECT_NEAR(on2.param, 0.5, 1e-12);
  EXPECT_FALSE(on0.visited);
}

}  // namespace wrloopsplittingtest

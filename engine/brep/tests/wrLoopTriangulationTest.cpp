// Loop-set triangulation over a shared vertex list: outer boundaries found by signed area and put
// first, holes, vertices reused by their output indices, and the exclusive-or clipping fallback
// for loops the contour triangulator cannot resolve; areas are checked against the figures'
// own geometry.
#include "wrLoopTriangulation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGeTess2.h"
#include "KvTestDeadline.h"
#include "wrLoopSplitting.h"
#include "wrParamDomain.h"
#include "wrPointMap.h"

namespace wrlooptriangulationtest {

namespace {

struct TriUv {
  double u, v;
};

wrLoopVertices triLoop(const std::vector<TriUv>& uvs, bool withPoints = false) {
  wrLoopVertices loop;
  for (const TriUv& p : uvs) {
    wrLoopVertex x;
    x.u = p.u;
    x.v = p.v;
    x.hasPoint3d = withPoints;
    if (withPoints) x.point3d = KvGePoint3d(p.u, p.v, p.u + 2 * p.v);
    loop.pushBack(x);
  }
  return loop;
}

// Counter-clockwise rectangle; clockwise when asked.
std::vector<TriUv> rect(double u0, double v0, double u1, double v1, bool clockwise = false) {
  if (clockwise) return {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
  return {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
}

struct TriangleStats {
  int32_t triangles = 0;
  double area = 0.0;  // sum of |area|
  double signedArea = 0.0;
  bool wellFormed = true;
};

TriangleStats statsOf(const KvArray<int32_t>& faces, const wrLoopVertices& vertices) {
  TriangleStats s;
  if (faces.length() % 4 != 0) s.wellFormed = false;
  for (int32_t i = 0; i + 3 < faces.length(); i += 4) {
    if (faces[i] != 3) s.wellFormed = false;
    const int32_t a = faces[i + 1], b = faces[i + 2], c = faces[i + 3];
    if (a < 0 || b < 0 || c < 0 || a >= vertices.length() || b >= vertices.length() ||
        c >= vertices.length()) {
      s.wellFormed = false;
      continue;
    }
    const wrLoopVertex &p = vertices[a], &q = vertices[b], &r = vertices[c];
    const double twice = (q.u - p.u) * (r.v - p.v) - (q.v - p.v) * (r.u - p.u);
    s.signedArea += 0.5 * twice;
    s.area += 0.5 * std::fabs(twice);
    ++s.triangles;
  }
  return s;
}

// The centroid of every triangle lies in the region: inside the outer rectangle and outside
// every hole rectangle.
bool centroidsInRegion(const KvArray<int32_t>& faces, const wrLoopVertices& vertices,
                       const std::vector<TriUv>& outer,
                       const std::vector<std::vector<TriUv>>& holes) {
  auto inRect = [](const std::vector<TriUv>& r, double u, double v) {
    double u0 = r[0].u, u1 = r[0].u, v0 = r[0].v, v1 = r[0].v;
    for (const TriUv& p : r) {
      u0 = std::fmin(u0, p.u), u1 = std::fmax(u1, p.u);
      v0 = std::fmin(v0, p.v), v1 = std::fmax(v1, p.v);
    }
    return u0 < u && u < u1 && v0 < v && v < v1;
  };
  for (int32_t i = 0; i + 3 < faces.length(); i += 4) {
    const wrLoopVertex &p = vertices[faces[i + 1]], &q = vertices[faces[i + 2]],
                       &r = vertices[faces[i + 3]];
    const double u = (p.u + q.u + r.u) / 3, v = (p.v + q.v + r.v) / 3;
    if (!inRect(outer, u, v)) return false;
    for (const auto& h : holes)
      if (inRect(h, u, v)) return false;
  }
  return true;
}

}  // namespace

TEST(WrTriangulateLoops, SquareWithHolesCoversOuterAreaLessHoles) {
  // Outer 10 x 10; holes of sides 1, 2 and 1.5 x 3 (areas 1, 4, 4.5) and a hole of 20 vertices
  // along a rectangle 2 x 1 (each side cut into five collinear pieces).
  const std::vector<TriUv> outer = rect(0, 0, 10, 10);
  std::vector<std::vector<TriUv>> holes = {rect(1, 1, 2, 2, true), rect(4, 1, 6, 3, true),
                                           rect(1, 5, 2.5, 8, true)};
  std::vector<TriUv> fine;
  const std::vector<TriUv> corners = rect(6, 6, 8, 7, true);
  for (size_t i = 0; i < 4; ++i)
    for (int k = 0; k < 5; ++k) {
      const TriUv a = corners[i], b = corners[(i + 1) % 4];
      fine.push_back({a.u + (b.u - a.u) * k / 5.0, a.v + (b.v - a.v) * k / 5.0});
    }
  holes.push_back(fine);
  for (const bool reverse : {false, true}) {
    wrLoopVertexLoops loops;
    // With reverse the outer boundary runs clockwise and the holes counter-clockwise.
    auto oriented = [&](std::vector<TriUv> r) {
      if (reverse) r = std::vector<TriUv>(r.rbegin(), r.rend());
      return r;
    };
    loops.pushBack(triLoop(oriented(outer)));
    for (const auto& h : holes)
      loops.pushBack(triLoop(oriented(h)));
    KvArray<int32_t> faces;
    wrLoopVertices vertices;
    EXPECT_TRUE(wrTriangulateLoops(faces, vertices, loops, reverse));
    EXPECT_EQ(vertices.length(), 4 + 4 + 4 + 4 + 20);
    const TriangleStats s = statsOf(faces, vertices);
    EXPECT_TRUE(s.wellFormed);
    EXPECT_NEAR(s.area, 100.0 - 1.0 - 4.0 - 4.5 - 2.0, 1e-9) << "reverse " << reverse;
    EXPECT_NEAR(std::fabs(s.signedArea), s.area, 1e-9) << "triangles of one orientation";
    EXPECT_TRUE(centroidsInRegion(faces, vertices, outer, holes));
  }
}

TEST(WrTriangulateLoops, OrderAndOrientationRules) {
  {
    // No loop: nothing added, false.
    KvArray<int32_t> faces{3, 0, 1, 2};
    wrLoopVertices vertices;
    wrLoopVertexLoops loops;
    EXPECT_FALSE(wrTriangulateLoops(faces, vertices, loops, false));
    EXPECT_EQ(faces.length(), 4);
    EXPECT_TRUE(vertices.isEmpty());
  }
  {
    // One clockwise loop with reverse: reversed in place and triangulated as an outer boundary.
    wrLoopVertexLoops loops;
    loops.pushBack(triLoop(rect(0, 0, 3, 2, true)));
    KvArray<int32_t> faces;
    wrLoopVertices vertices;
    EXPECT_TRUE(wrTriangulateLoops(faces, vertices, loops, true));
    // Given (0,0) (0,2) (3,2) (3,0), now (3,0) (3,2) (0,2) (0,0).
    EXPECT_EQ(loops[0][0].u, 3.0);
    EXPECT_EQ(loops[0][0].v, 0.0);
    EXPECT_EQ(loops[0][1].v, 2.0);
    EXPECT_EQ(loops[0][3].u, 0.0);
    EXPECT_NEAR(statsOf(faces, vertices).area, 6.0, 1e-12);
    EXPECT_EQ(statsOf(faces, vertices).triangles, 2);
  }
  {
    // A hole (clockwise) first and the outer boundary second, reverse clear: swapped.
    wrLoopVertexLoops loops;
    loops.pushBack(triLoop(rect(1, 1, 2, 2, true)));
    loops.pushBack(triLoop(rect(0, 0, 4, 4)));
    KvArray<int32_t> faces;
    wrLoopVertices vertices;
    EXPECT_TRUE(wrTriangulateLoops(faces, vertices, loops, false));
    EXPECT_EQ(loops[0][2].u, 4.0);
    EXPECT_EQ(loops[1][2].u, 2.0);
    EXPECT_EQ(vertices[0].u, 0.0);  // the outer's vertices registered first
    EXPECT_EQ(vertices[2].u, 4.0);
    EXPECT_NEAR(statsOf(faces, vertices).area, 15.0, 1e-12);
  }
  {
    // Two holes before the outer boundary: the outer trades places with the first hole alone.
    wrLoopVertexLoops loops;
    loops.pushBack(triLoop(rect(1, 1, 2, 2, true)));
    loops.pushBack(triLoop(rect(5, 1, 7, 3, true)));
    loops.pushBack(triLoop(rect(0, 0, 8, 4)));
    KvArray<int32_t> faces;
    wrLoopVertices vertices;
    EXPECT_TRUE(wrTriangulateLoops(faces, vertices, loops, false));
    EXPECT_EQ(loops[0][2].u, 8.0);
    EXPECT_EQ(loops[1][2].u, 7.0);
    EXPECT_EQ(loops[2][2].u, 2.0);
    EXPECT_NEAR(statsOf(faces, vertices).area, 32.0 - 1.0 - 4.0, 1e-12);
  }
  {
    // Faces already holding triangles are appended to.
    wrLoopVertexLoops loops;
    loops.pushBack(triLoop(rect(0, 0, 1, 1)));
    KvArray<int32_t> faces{3, 0, 0, 0};
    wrLoopVertices vertices;
    EXPECT_TRUE(wrTriangulateLoops(faces, vertices, loops, false));
    EXPECT_EQ(faces.length(), 4 + 2 * 4);
    EXPECT_EQ(faces[0], 3);
    EXPECT_EQ(faces[1], 0);
  }
}

TEST(WrTriangulateLoops, VerticesWithOutputIndicesAreShared) {
  // Two neighbouring cells [0,1]x[0,1] and [1,2]x[0,1] (clockwise, as cell polygons) whose shared
  // corners already own entries 0 and 1 of the output list.
  wrLoopVertices vertices;
  for (const TriUv p : {TriUv{1, 0}, TriUv{1, 1}}) {
    wrLoopVertex x;
    x.u = p.u;
    x.v = p.v;
    vertices.pushBack(x);
  }
  auto cell = [](double u0) {
    wrLoopVertices loop = triLoop(rect(u0, 0, u0 + 1, 1, true), true);
    for (wrLoopVertex* x = loop.beginWritable(); x != loop.endWritable(); ++x)
      if (x->u == 1.0) x->vertexIndex = x->v == 0.0 ? 0 : 1;
    return loop;
  };
  KvArray<int32_t> faces;
  for (const double u0 : {0.0, 1.0}) {
    wrLoopVertexLoops loops;
    loops.pushBack(cell(u0));
    EXPECT_TRUE(wrTriangulateLoops(faces, vertices, loops, true));
  }
  EXPECT_EQ(vertices.length(), 6);  // two shared, two of each cell's own
  // The appended records stay unnumbered: the position is the triangles' business.
  for (int32_t i = 2; i < vertices.length(); ++i)
    EXPECT_EQ(vertices[i].vertexIndex, -1) << i;
  // The shared entries took the loop vertices' records (their 3D points).
  EXPECT_TRUE(vertices[0].hasPoint3d);
  EXPECT_TRUE(vertices[1].point3d.isEqualTo(KvGePoint3d(1, 1, 3)));
  const TriangleStats s = statsOf(faces, vertices);
  EXPECT_TRUE(s.wellFormed);
  EXPECT_NEAR(s.area, 2.0, 1e-12);
  int32_t usesOfShared = 0;
  for (int32_t i = 0; i < faces.length(); i += 4)
    for (int32_t k = 1; k <= 3; ++k)
      usesOfShared += faces[i + k] <= 1 ? 1 : 0;
  EXPECT_GE(usesOfShared, 4);
}

TEST(WrTriangulateLoops, HoleAcrossTheBoundaryFallsBackToExclusiveOr) {
  // A hole [7,12] x [4,6] crossing the right side of [0,10]^2: the region by even-odd is the
  // square less 3 x 2 inside plus 2 x 2 outside: 98.
  const struct {
    std::vector<TriUv> hole;
    double area;
  } rows[] = {
      {rect(7, 4, 12, 6, true), 100.0 - 6.0 + 4.0},
      {rect(-1, -1, 3, 2, true), 100.0 - 6.0 + 12.0 - 6.0},
  };
  for (const auto& row : rows) {
    wrLoopVertexLoops loops;
    loops.pushBack(triLoop(rect(0, 0, 10, 10), true));
    loops.pushBack(triLoop(row.hole, true));
    KvArray<int32_t> faces;
    wrLoopVertices vertices;
    EXPECT_FALSE(wrTriangulateLoops(faces, vertices, loops, false));
    const TriangleStats s = statsOf(faces, vertices);
    EXPECT_TRUE(s.wellFormed);
    EXPECT_NEAR(s.area, row.area, 1e-9);
    // The vertices of the rebuilt contours come after the eight registered ones; corners of the
    // loops keep their 3D points, crossings of the two outlines have none.
    ASSERT_GT(vertices.length(), 8);
    for (int32_t i = 0; i < faces.length(); i += 4)
      for (int32_t k = 1; k <= 3; ++k)
        EXPECT_GE(faces[i + k], 8);
    int32_t withPoint = 0, without = 0;
    for (int32_t i = 8; i < vertices.length(); ++i) {
      const wrLoopVertex& x = vertices[i];
      EXPECT_EQ(x.vertexIndex, -1);
      if (x.hasPoint3d) {
        ++withPoint;
        EXPECT_TRUE(x.point3d.isEqualTo(KvGePoint3d(x.u, x.v, x.u + 2 * x.v)));
      } else {
        ++without;
        EXPECT_TRUE(std::fabs(x.u - 10) < 1e-9 || std::fabs(x.v) < 1e-9 || std::fabs(x.u) < 1e-9)
            << x.u << " " << x.v;
      }
    }
    EXPECT_GT(withPoint, 0);
    EXPECT_GT(without, 0);
  }
}

// A single loop has no fallback: whatever the contour triangulator answers for it, triangles and
// verdict, is the answer, even when it fails (a loop crossing itself).
TEST(WrTriangulateLoops, OneLoopTakesTheTriangulatorsOwnAnswer) {
  const std::vector<std::vector<TriUv>> shapes = {
      rect(0, 0, 3, 2),
      {{0, 0}, {2, 2}, {2, 0}, {0, 2}},
      {{0, 0}, {4, 0}, {4, 4}, {1, 4}, {1, -1}, {3, -1}, {3, 2}, {0, 2}},
  };
  for (const auto& shape : shapes) {
    wrLoopVertexLoops loops;
    loops.pushBack(triLoop(shape));
    KvArray<int32_t> faces;
    wrLoopVertices vertices;
    const bool result = wrTriangulateLoops(faces, vertices, loops, false);
    KvArray<KvGePoint2d> points;
    KvArray<int32_t> contour{int32_t(shape.size())};
    for (const TriUv& p : shape) {
      contour.pushBack(points.length());
      points.pushBack(KvGePoint2d(p.u, p.v));
    }
    KvArray<int32_t> direct;
    const bool expected = KvGeTess2::triangulateFaces(points.data(), points.length(),
                                                      contour.data(), contour.length(), direct,
                                                      -1e-10);
    EXPECT_EQ(result, expected) << shape.size();
    EXPECT_EQ(vertices.length(), int32_t(shape.size())) << "no vertices of a rebuilt contour";
    ASSERT_EQ(faces.length(), direct.length()) << shape.size();
    for (int32_t i = 0; i < faces.length(); ++i)
      EXPECT_EQ(faces[i], direct[i]) << i;
  }
}

TEST(WrTriangulateLoops, FaceOfTenThousandHolesStaysBounded) {
  // A 100 x 100 grid of square holes of side 0.5 in a 100 x 100 square.
  wrLoopVertexLoops loops;
  loops.pushBack(triLoop(rect(0, 0, 100, 100)));
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j)
      loops.pushBack(triLoop(rect(i + 0.25, j + 0.25, i + 0.75, j + 0.75, true)));
  KvArray<int32_t> faces;
  wrLoopVertices vertices;
  KvTestDeadline deadline("triangulating a face of 10,000 holes", std::chrono::seconds(120));
  EXPECT_TRUE(wrTriangulateLoops(faces, vertices, loops, false));
  EXPECT_EQ(vertices.length(), 4 + 40000);
  const TriangleStats s = statsOf(faces, vertices);
  EXPECT_TRUE(s.wellFormed);
  EXPECT_NEAR(s.area, 10000.0 - 10000 * 0.25, 1e-6);
}

TEST(WrTriangulateLoops, HostileCoordinatesEndWithoutFault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<TriUv>> shapes = {
      {{0, 0}, {nan, 0}, {1, 1}, {0, 1}},
      {{0, 0}, {inf, 0}, {1, 1}},
      {{0, 0}, {1e300, 0}, {1e300, 1e300}, {0, 1e300}},
      {{0, 0}, {0, 0}, {0, 0}},
      {{0, 0}},
  };
  for (const auto& shape : shapes) {
    wrLoopVertexLoops loops;
    loops.pushBack(triLoop(rect(0, 0, 4, 4)));
    loops.pushBack(triLoop(shape));
    KvArray<int32_t> faces;
    wrLoopVertices vertices;
    wrTriangulateLoops(faces, vertices, loops, false);
    const TriangleStats s = statsOf(faces, vertices);
    EXPECT_TRUE(s.wellFormed);
  }
}

TEST(WrSubtractHolesByClipping, ContoursComeOuterFirstThenHolesThenOtherOuters) {
  {
    wrLoopVertexLoops one;
    one.pushBack(triLoop(rect(0, 0, 1, 1)));
    KvArray<KvGePoint2d> points{{5, 5}};
    KvArray<int32_t> contours{1, 0};
    wrPointMap map;
    EXPECT_TRUE(wrSubtractHolesByClipping(one, points, contours, map));
    EXPECT_TRUE(points.isEmpty());
    EXPECT_TRUE(contours.isEmpty());
  }
  {
    // Two holes inside, one loop beside: outer, its two holes, then the other outer.
    wrLoopVertexLoops loops;
    loops.pushBack(triLoop(rect(0, 0, 10, 10), true));
    loops.pushBack(triLoop(rect(1, 1, 2, 2)));
    loops.pushBack(triLoop(rect(5, 5, 7, 8)));
    loops.pushBack(triLoop(rect(20, 0, 21, 3)));
    KvArray<KvGePoint2d> points;
    KvArray<int32_t> contours;
    wrPointMap map;
    ASSERT_TRUE(wrSubtractHolesByClipping(loops, points, contours, map));
    EXPECT_EQ(map.size(), 4);
    std::vector<double> areas;
    std::vector<int32_t> counts;
    int32_t at = 0, expectIndex = 0;
    while (at < contours.length()) {
      const int32_t c = contours[at++];
      counts.push_back(c);
      double twice = 0.0;
      const int32_t n = std::abs(c);
      for (int32_t k = 0; k < n; ++k) {
        EXPECT_EQ(contours[at + k], expectIndex + k);
        const KvGePoint2d& a = points[contours[at + k]];
        const KvGePoint2d& b = points[contours[at + (k + 1) % n]];
        twice += a.x * b.y - b.x * a.y;
      }
      expectIndex += n;
      at += n;
      areas.push_back(std::fabs(0.5 * twice));
    }
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_GT(counts[0], 0);
    EXPECT_LT(counts[1], 0);
    EXPECT_LT(counts[2], 0);
    EXPECT_GT(counts[3], 0);
    EXPECT_NEAR(areas[0], 100.0, 1e-9);
    EXPECT_NEAR(areas[1] + areas[2], 1.0 + 6.0, 1e-9);
    EXPECT_NEAR(areas[3], 3.0, 1e-9);
    EXPECT_EQ(points.length(), 16);
  }
  {
    // The same loop twice: the exclusive-or is empty, no outer contour.
    wrLoopVertexLoops loops;
    loops.pushBack(triLoop(rect(0, 0, 1, 1)));
    loops.pushBack(triLoop(rect(0, 0, 1, 1, true)));
    KvArray<KvGePoint2d> points;
    KvArray<int32_t> contours;
    wrPointMap map;
    EXPECT_FALSE(wrSubtractHolesByClipping(loops, points, contours, map));
    EXPECT_TRUE(contours.isEmpty());
  }
}

TEST(WrPointMap, KeysWithinTheToleranceFindOneEntry) {
  wrPointMap map;
  map.at({1.0, 2.0}) = KvGePoint3d(1, 1, 1);
  const struct {
    KvGePoint2d key;
    bool found;
  } rows[] = {
      {{1.0 + 5e-11, 2.0}, true},  {{1.0 - 9e-11, 2.0 + 9e-11}, true},
      {{1.0 + 2e-10, 2.0}, false}, {{1.0, 2.0 - 2e-10}, false},
      {{1.0, 2.0}, true},
  };
  for (const auto& row : rows) {
    const KvGePoint3d* p = map.find(row.key);
    EXPECT_EQ(p != nullptr, row.found) << row.key.x - 1.0 << " " << row.key.y - 2.0;
    if (p) EXPECT_TRUE(p->isEqualTo(KvGePoint3d(1, 1, 1)));
  }
  EXPECT_TRUE(map.at({1.0 + 5e-11, 2.0}).isEqualTo(KvGePoint3d(1, 1, 1)));
  EXPECT_EQ(map.size(), 1);
  EXPECT_TRUE(map.at({3.0, 0.0}).isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_EQ(map.size(), 2);
}

// A loop with one vertex at 1e300, split at its self-crossings and triangulated both ways round:
// the probes of the contour triangulator there start past the resolution of their own length,
// and a stretch too short to move a probe on left it gathering the same cells without end.
TEST(WrLoopTriangulation, ALoopReachingFarPastItsOtherVerticesIsTriangulatedToAnEnd) {
  const std::vector<TriUv> uvs = {
      {5.75, 3.5}, {0.0, 0.25}, {0.25, 7.25}, {1.75, 3.25}, {6.75, 3.25}, {0.25, 1.75},
      {1e300, 6.25}, {0.0, 5.25}, {6.25, 5.0}, {0.0, 4.75}, {1.75, 0.25}, {0.0, 0.0},
      {1.75, 3.5}, {6.5, 7.25}, {2.75, 2.5}, {0.0, 6.75}, {6.25, 2.25}, {0.0, 4.0}};
  // Vertices carry their point where the fuzz input that found this gave them one.
  const bool withPoint[] = {1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  wrLoopVertices loop;
  for (size_t i = 0; i < uvs.size(); ++i) {
    wrLoopVertex x;
    x.u = uvs[i].u;
    x.v = uvs[i].v;
    x.hasPoint3d = withPoint[i];
    x.point3d = KvGePoint3d(x.u, x.v, 0.0);
    loop.pushBack(x);
  }
  wrParamDomain domain;
  domain.closedV = true;
  domain.seamJumpV = std::numeric_limits<double>::quiet_NaN();
  wrLoopVertexLoops simple;
  wrLoopVertexLoops pieces;
  if (SrfTess::splitSelfIntersectingLoop(loop, pieces, KvGeParamInterval(), KvGeParamInterval(),
                                         domain))
    simple = pieces;
  else
    simple.pushBack(loop);
  const KvTestDeadline deadline("triangulating a loop reaching 1e300", std::chrono::seconds(60));
  for (const bool reverse : {false, true}) {
    wrLoopVertexLoops work = simple;
    KvArray<int32_t> faces;
    wrLoopVertices vertices;
    try {
      wrTriangulateLoops(faces, vertices, work, reverse);
    } catch (const KvError&) {
      continue;  // an error is an answer; only work without end is not
    }
    ASSERT_EQ(faces.length() % 4, 0);
    for (int32_t i = 0; i < faces.length(); i += 4) {
      EXPECT_EQ(faces[i], 3);
      for (int32_t k = 1; k <= 3; ++k) {
        EXPECT_GE(faces[i + k], 0);
        EXPECT_LT(faces[i + k], vertices.length());
      }
    }
  }
}

}  // namespace wrlooptriangulationtest

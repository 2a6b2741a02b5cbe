// The flat polygon routines against hand-checked answers: concave outlines, points on the
// boundary, collinear and degenerate edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "KvError.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGiPolygonRoutines.h"
#include "KvTestDeadline.h"

namespace kvgipolygonroutinestest {

using P2 = KvGePoint2d;
using P3 = KvGePoint3d;

KvGiLoop2d loop2(std::initializer_list<P2> points) { return KvGiLoop2d(points); }
KvGiLoop3d loop3(std::initializer_list<P3> points) { return KvGiLoop3d(points); }

template <class Loop>
double area(const Loop& loop) {
  double twice = 0;
  for (int32_t i = 0; i < loop.length(); ++i) {
    const auto& a = loop[i];
    const auto& b = loop[(i + 1) % loop.length()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2;
}

const KvGiLoop2d kSquare = loop2({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
// A U open at the top: prongs 0..3 and 7..10 wide, the notch between them down to y = 4.
const KvGiLoop2d kU = loop2({{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 4}, {3, 4}, {3, 10}, {0, 10}});
// A diamond: the boundary turns back at its left and right vertices.
const KvGiLoop2d kDiamond = loop2({{5, 0}, {10, 5}, {5, 10}, {0, 5}});
// A square with an extra vertex half-way up its left side: the boundary passes through it.
const KvGiLoop2d kSquareWithMidVertex = loop2({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}});

TEST(KvGiPolygonRoutines, ClassifiesPointsAgainstPolygons) {
  struct Case {
    const char* name;
    const KvGiLoop2d* polygon;
    P2 point;
    int expected;
  };
  const Case cases[] = {
      {"inside the square", &kSquare, {5, 5}, 1},
      {"outside the square", &kSquare, {15, 5}, 0},
      {"on a vertical edge", &kSquare, {10, 5}, 2},
      {"on a horizontal edge", &kSquare, {5, 0}, 2},
      {"within the tolerance of an edge", &kSquare, {5, 10 + 5e-11}, 2},
      {"just beyond the tolerance", &kSquare, {5, 10 + 1e-9}, 0},
      {"on a corner", &kSquare, {0, 0}, 2},
      {"in the notch of the U", &kU, {5, 8}, 0},
      {"in a prong of the U", &kU, {8, 8}, 1},
      {"in the base of the U", &kU, {5, 2}, 1},
      {"level with the bottom of the notch", &kU, {1, 4}, 1},
      {"level with a turning vertex, inside", &kDiamond, {2, 5}, 1},
      {"level with a turning vertex, right of both", &kDiamond, {12, 5}, 0},
      {"level with a turning vertex, left of both", &kDiamond, {-2, 5}, 0},
      {"level with a vertex the boundary passes", &kSquareWithMidVertex, {5, 5}, 1},
      {"level with a passed vertex, outside", &kSquareWithMidVertex, {-5, 5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kvgiClassifyPointInPolygon2d(c.point, c.polygon->data(), c.polygon->length(),
                                           kvgeDefaultTolerance),
              c.expected);
    // The indexed form over the same vertices stored backwards agrees.
    KvArray<KvGePoint2d> points;
    KvArray<int32_t> indices;
    const int32_t n = c.polygon->length();
    for (int32_t i = n - 1; i >= 0; --i)
      points.pushBack((*c.polygon)[i]);
    for (int32_t i = 0; i < n; ++i)
      indices.pushBack(n - 1 - i);
    EXPECT_EQ(kvgiClassifyPointInIndexedPolygon2d(c.point, indices, points, kvgeDefaultTolerance),
              c.expected);
  }
}

TEST(KvGiPolygonRoutines, IndexedClassificationRejectsIndicesOutsideThePoints) {
  KvArray<KvGePoint2d> points(kSquare);
  KvArray<int32_t> indices{0, 1, 2, 4};
  EXPECT_THROW(kvgiClassifyPointInIndexedPolygon2d(P2(5, 5), indices, points, kvgeDefaultTolerance),
               KvError);
  EXPECT_EQ(kvgiClassifyPointInIndexedPolygon2d(P2(5, 5), KvArray<int32_t>(), points,
                                                kvgeDefaultTolerance),
            0);
}

TEST(KvGiPolygonRoutines, IntersectsSegments) {
  struct Case {
    const char* name;
    P2 a0, a1, b0, b1;
    bool meets, hasPoint;
    P2 point;
  };
  const Case cases[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, true, {1, 1}},
      {"crossing, second reversed", {0, 0}, {2, 2}, {2, 0}, {0, 2}, true, true, {1, 1}},
      {"sharing an end", {0, 0}, {1, 0}, {1, 0}, {1, 5}, true, true, {1, 0}},
      {"a T within the tolerance", {0, 0}, {4, 0}, {2, 2e-11}, {2, 3}, true, true, {2, 0}},
      {"apart", {0, 0}, {1, 0}, {2, 1}, {3, 5}, false, false, {}},
      {"lines crossing beyond the segments", {0, 0}, {1, 1}, {3, 0}, {2, 1}, false, false, {}},
      {"parallel apart", {0, 0}, {4, 0}, {0, 1}, {4, 1}, false, false, {}},
      {"collinear overlapping", {0, 0}, {4, 0}, {2, 0}, {6, 0}, true, false, {}},
      {"collinear apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kvgiIntersectSegments2d(c.a0, c.a1, c.b0, c.b1, kvgeDefaultTolerance), c.meets);
    P2 x(-99, -99);
    EXPECT_EQ(kvgiIntersectSegments2d(c.a0, c.a1, c.b0, c.b1, kvgeDefaultTolerance, &x),
              c.hasPoint);
    if (c.hasPoint) {
      EXPECT_NEAR(x.x, c.point.x, 1e-9);
      EXPECT_NEAR(x.y, c.point.y, 1e-9);
    }
  }
}

TEST(KvGiPolygonRoutines, FindsSelfIntersections) {
  struct Case {
    const char* name;
    KvGiLoop2d polygon;
    bool crosses;
  };
  const Case cases[] = {
      {"triangle", loop2({{0, 0}, {1, 0}, {0, 1}}), false},
      {"square", kSquare, false},
      {"concave U", kU, false},
      {"bow tie", loop2({{0, 0}, {1, 1}, {1, 0}, {0, 1}}), true},
      {"touching itself at a vertex", loop2({{0, 0}, {4, 0}, {2, 2}, {4, 4}, {0, 4}, {2, 2}}),
       true},
      {"a collinear vertex", loop2({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        kvgiPolygonSelfIntersects2d(c.polygon.data(), c.polygon.length(), kvgeDefaultTolerance),
        c.crosses);
    KvGiLoop3d lifted;
    for (int32_t i = 0; i < c.polygon.length(); ++i)
      lifted.pushBack(P3(c.polygon[i].x, c.polygon[i].y, double(i * 7)));
    EXPECT_EQ(kvgiPolygonSelfIntersectsXY(lifted.data(), lifted.length(), kvgeDefaultTolerance),
              c.crosses);
  }
}

TEST(KvGiPolygonRoutines, ClipsSegmentsByAPlaneAndReportsDropsApart) {
  const P3 origin(0, 0, 0);
  const KvGeVector3d keepPositiveX(1, 0, 0);
  struct Case {
    const char* name;
    P3 start, end;
    bool changed, dropped;
    P3 newStart, newEnd;
  };
  const Case cases[] = {
      {"wholly kept", {1, 0, 0}, {3, 1, 0}, false, false, {1, 0, 0}, {3, 1, 0}},
      {"wholly behind", {-3, 0, 0}, {-1, 5, 0}, true, true, {-3, 0, 0}, {-1, 5, 0}},
      {"start behind", {-2, 0, 0}, {2, 4, 0}, true, false, {0, 2, 0}, {2, 4, 0}},
      {"end behind", {2, 4, 0}, {-2, 0, 0}, true, false, {2, 4, 0}, {0, 2, 0}},
      {"lying in the plane", {0, -1, 0}, {0, 1, 0}, false, false, {0, -1, 0}, {0, 1, 0}},
      {"ending at the origin", {4, 4, 0}, {0, 0, 0}, false, false, {4, 4, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P3 s = c.start, e = c.end;
    bool dropped = !c.dropped;
    EXPECT_EQ(kvgiClipSegmentByPlane(s, e, origin, keepPositiveX, kvgeDefaultTolerance, dropped),
              c.changed);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_TRUE(s.isEqualTo(c.newStart, KvGeTolerance{1e-9, 1e-9}));
    EXPECT_TRUE(e.isEqualTo(c.newEnd, KvGeTolerance{1e-9, 1e-9}));
  }
}

TEST(KvGiPolygonRoutines, ClipsAPolygonByAPlaneKeepingEdgesThatEndAtTheOrigin) {
  // The triangle has a corner at the world origin, on the kept side.
  const KvGiLoop3d triangle = loop3({{0, 0, 0}, {6, 0, 0}, {0, 6, 0}});
  KvGiLoop3d out;
  kvgiClipPolygonByPlane(triangle, out, P3(0, 0, 0), KvGeVector3d(0, 0, 1), kvgeDefaultTolerance);
  ASSERT_EQ(out.length(), 3);
  EXPECT_TRUE(out[0].isEqualTo(P3(0, 0, 0)));
  // Cut by x <= 3: the quad (0,0) (3,0) (3,3) (0,6).
  kvgiClipPolygonByPlane(triangle, out, P3(3, 0, 0), KvGeVector3d(-1, 0, 0), kvgeDefaultTolerance);
  ASSERT_EQ(out.length(), 4);
  const P3 expected[] = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 6, 0}};
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(out[i].isEqualTo(expected[i])) << i;
}

TEST(KvGiPolygonRoutines, ClipsLoopsByPlanesAndLines) {
  struct Case {
    const char* name;
    KvGiLoop2d loop;
    P2 linePoint;
    KvGeVector2d normal;
    bool cut;
    std::vector<double> areas;
  };
  const Case cases[] = {
      {"wholly kept", kSquare, {-1, 0}, {1, 0}, false, {100}},
      {"wholly dropped", kSquare, {20, 0}, {1, 0}, true, {}},
      {"square halved", kSquare, {4, 0}, {1, 0}, true, {60}},
      {"U cut across both prongs", kU, {0, 6}, {0, 1}, true, {12, 12}},
      {"U cut below the notch", kU, {0, 6}, {0, -1}, true, {6 * 10 - 2 * 4}},
      {"U cut through one prong", kU, {8, 0}, {1, 0}, true, {20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<KvGiLoop2d> pieces;
    EXPECT_EQ(kvgiClipLoopByLine2d(c.loop, pieces, c.linePoint, c.normal, kvgeDefaultTolerance),
              c.cut);
    ASSERT_EQ(size_t(pieces.length()), c.areas.size());
    for (size_t k = 0; k < c.areas.size(); ++k)
      EXPECT_NEAR(area(pieces[int32_t(k)]), c.areas[k], 1e-9) << k;
    if (!c.cut && pieces.length() == 1) {
      EXPECT_TRUE(pieces[0] == c.loop);
    }

    // The same loop at height 2 against the vertical plane through the line.
    KvGiLoop3d lifted;
    for (int32_t i = 0; i < c.loop.length(); ++i)
      lifted.pushBack(P3(c.loop[i].x, c.loop[i].y, 2));
    KvArray<KvGiLoop3d> pieces3;
    EXPECT_EQ(kvgiClipLoopByPlane(lifted, pieces3, P3(c.linePoint.x, c.linePoint.y, 0),
                                  KvGeVector3d(c.normal.x, c.normal.y, 0), kvgeDefaultTolerance),
              c.cut);
    ASSERT_EQ(size_t(pieces3.length()), c.areas.size());
    for (size_t k = 0; k < c.areas.size(); ++k) {
      EXPECT_NEAR(area(pieces3[int32_t(k)]), c.areas[k], 1e-9) << k;
      for (const P3& p : pieces3[int32_t(k)])
        EXPECT_EQ(p.z, 2);
    }
  }
  // The list forms gather every loop's pieces and tell whether any was cut.
  KvArray<KvGiLoop2d> loops{kSquare, kU};
  KvArray<KvGiLoop2d> pieces;
  EXPECT_TRUE(
      kvgiClipLoopsByLine2d(loops, pieces, P2(0, 6), KvGeVector2d(0, 1), kvgeDefaultTolerance));
  EXPECT_EQ(pieces.length(), 3);
  KvArray<KvGiLoop2d> kept;
  EXPECT_FALSE(
      kvgiClipLoopsByLine2d(loops, kept, P2(0, -1), KvGeVector2d(0, 1), kvgeDefaultTolerance));
  EXPECT_EQ(kept.length(), 2);
}

TEST(KvGiPolygonRoutines, ClipsSegmentsByPolygons) {
  struct Case {
    const char* name;
    const KvGiLoop2d* polygon;
    P2 s0, s1;
    bool met;
    std::vector<std::pair<P2, P2>> pieces;
  };
  const Case cases[] = {
      {"across the square", &kSquare, {-5, 5}, {15, 5}, true, {{{0, 5}, {10, 5}}}},
      {"inside the square", &kSquare, {2, 5}, {8, 5}, false, {{{2, 5}, {8, 5}}}},
      {"outside the square", &kSquare, {20, 5}, {30, 5}, true, {}},
      {"starting on the boundary", &kSquare, {0, 5}, {5, 5}, true, {{{0, 5}, {5, 5}}}},
      {"across both prongs of the U",
       &kU,
       {-1, 8},
       {11, 8},
       true,
       {{{0, 8}, {3, 8}}, {{7, 8}, {10, 8}}}},
      {"through the base of the U", &kU, {-1, 2}, {11, 2}, true, {{{0, 2}, {10, 2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<KvGeLineSeg2d> out;
    EXPECT_EQ(kvgiClipSegmentByPolygon2d(KvGeLineSeg2d(c.s0, c.s1), *c.polygon, out,
                                         kvgeDefaultTolerance),
              c.met);
    ASSERT_EQ(size_t(out.length()), c.pieces.size());
    for (size_t k = 0; k < c.pieces.size(); ++k) {
      P2 a, b;
      out[int32_t(k)].pointAtStart(a);
      out[int32_t(k)].pointAtEnd(b);
      EXPECT_TRUE(a.isEqualTo(c.pieces[k].first, KvGeTolerance{1e-9, 1e-9})) << k;
      EXPECT_TRUE(b.isEqualTo(c.pieces[k].second, KvGeTolerance{1e-9, 1e-9})) << k;
    }
  }
}

// (x, y, z) -> (y, z, x): the 2D result holds y and the height the boundary was lifted to.
KvGeMatrix3d yzMatrix() {
  KvGeMatrix3d m;
  m.makeFromOriginAndAxes(P3(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          KvGeVector3d(0, 1, 0));
  return m;
}

TEST(KvGiPolygonRoutines, ProjectsBoundariesOntoPlanes) {
  // A two-point boundary stands for its rectangle, corners in the documented order.
  const P2 corners[] = {{1, 2}, {5, 7}};
  KvGiLoop2d out;
  kvgiProjectBoundaryOntoPlane(corners, 2, out, KvGePlane(P3(0, 0, 3), KvGeVector3d(0, 0, 1)),
                               KvGeMatrix3d());
  const KvGiLoop2d expected = loop2({{1, 2}, {1, 7}, {5, 7}, {5, 2}});
  ASSERT_EQ(out.length(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(out[i].isEqualTo(expected[i])) << i;
  // Lifted onto the plane z = x: the height of each point is its x.
  out.clear();
  kvgiProjectBoundaryOntoPlane(kSquare.data(), kSquare.length(), out,
                               KvGePlane(P3(0, 0, 0), KvGeVector3d(-1, 0, 1)), yzMatrix());
  ASSERT_EQ(out.length(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(out[i].x, kSquare[i].y, 1e-12);
    EXPECT_NEAR(out[i].y, kSquare[i].x, 1e-12);
  }
}

TEST(KvGiPolygonRoutines, ClipsBoundariesByLinesAndFrontAndBackPlanes) {
  KvGiLoop2d half;
  kvgiClipBoundaryByPlane2d(kSquare.data(), kSquare.length(), half, P2(5, 0), KvGeVector2d(-1, 0),
                            kvgeDefaultTolerance);
  EXPECT_NEAR(area(half), 50, 1e-12);
  EXPECT_EQ(half.length(), 4);

  const KvGePlane flat(P3(0, 0, 3), KvGeVector3d(0, 0, 1));
  KvGiLoop2d out;
  kvgiClipBoundaryFrontBack(kSquare.data(), 4, out, flat, KvGeMatrix3d(), true, 5, false, 0,
                            kvgeDefaultTolerance);
  EXPECT_EQ(out.length(), 0);
  kvgiClipBoundaryFrontBack(kSquare.data(), 4, out, flat, KvGeMatrix3d(), true, 1, true, 4,
                            kvgeDefaultTolerance);
  EXPECT_NEAR(area(out), 100, 1e-12);
  // The inclined plane z = x between the levels 2 and 8: a band 10 wide and 6 high.
  out.clear();
  kvgiClipBoundaryFrontBack(kSquare.data(), 4, out, KvGePlane(P3(0, 0, 0), KvGeVector3d(-1, 0, 1)),
                            yzMatrix(), true, 2, true, 8, kvgeDefaultTolerance);
  EXPECT_NEAR(std::fabs(area(out)), 60, 1e-9);
  for (const P2& p : out) {
    EXPECT_GE(p.y, 2 - 1e-9);
    EXPECT_LE(p.y, 8 + 1e-9);
  }
}

TEST(KvGiPolygonRoutines, SplitsAFigureEightAtItsCrossing) {
  for (const bool tilted : {false, true}) {
    SCOPED_TRACE(tilted ? "in an inclined plane" : "in the x-y plane");
    KvGiLoop3d points = loop3({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}});
    KvGeMatrix3d tilt;
    if (tilted) tilt.makeRotation(0.7, KvGeVector3d(1, 1, 0), P3(1, 1, 0));
    for (int32_t i = 0; i < points.length(); ++i)
      points.writableAt(i).applyMatrix(tilt);
    const KvGiLoop3d original = points;
    KvGeVector3d normal(0, 0, 1);
    EXPECT_EQ(kvgiSplitSelfIntersections(points, 0, 4, kvgeDefaultTolerance, normal, tilted), 6);
    ASSERT_EQ(points.length(), 6);
    const P3 crossing = tilt * P3(1, 1, 0);
    const KvGeTolerance near{1e-9, 1e-9};
    EXPECT_TRUE(points[0].isEqualTo(original[0], near));
    EXPECT_TRUE(points[1].isEqualTo(crossing, near));
    EXPECT_TRUE(points[2].isEqualTo(original[1], near));
    EXPECT_TRUE(points[3].isEqualTo(original[2], near));
    EXPECT_TRUE(points[4].isEqualTo(crossing, near));
    EXPECT_TRUE(points[5].isEqualTo(original[3], near));
  }
  // No crossing: the count stays.
  KvGiLoop3d square = loop3({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  KvGeVector3d normal(0, 0, 1);
  EXPECT_EQ(kvgiSplitSelfIntersections(square, 0, 4, kvgeDefaultTolerance, normal, false), 4);
}

double distanceToSegment(const P3& p, const P3& a, const P3& b) {
  const KvGeVector3d d = b - a;
  const double t =
      d.lengthSqrd() > 0 ? std::clamp((p - a).dotProduct(d) / d.lengthSqrd(), 0.0, 1.0) : 0.0;
  return (p - (a + d * t)).length();
}

// Between two corners of the split outline lie only points where another edge of the outline
// crosses that edge, each once, and every crossing of two edges is such a point on both: the
// crossings are those of the outline as given, not of the shorter edges splitting makes (which
// rounding once kept crossing, until thousands of points). An outline of corners a few 1e-11
// apart, one a fuzzer found, and three edges through one point (a vertex of each of them).
TEST(KvGiPolygonRoutines, SplitsAtTheCrossingsOfTheEdgesAsGiven) {
  const double s = 1e-11;
  std::vector<P2> near = {{3, 3}, {13, 3 * s}, {5 * s, 3}, {31 * s, 1}, {15, 19 * s}};
  near.insert(near.end(), 24, P2(0, 0));
  std::vector<P3> nearCorners;
  for (const P2& p : near)
    nearCorners.emplace_back(p.x, p.y, p.x - p.y);
  const struct {
    const char* name;
    std::vector<P3> corners;
    int inserted;  // -1: as many as the check below finds
  } kCases[] = {
      {"corners within a few 1e-11 of one another", nearCorners, -1},
      {"three edges through one point",
       {{-2, 0, 0}, {2, 0, 0}, {2, 2, 0}, {-2, -2, 0}, {0, -2, 0}, {0, 2, 0}},
       3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvTestDeadline deadline(c.name, std::chrono::seconds(2));
    KvGiLoop3d points;
    for (const P3& p : c.corners)
      points.pushBack(p);
    const int32_t n = int32_t(c.corners.size());
    KvGeVector3d normal(0, 0, 1);
    const int32_t count =
        kvgiSplitSelfIntersections(points, 0, n, KvGeTolerance{1e-10, 1e-10}, normal, true);
    ASSERT_EQ(count, points.length());
    const double close = 1e-9;
    int corner = 0, inserted = 0;
    for (int32_t i = 0; i < count; ++i) {
      const P3& p = points[i];
      if (corner < n &&
          distanceToSegment(p, c.corners[size_t(corner)], c.corners[size_t(corner)]) <= close) {
        ++corner;
        continue;
      }
      ASSERT_GT(corner, 0) << i;
      const int edge = corner - 1;
      const P3& from = c.corners[size_t(edge)];
      const P3& to = c.corners[size_t(corner % n)];
      EXPECT_LE(distanceToSegment(p, from, to), close) << "point " << i << " off its edge";
      EXPECT_GT((p - points[i - 1]).length(), 1e-10) << "point " << i << " repeats";
      bool crossed = false;
      for (int other = 0; other < n && !crossed; ++other) {
        if (other == edge || (other + 1) % n == edge || (edge + 1) % n == other) continue;
        crossed = distanceToSegment(p, c.corners[size_t(other)],
                                    c.corners[size_t((other + 1) % n)]) <= close;
      }
      EXPECT_TRUE(crossed) << "point " << i << " is no crossing";
      ++inserted;
    }
    EXPECT_EQ(corner, n);
    if (c.inserted >= 0) EXPECT_EQ(inserted, c.inserted);
    EXPECT_LE(inserted, n * (n - 3));
  }
}

// Edges with an end that is not finite, or so far out that the products of the crossing test
// overflow, give no crossing to place (the overflow once placed one that was not a number), and
// such corners no plane; nothing is raised. A figure eight of such corners is split at its
// crossing only where that can be placed.
TEST(KvGiPolygonRoutines, SplittingOutlinesWithHostileCornersPlacesOnlyWhatItCan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::vector<P3> corners;
    int32_t count;
  } kCases[] = {
      {"a corner not a number", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {nan, 2, 0}}, 4},
      {"a depth not a number", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, nan}}, 6},
      {"an infinite corner", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {-inf, 2, 0}}, 4},
      {"corners at 1e300", {{0, 0, 0}, {2e300, 2e300, 0}, {2e300, 0, 0}, {0, 2e300, 0}}, 4},
  };
  for (const auto& c : kCases) {
    for (const bool computeNormal : {false, true}) {
      SCOPED_TRACE(c.name);
      const KvTestDeadline deadline(c.name, std::chrono::seconds(2));
      KvGiLoop3d points;
      for (const P3& p : c.corners)
        points.pushBack(p);
      KvGeVector3d normal = computeNormal ? KvGeVector3d(0, 0, 1) : KvGeVector3d(inf, 0, 1);
      int32_t count = -1;
      EXPECT_NO_THROW(count = kvgiSplitSelfIntersections(
                          points, 0, points.length(), kvgeDefaultTolerance, normal, computeNormal));
      EXPECT_EQ(count, c.count);
      ASSERT_EQ(points.length(), count);
      const auto notFinite = [](const P3& p) {
        return !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
      };
      EXPECT_EQ(std::count_if(points.begin(), points.end(), notFinite),
                std::count_if(c.corners.begin(), c.corners.end(), notFinite));
      if (computeNormal) EXPECT_EQ(normal.z, 1);
    }
  }
}

TEST(KvGiPolygonRoutines, IntersectsPolygonsIntoOneContourOrNone) {
  KvGiLoop2d out = loop2({{-1, -1}});
  const KvGiLoop2d shifted = loop2({{5, 5}, {15, 5}, {15, 15}, {5, 15}});
  ASSERT_TRUE(kvgiIntersectPolygons2d(kSquare.data(), 4, shifted.data(), 4, out));
  const KvGiLoop2d expected = loop2({{5, 5}, {10, 5}, {10, 10}, {5, 10}});
  EXPECT_TRUE(
      kvgiSameCyclicContour2d(out.data(), out.length(), expected.data(), 4, kvgeDefaultTolerance));
  // A bar across both prongs of the U falls apart into two pieces.
  const KvGiLoop2d bar = loop2({{-1, 6}, {11, 6}, {11, 8}, {-1, 8}});
  KvGiLoop2d untouched = loop2({{-1, -1}});
  EXPECT_FALSE(kvgiIntersectPolygons2d(kU.data(), kU.length(), bar.data(), 4, untouched));
  EXPECT_EQ(untouched.length(), 1);
  const KvGiLoop2d far = loop2({{50, 50}, {60, 50}, {60, 60}});
  EXPECT_FALSE(kvgiIntersectPolygons2d(kSquare.data(), 4, far.data(), 3, untouched));
  EXPECT_FALSE(kvgiIntersectPolygons2d(kSquare.data(), 4, far.data(), 2, untouched));
  // A polygon inside the other comes back whole.
  const KvGiLoop2d inner = loop2({{2, 2}, {4, 2}, {3, 5}});
  ASSERT_TRUE(kvgiIntersectPolygons2d(kSquare.data(), 4, inner.data(), 3, out));
  EXPECT_TRUE(
      kvgiSameCyclicContour2d(out.data(), out.length(), inner.data(), 3, kvgeDefaultTolerance));
}

TEST(KvGiPolygonRoutines, ComparesContoursCyclicallyInEitherDirection) {
  const KvGiLoop2d a = loop2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const KvGiLoop2d rotated = loop2({{1, 1}, {0, 1}, {0, 0}, {1, 0}});
  const KvGiLoop2d reversed = loop2({{1, 0}, {0, 0}, {0, 1}, {1, 1}});
  const KvGiLoop2d shuffled = loop2({{0, 0}, {1, 1}, {1, 0}, {0, 1}});
  const KvGeTolerance& tol = kvgeDefaultTolerance;
  EXPECT_TRUE(kvgiSameCyclicContour2d(a.data(), 4, rotated.data(), 4, tol));
  EXPECT_TRUE(kvgiSameCyclicContour2d(a.data(), 4, reversed.data(), 4, tol));
  EXPECT_FALSE(kvgiSameCyclicContour2d(a.data(), 4, shuffled.data(), 4, tol));
  EXPECT_FALSE(kvgiSameCyclicContour2d(a.data(), 4, rotated.data(), 3, tol));
}

}  // namespace kvgipolygonroutinestest

// Triangle pairs with hand-checked relations, crossing segments, depths and distances.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "KvGiTriangleTests.h"

namespace kvgitriangleteststest {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;

struct Tri {
  P3 p[3];
  V3 n;
  double d = 0;
  Tri(P3 a, P3 b, P3 c) : p{a, b, c} { kvgiTrianglePlane(p, n, d); }
  Tri moved(const V3& by) const { return Tri(p[0] + by, p[1] + by, p[2] + by); }
};

bool onTriangle(const Tri& t, const P3& x) {
  return kvgiTriangleContainsPoint(t.p, x, 1e-9, &t.n, &t.d, true);
}

TEST(KvGiTriangleTests, RelatesTrianglePairs) {
  const Tri flat({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  struct Case {
    const char* name;
    Tri u;
    int plain, touchAware;
    bool coplanar;
  };
  const Case cases[] = {
      {"apart above", Tri({0, 0, 1}, {4, 0, 1}, {0, 4, 2}), -1, -1, false},
      {"crossing through the interior", Tri({1, 1, -1}, {1, 1, 1}, {2, 0.5, 0}), 1, 1, false},
      {"sharing an edge, folded down", Tri({0, 0, 0}, {4, 0, 0}, {2, 0, -3}), 0, 0, false},
      {"a corner on the plane within 1e-12", Tri({1, 1, 5e-13}, {1, 1, 3}, {2, 1, 3}), 0, 0, false},
      {"a corner on the plane beyond the snap", Tri({1, 1, -1e-9}, {1, 1, 3}, {2, 1, 3}), 1, 1,
       false},
      {"coplanar sharing a vertex", Tri({4, 0, 0}, {6, 0, 0}, {6, 2, 0}), 1, 0, true},
      {"coplanar overlapping", Tri({1, 1, 0}, {5, 1, 0}, {1, 5, 0}), 1, 1, true},
      {"coplanar apart", Tri({10, 0, 0}, {12, 0, 0}, {10, 2, 0}), -1, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool coplanar = !c.coplanar;
    EXPECT_EQ(kvgiIntersectTriangles(flat.p, c.u.p, flat.n, flat.d, c.u.n, c.u.d, coplanar),
              c.plain);
    EXPECT_EQ(coplanar, c.coplanar);
    EXPECT_EQ(kvgiIntersectTriangles(flat.p, c.u.p, flat.n, flat.d, c.u.n, c.u.d, coplanar, nullptr,
                                     nullptr, true),
              c.touchAware);
  }
}

TEST(KvGiTriangleTests, CrossingTrianglesGiveTheirSegment) {
  const Tri flat({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  const Tri wall({1, 1, -1}, {1, 1, 1}, {2, 0.5, 0});  // pierces along y = 1 - (x - 1) / 2
  bool coplanar;
  P3 s, e;
  ASSERT_EQ(
      kvgiIntersectTriangles(flat.p, wall.p, flat.n, flat.d, wall.n, wall.d, coplanar, &s, &e), 1);
  EXPECT_GT((e - s).length(), 0.5);
  EXPECT_TRUE(onTriangle(flat, s) && onTriangle(flat, e));
  EXPECT_TRUE(onTriangle(wall, s) && onTriangle(wall, e));
  // The same from the crossing points of the edges.
  P3 p1, p2;
  EXPECT_EQ(kvgiIntersectTrianglesByEdges(flat.p, wall.p, kvgeDefaultTolerance, p1, p2), 2);
  const bool sameWay = p1.isEqualTo(s, KvGeTolerance{1e-9, 1e-9});
  EXPECT_TRUE(sameWay ? p2.isEqualTo(e, KvGeTolerance{1e-9, 1e-9})
                      : p1.isEqualTo(e, KvGeTolerance{1e-9, 1e-9}) &&
                            p2.isEqualTo(s, KvGeTolerance{1e-9, 1e-9}));
  // Parallel planes give no edge crossings, even coincident ones.
  EXPECT_EQ(kvgiIntersectTrianglesByEdges(flat.p, flat.moved(V3(0, 0, 1)).p, kvgeDefaultTolerance,
                                          p1, p2),
            0);
  EXPECT_EQ(kvgiIntersectTrianglesByEdges(flat.p, flat.p, kvgeDefaultTolerance, p1, p2), 0);
  // Planes handed in are the ones used: the wall's own plane finds the crossing, a plane given
  // for it parallel to the flat one finds none, and the flat one's plane given for itself changes
  // nothing.
  EXPECT_EQ(kvgiIntersectTrianglesByEdges(flat.p, wall.p, kvgeDefaultTolerance, p1, p2, &flat.n,
                                          &flat.d, &wall.n, &wall.d),
            2);
  EXPECT_EQ(kvgiIntersectTrianglesByEdges(flat.p, wall.p, kvgeDefaultTolerance, p1, p2, &flat.n,
                                          &flat.d, &flat.n, &flat.d),
            0);
  // A plane given for one side only: the other is computed.
  EXPECT_EQ(kvgiIntersectTrianglesByEdges(flat.p, wall.p, kvgeDefaultTolerance, p1, p2, &flat.n,
                                          &flat.d),
            2);
}

TEST(KvGiTriangleTests, SegmentsAgainstATriangle) {
  const Tri t({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  struct Case {
    const char* name;
    P3 s, e;
    int hit;
    double u;
  };
  const Case cases[] = {
      {"through the interior", {1, 1, -1}, {1, 1, 3}, 1, 0.25},
      {"ending on the face", {1, 1, 2}, {1, 1, 0}, 1, 1},
      {"missing beside it", {5, 5, -1}, {5, 5, 1}, 0, 0},
      {"parallel to it", {1, 1, 1}, {2, 1, 1}, 0, 0},
      {"through an edge", {2, 0, -1}, {2, 0, 1}, 1, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P3 x;
    double u = -1;
    EXPECT_EQ(kvgiIntersectSegmentTriangle(t.p, c.s, c.e, 1e-10, x, u), c.hit);
    if (c.hit) EXPECT_NEAR(u, c.u, 1e-12);
  }
}

TEST(KvGiTriangleTests, PenetrationDepths) {
  const Tri big({-10, -10, 0}, {10, -10, 0}, {0, 10, 0});
  // A vertical triangle reaching 0.3 below the big one: pushing it up by 0.3 parts them.
  const Tri spike({-1, 0, 1}, {1, 0, 1}, {0, 0, -0.3});
  EXPECT_NEAR(kvgiTrianglePenetrationDepth(big.p, spike.p, &big.n, big.d, &spike.n, spike.d), 0.3,
              1e-6);
  EXPECT_EQ(kvgiTrianglePenetrationDepth(big.p, big.p, &big.n, big.d, &big.n, big.d), 0);
  const Tri above = spike.moved(V3(0, 0, 2));
  EXPECT_EQ(kvgiTrianglePenetrationDepth(big.p, above.p, &big.n, big.d, &above.n, above.d), -1);
  EXPECT_EQ(kvgiTrianglePenetrationDepth(nullptr, above.p, &big.n, big.d, &above.n, above.d), -2);
}

TEST(KvGiTriangleTests, DistancesBetweenTriangles) {
  const Tri t({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  struct Case {
    const char* name;
    Tri u;
    double distance;
  };
  const Case cases[] = {
      {"a copy moved one unit along the normal", t.moved(V3(0, 0, 1)), 1},
      {"half a unit above", Tri({1, 1, 0.5}, {2, 1, 0.5}, {1, 2, 3}), 0.5},
      {"beside an edge, in the plane", Tri({-3, 1, 0}, {-2, 1, 0}, {-3, 2, 0}), 2},
      // The corner (5, 5, 1) and the hypotenuse point (2, 2, 0).
      {"a corner off the hypotenuse", Tri({5, 5, 1}, {6, 5, 2}, {5, 6, 2}), std::sqrt(19.0)},
      {"crossing", Tri({1, 1, -1}, {1, 1, 1}, {2, 0.5, 0}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P3 onS, onT;
    const double d = kvgiTriangleDistance(t.p, &t.n, c.u.p, &c.u.n, &onS, &onT);
    EXPECT_NEAR(d, c.distance, 1e-9);
    if (d > 0) EXPECT_NEAR((onT - onS).length(), d, 1e-9);
  }
  EXPECT_EQ(kvgiTriangleDistance(nullptr, &t.n, t.p, &t.n), -1);
}

TEST(KvGiTriangleTests, ParallelSegmentsStartFromTheFirstEnd) {
  P3 x, y;
  V3 sep;
  // Overlapping parallel segments: t stays 0 and u follows it.
  kvgiSegmentClosestPoints(P3(0, 0, 0), V3(4, 0, 0), P3(1, 1, 0), V3(4, 0, 0), x, y, sep);
  EXPECT_TRUE(x.isEqualTo(P3(1, 0, 0)) || x.isEqualTo(P3(0, 0, 0)));
  EXPECT_NEAR((y - x).length(), 1, 1e-12);
  // Crossing skew segments.
  kvgiSegmentClosestPoints(P3(0, 0, 0), V3(2, 0, 0), P3(1, -1, 1), V3(0, 2, 0), x, y, sep);
  EXPECT_TRUE(x.isEqualTo(P3(1, 0, 0)));
  EXPECT_TRUE(y.isEqualTo(P3(1, 0, 1)));
  EXPECT_NEAR(std::fabs(sep.z) / sep.length(), 1, 1e-12);
}

TEST(KvGiTriangleTests, FallbackDirectionsArePerpendicular) {
  const V3 cases[] = {{1, 0, 0}, {0.8, 0.6, 0},     {0.6, 0.8, 0},
                      {0, 0, 1}, {0.3, 0.4, 0.866}, {-0.9, 0.1, 0.4}};
  for (const V3& v : cases) {
    const V3 f = kvgiFallbackDirection(v);
    EXPECT_GT(f.length(), 0.1);
    EXPECT_NEAR(f.dotProduct(v), 0, 1e-15) << v.x << " " << v.y << " " << v.z;
  }
  // A face of three collinear points on a line through the origin has no normal of its own: it
  // gets one perpendicular to its line.
  const V3 n = kvgiPolytopeFaceNormal(P3(0, 0, 0), P3(0.8, 0.6, 0), P3(1.6, 1.2, 0), 1e-10);
  EXPECT_NEAR(n.length(), 1, 1e-12);
  EXPECT_NEAR(n.dotProduct(V3(0.8, 0.6, 0)), 0, 1e-12);
}

TEST(KvGiTriangleTests, DepthAgreesWithTheIntersectionTestOnRandomPairs) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> c(-1, 1);
  int crossings = 0;
  for (int i = 0; i < 300; ++i) {
    const Tri a({c(rng), c(rng), c(rng)}, {c(rng), c(rng), c(rng)}, {c(rng), c(rng), c(rng)});
    const Tri b({c(rng), c(rng), c(rng)}, {c(rng), c(rng), c(rng)}, {c(rng), c(rng), c(rng)});
    bool coplanar;
    const int relation = kvgiIntersectTriangles(a.p, b.p, a.n, a.d, b.n, b.d, coplanar);
    const double depth = kvgiTrianglePenetrationDepth(a.p, b.p, &a.n, a.d, &b.n, b.d);
    const double distance = kvgiTriangleDistance(a.p, &a.n, b.p, &b.n);
    if (relation < 0) {
      EXPECT_EQ(depth, -1) << i;
      EXPECT_GT(distance, 0) << i;
    } else {
      ++crossings;
      EXPECT_GE(depth, 0) << i;
      EXPECT_NEAR(distance, 0, 1e-9) << i;
    }
  }
  EXPECT_GT(crossings, 20);
}

}  // namespace kvgitriangleteststest

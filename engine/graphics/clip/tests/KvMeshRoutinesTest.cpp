// The mesh routines against hand-computed values, and the crease-aware vertex normals over a
// small half-edge mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvMeshRoutines.h"
#include "KvMeshVertexNormals.h"

namespace kvmeshroutinestest {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;

bool near(const P3& a, const P3& b, double t = 1e-12) {
  return a.isEqualTo(b, KvGeTolerance{t, t});
}
bool near(const V3& a, const V3& b, double t = 1e-12) { return a.equalsComponentwise(b, t); }

TEST(KvMeshRoutines, SegmentDistanceAndItsParameter) {
  struct Case {
    const char* name;
    P3 p;
    double distance2, h;
  };
  const P3 a(0, 0, 0), b(4, 0, 0);
  const Case cases[] = {
      {"beyond b", {6, 1, 0}, 4 + 1, 0},
      {"beyond a", {-2, 0, 3}, 4 + 9, 1},
      {"over the middle", {1, 2, 0}, 4, 0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double h = -1;
    EXPECT_NEAR(kvMeshSegmentDistanceSquared(c.p, a, b, &h), c.distance2, 1e-12);
    EXPECT_NEAR(h, c.h, 1e-12);
  }
  double h = -1;
  EXPECT_NEAR(kvMeshSegmentDistanceSquared(P3(0, 3, 0), a, a, &h), 9, 1e-12);
  EXPECT_EQ(h, 0.5);
}

TEST(KvMeshRoutines, ClosestPointsOnATriangle) {
  const P3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
  struct Case {
    const char* name;
    P3 p;
    P3 closest;
    double distance2;
  };
  const Case cases[] = {
      {"above the interior", {1, 1, 3}, {1, 1, 0}, 9},
      {"beyond corner b", {6, -1, 0}, {4, 0, 0}, 5},
      {"beyond corner a", {-1, -2, 1}, {0, 0, 0}, 6},
      {"beside edge a-b", {2, -3, 0}, {2, 0, 0}, 9},
      {"beside the long edge", {3, 3, 0}, {2, 2, 0}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    double bary[3];
    P3 closest;
    EXPECT_NEAR(kvMeshClosestOnTriangle(k.p, a, b, c, bary, closest), k.distance2, 1e-9);
    EXPECT_TRUE(near(closest, k.closest, 1e-9));
    EXPECT_NEAR(bary[0] + bary[1] + bary[2], 1, 1e-12);
    P3 fromWeights;
    kvMeshBarycentricPoint(fromWeights, a, b, c, bary[0], bary[1]);
    EXPECT_TRUE(near(fromWeights, closest, 1e-9));
  }
}

TEST(KvMeshRoutines, FaceCosinesAnglesAndAreas) {
  // Two triangles sharing the edge p-a.
  const P3 p(0, 0, 0), a(1, 0, 0);
  EXPECT_NEAR(kvMeshFaceCosine(p, a, P3(0.5, 1, 0), P3(0.5, -1, 0)), 1, 1e-12);  // flat
  EXPECT_NEAR(kvMeshFaceCosine(p, a, P3(0.5, 1, 0), P3(0.5, 1, 0)), -1, 1e-12);  // folded back
  EXPECT_NEAR(kvMeshFaceCosine(p, a, P3(0.5, 1, 0), P3(0.5, 0, 1)), 0, 1e-12);   // square fold
  EXPECT_EQ(kvMeshFaceCosine(p, a, P3(2, 0, 0), P3(0.5, 1, 0)), -2);             // no area

  const V3 u(1, 0, 0);
  const double tiny = 1e-9;
  EXPECT_NEAR(kvMeshVectorAngle(u, V3(std::cos(tiny), std::sin(tiny), 0)), tiny, 1e-20);
  EXPECT_NEAR(kvMeshVectorAngle(u, V3(-std::cos(tiny), std::sin(tiny), 0)), M_PI - tiny, 1e-15);
  EXPECT_NEAR(kvMeshVectorAngle(u, V3(0, 1, 0)), M_PI / 2, 1e-15);

  const KvMeshPolygon square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  EXPECT_EQ(kvMeshPolygonArea(square), 1);
  EXPECT_TRUE(near(kvMeshPolygonNormal(square), V3(0, 0, 2)));
  EXPECT_EQ(kvMeshPolygonArea(KvMeshPolygon{{0, 0, 0}}), 0);
  EXPECT_NEAR(kvMeshTriangleAreaSquared(P3(0, 0, 0), P3(2, 0, 0), P3(0, 2, 0)), 4, 1e-12);
  EXPECT_EQ(kvMeshBoxDistance(P3(5, 1, -3), P3(0, 0, 0), P3(2, 2, 2)), 3);
  EXPECT_EQ(kvMeshBoxDistance(P3(1, 1, 1), P3(0, 0, 0), P3(2, 2, 2)), 0);
  EXPECT_EQ(kvMeshPreviousAxis(0), 2);
  EXPECT_EQ(kvMeshNextAxis(2), 0);
}

TEST(KvMeshRoutines, PolygonContainmentAndLineHits) {
  // An L in the plane x = 2 (normal along x): the test drops x.
  const KvMeshPolygon l = {{2, 0, 0}, {2, 4, 0}, {2, 4, 1}, {2, 1, 1}, {2, 1, 4}, {2, 0, 4}};
  const V3 n = kvMeshPolygonNormal(l);
  EXPECT_TRUE(kvMeshPolygonContains(l, n, P3(2, 0.5, 3)));
  EXPECT_TRUE(kvMeshPolygonContains(l, n, P3(2, 3, 0.5)));
  EXPECT_FALSE(kvMeshPolygonContains(l, n, P3(2, 3, 3)));
  EXPECT_FALSE(kvMeshPolygonContains(l, n, P3(2, -1, 0.5)));
  P3 hit;
  EXPECT_TRUE(kvMeshPolygonHit(l, P3(-5, 0.5, 3), V3(1, 0, 0), hit));
  EXPECT_TRUE(near(hit, P3(2, 0.5, 3)));
  EXPECT_FALSE(kvMeshPolygonHit(l, P3(-5, 3, 3), V3(1, 0, 0), hit));
  EXPECT_FALSE(kvMeshPolygonHit(l, P3(-5, 0.5, 3), V3(0, 1, 0), hit));  // parallel
}

TEST(KvMeshRoutines, ArraySearchesAndColours) {
  const KvArray<double> knots{0, 1, 2, 4, 8};
  EXPECT_EQ(kvMeshIntervalSearch(knots, 0, 4, 3), 2);
  EXPECT_EQ(kvMeshIntervalSearch(knots, 0, 4, 0), 0);
  EXPECT_EQ(kvMeshIntervalSearch(knots, 2, 3, 100), 2);
  EXPECT_THROW(kvMeshIntervalSearch(knots, 0, 12, 3), KvError);
  int32_t at = -1;
  EXPECT_EQ(kvMeshMinimum(KvArray<double>{3, 1, 5, 1}, at), 1);
  EXPECT_EQ(at, 1);
  EXPECT_THROW(kvMeshMinimum(KvArray<double>(), at), KvError);

  KvCmEntityColor a, b, out;
  a.assignRgb(10, 100, 255);
  b.assignRgb(21, 0, 0);
  kvMeshLerpColor(out, a, b, 0.5);
  EXPECT_EQ(out.red(), 15);  // 15.5 truncated
  EXPECT_EQ(out.green(), 50);
  EXPECT_EQ(out.blue(), 127);
  const KvCmEntityColor none(uint32_t(KvCmEntityColor::kNone) << 24);
  kvMeshLerpColor(out, a, none, 0.5);
  EXPECT_EQ(out.colorMethod(), KvCmEntityColor::kNone);
}

// Faces as vertex loops; the half-edge k of face f runs from loop[k] to loop[k + 1] and is
// numbered f * 16 + k. Creases are undirected vertex pairs.
class LoopMesh : public KvMeshAdjacency {
 public:
  LoopMesh(std::vector<P3> points, std::vector<std::vector<int32_t>> faces,
           std::set<std::pair<int32_t, int32_t>> creases = {})
      : points_(std::move(points)), faces_(std::move(faces)), creases_(std::move(creases)) {}
  KvGePoint3d vertexPosition(int32_t v) const override { return points_[size_t(v)]; }
  void vertexCorners(int32_t v, std::vector<Corner>& corners) const override {
    corners.clear();
    for (int32_t f = 0; f < int32_t(faces_.size()); ++f) {
      const std::vector<int32_t>& loop = faces_[size_t(f)];
      const int32_t n = int32_t(loop.size());
      for (int32_t k = 0; k < n; ++k)
        if (loop[size_t(k)] == v) corners.push_back({f, f * 16 + (k + n - 1) % n, f * 16 + k});
    }
  }
  int32_t otherFace(int32_t edge, int32_t) const override {
    const int32_t twin = twinOf(edge);
    return twin < 0 ? -1 : twin / 16;
  }
  int32_t otherVertex(int32_t edge, int32_t v) const override {
    const auto [s, e] = ends(edge);
    return s == v ? e : s;
  }
  bool isBreakEdge(int32_t edge) const override {
    if (twinOf(edge) < 0) return true;
    const auto [s, e] = ends(edge);
    return creases_.count({std::min(s, e), std::max(s, e)}) > 0;
  }
  void faceLoop(int32_t face, KvMeshPolygon& positions) const override {
    positions.clear();
    for (int32_t v : faces_[size_t(face)])
      positions.push_back(points_[size_t(v)]);
  }

 private:
  std::pair<int32_t, int32_t> ends(int32_t edge) const {
    const std::vector<int32_t>& loop = faces_[size_t(edge / 16)];
    const size_t k = size_t(edge % 16);
    return {loop[k], loop[(k + 1) % loop.size()]};
  }
  int32_t twinOf(int32_t edge) const {
    const auto [s, e] = ends(edge);
    for (int32_t f = 0; f < int32_t(faces_.size()); ++f) {
      const std::vector<int32_t>& loop = faces_[size_t(f)];
      for (size_t k = 0; k < loop.size(); ++k)
        if (loop[k] == e && loop[(k + 1) % loop.size()] == s) return f * 16 + int32_t(k);
    }
    return -1;
  }
  std::vector<P3> points_;
  std::vector<std::vector<int32_t>> faces_;
  std::set<std::pair<int32_t, int32_t>> creases_;
};

// The corner (0, 0, 0) of a unit cube with its three faces there, outward normals -x, -y, -z.
LoopMesh cubeCorner(bool creased) {
  std::vector<P3> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
  std::vector<std::vector<int32_t>> faces = {{0, 2, 4, 1}, {0, 3, 5, 2}, {0, 1, 6, 3}};
  std::set<std::pair<int32_t, int32_t>> creases;
  if (creased) creases = {{0, 1}, {0, 2}, {0, 3}};
  return LoopMesh(p, faces, creases);
}

TEST(KvMeshVertexNormals, ACreasedCubeCornerGetsOneNormalPerFace) {
  const LoopMesh mesh = cubeCorner(true);
  KvMeshVertexNormalRecord record;
  kvMeshComputeVertexNormals(mesh, 0, record);
  EXPECT_TRUE(near(record.vertexNormal, V3(0, 0, 0)));
  ASSERT_EQ(record.faceNormals.size(), 3u);
  EXPECT_TRUE(near(record.faceNormals[0], V3(0, 0, -1)));
  EXPECT_TRUE(near(record.faceNormals[1], V3(-1, 0, 0)));
  EXPECT_TRUE(near(record.faceNormals[2], V3(0, -1, 0)));
}

TEST(KvMeshVertexNormals, ASmoothCornerGetsOneWeightedNormal) {
  // Without creases the three faces close around the vertex: one fan, one normal along
  // (-1, -1, -1).
  const LoopMesh mesh = cubeCorner(false);
  KvMeshVertexNormalRecord record;
  record.faceNormals[7] = V3(1, 0, 0);  // stale entries of another vertex are cleared
  kvMeshComputeVertexNormals(mesh, 0, record);
  EXPECT_TRUE(record.faceNormals.empty());
  const double c = -1 / std::sqrt(3.0);
  EXPECT_TRUE(near(record.vertexNormal, V3(c, c, c), 1e-12));
}

TEST(KvMeshVertexNormals, AnOpenBoundaryFanAndAnIsolatedVertex) {
  // Two triangles folded along the x axis; the vertex at the origin lies on the open boundary.
  const LoopMesh fold({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {{0, 1, 2}, {0, 3, 1}});
  KvMeshVertexNormalRecord record;
  kvMeshComputeVertexNormals(fold, 0, record);
  EXPECT_TRUE(record.faceNormals.empty());
  // Equal angles (90 degrees) and equal areas: the mean of +z and +y.
  const double h = 1 / std::sqrt(2.0);
  EXPECT_TRUE(near(record.vertexNormal, V3(0, h, h), 1e-12));
  // A vertex no face uses.
  const LoopMesh lone({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}});
  kvMeshComputeVertexNormals(lone, 3, record);
  EXPECT_TRUE(record.faceNormals.empty());
  EXPECT_TRUE(near(record.vertexNormal, V3(0, 0, 0)));
}

}  // namespace kvmeshroutinestest

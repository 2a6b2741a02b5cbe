#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"

namespace kvgimeshsimplifierenergytest {
namespace {

using Mesh = KvGiFullMesh;

int32_t gridId(int32_t i, int32_t j, int32_t n) { return j * n + i + 1; }

// An n x n grid of vertices in z = 0, each square cut along its rising diagonal.
void buildGrid(Mesh& m, int32_t n) {
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i)
      m.addVertex(gridId(i, j, n), KvGePoint3d(i, j, 0));
  int32_t face = 1;
  auto v = [&](int32_t i, int32_t j) { return m.vertexById(gridId(i, j, n)); };
  for (int32_t j = 0; j + 1 < n; ++j)
    for (int32_t i = 0; i + 1 < n; ++i) {
      m.addFace(face++, {v(i, j), v(i + 1, j), v(i + 1, j + 1)});
      m.addFace(face++, {v(i, j), v(i + 1, j + 1), v(i, j + 1)});
    }
}

// Where the collapse puts the kept vertex.
KvGePoint3d placed(const KvGiMeshSimplifier& s, const Mesh::Edge* e, uint8_t q) {
  const auto ends = s.collapseEnds(e);
  return ends.second->position + (ends.first->position - ends.second->position) * (q / 2.0);
}

TEST(MeshSimplifierEnergy, PlacementsFollowTheDiscontinuitiesAtBothEnds) {
  struct Case {
    const char* name;
    bool seam;  // faces left of x = 1 red, the others blue
    int32_t a[2];
    int32_t b[2];
    KvGePoint3d expected;
  };
  const Case cases[] = {
      // Both ends off every discontinuity: the midpoint only.
      {"inner", false, {1, 1}, {2, 1}, {1.5, 1, 0}},
      // An inner edge to the boundary: the boundary end stays.
      {"to the boundary", false, {1, 1}, {1, 0}, {1, 0, 0}},
      // Where the seam meets the boundary the vertex is a corner and keeps its place, whichever
      // end of the edge's half-edge it is.
      {"corner", true, {1, 0}, {1, 1}, {1, 0, 0}},
      {"off the corner", true, {1, 2}, {1, 3}, {1, 3, 0}},
      // A seam vertex against one off the seam.
      {"seam", true, {2, 1}, {1, 1}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = 4;
    Mesh m;
    buildGrid(m, n);
    if (c.seam) {
      std::vector<KvCmEntityColor> colors;
      for (const auto& f : m.faces()) {
        double x = 0;
        for (const Mesh::Vertex* v : Mesh::faceVertices(f.second.get()))
          x += v->position.x;
        colors.push_back(KvCmEntityColor(x / 3 < 1 ? 0xC2FF0000u : 0xC20000FFu));
      }
      m.setFaceData(&colors, nullptr);
    }
    KvGiMeshSimplifier s(m);
    s.sampleSurface(-1);
    const Mesh::Edge* e = m.findEdge(m.vertexById(gridId(c.a[0], c.a[1], n)),
                                     m.vertexById(gridId(c.b[0], c.b[1], n)));
    ASSERT_NE(e, nullptr);
    uint8_t q = 9;
    const double cost = s.evaluateCollapse(e, q);
    ASSERT_LT(cost, s.options().infiniteCost);
    EXPECT_EQ(placed(s, e, q), c.expected) << "placement " << int(q);
    // The grid is flat: no sample lies off the new surface, so only the floor of every cost is
    // left, up to rounding (the length tolerance is 0 before a run has measured the mesh).
    EXPECT_NEAR(cost, s.options().minCost, 1e-12);
  }
}

TEST(MeshSimplifierEnergy, OfEqualTotalsTheSmallerPlacementStays) {
  // A flat half disc: its centre on the straight side with four triangles, the rim at radius 1.
  // Collapsing the side edge from the centre keeps the outline wherever the vertex goes on it,
  // so all three placements cost nothing.
  const double pi = std::acos(-1.0);
  Mesh m;
  Mesh::Vertex* centre = m.addVertex(1, {0, 0, 0});
  std::vector<Mesh::Vertex*> rim;
  for (int32_t i = 0; i <= 4; ++i)
    rim.push_back(m.addVertex(2 + i, {std::cos(pi * i / 4), std::sin(pi * i / 4), 0}));
  for (size_t i = 0; i < 4; ++i) m.addFace(int32_t(i) + 1, {centre, rim[i], rim[i + 1]});
  KvGiMeshSimplifier s(m);
  s.sampleSurface(-1);
  const Mesh::Edge* e = m.findEdge(centre, rim[0]);
  uint8_t q = 9;
  const double cost = s.evaluateCollapse(e, q);
  EXPECT_NEAR(cost, s.options().minCost, 1e-12);
  EXPECT_EQ(q, 0);
  EXPECT_EQ(placed(s, e, q), s.collapseEnds(e).second->position);
}

// Vertex A at the origin and B at (1, 0) share the inner edge A-B; A has k further neighbours
// on a left arc and B m on a right arc, T and D close both fans.
void buildTwoFans(Mesh& m, int32_t k, int32_t mCount) {
  const double pi = std::acos(-1.0);
  Mesh::Vertex* a = m.addVertex(1, {0, 0, 0});
  Mesh::Vertex* b = m.addVertex(2, {1, 0, 0});
  Mesh::Vertex* t = m.addVertex(3, {0.5, 1, 0});
  Mesh::Vertex* d = m.addVertex(4, {0.5, -1, 0});
  std::vector<Mesh::Vertex*> left{t}, right{d};
  for (int32_t i = 0; i < k; ++i) {
    const double angle = pi * (100.0 + 160.0 * i / (k - 1)) / 180.0;
    left.push_back(m.addVertex(10 + i, {std::cos(angle), std::sin(angle), 0}));
  }
  left.push_back(d);
  for (int32_t i = 0; i < mCount; ++i) {
    const double angle = pi * (-80.0 + 160.0 * i / (mCount - 1)) / 180.0;
    right.push_back(m.addVertex(100 + i, {1 + std::cos(angle), std::sin(angle), 0}));
  }
  right.push_back(t);
  int32_t face = 1;
  m.addFace(face++, {a, b, t});
  m.addFace(face++, {a, d, b});
  for (size_t i = 0; i + 1 < left.size(); ++i)
    m.addFace(face++, {a, left[i], left[i + 1]});
  for (size_t i = 0; i + 1 < right.size(); ++i)
    m.addFace(face++, {b, right[i], right[i + 1]});
}

TEST(MeshSimplifierEnergy, AMergedVertexOfMoreThan32EdgesIsRefused) {
  struct Case {
    int32_t k, m;
    bool refused;
  };
  // Edges at A and B: k + 3 and m + 3; merged: their sum less 4.
  const Case cases[] = {{15, 15, false}, {16, 15, true}, {12, 14, false}, {17, 17, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.k << " and " << c.m);
    Mesh m;
    buildTwoFans(m, c.k, c.m);
    ASSERT_TRUE(m.isNice());
    const Mesh::Vertex* a = m.vertexById(1);
    const Mesh::Vertex* b = m.vertexById(2);
    EXPECT_EQ(m.edgeCountAt(a) + m.edgeCountAt(b) - 4, c.k + c.m + 2);
    KvGiMeshSimplifier s(m);
    s.sampleSurface(-1);
    uint8_t q = 0;
    const double cost = s.evaluateCollapse(m.findEdge(a, b), q);
    EXPECT_EQ(cost >= s.options().infiniteCost, c.refused);
  }
}

double triangleArea(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c) {
  return 0.5 * (b - a).cross(c - a).length();
}

TEST(MeshSimplifierEnergy, OneSeedGivesOneMesh) {
  auto run = [](uint64_t seed, std::vector<KvGiMeshSimplifier::FaceSample>& samples) {
    Mesh m;
    buildGrid(m, 5);
    // A bump, so that placements and costs depend on where the samples fall.
    m.vertexById(gridId(2, 2, 5))->position.z = 1.5;
    m.vertexById(gridId(1, 2, 5))->position.z = 0.5;
    KvGiMeshSimplifier s(m);
    s.setSeed(seed);
    s.sampleSurface(-1);
    samples = s.faceSamples();
    // Every random sample lies on its face: the three part areas add up to the face's.
    EXPECT_EQ(samples.size(), m.faces().size() + m.vertices().size());
    for (const auto& sample : samples) {
      const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(sample.face);
      const KvGePoint3d &p0 = loop[0]->position, &p1 = loop[1]->position, &p2 = loop[2]->position;
      EXPECT_NEAR(triangleArea(sample.position, p0, p1) + triangleArea(sample.position, p1, p2) +
                      triangleArea(sample.position, p2, p0),
                  triangleArea(p0, p1, p2), 1e-9);
    }
    s.simplify();
    std::vector<double> trace;
    for (const auto& r : s.collapses()) {
      trace.push_back(r.keptId);
      trace.push_back(r.removedId);
      trace.push_back(r.newPosition.x);
      trace.push_back(r.newPosition.y);
      trace.push_back(r.newPosition.z);
    }
    return trace;
  };
  std::vector<KvGiMeshSimplifier::FaceSample> first, second, other;
  const std::vector<double> a = run(7, first);
  const std::vector<double> b = run(7, second);
  const std::vector<double> c = run(8, other);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  ASSERT_EQ(first.size(), other.size());
  size_t same = 0, moved = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].position, second[i].position);
    (first[i].position == other[i].position ? same : moved) += 1;
  }
  // Another seed moves the random samples; the vertex samples stay.
  EXPECT_EQ(same, 25u);
  EXPECT_EQ(moved, 32u);
}

// The collapse loop ends whatever the caller's lazy factor and minimum cost: below 0 they would
// keep putting back an edge whose cost never changes.
TEST(MeshSimplifierEnergy, NegativeLazinessStillEndsTheCollapseLoop) {
  const struct {
    double lazyFactor, minCost;
  } kOptions[] = {{1.0, 1e-20}, {-1.0, 1e-20}, {1.0, -1.0}, {-5.0, -1e-3}};
  std::vector<size_t> facesLeft;
  for (const auto& c : kOptions) {
    SCOPED_TRACE(c.lazyFactor);
    Mesh m;
    buildGrid(m, 5);
    KvGiMeshSimplifier s(m);
    KvGiProgressiveMeshOptions options = s.options();
    options.lazyFactor = c.lazyFactor;
    options.minCost = c.minCost;
    options.targetFaceCount = 8;
    s.setOptions(options);
    s.setSeed(3);
    s.sampleSurface(-1);
    s.simplify();
    EXPECT_FALSE(s.collapses().empty());
    facesLeft.push_back(m.faces().size());
  }
  // A flat grid collapses as far with any laziness: the costs are all at the floor.
  for (size_t f : facesLeft) EXPECT_EQ(f, facesLeft.front());
}

TEST(MeshSimplifierEnergy, KeptDiscontinuitiesRefuseCollapsesThatChangeTheirShape) {
  struct Case {
    const char* name;
    bool singleBlueTriangle;  // else every face left of x = 1 is red, the rest blue
    int32_t a[2];
    int32_t b[2];
    bool refusedWhenKept;
  };
  const Case cases[] = {
      // Off every seam, but from the boundary to the seam: would join two discontinuities.
      {"joins two", false, {0, 1}, {1, 1}, true},
      // Along the seam between two plain seam vertices.
      {"along the seam", false, {1, 1}, {1, 2}, false},
      // From the corner where the seam meets the boundary, along the seam.
      {"from the corner", false, {1, 0}, {1, 1}, false},
      // An edge of a triangle whose three edges are all seams: the triangle would close.
      {"seam triangle", true, {1, 1}, {2, 1}, true},
      // Off the seams at one end.
      {"plain", false, {2, 1}, {2, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint8_t keep : {uint8_t(0), uint8_t(1)}) {
      const int32_t n = 4;
      Mesh m;
      buildGrid(m, n);
      std::vector<KvCmEntityColor> colors;
      for (const auto& f : m.faces()) {
        std::vector<int32_t> ids;
        double x = 0;
        for (const Mesh::Vertex* v : Mesh::faceVertices(f.second.get())) {
          x += v->position.x;
          ids.push_back(v->id);
        }
        const bool blue =
            c.singleBlueTriangle
                ? ids == std::vector<int32_t>{gridId(1, 1, n), gridId(2, 1, n), gridId(2, 2, n)}
                : x / 3 >= 1;
        colors.push_back(KvCmEntityColor(blue ? 0xC20000FFu : 0xC2FF0000u));
      }
      m.setFaceData(&colors, nullptr);
      KvGiMeshSimplifier s(m);
      KvGiProgressiveMeshOptions options;
      options.keepDiscontinuities = keep;
      s.setOptions(options);
      s.sampleSurface(-1);
      const Mesh::Edge* e = m.findEdge(m.vertexById(gridId(c.a[0], c.a[1], n)),
                                       m.vertexById(gridId(c.b[0], c.b[1], n)));
      ASSERT_NE(e, nullptr);
      uint8_t q = 0;
      const bool refused = s.evaluateCollapse(e, q) >= options.infiniteCost;
      EXPECT_EQ(refused, keep && c.refusedWhenKept) << "keep " << int(keep);
    }
  }
}

}  // namespace
}  // namespace kvgimeshsimplifierenergytest

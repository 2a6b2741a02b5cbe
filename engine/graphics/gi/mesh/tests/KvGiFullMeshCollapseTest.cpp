#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"

namespace kvgifullmeshcollapsetest {
namespace {

using Mesh = KvGiFullMesh;

// A bipyramid over a k-gon: equator vertices at ids equatorBase .. equatorBase + k - 1, the
// apexes at northId and southId. Every equator vertex has four neighbours, every apex k.
void buildBipyramid(Mesh& m, int32_t k, int32_t northId, int32_t southId, int32_t equatorBase) {
  const double pi = std::acos(-1.0);
  std::vector<Mesh::Vertex*> ring;
  for (int32_t i = 0; i < k; ++i)
    ring.push_back(
        m.addVertex(equatorBase + i, {std::cos(2 * pi * i / k), std::sin(2 * pi * i / k), 0}));
  Mesh::Vertex* north = m.addVertex(northId, {0, 0, 1});
  Mesh::Vertex* south = m.addVertex(southId, {0, 0, -1});
  int32_t face = 1;
  for (int32_t i = 0; i < k; ++i) {
    Mesh::Vertex* a = ring[size_t(i)];
    Mesh::Vertex* b = ring[size_t((i + 1) % k)];
    m.addFace(face++, {north, a, b});
    m.addFace(face++, {south, b, a});
  }
}

// A fan of n triangles round vertex 1 at the origin, open between vertices 2 and n + 2.
void buildOpenFan(Mesh& m, int32_t n) {
  const double pi = std::acos(-1.0);
  Mesh::Vertex* centre = m.addVertex(1, {0, 0, 0});
  std::vector<Mesh::Vertex*> rim;
  for (int32_t i = 0; i <= n; ++i) {
    const double angle = pi * i / n;
    rim.push_back(m.addVertex(2 + i, {std::cos(angle), std::sin(angle), 0}));
  }
  for (int32_t i = 0; i < n; ++i)
    m.addFace(1 + i, {centre, rim[size_t(i)], rim[size_t(i) + 1]});
}

// The vertices joined to v, other than the given ones, counted from the faces themselves.
size_t otherNeighbours(const Mesh& m, const Mesh::Vertex* v,
                       std::vector<const Mesh::Vertex*> skip) {
  std::vector<int32_t> seen;
  for (const auto& f : m.faces()) {
    const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(f.second.get());
    if (std::find(loop.begin(), loop.end(), v) == loop.end()) continue;
    for (const Mesh::Vertex* w : loop)
      if (w != v && std::find(skip.begin(), skip.end(), w) == skip.end() &&
          std::find(seen.begin(), seen.end(), w->id) == seen.end())
        seen.push_back(w->id);
  }
  return seen.size();
}

TEST(FullMeshCollapse, TheStartsNeighboursOffTheEdgesTrianglesDecideTheThirdLinkTest) {
  enum Shape { kBipyramid, kFan };
  struct Case {
    const char* name;
    Shape shape;
    int32_t size;      // polygon of the bipyramid, triangles of the fan
    bool apexFirst;    // the apex has the smaller id, so the edge's half-edge starts there
    int32_t from, to;  // the edge, by vertex id
    bool admitted;
  };
  // Bipyramid ids: apexes 1 and 2 when apexFirst (else 100 and 101), equator from 10.
  const Case cases[] = {
      // The octahedron: every vertex has four neighbours, one beyond the edge's triangles.
      {"octahedron, apex to equator", kBipyramid, 4, true, 1, 10, true},
      {"octahedron, along the equator", kBipyramid, 4, true, 10, 11, true},
      // Five neighbours at the start leave two beyond the triangles: refused inside.
      {"five at the start", kBipyramid, 5, true, 1, 10, false},
      // The same edge starting at the equator vertex, which has four.
      {"five at the end", kBipyramid, 5, false, 100, 10, true},
      {"six at the start", kBipyramid, 6, true, 1, 10, true},
      // On the boundary of a fan: the centre starts the edge to vertex 2.
      {"fan of two", kFan, 2, true, 1, 2, true},
      {"fan of three", kFan, 3, true, 1, 2, false},
      {"fan of four", kFan, 4, true, 1, 2, true},
      // More edges at the start than the walks keep on the stack.
      {"forty at the start", kBipyramid, 40, true, 1, 10, true},
      {"fan of forty", kFan, 40, true, 1, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    if (c.shape == kBipyramid)
      buildBipyramid(m, c.size, c.apexFirst ? 1 : 100, c.apexFirst ? 2 : 101, 10);
    else
      buildOpenFan(m, c.size);
    ASSERT_TRUE(m.isNice());
    const Mesh::Edge* e = m.findEdge(m.vertexById(c.from), m.vertexById(c.to));
    ASSERT_NE(e, nullptr);
    const Mesh::HalfEdge* h = e->halfEdge;
    const Mesh::Vertex* v = Mesh::startOf(h);
    const Mesh::Vertex* u = h->end;
    const Mesh::Vertex* a = Mesh::opposite(h);
    const Mesh::Vertex* b = h->twin ? Mesh::opposite(h->twin) : nullptr;
    // Where the two neighbours beyond lie inside, or the edge is a boundary edge, the
    // collapse goes; the fixtures keep the link condition everywhere.
    const bool twoBeyond = otherNeighbours(m, v, {u, a, b}) == 2;
    EXPECT_EQ(!twoBeyond, c.admitted) << "fixture";
    EXPECT_EQ(m.canCollapse(e), c.admitted);
  }
}

TEST(FullMeshCollapse, TheEdgesAtAVertexAreEachWalkedOnceHoweverManyThereAre) {
  struct Case {
    const char* name;
    bool fan;      // an open fan round vertex 1, else a bipyramid with its apex at 1
    int32_t size;  // its triangles, or the bipyramid's polygon
  };
  // 32 outgoing half-edges and more: past what the walk keeps on the stack.
  const Case cases[] = {{"fan of three", true, 3},        {"fan of thirty-one", true, 31},
                        {"fan of thirty-two", true, 32},  {"fan of forty", true, 40},
                        {"bipyramid of five", false, 5},  {"bipyramid of thirty-two", false, 32},
                        {"bipyramid of forty", false, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    if (c.fan)
      buildOpenFan(m, c.size);
    else
      buildBipyramid(m, c.size, 1, 2, 10);
    const Mesh::Vertex* v = m.vertexById(1);
    // The edge records the faces' half-edges at v carry, counted from the faces themselves.
    std::vector<const Mesh::Edge*> expected;
    for (const auto& f : m.faces()) {
      const Mesh::HalfEdge* h = f.second->halfEdge;
      do {
        if ((h->end == v || Mesh::startOf(h) == v) &&
            std::find(expected.begin(), expected.end(), h->edge) == expected.end())
          expected.push_back(h->edge);
        h = h->next;
      } while (h != f.second->halfEdge);
    }
    const std::vector<Mesh::Edge*> walked = m.edgesAt(v);
    std::vector<const Mesh::Edge*> sorted(walked.begin(), walked.end());
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(expected.size(), size_t(c.fan ? c.size + 1 : c.size));
    EXPECT_EQ(m.neighbours(v).size(), expected.size());
  }
}

// Face F = (K, R, X) and H = (R, Y, X) share R-X; K-X and K-R have no other face. With the
// right side, G = (R, K, Z) and J = (R, W, Z) share R-Z, and K-Z has no other face.
struct CollapseFixture {
  Mesh m;
  Mesh::Vertex *k, *r, *x, *y, *z = nullptr, *w = nullptr;
  explicit CollapseFixture(bool rightSide) {
    k = m.addVertex(1, {0, 0, 0});
    r = m.addVertex(2, {1, 0, 0});
    x = m.addVertex(3, {0.5, 1, 0});
    y = m.addVertex(4, {1.5, 1, 0});
    m.addFace(1, {k, r, x});
    m.addFace(2, {r, y, x});
    if (rightSide) {
      z = m.addVertex(5, {0.5, -1, 0});
      w = m.addVertex(6, {1.5, -1, 0});
      m.addFace(3, {r, k, z});
      m.addFace(4, {r, z, w});
    }
  }
};

TEST(FullMeshCollapse, EdgesAtTheKeptVertexKeepTheirRecordsWhenTheirFaceGoes) {
  for (bool rightSide : {false, true}) {
    SCOPED_TRACE(rightSide ? "both sides" : "one side");
    CollapseFixture f(rightSide);
    Mesh::Edge* kx = f.m.findEdge(f.k, f.x);
    ASSERT_EQ(kx->halfEdge->twin, nullptr);
    kx->cost = 42.0;
    kx->flags = 0x80;
    f.m.findEdge(f.r, f.x)->cost = 17.0;
    if (rightSide) {
      ASSERT_EQ(f.m.findEdge(f.k, f.z)->halfEdge->twin, nullptr);
      f.m.findEdge(f.k, f.z)->cost = 43.0;
      f.m.findEdge(f.r, f.z)->cost = 18.0;
    }
    const int32_t edgesBefore = f.m.edgeCount();
    f.m.collapseEdge(f.m.findEdge(f.k, f.r), f.k);
    // The removed vertex's edges to X (and Z) merge into the kept vertex's.
    EXPECT_EQ(f.m.edgeCount(), edgesBefore - (rightSide ? 3 : 2));
    const Mesh::Edge* after = f.m.findEdge(f.k, f.x);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->cost, 42.0);
    EXPECT_EQ(after->flags, 0x80);
    // The half-edge that came over from R now stands for the edge, and it has no twin.
    EXPECT_EQ(after->halfEdge, f.m.findHalfEdge(f.x, f.k));
    EXPECT_EQ(after->halfEdge->twin, nullptr);
    EXPECT_EQ(after->halfEdge->edge, after);
    if (rightSide) {
      const Mesh::Edge* kz = f.m.findEdge(f.k, f.z);
      ASSERT_NE(kz, nullptr);
      EXPECT_EQ(kz->cost, 43.0);
      EXPECT_EQ(kz->halfEdge, f.m.findHalfEdge(f.k, f.z));
    }
    // No stand-in is left in any list: every outgoing half-edge has a face.
    for (const auto& v : f.m.vertices())
      for (const Mesh::HalfEdge* o : v.second->outgoing)
        EXPECT_NE(o->face, nullptr);
    // With both sides the two faces left meet only at K.
    EXPECT_EQ(f.m.isNice(), !rightSide);
  }
}

TEST(FullMeshCollapse, CountsAddAndTheDepthGrowsWhereBothEndsHaveThemValid) {
  struct Case {
    uint32_t keptFlags, removedFlags;
    uint32_t keptCount, removedCount, keptDepth, removedDepth;
  };
  const Case cases[] = {
      {3, 3, 3, 2, 4, 6}, {3, 3, 1, 1, 5, 2}, {1, 3, 2, 5, 1, 1},
      {2, 3, 2, 5, 3, 3}, {3, 0, 7, 7, 2, 9}, {0, 0, 4, 4, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keptFlags << "/" << c.removedFlags);
    CollapseFixture f(false);
    f.k->simplifierFlags = c.keptFlags;
    f.r->simplifierFlags = c.removedFlags;
    f.k->mergedCount = c.keptCount;
    f.r->mergedCount = c.removedCount;
    f.k->collapseDepth = c.keptDepth;
    f.r->collapseDepth = c.removedDepth;
    f.m.collapseEdge(f.m.findEdge(f.k, f.r), f.k);
    const bool counts = (c.keptFlags & 1) && (c.removedFlags & 1);
    const bool depths = (c.keptFlags & 2) && (c.removedFlags & 2);
    EXPECT_EQ(f.k->mergedCount, counts ? c.keptCount + c.removedCount : c.keptCount);
    const uint32_t deeper = c.keptDepth > c.removedDepth ? c.keptDepth : c.removedDepth;
    EXPECT_EQ(f.k->collapseDepth, depths ? deeper + 1 : c.keptDepth);
  }
}

TEST(FullMeshCollapse, ASimplifiedGridAccountsForEveryVertexAndEveryCollapsesDepth) {
  const int32_t n = 6;
  Mesh m;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i)
      m.addVertex(j * n + i + 1, {double(i), double(j), 0.1 * ((i * 7 + j * 3) % 5)});
  int32_t face = 1;
  auto at = [&](int32_t i, int32_t j) { return m.vertexById(j * n + i + 1); };
  for (int32_t j = 0; j + 1 < n; ++j)
    for (int32_t i = 0; i + 1 < n; ++i) {
      m.addFace(face++, {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.addFace(face++, {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  const size_t initial = m.vertices().size();
  KvGiMeshSimplifier s(m);
  s.setSeed(3);
  s.simplify();
  ASSERT_FALSE(s.collapses().empty());
  // Replaying the records: a vertex stands for itself and for everything merged into it.
  std::map<int32_t, uint32_t> count, depth;
  const auto get = [](const std::map<int32_t, uint32_t>& values, int32_t id) {
    const auto found = values.find(id);
    return found == values.end() ? 1u : found->second;
  };
  for (const auto& r : s.collapses()) {
    count[r.keptId] = get(count, r.keptId) + get(count, r.removedId);
    depth[r.keptId] = std::max(get(depth, r.keptId), get(depth, r.removedId)) + 1;
  }
  uint32_t total = 0;
  for (const auto& v : m.vertices()) {
    EXPECT_EQ(v.second->simplifierFlags & 3u, 3u);
    EXPECT_EQ(v.second->mergedCount, get(count, v.first)) << v.first;
    EXPECT_EQ(v.second->collapseDepth, get(depth, v.first)) << v.first;
    total += v.second->mergedCount;
  }
  EXPECT_EQ(total, initial);
}

// Whether the two vertices share a neighbour other than the given ones, read off the face list
// alone: two vertices are neighbours when some face has both.
bool shareAnotherNeighbour(const std::vector<std::vector<int32_t>>& faces, int32_t x, int32_t y,
                           const std::vector<int32_t>& besides) {
  std::map<int32_t, int> seenBy;
  for (const auto& f : faces)
    for (int32_t end : {x, y})
      if (std::find(f.begin(), f.end(), end) != f.end())
        for (int32_t w : f)
          if (w != x && w != y) seenBy[w] |= end == x ? 1 : 2;
  for (const auto& entry : seenBy)
    if (entry.second == 3 &&
        std::find(besides.begin(), besides.end(), entry.first) == besides.end())
      return true;
  return false;
}

TEST(FullMeshCollapse, ACommonNeighbourBeyondTheEdgeRefusesHoweverItsEdgesRun) {
  // The boundary edge 1-2 of face (1, 2, 3), one more face at 1 so that no other rule refuses,
  // and two faces that join vertex 5 to both ends; each end may reach 5 by a half-edge that
  // leaves it or only by one that arrives at it, on the boundary. The control puts vertex 10 in
  // place of 5 at vertex 1: no common neighbour, and the collapse goes.
  struct Case {
    const char* name;
    std::vector<int32_t> atTwo, atOne;
  };
  const Case cases[] = {
      {"2 leaves towards 5, 1 only reached from 5", {2, 5, 6}, {5, 1, 7}},
      {"2 only reached from 5, 1 leaves towards 5", {5, 2, 6}, {1, 5, 7}},
      {"both only reached from 5", {5, 2, 6}, {5, 1, 7}},
      {"both leave towards 5", {2, 5, 6}, {1, 5, 7}},
  };
  for (const Case& c : cases)
    for (const bool linked : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (linked ? "" : ", control"));
      std::vector<int32_t> atOne = c.atOne;
      if (!linked) std::replace(atOne.begin(), atOne.end(), 5, 10);
      const std::vector<std::vector<int32_t>> faces = {{1, 2, 3}, {1, 8, 9}, c.atTwo, atOne};
      Mesh m;
      for (int32_t id = 1; id <= 10; ++id) m.addVertex(id, KvGePoint3d(id, id * id % 7, 0));
      int32_t faceId = 1;
      for (const auto& f : faces) {
        std::vector<Mesh::Vertex*> loop;
        for (int32_t id : f) loop.push_back(m.vertexById(id));
        ASSERT_NE(m.addFace(faceId++, loop), nullptr);
      }
      const Mesh::Edge* e = m.findEdge(m.vertexById(1), m.vertexById(2));
      ASSERT_NE(e, nullptr);
      ASSERT_EQ(e->halfEdge->twin, nullptr);
      EXPECT_EQ(shareAnotherNeighbour(faces, 1, 2, {3}), linked) << "fixture";
      EXPECT_EQ(m.canCollapse(e), !linked);
    }
}

}  // namespace
}  // namespace kvgifullmeshcollapsetest

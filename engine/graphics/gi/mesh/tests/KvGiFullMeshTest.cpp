#include "KvGiFullMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "KvGiMeshSimplifier.h"
#include "KvGiProgressiveMeshCore.h"
#include "KvTestSupport.h"

namespace kvgifullmeshtest {
namespace {

using Mesh = KvGiFullMesh;

// Vertices 1..n at the given points.
void addVertices(Mesh& m, const std::vector<KvGePoint3d>& points) {
  int32_t id = 1;
  for (const KvGePoint3d& p : points) m.addVertex(id++, p);
}

std::vector<Mesh::Vertex*> loopOf(const Mesh& m, const std::vector<int32_t>& ids) {
  std::vector<Mesh::Vertex*> loop;
  for (int32_t id : ids) loop.push_back(m.vertexById(id));
  return loop;
}

TEST(FullMesh, FacesAreCheckedBeforeTheyAreAdded) {
  Mesh m;
  addVertices(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {5, 5, 0}});
  m.addFace(1, loopOf(m, {1, 2, 3}));
  struct Case {
    std::vector<int32_t> loop;
    bool checkNormal;
    Mesh::FaceCheck expected;
  };
  const Case cases[] = {
      {{1, 2, 2}, false, Mesh::kRepeatedVertex},
      {{1, 2, 3, 5}, false, Mesh::kNotATriangle},
      {{2, 3, 5}, false, Mesh::kDirectedEdgeInUse},  // 2->3 is the first face's
      {{2, 1, 4}, true, Mesh::kDegenerateNormal},    // three points on the x axis
      {{2, 1, 4}, false, Mesh::kFaceOk},
      {{3, 2, 5}, true, Mesh::kFaceOk},  // the shared edge the other way round
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.loop));
    EXPECT_EQ(m.validateFace(loopOf(m, c.loop), c.checkNormal), c.expected);
  }
}

TEST(FullMesh, TwoTrianglesShareOneEdgeRecord) {
  Mesh m;
  addVertices(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  m.addFace(1, loopOf(m, {1, 2, 3}));
  m.addFace(2, loopOf(m, {3, 2, 4}));
  EXPECT_EQ(m.edgeCount(), 5);
  const Mesh::Edge* shared = m.findEdge(m.vertexById(2), m.vertexById(3));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared, m.findEdge(m.vertexById(3), m.vertexById(2)));
  EXPECT_EQ(shared->halfEdge->end->id, 3) << "the half-edge that ends at the larger id";
  ASSERT_NE(shared->halfEdge->twin, nullptr);
  EXPECT_EQ(shared->halfEdge->twin->twin, shared->halfEdge);
  EXPECT_TRUE(m.isNice());
  EXPECT_EQ(m.nextFaceId(), 3);

  m.removeFace(m.faceById(1));
  EXPECT_EQ(m.edgeCount(), 3);
  EXPECT_EQ(m.findHalfEdge(m.vertexById(1), m.vertexById(2)), nullptr);
  EXPECT_EQ(m.vertexById(1)->outgoing.size(), 0u);
  EXPECT_EQ(m.findEdge(m.vertexById(2), m.vertexById(3))->halfEdge->twin, nullptr);
  EXPECT_EQ(m.nextFaceId(), 3) << "ids are never handed out again";
}

// The ring runs round the vertex in rotation order from its boundary; a closed ring ends where it
// began. Only a triangle has a vertex opposite an edge.
TEST(FullMesh, TheNeighbourRingRunsRoundTheVertex) {
  Mesh open;
  addVertices(open, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}});
  open.addFace(1, loopOf(open, {1, 2, 3}));
  open.addFace(2, loopOf(open, {1, 3, 4}));
  open.addFace(3, loopOf(open, {1, 4, 5}));
  auto ids = [](const std::vector<Mesh::Vertex*>& ring) {
    std::vector<int32_t> out;
    for (const Mesh::Vertex* v : ring) out.push_back(v->id);
    return out;
  };
  EXPECT_EQ(ids(open.neighbourRing(open.vertexById(1))), (std::vector<int32_t>{5, 4, 3, 2}));
  EXPECT_EQ(ids(open.neighbourRing(open.vertexById(3))), (std::vector<int32_t>{2, 1, 4}));

  Mesh closed;
  addVertices(closed, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}});
  closed.addFace(1, loopOf(closed, {1, 2, 3}));
  closed.addFace(2, loopOf(closed, {1, 3, 4}));
  closed.addFace(3, loopOf(closed, {1, 4, 5}));
  closed.addFace(4, loopOf(closed, {1, 5, 2}));
  EXPECT_EQ(ids(closed.neighbourRing(closed.vertexById(1))),
            (std::vector<int32_t>{5, 4, 3, 2, 5}));

  Mesh quad;
  addVertices(quad, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const Mesh::Face* f = quad.addFace(1, loopOf(quad, {1, 2, 3, 4}));
  EXPECT_EQ(Mesh::opposite(f->halfEdge), nullptr);
  EXPECT_EQ(Mesh::opposite(open.faceById(2)->halfEdge)->id, 3);
}

TEST(FullMesh, AFacesCornerAtAVertexIsTheHalfEdgeArrivingThere) {
  Mesh m;
  addVertices(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  const Mesh::Face* f = m.addFace(1, loopOf(m, {1, 2, 3}));
  m.addFace(2, loopOf(m, {3, 2, 4}));
  for (int32_t id : {1, 2, 3}) {
    SCOPED_TRACE(id);
    const Mesh::HalfEdge* h = Mesh::incomingIn(f, m.vertexById(id));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->end->id, id);
    EXPECT_EQ(h->face, f);
    // The loop 1 2 3 arrives at a vertex from the one before it.
    EXPECT_EQ(Mesh::startOf(h)->id, id == 1 ? 3 : id - 1);
  }
  EXPECT_EQ(Mesh::incomingIn(f, m.vertexById(4)), nullptr);
  EXPECT_EQ(Mesh::incomingIn(nullptr, m.vertexById(1)), nullptr);
}

TEST(FullMesh, SingularVerticesAndFoldedFacesAreNotNice) {
  struct Case {
    const char* name;
    std::vector<std::vector<int32_t>> faces;
    bool nice;
  };
  const Case cases[] = {
      {"fan", {{1, 2, 3}, {1, 3, 4}}, true},
      {"bow tie", {{1, 2, 3}, {1, 4, 5}}, false},
      {"back to back", {{1, 2, 3}, {1, 3, 2}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    addVertices(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}});
    int32_t id = 1;
    for (const auto& loop : c.faces) m.addFace(id++, loopOf(m, loop));
    EXPECT_EQ(m.isNice(), c.nice);
  }
}

// A 2 x 2 grid of squares: the centre vertex 5 is the only inner one.
void grid(Mesh& m) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) m.addVertex(j * 3 + i + 1, KvGePoint3d(i, j, 0));
  int32_t id = 1;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      const int32_t a = j * 3 + i + 1;
      m.addFace(id++, loopOf(m, {a, a + 1, a + 4}));
      m.addFace(id++, loopOf(m, {a, a + 4, a + 3}));
    }
}

TEST(FullMesh, ACollapseAndTheSplitThatUndoesItRestoreTheFan) {
  Mesh m;
  grid(m);
  // An inner edge between two boundary vertices would pinch the surface.
  EXPECT_FALSE(m.canCollapse(m.findEdge(m.vertexById(2), m.vertexById(6))));
  Mesh::Vertex* kept = m.vertexById(1);
  Mesh::Edge* e = m.findEdge(kept, m.vertexById(5));
  ASSERT_TRUE(m.canCollapse(e));
  std::vector<std::vector<int32_t>> before;
  for (const auto& f : m.faces()) {
    std::vector<int32_t> ids;
    for (const Mesh::Vertex* v : Mesh::faceVertices(f.second.get())) ids.push_back(v->id);
    before.push_back(ids);
  }
  ASSERT_EQ(m.edgeCount(), 16);

  m.collapseEdge(e, kept);
  EXPECT_EQ(m.vertexById(5), nullptr);
  EXPECT_EQ(m.vertices().size(), 8u);
  EXPECT_EQ(m.faces().size(), 6u);
  EXPECT_EQ(m.edgeCount(), 13);
  EXPECT_TRUE(m.isNice());
  EXPECT_TRUE(kept->position.isEqualTo(KvGePoint3d(0, 0, 0))) << "a boundary end keeps its place";
  for (int32_t id : {2, 4, 6, 8, 9}) EXPECT_NE(m.findEdge(kept, m.vertexById(id)), nullptr) << id;

  // 1->5 lay in face 2 (1, 5, 4), 5->1 in face 1 (1, 2, 5).
  Mesh::Vertex* back = m.splitVertex(kept, m.vertexById(4), m.vertexById(2), 5);
  back->position = KvGePoint3d(1, 1, 0);
  m.addFace(2, loopOf(m, {1, 5, 4}));
  m.addFace(1, loopOf(m, {1, 2, 5}));
  EXPECT_EQ(m.edgeCount(), 16);
  EXPECT_TRUE(m.isNice());
  std::vector<std::vector<int32_t>> after;
  for (const auto& f : m.faces()) {
    std::vector<int32_t> ids;
    for (const Mesh::Vertex* v : Mesh::faceVertices(f.second.get())) ids.push_back(v->id);
    after.push_back(ids);
  }
  EXPECT_EQ(after, before);
}

// Splits from a simplified grid, checked against what a split adds.
TEST(MeshSimplifier, EachSplitAddsOneVertexAndTheFacesItsRotationSays) {
  Mesh m;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) m.addVertex(j * 5 + i + 1, KvGePoint3d(i, j, 0.1 * i * j));
  int32_t id = 1;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const int32_t a = j * 5 + i + 1;
      m.addFace(id++, loopOf(m, {a, a + 1, a + 6}));
      m.addFace(id++, loopOf(m, {a, a + 6, a + 5}));
    }
  KvGiMeshSimplifier simplifier(m);
  simplifier.simplify();
  const size_t collapses = simplifier.collapses().size();
  ASSERT_GT(collapses, 0u);
  bool sawBoundary = false, sawInner = false;
  for (const KvGiMeshSimplifier::CollapseRecord& r : simplifier.collapses()) {
    EXPECT_EQ(r.removedFaces.size(), r.rightVertexId != 0 ? 2u : 1u);
    EXPECT_EQ(r.removedFaces.front().id, r.leftFaceId);
    const std::vector<int32_t>& left = r.removedFaces.front().vertices;
    const auto k = std::find(left.begin(), left.end(), r.keptId) - left.begin();
    ASSERT_LT(k, 3);
    EXPECT_EQ(left[size_t((k + 1) % 3)], r.removedId) << "the left face runs kept -> removed";
    EXPECT_EQ(left[size_t((k + 2) % 3)], r.leftVertexId);
  }
  std::unique_ptr<KvGiProgressiveMeshCore> core = simplifier.buildProgressiveMesh();
  EXPECT_EQ(m.vertices().size(), 25u) << "the builder undoes every collapse on the mesh";
  EXPECT_EQ(m.faces().size(), 32u);
  EXPECT_TRUE(m.isNice());
  ASSERT_EQ(core->splitCount(), collapses);
  EXPECT_EQ(core->vertexCount() + collapses, 25u);
  std::vector<uint32_t> wedges;
  for (uint32_t level = 0; level < core->splitCount(); ++level) {
    SCOPED_TRACE(level);
    wedges.push_back(core->wedgeCount());
    const KvGiVertexSplit& split = core->splitAt(level);
    const uint32_t faces = core->faceCount();
    const uint32_t vertices = core->vertexCount();
    ASSERT_TRUE(core->setLevel(level + 1));
    EXPECT_EQ(core->vertexCount(), vertices + 1);
    EXPECT_EQ(core->faceCount(), faces + (split.rotationCount >= 2 ? 2 : 1));
    if (split.rotationCount < 2) {
      sawBoundary = true;
      EXPECT_TRUE(split.code & (1u << 5)) << "no second face: its corner counts as shared";
      EXPECT_FALSE(split.code & (1u << 6));
    } else {
      sawInner = true;
    }
  }
  EXPECT_TRUE(sawBoundary);
  EXPECT_TRUE(sawInner);
  EXPECT_EQ(core->faceCount(), 32u);
  // Each collapse takes away exactly the wedges its split made.
  for (uint32_t level = core->splitCount(); level-- > 0;) {
    ASSERT_TRUE(core->setLevel(level));
    EXPECT_EQ(core->wedgeCount(), wedges[level]) << "level " << level;
  }
  EXPECT_EQ(errorRaisedBy([&core] { core->splitAt(core->splitCount()); }), eInvalidIndex);
}

}  // namespace
}  // namespace kvgifullmeshtest

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGiFullMesh.h"

namespace kvgifullmeshattributestest {
namespace {

using Mesh = KvGiFullMesh;

KvCmEntityColor trueColor(uint32_t rgb) {
  return KvCmEntityColor((uint32_t(KvCmEntityColor::kByColor) << 24) | rgb);
}
KvCmEntityColor indexColor(uint32_t index, uint32_t spare = 0) {
  return KvCmEntityColor((uint32_t(KvCmEntityColor::kByACI) << 24) | (spare << 16) | index);
}

// A ridge along x through vertex 1 at the origin: faces 1 and 2 lie in the plane z = -y, faces
// 3 and 4 in z = y; vertices 2..5 are the boundary ring.
void buildRidge(Mesh& m) {
  m.addVertex(1, {0, 0, 0});
  m.addVertex(2, {1, 0, 0});
  m.addVertex(3, {0, 1, -1});
  m.addVertex(4, {-1, 0, 0});
  m.addVertex(5, {0, -1, -1});
  const int32_t loops[4][3] = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2}};
  int32_t id = 1;
  for (const auto& l : loops)
    m.addFace(id++, {m.vertexById(l[0]), m.vertexById(l[1]), m.vertexById(l[2])});
}

// The corner-data indexes of the corners at the vertex, one per face around it.
std::vector<int32_t> cornersAt(const Mesh::Vertex* v) {
  std::vector<int32_t> out;
  for (const Mesh::HalfEdge* o : v->outgoing) {
    EXPECT_TRUE(o->previous->flags & Mesh::kCornerValid);
    out.push_back(o->previous->cornerIndex);
  }
  return out;
}

int32_t cornerInFace(const Mesh& m, int32_t face, int32_t vertex) {
  return Mesh::cornerAt(m.faceById(face)->halfEdge, m.vertexById(vertex));
}

void expectNear(const KvGeVector3d& a, const KvGeVector3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

TEST(FullMeshAttributes, EqualAttributesShareOneCornerRecordAndCreasesAndSeamsSplitIt) {
  const double r = 1.0 / std::sqrt(2.0);
  // The two planes' normals, from the cross products of their sides.
  const KvGeVector3d north = KvGeVector3d(1, 0, 0).cross(KvGeVector3d(0, 1, -1)) * r;
  const KvGeVector3d south = KvGeVector3d(-1, 0, 0).cross(KvGeVector3d(0, -1, -1)) * r;
  struct Case {
    const char* name;
    bool crease;  // the ridge edges 1-2 and 1-4 marked as creases
    bool seam;    // faces 1, 2 red and 3, 4 blue
    size_t recordsAtCentre;
    bool facesOneAndThreeShare;
  };
  const Case cases[] = {
      {"smooth", false, false, 1, true},
      {"crease", true, false, 2, false},
      {"seam", false, true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    buildRidge(m);
    if (c.crease) {
      m.findEdge(m.vertexById(1), m.vertexById(2))->flags |= Mesh::kReplacedDiscontinuity;
      m.findEdge(m.vertexById(1), m.vertexById(4))->flags |= Mesh::kReplacedDiscontinuity;
    }
    if (c.seam) {
      const std::vector<KvCmEntityColor> colors{trueColor(0xFF0000), trueColor(0xFF0000),
                                                trueColor(0x0000FF), trueColor(0x0000FF)};
      m.setFaceData(&colors, nullptr);
    } else {
      m.setFaceData(nullptr, nullptr);
    }
    const std::vector<KvGePoint3d> mappings{
        {0.5, 0.5, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 0}};
    m.setVertexData(nullptr, nullptr, &mappings);
    const std::vector<int32_t> centre = cornersAt(m.vertexById(1));
    ASSERT_EQ(centre.size(), 4u);
    EXPECT_EQ(std::set<int32_t>(centre.begin(), centre.end()).size(), c.recordsAtCentre);
    // Faces of one plane always share.
    EXPECT_EQ(cornerInFace(m, 1, 1), cornerInFace(m, 2, 1));
    EXPECT_EQ(cornerInFace(m, 3, 1), cornerInFace(m, 4, 1));
    EXPECT_EQ(cornerInFace(m, 1, 1) == cornerInFace(m, 3, 1), c.facesOneAndThreeShare);
    // A table of vertex count + 1 unused records, then the records in use.
    EXPECT_GT(cornerInFace(m, 1, 1), 5);
    const auto& table = m.cornerData();
    const Mesh::CornerData& first = table.at(size_t(cornerInFace(m, 1, 1)));
    const Mesh::CornerData& third = table.at(size_t(cornerInFace(m, 3, 1)));
    EXPECT_EQ(first.mapping.x, 0.5);
    if (c.crease) {
      expectNear(first.normal, north);
      expectNear(third.normal, south);
    } else {
      // One fan: by symmetry the weighted sum of both planes' normals points straight up.
      expectNear(first.normal, KvGeVector3d(0, 0, 1));
      expectNear(third.normal, KvGeVector3d(0, 0, 1));
    }
    // The ridge edges are discontinuities exactly when the corners differ across them.
    const Mesh::Edge* ridge = m.findEdge(m.vertexById(1), m.vertexById(2));
    const Mesh::Edge* inner = m.findEdge(m.vertexById(1), m.vertexById(3));
    EXPECT_EQ(Mesh::isDiscontinuity(ridge), c.recordsAtCentre > 1);
    EXPECT_FALSE(Mesh::isDiscontinuity(inner));
    EXPECT_TRUE(Mesh::isDiscontinuity(m.findEdge(m.vertexById(2), m.vertexById(3))));
    EXPECT_EQ(m.discontinuityCount(m.vertexById(1)), c.recordsAtCentre > 1 ? 2 : 0);
    // A ring vertex: its two boundary edges, and the ridge edge when it is a discontinuity.
    EXPECT_EQ(m.discontinuityCount(m.vertexById(2)), c.recordsAtCentre > 1 ? 3 : 2);
    EXPECT_TRUE(m.hasVertexData());
    EXPECT_FALSE(m.hasColors());
  }
}

TEST(FullMeshAttributes, GivenNormalsAreUsedUnlessTheyAreZero) {
  Mesh m;
  buildRidge(m);
  m.setFaceData(nullptr, nullptr);
  const KvGeVector3d tilted(0, 3, 4);
  std::vector<KvGeVector3d> normals(5, KvGeVector3d(0, 0, 1));
  normals[0] = tilted;
  const std::vector<KvCmEntityColor> colors(5, trueColor(0x102030));
  m.setVertexData(&normals, &colors, nullptr);
  const Mesh::CornerData& centre = m.cornerData().at(size_t(cornerInFace(m, 1, 1)));
  expectNear(centre.normal, tilted * 0.2);
  EXPECT_EQ(centre.color, trueColor(0x102030));
  EXPECT_TRUE(m.hasColors());

  // A zero normal falls back to the faces' own.
  Mesh z;
  buildRidge(z);
  z.setFaceData(nullptr, nullptr);
  normals[0] = KvGeVector3d(0, 0, 0);
  z.setVertexData(&normals, nullptr, nullptr);
  expectNear(z.cornerData().at(size_t(cornerInFace(z, 1, 1))).normal, KvGeVector3d(0, 0, 1));

  // Too short an array is an index error, not a read past its end.
  Mesh s;
  buildRidge(s);
  const std::vector<KvGeVector3d> shortNormals(3, KvGeVector3d(0, 0, 1));
  EXPECT_THROW(s.setVertexData(&shortNormals, nullptr, nullptr), KvError);
}

TEST(FullMeshAttributes, FaceAttributeIdsFollowFirstAppearanceAndTheColourOrdering) {
  static const int kMaterialA = 0;
  static const int kMaterialB = 0;
  struct Case {
    const char* name;
    std::vector<KvCmEntityColor> colors;
    std::vector<const void*> materials;
    std::vector<int32_t> ids;
  };
  const KvCmEntityColor none(uint32_t(KvCmEntityColor::kNone) << 24);
  const Case cases[] = {
      {"one colour", {trueColor(7), trueColor(7), trueColor(7), trueColor(7)}, {}, {1, 1, 1, 1}},
      {"two colours", {trueColor(7), trueColor(9), trueColor(7), trueColor(9)}, {}, {1, 2, 1, 2}},
      // Index colours compare by their index alone; other methods compare by method only.
      {"index",
       {indexColor(3, 0), indexColor(3, 5), indexColor(4), indexColor(3)},
       {},
       {1, 1, 2, 1}},
      {"none",
       {none, KvCmEntityColor(none.color() | 0x1234), trueColor(0), none},
       {},
       {1, 1, 2, 1}},
      {"materials", {}, {&kMaterialA, &kMaterialB, &kMaterialA, nullptr}, {1, 2, 1, 3}},
      {"both",
       {trueColor(1), trueColor(1), trueColor(2), trueColor(1)},
       {&kMaterialA, &kMaterialB, &kMaterialA, &kMaterialA},
       {1, 2, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    buildRidge(m);
    m.setFaceData(c.colors.empty() ? nullptr : &c.colors,
                  c.materials.empty() ? nullptr : &c.materials);
    for (int32_t f = 1; f <= 4; ++f) {
      EXPECT_TRUE(m.faceById(f)->flags & Mesh::kAttributeValid);
      EXPECT_EQ(m.faceById(f)->attributeId, c.ids[size_t(f - 1)]) << "face " << f;
    }
    const std::set<int32_t> distinct(c.ids.begin(), c.ids.end());
    EXPECT_EQ(m.faceAttributes().size(), distinct.size());
  }
  Mesh s;
  buildRidge(s);
  const std::vector<KvCmEntityColor> three(3, trueColor(1));
  EXPECT_THROW(s.setFaceData(&three, nullptr), KvError);
}

TEST(FullMeshAttributes, EdgeDataIdsAreSharedByEqualBytesInFaceAndCycleOrder) {
  Mesh m;
  buildRidge(m);
  m.setEdgeData(nullptr);
  for (const auto& f : m.faces()) {
    const Mesh::HalfEdge* h = f.second->halfEdge;
    for (int k = 0; k < 3; ++k, h = h->next) {
      EXPECT_TRUE(h->flags & Mesh::kEdgeDataValid);
      EXPECT_EQ(h->edgeDataId, 0);
    }
  }
  const std::vector<uint8_t> bytes{5, 5, 7, 9, 5, 7, 0, 0, 0, 7, 9, 5};
  Mesh d;
  buildRidge(d);
  d.setEdgeData(&bytes);
  // Ids by first appearance: 5 -> 1, 7 -> 2, 9 -> 3, 0 -> 4.
  const std::vector<int32_t> expected{1, 1, 2, 3, 1, 2, 4, 4, 4, 2, 3, 1};
  size_t at = 0;
  for (const auto& f : d.faces()) {
    const Mesh::HalfEdge* h = f.second->halfEdge;
    // The face's half-edge ends at its first vertex: the half-edge from the third one.
    EXPECT_EQ(h->end, Mesh::faceVertices(f.second.get()).front());
    for (int k = 0; k < 3; ++k, h = h->next)
      EXPECT_EQ(h->edgeDataId, expected[at++]);
  }
  EXPECT_EQ(d.edgeDataIds().size(), 4u);
  const std::vector<uint8_t> shortBytes(11, 1);
  Mesh s;
  buildRidge(s);
  EXPECT_THROW(s.setEdgeData(&shortBytes), KvError);
}

TEST(FullMeshAttributes, ManifoldFailuresReachTheSinkOnlyWhenOneIsSet) {
  struct Case {
    const char* name;
    std::vector<std::vector<int32_t>> loops;
    std::string message;
  };
  const Case cases[] = {
      {"bow tie", {{1, 2, 3}, {1, 4, 5}}, "KvGiFullMesh::isNice: singular vertex detected\n"},
      {"closed pair", {{1, 2, 3}, {1, 3, 2}}, "KvGiFullMesh::isNice: non-manifold face detected\n"},
      {"ridge", {{1, 2, 3}, {1, 3, 4}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool withSink : {false, true}) {
      Mesh m;
      const KvGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
      for (int32_t i = 0; i < 5; ++i)
        m.addVertex(i + 1, points[i]);
      int32_t id = 1;
      for (const auto& l : c.loops)
        m.addFace(id++, {m.vertexById(l[0]), m.vertexById(l[1]), m.vertexById(l[2])});
      std::vector<std::string> messages;
      if (withSink)
        m.setDiagnosticSink([&messages](const std::string& s) { messages.push_back(s); });
      EXPECT_EQ(m.isNice(), c.message.empty());
      if (withSink && !c.message.empty()) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
      } else {
        EXPECT_TRUE(messages.empty());
      }
    }
  }
}

TEST(FullMeshAttributes, ACollapseHandsTheRemovedVertexsMarksToTheEdgesThatReplaceThem) {
  // A 4 x 4 grid of vertices, squares cut along their rising diagonals; the inner edge from
  // (2, 1) to (1, 1) collapses into (1, 1).
  auto id = [](int32_t i, int32_t j) { return j * 4 + i + 1; };
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> marked;    // far ends of marked edges at (2, 1)
    std::vector<std::pair<int32_t, int32_t>> expected;  // far ends of marked edges at (1, 1)
  };
  const Case cases[] = {
      // An inner edge keeps its mark at its new place.
      {{{3, 1}}, {{3, 1}}},
      {{{3, 2}, {2, 0}}, {{3, 2}, {2, 0}}},
      // The edges of the removed faces go; the edge to (2, 2) becomes one already there.
      {{{2, 2}}, {{2, 2}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.marked.size() << " marked");
    Mesh m;
    for (int32_t j = 0; j < 4; ++j)
      for (int32_t i = 0; i < 4; ++i)
        m.addVertex(id(i, j), KvGePoint3d(i, j, 0));
    int32_t face = 1;
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t i = 0; i < 3; ++i) {
        m.addFace(face++, {m.vertexById(id(i, j)), m.vertexById(id(i + 1, j)),
                           m.vertexById(id(i + 1, j + 1))});
        m.addFace(face++, {m.vertexById(id(i, j)), m.vertexById(id(i + 1, j + 1)),
                           m.vertexById(id(i, j + 1))});
      }
    Mesh::Vertex* kept = m.vertexById(id(1, 1));
    Mesh::Vertex* removed = m.vertexById(id(2, 1));
    for (const auto& far : c.marked)
      m.findEdge(removed, m.vertexById(id(far.first, far.second)))->flags |= 1;
    m.collapseEdge(m.findEdge(kept, removed), kept);
    ASSERT_EQ(m.vertexById(id(2, 1)), nullptr);
    std::set<int32_t> got;
    for (const Mesh::Edge* e : m.edgesAt(kept)) {
      if (!(e->flags & 1)) continue;
      const Mesh::HalfEdge* h = e->halfEdge;
      got.insert(Mesh::startOf(h) == kept ? h->end->id : Mesh::startOf(h)->id);
    }
    std::set<int32_t> want;
    for (const auto& far : c.expected)
      want.insert(id(far.first, far.second));
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace kvgifullmeshattributestest

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"
#include "KvGiProgressiveMeshCore.h"

namespace kvgimeshbuildercornertest {
namespace {

using Mesh = KvGiFullMesh;
using Core = KvGiProgressiveMeshCore;

constexpr int32_t kGrid = 7;
// Faces of face class c have their corners shifted by c times this much, so that the seams
// between classes part corners of different values.
const KvGeVector3d kSeamShift(10, -4, 0.5);
constexpr int kSeamRed = 40;

// Which faces carry which class: the seams they make run straight, turn, end inside the mesh
// or cross.
enum class Seams { kHalves, kBlocks, kScattered };
int faceClass(Seams pattern, int32_t i, int32_t j, int32_t half) {
  switch (pattern) {
    case Seams::kHalves:
      return i < kGrid / 2 ? 0 : 1;
    case Seams::kBlocks:
      return (i >= 2 && i < 5 && j >= 1 && j < 4) ? 1 : (i + j >= 8 ? 2 : 0);
    default:
      return (i * 5 + j * 3 + half * 7) % 11 < 3 ? 1 : ((i * j + half) % 7 == 0 ? 2 : 0);
  }
}

KvCmEntityColor gridRgb(int r, int g, int b) {
  return KvCmEntityColor((uint32_t(KvCmEntityColor::kByColor) << 24) | (uint32_t(r) << 16) |
                         (uint32_t(g) << 8) | uint32_t(b));
}

struct GridInput {
  std::vector<KvGeVector3d> normals;
  std::vector<KvCmEntityColor> colors;
  std::vector<KvGePoint3d> mappings;
  std::map<int32_t, KvGePoint3d> positionOf;
  Seams pattern = Seams::kHalves;
  std::map<int32_t, int> classOfAttribute;  // face-attribute id -> face class
};

// What the corner of a face at a vertex must carry: the vertex's inputs, moved on the right half.
Core::WedgeAttributes expectedCorner(const GridInput& in, int32_t vertexId, int faceClass) {
  Core::WedgeAttributes a;
  const size_t i = size_t(vertexId - 1);
  a.normal = in.normals[i] * (1.0 / in.normals[i].length());
  a.color = in.colors[i];
  a.mapping = in.mappings[i];
  a.mapping = a.mapping + kSeamShift * double(faceClass);
  a.color = gridRgb(a.color.red() + kSeamRed * faceClass, a.color.green(), a.color.blue());
  return a;
}

void buildCorneredGrid(Mesh& m, GridInput& in) {
  for (int32_t j = 0; j < kGrid; ++j)
    for (int32_t i = 0; i < kGrid; ++i) {
      const int32_t id = j * kGrid + i + 1;
      const KvGePoint3d p(i, j, 0.15 * std::sin(1.3 * i) * std::cos(0.9 * j) + 0.02 * i * j);
      m.addVertex(id, p);
      in.positionOf[id] = p;
      in.normals.emplace_back(0.2 * std::sin(double(i)), 0.3 * std::cos(double(j)), 1.0);
      // Even steps keep every midpoint of two neighbours an integer.
      in.colors.push_back(gridRgb(20 + 8 * i, 30 + 6 * j, 100 + 4 * ((i + j) % 5)));
      in.mappings.emplace_back(0.25 * i, 0.5 * j, 0.125 * ((i * j) % 3));
    }
  auto v = [&](int32_t i, int32_t j) { return m.vertexById(j * kGrid + i + 1); };
  int32_t face = 1;
  std::vector<KvCmEntityColor> faceColors;
  for (int32_t j = 0; j + 1 < kGrid; ++j)
    for (int32_t i = 0; i + 1 < kGrid; ++i) {
      m.addFace(face++, {v(i, j), v(i + 1, j), v(i + 1, j + 1)});
      m.addFace(face++, {v(i, j), v(i + 1, j + 1), v(i, j + 1)});
      for (int32_t half = 0; half < 2; ++half)
        faceColors.push_back(gridRgb(0, 0, 60 + 60 * faceClass(in.pattern, i, j, half)));
    }
  m.setFaceData(&faceColors, nullptr);
  m.setVertexData(&in.normals, &in.colors, &in.mappings);
  for (const auto& entry : m.faceAttributes())
    in.classOfAttribute[entry.second] = (entry.first.second.blue() - 60) / 60;
  for (const auto& entry : m.faces()) {
    const Mesh::HalfEdge* h = entry.second->halfEdge;
    for (int k = 0; k < 3; ++k, h = h->next) {
      const Core::WedgeAttributes a =
          expectedCorner(in, h->end->id, in.classOfAttribute.at(entry.second->attributeId));
      Mesh::CornerData record{a.color, a.normal, a.mapping};
      ASSERT_TRUE(m.setCornerData(h->cornerIndex, record));
    }
  }
}

void expectCorner(const Core::WedgeAttributes& got, const Core::WedgeAttributes& want, int slack) {
  EXPECT_NEAR(got.normal.x, want.normal.x, 1e-9);
  EXPECT_NEAR(got.normal.y, want.normal.y, 1e-9);
  EXPECT_NEAR(got.normal.z, want.normal.z, 1e-9);
  EXPECT_NEAR(got.mapping.x, want.mapping.x, 1e-9);
  EXPECT_NEAR(got.mapping.y, want.mapping.y, 1e-9);
  EXPECT_NEAR(got.mapping.z, want.mapping.z, 1e-9);
  EXPECT_EQ(got.color.colorMethod(), want.color.colorMethod());
  // A corner shared across a midpoint collapse comes back as the mirror of an integer midpoint,
  // which cannot restore an odd difference: one unit per channel and midpoint split at most.
  EXPECT_LE(std::abs(int(got.color.red()) - int(want.color.red())), slack);
  EXPECT_LE(std::abs(int(got.color.green()) - int(want.color.green())), slack);
  EXPECT_LE(std::abs(int(got.color.blue()) - int(want.color.blue())), slack);
}

// For every vertex, the midpoint collapses on its way into the base mesh: each split that undoes
// one mirrors a truncated colour midpoint, and the corners below inherit what it missed.
std::map<int32_t, int> midpointsOnTheWay(const KvGiMeshSimplifier& simplifier) {
  const auto& records = simplifier.collapses();
  // From collapse `from` on: the midpoint collapses of x, then those of the vertex it went into.
  std::function<int(int32_t, size_t)> after = [&](int32_t x, size_t from) {
    int total = 0;
    for (size_t t = from; t < records.size(); ++t) {
      const auto& r = records[t];
      if (r.keptId != x && r.removedId != x) continue;
      if (r.placement == 1) ++total;
      if (r.removedId == x) return total + after(r.keptId, t + 1);
    }
    return total;
  };
  std::map<int32_t, int> out;
  for (const auto& r : records)
    for (int32_t id : {r.keptId, r.removedId})
      out[id] = after(id, 0);
  return out;
}

std::unique_ptr<Core> simplifiedGrid(Mesh& m, GridInput& in, uint32_t placementsSeed,
                                     std::map<int32_t, int>* midpoints = nullptr) {
  buildCorneredGrid(m, in);
  KvGiMeshSimplifier simplifier(m);
  simplifier.setSeed(placementsSeed);
  simplifier.simplify();
  if (midpoints) *midpoints = midpointsOnTheWay(simplifier);
  std::unique_ptr<Core> core = simplifier.buildProgressiveMesh();
  core->setDataFlags(7, core->faceDataFlags(), core->edgeDataFlags());
  return core;
}

TEST(MeshBuilderCorners, EverySplitGivesBackTheFullMeshsCorners) {
  for (const Seams pattern : {Seams::kHalves, Seams::kBlocks, Seams::kScattered})
    for (uint32_t seed : {1u, 7u}) {
      SCOPED_TRACE(testing::Message() << "pattern " << int(pattern) << " seed " << seed);
      Mesh m;
      GridInput in;
      in.pattern = pattern;
      std::map<int32_t, int> midpoints;
      std::unique_ptr<Core> core = simplifiedGrid(m, in, seed, &midpoints);
      ASSERT_GT(core->splitCount(), 15u);
      // Halfway the seam already parts the corners that differ.
      ASSERT_TRUE(core->setLevel(core->splitCount() / 2));
      EXPECT_GT(core->wedgeCount(), core->vertexCount());
      ASSERT_TRUE(core->setLevel(core->splitCount()));
      ASSERT_EQ(core->vertexCount(), uint32_t(kGrid * kGrid));
      ASSERT_EQ(core->faceCount(), uint32_t(2 * (kGrid - 1) * (kGrid - 1)));
      ASSERT_EQ(core->faceCount(), m.faces().size());
      // Positions come back through sums of deltas: the nearest input vertex, within rounding.
      auto idAt = [&](const KvGePoint3d& p) {
        for (const auto& entry : in.positionOf)
          if ((entry.second - p).length() < 1e-9) return entry.first;
        return 0;
      };
      const auto& wedges = core->wedges();
      for (size_t f = 0; f < core->faces().size(); ++f) {
        const Core::Face& face = core->faces()[f];
        const int cls = in.classOfAttribute.at(face.faceKey);
        for (int32_t w : face.wedge) {
          const Core::Wedge& wedge = wedges.at(size_t(w));
          const int32_t id = idAt(core->positions().at(size_t(wedge.vertex)));
          ASSERT_NE(id, 0) << "face " << f;
          SCOPED_TRACE(testing::Message() << "face " << f << " vertex " << id);
          expectCorner(wedge.attributes, expectedCorner(in, id, cls), std::max(1, midpoints[id]));
        }
      }
      // As many wedges as the full mesh has distinct corner records.
      std::set<int32_t> records;
      for (const auto& entry : m.faces()) {
        const Mesh::HalfEdge* h = entry.second->halfEdge;
        for (int k = 0; k < 3; ++k, h = h->next)
          records.insert(h->cornerIndex);
      }
      EXPECT_EQ(core->wedgeCount(), records.size());
    }
}

TEST(MeshBuilderCorners, LevelsUpAndBackKeepTheCorners) {
  for (const Seams pattern : {Seams::kHalves, Seams::kScattered}) {
    SCOPED_TRACE(int(pattern));
    Mesh m;
    GridInput in;
    in.pattern = pattern;
    std::unique_ptr<Core> core = simplifiedGrid(m, in, 3);
    const uint32_t n = core->splitCount();
    ASSERT_GT(n, 10u);
    for (uint32_t level : {0u, n / 4, n / 2, n - 3}) {
      SCOPED_TRACE(level);
      ASSERT_TRUE(core->setLevel(level));
      const std::vector<Core::Wedge> before = core->wedges();
      const std::vector<Core::Face> faces = core->faces();
      ASSERT_TRUE(core->setLevel(std::min(n, level + 3)));
      ASSERT_TRUE(core->setLevel(n));
      ASSERT_TRUE(core->setLevel(level));
      ASSERT_EQ(core->wedges().size(), before.size());
      ASSERT_EQ(core->faces().size(), faces.size());
      for (size_t f = 0; f < faces.size(); ++f) {
        EXPECT_EQ(core->faces()[f].wedge, faces[f].wedge) << f;
        EXPECT_EQ(core->faces()[f].faceKey, faces[f].faceKey) << f;
      }
      for (size_t w = 0; w < before.size(); ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(core->wedges()[w].vertex, before[w].vertex);
        expectCorner(core->wedges()[w].attributes, before[w].attributes, 0);
      }
    }
  }
}

TEST(MeshBuilderCorners, SplitsCarryOnlyTheKeysAndEntriesTheyNeed) {
  Mesh m;
  GridInput in;
  std::unique_ptr<Core> core = simplifiedGrid(m, in, 5);
  uint32_t explicitKeys = 0, oneFace = 0;
  for (uint32_t i = 0; i < core->splitCount(); ++i) {
    SCOPED_TRACE(i);
    const KvGiVertexSplit& s = core->splitAt(i);
    const bool two = s.rotationCount >= 2;
    // Corner entries: one or two for the first face, at most two for the second, one per
    // third corner made new.
    EXPECT_GE(s.corners.size(), 1u);
    EXPECT_LE(s.corners.size(), two ? 6u : 3u);
    if (!two) {
      ++oneFace;
      EXPECT_EQ(s.secondEdgeKeys, (std::array<int32_t, 3>{0, 0, 0}));
      EXPECT_EQ(s.code & (1u << 5), 1u << 5);
      EXPECT_EQ(s.code & (1u << 8), 1u << 8);
      EXPECT_EQ(s.code & ((1u << 6) | (1u << 9) | (1u << 15)), 0u);
    }
    if (s.code & (1u << 14))
      ++explicitKeys;
    else
      EXPECT_EQ(s.firstFaceKey, 0);
  }
  EXPECT_GT(oneFace, 0u) << "the grid's border is collapsed too";
  // Only splits across the seam between the two face colours need a key of their own.
  EXPECT_GT(explicitKeys, 0u);
  EXPECT_LT(explicitKeys * 3, core->splitCount());
}

TEST(MeshBuilderCorners, WithoutCornerDataEveryVertexHasOneWedge) {
  Mesh m;
  for (int32_t j = 0; j < 4; ++j)
    for (int32_t i = 0; i < 4; ++i)
      m.addVertex(j * 4 + i + 1, KvGePoint3d(i, j, 0.1 * i * j));
  int32_t face = 1;
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t a = j * 4 + i + 1;
      m.addFace(face++, {m.vertexById(a), m.vertexById(a + 1), m.vertexById(a + 5)});
      m.addFace(face++, {m.vertexById(a), m.vertexById(a + 5), m.vertexById(a + 4)});
    }
  KvGiMeshSimplifier simplifier(m);
  simplifier.simplify();
  std::unique_ptr<Core> core = simplifier.buildProgressiveMesh();
  ASSERT_GT(core->splitCount(), 0u);
  for (uint32_t i = 0; i < core->splitCount(); ++i)
    EXPECT_TRUE(core->splitAt(i).corners.empty());
  for (uint32_t level = 0; level <= core->splitCount(); ++level) {
    ASSERT_TRUE(core->setLevel(level));
    EXPECT_EQ(core->wedgeCount(), core->vertexCount()) << level;
  }
}

// A triangle has no collapse that leaves a surface, and neither has a tetrahedron (each collapse
// would lay two faces on the same three vertices): the core is the full mesh, with no splits.
TEST(MeshBuilderCorners, AMeshWithoutCollapsesIsTheBaseLevelAsItStands) {
  struct Case {
    const char* name;
    std::vector<KvGePoint3d> points;
    std::vector<std::array<int32_t, 3>> faces;  // vertex ids
  };
  const Case cases[] = {
      {"triangle", {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {{1, 2, 3}}},
      {"tetrahedron",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    for (size_t i = 0; i < c.points.size(); ++i) m.addVertex(int32_t(i) + 1, c.points[i]);
    int32_t id = 1;
    for (const auto& f : c.faces)
      m.addFace(id++, {m.vertexById(f[0]), m.vertexById(f[1]), m.vertexById(f[2])});
    // One normal per vertex, pointing away from the centroid, so that every vertex has one record.
    KvGePoint3d centre(0, 0, 0);
    for (const KvGePoint3d& p : c.points) centre += (p - KvGePoint3d(0, 0, 0)) * (1.0 / double(c.points.size()));
    std::vector<KvGeVector3d> normals;
    for (const KvGePoint3d& p : c.points) {
      KvGeVector3d n = c.points.size() == 3 ? KvGeVector3d(0, 0, 1) : p - centre;
      normals.push_back(n * (1.0 / n.length()));
    }
    m.setVertexData(&normals, nullptr, nullptr);
    KvGiMeshSimplifier simplifier(m);
    simplifier.simplify();
    EXPECT_TRUE(simplifier.collapses().empty());
    std::unique_ptr<Core> core = simplifier.buildProgressiveMesh();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->splitCount(), 0u);
    EXPECT_FALSE(core->setLevel(0)) << "no splits: no level to move to";
    EXPECT_EQ(core->currentLevel(), 0u);
    EXPECT_EQ(core->wedgeCount(), uint32_t(c.points.size()));
    std::vector<KvGePoint3d> vertices;
    std::vector<int32_t> faceList;
    ASSERT_TRUE(core->shell(vertices, faceList));
    ASSERT_EQ(vertices.size(), c.points.size());
    for (size_t i = 0; i < vertices.size(); ++i) EXPECT_TRUE(vertices[i] == c.points[i]) << i;
    std::vector<int32_t> expectedList;
    for (const auto& f : c.faces) expectedList.insert(expectedList.end(), {3, f[0] - 1, f[1] - 1, f[2] - 1});
    EXPECT_EQ(faceList, expectedList);
    // Across every edge of a closed surface lies a face; a lone triangle has none.
    for (const Core::Adjacency& across : core->adjacency())
      for (int32_t f : across) EXPECT_EQ(f >= 0, c.faces.size() > 1);
    Core::VertexData data;
    ASSERT_EQ(core->vertexData(data, 1u) & 1u, 1u);
    ASSERT_EQ(data.normals.size(), normals.size());
    for (size_t i = 0; i < normals.size(); ++i)
      EXPECT_LT((data.normals[i] - normals[i]).length(), 1e-9) << i;
  }
}

}  // namespace
}  // namespace kvgimeshbuildercornertest

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGiProgressiveMeshCore.h"

namespace kvgiprogressivemeshcoredatatest {
namespace {

using Core = KvGiProgressiveMeshCore;

KvCmEntityColor rgb(uint32_t r, uint32_t g, uint32_t b) {
  return KvCmEntityColor((uint32_t(KvCmEntityColor::kByColor) << 24) | (r << 16) | (g << 8) | b);
}

void expectVector(const KvGeVector3d& v, double x, double y, double z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}

// Two triangles over the unit square's diagonal: face 0 (v0, v1, v2), face 1 (v2, v1, v3), one
// wedge per vertex, sharing the edge v1-v2.
void fillSquare(Core& core) {
  core.positions() = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  for (int32_t v = 0; v < 4; ++v) {
    Core::Wedge w;
    w.vertex = v;
    core.wedges().push_back(w);
  }
  Core::Face f0;
  f0.wedge = {0, 1, 2};
  Core::Face f1;
  f1.wedge = {2, 1, 3};
  core.faces() = {f0, f1};
  // Face 0's edge opposite corner 0 (v1-v2) meets face 1, whose edge opposite corner 2 it is.
  core.adjacency() = {{1, -1, -1}, {-1, -1, 0}};
}

struct SplitCase {
  const char* name;
  int32_t reference;
  int32_t rotation;
  uint32_t code;
  int32_t wedgeZeroVertex;  // v0's wedge points here
  int32_t faceZeroOuter;    // face 0's adjacency entry 1
  bool refused;
};

// vt a new wedge, vs the outer face's wedge, third corner from the outer face.
constexpr uint32_t kOneFaceCode = (2u << 7) | (3u << 4) | (1u << 10);

TEST(ProgressiveMeshCoreData, ARefusedSplitLeavesTheLevelUntouched) {
  const SplitCase cases[] = {
      {"valid", 0, 0, kOneFaceCode, 0, -1, false},
      {"reference face beyond", 2, 0, kOneFaceCode, 0, -1, true},
      {"corner 3", 0, 0, kOneFaceCode | 3u, 0, -1, true},
      {"negative rotation", 0, -1, kOneFaceCode, 0, -1, true},
      // Without a ring there is no reference face to take the third corner from.
      {"third corner missing", 0, 0, kOneFaceCode & ~(3u << 10), 0, -1, true},
      {"vertex beyond positions", 0, 0, kOneFaceCode, 9, -1, true},
      {"outer face lacks the vertex", 0, 1, kOneFaceCode, 0, 1, true},
      {"outer face beyond", 0, 1, kOneFaceCode, 0, 7, true},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Core core;
    fillSquare(core);
    core.wedges()[0].vertex = c.wedgeZeroVertex;
    core.adjacency()[0][1] = c.faceZeroOuter;
    auto split = std::make_unique<KvGiVertexSplit>();
    split->referenceFace = c.reference;
    split->rotationCount = c.rotation;
    split->code = c.code;
    split->smallDelta = KvGeVector3d(0.5, -0.5, 0);
    core.appendSplit(std::move(split));
    const std::vector<Core::Adjacency> adjacencyBefore = core.adjacency();
    const uint32_t wedgesBefore = core.wedgeCount();
    std::vector<KvGePoint3d> positionsBefore;
    std::vector<int32_t> facesBefore;
    if (!c.refused)
      core.shell(positionsBefore, facesBefore);
    else
      positionsBefore = core.positions();

    if (c.refused) {
      EXPECT_THROW(core.setLevel(1), KvError);
      EXPECT_EQ(core.currentLevel(), 0u);
      EXPECT_EQ(core.faceCount(), 2u);
      EXPECT_EQ(core.vertexCount(), 4u);
      EXPECT_EQ(core.wedgeCount(), wedgesBefore);
      EXPECT_EQ(core.adjacency(), adjacencyBefore);
      EXPECT_EQ(core.positions().size(), positionsBefore.size());
      continue;
    }
    ASSERT_TRUE(core.setLevel(1));
    EXPECT_EQ(core.faceCount(), 3u);
    EXPECT_EQ(core.vertexCount(), 5u);
    // The new vertex lies at v0 moved by the small delta; the new face is (v0, vt, v1).
    EXPECT_EQ(core.positions()[4], KvGePoint3d(0.5, -0.5, 0));
    std::vector<KvGePoint3d> v;
    std::vector<int32_t> faces;
    core.shell(v, faces);
    EXPECT_EQ(std::vector<int32_t>(faces.end() - 4, faces.end()),
              (std::vector<int32_t>{3, 0, 4, 1}));
    ASSERT_TRUE(core.setLevel(0));
    core.shell(v, faces);
    EXPECT_EQ(faces, facesBefore);
    EXPECT_EQ(v, positionsBefore);
    EXPECT_EQ(core.wedgeCount(), wedgesBefore);
    EXPECT_EQ(core.adjacency(), adjacencyBefore);
  }
}

// Without splits no level can be reached, and the base mesh is still there; with one, any level
// beyond it means the finest.
TEST(ProgressiveMeshCoreData, LevelsAreClampedAndACoreWithoutSplitsStaysPut) {
  Core empty;
  fillSquare(empty);
  for (uint32_t level : {0u, 1u, 100u}) EXPECT_FALSE(empty.setLevel(level)) << level;
  std::vector<KvGePoint3d> v;
  std::vector<int32_t> faces;
  EXPECT_TRUE(empty.shell(v, faces));
  EXPECT_EQ(v.size(), 4u);
  EXPECT_EQ(faces, (std::vector<int32_t>{3, 0, 1, 2, 3, 2, 1, 3}));

  Core core;
  fillSquare(core);
  auto split = std::make_unique<KvGiVertexSplit>();
  split->code = kOneFaceCode;
  core.appendSplit(std::move(split));
  ASSERT_TRUE(core.setLevel(1000));
  EXPECT_EQ(core.currentLevel(), 1u);
  EXPECT_EQ(core.faceCount(), 3u);
  ASSERT_TRUE(core.setLevel(0));
  EXPECT_EQ(core.faceCount(), 2u);
}

// The estimate counts each array by its record size, each split by its corners, and the fixed
// parts once.
TEST(ProgressiveMeshCoreData, MemoryUsageCountsEveryArrayAndTable) {
  Core core;
  EXPECT_EQ(core.memoryUsage(), 16u + 68u + 107u);
  fillSquare(core);  // 4 wedges, 2 faces, 4 positions, 2 adjacency triples
  for (size_t corners : {1u, 3u}) {
    auto split = std::make_unique<KvGiVertexSplit>();
    split->corners.resize(corners);
    core.appendSplit(std::move(split));
  }
  core.setFaceAttributes({{1, {}}, {2, {}}});
  core.setEdgeDataTable({{1, 7}, {2, 8}, {3, 9}});
  const uint64_t arrays = 56 * 4 + 28 * 2 + 24 * 4 + 12 * 2;
  const uint64_t splits = (54 * 1 + 108) + (54 * 3 + 108);
  EXPECT_EQ(core.memoryUsage(), arrays + splits + 16 + 68 + 5 * 3 + 12 * 2 + 107);
}

// Flags the core lacks deliver nothing, and the arrays are left empty.
TEST(ProgressiveMeshCoreData, DataTheCoreLacksIsNotDelivered) {
  Core core;
  fillSquare(core);
  core.setDataFlags(1, 4, 0);
  Core::VertexData vertex;
  vertex.colors.resize(3);
  EXPECT_EQ(core.vertexData(vertex, 6), 0u);
  EXPECT_TRUE(vertex.colors.empty() && vertex.normals.empty() && vertex.mappings.empty());
  EXPECT_EQ(core.vertexData(vertex, 7), 1u);
  EXPECT_EQ(vertex.normals.size(), 4u);
  EXPECT_TRUE(vertex.colors.empty());
  Core::FaceData face;
  EXPECT_EQ(core.faceData(face, 3), 0u);
  EXPECT_EQ(core.faceData(face, 7), 4u);
  EXPECT_EQ(face.normals.size(), 2u);
  EXPECT_TRUE(face.colors.empty() && face.materials.empty());
  std::vector<uint8_t> bytes(5, 1);
  EXPECT_EQ(core.edgeData(bytes, 1), 0u);
  EXPECT_TRUE(bytes.empty());
}

TEST(ProgressiveMeshCoreData, PerVertexDataSumsNormalsAndTakesTheLastWedge) {
  Core core;
  fillSquare(core);
  auto& w = core.wedges();
  w[0].attributes.normal = KvGeVector3d(0, 0, 1);
  w[1].attributes.normal = KvGeVector3d(0, 0, 2);
  w[2].attributes.normal = KvGeVector3d(3, 0, 0);
  w[3].attributes.normal = KvGeVector3d(0, 3, 4);
  for (int32_t v = 0; v < 4; ++v) {
    w[size_t(v)].attributes.color = rgb(10u * uint32_t(v), 0, 0);
    w[size_t(v)].attributes.mapping = KvGePoint3d(v, 0, 0);
  }
  // A second wedge at v0 with the opposite normal, one at v2 at right angles, later in order.
  Core::Wedge extra;
  extra.vertex = 0;
  extra.attributes.normal = KvGeVector3d(0, 0, -1);
  extra.attributes.color = rgb(0, 200, 0);
  w.push_back(extra);
  extra.vertex = 2;
  extra.attributes.normal = KvGeVector3d(0, 3, 0);
  extra.attributes.mapping = KvGePoint3d(7, 7, 7);
  w.push_back(extra);
  core.setDataFlags(3, 0, 0);

  Core::VertexData out;
  out.mappings.assign(9, KvGePoint3d(5, 5, 5));
  EXPECT_EQ(core.vertexData(out, 7), 3);
  EXPECT_TRUE(out.mappings.empty());
  ASSERT_EQ(out.normals.size(), 4u);
  expectVector(out.normals[0], 0, 0, 0);
  expectVector(out.normals[1], 0, 0, 1);
  const double r = 1.0 / std::sqrt(2.0);
  EXPECT_NEAR(out.normals[2].x, r, 1e-15);
  EXPECT_NEAR(out.normals[2].y, r, 1e-15);
  EXPECT_NEAR(out.normals[3].y, 0.6, 1e-15);
  EXPECT_NEAR(out.normals[3].z, 0.8, 1e-15);
  ASSERT_EQ(out.colors.size(), 4u);
  EXPECT_EQ(out.colors[0], rgb(0, 200, 0));
  EXPECT_EQ(out.colors[1], rgb(10, 0, 0));
  EXPECT_EQ(out.colors[2], rgb(0, 200, 0));

  // Mapping coordinates are not in the flags: nothing, and empty arrays.
  EXPECT_EQ(core.vertexData(out, 4), 0);
  EXPECT_TRUE(out.normals.empty() && out.colors.empty() && out.mappings.empty());
  core.setDataFlags(4, 0, 0);
  EXPECT_EQ(core.vertexData(out, 4), 4);
  EXPECT_EQ(out.mappings[2], KvGePoint3d(7, 7, 7));
  EXPECT_EQ(out.mappings[3], KvGePoint3d(3, 0, 0));
}

TEST(ProgressiveMeshCoreData, UnknownFaceAndEdgeKeysGiveZeros) {
  Core core;
  fillSquare(core);
  core.faces()[0].faceKey = 5;
  core.faces()[1].faceKey = 77;
  core.faces()[0].edgeKey = {1, 2, -1};
  core.faces()[1].edgeKey = {-1, 3, 2};
  std::map<int32_t, Core::FaceAttribute> table;
  // A material identifier fills 64 bits: it is an object's address as the caller holds it.
  table[5] = {rgb(255, 0, 0), 0x7F3400000042ull};
  core.setFaceAttributes(table);
  core.setEdgeDataTable({{1, 9}, {2, 4}});
  for (int32_t v = 0; v < 4; ++v)
    core.wedges()[size_t(v)].attributes.normal = KvGeVector3d(0, v, 1);
  core.setDataFlags(0, 7, 1);

  Core::FaceData faces;
  faces.materials.assign(5, 0xDEAD);
  faces.colors.assign(5, rgb(1, 2, 3));
  EXPECT_EQ(core.faceData(faces, 7), 7);
  EXPECT_EQ(faces.materials, (std::vector<uint64_t>{0x7F3400000042ull, 0}));
  EXPECT_EQ(faces.colors, (std::vector<KvCmEntityColor>{rgb(255, 0, 0), rgb(0, 0, 0)}));
  // Face 0: (0,0,1) + (0,1,1) + (0,2,1) = (0,3,3).
  const double r = 1.0 / std::sqrt(2.0);
  EXPECT_NEAR(faces.normals[0].y, r, 1e-15);
  EXPECT_NEAR(faces.normals[0].z, r, 1e-15);
  // Face 1: (0,2,1) + (0,1,1) + (0,3,1) = (0,6,3).
  EXPECT_NEAR(faces.normals[1].y, 6 / std::sqrt(45.0), 1e-15);

  std::vector<uint8_t> bytes(20, 0xEE);
  EXPECT_EQ(core.edgeData(bytes, 1), 1);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{9, 4, 0, 0, 0, 4}));
  core.setDataFlags(0, 0, 0);
  EXPECT_EQ(core.edgeData(bytes, 1), 0);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(core.faceData(faces, 7), 0);
  EXPECT_TRUE(faces.materials.empty() && faces.colors.empty() && faces.normals.empty());
  // A key asked for is made with no colour and material 0.
  EXPECT_EQ(core.faceAttribute(8).material, 0u);
  EXPECT_EQ(core.faceAttribute(8).color.colorMethod(), KvCmEntityColor::kNone);
  EXPECT_EQ(core.faceAttributes().size(), 2u);
}

TEST(ProgressiveMeshCoreData, InterpolatedCornersWeighTheFirstByT) {
  Core::WedgeAttributes a;
  a.normal = KvGeVector3d(1, 0, 0);
  a.color = rgb(200, 0, 40);
  a.mapping = KvGePoint3d(4, 0, 0);
  Core::WedgeAttributes b;
  b.normal = KvGeVector3d(0, 1, 0);
  b.color = rgb(0, 100, 40);
  b.mapping = KvGePoint3d(0, 8, 0);
  const Core::WedgeAttributes m = Core::interpolateCorner(a, b, 0.25);
  const double len = std::sqrt(0.25 * 0.25 + 0.75 * 0.75);
  EXPECT_NEAR(m.normal.x, 0.25 / len, 1e-15);
  EXPECT_NEAR(m.normal.y, 0.75 / len, 1e-15);
  EXPECT_EQ(m.color, rgb(50, 75, 40));
  EXPECT_EQ(m.mapping, KvGePoint3d(1, 6, 0));
  // No colour on one side gives no colour; opposite normals at the midpoint stay zero.
  b.color = KvCmEntityColor(uint32_t(KvCmEntityColor::kNone) << 24);
  b.normal = KvGeVector3d(-1, 0, 0);
  const Core::WedgeAttributes h = Core::interpolateCorner(a, b, 0.5);
  EXPECT_EQ(h.color.colorMethod(), KvCmEntityColor::kNone);
  expectVector(h.normal, 0, 0, 0);
}

}  // namespace
}  // namespace kvgiprogressivemeshcoredatatest

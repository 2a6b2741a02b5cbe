// The generator: the face-list walk with its report and face ids, the attributes it hands to the
// full mesh and the flags of the mesh it builds, and its stream reads.
#include "KvGiProgressiveMeshGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiProgressiveMeshImpl.h"
#include "KvMemoryStream.h"
#include "KvTestSupport.h"

namespace kvgimeshgeneratortest {
namespace {

// A bumpy n x n grid, each square cut in two: a disc of 2 n^2 faces that simplifies.
struct Bumps {
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faces;
};
Bumps bumpyGrid(int n) {
  Bumps s;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      s.vertices.emplace_back(i, j, 0.05 * ((i * 7 + j * 3) % 5));
  auto at = [n](int i, int j) { return j * (n + 1) + i; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      s.faces.insert(s.faces.end(), {3, at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      s.faces.insert(s.faces.end(), {3, at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return s;
}

// A corner of the bumpy grid, by its grid position: splits restore positions by adding deltas,
// which may round the last bits away.
using Corner = std::tuple<long, long, long>;
Corner gridCorner(const KvGePoint3d& p) {
  return Corner{std::lround(p.x), std::lround(p.y), std::lround(20.0 * p.z)};
}
// A triangle by its corner positions, rotated to start at the smallest (orientation kept).
std::array<Corner, 3> keyOf(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c) {
  std::array<Corner, 3> t{gridCorner(a), gridCorner(b), gridCorner(c)};
  std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  return t;
}

TEST(ProgressiveMeshGeneratorWalk, EveryTriedTriangleTakesAFaceId) {
  const std::vector<KvGePoint3d> v = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                      {0, 1, 0}, {0, 0, 1}, {2, 0, 0}};
  struct Case {
    const char* name;
    std::vector<int32_t> faces;
    uint8_t report;
    std::map<int32_t, std::vector<int32_t>> triangles;  // face id -> vertex ids from 1
  };
  const Case cases[] = {
      {"a quadrilateral", {4, 0, 1, 2, 3}, 0x10, {{1, {1, 2, 3}}, {2, {1, 3, 4}}}},
      {"a repeated vertex spends its id", {3, 0, 1, 1, 3, 0, 1, 2}, 0x01, {{2, {1, 2, 3}}}},
      {"a missing vertex spends its id", {3, 0, 1, 9, 3, 0, 1, 2}, 0x04, {{2, {1, 2, 3}}}},
      {"the largest index is missing", {3, 0, 2147483647, 2, 3, 0, 1, 2}, 0x04, {{2, {1, 2, 3}}}},
      {"a pentagon is not tried", {5, 0, 1, 2, 3, 4, 3, 0, 1, 2}, 0x04, {{1, {1, 2, 3}}}},
      {"an empty entry", {0, 3, 0, 1, 2}, 0x04, {{1, {1, 2, 3}}}},
      {"a hole loop stepped over", {-3, 0, 1, 2, 3, 0, 1, 2}, 0x04, {{1, {1, 2, 3}}}},
      {"collinear corners", {3, 0, 1, 5, 3, 0, 1, 2}, 0x08, {{2, {1, 2, 3}}}},
      {"a directed edge twice",
       {4, 0, 1, 2, 3, 3, 0, 1, 4},
       0x12,
       {{1, {1, 2, 3}}, {2, {1, 3, 4}}}},
      {"a face cut short ends the walk", {3, 0, 1, 2, 3, 2, 1}, 0x04, {{1, {1, 2, 3}}}},
      {"a count that runs far past the end",
       {3, 0, 1, 2, -2147483647 - 1, 2, 1, 4},
       0x04,
       {{1, {1, 2, 3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGiProgressiveMeshGeneratorImpl g;
    EXPECT_EQ(g.setShell(int32_t(v.size()), v.data(), int32_t(c.faces.size()), c.faces.data()),
              c.report);
    EXPECT_EQ(g.report(), c.report);
    std::map<int32_t, std::vector<int32_t>> got;
    for (const auto& f : g.fullMesh()->faces())
      for (const KvGiFullMesh::Vertex* x : KvGiFullMesh::faceVertices(f.second.get()))
        got[f.first].push_back(x->id);
    EXPECT_EQ(got, c.triangles);
    EXPECT_EQ(g.fullMesh()->vertices().size(), v.size());
  }
  // A second shell replaces the first and its report.
  KvGiProgressiveMeshGeneratorImpl g;
  const int32_t bad[] = {3, 0, 1, 1};
  const int32_t good[] = {3, 0, 1, 2};
  EXPECT_EQ(g.setShell(int32_t(v.size()), v.data(), 4, bad), 0x01);
  EXPECT_EQ(g.setShell(3, v.data(), 4, good), 0);
  EXPECT_EQ(g.fullMesh()->faces().size(), 1u);
  EXPECT_EQ(g.fullMesh()->vertices().size(), 3u);
}

class ProgressiveMeshGeneratorData : public ::testing::Test {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(ProgressiveMeshGeneratorData, TheMeshsFlagsSayWhichAttributesWereGiven) {
  const Bumps s = bumpyGrid(3);
  const size_t faces = s.faces.size() / 4;
  const std::vector<int16_t> indices(faces, 5);
  const std::vector<KvCmEntityColor> trueColors(faces, KvCmEntityColor(0xC2102030));
  const std::vector<KvGiObjectId> materials(faces, nullptr);
  const std::vector<KvGeVector3d> normals(s.vertices.size(), KvGeVector3d(0, 0, 1));
  const std::vector<KvCmEntityColor> vertexColors(s.vertices.size(), KvCmEntityColor(0xC2FF0000));
  const std::vector<KvGePoint3d> mappings(s.vertices.size(), KvGePoint3d(0.5, 0.5, 0));
  const std::vector<uint8_t> visibility(faces * 3, 1);
  struct Case {
    const char* name;
    bool faceData, vertexData, edgeData;
    bool indices, trueColors, materials;
    bool normals, vertexColors, mappings;
    bool visibility;
    uint8_t vertexFlags, faceFlags, edgeFlags;
  };
  const Case cases[] = {
      {"nothing", false, false, false, false, false, false, false, false, false, false, 0, 4, 0},
      {"empty records", true, true, true, false, false, false, false, false, false, false, 0, 4, 0},
      {"colour indices", true, false, false, true, false, false, false, false, false, false, 0, 6,
       0},
      {"true colours", true, false, false, false, true, false, false, false, false, false, 0, 6, 0},
      {"materials", true, false, false, false, false, true, false, false, false, false, 0, 5, 0},
      {"every face array", true, false, false, true, true, true, false, false, false, false, 0, 7,
       0},
      {"vertex normals", false, true, false, false, false, false, true, false, false, false, 1, 4,
       0},
      {"vertex colours", false, true, false, false, false, false, false, true, false, false, 2, 4,
       0},
      {"mapping coordinates", false, true, false, false, false, false, false, false, true, false, 4,
       4, 0},
      {"edge values", false, false, true, false, false, false, false, false, false, true, 0, 4, 1},
      {"everything", true, true, true, true, false, true, true, true, true, true, 7, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGiFaceData fd;
    if (c.indices) fd.colors = indices.data();
    if (c.trueColors) fd.trueColors = trueColors.data();
    if (c.materials) fd.materials = materials.data();
    KvGiVertexData vd;
    if (c.normals) vd.normals = normals.data();
    if (c.vertexColors) vd.trueColors = vertexColors.data();
    if (c.mappings) vd.mappingCoords = mappings.data();
    KvGiEdgeData ed;
    if (c.visibility) ed.setVisibility(visibility.data());
    KvGiProgressiveMeshGeneratorImpl g;
    ASSERT_EQ(g.setShell(int32_t(s.vertices.size()), s.vertices.data(), int32_t(s.faces.size()),
                         s.faces.data()),
              0);
    const KvGiProgressiveMeshPtr mesh = g.generate(
        c.vertexData ? &vd : nullptr, c.faceData ? &fd : nullptr, c.edgeData ? &ed : nullptr);
    ASSERT_FALSE(mesh.isNull());
    EXPECT_EQ(mesh->vertexDataFlags(), c.vertexFlags);
    EXPECT_EQ(mesh->faceDataFlags(), c.faceFlags);
    EXPECT_EQ(mesh->edgeDataFlags(), c.edgeFlags);
    EXPECT_GT(mesh->levelCount(), 0u);
    // Given or not, the corners carry normals: unit vectors on the side the sheet faces (up).
    // The records in use follow one unused record per vertex and one more.
    const auto& corners = g.fullMesh()->cornerData();
    const size_t firstInUse = s.vertices.size() + 1;
    ASSERT_GT(corners.size(), firstInUse);
    for (size_t i = firstInUse; i < corners.size(); ++i) {
      EXPECT_NEAR(corners[i].normal.length(), 1.0, 1e-9) << "corner " << i;
      EXPECT_GT(corners[i].normal.z, 0.0) << "corner " << i;
    }
  }
}

TEST_F(ProgressiveMeshGeneratorData, ColourIndicesBecomeFaceColours) {
  const Bumps s = bumpyGrid(2);
  const size_t faces = s.faces.size() / 4;
  ASSERT_EQ(faces, 8u);
  // By block, an index, by layer for 256 and above, the largest index.
  const std::vector<int16_t> indices = {0, 7, 256, 300, 255, 1, -5, 257};
  const std::vector<uint32_t> expected = {0xC1000000, 0xC3000007, 0xC0000000, 0xC0000000,
                                          0xC30000FF, 0xC3000001, 0xC0000000, 0xC0000000};
  std::map<std::array<Corner, 3>, uint32_t> byTriangle;
  for (size_t f = 0; f < faces; ++f) {
    const int32_t* c = &s.faces[4 * f + 1];
    byTriangle[keyOf(s.vertices[c[0]], s.vertices[c[1]], s.vertices[c[2]])] = expected[f];
  }
  KvGiFaceData fd;
  fd.colors = indices.data();
  KvGiProgressiveMeshGeneratorImpl g;
  g.setShell(int32_t(s.vertices.size()), s.vertices.data(), int32_t(s.faces.size()),
             s.faces.data());
  const KvGiProgressiveMeshPtr mesh = g.generate(nullptr, &fd, nullptr);
  ASSERT_FALSE(mesh.isNull());
  mesh->setLevel(mesh->levelCount());
  std::vector<KvGePoint3d> v;
  std::vector<int32_t> f;
  ASSERT_TRUE(mesh->shell(v, f));
  KvGiMeshFaceAttributes data;
  ASSERT_EQ(mesh->faceData(data, kKvGiFaceColors), kKvGiFaceColors);
  ASSERT_EQ(data.colors.size(), faces);
  ASSERT_EQ(f.size(), 4 * faces);
  for (size_t i = 0; i < faces; ++i) {
    const auto key = keyOf(v[f[4 * i + 1]], v[f[4 * i + 2]], v[f[4 * i + 3]]);
    ASSERT_EQ(byTriangle.count(key), 1u) << "face " << i << " is a face of the shell";
    EXPECT_EQ(data.colors[i].color(), byTriangle[key]) << "face " << i;
  }
}

TEST_F(ProgressiveMeshGeneratorData, EdgeValuesReachTheFinestLevel) {
  const Bumps s = bumpyGrid(3);
  const size_t faces = s.faces.size() / 4;
  std::vector<uint8_t> visibility;
  for (size_t i = 0; i < 3 * faces; ++i)
    visibility.push_back(uint8_t(i % 4 == 0 ? 0 : 1));
  KvGiEdgeData ed;
  ed.setVisibility(visibility.data());
  KvGiProgressiveMeshGeneratorImpl g;
  g.setShell(int32_t(s.vertices.size()), s.vertices.data(), int32_t(s.faces.size()),
             s.faces.data());
  const KvGiProgressiveMeshPtr mesh = g.generate(nullptr, nullptr, &ed);
  ASSERT_FALSE(mesh.isNull());
  mesh->setLevel(mesh->levelCount());
  std::vector<uint8_t> bytes;
  ASSERT_EQ(mesh->edgeData(bytes, 1), 1);
  ASSERT_EQ(bytes.size(), visibility.size());
  std::vector<uint8_t> given = visibility;
  std::sort(given.begin(), given.end());
  std::sort(bytes.begin(), bytes.end());
  EXPECT_EQ(bytes, given) << "every edge keeps its value";
  EXPECT_EQ(mesh->edgeData(bytes, 0), 0) << "nothing delivered unasked";
}

// Per-vertex values that differ from vertex to vertex, so that a corner given to the wrong
// vertex shows: normals leaning every way above the sheet, RGB colours, 3D mapping coordinates.
struct GivenCorners {
  std::vector<KvGeVector3d> normals;
  std::vector<KvCmEntityColor> colors;
  std::vector<KvGePoint3d> mappings;
};
GivenCorners givenCorners(size_t count) {
  GivenCorners g;
  for (size_t i = 0; i < count; ++i) {
    const double a = 0.7 * double(i);
    g.normals.emplace_back(std::sin(a), std::cos(1.3 * a), 2.0 + double(i % 3));
    g.colors.emplace_back(0xC2000000u | uint32_t((17 * i) % 256) << 16 |
                          uint32_t((101 * i + 9) % 256) << 8 | uint32_t((53 * i + 200) % 256));
    g.mappings.emplace_back(0.1 * double(i), 1.0 - 0.05 * double(i), 0.25 * double(i % 4));
  }
  return g;
}
KvGeVector3d unitOf(const KvGeVector3d& v) { return v * (1.0 / v.length()); }

TEST_F(ProgressiveMeshGeneratorData, CornerAttributesComeBackAtTheFinestLevel) {
  const Bumps s = bumpyGrid(4);
  const GivenCorners given = givenCorners(s.vertices.size());
  std::map<Corner, size_t> shellVertex;
  for (size_t i = 0; i < s.vertices.size(); ++i)
    shellVertex[gridCorner(s.vertices[i])] = i;
  struct Case {
    const char* name;
    bool normals, colors, mappings;
  };
  const Case cases[] = {
      {"normals", true, false, false},
      {"colours", false, true, false},
      {"mapping coordinates", false, false, true},
      {"all three", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGiVertexData vd;
    if (c.normals) vd.normals = given.normals.data();
    if (c.colors) vd.trueColors = given.colors.data();
    if (c.mappings) vd.mappingCoords = given.mappings.data();
    KvGiProgressiveMeshGeneratorImpl g;
    ASSERT_EQ(g.setShell(int32_t(s.vertices.size()), s.vertices.data(), int32_t(s.faces.size()),
                         s.faces.data()),
              0);
    const KvGiProgressiveMeshPtr mesh = g.generate(&vd, nullptr, nullptr);
    ASSERT_FALSE(mesh.isNull());
    ASSERT_GT(mesh->levelCount(), 4u) << "the grid simplifies";
    // Down to the base and back up: the corners are restored by every split on the way.
    for (const uint32_t level :
         {mesh->levelCount(), 0u, mesh->levelCount() / 2, mesh->levelCount()})
      mesh->setLevel(level);
    std::vector<KvGePoint3d> v;
    std::vector<int32_t> f;
    ASSERT_TRUE(mesh->shell(v, f));
    ASSERT_EQ(v.size(), s.vertices.size());
    std::vector<size_t> origin;
    for (const KvGePoint3d& p : v) {
      const auto found = shellVertex.find(gridCorner(p));
      ASSERT_NE(found, shellVertex.end());
      origin.push_back(found->second);
    }
    KvGiMeshVertexAttributes data;
    const uint8_t asked = kKvGiVertexNormals | kKvGiVertexColors | kKvGiVertexMappings;
    const uint8_t expectedFlags =
        uint8_t((c.normals ? kKvGiVertexNormals : 0) | (c.colors ? kKvGiVertexColors : 0) |
                (c.mappings ? kKvGiVertexMappings : 0));
    ASSERT_EQ(mesh->vertexData(data, asked), expectedFlags);
    for (size_t k = 0; k < v.size(); ++k) {
      const size_t i = origin[k];
      if (c.normals) {
        EXPECT_LT((data.normals[k] - unitOf(given.normals[i])).length(), 1e-9) << "vertex " << i;
      }
      if (c.colors) EXPECT_EQ(data.colors[k].color(), given.colors[i].color()) << "vertex " << i;
      if (c.mappings) {
        EXPECT_LT(data.mappings[k].distanceTo(given.mappings[i]), 1e-9) << "vertex " << i;
      }
    }
    if (!c.normals) continue;
    // With every corner at its vertex's given normal, a face's normal is the unit sum of its
    // three corners' normals.
    KvGiMeshFaceAttributes faces;
    ASSERT_EQ(mesh->faceData(faces, kKvGiFaceNormals), kKvGiFaceNormals);
    ASSERT_EQ(faces.normals.size(), f.size() / 4);
    for (size_t n = 0; n < faces.normals.size(); ++n) {
      KvGeVector3d sum(0, 0, 0);
      for (int k = 1; k <= 3; ++k)
        sum += unitOf(given.normals[origin[size_t(f[4 * n + k])]]);
      EXPECT_LT((faces.normals[n] - unitOf(sum)).length(), 1e-9) << "face " << n;
    }
  }
}

// Identifiers travel as handles 2^40 above them, so that both halves of a handle matter.
class OffsetMaterialStore : public KvGiMeshHandleSource, public KvGiMeshHandleResolver {
 public:
  static constexpr uint64_t kOffset = uint64_t(1) << 40;
  uint64_t handleOf(uint64_t material) override {
    ++asked;
    return material + kOffset;
  }
  uint64_t materialOf(uint32_t low, uint32_t high) override {
    return ((uint64_t(high) << 32) | low) - kOffset;
  }
  int asked = 0;
};

// Hands out the bytes of one stream from where the split records start.
class BytesSplitReader : public KvGiVertexSplitReader {
 public:
  explicit BytesSplitReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void setStart(int32_t, int64_t position) override { start_ = position; }
  void setEnd(int32_t, int64_t) override {}
  void beginReading(int32_t) override { ++brackets; }
  void endReading(int32_t) override {}
  void seek(int64_t offset) override { at_ = start_ + offset; }
  double readDouble() override {
    const uint64_t raw = take(8);
    double d = 0;
    std::memcpy(&d, &raw, 8);
    return d;
  }
  int32_t readInt32() override { return int32_t(uint32_t(take(4))); }
  int16_t readInt16() override { return int16_t(uint16_t(take(2))); }
  int brackets = 0;

 private:
  uint64_t take(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= uint64_t(bytes_.at(size_t(at_ + i))) << (8 * i);
    at_ += n;
    return v;
  }
  std::vector<uint8_t> bytes_;
  int64_t start_ = 0, at_ = 0;
};

// Face materials of the current level by triangle.
std::map<std::array<Corner, 3>, uint64_t> materialsByTriangle(const KvGiProgressiveMeshEx& mesh) {
  std::vector<KvGePoint3d> v;
  std::vector<int32_t> f;
  mesh.shell(v, f);
  KvGiMeshFaceAttributes data;
  std::map<std::array<Corner, 3>, uint64_t> out;
  if (mesh.faceData(data, kKvGiFaceMaterials) != kKvGiFaceMaterials) return out;
  for (size_t n = 0; n < data.materials.size() && 4 * n + 3 < f.size(); ++n)
    out[keyOf(v[size_t(f[4 * n + 1])], v[size_t(f[4 * n + 2])], v[size_t(f[4 * n + 3])])] =
        data.materials[n];
  return out;
}

TEST_F(ProgressiveMeshGeneratorData, MaterialsAndStreamedSplitsTravelThroughTheHolder) {
  const Bumps s = bumpyGrid(3);
  const size_t faces = s.faces.size() / 4;
  // Identifiers above 32 bits, two of them none; each face remembered by its triangle.
  std::vector<KvGiObjectId> materials;
  std::map<std::array<Corner, 3>, uint64_t> expected;
  for (size_t n = 0; n < faces; ++n) {
    const uint64_t id = n % 7 == 3 ? 0 : 0x7F0000001000ull + 0x40ull * (n % 3);
    materials.push_back(reinterpret_cast<KvGiObjectId>(uintptr_t(id)));
    const int32_t* c = &s.faces[4 * n + 1];
    expected[keyOf(s.vertices[size_t(c[0])], s.vertices[size_t(c[1])], s.vertices[size_t(c[2])])] =
        id;
  }
  KvGiFaceData fd;
  fd.materials = materials.data();
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder =
      KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
  holder->setShell(int32_t(s.vertices.size()), s.vertices.data(), int32_t(s.faces.size()),
                   s.faces.data());
  ASSERT_TRUE(holder->generate(nullptr, &fd, nullptr));
  const uint32_t finest = holder->levelCount();
  ASSERT_GT(finest, 0u);
  holder->setLevel(finest);
  EXPECT_EQ(materialsByTriangle(*holder), expected) << "every face keeps its material";

  OffsetMaterialStore store;
  KvSmartPtr<KvMemoryStream> st = KvMemoryStream::createNew(1 << 16);
  ASSERT_TRUE(holder->write(st.get(), &store, 1));
  EXPECT_GT(store.asked, 0) << "materials are written as handles";
  std::vector<uint8_t> bytes(size_t(st->size()));
  st->toStart();
  st->readBytes(bytes.data(), uint32_t(bytes.size()));

  struct Read {
    const char* name;
    bool resolver, streamed;
  };
  for (const Read r : {Read{"whole, resolved", true, false}, Read{"streamed, resolved", true, true},
                       Read{"whole, unresolved", false, false}}) {
    SCOPED_TRACE(r.name);
    BytesSplitReader splits(bytes);
    st->toStart();
    KvSmartPtr<KvGiProgressiveMeshExImpl> back =
        KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
    KvGiMeshHandleResolver* resolver = r.resolver ? &store : nullptr;
    ASSERT_TRUE(r.streamed ? back->readStreamed(st.get(), &splits, resolver, 1)
                           : back->read(st.get(), resolver, 1));
    ASSERT_TRUE(back->hasProgressiveMesh());
    EXPECT_EQ(back->progressiveMesh()->isStreamed(), r.streamed);
    ASSERT_EQ(back->levelCount(), finest);
    back->setLevel(0);
    back->setLevel(finest);
    if (r.streamed) EXPECT_GT(splits.brackets, 0) << "the level changes read through the reader";
    if (r.resolver) {
      EXPECT_EQ(materialsByTriangle(*back), expected);
    } else {
      // No resolver, no material: the faces answer without them.
      KvGiMeshFaceAttributes data;
      const uint8_t got = back->faceData(data, kKvGiFaceMaterials);
      for (uint64_t m : data.materials)
        EXPECT_EQ(m, 0u);
      EXPECT_TRUE(got == 0 || !data.materials.empty());
    }
    if (!r.streamed) continue;
    // Loaded, the splits no longer need the reader: the levels stay the same without it.
    back->progressiveMesh()->loadAllSplits();
    EXPECT_FALSE(back->progressiveMesh()->isStreamed());
    const int before = splits.brackets;
    back->setLevel(0);
    back->setLevel(finest);
    EXPECT_EQ(splits.brackets, before);
    EXPECT_EQ(materialsByTriangle(*back), expected);
  }
}

TEST_F(ProgressiveMeshGeneratorData, AFaceArrayShorterThanTheTrianglesIsRefused) {
  // Two quadrilaterals split into four triangles: a colour per shell face cannot serve the
  // triangles with ids 3 and 4.
  const std::vector<KvGePoint3d> v = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                      {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  const std::vector<int32_t> faces = {4, 0, 1, 2, 3, 4, 1, 4, 5, 2};
  const std::vector<KvCmEntityColor> colors(2, KvCmEntityColor(0xC2000000));
  KvGiFaceData fd;
  fd.trueColors = colors.data();
  KvGiProgressiveMeshGeneratorImpl g;
  ASSERT_EQ(g.setShell(6, v.data(), int32_t(faces.size()), faces.data()), 0x10);
  EXPECT_EQ(errorRaisedBy([&] { g.generate(nullptr, &fd, nullptr); }), eInvalidIndex);
}

TEST_F(ProgressiveMeshGeneratorData, ShellsWithoutASurfaceBuildNoMesh) {
  const std::vector<KvGePoint3d> bowTie = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  KvGiProgressiveMeshGeneratorImpl g;
  EXPECT_TRUE(g.generate(nullptr, nullptr, nullptr).isNull()) << "no shell yet";
  const int32_t pinched[] = {3, 0, 1, 2, 3, 0, 3, 4};
  ASSERT_EQ(g.setShell(5, bowTie.data(), 8, pinched), 0);
  EXPECT_TRUE(g.generate(nullptr, nullptr, nullptr).isNull()) << "a singular vertex";
  const int32_t refused[] = {3, 0, 1, 1};
  g.setShell(5, bowTie.data(), 4, refused);
  EXPECT_TRUE(g.generate(nullptr, nullptr, nullptr).isNull()) << "no face taken";
}

TEST_F(ProgressiveMeshGeneratorData, ARefusedManifoldCheckTellsTheSinkWhy) {
  const std::vector<KvGePoint3d> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  struct Case {
    const char* name;
    std::vector<int32_t> faces;
    const char* message;  // null: the shell builds
  };
  const Case cases[] = {
      {"bow tie", {3, 0, 1, 2, 3, 0, 3, 4}, "KvGiFullMesh::isNice: singular vertex detected\n"},
      {"two faces on one triangle", {3, 0, 1, 2, 3, 0, 2, 1},
       "KvGiFullMesh::isNice: non-manifold face detected\n"},
      {"a fan of two", {3, 0, 1, 2, 3, 0, 2, 3}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> heard;
    KvGiProgressiveMeshGeneratorImpl g;
    g.setDiagnosticSink([&heard](const std::string& text) { heard.push_back(text); });
    ASSERT_EQ(g.setShell(5, points.data(), int32_t(c.faces.size()), c.faces.data()), 0);
    const KvGiProgressiveMeshPtr mesh = g.generate(nullptr, nullptr, nullptr);
    EXPECT_EQ(mesh.isNull(), c.message != nullptr);
    if (c.message)
      EXPECT_EQ(heard, std::vector<std::string>{c.message});
    else
      EXPECT_TRUE(heard.empty());
  }
}

TEST_F(ProgressiveMeshGeneratorData, ReadsGiveMeshesOfTheirOwn) {
  const Bumps s = bumpyGrid(3);
  KvGiProgressiveMeshGeneratorImpl g;
  KvGiProgressiveMeshOptions options;
  options.targetVertexCount = 8;
  g.setOptions(options);
  EXPECT_EQ(g.options().targetVertexCount, 8);
  g.setShell(int32_t(s.vertices.size()), s.vertices.data(), int32_t(s.faces.size()),
             s.faces.data());
  const KvGiProgressiveMeshPtr mesh = g.generate(nullptr, nullptr, nullptr);
  ASSERT_FALSE(mesh.isNull());
  EXPECT_EQ(mesh->vertexCount() + mesh->levelCount(), s.vertices.size());
  EXPECT_GE(mesh->vertexCount(), 8u) << "the options reached the simplifier";
  KvSmartPtr<KvMemoryStream> st = KvMemoryStream::createNew(1 << 16);
  ASSERT_TRUE(mesh->write(st.get(), nullptr, 1));
  for (bool streamed : {false, true}) {
    SCOPED_TRACE(streamed);
    st->toStart();
    KvGiProgressiveMeshGeneratorImpl reader;
    const KvGiProgressiveMeshPtr back = streamed
                                            ? reader.readStreamed(st.get(), nullptr, nullptr, 1)
                                            : reader.read(st.get(), nullptr, 1);
    ASSERT_FALSE(back.isNull());
    EXPECT_NE(back.get(), mesh.get());
    EXPECT_EQ(st->position(), st->size());
    ASSERT_EQ(back->levelCount(), mesh->levelCount());
    for (uint32_t level : {0u, mesh->levelCount() / 2, mesh->levelCount()}) {
      mesh->setLevel(level);
      back->setLevel(level);
      std::vector<KvGePoint3d> va, vb;
      std::vector<int32_t> fa, fb;
      mesh->shell(va, fa);
      back->shell(vb, fb);
      EXPECT_EQ(fa, fb) << "level " << level;
      ASSERT_EQ(va.size(), vb.size());
      for (size_t i = 0; i < va.size(); ++i)
        EXPECT_TRUE(va[i].isEqualTo(vb[i]));
    }
  }
  KvGiProgressiveMeshGeneratorImpl reader;
  EXPECT_TRUE(reader.read(nullptr, nullptr, 1).isNull()) << "no stream, no mesh";
  KvSmartPtr<KvMemoryStream> cut = KvMemoryStream::createNew(64);
  const uint8_t few[3] = {1, 0, 0};
  cut->writeBytes(few, 3);
  cut->toStart();
  EXPECT_EQ(errorRaisedBy([&] { reader.read(cut.get(), nullptr, 1); }), eEndOfFile)
      << "a record cut short raises through";
}

}  // namespace
}  // namespace kvgimeshgeneratortest

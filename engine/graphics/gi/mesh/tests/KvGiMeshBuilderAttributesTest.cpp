#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiProgressiveMeshCore.h"
#include "KvMemoryStream.h"

namespace kvgimeshbuilderattributestest {
namespace {

using Mesh = KvGiFullMesh;
using Core = KvGiProgressiveMeshCore;

// What the shell gave one face: its colour and, per corner, the byte of the edge ending there.
struct ShellFace {
  KvCmEntityColor color;
  std::map<int32_t, uint8_t> byteEndingAt;  // by vertex id
};

// A 5 x 5 grid with a bump, each face coloured by its id and each edge given a byte.
void buildAttributedGrid(Mesh& m, std::map<std::array<int32_t, 3>, ShellFace>& shell) {
  const int32_t n = 5;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i)
      m.addVertex(j * n + i + 1, KvGePoint3d(i, j, (i == 2 && j == 2) ? 1.0 : 0.1 * i * j));
  auto v = [&](int32_t i, int32_t j) { return m.vertexById(j * n + i + 1); };
  int32_t face = 1;
  for (int32_t j = 0; j + 1 < n; ++j)
    for (int32_t i = 0; i + 1 < n; ++i) {
      m.addFace(face++, {v(i, j), v(i + 1, j), v(i + 1, j + 1)});
      m.addFace(face++, {v(i, j), v(i + 1, j + 1), v(i, j + 1)});
    }
  std::vector<KvCmEntityColor> colors;
  std::vector<uint8_t> bytes;
  for (const auto& f : m.faces()) {
    const int32_t id = f.first;
    colors.push_back(KvCmEntityColor(0xC2000000u | uint32_t((id % 3) * 0x40)));
    ShellFace record;
    record.color = colors.back();
    const Mesh::HalfEdge* h = f.second->halfEdge;
    std::array<int32_t, 3> key{};
    for (int k = 0; k < 3; ++k, h = h->next) {
      bytes.push_back(uint8_t(10 + (3 * id + k) % 7));
      record.byteEndingAt[h->end->id] = bytes.back();
      key[size_t(k)] = h->end->id;
    }
    shell[key] = record;
  }
  m.setFaceData(&colors, nullptr);
  m.setEdgeData(&bytes);
}

struct LevelState {
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faces;
  std::vector<KvCmEntityColor> colors;
  std::vector<uint8_t> bytes;
};

LevelState stateOf(const Core& core) {
  LevelState s;
  core.shell(s.vertices, s.faces);
  Core::FaceData data;
  core.faceData(data, 2);
  s.colors = data.colors;
  core.edgeData(s.bytes, 1);
  return s;
}

void expectSameState(const LevelState& a, const LevelState& b) {
  EXPECT_EQ(a.faces, b.faces);
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(a.colors, b.colors);
  EXPECT_EQ(a.bytes, b.bytes);
}

TEST(MeshBuilderAttributes, EveryLevelKeepsFaceColoursAndEdgeBytes) {
  Mesh m;
  std::map<std::array<int32_t, 3>, ShellFace> shell;
  buildAttributedGrid(m, shell);
  std::map<int32_t, KvGePoint3d> positionOf;
  for (const auto& v : m.vertices())
    positionOf[v.first] = v.second->position;
  KvGiMeshSimplifier simplifier(m);
  simplifier.simplify();
  std::unique_ptr<Core> core = simplifier.buildProgressiveMesh();
  ASSERT_GT(core->splitCount(), 10u);
  EXPECT_EQ(core->faceDataFlags() & 2, 2);
  EXPECT_EQ(core->edgeDataFlags(), 1);

  // The finest level is the shell with its colours and bytes, face by face and edge by edge.
  ASSERT_TRUE(core->setLevel(core->splitCount()));
  const LevelState finest = stateOf(*core);
  ASSERT_EQ(finest.colors.size(), shell.size());
  ASSERT_EQ(finest.bytes.size(), 3 * shell.size());
  auto idAt = [&](const KvGePoint3d& p) {
    for (const auto& entry : positionOf)
      if (entry.second == p) return entry.first;
    return 0;
  };
  for (size_t f = 0; f < shell.size(); ++f) {
    std::array<int32_t, 3> ids{};
    for (size_t k = 0; k < 3; ++k)
      ids[k] = idAt(finest.vertices.at(size_t(finest.faces[4 * f + 1 + k])));
    // The shell's record of the same face, whatever corner the level starts it at.
    const ShellFace* record = nullptr;
    for (int r = 0; r < 3 && !record; ++r) {
      const std::array<int32_t, 3> key{ids[size_t(r)], ids[size_t((r + 1) % 3)],
                                       ids[size_t((r + 2) % 3)]};
      const auto found = shell.find(key);
      if (found != shell.end()) record = &found->second;
    }
    ASSERT_NE(record, nullptr) << "face " << f;
    EXPECT_EQ(finest.colors[f], record->color) << "face " << f;
    for (size_t k = 0; k < 3; ++k)
      EXPECT_EQ(finest.bytes[3 * f + k], record->byteEndingAt.at(ids[k])) << "face " << f;
  }

  // Up and back: the same faces, positions and attributes at every level visited.
  const uint32_t levels[] = {0, core->splitCount() / 3, core->splitCount() / 2,
                             core->splitCount() - 1};
  for (uint32_t level : levels) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(core->setLevel(level));
    const LevelState before = stateOf(*core);
    EXPECT_EQ(before.colors.size(), core->faceCount());
    ASSERT_TRUE(core->setLevel(core->splitCount()));
    expectSameState(stateOf(*core), finest);
    ASSERT_TRUE(core->setLevel(level));
    expectSameState(stateOf(*core), before);
  }
}

class MeshBuilderAttributesStream : public ::testing::TestWithParam<int32_t> {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_P(MeshBuilderAttributesStream, FaceColoursAndEdgeBytesTravelThroughTheCoreRecord) {
  const int32_t version = GetParam();
  Mesh m;
  std::map<std::array<int32_t, 3>, ShellFace> shell;
  buildAttributedGrid(m, shell);
  KvGiMeshSimplifier simplifier(m);
  simplifier.simplify();
  std::unique_ptr<Core> core = simplifier.buildProgressiveMesh();
  const uint32_t saved = core->splitCount() / 2;
  ASSERT_TRUE(core->setLevel(saved));
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  ASSERT_TRUE(core->write(stream.get(), version));
  stream->toStart();
  Core back;
  ASSERT_TRUE(back.read(stream.get(), version));
  EXPECT_EQ(stream->position(), stream->size());
  EXPECT_EQ(back.currentLevel(), saved);
  EXPECT_EQ(back.faceAttributes().size(), core->faceAttributes().size());
  for (uint32_t level = 0; level <= core->splitCount(); ++level) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(core->setLevel(level));
    ASSERT_TRUE(back.setLevel(level));
    const LevelState a = stateOf(*core);
    const LevelState b = stateOf(back);
    EXPECT_EQ(a.faces, b.faces);
    EXPECT_EQ(a.colors, b.colors);
    // The reduced layout has no edge keys: no edge data comes back.
    if (version >= 1)
      EXPECT_EQ(a.bytes, b.bytes);
    else
      EXPECT_TRUE(b.bytes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, MeshBuilderAttributesStream, ::testing::Values(0, 1));

}  // namespace
}  // namespace kvgimeshbuilderattributestest

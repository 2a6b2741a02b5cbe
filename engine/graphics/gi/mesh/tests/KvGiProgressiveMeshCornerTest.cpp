#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiProgressiveMeshCore.h"
#include "KvMemoryStream.h"

namespace kvgiprogressivemeshcornertest {
namespace {

using Core = KvGiProgressiveMeshCore;

KvCmEntityColor cornerRgb(uint32_t r, uint32_t g, uint32_t b) {
  return KvCmEntityColor((uint32_t(KvCmEntityColor::kByColor) << 24) | (r << 16) | (g << 8) | b);
}

void expectNear3(double x, double y, double z, double ex, double ey, double ez) {
  EXPECT_NEAR(x, ex, 1e-12);
  EXPECT_NEAR(y, ey, 1e-12);
  EXPECT_NEAR(z, ez, 1e-12);
}

TEST(KvGiProgressiveMeshCorner, ColourDeltasClampAndLeaveNoneAlone) {
  struct Row {
    uint32_t r, g, b;
    int16_t dr, dg, db;
    uint32_t addR, addG, addB, subR, subG, subB;
  };
  const Row rows[] = {
      {100, 150, 200, 10, -20, 30, 110, 130, 230, 90, 170, 170},
      {250, 5, 128, 10, -10, 0, 255, 0, 128, 240, 15, 128},
      {0, 255, 0, -300, 300, 255, 0, 255, 255, 255, 0, 0},
  };
  for (const Row& row : rows) {
    const KvGiColorDelta d{row.dr, row.dg, row.db};
    const KvCmEntityColor added = d.addTo(cornerRgb(row.r, row.g, row.b));
    const KvCmEntityColor taken = d.subtractFrom(cornerRgb(row.r, row.g, row.b));
    EXPECT_EQ(added.color(), cornerRgb(row.addR, row.addG, row.addB).color()) << row.r;
    EXPECT_EQ(taken.color(), cornerRgb(row.subR, row.subG, row.subB).color()) << row.r;
  }
  const KvCmEntityColor none(uint32_t(KvCmEntityColor::kNone) << 24);
  EXPECT_EQ((KvGiColorDelta{40, 40, 40}.addTo(none).color()), none.color());
  EXPECT_EQ((KvGiColorDelta{40, 40, 40}.subtractFrom(none).color()), none.color());
  EXPECT_EQ((KvGiColorDelta{-5, 300, 77}.toColor().color()), cornerRgb(0, 255, 77).color());
}

TEST(KvGiProgressiveMeshCorner, AddAndMirrorAreReflectionsAboutTheBase) {
  Core::WedgeAttributes x;
  x.normal = {0, 0, 1};
  x.color = cornerRgb(100, 150, 200);
  x.mapping = {1, 2, 3};
  const KvGiCornerDelta d{{0.2, 0, 0.1}, {10, -20, 30}, {0.5, 0.5, 0.5}};
  const Core::WedgeAttributes up = Core::addCornerDelta(x, d);
  const Core::WedgeAttributes down = Core::mirrorCornerDelta(x, d);
  // The mirror keeps the delta's part along the unit normal and flips the part across it.
  expectNear3(up.normal.x, up.normal.y, up.normal.z, 0.2, 0, 1.1);
  expectNear3(down.normal.x, down.normal.y, down.normal.z, -0.2, 0, 1.1);
  expectNear3(up.mapping.x, up.mapping.y, up.mapping.z, 1.5, 2.5, 3.5);
  expectNear3(down.mapping.x, down.mapping.y, down.mapping.z, 0.5, 1.5, 2.5);
  EXPECT_EQ(up.color.color(), cornerRgb(110, 130, 230).color());
  EXPECT_EQ(down.color.color(), cornerRgb(90, 170, 170).color());
  const Core::WedgeAttributes back = Core::subtractCornerDelta(up, d);
  expectNear3(back.normal.x, back.normal.y, back.normal.z, 0, 0, 1);
  EXPECT_EQ(back.color.color(), x.color.color());
}

// One triangle (v0, v1, v2), one wedge per vertex, no neighbours.
void fillTriangle(Core& core) {
  core.positions() = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int32_t v = 0; v < 3; ++v) {
    Core::Wedge w;
    w.vertex = v;
    w.attributes.normal = {0, 0, 1};
    w.attributes.color = cornerRgb(100, 150, 200);
    w.attributes.mapping = {1.0 + v, 2, 3};
    core.wedges().push_back(w);
  }
  Core::Face f;
  f.wedge = {0, 1, 2};
  core.faces().push_back(f);
  core.adjacency().push_back({-1, -1, -1});
}

TEST(KvGiProgressiveMeshCorner, NewWedgesTakeTheRecordsValuesAndGoAwayOnTheCollapse) {
  Core core;
  fillTriangle(core);
  auto split = std::make_unique<KvGiVertexSplit>();
  // Case 0 at corner 0; split-vertex, new-vertex and third corners all new wedges.
  split->code = (2u << 4) | (2u << 7) | (2u << 10);
  split->smallDelta = {0.5, 0.5, 0};
  split->corners = {{{0, 1, 0}, {1, 2, 3}, {7, 7, 7}},
                    {{1, 0, 0}, {4, 5, 6}, {8, 8, 8}},
                    {{0, 0, -1}, {300, -4, 9}, {9, 9, 9}}};
  core.appendSplit(std::move(split));
  ASSERT_TRUE(core.setLevel(1));
  ASSERT_EQ(core.wedgeCount(), 6u);
  const Core::Face& nf = core.faces().back();
  const auto& w = core.wedges();
  // Corners: split vertex, new vertex, third.
  EXPECT_EQ(w[size_t(nf.wedge[1])].attributes.normal.y, 1.0);
  EXPECT_EQ(w[size_t(nf.wedge[1])].attributes.color.color(), cornerRgb(1, 2, 3).color());
  EXPECT_EQ(w[size_t(nf.wedge[0])].attributes.mapping.x, 8.0);
  EXPECT_EQ(w[size_t(nf.wedge[2])].attributes.color.color(), cornerRgb(255, 0, 9).color());
  EXPECT_EQ(w[size_t(nf.wedge[2])].vertex, 1);
  ASSERT_TRUE(core.setLevel(0));
  EXPECT_EQ(core.wedgeCount(), 3u);
  EXPECT_EQ(core.faceCount(), 1u);
  for (int32_t v = 0; v < 3; ++v)
    EXPECT_EQ(core.wedges()[size_t(v)].attributes.mapping.x, 1.0 + v);
}

TEST(KvGiProgressiveMeshCorner, SharedWedgeMovesByTheDeltaAndComesBackDown) {
  Core core;
  fillTriangle(core);
  auto split = std::make_unique<KvGiVertexSplit>();
  // Case 1: the split vertex keeps its wedge (moved to the mirror), the new vertex's wedge is
  // the kept one plus the delta.
  split->code = (1u << 2) | (3u << 4) | (3u << 7) | (1u << 10);
  split->largeDelta = {0.25, 0, 0};
  split->corners = {{{0.2, 0, 0.1}, {10, -20, 30}, {0.5, 0.5, 0.5}}};
  core.appendSplit(std::move(split));
  ASSERT_TRUE(core.setLevel(1));
  ASSERT_EQ(core.wedgeCount(), 4u);
  const Core::Face& nf = core.faces().back();
  ASSERT_EQ(nf.wedge[0], 0);
  const Core::WedgeAttributes& kept = core.wedges()[0].attributes;
  const Core::WedgeAttributes& made = core.wedges()[size_t(nf.wedge[1])].attributes;
  expectNear3(kept.normal.x, kept.normal.y, kept.normal.z, -0.2, 0, 1.1);
  expectNear3(made.normal.x, made.normal.y, made.normal.z, 0.2, 0, 1.1);
  EXPECT_EQ(kept.color.color(), cornerRgb(90, 170, 170).color());
  EXPECT_EQ(made.color.color(), cornerRgb(110, 130, 230).color());
  expectNear3(kept.mapping.x, kept.mapping.y, kept.mapping.z, 0.5, 1.5, 2.5);
  ASSERT_TRUE(core.setLevel(0));
  ASSERT_EQ(core.wedgeCount(), 3u);
  const Core::WedgeAttributes& back = core.wedges()[0].attributes;
  expectNear3(back.normal.x, back.normal.y, back.normal.z, 0, 0, 1);
  EXPECT_EQ(back.color.color(), cornerRgb(100, 150, 200).color());
  expectNear3(back.mapping.x, back.mapping.y, back.mapping.z, 1, 2, 3);
  // Up again: the same values.
  ASSERT_TRUE(core.setLevel(1));
  EXPECT_EQ(core.wedges()[0].attributes.color.color(), cornerRgb(90, 170, 170).color());
}

TEST(KvGiProgressiveMeshCorner, TooFewCornerEntriesAreRefused) {
  Core core;
  fillTriangle(core);
  auto split = std::make_unique<KvGiVertexSplit>();
  split->code = (2u << 4) | (2u << 7) | (2u << 10);
  split->corners = {{{0, 1, 0}, {1, 2, 3}, {7, 7, 7}}};
  core.appendSplit(std::move(split));
  EXPECT_THROW(core.setLevel(1), KvError);
  // Refused before anything changed: the level is the base triangle as it was.
  EXPECT_EQ(core.currentLevel(), 0u);
  EXPECT_EQ(core.faceCount(), 1u);
  EXPECT_EQ(core.vertexCount(), 3u);
  EXPECT_EQ(core.wedgeCount(), 3u);
  EXPECT_EQ(core.adjacency().size(), 1u);
}

class KvGiProgressiveMeshCornerStream : public ::testing::Test {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(KvGiProgressiveMeshCornerStream, CornerDeltasSurviveTheRecordByLayout) {
  struct Row {
    int32_t version;
    bool colours;  // the reduced layout keeps only normal deltas
  };
  for (const Row row : {Row{0, false}, Row{1, true}}) {
    Core core;
    fillTriangle(core);
    auto split = std::make_unique<KvGiVertexSplit>();
    split->code = (2u << 4) | (2u << 7) | (2u << 10);
    split->corners = {{{0, 1, 0}, {1, -2, 3}, {7, 7, 7}},
                      {{1, 0, 0}, {4, 5, 6}, {8, 8, 8}},
                      {{0, 0, -1}, {300, -4, 9}, {9, 9, 9}}};
    core.appendSplit(std::move(split));
    KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
    ASSERT_TRUE(core.write(s.get(), row.version));
    s->toStart();
    Core back;
    ASSERT_TRUE(back.read(s.get(), row.version));
    ASSERT_EQ(back.splitCount(), 1u);
    const std::vector<KvGiCornerDelta>& c = back.splitAt(0).corners;
    ASSERT_EQ(c.size(), 3u) << row.version;
    EXPECT_EQ(c[2].normal.z, -1.0);
    EXPECT_EQ(c[0].color.green, row.colours ? -2 : 0);
    EXPECT_EQ(c[2].color.red, row.colours ? 300 : 0);
    EXPECT_EQ(c[1].mapping.y, row.colours ? 8.0 : 0.0);
  }
}

}  // namespace
}  // namespace kvgiprogressivemeshcornertest

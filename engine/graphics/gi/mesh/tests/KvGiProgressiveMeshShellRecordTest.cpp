#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiProgressiveMeshImpl.h"
#include "KvMemoryStream.h"
#include "KvTestSupport.h"

namespace kvgiprogressivemeshshellrecordtest {
namespace {

using Holder = KvGiProgressiveMeshExImpl;

KvCmEntityColor holderRgb(int r, int g, int b) {
  return KvCmEntityColor((uint32_t(KvCmEntityColor::kByColor) << 24) | (uint32_t(r) << 16) |
                         (uint32_t(g) << 8) | uint32_t(b));
}

// A unit cube of six quadrilaterals and a hole loop, with every attribute array filled.
struct HolderInput {
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faces;
  std::vector<KvGeVector3d> vertexNormals;
  std::vector<KvCmEntityColor> vertexColors;
  std::vector<KvGePoint3d> vertexMappings;
  std::vector<uint64_t> faceMaterials;
  std::vector<KvGiObjectId> materialIds;
  std::vector<KvCmEntityColor> faceColors;
  std::vector<KvGeVector3d> faceNormals;
  std::vector<uint8_t> edgeValues;
};

HolderInput holderCube() {
  HolderInput in;
  for (int i = 0; i < 8; ++i) {
    in.vertices.emplace_back(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    in.vertexNormals.emplace_back(0.5 * i, -1.0, 0.25);
    in.vertexColors.push_back(holderRgb(30 * i, 255 - 20 * i, 7));
    in.vertexMappings.emplace_back(0.125 * i, 1.0 - 0.125 * i, 3.0);
  }
  in.faces = {4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5,  4, 4, 2,
              6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5, -3, 0, 1, 2};
  for (int f = 0; f < 6; ++f) {
    in.faceMaterials.push_back(f % 2 ? 0u : 0x500u + uint64_t(f));
    in.materialIds.push_back(reinterpret_cast<KvGiObjectId>(uintptr_t(in.faceMaterials.back())));
    in.faceColors.push_back(holderRgb(0, 40 * f, 200));
    in.faceNormals.emplace_back(f, 0, 1);
  }
  for (int e = 0; e < 24; ++e)
    in.edgeValues.push_back(uint8_t(e * 11));
  return in;
}

KvSmartPtr<Holder> heldCube(const HolderInput& in) {
  KvSmartPtr<Holder> h = KvRxObjectImpl<Holder>::createObject();
  h->setShell(int32_t(in.vertices.size()), in.vertices.data(), int32_t(in.faces.size()),
              in.faces.data());
  // Quadrilaterals are refused, so no mesh comes of it and the attributes stay with the shell.
  h->setRejectMask(kKvGiShellQuadsSplit);
  KvGiVertexData vd;
  vd.normals = in.vertexNormals.data();
  vd.trueColors = in.vertexColors.data();
  vd.mappingCoords = in.vertexMappings.data();
  KvGiFaceData fd;
  fd.trueColors = in.faceColors.data();
  fd.normals = in.faceNormals.data();
  fd.materials = in.materialIds.data();
  KvGiEdgeData ed;
  ed.setVisibility(in.edgeValues.data());
  EXPECT_FALSE(h->generate(&vd, &fd, &ed));
  return h;
}

class OffsetMaterialHandles : public KvGiMeshHandleSource, public KvGiMeshHandleResolver {
 public:
  uint64_t handleOf(uint64_t material) override { return (uint64_t(0x77) << 32) | (material * 3); }
  uint64_t materialOf(uint32_t low, uint32_t high) override {
    return high == 0x77 && low % 3 == 0 ? low / 3 : 0xDEAD;
  }
};

std::vector<uint8_t> holderBytes(const Holder& h, KvGiMeshHandleSource* handles) {
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  EXPECT_TRUE(h.write(s.get(), handles, 1));
  std::vector<uint8_t> out(size_t(s->size()));
  s->toStart();
  s->readBytes(out.data(), uint32_t(out.size()));
  return out;
}

KvSmartPtr<KvMemoryStream> holderStream(const std::vector<uint8_t>& bytes) {
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->toStart();
  return s;
}

void expectSameShellData(const Holder::ShellData& a, const Holder::ShellData& b) {
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  for (size_t i = 0; i < a.vertices.size(); ++i)
    EXPECT_TRUE(a.vertices[i].isEqualTo(b.vertices[i]));
  EXPECT_EQ(a.faceList, b.faceList);
  ASSERT_EQ(a.vertexNormals.size(), b.vertexNormals.size());
  for (size_t i = 0; i < a.vertexNormals.size(); ++i)
    EXPECT_TRUE((a.vertexNormals[i] - b.vertexNormals[i]).length() == 0.0);
  EXPECT_EQ(a.vertexColors, b.vertexColors);
  ASSERT_EQ(a.vertexMappings.size(), b.vertexMappings.size());
  for (size_t i = 0; i < a.vertexMappings.size(); ++i)
    EXPECT_TRUE(a.vertexMappings[i].isEqualTo(b.vertexMappings[i]));
  EXPECT_EQ(a.faceMaterials, b.faceMaterials);
  EXPECT_EQ(a.faceColors, b.faceColors);
  ASSERT_EQ(a.faceNormals.size(), b.faceNormals.size());
  for (size_t i = 0; i < a.faceNormals.size(); ++i)
    EXPECT_TRUE((a.faceNormals[i] - b.faceNormals[i]).length() == 0.0);
  EXPECT_EQ(a.edgeValues, b.edgeValues);
  EXPECT_EQ(a.faceCount, b.faceCount);
  EXPECT_EQ(a.edgeCount, b.edgeCount);
  EXPECT_TRUE(a.extents.isEqualTo(b.extents));
}

class ProgressiveMeshShellRecord : public ::testing::Test {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(ProgressiveMeshShellRecord, APlainShellTravelsWithEveryAttribute) {
  const HolderInput in = holderCube();
  KvSmartPtr<Holder> held = heldCube(in);
  const Holder::ShellData& data = held->shellData();
  ASSERT_EQ(data.faceCount, 6);
  ASSERT_EQ(data.edgeCount, 24);
  EXPECT_EQ(data.faceMaterials, in.faceMaterials);
  // 24 bytes a point or vector, 4 a colour or material, one unit per face-list entry.
  EXPECT_EQ(held->memoryUsage(), 24u * (8 + 8 + 8 + 6) + 4u * (8 + 6 + 6) + (34 + 4) + 24 + 76);

  OffsetMaterialHandles handles;
  struct Row {
    bool source, resolver;
  };
  for (const Row row : {Row{false, false}, Row{true, false}, Row{false, true}, Row{true, true}}) {
    SCOPED_TRACE(testing::Message() << "source " << row.source << " resolver " << row.resolver);
    const std::vector<uint8_t> bytes = holderBytes(*held, row.source ? &handles : nullptr);
    KvSmartPtr<KvMemoryStream> s = holderStream(bytes);
    KvSmartPtr<Holder> back = KvRxObjectImpl<Holder>::createObject();
    ASSERT_TRUE(back->read(s.get(), row.resolver ? &handles : nullptr, 1));
    EXPECT_EQ(s->position(), s->size());
    EXPECT_FALSE(back->hasProgressiveMesh());
    Holder::ShellData expected = data;
    // Materials come back only when they were written as handles and can be resolved.
    if (!(row.source && row.resolver)) expected.faceMaterials.clear();
    expectSameShellData(back->shellData(), expected);
    // Written again, the same bytes (less the materials that did not come back).
    if (row.source == row.resolver)
      EXPECT_EQ(holderBytes(*back, row.source ? &handles : nullptr), bytes);
  }
}

TEST_F(ProgressiveMeshShellRecord, ADamagedShellRecordLeavesTheHolderEmpty) {
  const HolderInput in = holderCube();
  KvSmartPtr<Holder> held = heldCube(in);
  const std::vector<uint8_t> bytes = holderBytes(*held, nullptr);
  // Offsets in the record: the leading u16, 8 vertices, 34 face-list entries, 8 normals.
  const size_t normalsAt = 2 + 4 + 24 * 8 + 4 + 4 * 34;
  const size_t colorsAt = normalsAt + 4 + 24 * 8;
  struct Damage {
    const char* name;
    size_t at;
    uint32_t value;
    size_t cut;  // bytes kept, 0 for all
    KvResult expected;
  };
  const Damage damages[] = {
      {"seven vertex normals for eight vertices", normalsAt, 7, 0, eInvalidInput},
      {"a colour of no known method", colorsAt + 4, 0x12345678u, 0, eInvalidInput},
      {"a count past the bytes left", colorsAt, 0x40000000u, 0, eEndOfFile},
      {"cut inside the edge values", 0, 0, bytes.size() - 3, eEndOfFile},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // Each read starts from a holder with a shell, so that what a raise leaves is seen.
    KvSmartPtr<Holder> target = heldCube(in);
    ASSERT_TRUE(target->isValid());
    std::vector<uint8_t> damaged = bytes;
    if (d.cut != 0)
      damaged.resize(d.cut);
    else
      for (int i = 0; i < 4; ++i)
        damaged[d.at + size_t(i)] = uint8_t(d.value >> (8 * i));
    EXPECT_EQ(errorRaisedBy([&] { target->read(holderStream(damaged).get(), nullptr, 1); }),
              d.expected);
    // Nothing half-read stays: no vertices, no attributes, no counts, no mesh.
    expectSameShellData(target->shellData(), Holder::ShellData());
    EXPECT_FALSE(target->isValid());
    EXPECT_FALSE(target->hasProgressiveMesh());
  }
  KvSmartPtr<Holder> target = heldCube(in);
  EXPECT_FALSE(target->read(holderStream(bytes).get(), nullptr, -1));
  // A refused version reads nothing and clears nothing.
  expectSameShellData(target->shellData(), held->shellData());
  KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
  EXPECT_FALSE(held->write(out.get(), nullptr, -2));
  EXPECT_EQ(out->size(), 0u);
}

TEST_F(ProgressiveMeshShellRecord, AnyLeadingValueButZeroCarriesACore) {
  const HolderInput in = holderCube();
  KvSmartPtr<Holder> built = KvRxObjectImpl<Holder>::createObject();
  built->setShell(int32_t(in.vertices.size()), in.vertices.data(), int32_t(in.faces.size()),
                  in.faces.data());
  ASSERT_TRUE(built->generate(nullptr, nullptr, nullptr));
  std::vector<uint8_t> bytes = holderBytes(*built, nullptr);
  ASSERT_EQ(bytes[0] | (bytes[1] << 8), 1);
  bytes[0] = 0x2A;
  bytes[1] = 0x80;
  KvSmartPtr<Holder> back = KvRxObjectImpl<Holder>::createObject();
  ASSERT_TRUE(back->read(holderStream(bytes).get(), nullptr, 1));
  EXPECT_TRUE(back->hasProgressiveMesh());
  EXPECT_EQ(back->levelCount(), built->levelCount());
  EXPECT_TRUE(back->shellData().vertices.empty());

  // Streamed, the core's splits are read through the reader at each level change.
  class Splits : public KvGiVertexSplitReader {
   public:
    explicit Splits(const std::vector<uint8_t>& b) : bytes(b) {}
    void setStart(int32_t, int64_t p) override { start = p; }
    void setEnd(int32_t, int64_t) override {}
    void beginReading(int32_t) override {}
    void endReading(int32_t) override {}
    void seek(int64_t offset) override { at = start + offset; }
    double readDouble() override {
      const uint64_t raw = take(8);
      double d = 0;
      std::memcpy(&d, &raw, 8);
      return d;
    }
    int32_t readInt32() override { return int32_t(uint32_t(take(4))); }
    int16_t readInt16() override { return int16_t(uint16_t(take(2))); }
    uint64_t take(int n) {
      uint64_t v = 0;
      for (int i = 0; i < n; ++i)
        v |= uint64_t(bytes.at(size_t(at + i))) << (8 * i);
      at += n;
      ++reads;
      return v;
    }
    std::vector<uint8_t> bytes;
    int64_t start = 0, at = 0;
    int reads = 0;
  } splits(bytes);
  KvSmartPtr<Holder> streamed = KvRxObjectImpl<Holder>::createObject();
  ASSERT_TRUE(streamed->readStreamed(holderStream(bytes).get(), &splits, nullptr, 1));
  ASSERT_EQ(streamed->levelCount(), back->levelCount());
  for (uint32_t level = 0; level <= back->levelCount(); ++level) {
    ASSERT_TRUE(back->setLevel(level));
    ASSERT_TRUE(streamed->setLevel(level));
    std::vector<KvGePoint3d> va, vb;
    std::vector<int32_t> fa, fb;
    back->shell(va, fa);
    streamed->shell(vb, fb);
    EXPECT_EQ(fa, fb) << level;
    EXPECT_EQ(va.size(), vb.size()) << level;
  }
  EXPECT_GT(splits.reads, 0);
}

}  // namespace
}  // namespace kvgiprogressivemeshshellrecordtest

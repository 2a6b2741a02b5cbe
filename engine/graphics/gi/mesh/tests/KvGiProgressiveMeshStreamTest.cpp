#include "KvGiProgressiveMeshCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGiProgressiveMesh.h"
#include "KvCmEntityColor.h"
#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"
#include "KvGiPipelineTestSupport.h"
#include "KvMemoryStream.h"
#include "KvTestSupport.h"

namespace kvgiprogressivemeshstreamtest {
namespace {

// A bumpy 4 x 4 grid simplified into a core, left at a middle level.
std::unique_ptr<KvGiProgressiveMeshCore> gridCore() {
  KvGiFullMesh m;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) m.addVertex(j * 5 + i + 1, KvGePoint3d(i, j, 0.25 * ((i + j) % 2)));
  int32_t id = 1;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const int32_t a = j * 5 + i + 1;
      m.addFace(id++, {m.vertexById(a), m.vertexById(a + 1), m.vertexById(a + 6)});
      m.addFace(id++, {m.vertexById(a), m.vertexById(a + 6), m.vertexById(a + 5)});
    }
  KvGiMeshSimplifier simplifier(m);
  simplifier.simplify();
  std::unique_ptr<KvGiProgressiveMeshCore> core = simplifier.buildProgressiveMesh();
  core->setDataFlags(0, 4, 0);
  core->setLevel(core->splitCount() / 2);
  return core;
}

std::vector<uint8_t> bytesOf(KvStreamBuf& s) {
  std::vector<uint8_t> out(size_t(s.size()));
  s.toStart();
  if (!out.empty()) s.readBytes(out.data(), uint32_t(out.size()));
  return out;
}

KvSmartPtr<KvMemoryStream> streamOf(const std::vector<uint8_t>& bytes) {
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->toStart();
  return s;
}

void expectSameAtEveryLevel(KvGiProgressiveMeshCore& a, KvGiProgressiveMeshCore& b) {
  ASSERT_EQ(a.splitCount(), b.splitCount());
  EXPECT_EQ(a.currentLevel(), b.currentLevel());
  EXPECT_TRUE(a.extents().isEqualTo(b.extents()));
  for (uint32_t level = 0; level <= a.splitCount(); ++level) {
    SCOPED_TRACE(level);
    a.setLevel(level);
    b.setLevel(level);
    std::vector<KvGePoint3d> va, vb;
    std::vector<int32_t> fa, fb;
    a.shell(va, fa);
    b.shell(vb, fb);
    EXPECT_EQ(fa, fb);
    ASSERT_EQ(va.size(), vb.size());
    for (size_t i = 0; i < va.size(); ++i) {
      EXPECT_EQ(va[i].x, vb[i].x);
      EXPECT_EQ(va[i].y, vb[i].y);
      EXPECT_EQ(va[i].z, vb[i].z);
    }
  }
}

class ProgressiveMeshStream : public ::testing::TestWithParam<int32_t> {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_P(ProgressiveMeshStream, ACoreReadsBackAsItWasWrittenAtEveryLevel) {
  const int32_t version = GetParam();
  std::unique_ptr<KvGiProgressiveMeshCore> core = gridCore();
  ASSERT_GT(core->splitCount(), 2u);
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  EXPECT_FALSE(core->write(nullptr, version));
  ASSERT_TRUE(core->write(s.get(), version));
  s->toStart();
  KvGiProgressiveMeshCore back;
  ASSERT_TRUE(back.read(s.get(), version));
  EXPECT_EQ(s->position(), s->size()) << "the reader takes exactly what the writer wrote";
  EXPECT_EQ(back.faceDataFlags(), 4) << "face normals";
  EXPECT_EQ(back.wedgeCount(), core->wedgeCount());
  expectSameAtEveryLevel(*core, back);
}

INSTANTIATE_TEST_SUITE_P(Versions, ProgressiveMeshStream, ::testing::Values(0, 1));

class ProgressiveMeshStreamFaults : public ::testing::Test {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(ProgressiveMeshStreamFaults, ACutRecordOrAHostileCountIsRefused) {
  std::unique_ptr<KvGiProgressiveMeshCore> core = gridCore();
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  core->write(s.get(), 1);
  const std::vector<uint8_t> bytes = bytesOf(*s);
  // Every cut: an early end, never a read past it.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    SCOPED_TRACE(cut);
    KvGiProgressiveMeshCore back;
    EXPECT_EQ(errorRaisedBy([&] {
                back.read(streamOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)))
                              .get(),
                          1);
              }),
              eEndOfFile);
  }
  // The vertex count (after the mask and the two empty tables) claims far more than is there.
  std::vector<uint8_t> hostile = bytes;
  std::memset(hostile.data() + 2 + 4 + 4, 0xFF, 4);
  KvGiProgressiveMeshCore back;
  EXPECT_EQ(errorRaisedBy([&] { back.read(streamOf(hostile).get(), 1); }), eEndOfFile);
  EXPECT_EQ(back.vertexCount(), 0u) << "refused before anything was sized";
  // A face naming a wedge that does not exist.
  hostile = bytes;
  const uint32_t positions = core->vertexCount();
  const size_t wedgesAt = 2 + 4 + 4 + 4 + 24 * size_t(positions);
  const size_t facesAt = wedgesAt + 4 + 28 * size_t(core->wedgeCount());
  std::memset(hostile.data() + facesAt + 4, 0x7F, 4);
  KvGiProgressiveMeshCore bad;
  EXPECT_EQ(errorRaisedBy([&] { bad.read(streamOf(hostile).get(), 1); }), eInvalidInput);
}

// Reads little-endian fields off the written bytes in the order the layout gives them.
class FieldCursor {
 public:
  explicit FieldCursor(const std::vector<uint8_t>& b) : b_(b) {}
  uint64_t next(size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(at(pos_ + i)) << (8 * i);
    pos_ += n;
    return v;
  }
  uint32_t u16() { return uint32_t(next(2)); }
  uint32_t u32() { return uint32_t(next(4)); }
  int32_t i32() { return int32_t(next(4)); }
  double f64() {
    const uint64_t raw = next(8);
    double v;
    std::memcpy(&v, &raw, 8);
    return v;
  }
  size_t position() const { return pos_; }

 private:
  uint8_t at(size_t i) const { return i < b_.size() ? b_[i] : 0xEE; }
  const std::vector<uint8_t>& b_;
  size_t pos_ = 0;
};

class TimesTen : public KvGiMeshHandleSource {
 public:
  uint64_t handleOf(uint64_t material) override { return material * 10 + (uint64_t(1) << 40); }
};

// Field by field, in the order and with the sizes of the layout, for the reduced and the full
// version.
TEST(ProgressiveMeshStreamLayout, TheCoreRecordLaysOutItsFieldsInOrder) {
  kvgi_pipeline_test::Runtime runtime;
  KvGiProgressiveMeshCore core;
  core.positions() = {{1, 2, 3}};
  KvGiProgressiveMeshCore::Wedge wedge;
  wedge.vertex = 0;
  wedge.attributes.normal = KvGeVector3d(0, 0, 1);
  wedge.attributes.color = KvCmEntityColor(0xC2010203u);
  wedge.attributes.mapping = KvGePoint3d(0.5, 0.25, 0);
  core.wedges() = {wedge};
  KvGiProgressiveMeshCore::Face face;
  face.wedge = {0, 0, 0};
  face.edgeKey = {1, -1, 1};
  face.faceKey = 7;
  core.faces() = {face};
  core.adjacency() = {{-1, -1, -1}};
  KvGiProgressiveMeshCore::FaceAttribute attribute;
  attribute.color = KvCmEntityColor(0xC3000005u);
  attribute.material = 4;
  core.setFaceAttributes({{7, attribute}});
  core.setEdgeDataTable({{1, 0xAB}});
  auto split = std::make_unique<KvGiVertexSplit>();
  split->referenceFace = 0;
  split->rotationCount = 2;
  split->code = 0x1234;
  split->firstFaceKey = 5;
  split->secondFaceKey = 6;
  split->largeDelta = KvGeVector3d(1, 0, 0);
  split->smallDelta = KvGeVector3d(0, 1, 0);
  KvGiCornerDelta corner;
  corner.normal = KvGeVector3d(0, 0, -1);
  corner.color = {-3, 4, 5};
  corner.mapping = KvGePoint3d(0.125, 0, 0);
  split->corners = {corner};
  split->mu = 0.75;
  split->delta = 1.5;
  split->firstEdgeKeys = {1, 2, 3};
  split->secondEdgeKeys = {4, 5, 6};
  core.appendSplit(std::move(split));
  KvGeExtents3d box(KvGePoint3d(-1, -2, -3), KvGePoint3d(4, 5, 6));
  core.setExtents(box);
  core.setDataFlags(7, 7, 1);
  TimesTen handles;

  for (const int32_t version : {0, 1}) {
    SCOPED_TRACE(version);
    const bool full = version >= 1;
    KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
    ASSERT_TRUE(core.write(s.get(), version, &handles));
    const std::vector<uint8_t> bytes = bytesOf(*s);
    FieldCursor c(bytes);
    if (full) EXPECT_EQ(c.u16(), 0x1Fu) << "materials, face and wedge colours, mappings, edges";
    EXPECT_EQ(c.u32(), 1u);
    EXPECT_EQ(c.u32(), 7u);
    EXPECT_EQ(c.u32(), 0xC3000005u);
    if (full) {
      EXPECT_EQ(c.next(8), 40u + (uint64_t(1) << 40));
      EXPECT_EQ(c.u32(), 1u);
      EXPECT_EQ(c.u32(), 1u);
      EXPECT_EQ(c.u16(), 0xABu);
    }
    EXPECT_EQ(c.u32(), 1u);
    EXPECT_EQ(c.f64(), 1.0);
    EXPECT_EQ(c.f64(), 2.0);
    EXPECT_EQ(c.f64(), 3.0);
    EXPECT_EQ(c.u32(), 1u);
    EXPECT_EQ(c.u32(), 0u);
    EXPECT_EQ(c.f64(), 0.0);
    EXPECT_EQ(c.f64(), 0.0);
    EXPECT_EQ(c.f64(), 1.0);
    if (full) {
      EXPECT_EQ(c.u32(), 0xC2010203u);
      EXPECT_EQ(c.f64(), 0.5);
      EXPECT_EQ(c.f64(), 0.25);
      EXPECT_EQ(c.f64(), 0.0);
    }
    EXPECT_EQ(c.u32(), 1u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.u32(), 0u);
    EXPECT_EQ(c.u32(), 7u) << "the face key after the wedges";
    if (full) {
      EXPECT_EQ(c.i32(), 1);
      EXPECT_EQ(c.i32(), -1);
      EXPECT_EQ(c.i32(), 1);
    }
    EXPECT_EQ(c.u32(), 1u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.i32(), -1);
    EXPECT_EQ(c.u32(), 0u) << "current level";
    EXPECT_EQ(c.u32(), 1u) << "split count";
    EXPECT_EQ(c.u32(), 0u);
    EXPECT_EQ(c.u32(), 2u);
    EXPECT_EQ(c.u32(), 0x1234u);
    EXPECT_EQ(c.u32(), 5u);
    EXPECT_EQ(c.u32(), 6u);
    for (double x : {1.0, 0.0, 0.0, 0.0, 1.0, 0.0}) EXPECT_EQ(c.f64(), x);
    EXPECT_EQ(c.u32(), 1u) << "corner count";
    for (double x : {0.0, 0.0, -1.0}) EXPECT_EQ(c.f64(), x);
    if (full) {
      EXPECT_EQ(int16_t(c.u16()), -3);
      EXPECT_EQ(int16_t(c.u16()), 4);
      EXPECT_EQ(int16_t(c.u16()), 5);
      for (double x : {0.125, 0.0, 0.0}) EXPECT_EQ(c.f64(), x);
    }
    EXPECT_EQ(c.f64(), 0.75);
    EXPECT_EQ(c.f64(), 1.5);
    if (full)
      for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(c.i32(), k);
    for (double x : {-1.0, -2.0, -3.0, 4.0, 5.0, 6.0}) EXPECT_EQ(c.f64(), x);
    if (full) {
      EXPECT_EQ(c.u16(), 7u);
      EXPECT_EQ(c.u16(), 7u) << "materials kept: the writer has a handle source";
      EXPECT_EQ(c.u16(), 1u);
    } else {
      EXPECT_EQ(c.u16(), 3u) << "face normals in bit 0, face colours in bit 1";
    }
    EXPECT_EQ(c.position(), bytes.size());
  }
}

TEST_F(ProgressiveMeshStreamFaults, CoordinatesThatAreNotNumbersReadAsZero) {
  std::unique_ptr<KvGiProgressiveMeshCore> core = gridCore();
  core->positions()[0] = KvGePoint3d(std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(), 2.5);
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  core->write(s.get(), 1);
  s->toStart();
  KvGiProgressiveMeshCore back;
  ASSERT_TRUE(back.read(s.get(), 1));
  EXPECT_EQ(back.positions()[0].x, 0.0);
  EXPECT_EQ(back.positions()[0].y, 0.0);
  EXPECT_EQ(back.positions()[0].z, 2.5);
}

}  // namespace
}  // namespace kvgiprogressivemeshstreamtest

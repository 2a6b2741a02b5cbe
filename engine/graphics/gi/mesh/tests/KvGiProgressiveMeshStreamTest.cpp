#include "KvGiProgressiveMeshCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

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

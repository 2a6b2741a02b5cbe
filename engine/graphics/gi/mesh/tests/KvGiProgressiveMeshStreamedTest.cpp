#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiProgressiveMeshCore.h"
#include "KvMemoryStream.h"
#include "KvTestSupport.h"

namespace kvgiprogressivemeshstreamedtest {
namespace {

using Core = KvGiProgressiveMeshCore;

KvCmEntityColor streamedRgb(int r, int g, int b) {
  return KvCmEntityColor((uint32_t(KvCmEntityColor::kByColor) << 24) | (uint32_t(r) << 16) |
                         (uint32_t(g) << 8) | uint32_t(b));
}

// A bumpy 5 x 5 grid with corner normals, colours and mapping coordinates, two face colours and
// edge bytes, simplified, with a material on one face attribute, left at a middle level.
std::unique_ptr<Core> attributedCore() {
  KvGiFullMesh m;
  const int32_t n = 5;
  std::vector<KvGeVector3d> normals;
  std::vector<KvCmEntityColor> colors;
  std::vector<KvGePoint3d> mappings;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      m.addVertex(j * n + i + 1, KvGePoint3d(i, j, 0.3 * std::sin(i + 0.5 * j)));
      normals.emplace_back(0.1 * i, -0.2 * j, 1.0);
      colors.push_back(streamedRgb(10 * i, 20 * j, 77));
      mappings.emplace_back(0.5 * i, 0.25 * j, 0.0);
    }
  auto v = [&](int32_t i, int32_t j) { return m.vertexById(j * n + i + 1); };
  int32_t face = 1;
  std::vector<KvCmEntityColor> faceColors;
  std::vector<uint8_t> bytes;
  for (int32_t j = 0; j + 1 < n; ++j)
    for (int32_t i = 0; i + 1 < n; ++i) {
      m.addFace(face++, {v(i, j), v(i + 1, j), v(i + 1, j + 1)});
      m.addFace(face++, {v(i, j), v(i + 1, j + 1), v(i, j + 1)});
      for (int half = 0; half < 2; ++half) {
        faceColors.push_back(i < 2 ? streamedRgb(200, 0, 0) : streamedRgb(0, 200, 0));
        for (int k = 0; k < 3; ++k)
          bytes.push_back(uint8_t(1 + (i + j + k) % 3));
      }
    }
  m.setFaceData(&faceColors, nullptr);
  m.setEdgeData(&bytes);
  m.setVertexData(&normals, &colors, &mappings);
  KvGiMeshSimplifier simplifier(m);
  simplifier.simplify();
  std::unique_ptr<Core> core = simplifier.buildProgressiveMesh();
  core->faceAttribute(core->faceAttributes().begin()->first).material = 0x1234;
  core->setDataFlags(7, 7, 1);
  core->setLevel(core->splitCount() / 2);
  return core;
}

std::vector<uint8_t> bytesWritten(const Core& core, int32_t version,
                                  KvGiMeshHandleSource* handles = nullptr) {
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  EXPECT_TRUE(core.write(s.get(), version, handles));
  std::vector<uint8_t> out(size_t(s->size()));
  s->toStart();
  if (!out.empty()) s->readBytes(out.data(), uint32_t(out.size()));
  return out;
}

KvSmartPtr<KvMemoryStream> streamWith(const std::vector<uint8_t>& bytes) {
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->toStart();
  return s;
}

// The caller's side of a streamed core: the same bytes, read little-endian, every read checked
// to lie between the start and the end it was given and inside a begin-end bracket.
class BufferSplitReader : public KvGiVertexSplitReader {
 public:
  explicit BufferSplitReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void setStart(int32_t, int64_t position) override { start_ = position; }
  void setEnd(int32_t, int64_t position) override { end_ = position; }
  void beginReading(int32_t) override {
    ++begins;
    ++depth_;
  }
  void endReading(int32_t) override {
    ++ends;
    --depth_;
  }
  void seek(int64_t offset) override { at_ = start_ + offset; }
  double readDouble() override {
    const uint64_t raw = take(8);
    double d = 0;
    std::memcpy(&d, &raw, 8);
    return d;
  }
  int32_t readInt32() override { return int32_t(uint32_t(take(4))); }
  int16_t readInt16() override { return int16_t(uint16_t(take(2))); }
  std::vector<uint8_t>& bytes() { return bytes_; }
  int64_t start() const { return start_; }

  int begins = 0;
  int ends = 0;
  int reads = 0;
  bool strayRead = false;

 private:
  uint64_t take(int n) {
    if (depth_ <= 0 || at_ < start_ || at_ + n > end_) strayRead = true;
    if (at_ < 0 || size_t(at_ + n) > bytes_.size()) kvThrowError(eEndOfFile);
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= uint64_t(bytes_[size_t(at_ + i)]) << (8 * i);
    at_ += n;
    ++reads;
    return v;
  }
  std::vector<uint8_t> bytes_;
  int64_t start_ = 0;
  int64_t end_ = 0;
  int64_t at_ = 0;
  int depth_ = 0;
};

// Doubles stored as written except that the record holds no value that is not a number.
void expectSameVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
}
void expectSamePoint(const KvGePoint3d& a, const KvGePoint3d& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
}

// What a record of the layout keeps of the original, field by field, at the current levels.
void expectRecordKeeps(Core& original, Core& back, int32_t version, bool resolved) {
  const bool full = version >= 1;
  ASSERT_EQ(back.currentLevel(), original.currentLevel());
  ASSERT_EQ(back.splitCount(), original.splitCount());
  EXPECT_EQ(back.vertexDataFlags(), full ? original.vertexDataFlags() : 0);
  EXPECT_EQ(back.faceDataFlags(),
            full ? (resolved ? original.faceDataFlags() : (original.faceDataFlags() & ~1))
                 : (original.faceDataFlags() & 6));
  EXPECT_EQ(back.edgeDataFlags(), full ? original.edgeDataFlags() : 0);
  EXPECT_TRUE(back.extents().isEqualTo(original.extents()));
  ASSERT_EQ(back.faceAttributes().size(), original.faceAttributes().size());
  for (const auto& entry : original.faceAttributes()) {
    const auto found = back.faceAttributes().find(entry.first);
    ASSERT_NE(found, back.faceAttributes().end());
    EXPECT_EQ(found->second.color.color(), entry.second.color.color());
    EXPECT_EQ(found->second.material, full && resolved ? entry.second.material : 0u);
  }
  const std::map<int32_t, uint8_t> noEdges;
  EXPECT_EQ(back.edgeDataTable(), full ? original.edgeDataTable() : noEdges);
  ASSERT_EQ(back.positions().size(), original.positions().size());
  for (size_t i = 0; i < back.positions().size(); ++i)
    expectSamePoint(back.positions()[i], original.positions()[i]);
  ASSERT_EQ(back.wedges().size(), original.wedges().size());
  const KvCmEntityColor none(uint32_t(KvCmEntityColor::kNone) << 24);
  for (size_t i = 0; i < back.wedges().size(); ++i) {
    const Core::Wedge& a = back.wedges()[i];
    const Core::Wedge& b = original.wedges()[i];
    EXPECT_EQ(a.vertex, b.vertex);
    expectSameVector(a.attributes.normal, b.attributes.normal);
    EXPECT_EQ(a.attributes.color.color(), full ? b.attributes.color.color() : none.color());
    expectSamePoint(a.attributes.mapping, full ? b.attributes.mapping : KvGePoint3d());
  }
  ASSERT_EQ(back.faces().size(), original.faces().size());
  for (size_t f = 0; f < back.faces().size(); ++f) {
    EXPECT_EQ(back.faces()[f].wedge, original.faces()[f].wedge);
    EXPECT_EQ(back.faces()[f].faceKey, original.faces()[f].faceKey);
    const std::array<int32_t, 3> noKeys{-1, -1, -1};
    EXPECT_EQ(back.faces()[f].edgeKey, full ? original.faces()[f].edgeKey : noKeys);
    EXPECT_EQ(back.adjacency()[f], original.adjacency()[f]);
  }
  for (uint32_t i = 0; i < original.splitCount(); ++i) {
    SCOPED_TRACE(testing::Message() << "split " << i);
    const KvGiVertexSplit a = back.splitAt(i);
    const KvGiVertexSplit& b = original.splitAt(i);
    EXPECT_EQ(a.referenceFace, b.referenceFace);
    EXPECT_EQ(a.rotationCount, b.rotationCount);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.firstFaceKey, b.firstFaceKey);
    EXPECT_EQ(a.secondFaceKey, b.secondFaceKey);
    expectSameVector(a.largeDelta, b.largeDelta);
    expectSameVector(a.smallDelta, b.smallDelta);
    EXPECT_EQ(a.mu, b.mu);
    EXPECT_EQ(a.delta, b.delta);
    const std::array<int32_t, 3> noKeys{-1, -1, -1};
    EXPECT_EQ(a.firstEdgeKeys, full ? b.firstEdgeKeys : noKeys);
    EXPECT_EQ(a.secondEdgeKeys, full ? b.secondEdgeKeys : noKeys);
    ASSERT_EQ(a.corners.size(), b.corners.size());
    for (size_t c = 0; c < a.corners.size(); ++c) {
      expectSameVector(a.corners[c].normal, b.corners[c].normal);
      EXPECT_EQ(a.corners[c].color.red, full ? b.corners[c].color.red : 0);
      EXPECT_EQ(a.corners[c].color.green, full ? b.corners[c].color.green : 0);
      EXPECT_EQ(a.corners[c].color.blue, full ? b.corners[c].color.blue : 0);
      expectSamePoint(a.corners[c].mapping, full ? b.corners[c].mapping : KvGePoint3d());
    }
  }
}

struct LevelView {
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faces;
  std::vector<Core::Wedge> wedges;
};
LevelView viewOf(Core& core) {
  LevelView v;
  core.shell(v.vertices, v.faces);
  v.wedges = core.wedges();
  return v;
}
void expectSameView(const LevelView& a, const LevelView& b) {
  EXPECT_EQ(a.faces, b.faces);
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  for (size_t i = 0; i < a.vertices.size(); ++i)
    expectSamePoint(a.vertices[i], b.vertices[i]);
  ASSERT_EQ(a.wedges.size(), b.wedges.size());
  for (size_t i = 0; i < a.wedges.size(); ++i) {
    EXPECT_EQ(a.wedges[i].vertex, b.wedges[i].vertex);
    expectSameVector(a.wedges[i].attributes.normal, b.wedges[i].attributes.normal);
    EXPECT_EQ(a.wedges[i].attributes.color.color(), b.wedges[i].attributes.color.color());
    expectSamePoint(a.wedges[i].attributes.mapping, b.wedges[i].attributes.mapping);
  }
}

// Materials 0x1000 + n travel as handles 0xAB00000000 + n.
class OffsetHandles : public KvGiMeshHandleSource, public KvGiMeshHandleResolver {
 public:
  uint64_t handleOf(uint64_t material) override { return 0xAB00000000ull + material; }
  uint64_t materialOf(uint32_t low, uint32_t high) override {
    return high == 0xAB ? low : 0xFFFFFFFFFFFFFFFFull;
  }
};

class ProgressiveMeshStreamed : public ::testing::TestWithParam<int32_t> {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_P(ProgressiveMeshStreamed, WholeAndStreamedReadsKeepEveryFieldOfTheLayout) {
  const int32_t version = GetParam();
  std::unique_ptr<Core> core = attributedCore();
  ASSERT_GT(core->splitCount(), 8u);
  OffsetHandles handles;
  const std::vector<uint8_t> bytes = bytesWritten(*core, version, &handles);
  for (const bool resolved : {false, true}) {
    SCOPED_TRACE(resolved ? "with a resolver" : "without a resolver");
    Core whole;
    KvSmartPtr<KvMemoryStream> s = streamWith(bytes);
    ASSERT_TRUE(whole.read(s.get(), version, resolved ? &handles : nullptr));
    EXPECT_EQ(s->position(), s->size());
    EXPECT_FALSE(whole.isStreamed());
    expectRecordKeeps(*core, whole, version, resolved);

    BufferSplitReader reader(bytes);
    Core streamed;
    s = streamWith(bytes);
    ASSERT_TRUE(streamed.readStreamed(s.get(), &reader, version, resolved ? &handles : nullptr));
    EXPECT_EQ(s->position(), s->size());
    ASSERT_TRUE(streamed.isStreamed());
    EXPECT_EQ(reader.reads, 0) << "the read itself goes through the stream";
    // Asked for one by one, the splits are read within the caller's own bracket.
    reader.beginReading(0);
    expectRecordKeeps(*core, streamed, version, resolved);
    reader.endReading(0);
    EXPECT_FALSE(reader.strayRead);
  }
}

TEST_P(ProgressiveMeshStreamed, AStreamedCoreMovesLikeTheWholeOneAndLoadsForGood) {
  const int32_t version = GetParam();
  std::unique_ptr<Core> core = attributedCore();
  const std::vector<uint8_t> bytes = bytesWritten(*core, version);
  Core whole;
  ASSERT_TRUE(whole.read(streamWith(bytes).get(), version));
  BufferSplitReader reader(bytes);
  Core streamed;
  ASSERT_TRUE(streamed.readStreamed(streamWith(bytes).get(), &reader, version));
  const uint32_t n = whole.splitCount();
  // Jumps up and down, every level on the way, as one bracket each.
  const uint32_t route[] = {n, 0, n / 3, n / 3, n - 1, 1, n + 5, n / 2};
  int brackets = 0;
  for (uint32_t level : route) {
    SCOPED_TRACE(level);
    const bool moves = std::min(level, n) != streamed.currentLevel();
    ASSERT_TRUE(whole.setLevel(level));
    ASSERT_TRUE(streamed.setLevel(level));
    brackets += moves ? 1 : 0;
    EXPECT_EQ(reader.begins, brackets);
    EXPECT_EQ(reader.ends, brackets);
    expectSameView(viewOf(whole), viewOf(streamed));
  }
  // And every level one by one, down and up again.
  for (uint32_t level = n + 1; level-- > 0;) {
    ASSERT_TRUE(whole.setLevel(level));
    ASSERT_TRUE(streamed.setLevel(level));
    expectSameView(viewOf(whole), viewOf(streamed));
  }
  for (uint32_t level = 0; level <= n; level += 2) {
    ASSERT_TRUE(whole.setLevel(level));
    ASSERT_TRUE(streamed.setLevel(level));
    expectSameView(viewOf(whole), viewOf(streamed));
  }
  ASSERT_TRUE(whole.setLevel(n / 2));
  ASSERT_TRUE(streamed.setLevel(n / 2));
  EXPECT_FALSE(reader.strayRead);
  // A streamed core writes the bytes the whole one writes.
  EXPECT_EQ(bytesWritten(streamed, version), bytesWritten(whole, version));
  // The estimate from the counts: per wedge, face, position and triple, per split held and its
  // corners, per offset, the scratch record, per table entry, and the fixed part.
  auto estimate = [](const Core& c, uint64_t offsets, uint64_t scratchCorners) {
    uint64_t splits = 0;
    if (!c.isStreamed())
      for (uint32_t i = 0; i < c.splitCount(); ++i)
        splits += 54 * c.splitAt(i).corners.size() + 108;
    return 56 * uint64_t(c.wedgeCount()) + 28 * uint64_t(c.faceCount()) +
           24 * uint64_t(c.vertexCount()) + 12 * uint64_t(c.faceCount()) + splits +
           (8 * offsets + 16) + (54 * scratchCorners + 68) + 5 * c.edgeDataTable().size() +
           12 * c.faceAttributes().size() + 107;
  };
  EXPECT_EQ(whole.memoryUsage(), estimate(whole, 0, 0));
  // The scratch record holds the split read last, the one that led to this level.
  reader.beginReading(0);
  const uint64_t lastCorners = streamed.splitAt(streamed.currentLevel() - 1).corners.size();
  reader.endReading(0);
  EXPECT_EQ(streamed.memoryUsage(), estimate(streamed, n, lastCorners));

  streamed.loadAllSplits();
  EXPECT_FALSE(streamed.isStreamed());
  EXPECT_EQ(streamed.splitCount(), n);
  const int reads = reader.reads;
  // The reader may go now: its bytes are no longer asked for.
  std::fill(reader.bytes().begin(), reader.bytes().end(), uint8_t(0xEE));
  for (uint32_t level : {0u, n, n / 2}) {
    ASSERT_TRUE(whole.setLevel(level));
    ASSERT_TRUE(streamed.setLevel(level));
    expectSameView(viewOf(whole), viewOf(streamed));
  }
  EXPECT_EQ(reader.reads, reads);
  EXPECT_EQ(reader.begins, reader.ends);
}

INSTANTIATE_TEST_SUITE_P(Versions, ProgressiveMeshStreamed, ::testing::Values(0, 1, 2));

class ProgressiveMeshStreamedFaults : public ::testing::Test {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(ProgressiveMeshStreamedFaults, ARefusedRecordLeavesTheCoreAsItWas) {
  std::unique_ptr<Core> core = attributedCore();
  const std::vector<uint8_t> bytes = bytesWritten(*core, 1);
  Core held;
  ASSERT_TRUE(held.read(streamWith(bytes).get(), 1));
  const LevelView before = viewOf(held);
  const uint32_t splits = held.splitCount();
  for (const bool streamedRead : {false, true})
    for (size_t cut = 1; cut < bytes.size(); cut += 97) {
      SCOPED_TRACE(testing::Message() << "cut " << cut << (streamedRead ? " streamed" : ""));
      BufferSplitReader reader(bytes);
      const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
      EXPECT_EQ(errorRaisedBy([&] {
                  if (streamedRead)
                    held.readStreamed(streamWith(part).get(), &reader, 1);
                  else
                    held.read(streamWith(part).get(), 1);
                }),
                eEndOfFile);
      EXPECT_FALSE(held.isStreamed());
      EXPECT_EQ(held.splitCount(), splits);
      expectSameView(viewOf(held), before);
    }
  // Negative versions have no defined layout: refused, nothing read or written.
  KvSmartPtr<KvMemoryStream> s = streamWith(bytes);
  EXPECT_FALSE(held.read(s.get(), -1));
  EXPECT_EQ(s->position(), 0u);
  BufferSplitReader reader(bytes);
  EXPECT_FALSE(held.readStreamed(s.get(), &reader, -3));
  EXPECT_FALSE(held.readStreamed(s.get(), nullptr, 1));
  EXPECT_EQ(s->position(), 0u);
  KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
  EXPECT_FALSE(held.write(out.get(), -1));
  EXPECT_EQ(out->size(), 0u);
  expectSameView(viewOf(held), before);
}

TEST_F(ProgressiveMeshStreamedFaults, ADamagedStreamedSplitIsRefusedWithoutAChange) {
  std::unique_ptr<Core> core = attributedCore();
  core->setLevel(0);
  const std::vector<uint8_t> bytes = bytesWritten(*core, 1);
  BufferSplitReader reader(bytes);
  Core streamed;
  ASSERT_TRUE(streamed.readStreamed(streamWith(bytes).get(), &reader, 1));
  const LevelView base = viewOf(streamed);
  // The first record's corner count (after five words and two deltas) turned hostile, then its
  // reference face sent past the faces.
  const size_t first = size_t(reader.start());
  struct Damage {
    size_t at;
    uint32_t value;
    KvResult expected;
  };
  for (const Damage d : {Damage{first + 20 + 48, 0x7FFFFFFFu, eInvalidInput},
                         Damage{first, 0x00FFFFFFu, eInvalidIndex}}) {
    SCOPED_TRACE(d.at);
    std::vector<uint8_t> damaged = bytes;
    for (int i = 0; i < 4; ++i)
      damaged[d.at + size_t(i)] = uint8_t(d.value >> (8 * i));
    reader.bytes() = damaged;
    EXPECT_EQ(errorRaisedBy([&] { streamed.setLevel(1); }), d.expected);
    EXPECT_EQ(streamed.currentLevel(), 0u);
    expectSameView(viewOf(streamed), base);
    EXPECT_EQ(reader.begins, reader.ends) << "the bracket closes on a refusal too";
  }
  // A corner delta that is not a number reads as zero, as it does from the stream.
  std::vector<uint8_t> odd = bytes;
  const uint64_t nan = 0x7FF8000000000001ull;
  for (int i = 0; i < 8; ++i)
    odd[first + 20 + size_t(i)] = uint8_t(nan >> (8 * i));
  reader.bytes() = odd;
  Core whole;
  ASSERT_TRUE(whole.read(streamWith(odd).get(), 1));
  ASSERT_TRUE(streamed.setLevel(1));
  ASSERT_TRUE(whole.setLevel(1));
  EXPECT_EQ(streamed.splitAt(0).largeDelta.x, 0.0);
  expectSameView(viewOf(whole), viewOf(streamed));
}

}  // namespace
}  // namespace kvgiprogressivemeshstreamedtest

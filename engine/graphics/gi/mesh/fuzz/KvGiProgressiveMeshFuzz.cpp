// libFuzzer target for the progressive mesh's records: the core record read whole or streamed
// (its splits then read through a split reader over the same bytes) and the extended mesh's outer
// record (a core or a plain shell with its attributes). Arbitrary bytes, and valid records made
// here then damaged by the input, must read or be refused with a KvError, never crash or read
// past the buffer; what reads must then move through its levels, load its splits and write
// itself again, or refuse a split.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"
#include "KvGiProgressiveMeshCore.h"
#include "KvGiProgressiveMeshImpl.h"

namespace kvgiprogressivemeshfuzz {

std::vector<uint8_t> written(const KvGiProgressiveMeshCore* core,
                             const KvGiProgressiveMeshExImpl* holder, int32_t version) {
  std::vector<uint8_t> block(1 << 16);
  KvSmartPtr<KvFlatMemStream> s = KvFlatMemStream::createNew(block.data(), block.size(), 0);
  if (core) core->write(s.get(), version);
  if (holder) holder->write(s.get(), nullptr, version);
  block.resize(size_t(s->position()));
  return block;
}

// A 4 x 4 grid with corner attributes, face colours and edge bytes, simplified.
std::vector<uint8_t> coreSeed(int32_t version) {
  KvGiFullMesh m;
  std::vector<KvGeVector3d> normals;
  std::vector<KvCmEntityColor> colors;
  std::vector<KvGePoint3d> mappings;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      m.addVertex(j * 4 + i + 1, KvGePoint3d(i, j, 0.3 * ((i * j) % 2)));
      normals.emplace_back(0.1 * i, 0.1 * j, 1.0);
      colors.push_back(KvCmEntityColor(0xC2000000u | uint32_t(i * 40 << 8 | j * 50)));
      mappings.emplace_back(i, j, 0);
    }
  int32_t id = 1;
  std::vector<KvCmEntityColor> faceColors;
  std::vector<uint8_t> bytes;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int32_t a = j * 4 + i + 1;
      m.addFace(id++, {m.vertexById(a), m.vertexById(a + 1), m.vertexById(a + 5)});
      m.addFace(id++, {m.vertexById(a), m.vertexById(a + 5), m.vertexById(a + 4)});
      for (int half = 0; half < 2; ++half) {
        faceColors.push_back(KvCmEntityColor(i < 1 ? 0xC2FF0000u : 0xC20000FFu));
        for (int k = 0; k < 3; ++k)
          bytes.push_back(uint8_t(i + k));
      }
    }
  m.setFaceData(&faceColors, nullptr);
  m.setEdgeData(&bytes);
  m.setVertexData(&normals, &colors, &mappings);
  KvGiMeshSimplifier simplifier(m);
  simplifier.simplify();
  std::unique_ptr<KvGiProgressiveMeshCore> core = simplifier.buildProgressiveMesh();
  core->setDataFlags(7, 6, 1);
  return written(core.get(), nullptr, version);
}

// The outer record of a plain shell with every attribute array.
std::vector<uint8_t> shellSeed() {
  const KvGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}};
  const int32_t faces[] = {4, 0, 3, 2, 1, 3, 0, 1, 4, 3, 1, 2, 4, 3, 2, 3, 4, 3, 3, 0, 4};
  const std::vector<KvGeVector3d> normals(5, KvGeVector3d(0, 0, 1));
  const std::vector<KvCmEntityColor> colors(5, KvCmEntityColor(0xC2102030u));
  const std::vector<KvGePoint3d> mappings(5, KvGePoint3d(0.5, 0.25, 0));
  const std::vector<KvCmEntityColor> faceColors(5, KvCmEntityColor(0xC3000007u));
  const std::vector<KvGeVector3d> faceNormals(5, KvGeVector3d(1, 0, 0));
  const std::vector<uint8_t> edges(16, 9);
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder =
      KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
  holder->setShell(5, points, int32_t(sizeof(faces) / sizeof(faces[0])), faces);
  holder->setRejectMask(kKvGiShellQuadsSplit);
  KvGiVertexData vd;
  vd.normals = normals.data();
  vd.trueColors = colors.data();
  vd.mappingCoords = mappings.data();
  KvGiFaceData fd;
  fd.trueColors = faceColors.data();
  fd.normals = faceNormals.data();
  KvGiEdgeData ed;
  ed.setVisibility(edges.data());
  holder->generate(&vd, &fd, &ed);
  return written(nullptr, holder.get(), 1);
}

// The caller's split reader over the same bytes, refusing reads past them.
class FuzzSplitReader : public KvGiVertexSplitReader {
 public:
  explicit FuzzSplitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  void setStart(int32_t, int64_t position) override { start_ = position; }
  void setEnd(int32_t, int64_t) override {}
  void beginReading(int32_t) override { ++depth_; }
  void endReading(int32_t) override {
    if (--depth_ < 0) abort();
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
  bool balanced() const { return depth_ == 0; }

 private:
  uint64_t take(int n) {
    if (at_ < 0 || at_ + n > int64_t(bytes_.size())) kvThrowError(eEndOfFile);
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= uint64_t(bytes_[size_t(at_ + i)]) << (8 * i);
    at_ += n;
    return v;
  }
  const std::vector<uint8_t>& bytes_;
  int64_t start_ = 0;
  int64_t at_ = 0;
  int depth_ = 0;
};

void exercise(KvGiProgressiveMeshCore& core) {
  try {
    std::vector<KvGePoint3d> vertices;
    std::vector<int32_t> faces;
    const uint32_t n = core.splitCount();
    core.setLevel(n);
    core.shell(vertices, faces);
    core.setLevel(0);
    core.setLevel(n / 2);
    core.loadAllSplits();
    core.setLevel(n);
    core.shell(vertices, faces);
    written(&core, nullptr, 1);
  } catch (const KvError&) {
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> valid[] = {coreSeed(1), coreSeed(0), shellSeed()};
  // Bits 2-3 of the first byte: whole core, streamed core, outer record, outer record streamed.
  const int mode = size > 0 ? (data[0] >> 2) & 3 : 0;
  const int32_t version = size > 1 && (data[1] & 2) ? 0 : 1;
  std::vector<uint8_t> input(data, data + size);
  if (size > 0 && (data[0] & 1)) {
    // Edits of a valid form: pairs of (offset, value) from the input, then a cut.
    const std::vector<uint8_t>& base = valid[mode >= 2 && (data[0] & 16) ? 2
                                             : version == 0              ? 1
                                                                         : 0];
    input = base;
    if (mode >= 2 && !(data[0] & 16)) input.insert(input.begin(), {1, 0});
    for (size_t i = 2; i + 2 < size; i += 3)
      input[(size_t(data[i]) << 8 | data[i + 1]) % input.size()] = data[i + 2];
    if (size % 3 == 0) input.resize((size_t(data[size - 1]) << 4) % (input.size() + 1));
  }
  FuzzSplitReader reader(input);
  KvSmartPtr<KvFlatMemStream> s =
      KvFlatMemStream::createNew(input.empty() ? nullptr : input.data(), input.size(), 0);
  if (mode < 2) {
    KvGiProgressiveMeshCore core;
    try {
      const bool done =
          mode == 0 ? core.read(s.get(), version) : core.readStreamed(s.get(), &reader, version);
      if (!done) abort();
      if (s->position() > input.size()) abort();
    } catch (const KvError&) {
      return 0;
    }
    exercise(core);
  } else {
    KvSmartPtr<KvGiProgressiveMeshExImpl> holder =
        KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
    try {
      const bool done = mode == 2 ? holder->read(s.get(), nullptr, version)
                                  : holder->readStreamed(s.get(), &reader, nullptr, version);
      if (!done) abort();
    } catch (const KvError&) {
      return 0;
    }
    try {
      holder->setLevel(holder->levelCount());
      holder->setLevel(0);
      written(nullptr, holder.get(), version);
    } catch (const KvError&) {
    }
  }
  if (!reader.balanced()) abort();
  return 0;
}

}  // namespace kvgiprogressivemeshfuzz

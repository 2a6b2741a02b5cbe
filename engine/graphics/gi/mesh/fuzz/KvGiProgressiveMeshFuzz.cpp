// libFuzzer target for the progressive mesh's core record: arbitrary bytes, and a valid record
// made here then damaged by the input, must read or be refused with a KvError, never crash or
// read past the buffer; what reads must then move through all its levels or refuse a split.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"
#include "KvGiProgressiveMeshCore.h"

namespace kvgiprogressivemeshfuzz {

std::vector<uint8_t> seed() {
  KvGiFullMesh m;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) m.addVertex(j * 4 + i + 1, KvGePoint3d(i, j, 0.3 * ((i * j) % 2)));
  int32_t id = 1;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int32_t a = j * 4 + i + 1;
      m.addFace(id++, {m.vertexById(a), m.vertexById(a + 1), m.vertexById(a + 5)});
      m.addFace(id++, {m.vertexById(a), m.vertexById(a + 5), m.vertexById(a + 4)});
    }
  KvGiMeshSimplifier simplifier(m);
  simplifier.simplify();
  std::unique_ptr<KvGiProgressiveMeshCore> core = simplifier.buildProgressiveMesh();
  std::vector<uint8_t> block(1 << 16);
  KvSmartPtr<KvFlatMemStream> s = KvFlatMemStream::createNew(block.data(), block.size(), 0);
  core->write(s.get(), 1);
  block.resize(size_t(s->position()));
  return block;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> valid = seed();
  std::vector<uint8_t> input(data, data + size);
  if (size > 0 && (data[0] & 1)) {
    // Edits of the valid form: pairs of (offset, value) from the input, then a cut.
    input = valid;
    for (size_t i = 1; i + 2 < size; i += 3)
      input[(size_t(data[i]) << 8 | data[i + 1]) % input.size()] = data[i + 2];
    if (size % 3 == 0) input.resize((size_t(data[size - 1]) << 4) % (input.size() + 1));
  }
  const int32_t version = size > 1 && (data[1] & 2) ? 0 : 1;
  KvGiProgressiveMeshCore core;
  try {
    KvSmartPtr<KvFlatMemStream> s =
        KvFlatMemStream::createNew(input.empty() ? nullptr : input.data(), input.size(), 0);
    if (!core.read(s.get(), version)) abort();
    if (s->position() > input.size()) abort();
  } catch (const KvError&) {
    return 0;
  }
  try {
    std::vector<KvGePoint3d> vertices;
    std::vector<int32_t> faces;
    core.setLevel(core.splitCount());
    core.shell(vertices, faces);
    core.setLevel(0);
    core.shell(vertices, faces);
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvgiprogressivemeshfuzz

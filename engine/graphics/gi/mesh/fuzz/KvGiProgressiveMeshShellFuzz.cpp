// libFuzzer target for the shell holder: its outer record (a valid one made here, then damaged
// by the input) must read or be refused with a KvError and, once read, write and read again to
// the same bytes; and arbitrary face lists with attributes must go through the generator, every
// level of what it builds being reachable.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvFuzzEdits.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiProgressiveMeshImpl.h"
#include "KvMemoryStream.h"

namespace kvgiprogressivemeshshellfuzz {

class SameHandles : public KvGiMeshHandleSource {
 public:
  uint64_t handleOf(uint64_t material) override { return material; }
};
class SameMaterials : public KvGiMeshHandleResolver {
 public:
  uint64_t materialOf(uint32_t low, uint32_t high) override {
    return uint64_t(high) << 32 | low;
  }
};

std::vector<uint8_t> written(const KvGiProgressiveMeshExImpl& holder, int32_t version) {
  SameHandles handles;
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(1 << 12);
  holder.write(s.get(), &handles, version);
  std::vector<uint8_t> out(size_t(s->size()));
  s->toStart();
  if (!out.empty()) s->readBytes(out.data(), uint32_t(out.size()));
  return out;
}

// A shell of two triangles and a quadrilateral with every attribute array, held as a plain shell.
std::vector<uint8_t> seed(int32_t version) {
  const KvGePoint3d v[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1}};
  const int32_t faces[] = {3, 0, 1, 2, 3, 0, 2, 3, 4, 1, 4, 2, 3};
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder =
      KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
  holder->setShell(5, v, 13, faces);
  holder->setRejectMask(0xFF);
  const KvGeVector3d normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
  const KvCmEntityColor colors[] = {KvCmEntityColor(0xC2010203), KvCmEntityColor(0xC3000007),
                                    KvCmEntityColor(0xC0000000), KvCmEntityColor(0xC1000000),
                                    KvCmEntityColor(0xC8000000)};
  const KvGePoint3d mappings[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 0}};
  const KvGiObjectId materials[] = {nullptr, reinterpret_cast<KvGiObjectId>(uintptr_t(0x40)),
                                    reinterpret_cast<KvGiObjectId>(uintptr_t(0x80))};
  const uint8_t edges[] = {1, 0, 1, 1, 1, 0, 0, 1, 1, 1};
  KvGiVertexData vd;
  vd.normals = normals;
  vd.trueColors = colors;
  vd.mappingCoords = mappings;
  KvGiFaceData fd;
  fd.trueColors = colors;
  fd.normals = normals;
  fd.materials = materials;
  KvGiEdgeData ed;
  ed.setVisibility(edges);
  holder->generate(&vd, &fd, &ed);
  return written(*holder, version);
}

void readDamaged(const uint8_t* data, size_t size) {
  const int32_t version = size > 1 && (data[1] & 8) ? 0 : 1;
  static const std::vector<uint8_t> valid[2] = {seed(0), seed(1)};
  const std::vector<uint8_t>& base = valid[version];
  const std::string edited = kvApplyFuzzEdits(std::string(base.begin(), base.end()), data, size);
  std::vector<uint8_t> input(edited.begin(), edited.end());
  SameMaterials resolver;
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder =
      KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
  try {
    KvSmartPtr<KvFlatMemStream> s =
        KvFlatMemStream::createNew(input.empty() ? nullptr : input.data(), input.size(), 0);
    if (!holder->read(s.get(), &resolver, version)) return;
    if (s->position() > input.size()) abort();
  } catch (const KvError&) {
    if (holder->isValid() && !holder->hasProgressiveMesh()) abort();  // half a shell
    return;
  }
  if (holder->hasProgressiveMesh()) {
    // A damaged core may still refuse a split on the way.
    try {
      std::vector<KvGePoint3d> vertices;
      std::vector<int32_t> faces;
      for (uint32_t level = 0; level <= holder->levelCount(); ++level) {
        holder->setLevel(level);
        holder->shell(vertices, faces);
      }
    } catch (const KvError&) {
    }
    return;
  }
  // A shell that reads writes back in a form that reads to the same bytes.
  const std::vector<uint8_t> once = written(*holder, version);
  KvSmartPtr<KvGiProgressiveMeshExImpl> again =
      KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
  KvSmartPtr<KvFlatMemStream> s =
      KvFlatMemStream::createNew(const_cast<uint8_t*>(once.data()), once.size(), 0);
  if (!again->read(s.get(), &resolver, version)) abort();
  if (written(*again, version) != once) abort();
}

// Bytes after the first: a vertex count, attribute choices, then the face list, one byte an
// entry (counts and indices both small, so that surfaces arise), with 0xFF standing for the
// most negative count.
void generateFrom(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const int32_t vertexCount = data[1] % 24;
  const uint8_t choices = data[2];
  std::vector<KvGePoint3d> vertices;
  for (int32_t i = 0; i < vertexCount; ++i)
    vertices.emplace_back(i % 5, (i / 5) % 5, (i * 7) % 3 == 0 ? 0.5 : 0.0);
  std::vector<int32_t> faces;
  for (size_t i = 3; i < size && faces.size() < 600; ++i)
    faces.push_back(data[i] == 0xFF ? INT32_MIN : int32_t(data[i] % 32) - 2);
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder =
      KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
  holder->setRejectMask(choices >> 5);
  holder->setShell(vertexCount, vertices.data(), int32_t(faces.size()), faces.data());
  const size_t faceCount = size_t(holder->shellData().faceCount);
  const size_t edgeCount = size_t(holder->shellData().edgeCount);
  const std::vector<KvGeVector3d> normals(size_t(vertexCount), KvGeVector3d(0, 0, 1));
  const std::vector<KvCmEntityColor> colors(std::max(size_t(vertexCount), faceCount),
                                            KvCmEntityColor(0xC2336699));
  std::vector<int16_t> indices;
  for (size_t i = 0; i < faceCount; ++i)
    indices.push_back(int16_t(i * 37 % 300));
  const std::vector<KvGiObjectId> materials(faceCount, nullptr);
  std::vector<uint8_t> edges;
  for (size_t i = 0; i < edgeCount; ++i)
    edges.push_back(uint8_t(i % 3));
  KvGiVertexData vd;
  if (choices & 1) vd.normals = normals.data();
  if (choices & 2) vd.trueColors = colors.data();
  KvGiFaceData fd;
  if (choices & 4) fd.colors = indices.data();
  if (choices & 8) fd.materials = materials.data();
  KvGiEdgeData ed;
  ed.setVisibility(edges.data());
  try {
    if (!holder->generate(&vd, &fd, (choices & 16) ? &ed : nullptr)) return;
  } catch (const KvError&) {
    return;
  }
  const uint32_t levels = holder->levelCount();
  if (levels > uint32_t(vertexCount)) abort();  // each split adds a vertex of the shell
  std::vector<KvGePoint3d> v;
  std::vector<int32_t> f;
  for (uint32_t level = 0; level <= levels; ++level) {
    if (levels > 0 && !holder->setLevel(level)) abort();
    holder->shell(v, f);
    if (f.size() != 4 * size_t(holder->faceCount())) abort();
    for (size_t i = 0; i < f.size(); i += 4)
      for (size_t k = 1; k < 4; ++k)
        if (f[i + k] < 0 || size_t(f[i + k]) >= v.size()) abort();
  }
}

// Face counts 3 and 4 and small vertex indices, so that generated input builds surfaces.
extern "C" const char* kvFuzzAlphabet() {
  return "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x10\x21\xff";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The runtime objects need their classes registered.
  static kvgi_pipeline_test::Runtime runtime;
  if (size > 0 && (data[0] & 1))
    readDamaged(data, size);
  else
    generateFrom(data, size);
  return 0;
}

}  // namespace kvgiprogressivemeshshellfuzz

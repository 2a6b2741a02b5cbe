// libFuzzer target for texture mapping: arbitrary primitives (point runs, index lists, triangle
// triples, shell face lists with holes, wrong counts and wrong indices) with every projection and
// automatic transform. The entry must map them or refuse them, never crash or touch memory
// outside the arrays it is given; a degenerate matrix may raise the kernel's error.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvError.h"
#include "KvGiMapperItemsImpl.h"

namespace kvgitexturemappingfuzz {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Small values, zero often, so that points land on axes and poles.
  double coordinate() { return double(int8_t(byte())) / 16.0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void run(const uint8_t* data, size_t size) {
  static const int32_t kProjections[] = {0, 1, 2, 3, 4, 50, 51, 52, 53, 54, 77};
  Reader in(data, size);
  const uint8_t choice = in.byte();
  const uint8_t options = in.byte();
  const int32_t vertexCount = in.byte() % 40;
  const int32_t listCount = in.byte() % 80;
  const int32_t kind = int32_t(in.byte() % 4);  // 3 is no kind at all

  KvRxObjectPtr made = KvRxObjectImpl<KvGiMapperItemEntryImpl>::createObject();
  auto* entry = static_cast<KvGiMapperItemEntryImpl*>(made.get());
  KvGiMapper mapper;
  mapper.projection = kProjections[choice % 11];
  mapper.autoTransform = int32_t(choice / 11 % 5);
  mapper.transform = KvGeMatrix3d::scaleMatrix({1 + in.coordinate(), 1, 1 + in.coordinate()});

  std::vector<KvGePoint3d> points(static_cast<size_t>(vertexCount));
  for (auto& p : points)
    p = {in.coordinate(), in.coordinate(), in.coordinate()};
  std::vector<int32_t> list(static_cast<size_t>(listCount));
  for (auto& i : list)
    i = int32_t(int8_t(in.byte())) % 12;
  std::vector<KvGeVector3d> vertexNormals(static_cast<size_t>(vertexCount));
  for (auto& n : vertexNormals)
    n = {in.coordinate(), in.coordinate(), in.coordinate()};
  // One per face at most: a face has at least one entry of the list or three points.
  std::vector<KvGeVector3d> faceNormals(size_t(std::max(listCount, vertexCount)) + 1);
  for (auto& n : faceNormals)
    n = {in.coordinate(), in.coordinate(), in.coordinate()};
  const KvGeVector3d single{in.coordinate(), in.coordinate(), in.coordinate()};
  std::vector<KvGePoint2d> tex(static_cast<size_t>(vertexCount));

  try {
    if (options & 0x10)
      entry->setMappers(mapper, mapper);
    else
      entry->setMaterialMapper(mapper);
    if (options & 0x20) entry->setObjectExtentsFromPoints(vertexCount, points.data());
    if (options & 0x40) entry->setInputOriginFromPoints(vertexCount, points.data());
    entry->recompute();
    entry->mapCoordinates(
        vertexCount, points.data(), tex.data(), listCount, (options & 0x1) ? list.data() : nullptr,
        kind, (options & 0x2) ? &single : nullptr, (options & 0x4) ? faceNormals.data() : nullptr,
        (options & 0x8) ? vertexNormals.data() : nullptr);
    if (vertexCount >= 3) {
      entry->mapTriangleAutoNormal(points.data(), tex.data());
      entry->mapTriangle(points.data(), single, tex.data());
    }
    entry->mapSuppliedCoordinates(tex.data(), tex.data(), vertexCount);
  } catch (const KvError&) {
    // A singular transform raises the kernel's error; nothing was written out of bounds.
  }
}

}  // namespace kvgitexturemappingfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvgitexturemappingfuzz::run(data, size);
  return 0;
}

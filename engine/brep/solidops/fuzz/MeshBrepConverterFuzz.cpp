// libFuzzer target for the mesh converter: the bytes become vertex points on a small grid (now
// and then a hostile coordinate) and a face list whose counts and indices may be anything, then
// the description into an ACIS builder as a solid or a surface, its build, and the converter's
// own build. Only eOk, eInvalidInput and eInvalidContext may come back; the run must end without
// a crash or a hang. The first run also goes through a few well-formed meshes, so that the
// paths behind the input checks are reached from the start.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "KvBrepBuilderHandle.h"
#include "KvError.h"
#include "KvRxVoidStore.h"
#include "MeshBrepConverter.h"

namespace kvmeshbrepconverterfuzz {

constexpr int32_t kMeshFuzzMaxVertices = 24;
constexpr int32_t kMeshFuzzMaxEntries = 256;

class MeshFuzzBytes {
 public:
  MeshFuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool empty() const { return at_ >= size_; }
  double value() {
    static constexpr double kHostile[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          1e300,
                                          -1e300,
                                          1e-300,
                                          0.0,
                                          -1e-12,
                                          1e-7};
    const uint8_t kind = byte();
    if (kind < 6) return kHostile[byte() % 8];
    return double(int(kind % 3));
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void meshFuzzRun(const KvArray<KvGePoint3d>& vertices, const KvArray<int32_t>& faces, bool solid) {
  const KvCmEntityColor colors[4] = {KvCmEntityColor(0xC2FF0000u), KvCmEntityColor(0xC3000005u),
                                     KvCmEntityColor(0xC8000000u), KvCmEntityColor(0xC0000000u)};
  std::vector<KvCmEntityColor> faceColors(size_t(faces.length()) + 1);
  for (size_t i = 0; i < faceColors.size(); ++i)
    faceColors[i] = colors[i % 4];
  KvGiFaceData data;
  data.trueColors = faceColors.data();
  KvArray<bool> flags;
  for (int32_t i = 0; i < faces.length(); ++i)
    flags.pushBack(i % 3 == 0);
  {
    MeshBrepConverter converter(vertices, {}, faces, &data, flags, {});
    KvBrepBuilderHandle handle(std::make_unique<AcisBrepBuilderRX>(solid ? 1 : 0));
    handle.setValidationEnabled(false);
    const KvResult code = converter.describeInto(handle, solid);
    if (code != eOk && code != eInvalidInput && code != eInvalidContext) std::abort();
    if (code == eOk) {
      try {
        KvRxObjectPtr result = handle.build();
        auto* store = static_cast<KvRxVoidStore*>(result.get());
        std::unique_ptr<ACIS::File> document(
            static_cast<ACIS::File*>(store ? store->data() : nullptr));
      } catch (const KvError&) {
      } catch (const ACIS::ABException&) {
      } catch (const std::bad_alloc&) {
      }
    }
  }
  MeshBrepConverter converter(vertices, {}, faces, nullptr, {}, {});
  KvRxObjectPtr result;
  const KvResult code = converter.convert(result, solid);
  if (code != eOk && code != eInvalidInput && code != eInvalidContext) std::abort();
}

// A tetrahedron, a cube and an open strip, each as solid and as surface.
void meshFuzzSeeds() {
  KvArray<KvGePoint3d> cube;
  for (int32_t i = 0; i < 8; ++i)
    cube.pushBack(KvGePoint3d((i & 1) ? 1 : 0, (i & 2) ? 1 : 0, (i & 4) ? 1 : 0));
  const KvArray<int32_t> cubeFaces{4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                                   4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};
  const KvArray<int32_t> tetraFaces{3, 0, 2, 1, 3, 0, 1, 4, 3, 1, 2, 4, 3, 2, 0, 4};
  const KvArray<int32_t> stripFaces{4, 0, 1, 3, 2, 4, 2, 3, 7, 6};
  for (const bool solid : {true, false}) {
    meshFuzzRun(cube, cubeFaces, solid);
    meshFuzzRun(cube, tetraFaces, solid);
    meshFuzzRun(cube, stripFaces, solid);
  }
}

}  // namespace kvmeshbrepconverterfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvmeshbrepconverterfuzz;
  static const bool seeded = (meshFuzzSeeds(), true);
  (void)seeded;
  MeshFuzzBytes in(data, size);
  const uint8_t mode = in.byte();
  const int32_t vertexCount = 1 + in.byte() % kMeshFuzzMaxVertices;
  KvArray<KvGePoint3d> vertices;
  for (int32_t i = 0; i < vertexCount; ++i) {
    const double x = in.value(), y = in.value();
    vertices.pushBack(KvGePoint3d(x, y, in.value()));
  }
  KvArray<int32_t> faces;
  while (!in.empty() && faces.length() < kMeshFuzzMaxEntries) {
    const uint8_t b = in.byte();
    // Mostly counts and indices near the vertices; now and then any 32-bit value.
    if (b >= 250) {
      int32_t raw = 0;
      for (int k = 0; k < 4; ++k)
        raw = int32_t(uint32_t(raw) << 8 | in.byte());
      faces.pushBack(raw);
    } else {
      faces.pushBack(int32_t(b % (vertexCount + 2)) - 1);
    }
  }
  meshFuzzRun(vertices, faces, (mode & 1) != 0);
  return 0;
}

// libFuzzer target for the hidden-line remover: arbitrary shells (face lists that overrun or name
// missing vertices; NaN, huge and coincident coordinates), meshes and polylines collected and cut,
// in either depth mode, with and without hidden output. Every run must finish, and every piece
// that leaves must be a two-point polyline.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "KvClipFuzzReader.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiHLRemoverImpl.h"

namespace kvgihlremoverfuzz {

class Reader : public KvClipFuzzReader {
 public:
  Reader(const uint8_t* d, size_t n) : KvClipFuzzReader(d, n, {}) {}
  KvGePoint3d point() {
    const double x = coordinate(), y = coordinate();
    return KvGePoint3d(x, y, coordinate());
  }
};

class CheckingSink : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                    const KvGeVector3d*, intptr_t) override {
    if (count != 2 || !points) std::abort();
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const uint8_t mode = in.byte();
  CheckingSink sink;
  KvSmartPtr<KvGiHLRemoverImpl> node = KvRxObjectImpl<KvGiHLRemoverImpl>::createObject();
  if (mode & 1) node->outputSide().attachDestination(sink);
  node->setZInverted((mode & 2) != 0);
  node->setDrawHidden((mode & 4) != 0);
  node->enable(true);
  node->setRenderMode(2);
  KvGiConveyorGeometry& geometry = *node;
  for (int round = 0; round < 8 && !in.done(); ++round) {
    const uint8_t kind = in.byte();
    const int count = in.byte() & 0x0F;
    std::vector<KvGePoint3d> points;
    for (int i = 0; i < count; ++i)
      points.push_back(in.point());
    switch (kind % 3) {
      case 0: {
        const int faceListSize = in.byte() & 0x1F;
        std::vector<int32_t> faces;
        for (int i = 0; i < faceListSize; ++i)
          faces.push_back(int8_t(in.byte()) % 12);
        geometry.shellProc(count, points.data(), int32_t(faces.size()), faces.data(), nullptr,
                           nullptr, nullptr);
        break;
      }
      case 1:
        if (count >= 2) geometry.meshProc(2, count / 2, points.data(), nullptr, nullptr, nullptr);
        break;
      default:
        geometry.polylineProc(count, points.data(), nullptr, nullptr, -1);
    }
  }
  node->process();
  uint32_t entries = 0;
  KvSmartPtr<KvGiHLRemoverImpl::DataIterator> results = node->results(&entries);
  uint32_t seen = 0;
  while (const KvGiHLRemoverImpl::Entry* e = results->next()) {
    if (e->visible.length() % 2 != 0 || e->points.length() % 2 != 0) std::abort();
    ++seen;
  }
  if (seen != entries) std::abort();
  return 0;
}

}  // namespace kvgihlremoverfuzz

// libFuzzer target for the prism intersector: arbitrary shells (face lists that overrun, name
// missing vertices or start with holes; NaN and huge coordinates; vertex data) cut by an arbitrary
// boundary and limits. Every run must finish, and every shell that goes on must have a face list
// whose indices name its own vertices.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "KvClipFuzzReader.h"
#include "KvError.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiFaceData.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiOrthoPrismIntersectorImpl.h"

namespace kvgiprismshellfuzz {

class Reader : public KvClipFuzzReader {
 public:
  Reader(const uint8_t* d, size_t n) : KvClipFuzzReader(d, n, {}) {}
};

class CheckingSink : public KvGiEmptyGeometry {
 public:
  void shellProc(int32_t vertexCount, const KvGePoint3d*, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData*, const KvGiFaceData*,
                 const KvGiVertexData*) override {
    if (!kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList)) std::abort();
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const int vertexCount = in.byte() & 0x0F;
  std::vector<KvGePoint3d> vertices;
  std::vector<KvGeVector3d> normals;
  for (int i = 0; i < vertexCount; ++i) {
    const double x = in.coordinate(), y = in.coordinate();
    vertices.emplace_back(x, y, in.coordinate());
    normals.emplace_back(0, 0, 1);
  }
  const int faceListSize = in.byte() & 0x1F;
  std::vector<int32_t> faces;
  for (int i = 0; i < faceListSize; ++i)
    faces.push_back(int8_t(in.byte()) % 12);
  KvArray<KvGePoint2d> boundary;
  const int boundaryCount = in.byte() % 6;
  for (int i = 0; i < boundaryCount; ++i) {
    const double x = in.coordinate();
    boundary.pushBack(KvGePoint2d(x, in.coordinate()));
  }
  const uint8_t limits = in.byte();
  const double lower = (limits & 1) ? in.coordinate() : KvGiOrthoPrismIntersectorImpl::kNoLower;
  const double upper = (limits & 2) ? in.coordinate() : KvGiOrthoPrismIntersectorImpl::kNoUpper;

  CheckingSink sink;
  KvSmartPtr<KvGiOrthoPrismIntersectorImpl> node =
      KvRxObjectImpl<KvGiOrthoPrismIntersectorImpl>::createObject();
  node->outputSide().attachDestination(sink);
  // A one-point boundary is refused (and must be), leaving the node as it was.
  try {
    node->setBoundary(boundary);
  } catch (const KvError&) {
    if (boundary.length() != 1) std::abort();
  }
  node->setLimits(lower, upper);
  KvGiVertexData vertexData;
  vertexData.normals = normals.data();
  node->shellProc(vertexCount, vertices.data(), int32_t(faces.size()), faces.data(), nullptr,
                  nullptr, (limits & 4) ? &vertexData : nullptr);
  if (vertexCount >= 4)
    node->meshProc(2, vertexCount / 2, vertices.data(), nullptr, nullptr, nullptr);
  return 0;
}

}  // namespace kvgiprismshellfuzz

// libFuzzer target for the selection node: arbitrary selection points and modes, reactors that
// answer anything, and lines, unbounded lines, shells (face lists that overrun or name missing
// vertices; NaN and huge coordinates), extents and bounds drawn through it with commits between.
// Every run must finish, and the reactor hears only of the drawable being drawn.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvClipFuzzReader.h"
#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGiDrawableDesc.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiSelectProcImpl.h"
#include "KvGiSelectionReactor.h"

namespace kvgiselectprocfuzz {

class Reader : public KvClipFuzzReader {
 public:
  Reader(const uint8_t* d, size_t n) : KvClipFuzzReader(d, n, {}) {}
};

class Reactor : public KvGiSelectionReactor {
 public:
  uint32_t selected(const KvGiPathNode& path, const KvGiViewport&) override {
    if (path.parent() || (path.transientDrawable() && path.transientDrawable() != expected))
      std::abort();
    return answer;
  }
  bool selected(const KvGiDrawableDesc& desc) override {
    if (desc.drawable != expected) std::abort();
    if (answer & 0x4) desc.flags |= 0x20;
    return true;
  }
  uint32_t answer = 0;
  const KvGiDrawable* expected = nullptr;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  static const int32_t kModes[] = {0, 1, 2, 3, 4, 16, 7, -1};
  const int32_t mode = kModes[in.byte() % 8];
  std::vector<KvGePoint2d> selection;
  const int selectionCount = in.byte() % 7;
  for (int i = 0; i < selectionCount; ++i) {
    const double x = in.coordinate();
    selection.emplace_back(x, in.coordinate());
  }
  const int vertexCount = in.byte() & 0x0F;
  std::vector<KvGePoint3d> vertices;
  for (int i = 0; i < vertexCount; ++i) {
    const double x = in.coordinate(), y = in.coordinate();
    vertices.emplace_back(x, y, in.coordinate());
  }
  const int faceListSize = in.byte() & 0x1F;
  std::vector<int32_t> faces;
  for (int i = 0; i < faceListSize; ++i) faces.push_back(int8_t(in.byte()) % 12);

  kvgi_pipeline_test::Context context;
  context.traits_.data.drawFlags = (in.byte() & 1) ? KvGiGeometrySimplifier::kDrawFacesInWireframe : 0;
  KvSmartPtr<KvGiSelectProcImpl> node = KvRxObjectImpl<KvGiSelectProcImpl>::createObject();
  node->setDrawContext(&context);
  Reactor reactor;
  reactor.answer = in.byte() & 0x7;
  if (in.byte() & 1) reactor.answer = KvGiSelectionReactor::kNotImplemented;
  node->setSelection(selection.data(), int32_t(selection.size()), mode, &reactor);

  // A stand-in drawable: the reactor checks that it is the one reported.
  static const int kDrawables = 3;
  const KvGiDrawable* const drawables[kDrawables] = {
      reinterpret_cast<const KvGiDrawable*>(&reactor), reinterpret_cast<const KvGiDrawable*>(&in),
      reinterpret_cast<const KvGiDrawable*>(&context)};
  KvGiConveyorGeometry& g = *node;
  for (int d = 0; d < kDrawables; ++d) {
    KvGiDrawableDesc desc;
    desc.drawable = drawables[d];
    desc.attributes = in.byte() & 0x6;
    reactor.expected = drawables[d];
    context.desc = &desc;
    const uint8_t what = in.byte();
    try {
      if (what & 0x01) g.polylineProc(vertexCount, vertices.data(), nullptr, nullptr, 0);
      if ((what & 0x02) && vertexCount >= 2) g.xlineProc(vertices[0], vertices[1]);
      if ((what & 0x04) && vertexCount >= 2) g.rayProc(vertices[1], vertices[0]);
      if (what & 0x08)
        g.shellProc(vertexCount, vertices.data(), int32_t(faces.size()), faces.data(), nullptr,
                    nullptr, nullptr);
      if ((what & 0x10) && vertexCount >= 2)
        node->selectByExtents(KvGeExtents3d(vertices[0], vertices[1]));
      if ((what & 0x20) && vertexCount >= 2) {
        const KvGeBoundBlock3d block(vertices[0], vertices[1]);
        g.blockTestProc(0, 0, vertices[0], &block);
      }
      if (what & 0x40) node->commitSelection(KvGiSelectProcImpl::kMarkerBoundary);
      if ((what & 0x80) && vertexCount >= 4)
        g.meshProc(2, vertexCount / 2, vertices.data(), nullptr, nullptr, nullptr);
    } catch (const KvError&) {
      // A face list that names missing vertices is refused, not drawn.
    }
    node->commitSelection(in.byte() & 0x2);
    context.desc = nullptr;
  }
  node->commitSelection(KvGiSelectProcImpl::kSelectionEnd);
  node->setDrawContext(nullptr);
  return 0;
}

}  // namespace kvgiselectprocfuzz

// libFuzzer target for the collision-detection node: arbitrary shells (face lists that overrun or
// name missing vertices, NaN and huge coordinates) drawn under arbitrary paths in both passes,
// with arbitrary settings and clearance, then detected. Every run must finish, and every pair
// reported must name drawables that were drawn.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvClipFuzzReader.h"
#include "KvGiCollideProcImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgicollideprocfuzz {

class Path : public KvGiPathNode {
 public:
  Path(int index, intptr_t marker) : index_(index), marker_(marker) {}
  const KvGiPathNode* parent() const override { return nullptr; }
  KvGiObjectId persistentDrawableId() const override {
    // Distinct non-null values that are compared, never followed.
    return reinterpret_cast<KvGiObjectId>(const_cast<int*>(&slots[index_]));
  }
  const KvGiDrawable* transientDrawable() const override { return nullptr; }
  intptr_t selectionMarker() const override { return marker_; }
  static int slots[8];

 private:
  int index_;
  intptr_t marker_;
};
int Path::slots[8] = {};

class PathContext : public kvgi_pipeline_test::Context {
 public:
  const KvGiPathNode* currentPath() const override { return path; }
  const KvGiPathNode* path = nullptr;
};

class Checker : public KvGiCollisionReactor {
 public:
  int32_t collided(const KvGiPathNode* a, const KvGiPathNode* b) override {
    for (const KvGiPathNode* p : {a, b}) {
      const auto* id = reinterpret_cast<const int*>(p ? p->persistentDrawableId() : nullptr);
      if (!id || id < Path::slots || id >= Path::slots + 8) std::abort();
    }
    return stop;
  }
  int32_t stop = 0;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvClipFuzzReader in(data, size, {1e300, -1e17, 1e-9});
  PathContext context;
  Checker checker;
  KvGiCollisionSettings settings;
  settings.flags = in.byte();
  settings.clearance = in.coordinate();
  checker.stop = in.byte() & 1;
  KvSmartPtr<KvGiCollideProcImpl> node = KvRxObjectImpl<KvGiCollideProcImpl>::createObject();
  node->setDrawContext(&context);
  node->setReactor(&checker, &settings);
  const uint8_t mode = in.byte();
  node->setAllAgainstAll(mode & 1);
  if (mode & 2) node->setClearance(in.coordinate());
  std::vector<Path> paths;
  for (int i = 0; i < 8; ++i) paths.emplace_back(i, intptr_t(in.byte() % 3));
  std::vector<const KvGiPathNode*> inputs, checks;
  for (int i = 0; i < 8; ++i) {
    const uint8_t role = in.byte();
    if (role & 1) inputs.push_back(&paths[size_t(i)]);
    if (role & 2) checks.push_back(&paths[size_t(i)]);
  }
  node->setInputPaths(inputs.data(), int32_t(inputs.size()));
  if (mode & 4) node->setCheckPaths(checks.data(), int32_t(checks.size()));
  for (int phase = 0; phase < 2; ++phase) {
    node->setPhase(phase);
    const int shells = in.byte() % 5;
    for (int s = 0; s < shells && in.more(); ++s) {
      context.path = &paths[in.byte() % 8];
      const int vertexCount = in.byte() & 0x0F;
      std::vector<KvGePoint3d> vertices;
      for (int i = 0; i < vertexCount; ++i) {
        const double x = in.coordinate(), y = in.coordinate();
        vertices.emplace_back(x, y, in.coordinate());
      }
      const int faceListSize = in.byte() & 0x1F;
      std::vector<int32_t> faces;
      for (int i = 0; i < faceListSize; ++i) faces.push_back(int8_t(in.byte()) % 12);
      node->shellProc(vertexCount, vertices.data(), faceListSize, faces.data(), nullptr, nullptr,
                      nullptr);
    }
    context.path = nullptr;
  }
  node->detect();
  return 0;
}

}  // namespace kvgicollideprocfuzz

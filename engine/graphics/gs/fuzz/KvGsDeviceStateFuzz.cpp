// libFuzzer target for a vectorizing device's restore: arbitrary bytes, and edits of a cache
// file that a device with two views and two models of entity, container and layer nodes writes,
// restored into a device that already shows a drawable of that file with a model of its own.
// A restore must end and never crash; one that fails (false, or KvError) must leave the device
// storing the very bytes it stored before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsFiler.h"
#include "KvGsNode.h"
#include "KvGsViewImpl.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxRuntime.h"

namespace kvgsdevicestatefuzz {

// A drawing whose ids are stub addresses: handle = address + 1.
class FuzzDrawing : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(FuzzDrawing)
};

}  // namespace kvgsdevicestatefuzz

using kvgsdevicestatefuzz::FuzzDrawing;
KV_RX_DEFINE_MEMBERS(FuzzDrawing, KvRxObject, nullptr)

namespace kvgsdevicestatefuzz {

class FuzzDrawingLink : public KvStaticRxObject<KvGsFilerDbLinkPE> {
 public:
  KvBinaryData databaseHash(const KvRxObject*) const override { return {}; }
  uint64_t handleOfId(KvDbStub* id) const override { return id ? uint64_t(uintptr_t(id)) + 1 : 0; }
  // Only the handles of the seed's ids name objects: a forged handle is one the drawing lacks.
  KvDbStub* idOfHandle(const KvRxObject*, uint64_t handle) const override {
    if (handle < 0x101 || handle > 0x1001 || handle % 0x10 != 1) return nullptr;
    return reinterpret_cast<KvDbStub*>(uintptr_t(handle - 1));
  }
  KvRxObjectPtr forward(const KvRxObject*, KvRxObject*) const override { return {}; }
};

FuzzDrawingLink gLink;
KvStaticRxObject<FuzzDrawing> gDrawing;

void startOnce() {
  static KvQuietSystemServices services;
  static const bool started = [] {
    const bool ok = kvrxStartRuntime(&services);
    KvGsFiler::registerClass();
    KvGsFilerDbLinkPE::registerClass();
    FuzzDrawing::registerClass();
    FuzzDrawing::staticClass()->addExtension(KvGsFilerDbLinkPE::staticClass(), &gLink);
    KvGsNode::registerClass();
    KvGsContainerNode::registerClass();
    KvGsLayerNode::registerClass();
    KvGsEntityNode::registerClass();
    return ok;
  }();
  (void)started;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

class FuzzDrawable : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return id; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  KvDbStub* id = nullptr;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class FuzzDevice : public KvGsBaseVectorizeDevice {};

KvSmartPtr<FuzzDevice> deviceWithViews(int32_t views) {
  const KvSmartPtr<FuzzDevice> device = KvRxObjectImpl<FuzzDevice>::createObject();
  for (int32_t i = 0; i < views; ++i)
    device->appendView(device->makeView(nullptr).get());
  return device;
}

KvGsViewImpl* viewAt(const KvGsDevice& device, int32_t index) {
  return static_cast<KvGsViewImpl*>(device.viewByIndex(index));
}

void show(KvGsViewImpl* view, uintptr_t id, KvGsBaseModel* model) {
  const KvSmartPtr<FuzzDrawable> drawable = KvRxObjectImpl<FuzzDrawable>::createObject();
  drawable->id = reinterpret_cast<KvDbStub*>(id);
  view->addDrawable(drawable.get(), model);
}

KvGsNode* addNode(KvGsBaseModel& model, int32_t type, uintptr_t id) {
  const KvSmartPtr<KvGsNode> node = model.createNodeOfKind(type, nullptr, false);
  node->assignFlags(KvGsNode::kHoldsId);
  node->assignDrawableId(reinterpret_cast<KvDbStub*>(id));
  model.addNode(node);
  return node.get();
}

std::vector<uint8_t> stored(const KvGsBaseVectorizeDevice& device) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &gDrawing);
  if (!filer || !device.storeDeviceState(filer.get())) fail("a device does not store");
  std::vector<uint8_t> bytes(size_t(stream->size()));
  stream->toStart();
  stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

std::vector<uint8_t> seedFile() {
  const KvSmartPtr<FuzzDevice> device = deviceWithViews(2);
  const KvSmartPtr<KvGsBaseModel> shared = KvGsBaseModel::createNew();
  const KvSmartPtr<KvGsBaseModel> single = KvGsBaseModel::createNew();
  KvGsNode* container = addNode(*shared, KvGsBaseModel::kContainerNode, 0x100);
  addNode(*shared, KvGsBaseModel::kEntityNode, 0x200);
  addNode(*shared, KvGsBaseModel::kEntityNode, 0x210);
  addNode(*shared, KvGsBaseModel::kLayerNode, 0x300);
  addNode(*single, KvGsBaseModel::kEntityNode, 0x400);
  show(viewAt(*device, 0), 0x100, shared.get());
  viewAt(*device, 0)->roots().back().rootNode = container;
  show(viewAt(*device, 0), 0x110, single.get());
  show(viewAt(*device, 1), 0x120, shared.get());
  const uint32_t palette[] = {0xFF000000u, 0x00FFFFFFu};
  device->assignPalette(palette, 2);
  device->resize({0, 100, 200, 0});
  return stored(*device);
}

// Restores the bytes into a device that shows 0x120 with a model of its own.
void restoreInto(const std::vector<uint8_t>& bytes, bool mustRestore) {
  const KvSmartPtr<FuzzDevice> device = deviceWithViews(2);
  const KvSmartPtr<KvGsBaseModel> own = KvGsBaseModel::createNew();
  addNode(*own, KvGsBaseModel::kEntityNode, 0x500);
  show(viewAt(*device, 1), 0x120, own.get());
  const std::vector<uint8_t> before = stored(*device);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), false, &gDrawing);
  if (!filer) {
    if (mustRestore) fail("the written file has no header");
    return;
  }
  bool restored = false;
  try {
    restored = device->restoreDeviceState(filer.get());
  } catch (const KvError&) {
    restored = false;
  }
  if (restored) return;
  if (mustRestore) fail("the written file does not restore");
  if (stored(*device) != before) fail("a failed restore changed the device");
}

}  // namespace kvgsdevicestatefuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgsdevicestatefuzz;
  startOnce();
  static const std::vector<uint8_t> seed = seedFile();
  static const bool seedRestores = (restoreInto(seed, true), true);
  (void)seedRestores;
  restoreInto(std::vector<uint8_t>(data, data + size), false);
  // The same bytes as edits of the written file: pairs of (offset, byte).
  std::vector<uint8_t> edited = seed;
  for (size_t i = 0; i + 1 < size && i < 64; i += 2)
    edited[data[i] % edited.size()] = data[i + 1];
  if (size % 3 == 1) edited.resize(edited.size() - (data[0] % edited.size()));
  restoreInto(edited, false);
  return 0;
}

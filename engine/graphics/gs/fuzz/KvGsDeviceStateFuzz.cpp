// libFuzzer target for a vectorizing device's restore: arbitrary bytes, and edits of the cache
// files the device tests write: a device with two views and two models of entity, container and
// layer nodes, and a device holding every kind of node (blocks, references, multiple inserts,
// lights a container owns, materials with an image, nested metafiles), whole and with node
// records, implementations or models left out, with views whose vectorizer stores geometry and
// without. Each is restored into a device that already shows one of the file's drawables with a
// model of its own. A restore must end and never crash; one that fails (false, or KvError) must
// leave the device storing the very bytes it stored before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsFiler.h"
#include "KvGsFullDeviceFixture.h"
#include "KvGsNode.h"
#include "KvGsViewImpl.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRasterServicesModule.h"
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
    // The graphics interface makes the materials' textures, the raster services their images.
    static const KvRxStaticModuleRecord kModules[] = {
        {kKvGiModuleName, &kvgiModuleEntry},
        {kvgiRasterServicesModuleName, &kvgiRasterServicesEntry},
        {nullptr, nullptr}};
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kModules);
    const bool ok = kvrxStartRuntime(&services);
    if (ok) kvgiAcquireModule();
    KvGsFiler::registerClass();
    KvGsFilerDbLinkPE::registerClass();
    FuzzDrawing::registerClass();
    FuzzDrawing::staticClass()->addExtension(KvGsFilerDbLinkPE::staticClass(), &gLink);
    kvgsfulldevice::registerNodeClasses();
    return ok;
  }();
  (void)started;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

using kvgsfulldevice::addListNode;
using kvgsfulldevice::Bytes;
using kvgsfulldevice::show;
using kvgsfulldevice::viewAt;

Bytes stored(const KvGsBaseVectorizeDevice& device, std::vector<int32_t> off = {}) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &gDrawing);
  if (!filer) fail("no filer to store into");
  for (int32_t type : off)
    filer->setWriteSection(type, false);
  if (!device.storeDeviceState(filer.get())) fail("a device does not store");
  return kvgsfulldevice::bytesOf(*stream);
}

Bytes twoViewFile() {
  const auto device = kvgsfulldevice::deviceWithViews(2);
  const KvSmartPtr<KvGsBaseModel> shared = KvGsBaseModel::createNew();
  const KvSmartPtr<KvGsBaseModel> single = KvGsBaseModel::createNew();
  KvGsNode* container = addListNode(*shared, KvGsBaseModel::kContainerNode, 0x100);
  addListNode(*shared, KvGsBaseModel::kEntityNode, 0x200);
  addListNode(*shared, KvGsBaseModel::kEntityNode, 0x210);
  addListNode(*shared, KvGsBaseModel::kLayerNode, 0x300);
  addListNode(*single, KvGsBaseModel::kEntityNode, 0x410);
  show(viewAt(*device, 0), 0x100, shared.get());
  viewAt(*device, 0)->roots().back().rootNode = container;
  show(viewAt(*device, 0), 0x110, single.get());
  show(viewAt(*device, 1), 0x410, shared.get());
  const uint32_t palette[] = {0xFF000000u, 0x00FFFFFFu};
  device->assignPalette(palette, 2);
  device->resize({0, 100, 200, 0});
  return stored(*device);
}

// A file and whether the views that read it need a vectorizer that stores geometry.
struct Seed {
  Bytes bytes;
  bool recording;
};

std::vector<Seed> seedFiles() {
  std::vector<Seed> seeds = {{twoViewFile(), false}};
  for (bool recording : {false, true}) {
    const kvgsfulldevice::FullDevice full(recording);
    for (const std::vector<int32_t>& off : {std::vector<int32_t>{}, {9}, {14}, {7}})
      seeds.push_back({stored(*full.device, off), recording});
  }
  return seeds;
}

// Restores the bytes into a device that shows 0x410 with a model of its own.
void restoreInto(const Bytes& bytes, bool recording, bool mustRestore) {
  kvgsfulldevice::Outcome outcome = kvgsfulldevice::Outcome::kNoHeader;
  const std::string fault = kvgsfulldevice::checkRestore(bytes, &gDrawing, outcome, recording);
  if (!fault.empty()) fail(fault.c_str());
  if (mustRestore && outcome != kvgsfulldevice::Outcome::kRestored)
    fail("a file a device wrote does not restore");
}

}  // namespace kvgsdevicestatefuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgsdevicestatefuzz;
  startOnce();
  static const std::vector<Seed> seeds = seedFiles();
  static const bool seedsRestore = [] {
    for (const Seed& seed : seeds)
      restoreInto(seed.bytes, seed.recording, true);
    return true;
  }();
  (void)seedsRestore;
  restoreInto(Bytes(data, data + size), size % 2 == 1, false);
  if (size == 0) return 0;
  // The same bytes as edits of one of the written files: pairs of (offset, byte).
  const Seed& seed = seeds[data[0] % seeds.size()];
  Bytes edited = seed.bytes;
  for (size_t i = 1; i + 1 < size && i < 64; i += 2)
    edited[data[i] % edited.size()] = data[i + 1];
  if (size % 3 == 1) edited.resize(edited.size() - (data[0] % edited.size()));
  restoreInto(edited, seed.recording, false);
  return 0;
}

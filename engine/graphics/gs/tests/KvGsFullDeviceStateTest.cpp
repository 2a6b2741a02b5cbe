// A device holding every kind of cache node stored, restored into a fresh device and stored
// again byte for byte, the restored state compared field by field and link by link; and a few
// thousand damaged copies of its file and of smaller ones restored, none of which may crash,
// and each that fails must leave the device it was restored into as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../fuzz/KvGsFullDeviceFixture.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvGsBaseModel.h"
#include "KvGsFiler.h"
#include "KvGsNode.h"
#include "KvGsViewImpl.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"
#include "KvRxRasterServicesModule.h"
#include "KvRxRuntime.h"

namespace kvgsfulldevicestatetest {

// A drawing whose ids are stub addresses: handle = address + 1.
class FullDeviceDrawing : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(FullDeviceDrawing)
};

class FullDeviceDrawingLink : public KvStaticRxObject<KvGsFilerDbLinkPE> {
 public:
  KvBinaryData databaseHash(const KvRxObject*) const override { return {}; }
  uint64_t handleOfId(KvDbStub* id) const override { return id ? uint64_t(uintptr_t(id)) + 1 : 0; }
  KvDbStub* idOfHandle(const KvRxObject*, uint64_t handle) const override {
    return handle ? reinterpret_cast<KvDbStub*>(uintptr_t(handle - 1)) : nullptr;
  }
  KvRxObjectPtr forward(const KvRxObject*, KvRxObject*) const override { return {}; }
};

}  // namespace kvgsfulldevicestatetest

using kvgsfulldevicestatetest::FullDeviceDrawing;
KV_RX_DEFINE_MEMBERS(FullDeviceDrawing, KvRxObject, nullptr)

namespace kvgsfulldevicestatetest {

namespace {

using namespace kvgsfulldevice;

// The graphics interface (the textures' classes) and the raster services (the image).
class FullDeviceRuntime {
 public:
  FullDeviceRuntime() {
    static bool classes = (kvgiInstallClassRegistration(), true);
    (void)classes;
    kvrxSetStaticModuleTable(kModules);
    started_ = kvrxStartRuntime(&system_);
    if (started_) kvgiAcquireModule();
  }
  ~FullDeviceRuntime() {
    if (started_)
      while (kvgiModule())
        kvgiReleaseModule();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  bool started() const { return started_; }

 private:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kKvGiModuleName, &kvgiModuleEntry},
      {kvgiRasterServicesModuleName, &kvgiRasterServicesEntry},
      {nullptr, nullptr}};
  KvFakeSystemServices system_;
  bool started_ = false;
};

uint32_t fullWordAt(const Bytes& bytes, size_t at) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i)
    w |= uint32_t(bytes.at(at + i)) << (8 * i);
  return w;
}

// The top-level section types after the 20-byte header, walked by their size fields.
std::vector<uint32_t> fullSectionTypes(const Bytes& bytes) {
  std::vector<uint32_t> types;
  for (size_t at = 20; at + 8 <= bytes.size();) {
    types.push_back(fullWordAt(bytes, at));
    at += 8 + size_t(fullWordAt(bytes, at + 4));
  }
  return types;
}

// The model's list node that holds the id, of the kind asked for; null without one.
template <class Kind>
Kind* nodeOfId(const KvGsBaseModel& model, uintptr_t id) {
  for (int32_t list = 0; list < 5; ++list)
    for (KvGsNode* n = model.firstNode(list); n; n = n->next())
      if (n->drawableId() == stubAt(id)) return dynamic_cast<Kind*>(n);
  return nullptr;
}

// The model's first list node of the kind; null without one.
template <class Kind>
Kind* nodeOfKind(const KvGsBaseModel& model) {
  for (int32_t list = 0; list < 5; ++list)
    for (KvGsNode* n = model.firstNode(list); n; n = n->next())
      if (n->nodeType() == Kind::kType) return static_cast<Kind*>(n);
  return nullptr;
}

// The model's list nodes of one kind, in list order.
template <class Kind>
std::vector<Kind*> nodesOfKind(const KvGsBaseModel& model) {
  std::vector<Kind*> nodes;
  for (int32_t list = 0; list < 5; ++list)
    for (KvGsNode* n = model.firstNode(list); n && nodes.size() < 100; n = n->next())
      if (n->nodeType() == Kind::kType) nodes.push_back(static_cast<Kind*>(n));
  return nodes;
}

class GsFullDeviceState : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    KvGsFiler::registerClass();
    KvGsFilerDbLinkPE::registerClass();
    FullDeviceDrawing::registerClass();
    FullDeviceDrawing::staticClass()->addExtension(KvGsFilerDbLinkPE::staticClass(), &link_);
    registerNodeClasses();
  }
  void TearDown() override {
    unregisterNodeClasses();
    FullDeviceDrawing::staticClass()->removeExtension(KvGsFilerDbLinkPE::staticClass());
    FullDeviceDrawing::unregisterClass();
    KvGsFilerDbLinkPE::unregisterClass();
    KvGsFiler::unregisterClass();
  }

  Bytes store(const KvGsBaseVectorizeDevice& device, const std::vector<int32_t>& off = {}) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
    const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &drawing_);
    EXPECT_TRUE(filer);
    if (!filer) return {};
    for (int32_t type : off)
      filer->setWriteSection(type, false);
    EXPECT_TRUE(device.storeDeviceState(filer.get()));
    return bytesOf(*stream);
  }

  FullDeviceRuntime runtime_;
  FullDeviceDrawingLink link_;
  KvStaticRxObject<FullDeviceDrawing> drawing_;
};

// Each view hands its vectorizer back as often as it gave it out; the answer is how often.
int vectorizerLoans(const KvGsDevice& device) {
  int loans = 0;
  for (int32_t j = 0; j < device.viewCount(); ++j)
    if (const auto* view = dynamic_cast<const RecordingView*>(device.viewByIndex(j))) {
      EXPECT_EQ(view->acquired, view->released) << "view " << j;
      loans += view->acquired;
    }
  return loans;
}

TEST_F(GsFullDeviceState, EveryNodeKindRestoresIntoAFreshDeviceThatStoresTheSameBytes) {
  for (bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "recording views" : "plain views");
    FullDevice source(recording);
    const Bytes first = store(*source.device);
    // Module name, device, three views, the two models, the late client section.
    EXPECT_EQ(fullSectionTypes(first), (std::vector<uint32_t>{2, 3, 5, 5, 5, 7, 7, 15}));
    const KvSmartPtr<Device> fresh = deviceWithViews(3, recording);
    ASSERT_EQ(restoreDevice(first, *fresh, &drawing_), Outcome::kRestored);
    ASSERT_EQ(fresh->made.size(), 2u);
    // Field by field and link by link, with nodes told by their places.
    const std::string restored = describe(*fresh);
    EXPECT_EQ(restored, describe(*source.device));
    EXPECT_EQ(restored.find("recorded 12648430") != std::string::npos, recording);
    EXPECT_EQ(restored.find("recorded 48879") != std::string::npos, recording);
    EXPECT_EQ(store(*fresh), first);
    // Views with a vectorizer lent it for the one root holding recorded geometry and for each
    // model: the source for its store, the fresh device for its restore and its store.
    EXPECT_EQ(vectorizerLoans(*source.device), recording ? 1 + 2 : 0);
    EXPECT_EQ(vectorizerLoans(*fresh), recording ? 2 * (1 + 2) : 0);
    if (!recording) continue;
    // A file that holds recorded geometry cannot be read by views without a vectorizer.
    const KvSmartPtr<Device> plain = deviceWithViews(3);
    const Bytes before = store(*plain);
    EXPECT_NE(restoreDevice(first, *plain, &drawing_), Outcome::kRestored);
    EXPECT_EQ(store(*plain), before);
  }
}

TEST_F(GsFullDeviceState, EveryNodeKindIsLinkedBackIntoTheRestoredModels) {
  FullDevice source;
  const Bytes first = store(*source.device);
  const KvSmartPtr<Device> fresh = deviceWithViews(3);
  ASSERT_EQ(restoreDevice(first, *fresh, &drawing_), Outcome::kRestored);

  // The links the text names by place, looked at directly in the restored scene.
  auto* scene = dynamic_cast<KvGsBaseModel*>(viewAt(*fresh, 0)->roots()[0].model.get());
  ASSERT_TRUE(scene);
  EXPECT_EQ(viewAt(*fresh, 2)->roots()[1].model.get(), scene);
  const auto containers = nodesOfKind<KvGsContainerNode>(*scene);
  const auto lights = nodesOfKind<KvGsLightNode>(*scene);
  const auto blocks = nodesOfKind<KvGsBlockNode>(*scene);
  ASSERT_EQ(containers.size(), 1u);
  ASSERT_EQ(lights.size(), 4u);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(viewAt(*fresh, 0)->roots()[0].rootNode, containers[0]);
  EXPECT_EQ(viewAt(*fresh, 0)->roots()[1].rootNode, blocks[0]);
  // The light the container owns is one node, listed by the container and on the entity list.
  const KvGsContainerNode::VpData* shared = containers[0]->sharedData().get();
  ASSERT_TRUE(shared);
  auto* spot = nodeOfId<KvGsLightNode>(*scene, 0x170);
  ASSERT_TRUE(spot && spot->lightData());
  EXPECT_EQ(spot->lightData()->type(), KvGsLightData::kSpot);
  EXPECT_EQ(shared->lights, (std::vector<KvGsNode*>{spot}));
  EXPECT_EQ(spot->ownerNode(), containers[0]);
  size_t ownedOnList = 0;
  for (KvGsNode* n = scene->firstNode(KvGsBaseModel::kEntityNode); n; n = n->next())
    ownedOnList += n == spot;
  EXPECT_EQ(ownedOnList, 1u);
  for (auto* light : lights)
    EXPECT_EQ(light->ownerNode(), light == spot ? containers[0] : nullptr);
  // The indexed entity is the container's first and the whole of its rebuilt index.
  auto* indexed = nodeOfId<KvGsEntityNode>(*scene, 0x120);
  EXPECT_EQ(shared->firstEntity, indexed);
  EXPECT_EQ(shared->spatialIndex, (std::vector<KvGsNode*>{indexed}));
  // Block references point at the restored block, and the block lists them.
  const auto references = nodesOfKind<KvGsBlockReferenceNode>(*scene);
  const auto grids = nodesOfKind<KvGsMInsertBlockNode>(*scene);
  ASSERT_EQ(references.size(), 1u);
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_EQ(blocks[0]->blockReferences(), (std::vector<KvGsNode*>{references[0], grids[0]}));
  EXPECT_EQ(references[0]->blockNode(), blocks[0]);
  ASSERT_EQ(blocks[0]->sharedDefinitionCount(), 1u);
  const auto* sharedImpl = dynamic_cast<KvGsSharedReferenceImpl*>(references[0]->implementation());
  ASSERT_TRUE(sharedImpl);
  EXPECT_EQ(sharedImpl->definition(), blocks[0]->sharedDefinitionAt(0));
  ASSERT_EQ(grids[0]->cells().size(), 2u);
  EXPECT_EQ(grids[0]->cells()[1].impl, sharedImpl);
  EXPECT_EQ(grids[0]->cells()[1].node, references[0]);
  // The material cache runs through the two restored materials; the image's pixels came back.
  auto* textured = nodeOfId<KvGsMaterialNode>(*scene, 0x300);
  auto* plain = nodeOfId<KvGsMaterialNode>(*scene, 0x310);
  ASSERT_TRUE(textured && plain);
  EXPECT_EQ(scene->materialCacheHead(), textured);
  EXPECT_EQ(textured->nextMaterial(), plain);
  EXPECT_EQ(plain->previousMaterial(), textured);
  const auto* raster =
      dynamic_cast<const KvGiRasterImageTexture*>(textured->materialData().bumpMap.texture());
  ASSERT_TRUE(raster && raster->rasterImage());
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(raster->rasterImage()->pixelColor(x, y) & 0xFFFFFF,
                uint32_t(0x204060 + 0x110000 * x + 0x33 * y));
  // The second view's camera and the first view's frozen layer.
  EXPECT_TRUE(viewAt(*fresh, 1)->cameraTarget() == KvGePoint3d(1, 1, 0));
  EXPECT_EQ(viewAt(*fresh, 0)->frozenLayers().length(), 1);
}

TEST_F(GsFullDeviceState, FilesWithSectionsLeftOutStillStoreTheSameAfterARestore) {
  // Off: nothing; the node records (the models and the views' roots then name no node); the
  // block implementations (a reference then names none); the models, without which no root
  // has a model, so that only the views' attached-drawable counts (2, 1 and 2) come back as 0.
  const struct Case {
    const char* name;
    std::vector<int32_t> off;
    std::vector<std::pair<int, int>> differing;
  } cases[] = {{"whole", {}, {}},
               {"no nodes", {9}, {}},
               {"no implementations", {14}, {}},
               {"no models", {7}, {{2, 0}, {1, 0}, {2, 0}}}};
  for (const Case& c : cases) {
    FullDevice source;
    const Bytes first = store(*source.device, c.off);
    const KvSmartPtr<Device> fresh = deviceWithViews(3);
    ASSERT_EQ(restoreDevice(first, *fresh, &drawing_), Outcome::kRestored) << c.name;
    const Bytes second = store(*fresh, c.off);
    ASSERT_EQ(second.size(), first.size()) << c.name;
    std::vector<std::pair<int, int>> differing;
    for (size_t i = 0; i < first.size(); ++i)
      if (first[i] != second[i]) differing.emplace_back(first[i], second[i]);
    EXPECT_EQ(differing, c.differing) << c.name;
    // A second fresh device from the second file: the store has reached a fixed point.
    const KvSmartPtr<Device> again = deviceWithViews(3);
    ASSERT_EQ(restoreDevice(second, *again, &drawing_), Outcome::kRestored) << c.name;
    EXPECT_EQ(describe(*again), describe(*fresh)) << c.name;
    EXPECT_EQ(store(*again, c.off), second) << c.name;
  }
}

// An entity's metafile section as its record holds it: the seven holder bytes (present, array,
// by view, any slot, slot form, flags 6 and 7) follow the section head. Found as the one section
// 11 whose next seven bytes are all 0 or 1.
size_t holderBytesAt(const Bytes& bytes) {
  size_t found = 0;
  int matches = 0;
  for (size_t at = 0; at + 15 < bytes.size(); ++at) {
    if (fullWordAt(bytes, at) != 11) continue;
    bool flags = true;
    for (size_t i = 0; i < 7; ++i)
      flags = flags && bytes[at + 8 + i] <= 1;
    if (!flags) continue;
    found = at + 8;
    ++matches;
  }
  EXPECT_EQ(matches, 1);
  return found;
}

TEST_F(GsFullDeviceState, ForgedHoldersNeverDropAMetafileThatAwaitsItsLayer) {
  // An entity holding two metafiles, each with a part on the model's layer.
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  KvGsNode* layer = addListNode(*model, KvGsBaseModel::kLayerNode, 0);
  auto* entity = static_cast<KvGsEntityNode*>(addListNode(*model, KvGsBaseModel::kEntityNode, 0));
  entity->assignMetafiles(0, {metafileOn(layer, 0x1, 1.0), metafileOn(layer, 0x2, 2.0)});
  const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(256);
  const auto writer = kvgsFilerCreator().createFiler(out.get(), true, nullptr);
  ASSERT_TRUE(writer && model->saveModelState(writer.get(), nullptr));
  const Bytes written = bytesOf(*out);
  const size_t holder = holderBytesAt(written);
  ASSERT_GT(holder, 0u);
  ASSERT_EQ(written[holder + 1], 1);  // the array byte

  const struct Case {
    const char* name;
    uint8_t array, byView;
    bool restores;
    size_t metafiles;
  } cases[] = {
      {"as written", 1, 0, true, 2},
      // A single holder given two metafiles: the second would drop the first.
      {"single holding two", 0, 0, false, 0},
      // Indexed by view but not marked as an array: the holder keeps one metafile (it comes
      // back single), so a second is refused as well.
      {"by view holding two", 0, 1, false, 0},
  };
  for (const Case& c : cases) {
    Bytes forged = written;
    forged[holder + 1] = c.array;
    forged[holder + 2] = c.byView;
    const KvSmartPtr<KvMemoryStream> in = KvMemoryStream::createNew(256);
    in->writeBytes(forged.data(), uint32_t(forged.size()));
    in->toStart();
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    const auto reader = kvgsFilerCreator().createFiler(in.get(), false, nullptr);
    ASSERT_TRUE(reader) << c.name;
    bool restored = false;
    try {
      restored = back->loadModelState(reader.get(), nullptr) && reader->makeSubstitutions(true);
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput) << c.name;
    }
    EXPECT_EQ(restored, c.restores) << c.name;
    if (!restored) continue;
    auto* entityBack = nodeOfKind<KvGsEntityNode>(*back);
    auto* layerBack = nodeOfKind<KvGsLayerNode>(*back);
    ASSERT_TRUE(entityBack && layerBack) << c.name;
    ASSERT_EQ(entityBack->metafiles().size(), c.metafiles) << c.name;
    for (const auto& metafile : entityBack->metafiles()) {
      ASSERT_TRUE(metafile) << c.name;
      EXPECT_EQ(metafile->first.layer, layerBack) << c.name;
    }
  }
}

TEST_F(GsFullDeviceState, DamagedFilesNeverCrashAndAFailedRestoreLeavesTheDeviceAsItWas) {
  FullDevice full;
  FullDevice recorded(true);
  const struct Seed {
    Bytes bytes;
    bool recording;
  } seeds[] = {{store(*full.device), false},
               {store(*full.device, {7}), false},
               {store(*full.device, {14}), false},
               {store(*recorded.device), true}};
  std::map<Outcome, int> outcomes;
  uint64_t state = 20270102;
  for (const Seed& seed : seeds) {
    Outcome outcome = Outcome::kNoHeader;
    ASSERT_EQ(checkRestore(seed.bytes, &drawing_, outcome, seed.recording), "");
    EXPECT_EQ(outcome, Outcome::kRestored);
    for (int i = 0; i < 750; ++i) {
      const Bytes damaged = mutated(seed.bytes, state);
      const std::string fault = checkRestore(damaged, &drawing_, outcome, seed.recording);
      ASSERT_EQ(fault, "") << "mutation " << i << " of a seed of " << seed.bytes.size() << " bytes";
      ++outcomes[outcome];
    }
  }
  // The damage reaches every way a restore can end but the missing header, which few edits hit.
  EXPECT_GT(outcomes[Outcome::kRestored], 0);
  EXPECT_GT(outcomes[Outcome::kRefused], 0);
  EXPECT_GT(outcomes[Outcome::kRaised], 0);
}

}  // namespace

}  // namespace kvgsfulldevicestatetest

// A vectorizing device's cache file: the header and the order of its sections, one model
// section per model however many views show it, views the device does not store, the store of
// a restored device byte for byte the same, restores into fewer views or none, failed restores
// that leave the device as it was, and restored models that open drawables through their own
// device's context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsFiler.h"
#include "KvGsNode.h"
#include "KvGsViewImpl.h"
#include "KvMemoryStream.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"
#include "KvString.h"

namespace kvgsdevicestatetest {

// A drawing whose ids are stub addresses: handle = address + 1.
class DeviceStateDrawing : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(DeviceStateDrawing)
};

class DeviceStateDrawingLink : public KvStaticRxObject<KvGsFilerDbLinkPE> {
 public:
  KvBinaryData databaseHash(const KvRxObject*) const override { return {}; }
  uint64_t handleOfId(KvDbStub* id) const override { return id ? uint64_t(uintptr_t(id)) + 1 : 0; }
  KvDbStub* idOfHandle(const KvRxObject*, uint64_t handle) const override {
    return handle ? reinterpret_cast<KvDbStub*>(uintptr_t(handle - 1)) : nullptr;
  }
  KvRxObjectPtr forward(const KvRxObject*, KvRxObject*) const override { return {}; }
};

}  // namespace kvgsdevicestatetest

using kvgsdevicestatetest::DeviceStateDrawing;
KV_RX_DEFINE_MEMBERS(DeviceStateDrawing, KvRxObject, nullptr)

namespace kvgsdevicestatetest {

namespace {

using DeviceBytes = std::vector<uint8_t>;

KvDbStub* deviceStub(uintptr_t address) { return reinterpret_cast<KvDbStub*>(address); }

uint32_t deviceWordAt(const DeviceBytes& bytes, size_t at) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i)
    w |= uint32_t(bytes.at(at + i)) << (8 * i);
  return w;
}

void appendDeviceWord(DeviceBytes& bytes, uint32_t word) {
  for (int i = 0; i < 4; ++i)
    bytes.push_back(uint8_t(word >> (8 * i)));
}

// One top-level section: its type, where its payload starts and how long it is.
struct TopSection {
  uint32_t type;
  size_t payload;
  size_t length;
};

// The sections after the 20-byte header, walked by their size fields.
std::vector<TopSection> topSections(const DeviceBytes& bytes) {
  std::vector<TopSection> sections;
  size_t at = 20;
  while (at + 8 <= bytes.size()) {
    const uint32_t type = deviceWordAt(bytes, at);
    const uint32_t size = deviceWordAt(bytes, at + 4);
    sections.push_back({type, at + 8, size_t(size) - 4});
    at += 4 + size + 4;
  }
  return sections;
}

std::vector<uint32_t> typesOf(const std::vector<TopSection>& sections) {
  std::vector<uint32_t> types;
  for (const TopSection& s : sections)
    types.push_back(s.type);
  return types;
}

// A drawable of the drawing that records the node it is told of.
class DeviceDrawable : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return id; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  KvDbStub* id = nullptr;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

KvSmartPtr<DeviceDrawable> deviceDrawable(uintptr_t id) {
  const KvSmartPtr<DeviceDrawable> d = KvRxObjectImpl<DeviceDrawable>::createObject();
  d->id = deviceStub(id);
  return d;
}

// Opens the one drawable it was given and counts every request.
class OpeningContext : public KvGiDummyContext<KvStaticRxObject<KvGiContext>> {
 public:
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    ++opens;
    if (drawable && drawable->id == id) return KvSmartPtr<KvGiDrawable>(drawable.get());
    return {};
  }
  KvSmartPtr<DeviceDrawable> drawable;
  mutable int opens = 0;
};

// Keeps the models it makes; may claim to store its state.
class StateDevice : public KvGsBaseVectorizeDevice {
 public:
  bool supportsStateStorage() const override { return stores; }
  KvSmartPtr<KvGsModel> makeModel() override {
    KvSmartPtr<KvGsModel> model = KvGsBaseVectorizeDevice::makeModel();
    made.push_back(model);
    return model;
  }
  // With a client word, the device keeps it in its client section and records what it reads.
  bool storeClientDeviceState(KvGsFiler* filer) const override {
    if (clientWord) filer->writeUInt32(clientWord);
    return true;
  }
  bool restoreClientDeviceState(KvGsFiler* filer) override {
    if (clientWord) clientRead.push_back(filer->readUInt32());
    return true;
  }
  bool stores = false;
  std::vector<KvSmartPtr<KvGsModel>> made;
  uint32_t clientWord = 0;
  std::vector<uint32_t> clientRead;
};

// A linked-in module known only by its load name.
class NamedModule : public KvStaticRxObject<KvRxModule> {
 public:
  explicit NamedModule(const char16_t* name) : name_(name) {}
  void destroyModule() override {}
  void onLoad() override {}
  void onUnload() override {}
  KvString loadName() const override { return KvString(name_); }

 private:
  const char16_t* name_;
};

// The string a section payload starts with: length, then 16-bit units.
std::u16string stringAt(const DeviceBytes& bytes, size_t at) {
  std::u16string text;
  const uint32_t length = deviceWordAt(bytes, at);
  for (uint32_t i = 0; i < length; ++i)
    text.push_back(char16_t(bytes.at(at + 4 + 2 * i) | (bytes.at(at + 5 + 2 * i) << 8)));
  return text;
}

KvSmartPtr<StateDevice> stateDevice(int32_t views) {
  const KvSmartPtr<StateDevice> device = KvRxObjectImpl<StateDevice>::createObject();
  for (int32_t i = 0; i < views; ++i) {
    const KvSmartPtr<KvGsView> view = device->makeView(nullptr);
    device->appendView(view.get());
  }
  return device;
}

KvGsViewImpl* viewOf(const KvGsDevice& device, int32_t index) {
  return dynamic_cast<KvGsViewImpl*>(device.viewByIndex(index));
}

KvGsNode* addNodeTo(KvGsBaseModel& model, int32_t type, uintptr_t id) {
  const KvSmartPtr<KvGsNode> node = model.createNodeOfKind(type, nullptr, false);
  if (id) {
    node->assignFlags(KvGsNode::kHoldsId | 0x100u * uint32_t(type));
    node->assignDrawableId(deviceStub(id));
  }
  model.addNode(node);
  return node.get();
}

// The spatial index of a container's shared list once its loading completed: its one entry is
// the list's first entity.
void expectIndexRebuilt(const KvGsBaseModel& model) {
  const auto* container =
      dynamic_cast<const KvGsContainerNode*>(model.firstNode(KvGsBaseModel::kContainerNode));
  ASSERT_TRUE(container);
  const KvGsContainerNode::VpData* data = container->sharedData().get();
  ASSERT_TRUE(data && data->firstEntity);
  EXPECT_EQ(data->firstEntity->baseModel(), &model);
  EXPECT_EQ(data->spatialIndex, std::vector<KvGsNode*>{data->firstEntity});
}

size_t nodeCountOf(const KvGsBaseModel& model) {
  size_t n = 0;
  for (int32_t list = 0; list < 5; ++list)
    for (KvGsNode* node = model.firstNode(list); node && n < 1000; node = node->next())
      ++n;
  return n;
}

// Two views; the first model shown by both, the second by the first view only.
struct SourceDevice {
  KvSmartPtr<StateDevice> device = stateDevice(2);
  KvSmartPtr<KvGsBaseModel> shared = KvGsBaseModel::createNew();
  KvSmartPtr<KvGsBaseModel> single = KvGsBaseModel::createNew();
  KvGsNode* container = nullptr;

  SourceDevice() {
    container = addNodeTo(*shared, KvGsBaseModel::kContainerNode, 0x100);
    KvGsNode* indexed = addNodeTo(*shared, KvGsBaseModel::kEntityNode, 0x900);
    addNodeTo(*shared, KvGsBaseModel::kEntityNode, 0x910);
    // The container's list holds one indexed entity; the index itself is not stored but
    // rebuilt when the loading completes.
    indexed->assignFlags(indexed->flags() | KvGsNode::kInSpatialIndex);
    auto* lists = static_cast<KvGsContainerNode*>(container);
    lists->sharedData()->firstEntity = indexed;
    lists->sharedData()->spatialIndex = {indexed};
    addNodeTo(*shared, KvGsBaseModel::kLayerNode, 0xA00);
    addNodeTo(*single, KvGsBaseModel::kEntityNode, 0x920);
    shared->assignModelValues(5, -9);
    single->assignRenderType(4);
    KvGsViewImpl* first = viewOf(*device, 0);
    KvGsViewImpl* second = viewOf(*device, 1);
    first->addDrawable(deviceDrawable(0x100).get(), shared.get());
    first->roots().back().rootNode = container;
    first->addDrawable(deviceDrawable(0x110).get(), shared.get());
    first->addDrawable(deviceDrawable(0x120).get(), single.get());
    second->addDrawable(deviceDrawable(0x130).get(), shared.get());
    second->addDrawable(deviceDrawable(0x100).get(), shared.get());
    second->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(1, 1, 0), KvGeVector3d(0, 1, 0), 8, 6,
                        0);
    const uint32_t palette[] = {0xFF000000u, 0x00112233u, 0x80FFFFFFu};
    device->assignPalette(palette, 3);
    device->assignBackgroundColor(0x80FFFFFFu);
    device->resize({0, 480, 640, 0});
  }
};

class GsDeviceState : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    KvGsFiler::registerClass();
    KvGsFilerDbLinkPE::registerClass();
    DeviceStateDrawing::registerClass();
    DeviceStateDrawing::staticClass()->addExtension(KvGsFilerDbLinkPE::staticClass(), &link_);
    KvGsNode::registerClass();
    KvGsContainerNode::registerClass();
    KvGsLayerNode::registerClass();
    KvGsEntityNode::registerClass();
  }
  void TearDown() override {
    KvGsEntityNode::unregisterClass();
    KvGsLayerNode::unregisterClass();
    KvGsContainerNode::unregisterClass();
    KvGsNode::unregisterClass();
    DeviceStateDrawing::staticClass()->removeExtension(KvGsFilerDbLinkPE::staticClass());
    DeviceStateDrawing::unregisterClass();
    KvGsFilerDbLinkPE::unregisterClass();
    KvGsFiler::unregisterClass();
  }

  DeviceBytes store(const KvGsBaseVectorizeDevice& device, const std::vector<int32_t>& off = {},
                    bool* answer = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &drawing_);
    EXPECT_TRUE(filer);
    for (int32_t type : off)
      filer->setWriteSection(type, false);
    const bool ok = device.storeDeviceState(filer.get());
    if (answer)
      *answer = ok;
    else
      EXPECT_TRUE(ok);
    DeviceBytes bytes(size_t(stream->size()));
    stream->toStart();
    if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }

  // Sections in off are left out of the read.
  bool restore(const DeviceBytes& bytes, KvGsBaseVectorizeDevice& device,
               const std::vector<int32_t>& off = {}) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->toStart();
    const auto filer = kvgsFilerCreator().createFiler(stream.get(), false, &drawing_);
    EXPECT_TRUE(filer);
    if (!filer) return false;
    for (int32_t type : off)
      filer->setReadSection(type, false);
    return device.restoreDeviceState(filer.get());
  }

  kvgi_pipeline_test::Runtime runtime_;
  DeviceStateDrawingLink link_;
  KvStaticRxObject<DeviceStateDrawing> drawing_;
};

TEST_F(GsDeviceState, NullFilerAnswersWhetherTheDeviceStoresStateAndTouchesNothing) {
  for (bool stores : {false, true}) {
    SourceDevice source;
    source.device->stores = stores;
    const DeviceBytes before = store(*source.device);
    EXPECT_EQ(source.device->storeDeviceState(static_cast<KvGsFiler*>(nullptr)), stores);
    EXPECT_EQ(source.device->restoreDeviceState(static_cast<KvGsFiler*>(nullptr)), stores);
    EXPECT_EQ(store(*source.device), before);
  }
}

TEST_F(GsDeviceState, FileOpensWithTheHeaderAndHoldsItsSectionsInOrder) {
  SourceDevice source;
  const DeviceBytes bytes = store(*source.device);
  const DeviceBytes header = {0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 'V',  'G',
                              'S',  'S',  0xC8, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_GE(bytes.size(), header.size());
  EXPECT_EQ(DeviceBytes(bytes.begin(), bytes.begin() + 20), header);
  const std::vector<TopSection> sections = topSections(bytes);
  EXPECT_EQ(typesOf(sections), (std::vector<uint32_t>{2, 3, 5, 5, 7, 7, 15}));
  // The device without a module names none: an empty string.
  EXPECT_EQ(sections[0].length, 4u);
  EXPECT_EQ(deviceWordAt(bytes, sections[0].payload), 0u);
  // Palette count and colours, background, rectangle, then the client section.
  const size_t p = sections[1].payload;
  EXPECT_EQ(deviceWordAt(bytes, p), 3u);
  EXPECT_EQ(deviceWordAt(bytes, p + 8), 0x00112233u);
  EXPECT_EQ(deviceWordAt(bytes, p + 16), 0x80FFFFFFu);
  EXPECT_EQ(deviceWordAt(bytes, p + 20 + 4), 480u);
  EXPECT_EQ(deviceWordAt(bytes, p + 20 + 8), 640u);
  EXPECT_EQ(deviceWordAt(bytes, p + 36), 4u);
  // Each view section opens with the view's index.
  EXPECT_EQ(deviceWordAt(bytes, sections[2].payload), 0u);
  EXPECT_EQ(deviceWordAt(bytes, sections[3].payload), 1u);
}

TEST_F(GsDeviceState, ModuleNameIsStoredWithoutItsFolderAndARestoreNeedsTheSameName) {
  struct Case {
    const char16_t* loadName;
    std::u16string stored;
    const char16_t* restoringName;
    bool restores;
  } cases[] = {
      {u"C:\\Program\\VZ_Test.vxv", u"VZ_Test.vxv", u"/opt/lib/VZ_Test.vxv", true},
      {u"lib/sub/x.vxv", u"x.vxv", u"x.vxv", true},
      {u"plain.vxv", u"plain.vxv", u"D:\\plain.vxv", true},
      {u"mixed\\a/b\\c.vxv", u"c.vxv", u"c.vxv", true},
      {u"trailing/", u"", u"", true},
      {u"VZ_Test.vxv", u"VZ_Test.vxv", u"VZ_Other.vxv", false},
  };
  for (const Case& c : cases) {
    SourceDevice source;
    NamedModule writer(c.loadName);
    source.device->assignModule(&writer);
    const DeviceBytes bytes = store(*source.device);
    const std::vector<TopSection> sections = topSections(bytes);
    ASSERT_EQ(sections.at(0).type, 2u);
    EXPECT_EQ(stringAt(bytes, sections[0].payload), c.stored);
    const KvSmartPtr<StateDevice> target = stateDevice(2);
    NamedModule reader(c.restoringName);
    target->assignModule(&reader);
    EXPECT_EQ(restore(bytes, *target), c.restores);
    EXPECT_EQ(viewOf(*target, 0)->roots().size(), c.restores ? 3u : 0u);
    target->assignModule(nullptr);
    source.device->assignModule(nullptr);
  }
}

TEST_F(GsDeviceState, ModelsAreWrittenOnceWithTheRootsOfEveryViewThatShowsThem) {
  struct Case {
    bool secondNotStored;
    std::vector<uint32_t> types;
  } cases[] = {
      {false, {2, 3, 5, 5, 7, 7, 15}},
      {true, {2, 3, 5, 7, 7, 15}},
  };
  for (const Case& c : cases) {
    SourceDevice source;
    if (c.secondNotStored) {
      KvGsClientViewInfo info = viewOf(*source.device, 1)->clientViewInfo();
      info.viewportFlags |= KvGsViewImpl::kNotStoredInfoFlag;
      viewOf(*source.device, 1)->assignClientViewInfo(info);
    }
    const DeviceBytes bytes = store(*source.device);
    const std::vector<TopSection> sections = topSections(bytes);
    EXPECT_EQ(typesOf(sections), c.types);
    std::vector<std::vector<uint32_t>> handles;
    for (const TopSection& s : sections) {
      if (s.type != 7) continue;
      std::vector<uint32_t> ids;
      const uint32_t count = deviceWordAt(bytes, s.payload + 4);
      for (uint32_t i = 0; i < count; ++i)
        ids.push_back(deviceWordAt(bytes, s.payload + 8 + 8 * i));
      handles.push_back(ids);
    }
    // The shared model first (the first view shows it first), its roots each once, the second
    // view's too whether or not that view is stored; handles are addresses plus one.
    EXPECT_EQ(handles, (std::vector<std::vector<uint32_t>>{{0x101, 0x111, 0x131}, {0x121}}));
  }
}

TEST_F(GsDeviceState, RestoredIntoAFreshDeviceItStoresTheSameBytes) {
  SourceDevice source;
  const DeviceBytes first = store(*source.device);
  const KvSmartPtr<StateDevice> fresh = stateDevice(2);
  ASSERT_TRUE(restore(first, *fresh));
  // The device's settings.
  int32_t count = 0;
  const uint32_t* palette = fresh->currentPalette(count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(palette[2], 0x80FFFFFFu);
  EXPECT_EQ(fresh->backgroundColor(), 0x80FFFFFFu);
  EXPECT_EQ(fresh->deviceRect(), (KvGsDCRect{0, 480, 640, 0}));
  // Two models made, one shared by both views.
  ASSERT_EQ(fresh->made.size(), 2u);
  KvGsViewImpl* a = viewOf(*fresh, 0);
  KvGsViewImpl* b = viewOf(*fresh, 1);
  ASSERT_EQ(a->roots().size(), 3u);
  ASSERT_EQ(b->roots().size(), 2u);
  EXPECT_EQ(a->roots()[0].model.get(), b->roots()[1].model.get());
  EXPECT_EQ(a->roots()[0].model.get(), b->roots()[0].model.get());
  EXPECT_NE(a->roots()[0].model.get(), a->roots()[2].model.get());
  EXPECT_EQ(a->attachedDrawableCount(), 3);
  EXPECT_EQ(b->attachedDrawableCount(), 2);
  auto* shared = dynamic_cast<KvGsBaseModel*>(a->roots()[0].model.get());
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->views().size(), 2u);
  EXPECT_EQ(nodeCountOf(*shared), nodeCountOf(*source.shared));
  EXPECT_EQ(shared->modelValueB(), -9);
  expectIndexRebuilt(*shared);
  // The root node is the restored model's container node.
  ASSERT_TRUE(a->roots()[0].rootNode);
  EXPECT_EQ(a->roots()[0].rootNode->nodeType(), KvGsBaseModel::kContainerNode);
  EXPECT_EQ(a->roots()[0].rootNode->baseModel(), shared);
  EXPECT_TRUE(b->cameraTarget() == KvGePoint3d(1, 1, 0));
  EXPECT_EQ(store(*fresh), first);
}

TEST_F(GsDeviceState, ViewsTheDeviceLacksAreReadIntoScratchViewsAndModelsAttachToWhatIsThere) {
  SourceDevice source;
  const DeviceBytes bytes = store(*source.device);
  struct Case {
    int32_t views;
    size_t firstViewRoots;
  } cases[] = {{1, 3}, {0, 0}};
  for (const Case& c : cases) {
    const KvSmartPtr<StateDevice> target = stateDevice(c.views);
    ASSERT_TRUE(restore(bytes, *target));
    EXPECT_EQ(target->viewCount(), c.views);
    // Both models are made either way, and their nodes loaded.
    ASSERT_EQ(target->made.size(), 2u);
    auto* shared = dynamic_cast<KvGsBaseModel*>(target->made[0].get());
    ASSERT_TRUE(shared);
    EXPECT_EQ(nodeCountOf(*shared), nodeCountOf(*source.shared));
    EXPECT_EQ(shared->views().size(), size_t(c.views));
    expectIndexRebuilt(*shared);
    if (c.views == 0) continue;
    KvGsViewImpl* view = viewOf(*target, 0);
    ASSERT_EQ(view->roots().size(), c.firstViewRoots);
    EXPECT_EQ(view->roots()[0].model.get(), shared);
    EXPECT_EQ(view->roots()[2].model.get(), target->made[1].get());
  }
}

TEST_F(GsDeviceState, WithEverySectionButTheHeaderOffTheFileIsTheHeaderAndChangesNothing) {
  SourceDevice source;
  std::vector<int32_t> off;
  for (int32_t t = 1; t < 64; ++t)
    off.push_back(t);
  const DeviceBytes bytes = store(*source.device, off);
  EXPECT_EQ(bytes.size(), 20u);
  SourceDevice target;
  const DeviceBytes before = store(*target.device);
  ASSERT_TRUE(restore(bytes, *target.device));
  EXPECT_EQ(store(*target.device), before);
}

TEST_F(GsDeviceState, WithoutModelSectionsTheViewsRestoreWithoutModelsOrNodes) {
  SourceDevice source;
  const DeviceBytes bytes = store(*source.device, {7});
  EXPECT_EQ(typesOf(topSections(bytes)), (std::vector<uint32_t>{2, 3, 5, 5, 15}));
  const KvSmartPtr<StateDevice> target = stateDevice(2);
  ASSERT_TRUE(restore(bytes, *target));
  EXPECT_TRUE(target->made.empty());
  ASSERT_EQ(viewOf(*target, 0)->roots().size(), 3u);
  for (const KvGsViewImpl::RootEntry& root : viewOf(*target, 0)->roots()) {
    EXPECT_FALSE(root.model);
    EXPECT_EQ(root.rootNode, nullptr);
  }
  EXPECT_EQ(viewOf(*target, 0)->attachedDrawableCount(), 0);
  // Stored again, only the views' attached-drawable counts differ (3 and 2 against 0): one low
  // byte each.
  const DeviceBytes again = store(*target, {7});
  ASSERT_EQ(again.size(), bytes.size());
  std::vector<std::pair<uint8_t, uint8_t>> differing;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != again[i]) differing.emplace_back(bytes[i], again[i]);
  EXPECT_EQ(differing, (std::vector<std::pair<uint8_t, uint8_t>>{{3, 0}, {2, 0}}));
}

TEST_F(GsDeviceState, OptionalSectionsLeftOutOfTheReadArePassedOverWithinTheirRecord) {
  SourceDevice source;
  source.device->clientWord = 0xD0C5;
  const DeviceBytes bytes = store(*source.device);
  const struct {
    const char* what;
    std::vector<int32_t> off;
  } cases[] = {
      {"the device's client section", {4}},
      {"the views' client sections", {6}},
      {"both", {4, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool clientRead = std::find(c.off.begin(), c.off.end(), 4) == c.off.end();
    const KvSmartPtr<StateDevice> target = stateDevice(2);
    target->clientWord = source.device->clientWord;
    ASSERT_TRUE(restore(bytes, *target, c.off));
    EXPECT_EQ(target->clientRead,
              clientRead ? std::vector<uint32_t>{0xD0C5} : std::vector<uint32_t>{});
    // The sections after the device's and each view's were read: the views, the models.
    EXPECT_EQ(target->deviceRect(), (KvGsDCRect{0, 480, 640, 0}));
    ASSERT_EQ(target->made.size(), 2u);
    ASSERT_EQ(viewOf(*target, 1)->roots().size(), 2u);
    EXPECT_TRUE(viewOf(*target, 1)->cameraTarget() == KvGePoint3d(1, 1, 0));
    EXPECT_EQ(store(*target, c.off), store(*source.device, c.off));
  }
}

TEST_F(GsDeviceState, AFailedRestoreLeavesTheDeviceAsItWas) {
  SourceDevice source;
  const DeviceBytes good = store(*source.device);
  const std::vector<TopSection> sections = topSections(good);

  // Another module's file: section 2 names it.
  DeviceBytes otherModule(good.begin(), good.begin() + 20);
  appendDeviceWord(otherModule, 2);
  appendDeviceWord(otherModule, 4 + 4 + 2 * 3);
  appendDeviceWord(otherModule, 3);
  for (char16_t ch : std::u16string(u"Gdi")) {
    otherModule.push_back(uint8_t(ch));
    otherModule.push_back(uint8_t(ch >> 8));
  }
  appendDeviceWord(otherModule, 0xFFFFFFFF);
  otherModule.insert(otherModule.end(), good.begin() + ptrdiff_t(sections[1].payload - 8),
                     good.end());

  // A root whose node no model holds: its key stays unanswered.
  SourceDevice dangling;
  const KvSmartPtr<KvGsBaseModel> unshown = KvGsBaseModel::createNew();
  viewOf(*dangling.device, 1)->roots()[0].rootNode =
      addNodeTo(*unshown, KvGsBaseModel::kEntityNode, 0);
  const DeviceBytes unresolved = store(*dangling.device);

  // A list whose last node leads back to its first: the store stops there, inside the model's
  // section; given its size and end mark, what it wrote restores into a loop.
  SourceDevice looped;
  KvGsNode* head = looped.shared->firstNode(KvGsBaseModel::kEntityNode);
  ASSERT_TRUE(head && head->next());
  head->next()->linkBetween(head, head);
  bool stored = true;
  DeviceBytes cyclic = store(*looped.device, {}, &stored);
  EXPECT_FALSE(stored);
  // Without the model sections the file ends with section 15 (12 bytes): the first model
  // section stands where that began.
  const size_t modelAt = store(*looped.device, {7}).size() - 12;
  ASSERT_EQ(deviceWordAt(cyclic, modelAt), 7u);
  const uint32_t modelSize = uint32_t(4 + cyclic.size() - (modelAt + 8));
  for (int i = 0; i < 4; ++i)
    cyclic[modelAt + 4 + i] = uint8_t(modelSize >> (8 * i));
  appendDeviceWord(cyclic, 0xFFFFFFFF);

  // Cut inside the first view's record.
  const DeviceBytes cut(good.begin(), good.begin() + ptrdiff_t(sections[2].payload + 40));

  const struct Case {
    const char* name;
    const DeviceBytes* bytes;
    bool raises;
  } cases[] = {
      {"other module", &otherModule, false},
      {"unresolved key", &unresolved, false},
      {"cyclic chain", &cyclic, false},
      {"cut", &cut, true},
  };
  for (const Case& c : cases) {
    // The target shows one of the source's drawables with a model of its own, which the file's
    // model section then loads into.
    const KvSmartPtr<StateDevice> target = stateDevice(2);
    const KvSmartPtr<KvGsBaseModel> own = KvGsBaseModel::createNew();
    addNodeTo(*own, KvGsBaseModel::kEntityNode, 0x777);
    own->assignModelValues(1, 2);
    viewOf(*target, 0)->addDrawable(deviceDrawable(0x110).get(), own.get());
    const uint32_t palette[] = {0x1u};
    target->assignPalette(palette, 1);
    const DeviceBytes before = store(*target);
    bool answer = true;
    bool raised = false;
    try {
      answer = restore(*c.bytes, *target);
    } catch (const KvError& e) {
      raised = true;
    }
    EXPECT_EQ(raised, c.raises) << c.name;
    if (!raised) EXPECT_FALSE(answer) << c.name;
    EXPECT_EQ(store(*target), before) << c.name;
    EXPECT_EQ(viewOf(*target, 0)->roots().size(), 1u) << c.name;
    EXPECT_TRUE(viewOf(*target, 1)->roots().empty()) << c.name;
    EXPECT_EQ(own->views().size(), 1u) << c.name;
    EXPECT_EQ(nodeCountOf(*own), 1u) << c.name;
    EXPECT_EQ(own->modelValueB(), 2) << c.name;
  }
  // The good file restores into the same kind of target, reusing its model.
  const KvSmartPtr<StateDevice> target = stateDevice(2);
  const KvSmartPtr<KvGsBaseModel> own = KvGsBaseModel::createNew();
  viewOf(*target, 0)->addDrawable(deviceDrawable(0x110).get(), own.get());
  ASSERT_TRUE(restore(good, *target));
  EXPECT_EQ(viewOf(*target, 0)->roots()[0].model.get(), own.get());
  EXPECT_EQ(own->modelValueB(), -9);
  EXPECT_EQ(target->made.size(), 1u);
}

TEST_F(GsDeviceState, RestoredModelsOpenDrawablesThroughTheirOwnDevicesContext) {
  SourceDevice source;
  // A node that links back to its drawable: loading it opens the drawable.
  KvGsNode* linked = source.single->firstNode(KvGsBaseModel::kEntityNode);
  linked->assignFlags(linked->flags() | KvGsNode::kDrawableLinksBack);
  const DeviceBytes bytes = store(*source.device);
  OpeningContext first, second;
  first.drawable = deviceDrawable(0x920);
  second.drawable = deviceDrawable(0x920);
  const KvSmartPtr<StateDevice> a = stateDevice(2);
  const KvSmartPtr<StateDevice> b = stateDevice(2);
  a->assignUserContext(&first);
  b->assignUserContext(&second);
  ASSERT_TRUE(restore(bytes, *a));
  ASSERT_TRUE(restore(bytes, *b));
  EXPECT_EQ(first.opens, 1);
  EXPECT_EQ(second.opens, 1);
  EXPECT_TRUE(first.drawable->attachedGsNode());
  // The model restored first still asks its own device's context.
  auto* model = dynamic_cast<KvGsBaseModel*>(viewOf(*a, 0)->roots()[2].model.get());
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->openDrawable(deviceStub(0x920)));
  EXPECT_EQ(first.opens, 2);
  EXPECT_EQ(second.opens, 1);
}

}  // namespace

}  // namespace kvgsdevicestatetest

// A vectorizing device whose cache file holds every kind of node, shared by the device tests and
// the device restore fuzz target: three views over two models; the first model has a layer,
// entities whose metafiles nest metafiles, a container listing an entity and a light it owns,
// lights of all four kinds on the entity list, a block with a shared definition, a block
// reference and a multiple insert with cells, and two materials in the material cache (one with
// procedural textures and a raster image); with recording views, also geometry that their
// vectorizer stores and its own words in the material records. Ids are stub addresses; the drawing
// turns an id into its address plus one. Also: a deterministic mutation of a file, a restore that
// reports how it ended, and a text of what a device holds with node links written as places rather
// than addresses, so that two devices compare field by field.
//
// The materials' textures need the graphics interface's classes, the image the raster services.
#ifndef KV_GS_FULL_DEVICE_FIXTURE_H
#define KV_GS_FULL_DEVICE_FIXTURE_H

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGiMaterialItems.h"
#include "KvGiMaterialTexture.h"
#include "KvGiRasterImage.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsBlockNodes.h"
#include "KvGsFiler.h"
#include "KvGsLightData.h"
#include "KvGsMaterialNodeRecord.h"
#include "KvGsNestedMetafile.h"
#include "KvGsNode.h"
#include "KvGsViewImpl.h"
#include "KvMemoryStream.h"

namespace kvgsfulldevice {

using Bytes = std::vector<uint8_t>;

inline KvDbStub* stubAt(uintptr_t address) { return reinterpret_cast<KvDbStub*>(address); }

// The node classes a restore makes by name.
inline void registerNodeClasses() {
  KvGsNode::registerClass();
  KvGsBlockNode::registerClass();
  KvGsContainerNode::registerClass();
  KvGsLayerNode::registerClass();
  KvGsEntityNode::registerClass();
  KvGsMaterialNode::registerClass();
  KvGsLightNode::registerClass();
  KvGsBlockReferenceNode::registerClass();
  KvGsMInsertBlockNode::registerClass();
}

inline void unregisterNodeClasses() {
  KvGsMInsertBlockNode::unregisterClass();
  KvGsBlockReferenceNode::unregisterClass();
  KvGsLightNode::unregisterClass();
  KvGsMaterialNode::unregisterClass();
  KvGsEntityNode::unregisterClass();
  KvGsLayerNode::unregisterClass();
  KvGsContainerNode::unregisterClass();
  KvGsBlockNode::unregisterClass();
  KvGsNode::unregisterClass();
}

class Drawable : public KvGiDrawable {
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

// Geometry a vectorizer recorded: one word.
class RecordedGeometry : public KvRxObject {
 public:
  uint32_t word = 0;

 protected:
  RecordedGeometry() = default;
  template <class T>
  friend class KvRxObjectImpl;
};

inline KvRxObjectPtr recordedGeometry(uint32_t word) {
  const KvSmartPtr<RecordedGeometry> geometry = KvRxObjectImpl<RecordedGeometry>::createObject();
  geometry->word = word;
  return KvRxObjectPtr(geometry.get());
}

// Stores recorded geometry as its word, and for each material node a word made from the node's
// id, which reading checks against the node it lands in.
class RecordingVectorizer : public KvGsBaseVectorizer {
 public:
  static uint32_t materialWord(const KvGsMaterialNode* node) {
    return 0xA5000000u ^ uint32_t(uintptr_t(node->drawableId()));
  }
  bool saveMetafile(const KvRxObject* geometry, KvGsFiler* filer) override {
    const auto* recorded = dynamic_cast<const RecordedGeometry*>(geometry);
    if (!recorded) return false;
    filer->writeUInt32(recorded->word);
    return true;
  }
  KvRxObjectPtr loadMetafile(KvGsFiler* filer) override {
    return recordedGeometry(filer->readUInt32());
  }
  bool saveMaterialNodeData(const KvGsMaterialNode* node, KvGsFiler* filer) override {
    filer->writeUInt32(materialWord(node));
    return true;
  }
  bool loadMaterialNodeData(KvGsMaterialNode* node, KvGsFiler* filer) override {
    return filer->readUInt32() == materialWord(node);
  }
};

// A view that hands out its recording vectorizer, counting the calls.
class RecordingView : public KvGsViewImpl {
 public:
  KvGsBaseVectorizer* acquireVectorizer() const override {
    ++acquired;
    return &vectorizer;
  }
  void releaseVectorizer(KvGsBaseVectorizer*) const override { ++released; }
  mutable RecordingVectorizer vectorizer;
  mutable int acquired = 0;
  mutable int released = 0;

 protected:
  RecordingView() = default;
  template <class T>
  friend class KvRxObjectImpl;
};

// Keeps the models it makes; its views have a recording vectorizer when asked.
class Device : public KvGsBaseVectorizeDevice {
 public:
  KvSmartPtr<KvGsModel> makeModel() override {
    KvSmartPtr<KvGsModel> model = KvGsBaseVectorizeDevice::makeModel();
    made.push_back(model);
    return model;
  }
  KvSmartPtr<KvGsView> makeView(const KvGsClientViewInfo* info) override {
    if (!recording) return KvGsBaseVectorizeDevice::makeView(info);
    const KvSmartPtr<RecordingView> view = KvRxObjectImpl<RecordingView>::createObject();
    if (info) view->assignClientViewInfo(*info);
    view->assignUserContext(userContext());
    view->assignDevice(deviceCell());
    return KvSmartPtr<KvGsView>(view.get());
  }
  bool recording = false;
  std::vector<KvSmartPtr<KvGsModel>> made;
};

inline KvSmartPtr<Device> deviceWithViews(int32_t views, bool recording = false) {
  const KvSmartPtr<Device> device = KvRxObjectImpl<Device>::createObject();
  device->recording = recording;
  for (int32_t i = 0; i < views; ++i)
    device->appendView(device->makeView(nullptr).get());
  return device;
}

inline KvGsViewImpl* viewAt(const KvGsDevice& device, int32_t index) {
  return dynamic_cast<KvGsViewImpl*>(device.viewByIndex(index));
}

inline void show(KvGsViewImpl* view, uintptr_t id, KvGsBaseModel* model) {
  const KvSmartPtr<Drawable> drawable = KvRxObjectImpl<Drawable>::createObject();
  drawable->id = stubAt(id);
  view->addDrawable(drawable.get(), model);
}

inline KvGsNode* addListNode(KvGsBaseModel& model, int32_t type, uintptr_t id) {
  const KvSmartPtr<KvGsNode> node = model.createNodeOfKind(type, nullptr, false);
  if (id) {
    // A flag word per kind, clear of the bits the records act on.
    node->assignFlags(KvGsNode::kHoldsId | 0x10000u * uint32_t(type + 1));
    node->assignDrawableId(stubAt(id));
  }
  model.addNode(node);
  return node.get();
}

// A chain of entity nodes the model keeps but lists nowhere (what a block reference draws).
inline KvGsNode* entityChain(KvGsBaseModel& model, int count, uint32_t firstWord) {
  KvGsEntityNode* head = nullptr;
  KvGsEntityNode* last = nullptr;
  for (int i = 0; i < count; ++i) {
    const KvSmartPtr<KvGsNode> n =
        model.createNodeOfKind(KvGsBaseModel::kEntityNode, nullptr, false);
    model.adoptNode(n);
    auto* e = static_cast<KvGsEntityNode*>(n.get());
    e->assignStateWord(firstWord + uint32_t(i));
    if (last)
      last->assignNextEntity(e);
    else
      head = e;
    last = e;
  }
  return head;
}

inline KvSmartPtr<KvGsEntityNode::Metafile> metafileOn(KvGsNode* layer, uint32_t flags,
                                                       double size) {
  KvSmartPtr<KvGsEntityNode::Metafile> metafile = KvGsEntityNode::Metafile::createNew();
  metafile->flags = flags;
  metafile->extents = KvGeExtents3d(KvGePoint3d(-size, 0, 0), KvGePoint3d(size, 2 * size, 1));
  metafile->first.layer = layer;
  return metafile;
}

// A nested metafile two levels deep with an empty entry between.
inline KvSmartPtr<KvGsNestedMetafile> nestedTwice(KvGsNode* layer) {
  const KvSmartPtr<KvGsNestedMetafile> inner = KvRxObjectImpl<KvGsNestedMetafile>::createObject();
  inner->extents = KvGeExtents3d(KvGePoint3d(1, 1, 1), KvGePoint3d(3, 4, 5));
  inner->metafiles.push_back(metafileOn(layer, 0x2, 0.5));
  const KvSmartPtr<KvGsNestedMetafile> outer = KvRxObjectImpl<KvGsNestedMetafile>::createObject();
  outer->extents = KvGeExtents3d(KvGePoint3d(-7, -7, 0), KvGePoint3d(7, 7, 2));
  KvSmartPtr<KvGsEntityNode::Metafile> holding = metafileOn(layer, 0x1, 3.0);
  holding->first.geometry = KvRxObjectPtr(inner.get());
  outer->metafiles.push_back(holding);
  outer->metafiles.push_back(nullptr);
  outer->metafiles.push_back(metafileOn(nullptr, 0x4, 1.25));
  return outer;
}

inline KvSmartPtr<KvGiRasterImageBuffer> smallImage() {
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(24);
  image->setSize(3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      image->setPixelColor(x, y, uint32_t(0x204060 + 0x110000 * x + 0x33 * y));
  return image;
}

inline KvGiMaterialTraitsData texturedMaterial() {
  KvGiMaterialTraitsData data;
  data.diffuseColor.method = 1;
  data.diffuseColor.factor = 0.625;
  data.diffuseColor.color = KvCmEntityColor(0xC2336699);
  data.opacityPercentage = 0.75;
  data.illuminationModel = 1;
  data.channelFlags = 0x1B;
  data.twoSided = false;
  const KvSmartPtr<KvGiWoodTexture> wood = KvGiWoodTexture::createInstance();
  wood->setParameter1(1.5);
  wood->setColor1({1, 0.5, KvCmEntityColor(0xC2804020)});
  data.diffuseMap.setTexture(wood.get());
  data.diffuseMap.blendFactor = 0.375;
  const KvSmartPtr<KvGiMarbleTexture> marble = KvGiMarbleTexture::createInstance();
  marble->setParameter2(12.0);
  data.specularMap.setTexture(marble.get());
  const KvSmartPtr<KvGiRasterImageTexture> raster = KvGiRasterImageTexture::createInstance();
  raster->setRasterImage(smallImage().get());
  data.bumpMap.setTexture(raster.get());
  data.opacityMap.setSourceFileName(KvString(u"mask.png"));
  return data;
}

inline std::unique_ptr<KvGsLightData> lightOfKind(uint32_t type, double intensity) {
  auto data = std::make_unique<KvGsLightData>(KvGsLightData::withDefaults(type));
  std::visit(
      [&](auto& record) {
        record.on = true;
        record.intensity = intensity;
      },
      data->record);
  return data;
}

// The device to store; its nodes by name for the tests that look at them.
struct FullDevice {
  KvSmartPtr<Device> device;
  KvSmartPtr<KvGsBaseModel> scene = KvGsBaseModel::createNew();
  KvSmartPtr<KvGsBaseModel> detail = KvGsBaseModel::createNew();
  KvGsLayerNode* layer = nullptr;
  KvGsEntityNode* entity = nullptr;
  KvGsContainerNode* container = nullptr;
  KvGsLightNode* ownedLight = nullptr;
  KvGsBlockNode* block = nullptr;
  KvGsMaterialNode* material = nullptr;

  // With recording views, entities and roots also hold recorded geometry and the material
  // records carry the vectorizer's words.
  explicit FullDevice(bool recording = false) : device(deviceWithViews(3, recording)) {
    KvGsBaseModel& m = *scene;
    layer = static_cast<KvGsLayerNode*>(addListNode(m, KvGsBaseModel::kLayerNode, 0x100));
    KvGsLayerNode::LayerTraits traits;
    traits.settings[0] = 3;
    traits.color = 0xC2010203;
    traits.ids[1] = stubAt(0x110);
    layer->assignAllViewportTraits(traits);
    traits.lastSetting = 9;
    layer->assignViewportTraits({traits, KvGsLayerNode::LayerTraits()});

    entity = static_cast<KvGsEntityNode*>(addListNode(m, KvGsBaseModel::kEntityNode, 0x120));
    KvSmartPtr<KvGsEntityNode::Metafile> top = metafileOn(layer, 0x3, 2.0);
    top->first.geometry = KvRxObjectPtr(nestedTwice(layer).get());
    top->first.next = std::make_unique<KvGsEntityNode::Metafile::Part>();
    top->first.next->layer = layer;
    if (recording) top->first.next->geometry = recordedGeometry(0xC0FFEE);
    entity->assignMetafile(top);
    entity->assignStateWord(0x55);
    auto* second = static_cast<KvGsEntityNode*>(addListNode(m, KvGsBaseModel::kEntityNode, 0x130));
    second->assignMetafiles(KvGsEntityNode::kHolderArray,
                            {metafileOn(layer, 0x0, 1.0), nullptr, metafileOn(layer, 0x2, 4.0)});

    container =
        static_cast<KvGsContainerNode*>(addListNode(m, KvGsBaseModel::kContainerNode, 0x140));
    container->sharedData()->firstEntity = entity;
    // The list's entity is indexed; the index is rebuilt, not stored.
    entity->assignFlags(entity->flags() | KvGsNode::kInSpatialIndex);
    container->sharedData()->spatialIndex = {entity};
    container->sharedData()->integer = 4;
    container->values() = {1, -2, 3};
    // Per-viewport lists: none for the first viewport, the second entity for the second.
    container->viewportData().push_back(nullptr);
    auto own = std::make_unique<KvGsContainerNode::VpData>();
    own->flags = 0x5;
    own->firstEntity = second;
    own->secondEntity = entity;
    own->extents = KvGeExtents3d(KvGePoint3d(-1, -2, -3), KvGePoint3d(1, 2, 3));
    own->lastValue = 17;
    container->viewportData().push_back(std::move(own));
    // The second entity's successors per list.
    second->assignFlags(second->flags() | KvGsNode::kPerViewportNext);
    second->assignListLinks(0x2, {{entity, 0x1}, {nullptr, 0x0}});
    const uint32_t kinds[] = {KvGsLightData::kDistant, KvGsLightData::kPoint, KvGsLightData::kSpot,
                              KvGsLightData::kWeb};
    uintptr_t lightId = 0x150;
    for (uint32_t kind : kinds) {
      auto* light = static_cast<KvGsLightNode*>(addListNode(m, KvGsBaseModel::kLightNode, lightId));
      lightId += 0x10;
      light->assignLightData(lightOfKind(kind, 0.25 * kind));
      KvGeMatrix3d move;
      move.entry[0][3] = double(kind);
      light->assignLightTransform(move);
      light->assignIdPairs({{true, stubAt(0x120)}, {false, nullptr}});
      if (kind == KvGsLightData::kPoint) {
        light->assignViewportOverride(2, lightOfKind(KvGsLightData::kSpot, 9.0));
        light->assignViewportOverride(7, nullptr);
      }
      if (kind == KvGsLightData::kWeb) {
        auto data = lightOfKind(kind, 0.25 * kind);
        std::get<KvGiWebLightTraitsData>(data->record).webFile = KvString(u"a.ies");
        light->assignLightData(std::move(data));
      }
      if (kind == KvGsLightData::kSpot) {
        // Owned by the container, which lists it, and on the entity list too.
        light->assignOwnerNode(container);
        container->sharedData()->lights.push_back(light);
        ownedLight = light;
      }
    }

    block = static_cast<KvGsBlockNode*>(addListNode(m, KvGsBaseModel::kBlockNode, 0x200));
    auto* reference = static_cast<KvGsBlockReferenceNode*>(
        addListNode(m, KvGsBaseModel::kBlockReferenceNode, 0x210));
    auto* grid =
        static_cast<KvGsMInsertBlockNode*>(addListNode(m, KvGsBaseModel::kMInsertBlockNode, 0x220));
    KvGsReferenceImpl* defined = KvGsReferenceImpl::createNew();
    defined->assignFirstNode(entityChain(m, 2, 0x700));
    KvGsBlockRefNodeDescImpl description;
    description.blockId = stubAt(0x200);
    description.color = 7;
    description.scale = KvGeVector3d(2, 2, 1);
    KvGsSharedRefDefinition* definition = KvGsSharedRefDefinition::createNew(description);
    definition->assignReferenceImpl(defined);
    definition->viewFlags() = {kvgsViewFlagUnset, 3, 9 | kvgsViewFlagStale};
    block->keepSharedDefinition(definition);
    block->addBlockReference(reference);
    block->addBlockReference(grid);
    KvGsSharedReferenceImpl* shared = KvGsSharedReferenceImpl::createNew();
    shared->assignDefinition(definition);
    shared->assignPlacement(KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0), KvGeVector3d(0, 0, 1),
                            KvGePoint3d(5, 6, 0), true);
    reference->assignImplementation(shared);
    reference->assignBlockNode(block);
    reference->assignFirstOwnNode(entityChain(m, 1, 0x710));
    reference->viewFlags() = {1, kvgsViewFlagUnset};
    KvGsReferenceImpl* plain = KvGsReferenceImpl::createNew();
    plain->assignFirstNode(entityChain(m, 3, 0x720));
    grid->assignImplementation(plain);
    grid->assignBlockNode(block);
    KvGsMInsertBlockNode::Grid cells;
    cells.columns = 2;
    cells.rows = 1;
    cells.columnSpacing = 4.5;
    grid->assignGrid(cells);
    grid->assignCells({{plain->firstNode(), plain}, {reference, shared}});
    for (KvGsBlockReferenceNodeImpl* impl : {static_cast<KvGsBlockReferenceNodeImpl*>(defined),
                                             static_cast<KvGsBlockReferenceNodeImpl*>(definition),
                                             static_cast<KvGsBlockReferenceNodeImpl*>(shared),
                                             static_cast<KvGsBlockReferenceNodeImpl*>(plain)})
      impl->release();

    material = static_cast<KvGsMaterialNode*>(addListNode(m, KvGsBaseModel::kMaterialNode, 0x300));
    auto* plainMaterial =
        static_cast<KvGsMaterialNode*>(addListNode(m, KvGsBaseModel::kMaterialNode, 0x310));
    material->assignMaterialData(texturedMaterial());
    material->assignStateFlags(true, false);
    plainMaterial->assignStateFlags(false, true);
    material->linkMaterialsBetween(nullptr, plainMaterial);
    plainMaterial->linkMaterialsBetween(material, nullptr);
    m.assignMaterialCache(2, material);
    m.assignModelValues(5, -9);
    m.assignRenderType(2);
    KvGeMatrix3d placed;
    placed.entry[1][3] = -4.5;
    m.assignModelTransform(placed);
    m.assignCounters(3, 8);
    m.assignFirstId(stubAt(0x600));
    KvGsModelSectionDefinition cut;
    cut.enabled = true;
    cut.topSet = true;
    cut.stylePresent = true;
    cut.points.pushBack(KvGePoint3d(0, 0, 0));
    cut.points.pushBack(KvGePoint3d(5, 0, 0));
    cut.up = KvGeVector3d(0, 0, 1);
    cut.top = 2.5;
    cut.styleId = stubAt(0x610);
    m.assignSectionDefinition(cut);

    addListNode(*detail, KvGsBaseModel::kEntityNode, 0x400);
    addListNode(*detail, KvGsBaseModel::kLayerNode, 0x410);
    detail->assignModelValues(1, 3);

    KvGsViewImpl* first = viewAt(*device, 0);
    KvGsViewImpl* middle = viewAt(*device, 1);
    KvGsViewImpl* last = viewAt(*device, 2);
    show(first, 0x140, scene.get());
    first->roots().back().rootNode = container;
    first->roots().back().extents = KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 5, 1));
    first->roots().back().value = 6;
    first->roots().back().geometry = KvRxObjectPtr(nestedTwice(layer).get());
    show(first, 0x200, scene.get());
    first->roots().back().rootNode = block;
    if (recording) first->roots().back().geometry = recordedGeometry(0xBEEF);
    first->addFrozenLayer(stubAt(0x100));
    show(middle, 0x400, detail.get());
    middle->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(1, 1, 0), KvGeVector3d(0, 1, 0), 8, 6,
                        1);
    middle->assignLensLength(35);
    middle->enableFrontClip(true);
    middle->assignFrontClip(2.5);
    middle->assignBackClip(-1);
    middle->assignBorderStyle(0x00FF00FFu, 3);
    middle->showBorder(true);
    KvArray<int32_t> counts;
    counts.pushBack(3);
    KvArray<KvGsDCPointDouble> corners;
    corners.pushBack({0, 0});
    corners.pushBack({10, 0});
    corners.pushBack({5, 8});
    middle->assignClipRegion(counts, corners);
    middle->assignScreenRect({10, 20, 300, 200});
    middle->assignLineweightToDcScale(0.5);
    const uint8_t pixels[] = {1, 2, 4};
    middle->assignLineweightPixels(3, pixels);
    middle->assignLinetypeScaleMultiplier(2);
    middle->assignMode(3);
    KvGsViewImpl::RecordSettings settings;
    settings.infoValue = 12;
    settings.switches[1] = true;
    settings.scale = 0.25;
    settings.deviations[2] = 0.125;
    settings.ids[0] = stubAt(0x620);
    settings.secondIds.pushBack(stubAt(0x630));
    middle->assignRecordSettings(settings);
    KvGsClientViewInfo info = middle->clientViewInfo();
    info.viewportId = 4;
    info.viewportObjectId = stubAt(0x640);
    middle->assignClientViewInfo(info);
    show(last, 0x410, detail.get());
    show(last, 0x120, scene.get());
    last->roots().back().rootNode = entity;
    const uint32_t palette[] = {0xFF000000u, 0x00112233u, 0x80FFFFFFu};
    device->assignPalette(palette, 3);
    device->assignBackgroundColor(0x00223344u);
    device->resize({0, 480, 640, 0});
  }
};

inline Bytes bytesOf(KvStreamBuf& stream) {
  Bytes bytes(size_t(stream.size()));
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// The device's cache file; ok tells whether the store answered true.
inline Bytes storeDevice(const KvGsBaseVectorizeDevice& device, const KvRxObject* drawing,
                         bool& ok) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  const KvSmartPtr<KvGsFiler> filer = kvgsFilerCreator().createFiler(stream.get(), true, drawing);
  ok = filer && device.storeDeviceState(filer.get());
  return bytesOf(*stream);
}

enum class Outcome { kRestored, kRefused, kRaised, kNoHeader };

inline Outcome restoreDevice(const Bytes& bytes, KvGsBaseVectorizeDevice& device,
                             const KvRxObject* drawing) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  KvSmartPtr<KvGsFiler> filer;
  try {
    filer = kvgsFilerCreator().createFiler(stream.get(), false, drawing);
  } catch (const KvError&) {
    return Outcome::kNoHeader;
  }
  if (!filer) return Outcome::kNoHeader;
  try {
    return device.restoreDeviceState(filer.get()) ? Outcome::kRestored : Outcome::kRefused;
  } catch (const KvError&) {
    return Outcome::kRaised;
  }
}

// A device that already shows one of the file's drawables with a model of its own, which a
// restore of the file loads into.
struct Target {
  KvSmartPtr<Device> device;
  KvSmartPtr<KvGsBaseModel> own = KvGsBaseModel::createNew();
  explicit Target(bool recording) : device(deviceWithViews(2, recording)) {
    addListNode(*own, KvGsBaseModel::kEntityNode, 0x500);
    own->assignModelValues(11, 12);
    show(viewAt(*device, 1), 0x410, own.get());
    const uint32_t palette[] = {0x1u};
    device->assignPalette(palette, 1);
  }
};

// Restores the bytes into a fresh target, whose views have a recording vectorizer when asked
// (a file that holds what one recorded needs one to be read). Empty when all is well: a restore
// that failed left the target storing what it stored before, and one that succeeded leaves a device
// that stores.
inline std::string checkRestore(const Bytes& bytes, const KvRxObject* drawing, Outcome& outcome,
                                bool recording = false) {
  Target target(recording);
  bool ok = false;
  const Bytes before = storeDevice(*target.device, drawing, ok);
  if (!ok) return "the target does not store";
  outcome = restoreDevice(bytes, *target.device, drawing);
  if (outcome == Outcome::kRestored) {
    // A restored device may hold what a damaged file said, but it never fails a store by
    // crashing; its answer may be false for a chain the file looped.
    storeDevice(*target.device, drawing, ok);
    return {};
  }
  const Bytes after = storeDevice(*target.device, drawing, ok);
  if (!ok || after != before) return "a failed restore changed the device";
  if (viewAt(*target.device, 1)->roots().size() != 1 || !viewAt(*target.device, 0)->roots().empty())
    return "a failed restore left roots behind";
  if (target.own->views().size() != 1 || target.own->modelValueB() != 12)
    return "a failed restore changed the target's model";
  return {};
}

// The next pseudo-random number of a fixed sequence (64-bit linear congruential).
inline uint64_t nextRandom(uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state >> 11;
}

// The file with one to eight edits: a byte set, flipped, inserted or removed, a 32-bit word set
// to a boundary value, or the file cut.
inline Bytes mutated(const Bytes& file, uint64_t& state) {
  Bytes out = file;
  const int edits = 1 + int(nextRandom(state) % 8);
  for (int e = 0; e < edits && !out.empty(); ++e) {
    const size_t at = size_t(nextRandom(state) % out.size());
    const uint8_t value = uint8_t(nextRandom(state));
    switch (nextRandom(state) % 6) {
      case 0:
        out[at] = value;
        break;
      case 1:
        out[at] ^= uint8_t(1u << (value % 8));
        break;
      case 2:
        out.insert(out.begin() + ptrdiff_t(at), value);
        break;
      case 3:
        out.erase(out.begin() + ptrdiff_t(at));
        break;
      case 4: {
        static const uint32_t kWords[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000};
        const uint32_t word = kWords[value % 6];
        for (size_t i = 0; i < 4 && at + i < out.size(); ++i)
          out[at + i] = uint8_t(word >> (8 * i));
        break;
      }
      default:
        out.resize(at);
        break;
    }
  }
  return out;
}

// --- what a device holds, as text ----------------------------------------------------------

class Describer {
 public:
  explicit Describer(const KvGsBaseVectorizeDevice& device) : device_(device) {}

  std::string text() {
    number();
    std::ostringstream out;
    int32_t count = 0;
    const uint32_t* palette = device_.currentPalette(count);
    out << "palette";
    for (int32_t i = 0; i < count; ++i)
      out << ' ' << std::hex << palette[i] << std::dec;
    const KvGsDCRect rect = device_.deviceRect();
    out << "\nbackground " << std::hex << device_.backgroundColor() << std::dec << " rect "
        << rect.xMin << ',' << rect.yMin << ',' << rect.xMax << ',' << rect.yMax << '\n';
    for (int32_t j = 0; j < device_.viewCount(); ++j)
      view(out, j);
    for (size_t i = 0; i < models_.size(); ++i)
      model(out, i);
    return out.str();
  }

 private:
  // Models in the order the views show them; list nodes by model, list and position.
  void number() {
    for (int32_t j = 0; j < device_.viewCount(); ++j)
      if (const KvGsViewImpl* v = viewAt(device_, j))
        for (const KvGsViewImpl::RootEntry& root : v->roots())
          if (auto* m = dynamic_cast<const KvGsBaseModel*>(root.model.get()))
            if (!modelIndex_.count(m)) {
              modelIndex_[m] = models_.size();
              models_.push_back(m);
            }
    for (size_t i = 0; i < models_.size(); ++i)
      for (int32_t list = 0; list < 5; ++list) {
        int position = 0;
        for (const KvGsNode* n = models_[i]->firstNode(list); n && position < 1000; n = n->next())
          places_[n] = "m" + std::to_string(i) + "." + std::to_string(list) + "." +
                       std::to_string(position++);
      }
  }

  std::string place(const KvGsNode* node) const {
    if (!node) return "-";
    const auto it = places_.find(node);
    if (it != places_.end()) return it->second;
    // A node on no list: an entity of a chain, told by its kind and state word.
    std::ostringstream out;
    out << "(" << node->nodeType();
    if (const auto* e = dynamic_cast<const KvGsEntityNode*>(node)) out << " w" << e->stateWord();
    out << ")";
    return out.str();
  }

  std::string chain(const KvGsNode* node) const {
    std::string text = "[";
    for (int i = 0; node && i < 100; ++i) {
      text += place(node) + " ";
      const auto* e = dynamic_cast<const KvGsEntityNode*>(node);
      node = e ? e->nextEntity() : nullptr;
    }
    return text + "]";
  }

  static void extents(std::ostream& out, const KvGeExtents3d& e) {
    out << '<' << e.minPoint.x << ',' << e.minPoint.y << ',' << e.minPoint.z << ' ' << e.maxPoint.x
        << ',' << e.maxPoint.y << ',' << e.maxPoint.z << '>';
  }

  void geometry(std::ostream& out, const KvRxObjectPtr& object, int depth) const {
    const auto* nested = dynamic_cast<const KvGsNestedMetafile*>(object.get());
    if (!nested) {
      if (const auto* recorded = dynamic_cast<const RecordedGeometry*>(object.get()))
        out << "recorded " << recorded->word;
      else
        out << (object ? "other" : "none");
      return;
    }
    out << "nested";
    extents(out, nested->extents);
    out << '{';
    for (const auto& m : nested->metafiles)
      metafile(out, m.get(), depth + 1);
    out << '}';
  }

  void metafile(std::ostream& out, const KvGsEntityNode::Metafile* m, int depth) const {
    if (!m || depth > 40) {
      out << "null ";
      return;
    }
    out << "mf" << m->flags;
    extents(out, m->extents);
    out << '(';
    for (const KvGsEntityNode::Metafile::Part* p = &m->first; p; p = p->next.get()) {
      out << place(p->layer) << ':';
      geometry(out, p->geometry, depth);
      out << ' ';
    }
    out << ") ";
  }

  void view(std::ostream& out, int32_t j) const {
    const KvGsViewImpl* v = viewAt(device_, j);
    if (!v) return;
    out << "view " << j << " state " << v->stateFlags() << " camera " << v->cameraPosition().z
        << ' ' << v->cameraTarget().x << ' ' << v->viewFieldWidth() << " frozen";
    for (KvDbStub* id : v->frozenLayers())
      out << ' ' << id;
    out << " attached " << v->attachedDrawableCount();
    uint32_t color = 0;
    int32_t weight = 0;
    v->getBorderStyle(color, weight);
    KvArray<int32_t> counts;
    KvArray<KvGsDCPointDouble> points;
    v->getClipRegion(counts, points);
    const KvGsDCRectDouble screen = v->getScreenRect();
    const KvGsViewImpl::RecordSettings& s = v->recordSettings();
    out << " perspective " << v->isPerspectiveView() << " lens " << v->currentLensLength()
        << " clips " << v->hasFrontClip() << v->hasBackClip() << ' ' << v->frontClip() << ' '
        << v->backClip() << " border " << color << '/' << weight << ' ' << v->isBorderShown()
        << " region " << counts.length() << '/' << points.length();
    if (points.length() > 2) out << ' ' << points[2].x << ',' << points[2].y;
    out << " screen " << screen.xMin << ',' << screen.yMax << " lineweights "
        << v->lineweightToDcScale() << ' ' << v->lineweightPixels().length() << " linetype "
        << v->linetypeScaleMultiplier() << " mode " << v->mode() << " settings " << s.infoValue
        << ' ' << s.switches[1] << ' ' << s.scale << ' ' << s.deviations[2] << ' ' << s.ids[0]
        << ' ' << s.secondIds.length() << " info " << v->clientViewInfo().viewportId << ' '
        << v->clientViewInfo().viewportObjectId << '\n';
    for (const KvGsViewImpl::RootEntry& root : v->roots()) {
      const auto* m = dynamic_cast<const KvGsBaseModel*>(root.model.get());
      out << "  root " << root.drawableId << " model "
          << (m ? std::to_string(modelIndex_.at(m)) : "-") << " node " << place(root.rootNode)
          << " value " << root.value << ' ';
      extents(out, root.extents);
      geometry(out, root.geometry, 0);
      out << '\n';
    }
  }

  void model(std::ostream& out, size_t i) const {
    const KvGsBaseModel& m = *models_[i];
    out << "model " << i << " values " << m.modelValueA() << ' ' << m.modelValueB() << " render "
        << m.renderType() << " flags " << m.modelFlags() << " views " << m.views().size()
        << " materials " << m.materialCacheCount() << ' ' << place(m.materialCacheHead())
        << " transform " << m.modelTransform().entry[1][3] << " counters " << m.firstCounter()
        << ' ' << m.secondCounter() << " ids " << m.firstId() << ' ' << m.secondId();
    const KvGsModelSectionDefinition& cut = m.sectionDefinition();
    out << " section " << cut.enabled << cut.topSet << cut.bottomSet << cut.stylePresent << ' '
        << cut.points.length() << ' ' << cut.top << ' ' << cut.styleId << '\n';
    for (int32_t list = 0; list < 5; ++list)
      for (const KvGsNode* n = m.firstNode(list); n && places_.count(n); n = n->next()) {
        out << "  " << place(n) << " type " << n->nodeType() << " flags " << n->flags() << " id "
            << n->drawableId() << ' ';
        node(out, n);
        out << '\n';
      }
  }

  void light(std::ostream& out, const KvGsLightData* data) const {
    if (!data) {
      out << "nodata";
      return;
    }
    out << "kind " << data->type() << " on " << data->head().on << " intensity "
        << data->head().intensity;
    if (const auto* web = std::get_if<KvGiWebLightTraitsData>(&data->record))
      out << " web " << web->webFile.toAnsi();
  }

  void node(std::ostream& out, const KvGsNode* n) const {
    if (const auto* layer = dynamic_cast<const KvGsLayerNode*>(n)) {
      const auto& all = layer->allViewportTraits();
      out << "layer " << all.settings[0] << ' ' << all.color << ' ' << all.ids[1] << " per "
          << layer->viewportTraits().size();
      for (const auto& t : layer->viewportTraits())
        out << ' ' << t.lastSetting;
    }
    if (const auto* c = dynamic_cast<const KvGsContainerNode*>(n)) {
      const KvGsContainerNode::VpData* d = c->sharedData().get();
      out << "container per " << c->viewportData().size();
      for (const auto& vp : c->viewportData()) {
        if (!vp) {
          out << " null";
          continue;
        }
        out << " {" << vp->flags << ' ' << place(vp->firstEntity) << ' ' << place(vp->secondEntity)
            << ' ' << vp->lastValue << ' ';
        extents(out, vp->extents);
        out << '}';
      }
      out << " values";
      for (int32_t v : c->values())
        out << ' ' << v;
      if (d) {
        out << " first " << place(d->firstEntity) << " second " << place(d->secondEntity)
            << " integer " << d->integer << " lights";
        for (const KvGsNode* l : d->lights)
          out << ' ' << place(l);
        out << " index";
        for (const KvGsNode* e : d->spatialIndex)
          out << ' ' << place(e);
      }
    }
    if (const auto* e = dynamic_cast<const KvGsEntityNode*>(n)) {
      out << "entity next " << place(e->nextEntity()) << " links " << e->listLinksHeader();
      for (const auto& link : e->listLinks())
        out << ' ' << place(link.next) << '/' << link.flags;
      out << " word " << e->stateWord() << " holder " << int(e->holderFlags()) << ' ';
      if (e->holderFlags() & KvGsEntityNode::kHolderArray) {
        for (const auto& m : e->metafiles())
          metafile(out, m.get(), 0);
      } else {
        metafile(out, e->metafile().get(), 0);
      }
    }
    if (const auto* l = dynamic_cast<const KvGsLightNode*>(n)) {
      out << "light owner " << place(l->ownerNode()) << " move " << l->lightTransform().entry[0][3]
          << ' ';
      light(out, l->lightData());
      out << " pairs";
      for (const auto& p : l->idPairs())
        out << ' ' << p.present << ':' << p.id;
      out << " overrides";
      for (const auto& [key, data] : l->viewportOverrides()) {
        out << ' ' << key << ':';
        light(out, data.get());
      }
    }
    if (const auto* b = dynamic_cast<const KvGsBlockNode*>(n)) {
      out << "block refs";
      for (const KvGsNode* r : b->blockReferences())
        out << ' ' << place(r);
      for (size_t k = 0; k < b->sharedDefinitionCount(); ++k) {
        const KvGsSharedRefDefinition* d = b->sharedDefinitionAt(k);
        out << " definition " << d->description().color << ' ' << d->description().blockId << ' '
            << d->description().scale.x << " draws "
            << chain(d->referenceImpl() ? d->referenceImpl()->firstNode() : nullptr) << " flags";
        for (uint32_t f : d->viewFlags())
          out << ' ' << f;
      }
    }
    if (const auto* r = dynamic_cast<const KvGsBlockReferenceNode*>(n)) {
      out << " reference block " << place(r->blockNode()) << " own " << chain(r->firstOwnNode())
          << " flags";
      for (uint32_t f : r->viewFlags())
        out << ' ' << f;
      out << " impl ";
      impl(out, r->implementation());
    }
    if (const auto* g = dynamic_cast<const KvGsMInsertBlockNode*>(n)) {
      out << " grid " << g->grid().columns << 'x' << g->grid().rows << ' '
          << g->grid().columnSpacing << " cells";
      for (const auto& cell : g->cells()) {
        out << ' ' << place(cell.node) << '/';
        impl(out, cell.impl);
      }
    }
    if (const auto* mat = dynamic_cast<const KvGsMaterialNode*>(n)) {
      const KvGiMaterialTraitsData& d = mat->materialData();
      out << "material " << mat->stateFlag(0) << mat->stateFlag(1) << " links "
          << place(mat->previousMaterial()) << ' ' << place(mat->nextMaterial()) << " diffuse "
          << d.diffuseColor.method << ' ' << d.diffuseColor.factor << ' '
          << d.diffuseColor.color.color() << " opacity " << d.opacityPercentage << " channels "
          << d.channelFlags << " two-sided " << d.twoSided << " blend " << d.diffuseMap.blendFactor
          << " source " << d.opacityMap.sourceFileName().toAnsi() << " textures";
      for (const KvGiMaterialChannelMap* map : {&d.diffuseMap, &d.specularMap, &d.bumpMap}) {
        const KvGiMaterialTexture* t = map->texture();
        out << ' '
            << (!t                                               ? "none"
                : dynamic_cast<const KvGiWoodTexture*>(t)        ? "wood"
                : dynamic_cast<const KvGiMarbleTexture*>(t)      ? "marble"
                : dynamic_cast<const KvGiRasterImageTexture*>(t) ? "raster"
                                                                 : "other");
        if (const auto* r = dynamic_cast<const KvGiRasterImageTexture*>(t))
          if (const KvGiRasterImage* image = r->rasterImage())
            out << image->widthPixels() << 'x' << image->heightPixels() << '#' << std::hex
                << (image->pixelColor(2, 1) & 0xFFFFFF) << std::dec;
      }
    }
  }

  void impl(std::ostream& out, const KvGsBlockReferenceNodeImpl* i) const {
    if (!i) {
      out << "none";
      return;
    }
    out << "kind" << i->kind();
    if (const auto* r = dynamic_cast<const KvGsReferenceImpl*>(i))
      out << " draws " << chain(r->firstNode());
    if (const auto* s = dynamic_cast<const KvGsSharedReferenceImpl*>(i)) {
      out << " at " << s->origin().x << ',' << s->origin().y << " x " << s->axis(0).y << " flag "
          << s->flag() << " definition "
          << (s->definition() ? std::to_string(s->definition()->description().color) : "-");
    }
  }

  const KvGsBaseVectorizeDevice& device_;
  std::vector<const KvGsBaseModel*> models_;
  std::map<const KvGsBaseModel*, size_t> modelIndex_;
  std::map<const KvGsNode*, std::string> places_;
};

inline std::string describe(const KvGsBaseVectorizeDevice& device) {
  return Describer(device).text();
}

}  // namespace kvgsfulldevice

#endif  // KV_GS_FULL_DEVICE_FIXTURE_H

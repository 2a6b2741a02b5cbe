// libFuzzer target for a graphics-cache model record: arbitrary bytes, and edits of a record
// the model itself writes (a layer, entities with nested metafiles, containers with the lights
// they hold, lights of every kind with viewport overrides), restored into a fresh model, its
// links substituted, its containers completed and the model stored again. Restoring must end and
// refuse bad input only with eInvalidInput, eEndOfFile, eInvalidIndex or the unknown node type;
// the record as written must restore and store again to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGsBaseModel.h"
#include "KvGsFiler.h"
#include "KvGsLightData.h"
#include "KvGsNestedMetafile.h"
#include "KvGsNode.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvResult.h"
#include "KvRxRuntime.h"

namespace kvgsmodelrecordfuzz {

void startOnce() {
  static KvQuietSystemServices services;
  static const bool started = [] {
    const bool ok = kvrxStartRuntime(&services);
    KvGsFiler::registerClass();
    KvGsNode::registerClass();
    KvGsBlockNode::registerClass();
    KvGsContainerNode::registerClass();
    KvGsLayerNode::registerClass();
    KvGsEntityNode::registerClass();
    KvGsMaterialNode::registerClass();
    KvGsLightNode::registerClass();
    KvGsBlockReferenceNode::registerClass();
    KvGsMInsertBlockNode::registerClass();
    return ok;
  }();
  (void)started;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::vector<uint8_t> bytesOf(KvStreamBuf& stream) {
  std::vector<uint8_t> bytes(size_t(stream.size()));
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// Empty when the model cannot be stored.
std::vector<uint8_t> storeModel(const KvGsBaseModel& model) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, nullptr);
  if (!filer || !model.saveModelState(filer.get(), nullptr)) return {};
  return bytesOf(*stream);
}

std::vector<uint8_t> seedRecord() {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const auto make = [&](int32_t type) {
    const KvSmartPtr<KvGsNode> node = model->createNodeOfKind(type, nullptr, false);
    model->addNode(node);
    return node.get();
  };
  auto* layer = static_cast<KvGsLayerNode*>(make(KvGsBaseModel::kLayerNode));
  layer->assignViewportTraits(std::vector<KvGsLayerNode::LayerTraits>(2));
  auto* entity = static_cast<KvGsEntityNode*>(make(KvGsBaseModel::kEntityNode));
  KvSmartPtr<KvGsEntityNode::Metafile> metafile = KvGsEntityNode::Metafile::createNew();
  KvSmartPtr<KvGsNestedMetafile> nested = KvRxObjectImpl<KvGsNestedMetafile>::createObject();
  nested->metafiles.push_back(KvGsEntityNode::Metafile::createNew());
  nested->metafiles.push_back(nullptr);
  nested->metafiles[0]->first.layer = layer;
  metafile->first.layer = layer;
  metafile->first.geometry = KvRxObjectPtr(nested.get());
  entity->assignMetafile(metafile);
  auto* container = static_cast<KvGsContainerNode*>(make(KvGsBaseModel::kContainerNode));
  container->sharedData()->firstEntity = entity;
  const uint32_t types[] = {KvGsLightData::kDistant, KvGsLightData::kPoint, KvGsLightData::kSpot,
                            KvGsLightData::kWeb};
  for (uint32_t type : types) {
    auto* light = static_cast<KvGsLightNode*>(make(KvGsBaseModel::kLightNode));
    light->assignLightData(std::make_unique<KvGsLightData>(KvGsLightData::withDefaults(type)));
    light->assignIdPairs({{false, nullptr}});
    light->assignViewportOverride(
        type, std::make_unique<KvGsLightData>(KvGsLightData::withDefaults(KvGsLightData::kSpot)));
    if (type == KvGsLightData::kSpot) {
      light->assignOwnerNode(container);
      container->sharedData()->lights.push_back(light);
    }
  }
  return storeModel(*model);
}

// True when the bytes restored whole, every link found its node, and the model stored again.
bool restore(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* again) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  // Made after the model, so gone before it: the substitutor keeps places inside its nodes.
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), false, nullptr);
  if (!filer) return false;
  try {
    if (!model->loadModelState(filer.get(), nullptr)) return false;
    if (!filer->makeSubstitutions(true)) return false;
    // Every list's nodes complete their loading, each list bounded by the nodes made.
    for (int32_t list = 0; list < 5; ++list) {
      int64_t left = model->adoptedNodeCount();
      for (KvGsNode* node = model->firstNode(list); node && left-- > 0; node = node->next())
        if (!node->completeLoading(filer.get())) return false;
    }
    const std::vector<uint8_t> stored = storeModel(*model);
    if (again) *again = stored;
    return !stored.empty();
  } catch (const KvError& e) {
    const KvResult code = e.resultCode();
    if (code != eInvalidInput && code != eEndOfFile && code != eInvalidIndex &&
        std::string(e.fullText().toAnsi()).find("unexpected gs node type") == std::string::npos)
      fail("unexpected error");
    return false;
  }
}

}  // namespace kvgsmodelrecordfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgsmodelrecordfuzz;
  startOnce();
  const std::vector<uint8_t> raw(data, data + size);
  restore(raw, nullptr);
  static const std::vector<uint8_t> seed = seedRecord();
  static const bool seedReads = [] {
    std::vector<uint8_t> again;
    return !seed.empty() && restore(seed, &again) && again == seed;
  }();
  if (!seedReads) fail("the written record does not restore to the same bytes");
  // The same bytes as edits of the written record: pairs of (offset, byte).
  std::vector<uint8_t> edited = seed;
  for (size_t i = 0; i + 1 < size && i < 64; i += 2)
    edited[data[i] % edited.size()] = data[i + 1];
  if (size % 3 == 1) edited.resize(edited.size() - (data[0] % edited.size()));
  restore(edited, nullptr);
  return 0;
}

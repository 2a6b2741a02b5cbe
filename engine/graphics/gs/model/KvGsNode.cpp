#include "KvGsNode.h"

#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGsBaseModel.h"
#include "KvGsFiler.h"
#include "KvGsNodeRecordFormat.h"
#include "KvResult.h"
#include "KvRxClass.h"

using namespace kvgsnoderecord;

KV_RX_DEFINE_MEMBERS(KvGsNode, KvGsCache, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsContainerNode, KvGsNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsEntityNode, KvGsNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsBlockReferenceNode, KvGsEntityNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsMInsertBlockNode, KvGsBlockReferenceNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsBlockNode, KvGsNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsLayerNode, KvGsNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsLightNode, KvGsEntityNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsMaterialNode, KvGsNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsMaterialCache, KvRxObject, KvGsMaterialCache::pseudoConstructor)

KvGsNode::KvGsNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId)
    : base_(model), model_(model), drawable_(drawable), flags_(holdsId ? kHoldsId : 0) {
  if (holdsId && drawable) drawableId_ = drawable->storedId();
}

int32_t KvGsNode::listIndex() const {
  const int32_t type = nodeType();
  return type >= 0 && type < kListCount ? type : KvGsBaseModel::kEntityNode;
}

bool KvGsNode::saveNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const {
  return saveCommonState(filer, vectorizer);
}

bool KvGsNode::loadNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) {
  return loadCommonState(filer, vectorizer);
}

bool KvGsNode::saveClientNodeState(KvGsFiler*, KvGsBaseVectorizer*) const { return true; }

bool KvGsNode::loadClientNodeState(KvGsFiler*, KvGsBaseVectorizer*) { return true; }

bool KvGsNode::completeLoading(KvGsFiler*) { return true; }

bool KvGsNode::saveCommonState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const {
  filer->writeUInt32(flags_);
  // A drawable held by pointer is not persistent: it is stored as the null id.
  filer->writeId((flags_ & kHoldsId) ? drawableId_ : nullptr);
  filer->writePointer(previous_);
  filer->writePointer(next_);
  if (!filer->isWriteSection(kNodeClientSection)) {
    filer->writeSectionListEnd();
    return true;
  }
  filer->beginWriteSection(kNodeClientSection);
  if (!saveClientNodeState(filer, vectorizer)) return false;
  filer->endWriteSection();
  return true;
}

bool KvGsNode::loadCommonState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) {
  flags_ = filer->readUInt32();
  drawableId_ = filer->readId();
  drawable_ = nullptr;
  if (drawableId_ && (flags_ & kDrawableLinksBack)) {
    const KvSmartPtr<KvGiDrawable> opened = base_ ? base_->openDrawable(drawableId_) : nullptr;
    if (!opened) return false;
    base_->storeNodeInDrawable(opened.get(), this);
  }
  previous_ = nullptr;
  next_ = nullptr;
  const uint32_t previousKey = filer->readPointer();
  const uint32_t nextKey = filer->readPointer();
  KvGsFiler::Substitutor* substitutor = filer->substitutor();
  if (previousKey && substitutor)
    substitutor->requestPlainSubstitution(&previous_, &previousKey, kKeySize, true, true,
                                          nodeKind());
  if (nextKey && substitutor)
    substitutor->requestPlainSubstitution(&next_, &nextKey, kKeySize, true, true, nodeKind());
  const int32_t client = filer->readSection();
  if (client == kNodeClientSection) {
    if (!loadClientNodeState(filer, vectorizer)) return false;
    if (!filer->readSectionEnd()) return false;
  } else if (client != -1) {
    // No other section belongs here; one in its place is passed over whole, end mark included.
    filer->skipSection();
  }
  return true;
}

bool KvGsNode::cachedExtents(KvGeExtents3d& out) const {
  if (!extents_.isValidExtents()) return false;
  out = extents_;
  return true;
}

KvRxObjectPtr KvGsMaterialCache::pseudoConstructor() {
  return KvRxObjectImpl<KvGsMaterialCache>::createObject();
}

namespace {

// Three settings, the colour, three ids of 8 bytes and the last setting.
constexpr uint64_t kLayerTraitsRecordSize = 4 * 3 + 4 + 8 * 3 + 4;

void saveLayerTraits(KvGsFiler* filer, const KvGsLayerNode::LayerTraits& traits) {
  for (uint32_t setting : traits.settings)
    filer->writeUInt32(setting);
  filer->writeUInt32(traits.color);
  for (KvDbStub* id : traits.ids)
    filer->writeId(id);
  filer->writeUInt32(traits.lastSetting);
}

KvGsLayerNode::LayerTraits loadLayerTraits(KvGsFiler* filer) {
  KvGsLayerNode::LayerTraits traits;
  for (uint32_t& setting : traits.settings)
    setting = filer->readUInt32();
  traits.color = filer->readUInt32();
  for (KvDbStub*& id : traits.ids)
    id = filer->readId();
  traits.lastSetting = filer->readUInt32();
  return traits;
}

}  // namespace

bool KvGsLayerNode::saveNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const {
  if (!saveCommonState(filer, vectorizer)) return false;
  saveLayerTraits(filer, all_);
  filer->writeUInt32(uint32_t(perViewport_.size()));
  for (const LayerTraits& traits : perViewport_)
    saveLayerTraits(filer, traits);
  return true;
}

bool KvGsLayerNode::loadNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) {
  if (!loadCommonState(filer, vectorizer)) return false;
  all_ = loadLayerTraits(filer);
  const uint32_t count = filer->readUInt32();
  // The array is sized from the file only as far as the bytes left can hold its records.
  if (uint64_t(count) * kLayerTraitsRecordSize > filer->bytesLeft()) throw KvError(eInvalidInput);
  perViewport_.assign(count, LayerTraits());
  for (LayerTraits& traits : perViewport_)
    traits = loadLayerTraits(filer);
  return true;
}

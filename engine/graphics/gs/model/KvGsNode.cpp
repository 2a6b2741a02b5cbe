#include "KvGsNode.h"

#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsDeviceStateFormat.h"
#include "KvGsFiler.h"
#include "KvGsNestedMetafile.h"
#include "KvGsNodeRecordFormat.h"
#include "KvResult.h"
#include "KvRxClass.h"

#include <unordered_set>

using namespace kvgsnoderecord;

KV_RX_DEFINE_MEMBERS(KvGsNode, KvGsCache, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsContainerNode, KvGsNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsEntityNode, KvGsNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsBlockReferenceNode, KvGsEntityNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsMInsertBlockNode, KvGsBlockReferenceNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsBlockNode, KvGsNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsLayerNode, KvGsNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsLightNode, KvGsEntityNode, nullptr)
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
  if (kvgsReadOptionalSection(*filer, kNodeClientSection)) {
    if (!loadClientNodeState(filer, vectorizer)) return false;
    if (!filer->readSectionEnd()) return false;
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

void KvGsContainerNode::insertChildDrawable(KvGiDrawable* child, KvGsView*, bool) {
  if (child) children_.push_back(child);
}

void KvGsContainerNode::detachEntityNode(KvGsNode* node) {
  if (!dynamic_cast<KvGsEntityNode*>(node)) return;
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (*it == node->drawable()) {
      children_.erase(it);
      return;
    }
  }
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

KvSmartPtr<KvGsEntityNode::Metafile> KvGsEntityNode::Metafile::createNew() {
  return KvRxObjectImpl<Metafile>::createObject();
}

void KvGsEntityNode::assignMetafile(const KvSmartPtr<Metafile>& metafile) {
  holderFlags_ &= uint8_t(~kHolderArray);
  array_.clear();
  single_ = metafile;
}

void KvGsEntityNode::assignMetafiles(uint8_t holderFlags, std::vector<KvSmartPtr<Metafile>> all) {
  holderFlags_ = uint8_t(holderFlags | kHolderArray);
  single_ = nullptr;
  array_ = std::move(all);
}

KvSmartPtr<KvGsEntityNode::MetafileEx> KvGsEntityNode::MetafileEx::createNew(
    const KvRxObjectPtr& device, uint64_t updateKey) {
  const uint64_t key = updateKey == ~uint64_t(0) ? 0 : updateKey;
  return KvRxObjectImpl<MetafileEx>::createObject(device, key);
}

bool KvGsEntityNode::saveMetafileRecord(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer,
                                        const Metafile& metafile, int32_t depth) {
  filer->writeUInt32(metafile.flags);
  filer->writeExtents3d(metafile.extents);
  if (metafile.hasParts()) {
    // A view's root geometry is written beside the models: without their node records no
    // layer node would answer the link on reading, which would fail the whole restore. The
    // link is then written as null, and a part left with nothing to read back is not written
    // at all, so that the metafile read back stores the same again.
    const bool nodesWritten = filer->isWriteSection(kvgsdevicestate::kModelSection) &&
                              filer->isWriteSection(kNodeSection);
    const bool geometryWritten = vectorizer && filer->isWriteSection(kGeometrySection);
    for (const Metafile::Part* part = &metafile.first; part; part = part->next.get()) {
      const auto* nested = dynamic_cast<const KvGsNestedMetafile*>(part->geometry.get());
      if (!nodesWritten && !nested && !(part->geometry && geometryWritten)) continue;
      filer->writeBool(true);
      filer->writePointer(nodesWritten ? part->layer : nullptr);
      if (nested) {
        filer->writeBool(true);
        if (!nested->saveNested(filer, depth + 1)) return false;
        continue;
      }
      filer->writeBool(false);
      if (part->geometry && geometryWritten) {
        filer->beginWriteSection(kGeometrySection);
        if (!vectorizer->saveMetafile(part->geometry.get(), filer)) return false;
        filer->endWriteSection();
      } else {
        filer->writeSectionListEnd();
      }
    }
  }
  filer->writeBool(false);
  return true;
}

bool KvGsEntityNode::saveNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const {
  if (!saveCommonState(filer, vectorizer)) return false;
  if (!(flags() & kPerViewportNext)) {
    filer->writePointer(nextEntity_);
  } else {
    filer->writeUInt32(uint32_t(listLinks_.size()));
    filer->writeUInt32(listLinksHeader_);
    for (const ListLink& link : listLinks_) {
      filer->writePointer(link.next);
      filer->writeUInt32(link.flags);
    }
  }
  filer->writeExtents3d(extents());
  filer->writeUInt32(state_);
  if (!filer->isWriteSection(kMetafileSection)) {
    filer->writeSectionListEnd();
    return true;
  }
  filer->beginWriteSection(kMetafileSection);
  const bool isArray = holderFlags_ & kHolderArray;
  filer->writeBool(isArray || single_);
  const uint8_t f = holderFlags_;
  for (bool bit : {bool(f & kHolderArray), bool(f & kHolderByView), bool(f & kHolderSlotFlag),
                   bool(f & (kHolderSlot0 * 7)), bool(f & kHolderFlag6), bool(f & kHolderFlag7)})
    filer->writeUInt8(bit ? 1 : 0);
  std::vector<KvSmartPtr<Metafile>> one;
  if (!isArray && single_) one.push_back(single_);
  const std::vector<KvSmartPtr<Metafile>>& entries = isArray ? array_ : one;
  filer->writeUInt32(uint32_t(entries.size()));
  for (const KvSmartPtr<Metafile>& entry : entries) {
    filer->writeBool(bool(entry));
    if (entry && !saveMetafileRecord(filer, vectorizer, *entry, 0)) return false;
  }
  filer->endWriteSection();
  return true;
}

KvSmartPtr<KvGsEntityNode::Metafile> KvGsEntityNode::loadMetafileRecord(
    KvGsFiler* filer, KvGsBaseVectorizer* vectorizer, int32_t depth) {
  const KvRxObjectPtr device =
      vectorizer ? vectorizer->updateManagerDeviceReference() : KvRxObjectPtr();
  KvSmartPtr<Metafile> metafile;
  if (device)
    metafile = MetafileEx::createNew(device, vectorizer->updateKey());
  else
    metafile = Metafile::createNew();
  metafile->flags = filer->readUInt32();
  filer->readExtents3d(metafile->extents);
  KvGsFiler::Substitutor* substitutor = filer->substitutor();
  // Every part consumes bytes, so the parts end with the stream.
  Metafile::Part* part = nullptr;
  for (bool more = filer->readBool(); more; more = filer->readBool()) {
    if (!part) {
      part = &metafile->first;
    } else {
      part->next = std::make_unique<Metafile::Part>();
      part = part->next.get();
    }
    const uint32_t layerKey = filer->readPointer();
    if (layerKey && substitutor)
      substitutor->requestPlainSubstitution(&part->layer, &layerKey, kKeySize, true, true,
                                            nodeKind());
    if (filer->readBool()) {
      const KvRxObjectPtr nested = KvGsNestedMetafile::pseudoConstructor();
      auto* asNested = static_cast<KvGsNestedMetafile*>(nested.get());
      if (!asNested->loadNested(filer, depth + 1)) return {};
      part->geometry = nested;
      continue;
    }
    if (kvgsReadOptionalSection(*filer, kGeometrySection)) {
      KvRxObjectPtr geometry = vectorizer ? vectorizer->loadMetafile(filer) : KvRxObjectPtr();
      if (!geometry) return {};
      part->geometry = geometry;
      if (!filer->readSectionEnd()) return {};
    }
  }
  return metafile;
}

bool KvGsEntityNode::loadNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) {
  if (!loadCommonState(filer, vectorizer)) return false;
  KvGsFiler::Substitutor* substitutor = filer->substitutor();
  nextEntity_ = nullptr;
  listLinks_.clear();
  listLinksHeader_ = 0;
  if (flags() & kPerViewportNext) {
    const uint32_t count = filer->readUInt32();
    // A key and a flags word per list.
    if (uint64_t(count) * 8 > filer->bytesLeft()) throw KvError(eInvalidInput);
    listLinks_.assign(count, ListLink());
    listLinksHeader_ = filer->readUInt32();
    for (ListLink& link : listLinks_) {
      const uint32_t key = filer->readPointer();
      if (key && substitutor)
        substitutor->requestPlainSubstitution(&link.next, &key, kKeySize, true, true, nodeKind());
      link.flags = filer->readUInt32();
    }
  } else {
    const uint32_t key = filer->readPointer();
    if (key && substitutor)
      substitutor->requestPlainSubstitution(&nextEntity_, &key, kKeySize, true, true, nodeKind());
  }
  KvGeExtents3d extents;
  filer->readExtents3d(extents);
  assignExtents(extents);
  state_ = filer->readUInt32();
  holderFlags_ = 0;
  single_ = nullptr;
  array_.clear();
  if (!kvgsReadOptionalSection(*filer, kMetafileSection)) return true;
  (void)filer->readBool();  // holder present: the count says it
  const bool isArray = filer->readBool();
  const bool byView = filer->readBool();
  (void)filer->readBool();  // any slot: the placements set the slot bits
  const bool aware = filer->readBool();
  const bool flag6 = filer->readBool();
  const bool flag7 = filer->readBool();
  // The bytes are written as the holder's flags 0x4 and 0x40, 0x80 in that order; "aware" is the
  // slot form.
  uint8_t f = 0;
  if (isArray && (!aware || byView)) f |= kHolderArray;
  if (byView) f = uint8_t((f & 0xC3) | kHolderByView);
  if (flag6) f |= kHolderFlag6;
  if (flag7) f |= kHolderFlag7;
  const uint32_t count = filer->readUInt32();
  // Every entry takes a byte at least; slots are three.
  if (count > filer->bytesLeft()) throw KvError(eInvalidInput);
  const bool slots = aware && !byView;
  if (slots && count > uint32_t(kRegenerationSlots)) throw KvError(eInvalidInput);
  std::vector<KvSmartPtr<Metafile>> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!filer->readBool()) continue;
    KvSmartPtr<Metafile> metafile = loadMetafileRecord(filer, vectorizer, 0);
    if (!metafile) return false;
    // A holder marked by view but keeping a single metafile wrote it as an array of one: it
    // comes back single, or it would be lost with the array the holder does not keep.
    if (f & kHolderArray) {
      entries[i] = metafile;
    } else if (slots) {
      f |= uint8_t(kHolderArray | (kHolderSlot0 << i));
      if (metafile->flags & 0x2) f |= kHolderSlotFlag;
      entries[i] = metafile;
    } else {
      // A single holder holds one metafile: a second would drop the first while the
      // substitutor still holds places inside it.
      if (single_) throw KvError(eInvalidInput);
      single_ = metafile;
    }
  }
  if (f & kHolderArray) array_ = std::move(entries);
  holderFlags_ = f;
  return filer->readSectionEnd();
}

bool KvGsContainerNode::saveViewportData(KvGsFiler* filer, const VpData& data,
                                          KvGsBaseVectorizer* vectorizer) const {
  filer->writeUInt32(data.flags);
  filer->writePointer(data.firstEntity);
  filer->writePointer(data.secondEntity);
  filer->writeUInt32(uint32_t(data.lights.size()));
  for (KvGsNode* light : data.lights) {
    filer->writePointer(light);
    const auto* asLight = dynamic_cast<const KvGsLightNode*>(light);
    const bool owned = asLight && asLight->ownerNode();
    filer->writeBool(owned);
    // An owned light is stored here in full, with the nodes after it in the model's list;
    // those are then passed over in the list's own pass, so they take the vectorizer here or
    // never (what it recorded of them would be lost).
    if (owned && !saveGsNodesChain(light, filer, vectorizer, false, true)) return false;
  }
  filer->writeInt(data.integer);
  filer->writeExtents3d(data.extents);
  filer->writeUInt32(data.lastValue);
  return true;
}

bool KvGsContainerNode::saveNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const {
  if (!saveCommonState(filer, vectorizer)) return false;
  filer->writeUInt32(uint32_t(perViewport_.size()));
  for (const std::unique_ptr<VpData>& data : perViewport_) {
    filer->writeBool(bool(data));
    if (data && !saveViewportData(filer, *data, vectorizer)) return false;
  }
  filer->writeBool(bool(shared_));
  if (shared_ && !saveViewportData(filer, *shared_, vectorizer)) return false;
  KvVector<int32_t> values;
  for (int32_t v : values_)
    values.pushBack(v);
  filer->writeInt32Vector(values);
  return true;
}

bool KvGsContainerNode::loadViewportData(KvGsFiler* filer, VpData& data,
                                          KvGsBaseVectorizer* vectorizer) {
  KvGsFiler::Substitutor* substitutor = filer->substitutor();
  const auto request = [&](KvGsNode** place) {
    *place = nullptr;
    const uint32_t key = filer->readPointer();
    if (key && substitutor)
      substitutor->requestPlainSubstitution(place, &key, kKeySize, true, true, nodeKind());
  };
  data.flags = filer->readUInt32();
  request(&data.firstEntity);
  request(&data.secondEntity);
  const uint32_t count = filer->readUInt32();
  // A key and a flag byte per light.
  if (uint64_t(count) * 5 > filer->bytesLeft()) throw KvError(eInvalidInput);
  data.lights.assign(count, nullptr);
  data.spatialIndex.clear();
  for (KvGsNode*& light : data.lights) {
    request(&light);
    if (filer->readBool() && !loadGsNodesChain(baseModel(), filer, vectorizer)) return false;
  }
  data.integer = filer->readInt();
  filer->readExtents3d(data.extents);
  data.lastValue = filer->readUInt32();
  return true;
}

bool KvGsContainerNode::loadNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) {
  if (!loadCommonState(filer, vectorizer)) return false;
  const uint32_t count = filer->readUInt32();
  // A presence byte per entry.
  if (count > filer->bytesLeft()) throw KvError(eInvalidInput);
  perViewport_.clear();
  perViewport_.resize(count);
  for (std::unique_ptr<VpData>& entry : perViewport_) {
    if (!filer->readBool()) continue;
    entry = std::make_unique<VpData>();
    if (!loadViewportData(filer, *entry, vectorizer)) return false;
  }
  if (filer->readBool()) {
    if (!shared_) shared_ = std::make_unique<VpData>();
    if (!loadViewportData(filer, *shared_, vectorizer)) return false;
  } else {
    shared_ = nullptr;
  }
  KvVector<int32_t> values;
  filer->readInt32Vector(values);
  values_.assign(values.data(), values.data() + values.length());
  return true;
}

void KvGsContainerNode::rebuildSpatialIndex(VpData& data, size_t list) const {
  data.spatialIndex.clear();
  data.lastEntity = nullptr;
  data.entityCount = 0;
  data.stCount = 0;
  // Links restored from a file may loop: a node met again ends the walk, and the list counts
  // the nodes up to there, so that every walk by count stays within them.
  std::unordered_set<const KvGsNode*> seen;
  for (KvGsNode* node = data.firstEntity; node && seen.insert(node).second;) {
    const auto* entity = dynamic_cast<const KvGsEntityNode*>(node);
    if (!entity) break;
    data.lastEntity = node;
    ++data.entityCount;
    if (node->flags() & kSingleThreadOnly) ++data.stCount;
    uint32_t flags = node->flags();
    KvGsNode* next = entity->nextEntity();
    if (node->flags() & kPerViewportNext) {
      if (list >= entity->listLinks().size()) throw KvError(eInvalidIndex);
      flags = entity->listLinks()[list].flags;
      next = entity->listLinks()[list].next;
    }
    if (flags & kInSpatialIndex) data.spatialIndex.push_back(node);
    node = next;
  }
}

bool KvGsContainerNode::completeLoading(KvGsFiler*) {
  for (size_t list = 0; list < perViewport_.size(); ++list)
    if (perViewport_[list]) rebuildSpatialIndex(*perViewport_[list], list);
  if (shared_) rebuildSpatialIndex(*shared_, 0);
  return true;
}

#include <functional>
#include <unordered_set>

#include "KvError.h"
#include "KvGsBaseModel.h"
#include "KvGsBlockNodes.h"
#include "KvGsFiler.h"
#include "KvGsNodeRecordFormat.h"
#include "KvResult.h"
#include "KvString.h"

using namespace kvgsnoderecord;

namespace {

// Every implementation read back is announced under this kind, whatever its class.
KvGsFiler::Substitutor::Kind implKind() {
  return kvgsSubstitutionKind<KvGsBlockReferenceNodeImpl>();
}

const KvGsBlockRefImplActuator gBlockRefImplActuator;
const KvGsReferenceImplActuator gReferenceImplActuator;
const KvGsSharedRefDefinitionActuator gSharedRefDefinitionActuator;

// Block references nest: a reference's chain may hold references, whose chains may hold more. A
// file can nest them as deep as its bytes allow and a restored cache can even link a chain back
// into itself, so the nesting of one filer's records is held to a bound.
constexpr int32_t kMaxBlockNesting = 64;

class NestingDepth : public KvRxObject {
 public:
  int32_t depth = 0;
};

class NestingGuard {
 public:
  explicit NestingGuard(KvGsFiler* filer) {
    static const KvString kName(u"KvGsBlockNesting");
    KvRxObjectPtr held = filer->sharedData(kName);
    if (!held) {
      held = KvRxObjectImpl<NestingDepth>::createObject();
      filer->setSharedData(kName, held.get());
    }
    counter_ = dynamic_cast<NestingDepth*>(held.get());
    if (counter_) ++counter_->depth;
    held_ = held;
  }
  ~NestingGuard() {
    if (counter_) --counter_->depth;
  }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool tooDeep() const { return !counter_ || counter_->depth > kMaxBlockNesting; }

 private:
  KvRxObjectPtr held_;
  NestingDepth* counter_ = nullptr;
};

void requestNode(KvGsFiler* filer, KvGsNode** place) {
  *place = nullptr;
  const uint32_t key = filer->readPointer();
  if (KvGsFiler::Substitutor* substitutor = filer->substitutor(); key && substitutor)
    substitutor->requestPlainSubstitution(place, &key, kKeySize, true, true, nodeKind());
}

// Asks for an implementation link through the actuator; a reader that leaves section 14 out
// never announces one, so it asks for none.
template <class T>
void requestImpl(KvGsFiler* filer, T** place, const KvGsFiler::SubstitutionActuator& actuator,
                 uint32_t& key) {
  key = filer->readPointer();
  if (!key || !filer->isReadSection(kReferenceImplSection)) {
    key = 0;
    return;
  }
  if (KvGsFiler::Substitutor* substitutor = filer->substitutor())
    substitutor->requestSubstitution(place, &actuator, &key, kKeySize, true, true, implKind());
}

void releaseAll(KvGsLoadedImpls& loaded) {
  for (KvGsBlockReferenceNodeImpl* impl : loaded)
    impl->release();
  loaded.clear();
}

}  // namespace

const KvGsBlockRefImplActuator& kvgsBlockRefImplActuator() { return gBlockRefImplActuator; }
const KvGsReferenceImplActuator& kvgsReferenceImplActuator() { return gReferenceImplActuator; }
const KvGsSharedRefDefinitionActuator& kvgsSharedRefDefinitionActuator() {
  return gSharedRefDefinitionActuator;
}

void kvgsSaveViewFlags(KvGsFiler* filer, const KvGsViewFlagsList& list) {
  filer->writeUInt32(uint32_t(list.size()));
  for (uint32_t entry : list) {
    const bool unset = entry == kvgsViewFlagUnset;
    filer->writeBool(int32_t(entry) >= 0);
    filer->writeBool(unset);
    if (!unset) filer->writeUInt32(entry & ~kvgsViewFlagStale);
  }
}

void kvgsLoadViewFlags(KvGsFiler* filer, KvGsViewFlagsList& list) {
  const uint32_t count = filer->readUInt32();
  // Two flag bytes per entry at least.
  if (uint64_t(count) * 2 > filer->bytesLeft()) throw KvError(eInvalidInput);
  list.assign(count, kvgsViewFlagUnset);
  for (uint32_t& entry : list) {
    const bool current = filer->readBool();
    const bool unset = filer->readBool();
    const uint32_t value = unset ? 0x7FFFFFFF : filer->readUInt32() & ~kvgsViewFlagStale;
    entry = current ? value : value | kvgsViewFlagStale;
  }
}

void KvGsBlockRefNodeDescImpl::save(KvGsFiler* filer) const {
  filer->writeId(blockId);
  filer->writeId(layerId);
  filer->writeUInt32(color);
  filer->writeInt32(lineweight);
  filer->writeVector3d(scale);
}

void KvGsBlockRefNodeDescImpl::load(KvGsFiler* filer) {
  blockId = filer->readId();
  layerId = filer->readId();
  color = filer->readUInt32();
  lineweight = filer->readInt32();
  filer->readVector3d(scale);
}

bool KvGsBlockRefNodeDescImpl::operator==(const KvGsBlockRefNodeDescImpl& other) const {
  return !(*this < other) && !(other < *this);
}

bool KvGsBlockRefNodeDescImpl::operator<(const KvGsBlockRefNodeDescImpl& other) const {
  if (blockId != other.blockId) return std::less<KvDbStub*>()(blockId, other.blockId);
  if (layerId != other.layerId) return std::less<KvDbStub*>()(layerId, other.layerId);
  if (color != other.color) return color < other.color;
  if (lineweight != other.lineweight) return lineweight < other.lineweight;
  // Exact comparison: a scale that differs at all draws another definition.
  for (int i = 0; i < 3; ++i)
    if (scale[i] != other.scale[i]) return scale[i] < other.scale[i];
  return false;
}

bool KvGsBlockReferenceNodeImpl::saveImpl(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const {
  if (filer->isPointerRegistered(this) || !filer->isWriteSection(kReferenceImplSection))
    return true;
  filer->registerPointer(this);
  filer->beginWriteSection(kReferenceImplSection);
  filer->writePointer(this);
  filer->writeUInt32(kind());
  if (!saveFields(filer, vectorizer)) return false;
  filer->endWriteSection();
  return true;
}

bool KvGsReferenceImpl::saveFields(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const {
  filer->writePointer(first_);
  filer->writeInt(count_);
  filer->writeInt(second_);
  filer->writeInt(flags_);
  filer->writeUInt32(last_);
  const NestingGuard nesting(filer);
  if (nesting.tooDeep()) return false;
  return saveGsNodesChain(first_, filer, vectorizer, true, true);
}

bool KvGsReferenceImpl::loadImpl(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer,
                                 KvGsBaseModel* model) {
  requestNode(filer, &first_);
  count_ = filer->readInt();
  second_ = filer->readInt();
  flags_ = filer->readInt();
  last_ = filer->readUInt32();
  indexed_ = false;
  index_.clear();
  const NestingGuard nesting(filer);
  if (nesting.tooDeep() || !model) return false;
  return loadGsNodesChain(model, filer, vectorizer);
}

bool KvGsReferenceImpl::completeLoading() {
  if ((flags_ & kNoSpatialIndex) || indexed_) return true;
  // The chain came from a file: a node met again ends it.
  std::vector<KvGsNode*> nodes;
  std::unordered_set<const KvGsNode*> seen;
  for (KvGsNode* node = first_; node && seen.insert(node).second;) {
    nodes.push_back(node);
    const auto* entity = dynamic_cast<const KvGsEntityNode*>(node);
    if (!entity || (node->flags() & KvGsNode::kPerViewportNext)) break;
    node = entity->nextEntity();
  }
  if (nodes.size() < kSpatialIndexThreshold) return true;
  index_ = std::move(nodes);
  indexed_ = true;
  return true;
}

KvGsSharedRefDefinition::~KvGsSharedRefDefinition() {
  if (reference_) reference_->release();
}

void KvGsSharedRefDefinition::assignReferenceImpl(KvGsReferenceImpl* reference) {
  if (reference) reference->addRef();
  if (reference_) reference_->release();
  reference_ = reference;
}

bool KvGsSharedRefDefinition::saveFields(KvGsFiler* filer, KvGsBaseVectorizer*) const {
  // Null when the reference implementation's own section is left out: no value would answer it.
  filer->writePointer(filer->isWriteSection(kReferenceImplSection) ? reference_ : nullptr);
  kvgsSaveViewFlags(filer, viewFlags_);
  filer->writeExtents3d(extents_);
  filer->writeUInt32(extentsValue_);
  filer->writeUInt32(further_);
  filer->writeInt(counter_.load());
  return true;
}

bool KvGsSharedRefDefinition::saveImpl(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const {
  const bool first = !filer->isPointerRegistered(this);
  if (!KvGsBlockReferenceNodeImpl::saveImpl(filer, vectorizer)) return false;
  return !first || !reference_ || reference_->saveImpl(filer, vectorizer);
}

bool KvGsSharedRefDefinition::loadImpl(KvGsFiler* filer, KvGsBaseVectorizer*, KvGsBaseModel*) {
  assignReferenceImpl(nullptr);
  requestImpl(filer, &reference_, kvgsReferenceImplActuator(), referenceKey_);
  kvgsLoadViewFlags(filer, viewFlags_);
  filer->readExtents3d(extents_);
  extentsValue_ = filer->readUInt32();
  further_ = filer->readUInt32();
  counter_.store(filer->readInt());
  return true;
}

bool KvGsSharedRefDefinition::completeLoading() {
  if (!reference_) return referenceKey_ == 0;
  return reference_->completeLoading();
}

KvGsSharedReferenceImpl::~KvGsSharedReferenceImpl() {
  if (definition_) definition_->release();
}

void KvGsSharedReferenceImpl::assignDefinition(KvGsSharedRefDefinition* definition) {
  if (definition) definition->addRef();
  if (definition_) definition_->release();
  definition_ = definition;
}

bool KvGsSharedReferenceImpl::saveFields(KvGsFiler* filer, KvGsBaseVectorizer*) const {
  filer->writePointer(filer->isWriteSection(kReferenceImplSection) ? definition_ : nullptr);
  for (const KvGeVector3d& axis : axes_)
    filer->writeVector3d(axis);
  filer->writePoint3d(origin_);
  filer->writeBool(flag_);
  return true;
}

bool KvGsSharedReferenceImpl::saveImpl(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const {
  const bool first = !filer->isPointerRegistered(this);
  if (!KvGsBlockReferenceNodeImpl::saveImpl(filer, vectorizer)) return false;
  return !first || !definition_ || definition_->saveImpl(filer, vectorizer);
}

bool KvGsSharedReferenceImpl::loadImpl(KvGsFiler* filer, KvGsBaseVectorizer*, KvGsBaseModel*) {
  assignDefinition(nullptr);
  requestImpl(filer, &definition_, kvgsSharedRefDefinitionActuator(), definitionKey_);
  for (KvGeVector3d& axis : axes_)
    filer->readVector3d(axis);
  filer->readPoint3d(origin_);
  flag_ = filer->readBool();
  return true;
}

bool KvGsSharedReferenceImpl::completeLoading() {
  if (!definition_) return definitionKey_ == 0;
  return definition_->completeLoading();
}

bool readReferenceImpls(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer, KvGsBaseModel* model,
                        KvGsLoadedImpls& loaded) {
  // Every pass consumes a section head at least, so the loop ends with the stream.
  for (;;) {
    const int32_t section = filer->readSection();
    if (section == -1) return true;
    if (section != kReferenceImplSection) {
      // No other section belongs here: passed over whole.
      filer->skipSection();
      continue;
    }
    const uint32_t key = filer->readPointer();
    const uint32_t kind = filer->readUInt32();
    KvGsBlockReferenceNodeImpl* impl = nullptr;
    switch (kind) {
      case KvGsBlockReferenceNodeImpl::kReference:
        impl = KvGsReferenceImpl::createNew();
        break;
      case KvGsBlockReferenceNodeImpl::kSharedDefinition:
        impl = KvGsSharedRefDefinition::createNew();
        break;
      case KvGsBlockReferenceNodeImpl::kSharedReference:
        impl = KvGsSharedReferenceImpl::createNew();
        break;
      default:
        return false;
    }
    // The reference made with it is the reader's until the loading completes: given up at
    // once, before any place holds the object, it would delete it while the substitutor still
    // names it.
    loaded.push_back(impl);
    if (!impl->loadImpl(filer, vectorizer, model)) {
      loaded.pop_back();
      impl->release();
      return false;
    }
    if (KvGsFiler::Substitutor* substitutor = filer->substitutor(); key && substitutor)
      substitutor->setValue(&key, &impl, kKeySize, true, false, implKind());
    if (!filer->readSectionEnd()) return false;
  }
}

KvGsBlockNode::~KvGsBlockNode() {
  releaseShared();
  releaseAll(loadedImpls_);
}

void KvGsBlockNode::releaseShared() {
  for (Shared& entry : shared_) {
    if (entry.definition) entry.definition->release();
    if (entry.loaded) entry.loaded->release();
  }
  shared_.clear();
  sharedIndex_.clear();
}

void KvGsBlockNode::addBlockReference(KvGsNode* reference) {
  if (!reference) return;
  for (KvGsNode* known : references_)
    if (known == reference) return;
  references_.push_back(reference);
}

KvGsSharedRefDefinition* KvGsBlockNode::sharedDefinition(
    const KvGsBlockRefNodeDescImpl& description) const {
  const auto found = sharedIndex_.find(description);
  return found == sharedIndex_.end() ? nullptr : shared_[found->second].definition;
}

void KvGsBlockNode::keepSharedDefinition(KvGsSharedRefDefinition* definition) {
  if (!definition) return;
  definition->addRef();
  const auto found = sharedIndex_.find(definition->description());
  if (found != sharedIndex_.end()) {
    Shared& entry = shared_[found->second];
    if (entry.definition) entry.definition->release();
    entry.definition = definition;
    return;
  }
  sharedIndex_.emplace(definition->description(), shared_.size());
  Shared entry;
  entry.description = definition->description();
  entry.definition = definition;
  shared_.push_back(entry);
}

bool KvGsBlockNode::saveNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const {
  if (!saveCommonState(filer, vectorizer)) return false;
  filer->writeUInt32(uint32_t(references_.size()));
  for (const KvGsNode* reference : references_)
    filer->writePointer(reference);
  // A definition is kept only with its section: a link to one left out would answer nothing.
  const bool withImpls = filer->isWriteSection(kReferenceImplSection);
  std::vector<const Shared*> kept;
  for (const Shared& entry : shared_)
    if (entry.definition && withImpls) kept.push_back(&entry);
  filer->writeUInt32(uint32_t(kept.size()));
  for (const Shared* entry : kept) {
    entry->description.save(filer);
    filer->writePointer(entry->definition);
  }
  filer->writeInt(integer_);
  for (const Shared* entry : kept)
    if (!entry->definition->saveImpl(filer, vectorizer)) return false;
  filer->writeSectionListEnd();
  return true;
}

bool KvGsBlockNode::loadNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) {
  if (!loadCommonState(filer, vectorizer)) return false;
  releaseShared();
  releaseAll(loadedImpls_);
  references_.clear();
  const uint32_t count = filer->readUInt32();
  // A key each.
  if (uint64_t(count) * kKeySize > filer->bytesLeft()) throw KvError(eInvalidInput);
  // Sized once: the requests below point into the array.
  references_.assign(count, nullptr);
  for (KvGsNode*& reference : references_)
    requestNode(filer, &reference);
  const uint32_t kept = filer->readUInt32();
  if (uint64_t(kept) * (KvGsBlockRefNodeDescImpl::kRecordSize + kKeySize) > filer->bytesLeft())
    throw KvError(eInvalidInput);
  shared_.assign(kept, Shared());
  for (Shared& entry : shared_) {
    entry.description.load(filer);
    requestImpl(filer, &entry.loaded, kvgsBlockRefImplActuator(), entry.key);
  }
  integer_ = filer->readInt();
  return readReferenceImpls(filer, vectorizer, baseModel(), loadedImpls_);
}

bool KvGsBlockNode::completeLoading(KvGsFiler*) {
  // The references in the order they were stored, each once and each a block reference.
  std::vector<KvGsNode*> references;
  std::unordered_set<const KvGsNode*> seen;
  for (KvGsNode* reference : references_)
    if (dynamic_cast<KvGsBlockReferenceNode*>(reference) && seen.insert(reference).second)
      references.push_back(reference);
  references_ = std::move(references);
  bool ok = true;
  std::vector<Shared> loaded;
  loaded.swap(shared_);
  sharedIndex_.clear();
  for (Shared& entry : loaded) {
    if (entry.definition) {
      shared_.push_back(entry);
      sharedIndex_.emplace(entry.description, shared_.size() - 1);
      continue;
    }
    // The reference the substitution took becomes the map's own.
    auto* definition = dynamic_cast<KvGsSharedRefDefinition*>(entry.loaded);
    KvGsBlockReferenceNodeImpl* held = entry.loaded;
    entry.loaded = nullptr;
    // A kept description without a definition is no definition kept.
    if (!held && entry.key == 0) continue;
    // A link that named an object which is no definition, or a description met twice.
    if (!definition || sharedIndex_.count(entry.description)) {
      if (held) held->release();
      ok = false;
      continue;
    }
    // The definition's record leaves its description to the map that keeps it.
    definition->assignDescription(entry.description);
    entry.definition = definition;
    entry.key = 0;
    shared_.push_back(entry);
    sharedIndex_.emplace(entry.description, shared_.size() - 1);
  }
  releaseAll(loadedImpls_);
  return ok;
}

KvGsBlockReferenceNode::~KvGsBlockReferenceNode() {
  if (impl_) impl_->release();
  releaseAll(loadedImpls_);
}

void KvGsBlockReferenceNode::releaseLoadedImpls() { releaseAll(loadedImpls_); }

void KvGsBlockReferenceNode::assignImplementation(KvGsBlockReferenceNodeImpl* impl) {
  if (impl) impl->addRef();
  if (impl_) impl_->release();
  impl_ = impl;
  implKey_ = 0;
}

void KvGsBlockReferenceNode::saveImplLink(KvGsFiler* filer,
                                          const KvGsBlockReferenceNodeImpl* impl) {
  filer->writePointer(filer->isWriteSection(kReferenceImplSection) ? impl : nullptr);
}

void KvGsBlockReferenceNode::loadImplLink(KvGsFiler* filer, KvGsBlockReferenceNodeImpl** place,
                                          uint32_t& key) {
  requestImpl(filer, place, kvgsBlockRefImplActuator(), key);
}

bool KvGsBlockReferenceNode::saveClientNodeState(KvGsFiler* filer,
                                                 KvGsBaseVectorizer* vectorizer) const {
  const NestingGuard nesting(filer);
  if (nesting.tooDeep()) return false;
  kvgsSaveViewFlags(filer, viewFlags_);
  filer->writePointer(block_);
  filer->writePointer(first_);
  saveImplLink(filer, impl_);
  if (!saveGsNodesChain(first_, filer, vectorizer, true, true)) return false;
  if (impl_ && !impl_->saveImpl(filer, vectorizer)) return false;
  filer->writeSectionListEnd();
  return true;
}

bool KvGsBlockReferenceNode::loadClientNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) {
  const NestingGuard nesting(filer);
  if (nesting.tooDeep() || !baseModel()) return false;
  kvgsLoadViewFlags(filer, viewFlags_);
  requestNode(filer, &block_);
  requestNode(filer, &first_);
  assignImplementation(nullptr);
  releaseAll(loadedImpls_);
  loadImplLink(filer, &impl_, implKey_);
  if (!loadGsNodesChain(baseModel(), filer, vectorizer)) return false;
  return readReferenceImpls(filer, vectorizer, baseModel(), loadedImpls_);
}

bool KvGsBlockReferenceNode::completeLoading(KvGsFiler*) {
  // A link to a node of another kind is dropped.
  if (block_ && !dynamic_cast<KvGsBlockNode*>(block_)) block_ = nullptr;
  bool ok = impl_ ? impl_->completeLoading() : true;
  releaseAll(loadedImpls_);
  return ok;
}

KvGsMInsertBlockNode::~KvGsMInsertBlockNode() { clearCells(); }

void KvGsMInsertBlockNode::clearCells() {
  for (Cell& cell : cells_)
    if (cell.impl) cell.impl->release();
  cells_.clear();
  hasCells_ = false;
}

void KvGsMInsertBlockNode::assignCells(
    const std::vector<std::pair<KvGsNode*, KvGsBlockReferenceNodeImpl*>>& cells) {
  clearCells();
  hasCells_ = true;
  cells_.reserve(cells.size());
  for (const auto& [node, impl] : cells) {
    if (impl) impl->addRef();
    cells_.push_back(Cell{node, impl, 0});
  }
}

bool KvGsMInsertBlockNode::saveClientNodeState(KvGsFiler* filer,
                                               KvGsBaseVectorizer* vectorizer) const {
  if (!KvGsBlockReferenceNode::saveClientNodeState(filer, vectorizer)) return false;
  filer->writeMatrix3d(grid_.first);
  filer->writeMatrix3d(grid_.second);
  filer->writeInt(grid_.columns);
  filer->writeInt(grid_.rows);
  filer->writeDouble(grid_.columnSpacing);
  filer->writeDouble(grid_.rowSpacing);
  filer->writeBool(hasCells_);
  if (!hasCells_) return true;
  filer->writeUInt32(uint32_t(cells_.size()));
  // A cell's nodes are its implementation's: without the implementation's section the link
  // would name a node no record holds.
  const bool withImpls = filer->isWriteSection(kReferenceImplSection);
  for (const Cell& cell : cells_) {
    filer->writePointer(withImpls ? cell.node : nullptr);
    saveImplLink(filer, cell.impl);
    if (cell.impl && !cell.impl->saveImpl(filer, vectorizer)) return false;
    filer->writeSectionListEnd();
  }
  return true;
}

bool KvGsMInsertBlockNode::loadClientNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) {
  clearCells();
  if (!KvGsBlockReferenceNode::loadClientNodeState(filer, vectorizer)) return false;
  filer->readMatrix3d(grid_.first);
  filer->readMatrix3d(grid_.second);
  grid_.columns = filer->readInt();
  grid_.rows = filer->readInt();
  grid_.columnSpacing = filer->readDouble();
  grid_.rowSpacing = filer->readDouble();
  if (!filer->readBool()) return true;
  hasCells_ = true;
  const uint32_t count = filer->readUInt32();
  // Two keys and an end mark per cell.
  if (uint64_t(count) * (2 * kKeySize + 4) > filer->bytesLeft()) throw KvError(eInvalidInput);
  // Sized once: the requests below point into the array.
  cells_.assign(count, Cell());
  const bool withImpls = filer->isReadSection(kReferenceImplSection);
  for (Cell& cell : cells_) {
    if (withImpls)
      requestNode(filer, &cell.node);
    else
      (void)filer->readPointer();
    loadImplLink(filer, &cell.impl, cell.implKey);
    if (!readReferenceImpls(filer, vectorizer, baseModel(), loadedImpls())) return false;
  }
  return true;
}

bool KvGsMInsertBlockNode::completeLoading(KvGsFiler* filer) {
  bool ok = true;
  // The loaded implementations are held until every cell has taken its own.
  for (Cell& cell : cells_)
    if (cell.impl && !cell.impl->completeLoading()) ok = false;
  return KvGsBlockReferenceNode::completeLoading(filer) && ok;
}

#include "KvGsBaseModel.h"

#include <algorithm>
#include <unordered_set>

#include "KvError.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGsBaseModelLocalIds.h"
#include "KvGsCacheRedirection.h"
#include "KvGsFiler.h"
#include "KvGsNodeRecordFormat.h"
#include "KvGsViewImpl.h"
#include "KvResult.h"
#include "KvString.h"

using namespace kvgsnoderecord;

KvSmartPtr<KvGsBaseModel> KvGsBaseModel::createNew() {
  return KvRxObjectImpl<KvGsBaseModel>::createObject();
}

KvGsBaseModel::KvGsBaseModel() : localIds_(KvGsBaseModelLocalIdsImpl::createNew()) {}

// The drawables of a database outlive the model: none may keep pointing at a node of the model
// once the nodes are gone. They are reached through their ids, since the pointer a node kept is
// of the object as it was open then. (A drawable the model holds by pointer belongs to its
// maker, which may have destroyed it already; one of the graphics system's own tells its node
// when it goes.)
KvGsBaseModel::~KvGsBaseModel() {
  for (const KvSmartPtr<KvGsNode>& node : nodes_) {
    if (!node || !(node->flags() & KvGsNode::kHoldsId) || !node->drawableId()) continue;
    try {
      const KvSmartPtr<KvGiDrawable> drawable = openDrawable(node->drawableId());
      if (drawable && nodeOfDrawable(drawable.get()) == node.get())
        storeNodeInDrawable(drawable.get(), nullptr);
    } catch (const KvError&) {
      // A drawable that can no longer be opened keeps nothing of the model to forget.
    }
  }
}

namespace {

template <class Node>
KvSmartPtr<KvGsNode> makeNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId) {
  return KvRxObjectImpl<Node>::createObject(model, drawable, holdsId);
}

}  // namespace

KvSmartPtr<KvGsNode> KvGsBaseModel::createNodeOfKind(int32_t type, KvGiDrawable* drawable,
                                                     bool holdsId) {
  switch (type) {
    case kBlockNode:
      return makeNode<KvGsBlockNode>(this, drawable, holdsId);
    case kContainerNode:
      return makeNode<KvGsContainerNode>(this, drawable, holdsId);
    case kLayerNode:
      return makeNode<KvGsLayerNode>(this, drawable, holdsId);
    case kEntityNode:
      return makeNode<KvGsEntityNode>(this, drawable, holdsId);
    case kMaterialNode:
      return makeNode<KvGsMaterialNode>(this, drawable, holdsId);
    case kLightNode:
      return makeNode<KvGsLightNode>(this, drawable, holdsId);
    case kBlockReferenceNode:
      return makeNode<KvGsBlockReferenceNode>(this, drawable, holdsId);
    case kMInsertBlockNode:
      return makeNode<KvGsMInsertBlockNode>(this, drawable, holdsId);
    default:
      throw KvError(KvString(u"unexpected gs node type"));
  }
}

void KvGsBaseModel::invalidateHint(int32_t hint) {
  if (hint < 0 || hint > 4) throw KvError(eInvalidInput);
  // A reactor may add or remove reactors while it hears the hint: the ones present at the start
  // hear it, unless removed before their turn.
  const std::vector<KvGsModelReactor*> reactors = reactors_;
  for (KvGsModelReactor* reactor : reactors) {
    if (std::find(reactors_.begin(), reactors_.end(), reactor) == reactors_.end()) continue;
    if (!reactor->onInvalidateHint(this, hint)) return;
  }
  if (hint == kLinetypeChangeHint) {
    // A view may leave the model while it drops its caches: the views present at the start are
    // told, unless gone before their turn.
    const std::vector<KvGsViewImpl*> views = views_;
    for (KvGsViewImpl* view : views)
      if (std::find(views_.begin(), views_.end(), view) != views_.end())
        view->discardLinetypeCaches();
  }
}

void KvGsBaseModel::addModelReactor(KvGsModelReactor* reactor) {
  if (reactor && std::find(reactors_.begin(), reactors_.end(), reactor) == reactors_.end())
    reactors_.push_back(reactor);
}

void KvGsBaseModel::removeModelReactor(KvGsModelReactor* reactor) {
  const auto at = std::find(reactors_.begin(), reactors_.end(), reactor);
  if (at != reactors_.end()) reactors_.erase(at);
}

void KvGsBaseModel::assignFirstId(KvDbStub* id) {
  if (id == firstId_) return;
  firstId_ = id;
  invalidateHint(kFirstIdChangeHint);
}

void KvGsBaseModel::assignSecondId(KvDbStub* id) {
  if (id == secondId_) return;
  secondId_ = id;
  invalidateHint(kSecondIdChangeHint);
}

void KvGsBaseModel::assignRenderType(int32_t type) {
  if (type < -3 || type > 9) throw KvError(eInvalidInput);
  renderType_ = type;
}

void KvGsBaseModel::storeNodeInDrawable(KvGiDrawable* drawable, KvGsCache* node) {
  if (!drawable) return;
  if (KvGsCacheRedirectionManager* manager = redirectionManager()) {
    if (node)
      manager->attachCache(drawable, node);
    else
      manager->detachModelCache(drawable, this);
    return;
  }
  if (node || kvgsCacheOwningModel(drawable->attachedGsNode()) == this)
    drawable->attachGsNode(node);
}

KvGsCache* KvGsBaseModel::nodeOfDrawable(const KvGiDrawable* drawable) const {
  if (!drawable) return nullptr;
  if (KvGsCacheRedirectionManager* manager = redirectionManager())
    return manager->cacheForModel(drawable, this);
  KvGsCache* held = drawable->attachedGsNode();
  return kvgsCacheOwningModel(held) == this ? held : nullptr;
}

KvGsEntityNode* KvGsBaseModel::entityNodeFor(const KvGiDrawable* drawable) {
  return entityNodeFor(drawable, kEntityNode);
}

KvGsEntityNode* KvGsBaseModel::entityNodeFor(const KvGiDrawable* drawable, int32_t kind) {
  if (!drawable) return nullptr;
  if (auto* held = dynamic_cast<KvGsEntityNode*>(nodeOfDrawable(drawable))) return held;
  if (kind != kBlockReferenceNode && kind != kMInsertBlockNode) kind = kEntityNode;
  // The model keeps the node; the drawable is told of it.
  auto* target = const_cast<KvGiDrawable*>(drawable);
  const KvSmartPtr<KvGsNode> made = createNodeOfKind(kind, target, drawable->isStored());
  addNode(made);
  storeNodeInDrawable(target, made.get());
  return static_cast<KvGsEntityNode*>(made.get());
}

void KvGsBaseModel::releaseNode(KvGsNode* node) {
  if (!node) return;
  if (KvGiDrawable* drawable = node->drawable())
    if (nodeOfDrawable(drawable) == node) storeNodeInDrawable(drawable, nullptr);
  const int32_t list = node->listIndex();
  KvGsNode* previous = node->previous();
  KvGsNode* next = node->next();
  if (previous) previous->linkBetween(previous->previous(), next);
  if (next) next->linkBetween(previous, next->next());
  if (heads_[list] == node) heads_[list] = next;
  node->linkBetween(nullptr, nullptr);
  const auto held = [node](const KvSmartPtr<KvGsNode>& kept) { return kept.get() == node; };
  const auto at = std::find_if(nodes_.begin(), nodes_.end(), held);
  if (at != nodes_.end()) nodes_.erase(at);
}

KvSmartPtr<KvGiDrawable> KvGsBaseModel::openDrawable(KvDbStub* id) const {
  if (!id) return {};
  if (const KvGiContext* context = drawableContext()) return context->openDrawable(id);
  if (!open_) return {};
  return open_(id);
}

KvGsNode* KvGsBaseModel::firstNode(int32_t list) const {
  return list >= 0 && list < kListCount ? heads_[list] : nullptr;
}

void KvGsBaseModel::assignFirstNode(int32_t list, KvGsNode* node) {
  if (list >= 0 && list < kListCount) heads_[list] = node;
}

void KvGsBaseModel::adoptNode(const KvSmartPtr<KvGsNode>& node) {
  if (node) nodes_.push_back(node);
}

void KvGsBaseModel::addNode(const KvSmartPtr<KvGsNode>& node) {
  if (!node) return;
  adoptNode(node);
  const int32_t list = node->listIndex();
  KvGsNode* head = heads_[list];
  node->linkBetween(nullptr, head);
  if (head) head->linkBetween(node.get(), head->next());
  heads_[list] = node.get();
}

KvGsBaseModelLocalIds* KvGsBaseModel::localIds() const {
  return static_cast<KvGsBaseModelLocalIds*>(localIds_.get());
}

uint32_t KvGsBaseModel::viewLocalId(KvGsViewImpl* view, KvGsViewImpl* likeView) {
  KvGsBaseModelLocalIds* ids = localIds();
  if (likeView) {
    const int64_t liked = ids->viewId(likeView);
    if (liked >= 0) {
      const int64_t own = ids->viewId(view);
      if (own >= 0) return uint32_t(own);
      ids->setViewId(view, uint32_t(liked));
      return uint32_t(liked);
    }
  }
  return viewLocalIdOf(view);
}

uint32_t KvGsBaseModel::viewLocalIdOf(KvGsViewImpl* view) {
  KvGsBaseModelLocalIds* ids = localIds();
  const int64_t own = ids->viewId(view);
  return own >= 0 ? uint32_t(own) : ids->assignViewId(view);
}

uint32_t KvGsBaseModel::localIdsBound() const { return localIds()->maxId(); }

bool KvGsBaseModel::saveClientModelState(KvGsFiler*) const { return true; }

bool KvGsBaseModel::loadClientModelState(KvGsFiler*) { return true; }

bool KvGsBaseModel::saveModelState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const {
  // Without the node records nothing would answer the links to them on reading: they are
  // written as null, and the material cache as empty.
  const bool withNodes = filer->isWriteSection(kNodeSection);
  for (KvGsNode* head : heads_)
    filer->writePointer(withNodes ? head : nullptr);
  filer->writeUInt32(withNodes ? materialCacheCount_ : 0);
  filer->writePointer(withNodes ? materialCacheHead_ : nullptr);
  filer->writeUInt32(modelFlags_);
  filer->writeUInt32(firstCounter_.load());
  filer->writeUInt32(secondCounter_.load());
  filer->writeUInt32(valueA_);
  filer->writeInt32(valueB_);
  filer->writeMatrix3d(transform_);
  filer->writeId(firstId_);
  filer->writeId(secondId_);
  filer->writeInt32(renderType());
  const bool sectionPresent = section_.enabled && !section_.points.isEmpty();
  filer->writeBool(sectionPresent);
  if (sectionPresent) {
    filer->writeBool(section_.topSet);
    filer->writeBool(section_.bottomSet);
    filer->writeBool(section_.stylePresent);
    filer->writePoint3dArray(section_.points);
    filer->writeVector3d(section_.up);
    filer->writeDouble(section_.top);
    filer->writeDouble(section_.bottom);
    if (section_.stylePresent) filer->writeId(section_.styleId);
  }
  if (filer->isWriteSection(kModelClientSection)) {
    filer->beginWriteSection(kModelClientSection);
    if (!saveClientModelState(filer)) return false;
    filer->endWriteSection();
  } else {
    filer->writeSectionListEnd();
  }
  if (withNodes)
    for (KvGsNode* head : heads_)
      if (!saveGsNodesChain(head, filer, vectorizer, false, false)) return false;
  filer->writeSectionListEnd();
  return true;
}

namespace {

// Asks for the node filed under key to be put into place; a zero key is the null pointer.
void requestNodeLink(KvGsFiler* filer, KvGsNode** place, uint32_t key) {
  *place = nullptr;
  if (!key) return;
  if (KvGsFiler::Substitutor* substitutor = filer->substitutor())
    substitutor->requestPlainSubstitution(place, &key, kKeySize, true, true, nodeKind());
}

}  // namespace

bool KvGsBaseModel::loadModelState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) {
  for (KvGsNode*& head : heads_)
    requestNodeLink(filer, &head, filer->readPointer());
  materialCacheCount_ = filer->readUInt32();
  requestNodeLink(filer, &materialCacheHead_, filer->readPointer());
  modelFlags_ = filer->readUInt32();
  firstCounter_.store(filer->readUInt32());
  secondCounter_.store(filer->readUInt32());
  valueA_ = filer->readUInt32();
  valueB_ = filer->readInt32();
  filer->readMatrix3d(transform_);
  firstId_ = filer->readId();
  secondId_ = filer->readId();
  // A render type outside -3 to 9 is refused with eInvalidInput, as through its setter.
  assignRenderType(filer->readInt32());
  KvGsModelSectionDefinition section;
  section.enabled = filer->readBool();
  if (section.enabled) {
    section.topSet = filer->readBool();
    section.bottomSet = filer->readBool();
    section.stylePresent = filer->readBool();
    filer->readPoint3dArray(section.points);
    filer->readVector3d(section.up);
    section.top = filer->readDouble();
    section.bottom = filer->readDouble();
    if (section.stylePresent) section.styleId = filer->readId();
  }
  section_ = section;
  // Otherwise the lone end mark stood for the client section: the chains follow it.
  if (kvgsReadOptionalSection(*filer, kModelClientSection)) {
    if (!loadClientModelState(filer)) return false;
    if (!filer->readSectionEnd()) return false;
  }
  return loadGsNodesChain(this, filer, vectorizer);
}

namespace {

// The type code of a node by the exact name of its runtime class; -1 for any other class.
int32_t nodeTypeCodeOf(const KvGsNode* node) {
  static const struct {
    const char16_t* name;
    int32_t code;
  } kCodes[] = {
      {u"KvGsBlockNode", KvGsBaseModel::kBlockNode},
      {u"KvGsContainerNode", KvGsBaseModel::kContainerNode},
      {u"KvGsLayerNode", KvGsBaseModel::kLayerNode},
      {u"KvGsEntityNode", KvGsBaseModel::kEntityNode},
      {u"KvGsMaterialNode", KvGsBaseModel::kMaterialNode},
      {u"KvGsLightNode", KvGsBaseModel::kLightNode},
      {u"KvGsBlockReferenceNode", KvGsBaseModel::kBlockReferenceNode},
      {u"KvGsMInsertBlockNode", KvGsBaseModel::kMInsertBlockNode},
  };
  const KvRxClass* c = node->dynamicClass();
  if (!c) return -1;
  const KvString name = c->className();
  for (const auto& row : kCodes)
    if (name == KvString(row.name)) return row.code;
  return -1;
}

// The drawable a restored node is made with: its record brings the real one.
class FakeDrawable : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

// Counts a chain of node sections inside another while it is written or read.
class ChainNesting {
 public:
  explicit ChainNesting(int32_t* depth) : depth_(depth) {
    if (depth_) ++*depth_;
  }
  ~ChainNesting() {
    if (depth_) --*depth_;
  }
  ChainNesting(const ChainNesting&) = delete;
  ChainNesting& operator=(const ChainNesting&) = delete;
  int32_t depth() const { return depth_ ? *depth_ : 0; }

 private:
  int32_t* depth_;
};

// The node after this one in its container's entity list.
const KvGsNode* nextEntityOf(const KvGsNode* node) {
  if (node->flags() & KvGsNode::kPerViewportNext) throw KvError(eInvalidIndex);
  const auto* entity = dynamic_cast<const KvGsEntityNode*>(node);
  return entity ? entity->nextEntity() : nullptr;
}

}  // namespace

bool saveGsNodesChain(const KvGsNode* first, KvGsFiler* filer, KvGsBaseVectorizer* vectorizer,
                      bool followEntityLinks, bool writeListEnd) {
  KvGsBaseModel* model = first ? first->baseModel() : nullptr;
  const ChainNesting nesting(model ? &model->chainsBeingWritten_ : nullptr);
  if (nesting.depth() > KvGsBaseModel::kChainNestingLimit) return false;
  // Links may have come from a file: a node met twice would make the chain endless.
  std::unordered_set<const KvGsNode*> written;
  for (const KvGsNode* node = first; node;) {
    if (!written.insert(node).second) return false;
    // A node already in the file (a light its container stored in place, ahead of the entity
    // list) is passed over: read twice it would be made twice under one key.
    if (filer->isPointerRegistered(node)) {
      node = followEntityLinks ? nextEntityOf(node) : node->next();
      continue;
    }
    filer->registerPointer(node);
    filer->beginWriteSection(kNodeSection);
    filer->writePointer(node);
    const int32_t code = nodeTypeCodeOf(node);
    if (code < 0) return false;
    filer->writeInt(code);
    if (!node->saveNodeState(filer, vectorizer)) return false;
    filer->endWriteSection();
    node = followEntityLinks ? nextEntityOf(node) : node->next();
  }
  if (writeListEnd) filer->writeSectionListEnd();
  return true;
}

bool loadGsNodesChain(KvGsBaseModel* model, KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) {
  if (!model) return false;
  const ChainNesting nesting(&model->chainsBeingRead_);
  if (nesting.depth() > KvGsBaseModel::kChainNestingLimit) throw KvError(eInvalidInput);
  // Every pass consumes a section head at least, so the loop ends with the stream.
  for (;;) {
    const int32_t type = filer->readSection();
    if (type == -1) return true;
    if (type != kNodeSection) {
      // Passed over whole with its end mark, not read on into: its payload holds no node heads.
      filer->skipSection();
      continue;
    }
    const uint32_t key = filer->readPointer();
    const int32_t code = filer->readInt();
    const KvSmartPtr<FakeDrawable> fake = KvRxObjectImpl<FakeDrawable>::createObject();
    const KvSmartPtr<KvGsNode> node = model->createNodeOfKind(code, fake.get(), false);
    model->adoptNode(node);
    KvGsNode* value = node.get();
    if (KvGsFiler::Substitutor* substitutor = filer->substitutor())
      substitutor->setValue(&key, &value, kKeySize, true, false, nodeKind());
    const bool loaded = node->loadNodeState(filer, vectorizer);
    if (KvGsCache* linked = fake->attachedGsNode()) {
      if (auto* linkedNode = dynamic_cast<KvGsNode*>(linked)) linkedNode->onDrawableGone();
      fake->attachGsNode(nullptr);
    }
    // Whatever the record held, the node must not keep the fake past this pass.
    if (node->drawable() == fake.get()) node->onDrawableGone();
    if (!loaded) return false;
    if (!filer->readSectionEnd()) return false;
  }
}

#include "KvGsWorldDrawRegen.h"

#include <algorithm>
#include <atomic>

#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsViewImpl.h"
#include "KvResult.h"

namespace {
constexpr uint32_t kCacheableAttribute = 0x1;
// What a drawable that may be a block reference adds to its attributes.
constexpr uint32_t kBlockRefAttribute = 0x4;
constexpr uint32_t kAnyThreadSupport = 0x2;

std::atomic<KvGsBlockRefQuery> gBlockRefQuery{nullptr};
std::atomic<KvGsDatabaseDependenceQuery> gDatabaseDependenceQuery{nullptr};

KvGsEntityNode* asEntity(KvGsNode* node) { return dynamic_cast<KvGsEntityNode*>(node); }

// The id a node stands for its drawable by; null for a node that holds its drawable as a pointer.
KvDbStub* storedIdOf(const KvGsNode* node) {
  return (node->flags() & KvGsNode::kHoldsId) ? node->drawableId() : nullptr;
}

// A node with one successor per viewport cannot be linked into a single chain.
void requireSingleLink(const KvGsNode* node) {
  if (node->flags() & KvGsNode::kPerViewportNext) throw KvError(eInvalidIndex);
}
}  // namespace

void kvgsAssignBlockRefQuery(KvGsBlockRefQuery query) { gBlockRefQuery.store(query); }
KvGsBlockRefQuery kvgsBlockRefQuery() { return gBlockRefQuery.load(); }
void kvgsAssignDatabaseDependenceQuery(KvGsDatabaseDependenceQuery query) {
  gDatabaseDependenceQuery.store(query);
}
KvGsDatabaseDependenceQuery kvgsDatabaseDependenceQuery() {
  return gDatabaseDependenceQuery.load();
}

WorldDrawRegen::WorldDrawRegen(KvGsNodeUpdateContext& context, KvGsBaseModel& model,
                               KvGsNode** head)
    : KvGsNestedWorldDraw(*context.vectorizer()), context_(context), model_(model), head_(head) {
  // The old chain is walked once; a chain that loops ends where it meets a node again.
  std::unordered_set<const KvGsNode*> seen;
  for (KvGsNode* node = head ? *head : nullptr; node && seen.insert(node).second;) {
    oldIndex_[node] = old_.size();
    old_.push_back(node);
    if (node->flags() & KvGsNode::kPerViewportNext) break;
    KvGsEntityNode* entity = asEntity(node);
    node = entity ? entity->nextEntity() : nullptr;
  }
}

WorldDrawRegen::~WorldDrawRegen() {
  // A destructor must not throw: a node that cannot be linked ends the old chain there.
  try {
    finish();
  } catch (...) {
    if (KvGsEntityNode* last = asEntity(tail_)) last->assignNextEntity(nullptr);
  }
}

void WorldDrawRegen::skipPlaced() {
  while (cursor_ < old_.size() && (!old_[cursor_] || placed_.count(old_[cursor_])))
    ++cursor_;
}

void WorldDrawRegen::forget(const KvGsNode* node) {
  placed_.erase(node);
  const auto at = oldIndex_.find(node);
  if (at == oldIndex_.end()) return;
  old_[at->second] = nullptr;
  oldIndex_.erase(at);
}

KvGsNode* WorldDrawRegen::matchCursor(const KvGiDrawable* drawable) const {
  if (cursor_ >= old_.size() || !drawable || !old_[cursor_]) return nullptr;
  KvGsNode* node = old_[cursor_];
  KvDbStub* id = drawable->isStored() ? drawable->storedId() : nullptr;
  KvDbStub* held = storedIdOf(node);
  // Unstored drawables have no id to tell them apart: the node must hold that very drawable.
  if (id || held) return id == held ? node : nullptr;
  return node->drawable() == drawable ? node : nullptr;
}

void WorldDrawRegen::countPlaced(const KvGsNode* node) {
  ++count_;
  if (node->flags() & KvGsNode::kSingleThreadOnly) ++stCount_;
}

void WorldDrawRegen::place(KvGsNode* node) {
  requireSingleLink(node);
  placed_.insert(node);
  KvGsEntityNode* entity = asEntity(node);
  if (!entity) throw KvError(eInvalidInput);
  // Linked at once to the old node that follows, so that the chain never ends at a placed node
  // while old ones are still to come.
  skipPlaced();
  entity->assignNextEntity(cursor_ < old_.size() ? old_[cursor_] : nullptr);
  if (KvGsEntityNode* last = asEntity(tail_))
    last->assignNextEntity(node);
  else if (head_)
    *head_ = node;
  tail_ = node;
  countPlaced(node);
}

void WorldDrawRegen::reuseCursor() {
  KvGsNode* node = old_[cursor_];
  requireSingleLink(node);
  placed_.insert(node);
  ++cursor_;
  skipPlaced();
  // The chain up to it was the old one: only a node moved away from between them relinks.
  if (KvGsEntityNode* last = asEntity(tail_))
    last->assignNextEntity(node);
  else if (head_)
    *head_ = node;
  if (KvGsEntityNode* entity = asEntity(node))
    entity->assignNextEntity(cursor_ < old_.size() ? old_[cursor_] : nullptr);
  tail_ = node;
  countPlaced(node);
}

bool WorldDrawRegen::modelCachesBlocks() const {
  const std::vector<KvGsViewImpl*>& views = model_.views();
  const auto* device =
      views.empty() ? nullptr : dynamic_cast<const KvGsBaseVectorizeDevice*>(views[0]->device());
  return device && device->cachesBlocks();
}

KvGsNode* WorldDrawRegen::nodeFor(const KvGiDrawable* drawable) {
  if (!drawable) return nullptr;
  const uint32_t attributes = drawable->applyTraits(nullptr);
  if (!(attributes & kCacheableAttribute)) return nullptr;
  int32_t kind = KvGsBaseModel::kEntityNode;
  if ((attributes & kBlockRefAttribute) && modelCachesBlocks()) {
    uint8_t minsert = 0;
    const KvGsBlockRefQuery query = gBlockRefQuery.load();
    if (query && query(drawable, &minsert))
      kind = minsert ? KvGsBaseModel::kMInsertBlockNode : KvGsBaseModel::kBlockReferenceNode;
  }
  KvGsNode* node = model_.entityNodeFor(drawable, kind);
  if (!node) return nullptr;
  node->assignFlags(node->flags() | KvGsNode::kVisited);
  // The model keeps a node of any kind once made: one the drawable no longer calls for goes.
  if (node->mayNeedReplacing() && node->nodeType() != kind) {
    const bool again = node->wantsReplacement();
    node->assignFlags(node->flags() & ~KvGsNode::kVisited);
    forget(node);
    model_.releaseNode(node);
    if (!again || !(drawable->applyTraits(nullptr) & kCacheableAttribute)) return nullptr;
    node = model_.entityNodeFor(drawable);
    if (!node) return nullptr;
  }
  uint32_t flags = node->flags() | KvGsNode::kVisited;
  if (drawable->supportFlags() & kAnyThreadSupport)
    flags &= ~KvGsNode::kSingleThreadOnly;
  else
    flags |= KvGsNode::kSingleThreadOnly;
  node->assignFlags(flags);
  return node;
}

bool WorldDrawRegen::draw(const KvGiDrawable* drawable) {
  skipPlaced();
  if (matchCursor(drawable)) {
    reuseCursor();
    return true;
  }
  // Drawn twice into one chain: it keeps its first place, and its flags are not written again
  // (other threads may be reading them once it is published).
  if (isPlacedDrawable(drawable)) return true;
  KvGsNode* node = nodeFor(drawable);
  if (!node || node->isUpdating()) return false;
  place(node);
  return true;
}

bool WorldDrawRegen::isPlacedDrawable(const KvGiDrawable* drawable) const {
  const KvGsCache* held = drawable ? model_.nodeOfDrawable(drawable) : nullptr;
  return held && placed_.count(dynamic_cast<const KvGsNode*>(held)) != 0;
}

void WorldDrawRegen::finish() {
  if (finished_) return;
  finished_ = true;
  // What the old chain kept, in its order, after the placed nodes.
  KvGsNode* link = tail_;
  for (size_t i = cursor_; i < old_.size(); ++i) {
    KvGsNode* node = old_[i];
    if (!node || placed_.count(node)) continue;
    if (KvGsEntityNode* last = asEntity(link))
      last->assignNextEntity(node);
    else if (head_)
      *head_ = node;
    link = node;
  }
  if (KvGsEntityNode* last = asEntity(link))
    if (!(link->flags() & KvGsNode::kPerViewportNext)) last->assignNextEntity(nullptr);
  if (!link && head_) *head_ = nullptr;
}

// ---- updating as it links

WorldDrawRegenUpdate::WorldDrawRegenUpdate(KvGsNodeUpdateContext& context, KvGsBaseModel& model,
                                           KvGsNode** head, std::vector<KvGsNode*>* spatialIndex)
    : WorldDrawRegen(context, model, head),
      multithreadedDb_(context.sharedData().isDatabaseMultithreaded()),
      spatialIndex_(spatialIndex) {}

bool WorldDrawRegenUpdate::updateNode(KvGsNode* node) {
  KvGsNodeUpdateContext& ctx = context();
  node->update(ctx, nullptr, spatialIndex_);
  KvGsUpdateState* state = ctx.currentState();
  if ((state && !state->isDrawing()) || (state && state->definitionLocks().load() != 0)) {
    awareness_ |= ctx.vectorizer()->viewDependencyFlags();
    return false;
  }
  if (const KvGsEntityNode* entity = asEntity(node)) awareness_ |= entity->viewportAwareness();
  lineweight_ = std::max(lineweight_, node->lineweightLevel());
  KvGeExtents3d box;
  if (node->cachedExtents(box) && box.isValidExtents()) extents_.includeExtents(box);
  return true;
}

void WorldDrawRegenUpdate::drop(KvGsNode* node) {
  if (spatialIndex_ && (node->flags() & KvGsNode::kInSpatialIndex)) {
    const auto at = std::find(spatialIndex_->begin(), spatialIndex_->end(), node);
    if (at != spatialIndex_->end()) spatialIndex_->erase(at);
  }
  node->assignFlags(node->flags() & ~(KvGsNode::kVisited | KvGsNode::kInSpatialIndex));
  dropped_ = true;
  model().releaseNode(node);
}

bool WorldDrawRegenUpdate::draw(const KvGiDrawable* drawable) {
  skipPlaced();
  if (KvGsNode* node = matchCursor(drawable)) {
    uint32_t flags = node->flags();
    if (drawable->supportFlags() & kAnyThreadSupport)
      flags &= ~KvGsNode::kSingleThreadOnly;
    else
      flags |= KvGsNode::kSingleThreadOnly;
    node->assignFlags(flags);
    updateNode(node);
    reuseCursor();
    return true;
  }
  if (isPlacedDrawable(drawable)) return true;
  KvGsNode* node = nodeFor(drawable);
  // A reference whose update drew this: linking it into its own content would close a cycle.
  if (!node || node->isUpdating()) return false;
  if (node->reportsDatabaseDependence()) {
    const KvGsDatabaseDependenceQuery query = gDatabaseDependenceQuery.load();
    const bool dependent = query && query(drawable);
    node->assignFlags(dependent ? node->flags() | KvGsNode::kDatabaseDependent
                                : node->flags() & ~KvGsNode::kDatabaseDependent);
  }
  if (updateNode(node)) {
    const KvGsEntityNode* entity = asEntity(node);
    const uint32_t aware = entity ? entity->viewportAwareness() : 0;
    // Nothing recorded and nothing that could change that but the view's own flags: the node is
    // not worth keeping. (It was never counted, so the counts stay as they are.)
    if (entity && entity->holdsNoGeometry() && !(aware & kKeepAwareness) &&
        (multithreadedDb_ || !(aware & ~kViewFlagsAwareness))) {
      droppedAwareness_ |= aware;
      forget(node);
      drop(node);
      return false;
    }
  }
  place(node);
  return true;
}

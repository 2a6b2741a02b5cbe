// The update of cached nodes for a view: an entity node regenerates its drawable through the
// update's vectorizer, a container rebuilds its entity list from its drawable when the list is
// not valid and updates the nodes of the list, on several threads when the update is
// multithreaded and the regeneration library made it a context, else on the calling thread.
#include <algorithm>
#include <atomic>

#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsEntityChain.h"
#include "KvGsMtContext.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsWorldDrawContList.h"
#include "KvGsWorldDrawRegen.h"
#include "KvResult.h"

namespace {
std::atomic<KvGsMtContextFactory> gMtContextFactory{nullptr};

// The attribute flag of a drawable its container caches a node for, and the support flag of a
// drawable that may be regenerated on any thread.
constexpr uint32_t kCacheableAttribute = 0x1;
constexpr uint32_t kAnyThreadSupport = 0x2;
}  // namespace

uint64_t kvgsNewListStamp() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void kvgsAssignMtContextFactory(KvGsMtContextFactory factory) { gMtContextFactory.store(factory); }

std::unique_ptr<WorldDrawRegen> KvGsMtContext::createChainRebuild(KvGsNodeUpdateContext&,
                                                                  KvGsBaseModel&, KvGsNode**) {
  return nullptr;
}
KvGsMtContextFactory kvgsMtContextFactory() { return gMtContextFactory.load(); }

void KvGsNode::update(KvGsNodeUpdateContext&, KvGsContainerNode*, void*) {}

KvSmartPtr<KvGiDrawable> KvGsNode::openedDrawable() const {
  // A drawable held by id is opened by it: the pointer kept is the object as it was open when
  // the node was made, which its database may have closed since.
  if ((flags_ & kHoldsId) && drawableId_ && base_)
    if (KvSmartPtr<KvGiDrawable> opened = base_->openDrawable(drawableId_)) return opened;
  if (drawable_) return KvSmartPtr<KvGiDrawable>(drawable_);
  if (drawableId_ && base_) return base_->openDrawable(drawableId_);
  return {};
}

void KvGsEntityNode::update(KvGsNodeUpdateContext& context, KvGsContainerNode*, void*) {
  KvGsBaseVectorizer* vectorizer = context.vectorizer();
  const KvSmartPtr<KvGiDrawable> drawable = openedDrawable();
  if (!vectorizer || !drawable) return;
  KvGeExtents3d extents;
  KvRxObjectPtr geometry = vectorizer->regenerateDrawable(drawable.get(), extents);
  KvSmartPtr<Metafile> metafile = Metafile::createNew();
  metafile->extents = extents;
  metafile->first.geometry = std::move(geometry);
  assignMetafile(metafile);
  assignExtents(extents);
  assignLineweightLevel(vectorizer->regenLineweightLevel());
  awareness_ = vectorizer->viewDependencyFlags();
  KvGsUpdateState::Results& found = context.accumulated();
  ++found.nodes;
  found.awareness |= awareness_;
  found.lineweight = std::max(found.lineweight, lineweightLevel());
  if (extents.isValidExtents()) found.extents.includeExtents(extents);
}

bool KvGsEntityNode::holdsNoGeometry() const {
  const auto empty = [](const KvSmartPtr<Metafile>& m) { return !m || !m->hasParts(); };
  if (!(holderFlags_ & kHolderArray)) return empty(single_);
  for (const auto& m : array_)
    if (!empty(m)) return false;
  return true;
}

KvGsContainerNode::VpData& KvGsContainerNode::viewportDataFor(uint32_t viewport) {
  if (viewport < perViewport_.size() && perViewport_[viewport]) return *perViewport_[viewport];
  if (!shared_) shared_ = std::make_unique<VpData>();
  return *shared_;
}

KvGsNode* KvGsContainerNode::appendChildNode(const KvGiDrawable* child, uint32_t viewport) {
  KvGsBaseModel* model = baseModel();
  if (!child || !model) return nullptr;
  if (!(child->applyTraits(nullptr) & kCacheableAttribute)) return nullptr;
  KvGsEntityNode* node = model->entityNodeFor(child);
  if (node->flags() & kPerViewportNext) throw KvError(eInvalidIndex);
  // Met before in this rebuild: linking it again would close the list into a loop. (A stamp of
  // the rebuild in a word of its own rather than the visited flag: the flags of nodes already
  // published are read by other threads and must not be written again.)
  if (!node->markListed(rebuildStamp_)) return node;
  uint32_t flags = node->flags();
  if (child->supportFlags() & kAnyThreadSupport)
    flags &= ~kSingleThreadOnly;
  else
    flags |= kSingleThreadOnly;
  node->assignFlags(flags);
  node->assignNextEntity(nullptr);
  VpData& data = viewportDataFor(viewport);
  const std::lock_guard<std::mutex> hold(lock_);
  if (auto* last = dynamic_cast<KvGsEntityNode*>(data.lastEntity))
    last->assignNextEntity(node);
  else
    data.firstEntity = node;
  data.lastEntity = node;
  ++data.entityCount;
  if (flags & kSingleThreadOnly) ++data.stCount;
  return node;
}

void KvGsContainerNode::beginListRebuild(VpData& data) {
  const std::lock_guard<std::mutex> hold(lock_);
  rebuildStamp_ = kvgsNewListStamp();
  data.flags &= ~kEntityListValid;
  data.firstEntity = nullptr;
  data.lastEntity = nullptr;
  data.entityCount = 0;
  data.stCount = 0;
  data.spatialIndex.clear();
}

void KvGsContainerNode::finishListRebuild(VpData& data, bool complete) {
  const std::lock_guard<std::mutex> hold(lock_);
  rebuildStamp_ = kvgsNewListStamp();
  if (complete) data.flags |= kEntityListValid;
}

void KvGsContainerNode::rebuildList(KvGsNodeUpdateContext& context, VpData& data) {
  beginListRebuild(data);
  KvGsBaseVectorizer* vectorizer = context.vectorizer();
  const KvSmartPtr<KvGiDrawable> drawable = openedDrawable();
  try {
    if (vectorizer && drawable) {
      WorldDrawContList draw(*vectorizer, *this, context.viewportIndex());
      if (!drawable->drawWorld(&draw)) drawable->drawViewport(&draw.viewportFace());
    }
  } catch (...) {
    // A list the drawable did not finish stays invalid: the next update rebuilds it.
    finishListRebuild(data, false);
    throw;
  }
  finishListRebuild(data, true);
}

void KvGsContainerNode::updateSingleThreaded(KvGsNodeUpdateContext& context) {
  const uint32_t viewport = context.viewportIndex();
  VpData& data = viewportDataFor(viewport);
  if (!(data.flags & kEntityListValid)) rebuildList(context, data);
  KvGsBaseVectorizer* vectorizer = context.vectorizer();
  // The count bounds the walk: a list read from a cache file may loop.
  KvGsNode* node = data.firstEntity;
  for (int32_t i = 0; i < data.entityCount && node; ++i) {
    if (vectorizer && vectorizer->regenAborted()) break;
    KvGsNode* next = kvgsNextEntityNode(node, viewport);
    node->update(context, this, &data.spatialIndex);
    node = next;
  }
}

void KvGsContainerNode::update(KvGsNodeUpdateContext& context, KvGsContainerNode*, void*) {
  KvGsUpdateSharedData& shared = context.sharedData();
  bool done = false;
  if (shared.isMultithreaded()) {
    if (const KvGsMtContextFactory factory = kvgsMtContextFactory()) {
      if (const KvSmartPtr<KvGsMtContext> mt = factory(context, *this)) done = mt->run();
    }
  }
  if (!done) updateSingleThreaded(context);
  // What this thread found joins what the regeneration threads merged into the root state.
  KvGsUpdateState* root = shared.rootState();
  context.makeStateCurrent(root);
  context.mergeResultsInto(root, true);
  viewportDataFor(context.viewportIndex()).extents = root->results().extents;
}

// ---- the list-collecting world draw

KvGiWorldDraw& KvGsNestedWorldDraw::inner() const { return vectorizer_.worldDraw(); }
int32_t KvGsNestedWorldDraw::regenKind() const { return inner().regenKind(); }
bool KvGsNestedWorldDraw::regenAborted() const { return inner().regenAborted(); }
KvGiSubEntityTraits& KvGsNestedWorldDraw::traits() const { return inner().traits(); }
bool KvGsNestedWorldDraw::whileDragging() const { return inner().whileDragging(); }
double KvGsNestedWorldDraw::deviationFor(int32_t deviationType, const KvGePoint3d& point) const {
  return inner().deviationFor(deviationType, point);
}
uint32_t KvGsNestedWorldDraw::isolineCount() const { return inner().isolineCount(); }
KvGiContext* KvGsNestedWorldDraw::drawContext() const { return inner().drawContext(); }
const KvGiPathNode* KvGsNestedWorldDraw::currentPath() const { return inner().currentPath(); }
bool KvGsNestedWorldDraw::displaySilhouettes() const { return inner().displaySilhouettes(); }

KvGiViewportDraw& KvGsNestedViewportDraw::inner() const { return vectorizer_.viewportDraw(); }
int32_t KvGsNestedViewportDraw::regenKind() const { return inner().regenKind(); }
bool KvGsNestedViewportDraw::regenAborted() const { return inner().regenAborted(); }
KvGiSubEntityTraits& KvGsNestedViewportDraw::traits() const { return inner().traits(); }
bool KvGsNestedViewportDraw::whileDragging() const { return inner().whileDragging(); }
double KvGsNestedViewportDraw::deviationFor(int32_t deviationType, const KvGePoint3d& point) const {
  return inner().deviationFor(deviationType, point);
}
uint32_t KvGsNestedViewportDraw::isolineCount() const { return inner().isolineCount(); }
KvGiContext* KvGsNestedViewportDraw::drawContext() const { return inner().drawContext(); }
const KvGiPathNode* KvGsNestedViewportDraw::currentPath() const { return inner().currentPath(); }
bool KvGsNestedViewportDraw::displaySilhouettes() const { return inner().displaySilhouettes(); }
KvGiViewport& KvGsNestedViewportDraw::viewportInfo() const { return inner().viewportInfo(); }

bool WorldDrawContList::drawNestedDrawable(const KvGiDrawable* drawable) {
  return container_.appendChildNode(drawable, viewport_) != nullptr;
}

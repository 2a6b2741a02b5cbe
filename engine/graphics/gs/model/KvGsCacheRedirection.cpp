#include "KvGsCacheRedirection.h"

#include <algorithm>

#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGsNode.h"
#include "KvResult.h"

KV_RX_DEFINE_MEMBERS(KvGsModelRedirectionHandler, KvGsModel, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsCacheRedirectionNode, KvGsCache, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsCacheRedirectionManager, KvRxObject,
                     KvGsCacheRedirectionManager::pseudoConstructor)

namespace {
KvSmartPtr<KvGsCacheRedirectionManager> gRedirectionManager;

const KvGsCacheRedirectionNode* asRedirectionNode(const KvGsCache* cache) {
  return dynamic_cast<const KvGsCacheRedirectionNode*>(cache);
}
}  // namespace

KvGsModel* kvgsCacheOwningModel(const KvGsCache* cache) {
  if (const auto* node = dynamic_cast<const KvGsNode*>(cache)) return node->owningModel();
  if (const auto* node = asRedirectionNode(cache)) return node->owningModel();
  return nullptr;
}

bool kvgsCacheExtents(const KvGsCache* cache, KvGeExtents3d& out) {
  if (const auto* node = dynamic_cast<const KvGsNode*>(cache)) return node->cachedExtents(out);
  if (const auto* node = asRedirectionNode(cache)) return node->cachedExtents(out);
  return false;
}

void kvgsCacheDrawableGone(KvGsCache* cache) {
  if (auto* node = dynamic_cast<KvGsNode*>(cache))
    node->onDrawableGone();
  else if (auto* redirection = dynamic_cast<KvGsCacheRedirectionNode*>(cache))
    redirection->onDrawableGone();
}

// ---- groups -------------------------------------------------------------------------------

bool KvGsModelGroupLess::operator()(const KvGsModelRedirectionHandler* a,
                                    const KvGsModelRedirectionHandler* b) const {
  if (a->models_.size() != b->models_.size()) return a->models_.size() < b->models_.size();
  for (size_t i = 0; i < a->models_.size(); ++i)
    if (a->models_[i] != b->models_[i])
      return reinterpret_cast<uintptr_t>(a->models_[i]) <
             reinterpret_cast<uintptr_t>(b->models_[i]);
  return false;
}

KvSmartPtr<KvGsModelRedirectionHandler> KvGsModelRedirectionHandler::create(int32_t n) {
  KvSmartPtr<KvGsModelRedirectionHandler> group =
      KvRxObjectImpl<KvGsModelRedirectionHandler>::createObject();
  group->models_.assign(size_t(std::max(n, 0)), nullptr);
  return group;
}

KvSmartPtr<KvGsModelRedirectionHandler> KvGsModelRedirectionHandler::createForModels(
    int32_t n, KvGsModel* const* models, KvGsCacheRedirectionManager* manager) {
  KvSmartPtr<KvGsModelRedirectionHandler> group = create(n);
  std::copy(models, models + group->models_.size(), group->models_.begin());
  group->manager_ = manager;
  return group;
}

template <class F>
void KvGsModelRedirectionHandler::forEachModel(F f) const {
  for (KvGsModel* model : models_)
    if (model) f(*model);
}

void KvGsModelRedirectionHandler::bindOpenDrawableFn(OpenDrawableFn open) {
  forEachModel([&](KvGsModel& m) { m.bindOpenDrawableFn(open); });
}
void KvGsModelRedirectionHandler::onAdded(KvGiDrawable* added, KvDbStub* parentId) {
  forEachModel([&](KvGsModel& m) { m.onAdded(added, parentId); });
}
void KvGsModelRedirectionHandler::onModified(KvGiDrawable* modified, KvDbStub* parentId) {
  forEachModel([&](KvGsModel& m) { m.onModified(modified, parentId); });
}
void KvGsModelRedirectionHandler::onErased(KvGiDrawable* erased, KvDbStub* parentId) {
  forEachModel([&](KvGsModel& m) { m.onErased(erased, parentId); });
}
void KvGsModelRedirectionHandler::onUnerased(KvGiDrawable* unerased, KvDbStub* parentId) {
  forEachModel([&](KvGsModel& m) { m.onUnerased(unerased, parentId); });
}
void KvGsModelRedirectionHandler::notifyModified(KvGiDrawable* modified, KvGiDrawable* parent) {
  forEachModel([&](KvGsModel& m) { m.notifyModified(modified, parent); });
}
void KvGsModelRedirectionHandler::notifyErased(KvGiDrawable* erased, KvGiDrawable* parent) {
  forEachModel([&](KvGsModel& m) { m.notifyErased(erased, parent); });
}
void KvGsModelRedirectionHandler::invalidateHint(int32_t hint) {
  forEachModel([&](KvGsModel& m) { m.invalidateHint(hint); });
}
void KvGsModelRedirectionHandler::assignRenderType(int32_t type) {
  forEachModel([&](KvGsModel& m) { m.assignRenderType(type); });
}
int32_t KvGsModelRedirectionHandler::renderType() const {
  return models_.empty() || !models_.front() ? 0 : models_.front()->renderType();
}
void KvGsModelRedirectionHandler::enableLightsInBlocks(bool on) {
  forEachModel([&](KvGsModel& m) { m.enableLightsInBlocks(on); });
}
bool KvGsModelRedirectionHandler::lightsInBlocksEnabled() const {
  bool any = false;
  forEachModel([&](KvGsModel& m) { any = m.lightsInBlocksEnabled() || any; });
  return any;
}

// ---- redirection nodes --------------------------------------------------------------------

KvSmartPtr<KvGsCacheRedirectionNode> KvGsCacheRedirectionNode::create(
    KvGsModelRedirectionHandler* group, KvGsCache* const* caches) {
  KvSmartPtr<KvGsCacheRedirectionNode> node =
      KvRxObjectImpl<KvGsCacheRedirectionNode>::createObject();
  node->group_ = group;
  group->addReference();
  node->caches_.assign(caches, caches + group->modelCount());
  return node;
}

KvGsCacheRedirectionNode::~KvGsCacheRedirectionNode() {
  if (group_) group_->release();
}

void KvGsCacheRedirectionNode::onDrawableGone() {
  if (group_ && group_->manager()) {
    group_->manager()->onRedirectionNodeDrawableGone(this);
    return;
  }
  for (KvGsCache* cache : caches_)
    kvgsCacheDrawableGone(cache);
  release();
}

bool KvGsCacheRedirectionNode::cachedExtents(KvGeExtents3d& out) const {
  bool any = false;
  for (const KvGsCache* cache : caches_) {
    KvGeExtents3d box;
    any = kvgsCacheExtents(cache, box) || any;
    if (box.isValidExtents()) out.includeExtents(box);
  }
  return any;
}

// ---- the manager --------------------------------------------------------------------------

KvGsCacheRedirectionManager::KvGsCacheRedirectionManager()
    : scratchGroup_(KvGsModelRedirectionHandler::create(0)) {}

KvGsCacheRedirectionManager::~KvGsCacheRedirectionManager() {
  for (KvGsModelRedirectionHandler* group : groups_) {
    group->manager_ = nullptr;
    group->release();
  }
  groups_.clear();
}

KvRxObjectPtr KvGsCacheRedirectionManager::pseudoConstructor() { return createNew(); }

KvSmartPtr<KvGsCacheRedirectionManager> KvGsCacheRedirectionManager::createNew() {
  return KvRxObjectImpl<KvGsCacheRedirectionManager>::createObject();
}

int32_t KvGsCacheRedirectionManager::groupCount() const { return int32_t(groups_.size()); }

const KvGsModelRedirectionHandler* KvGsCacheRedirectionManager::groupAt(int32_t index) const {
  if (index < 0 || size_t(index) >= groups_.size()) return nullptr;
  return *std::next(groups_.begin(), index);
}

void KvGsCacheRedirectionManager::reserveScratch(size_t n) {
  // The candidate list lives in the scratch group, so looking a group up allocates nothing once
  // the longest list has been seen.
  scratchGroup_->models_.reserve(n);
  scratchCaches_.reserve(n);
}

KvGsModelRedirectionHandler* KvGsCacheRedirectionManager::findOrCreateScratchGroup() {
  const auto found = groups_.find(scratchGroup_.get());
  if (found != groups_.end()) return *found;
  const std::vector<KvGsModel*>& models = scratchGroup_->models_;
  KvGsModelRedirectionHandler* group =
      KvGsModelRedirectionHandler::createForModels(int32_t(models.size()), models.data(), this)
          .detach();
  groups_.insert(group);  // the set holds the reference
  return group;
}

void KvGsCacheRedirectionManager::loseUse(KvGsModelRedirectionHandler* group) {
  if (--group->uses_ > 0) return;
  groups_.erase(group);
  group->manager_ = nullptr;
  group->release();
}

void KvGsCacheRedirectionManager::replaceNode(KvGiDrawable* drawable, KvGsCacheRedirectionNode* old,
                                              KvGsModelRedirectionHandler* group) {
  KvGsCacheRedirectionNode* made = KvGsCacheRedirectionNode::create(group, scratchCaches_.data())
                                       .detach();  // the drawable's reference
  ++group->uses_;
  drawable->attachGsNode(made);
  if (old) {
    // The old node's group is taken before its last release.
    KvGsModelRedirectionHandler* oldGroup = old->group_;
    old->release();
    loseUse(oldGroup);
  }
}

void KvGsCacheRedirectionManager::attachCache(KvGiDrawable* drawable, KvGsCache* cache) {
  if (!drawable || !cache) return;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  KvGsCache* old = drawable->attachedGsNode();
  KvGsModel* model = kvgsCacheOwningModel(cache);
  if (!old || old == cache || kvgsCacheOwningModel(old) == model) {
    drawable->attachGsNode(cache);
    return;
  }
  auto* oldNode = const_cast<KvGsCacheRedirectionNode*>(asRedirectionNode(old));
  if (oldNode) {
    for (KvGsCache*& entry : oldNode->caches_) {
      if (entry == cache || kvgsCacheOwningModel(entry) == model) {
        entry = cache;
        return;
      }
    }
  }
  const size_t n = oldNode ? oldNode->caches_.size() : 1;
  reserveScratch(n + 1);
  std::vector<KvGsModel*>& models = scratchGroup_->models_;
  models.clear();
  if (oldNode)
    models.assign(oldNode->group_->models_.begin(), oldNode->group_->models_.end());
  else
    models.push_back(kvgsCacheOwningModel(old));
  const auto at = std::find_if(models.begin(), models.end(), [&](KvGsModel* m) {
    return reinterpret_cast<uintptr_t>(m) > reinterpret_cast<uintptr_t>(model);
  });
  models.insert(at, model);
  KvGsModelRedirectionHandler* group = findOrCreateScratchGroup();

  scratchCaches_.clear();
  if (oldNode)
    scratchCaches_.assign(oldNode->caches_.begin(), oldNode->caches_.end());
  else
    scratchCaches_.push_back(old);
  scratchCaches_.push_back(cache);
  replaceNode(drawable, oldNode, group);
}

void KvGsCacheRedirectionManager::detachModelCache(KvGiDrawable* drawable, const KvGsModel* model) {
  if (!drawable) return;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  KvGsCache* current = drawable->attachedGsNode();
  if (!current || kvgsCacheOwningModel(current) == model) {
    drawable->attachGsNode(nullptr);
    return;
  }
  auto* node = const_cast<KvGsCacheRedirectionNode*>(asRedirectionNode(current));
  if (!node) return;
  const auto found = std::find_if(node->caches_.begin(), node->caches_.end(),
                                  [&](KvGsCache* c) { return kvgsCacheOwningModel(c) == model; });
  if (found == node->caches_.end()) return;
  const size_t i = size_t(found - node->caches_.begin());
  if (node->caches_.size() == 2) {
    drawable->attachGsNode(node->caches_[1 - i]);
    KvGsModelRedirectionHandler* oldGroup = node->group_;
    node->release();
    loseUse(oldGroup);
    return;
  }
  reserveScratch(node->caches_.size());
  std::vector<KvGsModel*>& models = scratchGroup_->models_;
  models.clear();
  for (KvGsModel* m : node->group_->models_)
    if (m != model) models.push_back(m);
  KvGsModelRedirectionHandler* group = findOrCreateScratchGroup();
  scratchCaches_.clear();
  for (size_t k = 0; k < node->caches_.size(); ++k)
    if (k != i) scratchCaches_.push_back(node->caches_[k]);
  replaceNode(drawable, node, group);
}

KvGsCache* KvGsCacheRedirectionManager::cacheForModel(const KvGiDrawable* drawable,
                                                      const KvGsModel* model) {
  if (!drawable) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  KvGsCache* current = drawable->attachedGsNode();
  if (!current || kvgsCacheOwningModel(current) == model) return current;
  const KvGsCacheRedirectionNode* node = asRedirectionNode(current);
  if (!node) return nullptr;
  for (KvGsCache* c : node->caches_)
    if (kvgsCacheOwningModel(c) == model) return c;
  return nullptr;
}

void KvGsCacheRedirectionManager::onRedirectionNodeDrawableGone(KvGsCacheRedirectionNode* node) {
  if (!node) return;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (KvGsCache* cache : node->caches_)
    kvgsCacheDrawableGone(cache);
  KvGsModelRedirectionHandler* group = node->group_;
  node->release();
  loseUse(group);
}

// ---- the instance -------------------------------------------------------------------------

KvGsCacheRedirectionManager* acquireRedirectionManager() {
  if (!gRedirectionManager) {
    KvRxClass* managerClass = KvGsCacheRedirectionManager::staticClass();
    if (!managerClass) throw KvError(eNotInitializedYet);
    const KvRxObjectPtr made = managerClass->newInstance();
    gRedirectionManager = KvSmartPtr<KvGsCacheRedirectionManager>::fromObject(made.get());
  }
  ++gRedirectionManager->users_;
  return gRedirectionManager.get();
}

void releaseRedirectionManager() {
  if (!gRedirectionManager) return;
  if (--gRedirectionManager->users_ == 0) gRedirectionManager = nullptr;
}

KvGsCacheRedirectionManager* redirectionManager() { return gRedirectionManager.get(); }

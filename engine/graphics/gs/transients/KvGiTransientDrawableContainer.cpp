#include "KvGiTransientDrawableContainer.h"

#include <algorithm>

#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvGsInterfaces.h"
#include "KvGsNode.h"

namespace {
constexpr uint32_t kCacheAsContainer = 0x2;

uint32_t groupKey(int32_t order) { return static_cast<uint32_t>(order); }

KvGsNode* nodeOf(const KvGiDrawable* drawable) {
  return drawable ? dynamic_cast<KvGsNode*>(drawable->attachedGsNode()) : nullptr;
}
}  // namespace

KvSmartPtr<KvGiTransientDrawableContainer> KvGiTransientDrawableContainer::createNew() {
  return KvRxObjectImpl<KvGiTransientDrawableContainer>::createObject();
}

// The drawables go before the node hears that the container is gone, so the node never sees a
// container still holding children.
KvGiTransientDrawableContainer::~KvGiTransientDrawableContainer() {
  groups_.clear();
  if (KvGsNode* node = dynamic_cast<KvGsNode*>(node_)) node->onDrawableGone();
}

KvGsContainerNode* KvGiTransientDrawableContainer::containerNode() const {
  return dynamic_cast<KvGsContainerNode*>(node_);
}

void KvGiTransientDrawableContainer::addDrawable(int32_t order, KvGiDrawable* drawable) {
  if (!drawable) return;
  groups_[groupKey(order)].push_back(KvSmartPtr<KvGiDrawable>(drawable));
  if (KvGsContainerNode* node = containerNode())
    node->insertChildDrawable(drawable, nullptr, false);
}

void KvGiTransientDrawableContainer::removeDrawable(int32_t order, const KvGiDrawable* drawable) {
  auto group = groups_.find(groupKey(order));
  if (group == groups_.end() || group->second.empty()) return;
  auto& members = group->second;
  auto found = std::find_if(members.begin(), members.end(),
                            [drawable](const auto& held) { return held.get() == drawable; });
  if (found == members.end()) return;
  // Held across the erase: the drawable's node is still asked for below.
  KvSmartPtr<KvGiDrawable> removed = *found;
  members.erase(found);
  KvGsNode* childNode = nodeOf(removed.get());
  KvGsContainerNode* node = containerNode();
  if (childNode && node) {
    node->detachEntityNode(childNode);
    if (KvGsModel* model = node->owningModel()) model->notifyModified(this, nullptr);
  }
}

void KvGiTransientDrawableContainer::clearGroup(int32_t order) {
  auto group = groups_.find(groupKey(order));
  if (group == groups_.end() || group->second.empty()) return;
  if (KvGsContainerNode* node = containerNode()) {
    for (const auto& drawable : group->second)
      if (KvGsNode* childNode = nodeOf(drawable.get())) node->detachEntityNode(childNode);
    if (KvGsModel* model = node->owningModel()) model->notifyModified(this, nullptr);
  }
  group->second.clear();
}

uint32_t KvGiTransientDrawableContainer::onApplyTraits(KvGiDrawableTraits*) const {
  return kCacheAsContainer;
}

bool KvGiTransientDrawableContainer::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  if (!worldDraw) return true;
  KvGiGeometry& geometry = worldDraw->anyGeometry();
  for (const auto& [key, members] : groups_)
    for (const auto& drawable : members)
      geometry.drawNested(drawable.get());
  return true;
}

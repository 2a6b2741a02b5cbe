#include "KvGsNode.h"

#include "KvGsBaseModel.h"
#include "KvRxClass.h"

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
    : base_(model), model_(model), drawable_(drawable), flags_(holdsId ? kHoldsId : 0) {}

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

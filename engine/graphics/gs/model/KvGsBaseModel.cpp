#include "KvGsBaseModel.h"

#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGsCacheRedirection.h"
#include "KvResult.h"

KvSmartPtr<KvGsBaseModel> KvGsBaseModel::createNew() {
  return KvRxObjectImpl<KvGsBaseModel>::createObject();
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

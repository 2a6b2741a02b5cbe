#include "KvGsEntityChain.h"

#include "KvError.h"
#include "KvGsNode.h"
#include "KvResult.h"

KvGsNode* kvgsNextEntityNode(const KvGsNode* node, uint32_t viewport) {
  return kvgsNextAfterEntityNode(dynamic_cast<const KvGsEntityNode*>(node), viewport);
}

KvGsNode* kvgsNextAfterEntityNode(const KvGsEntityNode* entity, uint32_t viewport) {
  if (!entity) return nullptr;
  if (!(entity->flags() & KvGsNode::kPerViewportNext)) return entity->nextEntity();
  if (viewport >= entity->listLinks().size()) throw KvError(eInvalidIndex);
  return entity->listLinks()[viewport].next;
}

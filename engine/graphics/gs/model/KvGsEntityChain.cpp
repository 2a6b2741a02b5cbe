#include "KvGsEntityChain.h"

#include "KvError.h"
#include "KvGsNode.h"
#include "KvResult.h"

KvGsNode* kvgsNextEntityNode(const KvGsNode* node, uint32_t viewport) {
  const auto* entity = dynamic_cast<const KvGsEntityNode*>(node);
  if (!entity) return nullptr;
  if (!(entity->flags() & KvGsNode::kPerViewportNext)) return entity->nextEntity();
  if (viewport >= entity->listLinks().size()) throw KvError(eInvalidIndex);
  return entity->listLinks()[viewport].next;
}

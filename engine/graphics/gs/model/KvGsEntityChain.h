// Walking a container's entity nodes in drawing order. A node with per-viewport links
// (KvGsNode::kPerViewportNext) keeps one successor per viewport index instead of one for all.
#ifndef KV_GS_ENTITY_CHAIN_H
#define KV_GS_ENTITY_CHAIN_H

#include <cstdint>

class KvGsEntityNode;
class KvGsNode;

// The node after node in the entity list of viewport; null at the end of the list or for a
// node of no entity list. A node with per-viewport links raises KvError eInvalidIndex (28) for
// a viewport index not below the number of its links.
KvGsNode* kvgsNextEntityNode(const KvGsNode* node, uint32_t viewport);
// The same for a node already known to be an entity node (null: null).
KvGsNode* kvgsNextAfterEntityNode(const KvGsEntityNode* entity, uint32_t viewport);

#endif  // KV_GS_ENTITY_CHAIN_H

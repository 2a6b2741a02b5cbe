// The entity chains of DWG files of version 23 and older: an entity container (block record,
// old-style polyline, mesh, block reference with attributes) stores only its first and last
// entity, and each entity of the chain its previous and next one.
#ifndef KV_DB_ENTITY_CHAIN_H
#define KV_DB_ENTITY_CHAIN_H

#include <vector>

#include "KvDbObjectId.h"

class KvDbAuditInfo;
class KvDbDwgFiler;

struct KvDbEntityChainLinks {
  KvDbObjectId first;
  KvDbObjectId last;
};

// How a walk reaches the links each entity of a chain carries; the entity layer supplies it.
class KvDbEntityLinkSource {
 public:
  // Takes the links of the entity of id (the entity keeps none afterwards) and gives its next
  // link. False when the object does not open or carries no links: the chain ends there.
  // KvError_NotThatKindOfClass when the object is no entity.
  virtual bool takeNextLink(const KvDbObjectId& id, KvDbObjectId& next) = 0;

 protected:
  ~KvDbEntityLinkSource() = default;
};

// Reads the first and the last entity link of a container, both as hard-pointer references,
// into links, then walks the chain into entities (kvdbWalkEntityChain with the filer's audit
// information). A link that cannot be read raises the filer's error and leaves entities as it
// was.
void kvdbReadEntityLinks(KvDbDwgFiler& filer, KvDbEntityChainLinks& links,
                         KvDbEntityLinkSource& source, std::vector<KvDbObjectId>& entities);

// Appends the chain to entities in chain order: from the first link on, every id reached through
// the next links, up to a null link or an entity that ends the chain; an id whose object does
// not open stays in the list. A null first link changes nothing. With audit information an
// error raised while following the chain ends the walk instead of propagating. A chain that
// comes back to an entity already walked ends there, so that a damaged file cannot make a load
// run forever.
void kvdbWalkEntityChain(const KvDbEntityChainLinks& links, KvDbEntityLinkSource& source,
                         KvDbAuditInfo* audit, std::vector<KvDbObjectId>& entities);

#endif  // KV_DB_ENTITY_CHAIN_H

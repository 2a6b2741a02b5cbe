// The chain of drawables that nest the one being drawn: each node names its drawable and the
// node of the drawable that nests it.
#ifndef KV_GI_PATH_NODE_H
#define KV_GI_PATH_NODE_H

#include <cstdint>

#include "KvGiSubEntityTraits.h"

class KvGiDrawable;

class KvGiPathNode {
 public:
  virtual ~KvGiPathNode() = default;
  // The node of the nesting drawable; null at the top of the chain.
  virtual const KvGiPathNode* parent() const = 0;
  // The id of a drawable that lives in a database; null for a transient one.
  virtual KvGiObjectId persistentDrawableId() const = 0;
  virtual const KvGiDrawable* transientDrawable() const = 0;
  virtual intptr_t selectionMarker() const = 0;
};

#endif  // KV_GI_PATH_NODE_H

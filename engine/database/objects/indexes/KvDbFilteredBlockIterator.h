// The interfaces through which an index of a block delivers the entities a filter selects.
#ifndef KV_DB_FILTERED_BLOCK_ITERATOR_H
#define KV_DB_FILTERED_BLOCK_ITERATOR_H

#include "KvDbObjectId.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

// Any iteration over the entities of a block (registered as "KvDbBlockIterator").
class KvDbBlockIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbBlockIterator)
};

// The entities of a block that an index found for a filter. A client calls start, reads
// currentId and calls nextId until it answers the null id.
class KvDbFilteredBlockIterator : public KvDbBlockIterator {
  KV_RX_DECLARE_MEMBERS(KvDbFilteredBlockIterator)
 public:
  virtual void start() = 0;
  virtual KvDbObjectId nextId() = 0;
  virtual KvDbObjectId currentId() const = 0;
  // Positions on the id when the iterator holds it; false (and done) otherwise.
  virtual bool seekId(KvDbObjectId id) = 0;
  virtual double expectedHitRatio() const = 0;
  virtual bool isAccepted(KvDbObjectId id) const = 0;
  virtual bool usesBuffers() const { return false; }
  virtual void collectId(KvDbObjectId) {}
};

#endif  // KV_DB_FILTERED_BLOCK_ITERATOR_H

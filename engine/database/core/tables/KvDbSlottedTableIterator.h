// The walk of a table that keeps two records outside its ordinary items (the model and paper
// space blocks, the ByBlock and ByLayer linetypes): those two come first, in slot order, then the
// items; backward the reverse. A null slot is still visited.
#ifndef KV_DB_SLOTTED_TABLE_ITERATOR_H
#define KV_DB_SLOTTED_TABLE_ITERATOR_H

#include <vector>

#include "KvDbObjectId.h"
#include "KvDbSymbolTable.h"

class KvDbSlottedTableIterator : public KvDbSymbolTableIterator {
 public:
  // The slots are fields of the table's implementation, read at each step, so the iterator sees
  // the table as it is now; they must outlive the iterator, as the items do.
  KvDbSlottedTableIterator(const std::vector<KvDbObjectId>* items, const KvDbObjectId* firstSlot,
                           const KvDbObjectId* secondSlot);

  void start(bool atBeginning = true, bool skipErased = true) override;
  bool done() const override;
  // The first slot's id before the start and on it, the second slot's on it, else the item's.
  KvDbObjectId recordId() const override;
  bool step(bool forward = true, bool skipErased = true) override;
  bool seekId(KvDbObjectId id) override;

 private:
  enum Phase : int32_t { kFirstSlot = 0, kSecondSlot = 1, kItems = 2, kBeforeStart = 3 };

  const KvDbObjectId* firstSlot_;
  const KvDbObjectId* secondSlot_;
  int32_t phase_ = kFirstSlot;
};

#endif  // KV_DB_SLOTTED_TABLE_ITERATOR_H

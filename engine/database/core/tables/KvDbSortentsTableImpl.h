// The state of a draw-order table. Two views of the same entries: the sort handle of each entity
// (ordered by the entity's own handle) and, per sort handle, the entities carrying it in the
// order they were recorded. The whole block's order is computed from them and cached.
#ifndef KV_DB_SORTENTS_TABLE_IMPL_H
#define KV_DB_SORTENTS_TABLE_IMPL_H

#include <cstdint>
#include <map>
#include <vector>

#include "KvDbHandle.h"
#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"

class KvDbSortentsTable;

// One place of the computed order.
struct KvDbDrawOrderEntry {
  KvDbHandle sortHandle;
  KvDbObjectId entity;
};

// Orders ids by the handles of their objects (unsigned 64-bit), then by stub for ids without one.
struct KvDbIdByHandleLess {
  bool operator()(const KvDbObjectId& a, const KvDbObjectId& b) const;
};

class KvDbSortentsTableImpl : public KvDbObjectImpl {
 public:
  static KvDbSortentsTableImpl* of(const KvDbSortentsTable* table);

  // The stored block when it can be loaded; else the block record owning the table's dictionary,
  // which is then stored. eNotThatKindOfClass when the table's owner is no dictionary.
  KvDbObjectId resolveBlockId();
  // Records one entry; an earlier sort handle of the entity is replaced.
  void assignSortHandle(KvDbHandle sortHandle, KvDbObjectId entity);
  // Rebuilds the two maps from the cached order when they are not valid.
  void ensureHandleMaps();
  // Computes the order of the whole block when it is not cached.
  void rebuildDrawOrder();
  // The block's entity list changed: the maps are made valid, entries of entities that are no
  // longer in the block are dropped from both, and the cached order is forgotten.
  void refresh();
  // Appending to a block only marks its entity list changed (refreshing at each close would cost
  // the whole block per appended entity); every reader of the entries calls this first, and it
  // refreshes once when the owning block's record carries the mark.
  void catchUp();
  // Empties everything (before a read).
  void clearEntries();
  // The block link must name a block record (repaired from the owner's owner when fixing), and
  // no two places of the order may share a sort handle (repaired by numbering the later ones
  // on, which keeps the order).
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // The key of an entity: its sort handle, or its own handle without an entry.
  KvDbHandle keyOf(KvDbObjectId entity) const;
  // The first place of the cached order that the key is not greater than.
  size_t lowerBound(KvDbHandle sortHandle, KvDbObjectId entity) const;

  std::map<KvDbObjectId, KvDbHandle, KvDbIdByHandleLess> entityToSortHandle;
  std::map<KvDbHandle, std::vector<KvDbObjectId>> sortHandleToEntities;
  bool mapsValid = false;
  std::vector<KvDbDrawOrderEntry> drawOrder;
  KvDbObjectId owningBlock;

 private:
  // Every entity of the block, erased ones too, in ascending own-handle order.
  std::vector<KvDbObjectId> collectEntitiesByHandle(KvDbObjectId block) const;
  void forgetEntity(KvDbObjectId entity);
};

// Whether the key (h1, e1) sorts before the entry (h2, e2): by sort handle, and for equal sort
// handles an entity whose own handle is the sort handle counts as one less, so that it comes
// before the entities moved onto its place.
bool kvdbDrawOrderEntryLess(KvDbHandle h1, KvDbObjectId e1, KvDbHandle h2, KvDbObjectId e2);

#endif  // KV_DB_SORTENTS_TABLE_IMPL_H

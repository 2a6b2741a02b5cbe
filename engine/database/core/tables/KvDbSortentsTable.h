// The draw-order table of a block ("SORTENTSTABLE", kept under "ACAD_SORTENTS" in the block
// record's extension dictionary): some of the block's entities carry a sort handle that takes the
// place of their own handle when the block is drawn. Entities without one come in the order of
// their own handles among the sorted ones.
#ifndef KV_DB_SORTENTS_TABLE_H
#define KV_DB_SORTENTS_TABLE_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbHandle.h"
#include "KvDbObject.h"
#include "KvDbObjectIterator.h"

class KvDbBlockTableRecord;
class KvDbSortentsTableImpl;

class KvDbSortentsTable : public KvDbObject {
 public:
  // Registered by name as "AcDbSortentsTable" (DXF "SORTENTSTABLE").
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbSortentsTable> createInstance();
  static KvSmartPtr<KvDbSortentsTable> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbSortentsTable>::fromObject(object);
  }
  static KvSmartPtr<KvDbSortentsTable> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbSortentsTable>::queryFrom(object);
  }
  KvDbSortentsTable();
  ~KvDbSortentsTable() override;

  // The block whose entities the table orders: the stored block when it can be loaded, else the
  // block record that owns the table's dictionary (then stored).
  KvDbObjectId owningBlockId() const;
  // Every live entity of the block in draw order; the flag has no effect.
  void collectDrawOrder(KvArray<KvDbObjectId>& ids, bool honorSortentsMask = false) const;
  // The ids sorted in place into draw order; the flag has no effect.
  void sortIntoDrawOrder(KvArray<KvDbObjectId>& ids, bool honorSortentsMask = false) const;
  // The listed entities take the listed order among the places they hold in the draw order;
  // others keep theirs. eKeyNotFound (raised, nothing changed) for an id not in the order.
  void applyRelativeOrder(const KvArray<KvDbObjectId>& ids);
  // The sort handle the entity carries; false (handle untouched) when it has no entry.
  bool sortHandleOf(KvDbObjectId entity, KvDbHandle& handle) const;
  // Number of entities carrying a sort handle.
  int32_t entryCount() const;

  // DWG: count, block (soft pointer), the sort handles, the entities. A deep-clone or wblock
  // filer carries the block only: a copy starts without entries.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF subclass "AcDbSortentsTable": 330 block, then 331 entity and 5 sort handle pairs.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbSortentsTableImpl* sortentsImpl() const;
};

using KvDbSortentsTablePtr = KvSmartPtr<KvDbSortentsTable>;

// Walks a block's entities in the draw order of its table. The iterator holds the table; the
// order is computed once when the walk starts. Entries with a null id are never answered.
class KvDbSortedEntitiesIterator : public KvDbObjectIterator {
 public:
  // The table takes the block as its own; raises "bad allocation" when out of memory.
  static KvSmartPtr<KvDbSortedEntitiesIterator> create(KvDbSortentsTable* table,
                                                       const KvDbBlockTableRecord* block,
                                                       bool atBeginning = true,
                                                       bool skipErased = true);
  KvDbSortedEntitiesIterator(KvDbSortentsTable* table, const KvDbBlockTableRecord* block,
                             bool atBeginning, bool skipErased);

  void start(bool atBeginning = true, bool skipErased = true) override;
  bool done() const override;
  KvDbObjectId objectId() const override;
  // Null when the current id does not open or is no entity.
  KvDbObjectPtr entity(KvDb::OpenMode mode = KvDb::openForReading,
                       bool openErased = false) override;
  void step(bool forward = true, bool skipErased = true) override;
  bool seekEntity(const KvDbEntity* entity) override;
  // Positions on the id's place in the order (the first entry for a null id), then skips in
  // the stored direction; always true, also for an id the order does not hold.
  bool seekId(KvDbObjectId id) override;
  void restartAt(KvDbObjectId id, bool forward, bool skipErased);

 private:
  void skip();
  int64_t size() const;

  KvDbSortentsTablePtr table_;
  int64_t position_ = 0;
  bool forward_ = true;
  bool skipErased_ = true;
};

#endif  // KV_DB_SORTENTS_TABLE_H

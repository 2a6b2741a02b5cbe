// The state of one in-place edit of a block or reference (DXF "LONG_TRANSACTION", built-in DWG
// class 76): which block is edited, which block reference started the edit, where the copies
// live, the id map pairing source objects and copies, and the work set, the objects taking part
// with a flag byte each. Drawing files get only the common object fields; the edit's own fields
// travel to undo filers alone, so a drawing never stores an edit in progress.
#ifndef KV_DB_LONG_TRANSACTION_H
#define KV_DB_LONG_TRANSACTION_H

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbIdMapping.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"

class KvDbLongTransactionImpl;

class KvDbLongTransaction : public KvDbObject {
 public:
  static constexpr uint16_t kBuiltinNumber = KvDbBuiltinType::kLongTransaction;

  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbLongTransaction> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbLongTransaction>::fromObject(object);
  }
  static KvSmartPtr<KvDbLongTransaction> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbLongTransaction>::queryFrom(object);
  }
  static void registerClass();
  static void unregisterClass();
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbLongTransaction> createInstance();

  KvDbLongTransaction();
  ~KvDbLongTransaction() override;

  // Flags of a work-set entry.
  static constexpr uint8_t kPrimaryEntry = 0x01;
  static constexpr uint8_t kRemovedEntry = 0x02;
  static constexpr uint8_t kOwnedByEditedBlock = 0x04;
  static constexpr uint8_t kAddedByCaller = 0x08;
  static constexpr uint8_t kSourceShown = 0x20;
  static constexpr uint8_t kWasNew = 0x40;

  // Kinds of edit: the edited block in the working database, in a reference attached to it, or
  // in another database.
  static constexpr int32_t kSameDatabase = 0;
  static constexpr int32_t kXrefDatabase = 1;
  static constexpr int32_t kOtherDatabase = 2;

  // Getters need the object open for read, setters open for write.
  int32_t kind() const;
  void setKind(int32_t kind);
  KvDbObjectId editedBlockId() const;
  void setEditedBlockId(KvDbObjectId block);
  // The block of the working database that receives the copies (the work set's block).
  KvDbObjectId workSetBlockId() const;
  void putWorkSetBlockId(KvDbObjectId block);
  KvDbObjectId editedReferenceId() const;
  KvDbObjectId previousLayerId() const;
  KvDbIdMappingPtr idMap() const;
  void setIdMap(KvDbIdMappingPtr map);
  KvDbObjectId savedCurrentLayerId() const;
  void setSavedCurrentLayerId(KvDbObjectId layer);

  // Puts an entity of the edit into the work set (with undo). Checks in this order: eNullObjectId,
  // eNoActiveTransactions for an empty work set, eWrongDatabase, eWasErased, ePermanentlyErased,
  // eSelfReference for the edited reference, eNotAnEntity, eInvalidOwnerObject unless owned by
  // the destination or the edited block, eSelfReference for a reference to the edited block.
  // A new entry takes flags 0x09 (0x49 for a new object, plus 0x04 when the edited block owns it)
  // and, unless the edited block owns it, the objects it depends on with flags 0; an entry that
  // was removed takes the mark off itself and its owned entries. Nothing changes on failure.
  KvResult addToWorkSet(KvDbObjectId id);
  // Enters the id with exactly these flags (the check-out's entry, with undo).
  void putWorkSetEntry(KvDbObjectId id, uint8_t flags);
  // Marks the entry removed; eKeyNotFound when the work set does not hold the id.
  void removeFromWorkSet(KvDbObjectId id);
  // The entry's flags; 0 when the work set does not hold the id.
  uint8_t workSetFlags(KvDbObjectId id) const;
  // Held; unless includeRemovedAndErased, neither marked removed nor erased.
  bool workSetHas(KvDbObjectId id, bool includeRemovedAndErased = false) const;
  bool workSetContains(KvDbObjectId id) const { return workSetHas(id, false); }
  size_t workSetSize() const;
  // Walks the entries in id order that are primary (or any, with includeNotPrimary) and not
  // removed (or any, with includeRemoved).
  KvSmartPtr<KvDbLongTransWorkSetIterator> newWorkSetIterator(bool includeRemoved,
                                                              bool includeNotPrimary) const;

  // Erasing the transaction lets its id map go.
  KvResult eraseHook(bool erasing) override;
  // Only undo filers carry the edit's fields; every other filer gets the common fields alone.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Undo operations 0 to 3 step the referenced database together with the edit.
  void applyUndoRecord(KvDbUndoFiler* filer) override;

  KvDbLongTransactionImpl* transactionImpl() const;
};

using KvDbLongTransactionPtr = KvSmartPtr<KvDbLongTransaction>;

// The edit's state, and the steps of the edit that the long-transaction manager runs at
// check-out, check-in and abort (the transaction open for write).
class KvDbLongTransactionImpl : public KvDbObjectImpl {
 public:
  static KvDbLongTransactionImpl* of(const KvDbLongTransaction* object) {
    return static_cast<KvDbLongTransactionImpl*>(KvDbObjectImpl::of(object));
  }
  // Moves the reference to a new locked layer "<its layer>-RefEdit<n>" (the first n from 0 whose
  // name the layer table does not hold) and hides the sources of the primary copies.
  static void setEditedReference(KvDbLongTransaction* transaction, KvDbObjectId reference);
  // The reference goes back to its layer, and the temporary layer is erased.
  static void restoreEditedReference(KvDbLongTransaction* transaction);
  // The sources of primary copies whose entries lack 0x20 become visible again.
  static void showOriginals(KvDbLongTransaction* transaction);
  // Erases the entries' objects: all but removed ones (mode false), or all but those added by
  // the caller and removed since, and of the caller's additions only new objects (mode true).
  static void eraseWorkSet(KvDbLongTransaction* transaction, bool mode);
  // Kind 1: the working database's CLAYER goes back to the saved layer when the current one is
  // a copy of the edit.
  static void restoreCurrentLayer(KvDbLongTransaction* transaction);
  // Undo records 0 and 2 (see applyUndoRecord).
  static void recordMapRestoreStep(KvDbLongTransaction* transaction);
  static void recordMapDropStep(KvDbLongTransaction* transaction);
  // The block a block reference inserts; null for anything else.
  static KvDbObjectId insertedBlockId(const KvDbObject* object);

  int32_t kind = KvDbLongTransaction::kSameDatabase;
  KvDbObjectId editedBlock;
  KvDbObjectId destination;
  KvDbObjectId editedReference;
  KvDbObjectId previousLayer;
  std::map<KvDbObjectId, uint8_t> workSet;
  KvDbIdMappingPtr map;
  KvDbObjectId savedCurrentLayer;
};

// Attached to the long transaction class by the objects module.
class KvDbBaseLongTransactionPEImpl : public KvDbBaseLongTransactionPE {
 public:
  KvDbObjectId workSetBlockId(const KvRxObject* transaction) const override;
  // eNotOpenForRead for a closed transaction.
  KvRxObject* databaseOf(const KvRxObject* transaction) const override;
  bool workSetContains(const KvRxObject* transaction, KvDbObjectId id) const override;
  KvSmartPtr<KvRxIterator> newWorkSetIterator(const KvRxObject* transaction, bool includeRemoved,
                                              bool includeSecondary) const override;
};

// The work-set iterator, with the state of the entry it stands on. It walks a copy of the
// entries taken when it was made: the work set may change while a viewer walks it.
class KvDbLongTransWorkSetIteratorImpl : public KvDbLongTransWorkSetIterator {
 public:
  explicit KvDbLongTransWorkSetIteratorImpl(std::vector<std::pair<KvDbObjectId, uint8_t>> entries)
      : entries_(std::move(entries)) {}
  void start(bool includeRemoved, bool includeNotPrimary) override;
  bool done() const override { return position_ >= entries_.size(); }
  void step() override;
  // The null id at the end.
  KvDbObjectId objectId() const override;
  bool currentIsErased() const;
  bool currentIsRemoved() const;
  bool currentIsPrimary() const;

 private:
  bool passes(uint8_t flags) const;
  void skip();
  uint8_t currentFlags() const { return done() ? 0 : entries_[position_].second; }

  std::vector<std::pair<KvDbObjectId, uint8_t>> entries_;
  size_t position_ = 0;
  bool includeRemoved_ = false;
  bool includeNotPrimary_ = false;
};

void kvdbAttachLongTransactionPE();
void kvdbDetachLongTransactionPE();

#endif  // KV_DB_LONG_TRANSACTION_H

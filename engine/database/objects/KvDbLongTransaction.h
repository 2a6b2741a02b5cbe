// The state of one in-place edit of a block or reference (DXF "LONG_TRANSACTION", built-in DWG
// class 76): the block the edit works in and its work set, the objects checked out into it. Only
// the common object fields are filed, so that drawings and undo records that hold one read and
// write; the work set lives while the edit runs and is not filed.
#pragma once

#include <cstdint>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbObject.h"

class KvDbLongTransaction : public KvDbObject {
 public:
  static constexpr uint16_t kBuiltinNumber = 76;

  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbLongTransaction> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbLongTransaction>::fromObject(object);
  }
  static void registerClass();
  static void unregisterClass();
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbLongTransaction> createInstance();

  KvDbLongTransaction();
  ~KvDbLongTransaction() override;

  // Flags of a work-set entry.
  static constexpr uint8_t kPrimaryEntry = 0x1;
  static constexpr uint8_t kRemovedEntry = 0x2;

  // The block record that objects of the work set belong to.
  KvDbObjectId workSetBlockId() const;
  void putWorkSetBlockId(KvDbObjectId block);
  // Adds the id, or takes a removed entry back; primary: added directly rather than brought in
  // with another object (a primary entry stays primary). eNullObjectId for the null id.
  void addToWorkSet(KvDbObjectId id, bool primary);
  // Marks the entry removed; eKeyNotFound when the work set does not hold the id.
  void removeFromWorkSet(KvDbObjectId id);
  // The entry's flags; 0 when the work set does not hold the id.
  uint8_t workSetFlags(KvDbObjectId id) const;
  // Held, not marked removed, and its object not erased.
  bool workSetContains(KvDbObjectId id) const;
  // Over the entries as they stand now, started with the filters.
  KvSmartPtr<KvDbLongTransWorkSetIterator> newWorkSetIterator(bool includeRemoved,
                                                              bool includeSecondary) const;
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

void kvdbAttachLongTransactionPE();
void kvdbDetachLongTransactionPE();

// The state of symbol tables and their records.
#ifndef KV_DB_SYMBOL_TABLE_IMPL_H
#define KV_DB_SYMBOL_TABLE_IMPL_H

#include <cstdint>
#include <vector>

#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"
#include "KvString.h"

class KvDbIdMapping;
class KvDbSymbolTable;
class KvDbSymbolTableRecord;
struct KvDbCloneIdPair;
class KvRxClass;

class KvDbSymbolTableRecordImpl : public KvDbObjectImpl {
 public:
  static KvDbSymbolTableRecordImpl* of(const KvDbObject* record);

  // The position of the first character a record name may not hold, or -1 for a valid (or
  // empty) name. A leading "*" is allowed only when asked and followed by more. Names longer
  // than 65,534 units raise eInvalidInput.
  virtual int32_t findInvalidNameChar(const KvString& name, bool allowAsterisk) const;
  virtual const KvString& fetchName() const { return name_; }
  // A leading "*" belongs to anonymous blocks (and the viewport table's "*Active"): elsewhere
  // other readers refuse the record, some the whole file. The audit renames such a record
  // without its asterisks, unless the record keeps its name (keepsHiddenName); what refers to it
  // follows, as references go by id.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Table records of Release 12 carry no extended data: only above version 16 is it filed.
  bool filesXDataFor(KvDb::DwgVersion version) const override;
  // A name with a leading "*" that the record's kind defines and other readers know, which the
  // audit leaves as it is.
  virtual bool keepsHiddenName() const { return false; }
  // The two record checks that the table audit runs for each of its records, each reporting,
  // counting and (when the audit fixes) repairing what it finds. The name: empty, or holding a
  // character a name may not hold (the record takes the audit's generated name, keeping an xref
  // prefix). The xref dependence: flag 0x10, the xref block id and the "|" of the name agree.
  virtual void auditName(KvDbObject* self, KvAuditInfo& info);
  virtual void auditXrefDependence(KvDbObject* self, KvAuditInfo& info);
  // Stores a name chosen by the audit without index update or checks.
  virtual void storeAuditedName(const KvString& name) { assignName(name); }
  // The rename through the owner table (see KvDbSymbolTableRecord::putName).
  virtual void putName(KvDbSymbolTableRecord* self, const KvString& name);
  // Stores the name without any check.
  virtual void assignName(const KvString& name) { name_ = name; }
  virtual KvString nameForDxf() const { return name_; }
  // Keeps flag 0x10 in step with the id: set for an id, cleared for the null id.
  virtual void putXrefBlockId(KvDbObjectId blockId);
  // Names of records made from an external reference. Mode 3 with context 4 (attach):
  // xref|base; mode 5 (insert): the "$...$" and "xref|" prefixes of the current name removed;
  // anything else (bind): xref$number$base. Answers whether the name follows the xref.
  virtual bool composeXrefName(int32_t contextKind, int32_t mode, const KvString& baseName,
                               int32_t number, const KvString& xrefName);
  // A name "block|name" takes the id of that block of the table (null when absent) as its xref
  // block; the flags stay.
  virtual void resolveXrefBlockFromName(const KvDbSymbolTable* blockTable);
  // Adds a clone to its destination table (kvdbAddRecordWithRecovery) and marks the record the
  // pair then maps to resolved (0x20) when it depends on an external reference. True when added.
  virtual bool addCloneToTable(KvDbCloneIdPair& pair, KvDbSymbolTable* table, KvDbIdMapping& map,
                               KvDbSymbolTableRecord* record);
  // Names the clone (self) after its source record: under a binding rename as xref$n$name with
  // the first free n, otherwise the source's name, a duplicate then mapping the pair to the
  // record holding it. The clone's own id is entered in second with what it now stands for.
  void renameClone(KvDbSymbolTableRecord* self, KvDbCloneIdPair& pair, KvDbIdMapping& map,
                   KvDbIdMapping& second);
  uint8_t flagBits() const { return flags_; }
  void putFlagBits(uint8_t flags) { flags_ = flags; }

  // Records of R14 and older files have short upper-case names; the full name travels in the
  // round-trip xrecord "ACAD_XREC_ROUNDTRIP" of the extension dictionary (DWG only).
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // An erased record whose object is released leaves an empty name behind in the index.
  bool mayEraseForever() const override;

  // Marks the owner table's name index unsorted when the owner is in memory.
  void markOwnerUnsorted() const;
  // The same for the table owning another object (this record's own when null).
  void markTableUnsorted(const KvDbObject* of) const;

  uint8_t flags_ = 0;
  KvDbObjectId xrefBlockId_;
  KvString name_;
};

// Whether a table's name index is in name order, with the stamp of the table's last change.
// The order is given up whenever a record's name changes or the items are rebuilt, so every
// assignment of the order is taken as a change; the table's other changes (a record added,
// dropped or renamed in place) take a stamp explicitly. Stamps come from one count for the
// process, so a stamp seen before still stands only for an unchanged table, even when another
// table object has since taken the place of the one it was seen on.
class KvDbNameIndexOrder {
 public:
  KvDbNameIndexOrder() : stamp_(nextStamp()) {}
  KvDbNameIndexOrder(const KvDbNameIndexOrder& other) : sorted_(other.sorted_), stamp_(nextStamp()) {}
  KvDbNameIndexOrder& operator=(bool sorted) {
    sorted_ = sorted;
    stamp_ = nextStamp();
    return *this;
  }
  KvDbNameIndexOrder& operator=(const KvDbNameIndexOrder& other) { return *this = other.sorted_; }
  operator bool() const { return sorted_; }  // NOLINT: read as the flag it replaces
  void noteChange() { stamp_ = nextStamp(); }
  uint64_t stamp() const { return stamp_; }

 private:
  static uint64_t nextStamp();
  bool sorted_ = true;
  uint64_t stamp_;
};

// The item map: record ids in the order of addition and an index of item positions that is in
// name order while sorted_ is true. Positions are 32-bit; the items may hold null placeholders.
class KvDbSymbolTableImpl : public KvDbObjectImpl {
 public:
  static KvDbSymbolTableImpl* of(const KvDbObject* table);

  // Whether the record (or, for null, the table as a whole) must have a name of its own.
  virtual bool needsUniqueName(const KvDbObject* record) const;
  // The entries: each a record of the table's class listed once (else, when fixing, a null
  // placeholder out of the name index), each record's name and xref dependence checked, and
  // names unique without regard to case (the later of two records takes a generated name).
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // The item becomes a null placeholder and its position leaves the name index.
  void dropItem(int32_t item);
  virtual bool acceptsRecordClass(const KvRxClass* recordClass) const = 0;
  // The table's name in DXF group 2.
  virtual KvString tableDxfName() const = 0;

  // Sorts the index when it is not sorted, reading every name once; under the database's
  // mutex-pool lock when the database runs several threads.
  void sortIfNeeded();
  // Position receives the index position of the result: the live record of the name (or the
  // first erased one when allowed), or where the name would go when not found.
  bool findName(const KvString& name, bool allowErased, int32_t& position);
  KvDbObjectId idAtIndexPosition(int32_t position) const {
    return items_[size_t(index_[size_t(position)])];
  }
  // The id of the item, KvError_InvalidIndex outside the items.
  virtual KvDbObjectId idAtIndex(int32_t item) const;
  // The item position of an id by a walk over the index; -1 when absent.
  virtual int32_t indexOfId(KvDbObjectId id) const;
  // The name of the record at an item position (empty when it cannot be read);
  // KvError_InvalidIndex outside the items.
  virtual KvString nameAtIndex(int32_t item) const;
  // The item position of the live record with the name, -1 when none.
  virtual int32_t indexOfName(const KvString& name);
  // Appends the id and puts its item position at the index position.
  void insertItem(KvDbObjectId id, int32_t position);
  // Moves the record's index entry from its name to the new one and stores the new name.
  // eKeyNotFound when the record is not indexed under the old name; eDuplicateRecordName when a
  // live record holds the new name (nothing changes then).
  KvResult renameItem(const KvString& oldName, const KvString& newName, KvDbObjectId recordId);
  // For readers: appended without sorting; the first lookup sorts.
  void appendLoadedItem(KvDbObjectId id);
  void clearItems();

  // Runs the records' conversions after the table's own.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  KvDbNameIndexOrder sorted_;
  std::vector<KvDbObjectId> items_;
  std::vector<int32_t> index_;
};

// The name a record holds, read without opening it when it is in memory; empty for a null id or
// a record that cannot be read. It serves as KvDbObjectId::recordName: the id lives below the
// symbol tables and cannot name their records.
KvString kvdbRecordNameOf(KvDbObjectId id);
// The same by reference, for a null id or an object in memory (the empty name when it is no
// record); null when the object is still to be read, which kvdbRecordNameOf does. Every entity
// written names its layer, and a copy of the name would count its sharing up and down.
const KvString* kvdbRecordNameInMemory(KvDbObjectId id);

#endif  // KV_DB_SYMBOL_TABLE_IMPL_H

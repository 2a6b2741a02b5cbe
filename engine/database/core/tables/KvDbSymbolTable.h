// The base of the drawing's symbol tables and the iterator over their records.
#ifndef KV_DB_SYMBOL_TABLE_H
#define KV_DB_SYMBOL_TABLE_H

#include <cstdint>
#include <vector>

#include "KvDbObject.h"
#include "KvDbSymbolTableRecord.h"
#include "KvString.h"

class KvDbSymbolTableImpl;
class KvDbSymbolTableIterator;

// Raised when a second live record would get a name that a live record of the table holds.
class KvError_DuplicateRecordName : public KvError_WithId {
 public:
  explicit KvError_DuplicateRecordName(KvDbObjectId existing);
  // The live record that already has the name.
  KvDbObjectId existingRecordId() const;
};

// The id carried by an error of code eDuplicateRecordName, null for other errors.
KvDbObjectId kvdbDuplicateRecordIdOf(const KvError& error);

// Holds a table and its live records in memory for readers on several threads, so that they
// reach them without a lock (pin true), or lets them go again (pin false). A stub is pinned at
// most once, so pinning twice and unpinning once leaves nothing held. Raises
// KvError_NotThatKindOfClass when the id names no symbol table.
void kvdbPinSymbolTable(KvDbObjectId tableId, bool pin);

// A table owns its records: it keeps them in the order of addition, finds them by name without
// regard to letter case and refuses a second live record of a name. Every operation needs the
// table open for read, addRecord open for write.
class KvDbSymbolTable : public KvDbObject {
 public:
  // Registered as "AcDbSymbolTable", without constructor: the base is never made alone.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbSymbolTable> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbSymbolTable>::fromObject(object);
  }
  static KvSmartPtr<KvDbSymbolTable> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbSymbolTable>::queryFrom(object);
  }

  // The live record of the name (an erased one when allowed and no live one has it); null id
  // when none.
  virtual KvDbObjectId fetchRecordId(const KvString& name, bool allowErased = false) const;
  // Null when there is no such record, it cannot be opened or it is not a record.
  virtual KvDbSymbolTableRecordPtr openRecord(const KvString& name,
                                              KvDb::OpenMode mode = KvDb::openForReading,
                                              bool allowErased = false) const;
  // Erased records count, null placeholders do not.
  virtual bool containsId(KvDbObjectId id) const;
  virtual bool containsName(const KvString& name) const;
  virtual KvSmartPtr<KvDbSymbolTableIterator> newIterator(bool atBeginning = true,
                                                          bool skipErased = true) const;
  // Makes the record a member: eNoDatabase for a table without database, eNotThatKindOfClass
  // for a record class the table does not take, eEmptyRecordName, KvError_DuplicateRecordName.
  // A resident record gets the table as owner, another one is added to the table's database.
  virtual KvDbObjectId addRecord(KvDbSymbolTableRecord* record);
  // Makes the record the first item; false when it is not in the table.
  bool moveRecordToFront(KvDbObjectId id);
  // Every item of the database becomes a null placeholder and leaves the name index.
  static void detachDatabaseRecords(KvDbObjectId tableId, KvDbDatabase* database);
  // The records a file writer lists: live ones of the table's database, and unless VISRETAIN
  // is on, not xref-dependent.
  int32_t countWritableRecords(bool visRetain) const;

  // DWG: the entry count and one soft owner reference per item. Files leave out the records
  // they cannot hold as null references (see the .cpp); readers sort at the first lookup.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: the table's own object groups (2 name, 5, reactors, dictionary, 330), then
  // 100 "AcDbSymbolTable" and 70 the count.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
  // A file filer gets the table, its listed records and group 0 "ENDTAB"; other filers the table
  // alone.
  void writeDxf(KvDbDxfFiler& filer) const override;
  // The table, then its records through the filer's controller until "ENDTAB". Anything but a
  // group 0 raises eBadDxfSequence; a duplicate name is merged into the first record in Release
  // 12 files and reported and left out in later ones.
  KvResult readDxf(KvDbDxfFiler& filer) override;

  KvDbSymbolTableImpl* tableImpl() const;

 protected:
  explicit KvDbSymbolTable(KvDbSymbolTableImpl* impl);
};

using KvDbSymbolTablePtr = KvSmartPtr<KvDbSymbolTable>;

// Walks a table's items in the order of addition. It refers to the table's item array: it must
// not outlive the table; items added meanwhile are seen when the walk reaches them.
class KvDbSymbolTableIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbSymbolTableIterator)
 public:
  explicit KvDbSymbolTableIterator(const std::vector<KvDbObjectId>* items);

  virtual void start(bool atBeginning = true, bool skipErased = true);
  virtual bool done() const;
  // KvError_InvalidIndex outside the items.
  virtual KvDbObjectId recordId() const;
  // Null when it cannot be opened; KvError_NotThatKindOfClass for an object that is no record.
  virtual KvDbSymbolTableRecordPtr openRecord(KvDb::OpenMode mode = KvDb::openForReading,
                                              bool openErased = false) const;
  // Forward is towards the last item whatever the start. A position left outside is first put
  // back on the first (forward) or last (backward) item.
  virtual bool step(bool forward = true, bool skipErased = true);
  virtual bool seekRecord(const KvDbSymbolTableRecord* record);
  virtual bool seekId(KvDbObjectId id);

  int32_t position() const { return position_; }

 protected:
  void skipErased(int32_t step);

  const std::vector<KvDbObjectId>* items_;
  int32_t position_ = 0;
  int32_t direction_ = 1;
  bool skipErased_ = true;
};

#endif  // KV_DB_SYMBOL_TABLE_H

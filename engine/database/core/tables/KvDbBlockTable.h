// The block table: the block records of a drawing, with the model space and paper space records
// kept in two slots of their own.
#ifndef KV_DB_BLOCK_TABLE_H
#define KV_DB_BLOCK_TABLE_H

#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvDbSlottedTableIterator.h"
#include "KvDbSymbolTable.h"

class KvDbBlockTableImpl;

// Entry 48. The two space records are owned like every record but stand outside the item list
// and its name index; they are found by name, iterated first and filed after the item list.
// Release 12 and older files call them "$MODEL_SPACE" and "$PAPER_SPACE".
class KvDbBlockTable : public KvDbSymbolTable {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbBlockTable> createInstance();
  static KvSmartPtr<KvDbBlockTable> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbBlockTable>::queryFrom(object);
  }
  KvDbBlockTable();

  // The space records answer while they carry the asked name.
  KvDbObjectId fetchRecordId(const KvString& name, bool allowErased = false) const override;
  // "*Model_Space" and "*Paper_Space" open the space records whatever they are called.
  KvDbSymbolTableRecordPtr openRecord(const KvString& name,
                                      KvDb::OpenMode mode = KvDb::openForReading,
                                      bool allowErased = false) const override;
  bool containsId(KvDbObjectId id) const override;
  // The two space names are always contained, even before their records exist.
  bool containsName(const KvString& name) const override;
  // Model space, paper space (both visited even when null), then the item list.
  KvSmartPtr<KvDbSymbolTableIterator> newIterator(bool atBeginning = true,
                                                  bool skipErased = true) const override;
  // The first "*Model_Space" and "*Paper_Space" records take the slots; a two-character "*"
  // name or one with "|" third is anonymous; a "*" record whose name is still to be derived is
  // numbered with the count of listed items. eInvalidInput for no record,
  // KvError_NotThatKindOfClass for another class, eDuplicateRecordName for a listed record.
  KvDbObjectId addRecord(KvDbSymbolTableRecord* record) override;
  KvDbObjectId modelSpaceIdRef() const;
  KvDbObjectId paperSpaceIdRef() const;

  // DWG: the table fields, then the model space and paper space records as hard owners.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void applyUndoRecord(KvDbUndoFiler* filer) override;
  // The table, then its "BLOCK_RECORD" entries until "ENDTAB" (anything but a group 0 raises
  // eBadDxfSequence): the space names of the file's version take the slots, an empty name gets
  // a generated one, a repeated name is reported and left out; every record keeps the name read.
  KvResult readDxf(KvDbDxfFiler& filer) override;

  KvDbBlockTableImpl* blockTableImpl() const;
};

using KvDbBlockTablePtr = KvSmartPtr<KvDbBlockTable>;

// Phases: 0 model space, 1 paper space, 2 the item list, 3 before the start. It refers to the
// table's state: it must not outlive the table.
class KvDbBlockTableIterator : public KvDbSlottedTableIterator {
  KV_RX_DECLARE_MEMBERS(KvDbBlockTableIterator)
 public:
  explicit KvDbBlockTableIterator(const KvDbBlockTableImpl* table);
};

// Whether the name is the model (paper) space name of the file version, ignoring case:
// "*Model_Space" above Release 12, "$MODEL_SPACE" up to it.
bool kvdbIsModelSpaceName(const KvString& name, KvDb::DwgVersion version = KvDb::kDwgAC1032);
bool kvdbIsPaperSpaceName(const KvString& name, KvDb::DwgVersion version = KvDb::kDwgAC1032);

// Makes the record the active paper-space block: it takes the paper-space slot and the plain
// paper-space name, the record that held the slot takes its place in the item list with its
// numbered name, and the database's paper-space block id follows the slot. The table and both
// records are opened for write, so that undo gives the exchange back. The record already in the
// slot only brings the database's id in line. eKeyNotFound when the table does not list the
// record (model space included); eNullObjectPointer without a table.
void kvdbActivatePaperSpaceBlock(KvDbBlockTable* table, KvDbObjectId record);

#endif  // KV_DB_BLOCK_TABLE_H

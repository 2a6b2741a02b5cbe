// The base of every named record that a symbol table owns.
#ifndef KV_DB_SYMBOL_TABLE_RECORD_H
#define KV_DB_SYMBOL_TABLE_RECORD_H

#include <cstdint>
#include <vector>

#include "KvDbObject.h"
#include "KvRuntimeTypes.h"
#include "KvString.h"

class KvDbIdMapping;
class KvDbSymbolTable;
class KvDbSymbolTableRecordImpl;
struct KvDbCloneIdPair;

// Bits of the record flags byte, the same as DXF group 70 of a table entry. The bits 0x01 to
// 0x08 and 0x80 belong to the record classes.
namespace KvDbRecordFlags {
inline constexpr uint8_t kShapeFile = 0x01;  // text style records
// The record comes from an external reference; its name is the xref block's name, "|" and its
// own name.
inline constexpr uint8_t kXrefDependent = 0x10;
inline constexpr uint8_t kXrefResolved = 0x20;
inline constexpr uint8_t kReferenced = 0x40;
}  // namespace KvDbRecordFlags

// The stub mark of an xref block whose dependent records have names of 32 characters or more;
// set by kvdbCollectLongXrefNames before a save for an older version.
namespace KvDbRecordMarks {
inline constexpr uint32_t kLongXrefNames = 0x10;
}  // namespace KvDbRecordMarks

// A name, a flags byte and the id of the external reference's block the record depends on.
// A record that belongs to a table is found in that table's name index under its current name;
// every rename of a table member goes through the table.
class KvDbSymbolTableRecord : public KvDbObject {
 public:
  // Registered as "AcDbSymbolTableRecord" (DXF name "SYMBOL_TABLE_RECORD").
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbSymbolTableRecord> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbSymbolTableRecord>::fromObject(object);
  }
  // The record behind any runtime object, or null.
  static KvSmartPtr<KvDbSymbolTableRecord> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(object);
  }
  // The record behind an object opened as one; KvError_NotThatKindOfClass for another object.
  static KvSmartPtr<KvDbSymbolTableRecord> require(const KvDbObject* object);
  // A plain record: what the registered class makes.
  static KvRxObjectPtr createInstance();

  KvDbSymbolTableRecord();

  KvString fetchName() const;
  // Decodes "\U+" and "\M+" escapes, then refuses a name with a character that record names may
  // not hold (eInvalidSymbolTableName). A member of a table is renamed through the table: an
  // empty name raises eEmptyRecordName and the name of another live record
  // KvError_DuplicateRecordName; a change of letter case is a rename.
  void putName(const KvString& name);
  bool isDependent() const;
  bool isResolved() const;

  // Un-erasing onto a name that a live record of the table holds: eDuplicateRecordName.
  KvResult eraseHook(bool erasing) override;
  // The record is about to take over the other object's identity, and with it the other's place
  // in its table: the table's name index no longer knows its order.
  void beforeHandOver(KvDbObject* other) override;
  // A clone joins its destination table under a name that collides with no live record there,
  // following the map's duplicate-record mode and clone context (bind, attach, copy). Owners that
  // are no symbol table get the object's attachment.
  bool addCloneToOwner(KvDbCloneIdPair& pair, KvDbObject* owner, KvDbIdMapping& map) override;

  // Filing after the object base: the name, the flags and the xref block.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Groups 100 "AcDbSymbolTableRecord", 100 with the record's class name, 2 and 70. An empty
  // name raises eInvalidSymbolTableName unless the record may have one.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  // Reads the object groups and skips the base's subclass section; the record classes read
  // 2 and 70 in their own sections.
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  // Release 12 records read their groups in the derived classes: eNotApplicable here.
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDbSymbolTableRecordImpl* recordImpl() const;

 protected:
  explicit KvDbSymbolTableRecord(KvDbSymbolTableRecordImpl* impl);
};

using KvDbSymbolTableRecordPtr = KvSmartPtr<KvDbSymbolTableRecord>;

// Adds a cloned record to the table, settling a failed add by the map's duplicate-record mode:
// a duplicate name is replaced (2: the clone takes over the existing record's identity), left
// for renaming (3, 4) or ignored (others: the pair maps to the existing record and the clone is
// owned by the destination database); a record of the wrong class maps to nothing; an empty name
// maps to the table's record of that name or is replaced by a generated one. True when added.
// Other errors pass on.
bool kvdbAddRecordWithRecovery(KvDbCloneIdPair& pair, KvDbSymbolTable* table, KvDbIdMapping& map,
                               KvDbSymbolTableRecord* record);
// The part of addCloneToOwner for a map naming an external reference's block: bind (context 3)
// names the clone xref$n$name with the first free n, attach (4) makes it xref|name depending on
// the xref, a plain copy (9) adds it once; other contexts add nothing and answer true.
bool kvdbAppendXrefRecord(KvDbCloneIdPair& pair, KvDbSymbolTable* table, KvDbIdMapping& map,
                          KvDbSymbolTableRecord* record);
// Renaming a clone tries at most this many numbered names before the clone is given up.
inline constexpr int32_t kvdbCloneRenameAttempts = 10000;

// True when the name is "ByLayer" (respectively "ByBlock") under the record-name comparison.
bool kvdbIsByLayerName(const KvString& name);
bool kvdbIsByBlockName(const KvString& name);

// The record-name comparison: three-way, without regard to letter case, the same on every
// machine. Names equal under it are the same name.
int kvdbCompareRecordNames(const KvString& a, const KvString& b);

// Advances a base-36 suffix (digits 0-9 then A-Z) held in a buffer of seven digits: 0 to Z, then
// 00 to ZZ, and so on. eOutOfRange when an eighth digit would be needed.
class KvDbNameSuffix {
 public:
  static constexpr int32_t kMaxDigits = 7;
  KvDbNameSuffix();
  void increment();
  KvString text() const;

 private:
  KvChar digits_[kMaxDigits];
  int32_t first_;
};

// Replaces the name by the first candidate that no live record of the record's owner table
// holds: the name itself, then the name with base-36 suffixes. A name that with the suffix would
// reach 26 characters has its last characters replaced instead. The owner must open as a table
// (its open error, or KvError_NotThatKindOfClass).
void kvdbMakeUniqueRecordName(const KvDbSymbolTableRecord* record, KvString& name,
                              KvCodePage codePage);

// Adds to the list, once each, the xref block of every live dependent record of the table whose
// name has 32 characters or more, and marks those blocks: R14 and older files then hold their
// names cut to 4 characters.
void kvdbCollectLongXrefNames(const KvDbSymbolTable* table, std::vector<KvDbObjectId>& blocks);

// While a save for R14 or older converts its objects after its tables, a table holds the names
// the file will hold: the name of an application or other record without a dependence bar as
// that save writes it. Otherwise the name as it stands.
KvString kvdbSaveRecordName(const KvDbDatabase* database, const KvString& name);

// A record added to a table while that save converts its objects gets the conversion the tables'
// records had; at any other time nothing happens.
void kvdbConvertLateRecord(KvDbSymbolTableRecord* record);

#endif  // KV_DB_SYMBOL_TABLE_RECORD_H

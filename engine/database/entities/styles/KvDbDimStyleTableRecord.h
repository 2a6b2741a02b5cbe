// The dimension style: a named record of the dimension style table holding one complete set of
// the 78 dimension variables. Dimensions refer to a style by id and may override single
// variables; the header keeps the current values of the same variables.
#ifndef KV_DB_DIM_STYLE_TABLE_RECORD_H
#define KV_DB_DIM_STYLE_TABLE_RECORD_H

#include <cstdint>

#include "KvDbDimVarHolder.h"
#include "KvDbDimVarKind.h"
#include "KvDbSymbolTableRecord.h"

class KvCmColor;
class KvDbDimStyleTableRecordImpl;

// Entry 69 of the DWG class map (DXF name "DIMSTYLE"). Getters need the record open for read,
// setters open for write. A setter checks the value first (except while undo restores the
// record): a refused value raises KvError_InvalidSysvarValue naming the variable as the accessor
// spells it ("Dimasz") and changes nothing. Every accepted set counts as a change, also of an
// equal value.
class KvDbDimStyleTableRecord : public KvDbSymbolTableRecord, public KvDbDimVarHolder {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbDimStyleTableRecord> createInstance();
  static KvSmartPtr<KvDbDimStyleTableRecord> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbDimStyleTableRecord>::fromObject(object);
  }
  static KvSmartPtr<KvDbDimStyleTableRecord> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbDimStyleTableRecord>::queryFrom(object);
  }
  KvDbDimStyleTableRecord();

  // The whole set, stored unchecked; counts as one change.
  void storeDimVars(const KvDbDimVarSet& vars) override;
  const KvDbDimVarSet& storedDimVars() const override;

#define KV_DB_DIMSTYLE_ACCESSOR(Suffix, NAME, field, kind) \
  KvDbDimVarKind::kind::Type fetch##Suffix() const;        \
  void put##Suffix(const KvDbDimVarKind::kind::Type& value);
#include "KvDbDimStyleAccessorList.inc"

  // The arrowhead block of dimension-line end 0 or 1: with DIMSAH on, DIMBLK1 or DIMBLK2 when not
  // null; otherwise (and for any other end) DIMBLK.
  KvDbObjectId arrowBlockId(int32_t end) const;
  // The dimension linetypes without the open check, for callers that opened the record.
  KvDbObjectId peekDimltype() const;
  KvDbObjectId peekDimltex1() const;
  KvDbObjectId peekDimltex2() const;

  // The drawing's current dimension style (DIMSTYLE) refuses erasure with
  // eCannotBeErasedByCaller.
  KvResult eraseHook(bool erasing) override;

  // An xref-dependent record read from a file is erased (and reported when auditing); its
  // remaining fields are not read.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDbDimStyleTableRecordImpl* dimStyleImpl() const;
};

using KvDbDimStyleTableRecordPtr = KvSmartPtr<KvDbDimStyleTableRecord>;

// Whether the object is a dimension style record whose variables changed since its modified
// state was last cleared; false for null and other objects.
bool kvdbDimStyleVariablesChanged(const KvDbObject* object);

// The name under which an arrowhead block is filed: the block's name without a leading
// underscore; empty for the null id or a block that cannot be read.
KvString kvdbArrowBlockName(KvDbObjectId blockId);
// The block of the database's block table named so, or named so with a leading underscore; null
// when neither exists, for an empty name, or without a block table.
KvDbObjectId kvdbFindArrowBlock(KvDbDatabase* database, const KvString& name);
// As kvdbFindArrowBlock, but a standard arrowhead the drawing lacks gets its block made
// (kvdbArrowBlockId). An arrowhead this program cannot draw yet gives the null id.
KvDbObjectId kvdbGetArrowBlock(KvDbDatabase* database, const KvString& name);

#endif  // KV_DB_DIM_STYLE_TABLE_RECORD_H

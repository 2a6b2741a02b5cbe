#include "KvDbDimStyleTable.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDimStyleTableImpl.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvError.h"

namespace {

const KvChar kTableMarker[] = u"AcDbDimStyleTable";

}  // namespace

KvDbDimStyleTableImpl::KvDbDimStyleTableImpl()
    : KvDbBuiltinTableImpl(KvDbBuiltinType::kDimStyleTableRecord, u"DIMSTYLE") {}

KvDbDimStyleTableImpl* KvDbDimStyleTableImpl::of(const KvDbObject* table) {
  return static_cast<KvDbDimStyleTableImpl*>(KvDbObjectImpl::of(table));
}

KvRxClass* KvDbDimStyleTable::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kDimStyleTable);
}

void KvDbDimStyleTable::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kDimStyleTable, &KvDbDimStyleTable::pseudoConstructor,
                           KvDbSymbolTable::staticClass());
}

void KvDbDimStyleTable::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kDimStyleTable);
}

KvRxClass* KvDbDimStyleTable::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbDimStyleTable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTable::extensionFor(requested);
}

KvRxObjectPtr KvDbDimStyleTable::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbDimStyleTable(), kvAdopt);
}

KvSmartPtr<KvDbDimStyleTable> KvDbDimStyleTable::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbDimStyleTable>(KvDbBuiltinType::kDimStyleTable);
}

KvDbDimStyleTable::KvDbDimStyleTable() : KvDbSymbolTable(new KvDbDimStyleTableImpl()) {}

KvDbDimStyleTableImpl* KvDbDimStyleTable::dimStyleTableImpl() const {
  return KvDbDimStyleTableImpl::of(this);
}

KvDbObjectId KvDbDimStyleTable::addRecord(KvDbSymbolTableRecord* record) {
  if (record && !KvDbDimStyleTableRecord::query(record))
    throw KvError_NotThatKindOfClass(record->dynamicClass(),
                                     KvDbDimStyleTableRecord::staticClass());
  const KvDbObjectId id = KvDbSymbolTable::addRecord(record);
  dimStyleTableImpl()->dimStyleIds_.pushBack(id);
  return id;
}

KvArray<KvDbObjectId> KvDbDimStyleTable::dimStyleIds() const {
  requireOpenForRead();
  return dimStyleTableImpl()->dimStyleIds_;
}

void KvDbDimStyleTable::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSymbolTable::writeDwgFields(filer);
  // The list is not kept up to date across edits, so none is claimed.
  if (filer.dwgVersion() > KvDb::kDwgAC1014) filer.writeUInt8(0);
}

void KvDbDimStyleTable::readDwgFields(KvDbDwgFiler& filer) {
  KvDbSymbolTable::readDwgFields(filer);
  if (filer.dwgVersion() <= KvDb::kDwgAC1014) return;
  // At most 255 references: reading past the data raises before the list grows far.
  const int32_t count = filer.readUInt8();
  KvArray<KvDbObjectId> ids;
  ids.reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    KvDbObjectId id;
    filer.readSoftPointerRef(id);
    ids.pushBack(id);
  }
  dimStyleTableImpl()->dimStyleIds_ = ids;
}

void KvDbDimStyleTable::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbSymbolTable::writeDxfFields(filer);
  if (filer.dwgVersion() > KvDb::kDwgAC1014) filer.writeSubclassMarker(KvString(kTableMarker));
}

KvResult KvDbDimStyleTable::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbSymbolTable::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kTableMarker))) return eOk;
  KvArray<KvDbObjectId>& ids = dimStyleTableImpl()->dimStyleIds_;
  ids.clear();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 71: {
        // Only reserves room; a count beyond what a table can list reserves no more than that.
        const int32_t count = filer.readInt16();
        if (count > ids.length() && count <= 0x7FFF) ids.reserve(count);
        break;
      }
      case 340: {
        KvDbObjectId id;
        filer.readObjectId(id);
        ids.pushBack(id);
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}

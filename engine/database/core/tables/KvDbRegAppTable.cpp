#include "KvDbRegAppTable.h"

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbBuiltinTableImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbSymbolTableImpl.h"
#include "KvError.h"

namespace {

const KvChar kAcad[] = u"ACAD";
const KvChar kRecordMarker[] = u"AcDbRegAppTableRecord";

// Host message numbers of the repair.
constexpr int32_t kMsgAcadMissing = 510;
constexpr int32_t kMsgAcadMisplaced = 511;
constexpr int32_t kMsgNot = 535;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetTo = 552;
constexpr int32_t kMsgCreated = 564;

class RegAppTableImpl : public KvDbBuiltinTableImpl {
 public:
  RegAppTableImpl() : KvDbBuiltinTableImpl(KvDbBuiltinType::kRegAppTableRecord, u"APPID") {}
  // The table's entries, then "ACAD": present and first.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
};

class RegAppRecordImpl : public KvDbSymbolTableRecordImpl {
 public:
  void putXrefBlockId(KvDbObjectId) override {}
  bool composeXrefName(int32_t, int32_t, const KvString&, int32_t, const KvString&) override {
    return false;
  }
  uint8_t dwgByte_ = 0;
};

RegAppRecordImpl* recordImplOf(const KvDbObject* record) {
  return static_cast<RegAppRecordImpl*>(KvDbObjectImpl::of(record));
}

}  // namespace

// --- table --------------------------------------------------------------------------------------

KvRxClass* KvDbRegAppTable::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kRegAppTable);
}

void KvDbRegAppTable::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kRegAppTable, &KvDbRegAppTable::pseudoConstructor,
                           KvDbSymbolTable::staticClass());
}

void KvDbRegAppTable::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kRegAppTable);
}

KvRxClass* KvDbRegAppTable::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbRegAppTable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTable::extensionFor(requested);
}

KvRxObjectPtr KvDbRegAppTable::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbRegAppTable(), kvAdopt);
}

KvSmartPtr<KvDbRegAppTable> KvDbRegAppTable::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbRegAppTable>(KvDbBuiltinType::kRegAppTable);
}

KvDbRegAppTable::KvDbRegAppTable() : KvDbSymbolTable(new RegAppTableImpl()) {}

void KvDbRegAppTable::ensureAcadRegApp(KvDbObjectId tableId, KvAuditInfo* audit) {
  const KvDbObjectPtr object = tableId.openOrThrow();
  const KvSmartPtr<KvDbRegAppTable> table = KvSmartPtr<KvDbRegAppTable>::queryFrom(object.get());
  if (!table) throw KvError_NotThatKindOfClass(object->dynamicClass(), staticClass());
  const bool fixing = !audit || audit->isFixing();
  // A drawing without host services reports with the runtime's own texts.
  auto message = [&table](int32_t id, int32_t value) {
    return kvdbMessageText(table.get(), id, int(value));
  };
  const KvString tableText = audit ? kvdbObjectDescription(table.get()) : KvString();
  int32_t errors = 0;
  KvDbSymbolTableImpl* t = table->tableImpl();
  int32_t position = 0;
  if (!t->findName(KvString(kAcad), false, position)) {
    if (audit) {
      ++errors;
      audit->printErrorText(tableText, message(kMsgAcadMissing, 0), message(kMsgInvalid, 0),
                            message(kMsgCreated, 0));
    }
    if (fixing) {
      table->upgradeToWrite();
      const KvSmartPtr<KvDbRegAppTableRecord> record = KvDbRegAppTableRecord::createInstance();
      record->putName(KvString(kAcad));
      table->addRecord(record.get());
    }
  }
  if (t->findName(KvString(kAcad), false, position)) {
    const KvDbObjectId acad = t->idAtIndexPosition(position);
    if (t->items_.empty() || t->items_[0] != acad) {
      if (audit) {
        ++errors;
        audit->printErrorText(tableText, message(kMsgAcadMisplaced, t->indexOfId(acad)),
                              message(kMsgNot, 0), message(kMsgSetTo, 0));
      }
      if (fixing) {
        table->upgradeToWrite();
        table->moveRecordToFront(acad);
      }
    }
  }
  if (audit && errors) {
    audit->addErrorsFound(errors);
    if (fixing) audit->addErrorsFixed(errors);
  }
}

void RegAppTableImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbBuiltinTableImpl::audit(self, info);
  if (!id_.isNull()) KvDbRegAppTable::ensureAcadRegApp(id_, &info);
}

KvDbObjectId KvDbDatabase::acadRegAppId() const {
  KvDbObjectId& cached = dbImpl_->acadRegAppId_;
  // A record renamed away from "ACAD", or one whose id was handed to another object, no longer
  // answers for the application even though its id lives on.
  if (!cached.isNull() && !cached.objectErased() &&
      kvdbCompareRecordNames(kvdbRecordNameOf(cached), KvString(kAcad)) == 0)
    return cached;
  cached = KvDbObjectId();
  const KvDbObjectId tableId = regAppTableId();
  KvDbObjectPtr object;
  if (tableId.isNull() || tableId.openCore(object, KvDb::openForReading) != eOk || !object)
    return cached;
  const KvSmartPtr<KvDbRegAppTable> table = KvSmartPtr<KvDbRegAppTable>::queryFrom(object.get());
  if (!table)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbRegAppTable::staticClass());
  cached = table->fetchRecordId(KvString(kAcad));
  return cached;
}

// --- record -------------------------------------------------------------------------------------

KvRxClass* KvDbRegAppTableRecord::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kRegAppTableRecord);
}

void KvDbRegAppTableRecord::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kRegAppTableRecord,
                           &KvDbRegAppTableRecord::pseudoConstructor,
                           KvDbSymbolTableRecord::staticClass());
}

void KvDbRegAppTableRecord::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kRegAppTableRecord);
}

KvRxClass* KvDbRegAppTableRecord::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbRegAppTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTableRecord::extensionFor(requested);
}

KvRxObjectPtr KvDbRegAppTableRecord::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbRegAppTableRecord(), kvAdopt);
}

KvSmartPtr<KvDbRegAppTableRecord> KvDbRegAppTableRecord::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbRegAppTableRecord>(KvDbBuiltinType::kRegAppTableRecord);
}

KvDbRegAppTableRecord::KvDbRegAppTableRecord() : KvDbSymbolTableRecord(new RegAppRecordImpl()) {}

uint8_t KvDbRegAppTableRecord::dwgByte() const {
  requireOpenForRead();
  return recordImplOf(this)->dwgByte_;
}

KvResult KvDbRegAppTableRecord::eraseHook(bool erasing) {
  if (erasing) {
    KvDbDatabase* database = KvDbObjectImpl::of(this)->database_;
    const KvDbObjectId own = KvDbObjectImpl::of(this)->id_;
    if (database && !own.isNull() && own == database->acadRegAppId())
      return eCannotBeErasedByCaller;
  }
  return KvDbSymbolTableRecord::eraseHook(erasing);
}

void KvDbRegAppTableRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSymbolTableRecord::writeDwgFields(filer);
  filer.writeUInt8(recordImplOf(this)->dwgByte_);
}

void KvDbRegAppTableRecord::readDwgFields(KvDbDwgFiler& filer) {
  KvDbSymbolTableRecord::readDwgFields(filer);
  recordImplOf(this)->dwgByte_ = filer.readUInt8();
}

void KvDbRegAppTableRecord::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbSymbolTableRecord::writeDxfFields(filer);
}

KvResult KvDbRegAppTableRecord::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbSymbolTableRecord::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kRecordMarker))) return eOk;
  RegAppRecordImpl* r = recordImplOf(this);
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 2:
        r->assignName(filer.readStringValue());
        break;
      case 70:
        r->flags_ = uint8_t(filer.readInt16());
        break;
      default:
        break;
    }
  }
  return eOk;
}

void KvDbRegAppTableRecord::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbSymbolTableRecord::writeR12DxfFields(filer);
}

KvResult KvDbRegAppTableRecord::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  RegAppRecordImpl* r = recordImplOf(this);
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    switch (filer.nextGroupCode()) {
      case 2:
        r->assignName(filer.readStringValue());
        break;
      case 70:
        r->flags_ = uint8_t(filer.readInt16());
        break;
      default:
        break;
    }
  }
  return eOk;
}

#include "KvDbLinetypeTable.h"

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfObjectFormat.h"
#include "KvDbHostAppServices.h"
#include "KvDbLinetypeTableImpl.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbSymbolTableImpl.h"
#include "KvError.h"

namespace {

const KvChar kByBlock[] = u"ByBlock";
const KvChar kByLayer[] = u"ByLayer";
const KvChar kContinuous[] = u"Continuous";

// Host message numbers of the audit.
constexpr int32_t kMsgMissing = 507;
constexpr int32_t kMsgContinuousIndex = 508;
constexpr int32_t kMsgByBlockName = 516;
constexpr int32_t kMsgByBlockListed = 517;
constexpr int32_t kMsgByLayerName = 518;
constexpr int32_t kMsgByLayerListed = 519;
constexpr int32_t kMsgNot = 535;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetTo = 552;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgRemoved = 565;

bool isLinetypeRecord(const KvRxObject* object) {
  const KvRxClass* linetype = kvdbBuiltinClass(KvDbBuiltinType::kLinetypeTableRecord);
  const KvRxClass* c = object ? object->dynamicClass() : nullptr;
  return c && linetype && c->derivesFrom(linetype);
}

bool isLive(KvDbObjectId id) { return !id.isNull() && !id.objectErased(); }

// The table's state without opening it when it is in memory (the caller may hold it open).
KvDbLinetypeTableImpl* tableStateOf(KvDbObjectId tableId) {
  if (tableId.isNull()) return nullptr;
  KvDbObject* object = tableId.stub()->object();
  KvDbObjectPtr opened;
  if (!object) {
    if (tableId.openCore(opened, KvDb::openForReading) != eOk) return nullptr;
    object = opened.get();
  }
  return KvDbLinetypeTable::query(object) ? KvDbLinetypeTableImpl::of(object) : nullptr;
}

}  // namespace

// --- database cache -----------------------------------------------------------------------------

KvDbObjectId KvDbDatabase::byLayerLinetypeId() const {
  KvDbObjectId& cached = dbImpl_->header_.ids.byLayerLinetype;
  if (!isLive(cached))
    if (const KvDbLinetypeTableImpl* t = tableStateOf(linetypeTableId())) cached = t->byLayerId_;
  return cached;
}

KvDbObjectId KvDbDatabase::byBlockLinetypeId() const {
  KvDbObjectId& cached = dbImpl_->header_.ids.byBlockLinetype;
  if (!isLive(cached))
    if (const KvDbLinetypeTableImpl* t = tableStateOf(linetypeTableId())) cached = t->byBlockId_;
  return cached;
}

KvDbObjectId KvDbDatabase::continuousLinetypeId() const {
  KvDbObjectId& cached = dbImpl_->header_.ids.continuousLinetype;
  if (!isLive(cached)) {
    if (KvDbLinetypeTableImpl* t = tableStateOf(linetypeTableId())) {
      int32_t position = 0;
      if (t->findName(KvString(kContinuous), false, position))
        cached = t->idAtIndexPosition(position);
    }
  }
  return cached;
}

// --- item map -----------------------------------------------------------------------------------

KvDbLinetypeTableImpl::KvDbLinetypeTableImpl()
    : KvDbBuiltinTableImpl(KvDbBuiltinType::kLinetypeTableRecord, u"LTYPE") {}

KvDbLinetypeTableImpl* KvDbLinetypeTableImpl::of(const KvDbObject* table) {
  return static_cast<KvDbLinetypeTableImpl*>(KvDbObjectImpl::of(table));
}

KvDbObjectId KvDbLinetypeTableImpl::idAtIndex(int32_t item) const {
  if (item == kByLayerIndex) return byLayerId_;
  if (item == kByBlockIndex) return byBlockId_;
  return KvDbSymbolTableImpl::idAtIndex(item);
}

int32_t KvDbLinetypeTableImpl::indexOfId(KvDbObjectId id) const {
  if (id.isNull() || id == byLayerId_) return kByLayerIndex;
  if (id == byBlockId_) return kByBlockIndex;
  return KvDbSymbolTableImpl::indexOfId(id);
}

KvString KvDbLinetypeTableImpl::nameAtIndex(int32_t item) const {
  if (item == kByLayerIndex) return KvString(kByLayer);
  if (item == kByBlockIndex) return KvString(kByBlock);
  return KvDbSymbolTableImpl::nameAtIndex(item);
}

int32_t KvDbLinetypeTableImpl::indexOfName(const KvString& name) {
  if (kvdbIsByLayerName(name)) return kByLayerIndex;
  if (kvdbIsByBlockName(name)) return kByBlockIndex;
  return KvDbSymbolTableImpl::indexOfName(name);
}

void KvDbLinetypeTableImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbBuiltinTableImpl::audit(self, info);
  auto* table = static_cast<KvDbLinetypeTable*>(self);
  const bool fixing = info.isFixing();
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  auto text = [host](int32_t id, auto... args) {
    return host ? host->formatMessageText(id, args...) : KvString();
  };
  int32_t errors = 0;
  KvDbObjectId candidate[2];  // ByBlock, ByLayer
  KvDbObjectId* slot[2] = {&byBlockId_, &byLayerId_};
  const KvChar* name[2] = {kByBlock, kByLayer};
  const int32_t wrongName[2] = {kMsgByBlockName, kMsgByLayerName};
  const int32_t listed[2] = {kMsgByBlockListed, kMsgByLayerListed};
  for (int k = 0; k < 2; ++k) {
    // An empty slot is left for the recreation below.
    if (slot[k]->isNull()) continue;
    const KvDbObjectPtr object = slot[k]->openOrThrow();
    if (!isLinetypeRecord(object.get()))
      throw KvError_NotThatKindOfClass(object->dynamicClass(),
                                       kvdbBuiltinClass(KvDbBuiltinType::kLinetypeTableRecord));
    auto* record = static_cast<KvDbSymbolTableRecord*>(object.get());
    const KvString recordName = record->recordImpl()->name_;
    if (kvdbCompareRecordNames(recordName, KvString(name[k])) == 0) continue;
    ++errors;
    info.printError(self, text(wrongName[k], recordName.c_str()), KvString(name[k]),
                    KvString(name[k]));
    int32_t position = 0;
    if (findName(KvString(name[k]), false, position)) {
      candidate[k] = idAtIndexPosition(position);
      ++errors;
      info.printError(self, text(listed[k]), text(kMsgInvalid), text(kMsgRemoved));
    }
    if (!fixing) continue;
    const int other = 1 - k;
    const KvDbObjectId held = *slot[k];
    *slot[k] = KvDbObjectId();
    if (kvdbCompareRecordNames(recordName, KvString(name[other])) == 0) {
      if (candidate[other].isNull()) candidate[other] = held;
    } else if (!findName(recordName, false, position)) {
      object->upgradeToWrite();
      table->KvDbSymbolTable::addRecord(record);
    }
  }
  for (int k = 0; k < 2; ++k) {
    if (!slot[k]->isNull()) continue;
    if (candidate[k].isNull()) {
      // Release 12 DXF files hold neither record: the slot is filled again.
      ++errors;
      info.printError(self, text(kMsgMissing, name[k]), text(kMsgInvalid), text(kMsgCreated));
    }
    if (!fixing) continue;
    if (!candidate[k].isNull()) {
      *slot[k] = candidate[k];
      if (database_) {
        KvDbHeaderVariables& h = database_->databaseImpl()->header_;
        (k == 0 ? h.ids.byBlockLinetype : h.ids.byLayerLinetype) = candidate[k];
      }
    } else {
      const KvDbLinetypeTableRecordPtr created = KvDbLinetypeTableRecord::createInstance();
      created->recordImpl()->assignName(KvString(name[k]));
      table->addRecord(created.get());
    }
  }
  if (fixing) {
    for (const KvDbObjectId& c : candidate) {
      if (c.isNull()) continue;
      for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] != c) continue;
        items_[i] = KvDbObjectId();
        std::erase(index_, int32_t(i));
      }
    }
  }
  int32_t position = 0;
  if (!findName(KvString(kContinuous), false, position)) {
    ++errors;
    info.printError(self, text(kMsgMissing, kContinuous), text(kMsgInvalid), text(kMsgCreated));
    if (fixing) {
      const KvDbLinetypeTableRecordPtr created = KvDbLinetypeTableRecord::createInstance();
      created->recordImpl()->assignName(KvString(kContinuous));
      table->addRecord(created.get());
    }
  } else {
    const KvDbObjectId continuous = idAtIndexPosition(position);
    if (items_.empty() || items_[0] != continuous) {
      ++errors;
      info.printError(self, text(kMsgContinuousIndex, int(indexOfId(continuous))), text(kMsgNot, 0),
                      text(kMsgSetTo, 0));
      if (fixing) table->moveRecordToFront(continuous);
    }
  }
  if (errors) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}

// --- table --------------------------------------------------------------------------------------

KvRxClass* KvDbLinetypeTable::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kLinetypeTable);
}

void KvDbLinetypeTable::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kLinetypeTable, &KvDbLinetypeTable::pseudoConstructor,
                           KvDbSymbolTable::staticClass());
}

void KvDbLinetypeTable::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kLinetypeTable);
}

KvRxClass* KvDbLinetypeTable::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbLinetypeTable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTable::extensionFor(requested);
}

KvRxObjectPtr KvDbLinetypeTable::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbLinetypeTable(), kvAdopt);
}

KvSmartPtr<KvDbLinetypeTable> KvDbLinetypeTable::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbLinetypeTable>(KvDbBuiltinType::kLinetypeTable);
}

KvDbLinetypeTable::KvDbLinetypeTable() : KvDbSymbolTable(new KvDbLinetypeTableImpl()) {}

KvDbLinetypeTableImpl* KvDbLinetypeTable::linetypeTableImpl() const {
  return KvDbLinetypeTableImpl::of(this);
}

KvDbObjectId KvDbLinetypeTable::fetchRecordId(const KvString& name, bool allowErased) const {
  requireOpenForRead();
  if (kvdbIsByBlockName(name)) return linetypeTableImpl()->byBlockId_;
  if (kvdbIsByLayerName(name)) return linetypeTableImpl()->byLayerId_;
  return KvDbSymbolTable::fetchRecordId(name, allowErased);
}

KvDbSymbolTableRecordPtr KvDbLinetypeTable::openRecord(const KvString& name, KvDb::OpenMode mode,
                                                       bool allowErased) const {
  if (!kvdbIsByBlockName(name) && !kvdbIsByLayerName(name))
    return KvDbSymbolTable::openRecord(name, mode, allowErased);
  const KvDbObjectId id = fetchRecordId(name, allowErased);
  if (id.isNull()) return nullptr;
  return KvDbSymbolTableRecord::require(id.openOrThrow(mode, allowErased).get());
}

bool KvDbLinetypeTable::containsId(KvDbObjectId id) const {
  requireOpenForRead();
  if (id.isNull()) return false;
  const KvDbLinetypeTableImpl* t = linetypeTableImpl();
  if (id == t->byBlockId_ || id == t->byLayerId_) return true;
  return KvDbSymbolTable::containsId(id);
}

bool KvDbLinetypeTable::containsName(const KvString& name) const {
  if (kvdbIsByBlockName(name) || kvdbIsByLayerName(name)) {
    requireOpenForRead();
    return true;
  }
  return KvDbSymbolTable::containsName(name);
}

KvSmartPtr<KvDbSymbolTableIterator> KvDbLinetypeTable::newIterator(bool atBeginning,
                                                                   bool skipErased) const {
  requireOpenForRead();
  KvSmartPtr<KvDbSymbolTableIterator> it =
      KvRxObjectImpl<KvDbLinetypeTableIterator>::createObject(linetypeTableImpl());
  it->start(atBeginning, skipErased);
  return it;
}

KvDbObjectId KvDbLinetypeTable::addRecord(KvDbSymbolTableRecord* record) {
  if (record && !isLinetypeRecord(record))
    throw KvError_NotThatKindOfClass(record->dynamicClass(),
                                     kvdbBuiltinClass(KvDbBuiltinType::kLinetypeTableRecord));
  requireOpenForWrite();
  if (!record) return KvDbSymbolTable::addRecord(record);
  const KvString name = record->recordImpl()->name_;
  const bool byBlock = kvdbIsByBlockName(name);
  if (!byBlock && !kvdbIsByLayerName(name)) return KvDbSymbolTable::addRecord(record);
  KvDbLinetypeTableImpl* t = linetypeTableImpl();
  KvDbObjectId& slot = byBlock ? t->byBlockId_ : t->byLayerId_;
  if (isLive(slot)) throw KvError_DuplicateRecordName(slot);
  KvDbObjectId id = KvDbObjectImpl::of(record)->id_;
  if (!id.isNull()) {
    record->assignOwnerId(t->id_);
  } else {
    if (!t->database_) throw KvError(eNoDatabase);
    id = t->database_->addObject(record, t->id_);
  }
  slot = id;
  if (t->database_) {
    KvDbHeaderVariables& h = t->database_->databaseImpl()->header_;
    (byBlock ? h.ids.byBlockLinetype : h.ids.byLayerLinetype) = id;
  }
  return id;
}

KvDbObjectId KvDbLinetypeTable::byLayerIdRef() const {
  requireOpenForRead();
  return linetypeTableImpl()->byLayerId_;
}

KvDbObjectId KvDbLinetypeTable::byBlockIdRef() const {
  requireOpenForRead();
  return linetypeTableImpl()->byBlockId_;
}

void KvDbLinetypeTable::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSymbolTable::writeDwgFields(filer);
  filer.writeHardOwnerRef(linetypeTableImpl()->byBlockId_);
  filer.writeHardOwnerRef(linetypeTableImpl()->byLayerId_);
}

void KvDbLinetypeTable::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbSymbolTable::readDwgFields(filer);
  filer.readHardOwnerRef(linetypeTableImpl()->byBlockId_);
  filer.readHardOwnerRef(linetypeTableImpl()->byLayerId_);
}

void KvDbLinetypeTable::writeDxf(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxf(filer);
  if (filer.filerKind() != KvDb::kFileFiler) return;
  const KvDbLinetypeTableImpl* t = linetypeTableImpl();
  const bool release12 = filer.dwgVersion() <= KvDb::kDwgAC1009;
  for (KvSmartPtr<KvDbSymbolTableIterator> it = newIterator(); !it->done(); it->step()) {
    const KvDbSymbolTableRecordPtr record = it->openRecord();
    if (!record || KvDbObjectImpl::of(record.get())->database_ != t->database_) continue;
    const KvString& name = record->recordImpl()->name_;
    if (release12 && (kvdbIsByBlockName(name) || kvdbIsByLayerName(name))) continue;
    record->writeDxf(filer);
  }
  filer.writeString(KvDbDxfFormat::kCodeRecordName, KvString(KvDbDxfFormat::kEndTable.text));
}

// --- iterator -----------------------------------------------------------------------------------

KV_RX_DEFINE_MEMBERS(KvDbLinetypeTableIterator, KvDbSymbolTableIterator, nullptr)

KvDbLinetypeTableIterator::KvDbLinetypeTableIterator(const KvDbLinetypeTableImpl* table)
    : KvDbSlottedTableIterator(&table->items_, &table->byBlockId_, &table->byLayerId_) {}

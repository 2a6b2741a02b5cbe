#include "KvDbBlockTable.h"

#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTableImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfObjectFormat.h"
#include "KvDbFileType.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"

namespace {

const KvChar kModelSpace[] = u"*Model_Space";
const KvChar kPaperSpace[] = u"*Paper_Space";

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgEmptyRecordName = 666;
constexpr int32_t kMsgDuplicateRecordName = 669;
constexpr int32_t kMsgIgnored = 695;

bool isBlockRecord(const KvRxObject* object) {
  const KvRxClass* record = kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord);
  const KvRxClass* c = object ? object->dynamicClass() : nullptr;
  return c && record && c->derivesFrom(record);
}

bool sameName(const KvString& a, const KvChar* b) { return kvdbCompareRecordNames(a, b) == 0; }

// The current name of a space record; KvError_NotThatKindOfClass for an object of another class.
bool spaceRecordCarries(KvDbObjectId id, const KvString& name) {
  if (id.isNull()) return false;
  const KvDbObjectPtr object = id.openOrThrow(KvDb::openForReading, true);
  if (!isBlockRecord(object.get()))
    throw KvError_NotThatKindOfClass(object->dynamicClass(),
                                     kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord));
  return kvdbCompareRecordNames(KvDbSymbolTableRecordImpl::of(object.get())->fetchName(), name) ==
         0;
}

}  // namespace

bool kvdbIsModelSpaceName(const KvString& name, KvDb::DwgVersion version) {
  return sameName(name, version > KvDb::kDwgAC1009 ? kModelSpace : u"$MODEL_SPACE");
}

bool kvdbIsPaperSpaceName(const KvString& name, KvDb::DwgVersion version) {
  return sameName(name, version > KvDb::kDwgAC1009 ? kPaperSpace : u"$PAPER_SPACE");
}

// --- item map -----------------------------------------------------------------------------------

KvDbBlockTableImpl::KvDbBlockTableImpl()
    : KvDbBuiltinTableImpl(KvDbBuiltinType::kBlockTableRecord, u"BLOCK_RECORD") {}

void KvDbBlockTableImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                          KvDb::DwgVersion version) {
  if (format != kFileTypeDwg && version <= KvDb::kDwgAC1009) {
    const struct {
      const KvChar* oldName;
      KvDbObjectId space;
    } spaces[] = {{u"$MODEL_SPACE", modelSpaceId_}, {u"$PAPER_SPACE", paperSpaceId_}};
    for (const auto& s : spaces) {
      int32_t position = 0;
      if (findName(KvString(s.oldName), false, position)) {
        const KvDbObjectId listed = idAtIndexPosition(position);
        if (listed != s.space) listed.openOrThrow(KvDb::openForWriting)->setErased(true);
      }
      if (s.space.isNull()) continue;
      const KvDbObjectPtr record = s.space.openOrThrow(KvDb::openForWriting);
      record->requireOpenForWrite();
      // Both the stored and the full name: the record's own conversion for old versions starts
      // from the stored one.
      KvDbSymbolTableRecordImpl* named = KvDbSymbolTableRecordImpl::of(record.get());
      named->name_ = KvString(s.oldName);
      named->assignName(named->name_);
    }
  }
  KvDbBuiltinTableImpl::downgradeForSave(self, format, version);
}

KvDbBlockTableImpl* KvDbBlockTableImpl::of(const KvDbObject* table) {
  return static_cast<KvDbBlockTableImpl*>(KvDbObjectImpl::of(table));
}

void KvDbBlockTableImpl::renumberRecords() {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].isNull()) continue;
    KvDbObjectPtr object;
    if (items_[i].openCore(object, KvDb::openForWriting, true) != eOk) continue;
    if (KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object.get()))
      record->renumberAnonymousName(int32_t(i));
  }
  sorted_ = false;
}

void KvDbBlockTableImpl::finishRecordsAfterLoad(KvDb::DwgVersion version) {
  std::vector<KvDbObjectId> ids{modelSpaceId_, paperSpaceId_};
  ids.insert(ids.end(), items_.begin(), items_.end());
  for (const KvDbObjectId& id : ids) {
    if (id.isNull() || id.objectErased()) continue;
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForWriting) != eOk) continue;
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object.get());
    if (!record) continue;
    // One damaged record must not cost the drawing: it keeps the names the file gave it.
    try {
      record->takeNameFromBlockBegin(version);
      record->restoreDynamicBlockName();
    } catch (const KvError&) {
    }
  }
}

// --- table --------------------------------------------------------------------------------------

KvRxClass* KvDbBlockTable::staticClass() { return kvdbBuiltinClass(KvDbBuiltinType::kBlockTable); }

void KvDbBlockTable::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kBlockTable, &KvDbBlockTable::pseudoConstructor,
                           KvDbSymbolTable::staticClass());
}

void KvDbBlockTable::unregisterClass() { kvdbUnregisterBuiltinClass(KvDbBuiltinType::kBlockTable); }

KvRxClass* KvDbBlockTable::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbBlockTable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTable::extensionFor(requested);
}

KvRxObjectPtr KvDbBlockTable::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbBlockTable(), kvAdopt);
}

KvSmartPtr<KvDbBlockTable> KvDbBlockTable::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbBlockTable>(KvDbBuiltinType::kBlockTable);
}

KvDbBlockTable::KvDbBlockTable() : KvDbSymbolTable(new KvDbBlockTableImpl()) {}

KvDbBlockTableImpl* KvDbBlockTable::blockTableImpl() const { return KvDbBlockTableImpl::of(this); }

KvDbObjectId KvDbBlockTable::fetchRecordId(const KvString& name, bool allowErased) const {
  requireOpenForRead();
  const KvDbBlockTableImpl* t = blockTableImpl();
  if (spaceRecordCarries(t->modelSpaceId_, name)) return t->modelSpaceId_;
  if (spaceRecordCarries(t->paperSpaceId_, name)) return t->paperSpaceId_;
  return KvDbSymbolTable::fetchRecordId(name, allowErased);
}

KvDbSymbolTableRecordPtr KvDbBlockTable::openRecord(const KvString& name, KvDb::OpenMode mode,
                                                    bool allowErased) const {
  requireOpenForRead();
  const KvDbBlockTableImpl* t = blockTableImpl();
  KvDbObjectId id;
  if (sameName(name, kModelSpace))
    id = t->modelSpaceId_;
  else if (sameName(name, kPaperSpace))
    id = t->paperSpaceId_;
  else
    id = fetchRecordId(name, allowErased);
  if (id.isNull()) return nullptr;
  return KvDbSymbolTableRecord::require(id.openOrThrow(mode, allowErased).get());
}

bool KvDbBlockTable::containsId(KvDbObjectId id) const {
  requireOpenForRead();
  if (id.isNull()) return false;
  const KvDbBlockTableImpl* t = blockTableImpl();
  if (id == t->modelSpaceId_ || id == t->paperSpaceId_) return true;
  return KvDbSymbolTable::containsId(id);
}

bool KvDbBlockTable::containsName(const KvString& name) const {
  requireOpenForRead();
  if (sameName(name, kModelSpace) || sameName(name, kPaperSpace)) return true;
  return KvDbSymbolTable::containsName(name);
}

KvSmartPtr<KvDbSymbolTableIterator> KvDbBlockTable::newIterator(bool atBeginning,
                                                                bool skipErased) const {
  requireOpenForRead();
  KvSmartPtr<KvDbSymbolTableIterator> it =
      KvRxObjectImpl<KvDbBlockTableIterator>::createObject(blockTableImpl());
  it->start(atBeginning, skipErased);
  return it;
}

KvDbObjectId KvDbBlockTable::addRecord(KvDbSymbolTableRecord* record) {
  requireOpenForWrite(false, false);
  if (!record) throw KvError(eInvalidInput);
  if (!isBlockRecord(record))
    throw KvError_NotThatKindOfClass(record->dynamicClass(),
                                     kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord));
  KvDbBlockTableImpl* t = blockTableImpl();
  auto* r = KvDbBlockTableRecordImpl::of(record);
  const KvString stored = r->name_;
  if (!stored.isEmpty() && stored[0] == u'*') {
    if (!r->id_.isNull() && t->indexOfId(r->id_) >= 0) throw KvError_DuplicateRecordName(r->id_);
    const bool anonymous = stored.length() == 2 || (stored.length() > 2 && stored[2] == u'|');
    if (anonymous) r->flags_ |= KvDbBlockFlags::kAnonymous;
    const bool model = !anonymous && t->modelSpaceId_.isNull() && sameName(stored, kModelSpace);
    const bool paper =
        !anonymous && !model && t->paperSpaceId_.isNull() && sameName(stored, kPaperSpace);
    if (model || paper) {
      KvDbObjectId id = r->id_;
      if (id.isNull()) {
        if (!t->database_) throw KvError(eNoDatabase);
        id = t->database_->addObject(record, t->id_);
      } else {
        record->assignOwnerId(t->id_);
      }
      requireOpenForWrite();
      (model ? t->modelSpaceId_ : t->paperSpaceId_) = id;
      if (model) t->database_->databaseImpl()->header_.ids.modelSpaceBlock = id;
      r->entities().moveToDatabase();
      return id;
    }
    if (r->statusWord_ & KvDbBlockStatus::kNameNotNormal)
      r->fullName_.setFormatted(u"%ls%d", stored.c_str(), int(t->items_.size()));
  }
  const KvDbObjectId id = KvDbSymbolTable::addRecord(record);
  r->entities().moveToDatabase();
  return id;
}

KvDbObjectId KvDbBlockTable::modelSpaceIdRef() const {
  requireOpenForRead();
  return blockTableImpl()->modelSpaceId_;
}

KvDbObjectId KvDbBlockTable::paperSpaceIdRef() const {
  requireOpenForRead();
  return blockTableImpl()->paperSpaceId_;
}

void KvDbBlockTable::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTable::writeDwgFields(filer);
  filer.writeHardOwnerRef(blockTableImpl()->modelSpaceId_);
  filer.writeHardOwnerRef(blockTableImpl()->paperSpaceId_);
}

void KvDbBlockTable::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbSymbolTable::readDwgFields(filer);
  filer.readHardOwnerRef(blockTableImpl()->modelSpaceId_);
  filer.readHardOwnerRef(blockTableImpl()->paperSpaceId_);
}

KvResult KvDbBlockTable::readDxf(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult fields = KvDbObject::readDxf(filer);
  if (fields != eOk) return fields;
  KvDbBlockTableImpl* t = blockTableImpl();
  KvDbDatabase* database = filer.database() ? filer.database() : t->database_;
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  auto text = [host](int32_t id, auto... args) {
    return host ? host->formatMessageText(id, args...) : KvString();
  };
  const KvDb::DwgVersion version = filer.dwgVersion();
  // Every pass consumes at least the group 0 of one object, so the file's end ends the loop.
  for (;;) {
    if (filer.nextGroupCode() != KvDbDxfFormat::kCodeRecordName) kvThrowError(eBadDxfSequence);
    if (filer.readStringValue() == KvString(KvDbDxfFormat::kEndTable.text)) return eOk;
    filer.pushBackItem();
    KvDbFilerController* controller = filer.controller();
    if (!controller) kvThrowError(eNotApplicable);
    const KvDbObjectPtr object = controller->loadDxfObject(filer);
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object.get());
    if (!record && object) {
      // A damaged type name makes an object of another class (a proxy object, an entity) among
      // the block records: it is left out, named, and the rest of the table is read.
      const KvString message(u"no record of table BLOCK_RECORD");
      if (KvDbAuditInfo* audit = filer.auditInfo()) {
        audit->printError(object.get(), message, text(kMsgInvalid), text(kMsgIgnored));
        audit->addErrorsFound(1);
        audit->addErrorsFixed(1);
      } else if (host) {
        host->reportWarningText(kvdbObjectDescription(object.get()) + u": " + message + u" - " +
                                text(kMsgIgnored));
      }
      if (!object->id().isNull() && !object->id().objectErased()) object->setErased(true);
      continue;
    }
    if (!record)
      throw KvError_NotThatKindOfClass(nullptr,
                                       kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord));
    KvDbBlockTableRecordImpl* r = record->blockImpl();
    if (!r->hasState(KvDbObjectState::kNew) || containsId(r->id_)) continue;
    KvString name = r->fullName_;
    const auto report = [&](const KvString& message, const KvString& repair, bool dash) {
      if (KvDbAuditInfo* audit = filer.auditInfo()) {
        audit->printError(record.get(), message, text(kMsgInvalid), repair);
        audit->addErrorsFound(1);
        audit->addErrorsFixed(1);
      } else if (host) {
        host->reportWarningText(kvdbObjectDescription(record.get()) + u": " + message +
                                (dash ? KvString(u" - ") + repair : KvString()));
      }
    };
    if (name.isEmpty()) {
      name = kvdbAuditGeneratedNameNumbered(0, host);
      r->name_ = name;
      r->fullName_ = name;
      report(text(kMsgEmptyRecordName), name, true);
    }
    if (kvdbIsModelSpaceName(name, version) || kvdbIsPaperSpaceName(name, version)) {
      addRecord(record.get());
    } else if (fetchRecordId(name).isNull()) {
      KvDbSymbolTable::addRecord(record.get());
    } else {
      report(text(kMsgDuplicateRecordName, name.c_str()), text(kMsgIgnored), true);
      record->setErased(true);
      continue;
    }
    if (r->fullName_ != name) {
      r->fullName_ = name;
      t->sorted_ = false;
    }
  }
}

void KvDbBlockTable::applyUndoRecord(KvDbUndoFiler* filer) { KvDbObject::applyUndoRecord(filer); }

// --- active paper space -------------------------------------------------------------------------

void kvdbActivatePaperSpaceBlock(KvDbBlockTable* table, KvDbObjectId recordId) {
  if (!table) throw KvError(eNullObjectPointer);
  table->requireOpenForRead();
  KvDbBlockTableImpl* t = table->blockTableImpl();
  if (recordId.isNull()) throw KvError(eKeyNotFound);
  if (recordId != t->paperSpaceId_) {
    const int32_t index = t->indexOfId(recordId);
    if (index < 0) throw KvError(eKeyNotFound);
    const KvDbBlockTableRecordPtr incoming =
        KvDbBlockTableRecord::query(recordId.openOrThrow(KvDb::openForWriting).get());
    if (!incoming)
      throw KvError_NotThatKindOfClass(recordId.objectClass(),
                                       kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord));
    table->upgradeToWrite();
    table->requireOpenForWrite();
    incoming->requireOpenForWrite();
    KvDbBlockTableRecordImpl* in = incoming->blockImpl();
    const KvDbObjectId previous = t->paperSpaceId_;
    if (!previous.isNull()) {
      const KvDbObjectPtr outgoing = previous.openOrThrow(KvDb::openForWriting, true);
      if (!isBlockRecord(outgoing.get()))
        throw KvError_NotThatKindOfClass(outgoing->dynamicClass(),
                                         kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord));
      outgoing->requireOpenForWrite();
      KvDbBlockTableRecordImpl* out = KvDbBlockTableRecordImpl::of(outgoing.get());
      // The numbered name goes with the place in the item list, so the name index keeps its
      // order.
      out->fullName_.setFormatted(u"%ls%d", out->name_.c_str(), int(index));
    }
    in->fullName_ = in->name_;
    t->items_[size_t(index)] = previous;
    t->paperSpaceId_ = recordId;
    t->sorted_ = false;
  }
  if (KvDbDatabase* database = t->database_)
    database->databaseImpl()->header_.ids.paperSpaceBlock = recordId;
}

// --- iterator -----------------------------------------------------------------------------------

KV_RX_DEFINE_MEMBERS(KvDbBlockTableIterator, KvDbSymbolTableIterator, nullptr)

KvDbBlockTableIterator::KvDbBlockTableIterator(const KvDbBlockTableImpl* table)
    : KvDbSlottedTableIterator(&table->items_, &table->modelSpaceId_, &table->paperSpaceId_) {}

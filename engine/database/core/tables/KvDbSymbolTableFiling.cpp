// What symbol tables and the record base write to and read from DWG and DXF filers.
#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfObjectFormat.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbUndoXlateFiler.h"
#include "KvError.h"

using namespace KvDbRecordFlags;

namespace {

const KvChar kRecordMarker[] = u"AcDbSymbolTableRecord";
const KvChar kTableMarker[] = u"AcDbSymbolTable";

// Host message numbers.
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgEmptyRecordName = 666;
constexpr int32_t kMsgDuplicateRecordName = 669;
constexpr int32_t kMsgIgnored = 695;

// Group 70 holds 16 bits: larger tables state the largest count it can hold rather than a
// negative one.
int16_t countGroup(size_t count) { return int16_t(count > 0x7FFF ? 0x7FFF : count); }

bool isOfBuiltin(const KvRxClass* c, uint16_t number) {
  const KvRxClass* builtin = kvdbBuiltinClass(number);
  return c && builtin && c->derivesFrom(builtin);
}

KvDbDatabase* databaseOf(const KvDbFiler& filer, const KvDbObjectImpl* impl) {
  KvDbDatabase* database = filer.database();
  return database ? database : impl->database_;
}

bool visRetainOf(const KvDbDatabase* database) {
  return database && database->databaseImpl()->header_.vars.VISRETAIN;
}

// The owner groups a table writes after its name: handle, reactors, extension dictionary, owner.
void writeTableObjectGroups(KvDbDxfFiler& filer, const KvDbObjectImpl* impl) {
  filer.writeHandle(5, impl->id_.isNull() ? KvDbHandle() : impl->id_.handle());
  const bool file = filer.filerKind() == KvDb::kFileFiler;
  if (!impl->persistentReactors().isEmpty()) {
    filer.writeString(102, KvStaticString(u"{ACAD_REACTORS"));
    for (const KvDbObjectId& r : impl->persistentReactors())
      if (!file || kvdbReactorToFile(r)) filer.writeObjectId(330, r);
    filer.writeString(102, KvStaticString(u"}"));
  }
  const KvDbObjectId dictionary = impl->extensionDictionary();
  if (!dictionary.isNull() && !dictionary.objectErased() && !kvdbLeftOutOfFile(dictionary)) {
    filer.writeString(102, KvStaticString(u"{ACAD_XDICTIONARY"));
    filer.writeObjectId(360, dictionary);
    filer.writeString(102, KvStaticString(u"}"));
  }
  filer.writeObjectId(330, impl->id_.isNull() ? KvDbObjectId() : impl->ownerId());
}

void skipSubclass(KvDbDxfFiler& filer, const KvChar* marker) {
  if (!filer.atSubclassMarker(KvString(marker))) return;
  while (!filer.atSubclassDataEnd())
    filer.nextGroupCode();
}

// A record the file lists: live, of the table's database and, unless VISRETAIN is on, not
// dependent on an external reference.
bool isListed(const KvDbSymbolTableRecord* record, const KvDbDatabase* database, bool visRetain) {
  const KvDbSymbolTableRecordImpl* r = KvDbSymbolTableRecordImpl::of(record);
  // A record the save leaves out is neither written nor counted.
  return r->database_ == database && (visRetain || !(r->flags_ & kXrefDependent)) &&
         !kvdbLeftOutOfFile(r->id_);
}

// A record that a DXF file's table could not take: counted into the audit when the load
// recovers, otherwise a host warning.
void reportRejectedRecord(KvDbDxfFiler& filer, const KvDbObject* record, KvDbDatabase* database,
                          const KvString& message) {
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (!host) return;
  const KvString ignored = host->formatMessageText(kMsgIgnored);
  if (KvDbAuditInfo* audit = filer.auditInfo()) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printError(record, message, host->formatMessageText(kMsgInvalid), ignored);
    return;
  }
  host->reportWarningText(kvdbObjectDescription(record) + u":" + message + u" - " + ignored);
}

// An in-memory copy filer: what a copy carries of an object, as its class files it.
class CopyFiler : public KvDbUndoXlateFiler {
 public:
  using KvDbUndoXlateFiler::KvDbUndoXlateFiler;
  KvDb::FilerKind filerKind() const override { return KvDb::kCopyFiler; }
};

void copyObjectInto(KvDbObject& target, const KvDbObject& source, KvDbDatabase* database) {
  KvSmartPtr<CopyFiler> filer(new KvRxObjectImpl<CopyFiler>(database), kvAdopt);
  source.writeToDwgFiler(*filer);
  filer->seek(0, KvDb::kSeekFromStart);
  target.readFromDwgFiler(*filer);
}

}  // namespace

// --- record base --------------------------------------------------------------------------------

void KvDbSymbolTableRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbSymbolTableRecordImpl* r = recordImpl();
  filer.writeString(r->name_);
  const uint8_t flags = r->flags_;
  if (filer.filerKind() != KvDb::kFileFiler) {
    filer.writeUInt8(flags);
  } else if (filer.dwgVersion() <= KvDb::kDwgAC1018) {
    // Every record is written as referenced.
    filer.writeBool(true);
    filer.writeInt16((flags & kXrefResolved) ? 1 : 0);
    filer.writeBool((flags & kXrefDependent) != 0);
  } else {
    filer.writeInt16((flags & kXrefDependent) ? 0x100 : 0);
  }
  filer.writeHardPointerRef((flags & kXrefDependent) ? r->xrefBlockId_ : KvDbObjectId());
}

void KvDbSymbolTableRecord::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbSymbolTableRecordImpl* r = recordImpl();
  const KvString name = filer.readString();
  // An undo or copy that puts another name back leaves the owner's index out of order.
  if (name != r->name_) r->markOwnerUnsorted();
  r->name_ = name;
  uint8_t flags = r->flags_;
  if (filer.filerKind() != KvDb::kFileFiler) {
    flags = filer.readUInt8();
  } else if (filer.dwgVersion() <= KvDb::kDwgAC1018) {
    const bool referenced = filer.readBool();
    const int16_t xrefIndex = filer.readInt16();
    const bool dependent = filer.readBool();
    flags = uint8_t(flags & ~(kReferenced | kXrefResolved | kXrefDependent));
    if (referenced) flags |= kReferenced;
    if (xrefIndex & 1) flags |= kXrefResolved;
    if (dependent) flags |= kXrefDependent;
  } else {
    const int16_t dependence = filer.readInt16();
    flags = uint8_t(flags & ~kXrefDependent);
    if (dependence & 0x100) flags |= kXrefDependent;
  }
  r->flags_ = flags;
  filer.readHardPointerRef(r->xrefBlockId_);
}

void KvDbSymbolTableRecord::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbSymbolTableRecordImpl* r = recordImpl();
  filer.writeSubclassMarker(KvStaticString(kRecordMarker));
  const KvRxClass* c = dynamicClass();
  filer.writeSubclassMarker(c ? c->className() : KvString());
  const KvString name = r->nameForDxf();
  // Only shape-file text styles and VX records go without a name.
  const bool mayBeUnnamed =
      (isOfBuiltin(c, KvDbBuiltinType::kTextStyleTableRecord) && (r->flags_ & kShapeFile)) ||
      isOfBuiltin(c, KvDbBuiltinType::kVXTableRecord);
  if (name.isEmpty() && !mayBeUnnamed) throw KvError(eInvalidSymbolTableName);
  filer.writeString(2, name);
  if (!isOfBuiltin(c, KvDbBuiltinType::kBlockTableRecord))
    filer.writeUInt8(70, uint8_t(r->flags_ & 0xBF));
}

KvResult KvDbSymbolTableRecord::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  skipSubclass(filer, kRecordMarker);
  return eOk;
}

void KvDbSymbolTableRecord::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  const KvDbSymbolTableRecordImpl* r = recordImpl();
  filer.writeString(2, r->nameForDxf());
  filer.writeUInt8(70, uint8_t(r->flags_ & 0xBF));
}

KvResult KvDbSymbolTableRecord::readR12DxfFields(KvDbDxfFiler&) { return eNotApplicable; }

// --- table base ---------------------------------------------------------------------------------

int32_t KvDbSymbolTable::countWritableRecords(bool visRetain) const {
  requireOpenForRead();
  const KvDbDatabase* database = tableImpl()->database_;
  int32_t count = 0;
  for (KvSmartPtr<KvDbSymbolTableIterator> it = newIterator(); !it->done(); it->step()) {
    const KvDbSymbolTableRecordPtr record = it->openRecord();
    if (record && isListed(record.get(), database, visRetain)) ++count;
  }
  return count;
}

void KvDbSymbolTable::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbSymbolTableImpl* t = tableImpl();
  filer.writeInt32(int32_t(t->items_.size()));
  if (filer.filerKind() != KvDb::kFileFiler) {
    for (const KvDbObjectId& id : t->items_)
      filer.writeSoftOwnerRef(id);
    return;
  }
  const KvDbDatabase* database = databaseOf(filer, t);
  const bool visRetain = visRetainOf(database);
  const KvRxClass* c = dynamicClass();
  const bool keepAll = visRetain && (isOfBuiltin(c, KvDbBuiltinType::kLayerTable) ||
                                     isOfBuiltin(c, KvDbBuiltinType::kTextStyleTable));
  const bool keepOwn = visRetain && isOfBuiltin(c, KvDbBuiltinType::kLinetypeTable);
  for (const KvDbObjectId& id : t->items_) {
    KvDbObjectId written = id;
    if (keepOwn) {
      if (!id.isNull() && id.owningDatabase() != t->database_) written = KvDbObjectId();
    } else if (!keepAll) {
      KvDbObjectPtr object;
      written = KvDbObjectId();
      if (!id.isNull() && id.openCore(object, KvDb::openForReading) == eOk) {
        const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::query(object.get());
        if (!record)
          throw KvError_NotThatKindOfClass(object->dynamicClass(),
                                           KvDbSymbolTableRecord::staticClass());
        if (isListed(record.get(), t->database_, false)) written = id;
      }
    }
    filer.writeSoftOwnerRef(written);
  }
}

void KvDbSymbolTable::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbSymbolTableImpl* t = tableImpl();
  t->clearItems();
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  // The count comes from outside: room is reserved only for what the data can plausibly hold;
  // reading past the data raises before the loop runs away.
  t->items_.reserve(size_t(count < 4096 ? count : 4096));
  for (int32_t i = 0; i < count; ++i) {
    KvDbObjectId id;
    filer.readSoftOwnerRef(id);
    if (id.isNull())
      t->items_.push_back(id);
    else
      t->appendLoadedItem(id);
  }
  if (filer.filerKind() == KvDb::kFileFiler)
    while (!t->items_.empty() && t->items_.back().isNull())
      t->items_.pop_back();
}

void KvDbSymbolTable::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  const KvDbSymbolTableImpl* t = tableImpl();
  filer.writeString(2, t->tableDxfName());
  writeTableObjectGroups(filer, t);
  filer.writeSubclassMarker(KvStaticString(kTableMarker));
  int32_t count = int32_t(t->items_.size());
  if (filer.filerKind() == KvDb::kFileFiler)
    count = countWritableRecords(visRetainOf(databaseOf(filer, t)));
  filer.writeInt16(70, countGroup(size_t(count)));
}

KvResult KvDbSymbolTable::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  skipSubclass(filer, kTableMarker);
  return eOk;
}

void KvDbSymbolTable::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  const KvDbSymbolTableImpl* t = tableImpl();
  filer.writeString(2, t->tableDxfName());
  filer.writeInt16(70, countGroup(t->index_.size()));
}

KvResult KvDbSymbolTable::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  while (!filer.atSubclassDataEnd())
    filer.nextGroupCode();
  return eOk;
}

void KvDbSymbolTable::writeDxf(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxf(filer);
  if (filer.filerKind() != KvDb::kFileFiler) return;
  const KvDbSymbolTableImpl* t = tableImpl();
  const bool visRetain = visRetainOf(databaseOf(filer, t));
  KvDbFilerController* const controller = filer.controller();
  for (KvSmartPtr<KvDbSymbolTableIterator> it = newIterator(); !it->done(); it->step()) {
    const KvDbSymbolTableRecordPtr record = it->openRecord();
    if (!record || !isListed(record.get(), t->database_, visRetain)) continue;
    if (controller)
      controller->writeDxfObject(filer, *record);
    else
      record->writeDxf(filer);
  }
  filer.writeString(KvDbDxfFormat::kCodeRecordName, KvString(KvDbDxfFormat::kEndTable.text));
}

KvResult KvDbSymbolTable::readDxf(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult fields = KvDbObject::readDxf(filer);
  if (fields != eOk) return fields;
  KvDbSymbolTableImpl* t = tableImpl();
  KvDbDatabase* database = databaseOf(filer, t);
  const bool retainXrefs = visRetainOf(database) || filer.filerKind() != KvDb::kFileFiler;
  const bool release12 = filer.dwgVersion() <= KvDb::kDwgAC1009;
  // Every pass consumes at least the group 0 of one object, so the file's end ends the loop.
  for (;;) {
    if (filer.nextGroupCode() != KvDbDxfFormat::kCodeRecordName) kvThrowError(eBadDxfSequence);
    if (filer.readStringValue() == KvString(KvDbDxfFormat::kEndTable.text)) return eOk;
    filer.pushBackItem();
    KvDbFilerController* controller = filer.controller();
    if (!controller) kvThrowError(eNotApplicable);
    const KvDbObjectPtr object = controller->loadDxfObject(filer);
    const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::query(object.get());
    if (!record && object) {
      // A damaged type name makes an object of another class (a proxy object, an entity) among
      // the records: it is left out, named, and the rest of the table is read.
      reportRejectedRecord(filer, object.get(), database,
                           KvString(u" no record of table ") + t->tableDxfName());
      if (!object->id().isNull() && !object->id().objectErased()) object->setErased(true);
      continue;
    }
    if (!record)
      throw KvError_NotThatKindOfClass(nullptr, KvDbSymbolTableRecord::staticClass());
    if (!retainXrefs && (record->recordImpl()->flags_ & kXrefDependent)) {
      record->setErased(true);
      continue;
    }
    try {
      addRecord(record.get());
    } catch (const KvError& e) {
      if (e.resultCode() == eDuplicateRecordName) {
        const KvDbObjectId existing = kvdbDuplicateRecordIdOf(e);
        if (release12 && !existing.isNull()) {
          // Release 12 merges a repeated name into the record listed first.
          // The names differ at most in letter case, so the index stays in order.
          const KvDbObjectPtr first = existing.openOrThrow(KvDb::openForWriting);
          copyObjectInto(*first, *record, database);
        } else if (!release12) {
          KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
          const KvString name = record->recordImpl()->name_;
          if (host)
            reportRejectedRecord(filer, record.get(), database,
                                 host->formatMessageText(kMsgDuplicateRecordName, name.c_str()));
        }
      } else if (e.resultCode() == eEmptyRecordName) {
        if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
          reportRejectedRecord(filer, record.get(), database,
                               host->formatMessageText(kMsgEmptyRecordName));
      } else {
        throw;
      }
      // The record stays resident but belongs to no table.
      record->setErased(true);
    }
  }
}

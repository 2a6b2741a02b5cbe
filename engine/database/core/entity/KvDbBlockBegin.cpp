#include "KvDbBlockBegin.h"

#include "KvAuditInfo.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityImpl.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvError.h"

using namespace KvDbBlockFlags;

namespace {

const KvChar kBeginMarker[] = u"AcDbBlockBegin";
const KvChar kEndMarker[] = u"AcDbBlockEnd";

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgBlockBeginId = 657;
constexpr int32_t kMsgEmptyRecordName = 666;
constexpr int32_t kMsgRecordMissing = 748;

constexpr int32_t kMsgBlockBeginOwner = 659;

class KvDbBlockBeginImpl : public KvDbEntityImpl {
 public:
  // A marker stands for the block that owns it; one whose owner is no block record names
  // nothing and is removed.
  void audit(KvDbObject* self, KvAuditInfo& info) override {
    KvDbEntityImpl::audit(self, info);
    KvDbObjectPtr owner;
    const KvDbObjectId ownerObject = ownerId();
    if (!ownerObject.isNull()) {
      try {
        if (ownerObject.openCore(owner, KvDb::openForReading, true) != eOk) owner = nullptr;
      } catch (const KvError&) {
        owner = nullptr;
      }
    }
    if (owner && KvDbBlockTableRecord::query(owner.get())) return;
    const KvString ownerText = kvdbObjectDescription(owner.get());
    info.printErrorText(kvdbObjectDescription(self),
                        kvdbMessageText(self, kMsgBlockBeginOwner, ownerText.c_str()),
                        kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgRemoved));
    info.addErrorsFound(1);
    if (!info.isFixing()) return;
    if (!self->isOpenForWrite()) self->upgradeToWrite();
    self->setErased(true);
    info.addErrorsFixed(1);
  }

  KvString beginName_;
};

KvDbDatabase* databaseOf(const KvDbObjectImpl* impl, const KvDbFiler& filer) {
  return impl->database_ ? impl->database_ : filer.database();
}

KvDbHostAppServices* hostOf(const KvDbDatabase* database) {
  return database ? database->hostServices() : nullptr;
}

KvString messageOf(KvDbHostAppServices* host, int32_t id) {
  return host ? host->formatMessageText(id) : KvString();
}

// One finding of a DXF load: into the load's audit when it has one, else a host warning of the
// object's description, ": ", the message and what the warning adds.
void report(KvDbFiler& filer, const KvDbObject* object, KvDbHostAppServices* host,
            const KvString& message, const KvString& validation, const KvString& repair,
            const KvString& warningTail = KvString()) {
  if (KvDbAuditInfo* audit = filer.auditInfo()) {
    audit->printError(object, message, validation, repair);
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  } else if (host) {
    host->reportWarningText(kvdbObjectDescription(object) + u": " + message + warningTail);
  }
}

KvDbBlockTablePtr openBlockTable(KvDbDatabase* database) {
  if (!database) throw KvError(eNoDatabase);
  const KvDbObjectPtr object = database->blockTableId().openOrThrow(KvDb::openForWriting);
  KvDbBlockTablePtr table = KvDbBlockTable::query(object.get());
  if (!table)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbBlockTable::staticClass());
  return table;
}

KvDbBlockTableRecordPtr openRecord(KvDbObjectId id, KvDb::OpenMode mode) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode, true) != eOk) return nullptr;
  return KvDbBlockTableRecord::query(object.get());
}

bool isPaperSpaceRecord(const KvDbBlockTableRecordImpl* r) {
  if (r->id_.isNull()) return false;
  KvDbObjectPtr owner;
  if (r->ownerId().openCore(owner, KvDb::openForReading, true) == eOk)
    if (KvDbBlockTable::query(owner.get()))
      return KvDbBlockTableImpl::of(owner.get())->paperSpaceId_ == r->id_;
  return r->database_ && r->database_->paperSpaceBlockId() == r->id_;
}

bool isSpaceRecord(const KvDbBlockTableRecordImpl* r) {
  if (r->id_.isNull()) return false;
  KvDbObjectPtr owner;
  if (r->ownerId().openCore(owner, KvDb::openForReading, true) == eOk &&
      KvDbBlockTable::query(owner.get())) {
    const KvDbBlockTableImpl* t = KvDbBlockTableImpl::of(owner.get());
    return r->id_ == t->modelSpaceId_ || r->id_ == t->paperSpaceId_;
  }
  return false;
}

void setBits(uint8_t& flags, uint8_t mask, int16_t from) {
  flags = uint8_t((flags & ~mask) | (uint8_t(from) & mask));
}

void setPath(KvDbBlockTableRecordImpl* r, const KvString& path) {
  if (path.compareCodeUnits(r->pathName_) != 0)
    r->statusWord_ &= uint16_t(~KvDbBlockStatus::kFileNotFound);
  r->pathName_ = path;
}

}  // namespace

// --- block begin --------------------------------------------------------------------------------

KvRxClass* KvDbBlockBegin::staticClass() { return kvdbBuiltinClass(KvDbBuiltinType::kBlockBegin); }

void KvDbBlockBegin::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kBlockBegin, &KvDbBlockBegin::pseudoConstructor,
                           KvDbEntity::staticClass());
}

void KvDbBlockBegin::unregisterClass() { kvdbUnregisterBuiltinClass(KvDbBuiltinType::kBlockBegin); }

KvRxClass* KvDbBlockBegin::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbBlockBegin::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbBlockBegin::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbBlockBegin(), kvAdopt);
}

KvSmartPtr<KvDbBlockBegin> KvDbBlockBegin::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbBlockBegin>(KvDbBuiltinType::kBlockBegin);
}

KvDbBlockBegin::KvDbBlockBegin() : KvDbEntity(new KvDbBlockBeginImpl()) {}

KvString KvDbBlockBegin::beginName() const {
  requireOpenForRead();
  return static_cast<const KvDbBlockBeginImpl*>(entityImpl())->beginName_;
}

KvResult KvDbBlockBegin::readDxf(KvDbDxfFiler& filer) { return KvDbObject::readDxf(filer); }

void KvDbBlockBegin::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  if (filer.filerKind() != KvDb::kFileFiler) return;
  const KvDbBlockTableRecordPtr owner = openRecord(entityImpl()->ownerId(), KvDb::openForReading);
  filer.writeString(owner ? owner->blockImpl()->fullName_ : KvString());
}

void KvDbBlockBegin::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  if (filer.filerKind() != KvDb::kFileFiler) return;
  const KvString name = filer.readString();
  if (name.isEmpty() || name[0] != u'*') return;
  auto* impl = static_cast<KvDbBlockBeginImpl*>(entityImpl());
  impl->beginName_ = name;
  // On a worker thread of a multi-threaded load the open below hands the record to the main
  // thread, which reads it again and names the block as a load on one thread does.
  const KvDbObjectPtr object = impl->ownerId().openOrThrow(KvDb::openForWriting, true);
  const KvDbBlockTableRecordPtr owner = KvDbBlockTableRecord::query(object.get());
  if (!owner) return;
  KvDbBlockTableRecordImpl* r = owner->blockImpl();
  if (!r->name_.isEmpty() && r->name_[0] == u'*') {
    if (name != r->fullName_) r->markOwnerUnsorted();
    r->fullName_ = name;
    return;
  }
  if (KvDbHostAppServices* host = hostOf(databaseOf(impl, filer)))
    host->reportWarningText(host->messageText(eInvalidBlkRecordName) + KvString(u"\n") +
                            impl->id_.handleText());
  r->putNameFromFile(name, filer.dwgVersion(), filer.auditInfo() != nullptr);
}

void KvDbBlockBegin::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kBeginMarker));
  const KvDbBlockTableRecordPtr owner = openRecord(entityImpl()->ownerId(), KvDb::openForReading);
  if (!owner) {
    filer.writeString(2, KvString());
    return;
  }
  const KvDbBlockTableRecordImpl* r = owner->blockImpl();
  uint8_t flags = r->flags_ & (kAnonymous | kHasAttributeDefinitions);
  if (r->flags_ & kExternalReference)
    flags |= r->flags_ & (kExternalReference | kOverlaidReference | KvDbRecordFlags::kXrefResolved |
                          KvDbRecordFlags::kReferenced);
  flags |= r->flags_ & KvDbRecordFlags::kXrefDependent;
  const bool defaults = filer.includesDefaults();
  filer.writeString(2, r->fullName_);
  filer.writeInt16(70, int16_t(flags));
  if ((r->statusWord_ & KvDbBlockStatus::kUnloaded) || defaults)
    filer.writeInt16(71, (r->statusWord_ & KvDbBlockStatus::kUnloaded) ? 1 : 0);
  filer.writePoint3d(10, r->origin_);
  filer.writeString(3, r->fullName_);
  const bool emptyPath = filer.dwgVersion() < KvDb::kDwgAC1500 && isSpaceRecord(r);
  filer.writeString(1, emptyPath ? KvString() : r->pathName_);
  if (!r->description_.isEmpty() || defaults) filer.writeString(4, r->description_);
}

KvResult KvDbBlockBegin::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kBeginMarker))) return eOk;
  KvString path, name, description;
  KvGePoint3d origin;
  int16_t flags = 0;
  bool unloaded = false;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 1:
        path = filer.readStringValue();
        break;
      case 2:
        name = filer.readStringValue();
        break;
      case 3:
        filer.readStringValue();
        break;
      case 4:
        description = filer.readStringValue();
        break;
      case 10:
        filer.readPoint3d(origin);
        break;
      case 70:
        flags = filer.readInt16();
        break;
      case 71:
        unloaded = (filer.readInt16() & 1) != 0;
        break;
      default:
        break;
    }
  }
  KvDbEntityImpl* impl = entityImpl();
  KvDbDatabase* database = databaseOf(impl, filer);
  KvDbHostAppServices* host = hostOf(database);
  const KvDb::DwgVersion version = filer.dwgVersion();
  const bool recovering = filer.auditInfo() != nullptr;
  if (name.isEmpty()) {
    const KvDbBlockTableRecordPtr owner =
        impl->id_.isNull() ? nullptr : openRecord(impl->ownerId(), KvDb::openForReading);
    if (owner && !isSpaceRecord(owner->blockImpl()))
      name = owner->blockImpl()->fullName_;
    else
      name = kvdbAuditGeneratedNameNumbered(0, host);
    report(filer, this, host, messageOf(host, kMsgEmptyRecordName), messageOf(host, kMsgInvalid),
           name, KvString(u" - ") + name);
  }
  const KvDbBlockTablePtr table = openBlockTable(database);
  KvDbObjectId recordId = table->fetchRecordId(name);
  if (recordId.isNull()) {
    const KvDbBlockTableRecordPtr created = KvDbBlockTableRecord::createInstance();
    created->blockImpl()->putNameFromFile(name, version, recovering);
    recordId = table->addRecord(created.get());
    const KvString missing =
        host ? host->formatMessageText(kMsgRecordMissing, name.c_str()) : KvString();
    report(filer, this, host, missing, messageOf(host, kMsgInvalid), messageOf(host, kMsgCreated));
  }
  table->downgradeToRead();
  if (!impl->id_.isNull()) assignOwnerId(recordId);
  const KvDbBlockTableRecordPtr record = openRecord(recordId, KvDb::openForWriting);
  if (!record) throw KvError(eNotOpenForWrite);
  KvDbBlockTableRecordImpl* r = record->blockImpl();
  setBits(r->flags_,
          uint8_t(kAnonymous | kExternalReference | kOverlaidReference |
                  KvDbRecordFlags::kXrefDependent),
          flags);
  r->flags_ &= uint8_t(~KvDbRecordFlags::kXrefResolved);
  r->description_ = description;
  setPath(r, path);
  r->origin_ = origin;
  r->statusWord_ = unloaded ? uint16_t(r->statusWord_ | KvDbBlockStatus::kUnloaded)
                            : uint16_t(r->statusWord_ & ~KvDbBlockStatus::kUnloaded);
  r->putNameFromFile(name, version, recovering);
  // The record learns its marker here: DXF files name it nowhere else.
  if (!impl->id_.isNull()) r->blockBeginId_ = impl->id_;
  return eOk;
}

void KvDbBlockBegin::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  const KvDbEntityImpl* impl = entityImpl();
  const KvDbBlockTableRecordPtr owner = openRecord(impl->ownerId(), KvDb::openForReading);
  const KvDb::DwgVersion version = filer.dwgVersion();
  const KvDbBlockTableRecordImpl* r = owner ? owner->blockImpl() : nullptr;
  if (r && isPaperSpaceRecord(r)) filer.writeInt16(67, 1);
  const KvString layer = impl->layerId_.isNull() ? KvString() : kvdbRecordNameOf(impl->layerId_);
  filer.writeString(8, layer.isEmpty() ? KvString(u"0") : layer);
  filer.writeString(2, r ? r->fullName_ : KvString());
  uint8_t flags = 0;
  if (r) {
    flags = r->flags_ & (kAnonymous | kHasAttributeDefinitions);
    if (r->flags_ & kExternalReference)
      flags |= uint8_t(kExternalReference) |
               (r->flags_ & (KvDbRecordFlags::kXrefResolved | KvDbRecordFlags::kReferenced));
    if (version >= KvDb::kDwgAC1007) flags |= r->flags_ & KvDbRecordFlags::kXrefDependent;
  }
  filer.writeInt16(70, int16_t(flags));
  const KvGePoint3d origin = r ? r->origin_ : KvGePoint3d();
  if (version < KvDb::kDwgAC1005)
    filer.writePoint2d(10, KvGePoint2d(origin.x, origin.y));
  else
    filer.writePoint3d(10, origin);
  if (version > KvDb::kDwgAC1006) {
    filer.writeString(3, r ? r->fullName_ : KvString());
    filer.writeString(1, r && !isSpaceRecord(r) ? r->pathName_ : KvString());
  }
}

KvResult KvDbBlockBegin::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbEntityImpl* impl = entityImpl();
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  KvString path, name;
  KvGePoint3d origin;
  int16_t flags = 0;
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 1:
        path = filer.readStringValue();
        break;
      case 2:
        name = filer.readStringValue();
        break;
      case 3:
        filer.readStringValue();
        break;
      case 10:
        origin.x = filer.readDouble();
        break;
      case 20:
        origin.y = filer.readDouble();
        break;
      case 30:
        origin.z = filer.readDouble();
        break;
      case 67:
        filer.readInt16();
        break;
      case 70:
        flags = filer.readInt16();
        break;
      default:
        KvDbEntityImpl::of(this)->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  KvDbDatabase* database = databaseOf(impl, filer);
  const KvDb::DwgVersion version = filer.dwgVersion();
  const bool recovering = filer.auditInfo() != nullptr;
  if (!impl->id_.isNull() && impl->ownerId().isNull()) {
    const KvDbBlockTableRecordPtr created = KvDbBlockTableRecord::createInstance();
    created->blockImpl()->putNameFromFile(name, version, recovering);
    const KvDbBlockTablePtr table = openBlockTable(database);
    KvDbObjectId recordId;
    try {
      recordId = table->addRecord(created.get());
    } catch (const KvError& e) {
      if (e.resultCode() != eDuplicateRecordName) throw;
      KvDbHostAppServices* host = hostOf(database);
      report(filer, this, host, messageOf(host, kMsgBlockBeginId), messageOf(host, kMsgInvalid),
             messageOf(host, kMsgRemoved));
      setErased(true);
      return eWasErased;
    }
    assignOwnerId(recordId);
    created->blockImpl()->blockBeginId_ = impl->id_;
  }
  const KvDbObjectPtr object = impl->ownerId().openOrThrow(KvDb::openForWriting, true);
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object.get());
  if (!record) return eOk;
  KvDbBlockTableRecordImpl* r = record->blockImpl();
  setBits(r->flags_,
          uint8_t(kAnonymous | kExternalReference | kOverlaidReference |
                  KvDbRecordFlags::kXrefDependent | KvDbRecordFlags::kXrefResolved |
                  KvDbRecordFlags::kReferenced),
          flags);
  setPath(r, path);
  r->origin_ = origin;
  r->putNameFromFile(name, version, recovering);
  return eOk;
}

// --- block end ----------------------------------------------------------------------------------

KvRxClass* KvDbBlockEnd::staticClass() { return kvdbBuiltinClass(KvDbBuiltinType::kBlockEnd); }

void KvDbBlockEnd::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kBlockEnd, &KvDbBlockEnd::pseudoConstructor,
                           KvDbEntity::staticClass());
}

void KvDbBlockEnd::unregisterClass() { kvdbUnregisterBuiltinClass(KvDbBuiltinType::kBlockEnd); }

KvRxClass* KvDbBlockEnd::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbBlockEnd::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbBlockEnd::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbBlockEnd(), kvAdopt);
}

KvSmartPtr<KvDbBlockEnd> KvDbBlockEnd::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbBlockEnd>(KvDbBuiltinType::kBlockEnd);
}

KvDbBlockEnd::KvDbBlockEnd() : KvDbEntity() {}

void KvDbBlockEnd::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kEndMarker));
}

KvResult KvDbBlockEnd::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (filer.atSubclassMarker(KvString(kEndMarker))) {
    while (!filer.atSubclassDataEnd())
      filer.nextGroupCode();
  }
  return eOk;
}

// The fields every database object files before its classes do, and the whole-object entry
// points of the DWG and DXF filers.
#include <algorithm>
#include <string>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfObjectFormat.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbXDataReferences.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvIdFiler.h"
#include "KvResBuf.h"

using namespace KvDbObjectState;

namespace {

constexpr int32_t kMsgDuplicateOwnership = 879;

// Bits of the undo filer's state byte.
constexpr uint8_t kUndoErased = 0x1;
constexpr uint8_t kUndoAdditionBit = 0x2;

// A reactor count read from a file grows the list by at most this many at a time, so a count
// larger than the data cannot reserve memory that the data never fills.
constexpr int32_t kReactorBatch = 65535;

// The end of an object's data, where a brace group that is never closed must end.
constexpr int kEndOfObjectCode = 0;

const KvChar kReactorsGroup[] = u"{ACAD_REACTORS";
const KvChar kXDictionaryGroup[] = u"{ACAD_XDICTIONARY";
const KvChar kGroupEnd[] = u"}";

// Extended-data codes that name other objects.
constexpr int32_t kXDataApplication = 1001;
constexpr int32_t kXDataLayerName = 1003;
constexpr int32_t kXDataHandle = 1005;
const KvChar kAcadApplication[] = u"ACAD";

// Files of versions up to 2000 know no fields; extension dictionaries keep them under this key.
const KvChar kFieldDictionaryKey[] = u"ACAD_FIELD";

bool hasExtensionDictionaryToFile(const KvDbObjectImpl* impl) {
  const KvDbObjectId dictionary = impl->extensionDictionary();
  return !dictionary.isNull() && !dictionary.objectErased() && !kvdbLeftOutOfFile(dictionary);
}

// The live record of the name in the symbol table; null when the table is missing, cannot be
// read or holds no such record.
KvDbObjectId recordNamed(KvDbObjectId tableId, const KvString& name) {
  if (tableId.isNull() || name.isEmpty()) return KvDbObjectId();
  KvDbObjectPtr object;
  if (tableId.openCore(object, KvDb::openForReading) != eOk) return KvDbObjectId();
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::query(object.get());
  return table ? table->fetchRecordId(name) : KvDbObjectId();
}

// Reports the objects that the extended data refers to by name or handle as hard references.
// Purge counts layers and handles; a copy into another database needs the applications and
// layers to exist there. Items of the application "ACAD" on a viewport describe the viewport's
// own settings and are left out when skipAcad is set.
void addXDataReferences(KvDbDwgFiler& filer, KvDbDatabase* database, const KvResBuf* chain,
                        bool applications, bool handles, bool skipAcad) {
  bool skipping = false;
  for (KvResBufPtr item(const_cast<KvResBuf*>(chain)); item; item = item->nextInChain()) {
    KvDbObjectId target;
    switch (item->groupCode()) {
      case kXDataApplication: {
        const KvString name = item->stringValue();
        skipping = skipAcad && name.compareIgnoringCase(KvString(kAcadApplication)) == 0;
        if (applications) target = recordNamed(database->regAppTableId(), name);
        break;
      }
      case kXDataLayerName:
        if (!skipping) target = recordNamed(database->layerTableId(), item->stringValue());
        break;
      case kXDataHandle:
        if (!skipping && handles) target = database->getObjectIdByHandle(item->handleValue());
        break;
      default:
        break;
    }
    if (!target.isNull()) filer.addReference(target, KvDb::kHardPointerReference);
  }
}

KvDbObjectId applicationRecord(KvDbDatabase* database, const KvString& name) {
  return recordNamed(database->regAppTableId(), name);
}

bool startsWithBrace(const KvString& text) { return !text.isEmpty() && text.c_str()[0] == u'{'; }

// Reads the rest of a brace group whose opening 102 item was just read. Every 102 item
// starting with "{" opens a level and "}" closes one. The group ends at the balancing brace or,
// when the file never closes it, before the next object, so that a damaged group cannot swallow
// what follows. Each item inside goes to onItem. False when the group was cut short.
template <class OnItem>
bool readBraceGroup(KvDbDxfFiler& filer, OnItem&& onItem) {
  int depth = 1;
  while (depth > 0) {
    if (filer.atEndOfObject()) return false;
    const int code = filer.nextGroupCode();
    if (code == kEndOfObjectCode) {
      filer.pushBackItem();
      return false;
    }
    if (code == 102) {
      const KvString text = filer.readStringValue();
      if (startsWithBrace(text))
        ++depth;
      else if (text == KvString(kGroupEnd))
        --depth;
      continue;
    }
    onItem(code);
  }
  return true;
}

void reportUnclosedGroup(KvDbDxfFiler& filer, const KvDbObject& object, const KvChar* group) {
  KvDbDatabase* database = filer.database() ? filer.database() : object.owningDatabase();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (!host) return;
  host->reportWarningText(KvString(u"Unclosed group ") + KvString(group) + KvString(u" in ") +
                          kvdbObjectDescription(&object));
}

// "MTEXT (2A): 9 groups without a subclass marker passed over; its fields keep their defaults"
void reportUnmarkedGroups(KvDbDxfFiler& filer, const KvDbObject& object, int32_t count) {
  KvDbDatabase* database = filer.database() ? filer.database() : object.owningDatabase();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (!host) return;
  const KvRxClass* c = object.dynamicClass();
  KvString name = c ? c->dxfClassName() : KvString();
  if (name.isEmpty() && c) name = c->className();
  const std::string digits = std::to_string(count);
  const KvString handle = kvdbHandleInParentheses(object.objectHandle());
  host->reportWarningText(name + u" " + handle + u": " +
                          KvString(std::u16string(digits.begin(), digits.end())) +
                          u" groups without a subclass marker passed over; its fields keep "
                          u"their defaults");
}

}  // namespace

// --- DWG
// ------------------------------------------------------------------------------------------

void KvDbObject::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObjectImpl* impl = requireOpenForRead();
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kUndoFiler) {
    uint8_t bits = 0;
    if (!impl->id_.isNull() && impl->id_.objectErased()) bits |= kUndoErased;
    if (impl->hasState(kAdditionUndo)) bits |= kUndoAdditionBit;
    filer.writeUInt8(bits);
  }
  if (kind != KvDb::kCopyFiler) {
    const KvDbObjectId owner = impl->id_.isNull() ? KvDbObjectId() : impl->ownerId();
    if (kind == KvDb::kOtherDatabaseCopyFiler)
      filer.writeHardPointerRef(owner);
    else
      filer.writeSoftPointerRef(owner);
  }
  impl->writeDwgFieldsWithoutOwner(filer);
}

void KvDbObjectImpl::writeDwgFieldsWithoutOwner(KvDbDwgFiler& filer) const {
  const KvDbObjectImpl* impl = this;
  // Of these fields only the extension dictionary is owned; the reactors are soft pointers.
  if (filer.takesOwnersAndRealsOnly()) {
    if (hasExtensionDictionaryToFile(impl)) filer.writeHardOwnerRef(impl->extensionDictionary());
    return;
  }
  const KvDb::FilerKind kind = filer.filerKind();
  const KvDb::DwgVersion version = filer.dwgVersion();
  const KvArray<KvDbObjectId>& reactors = impl->persistentReactors();
  if (kind == KvDb::kFileFiler) {
    int32_t live = 0;
    for (const KvDbObjectId& r : reactors)
      if (kvdbReactorToFile(r)) ++live;
    filer.writeInt32(live);
    for (const KvDbObjectId& r : reactors)
      if (kvdbReactorToFile(r)) filer.writeSoftPointerRef(r);
  } else {
    filer.writeInt32(reactors.length());
    for (const KvDbObjectId& r : reactors)
      filer.writeSoftPointerRef(r);
  }
  const bool hasDictionary = hasExtensionDictionaryToFile(impl);
  if (version > KvDb::kDwgAC1015) {
    filer.writeBool(!hasDictionary);
    if (hasDictionary) filer.writeHardOwnerRef(impl->extensionDictionary());
  } else {
    filer.writeHardOwnerRef(hasDictionary ? impl->extensionDictionary() : KvDbObjectId());
  }
  if (version > KvDb::kDwgAC1024) filer.writeBool(impl->hasState(KvDbObjectState::kDataStorage));
}

void KvDbObject::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObjectImpl* impl = impl_;
  const KvDb::FilerKind kind = filer.filerKind();
  const bool hasId = !impl->id_.isNull();
  if (kind == KvDb::kUndoFiler) {
    const uint8_t bits = filer.readUInt8();
    setErased((bits & kUndoErased) != 0);
    if (bits & kUndoAdditionBit)
      impl->setState(kAdditionUndo);
    else
      impl->clearState(kAdditionUndo);
  }
  if (kind != KvDb::kCopyFiler) {
    KvDbObjectId owner;
    if (kind == KvDb::kOtherDatabaseCopyFiler)
      filer.readSoftPointerRef(owner);
    else
      filer.readHardPointerRef(owner);
    if (hasId) impl->id_.stub()->setOwner(owner);
  }
  impl->readDwgFieldsWithoutOwner(filer);
}

namespace {

// The count persistent reactors that follow in the filer, in place of the ones the object holds.
void readReactors(KvDbObjectImpl& impl, KvDbDwgFiler& filer, KvDb::FilerKind kind, int32_t count) {
  KvArray<KvDbObjectId>& reactors = impl.persistentReactorsToChange();
  reactors.clear();
  if (kind == KvDb::kFileFiler) {
    // Files may name a reactor twice or name none; either is dropped.
    for (int32_t done = 0; done < count;) {
      const int32_t batch = std::min(kReactorBatch, count - done);
      reactors.reserve(reactors.length() + batch);
      for (int32_t i = 0; i < batch; ++i) {
        KvDbObjectId r;
        filer.readSoftPointerRef(r);
        if (!r.isNull() && std::find(reactors.begin(), reactors.end(), r) == reactors.end())
          reactors.pushBack(r);
      }
      done += batch;
    }
  } else {
    for (int32_t i = 0; i < count; ++i) {
      KvDbObjectId r;
      filer.readSoftPointerRef(r);
      reactors.pushBack(r);
    }
  }
}

}  // namespace

void KvDbObjectImpl::readDwgFieldsWithoutOwner(KvDbDwgFiler& filer) {
  KvDbObjectImpl* impl = this;
  const KvDb::FilerKind kind = filer.filerKind();
  const KvDb::DwgVersion version = filer.dwgVersion();
  const bool hasId = !impl->id_.isNull();
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  // An object read without reactors is given no rare block, nor an empty list: every empty
  // list made counts on the one shared empty buffer, which the workers of a threaded load would
  // all write for every object they read.
  if (count || impl->rare_) readReactors(*impl, filer, kind, count);
  if (version <= KvDb::kDwgAC1015 || !filer.readBool()) {
    KvDbObjectId dictionary;
    filer.readHardOwnerRef(dictionary);
    if (hasId) impl->setExtensionDictionary(dictionary);
  } else if (hasId) {
    impl->setExtensionDictionary(KvDbObjectId());
  }
  if (version > KvDb::kDwgAC1024) {
    if (filer.readBool())
      impl->setState(KvDbObjectState::kDataStorage);
    else
      impl->clearState(KvDbObjectState::kDataStorage);
  }
}

void KvDbObject::writeToDwgFiler(KvDbDwgFiler& filer) const {
  writeDwgFields(filer);
  const KvDb::FilerKind kind = filer.filerKind();
  switch (kind) {
    case KvDb::kIdTranslationFiler:
      return;
    case KvDb::kIdScanFiler: {
      // Applications travel as references to their records, so that id filers see them.
      KvDbDatabase* database = owningDatabase();
      if (dynamic_cast<KvIdFiler*>(&filer)) {
        kvdbWriteXDataReferences(*impl_, database, filer, applicationRecord);
        return;
      }
      for (KvSmartPtr<KvResBuf> item = xDataFor(); item; item = item->nextInChain()) {
        if (item->groupCode() != kXDataApplication) {
          kvdbWriteResBufToDwg(filer, *item);
          continue;
        }
        const KvDbObjectId record =
            database ? recordNamed(database->regAppTableId(), item->stringValue()) : KvDbObjectId();
        kvdbWriteResBufToDwg(filer, *KvResBuf::createWithObjectId(KvResBufCode::kObjectId, record));
      }
      kvdbWriteResBufToDwg(filer, *KvResBuf::create(-1));
      return;
    }
    case KvDb::kPurgeFiler:
    case KvDb::kOtherDatabaseCopyFiler: {
      const bool purge = kind == KvDb::kPurgeFiler;
      if (KvDbDatabase* database = owningDatabase()) {
        const bool viewport = kvdbDerivesFromBuiltin(dynamicClass(), KvDbBuiltinType::kViewport);
        addXDataReferences(filer, database, xDataFor().get(), !purge, purge, purge && viewport);
      }
      if (purge) return;
      impl_->writeXDataDwg(filer);
      return;
    }
    default:
      if (int32_t(kind) <= 9) impl_->writeXDataDwg(filer);
      return;
  }
}

void KvDbObject::readFromDwgFiler(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  readDwgFields(filer);
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kIdTranslationFiler || int32_t(kind) > 9) return;
  if (kind == KvDb::kIdScanFiler) {
    KvSmartPtr<KvResBuf> head;
    KvResBuf* tail = nullptr;
    for (;;) {
      KvSmartPtr<KvResBuf> item = kvdbReadResBufFromDwg(filer);
      if (!item || item->groupCode() == -1) break;
      if (tail)
        tail->linkNext(item.get());
      else
        head = item;
      tail = item.get();
    }
    impl_->setXDataChain(head.get(), true, 65535);
    return;
  }
  impl_->readXDataDwg(filer, this);
}

void kvdbCopyObjectThroughFiler(KvDbDwgFiler& filer, KvDbObject& object) {
  KvDbObjectImpl* impl = KvDbObjectImpl::of(&object);
  const uint32_t graphics = impl->state_ & kGraphicsModified;
  filer.seek(0, KvDb::kSeekFromStart);
  object.writeToDwgFiler(filer);
  filer.seek(0, KvDb::kSeekFromStart);
  object.readFromDwgFiler(filer);
  impl->state_ = (impl->state_ & ~kGraphicsModified) | graphics;
}

// --- DXF
// ------------------------------------------------------------------------------------------

KvRxClass* KvDbObject::dxfNameClass() const { return dynamicClass(); }

void KvDbObject::writeDxfFields(KvDbDxfFiler& filer) const {
  const KvDbObjectImpl* impl = requireOpenForRead();
  const bool dimStyle =
      kvdbDerivesFromBuiltin(dynamicClass(), KvDbBuiltinType::kDimStyleTableRecord);
  impl->writeDxfBaseFields(filer, dimStyle ? 105 : 5);
}

void KvDbObjectImpl::writeDxfBaseFields(KvDbDxfFiler& filer, int32_t handleCode) const {
  filer.writeHandle(handleCode, id_.isNull() ? KvDbHandle() : id_.handle());
  const bool file = filer.filerKind() == KvDb::kFileFiler;
  const KvArray<KvDbObjectId>& reactors = persistentReactors();
  // The group texts point at the constants (every object written has one or two groups): no
  // copy is made unless a filer keeps one.
  if (!reactors.isEmpty()) {
    filer.writeString(102, KvStaticString(kReactorsGroup));
    for (const KvDbObjectId& r : reactors)
      if (!file || kvdbReactorToFile(r)) filer.writeObjectId(330, r);
    filer.writeString(102, KvStaticString(kGroupEnd));
  }
  if (hasExtensionDictionaryToFile(this)) {
    filer.writeString(102, KvStaticString(kXDictionaryGroup));
    filer.writeObjectId(360, extensionDictionary());
    filer.writeString(102, KvStaticString(kGroupEnd));
  }
  filer.writeObjectId(330, id_.isNull() ? KvDbObjectId() : ownerId());
}

KvResult KvDbObject::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbObjectImpl* impl = impl_;
  const bool file = filer.filerKind() == KvDb::kFileFiler;
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  if (!impl->persistentReactors().isEmpty()) impl->persistentReactorsToChange().clear();
  int32_t passedOver = 0;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 5:
      case 105:
        filer.readHandle();
        break;
      case 102: {
        const KvString text = filer.readStringValue();
        if (text == KvString(kReactorsGroup)) {
          const bool closed = readBraceGroup(filer, [&](int inner) {
            if (inner != 330) return;
            KvDbObjectId r;
            filer.readObjectId(r);
            KvArray<KvDbObjectId>& list = impl->persistentReactorsToChange();
            if (!file || (!r.isNull() && std::find(list.begin(), list.end(), r) == list.end()))
              list.pushBack(r);
          });
          if (!closed) reportUnclosedGroup(filer, *this, kReactorsGroup);
        } else if (text == KvString(kXDictionaryGroup)) {
          const bool closed = readBraceGroup(filer, [&](int inner) {
            if (inner != 360) return;
            KvDbObjectId dictionary;
            filer.readObjectId(dictionary);
            if (bag && dictionary != impl->extensionDictionary() && !dictionary.isNull()) {
              KvSmartPtr<KvDbObject> d = dictionary.openOrThrow(KvDb::openForWriting);
              d->assignOwnerId(impl->id_);
            }
            impl->setExtensionDictionary(dictionary);
          });
          if (!closed) reportUnclosedGroup(filer, *this, kXDictionaryGroup);
        }
        // Any other 102 item stands alone; the groups after it are ordinary groups.
        break;
      }
      case 330: {
        KvDbObjectId owner;
        filer.readObjectId(owner);
        if (!impl->id_.isNull()) assignOwnerId(owner);
        break;
      }
      default:
        // Groups the base does not know are skipped unless the class reads them here: a class
        // reads its own after its marker.
        if (!impl->readUnknownDxfGroup(filer, code)) ++passedOver;
        break;
    }
  }
  if (passedOver > 0 && file && filer.dwgVersion() > KvDb::kDwgAC1009) {
    // Groups before a marker are read by no class whether or not the marker follows; but when
    // no marker follows at all, each class section found none and kept its defaults, so these
    // were the sections' own groups.
    const int next = filer.nextGroupCode();
    filer.pushBackItem();
    if (next != KvDbDxfFormat::kCodeSubclassMarker) reportUnmarkedGroups(filer, *this, passedOver);
  }
  return eOk;
}

void KvDbObject::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbObjectImpl* impl = requireOpenForRead();
  if (!impl->id_.isNull()) filer.writeHandle(5, impl->id_.handle());
}

KvResult KvDbObject::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  while (!filer.atSubclassDataEnd()) {
    filer.nextGroupCode();
  }
  return eOk;
}

void KvDbObject::writeDxf(KvDbDxfFiler& filer) const {
  KvDbObjectImpl* impl = requireOpenForRead();
  if (filer.filerKind() == KvDb::kFileFiler) {
    const KvRxClass* c = dynamicClass();
    // The class name goes into the errors only: every object of a file passes here.
    const auto className = [c] { return c ? c->className() : KvString(); };
    if (impl->hasState(kModified) && impl->hasState(kOpenForWrite))
      throw KvError_WithId(eWasOpenForWrite, impl->id_, className());
    if (KvDbStub* stub = impl->id_.stub()) {
      if (stub->hasFlag(KvDbStubFlags::kConvertedForSave)) {
        if (kvdbDerivesFromBuiltin(c, KvDbBuiltinType::kBlockBegin) ||
            kvdbDerivesFromBuiltin(c, KvDbBuiltinType::kBlockEnd) ||
            kvdbDerivesFromBuiltin(c, KvDbBuiltinType::kSequenceEnd))
          throw KvError_WithId(eDwgNeedsRecovery, impl->id_, className());
        KvDbDatabase* database = filer.database() ? filer.database() : impl->database_;
        if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr) {
          const KvString handle = impl->id_.handleText();
          host->reportWarningText(host->formatMessageText(kMsgDuplicateOwnership, handle.c_str()));
        }
        return;
      }
      stub->setFlags(KvDbStubFlags::kConvertedForSave, kvdbStubsOnOneThread(impl->database_));
    }
  }
  if (KvDbFilerController* controller = filer.controller())
    if (KvDbHostAppProgressMeter* meter = controller->progressMeter()) meter->meterProgress();
  impl->beforeWriteDxf(this, filer);
  const KvRxClass* nameClass = dxfNameClass();
  static const KvString kNoName;
  filer.writeTagString(0, nameClass ? nameClass->dxfClassName() : kNoName);
  if (filer.dwgVersion() <= KvDb::kDwgAC1009)
    writeR12DxfFields(filer);
  else
    writeDxfFields(filer);
  if (impl->filesXDataFor(filer.dwgVersion())) {
    filer.writeXDataStart();
    impl->writeXDataDxf(filer);
  }
}

bool KvDbObjectImpl::readUnknownDxfGroup(KvDbDxfFiler&, int32_t) { return false; }

void KvDbObjectImpl::beforeWriteDxf(const KvDbObject*, KvDbDxfFiler&) const {}

bool KvDbObjectImpl::filesXDataFor(KvDb::DwgVersion version) const {
  return xData_ && !xData_->bytes().isEmpty() && int32_t(version) > 13;
}

KvResult KvDbObject::readDxf(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  // A bag filer adds the extended data it carries to a store emptied first: its chain holds that
  // data behind a -3 mark after the object's own groups, so reading it before the fields, rather
  // than emptying the store, would only take the object's first group away from them.
  if (bag && impl_->xData_) impl_->xData_->clear();
  const KvResult fields =
      filer.dwgVersion() <= KvDb::kDwgAC1009 ? readR12DxfFields(filer) : readDxfFields(filer);
  if (fields != eOk) return fields;
  impl_->readXDataDxf(filer, !bag, this);
  return eOk;
}

void KvDbObject::replacementForSave(KvDb::DwgVersion, int32_t, KvSmartPtr<KvDbObject>& replacement,
                                    KvDbObjectId& replacementId, bool& keepData) const {
  replacement = nullptr;
  replacementId = KvDbObjectId();
  keepData = false;
}

// --- version conversion
// ---------------------------------------------------------------------------

void KvDbObjectImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  if (KvDbStub* stub = id_.stub()) {
    if (stub->hasFlag(KvDbStubFlags::kConvertedForSave)) return;
    stub->setFlags(KvDbStubFlags::kConvertedForSave, kvdbStubsOnOneThread(database_));
  }
  KvDbObjectPtr replacement;
  KvDbObjectId replacementId;
  bool keepData = false;
  self->replacementForSave(version, 0, replacement, replacementId, keepData);
  if (!replacement && !replacementId.isNull())
    replacement = replacementId.openOrThrow(KvDb::openForWriting);
  if (replacement) {
    // The replacement is saved in this object's place: it takes the id, and its class converts
    // it. The stub is marked converted already, so the object base's part is not run twice and
    // a replacement that asks for a replacement again cannot start an endless chain.
    self->passIdentityTo(replacement.get(), keepData, keepData);
    KvDbObjectImpl::of(replacement.get())->downgradeForSave(replacement.get(), format, version);
    return;
  }
  const KvDbObjectId dictionary = self->extensionDictionaryId();
  if (!dictionary.isNull()) {
    KvDbObjectPtr d = dictionary.openOrThrow(KvDb::openForWriting);
    if (version <= KvDb::kDwgAC1015) {
      KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
      if (!host || !host->keepFieldsEnabled())
        if (KvSmartPtr<KvDbDictionary> entries = KvDbDictionary::castByBuiltinClass(d.get()))
          entries->removeKey(KvString(kFieldDictionaryKey));
    }
    KvDbObjectImpl::of(d.get())->downgradeForSave(d.get(), format, version);
    d->downgradeToRead();
  }
  if (xData_ && version <= KvDb::kDwgAC1014 && xData_->usesWideText()) {
    kvdbRecordXDataChange(self);
    convertXDataLayout(true, database_);
  }
  if (database_) KvDbDatabaseImpl::of(database_)->stepConversionMeter();
}

void KvDbObjectImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  // While the database keeps its file's controller, objects still on file are read later and
  // the dictionaries they own are not yet all there to convert.
  if (version <= KvDb::kDwgAC1009 || extensionDictionary().isNull()) return;
  if (database_ && database_->filerController()) return;
  KvDbObjectPtr d;
  if (extensionDictionary().openCore(d, KvDb::openForWriting) != eOk ||
      !KvDbDictionary::castByBuiltinClass(d.get())) {
    self->requireOpenForWrite(false, true);
    setExtensionDictionary(KvDbObjectId());
    return;
  }
  d->upgradeOnce(format, version);
  d->downgradeToRead();
}

KvDb::DwgVersion KvDbObject::filingVersion(const KvDbFiler& filer,
                                           int32_t* maintenanceRelease) const {
  int32_t maintenance = 0;
  KvDb::DwgVersion version = filer.dwgVersion(&maintenance);
  const KvRxClass* c = dynamicClass();
  if (c && impl()->hasState(KvDbObjectState::kFileAtClassVersion)) {
    uint16_t classMaintenance = 0;
    const uint16_t classVersion = c->classVersion(&classMaintenance);
    if (int32_t(version) < int32_t(classVersion)) {
      version = KvDb::DwgVersion(classVersion);
      maintenance = classMaintenance;
    }
  }
  if (maintenanceRelease) *maintenanceRelease = maintenance;
  return version;
}

void KvDbObjectImpl::composeForLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version,
                                    KvAuditInfo*) {
  upgradeAfterLoad(self, format, version);
}

void KvDbObject::upgradeOnce(int32_t fileType, KvDb::DwgVersion version) {
  KvDbDatabase* database = impl()->database_;
  finishLoading(fileType, version,
                database ? KvDbDatabaseImpl::of(database)->recoverAuditInfo_ : nullptr);
}

void KvDbObject::finishLoading(int32_t format, KvDb::DwgVersion version, KvAuditInfo* audit) {
  KvDbObjectImpl* impl = requireOpenForRead();
  if (KvDbStub* stub = impl->id_.stub()) {
    if (stub->hasFlag(KvDbStubFlags::kConvertedAfterLoad)) return;
    stub->setFlags(KvDbStubFlags::kConvertedAfterLoad, kvdbStubsOnOneThread(impl->database_));
  }
  // Said once per load, here, so that every owner's conversion can take the entry as absent.
  kvdbWarnOfRoundTripEntryNotXrecord(this);
  impl->composeForLoad(this, format, version, audit);
}

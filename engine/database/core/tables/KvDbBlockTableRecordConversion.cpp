// What block table records keep of their data in older file versions.
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntity.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbXrecord.h"
#include "KvDbXrefResolver.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

const KvChar kDataKey[] = u"AcDbBlockTableRecordData";
const KvChar kEditKey[] = u"Edit";
const KvChar kAcadApp[] = u"ACAD";
const KvChar kDesignCenter[] = u"DesignCenter Data";
const KvChar kEnhancedBlock[] = u"ACAD_ENHANCEDBLOCK";
const KvChar kTrueName[] = u"AcDbDynamicBlockTrueName";
const KvChar kTrueName2[] = u"AcDbDynamicBlockTrueName2";

const KvChar kUnloadKey[] = u"ACAD_UNLOAD";
const KvChar kBlockRefsKey[] = u"ACAD_BLKREFS";

// Takes the entry out of the dictionary, erasing what it names; whether there was one.
bool dropEntry(const KvDbDictionaryPtr& dictionary, const KvChar* key) {
  if (!dictionary->hasKey(KvString(key))) return false;
  const KvDbObjectId id = dictionary->removeKey(KvString(key));
  KvDbObjectPtr entry;
  if (!id.isNull() && id.openCore(entry, KvDb::openForWriting) == eOk) entry->setErased(true);
  return true;
}

// The extended data that carries a dynamic block's true name, or null.
KvResBufPtr trueNameData(const KvDbObject* self) {
  KvResBufPtr chain = self->xDataFor(KvString(kTrueName));
  if (!chain) chain = self->xDataFor(KvString(kTrueName2));
  return chain;
}

bool hasEnhancedBlock(const KvDbObject* self) {
  const KvDbObjectId dictionaryId = self->extensionDictionaryId();
  if (dictionaryId.isNull()) return false;
  const KvDbDictionaryPtr dictionary =
      KvDbDictionary::castByBuiltinClass(dictionaryId.openOrThrow().get());
  return dictionary && dictionary->hasKey(KvString(kEnhancedBlock));
}

bool isSpaceName(const KvString& name) {
  return kvdbIsModelSpaceName(name) || kvdbIsPaperSpaceName(name);
}

// The "DesignCenter Data" item of an "ACAD" chain, or null.
KvResBuf* findDesignCenter(KvResBuf* chain) {
  for (KvResBuf* rb = chain; rb; rb = rb->nextInChain().get())
    if (rb->groupCode() == 1000 && rb->stringValue() == KvString(kDesignCenter)) return rb;
  return nullptr;
}

KvDbDictionaryPtr openDictionaryEntry(const KvDbDictionary* dictionary, const KvString& key,
                                      KvDb::OpenMode mode) {
  if (!dictionary->hasKey(key)) return nullptr;
  const KvDbObjectPtr entry = dictionary->openFor(key, mode);
  if (!entry) return nullptr;
  KvDbDictionaryPtr d = KvDbDictionary::castByBuiltinClass(entry.get());
  if (!d) throw KvError_NotThatKindOfClass(entry->dynamicClass(), KvDbDictionary::staticClass());
  return d;
}

}  // namespace

KvDbObjectPtr kvdbCreateIdBuffer() {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr registered = classes ? classes->lookup(KvString(u"AcDbIdBuffer")) : nullptr;
  const auto* c = static_cast<const KvRxClass*>(registered.get());
  const KvRxObjectPtr made = c ? c->newInstance() : nullptr;
  KvDbObjectPtr buffer = KvDbObjectPtr::queryFrom(made.get());
  if (!buffer) kvThrowError(eNotInitializedYet);
  return buffer;
}

void KvDbBlockTableRecordImpl::writeEditXrecord(KvDbObject* self) {
  if (explodable_ && blockScaling_ == 0) return;
  self->ensureExtensionDictionary();
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(
      self->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
  if (!dictionary) return;
  KvDbDictionaryPtr data =
      openDictionaryEntry(dictionary.get(), KvString(kDataKey), KvDb::openForWriting);
  if (!data) {
    const KvDbDictionaryPtr created = KvDbDictionary::createInstance();
    dictionary->store(KvString(kDataKey), created.get());
    data = created;
  }
  KvSmartPtr<KvDbXrecord> edit;
  if (data->hasKey(KvString(kEditKey))) {
    const KvDbObjectPtr entry = data->openFor(KvString(kEditKey), KvDb::openForWriting);
    edit = KvDbXrecord::cast(entry.get());
    if (entry && !edit)
      throw KvError_NotThatKindOfClass(entry->dynamicClass(), KvDbXrecord::staticClass());
  }
  if (!edit) {
    edit = KvDbXrecord::createInstance();
    data->store(KvString(kEditKey), edit.get());
  }
  const KvResBufPtr chain = KvResBuf::createWithInt16(1070, 0);
  chain->linkNext(KvResBuf::createWithInt16(1070, int16_t(blockScaling_)).get())
      ->linkNext(KvResBuf::createWithInt16(1070, explodable_ ? 1 : 0).get());
  edit->storeResBufChain(chain.get(), database_);
}

void KvDbBlockTableRecordImpl::readEditXrecord(KvDbObject* self) {
  const KvDbObjectId dictionaryId = self->extensionDictionaryId();
  if (dictionaryId.isNull()) return;
  const KvDbDictionaryPtr dictionary =
      KvDbDictionary::castByBuiltinClass(dictionaryId.openOrThrow().get());
  if (!dictionary) return;
  const KvDbDictionaryPtr data =
      openDictionaryEntry(dictionary.get(), KvString(kDataKey), KvDb::openForWriting);
  if (!data || !data->hasKey(KvString(kEditKey))) return;
  const KvDbObjectPtr entry = data->openFor(KvString(kEditKey), KvDb::openForWriting);
  const KvSmartPtr<KvDbXrecord> edit = KvDbXrecord::cast(entry.get());
  if (!edit) return;
  const KvResBufPtr chain = edit->dataChain(database_);
  const KvResBuf* scaling = chain ? chain->nextInChain().get() : nullptr;
  const KvResBuf* explodable = scaling ? scaling->nextInChain().get() : nullptr;
  if (scaling) blockScaling_ = uint8_t(scaling->int16Value());
  if (explodable) explodable_ = explodable->int16Value() != 0;
  edit->setErased(true);
  data->removeKey(KvString(kEditKey));
}

void KvDbBlockTableRecordImpl::writeDesignCenterData(KvDbObject* self) {
  KvResBufPtr chain = self->xDataFor(KvString(kAcadApp));
  if (KvResBuf* found = findDesignCenter(chain.get())) {
    int seen = 0;
    for (KvResBuf* rb = found->nextInChain().get(); rb; rb = rb->nextInChain().get()) {
      if (rb->groupCode() != 1070 || ++seen < 2) continue;
      rb->storeInt16(insertUnits_);
      break;
    }
  } else {
    if (!chain) chain = KvResBuf::createWithString(1001, kAcadApp);
    KvResBufPtr last = KvResBuf::lastInChain(chain.get());
    last = last->linkNext(KvResBuf::createWithString(1000, kDesignCenter).get());
    last = last->linkNext(KvResBuf::createWithString(1002, u"{").get());
    last = last->linkNext(KvResBuf::createWithInt16(1070, 1).get());
    last = last->linkNext(KvResBuf::createWithInt16(1070, insertUnits_).get());
    last->linkNext(KvResBuf::createWithString(1002, u"}").get());
  }
  self->setXData(chain.get());
}

int16_t KvDbBlockTableRecordImpl::readDesignCenterUnits(const KvDbObject* self) const {
  const KvResBufPtr chain = self->xDataFor(KvString(kAcadApp));
  const KvResBuf* found = findDesignCenter(chain.get());
  const KvResBuf* open = found ? found->nextInChain().get() : nullptr;
  const KvResBuf* first = open && open->groupCode() == 1002 ? open->nextInChain().get() : nullptr;
  const KvResBuf* second =
      first && first->groupCode() == 1070 ? first->nextInChain().get() : nullptr;
  return second && second->groupCode() == 1070 ? second->int16Value() : 0;
}

void KvDbBlockTableRecord::restoreDynamicBlockName() {
  requireOpenForWrite();
  KvDbBlockTableRecordImpl* r = blockImpl();
  const KvResBufPtr chain = trueNameData(this);
  KvResBuf* value = chain ? chain->nextInChain().get() : nullptr;
  KvString trueName = value ? value->stringValue() : KvString();
  if (trueName.isEmpty() || trueName[0] == u'*') return;
  KvDbObjectPtr owner;
  if (r->ownerId().openCore(owner, KvDb::openForReading, true) == eOk)
    if (const KvDbBlockTablePtr table = KvDbBlockTable::query(owner.get()))
      if (!table->fetchRecordId(trueName).isNull()) return;
  if (r->flags_ & KvDbBlockFlags::kAnonymous) {
    r->putName(this, trueName);
    r->flags_ &= uint8_t(~KvDbBlockFlags::kAnonymous);
  } else if (hasEnhancedBlock(this) && r->name_ != trueName) {
    value->storeString(r->name_);
    setXData(chain.get());
  }
}

void KvDbBlockTableRecordImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                                KvDb::DwgVersion version) {
  KvDbSymbolTableRecordImpl::downgradeForSave(self, format, version);
  auto* record = static_cast<KvDbBlockTableRecord*>(self);
  // Layer states a merge copied into the host are the referenced drawing's, not the host's.
  if ((flags_ & KvDbBlockFlags::kExternalReference) && xrefDatabase_ && database_) {
    if (const KvSmartPtr<KvDbXrefResolver> resolver = kvdbXrefResolver())
      resolver->dropLayerStates(database_, static_cast<KvDbDatabase*>(xrefDatabase_.get()));
  }
  if (version <= KvDb::kDwgAC1009 && format != kFileTypeDwg && isSpaceName(name_)) {
    self->setErased(true);
    return;
  }
  if (database_ && !id_.isNull()) {
    record->openBlockBegin();
    record->openBlockEnd();
  }
  // Release 14 and older files mark an unloaded xref by an empty id buffer.
  if ((flags_ & KvDbBlockFlags::kExternalReference) && (statusWord_ & KvDbBlockStatus::kUnloaded) &&
      version <= KvDb::kDwgAC1014 && database_ && !id_.isNull()) {
    const KvDbObjectPtr buffer = kvdbCreateIdBuffer();
    self->ensureExtensionDictionary();
    const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(
        self->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    if (dictionary && !dictionary->hasKey(KvString(kUnloadKey)))
      dictionary->store(KvString(kUnloadKey), buffer.get());
  }
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  const bool roundTrip = !host || host->fetchSAVEROUNDTRIP();
  if (version > KvDb::kDwgAC1009 && version <= KvDb::kDwgAC1018 &&
      !(flags_ & KvDbBlockFlags::kAnonymous) && roundTrip && !isSpaceName(name_)) {
    writeEditXrecord(self);
    if (insertUnits_ != 0) writeDesignCenterData(self);
  }
  // A dynamic block goes into older files as an anonymous block; its true name stays in the
  // extended data, from which loading gives it back.
  if (version <= KvDb::kDwgAC1021 && !(flags_ & KvDbBlockFlags::kAnonymous) && layoutId_.isNull() &&
      !kvdbIsModelSpaceName(name_) && hasEnhancedBlock(self)) {
    const KvResBufPtr chain = trueNameData(self);
    KvResBuf* value = chain ? chain->nextInChain().get() : nullptr;
    if (value && !value->stringValue().isEmpty()) {
      if (value->stringValue() != name_) {
        value->storeString(name_);
        self->setXData(chain.get());
      }
      record->putName(KvString(u"*U"));
    }
  }
  // The entities of a block that is no external reference convert with it, unless the header
  // conversion runs: it converts them after every table, so that they meet the names the file
  // holds.
  const bool xref =
      flags_ & (KvDbBlockFlags::kExternalReference | KvDbBlockFlags::kOverlaidReference);
  if (!xref && database_ && !id_.isNull() && !KvDbDatabaseImpl::of(database_)->convertingForSave_)
    entities().decomposeEntitiesForSave(self, format, version);
}

void KvDbBlockTableRecordImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                                KvDb::DwgVersion version) {
  auto* record = static_cast<KvDbBlockTableRecord*>(self);
  if (database_ && !id_.isNull() && !self->isMarkedErased()) {
    record->openBlockBegin();
    record->openBlockEnd();
  }
  if (version <= KvDb::kDwgAC1009) {
    // Release 12 space names and "*" names that are not in the newer normal form.
    if (kvdbIsModelSpaceName(name_, version)) {
      record->putName(KvString(u"*Model_Space"));
    } else if (kvdbIsPaperSpaceName(name_, version)) {
      record->putName(KvString(u"*Paper_Space"));
    } else {
      KvString stored = fullName_;
      KvString full;
      if (!kvdbNormaliseBlockName(stored, full, KvDb::kDwgAC1032)) putName(record, KvString(u"*U"));
    }
  }
  if (version <= KvDb::kDwgAC1014 && !extensionDictionary().isNull()) {
    KvDbObjectPtr object;
    if (extensionDictionary().openCore(object, KvDb::openForWriting) == eOk) {
      if (const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get())) {
        bool removed = dropEntry(dictionary, kBlockRefsKey);
        if ((flags_ & KvDbBlockFlags::kExternalReference) && dropEntry(dictionary, kUnloadKey)) {
          statusWord_ |= KvDbBlockStatus::kUnloaded;
          removed = true;
        }
        if (removed && dictionary->entryCount() == 0) {
          dictionary->setErased(true);
          setExtensionDictionary(KvDbObjectId());
        }
      }
    }
  }
  if (version <= KvDb::kDwgAC1018) {
    readEditXrecord(self);
    insertUnits_ = readDesignCenterUnits(self);
  }
  KvDbSymbolTableRecordImpl::upgradeAfterLoad(self, format, version);
  if (!id_.isNull() && !self->isMarkedErased()) self->dropEmptyExtensionDictionary();
  // A layout id must name a layout; told only once the layouts' class is there to tell by.
  if (!id_.isNull() && !layoutId_.isNull() && kvdbBuiltinClass(KvDbBuiltinType::kLayout)) {
    KvDbObjectPtr layout;
    if (layoutId_.openCore(layout, KvDb::openForReading) != eOk ||
        !kvdbDerivesFromBuiltin(layout->dynamicClass(), KvDbBuiltinType::kLayout))
      layoutId_ = KvDbObjectId();
  }
}

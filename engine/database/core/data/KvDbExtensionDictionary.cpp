// The extension dictionary every database object can own.
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryImpl.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"

using namespace KvDbObjectState;

void KvDbObjectImpl::makeExtensionDictionary(KvDbObject* self) {
  if (id_.isNull()) throw KvError(eNoDatabase);
  KvDbDictionaryPtr dictionary;
  if (!extensionDictionary().isNull()) {
    if (!extensionDictionary().objectErased()) return;
    // An erased dictionary comes back, emptied, so the object keeps the id it had.
    if (KvDbObjectPtr old = extensionDictionary().open(KvDb::openForWriting, true)) {
      dictionary = KvDbDictionary::cast(old.get());
      dictionary->requireOpenForWrite(true, true);
      dictionary->setErased(false);
      KvDbDictionaryImpl::of(dictionary.get())->clearEntries();
    }
  }
  if (!dictionary) {
    if (!hasState(kOpenForWrite)) {
      const KvRxClass* c = self->dynamicClass();
      throw KvError_WithId(eNotOpenForWrite, id_, c ? c->className() : KvString());
    }
    const uint32_t graphics = state_ & kGraphicsModified;
    self->suspendUndoRecording(true);
    try {
      self->requireOpenForWrite(false, true);
      dictionary = KvDbDictionary::createInstance();
      setExtensionDictionary(database_->addObject(dictionary.get(), id_));
    } catch (...) {
      self->suspendUndoRecording(false);
      throw;
    }
    self->suspendUndoRecording(false);
    state_ = (state_ & ~kGraphicsModified) | graphics;
  }
  dictionary->setHardOwnership(true);
}

void KvDbObject::ensureExtensionDictionary() {
  requireOpenForRead()->makeExtensionDictionary(this);
}

bool KvDbObject::dropEmptyExtensionDictionary() {
  const KvDbObjectId id = extensionDictionaryId();
  if (id.isNull()) return true;
  const KvDbDictionaryPtr dictionary =
      KvDbDictionary::castByBuiltinClass(id.openOrThrow(KvDb::openForReading).get());
  // An id naming another class (a damaged file) is no dictionary to drop, not a failure that
  // stops the load or save calling this: the audit reports the id and clears it.
  if (!dictionary || dictionary->entryCount() > 0) return false;
  id.openOrThrow(KvDb::openForWriting)->setErased(true);
  return true;
}

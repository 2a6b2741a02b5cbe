#include <utility>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbXrecord.h"
#include "KvError.h"

namespace {

// The entry under the key, opened for write when creating (a missing one is made by make and
// stored), for read otherwise (a missing one gives null).
template <typename Make>
KvDbObjectPtr openEntry(KvDbDictionary& dictionary, const KvString& key, bool create, Make make) {
  const KvDb::OpenMode mode = create ? KvDb::openForWriting : KvDb::openForReading;
  if (KvDbObjectPtr entry = dictionary.openFor(key, mode)) return entry;
  if (!create) return nullptr;
  KvDbObjectPtr made = make();
  dictionary.upgradeToWrite();
  dictionary.store(key, made.get());
  return made;
}

}  // namespace

// A damaged file may give an object an extension dictionary id that names an object of another
// class. It is taken as no extension dictionary, so that no load or save stops at it (the audit
// reports the id and sets it to null). With make, a new dictionary takes the id's place, as one
// is made where there is none; the object named stays where it is, and the host is told.
KvDbDictionaryPtr kvdbOpenExtensionDictionary(KvDbObject* object, KvDb::OpenMode mode, bool make) {
  if (make) {
    const KvDbObjectId id = object->extensionDictionaryId();
    KvDbObjectPtr named;
    if (!id.isNull() && id.openCore(named, KvDb::openForReading, true) == eOk && named &&
        !KvDbDictionary::castByBuiltinClass(named.get())) {
      KvDbDatabase* database = object->owningDatabase();
      if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
        host->reportWarningText(kvdbObjectDescription(object) +
                                KvString(u": its extension dictionary id names ") +
                                kvdbObjectDescription(named.get()) +
                                KvString(u", not a dictionary: a new one is made"));
      named = nullptr;
      object->requireOpenForWrite();
      KvDbObjectImpl::of(object)->setExtensionDictionary(KvDbObjectId());
    }
    object->ensureExtensionDictionary();
  }
  const KvDbObjectId id = object->extensionDictionaryId();
  if (id.isNull()) return nullptr;
  return KvDbDictionary::castByBuiltinClass(id.openOrThrow(mode).get());
}

KvDbObjectPtr kvdbExtensionEntryNotXrecord(const KvDbObject* object, const KvString& key) {
  const KvDbObjectId xdict = object->extensionDictionaryId();
  if (xdict.isNull()) return nullptr;
  KvDbObjectPtr opened;
  if (xdict.openCore(opened, KvDb::openForReading) != eOk) return nullptr;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(opened.get());
  if (!dictionary) return nullptr;
  const KvDbObjectId entryId = dictionary->idFor(key);
  if (entryId.isNull()) return nullptr;
  KvDbObjectPtr entry;
  if (entryId.openCore(entry, KvDb::openForReading) != eOk || !entry) return nullptr;
  if (KvSmartPtr<KvDbXrecord>::queryFrom(entry.get())) return nullptr;
  return entry;
}

KvDbObjectPtr kvdbWarnOfRoundTripEntryNotXrecord(const KvDbObject* object) {
  // Asked of every object a load finishes, nearly all without an extension dictionary: making
  // the key first cost the finishing walk of a large load a quarter of its instructions.
  if (object->extensionDictionaryId().isNull()) return nullptr;
  const KvString key(kvdbRoundTripEntryKey);
  KvDbObjectPtr other = kvdbExtensionEntryNotXrecord(object, key);
  if (!other) return nullptr;
  KvDbDatabase* database = object->owningDatabase();
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
    host->reportWarningText(kvdbObjectDescription(object) + KvString(u": the ") + key +
                            KvString(u" entry of its extension dictionary is ") +
                            kvdbObjectDescription(other.get()) +
                            KvString(u", not an xrecord: taken as absent"));
  return other;
}

KvSmartPtr<KvDbXrecord> kvdbRoundTripRecordForSave(KvDbObject* object, int32_t mergeStyle) {
  const KvString key(kvdbRoundTripEntryKey);
  if (kvdbExtensionEntryNotXrecord(object, key)) return nullptr;
  return object->openExtensionXrecord(key, mergeStyle);
}

bool kvdbExtensionEntryIsOwned(const KvDbObject* object, const KvDbObject* entry) {
  const KvDbObjectId xdict = object->extensionDictionaryId();
  if (xdict.isNull() || entry->ownerObjectId() != xdict) return false;
  // A root of the drawing has no owner in its file, so a load gives it to the first dictionary
  // that names it: the header's reference, not the owner id, says it belongs to the drawing.
  const KvDbDatabase* database = entry->owningDatabase();
  if (!database) return true;
  const KvDbObjectId id = entry->id();
  for (const KvDbObjectId root :
       {database->namedObjectsDictionaryId(), database->blockTableId(),
        database->dimStyleTableId(), database->layerTableId(), database->linetypeTableId(),
        database->textStyleTableId(), database->ucsTableId(), database->viewTableId(),
        database->viewportTableId(), database->regAppTableId()})
    if (id == root) return false;
  return true;
}

bool kvdbRemoveExtensionEntry(KvDbObject* object, const KvString& key) {
  const KvDbObjectId xdict = object->extensionDictionaryId();
  KvDbDictionaryPtr dictionary = kvdbOpenExtensionDictionary(object, KvDb::openForWriting, false);
  if (!dictionary) return false;
  const KvDbObjectId entry = dictionary->idFor(key);
  if (entry.isNull()) return false;
  dictionary->removeKey(key);
  bool erased = false;
  if (!entry.objectErased()) {
    // A damaged file may name under the key an object that lives elsewhere (the named objects
    // dictionary, an entity of a block): only what the extension dictionary owns goes with it.
    KvDbObjectPtr removed = entry.openOrThrow(KvDb::openForWriting);
    if (removed && kvdbExtensionEntryIsOwned(object, removed.get())) {
      removed->setErased(true);
      erased = true;
    } else if (removed && removed->ownerObjectId() == xdict) {
      // A root the load gave to this dictionary goes back to the drawing.
      removed->assignOwnerId(KvDbObjectId());
    }
  }
  dictionary = nullptr;
  object->dropEmptyExtensionDictionary();
  return erased;
}

KvSmartPtr<KvDbXrecord> kvdbXrecordAtKeyPath(KvDbObject* object, const KvArray<KvString>& keys,
                                             bool create, int32_t cloningMode) {
  if (!object) throw KvError(eNullObjectPointer);
  if (keys.isEmpty()) throw KvError_InvalidIndex();
  if (create) object->upgradeToWrite();
  KvDbDictionaryPtr dictionary = kvdbOpenExtensionDictionary(
      object, create ? KvDb::openForWriting : KvDb::openForReading, create);
  if (!dictionary) return nullptr;
  for (int32_t i = 0; i + 1 < keys.length(); ++i) {
    const KvDbObjectPtr entry = openEntry(*dictionary, keys[i], create, [] {
      return KvDbObjectPtr(KvDbDictionary::createInstance().get());
    });
    if (!entry) return nullptr;
    dictionary = KvDbDictionary::cast(entry.get());
  }
  const KvDbObjectPtr last = openEntry(*dictionary, keys[keys.length() - 1], create, [&] {
    KvSmartPtr<KvDbXrecord> made = KvDbXrecord::createInstance();
    made->setCloningMode(cloningMode);
    return KvDbObjectPtr(made.get());
  });
  return KvDbXrecord::cast(last.get());
}

KvSmartPtr<KvDbXrecord> kvdbXrecordAtKey(KvDbObject* object, const KvString& key, bool create,
                                         int32_t cloningMode) {
  KvArray<KvString> keys;
  keys.pushBack(key);
  return kvdbXrecordAtKeyPath(object, keys, create, cloningMode);
}

KvSmartPtr<KvDbXrecord> KvDbObject::openExtensionXrecord(const KvString& key, int32_t mergeStyle) {
  KvDbDictionaryPtr dictionary = kvdbOpenExtensionDictionary(this, KvDb::openForWriting, true);
  if (KvDbObjectPtr entry = dictionary->openFor(key, KvDb::openForWriting)) {
    KvSmartPtr<KvDbXrecord> xrecord = KvDbXrecord::cast(entry.get());
    xrecord->setCloningMode(mergeStyle);
    return xrecord;
  }
  // A new xrecord takes the merge style asked for as well, so that the caller's style does not
  // depend on whether the record existed before.
  KvSmartPtr<KvDbXrecord> xrecord = KvDbXrecord::createInstance();
  xrecord->setCloningMode(mergeStyle);
  dictionary->store(key, xrecord.get());
  return xrecord;
}

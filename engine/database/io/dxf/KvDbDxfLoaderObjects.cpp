// The OBJECTS section: the objects in file order, the first of them the named objects
// dictionary.
#include "KvDbDxfLoader.h"

#include <utility>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDictionary.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfLoaderSteps.h"
#include "KvDbObjectImpl.h"
#include "KvDbRawHeader.h"
#include "KvError.h"

using namespace KvDbDxfFormat;
using namespace KvDbDxfLoaderSteps;

void KvDbDxfLoader::readObjectsSection() {
  entitySection_ = false;
  KvDbDxfFiler& filer = *filer_;
  bool first = true;
  for (;;) {
    if (filer.nextGroupCode() != kCodeRecordName) kvThrowError(eInvalidGroupCode);
    const KvString name = readRecordName();
    if (isEndSection(name)) return;
    const KvSmartPtr<KvDbObject> object = loadNamedObject(name);
    while (filer.nextGroupCode() != kCodeRecordName) {
    }
    filer.pushBackItem();
    if (object && first) {
      adoptNamedObjectsDictionary(KvDbObjectImpl::of(object.get())->id_);
      first = false;
    }
  }
}

void KvDbDxfLoader::adoptNamedObjectsDictionary(KvDbObjectId fileDictionary) {
  KvDbHeader::DatabaseIds& ids = kvdbRawHeader(database_).ids;
  const KvDbObjectId made = ids.namedObjectsDictionary;
  ids.namedObjectsDictionary = fileDictionary;
  // A file without HEADER is read into the default contents, whose records already name the
  // standard dictionaries (layer 0 its plot style): left in the dictionary the file replaces,
  // they would be written nowhere.
  if (made.isNull() || made == fileDictionary) return;
  KvDbObjectPtr madeObject, fileObject;
  if (made.openCore(madeObject, KvDb::openForWriting) != eOk ||
      fileDictionary.openCore(fileObject, KvDb::openForWriting) != eOk)
    return;
  const KvDbDictionaryPtr from = KvDbDictionary::castByBuiltinClass(madeObject.get());
  const KvDbDictionaryPtr to = KvDbDictionary::castByBuiltinClass(fileObject.get());
  if (!from || !to) return;
  std::vector<std::pair<KvString, KvDbObjectId>> entries;
  for (const KvSmartPtr<KvDbDictionaryIterator> it = from->createIterator(1); !it->atEnd();
       it->advance())
    entries.emplace_back(it->key(), it->id());
  for (const auto& [key, id] : entries) {
    if (to->hasKey(key)) continue;
    KvDbObjectPtr entry;
    if (id.openCore(entry, KvDb::openForWriting) != eOk) continue;
    from->removeKey(key);
    to->store(key, entry.get());
    entry->detachPersistentReactor(made);
  }
  // The file's own entries stand for the standard dictionaries of their keys.
  for (const KvDbWellKnownDictionary* which : KvDbWellKnownDictionaries::kAll) {
    KvDbObjectId& cached = ids.*which->cache;
    if (!cached.isNull() && !to->hasId(cached)) cached = KvDbObjectId();
  }
  if (from->entryCount() == 0) madeObject->setErased(true);
}

#include "KvDbExtensionRecords.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"

KvSmartPtr<KvDbXrecord> kvdbExtensionRecord(KvDbObject* object, const KvString& key, bool create) {
  return kvdbXrecordAtKey(object, key, create);
}

void kvdbRemoveExtensionRecord(KvDbObject* object, const KvString& key) {
  const KvDbObjectId xdict = object->extensionDictionaryId();
  if (xdict.isNull()) return;
  KvDbDictionaryPtr dictionary =
      KvDbDictionary::cast(xdict.openOrThrow(KvDb::openForWriting).get());
  if (!dictionary) return;
  const KvDbObjectId entry = dictionary->idFor(key);
  if (entry.isNull()) return;
  dictionary->removeKey(key);
  if (!entry.objectErased())
    if (KvDbObjectPtr removed = entry.openOrThrow(KvDb::openForWriting)) removed->setErased(true);
  dictionary = nullptr;
  object->dropEmptyExtensionDictionary();
}

KvResBufPtr kvdbAppendItem(KvResBufPtr& head, const KvResBufPtr& tail, const KvResBufPtr& item) {
  if (!head)
    head = item;
  else
    tail->linkNext(item.get());
  return item;
}

bool kvdbSaveRoundTrip(KvDbObject* object) {
  KvDbDatabase* database = object->owningDatabase();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  return host ? host->fetchSAVEROUNDTRIP() : true;
}

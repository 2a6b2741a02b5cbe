#include "KvDbLayerStateManager.h"

#include <memory>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbLayerStateManagerImpl.h"
#include "KvDbObject.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvDbLayerStateManagerReactor, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbLayerStateManager, KvRxObject, KvDbLayerStateManager::pseudoConstructor)

KvDbLayerStateManager::KvDbLayerStateManager() : impl_(new KvDbLayerStateManagerImpl()) {}

KvDbLayerStateManager::~KvDbLayerStateManager() { delete impl_; }

KvRxObjectPtr KvDbLayerStateManager::pseudoConstructor() {
  return KvRxObjectImpl<KvDbLayerStateManager>::createObject();
}

KvDbObjectId kvdbLayerStatesDictionaryId(KvDbDatabase* database, bool create) {
  if (!database) throw KvError(eNoDatabase);
  const KvDbObjectPtr tableObject = database->layerTableId().openOrThrow(KvDb::openForReading);
  if (!KvDbSymbolTable::query(tableObject.get()))
    throw KvError_NotThatKindOfClass(tableObject->dynamicClass(), KvDbSymbolTable::staticClass());

  KvDbObjectId extensionId = tableObject->extensionDictionaryId();
  if (extensionId.isNull()) {
    if (!create) return KvDbObjectId();
    tableObject->upgradeToWrite();
    tableObject->ensureExtensionDictionary();
    extensionId = tableObject->extensionDictionaryId();
  }
  const KvDbObjectPtr extensionObject = extensionId.openOrThrow(KvDb::openForReading);
  const KvDbDictionaryPtr extension = KvDbDictionary::cast(extensionObject.get());
  if (!extension)
    throw KvError_NotThatKindOfClass(extensionObject->dynamicClass(),
                                     KvDbDictionary::staticClass());

  const KvString key(kvdbLayerStatesKey);
  const KvDbObjectId found = extension->idFor(key);
  if (create && (found.isNull() || found.objectErased())) {
    extensionObject->upgradeToWrite();
    return extension->store(key, KvDbDictionary::createInstance().get());
  }
  return found;
}

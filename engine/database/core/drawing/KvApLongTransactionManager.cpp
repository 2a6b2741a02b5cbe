#include "KvApLongTransactionManager.h"

#include "KvDbDatabase.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

KvDbObjectId KvApLongTransactionManager::currentLongTransactionFor(
    const KvDbDatabase* database) const {
  const KvDbObject* transaction =
      database ? dynamic_cast<const KvDbObject*>(database->longTransaction()) : nullptr;
  return transaction ? KvDbObjectImpl::of(transaction)->id_ : KvDbObjectId();
}

void KvApLongTransactionManager::setCurrentLongTransaction(KvDbDatabase* database,
                                                           KvDbObjectId transactionId) {
  if (!database) kvThrowError(eNullObjectPointer);
  if (!transactionId.isNull() && transactionId.database() != database)
    kvThrowError(eWrongDatabase);
  if (transactionId.isNull()) {
    database->setLongTransaction(nullptr);
    return;
  }
  database->setLongTransaction(transactionId.openOrThrow().get());
}

KvSmartPtr<KvApLongTransactionManager> kvapLongTransactionManager() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) return KvSmartPtr<KvApLongTransactionManager>();
  const KvRxObjectPtr entry = services->lookup(KvString(kvApLongTransactionManagerService));
  return KvSmartPtr<KvApLongTransactionManager>(
      dynamic_cast<KvApLongTransactionManager*>(entry.get()));
}

void kvdbProvideLongTransactionManager() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->store(KvString(kvApLongTransactionManagerService),
                  KvRxObjectImpl<KvApLongTransactionManager>::createObject().get());
}

void kvdbWithdrawLongTransactionManager() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->removeByKey(KvString(kvApLongTransactionManagerService));
}

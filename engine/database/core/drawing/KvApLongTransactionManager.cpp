#include "KvApLongTransactionManager.h"

#include "KvDbDatabase.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxServices.h"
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
  return kvrxFindService<KvApLongTransactionManager>(kvApLongTransactionManagerService);
}

void kvdbProvideLongTransactionManager() {
  kvrxProvideService(kvApLongTransactionManagerService,
                     KvRxObjectImpl<KvApLongTransactionManager>::createObject().get());
}

void kvdbWithdrawLongTransactionManager() {
  kvrxWithdrawService(kvApLongTransactionManagerService);
}

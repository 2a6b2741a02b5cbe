// The long-transaction manager: which long transaction (an in-place edit of a block or reference)
// is in progress in each database. The core module stores one under "KvApLongTransactionManager"
// in the runtime's service dictionary for the time it is loaded; format-neutral code asks it
// through the database's protocol extension.
#ifndef KV_AP_LONG_TRANSACTION_MANAGER_H
#define KV_AP_LONG_TRANSACTION_MANAGER_H

#include "KvDbObjectId.h"
#include "KvRxObject.h"

class KvDbDatabase;

inline constexpr const KvChar* kvApLongTransactionManagerService = u"KvApLongTransactionManager";

class KvApLongTransactionManager : public KvRxObject {
 public:
  // The id of the database's active long transaction; the null id when none is active (or for
  // null).
  virtual KvDbObjectId currentLongTransactionFor(const KvDbDatabase* database) const;
  // Makes the long transaction (an id of the database) the database's active one or, with the
  // null id, ends it; the change is recorded for undo. eNullObjectPointer for a null database,
  // eWrongDatabase for an id of another database.
  virtual void setCurrentLongTransaction(KvDbDatabase* database, KvDbObjectId transactionId);
};

// The stored manager, or null outside the core module's lifetime.
KvSmartPtr<KvApLongTransactionManager> kvapLongTransactionManager();
// The core module's start and end: both need the service dictionary (eNotInitializedYet).
void kvdbProvideLongTransactionManager();
void kvdbWithdrawLongTransactionManager();

#endif  // KV_AP_LONG_TRANSACTION_MANAGER_H

// The long-transaction manager of this process: checks objects of a block (of the drawing or of
// an attached reference) out into a destination block for editing, and back in keeping their
// identities, or aborts the edit. The objects module stores it under the core's service name
// while it is loaded, in place of the core's plain manager.
#ifndef KV_AP_LONG_TRANSACTION_MANAGER_IMPL_H
#define KV_AP_LONG_TRANSACTION_MANAGER_IMPL_H

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "KvApLongTransactionManager.h"
#include "KvArray.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbIdMapping.h"
#include "KvDbLongTransaction.h"
#include "KvResult.h"
#include "KvRxClass.h"

// Notified of every check-out, check-in and abort. Setting veto in beginCheckOut refuses it.
class KvApLongTransactionReactor {
 public:
  virtual ~KvApLongTransactionReactor() = default;
  virtual void beginCheckOut(KvDbLongTransaction& transaction, KvArray<KvDbObjectId>& ids);
  virtual void endCheckOut(KvDbLongTransaction& transaction);
  virtual void beginCheckIn(KvDbLongTransaction& transaction);
  virtual void endCheckIn(KvDbLongTransaction& transaction);
  virtual void abortLongTransaction(KvDbLongTransaction& transaction);
  bool veto = false;
};

class KvApLongTransactionManagerImpl : public KvApLongTransactionManager {
 public:
  KvApLongTransactionManagerImpl();
  ~KvApLongTransactionManagerImpl() override;

  // Copies the ids (all of one block, the edited block) into the destination block. Ids after
  // a null id are entered in the work set without being copied. The caller's map receives the
  // ids excluded by the class filter. Results: 5 for no ids or a destination that cannot be
  // loaded, 40 for a destination drawing that is itself attached to a host, the first failure
  // of the checks (21, 101, 187), 198 when an id was excluded, 219 for a veto, 28 when nothing
  // is copied; otherwise 0 with the new transaction's id. A failure after the transaction was
  // made rolls the destination back and every reactor hears the abort; the reason of an error
  // that is no KvError goes to the host's warning channel.
  KvResult checkOut(KvDbObjectId& transactionId, KvArray<KvDbObjectId>& ids,
                    KvDbObjectId destinationBlock, KvDbIdMapping& excluded,
                    KvDbObjectId blockReference);
  // Brings the edited objects back into the edited block; each takes the identity of the
  // object it was copied from, so references to it from outside stay valid. 5 for a null id.
  KvResult checkIn(KvDbObjectId transactionId, KvDbIdMapping* unused, bool keepObjects);
  void abortLongTransaction(KvDbObjectId transactionId, bool keepObjects);

  void addReactor(KvApLongTransactionReactor* reactor);
  void removeReactor(KvApLongTransactionReactor* reactor);
  // 20 for null, 39 for the object or entity base class; a class listed once.
  KvResult addClassFilter(KvRxClass* c);
  bool isFiltered(const KvRxClass* c) const;

  // In the destination block's extension dictionary, the draw order of the edit is dropped and
  // the one set aside at check-out ("ACAD_REFEDIT") becomes "ACAD_SORTENTS" again.
  static void restoreDrawOrder(KvDbObjectId blockId);

 private:
  // The check-in's own id map (one database, pairs in source-id order, a pair recorded again
  // replacing the earlier one) and its translation filer.
  class CombinedIdMapping;
  class SwappingFiler;

  static KvDbLongTransactionPtr openTransaction(KvDbObjectId id, KvDb::OpenMode mode);
  // The manager's reactor stops adding the database's new objects to the work set.
  void detachDatabaseReactor(KvDbDatabase* database);
  // Attaches the database reactor again while the long transaction still exists.
  void keepWatching(KvDbDatabase* destination, KvDbObjectId transactionId);
  // The reason of an error that is no KvError, which the result code cannot carry.
  static void warnUnexpected(KvDbDatabase* database, const char* what);

  // The steps of a check-in.
  static std::vector<KvDbCloneIdPair> collectMapPairs(const KvDbLongTransaction& transaction);
  // No live primary entry that is not removed.
  static bool workSetIsEmpty(const KvDbLongTransaction& transaction);
  // The live primary entries go back into the edited block in one copy, under a new id map.
  static void copyWorkSetBack(KvDbLongTransaction& transaction, const KvArray<KvDbObjectId>& live);
  // Each copy takes the identity of the source it stands for; references follow.
  static void mergeCheckIn(const std::vector<KvDbCloneIdPair>& checkOutPairs,
                           KvDbLongTransaction& transaction);
  static void swapIdentities(SwappingFiler& filer, CombinedIdMapping& sourceToCopy,
                             CombinedIdMapping& copyToSource, KvDbObjectId copy,
                             const std::vector<KvDbCloneIdPair>& checkOutPairs,
                             const KvDbLongTransaction& transaction,
                             std::set<KvDbObjectId>& handled);
  // The edit's entries in the draw order of the destination block, as the copies stand for them.
  static KvArray<KvDbObjectId> collectDrawOrder(const KvDbLongTransaction& transaction);
  static void applyDrawOrder(KvDbObjectId editedBlock, const KvArray<KvDbObjectId>& order,
                             const CombinedIdMapping& copyToSource);

  KvResult checkOutObject(KvDbObjectId id, KvDbObjectId& editedBlock, KvDbIdMapping& excluded);
  KvResult endLongTransaction(KvResult code, KvDbLongTransaction* transaction);
  void notifyAbort(KvDbLongTransaction& transaction);
  // The filter list with the proxy object and proxy entity classes, which are always filtered.
  std::vector<KvRxClass*> filteredClasses() const;

  class DatabaseReactor;
  std::unique_ptr<DatabaseReactor> databaseReactor_;
  std::vector<KvApLongTransactionReactor*> reactors_;
  std::vector<KvRxClass*> classFilter_;
};

// The manager the objects module stores; null while it is not loaded.
KvApLongTransactionManagerImpl* kvApLongTransactionManager();

void kvdbProvideFullLongTransactionManager();
void kvdbWithdrawFullLongTransactionManager();

#endif  // KV_AP_LONG_TRANSACTION_MANAGER_IMPL_H

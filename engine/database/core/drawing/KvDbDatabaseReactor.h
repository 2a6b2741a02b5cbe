// Reactors of a whole database: object additions and changes, header variables, goodbye.
// Every notification does nothing by default.
#ifndef KV_DB_DATABASE_REACTOR_H
#define KV_DB_DATABASE_REACTOR_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "KvRxClass.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbObject;

class KvDbDatabaseReactor : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDatabaseReactor)
 public:
  KvDbDatabaseReactor() = default;
  // A copy is listed nowhere, whatever the original is.
  KvDbDatabaseReactor(const KvDbDatabaseReactor& other)
      : KvRxObject(other), watched_(other.watched_) {}
  KvDbDatabaseReactor& operator=(const KvDbDatabaseReactor&) { return *this; }
  // The lists hold plain pointers, so a reactor must leave every database list before it goes:
  // its owner removes it first. One still listed is a fault that a debug build stops at; other
  // builds take it out of the lists here so that no broadcast reaches freed memory.
  ~KvDbDatabaseReactor() override;

  // Objects. A new object closed for the first time is announced by objectAboutToChange and
  // then objectAdded; an undo step that sets a closed object's erase state by objectErasedByUndo
  // or objectRestoredByUndo; a modified object on its close by objectEraseChanged when its erase
  // state differs from the one announced last, else by objectChanged.
  virtual void objectAdded(const KvDbDatabase* database, const KvDbObject* object);
  virtual void objectErasedByUndo(const KvDbDatabase* database, const KvDbObject* object);
  virtual void objectRestoredByUndo(const KvDbDatabase* database, const KvDbObject* object);
  virtual void objectAboutToChange(const KvDbDatabase* database, const KvDbObject* object);
  virtual void objectChanged(const KvDbDatabase* database, const KvDbObject* object);
  virtual void objectEraseChanged(const KvDbDatabase* database, const KvDbObject* object,
                                  bool erased);

  // Header variables. A change announces itself as variableWillChange with the upper-case name,
  // then the variable's own will-change notification; after the store, variableChanged, then
  // the variable's own changed notification. Setting a variable to its current value announces
  // nothing. A notification that throws stops the change where it stands.
  virtual void variableWillChange(const KvDbDatabase* database, const KvString& name);
#define KV_DB_HEADER_VAR(name) virtual void willChange##name(const KvDbDatabase* database);
#define KV_DB_RESERVED_CHANGED(number)
#include "KvDbHeaderVariableList.inc"
  virtual void variableChanged(const KvDbDatabase* database, const KvString& name);
#define KV_DB_HEADER_VAR(name) virtual void changed##name(const KvDbDatabase* database);
#define KV_DB_RESERVED_CHANGED(number) \
  virtual void reservedChanged##number(const KvDbDatabase* database);
#include "KvDbHeaderVariableList.inc"
  // Never sent; kept for the places of the operations after it.
  virtual void reservedNotification(const KvDbDatabase* database, int32_t first, int32_t second);

  // The database is about to be destroyed; it tells its reactors nothing more after this and
  // drops them from its list without releasing them.
  virtual void databaseGoingAway(const KvDbDatabase* database);

  // The six object notifications above, one bit each.
  enum ObjectNotification : uint32_t {
    kObjectAdded = 0x1,
    kObjectErasedByUndo = 0x2,
    kObjectRestoredByUndo = 0x4,
    kObjectAboutToChange = 0x8,
    kObjectChanged = 0x10,
    kObjectEraseChanged = 0x20,
    kAllObjectNotifications = 0x3f,
  };
  static constexpr int kObjectNotificationKinds = 6;

  // The object notifications the reactor is told; all six unless it said otherwise. Nearly
  // every object of a conversion opens and changes with no one listening for objects, or only
  // for erasures: a notification that no listed reactor wants walks no list.
  uint32_t watchedObjectNotifications() const { return watched_; }
  // Whether the reactor is told any object notification at all.
  bool watchesObjects() const { return watched_ != 0; }

 protected:
  // For a reactor that overrides none of the object notifications; set before it is listed.
  void setWatchesObjects(bool watches) { watched_ = watches ? kAllObjectNotifications : 0; }
  // For a reactor that overrides only some of them: the bits of those it wants; the others it
  // is not told. Set before it is listed.
  void setWatchedObjectNotifications(uint32_t which) { watched_ = which & kAllObjectNotifications; }

 private:
  friend class KvDbDatabase;
  // The databases whose lists hold this reactor, once per listing; kept by addReactor,
  // removeReactor and the database's destructor.
  void listedBy(KvDbDatabase* database);
  void unlistedBy(KvDbDatabase* database);

  std::mutex listingsLock_;
  std::vector<KvDbDatabase*> listings_;
  uint32_t watched_ = kAllObjectNotifications;
};

// Told about the transactions of a database. Not counted by the database that lists it.
class KvDbTransactionReactor : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbTransactionReactor)
 public:
  virtual void onTransactionWillStart(KvDbDatabase* database);
  virtual void onTransactionStarted(KvDbDatabase* database);
  virtual void onTransactionWillEnd(KvDbDatabase* database);
  virtual void onTransactionEnded(KvDbDatabase* database);
  virtual void onTransactionWillAbort(KvDbDatabase* database);
  virtual void onTransactionAborted(KvDbDatabase* database);
  virtual void onOutermostTransactionWillEnd(KvDbDatabase* database);
  virtual void onIdentitiesSwapped(KvDbObject* object, KvDbObject* other, KvDbDatabase* database);
};

#endif  // KV_DB_DATABASE_REACTOR_H

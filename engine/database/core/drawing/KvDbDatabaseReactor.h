// Reactors of a whole database: object additions and changes, header variables, goodbye.
// Every notification does nothing by default.
#pragma once

#include <cstdint>

#include "KvRxClass.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbObject;

class KvDbDatabaseReactor : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDatabaseReactor)
 public:
  virtual void onObjectAdded(const KvDbDatabase* database, const KvDbObject* object);
  virtual void onObjectRemovedByUndo(const KvDbDatabase* database, const KvDbObject* object);
  virtual void onObjectRestoredByRedo(const KvDbDatabase* database, const KvDbObject* object);
  virtual void onObjectFirstChange(const KvDbDatabase* database, const KvDbObject* object);
  virtual void onObjectChanged(const KvDbDatabase* database, const KvDbObject* object);
  virtual void onObjectEraseChanged(const KvDbDatabase* database, const KvDbObject* object,
                                    bool erased);

  // Header variables. A change announces itself as variableWillChange with the upper-case name,
  // then the variable's own will-change notification; after the store, onHeaderVarChanged, then
  // the variable's own changed notification. Setting a variable to its current value announces
  // nothing. A notification that throws stops the change where it stands.
  virtual void variableWillChange(const KvDbDatabase* database, const KvString& name);
#define KV_DB_HEADER_VAR(name) virtual void willChange##name(const KvDbDatabase* database);
#define KV_DB_RESERVED_CHANGED(number)
#include "KvDbHeaderVariableList.inc"
  virtual void onHeaderVarChanged(const KvDbDatabase* database, const KvString& name);
#define KV_DB_HEADER_VAR(name) virtual void changed##name(const KvDbDatabase* database);
#define KV_DB_RESERVED_CHANGED(number) \
  virtual void reservedChanged##number(const KvDbDatabase* database);
#include "KvDbHeaderVariableList.inc"
  // Never sent; kept for the places of the operations after it.
  virtual void reservedNotification(const KvDbDatabase* database, int32_t first, int32_t second);

  // The database is about to be destroyed.
  virtual void onGoodbye(const KvDbDatabase* database);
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

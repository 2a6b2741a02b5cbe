// The application event object: one per process, kept in the runtime's root dictionary under
// "KvRxEvent" and "KvEditor", through which code outside a database follows what happens to all
// databases. The database core module creates and stores it.
#pragma once

#include <mutex>

#include "KvArray.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbIdMapping;

// Every notification does nothing by default.
class KvRxEventReactor : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxEventReactor)
 public:
  virtual void onDatabaseCreated(KvDbDatabase* database);
  // The database is about to be destroyed.
  virtual void onDatabaseGoing(KvDbDatabase* database);
  // A DXF file is read into or written from the database. Every begin is followed by either
  // the end or, when the run fails, the abort.
  virtual void dxfInBegin(KvDbDatabase* database);
  virtual void dxfInAbort(KvDbDatabase* database);
  virtual void dxfInEnd(KvDbDatabase* database);
  virtual void dxfOutBegin(KvDbDatabase* database);
  virtual void dxfOutAbort(KvDbDatabase* database);
  virtual void dxfOutEnd(KvDbDatabase* database);
  // A save of the database to the named file begins; raising refuses the save, which then
  // writes nothing.
  virtual void onSaveStarting(KvDbDatabase* database, const KvString& fileName);
  virtual void onSaveFinished(KvDbDatabase* database, const KvString& fileName);
  // A save that had begun wrote nothing usable.
  virtual void onSaveAbandoned(KvDbDatabase* database);
  // A load that reads objects on demand begins.
  virtual void onPartialOpenStarting(KvDbDatabase* database);
  // A whole drawing was read into the database.
  virtual void onDatabaseRead(KvDbDatabase* database);
  // A clone operation into the destination database begins; its id map is filled from here on.
  // Every begin is followed by the end or, when the operation fails, the abort.
  virtual void beginDeepClone(KvDbDatabase* destination, KvDbIdMapping& map);
  // Every clone exists; the references are translated next.
  virtual void beginDeepCloneXlation(KvDbIdMapping& map);
  virtual void endDeepClone(KvDbIdMapping& map);
  virtual void abortDeepClone(KvDbIdMapping& map);
};

class KvEditorReactor : public KvRxEventReactor {
  KV_RX_DECLARE_MEMBERS(KvEditorReactor)
 public:
  virtual void onVariableChanged(KvDbDatabase* database, const KvString& name);
  virtual void onVariableChanging(KvDbDatabase* database, const KvString& name);
};

class KvRxEvent : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxEvent)
 public:
  // A reactor is listed once.
  virtual void addReactor(KvRxEventReactor* reactor) = 0;
  virtual void removeReactor(KvRxEventReactor* reactor) = 0;
};

class KvEditor : public KvRxEvent {
  KV_RX_DECLARE_MEMBERS(KvEditor)
};

// Guards its reactor list and every broadcast with one re-entrant section, so a reactor may add
// or remove reactors or fire further events from inside a notification. A broadcast walks the
// list as it stood when it began and skips reactors removed meanwhile; reactors added meanwhile
// hear the next one. An exception from a reactor ends the broadcast and reaches the caller.
class KvRxEventImpl : public KvEditor {
  KV_RX_DECLARE_MEMBERS(KvRxEventImpl)
 public:
  void addReactor(KvRxEventReactor* reactor) override;
  void removeReactor(KvRxEventReactor* reactor) override;

  void notifyDatabaseCreated(KvDbDatabase* database);
  void notifyDatabaseGoing(KvDbDatabase* database);
  // The application's side of a system-variable change: every KvEditorReactor listed hears
  // onVariableChanging before the change and onVariableChanged after it.
  void fireSysVarWillChange(KvDbDatabase* database, const KvString& name);
  void fireSysVarChanged(KvDbDatabase* database, const KvString& name);
  // The begin notifications of a DXF run: when a reactor throws, every reactor told so far, the
  // throwing one included, hears the abort and the exception passes on.
  void notifyDxfBegin(KvDbDatabase* database, bool writing);
  // The end of the run: the end notification when it succeeded, else the abort.
  void notifyDxfEnd(KvDbDatabase* database, bool writing, bool succeeded);
  // Collects in told the reactors that heard of the save; when one raises, those told get
  // onSaveAbandoned and the error goes on.
  void notifySaveStarting(KvDbDatabase* database, const KvString& fileName,
                          KvArray<KvSmartPtr<KvRxEventReactor>>& told);
  // Tell only the reactors that heard the start and are still listed.
  void notifySaveFinished(KvDbDatabase* database, const KvString& fileName,
                          const KvArray<KvSmartPtr<KvRxEventReactor>>& told);
  void notifySaveAbandoned(KvDbDatabase* database,
                           const KvArray<KvSmartPtr<KvRxEventReactor>>& told);
  void notifyPartialOpenStarting(KvDbDatabase* database);
  // The clone events. When a reactor raises on the translation's begin, every reactor told so
  // far, the raising one included, hears the abort and the exception passes on.
  void fireBeginDeepClone(KvDbDatabase* destination, KvDbIdMapping& map);
  void fireBeginDeepCloneXlation(KvDbIdMapping& map);
  void fireEndDeepClone(KvDbIdMapping& map);
  void fireAbortDeepClone(KvDbIdMapping& map);
  void notifyDatabaseRead(KvDbDatabase* database);

 private:
  template <class Notify>
  void broadcast(Notify&& notify);
  // As broadcast, but when a reactor throws, the ones told before it hear abort (whatever abort
  // throws is dropped) and the first exception goes on to the caller.
  template <class Notify, class Abort>
  void broadcastOrAbort(Notify&& notify, Abort&& abort);

  std::recursive_mutex section_;
  KvArray<KvSmartPtr<KvRxEventReactor>> reactors_;
};

// The concrete, creatable event object.
class KvEditorImpl : public KvRxEventImpl {
  KV_RX_DECLARE_MEMBERS(KvEditorImpl)
};

// The event object of the root dictionary's "KvRxEvent" entry, or null when there is none.
KvSmartPtr<KvRxEvent> kvrxEventService();
// The same for the "KvEditor" entry.
KvSmartPtr<KvEditor> kvrxEditorService();

// Registers the six classes above, bases first; eExtendedError when one is registered already.
void kvrxRegisterEventClasses();
void kvrxUnregisterEventClasses();

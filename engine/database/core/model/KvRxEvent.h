// The application event object: one per process, kept in the runtime's root dictionary under
// "KvRxEvent" and "KvEditor", through which code outside a database follows what happens to all
// databases. The database core module creates and stores it.
#ifndef KV_RX_EVENT_H
#define KV_RX_EVENT_H

#include <mutex>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbIdMapping;

// Every notification does nothing by default. No shared do-nothing instance is kept: nothing
// here needs a reactor to stand in for none, and one that wants no notice is not added.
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
  // A DWG file of Release 13 or later is open for the database: its structure is read, its
  // objects are not yet.
  virtual void onDrawingFileOpened(KvDbDatabase* database, const KvString& fileName);
  // A whole drawing was read into the database.
  virtual void onDatabaseRead(KvDbDatabase* database);
  // A clone operation into the destination database begins; its id map is filled from here on.
  // Every begin is followed by the end or, when the operation fails, the abort.
  virtual void cloneStarting(KvDbDatabase* destination, KvDbIdMapping& map);
  // Every clone exists; the references are translated next.
  virtual void cloneTranslationStarting(KvDbIdMapping& map);
  virtual void cloneFinished(KvDbIdMapping& map);
  virtual void cloneAborted(KvDbIdMapping& map);
  // A block of the source database is imported into the destination under a new name. Every
  // start is followed by the finish or the abort.
  virtual void insertStarting(KvDbDatabase* destination, const KvString& blockName,
                              KvDbDatabase* source);
  // The block's contents are copied; their references are translated next.
  virtual void insertObjectsCopied(KvDbDatabase* destination, KvDbIdMapping& map,
                                   KvDbDatabase* source);
  virtual void insertAborted(KvDbDatabase* destination);
  virtual void insertFinished(KvDbDatabase* destination);
  // The first copy of objects of the source into another database through this map.
  virtual void otherDatabaseCopyStarting(KvDbDatabase* source, KvDbIdMapping& map);
  // An operation on external references of the host (kind 0: resolving) begins; setting veto
  // refuses it. Every start is followed by the finish or, when the operation fails or is
  // vetoed, the abort. Per block: its id, its name and the path of its drawing.
  virtual void xrefOperationStarting(KvDbDatabase* host, int32_t kind,
                                     const KvArray<KvDbObjectId>& blocks,
                                     const KvArray<KvString>& names,
                                     const KvArray<KvString>& paths, bool& veto);
  virtual void xrefOperationFinished(KvDbDatabase* host, int32_t kind,
                                     const KvArray<KvDbObjectId>& blocks,
                                     const KvArray<KvString>& names,
                                     const KvArray<KvString>& paths);
  virtual void xrefOperationAborted(KvDbDatabase* host, int32_t kind,
                                    const KvArray<KvDbObjectId>& blocks,
                                    const KvArray<KvString>& names,
                                    const KvArray<KvString>& paths);
};

class KvEditorReactor : public KvRxEventReactor {
  KV_RX_DECLARE_MEMBERS(KvEditorReactor)
 public:
  virtual void onVariableChanged(KvDbDatabase* database, const KvString& name);
  virtual void onVariableChanging(KvDbDatabase* database, const KvString& name);
  // The stages of resolving one reference: 0 before the search (the stored path), 2 the file
  // was found, 3 merged (the found path), 4 the end (the stored path).
  virtual void xrefStage(int32_t stage, const KvString& path);
  // The referenced drawing was read and is merged next; every start is followed by merged and
  // finished, or by the abort.
  virtual void xrefMergeStarting(KvDbDatabase* host, const KvString& blockName,
                                 KvDbDatabase* referenced);
  virtual void xrefMerged(KvDbDatabase* host, KvDbDatabase* referenced);
  virtual void xrefMergeFinished(KvDbDatabase* host);
  virtual void xrefMergeAborted(KvDbDatabase* host);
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
  void notifyVariableChanging(KvDbDatabase* database, const KvString& name);
  void notifyVariableChanged(KvDbDatabase* database, const KvString& name);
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
  void notifyDrawingFileOpened(KvDbDatabase* database, const KvString& fileName);
  // The clone events. When a reactor raises on the translation's begin, every reactor told so
  // far, the raising one included, hears the abort and the exception passes on.
  void fireCloneStarting(KvDbDatabase* destination, KvDbIdMapping& map);
  void fireCloneTranslationStarting(KvDbIdMapping& map);
  void fireCloneFinished(KvDbIdMapping& map);
  void fireCloneAborted(KvDbIdMapping& map);
  // The insert events; a reactor raising on the start or on the objects copied makes every
  // reactor told so far, the raising one included, hear insertAborted, and the exception goes on.
  void fireInsertStarting(KvDbDatabase* destination, const KvString& blockName,
                          KvDbDatabase* source);
  void fireInsertObjectsCopied(KvDbDatabase* destination, KvDbIdMapping& map,
                               KvDbDatabase* source);
  void fireInsertEnded(KvDbDatabase* destination, bool finished);
  void fireOtherDatabaseCopyStarting(KvDbDatabase* source, KvDbIdMapping& map);
  void notifyDatabaseRead(KvDbDatabase* database);
  // The xref notifications. A reactor that raises from the start makes every reactor hear the
  // abort, and the exception passes on; a veto is returned after everyone heard the start.
  bool fireXrefOperationStarting(KvDbDatabase* host, int32_t kind,
                                 const KvArray<KvDbObjectId>& blocks,
                                 const KvArray<KvString>& names, const KvArray<KvString>& paths);
  void fireXrefOperationEnded(KvDbDatabase* host, int32_t kind, bool finished,
                              const KvArray<KvDbObjectId>& blocks, const KvArray<KvString>& names,
                              const KvArray<KvString>& paths);
  void fireXrefStage(int32_t stage, const KvString& path);
  void fireXrefMergeStarting(KvDbDatabase* host, const KvString& blockName,
                             KvDbDatabase* referenced);
  void fireXrefMergeEnded(KvDbDatabase* host, KvDbDatabase* referenced, bool merged);

  // The section every broadcast holds while it calls the reactors. A reactor that guards its
  // own state with a lock takes that lock inside this section; code that holds such a lock while
  // it makes or releases databases (and so fires events) must enter this section first, or two
  // threads may each wait for the lock the other holds.
  std::recursive_mutex& section() { return section_; }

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

#endif  // KV_RX_EVENT_H

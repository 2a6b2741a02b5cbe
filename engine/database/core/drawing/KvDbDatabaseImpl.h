// The state of a drawing database.
#ifndef KV_DB_DATABASE_IMPL_H
#define KV_DB_DATABASE_IMPL_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "KvArray.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDwgVersion.h"
#include "KvDbHeaderVariables.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbIdMapping.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectImpl.h"
#include "KvDbPreviewImage.h"
#include "KvDbSecurityParams.h"
#include "KvDsDatabaseStorage.h"
#include "KvFileDependencyManager.h"
#include "KvHandleTree.h"
#include "KvMutex.h"
#include "KvMutexPool.h"
#include "KvRxClassesDictionaryImpl.h"
#include "KvString.h"
#include "KvThreadRegistry.h"

class KvDbAuditInfo;
class KvDbDatabaseReactor;
class KvDbDwgFiler;
class KvDbFilerController;
class KvDbHostAppServices;
class KvDbTransactionReactor;
class KvDwgR18FileInfo;
class KvDbUndoFiler;
class TransChangesFlusher;

// Bits of the undo flags word.
namespace KvDbUndoFlags {
inline constexpr uint32_t kApplyingUndo = 0x1;
inline constexpr uint32_t kPartialRecordOpen = 0x2;
inline constexpr uint32_t kRecordNextChange = 0x4;
inline constexpr uint32_t kGroupOpen = 0x8;
}  // namespace KvDbUndoFlags

// Calls each entry of a reactor list as it stood when the walk began, but only while the live
// list still holds it, so an entry may remove itself or another during the walk. The snapshot
// shares the copy-on-write list's buffer; membership compares pointers only, so a reactor removed
// (and perhaps destroyed) meanwhile is never touched.
template <class T, class Call>
void kvdbCallListed(const KvArray<T*>& live, Call&& call) {
  // Most drawings are converted with no reactor listening: no snapshot then.
  if (live.isEmpty()) return;
  const KvArray<T*> snapshot = live;
  for (T* r : snapshot)
    if (live.contains(r)) call(r);
}

class KvDbDatabaseImpl : public KvDbObjectImpl {
 public:
  KvDbDatabaseImpl();
  ~KvDbDatabaseImpl() override;

  static KvDbDatabaseImpl* of(const KvDbDatabase* database) {
    return database ? database->databaseImpl() : nullptr;
  }
  // The undo filer, created on first need when the database object's own undo is on; null while
  // that undo is off, even when a filer exists.
  static KvDbUndoFiler* undoFiler(KvDbDatabase* database, bool create);
  // The larger of the tree's next free handle and HANDSEED; eDwgNeedsRecovery when no handle
  // is left.
  KvDbHandle nextHandle() const;

  // Where the drawing stood when its read completed (kvdbLoadBaseline).
  void recordLoadBaseline(KvDbDatabase* database);
  KvDbLoadBaseline loadBaseline_;
  // The entity last appended to the block of a layout outside a read; after a read the last
  // live entity of model space. Undoing that append and any unerase forget it.
  KvDbObjectId lastEntityId_;

  // Records the class of an object made resident: classes without a fixed DWG type number join
  // the drawing's classes once. A proxy that cannot name the class it stands for: eNoClassId.
  void recordClassOf(const KvDbObject* object);

  // Broadcasts to the database reactors. Each walks the reactor list as it stood when the
  // broadcast began and tells a reactor only while it is still listed; an exception from a
  // reactor passes out at once and the later reactors are not told. The object notifications
  // come from an object's close and its open for write; the header-variable setters call the
  // variable pairs around the store, and nothing for a value that does not change.
  void fireObjectAdded(const KvDbObject* object);
  void fireObjectErasedByUndo(const KvDbObject* object);
  void fireObjectRestoredByUndo(const KvDbObject* object);
  void fireObjectAboutToChange(const KvDbObject* object);
  void fireObjectChanged(const KvDbObject* object);
  void fireObjectEraseChanged(const KvDbObject* object, bool erased);
  void fireVariableWillChange(const KvString& name);
  void fireVariableChanged(const KvString& name);
  void fireDatabaseGoingAway();
#define KV_DB_HEADER_VAR(name) \
  void fireWillChange##name(); \
  void fireChanged##name();
#define KV_DB_RESERVED_CHANGED(number)
#include "KvDbHeaderVariableList.inc"

  KvRxClassesDictionaryImpl classDictionary_;
  uint32_t flags_ = KvDbUndoFlags::kPartialRecordOpen;
  // Ends a partial record and a request to record the next change, as an open for write that
  // records nothing does; it writes only when one of them is set.
  void endUndoRecording() {
    constexpr uint32_t kRecording =
        KvDbUndoFlags::kPartialRecordOpen | KvDbUndoFlags::kRecordNextChange;
    if (flags_ & kRecording) flags_ &= ~kRecording;
  }
  KvSmartPtr<KvDbUndoFiler> undoFiler_;
  KvDbHostAppServices* hostServices_ = nullptr;
  // Not counted: the host's block holds this database, so the host outlives the link, and the
  // block clears it when it lets the database go.
  KvDbDatabase* outerDatabase_ = nullptr;
  KvArray<KvDbDatabaseReactor*> reactors_;
  // The object notifications some listed reactor wants (KvDbDatabaseReactor's bits, or-ed);
  // kept by addReactor and removeReactor.
  uint32_t objectWatchers_ = 0;
  KvArray<KvDbTransactionReactor*> transactionReactors_;
  std::unique_ptr<KvHandleTree> handleTree_;
  // Where the search for a free handle resumes once the handles above the highest are used up.
  mutable KvDbHandle lowestFreeHandle_{1};
  // Handles a save gave to objects it made and took back, which nothing names any more
  // (kvdbReclaimSaveHandles): new objects take them again, from reclaimNext_ up to reclaimEnd_,
  // in their existing stubs, so that the next free handle is what it was before the save.
  KvDbHandle reclaimNext_;
  KvDbHandle reclaimEnd_;
  bool reclaiming() const { return reclaimNext_ < reclaimEnd_; }

  // Every header variable, the database's standard ids and HANDSEED.
  KvDbHeaderVariables header_;
  // The registered applications and layers that extended data names; null until the tables
  // provide them.
  KvXDataApplications* xDataApplications_ = nullptr;

  // Every header variable and dimension variable to its default: imperial for measurement 0,
  // metric for any other. The ids, the DWG-only fields and HANDSEED are kept.
  void setHeaderDefaults(int32_t measurement);
  // Reads the DWG header record into the block. dimBlockNames receives the names of dimblk,
  // dimblk1 and dimblk2 that Release 13 and 14 files give as text, for the caller to turn into
  // ids once the block table is loaded. Filer errors pass through. Returns 0.
  int32_t readDwgHeader(KvDbDwgFiler& filer, KvString dimBlockNames[3]);

  // Raw stores for readers (the DXF HEADER section): each replaces the header value and does
  // nothing else, so a file's value arrives unchecked, unannounced and without an undo record.
  void storeLIMMIN(const KvGePoint2d& value);
  void storeLIMMAX(const KvGePoint2d& value);
  void storeUCSORG(const KvGePoint3d& value);
  void storeUCSXDIR(const KvGeVector3d& value);
  void storeUCSYDIR(const KvGeVector3d& value);
  void storePUCSORG(const KvGePoint3d& value);
  void storePUCSXDIR(const KvGeVector3d& value);
  void storePUCSYDIR(const KvGeVector3d& value);

  int32_t hostFlag_ = 0;
  // Non-zero for a drawing made by an educational version (STUDENTDRAWING); the file readers
  // set it.
  int32_t educationalFlag_ = 0;
  KvDb::DwgVersion lastSavedVersion_ = KvDb::DwgVersion(0);
  int32_t lastSavedMaintenance_ = 0;
  KvDb::DwgVersion loadingVersion_ = KvDb::DwgVersion(33);
  int32_t loadingMaintenance_ = 55;
  int32_t readFormat_ = -1;
  // The audit information of the recovering read in progress, null otherwise: the steps that
  // complete a read report into it instead of failing.
  KvDbAuditInfo* recoverAuditInfo_ = nullptr;
  // The password and signature settings of the drawing.
  KvDbSecurityParams securityParams_;
  int32_t transactionDepth_ = 0;
  std::deque<KvSmartPtr<KvDbObject>> transactionList_;
  std::unique_ptr<TransChangesFlusher> transactionFlusher_;
  KvDb::DwgVersion fileVersion_ = KvDb::DwgVersion(33);
  int32_t fileMaintenance_ = 55;
  KvDbFileApplication fileApplication_;
  KvDbSavedByMarker fileSavedBy_;
  KvString fileName_;
  KvString loadedFileName_;
  // The paged-container record of the file the drawing was read from or last saved to as a
  // 2004-family DWG file (the DWG writers own its type): what an incremental save into that file
  // builds on. Null when there is none.
  std::shared_ptr<KvDwgR18FileInfo> keptPagedFileInfo_;
  // The signature record of the paged DWG file read (the DWG readers own its type).
  std::shared_ptr<const KvDwgSignatureRecord> keptSignature_;
  // USERS1 to USERS5 and BINDTYPE: kept for the database's users in memory only, never filed.
  KvString usersValues_[5];
  int16_t bindType_ = 0;
  bool transactionEndedFlag_ = true;
  bool isLoadingFlag_ = false;
  // Whether the read in progress met a dimension; the loader's workers set it too.
  std::atomic<bool> dimensionRead_{false};
  bool isDyingFlag_ = false;
  // While a save's conversion is taken back after the write (kvdbSetRevertingAfterSave).
  bool revertingAfterSave_ = false;
  int32_t multiThreadMode_ = 0;
  std::unique_ptr<KvMutexPool> mutexPool_;
  KvMutex lock_;
  bool loadsOnDemand_ = false;
  // Bytes of the file the drawing was read from that belong to objects gone since: records of
  // objects detached from their stubs while something else still held them.
  uint64_t freedSpaceTotal_ = 0;
  KvInterlockedCounter multiThreadNesting_{0};
  // Each class holds one reference taken when it was listed.
  KvSmartPtr<KvDbFilerController> filerController_;

  // ANNOTATIVEDWG locks nest: the lock that raises the count from 0 makes the variable refuse
  // every value for this database only and keeps the value it finds; the unlock that brings the
  // count back to 0 restores that value directly, without notification. An unlock without a
  // lock does nothing.
  void lockAnnotativeDwg();
  void unlockAnnotativeDwg();
  int32_t annotativeDwgLocks_ = 0;
  int8_t annotativeDwgBeforeLock_ = 0;

  // The database's own audit is the audit of its header variables: each variable against its
  // rule, reported and, when fixing, replaced by a raw store (no setter, notification or undo).
  // A database without a block table raises eMissingSymbolTable before anything is looked at.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void auditHeader(KvAuditInfo& info);
  // The plot style name, the UCS references, the dimension variables and the variable
  // dictionary; the last steps of auditHeader.
  void auditHeaderReferences(KvAuditInfo& info, bool fixing);

  // The meter of a version conversion, null until the header round trip installs one. Saving
  // for an older version steps it once per object converted; each step does nothing without a
  // meter.
  std::unique_ptr<KvDbHostAppProgressMeter> conversionMeter_;
  void startConversionMeter();
  void stepConversionMeter();
  void stopConversionMeter();
  // Nesting depth of the conversions running (KvDbConversionScope); isConverting while above 0.
  int32_t conversionDepth_ = 0;

  // The outside files the drawing depends on; made with the database.
  KvFileDependencyManager fileDependencies_;
  // Annotative objects that a save for an older version decomposed, to be recomposed after a
  // later load, awaiting their composition after a read; in ascending handle order, no
  // duplicates (KvDbRecomposeData.cpp).
  std::vector<KvDbObjectId> recomposeIds_;
  void addRecomposeMember(KvDbObjectId id);
  bool isRecomposeMember(KvDbObjectId id) const;
  void clearRecomposeIds() { recomposeIds_.clear(); }
  // Keeps the set in the drawing as the "ACDB_RECOMPOSE_DATA" extended record of the named
  // objects dictionary (group 90 = 1, then one group 330 per member); an empty set removes the
  // record. Needs the named objects dictionary.
  void storeRecomposeData(KvDbDatabase* database);
  // Takes the set back out of a loaded drawing: handles the drawing does not hold are ignored,
  // and the record leaves the drawing. Nothing happens without a dictionary or record.
  void collectRecomposeIds(KvDbDatabase* database);

  // The layer state manager, made with the database through the class registered as
  // "KvDbLayerStateManager" (null while no module registers it) and kept for its lifetime.
  KvRxObjectPtr layerStateManager_;

  // The object context manager, made with the database; the annotation scale collections are
  // registered with it when their classes are (the entities module registers them).
  KvSmartPtr<KvDbObjectContextManager> contextManager_;
  // The current annotation scale; null until asked for or set.
  KvSmartPtr<KvDbObjectContext> currentAnnotationScale_;
  // Stores the context and makes it current in "ACDB_ANNOTATIONSCALES".
  void setCurrentAnnotationScale(KvDbObjectContext* context);
  // The "ACAD" application record once found (KvDbDatabase::acadRegAppId).
  KvDbObjectId acadRegAppId_;
  // Layers "0" and "Defpoints" once found (KvDbDatabase::zeroLayerId, defpointsLayerId).
  KvDbObjectId zeroLayerId_;
  KvDbObjectId defpointsLayerId_;
  // The default text and dimension style ids once found; a null id is looked up again.
  KvDbObjectId defaultTextStyleId_;
  KvDbObjectId defaultDimStyleId_;
  // The reference-graph block: the one block that stands for every overlaid external reference
  // cloned in while binding or attaching; null until kvdbReferenceGraphBlockId first needs it.
  KvDbObjectId overlaySubstituteBlockId_;
  // The drawing properties (a KvDbDatabaseSummaryInfo), null until they are first stored.
  KvRxObjectPtr summaryInfo_;
  // The preview images read with the drawing, written again by saves that ask for a thumbnail.
  KvDbPreviewImage preview_;
  // A save keeps the preview the drawing holds instead of drawing a new one.
  bool keepPreview_ = false;
  // The counts of the DWG files' auxiliary header.
  KvDbSaveCounts saveCounts_;
  // What the running save's conversion left out, by record name (kvdbCountLeftOutForSave).
  std::vector<std::pair<KvString, int32_t>> saveLeftOut_;
  // While a save for R14 or older converts the objects after its tables: the target version and
  // file type, 0 otherwise. The table records hold the names the file holds by then, so a record
  // made in that time is looked up and converted as they were (kvdbSaveRecordName).
  KvDb::DwgVersion tablesConvertedFor_ = KvDb::DwgVersion(0);
  int32_t tablesConvertedFileType_ = 0;
  // While the header conversion of a save runs: it converts every block's entities after all the
  // tables, so a block record converted in that time leaves its entities to it.
  bool convertingForSave_ = false;
  // The units formatter (a KvDbUnitsFormatterImpl bound to this database), made on first use.
  KvRxObjectPtr unitsFormatter_;
  // Data-storage records read from a 2013-or-later file or set aside for writing one.
  std::unique_ptr<KvDs::DatabaseStorage> dataStorage_;
  // Declared last, so released first, before the handle tree takes the objects down.
  // The active long transaction, counted (KvDbDatabase::setLongTransaction, undo code 11).
  KvRxObjectPtr longTransaction_;
  // While this drawing's objects are brought into a host drawing as an external reference: the
  // id mapping of the transfer and the host's block record it names (undo codes 5, 12, 13).
  KvDbIdMappingPtr pendingLongTransaction_;
  KvDbObjectId pendingLongTransactionId_;
  // External-reference databases that undo records of block-record state name; each once.
  std::vector<KvSmartPtr<KvDbDatabase>> keptXrefDatabases_;
};

// Makes the database's object context manager and registers with it the two annotation scale
// collections, made through their registered classes (none while those classes are not
// registered). Run when the database is constructed.
void kvdbMakeContextManager(KvDbDatabase* database);

// Records the object's transaction and undo marks (object-base code 9), creating the undo filer.
void kvdbRecordMarksUndo(KvDbObject* object);

// Takes the database's pool lock for the object into lock, only while several threads run and
// the object has an id in a database with a pool: the guard of caches that any drawing thread
// may be the first to fill.
void kvdbPoolLockWhileThreaded(const KvDbObjectImpl* impl, std::optional<KvMutexPoolLock>& lock);

// Whether the database is on one thread: in multi-threading mode 0, where nothing is locked, and
// with no workers running (a load's pass on several threads keeps mode 0, its workers marking the
// stubs they read). Its stubs' marks may then change by plain stores (KvDbStub::setFlags and
// clearFlags with `alone`).
inline bool kvdbStubsOnOneThread(const KvDbDatabase* database) {
  const KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database);
  return db && db->multiThreadMode_ == 0 &&
         kvrxActiveThreads().activeCount.load(std::memory_order_relaxed) < 2;
}

#endif  // KV_DB_DATABASE_IMPL_H

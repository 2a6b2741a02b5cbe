// The state of a drawing database.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvDbDwgVersion.h"
#include "KvDbObjectImpl.h"
#include "KvHandleTree.h"
#include "KvMutex.h"
#include "KvMutexPool.h"
#include "KvRxClassesDictionaryImpl.h"
#include "KvString.h"

class KvDbDatabaseReactor;
class KvDbFilerController;
class KvDbHostAppServices;
class KvDbTransactionReactor;
class KvDbUndoFiler;
class TransChangesFlusher;

// Bits of the undo flags word.
namespace KvDbUndoFlags {
inline constexpr uint32_t kApplyingUndo = 0x1;
inline constexpr uint32_t kPartialRecordOpen = 0x2;
inline constexpr uint32_t kRecordNextChange = 0x4;
inline constexpr uint32_t kGroupOpen = 0x8;
}  // namespace KvDbUndoFlags

class KvDbDatabaseImpl : public KvDbObjectImpl {
 public:
  KvDbDatabaseImpl();
  ~KvDbDatabaseImpl() override;

  static KvDbDatabaseImpl* of(const KvDbDatabase* database);
  // The undo filer, created on first need when the database object's own undo is on; null while
  // that undo is off, even when a filer exists.
  static KvDbUndoFiler* undoFiler(KvDbDatabase* database, bool create);
  // The larger of the tree's next free handle and HANDSEED; eDwgNeedsRecovery when no handle
  // is left.
  KvDbHandle nextHandle() const;

  // Records the class of an object made resident: classes without a fixed DWG type number join
  // the drawing's classes once. A proxy that cannot name the class it stands for: eNoClassId.
  void recordClassOf(const KvDbObject* object);

  // Header-variable broadcasts to the database reactors. Each walks the reactor list as it stood
  // when the broadcast began and tells a reactor only while it is still listed; an exception
  // from a reactor passes out at once and the later reactors are not told. The header-variable
  // setters call them around the store; nothing is sent for a value that does not change.
  void fireVariableWillChange(const KvString& name);
  void fireVariableChanged(const KvString& name);
#define KV_DB_HEADER_VAR(name) \
  void fireWillChange##name(); \
  void fireChanged##name();
#define KV_DB_RESERVED_CHANGED(number)
#include "KvDbHeaderVariableList.inc"

  KvRxClassesDictionaryImpl classDictionary_;
  uint32_t flags_ = KvDbUndoFlags::kPartialRecordOpen;
  KvSmartPtr<KvDbUndoFiler> undoFiler_;
  KvDbHostAppServices* hostServices_ = nullptr;
  KvArray<KvDbDatabaseReactor*> reactors_;
  KvArray<KvDbTransactionReactor*> transactionReactors_;
  std::unique_ptr<KvHandleTree> handleTree_;

  KvDbObjectId namedObjectsDictionaryId_;
  // Entries of the named objects dictionary, cached by their accessors.
  KvDbObjectId groupDictionaryId_;
  KvDbObjectId mlineStyleDictionaryId_;
  KvDbObjectId layoutDictionaryId_;
  KvDbObjectId plotSettingsDictionaryId_;
  KvDbObjectId colorDictionaryId_;
  KvDbObjectId materialDictionaryId_;
  KvDbObjectId visualStyleDictionaryId_;
  KvDbObjectId tableStyleDictionaryId_;
  KvDbObjectId mleaderStyleDictionaryId_;
  KvDbObjectId plotStyleNameDictionaryId_;
  KvDbObjectId scaleListDictionaryId_;
  KvDbObjectId detailViewStyleDictionaryId_;
  KvDbObjectId sectionViewStyleDictionaryId_;
  KvDbObjectId blockTableId_;
  KvDbObjectId dimStyleTableId_;
  KvDbObjectId layerTableId_;
  KvDbObjectId linetypeTableId_;
  KvDbObjectId textStyleTableId_;
  KvDbObjectId ucsTableId_;
  KvDbObjectId viewTableId_;
  KvDbObjectId viewportTableId_;
  KvDbObjectId regAppTableId_;
  // The registered applications and layers that extended data names; null until the tables
  // provide them.
  KvXDataApplications* xDataApplications_ = nullptr;

  // Header variables held so far.
  int32_t dwgCodePage_ = 30;
  KvString fingerprintGuid_;
  KvString versionGuid_{u"{FAEB1C32-E019-11D5-929B-00C0DF256EC4}"};
  double latitude_ = 37.795;
  double longitude_ = -122.394;
  int32_t timeZone_ = -8000;

  int32_t hostFlag_ = 0;
  KvDb::DwgVersion lastSavedVersion_ = KvDb::DwgVersion(0);
  int32_t lastSavedMaintenance_ = 0;
  KvDb::DwgVersion loadingVersion_ = KvDb::DwgVersion(33);
  int32_t loadingMaintenance_ = 55;
  int32_t readFormat_ = -1;
  int32_t transactionDepth_ = 0;
  std::deque<KvSmartPtr<KvDbObject>> transactionList_;
  std::unique_ptr<TransChangesFlusher> transactionFlusher_;
  KvDbHandle headerHandseed_;
  KvDb::DwgVersion fileVersion_ = KvDb::DwgVersion(33);
  int32_t fileMaintenance_ = 55;
  KvString fileName_;
  KvString loadedFileName_;
  bool transactionEndedFlag_ = true;
  bool isLoadingFlag_ = false;
  bool isDyingFlag_ = false;
  int32_t multiThreadMode_ = 0;
  std::unique_ptr<KvMutexPool> mutexPool_;
  KvMutex lock_;
  bool loadsOnDemand_ = false;
  KvInterlockedCounter multiThreadNesting_{0};
  // Each class holds one reference taken when it was listed.
  KvSmartPtr<KvDbFilerController> filerController_;
};

// The database reactors' object notifications. Each walks the reactor list as it stood when the
// notification began and calls a reactor only while it is still listed.
void kvdbNotifyObjectFirstChange(KvDbDatabase* database, const KvDbObject* object);
void kvdbNotifyObjectAdded(KvDbDatabase* database, const KvDbObject* object);
void kvdbNotifyObjectRemovedByUndo(KvDbDatabase* database, const KvDbObject* object);
void kvdbNotifyObjectRestoredByRedo(KvDbDatabase* database, const KvDbObject* object);
void kvdbNotifyObjectChanged(KvDbDatabase* database, const KvDbObject* object);
void kvdbNotifyObjectEraseChanged(KvDbDatabase* database, const KvDbObject* object, bool erased);

// Records the object's transaction and undo marks (object-base code 9), creating the undo filer.
void kvdbRecordMarksUndo(KvDbObject* object);

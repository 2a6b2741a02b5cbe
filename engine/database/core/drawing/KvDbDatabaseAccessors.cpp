// Small accessors of the database that expose state it keeps: system variables by name, the
// drawing times, the data-link dictionary, the layer-state manager and the ANNOTATIVEDWG lock.
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDate.h"
#include "KvDbDictionary.h"
#include "KvDbLocalTime.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvDbSymbolTable.h"
#include "KvSysVarInfo.h"

namespace {

void convertToLocal(KvTimeStamp& t) { t.universalToLocal(); }

}  // namespace

KvTimeStamp kvdbUniversalToLocal(const KvTimeStamp& universal, void (*convert)(KvTimeStamp&)) {
  KvTimeStamp local = universal;
  try {
    (convert ? convert : convertToLocal)(local);
  } catch (const KvError& e) {
    if (e.resultCode() != eOutOfRange) throw;
    return universal;
  }
  return local;
}

KvTimeStamp KvDbDatabase::localCreationTime() const {
  return kvdbUniversalToLocal(dbImpl_->header_.vars.TDUCREATE);
}

KvTimeStamp KvDbDatabase::localUpdateTime() const {
  return kvdbUniversalToLocal(dbImpl_->header_.vars.TDUUPDATE);
}

void KvDbDatabase::resetDrawingTimes() {
  KvDbHeader::Variables& vars = dbImpl_->header_.vars;
  const KvDbDate now(KvTimeStamp::kUniversalNow);
  vars.TDUCREATE = now;
  // No carry into the day: at the day's last millisecond the update time runs one past it.
  vars.TDUUPDATE.setJulianDayAndMs(now.julianDay(), now.msecPastMidnight() + 1);
  vars.TDINDWG.setJulianDayAndMs(0, 1);
  vars.TDUSRTIMER.setJulianDayAndMs(0, 1);
}

KvSmartPtr<KvResBuf> KvDbDatabase::readSysVar(const KvString& name) {
  const KvSysVarInfoPtr entry = kvdbLookupSysVar(name);
  if (!entry || !entry->getter) throw KvError(eInvalidInput);
  return entry->getter(this);
}

KvDbObjectId KvDbDatabase::dataLinkDictionaryId() {
  const KvDbDictionaryPtr named =
      KvDbDictionary::cast(namedObjectsDictionaryId().openOrThrow(KvDb::openForReading).get());
  return named->idFor(KvString(u"ACAD_DATALINK"));
}

KvDbDictionaryPtr KvDbDatabase::dataLinkDictionary(KvDb::OpenMode mode) {
  const KvString key(u"ACAD_DATALINK");
  KvDbObjectId id = dataLinkDictionaryId();
  if (id.isNull()) {
    if (mode != KvDb::openForWriting) return nullptr;
    const KvDbDictionaryPtr named =
        KvDbDictionary::cast(namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbDictionaryPtr links = KvDbDictionary::createInstance();
    links->setHardOwnership(true);
    id = named->store(key, links.get());
    // The new dictionary closes before it is opened in the caller's mode.
  }
  return KvDbDictionary::cast(id.openOrThrow(mode).get());
}

KvRxObject* KvDbDatabase::layerStateManager() const { return dbImpl_->layerStateManager_.get(); }

int32_t KvDbDatabase::annotativeDwgLockCount() const { return dbImpl_->annotativeDwgLocks_; }

// The lock leaves the ANNOTATIVEDWG setter in the process-wide system-variable dictionary: the
// value check refuses the variable while this database holds a lock, so a lock on one drawing
// does not freeze the variable of every other open drawing.
void KvDbDatabaseImpl::lockAnnotativeDwg() {
  if (annotativeDwgLocks_++ == 0) annotativeDwgBeforeLock_ = header_.vars.ANNOTATIVEDWG;
}

void KvDbDatabaseImpl::unlockAnnotativeDwg() {
  if (annotativeDwgLocks_ == 0) return;
  // Clearing the variable here would lose a drawing's annotative setting to every entity edit
  // that takes the lock, so the last unlock puts back what the first lock found.
  if (--annotativeDwgLocks_ == 0) header_.vars.ANNOTATIVEDWG = annotativeDwgBeforeLock_;
}

void KvDbDatabase::lockAnnotativeDwg() { dbImpl_->lockAnnotativeDwg(); }
void KvDbDatabase::unlockAnnotativeDwg() { dbImpl_->unlockAnnotativeDwg(); }

bool kvdbGlobalUndoSwitch() { return false; }

KvGePoint3d KvDbDatabase::ucsOriginForOrthoView(int32_t view) const {
  switch (view) {
    case 1:
      return fetchUCSORGTOP();
    case 2:
      return fetchUCSORGBOTTOM();
    case 3:
      return fetchUCSORGFRONT();
    case 4:
      return fetchUCSORGBACK();
    case 5:
      return fetchUCSORGLEFT();
    case 6:
      return fetchUCSORGRIGHT();
    default:
      throw KvError(eInvalidInput);
  }
}

KvGePoint3d KvDbDatabase::paperUcsOriginForOrthoView(int32_t view) const {
  switch (view) {
    case 1:
      return fetchPUCSORGTOP();
    case 2:
      return fetchPUCSORGBOTTOM();
    case 3:
      return fetchPUCSORGFRONT();
    case 4:
      return fetchPUCSORGBACK();
    case 5:
      return fetchPUCSORGLEFT();
    case 6:
      return fetchPUCSORGRIGHT();
    default:
      throw KvError(eInvalidInput);
  }
}

namespace {

KvDbObjectId firstRecordOf(const KvDbObjectPtr& table) {
  const KvSmartPtr<KvDbSymbolTable> records = KvSmartPtr<KvDbSymbolTable>::queryFrom(table.get());
  if (!records) return {};
  const KvSmartPtr<KvDbSymbolTableIterator> it = records->newIterator(true, true);
  return it->done() ? KvDbObjectId() : it->recordId();
}

}  // namespace

KvDbObjectId KvDbDatabase::firstTextStyleId() const {
  return firstRecordOf(textStyleTableId().openOrThrow(KvDb::openForReading));
}

KvDbObjectId KvDbDatabase::firstDimStyleId() const {
  KvDbObjectPtr table;
  if (dimStyleTableId().openCore(table, KvDb::openForReading) != eOk || !table) return {};
  return firstRecordOf(table);
}

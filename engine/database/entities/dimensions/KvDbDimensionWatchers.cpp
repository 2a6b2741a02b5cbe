#include "KvDbDimensionWatchers.h"

#include "KvDbBlockReference.h"
#include "KvDbBreakData.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbFcf.h"
#include "KvDbLeader.h"
#include "KvDbMLeader.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"

namespace {

KvStaticRxObject<KvDbDimensionWatcherPE> gDimensionWatcher;
KvStaticRxObject<KvDbLeaderWatcherPE> gLeaderWatcher;
KvStaticRxObject<KvDbFcfWatcherPE> gFcfWatcher;
KvStaticRxObject<KvDbBreakDataWatcherPE> gBreakDataWatcher;

// Whether a watcher follows a notice now: not while its drawing loads or converts, nor for a
// change that is being undone (the undo restores the watcher too).
bool followsNotice(const KvDbObject* watcher, const KvDbObject* notifier) {
  if (!notifier || notifier->isBeingUndone()) return false;
  const KvDbDatabase* database = KvDbObjectImpl::of(watcher)->database_;
  return !database || (!database->isLoading() && !database->isConverting());
}

// The object kept under "ACAD_DIMASSOC" in the dimension's extension dictionary; null when none.
KvDbObjectId associationOf(const KvDbDimension& dimension) {
  const KvDbObjectId dictionaryId = dimension.extensionDictionaryId();
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForReading) != eOk)
    return KvDbObjectId();
  const KvDbDictionaryPtr dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  return dictionary ? dictionary->idFor(KvString(kvdbDimAssocKey)) : KvDbObjectId();
}

// The break data's dimension, open for write, when a notice from the notifier may change it:
// not the dimension's own notice, not a null or erased dimension, not one held open elsewhere.
KvDbObjectPtr dimensionToUpdate(const KvDbObject* watcher, const KvDbObject* notifier) {
  const KvDbBreakDataPtr data = KvDbBreakData::query(watcher);
  if (!data) return nullptr;
  const KvDbObjectId dimension = data->dataImpl()->dimensionId;
  if (dimension.isNull() || dimension.objectErased()) return nullptr;
  if (notifier && KvDbObjectImpl::of(notifier)->id_ == dimension) return nullptr;
  KvDbObjectPtr opened;
  if (dimension.openCore(opened, KvDb::openForWriting) != eOk) return nullptr;
  return opened;
}

// The break data follows a notice only for its dimension, outside loading and undo.
bool breakDataFollows(const KvDbBreakData* data, const KvDbObject* notifier) {
  return !data->dataImpl()->dimensionId.isNull() && followsNotice(data, notifier);
}

}  // namespace

void KvDbDimensionWatcherPE::onWatchedChanged(KvDbObject* watcher, const KvDbObject*) {
  if (watcher) watcher->requireOpenForWrite(true, true);
}

void KvDbLeaderWatcherPE::onWatchedChanged(KvDbObject* watcher, const KvDbObject* changed) {
  if (!watcher || !changed || changed->isMarkedErased()) return;
  const KvSmartPtr<KvDbLeader> leader = KvDbLeader::cast(watcher);
  if (leader->annotationId() != KvDbObjectImpl::of(changed)->id_) return;
  leader->requireOpenForWrite(true, true);
  // The annotation is the object being changed: a text whose attachment the leader flips is
  // changed again, which the leader then finds in place. A change the annotation refuses in
  // this state leaves the leader where the rest of the follow put it.
  try {
    kvdbLeaderFollowAnnotation(*leader, const_cast<KvDbObject*>(changed));
  } catch (const KvError&) {
  }
}

void KvDbBreakDataWatcherPE::onWatchedChanged(KvDbObject* watcher, const KvDbObject* changed) {
  const KvDbObjectPtr dimension = dimensionToUpdate(watcher, changed);
  if (!dimension) return;
  dimension->requireOpenForWrite(true, true);
  // A dimension rebuilds its block when it closes; a multileader keeps its gaps as points, so
  // they are cut again now.
  if (const KvDbMLeaderPtr mleader = KvDbMLeader::query(dimension.get())) mleader->recomputeBreaks();
}

void KvDbBreakDataWatcherPE::erased(KvDbObject* watcher, const KvDbObject* notifier,
                                    bool erasing) {
  if (!erasing) return;
  const KvDbObjectPtr dimension = dimensionToUpdate(watcher, notifier);
  if (!dimension) return;
  dimension->requireOpenForWrite(true, true);
  if (!KvDbBreakData::query(watcher)->fetchPointRefs().empty()) return;
  const KvDbObjectId dictionaryId = dimension->extensionDictionaryId();
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForWriting) != eOk) return;
  if (const KvDbDictionaryPtr dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(object.get()))
    dictionary->removeKey(KvString(kvdbBreakDataKey));
  object = nullptr;
  dimension->dropEmptyExtensionDictionary();
}

void KvDbFcfWatcherPE::onWatchedChanged(KvDbObject* watcher, const KvDbObject*) {
  if (watcher) watcher->requireOpenForWrite(true, true);
}

// ---- the watching classes' reactions ----------------------------------------------------------

void KvDbDimension::reactToChanged(const KvDbObject* object) {
  KvDbEntity::reactToChanged(object);
  requireOpenForNotify();
  if (!followsNotice(this, object)) return;
  // The style tells every dimension following it of each close; only a close that changed its
  // variables asks for new blocks (joining or leaving its reactors changes none).
  const KvDbObjectId notifier = KvDbObjectImpl::of(object)->id_;
  if (notifier == dimensionImpl()->dimStyleId_) {
    if (kvdbDimStyleVariablesChanged(object)) kvdbNotifyEvalWatcherChanged(this, object);
    return;
  }
  const KvDbObjectId association = associationOf(*this);
  if (association.isNull() || association != KvDbObjectImpl::of(object)->id_) return;
  kvdbNotifyEvalWatcherChanged(this, object);
}

void KvDbLeader::reactToChanged(const KvDbObject* object) {
  KvDbCurve::reactToChanged(object);
  requireOpenForNotify();
  if (!followsNotice(this, object)) return;
  if (KvDbObjectImpl::of(object)->id_ != annotationId()) return;
  kvdbNotifyEvalWatcherChanged(this, object);
}

void KvDbFcf::reactToChanged(const KvDbObject* object) {
  KvDbEntity::reactToChanged(object);
  requireOpenForNotify();
  if (!followsNotice(this, object)) return;
  kvdbNotifyEvalWatcherChanged(this, object);
}

void KvDbBreakData::reactToChanged(const KvDbObject* object) {
  KvDbObject::reactToChanged(object);
  requireOpenForNotify();
  if (!breakDataFollows(this, object)) return;
  KvDbBreakDataImpl* impl = dataImpl();
  if (KvSmartPtr<KvDbDimension>::queryFrom(object)) {
    if (impl->echoGuard) {
      impl->echoGuard = false;
      return;
    }
    std::vector<KvDbObjectId> visited;
    if (formsBreakCycle(KvDbObjectImpl::of(object)->id_, visited)) impl->echoGuard = true;
  }
  // The guard catches the echo of this notice only: once the watcher is done the round is
  // over, whether the echo came back or not (a dimension still closing cannot be reopened, so
  // often it does not), and a guard left standing would swallow the next real change.
  try {
    kvdbNotifyEvalWatcherChanged(this, object);
  } catch (...) {
    impl->echoGuard = false;
    throw;
  }
  impl->echoGuard = false;
}

// Only an erase takes a reference out: an object brought back (other than by undo, which
// restores the break data itself) keeps breaking the dimension.
void KvDbBreakData::reactToEraseChanged(const KvDbObject* object, bool erased) {
  KvDbObject::reactToEraseChanged(object, erased);
  requireOpenForNotify();
  if (!breakDataFollows(this, object)) return;
  if (erased) {
    requireOpenForWrite();
    const KvDbObjectId notifier = KvDbObjectImpl::of(object)->id_;
    const std::vector<KvDbBreakPointRefPtr>& refs = fetchPointRefs();
    for (size_t i = 0; i < refs.size(); ++i) {
      const std::vector<KvDbObjectId>& ids = refs[i]->refImpl()->subentPath.ids;
      if (!ids.empty() && ids.front() == notifier) {
        removePointRefAt(i);
        break;
      }
    }
  }
  const KvSmartPtr<KvDbEvalWatcherPE> watcher = KvDbEvalWatcherPE::query(this);
  if (auto* breakWatcher = dynamic_cast<KvDbBreakDataWatcherPE*>(watcher.get()))
    breakWatcher->erased(this, object, erased);
}

// ---- registration ------------------------------------------------------------------------------

void kvdbAttachDimensionWatchers() {
  KvDbDimension::staticClass()->addExtension(KvDbEvalWatcherPE::staticClass(), &gDimensionWatcher);
  KvDbLeader::staticClass()->addExtension(KvDbEvalWatcherPE::staticClass(), &gLeaderWatcher);
  KvDbFcf::staticClass()->addExtension(KvDbEvalWatcherPE::staticClass(), &gFcfWatcher);
  KvDbBreakData::staticClass()->addExtension(KvDbEvalWatcherPE::staticClass(), &gBreakDataWatcher);
}

void kvdbDetachDimensionWatchers() {
  for (KvRxClass* c :
       {KvDbBreakData::staticClass(), KvDbFcf::staticClass(), KvDbLeader::staticClass(),
        KvDbDimension::staticClass()})
    if (c) c->removeExtension(KvDbEvalWatcherPE::staticClass());
}

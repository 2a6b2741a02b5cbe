// The recompose set and its stored form.
#include "KvDbRecomposeData.h"

#include <algorithm>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

const KvString& recomposeKey() {
  static const KvString key(u"ACDB_RECOMPOSE_DATA");
  return key;
}

constexpr int32_t kVersionCode = 90;
constexpr int32_t kMemberCode = 330;

void eraseRecord(KvDbXrecord& record) {
  const KvResult result = record.setErased(true);
  if (result != eOk) throw KvError(result);
}

}  // namespace

void kvdbStoreRecomposeData(KvDbDatabase* database) {
  database->databaseImpl()->storeRecomposeData(database);
}

void kvdbCollectRecomposeIds(KvDbDatabase* database) {
  database->databaseImpl()->collectRecomposeIds(database);
}

void kvdbClearRecomposeIds(KvDbDatabase* database) { database->databaseImpl()->clearRecomposeIds(); }

void kvdbAddRecomposeId(KvDbDatabase* database, KvDbObjectId id) {
  if (database && !id.isNull()) database->databaseImpl()->addRecomposeMember(id);
}

bool kvdbIsRecomposeId(const KvDbDatabase* database, KvDbObjectId id) {
  return database && database->databaseImpl()->isRecomposeMember(id);
}

namespace {

bool handleBefore(const KvDbObjectId& a, const KvDbObjectId& b) {
  return a.handleValue() < b.handleValue();
}

}  // namespace

// Kept in ascending handle order, so that a membership test is a binary search and a file's own
// list, stored in that order, is collected by appending.
void KvDbDatabaseImpl::addRecomposeMember(KvDbObjectId id) {
  if (id.isNull()) return;
  const auto at = std::lower_bound(recomposeIds_.begin(), recomposeIds_.end(), id, handleBefore);
  if (at != recomposeIds_.end() && at->handleValue() == id.handleValue()) return;
  recomposeIds_.insert(at, id);
}

bool KvDbDatabaseImpl::isRecomposeMember(KvDbObjectId id) const {
  if (id.isNull()) return false;
  const auto at = std::lower_bound(recomposeIds_.begin(), recomposeIds_.end(), id, handleBefore);
  return at != recomposeIds_.end() && at->handleValue() == id.handleValue();
}

void KvDbDatabaseImpl::storeRecomposeData(KvDbDatabase* database) {
  const KvSmartPtr<KvDbDictionary> named = KvDbDictionary::cast(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  if (!named) kvThrowError(eNotThatKindOfClass);
  KvSmartPtr<KvDbXrecord> record;
  if (named->hasKey(recomposeKey())) {
    record = KvDbXrecord::cast(named->openFor(recomposeKey(), KvDb::openForWriting).get());
    // Another kind of object under the key is not ours to change.
    if (!record) return;
  }
  if (recomposeIds_.empty()) {
    if (record) {
      named->removeKey(recomposeKey());
      eraseRecord(*record);
    }
    return;
  }
  if (!record) {
    record = KvDbXrecord::createInstance();
    named->store(recomposeKey(), record.get());
  }
  const KvResBufPtr head = KvResBuf::newWithInt32(kVersionCode, 1);
  KvResBufPtr tail = head;
  for (const KvDbObjectId& id : recomposeIds_)
    tail = tail->linkNext(KvResBuf::createWithObjectId(kMemberCode, id).get());
  const KvResult result = record->storeResBufChain(head.get(), database);
  if (result != eOk) throw KvError(result);
}

void KvDbDatabaseImpl::collectRecomposeIds(KvDbDatabase* database) {
  const KvDbObjectId namedId = database->namedObjectsDictionaryId();
  if (namedId.isNull()) return;
  KvSmartPtr<KvDbDictionary> named =
      KvDbDictionary::cast(namedId.openOrThrow(KvDb::openForReading).get());
  if (!named || !named->hasKey(recomposeKey())) return;
  const KvSmartPtr<KvDbXrecord> record =
      KvDbXrecord::cast(named->openFor(recomposeKey(), KvDb::openForWriting).get());
  if (!record) return;
  KvResult status = eOk;
  // The chain is finite (built from the record's data); a member the handle table does not know
  // refers to an object the saved file lost and is dropped.
  for (KvResBufPtr item = record->dataChain(database, &status); item; item = item->nextInChain()) {
    if (item->groupCode() != kMemberCode) continue;
    const KvDbObjectId id = database->getObjectIdByHandle(item->handleValue());
    if (!id.isNull()) addRecomposeMember(id);
  }
  named->upgradeToWrite();
  named->removeKey(recomposeKey());
  eraseRecord(*record);
}

#include "KvDbDatabaseReactor.h"

#include <algorithm>
#include <cassert>

#include "KvArray.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"

KvDbDatabaseReactor::~KvDbDatabaseReactor() {
  for (;;) {
    KvDbDatabase* database = nullptr;
    {
      std::lock_guard<std::mutex> guard(listingsLock_);
      if (listings_.empty()) break;
      database = listings_.back();
    }
    assert(!"a database reactor is destroyed while a database still lists it");
    database->removeReactor(this);
  }
}

void KvDbDatabaseReactor::listedBy(KvDbDatabase* database) {
  std::lock_guard<std::mutex> guard(listingsLock_);
  listings_.push_back(database);
}

void KvDbDatabaseReactor::unlistedBy(KvDbDatabase* database) {
  std::lock_guard<std::mutex> guard(listingsLock_);
  const auto at = std::find(listings_.begin(), listings_.end(), database);
  if (at != listings_.end()) listings_.erase(at);
}

void KvDbDatabaseReactor::objectAdded(const KvDbDatabase*, const KvDbObject*) {}
void KvDbDatabaseReactor::objectErasedByUndo(const KvDbDatabase*, const KvDbObject*) {}
void KvDbDatabaseReactor::objectRestoredByUndo(const KvDbDatabase*, const KvDbObject*) {}
void KvDbDatabaseReactor::objectAboutToChange(const KvDbDatabase*, const KvDbObject*) {}
void KvDbDatabaseReactor::objectChanged(const KvDbDatabase*, const KvDbObject*) {}
void KvDbDatabaseReactor::objectEraseChanged(const KvDbDatabase*, const KvDbObject*, bool) {}
void KvDbDatabaseReactor::variableWillChange(const KvDbDatabase*, const KvString&) {}
void KvDbDatabaseReactor::variableChanged(const KvDbDatabase*, const KvString&) {}
void KvDbDatabaseReactor::reservedNotification(const KvDbDatabase*, int32_t, int32_t) {}
void KvDbDatabaseReactor::databaseGoingAway(const KvDbDatabase*) {}

#define KV_DB_HEADER_VAR(name)                                       \
  void KvDbDatabaseReactor::willChange##name(const KvDbDatabase*) {} \
  void KvDbDatabaseReactor::changed##name(const KvDbDatabase*) {}
#define KV_DB_RESERVED_CHANGED(number) \
  void KvDbDatabaseReactor::reservedChanged##number(const KvDbDatabase*) {}
#include "KvDbHeaderVariableList.inc"

namespace {

template <class... Params, class... Args>
void tellReactors(const KvDbDatabaseImpl& db, void (KvDbDatabaseReactor::*notification)(Params...),
                  Args&&... args) {
  kvdbCallListed(db.reactors_, [&](KvDbDatabaseReactor* r) { (r->*notification)(args...); });
}

// An object notification, to the reactors that want it; none at all while no listed reactor
// does, which is how nearly every conversion runs.
template <class... Params, class... Args>
void tellObjectWatchers(const KvDbDatabaseImpl& db, uint32_t kind,
                        void (KvDbDatabaseReactor::*notification)(Params...), Args&&... args) {
  if ((db.objectWatchers_ & kind) == 0) return;
  kvdbCallListed(db.reactors_, [&](KvDbDatabaseReactor* r) {
    if (r->watchedObjectNotifications() & kind) (r->*notification)(args...);
  });
}

}  // namespace

void KvDbDatabaseImpl::fireObjectAdded(const KvDbObject* object) {
  tellObjectWatchers(*this, KvDbDatabaseReactor::kObjectAdded, &KvDbDatabaseReactor::objectAdded,
                     database_, object);
}
void KvDbDatabaseImpl::fireObjectErasedByUndo(const KvDbObject* object) {
  tellObjectWatchers(*this, KvDbDatabaseReactor::kObjectErasedByUndo,
                     &KvDbDatabaseReactor::objectErasedByUndo, database_, object);
}
void KvDbDatabaseImpl::fireObjectRestoredByUndo(const KvDbObject* object) {
  tellObjectWatchers(*this, KvDbDatabaseReactor::kObjectRestoredByUndo,
                     &KvDbDatabaseReactor::objectRestoredByUndo, database_, object);
}
void KvDbDatabaseImpl::fireObjectAboutToChange(const KvDbObject* object) {
  tellObjectWatchers(*this, KvDbDatabaseReactor::kObjectAboutToChange,
                     &KvDbDatabaseReactor::objectAboutToChange, database_, object);
}
void KvDbDatabaseImpl::fireObjectChanged(const KvDbObject* object) {
  tellObjectWatchers(*this, KvDbDatabaseReactor::kObjectChanged,
                     &KvDbDatabaseReactor::objectChanged, database_, object);
}
void KvDbDatabaseImpl::fireObjectEraseChanged(const KvDbObject* object, bool erased) {
  tellObjectWatchers(*this, KvDbDatabaseReactor::kObjectEraseChanged,
                     &KvDbDatabaseReactor::objectEraseChanged, database_, object, erased);
}

void KvDbDatabaseImpl::fireVariableWillChange(const KvString& name) {
  tellReactors(*this, &KvDbDatabaseReactor::variableWillChange, database_, name);
}

void KvDbDatabaseImpl::fireVariableChanged(const KvString& name) {
  tellReactors(*this, &KvDbDatabaseReactor::variableChanged, database_, name);
}

void KvDbDatabaseImpl::fireDatabaseGoingAway() {
  tellReactors(*this, &KvDbDatabaseReactor::databaseGoingAway, database_);
}

#define KV_DB_HEADER_VAR(name)                                              \
  void KvDbDatabaseImpl::fireWillChange##name() {                           \
    tellReactors(*this, &KvDbDatabaseReactor::willChange##name, database_); \
  }                                                                         \
  void KvDbDatabaseImpl::fireChanged##name() {                              \
    tellReactors(*this, &KvDbDatabaseReactor::changed##name, database_);    \
  }
#define KV_DB_RESERVED_CHANGED(number)
#include "KvDbHeaderVariableList.inc"

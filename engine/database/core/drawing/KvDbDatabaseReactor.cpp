#include "KvDbDatabaseReactor.h"

#include "KvArray.h"
#include "KvDbDatabaseImpl.h"

void KvDbDatabaseReactor::variableWillChange(const KvDbDatabase*, const KvString&) {}
void KvDbDatabaseReactor::reservedNotification(const KvDbDatabase*, int32_t, int32_t) {}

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

}  // namespace

void KvDbDatabaseImpl::fireVariableWillChange(const KvString& name) {
  tellReactors(*this, &KvDbDatabaseReactor::variableWillChange, database_, name);
}

void KvDbDatabaseImpl::fireVariableChanged(const KvString& name) {
  tellReactors(*this, &KvDbDatabaseReactor::onHeaderVarChanged, database_, name);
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

#include "KvDbDatabaseLoadState.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"

KvDbAuditInfo* kvdbRecoverAuditInfo(const KvDbDatabase* database) {
  return database->databaseImpl()->recoverAuditInfo_;
}

bool kvdbLoadsOnDemand(const KvDbDatabase* database) {
  return database->databaseImpl()->loadsOnDemand_;
}

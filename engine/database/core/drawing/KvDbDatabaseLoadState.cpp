#include "KvDbDatabaseLoadState.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"

KvDbAuditInfo* kvdbRecoverAuditInfo(const KvDbDatabase* database) {
  return database->databaseImpl()->recoverAuditInfo_;
}

void kvdbSetRecoverAuditInfo(KvDbDatabase* database, KvDbAuditInfo* info) {
  database->databaseImpl()->recoverAuditInfo_ = info;
}

bool kvdbLoadsOnDemand(const KvDbDatabase* database) {
  return database->databaseImpl()->loadsOnDemand_;
}

void kvdbRecordLoadBaseline(KvDbDatabase* database) {
  database->databaseImpl()->recordLoadBaseline(database);
}

KvDbObjectId kvdbLastEntityId(const KvDbDatabase* database) {
  return database->databaseImpl()->lastEntityId_;
}

const KvDbLoadBaseline& kvdbLoadBaseline(const KvDbDatabase* database) {
  return database->databaseImpl()->loadBaseline_;
}

void kvdbSetLoading(KvDbDatabase* database, bool loading) {
  database->databaseImpl()->isLoadingFlag_ = loading;
}

void kvdbNoteDimensionRead(KvDbDatabase* database) {
  if (database) database->databaseImpl()->dimensionRead_.store(true, std::memory_order_relaxed);
}

bool kvdbReadMetDimension(const KvDbDatabase* database) {
  return database->databaseImpl()->dimensionRead_.load(std::memory_order_relaxed);
}

void kvdbClearDimensionRead(KvDbDatabase* database) {
  database->databaseImpl()->dimensionRead_.store(false, std::memory_order_relaxed);
}

void kvdbSetLoadingVersion(KvDbDatabase* database, KvDb::DwgVersion version) {
  database->databaseImpl()->loadingVersion_ = version;
}

KvDb::DwgVersion kvdbLoadedFileVersion(const KvDbDatabase* database) {
  return database->databaseImpl()->loadingVersion_;
}

void kvdbSetLoadingMaintenance(KvDbDatabase* database, int32_t maintenance) {
  database->databaseImpl()->loadingMaintenance_ = maintenance;
}

int32_t kvdbLoadedFileMaintenance(const KvDbDatabase* database) {
  return database->databaseImpl()->loadingMaintenance_;
}

void kvdbSetReadFormat(KvDbDatabase* database, int32_t format) {
  database->databaseImpl()->readFormat_ = format;
}

void kvdbSetLoadedFileName(KvDbDatabase* database, const KvString& name) {
  database->databaseImpl()->loadedFileName_ = name;
}

void kvdbEndMultiThreadMode(KvDbDatabase* database) {
  database->databaseImpl()->multiThreadMode_ = 0;
}

KvDbHandle kvdbNextHandle(const KvDbDatabase* database) {
  return database->databaseImpl()->nextHandle();
}

void kvdbRecordClassOf(KvDbDatabase* database, const KvDbObject* object) {
  database->databaseImpl()->recordClassOf(object);
}

int32_t kvdbReadDwgHeader(KvDbDatabase* database, KvDbDwgFiler& filer, KvString dimBlockNames[3]) {
  return database->databaseImpl()->readDwgHeader(filer, dimBlockNames);
}

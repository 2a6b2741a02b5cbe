#include "KvDbDatabaseFileState.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"

void kvdbSetFileVersion(KvDbDatabase* database, KvDb::DwgVersion version) {
  database->databaseImpl()->fileVersion_ = version;
}

void kvdbSetFileMaintenance(KvDbDatabase* database, int32_t maintenance) {
  database->databaseImpl()->fileMaintenance_ = maintenance;
}

void kvdbSetLastSavedVersion(KvDbDatabase* database, KvDb::DwgVersion version,
                             int32_t maintenance) {
  KvDbDatabaseImpl* impl = database->databaseImpl();
  impl->lastSavedVersion_ = version;
  impl->lastSavedMaintenance_ = maintenance;
}

KvDbPreviewImage& kvdbPreviewImage(KvDbDatabase* database) {
  return database->databaseImpl()->preview_;
}

bool kvdbHasSummaryInfo(const KvDbDatabase* database) {
  return bool(database->databaseImpl()->summaryInfo_);
}

const KvHandleTree* kvdbHandleTree(const KvDbDatabase* database) {
  return database->databaseImpl()->handleTree_.get();
}

int32_t kvdbDrawingClassCount(const KvDbDatabase* database) {
  return database->databaseImpl()->classDictionary_.count();
}

void kvdbTruncateDrawingClasses(KvDbDatabase* database, int32_t count) {
  database->databaseImpl()->classDictionary_.truncate(count);
}

KvDbUndoFiler* kvdbExistingUndoFiler(KvDbDatabase* database) {
  return KvDbDatabaseImpl::undoFiler(database, false);
}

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

bool kvdbKeepsPreview(const KvDbDatabase* database) {
  return database->databaseImpl()->keepPreview_;
}

void kvdbSetKeepPreview(KvDbDatabase* database, bool keep) {
  database->databaseImpl()->keepPreview_ = keep;
}

bool kvdbHasSummaryInfo(const KvDbDatabase* database) {
  return bool(database->databaseImpl()->summaryInfo_);
}

const KvFileDependencyManager& kvdbFileDependencies(const KvDbDatabase* database) {
  return database->databaseImpl()->fileDependencies_;
}

KvFileDependencyManager& kvdbFileDependencies(KvDbDatabase* database) {
  return database->databaseImpl()->fileDependencies_;
}

KvDbSaveCounts& kvdbSaveCounts(KvDbDatabase* database) {
  return database->databaseImpl()->saveCounts_;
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

std::shared_ptr<KvDwgR18FileInfo>& kvdbKeptPagedFileInfo(KvDbDatabase* database) {
  return database->databaseImpl()->keptPagedFileInfo_;
}

void kvdbMarkObjectsAsStored(KvDbDatabase* database) {
  const KvHandleTree* tree = database->databaseImpl()->handleTree_.get();
  if (!tree) return;
  for (KvHandleTreeIterator it(*tree); !it.done(); it.next())
    if (KvDbStub* stub = it.current()) stub->clearFlags(KvDbStubFlags::kModifiedAnnounced);
}

std::vector<KvDbStub*> kvdbStubsMarkedAsStored(KvDbDatabase* database) {
  std::vector<KvDbStub*> out;
  const KvHandleTree* tree = database->databaseImpl()->handleTree_.get();
  if (!tree) return out;
  for (KvHandleTreeIterator it(*tree); !it.done(); it.next())
    if (KvDbStub* stub = it.current(); stub && !stub->hasFlag(KvDbStubFlags::kModifiedAnnounced))
      out.push_back(stub);
  return out;
}

void kvdbMarkStubsAsStored(const std::vector<KvDbStub*>& stubs) {
  for (KvDbStub* stub : stubs)
    stub->clearFlags(KvDbStubFlags::kModifiedAnnounced);
}

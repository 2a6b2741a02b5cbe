#include "KvDbFileDependencyRef.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbWorkerReadScope.h"
#include "KvFileDependencyManager.h"

void KvDbFileDependencyRef::list(KvDbDatabase* database) {
  kvdbRequireSharedState();
  database->databaseImpl()->fileDependencies_.addDependency(feature_, fileName_, false, false);
  listed_ = true;
}

void KvDbFileDependencyRef::unlist(KvDbDatabase* database) {
  if (!listed_) return;
  kvdbRequireSharedState();
  database->databaseImpl()->fileDependencies_.releaseDependencyFor(feature_, fileName_, false);
  listed_ = false;
}

void KvDbFileDependencyRef::setFileName(const KvString& fileName, KvDbDatabase* database,
                                        bool updateList) {
  if (fileName.isEmpty() && fileName_.isEmpty()) return;
  if (!updateList) {
    registered_ = true;
    fileName_ = fileName;
    return;
  }
  if (!database) {
    fileName_ = fileName;
    return;
  }
  if (!(listed_ && fileName == fileName_)) {
    unlist(database);
    fileName_ = fileName;
    if (!fileName_.isEmpty()) list(database);
  }
  registered_ = true;
}

void KvDbFileDependencyRef::ensureRegistered(KvDbDatabase* database) {
  if (registered_ || fileName_.isEmpty() || !database) return;
  if (!listed_) list(database);
  registered_ = true;
}

void KvDbFileDependencyRef::setRegistered(bool remove, KvDbDatabase* database) {
  if (!database || fileName_.isEmpty()) return;
  if (remove) {
    unlist(database);
  } else if (!listed_) {
    list(database);
  }
  registered_ = !remove;
}

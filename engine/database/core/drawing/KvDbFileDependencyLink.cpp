#include "KvDbFileDependencyLink.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"

void KvDbFileDependencyLink::update(const KvString& fileName, KvDbDatabase* database,
                                    bool updateList) {
  if (fileName.isEmpty() && fileName_.isEmpty()) return;
  if (updateList && database) {
    if (!(registered_ && fileName == fileName_)) {
      KvFileDependencyManager& list = database->databaseImpl()->fileDependencies_;
      if (registered_ && !fileName_.isEmpty())
        list.releaseDependencyFor(feature_, fileName_, false);
      if (!fileName.isEmpty()) list.addDependency(feature_, fileName, false, false);
      registered_ = true;
    }
  } else if (!updateList) {
    registered_ = true;
  }
  fileName_ = fileName;
}

void KvDbFileDependencyLink::remove(bool remove, KvDbDatabase* database) {
  if (!database || fileName_.isEmpty() || registered_ != remove) return;
  KvFileDependencyManager& list = database->databaseImpl()->fileDependencies_;
  if (remove)
    list.releaseDependencyFor(feature_, fileName_, false);
  else
    list.addDependency(feature_, fileName_, false, false);
  registered_ = !remove;
}

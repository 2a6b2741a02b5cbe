#include "KvDbFileDependencyLink.h"

void KvDbFileDependencyLink::update(const KvString& fileName, KvDbDatabase* database,
                                    bool updateList) {
  setFileName(fileName, database, updateList);
}

void KvDbFileDependencyLink::remove(bool remove, KvDbDatabase* database) {
  setRegistered(remove, database);
}

#include "KvDbWriteUpgradeScope.h"

#include <utility>

KvDbWriteUpgradeScope::KvDbWriteUpgradeScope(const KvRxObject* object) {
  KvDbObjectPtr dbObject = KvDbObjectPtr::queryFrom(object);
  if (!dbObject) return;
  dbObject->requireOpenForRead();
  if (dbObject->isOpenForWrite()) return;
  dbObject->upgradeToWrite();
  upgraded_.emplace(std::move(dbObject));
}

// Lets a change be made to an object its caller opened for read only: an object open for read is
// reopened for write for the scope's lifetime and returned to read access when the scope ends,
// also when the change raises; an object already open for write is left as it is.
#ifndef KV_DB_WRITE_UPGRADE_SCOPE_H
#define KV_DB_WRITE_UPGRADE_SCOPE_H

#include <optional>

#include "KvDbObject.h"

class KvDbWriteUpgradeScope {
 public:
  // An object that is not a database object is left alone; a closed one raises eNotOpenForRead.
  explicit KvDbWriteUpgradeScope(const KvRxObject* object);
  KvDbWriteUpgradeScope(const KvDbWriteUpgradeScope&) = delete;
  KvDbWriteUpgradeScope& operator=(const KvDbWriteUpgradeScope&) = delete;

 private:
  std::optional<KvDbWritePtr> upgraded_;
};

#endif  // KV_DB_WRITE_UPGRADE_SCOPE_H

// The modes in which cloning treats a record whose name the destination already holds; the
// values objects answer from KvDbObject::duplicateRecordCloning and id maps carry.
#ifndef KV_DB_DUPLICATE_RECORD_CLONING_H
#define KV_DB_DUPLICATE_RECORD_CLONING_H

#include <cstdint>

namespace KvDb {

enum DuplicateRecordCloning : int32_t {
  kDrcNotApplicable = 0,
  kDrcIgnore = 1,
  kDrcReplace = 2,
  kDrcXrefMangleName = 3,
  kDrcMangleName = 4,
  kDrcUnmangleName = 5,
};

}  // namespace KvDb

#endif  // KV_DB_DUPLICATE_RECORD_CLONING_H

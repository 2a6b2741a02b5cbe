// The modes in which cloning treats a record whose name the destination already holds; the
// values objects answer from KvDbObject::duplicateRecordCloning and id maps carry.
#pragma once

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

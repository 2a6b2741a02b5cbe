#ifndef KV_DB_TEMPORARY_MARKS_H
#define KV_DB_TEMPORARY_MARKS_H

#include <vector>

#include "KvDbObjectId.h"

// The stubs a pass marks with the temporary mark, taken off again however the pass ends (an
// exception included), so that the next pass starts from clean stubs.
class KvDbTemporaryMarks {
 public:
  KvDbTemporaryMarks() = default;
  KvDbTemporaryMarks(const KvDbTemporaryMarks&) = delete;
  KvDbTemporaryMarks& operator=(const KvDbTemporaryMarks&) = delete;
  ~KvDbTemporaryMarks() {
    for (KvDbStub* stub : stubs_)
      stub->clearFlags(KvDbStubFlags::kTemporaryMark);
  }

  // Marks the stub; false when it was marked already (seen before in this pass).
  bool mark(KvDbStub* stub) {
    if (stub->hasFlag(KvDbStubFlags::kTemporaryMark)) return false;
    stub->setFlags(KvDbStubFlags::kTemporaryMark);
    stubs_.push_back(stub);
    return true;
  }

 private:
  std::vector<KvDbStub*> stubs_;
};

#endif  // KV_DB_TEMPORARY_MARKS_H

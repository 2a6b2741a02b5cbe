#include "KvMdReplayResultComparison.h"

#include <mutex>

namespace {

std::mutex& comparersMutex() {
  static std::mutex mutex;
  return mutex;
}

KvMdReplayResultComparers& installed() {
  static KvMdReplayResultComparers comparers;
  return comparers;
}

KvMdReplayResultComparers current() {
  std::lock_guard<std::mutex> lock(comparersMutex());
  return installed();
}

KvReplay::Verdict notAttached() { return {false, KvString(u"No output comparison attached")}; }

}  // namespace

KvMdReplayResultComparers kvmdSetReplayResultComparers(const KvMdReplayResultComparers& comparers) {
  std::lock_guard<std::mutex> lock(comparersMutex());
  const KvMdReplayResultComparers before = installed();
  installed() = comparers;
  return before;
}

KvReplay::Verdict kvmdCompareReplayResults(KvJsonData::JNode* output, KvJsonData::JNode* reference,
                                           const char* key, const KvGeTolerance& tolerance,
                                           KvMdReplayBodyComparison how) {
  const KvMdReplayResultComparers comparers = current();
  if (!comparers.trees) return notAttached();
  return comparers.trees(output, reference, key, tolerance, how);
}

KvReplay::Verdict kvmdCheckReplayResult(const KvReplay::Operator& op, KvJsonData::JNode* recorded,
                                        const char* key, const KvGeTolerance& tolerance) {
  const KvMdReplayResultComparers comparers = current();
  if (!comparers.ownOutput) return notAttached();
  return comparers.ownOutput(op, recorded, key, tolerance);
}

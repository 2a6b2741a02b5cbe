#include <cstdint>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryImpl.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectId.h"
#include "KvError.h"

namespace {

constexpr int32_t kMsgNotRange = 541;         // "Not %d..%d"
constexpr int32_t kMsgInvalid = 546;          // "Invalid"
constexpr int32_t kMsgSetToInt = 552;         // "Set to %d"
constexpr int32_t kMsgRemoved = 565;          // "Removed"
constexpr int32_t kMsgCloningFlag = 596;      // "Duplicate record cloning (merge) flag (%d)"
constexpr int32_t kMsgEntryObject = 735;      // "Entry object %ls"
constexpr int32_t kMsgMultipleEntries = 737;  // "Multiple entries of reference %ls"

constexpr int32_t kFirstCloningMode = 0;
constexpr int32_t kLastCloningMode = 5;
constexpr int32_t kRepairedCloningMode = 1;

KvString text(KvDbHostAppServices* host, int32_t message) {
  return host ? host->messageText(message) : KvString();
}

template <class... Args>
KvString formatted(KvDbHostAppServices* host, int32_t message, Args... args) {
  return host ? host->formatMessageText(message, args...) : KvString();
}

// Clears the temporary marks it set, however the walk ends.
class TemporaryMarks {
 public:
  TemporaryMarks() = default;
  TemporaryMarks(const TemporaryMarks&) = delete;
  TemporaryMarks& operator=(const TemporaryMarks&) = delete;
  ~TemporaryMarks() {
    for (KvDbStub* stub : marked_)
      stub->clearFlags(KvDbStubFlags::kTemporaryMark);
  }
  // False when the stub carried the mark already.
  bool mark(KvDbStub* stub) {
    if (stub->hasFlag(KvDbStubFlags::kTemporaryMark)) return false;
    stub->setFlags(KvDbStubFlags::kTemporaryMark);
    marked_.push_back(stub);
    return true;
  }

 private:
  std::vector<KvDbStub*> marked_;
};

bool opensForRead(KvDbObjectId id) {
  try {
    KvDbObjectPtr object;
    return id.openCore(object, KvDb::openForReading) == eOk;
  } catch (const KvError&) {
    // An object that fails to come into memory counts as one that cannot be opened.
    return false;
  }
}

// The object's description when it can be opened at all, erased or not; else its handle.
KvString entryObjectText(KvDbObjectId id) {
  try {
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading, true) == eOk)
      return kvdbObjectDescription(object.get());
  } catch (const KvError&) {
  }
  return id.handleText();
}

}  // namespace

void KvDbDictionaryImpl::removeEntries(const std::vector<bool>& drop) {
  bool removed = false;
  std::erase_if(index_, [&](int32_t number) {
    if (size_t(number) >= drop.size() || !drop[size_t(number)]) return false;
    entries_[size_t(number)] = Entry{};
    removed = true;
    return true;
  });
  if (removed) {
    flags_ |= KvDbDictionaryFlags::kUnrecordedChange;
    stamp_.renew();
  }
}

void KvDbDictionaryImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  const bool fixing = info.isFixing();
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  int32_t errors = 0;

  if (cloningMode_ < kFirstCloningMode || cloningMode_ > kLastCloningMode) {
    ++errors;
    info.printError(self, formatted(host, kMsgCloningFlag, cloningMode_),
                    formatted(host, kMsgNotRange, kFirstCloningMode, kLastCloningMode),
                    formatted(host, kMsgSetToInt, kRepairedCloningMode));
    if (fixing) cloningMode_ = kRepairedCloningMode;
  }

  // An object belongs under one key: the first entry in entry order keeps it.
  {
    // Live entries are the indexed ones; an entry that lost its index position is not reachable.
    std::vector<bool> indexed(entries_.size(), false);
    for (const int32_t number : index_)
      indexed[size_t(number)] = true;
    std::vector<bool> second(entries_.size(), false);
    TemporaryMarks marks;
    for (size_t n = 0; n < entries_.size(); ++n) {
      const KvDbObjectId id = entries_[n].id;
      if (!indexed[n] || id.isNull() || marks.mark(id.stub())) continue;
      ++errors;
      second[n] = true;
      info.printError(self, formatted(host, kMsgMultipleEntries, id.handleText().c_str()),
                      text(host, kMsgInvalid), text(host, kMsgRemoved));
    }
    if (fixing) removeEntries(second);
  }

  // In key order; second entries removed above are no longer indexed and are not reported again.
  // Removal waits until the walk is over, so the walk never runs over an index it changes.
  if (!sorted_) sortIndex();
  std::vector<bool> unopenable(entries_.size(), false);
  for (const int32_t number : index_) {
    const KvDbObjectId id = entries_[size_t(number)].id;
    if (opensForRead(id)) continue;
    ++errors;
    unopenable[size_t(number)] = true;
    info.printError(self, formatted(host, kMsgEntryObject, entryObjectText(id).c_str()),
                    text(host, kMsgInvalid), text(host, kMsgRemoved));
  }
  if (fixing) removeEntries(unopenable);

  info.addErrorsFound(errors);
  if (fixing) info.addErrorsFixed(errors);
}

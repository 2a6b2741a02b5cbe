#include "KvDwgFileStream.h"

#include <algorithm>

#include "KvDbDatabase.h"
#include "KvDbFilerController.h"
#include "KvDwgFileLoader.h"
#include "KvDwgHandleIndex.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvDwgFileStream, KvDwgStream, nullptr)

KvDb::FilerKind KvDwgFileStream::filerKind() const { return KvDb::kFileFiler; }

KvDb::DwgVersion KvDwgFileStream::dwgVersion(int32_t* maintenanceRelease) const {
  if (controller_) return controller_->version(maintenanceRelease);
  if (maintenanceRelease) *maintenanceRelease = 55;
  return KvDb::kDwgAC1032;
}

void KvDwgFileStream::setController(KvDbFilerController* controller) {
  controller_ = controller;
  handles_ = controller && controller->isKindOf(KvDwgFileLoader::staticClass())
                 ? &static_cast<KvDwgFileLoader*>(controller)->handleIndex()
                 : nullptr;
}
KvDbFilerController* KvDwgFileStream::controller() const { return controller_; }
KvDbDatabase* KvDwgFileStream::database() const {
  return controller_ ? controller_->database() : nullptr;
}

KvDbObjectId KvDwgFileStream::handleToId(KvDbHandle handle) const {
  if (handle.isNull()) return KvDbObjectId();
  if (handles_)
    if (KvDbStub* stub = handles_->find(handle.value())) return KvDbObjectId(stub);
  KvDbDatabase* db = database();
  if (!db) kvThrowError(eNoDatabase);
  return db->getObjectIdByHandle(handle, makesMissingIds_);
}

KvDbObjectId KvDwgFileStream::readReference(KvDb::ReferenceKind& kind, uint8_t* storedCode) {
  namespace codes = KvDwgReferenceCodes;
  KvDwgStream& source = referenceSource();
  const uint64_t start = source.bitPosition();
  uint8_t code = 0;
  const KvDbHandle stored = source.readHandleRef(code);
  if (storedCode) *storedCode = code;
  uint64_t handle = stored.value();
  const uint64_t base = current_.isNull() ? 0 : current_.handle().value();
  kind = KvDb::kSoftPointerReference;
  switch (code) {
    case codes::kSoftOwner:
      kind = KvDb::kSoftOwnershipRef;
      break;
    case codes::kHardOwner:
      kind = KvDb::kHardOwnershipRef;
      break;
    case codes::kSoftPointer:
      break;
    case codes::kHardPointer:
      kind = KvDb::kHardPointerReference;
      break;
    case codes::kNextHandle:
      handle = base + 1;
      break;
    case codes::kPreviousHandle:
      handle = base - 1;
      break;
    case codes::kHandlePlusOffset:
      handle = base + handle;
      break;
    case codes::kHandleMinusOffset:
      handle = base - handle;
      break;
    default:
      source.seek(int64_t(start), KvDb::kSeekFromStart);
      kvThrowError(eDwgNeedsRecovery);
  }
  const KvDbObjectId id = handleToId(KvDbHandle(handle));
  if (id.isNull() && handle != 0 && dangling_ == 0) dangling_ = handle;
  return id;
}

void KvDwgFileStream::report(const KvDbObjectId& id, KvDb::ReferenceKind kind) {
  if (controller_) controller_->addReference(id, kind);
}

KvDb::ReferenceKind KvDwgFileStream::readIdRef(KvDbObjectId& id) {
  KvDb::ReferenceKind kind;
  id = readReference(kind);
  return kind;
}

// Owner and soft-pointer reads report the kind their code stands for; hard pointers report
// nothing while reading.
void KvDwgFileStream::readSoftOwnerRef(KvDbObjectId& id) {
  KvDb::ReferenceKind kind;
  id = readReference(kind);
  report(id, kind);
}
void KvDwgFileStream::readHardOwnerRef(KvDbObjectId& id) {
  KvDb::ReferenceKind kind;
  id = readReference(kind);
  report(id, kind);
}
void KvDwgFileStream::readSoftPointerRef(KvDbObjectId& id) {
  KvDb::ReferenceKind kind;
  id = readReference(kind);
  report(id, kind);
}
void KvDwgFileStream::readHardPointerRef(KvDbObjectId& id) {
  KvDb::ReferenceKind kind;
  id = readReference(kind);
}

bool KvDwgFileStream::writeReference(uint8_t code, const KvDbObjectId& id) {
  bool kept = true;
  referenceTarget().writeHandleRef(code, handleToWrite(id, kept));
  return kept;
}

KvDbHandle KvDwgFileStream::handleToWrite(const KvDbObjectId& id, bool& kept) {
  kept = true;
  if (id.isNull()) return KvDbHandle();
  KvDbStub* target = id.stub();
  kept = false;
  if (target->hasFlag(KvDbStubFlags::kLeftOutOfFile)) return KvDbHandle();
  // A redirected id names another stub's object, whose mark it does not carry: it goes out as it
  // is.
  if (written_ && !target->hasFlag(KvDbStubFlags::kRecordWritten | KvDbStubFlags::kRedirected)) {
    if (written_->final) return KvDbHandle();
    written_->noteForward(current_.stub(), target);
  }
  kept = true;
  return id.handleValue();
}

void KvDwgWrittenRecords::noteWritten(KvDbStub* stub) {
  if (stub->hasFlag(KvDbStubFlags::kRecordWritten)) return;
  stub->setFlags(KvDbStubFlags::kRecordWritten);
  marked_ = true;
  // A block record notes its whole list of entities before any of them is written; the notes
  // are dropped as the entities follow (each time a quarter of them may have been), not only
  // when more are noted.
  if (++writtenSinceDrop_ < noted_ / 4 || noted_ < 4096) return;
  dropWrittenTargets();
}

namespace {

// A note's words: a stub, or after one the count of the stubs that follow it side by side in
// memory (odd: stubs are aligned, so a stub's word is even).
bool isFollowing(uintptr_t word) { return (word & 1) != 0; }
size_t followingCount(uintptr_t word) { return size_t(word >> 1); }
KvDbStub* stubAfter(uintptr_t first, size_t k) {
  return reinterpret_cast<KvDbStub*>(first + k * sizeof(KvDbStub));
}

// Calls visit(stub) for every target of the words [begin, end) until it answers true; whether
// one did.
template <class Visit>
bool anyTarget(const std::vector<uintptr_t>& words, size_t begin, size_t end, Visit&& visit) {
  for (size_t k = begin; k < end; ++k) {
    const uintptr_t first = words[k];
    const size_t following = k + 1 < end && isFollowing(words[k + 1]) ? followingCount(words[++k]) : 0;
    for (size_t j = 0; j <= following; ++j)
      if (visit(stubAfter(first, j))) return true;
  }
  return false;
}

}  // namespace

void KvDwgWrittenRecords::appendTarget(std::vector<uintptr_t>& words, size_t runStart,
                                       KvDbStub* target) {
  const uintptr_t word = reinterpret_cast<uintptr_t>(target);
  const size_t n = words.size();
  // A block's entities were made one after another, and their stubs lie so: a run of them is
  // two words, not one each.
  if (n > runStart && isFollowing(words[n - 1])) {
    const size_t following = followingCount(words[n - 1]);
    if (reinterpret_cast<uintptr_t>(stubAfter(words[n - 2], following + 1)) == word) {
      words[n - 1] += 2;
      return;
    }
  } else if (n > runStart && reinterpret_cast<uintptr_t>(stubAfter(words[n - 1], 1)) == word) {
    words.push_back(uintptr_t(3));
    return;
  }
  words.push_back(word);
}

void KvDwgWrittenRecords::noteForward(KvDbStub* object, KvDbStub* target) {
  if (runs_.empty() || runs_.back().first != object) runs_.emplace_back(object, targets_.size());
  appendTarget(targets_, runs_.back().second, target);
  if (++noted_ < compactAt_) return;
  dropWrittenTargets();
  compactAt_ = std::max<size_t>(4096, 2 * noted_);
}

void KvDwgWrittenRecords::dropWrittenTargets() {
  std::vector<uintptr_t> kept;
  size_t keptRuns = 0;
  noted_ = 0;
  for (size_t r = 0; r < runs_.size(); ++r) {
    const size_t end = r + 1 < runs_.size() ? runs_[r + 1].second : targets_.size();
    const size_t first = kept.size();
    anyTarget(targets_, runs_[r].second, end, [&](KvDbStub* target) {
      if (!target->hasFlag(KvDbStubFlags::kRecordWritten)) {
        appendTarget(kept, first, target);
        ++noted_;
      }
      return false;
    });
    // Runs before r + 1 are the only ones overwritten, and the next is read before its turn.
    if (kept.size() > first) runs_[keptRuns++] = {runs_[r].first, first};
  }
  targets_ = std::move(kept);
  runs_.resize(keptRuns);
  writtenSinceDrop_ = 0;
  // A list that held a block's million entities keeps only what is left of it.
  if (runs_.capacity() > 4096 && runs_.capacity() / 2 > keptRuns) runs_.shrink_to_fit();
}

std::vector<KvDbStub*> KvDwgWrittenRecords::objectsNamingUnwritten() const {
  std::vector<KvDbStub*> objects;
  for (size_t r = 0; r < runs_.size(); ++r) {
    if (!runs_[r].first) continue;
    const size_t end = r + 1 < runs_.size() ? runs_[r + 1].second : targets_.size();
    if (anyTarget(targets_, runs_[r].second, end, [](KvDbStub* target) {
          return !target->hasFlag(KvDbStubFlags::kRecordWritten);
        }))
      objects.push_back(runs_[r].first);
  }
  return objects;
}

void KvDwgWrittenRecords::clear(KvDbDatabase* database) {
  if (marked_) KvDbFilerController::clearStubFlags(database, KvDbStubFlags::kRecordWritten);
  marked_ = false;
  writtenSinceDrop_ = 0;
  // Moved over, not assigned from braces: that would keep the capacity.
  targets_ = std::vector<uintptr_t>();
  runs_ = std::vector<std::pair<KvDbStub*, size_t>>();
  noted_ = 0;
  final = false;
  compactAt_ = 4096;
}

// An owner write asks the writer to write the owned object next.
void KvDwgFileStream::writeSoftOwnerRef(const KvDbObjectId& id) {
  if (writeReference(KvDwgReferenceCodes::kSoftOwner, id) && !id.isNull())
    report(id, KvDb::kHardOwnershipRef);
}
void KvDwgFileStream::writeHardOwnerRef(const KvDbObjectId& id) {
  if (writeReference(KvDwgReferenceCodes::kHardOwner, id) && !id.isNull())
    report(id, KvDb::kHardOwnershipRef);
}
void KvDwgFileStream::writeSoftPointerRef(const KvDbObjectId& id) {
  writeReference(KvDwgReferenceCodes::kSoftPointer, id);
}
void KvDwgFileStream::writeHardPointerRef(const KvDbObjectId& id) {
  writeReference(KvDwgReferenceCodes::kHardPointer, id);
}

#include "KvDbUndoFiler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectOverrule.h"
#include "KvDbObjectUndo.h"
#include "KvDbUndoController.h"
#include "KvDbUndoObjFiler.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvResultMessages.h"

namespace {

// The kind byte before every value in the stream.
enum ValueKind : uint8_t {
  kBoolValue = 1,
  kInt8Value,
  kUInt8Value,
  kInt16Value,
  kInt32Value,
  kRawInt32Value,
  kInt64Value,
  kDoubleValue,
  kHandleValue,
  kIdValue,
  kStringValue,
  kBytesValue,
  kPoint2dValue,
  kPoint3dValue,
  kVector2dValue,
  kVector3dValue,
  kScale3dValue,
  kClassValue,
  kHeldValue,
};

// The width of the payload of each fixed-size kind; 0 for the kinds with a length.
uint32_t payloadSize(uint8_t kind) {
  switch (kind) {
    case kBoolValue:
    case kInt8Value:
    case kUInt8Value:
      return 1;
    case kInt16Value:
      return 2;
    case kInt32Value:
    case kRawInt32Value:
    case kClassValue:
    case kHeldValue:
      return 4;
    case kInt64Value:
    case kDoubleValue:
    case kHandleValue:
    case kIdValue:
      return 8;
    case kPoint2dValue:
    case kVector2dValue:
      return 16;
    case kPoint3dValue:
    case kVector3dValue:
    case kScale3dValue:
      return 24;
    default:
      return 0;
  }
}

[[noreturn]] void malformed() { throw KvError(eInvalidInput); }

// The widest fixed payload: a value of a kind up to this width travels with its kind byte in one
// call of the stream, where a record is a handful of values and a save's rollback reads back a
// few records for every object the save made.
constexpr uint32_t kWidestFixedPayload = 24;

}  // namespace

// The undo pages use 8192-byte pages of memory; truncation keeps them for reuse.
constexpr uint32_t kUndoPageSize = 8192;
// Operation 0 of the database's undo records: the start of a step.
constexpr int16_t kStepStartCode = 0;

KvDbUndoFiler::KvDbUndoFiler(KvDbDatabase* database)
    : database_(database), differential_(kvdbIsDiffUndoEnabled()) {
  // Index 0 is the null class.
  classes_.push_back(nullptr);
  classIndex_.emplace(nullptr, 0);
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
    stream_ = host->newUndoStream();
  if (!stream_) stream_ = KvMemoryStream::createNew(kUndoPageSize);
  stream_->moveTo(0, KvStreamBuf::kBegin);
  stream_->truncateHere();
}

KvDbUndoFiler::~KvDbUndoFiler() = default;

KvSmartPtr<KvDbUndoFiler> KvDbUndoFiler::create(KvDbDatabase* database) {
  return KvRxObjectImpl<KvDbUndoFiler>::createObject(database);
}

KvResult KvDbUndoFiler::status() const { throw KvError(eNotApplicable); }
void KvDbUndoFiler::clearStatus() { throw KvError(eNotApplicable); }
void KvDbUndoFiler::setController(KvDbFilerController*) { throw KvError(eNotApplicable); }

KvDb::DwgVersion KvDbUndoFiler::dwgVersion(int32_t* maintenanceRelease) const {
  if (maintenanceRelease) *maintenanceRelease = 55;
  return KvDb::kDwgAC1032;
}

// --- steps --------------------------------------------------------------------------------------

void KvDbUndoFiler::startUndoStep(int32_t number) {
  if (replaying_) throw KvError(eInvalidOpenState);
  // Without a controller the older top-level steps are kept here rather than dropped, so undo
  // reaches back step by step whether or not the host stores pages.
  if (number == 0 && hasData() && ensureController()) {
    // The page leaves memory: what its snapshot records need goes into it first.
    flushAllSnapshots();
    pushPage();
  }
  if (number == 0) redo_ = nullptr;
  steps_.push_back(Step{number, kPlainStep, records_.size(), stream_->size()});
  try {
    writeStepStart(number);
  } catch (...) {
    steps_.pop_back();
    throw;
  }
  stepNumber_ = uint32_t(number);
}

void KvDbUndoFiler::writeStepStart(int32_t number) {
  const uint64_t start = steps_.back().start;
  struct Writing {
    KvDbUndoFiler* filer;
    uint64_t start;
    bool done = false;
    ~Writing() {
      filer->writingStepStart_ = false;
      if (done) return;
      filer->stream_->moveTo(int64_t(start), KvStreamBuf::kBegin);
      filer->stream_->truncateHere();
    }
  } writing{this, start};
  writingStepStart_ = true;
  stream_->moveTo(int64_t(start), KvStreamBuf::kBegin);
  writeId(database_ ? KvDbObjectImpl::of(database_)->id_ : KvDbObjectId());
  writeBool(false);
  writeClassTag(KvDbDatabase::staticClass());
  writeInt16(kStepStartCode);
  writeInt32(number);
  writing.done = true;
}

void KvDbUndoFiler::setStepNumber(uint32_t number) { stepNumber_ = number; }

bool KvDbUndoFiler::hasUndoData() const {
  return hasData() || (controller_ && controller_->hasPages());
}

KvDbUndoController* KvDbUndoFiler::undoController() const { return controller_.get(); }

KvSmartPtr<KvDbUndoFiler>& KvDbUndoFiler::redoFiler(bool create) {
  if (create && !redo_ && database_ && !KvDbObjectImpl::of(database_)->isUndoOff() &&
      hasUndoData())
    redo_ = KvDbUndoFiler::create(database_);
  return redo_;
}

uint64_t KvDbUndoFiler::streamSize() const { return stream_->size(); }
int64_t KvDbUndoFiler::tell() const { return int64_t(stream_->position()); }

// --- pages of the controller --------------------------------------------------------------------

namespace {

template <class T>
void putRaw(KvStreamBuf& stream, T value) {
  stream.writeBytes(&value, sizeof value);
}

}  // namespace

bool KvDbUndoFiler::ensureController() {
  if (!controller_ && !askedForController_) {
    askedForController_ = true;
    if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr)
      controller_ = host->newUndoController();
  }
  return controller_ != nullptr;
}

// A page is the stream's records followed by the filer's index of them (record positions, then
// each step's number, kind, first record and start) and a trailer: the index's position. Ids,
// class tags and held objects stay in the filer's own tables, which live as long as the filer.
void KvDbUndoFiler::pushPage() {
  KvStreamBuf& stream = *stream_;
  const uint64_t indexAt = stream.size();
  stream.moveTo(int64_t(indexAt), KvStreamBuf::kBegin);
  putRaw(stream, uint64_t(records_.size()));
  for (const uint64_t position : records_)
    putRaw(stream, position);
  putRaw(stream, uint64_t(steps_.size()));
  for (const Step& step : steps_) {
    putRaw(stream, step.number);
    putRaw(stream, step.kind);
    putRaw(stream, uint64_t(step.firstRecord));
    putRaw(stream, step.start);
  }
  putRaw(stream, indexAt);
  const uint64_t length = stream.position();
  stream.moveTo(0, KvStreamBuf::kBegin);
  controller_->storePage(&stream, length, steps_.front().kind);
  stream.moveTo(0, KvStreamBuf::kBegin);
  stream.truncateHere();
  records_.clear();
  steps_.clear();
}

bool KvDbUndoFiler::popPage() {
  if (!controller_ || !controller_->hasPages()) return false;
  KvStreamBuf& stream = *stream_;
  stream.moveTo(0, KvStreamBuf::kBegin);
  stream.truncateHere();
  controller_->restoreNewestPage(&stream);
  stream.truncateHere();
  const uint64_t size = stream.size();
  // The page comes back from outside the filer: every position is checked before use.
  auto take = [&](auto& value) {
    if (size - stream.position() < sizeof value) malformed();
    stream.readBytes(&value, sizeof value);
  };
  auto fail = [&] {
    stream.moveTo(0, KvStreamBuf::kBegin);
    stream.truncateHere();
    records_.clear();
    steps_.clear();
    malformed();
  };
  if (size < sizeof(uint64_t)) fail();
  uint64_t indexAt = 0;
  stream.moveTo(int64_t(size - sizeof indexAt), KvStreamBuf::kBegin);
  take(indexAt);
  if (indexAt > size - sizeof indexAt) fail();
  stream.moveTo(int64_t(indexAt), KvStreamBuf::kBegin);
  try {
    uint64_t count = 0;
    take(count);
    if (count > (size - indexAt) / sizeof(uint64_t)) fail();
    records_.resize(size_t(count));
    for (uint64_t& position : records_) {
      take(position);
      if (position >= indexAt || (&position != records_.data() && position <= (&position)[-1]))
        fail();
    }
    take(count);
    if (count == 0 || count > (size - indexAt) / sizeof(uint64_t)) fail();
    steps_.resize(size_t(count));
    uint64_t lastStart = 0;
    size_t lastFirst = 0;
    for (Step& step : steps_) {
      uint64_t first = 0;
      take(step.number);
      take(step.kind);
      take(first);
      take(step.start);
      step.firstRecord = size_t(first);
      if (first > records_.size() || first < lastFirst || step.start >= indexAt ||
          step.start < lastStart)
        fail();
      lastStart = step.start;
      lastFirst = step.firstRecord;
    }
  } catch (const KvError&) {
    fail();
  }
  stream.moveTo(int64_t(indexAt), KvStreamBuf::kBegin);
  stream.truncateHere();
  return true;
}

void KvDbUndoFiler::setStepKind(int32_t kind) {
  if (steps_.empty()) startUndoStep(0);
  steps_.back().kind = kind;
}

int32_t KvDbUndoFiler::undoMarkCount() const {
  int32_t marks = 0;
  int32_t groupDepth = 0;
  auto count = [&](int32_t kind) {
    if (kind == kGroupBegin) ++groupDepth;
    if (kind == kGroupEnd && groupDepth > 0) --groupDepth;
    if (kind == kUndoMark && groupDepth == 0) ++marks;
  };
  // The controller's pages are older than the page in memory.
  if (controller_)
    for (int32_t i = 0, n = controller_->pageCount(); i < n; ++i)
      count(controller_->pageTag(i));
  for (const Step& s : steps_)
    count(s.kind);
  return marks;
}

// --- records ------------------------------------------------------------------------------------

void KvDbUndoFiler::beginRecord(const KvDbObjectImpl* object, bool full) {
  if (replaying_) throw KvError(eInvalidOpenState);
  if (steps_.empty()) startUndoStep(0);
  records_.push_back(stream_->size());
  writeId(object->id_);
  writeBool(full);
}

void KvDbUndoFiler::abandonRecord(uint64_t start) {
  records_.pop_back();
  stream_->moveTo(int64_t(start), KvStreamBuf::kBegin);
  stream_->truncateHere();
}

void KvDbUndoFiler::writeObjectRecord(const KvDbObject* object, bool full) {
  if (replaying_) throw KvError(eInvalidOpenState);
  const uint64_t start = stream_->size();
  const size_t records = records_.size();
  try {
    beginRecord(KvDbObjectImpl::of(object), full);
    if (full) writeFullState(object);
  } catch (...) {
    if (records_.size() > records) abandonRecord(start);
    throw;
  }
}

// --- differential recording ---------------------------------------------------------------------

namespace {
// The kinds of a full record in differential mode, and the bit that carries the object's
// difference-record-newest state.
constexpr uint8_t kCompleteState = 0;
constexpr uint8_t kSnapshotRecord = 1;
constexpr uint8_t kDifferenceRecord = 2;
constexpr uint8_t kDifferenceNewestBit = 0x40;

using KvDbObjectState::kBeingUndone;
using KvDbObjectState::kDifferenceRecordNewest;
using KvDbObjectState::kKeepsSnapshots;
}  // namespace

void KvDbUndoFiler::writeFullState(const KvDbObject* object) {
  if (!differential_) {
    object->writeToDwgFiler(*this);
    return;
  }
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  const bool undoing = impl->hasState(kBeingUndone);
  const uint8_t newest =
      !undoing && impl->hasState(kDifferenceRecordNewest) ? kDifferenceNewestBit : 0;
  const int32_t step = impl->lastRecordedStep();
  const auto held = snapshots_.find(impl->id_.stub());
  // A snapshot that could not be stored (one of the same or a later step is held) would leave
  // its record with nothing to restore: such a record holds the complete state instead.
  const bool storable =
      held == snapshots_.end() || held->second.empty() || held->second.back().first < step;
  if (impl->hasState(kKeepsSnapshots) && storable) {
    writeUInt8(uint8_t(newest | kSnapshotRecord));
    writeInt32(step);
    KvSmartPtr<KvDbUndoObjFiler> list = KvDbUndoObjFiler::createInstance(database_);
    object->writeToDwgFiler(*list);
    storeSnapshot(impl->id_.stub(), step, std::move(list));
    return;
  }
  writeUInt8(uint8_t(newest | kCompleteState));
  object->writeToDwgFiler(*this);
  if (!undoing) impl->clearState(kDifferenceRecordNewest);
}

void KvDbUndoFiler::writeCompleteStateOnly(KvDbObject* object) {
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  const bool keeps = impl->hasState(kKeepsSnapshots);
  impl->clearState(kKeepsSnapshots);
  struct Restore {
    KvDbObjectImpl* impl;
    bool keeps;
    ~Restore() {
      if (keeps) impl->setState(kKeepsSnapshots);
    }
  } restore{impl, keeps};
  writeObjectRecord(object, true);
}

void KvDbUndoFiler::storeSnapshot(const KvDbStub* stub, int32_t step,
                                  KvSmartPtr<KvDbUndoObjFiler> list) {
  Snapshots& held = snapshots_[stub];
  if (held.empty() || held.back().first < step) held.emplace_back(step, std::move(list));
}

void KvDbUndoFiler::writeDifferenceRecord(KvDbObject* object, int32_t step,
                                          const KvDbUndoObjFiler& snapshot) {
  if (replaying_) throw KvError(eInvalidOpenState);
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  const uint64_t start = stream_->size();
  const size_t records = records_.size();
  try {
    beginRecord(impl, true);
    writeUInt8(kDifferenceRecord);
    writeInt32(step);
    kvdbWriteUndoDifferences(snapshot, *this, *object);
  } catch (...) {
    if (records_.size() > records) abandonRecord(start);
    throw;
  }
  if (!impl->hasState(kBeingUndone)) impl->setState(kDifferenceRecordNewest);
}

void KvDbUndoFiler::onOpenForWrite(int32_t step, KvDbObject* object) {
  if (!differential_ || replaying_) return;
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  const KvDbStub* stub = impl->id_.stub();
  auto held = snapshots_.find(stub);
  if (held != snapshots_.end() && !held->second.empty() && held->second.back().first == step) {
    const KvSmartPtr<KvDbUndoObjFiler> snapshot = held->second.back().second;
    writeDifferenceRecord(object, step, *snapshot);
    held->second.pop_back();
    writeCompleteStateOnly(object);
    held = snapshots_.find(stub);
    const bool left = held != snapshots_.end() && !held->second.empty();
    impl->setLastRecordedStep(left ? held->second.back().first : -1);
    if (held != snapshots_.end() && !left) snapshots_.erase(held);
    return;
  }
  if (impl->hasState(kDifferenceRecordNewest)) writeCompleteStateOnly(object);
}

void KvDbUndoFiler::flushObjectSnapshot(KvDbObject* object) {
  if (!differential_ || replaying_) return;
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  const KvDbStub* stub = impl->id_.stub();
  auto held = snapshots_.find(stub);
  if (held == snapshots_.end()) return;
  if (!held->second.empty() && held->second.back().first == impl->lastRecordedStep()) {
    const KvSmartPtr<KvDbUndoObjFiler> snapshot = held->second.back().second;
    writeDifferenceRecord(object, impl->lastRecordedStep(), *snapshot);
    held->second.pop_back();
    impl->setLastRecordedStep(held->second.empty() ? -1 : held->second.back().first);
  }
  if (held->second.empty()) snapshots_.erase(held);
}

void KvDbUndoFiler::flushAllSnapshots() {
  if (!differential_ || replaying_) return;
  std::unordered_map<const KvDbStub*, Snapshots> all;
  all.swap(snapshots_);
  for (auto& [stub, held] : all) {
    KvSmartPtr<KvDbObject> object;
    if (KvDbObjectId(const_cast<KvDbStub*>(stub)).openCore(object, KvDb::openForReading, true) !=
        eOk)
      continue;
    for (auto it = held.rbegin(); it != held.rend(); ++it)
      writeDifferenceRecord(object.get(), it->first, *it->second);
    KvDbObjectImpl::of(object.get())->setLastRecordedStep(-1);
  }
}

void KvDbUndoFiler::swapSnapshots(KvDbObjectId first, KvDbObjectId second) {
  if (!differential_) return;
  using Taken = std::optional<std::pair<int32_t, KvSmartPtr<KvDbUndoObjFiler>>>;
  const auto take = [&](const KvDbStub* stub) -> Taken {
    const auto held = snapshots_.find(stub);
    if (held == snapshots_.end() || held->second.empty()) return std::nullopt;
    Taken newest = std::move(held->second.back());
    held->second.pop_back();
    if (held->second.empty()) snapshots_.erase(held);
    return newest;
  };
  Taken fromFirst = take(first.stub());
  Taken fromSecond = take(second.stub());
  if (fromFirst) storeSnapshot(second.stub(), fromFirst->first, std::move(fromFirst->second));
  if (fromSecond) storeSnapshot(first.stub(), fromSecond->first, std::move(fromSecond->second));
}

namespace {
// The filer whose records this thread replays; identity swaps made by the replay reach its
// snapshots too.
thread_local KvDbUndoFiler* tReplayingFiler = nullptr;
}  // namespace

void KvDbUndoFiler::swapSnapshotsOf(KvDbDatabase* database, KvDbObjectId first,
                                    KvDbObjectId second) {
  KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database);
  KvDbUndoFiler* own = db ? db->undoFiler_.get() : nullptr;
  if (own) own->swapSnapshots(first, second);
  KvDbUndoFiler* replaying = tReplayingFiler;
  if (replaying && replaying != own && replaying->database_ == database)
    replaying->swapSnapshots(first, second);
}

bool KvDbUndoFiler::replaysOnThisThread(const KvDbDatabase* database) {
  return tReplayingFiler && tReplayingFiler->database_ == database;
}

size_t KvDbUndoFiler::snapshotCount(KvDbObjectId id) const {
  const auto held = snapshots_.find(id.stub());
  return held == snapshots_.end() ? 0 : held->second.size();
}

void KvDbUndoFiler::readFullState(KvDbObject* object) {
  if (!differential_) {
    object->readFromDwgFiler(*this);
    return;
  }
  const uint8_t kind = readUInt8();
  switch (kind & ~kDifferenceNewestBit) {
    case kCompleteState:
      object->readFromDwgFiler(*this);
      break;
    case kSnapshotRecord:
      replayDifferentialRecord(object, false);
      break;
    case kDifferenceRecord:
      // Rebuilds the snapshot; the object itself is not changed.
      if (kind != kDifferenceRecord) malformed();
      replayDifferentialRecord(object, true);
      return;
    default:
      malformed();
  }
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  if (kind & kDifferenceNewestBit)
    impl->setState(kDifferenceRecordNewest);
  else
    impl->clearState(kDifferenceRecordNewest);
}

void KvDbUndoFiler::replayDifferentialRecord(KvDbObject* object, bool difference) {
  const int32_t step = readInt32();
  const KvDbStub* stub = KvDbObjectImpl::of(object)->id_.stub();
  if (difference) {
    KvSmartPtr<KvDbUndoObjFiler> list = KvDbUndoObjFiler::createInstance(database_);
    object->writeToDwgFiler(*list);
    kvdbReplayUndoDifferences(*this, *list);
    list->setPosition(0);
    storeSnapshot(stub, step, std::move(list));
    return;
  }
  const auto held = snapshots_.find(stub);
  if (held == snapshots_.end()) return;
  Snapshots& list = held->second;
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i].first != step) continue;
    const KvSmartPtr<KvDbUndoObjFiler> snapshot = list[i].second;
    list.erase(list.begin() + ptrdiff_t(i));
    if (list.empty()) snapshots_.erase(held);
    snapshot->setPosition(0);
    object->readFromDwgFiler(*snapshot);
    return;
  }
}

void KvDbUndoFiler::put(uint8_t kind, const void* payload, uint32_t size) {
  if (replaying_) throw KvError(eInvalidOpenState);
  // Operands belong to a record of the newest step.
  if (!writingStepStart_ && (steps_.empty() || records_.size() <= steps_.back().firstRecord))
    malformed();
  if (size <= kWidestFixedPayload) {
    uint8_t bytes[1 + kWidestFixedPayload];
    bytes[0] = kind;
    if (size) std::memcpy(bytes + 1, payload, size);
    stream_->writeBytes(bytes, 1 + size);
    return;
  }
  stream_->writeByte(kind);
  stream_->writeBytes(payload, size);
}

void KvDbUndoFiler::require(uint64_t size) const {
  if (!reading_) malformed();
  // A read past what the record holds meets the end of the data as a reader running off the
  // page would.
  if (readEnd_ - stream_->position() < size) throw KvError(eEndOfFile);
}

uint8_t KvDbUndoFiler::takeKind() const {
  require(1);
  return stream_->readByte();
}

void KvDbUndoFiler::take(uint8_t kind, void* payload, uint32_t size) const {
  if (!reading_) malformed();
  const uint64_t at = stream_->position();
  if (size <= kWidestFixedPayload && readEnd_ >= at && readEnd_ - at > size) {
    uint8_t bytes[1 + kWidestFixedPayload];
    stream_->readBytes(bytes, 1 + size);
    if (bytes[0] != kind) {
      // Left just past the kind, as a read of the kind alone leaves it.
      stream_->moveTo(int64_t(at + 1), KvStreamBuf::kBegin);
      malformed();
    }
    std::memcpy(payload, bytes + 1, size);
    return;
  }
  if (takeKind() != kind) malformed();
  require(size);
  stream_->readBytes(payload, size);
}

// Integers of any width come back through any integer read whose type can hold them, read as
// signed or as unsigned.
int64_t KvDbUndoFiler::takeInteger(int64_t low, int64_t high) const {
  if (!reading_) malformed();
  // The checks of takeKind and require, with the position after the kind byte known.
  const uint64_t at = stream_->position();
  if (readEnd_ - at < 1) throw KvError(eEndOfFile);
  const uint8_t kind = stream_->readByte();
  const uint32_t size = payloadSize(kind);
  if (readEnd_ - (at + 1) < size) throw KvError(eEndOfFile);
  int64_t value = 0;
  switch (kind) {
    case kBoolValue:
    case kUInt8Value:
      value = stream_->readByte();
      break;
    case kInt8Value:
      value = int8_t(stream_->readByte());
      break;
    case kInt16Value: {
      int16_t v;
      stream_->readBytes(&v, size);
      value = v;
      break;
    }
    case kInt32Value:
    case kRawInt32Value: {
      int32_t v;
      stream_->readBytes(&v, size);
      value = v;
      break;
    }
    case kInt64Value:
      stream_->readBytes(&value, size);
      break;
    default:
      malformed();
  }
  if (value < low || value > high) malformed();
  return value;
}

void KvDbUndoFiler::writeId(const KvDbObjectId& id) {
  const KvDbStub* stub = id.stub();
  const uint64_t token = uint64_t(reinterpret_cast<uintptr_t>(stub));
  put(kIdValue, &token, sizeof token);
  if (stub) knownIds_.insert(stub);
}

KvDbObjectId KvDbUndoFiler::readId() const {
  uint64_t token = 0;
  take(kIdValue, &token, sizeof token);
  if (token == 0) return KvDbObjectId();
  // The token is compared, never followed, until this filer is known to have written it.
  const auto found = knownIds_.find(reinterpret_cast<const KvDbStub*>(uintptr_t(token)));
  if (found == knownIds_.end()) malformed();
  return KvDbObjectId(const_cast<KvDbStub*>(*found));
}

void KvDbUndoFiler::writeClassTag(const KvRxClass* tag) {
  // Nearly every record names a class already listed: looked up first, so that the table makes
  // no node only to drop it again.
  auto it = classIndex_.find(tag);
  if (it == classIndex_.end()) {
    it = classIndex_.emplace(tag, uint32_t(classes_.size())).first;
    classes_.push_back(tag);
  }
  const uint32_t index = it->second;
  put(kClassValue, &index, sizeof index);
}

const KvRxClass* KvDbUndoFiler::classAt(uint32_t index) const {
  if (index >= classes_.size()) malformed();
  return classes_[index];
}

const KvRxClass* KvDbUndoFiler::readClassTag() {
  uint32_t index = 0;
  take(kClassValue, &index, sizeof index);
  return classAt(index);
}

const KvRxClass* KvDbUndoFiler::peekClassTag() const {
  if (!reading_) return nullptr;
  const uint64_t at = stream_->position();
  if (readEnd_ - at < 1 + sizeof(uint32_t)) return nullptr;
  const KvRxClass* found = nullptr;
  uint8_t bytes[1 + sizeof(uint32_t)];
  stream_->readBytes(bytes, sizeof bytes);
  if (bytes[0] == kClassValue) {
    uint32_t index = 0;
    std::memcpy(&index, bytes + 1, sizeof index);
    if (index < classes_.size()) found = classes_[index];
  }
  stream_->moveTo(int64_t(at), KvStreamBuf::kBegin);
  return found;
}

KvDbObjectId KvDbUndoFiler::readObjectId() { return readId(); }

void KvDbUndoFiler::writeHeldObject(KvRxObject* object) {
  uint32_t index = 0;
  if (object) {
    for (; index < held_.size(); ++index)
      if (held_[index].get() == object) break;
    if (index == held_.size()) held_.emplace_back(object);
    ++index;  // 0 stands for none
  }
  put(kHeldValue, &index, sizeof index);
}

KvRxObject* KvDbUndoFiler::readHeldObject() {
  uint32_t index = 0;
  take(kHeldValue, &index, sizeof index);
  if (index == 0) return nullptr;
  if (index > held_.size()) malformed();
  return held_[index - 1].get();
}

void KvDbUndoFiler::writeDatabase(KvDbDatabase* database) { writeHeldObject(database); }

KvDbDatabase* KvDbUndoFiler::readDatabase() {
  KvRxObject* object = readHeldObject();
  if (!object) return nullptr;
  KvDbDatabase* database = dynamic_cast<KvDbDatabase*>(object);
  if (!database) malformed();
  return database;
}

// --- undo ---------------------------------------------------------------------------------------

void KvDbUndoFiler::removeFrom(size_t firstStep) {
  const size_t firstRecord = steps_[firstStep].firstRecord;
  const uint64_t cut = steps_[firstStep].start;
  steps_.erase(steps_.begin() + ptrdiff_t(firstStep), steps_.end());
  records_.resize(firstRecord);
  stream_->moveTo(int64_t(cut), KvStreamBuf::kBegin);
  stream_->truncateHere();
  // Pages the controller holds still name these ids and objects.
  if (steps_.empty() && !(controller_ && controller_->hasPages())) {
    knownIds_.clear();
    held_.clear();
    // No record is left to restore from a snapshot.
    snapshots_.clear();
  }
}

// A record ends where the next record of its step begins, or else where the next step's
// step-start record does. The record's step is the last one starting at or before it.
uint64_t KvDbUndoFiler::recordEnd(size_t record, uint64_t streamEnd) const {
  const auto next = std::upper_bound(steps_.begin(), steps_.end(), record,
                                     [](size_t r, const Step& step) { return r < step.firstRecord; });
  uint64_t end = record + 1 < records_.size() ? records_[record + 1] : streamEnd;
  if (next != steps_.end()) end = std::min(end, next->start);
  return end;
}

uint64_t KvDbUndoFiler::stepStartEnd(size_t step, uint64_t streamEnd) const {
  uint64_t end = step + 1 < steps_.size() ? steps_[step + 1].start : streamEnd;
  const size_t first = steps_[step].firstRecord;
  if (first < records_.size()) end = std::min(end, records_[first]);
  return end;
}

void KvDbUndoFiler::applyStepStart(size_t step, uint64_t streamEnd) {
  readStart_ = steps_[step].start;
  readEnd_ = stepStartEnd(step, streamEnd);
  stream_->moveTo(int64_t(readStart_), KvStreamBuf::kBegin);
  reading_ = true;
  readId();
  readBool();
  if (database_) {
    database_->applyUndoRecord(this);
  } else {
    readClassTag();
    if (readInt16() == kStepStartCode) setStepNumber(uint32_t(readInt32()));
  }
  reading_ = false;
}

namespace {

// Host message of the undo meter's caption.
constexpr int32_t kMsgUndoingConversion = 876;

// Starts the meter of a replay and stops it however the replay ends.
class UndoMeter {
 public:
  UndoMeter(KvDbHostAppProgressMeter* meter, KvDbDatabase* database) : meter_(meter) {
    if (!meter_) return;
    KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
    meter_->setLimit(database ? database->handleTreeCount() : 0);
    meter_->start(host ? host->messageText(kMsgUndoingConversion)
                       : kvrxFormatMessage(kMsgUndoingConversion));
  }
  ~UndoMeter() {
    if (meter_) meter_->stop();
  }
  UndoMeter(const UndoMeter&) = delete;
  UndoMeter& operator=(const UndoMeter&) = delete;
  void step() {
    if (meter_) meter_->meterProgress();
  }

 private:
  KvDbHostAppProgressMeter* meter_;
};

}  // namespace

void KvDbUndoFiler::rollBackFailedReplay() {
  KvDbDatabase* database = database_;
  KvDbUndoFiler* current = database ? KvDbDatabaseImpl::undoFiler(database, false) : nullptr;
  // This filer's own records of the failed steps are gone already; nothing of it is replayed again.
  if (!current || current == this || current->replaying_) return;
  struct Suspended {
    KvDbDatabase* database;
    ~Suspended() { database->suspendUndoRecording(false); }
  };
  database->suspendUndoRecording(true);
  const Suspended suspended{database};
  try {
    current->undoToMark(database->transactionDepth());
  } catch (...) {
    // The error the caller gets is the one of the first failure.
  }
}

// Whether the record at the read position puts back no more than the marks of an object that is
// closed and that nobody holds: opening it for that and letting it go again would leave it as it
// is, since closing sets its marks back to none, so the replay passes such a record by (a
// rollback meets one for every object its transaction changed). The record must hold exactly
// the marks.
bool KvDbUndoFiler::onlyMarksOfClosedObject(const KvDbStub* stub) const {
  const KvRxObject* field = stub->objectField();
  if (!field || stub->hasFlag(KvDbStubFlags::kUnread | KvDbStubFlags::kPlaceholder)) return false;
  const KvDbObject* object = static_cast<const KvDbObject*>(field);
  // An overrule's open and close may do more than the object's own.
  if (object->referenceCount() != 1 ||
      KvDbObjectImpl::of(object)->hasState(KvDbObjectState::kOpen) ||
      kvdbObjectOverrule(object, KvDbObjectId(const_cast<KvDbStub*>(stub))))
    return false;
  // Class tag, code and the two marks, each value after its kind byte.
  constexpr uint32_t kSize = (1 + 4) + (1 + 2) + 2 * (1 + 4);
  const uint64_t at = stream_->position();
  if (readEnd_ < at || readEnd_ - at != kSize) return false;
  uint8_t bytes[kSize];
  stream_->readBytes(bytes, kSize);
  stream_->moveTo(int64_t(at), KvStreamBuf::kBegin);
  uint32_t tag = 0;
  int16_t code = 0;
  std::memcpy(&tag, bytes + 1, sizeof tag);
  std::memcpy(&code, bytes + 6, sizeof code);
  return bytes[0] == kClassValue && tag < classes_.size() &&
         classes_[tag] == KvDbObject::staticClass() && bytes[5] == kInt16Value &&
         code == KvDbObjectUndoCode::kMarks && bytes[8] == kInt32Value &&
         bytes[13] == kInt32Value;
}

void KvDbUndoFiler::undoToMark(int32_t mark) {
  if (replaying_) throw KvError(eInvalidOpenState);
  // The steps are taken out of the page even when a record fails, so what the replay changed
  // before the failure is taken back through the filer that recorded it (the redo filer of an
  // undo): the database is left as it was before the undo, not half undone.
  auto replay = [&] {
    UndoMeter meter(meter_, database_);
    // An undo that finds nothing in memory takes the newest page back from the controller.
    if (steps_.empty() && !popPage()) return;
    size_t first = steps_.size();
    while (first > 0 && steps_[first - 1].number > mark)
      --first;
    // Without a step at or below the mark everything recorded is undone.
    if (first > 0) --first;
    const uint64_t end = stream_->size();
    // An object that someone else keeps open (the database itself, always) is not closed when the
    // replay lets go of it, so its being-undone mark would outlive the replay and refuse every
    // later undo: the replay takes the marks it set back at its end.
    std::vector<KvSmartPtr<KvDbObject>> marked;
    struct Finish {
      KvDbUndoFiler* filer;
      size_t firstStep;
      std::vector<KvSmartPtr<KvDbObject>>& marked;
      ~Finish() {
        filer->reading_ = false;
        filer->replaying_ = false;
        filer->removeFrom(firstStep);
        for (const KvSmartPtr<KvDbObject>& object : marked)
          KvDbObjectImpl::of(object.get())->setBeingUndone(false);
      }
    } finish{this, first, marked};
    struct Replaying {
      KvDbUndoFiler* outer = tReplayingFiler;
      ~Replaying() { tReplayingFiler = outer; }
    } replaying;
    tReplayingFiler = this;
    replaying_ = true;
    stepNumber_ = 0xFFFFFFFFu;
    // An object the replay changes tells its owner as it closes, and the erase of an entry may
    // change its owner as well. In a replay that records nothing, the owner of the entry just
    // replayed stays open until a record of another owner's entry, or of the owner itself, comes:
    // it then closes, and announces what changed, once for a run of entries instead of after each.
    const KvDbDatabaseImpl* db = database_ ? KvDbDatabaseImpl::of(database_) : nullptr;
    const bool holdsOwners = db && db->isUndoOff();
    KvSmartPtr<KvDbObject> owner;
    KvDbStub* ownerStub = nullptr;
    for (size_t s = steps_.size(); s-- > first;) {
      const size_t stepEnd = s + 1 < steps_.size() ? steps_[s + 1].firstRecord : records_.size();
      for (size_t r = stepEnd; r-- > steps_[s].firstRecord;) {
        readStart_ = records_[r];
        readEnd_ = recordEnd(r, end);
        stream_->moveTo(int64_t(readStart_), KvStreamBuf::kBegin);
        reading_ = true;
        meter.step();
        const KvDbObjectId id = readId();
        const bool full = readBool();
        if (!full && !id.isNull() && onlyMarksOfClosedObject(id.stub())) {
          reading_ = false;
          continue;
        }
        if (ownerStub &&
            (id.isNull() || id.stub() == ownerStub || id.stub()->owner().stub() != ownerStub)) {
          owner = nullptr;
          ownerStub = nullptr;
        }
        KvSmartPtr<KvDbObject> object;
        if (id.isNull() || id.openCore(object, KvDb::openForWriting, true) != eOk) continue;
        KvDbObjectImpl::of(object.get())->setBeingUndone(true);
        // Beyond this pointer and the stub's, a reference means another holder (as the
        // transaction list judges it); the others close, and lose the mark, when this pointer
        // lets go.
        const bool held = object->referenceCount() > 2;
        if (held) marked.push_back(object);
        try {
          if (full) {
            readFullState(object.get());
          } else if (stream_->position() < readEnd_) {
            object->applyUndoRecord(this);
          } else if (held) {
            // A record that holds nothing (an opening for write that changed nothing) replays
            // nothing; left marked, an object someone else keeps open would refuse the replay of
            // its earlier records of this step.
            KvDbObjectImpl::of(object.get())->setBeingUndone(false);
            marked.pop_back();
          }
        } catch (const KvError& error) {
          // A record that does not replay names its object: a save's rollback that fails would
          // otherwise end the save with an error that says nothing of where it is.
          const KvRxClass* c = object->dynamicClass();
          kvdbRaiseNamingObject(error, id, c ? c->className() : KvString());
        }
        reading_ = false;
        if (holdsOwners && !ownerStub) {
          const KvDbObjectId next = id.stub()->owner();
          if (!next.isNull() && next.database() == database_ && next.stub() != id.stub() &&
              next.openCore(owner, KvDb::openForReading, true) == eOk)
            ownerStub = next.stub();
        }
      }
      owner = nullptr;
      ownerStub = nullptr;
      applyStepStart(s, end);
    }
  };
  try {
    replay();
  } catch (...) {
    rollBackFailedReplay();
    throw;
  }
}

// --- inspection ---------------------------------------------------------------------------------

void KvDbUndoFiler::decodeOperands(uint64_t end, std::vector<Value>& out) const {
  while (stream_->position() < end) {
    const uint64_t at = stream_->position();
    const uint8_t kind = stream_->readByte();
    stream_->moveTo(int64_t(at), KvStreamBuf::kBegin);
    switch (kind) {
      case kBoolValue:
      case kInt8Value:
      case kUInt8Value:
      case kInt16Value:
      case kInt32Value:
      case kRawInt32Value:
      case kInt64Value:
        out.emplace_back(
            takeInteger(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
        break;
      case kHandleValue: {
        uint64_t h = 0;
        take(kind, &h, sizeof h);
        out.emplace_back(int64_t(h));
        break;
      }
      case kDoubleValue: {
        double d = 0;
        take(kind, &d, sizeof d);
        out.emplace_back(d);
        break;
      }
      case kStringValue:
        out.emplace_back(takeString());
        break;
      case kIdValue:
        out.emplace_back(readId());
        break;
      case kClassValue: {
        uint32_t index = 0;
        take(kind, &index, sizeof index);
        out.emplace_back(classAt(index));
        break;
      }
      default: {
        // Bytes and geometry are not decoded.
        stream_->readByte();
        uint32_t size = payloadSize(kind);
        if (kind == kBytesValue) {
          require(sizeof size);
          stream_->readBytes(&size, sizeof size);
        }
        require(size);
        stream_->moveTo(int64_t(size), KvStreamBuf::kCurrent);
        break;
      }
    }
  }
}

KvDbUndoFiler::Record KvDbUndoFiler::record(size_t i) const {
  if (i >= records_.size()) throw KvError_InvalidIndex();
  return decodeRecord(records_[i], recordEnd(i, stream_->size()));
}

KvDbUndoFiler::Record KvDbUndoFiler::stepRecord(size_t i) const {
  if (i >= steps_.size()) throw KvError_InvalidIndex();
  return decodeRecord(steps_[i].start, stepStartEnd(i, stream_->size()));
}

KvDbUndoFiler::Record KvDbUndoFiler::decodeRecord(uint64_t start, uint64_t end) const {
  const uint64_t saved = stream_->position();
  const bool savedReading = reading_;
  const uint64_t savedEnd = readEnd_;
  struct Restore {
    const KvDbUndoFiler* filer;
    uint64_t position;
    bool reading;
    uint64_t end;
    ~Restore() {
      filer->stream_->moveTo(int64_t(position), KvStreamBuf::kBegin);
      filer->reading_ = reading;
      filer->readEnd_ = end;
    }
  } restore{this, saved, savedReading, savedEnd};
  Record r;
  stream_->moveTo(int64_t(start), KvStreamBuf::kBegin);
  readEnd_ = end;
  reading_ = true;
  r.id = readId();
  r.automatic = takeInteger(0, 1) != 0;
  if (!r.automatic) decodeOperands(readEnd_, r.data);
  return r;
}

// --- values -------------------------------------------------------------------------------------

void KvDbUndoFiler::seek(int64_t offset, KvDb::FilerSeekOrigin origin) {
  if (!reading_) throw KvError(eNotApplicable);
  const int64_t base = origin == KvDb::kSeekFromStart     ? 0
                       : origin == KvDb::kSeekFromCurrent ? int64_t(stream_->position())
                                                          : int64_t(readEnd_);
  const int64_t target = base + offset;
  if (target < int64_t(readStart_) || target > int64_t(readEnd_)) malformed();
  stream_->moveTo(target, KvStreamBuf::kBegin);
}

bool KvDbUndoFiler::readBool() { return takeInteger(0, 1) != 0; }
int8_t KvDbUndoFiler::readInt8() { return int8_t(takeInteger(INT8_MIN, UINT8_MAX)); }
uint8_t KvDbUndoFiler::readUInt8() { return uint8_t(takeInteger(INT8_MIN, UINT8_MAX)); }
int16_t KvDbUndoFiler::readInt16() { return int16_t(takeInteger(INT16_MIN, UINT16_MAX)); }
int32_t KvDbUndoFiler::readInt32() { return int32_t(takeInteger(INT32_MIN, UINT32_MAX)); }
int32_t KvDbUndoFiler::readRawInt32() { return int32_t(takeInteger(INT32_MIN, UINT32_MAX)); }
int64_t KvDbUndoFiler::readInt64() {
  return takeInteger(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

double KvDbUndoFiler::readDouble() {
  double v = 0;
  take(kDoubleValue, &v, sizeof v);
  return v;
}

KvDbHandle KvDbUndoFiler::readHandle() {
  uint64_t v = 0;
  take(kHandleValue, &v, sizeof v);
  return KvDbHandle(v);
}

KvString KvDbUndoFiler::readString() { return takeString(); }

KvString KvDbUndoFiler::takeString() const {
  uint32_t count = 0;
  take(kStringValue, &count, sizeof count);
  if (count > uint32_t(std::numeric_limits<int32_t>::max())) malformed();
  require(uint64_t(count) * sizeof(KvChar));
  std::u16string text(count, u'\0');
  if (count) stream_->readBytes(text.data(), count * uint32_t(sizeof(KvChar)));
  return KvString(text.c_str(), int32_t(count));
}

void KvDbUndoFiler::readBytes(void* buffer, uint32_t count) {
  uint32_t size = 0;
  take(kBytesValue, &size, sizeof size);
  if (size != count) malformed();
  require(size);
  if (size) stream_->readBytes(buffer, size);
}

KvGePoint2d KvDbUndoFiler::readPoint2d() {
  double v[2] = {};
  take(kPoint2dValue, v, sizeof v);
  return KvGePoint2d(v[0], v[1]);
}

KvGePoint3d KvDbUndoFiler::readPoint3d() {
  double v[3] = {};
  take(kPoint3dValue, v, sizeof v);
  return KvGePoint3d(v[0], v[1], v[2]);
}

KvGeVector2d KvDbUndoFiler::readVector2d() {
  double v[2] = {};
  take(kVector2dValue, v, sizeof v);
  return KvGeVector2d(v[0], v[1]);
}

KvGeVector3d KvDbUndoFiler::readVector3d() {
  double v[3] = {};
  take(kVector3dValue, v, sizeof v);
  return KvGeVector3d(v[0], v[1], v[2]);
}

KvGeScale3d KvDbUndoFiler::readScale3d() {
  double v[3] = {1.0, 1.0, 1.0};
  take(kScale3dValue, v, sizeof v);
  return KvGeScale3d(v[0], v[1], v[2]);
}

void KvDbUndoFiler::writeBool(bool value) {
  const uint8_t v = value ? 1 : 0;
  put(kBoolValue, &v, 1);
}
void KvDbUndoFiler::writeInt8(int8_t value) { put(kInt8Value, &value, 1); }
void KvDbUndoFiler::writeUInt8(uint8_t value) { put(kUInt8Value, &value, 1); }
void KvDbUndoFiler::writeInt16(int16_t value) { put(kInt16Value, &value, sizeof value); }
void KvDbUndoFiler::writeInt32(int32_t value) { put(kInt32Value, &value, sizeof value); }
void KvDbUndoFiler::writeRawInt32(int32_t value) { put(kRawInt32Value, &value, sizeof value); }
void KvDbUndoFiler::writeInt64(int64_t value) { put(kInt64Value, &value, sizeof value); }
void KvDbUndoFiler::writeDouble(double value) { put(kDoubleValue, &value, sizeof value); }

void KvDbUndoFiler::writeHandle(KvDbHandle value) {
  const uint64_t v = value.value();
  put(kHandleValue, &v, sizeof v);
}

void KvDbUndoFiler::writeString(const KvString& value) {
  // A 32-bit count: the stream stays in memory, so no text is cut to fit a file's field.
  const uint32_t count = uint32_t(value.length());
  put(kStringValue, &count, sizeof count);
  if (count) stream_->writeBytes(value.c_str(), count * uint32_t(sizeof(KvChar)));
}

void KvDbUndoFiler::writeBytes(const void* buffer, uint32_t count) {
  put(kBytesValue, &count, sizeof count);
  if (count) stream_->writeBytes(buffer, count);
}

void KvDbUndoFiler::writePoint2d(const KvGePoint2d& value) {
  const double v[2] = {value.x, value.y};
  put(kPoint2dValue, v, sizeof v);
}

void KvDbUndoFiler::writePoint3d(const KvGePoint3d& value) {
  const double v[3] = {value.x, value.y, value.z};
  put(kPoint3dValue, v, sizeof v);
}

void KvDbUndoFiler::writeVector2d(const KvGeVector2d& value) {
  const double v[2] = {value.x, value.y};
  put(kVector2dValue, v, sizeof v);
}

void KvDbUndoFiler::writeVector3d(const KvGeVector3d& value) {
  const double v[3] = {value.x, value.y, value.z};
  put(kVector3dValue, v, sizeof v);
}

void KvDbUndoFiler::writeScale3d(const KvGeScale3d& value) {
  const double v[3] = {value.sx, value.sy, value.sz};
  put(kScale3dValue, v, sizeof v);
}

#include "KvDbUndoObjFiler.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "KvDbObject.h"
#include "KvError.h"

using namespace KvDbUndoValueKind;

namespace {
// Off until the embedding application turns it on; read by each undo filer when it is made.
std::atomic<bool> gDiffUndoEnabled{false};
}  // namespace

bool kvdbIsDiffUndoEnabled() { return gDiffUndoEnabled.load(std::memory_order_relaxed); }

void kvdbSetDiffUndoEnabled(bool enabled) {
  gDiffUndoEnabled.store(enabled, std::memory_order_relaxed);
}

namespace {

constexpr double kPointTolerance = 1e-10;

bool near(double a, double b) { return std::fabs(a - b) <= kPointTolerance; }

}  // namespace

// --- value lists --------------------------------------------------------------------------------

KvSmartPtr<KvDbUndoObjFiler> KvDbUndoObjFiler::createInstance(KvDbDatabase* database) {
  return KvRxObjectImpl<KvDbUndoObjFiler>::createObject(database);
}

KvDbUndoObjFiler::KvDbUndoObjFiler(KvDbDatabase* database) : database_(database) {
  entries_.reserve(100);
}

KvDb::DwgVersion KvDbUndoObjFiler::dwgVersion(int32_t* maintenanceRelease) const {
  if (maintenanceRelease) *maintenanceRelease = 55;
  return KvDb::kDwgAC1032;
}

void KvDbUndoObjFiler::clear() {
  entries_.clear();
  points2d_.clear();
  points3d_.clear();
  texts_.clear();
  bytes_.clear();
  position_ = 0;
  count_ = 0;
}

KvDbUndoObjFiler::Entry& KvDbUndoObjFiler::put(int32_t kind) {
  if (position_ < 0 || position_ > count_) throw KvError_InvalidIndex();
  if (position_ == count_) {
    entries_.emplace_back();
    ++count_;
  }
  Entry& e = entries_[size_t(position_++)];
  releaseText(e);
  e = Entry();
  e.kind = kind;
  return e;
}

// A text left behind by an entry that is overwritten or removed is let go at once; its slot
// stays, so that the indexes of the other entries hold.
void KvDbUndoObjFiler::releaseText(const Entry& e) {
  if (e.kind == kString && e.value < texts_.size()) texts_[size_t(e.value)] = KvString();
}

void KvDbUndoObjFiler::putId(int32_t kind, const KvDbObjectId& id) {
  put(kind).value = uint64_t(reinterpret_cast<uintptr_t>(id.stub()));
}

KvDbObjectId KvDbUndoObjFiler::idOf(const Entry& e) {
  return KvDbObjectId(reinterpret_cast<KvDbStub*>(uintptr_t(e.value)));
}

void KvDbUndoObjFiler::appendCopyOf(const KvDbUndoObjFiler& from, int32_t index) {
  const Entry& source = from.at(index);
  position_ = count_;
  Entry& e = put(source.kind);
  e.size = source.size;
  switch (source.kind) {
    case kString:
      e.value = texts_.size();
      texts_.push_back(from.texts_[size_t(source.value)]);
      break;
    case kBytes: {
      e.value = bytes_.size();
      const uint8_t* first = from.bytes_.data() + source.value;
      bytes_.insert(bytes_.end(), first, first + source.size);
      break;
    }
    case kPoint2d:
    case kVector2d:
      e.value = points2d_.size();
      points2d_.push_back(from.points2d_[size_t(source.value)]);
      break;
    case kPoint3d:
    case kVector3d:
    case kScale3d:
      e.value = points3d_.size();
      points3d_.push_back(from.points3d_[size_t(source.value)]);
      break;
    default:
      e.value = source.value;
      break;
  }
}

const KvDbUndoObjFiler::Entry& KvDbUndoObjFiler::at(int32_t index) const {
  if (index < 0 || index >= count_) throw KvError_InvalidIndex();
  return entries_[size_t(index)];
}

const KvDbUndoObjFiler::Entry& KvDbUndoObjFiler::take() { return at(position_++); }

int32_t KvDbUndoObjFiler::kindAt(int32_t index) const { return at(index).kind; }

void KvDbUndoObjFiler::insertEntry(int32_t index, int32_t kind) {
  if (index < 0 || index > count_) throw KvError_InvalidIndex();
  Entry e;
  e.kind = kind;
  // A reset text entry holds an empty text of its own.
  if (kind == kString) {
    e.value = texts_.size();
    texts_.emplace_back();
  }
  entries_.insert(entries_.begin() + index, e);
  ++count_;
  if (position_ >= index) ++position_;
}

void KvDbUndoObjFiler::removeEntries(int32_t start, int32_t count) {
  if (start < 0 || count < 0 || count > count_ - start) throw KvError_InvalidIndex();
  for (int32_t i = start; i < start + count; ++i)
    releaseText(entries_[size_t(i)]);
  entries_.erase(entries_.begin() + start, entries_.begin() + start + count);
  count_ -= count;
  if (position_ > count_) position_ = count_;
}

void KvDbUndoObjFiler::writeString(const KvString& value) {
  put(kString).value = texts_.size();
  texts_.push_back(value);
}

void KvDbUndoObjFiler::writeBytes(const void* buffer, uint32_t count) {
  Entry& e = put(kBytes);
  e.value = bytes_.size();
  e.size = count;
  const auto* first = static_cast<const uint8_t*>(buffer);
  bytes_.insert(bytes_.end(), first, first + count);
}

void KvDbUndoObjFiler::writeDouble(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  put(kDouble).value = bits;
}

void KvDbUndoObjFiler::writeHandle(KvDbHandle value) { put(kHandle).value = value.value(); }
void KvDbUndoObjFiler::writeSoftOwnerRef(const KvDbObjectId& id) { putId(kSoftOwner, id); }
void KvDbUndoObjFiler::writeHardOwnerRef(const KvDbObjectId& id) { putId(kHardOwner, id); }
void KvDbUndoObjFiler::writeSoftPointerRef(const KvDbObjectId& id) { putId(kSoftPointer, id); }
void KvDbUndoObjFiler::writeHardPointerRef(const KvDbObjectId& id) { putId(kHardPointer, id); }

void KvDbUndoObjFiler::writePoint2d(const KvGePoint2d& value) {
  put(kPoint2d).value = points2d_.size();
  points2d_.push_back(value);
}

void KvDbUndoObjFiler::writeVector2d(const KvGeVector2d& value) {
  put(kVector2d).value = points2d_.size();
  points2d_.emplace_back(value.x, value.y);
}

void KvDbUndoObjFiler::writePoint3d(const KvGePoint3d& value) {
  put(kPoint3d).value = points3d_.size();
  points3d_.push_back(value);
}

void KvDbUndoObjFiler::writeVector3d(const KvGeVector3d& value) {
  put(kVector3d).value = points3d_.size();
  points3d_.emplace_back(value.x, value.y, value.z);
}

void KvDbUndoObjFiler::writeScale3d(const KvGeScale3d& value) {
  put(kScale3d).value = points3d_.size();
  points3d_.emplace_back(value.sx, value.sy, value.sz);
}

bool KvDbUndoObjFiler::readBool() { return take().value != 0; }
int8_t KvDbUndoObjFiler::readInt8() { return int8_t(take().value); }
uint8_t KvDbUndoObjFiler::readUInt8() { return uint8_t(take().value); }
int16_t KvDbUndoObjFiler::readInt16() { return int16_t(take().value); }
int32_t KvDbUndoObjFiler::readInt32() { return int32_t(take().value); }
int64_t KvDbUndoObjFiler::readInt64() { return int64_t(take().value); }
KvDbHandle KvDbUndoObjFiler::readHandle() { return KvDbHandle(take().value); }
KvString KvDbUndoObjFiler::readString() {
  const Entry& e = take();
  // Another kind read as a text gives an empty one, as the other reads give its bits.
  return e.kind == kString && e.value < texts_.size() ? texts_[size_t(e.value)] : KvString();
}

KvDbObjectId KvDbUndoObjFiler::readId() {
  const Entry& e = take();
  switch (e.kind) {
    case kSoftOwner:
    case kHardOwner:
    case kSoftPointer:
    case kHardPointer:
      return idOf(e);
    default:
      return KvDbObjectId();
  }
}

double KvDbUndoObjFiler::readDouble() {
  const uint64_t bits = take().value;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void KvDbUndoObjFiler::readBytes(void* buffer, uint32_t count) {
  const Entry& e = take();
  // A value list is made here, but an entry of another kind may still be read as bytes.
  if (e.kind != kBytes || count > e.size || e.value + count > bytes_.size())
    throw KvError_InvalidIndex();
  if (count) std::memcpy(buffer, bytes_.data() + e.value, count);
}

int32_t KvDbUndoObjFiler::readRawInt32() {
  int32_t value = 0;
  readBytes(&value, sizeof value);
  return value;
}

KvGePoint2d KvDbUndoObjFiler::readPoint2d() {
  const Entry& e = take();
  if (e.value >= points2d_.size()) throw KvError_InvalidIndex();
  return points2d_[size_t(e.value)];
}

KvGeVector2d KvDbUndoObjFiler::readVector2d() {
  const KvGePoint2d p = readPoint2d();
  return KvGeVector2d(p.x, p.y);
}

KvGePoint3d KvDbUndoObjFiler::readPoint3d() {
  const Entry& e = take();
  if (e.value >= points3d_.size()) throw KvError_InvalidIndex();
  return points3d_[size_t(e.value)];
}

KvGeVector3d KvDbUndoObjFiler::readVector3d() {
  const KvGePoint3d p = readPoint3d();
  return KvGeVector3d(p.x, p.y, p.z);
}

KvGeScale3d KvDbUndoObjFiler::readScale3d() {
  const KvGePoint3d p = readPoint3d();
  return KvGeScale3d(p.x, p.y, p.z);
}

bool KvDbUndoObjFiler::entriesEqual(int32_t index, const KvDbUndoObjFiler& other,
                                    int32_t otherIndex) const {
  const Entry& a = at(index);
  const Entry& b = other.at(otherIndex);
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case kSoftOwner:
    case kHardOwner:
    case kSoftPointer:
    case kHardPointer:
      return a.value == b.value;
    case kString:
      return texts_[size_t(a.value)] == other.texts_[size_t(b.value)];
    case kBytes:
      return a.size == b.size &&
             (a.size == 0 ||
              std::memcmp(bytes_.data() + a.value, other.bytes_.data() + b.value, a.size) == 0);
    case kDouble: {
      double x = 0, y = 0;
      std::memcpy(&x, &a.value, sizeof x);
      std::memcpy(&y, &b.value, sizeof y);
      return x == y;
    }
    case kPoint2d:
    case kVector2d: {
      const KvGePoint2d& p = points2d_[size_t(a.value)];
      const KvGePoint2d& q = other.points2d_[size_t(b.value)];
      return near(p.x, q.x) && near(p.y, q.y);
    }
    case kPoint3d:
    case kVector3d:
    case kScale3d: {
      const KvGePoint3d& p = points3d_[size_t(a.value)];
      const KvGePoint3d& q = other.points3d_[size_t(b.value)];
      return near(p.x, q.x) && near(p.y, q.y) && near(p.z, q.z);
    }
    default:
      return a.value == b.value;
  }
}

void KvDbUndoObjFiler::writeEntryTo(int32_t index, KvDbDwgFiler& filer) const {
  const Entry& e = at(index);
  filer.writeUInt8(uint8_t(e.kind));
  switch (e.kind) {
    case kBool:
      filer.writeBool(e.value != 0);
      break;
    case kInt8:
      filer.writeInt8(int8_t(e.value));
      break;
    case kUInt8:
      filer.writeUInt8(uint8_t(e.value));
      break;
    case kInt16:
      filer.writeInt16(int16_t(e.value));
      break;
    case kInt32:
      filer.writeInt32(int32_t(e.value));
      break;
    case kInt64:
      filer.writeInt64(int64_t(e.value));
      break;
    case kSoftOwner:
      filer.writeSoftOwnerRef(idOf(e));
      break;
    case kHardOwner:
      filer.writeHardOwnerRef(idOf(e));
      break;
    case kSoftPointer:
      filer.writeSoftPointerRef(idOf(e));
      break;
    case kHardPointer:
      filer.writeHardPointerRef(idOf(e));
      break;
    case kString:
      filer.writeString(texts_[size_t(e.value)]);
      break;
    case kBytes:
      filer.writeInt32(int32_t(e.size));
      filer.writeBytes(bytes_.data() + e.value, e.size);
      break;
    case kDouble: {
      double d = 0;
      std::memcpy(&d, &e.value, sizeof d);
      filer.writeDouble(d);
      break;
    }
    case kHandle:
      filer.writeHandle(KvDbHandle(e.value));
      break;
    case kPoint2d:
      filer.writePoint2d(points2d_[size_t(e.value)]);
      break;
    case kVector2d: {
      const KvGePoint2d& p = points2d_[size_t(e.value)];
      filer.writeVector2d(KvGeVector2d(p.x, p.y));
      break;
    }
    case kPoint3d:
      filer.writePoint3d(points3d_[size_t(e.value)]);
      break;
    case kVector3d: {
      const KvGePoint3d& p = points3d_[size_t(e.value)];
      filer.writeVector3d(KvGeVector3d(p.x, p.y, p.z));
      break;
    }
    case kScale3d: {
      const KvGePoint3d& p = points3d_[size_t(e.value)];
      filer.writeScale3d(KvGeScale3d(p.x, p.y, p.z));
      break;
    }
    default:
      break;
  }
}

void KvDbUndoObjFiler::readEntryFrom(int32_t index, KvDbDwgFiler& filer) {
  const int32_t kind = filer.readUInt8();
  if (kind < kBool || kind > kScale3d) throw KvError(eInvalidInput);
  insertEntry(index, kind);
  Entry& e = entries_[size_t(index)];
  switch (kind) {
    case kBool:
      e.value = filer.readBool() ? 1 : 0;
      break;
    case kInt8:
      e.value = uint64_t(int64_t(filer.readInt8()));
      break;
    case kUInt8:
      e.value = filer.readUInt8();
      break;
    case kInt16:
      e.value = uint64_t(int64_t(filer.readInt16()));
      break;
    case kInt32:
      e.value = uint64_t(int64_t(filer.readInt32()));
      break;
    case kInt64:
      e.value = uint64_t(filer.readInt64());
      break;
    case kSoftOwner: {
      KvDbObjectId id;
      filer.readSoftOwnerRef(id);
      e.value = uint64_t(reinterpret_cast<uintptr_t>(id.stub()));
      break;
    }
    case kHardOwner: {
      KvDbObjectId id;
      filer.readHardOwnerRef(id);
      e.value = uint64_t(reinterpret_cast<uintptr_t>(id.stub()));
      break;
    }
    case kSoftPointer: {
      KvDbObjectId id;
      filer.readSoftPointerRef(id);
      e.value = uint64_t(reinterpret_cast<uintptr_t>(id.stub()));
      break;
    }
    case kHardPointer: {
      KvDbObjectId id;
      filer.readHardPointerRef(id);
      e.value = uint64_t(reinterpret_cast<uintptr_t>(id.stub()));
      break;
    }
    case kString:
      texts_[size_t(e.value)] = filer.readString();
      break;
    case kBytes: {
      const int32_t size = filer.readInt32();
      if (size < 0) throw KvError(eInvalidInput);
      std::vector<uint8_t> data(static_cast<size_t>(size));
      if (size) filer.readBytes(data.data(), uint32_t(size));
      e.value = bytes_.size();
      e.size = uint32_t(size);
      bytes_.insert(bytes_.end(), data.begin(), data.end());
      break;
    }
    case kDouble: {
      const double d = filer.readDouble();
      std::memcpy(&e.value, &d, sizeof d);
      break;
    }
    case kHandle:
      e.value = filer.readHandle().value();
      break;
    case kPoint2d:
      e.value = points2d_.size();
      points2d_.push_back(filer.readPoint2d());
      break;
    case kVector2d: {
      const KvGeVector2d v = filer.readVector2d();
      e.value = points2d_.size();
      points2d_.emplace_back(v.x, v.y);
      break;
    }
    case kPoint3d:
      e.value = points3d_.size();
      points3d_.push_back(filer.readPoint3d());
      break;
    case kVector3d: {
      const KvGeVector3d v = filer.readVector3d();
      e.value = points3d_.size();
      points3d_.emplace_back(v.x, v.y, v.z);
      break;
    }
    case kScale3d: {
      const KvGeScale3d s = filer.readScale3d();
      e.value = points3d_.size();
      points3d_.emplace_back(s.sx, s.sy, s.sz);
      break;
    }
    default:
      break;
  }
}

// --- the difference filer -----------------------------------------------------------------------

namespace {

using namespace KvDbUndoDiffCode;

// Compares the newer state, value by value as it is written, with the recorded list, and writes
// to the output what has to be inserted into and removed from the newer state to get the
// recorded one back. Only its writes do work: each value goes straight to the end of the list
// of values not placed yet, and leaves it again at once when it matches the recorded value at
// the cursor, so that a state that changed little is compared without copying.
class DiffAlgoFiler : public KvDbUndoObjFiler {
 public:
  DiffAlgoFiler(const KvDbUndoObjFiler& recorded, KvDbDwgFiler& output)
      : KvDbUndoObjFiler(recorded.database()),
        recorded_(recorded),
        output_(output),
        n_(recorded.entryCount()),
        pending_(recorded.database()) {}

  void finish() {
    if (runLength_ != 0) flushRun();
    emitInserts(oldDone_, n_ - oldDone_);
    output_.writeUInt8(kEnd);
  }

 protected:
  // Values written once every recorded value is accounted for are not represented.
  bool allPlaced() const { return oldDone_ == n_; }
  // The list a write puts its value into, at its end.
  KvDbUndoObjFiler& pending() {
    pending_.setPosition(pending_.entryCount());
    return pending_;
  }
  // Places the value just put at the end of the pending list.
  void placeNewest(bool bytes) {
    const bool hadPending = pending_.entryCount() > 1;
    if (bytes || hadPending) {
      resynchronise();
      return;
    }
    if (matches(oldCursor_, pending_, 0)) {
      if (runLength_ == 0) runStart_ = newPos_;
      ++oldCursor_;
      ++oldDone_;
      ++newPos_;
      ++newLimit_;
      ++runLength_;
      pending_.clear();
      return;
    }
    flushRun();
    ++oldCursor_;
  }

 private:
  // Positions at or beyond the recorded count never match.
  bool matches(int32_t recordedIndex, const KvDbUndoObjFiler& list, int32_t index) const {
    return recordedIndex < n_ && recorded_.entriesEqual(recordedIndex, list, index);
  }

  void flushRun() {
    if (runLength_ == 0) return;
    const int32_t gap = lastMatched_ == -1 ? runStart_ : runStart_ - lastMatched_ - 1;
    if (gap != 0) {
      if (gap > 1) {
        output_.writeUInt8(kRemoveMany);
        output_.writeInt32(gap);
      } else {
        output_.writeUInt8(kRemoveOne);
      }
      output_.writeInt32(lastMatched_ + 1);
    }
    lastMatched_ = runStart_ + runLength_ - 1;
    runLength_ = 0;
    runStart_ = -1;
  }

  void emitInserts(int32_t from, int32_t count) {
    if (count != 0) {
      if (count > 1) {
        output_.writeUInt8(kInsertMany);
        output_.writeInt32(count);
      } else {
        output_.writeUInt8(kInsertOne);
      }
      output_.writeInt32(lastMatched_ + 1);
      for (int32_t i = from; i < from + count; ++i)
        recorded_.writeEntryTo(i, output_);
    }
    oldDone_ = from + count;
    oldCursor_ = from + count;
  }

  void resynchronise() {
    for (;;) {
      if (oldDone_ == n_) return;
      const int32_t pendingCount = pending_.entryCount();
      if (pendingCount == 1) {
        if (matches(oldCursor_, pending_, 0)) {
          if (runLength_ == 0) runStart_ = newPos_;
          ++runLength_;
          pending_.clear();
          ++oldDone_;
          ++oldCursor_;
          ++newPos_;
          ++newLimit_;
        } else {
          flushRun();
          ++oldCursor_;
        }
        return;
      }
      ++newLimit_;
      for (int32_t x = oldDone_; x < oldCursor_ && x < n_; ++x) {
        if (!recorded_.entriesEqual(x, pending_, pendingCount - 1)) continue;
        emitInserts(oldDone_, x - oldDone_);
        ++runLength_;
        runStart_ = newLimit_;
        newPos_ += pendingCount;
        newLimit_ = newPos_;
        pending_.clear();
        ++oldDone_;
        ++oldCursor_;
        return;
      }
      bool again = false;
      for (int32_t y = newPos_; y <= newLimit_ && y - newPos_ < pending_.entryCount(); ++y) {
        if (oldCursor_ == n_) break;
        if (matches(oldCursor_, pending_, y - newPos_)) {
          if (runLength_ == 0) {
            emitInserts(oldDone_, oldCursor_ - oldDone_);
            runStart_ = y;
          }
          ++runLength_;
          ++oldDone_;
          ++oldCursor_;
          continue;
        }
        if (runLength_ == 0) continue;
        // The run that began in this walk broke.
        const int32_t m = y - newPos_;
        flushRun();
        newPos_ = y;
        pending_.removeEntries(0, m);
        pending_.setPosition(pending_.entryCount());
        if (pending_.entryCount() <= 1) break;
        --newLimit_;
        again = true;
        break;
      }
      if (again) continue;
      if (runLength_ == 0) {
        ++oldCursor_;
      } else {
        pending_.clear();
        newPos_ = runStart_ + runLength_;
        newLimit_ = newPos_;
      }
      return;
    }
  }

  const KvDbUndoObjFiler& recorded_;
  KvDbDwgFiler& output_;
  const int32_t n_;
  KvStaticRxObject<KvDbUndoObjFiler> pending_;
  int32_t oldDone_ = 0;
  int32_t oldCursor_ = 0;
  int32_t runLength_ = 0;
  int32_t runStart_ = -1;
  int32_t newPos_ = 0;
  int32_t newLimit_ = 0;
  int32_t lastMatched_ = -1;
};

// The filer the object writes into: each write is placed against the recorded values at once.
class DiffWriter : public DiffAlgoFiler {
 public:
  using DiffAlgoFiler::DiffAlgoFiler;
#define KV_DIFF_WRITE(Signature, Call, IsBytes) \
  void Signature override {                    \
    if (allPlaced()) return;                   \
    pending().Call;                            \
    placeNewest(IsBytes);                      \
  }
  KV_DIFF_WRITE(writeBool(bool v), writeBool(v), false)
  KV_DIFF_WRITE(writeString(const KvString& v), writeString(v), false)
  KV_DIFF_WRITE(writeBytes(const void* b, uint32_t n), writeBytes(b, n), true)
  KV_DIFF_WRITE(writeInt8(int8_t v), writeInt8(v), false)
  KV_DIFF_WRITE(writeUInt8(uint8_t v), writeUInt8(v), false)
  KV_DIFF_WRITE(writeInt16(int16_t v), writeInt16(v), false)
  KV_DIFF_WRITE(writeInt32(int32_t v), writeInt32(v), false)
  KV_DIFF_WRITE(writeInt64(int64_t v), writeInt64(v), false)
  KV_DIFF_WRITE(writeDouble(double v), writeDouble(v), false)
  KV_DIFF_WRITE(writeHandle(KvDbHandle v), writeHandle(v), false)
  KV_DIFF_WRITE(writeSoftOwnerRef(const KvDbObjectId& id), writeSoftOwnerRef(id), false)
  KV_DIFF_WRITE(writeHardOwnerRef(const KvDbObjectId& id), writeHardOwnerRef(id), false)
  KV_DIFF_WRITE(writeSoftPointerRef(const KvDbObjectId& id), writeSoftPointerRef(id), false)
  KV_DIFF_WRITE(writeHardPointerRef(const KvDbObjectId& id), writeHardPointerRef(id), false)
  KV_DIFF_WRITE(writePoint2d(const KvGePoint2d& v), writePoint2d(v), false)
  KV_DIFF_WRITE(writePoint3d(const KvGePoint3d& v), writePoint3d(v), false)
  KV_DIFF_WRITE(writeVector2d(const KvGeVector2d& v), writeVector2d(v), false)
  KV_DIFF_WRITE(writeVector3d(const KvGeVector3d& v), writeVector3d(v), false)
  KV_DIFF_WRITE(writeScale3d(const KvGeScale3d& v), writeScale3d(v), false)
#undef KV_DIFF_WRITE
  void writeRawInt32(int32_t v) override { writeBytes(&v, sizeof v); }
  void writeThickness(double v) override { writeDouble(v); }
  void writeExtrusion(const KvGeVector3d& v) override { writeVector3d(v); }

  // A value of a list the caller made, as if the object had written it.
  void placeEntry(const KvDbUndoObjFiler& from, int32_t index) {
    if (allPlaced()) return;
    pending().appendCopyOf(from, index);
    placeNewest(from.kindAt(index) == kBytes);
  }
};

}  // namespace

void kvdbWriteUndoDifferences(const KvDbUndoObjFiler& recorded, KvDbDwgFiler& output,
                              const KvDbObject& object) {
  KvStaticRxObject<DiffWriter> diff(recorded, output);
  object.writeToDwgFiler(diff);
  diff.finish();
}

void kvdbWriteUndoDifferences(const KvDbUndoObjFiler& recorded, KvDbDwgFiler& output,
                              const KvDbUndoObjFiler& current) {
  KvStaticRxObject<DiffWriter> diff(recorded, output);
  for (int32_t i = 0; i < current.entryCount(); ++i)
    diff.placeEntry(current, i);
  diff.finish();
}

void kvdbReplayUndoDifferences(KvDbDwgFiler& operations, KvDbUndoObjFiler& list) {
  int32_t shift = 0;
  // Every operation takes bytes of the filer, which ends the loop at the end of its data.
  for (;;) {
    const uint8_t code = operations.readUInt8();
    if (code == kEnd) return;
    if (code > kEnd) throw KvError(eInvalidInput);
    const int32_t count = (code == kInsertMany || code == kRemoveMany) ? operations.readInt32() : 1;
    const int32_t position = operations.readInt32();
    if (count < 0) throw KvError(eInvalidInput);
    if (code == kInsertOne || code == kInsertMany) {
      for (int32_t i = 0; i < count; ++i)
        list.readEntryFrom(position + shift + i, operations);
      shift += count;
    } else {
      list.removeEntries(position + shift, count);
      shift -= count;
    }
  }
}

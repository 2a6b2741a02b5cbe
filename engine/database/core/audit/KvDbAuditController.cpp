#include "KvDbAuditController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "KvAuditInfo.h"
#include "KvDbBaseProtocolExtensions.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntitiesModule.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbResidentObject.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"
#include "KvPointerMemo.h"
#include "KvRaise.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace M = KvDbAuditMsg;

namespace {

constexpr double kBadReal = 1e100;

bool isBadReal(double v) { return std::fabs(v) >= kBadReal; }

KvDbDatabase* databaseOf(const KvDbObject* object) { return KvDbObjectImpl::of(object)->database_; }

// An object report: the object's description, then the three texts.
void reportObject(KvAuditInfo& info, const KvDbObject* object, const KvString& value,
                  const KvString& validation, const KvString& defaultText) {
  info.printErrorText(kvdbObjectDescription(object), value, validation, defaultText);
}

bool beginsWithAcDb(const KvRxClass* c) {
  if (!c) return false;
  const KvString name = c->className();
  static constexpr char16_t kPrefix[] = u"acdb";
  if (name.length() < 4) return false;
  for (int32_t i = 0; i < 4; ++i) {
    char16_t ch = name.c_str()[i];
    if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch - u'A' + u'a');
    if (ch != kPrefix[i]) return false;
  }
  return true;
}

// The state bit that a refiling must leave as it found it.
constexpr uint32_t kChangedBit = KvDbObjectState::kGraphicsModified;

template <class Filer>
void refile(KvDbObject* object, Filer& filer) {
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  const uint32_t changed = impl->state_ & kChangedBit;
  object->writeDwgFields(filer);
  filer.seek(0, KvDb::kSeekFromStart);
  object->readDwgFields(filer);
  impl->state_ = (impl->state_ & ~kChangedBit) | changed;
}

}  // namespace

// --- controller --------------------------------------------------------------------------------

KvDbAuditController::KvDbAuditController() = default;
KvDbAuditController::~KvDbAuditController() = default;

void KvDbAuditController::loadObjectAt(int64_t) { kvThrowError(eNotApplicable); }

void KvDbAuditController::stepProgress() {
  if (meter_) meter_->meterProgress();
}

void KvDbAuditController::queueOwned(const KvDbObjectId& id, KvDb::ReferenceKind kind) {
  queue_.push_back({id, kind});
  id.stub()->setFlags(KvDbFilingMarks::kQueued, kvdbStubsOnOneThread(database_));
}

void KvDbAuditController::run(KvDbDatabase* database, KvDbAuditInfo& info) {
  if (!database) kvThrowError(eNoDatabase);
  database->completeLoading();
  // The controller does not replace the database's own: it only walks the database.
  database_ = database;
  setAuditInfo(&info);
  startProgress(database, kvdbDatabaseMessageText(database, M::kAuditing));
  clearFilingMarks(database);

  KvStaticRxObject<KvDbAuditFiler> filer(*this);
  // The header's audit runs no filer of this pass, and any controller it may run clears the marks
  // on every stub as it ends: they are as clear after it as before, without a second walk over
  // every stub.
  database->databaseImpl()->audit(database, info);
  info.incrementAudited();

  const KvDbObjectId tables[] = {
      database->regAppTableId(),   database->textStyleTableId(), database->ucsTableId(),
      database->linetypeTableId(), database->layerTableId(),     database->dimStyleTableId(),
      database->blockTableId(),    database->viewportTableId(),  database->viewTableId(),
  };
  for (const KvDbObjectId& table : tables)
    auditFrom(table, info, filer);
  kvdbAuditNamedObjectsDictionary(*this, database->namedObjectsDictionaryId(), info, filer);
  kvdbAuditBlockReferenceCycles(database, info, filer.insertions());
  // No count of errors left goes to a loader that reads on demand: completeLoading above let
  // go of it.
  stopProgress();
}

void KvDbAuditController::auditFrom(KvDbObjectId root, KvDbAuditInfo& info, KvDbAuditFiler& filer) {
  const KvDb::OpenMode mode = info.isFixing() ? KvDb::openForWriting : KvDb::openForReading;
  auto auditOne = [&](KvDbObjectId id) {
    KvDbObjectPtr object;
    try {
      if (id.openCore(object, mode) != eOk) return;
    } catch (const KvError&) {
      // An object that does not come into memory cannot be audited; its owner's audit has
      // nothing to say about it either.
      return;
    }
    filer.auditObject(object.get());
    info.incrementAudited();
    stepProgress();
  };
  // The queue holds the objects in the order their owners name them, which need not be the order
  // they lie in memory (a DWG file's objects come in the file's order): each object's stub,
  // public half and implementation would be a wait on memory as the object is opened. They are
  // asked for ahead, each pointer read while its holder is known to be alive (a stub lives with
  // the database; a resident stub holds its object), so nothing is read that may have gone.
  auto prefetchAhead = [this] {
    constexpr size_t kStubAhead = 24, kObjectAhead = 16, kImplAhead = 8, kImplLines = 4;
    const size_t size = queue_.size();
    // A block's entities queue as runs of stubs side by side: within the run at the front, the
    // references ahead are found by their place, without a look through the words for each.
    const KvDbReferenceQueue::FrontRun run = queue_.frontRun();
    auto ahead = [&](size_t i) {
      return run.reaches(i) ? KvDbObjectId(run.stub(i)) : queue_[i].id;
    };
    if (kStubAhead < size) __builtin_prefetch(ahead(kStubAhead).stub());
    if (kObjectAhead < size)
      if (const KvDbObject* object = kvdbResidentObject(ahead(kObjectAhead)))
        __builtin_prefetch(object);
    if (kImplAhead < size)
      if (const KvDbObject* object = kvdbResidentObject(ahead(kImplAhead))) {
        const char* impl = reinterpret_cast<const char*>(KvDbObjectImpl::of(object));
        for (size_t line = 0; line < kImplLines; ++line)
          __builtin_prefetch(impl + line * 64);
      }
  };
  if (root.isNull() || root.database() != database_) return;
  // The root is owned by the database itself: a second owner reference to it is a finding, and
  // the walk never comes back to it.
  root.stub()->setFlags(KvDbFilingMarks::kQueued);
  auditOne(root);
  KvDbTypedId next;
  while (takeQueuedReference(next)) {
    prefetchAhead();
    auditOne(next.id);
  }
}

// --- audit filer -------------------------------------------------------------------------------

struct KvDbAuditFiler::State {
  KvDbObject* object = nullptr;
  KvDbObjectId current;
  // Second owner references found in the current object, in the order met.
  std::vector<KvDbObjectId> removals;
  std::unordered_set<KvDbStub*> removalSet;
  // Owned objects whose owner id is not the current object.
  std::vector<KvDbObjectId> corrections;
  std::unordered_set<KvDbStub*> correctionSet;
  int32_t badReals = 0;
  bool valueChecks = true;
  // The value-check switch of each class met: its name is copied and compared once per class,
  // not once per object (drawings interleave their classes, so one remembered class would miss
  // on nearly every object).
  KvPointerMemo<KvRxClass, bool> checkedClasses;
  bool classValueChecks(const KvRxClass* c) {
    if (!c) return false;
    return checkedClasses.get(c, [c] { return beginsWithAcDb(c); });
  }
  // Where the block reference side of each type met lies from the object's start (kNoSide
  // when it has none): the cast that finds it walks the whole class graph of every object,
  // while objects of one type keep it at one place. A drawing holds a few dozen types.
  static constexpr ptrdiff_t kNoSide = PTRDIFF_MIN;
  KvPointerMemo<std::type_info, ptrdiff_t> sides;

  const KvDbAuditedBlockReference* blockReferenceSide(const KvDbObject* o) {
    const ptrdiff_t offset = sides.get(&typeid(*o), [o] {
      const auto* side = dynamic_cast<const KvDbAuditedBlockReference*>(o);
      return side ? reinterpret_cast<const char*>(side) - reinterpret_cast<const char*>(o)
                  : kNoSide;
    });
    if (offset == kNoSide) return nullptr;
    return reinterpret_cast<const KvDbAuditedBlockReference*>(reinterpret_cast<const char*>(o) +
                                                              offset);
  }
};

KvDbAuditFiler::KvDbAuditFiler(KvDbAuditController& controller)
    : auditController_(controller), state_(std::make_unique<State>()) {
  setController(&controller);
}

KvDbAuditFiler::~KvDbAuditFiler() = default;

KvDb::DwgVersion KvDbAuditFiler::dwgVersion(int32_t* maintenanceRelease) const {
  return auditController_.version(maintenanceRelease);
}

namespace {
// Clearing an empty hash set still wipes its whole bucket array, which the first finding grew.
template <class Set>
void clearFindings(std::vector<KvDbObjectId>& list, Set& set) {
  if (list.empty() && set.empty()) return;
  list.clear();
  set.clear();
}
}  // namespace

// The findings stay until the next object's audit clears them as it begins: only the object
// goes, so that a filer call after its audit finds none to report on.
void KvDbAuditFiler::reset() {
  State& s = *state_;
  s.object = nullptr;
  s.current = KvDbObjectId();
}

void KvDbAuditFiler::auditObject(KvDbObject* object) {
  if (!object || databaseOf(object) != auditController_.database()) return;
  KvDbAuditInfo& info = *auditController_.auditInfo();
  KvDbDatabase* database = auditController_.database();
  const bool fixing = info.isFixing();
  auto failed = [&](const KvString& validation) {
    info.addErrorsFound(1);
    reportObject(info, object, kvdbDatabaseMessageText(database, M::kAuditFailed), validation,
                 kvdbDatabaseMessageText(database, M::kRemoved));
    if (!fixing) return;
    try {
      object->setErased(true);
      info.addErrorsFixed(1);
    } catch (const KvError&) {
      // An object that refuses to go stays; the report stands.
    }
  };

  try {
    object->auditObject(info);
  } catch (const KvError& e) {
    failed(e.description());
  }
  if (!object->hasId() || object->isMarkedErased()) return;

  State& s = *state_;
  s.object = object;
  s.current = object->id();
  clearFindings(s.removals, s.removalSet);
  clearFindings(s.corrections, s.correctionSet);
  s.badReals = 0;
  s.valueChecks = s.classValueChecks(object->dynamicClass());
  try {
    object->writeDwgFields(*this);
    if (const auto* reference = s.blockReferenceSide(object)) {
      const KvDbObjectId block = reference->auditedBlockId();
      if (!block.isNull()) insertions_.push_back({s.current, object->ownerObjectId(), block});
    }
    if (fixing && (s.badReals > 0 || !s.removals.empty() || !s.corrections.empty()))
      repair(object);
  } catch (const KvError&) {
    failed(kvdbDatabaseMessageText(database, M::kInvalid));
  }
  reset();
}

void KvDbAuditFiler::repair(KvDbObject* object) {
  State& s = *state_;
  const bool hadFindings = !s.removals.empty() || !s.corrections.empty();
  KvDbAuditInfo& info = *auditController_.auditInfo();
  for (const KvDbObjectId& removed : s.removals) {
    KvStaticRxObject<KvDbIdRemoveFiler> filer(removed);
    refile(object, filer);
  }
  info.addErrorsFixed(int32_t(s.removals.size()));
  for (const KvDbObjectId& owned : s.corrections) {
    const KvDbObjectPtr target = owned.openOrThrow(KvDb::openForWriting);
    target->assignOwnerId(s.current);
  }
  info.addErrorsFixed(int32_t(s.corrections.size()));
  if (s.badReals > 0) {
    object->upgradeToWrite();
    KvStaticRxObject<KvDbDoubleFixFiler> filer;
    refile(object, filer);
    info.addErrorsFixed(s.badReals);
  }
  if (hadFindings) object->auditObject(info);
}

void KvDbAuditFiler::checkReal(const char16_t* name, double value, double defaultValue) {
  State& s = *state_;
  if (!s.valueChecks || !s.object || !isBadReal(value)) return;
  KvDbAuditInfo& info = *auditController_.auditInfo();
  KvDbDatabase* database = auditController_.database();
  info.addErrorsFound(1);
  reportObject(info, s.object, kvdbDatabaseMessageText(database, M::kNamedValue, name, value),
               kvdbDatabaseMessageText(database, M::kInvalid),
               kvdbDatabaseMessageText(database, M::kSetToReal, defaultValue));
  ++s.badReals;
}

// Every real of every object passes here, nearly all of them sound: the test comes first, and
// only a bad value goes on to the report (in the order of the values, as before).
void KvDbAuditFiler::writeDouble(double value) {
  if (isBadReal(value)) checkReal(u"Double", value, 0);
}
void KvDbAuditFiler::writePoint2d(const KvGePoint2d& p) {
  if (!(isBadReal(p.x) || isBadReal(p.y))) return;
  checkReal(u"X coordinate", p.x, 0);
  checkReal(u"Y coordinate", p.y, 0);
}
void KvDbAuditFiler::writePoint3d(const KvGePoint3d& p) {
  if (!(isBadReal(p.x) || isBadReal(p.y) || isBadReal(p.z))) return;
  checkReal(u"X coordinate", p.x, 0);
  checkReal(u"Y coordinate", p.y, 0);
  checkReal(u"Z coordinate", p.z, 0);
}
void KvDbAuditFiler::writeVector2d(const KvGeVector2d& v) {
  if (!(isBadReal(v.x) || isBadReal(v.y))) return;
  checkReal(u"X offset", v.x, 0);
  checkReal(u"Y offset", v.y, 0);
}
void KvDbAuditFiler::writeVector3d(const KvGeVector3d& v) {
  if (!(isBadReal(v.x) || isBadReal(v.y) || isBadReal(v.z))) return;
  checkReal(u"X offset", v.x, 0);
  checkReal(u"Y offset", v.y, 0);
  checkReal(u"Z offset", v.z, 0);
}
void KvDbAuditFiler::writeScale3d(const KvGeScale3d& v) {
  if (!(isBadReal(v.sx) || isBadReal(v.sy) || isBadReal(v.sz))) return;
  checkReal(u"X scale", v.sx, 1);
  checkReal(u"Y scale", v.sy, 1);
  checkReal(u"Z scale", v.sz, 1);
}

void KvDbAuditFiler::writeSoftOwnerRef(const KvDbObjectId& id) {
  ownerReference(id, KvDb::kSoftOwnershipRef);
}
void KvDbAuditFiler::writeHardOwnerRef(const KvDbObjectId& id) {
  ownerReference(id, KvDb::kHardOwnershipRef);
}

void KvDbAuditFiler::ownerReference(const KvDbObjectId& id, KvDb::ReferenceKind kind) {
  State& s = *state_;
  KvDbStub* stub = id.stub();
  if (!stub || !s.object || id.database() != auditController_.database() || id.objectErased())
    return;
  KvDbAuditInfo& info = *auditController_.auditInfo();
  KvDbDatabase* database = auditController_.database();
  if (stub->hasFlag(KvDbFilingMarks::kQueued)) {
    if (!s.removalSet.insert(stub).second) return;
    s.removals.push_back(id);
    info.addErrorsFound(1);
    const KvString handle = id.handleText();
    reportObject(info, s.object,
                 kvdbDatabaseMessageText(database, M::kDuplicateOwnership, handle.c_str()),
                 kvdbDatabaseMessageText(database, M::kInvalid),
                 kvdbDatabaseMessageText(database, M::kRemoved));
    return;
  }
  auditController_.queueOwned(id, kind);
  // The owner id lives on the stub: an object in memory that names the current object there has
  // nothing to report, and the open is left to its own audit, which follows from the queue.
  if (kvdbResidentObject(id) && stub->owner() == s.current) return;
  KvDbObjectPtr target;
  try {
    if (id.openCore(target, KvDb::openForReading) != eOk) return;
  } catch (const KvError&) {
    return;
  }
  const KvDbObjectId owner = target->ownerObjectId();
  if (owner == s.current || !s.correctionSet.insert(stub).second) return;
  s.corrections.push_back(id);
  info.addErrorsFound(1);
  const KvString ownerHandle = owner.handleText();
  const KvString description = kvdbObjectDescription(s.object);
  reportObject(info, target.get(),
               kvdbDatabaseMessageText(database, M::kOwnerId, ownerHandle.c_str()),
               kvdbDatabaseMessageText(database, M::kInvalid),
               kvdbDatabaseMessageText(database, M::kSetToText, description.c_str()));
}

bool kvdbIsAuditFiler(const KvDbFiler& filer) {
  return dynamic_cast<const KvDbAuditFiler*>(&filer) != nullptr ||
         dynamic_cast<const KvDbRefilingFiler*>(&filer) != nullptr;
}

// --- refiling filers ---------------------------------------------------------------------------

KvDbRefilingFiler::KvDbRefilingFiler() = default;
KvDbRefilingFiler::~KvDbRefilingFiler() = default;

KvDb::DwgVersion KvDbRefilingFiler::dwgVersion(int32_t* maintenanceRelease) const {
  if (maintenanceRelease) *maintenanceRelease = 55;
  return KvDb::DwgVersion(33);
}

void KvDbRefilingFiler::seek(int64_t offset, KvDb::FilerSeekOrigin origin) {
  int64_t base = 0;
  if (origin == KvDb::kSeekFromCurrent) base = position_;
  if (origin == KvDb::kSeekFromEnd) base = end_;
  const int64_t target = base + offset;
  if (target < 0 || target > end_) kvThrowError(eEndOfFile);
  position_ = target;
}

void KvDbRefilingFiler::put(const void* bytes, size_t count) {
  const uint8_t* from = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    const size_t page = size_t(position_) / kPageSize;
    const size_t at = size_t(position_) % kPageSize;
    if (page >= pages_.size()) pages_.resize(page + 1);
    if (!pages_[page]) pages_[page] = std::make_unique<uint8_t[]>(kPageSize);
    const size_t n = std::min(count, kPageSize - at);
    std::memcpy(pages_[page].get() + at, from, n);
    from += n;
    count -= n;
    position_ += int64_t(n);
  }
  if (position_ > end_) end_ = position_;
}

void KvDbRefilingFiler::get(void* bytes, size_t count) {
  if (int64_t(count) > end_ - position_) kvThrowError(eEndOfFile);
  uint8_t* to = static_cast<uint8_t*>(bytes);
  while (count > 0) {
    const size_t page = size_t(position_) / kPageSize;
    const size_t at = size_t(position_) % kPageSize;
    const size_t n = std::min(count, kPageSize - at);
    std::memcpy(to, pages_[page].get() + at, n);
    to += n;
    count -= n;
    position_ += int64_t(n);
  }
}

void KvDbRefilingFiler::writeBool(bool value) { writeUInt8(value ? 1 : 0); }
bool KvDbRefilingFiler::readBool() { return readUInt8() != 0; }
void KvDbRefilingFiler::writeString(const KvString& value) {
  const int32_t length = value.length();
  if (length > 0xFFFF) kvThrowError(eStringTooLong);
  const uint16_t n = uint16_t(length);
  put(&n, sizeof n);
  put(value.c_str(), size_t(n) * sizeof(char16_t));
}
KvString KvDbRefilingFiler::readString() {
  uint16_t n = 0;
  get(&n, sizeof n);
  std::u16string text(n, u'\0');
  get(text.data(), size_t(n) * sizeof(char16_t));
  return KvString(text.c_str(), int32_t(n));
}
void KvDbRefilingFiler::writeBytes(const void* buffer, uint32_t count) { put(buffer, count); }
void KvDbRefilingFiler::readBytes(void* buffer, uint32_t count) { get(buffer, count); }

#define KV_REFILE_PLAIN(Name, Type)                                              \
  void KvDbRefilingFiler::write##Name(Type value) { put(&value, sizeof value); } \
  Type KvDbRefilingFiler::read##Name() {                                         \
    Type value{};                                                                \
    get(&value, sizeof value);                                                   \
    return value;                                                                \
  }
KV_REFILE_PLAIN(Int8, int8_t)
KV_REFILE_PLAIN(UInt8, uint8_t)
KV_REFILE_PLAIN(Int16, int16_t)
KV_REFILE_PLAIN(Int32, int32_t)
KV_REFILE_PLAIN(Int64, int64_t)
KV_REFILE_PLAIN(RawInt32, int32_t)
KV_REFILE_PLAIN(Thickness, double)
#undef KV_REFILE_PLAIN

void KvDbRefilingFiler::writeDouble(double value) { put(&value, sizeof value); }
double KvDbRefilingFiler::readRawDouble() {
  double value = 0;
  get(&value, sizeof value);
  return value;
}
double KvDbRefilingFiler::readDouble() { return readRawDouble(); }

void KvDbRefilingFiler::writeHandle(KvDbHandle value) {
  const uint64_t raw = value.value();
  put(&raw, sizeof raw);
}
KvDbHandle KvDbRefilingFiler::readHandle() {
  uint64_t raw = 0;
  get(&raw, sizeof raw);
  return KvDbHandle(raw);
}

// The ids stay in memory for the length of one repair, so the stub itself is kept.
void KvDbRefilingFiler::writeSoftOwnerRef(const KvDbObjectId& id) {
  KvDbStub* stub = id.stub();
  put(&stub, sizeof stub);
}
void KvDbRefilingFiler::writeHardOwnerRef(const KvDbObjectId& id) { writeSoftOwnerRef(id); }
void KvDbRefilingFiler::writeSoftPointerRef(const KvDbObjectId& id) { writeSoftOwnerRef(id); }
void KvDbRefilingFiler::writeHardPointerRef(const KvDbObjectId& id) { writeSoftOwnerRef(id); }
KvDbObjectId KvDbRefilingFiler::readId() {
  KvDbStub* stub = nullptr;
  get(&stub, sizeof stub);
  return KvDbObjectId(stub);
}
void KvDbRefilingFiler::readSoftOwnerRef(KvDbObjectId& id) { id = readId(); }
void KvDbRefilingFiler::readHardOwnerRef(KvDbObjectId& id) { id = readId(); }
void KvDbRefilingFiler::readSoftPointerRef(KvDbObjectId& id) { id = readId(); }
void KvDbRefilingFiler::readHardPointerRef(KvDbObjectId& id) { id = readId(); }

void KvDbRefilingFiler::writePoint2d(const KvGePoint2d& v) {
  writeDouble(v.x);
  writeDouble(v.y);
}
void KvDbRefilingFiler::writePoint3d(const KvGePoint3d& v) {
  writeDouble(v.x);
  writeDouble(v.y);
  writeDouble(v.z);
}
void KvDbRefilingFiler::writeVector2d(const KvGeVector2d& v) {
  writeDouble(v.x);
  writeDouble(v.y);
}
void KvDbRefilingFiler::writeVector3d(const KvGeVector3d& v) {
  writeDouble(v.x);
  writeDouble(v.y);
  writeDouble(v.z);
}
void KvDbRefilingFiler::writeScale3d(const KvGeScale3d& v) {
  writeDouble(v.sx);
  writeDouble(v.sy);
  writeDouble(v.sz);
}
void KvDbRefilingFiler::writeExtrusion(const KvGeVector3d& v) { writeVector3d(v); }
KvGePoint2d KvDbRefilingFiler::readPoint2d() {
  const double x = readRawDouble();
  return KvGePoint2d(x, readRawDouble());
}
KvGePoint3d KvDbRefilingFiler::readPoint3d() {
  const double x = readRawDouble();
  const double y = readRawDouble();
  return KvGePoint3d(x, y, readRawDouble());
}
KvGeVector2d KvDbRefilingFiler::readVector2d() {
  const double x = readRawDouble();
  return KvGeVector2d(x, readRawDouble());
}
KvGeVector3d KvDbRefilingFiler::readVector3d() {
  const double x = readRawDouble();
  const double y = readRawDouble();
  return KvGeVector3d(x, y, readRawDouble());
}
KvGeScale3d KvDbRefilingFiler::readScale3d() {
  const double x = readRawDouble();
  const double y = readRawDouble();
  return KvGeScale3d(x, y, readRawDouble());
}
KvGeVector3d KvDbRefilingFiler::readExtrusion() { return KvDbRefilingFiler::readVector3d(); }

void KvDbIdRemoveFiler::readSoftOwnerRef(KvDbObjectId& id) {
  id = readId();
  if (id == removed_) id = KvDbObjectId();
}
void KvDbIdRemoveFiler::readHardOwnerRef(KvDbObjectId& id) {
  id = readId();
  if (id == removed_) id = KvDbObjectId();
}

namespace {
double fixed(double v) { return isBadReal(v) ? 0.0 : v; }
double fixedScale(double v) { return isBadReal(v) || std::fabs(v) <= 1e-10 ? 1.0 : v; }
}  // namespace

double KvDbDoubleFixFiler::readDouble() { return fixed(readRawDouble()); }
KvGePoint2d KvDbDoubleFixFiler::readPoint2d() {
  const KvGePoint2d p = KvDbRefilingFiler::readPoint2d();
  return KvGePoint2d(fixed(p.x), fixed(p.y));
}
KvGePoint3d KvDbDoubleFixFiler::readPoint3d() {
  const KvGePoint3d p = KvDbRefilingFiler::readPoint3d();
  return KvGePoint3d(fixed(p.x), fixed(p.y), fixed(p.z));
}
KvGeVector2d KvDbDoubleFixFiler::readVector2d() {
  const KvGeVector2d v = KvDbRefilingFiler::readVector2d();
  return KvGeVector2d(fixed(v.x), fixed(v.y));
}
KvGeVector3d KvDbDoubleFixFiler::readVector3d() {
  const KvGeVector3d v = KvDbRefilingFiler::readVector3d();
  return KvGeVector3d(fixed(v.x), fixed(v.y), fixed(v.z));
}
KvGeScale3d KvDbDoubleFixFiler::readScale3d() {
  const KvGeScale3d s = KvDbRefilingFiler::readScale3d();
  return KvGeScale3d(fixedScale(s.sx), fixedScale(s.sy), fixedScale(s.sz));
}

// --- named objects dictionary ------------------------------------------------------------------

namespace {

enum class EntryKind { kSingle, kDictionary, kDictionaryWithProxies, kDictionaryWithDefault };

struct NamedEntryRule {
  const char16_t* key;
  EntryKind kind;
  const char16_t* className;
};

constexpr NamedEntryRule kNamedEntryRules[] = {
    {u"ACAD_IMAGE_VARS", EntryKind::kSingle, u"AcDbRasterVariables"},
    {u"ACAD_SECTION_MANAGER", EntryKind::kSingle, u"AcDbSectionManager"},
    {u"ACAD_FIELDLIST", EntryKind::kSingle, u"AcDbFieldList"},
    {u"ACAD_WIPEOUT_VARS", EntryKind::kSingle, u"AcDbWipeoutVariables"},
    {u"DWGPROPS", EntryKind::kSingle, u"AcDbXrecord"},
    {u"ACDBHEADERROUNDTRIPXREC", EntryKind::kSingle, u"AcDbDictionary"},
    {u"ACAD_VBA", EntryKind::kDictionary, u"AcDbVbaProject"},
    {u"ACAD_BACKGROUND", EntryKind::kDictionary, u"AcDbBackground"},
    {u"AcDbVariableDictionary", EntryKind::kDictionary, u"AcDbDictionaryVar"},
    {u"ACAD_IMAGE_DICT", EntryKind::kDictionaryWithProxies, u"AcDbRasterImageDef"},
    {KvDbWellKnownDictionaries::kLayout.key, EntryKind::kDictionary, u"AcDbLayout"},
    {KvDbWellKnownDictionaries::kPlotSettings.key, EntryKind::kDictionary, u"AcDbPlotSettings"},
    {KvDbWellKnownDictionaries::kColor.key, EntryKind::kDictionary, u"AcDbColor"},
    {KvDbWellKnownDictionaries::kMaterial.key, EntryKind::kDictionary, u"AcDbMaterial"},
    {KvDbWellKnownDictionaries::kVisualStyle.key, EntryKind::kDictionary, u"AcDbVisualStyle"},
    {KvDbWellKnownDictionaries::kTableStyle.key, EntryKind::kDictionary, u"AcDbTableStyle"},
    {KvDbWellKnownDictionaries::kMleaderStyle.key, EntryKind::kDictionary, u"AcDbMLeaderStyle"},
    {KvDbWellKnownDictionaries::kPlotStyleName.key, EntryKind::kDictionaryWithDefault,
     u"AcDbPlaceHolder"},
    {KvDbWellKnownDictionaries::kGroup.key, EntryKind::kDictionary, u"AcDbGroup"},
    {KvDbWellKnownDictionaries::kMlineStyle.key, EntryKind::kDictionary, u"AcDbMlineStyle"},
    {KvDbWellKnownDictionaries::kScaleList.key, EntryKind::kDictionary, u"AcDbScale"},
    {u"ACAD_2007HEADERVARS_RT", EntryKind::kDictionary, u"AcDbXrecord"},
};

KvString classNameOf(const KvDbObject* object) {
  const KvRxClass* c = object->dynamicClass();
  return c ? c->className() : KvString();
}

// A proxy's class may forbid erasing its objects: that guards a user's edits, not this repair of
// an object no reader can take for what its place requires. The removal holds all the same, else
// the object would be written again and every read of the output would remove it once more.
void eraseAndCount(const KvDbObjectPtr& object, KvAuditInfo& info) {
  object->upgradeToWrite();
  if (object->setErased(true) != eOk)
    if (KvDbStub* stub = object->id().stub()) stub->setFlags(KvDbStubFlags::kErased);
  info.addErrorsFixed(1);
}

// kvdbIsOfNamedClassIfKnown for every entry of one dictionary, with the class looked up once:
// opening the entries registers no class.
class NamedClassCheck {
 public:
  explicit NamedClassCheck(const KvString& name) {
    const KvRxDictionaryPtr classes = kvrxClassDictionary();
    const KvRxObjectPtr entry = classes ? classes->lookup(name) : KvRxObjectPtr();
    registered_ = entry.get() != nullptr;
    class_ = KvSmartPtr<KvRxClass>::queryFrom(entry.get());
  }
  bool admits(const KvDbObject* object) const {
    if (!registered_) return true;
    const KvRxClass* c = object ? object->dynamicClass() : nullptr;
    return class_ && c && c->derivesFrom(class_.get());
  }

 private:
  bool registered_ = false;
  KvSmartPtr<KvRxClass> class_;
};

void checkNamedEntry(KvDbDatabase* database, const KvDbDictionaryPtr& named,
                     const NamedEntryRule& rule, KvDbAuditInfo& info) {
  const KvDbObjectId entryId = named->idFor(KvString(rule.key));
  if (entryId.isNull()) return;
  KvDbObjectPtr entry;
  if (entryId.openCore(entry, KvDb::openForReading) != eOk) return;
  const bool fixing = info.isFixing();
  const KvString required(rule.className);
  const bool single = rule.kind == EntryKind::kSingle;
  const char16_t* containerClass =
      rule.kind == EntryKind::kDictionaryWithDefault ? u"AcDbDictionaryWithDefault" : nullptr;
  const bool containerOk =
      single ? kvdbIsOfNamedClassIfKnown(entry.get(), required)
             : KvDbDictionary::castByBuiltinClass(entry.get()) &&
                   (!containerClass || kvdbIsOfNamedClassIfKnown(entry.get(), containerClass));
  if (!containerOk) {
    info.addErrorsFound(1);
    const KvString entryClass = classNameOf(entry.get());
    reportObject(info, entry.get(),
                 kvdbDatabaseMessageText(database, M::kNamedWithKey, entryClass.c_str(), rule.key),
                 single           ? required
                 : containerClass ? KvString(containerClass)
                                  : KvString(u"AcDbDictionary"),
                 kvdbDatabaseMessageText(database, M::kRemoved));
    if (fixing) eraseAndCount(entry, info);
    return;
  }
  if (single) return;
  const KvDbDictionaryPtr sub = KvDbDictionary::castByBuiltinClass(entry.get());
  const NamedClassCheck requiredClass(required);
  const KvRxClass* proxyClass = kvdbBuiltinClass(KvDbBuiltinType::kProxyObject);
  const KvSmartPtr<KvDbDictionaryIterator> it = sub->createIterator();
  while (!it->atEnd()) {
    const KvDbObjectId id = it->id();
    const KvString key = it->key();
    it->advance();
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading) != eOk) continue;
    if (requiredClass.admits(object.get())) continue;
    if (rule.kind == EntryKind::kDictionaryWithProxies && proxyClass &&
        object->dynamicClass() == proxyClass)
      continue;
    info.addErrorsFound(1);
    const KvString objectClass = classNameOf(object.get());
    info.printErrorText(
        kvdbDatabaseMessageText(database, M::kDictionaryName, rule.key),
        kvdbDatabaseMessageText(database, M::kEntryObject, key.c_str()),
        kvdbDatabaseMessageText(database, M::kCannotCast, objectClass.c_str(), rule.className),
        kvdbDatabaseMessageText(database, M::kRemoved));
    if (fixing) eraseAndCount(object, info);
  }
}

// A repair of a fixing audit that the entities module makes, since it owns the classes
// concerned: a pass that only reports leaves it out, and a host of the core alone has nothing to
// repair. A drawing too damaged for the repair keeps what the earlier checks left: the failure is
// a finding against the dictionary named, and the pass goes on.
template <class Repair>
void repairThroughEntitiesModule(KvDbDatabase* database, KvDbAuditInfo& info,
                                 const KvChar* dictionaryKey, Repair&& repair) {
  if (!info.isFixing()) return;
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  const KvSmartPtr<KvRxModule> module =
      linker ? linker->openModule(KvString(kvdbEntitiesModuleName), true) : nullptr;
  auto* entities = dynamic_cast<KvDbEntitiesModule*>(module.get());
  if (!entities) return;
  try {
    repair(*entities);
  } catch (const KvError& e) {
    info.addErrorsFound(1);
    info.printErrorText(kvdbDatabaseMessageText(database, M::kDictionaryName, dictionaryKey),
                        kvdbDatabaseMessageText(database, M::kAuditFailed), e.description(),
                        KvString());
  }
}

// CMLEADERSTYLE must name a multileader style once the audit is done: the header audit only
// nulls a wrong one, and the entities module then picks the dictionary's first style or makes
// one. The check changes the drawing whatever it finds.
void checkCurrentMLeaderStyle(KvDbDatabase* database, KvDbAuditInfo& info) {
  repairThroughEntitiesModule(database, info, KvDbWellKnownDictionaries::kMleaderStyle.key,
                              [&](KvDbEntitiesModule& entities) {
                                entities.ensureCurrentMLeaderStyle(database, &info);
                              });
}

// A drawing leaves a fixing audit with a scale list: one that the check above emptied, or that
// is missing, gets the default scales from the annotation code of the entities module.
void ensureScaleList(KvDbDatabase* database, KvDbAuditInfo& info) {
  repairThroughEntitiesModule(
      database, info, KvDbWellKnownDictionaries::kScaleList.key,
      [&](KvDbEntitiesModule& entities) { entities.createDefaultScaleList(database); });
}

}  // namespace

void kvdbAuditNamedObjectsDictionary(KvDbAuditController& controller, KvDbObjectId dictionary,
                                     KvDbAuditInfo& info, KvDbAuditFiler& filer) {
  if (dictionary.isNull()) return;
  KvDbDatabase* database = controller.database();
  {
    // A reference that does not open, or names another class, was reported by the header's
    // audit, which runs first and mends it when fixing: an audit that only checks has no
    // dictionary to walk.
    KvDbObjectPtr object;
    if (dictionary.openCore(object, KvDb::openForReading) != eOk) return;
    const KvDbDictionaryPtr named = KvDbDictionary::castByBuiltinClass(object.get());
    if (!named) return;
    for (const NamedEntryRule& rule : kNamedEntryRules) {
      checkNamedEntry(database, named, rule, info);
      if (std::u16string_view(rule.key) == KvDbWellKnownDictionaries::kTableStyle.key)
        checkCurrentMLeaderStyle(database, info);
      if (std::u16string_view(rule.key) == KvDbWellKnownDictionaries::kScaleList.key)
        ensureScaleList(database, info);
    }
  }
  controller.auditFrom(dictionary, info, filer);
}

// --- block reference cycles --------------------------------------------------------------------

namespace {

// The live entries of the layout dictionary in key order; none without one. An entry of another
// class was reported by the check of the named objects dictionary: it names no space here.
std::vector<KvDbObjectId> layoutsInKeyOrder(KvDbDatabase* database) {
  std::vector<KvDbObjectId> layouts;
  KvDbObjectPtr object;
  if (database->layoutDictionaryId(false).openCore(object, KvDb::openForReading) != eOk)
    return layouts;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary) return layouts;
  for (const KvSmartPtr<KvDbDictionaryIterator> it = dictionary->createIterator(0); !it->atEnd();
       it->advance())
    layouts.push_back(it->id());
  return layouts;
}

// The space block of a layout, through the layout protocol of format-neutral code; null when the
// object does not open or is no layout.
KvDbObjectId layoutBlockOf(KvDbObjectId layout) {
  KvDbObjectPtr object;
  if (layout.openCore(object, KvDb::openForReading) != eOk) return KvDbObjectId();
  const KvSmartPtr<KvDbBaseLayoutPE> pe = KvSmartPtr<KvDbBaseLayoutPE>::queryFrom(object.get());
  return pe ? pe->layoutBlockId(object.get()) : KvDbObjectId();
}

// The live records of a symbol table in its order; none when the id names no table.
std::vector<KvDbObjectId> recordsOf(KvDbObjectId tableId) {
  std::vector<KvDbObjectId> records;
  // An object in memory is asked for its kind before it is opened: what stands where the table
  // should is not opened once more only to be passed over.
  if (const KvDbObject* resident = kvdbResidentObject(tableId))
    if (!KvDbSymbolTable::query(resident)) return records;
  KvDbObjectPtr object;
  if (tableId.openCore(object, KvDb::openForReading) != eOk) return records;
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(object.get());
  if (!table) return records;
  for (const KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(true, true); !it->done();
       it->step(true, true))
    records.push_back(it->recordId());
  return records;
}

KvString blockNameOf(KvDbObjectId block) {
  try {
    const KvDbObjectPtr object = block.openOrThrow(KvDb::openForReading, true);
    if (const KvSmartPtr<KvDbSymbolTableRecord> record =
            KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(object.get()))
      return record->fetchName();
  } catch (const KvError&) {
  }
  return block.handleText();
}

}  // namespace

void kvdbAuditBlockReferenceCycles(KvDbDatabase* database, KvDbAuditInfo& info,
                                   const std::vector<KvDbAuditedInsertion>& insertions) {
  // Blocks are the nodes; each reference is an edge from the block that holds it to the block it
  // inserts. A block is unvisited, on the current search path, or done.
  enum : uint8_t { kUnvisited, kOnPath, kDone };
  struct Block {
    KvDbObjectId id;
    std::vector<int32_t> references;
    uint8_t state = kUnvisited;
  };
  std::vector<Block> blocks;
  std::unordered_map<KvDbStub*, int32_t> indexOf;
  auto blockIndex = [&](KvDbObjectId id) {
    const auto [it, added] = indexOf.try_emplace(id.stub(), int32_t(blocks.size()));
    if (added) blocks.push_back(Block{id, {}, kUnvisited});
    return it->second;
  };
  std::vector<int32_t> targets(insertions.size());
  for (size_t r = 0; r < insertions.size(); ++r) {
    const int32_t container = blockIndex(insertions[r].container);
    targets[r] = blockIndex(insertions[r].block);
    blocks[size_t(container)].references.push_back(int32_t(r));
  }

  const bool fixing = info.isFixing();
  auto cyclic = [&](const KvDbAuditedInsertion& insertion) {
    info.addErrorsFound(1);
    const KvString name = blockNameOf(insertion.block);
    KvDbObjectPtr reference;
    if (insertion.reference.openCore(reference, KvDb::openForReading) != eOk) return;
    reportObject(info, reference.get(),
                 kvdbDatabaseMessageText(database, M::kCyclicReference, name.c_str()),
                 kvdbDatabaseMessageText(database, M::kInvalid),
                 kvdbDatabaseMessageText(database, M::kRemoved));
    if (fixing) eraseAndCount(reference, info);
  };

  // Depth-first search with an explicit stack: each frame is a block and how many of its
  // references are still to be looked at (from the last to the first).
  struct Frame {
    int32_t block;
    size_t left;
  };
  std::vector<Frame> stack;
  auto search = [&](int32_t start) {
    if (blocks[size_t(start)].state != kUnvisited) return;
    blocks[size_t(start)].state = kOnPath;
    stack.push_back({start, blocks[size_t(start)].references.size()});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      Block& block = blocks[size_t(frame.block)];
      if (frame.left == 0) {
        block.state = kDone;
        stack.pop_back();
        continue;
      }
      const int32_t r = block.references[--frame.left];
      Block& target = blocks[size_t(targets[size_t(r)])];
      if (target.state == kOnPath) {
        cyclic(insertions[size_t(r)]);
      } else if (target.state == kUnvisited) {
        target.state = kOnPath;
        stack.push_back({targets[size_t(r)], target.references.size()});
      }
    }
  };

  // The reference reported in a cycle is the one that closes it as the search meets it: first
  // from the space block of each layout, in the key order of the layout dictionary, then from
  // every block in the order of the block table, then from whatever else holds a reference.
  auto searchFrom = [&](KvDbObjectId block) {
    const auto it = block.isNull() ? indexOf.end() : indexOf.find(block.stub());
    if (it != indexOf.end()) search(it->second);
  };
  for (const KvDbObjectId layout : layoutsInKeyOrder(database))
    searchFrom(layoutBlockOf(layout));
  for (const KvDbObjectId block : recordsOf(database->blockTableId()))
    searchFrom(block);
  for (size_t b = 0; b < blocks.size(); ++b)
    search(int32_t(b));
}

void kvdbAuditDatabase(KvDbDatabase* database, KvDbAuditInfo& info) {
  KvStaticRxObject<KvDbAuditController> controller;
  controller.run(database, info);
}

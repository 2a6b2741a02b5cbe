#include "KvDbUndoXlateFiler.h"

#include <cstring>

#include "KvDbDatabase.h"
#include "KvDbObject.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvDb::DwgVersion currentVersion(int32_t* maintenanceRelease) {
  if (maintenanceRelease) *maintenanceRelease = 0;
  return KvDb::kDwgAC1032;
}

}  // namespace

KvSmartPtr<KvDbUndoXlateFiler> KvDbUndoXlateFiler::create(KvDbDatabase* database) {
  return KvSmartPtr<KvDbUndoXlateFiler>(new KvRxObjectImpl<KvDbUndoXlateFiler>(database), kvAdopt);
}

KvDb::DwgVersion KvDbUndoXlateFiler::dwgVersion(int32_t* maintenanceRelease) const {
  return currentVersion(maintenanceRelease);
}

void KvDbUndoXlateFiler::seek(int64_t offset, KvDb::FilerSeekOrigin origin) {
  const int64_t base = origin == KvDb::kSeekFromStart     ? 0
                       : origin == KvDb::kSeekFromCurrent ? int64_t(position_)
                                                          : int64_t(data_.size());
  const int64_t target = base + offset;
  if (target < 0 || target > int64_t(data_.size())) kvThrowError(eInvalidInput);
  position_ = size_t(target);
}

void KvDbUndoXlateFiler::writeBytes(const void* buffer, uint32_t count) {
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  if (count) std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
}

void KvDbUndoXlateFiler::readBytes(void* buffer, uint32_t count) {
  if (count > data_.size() - position_) {
    status_ = eDwgObjectImproperlyRead;
    kvThrowError(eDwgObjectImproperlyRead);
  }
  if (count) std::memcpy(buffer, data_.data() + position_, count);
  position_ += count;
}

void KvDbUndoXlateFiler::writeString(const KvString& value) {
  write(int32_t(value.length()));
  writeBytes(value.c_str(), uint32_t(value.length()) * uint32_t(sizeof(KvChar)));
}

KvString KvDbUndoXlateFiler::readString() {
  const int32_t length = read<int32_t>();
  if (length < 0 || size_t(length) > (data_.size() - position_) / sizeof(KvChar)) {
    status_ = eDwgObjectImproperlyRead;
    kvThrowError(eDwgObjectImproperlyRead);
  }
  std::u16string text(size_t(length), u'\0');
  readBytes(text.data(), uint32_t(length) * uint32_t(sizeof(KvChar)));
  return KvString(text.c_str(), length);
}

// Ids travel as 8-byte tokens of this process; a token is taken back only when this filer wrote
// it, so bytes that were never an id are not followed as a stub.
void KvDbUndoXlateFiler::writeId(const KvDbObjectId& id) {
  KvDbStub* stub = id.stub();
  write(uint64_t(reinterpret_cast<uintptr_t>(stub)));
  if (stub) written_.insert(stub);
}

KvDbObjectId KvDbUndoXlateFiler::readId() {
  const uint64_t token = read<uint64_t>();
  if (token == 0) return KvDbObjectId();
  const auto known = written_.find(reinterpret_cast<KvDbStub*>(uintptr_t(token)));
  if (known == written_.end()) {
    status_ = eDwgObjectImproperlyRead;
    kvThrowError(eDwgObjectImproperlyRead);
  }
  KvDbStub* stub = *known;
  const auto found = map_.find(stub);
  return found != map_.end() ? found->second : KvDbObjectId(stub);
}

// --- owner-id update --------------------------------------------------------------------------

KvDb::DwgVersion OwnerIdUpdateFiler::dwgVersion(int32_t* maintenanceRelease) const {
  return currentVersion(maintenanceRelease);
}

void OwnerIdUpdateFiler::adopt(const KvDbObjectId& id) {
  KvDbStub* stub = id.stub();
  if (!stub) return;
  // An object that is not in memory yet exists only as a placeholder: load it, so that the
  // owner set here is not replaced by the one its record holds.
  if (stub->hasFlag(KvDbStubFlags::kPlaceholder | KvDbStubFlags::kUnread)) {
    KvSmartPtr<KvDbObject> loaded;
    id.openCore(loaded, KvDb::openForReading, true);
  }
  stub->setOwner(owner_);
}


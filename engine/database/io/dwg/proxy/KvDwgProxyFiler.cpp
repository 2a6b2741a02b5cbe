#include "KvDwgProxyFiler.h"

#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvDwgProxyFiler, KvDwgStream, nullptr)

KvDwgProxyFiler::KvDwgProxyFiler(KvDbDatabase* database, KvProxyStuff& proxy)
    : database_(database), proxy_(proxy) {}

KvDwgProxyFiler::~KvDwgProxyFiler() = default;

KvDb::FilerKind KvDwgProxyFiler::filerKind() const { return KvDb::kFileFiler; }

KvDbDatabase* KvDwgProxyFiler::database() const { return database_; }

KvDb::DwgVersion KvDwgProxyFiler::dwgVersion(int32_t* maintenanceRelease) const {
  return proxy_.formatVersion(maintenanceRelease);
}

KvString KvDwgProxyFiler::readString() {
  return hasStrings_ ? strings_.readString() : KvDwgStream::readString();
}

void KvDwgProxyFiler::writeString(const KvString& value) {
  if (hasStrings_)
    strings_.writeString(value);
  else
    KvDwgStream::writeString(value);
}

KvDbObjectId KvDwgProxyFiler::nextReference() {
  if (readIndex_ >= references_.size()) raiseImproperlyRead();
  return references_[readIndex_++].id;
}

void KvDwgProxyFiler::readSoftOwnerRef(KvDbObjectId& id) { id = nextReference(); }
void KvDwgProxyFiler::readHardOwnerRef(KvDbObjectId& id) { id = nextReference(); }
void KvDwgProxyFiler::readSoftPointerRef(KvDbObjectId& id) { id = nextReference(); }
void KvDwgProxyFiler::readHardPointerRef(KvDbObjectId& id) { id = nextReference(); }

void KvDwgProxyFiler::writeSoftOwnerRef(const KvDbObjectId& id) {
  references_.push_back({id, kProxySoftOwner});
}
void KvDwgProxyFiler::writeHardOwnerRef(const KvDbObjectId& id) {
  references_.push_back({id, kProxyHardOwner});
}
void KvDwgProxyFiler::writeSoftPointerRef(const KvDbObjectId& id) {
  references_.push_back({id, kProxySoftPointer});
}
void KvDwgProxyFiler::writeHardPointerRef(const KvDbObjectId& id) {
  references_.push_back({id, kProxyHardPointer});
}

void KvDwgProxyFiler::detachStrings() {
  if (hasStrings_) strings_.finishWrite();
  strings_.attachArrayForRead(KvArray<uint8_t>());
  hasStrings_ = false;
  writtenStrings_ = nullptr;
}

void KvDwgProxyFiler::attachBitsForWrite(KvBitData& bits, KvBitData* strings) {
  detachStrings();
  bits.bytes = KvArray<uint8_t>();
  bits.bitCount = 0;
  attachForWrite(bits.bytes);
  writtenBits_ = &bits;
  if (strings) {
    strings->bytes = KvArray<uint8_t>();
    strings->bitCount = 0;
    strings_.attachForWrite(strings->bytes);
    writtenStrings_ = strings;
    hasStrings_ = true;
  }
  references_.clear();
  readIndex_ = 0;
}

void KvDwgProxyFiler::attachBitsForRead(const KvBitData& bits, const KvBitData& strings) {
  detachStrings();
  writtenBits_ = nullptr;
  attachForRead(bits);
  if (strings.bitCount != 0) {
    strings_.attachForRead(strings);
    hasStrings_ = true;
  }
  readIndex_ = 0;
}

uint64_t KvDwgProxyFiler::stringBits() const {
  return hasStrings_ && writtenStrings_ ? strings_.endOfData() : 0;
}

void KvDwgProxyFiler::finish() {
  if (writtenBits_) {
    // The length is the end of what was written, wherever the position was left.
    const uint64_t bits = endOfData();
    seek(int64_t(bits), KvDb::kSeekFromStart);
    finishWrite();
    writtenBits_->bitCount = bits;
    writtenBits_ = nullptr;
  }
  if (KvBitData* strings = writtenStrings_) {
    const uint64_t bits = strings_.endOfData();
    strings_.seek(int64_t(bits), KvDb::kSeekFromStart);
    strings_.finishWrite();
    strings->bitCount = bits;
  }
  detachStrings();
  attachArrayForRead(KvArray<uint8_t>());
}

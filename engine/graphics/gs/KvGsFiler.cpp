#include "KvGsFiler.h"

#include <cstring>

#include "KvError.h"
#include "KvGsInterfaces.h"
#include "KvStreamBuf.h"

namespace {
constexpr uint8_t kMagic[4] = {'K', 'V', 'G', 'S'};
constexpr uint32_t kSectionHeaderSize = 8;
// A fingerprint is a GUID's text; anything much longer is not one.
constexpr uint32_t kMaxFingerprintSize = 1024;
}  // namespace

KvGsStreamFiler::KvGsStreamFiler(KvStreamBuf* stream, bool write) : stream_(stream), write_(write) {
  if (!stream_) throw KvError(eNullPtr);
  if (write_) {
    stream_->writeBytes(kMagic, 4);
    const uint32_t format = kFormat;
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(format >> (8 * i));
    stream_->writeBytes(bytes, 4);
    return;
  }
  const uint64_t start = stream_->position();
  const uint64_t size = stream_->size();
  if (size < start || size - start < 8) return;
  uint8_t head[8];
  stream_->readBytes(head, 8);
  const uint32_t format = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 |
                          uint32_t(head[7]) << 24;
  hasMagic_ = std::memcmp(head, kMagic, 4) == 0 && format == kFormat;
}

void KvGsStreamFiler::put(const void* bytes, uint32_t count) {
  if (!write_) throw KvError(eNotOpenForWrite);
  if (current_ < 0) throw KvError(eInvalidInput);
  const auto* b = static_cast<const uint8_t*>(bytes);
  pending_.insert(pending_.end(), b, b + count);
}

void KvGsStreamFiler::take(void* bytes, uint32_t count) {
  if (write_) throw KvError(eNotOpenForRead);
  if (current_ < 0) throw KvError(eInvalidInput);
  const uint64_t at = stream_->position();
  if (at > sectionEnd_ || sectionEnd_ - at < count) throw KvError(eInvalidInput);
  stream_->readBytes(bytes, count);
}

void KvGsStreamFiler::beginSection(int32_t section) {
  if (!write_ || current_ >= 0 || section < 0) throw KvError(eInvalidInput);
  current_ = section;
  pending_.clear();
}

void KvGsStreamFiler::endSection() {
  if (!write_) {
    current_ = -1;
    return;
  }
  if (current_ < 0) throw KvError(eInvalidInput);
  if (pending_.size() > UINT32_MAX) throw KvError(eOutOfMemory);
  uint8_t head[kSectionHeaderSize];
  const auto number = uint32_t(current_);
  const auto length = uint32_t(pending_.size());
  for (int i = 0; i < 4; ++i) {
    head[i] = uint8_t(number >> (8 * i));
    head[4 + i] = uint8_t(length >> (8 * i));
  }
  stream_->writeBytes(head, kSectionHeaderSize);
  if (length) stream_->writeBytes(pending_.data(), length);
  pending_.clear();
  current_ = -1;
}

int32_t KvGsStreamFiler::nextSection() {
  if (write_) throw KvError(eNotOpenForRead);
  if (!hasMagic_) return -1;
  // A section left unread is skipped whole.
  if (current_ >= 0) stream_->moveTo(int64_t(sectionEnd_), KvStreamBuf::kBegin);
  current_ = -1;
  const uint64_t at = stream_->position();
  const uint64_t size = stream_->size();
  if (at > size || size - at < kSectionHeaderSize) return -1;
  uint8_t head[kSectionHeaderSize];
  stream_->readBytes(head, kSectionHeaderSize);
  uint32_t number = 0, length = 0;
  for (int i = 0; i < 4; ++i) {
    number |= uint32_t(head[i]) << (8 * i);
    length |= uint32_t(head[4 + i]) << (8 * i);
  }
  const uint64_t body = at + kSectionHeaderSize;
  if (int32_t(number) < 0 || length > size - body) {
    // A forged length or number: the stream ends here.
    stream_->moveTo(int64_t(at), KvStreamBuf::kBegin);
    return -1;
  }
  headerStart_ = at;
  sectionEnd_ = body + length;
  current_ = int32_t(number);
  return current_;
}

void KvGsStreamFiler::stepBackOverSectionHeader() {
  if (write_ || current_ < 0) return;
  stream_->moveTo(int64_t(headerStart_), KvStreamBuf::kBegin);
  current_ = -1;
}

void KvGsStreamFiler::confirmSectionEnd() {
  if (write_ || current_ < 0) return;
  if (stream_->position() != sectionEnd_) throw KvError(eInvalidInput);
}

void KvGsStreamFiler::writeDatabaseFingerprint(const KvRxObject* database) {
  const std::vector<uint8_t> print = fingerprintOf(database);
  if (print.size() > kMaxFingerprintSize) throw KvError(eInvalidInput);
  writeUInt32(uint32_t(print.size()));
  if (!print.empty()) put(print.data(), uint32_t(print.size()));
}

bool KvGsStreamFiler::checkDatabaseFingerprint(const KvRxObject* database) {
  // The stored fingerprint is consumed whole whether it matches or not, so that the values
  // after it are read where they stand.
  const uint32_t length = readUInt32();
  if (length > kMaxFingerprintSize) throw KvError(eInvalidInput);
  std::vector<uint8_t> stored(length);
  if (length) take(stored.data(), length);
  return stored == fingerprintOf(database);
}

void KvGsStreamFiler::writeObjectId(KvDbStub* id) { writeUInt64(id ? handleOf(id) : 0); }

KvDbStub* KvGsStreamFiler::readObjectId() {
  const uint64_t handle = readUInt64();
  return handle ? idOf(handle) : nullptr;
}

void KvGsStreamFiler::writeBool(bool value) {
  const uint8_t b = value ? 1 : 0;
  put(&b, 1);
}
void KvGsStreamFiler::writeUInt32(uint32_t value) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(value >> (8 * i));
  put(b, 4);
}
void KvGsStreamFiler::writeInt32(int32_t value) { writeUInt32(uint32_t(value)); }
void KvGsStreamFiler::writeUInt64(uint64_t value) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(value >> (8 * i));
  put(b, 8);
}
void KvGsStreamFiler::writeDouble(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  writeUInt64(bits);
}

bool KvGsStreamFiler::readBool() {
  uint8_t b = 0;
  take(&b, 1);
  return b != 0;
}
uint32_t KvGsStreamFiler::readUInt32() {
  uint8_t b[4];
  take(b, 4);
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(b[i]) << (8 * i);
  return v;
}
int32_t KvGsStreamFiler::readInt32() { return int32_t(readUInt32()); }
uint64_t KvGsStreamFiler::readUInt64() {
  uint8_t b[8];
  take(b, 8);
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(b[i]) << (8 * i);
  return v;
}
double KvGsStreamFiler::readDouble() {
  const uint64_t bits = readUInt64();
  double value = 0;
  std::memcpy(&value, &bits, 8);
  return value;
}

KV_RX_DEFINE_MEMBERS(KvGsFiler, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsFilerCreatorPE, KvRxObject, nullptr)

KvSmartPtr<KvGsFiler> kvgsCreateGsFilerForDevice(KvStreamBuf* stream, bool write,
                                                 const KvRxObject* database) {
  KvRxClass* deviceClass = KvGsDevice::staticClass();
  KvRxClass* creatorClass = KvGsFilerCreatorPE::staticClass();
  if (!deviceClass || !creatorClass) return {};
  const auto creator = KvSmartPtr<KvGsFilerCreatorPE>::queryFrom(
      deviceClass->getExtension(creatorClass).get());
  if (!creator) return {};
  return creator->createFiler(stream, write, database);
}

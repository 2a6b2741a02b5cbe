#include "KvStreamWithCrc32.h"

#include "KvDwgR18Checksums.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvStreamWithCrc32, KvStreamWithCrc, nullptr)

void KvStreamWithCrc32::pass(const void* bytes, uint32_t count) {
  // The register is the complement of the finished value, which kvdbCrc32 continues from.
  register_ = ~kvdbCrc32(~register_, static_cast<const uint8_t*>(bytes), count);
}

uint8_t KvStreamWithCrc32::readByte() {
  const uint8_t b = wrapped_->readByte();
  pass(&b, 1);
  return b;
}

void KvStreamWithCrc32::readBytes(void* buffer, uint32_t count) {
  wrapped_->readBytes(buffer, count);
  pass(buffer, count);
}

void KvStreamWithCrc32::writeByte(uint8_t value) {
  pass(&value, 1);
  wrapped_->writeByte(value);
}

void KvStreamWithCrc32::writeBytes(const void* buffer, uint32_t count) {
  pass(buffer, count);
  wrapped_->writeBytes(buffer, count);
}

KvSmartPtr<KvStreamWithCrc32> kvdbCreateStreamWithCrc32(KvStreamBuf* stream) {
  if (!stream) kvThrowError(eInvalidInput);
  return KvRxObjectImpl<KvStreamWithCrc32>::createObject(stream);
}

#include "KvDwgFileController.h"

#include <vector>

#include "KvArray.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"
#include "KvTextConversion.h"

namespace {

KvString decode(const std::vector<char>& bytes, int32_t codePage) {
  if (bytes.empty()) return KvString();
  KvArray<KvChar> wide;
  kvrxMultiByteToWide(KvCodePage(codePage), bytes.data(), int32_t(bytes.size()), wide);
  return KvString(wide.data());
}

}  // namespace

void kvdbWriteLe16(KvStreamBuf& stream, uint16_t value) {
  const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  stream.writeBytes(b, 2);
}

void kvdbWriteLe32(KvStreamBuf& stream, uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                        uint8_t(value >> 24)};
  stream.writeBytes(b, 4);
}

uint16_t kvdbReadLe16(KvStreamBuf& stream) {
  uint8_t b[2];
  stream.readBytes(b, 2);
  return uint16_t(b[0] | b[1] << 8);
}

uint32_t kvdbReadLe32(KvStreamBuf& stream) {
  uint8_t b[4];
  stream.readBytes(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

KvString kvdbReadDwgShortString(KvStreamBuf& stream, int32_t codePage) {
  const int16_t n = int16_t(kvdbReadLe16(stream));
  if (n < 0) kvThrowError(eDwgObjectImproperlyRead);
  std::vector<char> bytes(static_cast<size_t>(n));
  if (n) stream.readBytes(bytes.data(), uint32_t(n));
  if (!bytes.empty()) bytes.pop_back();
  return decode(bytes, codePage);
}

void kvdbWriteDwgShortString(KvStreamBuf& stream, const char* text, uint32_t length) {
  if (length > 0x7FFE) kvThrowError(eInvalidInput);
  kvdbWriteLe16(stream, uint16_t(length + 1));
  if (length) stream.writeBytes(text, length);
  stream.writeByte(0);
}

KvString kvdbReadDwgLongString(KvStreamBuf& stream, int32_t codePage) {
  const int32_t n = int32_t(kvdbReadLe32(stream));
  if (n < 0) kvThrowError(eDwgObjectImproperlyRead);
  // The length comes from the file: never size a buffer beyond what the stream still holds.
  const uint64_t position = stream.position();
  const uint64_t size = stream.size();
  if (position > size || uint64_t(n) > size - position) kvThrowError(eDwgObjectImproperlyRead);
  std::vector<char> bytes(static_cast<size_t>(n));
  if (n) stream.readBytes(bytes.data(), uint32_t(n));
  return decode(bytes, codePage);
}

void kvdbWriteDwgLongString(KvStreamBuf& stream, const char* text, uint32_t length) {
  kvdbWriteLe32(stream, length);
  if (length) stream.writeBytes(text, length);
}

#include "KvDwgCrc.h"

#include <array>

#include "KvError.h"
#include "KvRaise.h"

namespace {

// Slice k of the table gives the CRC of a byte followed by k zero bytes, so that sixteen bytes
// are taken in one step: every section and object record of a file passes through here, and most
// records are some tens of bytes long.
constexpr size_t kSliceCount = 16;
using Slices = std::array<std::array<uint16_t, 256>, kSliceCount>;

constexpr Slices makeSlices() {
  Slices t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit)
      c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
    t[0][i] = uint16_t(c);
  }
  for (size_t k = 1; k < kSliceCount; ++k)
    for (uint32_t i = 0; i < 256; ++i)
      t[k][i] = uint16_t((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
  return t;
}

constexpr Slices kSlices = makeSlices();
static_assert(kSlices[0][1] == 0xC0C1 && kSlices[0][2] == 0xC181 && kSlices[0][3] == 0x0140);

}  // namespace

uint16_t kvdbCrc16(uint16_t crc, const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  const auto& t = kSlices;
  for (; count >= 16; count -= 16, p += 16) {
    // The 16-bit register overlaps only the first two bytes of the sixteen.
    const uint32_t low = (crc ^ p[0]) & 0xFF;
    const uint32_t high = ((crc >> 8) ^ p[1]) & 0xFF;
    crc = uint16_t(t[15][low] ^ t[14][high] ^ t[13][p[2]] ^ t[12][p[3]] ^ t[11][p[4]] ^
                   t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
                   t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]]);
  }
  if (count >= 8) {
    const uint32_t low = (crc ^ p[0]) & 0xFF;
    const uint32_t high = ((crc >> 8) ^ p[1]) & 0xFF;
    crc = uint16_t(t[7][low] ^ t[6][high] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
                   t[1][p[6]] ^ t[0][p[7]]);
    count -= 8;
    p += 8;
  }
  for (; count > 0; --count, ++p)
    crc = uint16_t((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
  return crc;
}

// --- KvStreamWithCrc ----------------------------------------------------------------------------

KV_RX_DEFINE_MEMBERS(KvStreamWithCrc, KvStreamBuf, nullptr)

KvString KvStreamWithCrc::sourceName() const {
  return wrapped_ ? wrapped_->sourceName() : KvString();
}
bool KvStreamWithCrc::atEnd() { return wrapped_->atEnd(); }
uint64_t KvStreamWithCrc::position() { return wrapped_->position(); }
uint64_t KvStreamWithCrc::size() { return wrapped_->size(); }
void KvStreamWithCrc::truncateHere() { wrapped_->truncateHere(); }
uint64_t KvStreamWithCrc::moveTo(int64_t offset, SeekOrigin origin) {
  return wrapped_->moveTo(offset, origin);
}
uint8_t KvStreamWithCrc::readByte() { kvThrowError(eNotApplicable); }
void KvStreamWithCrc::readBytes(void*, uint32_t) { kvThrowError(eNotApplicable); }
void KvStreamWithCrc::writeByte(uint8_t) { kvThrowError(eNotApplicable); }
void KvStreamWithCrc::writeBytes(const void*, uint32_t) { kvThrowError(eNotApplicable); }

// --- KvStreamWithCrc16 --------------------------------------------------------------------------

KV_RX_DEFINE_MEMBERS(KvStreamWithCrc16, KvStreamWithCrc, nullptr)

KvSmartPtr<KvStreamWithCrc16> KvStreamWithCrc16::createInstance(KvStreamBuf* stream) {
  if (!stream) kvThrowError(eInvalidInput);
  KvSmartPtr<KvStreamWithCrc16> s(new KvRxObjectImpl<KvStreamWithCrc16>(), kvAdopt);
  s->wrapped_ = stream;
  return s;
}

KvStreamWithCrc16* KvStreamWithCrc16::of(KvStreamBuf* stream) {
  return dynamic_cast<KvStreamWithCrc16*>(stream);
}

uint8_t KvStreamWithCrc16::readByte() {
  const uint8_t b = wrapped_->readByte();
  crc = kvdbCrc16(crc, &b, 1);
  return b;
}

void KvStreamWithCrc16::readBytes(void* buffer, uint32_t count) {
  wrapped_->readBytes(buffer, count);
  crc = kvdbCrc16(crc, buffer, count);
}

void KvStreamWithCrc16::writeByte(uint8_t value) {
  crc = kvdbCrc16(crc, &value, 1);
  wrapped_->writeByte(value);
}

void KvStreamWithCrc16::writeBytes(const void* buffer, uint32_t count) {
  crc = kvdbCrc16(crc, buffer, count);
  wrapped_->writeBytes(buffer, count);
}

void KvStreamWithCrc16::requireZero() const {
  if (crc != 0) kvThrowError(eDwgCRCError);
}

// --- KvMeasurementIo ----------------------------------------------------------------------------

uint64_t KvMeasurementIo::moveTo(int64_t, SeekOrigin) { kvThrowError(eNotApplicable); }

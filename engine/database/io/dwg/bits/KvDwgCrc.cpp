#include "KvDwgCrc.h"

#include <array>

#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr std::array<uint16_t, 256> makeTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit)
      c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
    table[i] = uint16_t(c);
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = makeTable();
static_assert(kTable[1] == 0xC0C1 && kTable[2] == 0xC181 && kTable[3] == 0x0140);

}  // namespace

uint16_t kvdbCrc16(uint16_t crc, const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < count; ++i)
    crc = uint16_t((crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF]);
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

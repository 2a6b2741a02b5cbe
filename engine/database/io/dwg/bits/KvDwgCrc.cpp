#include "KvDwgCrc.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#include <emmintrin.h>
#include <wmmintrin.h>
#define KV_CRC16_FOLDING 1
#endif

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

namespace {

uint16_t crc16ByTable(uint16_t crc, const uint8_t* p, size_t count) {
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

#if KV_CRC16_FOLDING
// With carry-less multiplication sixteen bytes are folded into the next sixteen, keeping their
// remainder by the polynomial: the sixteen bytes left have the CRC of all of them, and folded
// once more into ten, the table takes those. In the bit order of the CRC the lane's first eight
// bytes are the high part L and the last eight the low part H of the block, so a block followed by
// another becomes L x^192 + H x^128: each part is multiplied by the remainder of that power, taken
// one degree lower as the product of two 64-bit reflected values comes out one degree low.
constexpr uint64_t kFoldHigh = 0xCCD0000000000000ull;  // x^191 mod P, reflected in 64 bits
constexpr uint64_t kFoldLow = 0xC100000000000000ull;   // x^127 mod P, reflected in 64 bits
constexpr uint64_t kFoldLast = 0xD101000000000000ull;  // x^63 mod P, reflected in 64 bits

[[gnu::target("pclmul,sse2")]] inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

[[gnu::target("pclmul,sse2")]] uint16_t crc16ByFolding(uint16_t crc, const uint8_t* p,
                                                       size_t count) {
  const __m128i k = _mm_set_epi64x(int64_t(kFoldLow), int64_t(kFoldHigh));
  // The data is taken as if zero bytes led it to a multiple of sixteen, as zeros change nothing
  // while the register is clear; its start value is then the same as its two bytes added to the
  // first two of the data. So no tail is left for the table.
  const size_t lead = (16 - count % 16) % 16;
  alignas(16) uint8_t head[32] = {};
  std::memcpy(head + lead, p, 32 - lead);
  head[lead] ^= uint8_t(crc);
  head[lead + 1] ^= uint8_t(crc >> 8);
  __m128i x = fold(_mm_load_si128(reinterpret_cast<const __m128i*>(head)), k,
                   _mm_load_si128(reinterpret_cast<const __m128i*>(head + 16)));
  for (size_t i = 32 - lead; i < count; i += 16)
    x = fold(x, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  // The last sixteen become L x^64 + H, at most 80 bits: their first six bytes are clear and,
  // taken while the register is clear, change nothing.
  const __m128i last = _mm_set_epi64x(0, int64_t(kFoldLast));
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, last, 0x00),
                    _mm_unpackhi_epi64(_mm_setzero_si128(), x));
  alignas(16) uint8_t folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), x);
  return crc16ByTable(0, folded + 6, 10);
}

const bool kHasCarrylessMultiply = __builtin_cpu_supports("pclmul");
#endif

}  // namespace

uint16_t kvdbCrc16(uint16_t crc, const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
#if KV_CRC16_FOLDING
  // Below two blocks folding saves nothing over the table.
  if (count >= 32 && kHasCarrylessMultiply) return crc16ByFolding(crc, p, count);
#endif
  return crc16ByTable(crc, p, count);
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

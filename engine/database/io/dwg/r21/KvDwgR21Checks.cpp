#include "KvDwgR21Checks.h"

#include <array>
#include <cstdlib>

#include "KvDwgR18Bytes.h"
#include "KvDwgR21Format.h"

using namespace KvDwgR21;

namespace {

constexpr uint64_t kLcgMultiplier = 214013;
constexpr uint64_t kLcgIncrement = 2531011;
constexpr uint64_t kHeaderInitialMultiplier = 0x00034407A9FC6809ull;
constexpr uint64_t kHeaderInitialIncrement = 0x00269F411E00EFB7ull;
constexpr uint32_t kAdlerModulus = 65521;
constexpr size_t kAdlerBlock = 5552;
// Bits 5, 11, ..., 59 hold a scattered value; the masks clear them in the low and high words.
constexpr uint64_t kScatterClearMask = 0xF7DF7DF7DF7DF7DFull;

constexpr std::array<uint64_t, 256> reflectedTable() {
  std::array<uint64_t, 256> t{};
  for (uint64_t i = 0; i < 256; ++i) {
    uint64_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x95AC9329AC4BC9B5ull : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint64_t, 256> directTable() {
  std::array<uint64_t, 256> t{};
  for (uint64_t i = 0; i < 256; ++i) {
    uint64_t c = i << 56;
    for (int k = 0; k < 8; ++k)
      c = (c & 0x8000000000000000ull) ? (c << 1) ^ 0x42F0E1EBA9EA3693ull : c << 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint64_t, 256> kReflected = reflectedTable();
constexpr std::array<uint64_t, 256> kDirect = directTable();

// Every check value of the container takes its data eight bytes at a time and visits the
// 16-bit units of each group from the last to the first (bytes 6, 7, 4, 5, 2, 3, 0, 1); four
// remaining bytes go as 2, 3, 0, 1 and the last up to three in order. The stored values of
// real files are reproduced only in this order; data of fewer than four bytes is unaffected.
template <class Step>
inline void visitInCheckOrder(const uint8_t* p, size_t length, Step step) {
  size_t left = length;
  for (; left >= 8; left -= 8, p += 8) {
    step(p[6]);
    step(p[7]);
    step(p[4]);
    step(p[5]);
    step(p[2]);
    step(p[3]);
    step(p[0]);
    step(p[1]);
  }
  if (left >= 4) {
    step(p[2]);
    step(p[3]);
    step(p[0]);
    step(p[1]);
    left -= 4;
    p += 4;
  }
  for (size_t k = 0; k < left; ++k) step(p[k]);
}

uint64_t initialFormA(uint64_t length, uint64_t seed) {
  const uint64_t v = (length + seed) * kLcgMultiplier + kLcgIncrement;
  const uint32_t w = uint32_t(uint32_t(v) * kLcgMultiplier + kLcgIncrement);
  return ~(v | uint64_t(w) << 32);
}

uint64_t initialFormB(uint64_t length, uint64_t seed) {
  const uint64_t x = length + seed;
  return ~(x * kHeaderInitialMultiplier + uint64_t(uint32_t(length + kLcgIncrement)) +
           kHeaderInitialIncrement);
}

uint64_t rotate(uint64_t x, uint64_t n) {
  const unsigned s = unsigned(n & 31);
  return s == 0 ? x : (x << s) | (x >> (64 - s));
}

uint64_t crcOfWords(const uint64_t (&words)[8], bool ecma, uint64_t initial) {
  uint8_t bytes[64];
  for (int k = 0; k < 8; ++k) KvDwgR18Bytes::put64(bytes + 8 * k, words[k]);
  return ecma ? kvdbCrc64Ecma(bytes, 64, initial) : kvdbCrc64(bytes, 64, initial);
}

}  // namespace

uint64_t kvdbCrc64(const uint8_t* data, size_t length, uint64_t initial) {
  uint64_t crc = initial;
  visitInCheckOrder(data, length,
                    [&](uint8_t b) { crc = (crc >> 8) ^ kReflected[(crc ^ b) & 0xFF]; });
  return crc;
}

uint64_t kvdbCrc64Ecma(const uint8_t* data, size_t length, uint64_t initial) {
  uint64_t crc = initial;
  visitInCheckOrder(data, length,
                    [&](uint8_t b) { crc = (crc << 8) ^ kDirect[((crc >> 56) ^ b) & 0xFF]; });
  return ~crc;
}

uint64_t kvdbR21SeededCrc64(const uint8_t* data, size_t length, uint64_t seed) {
  return kvdbCrc64(data, length, initialFormA(length, seed));
}

uint64_t kvdbR21SeededCrc64Ecma(const uint8_t* data, size_t length, uint64_t seed) {
  return kvdbCrc64Ecma(data, length, initialFormA(length, seed));
}

uint64_t kvdbR21HeaderCrc64(const uint8_t* data, size_t length, uint64_t seed) {
  return kvdbCrc64Ecma(data, length, initialFormB(length, seed));
}

uint32_t kvdbR21PageChecksum(const uint8_t* data, size_t length, uint64_t seed) {
  const uint64_t v = (uint64_t(length) + seed) * kLcgMultiplier + kLcgIncrement;
  uint32_t sum1 = uint32_t(v & 0xFFFF);
  uint32_t sum2 = uint32_t((v >> 16) & 0xFFFF);
  // A block is a whole number of eight-byte groups, so cutting the data into blocks does not
  // change the order in which the bytes are visited.
  static_assert(kAdlerBlock % 8 == 0);
  size_t done = 0;
  while (done < length) {
    const size_t n = length - done < kAdlerBlock ? length - done : kAdlerBlock;
    visitInCheckOrder(data + done, n, [&](uint8_t b) {
      sum1 += b;
      sum2 += sum1;
    });
    sum1 %= kAdlerModulus;
    sum2 %= kAdlerModulus;
    done += n;
  }
  return sum2 << 16 | (sum1 & 0xFFFF);
}

uint32_t kvdbR21GatherBits(uint64_t word) {
  uint32_t value = 0;
  for (int k = 0; k < 10; ++k) value |= uint32_t((word >> (59 - 6 * k)) & 1) << k;
  return value;
}

uint32_t kvdbR21RandomSeedWord() {
  const int r1 = std::rand();
  const int r2 = std::rand();
  const uint32_t high = uint32_t(r1 / 32768.0 * 65535);
  const uint32_t low = uint32_t(r2 / 32768.0 * 65535);
  return high << 16 | (low & 0xFFFF);
}

void KvDwgR21RandomSource::seed(uint32_t a, uint32_t b) {
  seedA_ = a;
  seedB_ = b;
  index_ = 0;
  state_[0] = uint32_t(a * kLcgMultiplier + kLcgIncrement);
  state_[1] = uint32_t(b * kLcgMultiplier + kLcgIncrement);
  for (uint32_t i = 2; i < kRandomStateSize; ++i)
    state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
  for (uint32_t w = 0; w < kPadBufferSize / 4; ++w) {
    KvDwgR18Bytes::put32(pad_ + 4 * w, state_[index_]);
    index_ = (index_ + 1) % kRandomStateSize;
  }
}

uint64_t KvDwgR21RandomSource::nextQword() {
  index_ += 2;
  if (index_ >= kRandomStateSize) index_ = 0;
  // Real files hold the word at the new index in the low half and the one before it in the
  // high half (the first word after seeding is state 130 with state 129 above it).
  const uint32_t before = index_ == 0 ? kRandomStateSize - 1 : index_ - 1;
  return state_[index_] | uint64_t(state_[before]) << 32;
}

uint64_t KvDwgR21RandomSource::scatterBits(uint32_t value) {
  uint64_t q = nextQword() & kScatterClearMask;
  for (int k = 0; k < 10; ++k) q |= uint64_t((value >> k) & 1) << (59 - 6 * k);
  return q;
}

void KvDwgR21HeaderCheckData::generate(KvDwgR21RandomSource& source, uint32_t flags) {
  const uint64_t a = source.nextQword();
  const uint64_t b = source.nextQword();
  *this = of(a, b, source.scatterBits(flags));
}

KvDwgR21HeaderCheckData KvDwgR21HeaderCheckData::of(uint64_t a, uint64_t b,
                                                    uint64_t scattered) {
  uint64_t s[8];
  s[0] = rotate(a, b);
  s[1] = rotate(s[0], s[0]);
  s[2] = rotate(b, s[1]);
  s[3] = rotate(s[2], s[2]);
  s[4] = rotate(a, s[3]);
  s[5] = rotate(s[4], s[4]);
  s[6] = rotate(s[5], s[5]);
  s[7] = rotate(s[6], s[6]);
  const uint64_t c0 = crcOfWords(s, true, ~b);
  uint64_t t[8];
  t[0] = rotate(a, b);
  t[1] = rotate(c0, t[0]);
  t[2] = rotate(b, t[1]);
  t[3] = rotate(c0, t[2]);
  t[4] = rotate(a, t[3]);
  t[5] = rotate(c0, t[4]);
  t[6] = rotate(b, t[5]);
  t[7] = rotate(t[6], t[6]);
  KvDwgR21HeaderCheckData record;
  record.firstCheck = c0;
  record.secondCheck = crcOfWords(t, false, ~a);
  record.randomA = a;
  record.randomB = b;
  record.scatteredFlags = scattered;
  return record;
}

void KvDwgR21HeaderCheckData::read(const uint8_t* bytes) {
  using KvDwgR18Bytes::get64;
  firstCheck = get64(bytes);
  secondCheck = get64(bytes + 8);
  randomA = get64(bytes + 16);
  randomB = get64(bytes + 24);
  scatteredFlags = get64(bytes + 32);
}

void KvDwgR21HeaderCheckData::write(uint8_t* bytes) const {
  using KvDwgR18Bytes::put64;
  put64(bytes, firstCheck);
  put64(bytes + 8, secondCheck);
  put64(bytes + 16, randomA);
  put64(bytes + 24, randomB);
  put64(bytes + 32, scatteredFlags);
}

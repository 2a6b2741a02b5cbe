#include "KvDwgR18Checksums.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KvDwgR18Format.h"

namespace {

// The largest block whose sums cannot overflow 32 bits before the modulo (RFC 1950).
constexpr size_t kAdlerBlock = 5552;
constexpr uint32_t kAdlerModulus = 65521;

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

}  // namespace

uint32_t kvdbR18PageChecksum(uint32_t seed, const uint8_t* bytes, size_t length) {
  uint32_t sum1 = seed & 0xFFFF;
  uint32_t sum2 = seed >> 16;
  while (length > 0) {
    const size_t n = length < kAdlerBlock ? length : kAdlerBlock;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: sum2 gains sixteen times sum1 as it stood before the step, and each
    // byte weighted 16 down to 1. The lanes gather the step sums, their running totals and the
    // weighted bytes; the totals are taken once a block.
    if (n >= 16) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i stepSums = zero;  // bytes so far, in two lanes
      __m128i before = zero;    // for each step, the bytes of the steps before it
      __m128i weighted = zero;
      const size_t steps = n / 16;
      for (size_t k = 0; k < steps; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        before = _mm_add_epi32(before, stepSums);
        stepSums = _mm_add_epi32(stepSums, _mm_sad_epu8(x, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), weightsLow));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), weightsHigh));
      }
      alignas(16) uint32_t lanes[3][4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), stepSums);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), before);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
      // The block bound keeps the true sums within 32 bits, so wrapping lanes add up exactly.
      sum2 += uint32_t(16 * steps) * sum1 + 16 * (lanes[1][0] + lanes[1][2]) + lanes[2][0] +
              lanes[2][1] + lanes[2][2] + lanes[2][3];
      sum1 += lanes[0][0] + lanes[0][2];
      i = 16 * steps;
    }
#endif
    // Eight bytes a step: sum2 gains eight times the old sum1 and each byte as often as it is
    // counted from there on.
    for (; i + 8 <= n; i += 8) {
      const uint8_t* b = bytes + i;
      sum2 += 8 * sum1 + 8 * b[0] + 7 * b[1] + 6 * b[2] + 5 * b[3] + 4 * b[4] + 3 * b[5] +
              2 * b[6] + b[7];
      sum1 += uint32_t(b[0]) + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + b[7];
    }
    for (; i < n; ++i) {
      sum1 += bytes[i];
      sum2 += sum1;
    }
    sum1 %= kAdlerModulus;
    sum2 %= kAdlerModulus;
    bytes += n;
    length -= n;
  }
  return (sum2 << 16) | sum1;
}

void kvdbR18HeaderMask(uint8_t* bytes, size_t length) {
  uint32_t state = KvDwgR18::kMaskSeed;
  for (size_t i = 0; i < length; ++i) {
    state = state * KvDwgR18::kMaskMultiplier + KvDwgR18::kMaskIncrement;
    bytes[i] = uint8_t(state >> 16);
  }
}

uint32_t kvdbCrc32(uint32_t crc, const uint8_t* bytes, size_t length) {
  uint32_t r = ~crc;
  for (size_t i = 0; i < length; ++i)
    r = (r >> 8) ^ kCrcTable[(r ^ bytes[i]) & 0xFF];
  return ~r;
}

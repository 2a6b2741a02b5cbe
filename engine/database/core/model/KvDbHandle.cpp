#include "KvDbHandle.h"

#include <bit>
#include <cstring>

#include "KvString.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

template <typename Char>
int writeDigits(uint64_t value, Char* buffer) noexcept {
  // Whole bytes from the most significant non-zero one; the lowest byte always counts, and the
  // first byte written drops its leading zero digit.
  int byte = 7;
  while (byte > 0 && ((value >> (byte * 8)) & 0xFF) == 0)
    --byte;
  int n = 0;
  const unsigned first = (value >> (byte * 8)) & 0xFF;
  if (first >= 16) buffer[n++] = static_cast<Char>(kHexDigits[first >> 4]);
  buffer[n++] = static_cast<Char>(kHexDigits[first & 0xF]);
  for (--byte; byte >= 0; --byte) {
    const unsigned b = (value >> (byte * 8)) & 0xFF;
    buffer[n++] = static_cast<Char>(kHexDigits[b >> 4]);
    buffer[n++] = static_cast<Char>(kHexDigits[b & 0xF]);
  }
  buffer[n] = 0;
  return n;
}

template <typename Char>
KvDbHandle parseHex(const Char* p, const Char* end) noexcept {
  while (p != end && (*p == ' ' || *p == '\t'))
    ++p;
  uint64_t value = 0;
  for (; p != end; ++p) {
    const auto c = static_cast<KvChar>(static_cast<std::make_unsigned_t<Char>>(*p));
    const bool digit =
        (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    if (!digit) return KvDbHandle();
    value = value * 16 + static_cast<uint64_t>(kvdbHexDigitValue(c));
  }
  return KvDbHandle(value);
}

// The eight hexadecimal digits of v as the characters of one word, the most significant at the
// lowest address: each nibble spread into a byte of its own, then turned into '0' to '9' or 'A'
// to 'F' lane by lane, no lane carrying into the next.
uint64_t eightHexDigits(uint32_t v) {
  uint64_t x = v;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
  // A lane above 9 is pushed past 15 by adding 6, which sets its bit 4.
  const uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
  return __builtin_bswap64(x + 0x3030303030303030ull + letters * 7);
}

void storeEight(char* dst, uint64_t text) { std::memcpy(dst, &text, 8); }

// The narrow form, which every handle a DXF file holds is written through: whole words of
// digits, the leading zeros shifted out, which also brings the terminator.
int writeNarrowDigits(uint64_t value, char* buffer) noexcept {
  if constexpr (std::endian::native != std::endian::little) return writeDigits(value, buffer);
  const int n = (67 - std::countl_zero(value | 1)) / 4;
  if (n <= 8) {
    storeEight(buffer, eightHexDigits(uint32_t(value)) >> (8 * (8 - n)));
    buffer[n] = 0;
    return n;
  }
  storeEight(buffer, eightHexDigits(uint32_t(value >> 32)) >> (8 * (16 - n)));
  storeEight(buffer + n - 8, eightHexDigits(uint32_t(value)));
  buffer[n] = 0;
  return n;
}

}  // namespace

KvString KvDbHandle::toHexText() const {
  KvChar buffer[kMaxHexTextLength + 1];
  const int n = writeHexText(buffer);
  return KvString(buffer, n);
}

int KvDbHandle::writeHexText(KvChar* buffer) const noexcept { return writeDigits(value_, buffer); }
int KvDbHandle::writeHexText(char* buffer) const noexcept {
  return writeNarrowDigits(value_, buffer);
}

KvDbHandle KvDbHandle::fromHexText(const KvChar* text) noexcept {
  return text ? fromHexText(std::u16string_view(text)) : KvDbHandle();
}
KvDbHandle KvDbHandle::fromHexText(const char* text) noexcept {
  return text ? fromHexText(std::string_view(text)) : KvDbHandle();
}
KvDbHandle KvDbHandle::fromHexText(std::u16string_view text) noexcept {
  return parseHex(text.data(), text.data() + text.size());
}
KvDbHandle KvDbHandle::fromHexText(std::string_view text) noexcept {
  return parseHex(text.data(), text.data() + text.size());
}

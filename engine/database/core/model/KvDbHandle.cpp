#include "KvDbHandle.h"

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

}  // namespace

KvString KvDbHandle::toHexText() const {
  KvChar buffer[kMaxHexTextLength + 1];
  const int n = writeHexText(buffer);
  return KvString(buffer, n);
}

int KvDbHandle::writeHexText(KvChar* buffer) const noexcept { return writeDigits(value_, buffer); }
int KvDbHandle::writeHexText(char* buffer) const noexcept { return writeDigits(value_, buffer); }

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

#include "KvTextConversion.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "KvRaise.h"
#include "KvString.h"

namespace {

// Room for the worst case of a conversion: `perInput` output units for each input unit.
int32_t worstCase(int32_t length, int32_t perInput) {
  const int64_t n = int64_t(length) * perInput + 1;
  if (n > std::numeric_limits<int32_t>::max()) kvThrowError(eOutOfMemory);
  return int32_t(n);
}

int hexValue(uint32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

template <class C>
uint32_t unitAt(const C* text, size_t i) {
  return uint32_t(static_cast<std::make_unsigned_t<C>>(text[i]));
}

template <class C>
bool hexDigitsAt(const C* text, size_t from) {
  for (size_t i = from; i < from + 4; ++i)
    if (hexValue(unitAt(text, i)) < 0) return false;
  return true;
}

template <class C>
uint16_t hexAt(const C* text, size_t from) {
  uint32_t v = 0;
  for (size_t i = from; i < from + 4; ++i)
    v = v << 4 | uint32_t(hexValue(unitAt(text, i)));
  return uint16_t(v);
}

template <class C>
bool isEscape(const C* text, size_t available, uint32_t letter, size_t length) {
  if (available < length || unitAt(text, 0) != '\\' || unitAt(text, 2) != '+') return false;
  const uint32_t l = unitAt(text, 1);
  return l == letter || l == letter + ('a' - 'A');
}

template <class C>
bool isUnicodeEscape(const C* text, size_t available) {
  return isEscape(text, available, 'U', 7) && hexDigitsAt(text, 3);
}

template <class C>
bool isMbcsEscape(const C* text, size_t available) {
  if (!isEscape(text, available, 'M', 8)) return false;
  const uint32_t digit = unitAt(text, 3);
  return digit >= '1' && digit <= '5' && hexDigitsAt(text, 4);
}

// The digit of a "\M+" escape names one of the CJK code pages.
constexpr KvCodePage kMbcsCodePages[6] = {kvCodePageUndefined, KvCodePage(38), KvCodePage(41),
                                          KvCodePage(40),      KvCodePage(42), KvCodePage(39)};

int mbcsDigitOf(KvCodePage codePage) {
  switch (int32_t(codePage)) {
    case 22:
    case 38:
      return 1;
    case 24:
    case 41:
      return 2;
    case 25:
    case 40:
      return 3;
    case 26:
    case 42:
      return 4;
    case 31:
    case 39:
      return 5;
    default:
      return 0;
  }
}

constexpr char kHex[] = "0123456789ABCDEF";

template <class C>
void writeHex4(C* out, uint16_t v) {
  for (int i = 0; i < 4; ++i)
    out[i] = C(kHex[(v >> (12 - 4 * i)) & 0xF]);
}

// Converts in the given code page; the caller has resolved UTF-8 already.
void multiByteToWide(KvCodePage cp, const unsigned char* s, int32_t n, KvArray<KvChar>& out) {
  // A byte gives at most one unit, except a two-byte code kept as an 8-unit escape.
  out.resize(worstCase(n, 4));
  KvChar* w = out.writableData();
  KvChar* const start = w;
  const bool doubleByte = kvrxIsDoubleByteCodePage(cp);
  for (int32_t i = 0; i < n && s[i];) {
    const unsigned char b = s[i];
    const size_t left = size_t(n - i);
    if (b == '\\' && isUnicodeEscape(reinterpret_cast<const char*>(s + i), left)) {
      *w++ = kvrxParseUnicodeEscape(reinterpret_cast<const char*>(s + i));
      i += 7;
      continue;
    }
    if (b == '\\' && isMbcsEscape(reinterpret_cast<const char*>(s + i), left)) {
      KvCodePage named;
      const uint16_t code = kvrxParseMbcsEscape(reinterpret_cast<const char*>(s + i), named);
      KvChar unit;
      if (kvrxMultiByteCodeToWide(code, named, unit) == eOk) {
        *w++ = unit;
      } else {
        for (int k = 0; k < 8; ++k)
          *w++ = KvChar(s[i + k]);
      }
      i += 8;
      continue;
    }
    if (b < 0x80) {
      *w++ = b;
      ++i;
      continue;
    }
    uint16_t code = b;
    int used = 1;
    if (kvrxIsLeadByte(b, cp)) {
      if (i + 1 < n && s[i + 1]) {
        code = uint16_t(b << 8 | s[i + 1]);
        used = 2;
      } else {
        KvChar alone;
        if (kvrxMultiByteCodeToWide(b, KvCodePage(1), alone) == eOk && alone != 0 &&
            alone != u'?') {
          *w++ = alone;
          ++i;
          continue;
        }
      }
    }
    KvChar unit;
    if (kvrxMultiByteCodeToWide(code, cp, unit) == eOk && unit != 0 && unit != u'?') {
      *w++ = unit;
    } else if (doubleByte && used == 2) {
      w += kvrxFormatMbcsEscape(code, cp, w, 8);
    } else {
      *w++ = KvChar(code);
    }
    i += used;
  }
  *w = 0;
  out.resize(int32_t(w - start) + 1);
}

}  // namespace

// --- UTF-8 ----------------------------------------------------------------------------------

int32_t kvrxWideToUtf8(const KvChar* text, int32_t length, KvArray<char>& out) {
  if (length == 0) length = text ? int32_t(std::char_traits<KvChar>::length(text)) : 0;
  out.resize(worstCase(length, 3));
  char* o = out.writableData();
  char* const start = o;
  int32_t replaced = 0;
  for (int32_t i = 0; i < length; ++i) {
    uint32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDFFF) {
      const bool paired =
          u <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
      if (!paired) {
        ++replaced;
        u = 0xFFFD;
      } else {
        const uint32_t cp = ((u - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00) + 0x10000;
        ++i;
        *o++ = char(0xF0 | cp >> 18);
        *o++ = char(0x80 | ((cp >> 12) & 0x3F));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
        continue;
      }
    }
    if (u < 0x80) {
      *o++ = char(u);
    } else if (u < 0x800) {
      *o++ = char(0xC0 | u >> 6);
      *o++ = char(0x80 | (u & 0x3F));
    } else {
      *o++ = char(0xE0 | u >> 12);
      *o++ = char(0x80 | ((u >> 6) & 0x3F));
      *o++ = char(0x80 | (u & 0x3F));
    }
  }
  *o = 0;
  out.resize(int32_t(o - start) + 1);
  return replaced;
}

bool kvrxUtf8ToWide(const char* bytes, int32_t length, KvArray<KvChar>& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  if (length == 0) length = bytes ? int32_t(std::strlen(bytes)) : 0;
  out.resize(worstCase(length, 1));
  KvChar* w = out.writableData();
  KvChar* const start = w;
  bool valid = true;
  // Continuation bytes are only looked at inside the given length.
  auto continuation = [&](int32_t at) { return at < length && (s[at] & 0xC0) == 0x80; };
  // Bytes 0xF8 to 0xFF lead no UTF-8 sequence, and a four-byte form beyond U+10FFFF is none
  // either: both mark the text invalid so that it is read in the system code page instead.
  for (int32_t i = 0; i < length && s[i];) {
    const unsigned char b = s[i];
    if (b >= 0xF0 && b <= 0xF7 && continuation(i + 1) && continuation(i + 2) &&
        continuation(i + 3)) {
      const uint32_t cp = uint32_t(b & 0x07) << 18 | uint32_t(s[i + 1] & 0x3F) << 12 |
                          uint32_t(s[i + 2] & 0x3F) << 6 | uint32_t(s[i + 3] & 0x3F);
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        *w++ = KvChar((cp >> 10) + 0xD7C0);
        *w++ = KvChar(0xDC00 | (cp & 0x3FF));
        i += 4;
      } else {
        *w++ = b;
        valid = false;
        ++i;
      }
    } else if (b >= 0xE0 && b <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
      *w++ = KvChar((b & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
      i += 3;
    } else if (b >= 0xC0 && b <= 0xDF && continuation(i + 1)) {
      *w++ = KvChar((b & 0x1F) << 6 | (s[i + 1] & 0x3F));
      i += 2;
    } else {
      if (b >= 0x80) valid = false;
      *w++ = b;
      ++i;
    }
  }
  *w = 0;
  out.resize(int32_t(w - start) + 1);
  return valid;
}

// --- whole texts ----------------------------------------------------------------------------

void kvrxWideToMultiByte(KvCodePage codePage, const KvChar* text, int32_t length,
                         KvArray<char>& out) {
  const KvCodePage cp = kvrxResolveCodePage(codePage);
  if (length <= 0 || !text) {
    out.resize(1);
    out.writableAt(0) = 0;
    return;
  }
  if (cp == kvCodePageUtf8) {
    int32_t n = 0;
    while (n < length && text[n])
      ++n;
    kvrxWideToUtf8(text, n, out);
    if (n == 0) {
      out.resize(1);
      out.writableAt(0) = 0;
    }
    return;
  }
  out.resize(worstCase(length, 7));  // a unit gives at most a 7-byte escape
  char* o = out.writableData();
  char* const start = o;
  for (int32_t i = 0; i < length && text[i]; ++i) {
    const KvChar u = text[i];
    if (u < 0x80) {
      *o++ = char(u);
      continue;
    }
    uint16_t code;
    if (kvrxWideCharToMultiByteCode(u, cp, code, false) == eOk) {
      if (code > 0xFF) *o++ = char(code >> 8);
      *o++ = char(code);
    } else {
      o += kvrxFormatUnicodeEscape(u, o, 7);
    }
  }
  *o = 0;
  out.resize(int32_t(o - start) + 1);
}

void kvrxMultiByteToWide(KvCodePage codePage, const char* bytes, int32_t length,
                         KvArray<KvChar>& out) {
  const KvCodePage cp = kvrxResolveCodePage(codePage);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  if (length <= 0 || !bytes) {
    out.resize(1);
    out.writableAt(0) = 0;
    return;
  }
  if (cp == kvCodePageUtf8) {
    int32_t n = 0;
    while (n < length && s[n])
      ++n;
    if (n == 0 || kvrxUtf8ToWide(bytes, n, out)) {
      if (n == 0) {
        out.resize(1);
        out.writableAt(0) = 0;
      }
      return;
    }
    // Not UTF-8 after all: read it in the system code page when the caller asked for UTF-8
    // itself; when UTF-8 came from the system code page there is nothing else to try.
    multiByteToWide(codePage == kvCodePageUtf8 ? kvrxSystemCodePage() : cp, s, length, out);
    return;
  }
  multiByteToWide(cp, s, length, out);
}

bool kvrxIsPlainAscii(const char* bytes, int32_t length) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  // Eight bytes at a time: no high bit, no zero byte, no backslash.
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  constexpr uint64_t kBackslashes = kOnes * uint8_t('\\');
  const auto hasZeroByte = [](uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; };
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t w;
    std::memcpy(&w, s + i, sizeof w);
    if ((w & kHighs) != 0 || hasZeroByte(w) || hasZeroByte(w ^ kBackslashes)) return false;
  }
  for (; i < length; ++i)
    if (s[i] == 0 || s[i] >= 0x80 || s[i] == '\\') return false;
  return true;
}

KvString kvrxWidenPlainAscii(const char* bytes, int32_t length) {
  KvString text;
  if (length <= 0) return text;
  kvrxWidenPlainAsciiTo(bytes, length, text.writableBufferOfLength(length));
  text.commitWritableBuffer(length);
  return text;
}

void kvrxWidenPlainAsciiTo(const char* bytes, int32_t length, void* out) {
  auto* to = static_cast<unsigned char*>(out);
  int32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four bytes spread to four units at a time.
    for (; i + 4 <= length; i += 4) {
      uint32_t b;
      std::memcpy(&b, bytes + i, sizeof b);
      const uint64_t units = uint64_t(b & 0xFFu) | uint64_t(b & 0xFF00u) << 8 |
                             uint64_t(b & 0xFF0000u) << 16 | uint64_t(b & 0xFF000000u) << 24;
      std::memcpy(to + 2 * i, &units, sizeof units);
    }
  }
  for (; i < length; ++i) {
    const KvChar unit = KvChar(uint8_t(bytes[i]));
    std::memcpy(to + 2 * i, &unit, sizeof unit);
  }
}

KvString kvrxDecodeCharEscapes(const KvString& text) {
  if (text.indexOf(u"\\U+") < 0 && text.indexOf(u"\\M+") < 0) return text;
  const KvChar* s = text.wideText();
  const int32_t n = text.charCount();
  KvString result;
  KvChar* w = result.writableBuffer(n);
  KvChar* const start = w;
  for (int32_t i = 0; i < n;) {
    const size_t left = size_t(n - i);
    if (kvrxIsUnicodeEscape(s + i, left)) {
      *w++ = kvrxParseUnicodeEscape(s + i);
      i += 7;
      continue;
    }
    if (kvrxIsMbcsEscape(s + i, left)) {
      KvCodePage named;
      const uint16_t code = kvrxParseMbcsEscape(s + i, named);
      KvChar unit;
      if (kvrxMultiByteCodeToWide(code, named, unit) == eOk) {
        *w++ = unit;
        i += 8;
        continue;
      }
    }
    *w++ = s[i++];
  }
  result.commitWritableBuffer(int32_t(w - start));
  return result;
}

KvResult kvrxWideCharToMultiByteCodeLinked(KvChar unit, KvCodePage codePage, uint16_t& code) {
  return kvrxWideCharToMultiByteCode(unit, codePage, code, true);
}

// --- escapes --------------------------------------------------------------------------------

bool kvrxIsUnicodeEscape(const KvChar* text, size_t available) {
  return isUnicodeEscape(text, available);
}
bool kvrxIsUnicodeEscape(const char* text, size_t available) {
  return isUnicodeEscape(text, available);
}
bool kvrxIsMbcsEscape(const KvChar* text, size_t available) {
  return isMbcsEscape(text, available);
}
bool kvrxIsMbcsEscape(const char* text, size_t available) { return isMbcsEscape(text, available); }

KvChar kvrxParseUnicodeEscape(const KvChar* text) { return KvChar(hexAt(text, 3)); }
KvChar kvrxParseUnicodeEscape(const char* text) { return KvChar(hexAt(text, 3)); }

uint16_t kvrxParseMbcsEscape(const KvChar* text, KvCodePage& codePage) {
  codePage = kMbcsCodePages[unitAt(text, 3) - '0'];
  return hexAt(text, 4);
}
uint16_t kvrxParseMbcsEscape(const char* text, KvCodePage& codePage) {
  codePage = kMbcsCodePages[unitAt(text, 3) - '0'];
  return hexAt(text, 4);
}

int32_t kvrxFormatUnicodeEscape(KvChar unit, char* out, size_t capacity) {
  if (capacity < 7) return 0;
  out[0] = '\\';
  out[1] = 'U';
  out[2] = '+';
  writeHex4(out + 3, unit);
  return 7;
}

int32_t kvrxFormatMbcsEscape(uint16_t code, KvCodePage codePage, KvChar* out, size_t capacity) {
  if (capacity < 8) return 0;
  out[0] = u'\\';
  out[1] = u'M';
  out[2] = u'+';
  out[3] = KvChar(u'0' + mbcsDigitOf(codePage));
  writeHex4(out + 4, code);
  return 8;
}

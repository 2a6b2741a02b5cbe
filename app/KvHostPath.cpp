#include "KvHostPath.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// A byte that begins no well-formed UTF-8 sequence travels as the lone low surrogate U+DC80 to
// U+DCFF, which no well-formed text holds, so that a file name of any bytes comes back to the
// system exactly as it came.
constexpr char16_t kEscapeBase = 0xDC00;

bool isEscape(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

// The length of the well-formed UTF-8 sequence at s (no overlong form, no surrogate, nothing
// above U+10FFFF) and its code point; 0 when there is none.
int wellFormedSequence(const unsigned char* s, size_t left, uint32_t& code) {
  const unsigned char b = s[0];
  if (b < 0x80) {
    code = b;
    return 1;
  }
  int length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    code = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    code = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < size_t(length)) return 0;
  for (int i = 1; i < length; ++i) {
    const unsigned char c = s[i];
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
    code = code << 6 | (c & 0x3F);
  }
  return length;
}

void appendUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | code >> 6);
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | code >> 12);
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | code >> 18);
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

void appendEscapedByte(unsigned char byte, std::string& out) {
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  out += escape;
}

// The units as UTF-8; an escaped byte becomes the byte itself, or "\xHH" when shown.
void encode(std::u16string_view units, bool shown, std::string& out) {
  out.clear();
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      appendUtf8(0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00),
                 out);
      ++i;
    } else if (isEscape(unit)) {
      const auto byte = static_cast<unsigned char>(unit - kEscapeBase);
      if (shown)
        appendEscapedByte(byte, out);
      else
        out += char(byte);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      appendUtf8(0xFFFD, out);
    } else {
      appendUtf8(unit, out);
    }
  }
}

}  // namespace

bool kvHostBytes(const KvString& text, std::string& bytes) {
  const std::u16string_view units = text.view();
  if (units.find(u'\0') != std::u16string_view::npos) return false;
  encode(units, false, bytes);
  return true;
}

std::string kvHostShown(const KvString& text) {
  std::string shown;
  encode(text.view(), true, shown);
  return shown;
}

std::string kvHostShown(const std::string& bytes) { return kvHostShown(kvHostText(bytes.c_str())); }

bool kvHostPath(const KvString& name, std::string& path) {
  if (!kvHostBytes(name, path)) return false;
  // Backslash never occurs inside a multibyte UTF-8 sequence, so bytes can be replaced as is.
  for (char& c : path)
    if (c == '\\') c = '/';
  return true;
}

KvString kvHostText(const char* text) {
  if (!text || !*text) return KvString();
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const size_t length = std::strlen(text);
  std::u16string units;
  units.reserve(length);
  for (size_t i = 0; i < length;) {
    uint32_t code = 0;
    const int used = wellFormedSequence(s + i, length - i, code);
    if (used == 0) {
      units += char16_t(kEscapeBase + s[i]);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      units += char16_t(0xD800 + ((code - 0x10000) >> 10));
      units += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      units += char16_t(code);
    }
    i += size_t(used);
  }
  return KvString(reinterpret_cast<const KvChar*>(units.data()), int32_t(units.size()));
}

KvString kvHostErrorText(int errorNumber) {
  char buffer[256];
  // The GNU form returns its text, which need not be in the buffer.
  const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
  return kvHostText(text);
}

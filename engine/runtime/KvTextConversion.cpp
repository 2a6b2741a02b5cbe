#include "KvTextConversion.h"

// Interim conversions: UTF-8 for its own code page, every other code page read as Latin-1.
// The code page table replaces the Latin-1 mapping.

KvCodePage kvrxResolveCodePage(KvCodePage codePage) {
  return codePage == kvCodePageSystem ? kvCodePageAnsi1252 : codePage;
}

namespace {

void decodeUtf8(const unsigned char* s, int32_t length, KvArray<KvChar>& out) {
  for (int32_t i = 0; i < length;) {
    const unsigned char b = s[i];
    int32_t need = b < 0x80             ? 0
                   : (b & 0xE0) == 0xC0 ? 1
                   : (b & 0xF0) == 0xE0 ? 2
                   : (b & 0xF8) == 0xF0 ? 3
                                        : -1;
    if (need < 0 || i + need >= length) {
      out.pushBack(KvChar(b));  // not UTF-8: keep the byte as Latin-1
      ++i;
      continue;
    }
    uint32_t cp = need == 0 ? b : need == 1 ? (b & 0x1F) : need == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int32_t k = 1; k <= need; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (!ok) {
      out.pushBack(KvChar(b));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.pushBack(KvChar(0xD800 + (cp >> 10)));
      out.pushBack(KvChar(0xDC00 + (cp & 0x3FF)));
    } else {
      out.pushBack(KvChar(cp));
    }
    i += need + 1;
  }
}

void encodeUtf8(const KvChar* w, int32_t length, KvArray<char>& out) {
  for (int32_t i = 0; i < length; ++i) {
    uint32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      c = ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00) + 0x10000;
      ++i;
    }
    if (c < 0x80) {
      out.pushBack(char(c));
    } else if (c < 0x800) {
      out.pushBack(char(0xC0 | (c >> 6)));
      out.pushBack(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.pushBack(char(0xE0 | (c >> 12)));
      out.pushBack(char(0x80 | ((c >> 6) & 0x3F)));
      out.pushBack(char(0x80 | (c & 0x3F)));
    } else {
      out.pushBack(char(0xF0 | (c >> 18)));
      out.pushBack(char(0x80 | ((c >> 12) & 0x3F)));
      out.pushBack(char(0x80 | ((c >> 6) & 0x3F)));
      out.pushBack(char(0x80 | (c & 0x3F)));
    }
  }
}

}  // namespace

void kvrxMultiByteToWide(KvCodePage codePage, const char* bytes, int32_t length,
                         KvArray<KvChar>& out) {
  out.clear();
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  if (kvrxResolveCodePage(codePage) == kvCodePageUtf8) {
    decodeUtf8(s, length, out);
  } else {
    for (int32_t i = 0; i < length; ++i)
      out.pushBack(KvChar(s[i]));
  }
  out.pushBack(0);
}

void kvrxWideToMultiByte(KvCodePage codePage, const KvChar* text, int32_t length,
                         KvArray<char>& out) {
  out.clear();
  if (kvrxResolveCodePage(codePage) == kvCodePageUtf8) {
    encodeUtf8(text, length, out);
  } else {
    for (int32_t i = 0; i < length; ++i)
      out.pushBack(text[i] < 0x100 ? char(text[i]) : '?');
  }
  out.pushBack(0);
}

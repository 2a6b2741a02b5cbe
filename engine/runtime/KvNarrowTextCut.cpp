#include "KvNarrowTextCut.h"

#include "KvCodePageTable.h"

namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The size of the escape that starts at text[at]; 0 when none does.
int32_t escapeSize(const char* text, int32_t at, int32_t length) {
  const int32_t left = length - at;
  if (left < 7 || text[at] != '\\' || text[at + 2] != '+') return 0;
  int32_t digitsAt = 0;
  if (text[at + 1] == 'U' || text[at + 1] == 'u') {
    digitsAt = at + 3;
  } else if ((text[at + 1] == 'M' || text[at + 1] == 'm') && left >= 8 && text[at + 3] >= '1' &&
             text[at + 3] <= '5') {
    digitsAt = at + 4;
  } else {
    return 0;
  }
  for (int32_t i = 0; i < 4; ++i)
    if (!isHex(text[digitsAt + i])) return 0;
  return digitsAt + 4 - at;
}

int32_t utf8SequenceSize(uint8_t lead) {
  if (lead >= 0xF0) return lead <= 0xF4 ? 4 : 1;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

int32_t kvrxNarrowTextCut(const char* text, int32_t length, int32_t maxBytes,
                          KvCodePage codePage) {
  if (maxBytes <= 0 || length <= 0 || !text) return 0;
  if (length <= maxBytes) return length;
  const KvCodePage cp = kvrxResolveCodePage(codePage);
  const bool utf8 = cp == kvCodePageUtf8;
  const bool doubleByte = !utf8 && kvrxIsDoubleByteCodePage(cp);
  // Characters are taken from the start: in a double-byte code page a trail byte may look like
  // a backslash or a lead byte, so only a walk from the start knows where characters begin.
  int32_t at = 0;
  while (at < length) {
    int32_t size = escapeSize(text, at, length);
    if (size == 0) {
      const uint8_t byte = uint8_t(text[at]);
      if (utf8) {
        size = utf8SequenceSize(byte);
      } else if (doubleByte && kvrxIsLeadByte(byte, cp)) {
        size = 2;
      } else {
        size = 1;
      }
      // A sequence cut off by the end of the text is the text's last character.
      if (size > length - at) size = length - at;
    }
    if (at + size > maxBytes) break;
    at += size;
  }
  return at;
}

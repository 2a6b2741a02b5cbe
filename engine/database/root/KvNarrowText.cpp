#include "KvNarrowText.h"

#include <string>

#include "KvCodePageTable.h"
#include "KvTextConversion.h"

void KvNarrowTextWalker::start(const char* text, int32_t length, KvCodePage codePage) {
  text_ = text;
  length_ = text ? length : 0;
  position_ = 0;
  current_ = 0;
  doubleByte_ = kvrxIsDoubleByteCodePage(codePage);
  codePage_ = codePage;
}

int16_t KvNarrowTextWalker::next() {
  if (position_ >= length_) return 0;
  current_ = position_;
  const uint8_t lead = uint8_t(text_[position_++]);
  if (doubleByte_ && position_ < length_ && kvrxIsLeadByte(lead, codePage_)) {
    const uint8_t trail = uint8_t(text_[position_++]);
    return int16_t(uint16_t(lead << 8 | trail));
  }
  return int16_t(int8_t(lead));
}

// A piece holds every character read, the last one of the text too, and 0 comes only once the
// text is used up: pieces that left out their last character would lose it from the file.
int32_t KvNarrowTextWalker::takeBytes(int32_t maxBytes, KvAnsiString& piece) {
  if (position_ >= length_) {
    piece = KvAnsiString();
    return 0;
  }
  const int32_t from = position_;
  do {
    next();
  } while (position_ < length_ && position_ - from < maxBytes);
  piece = KvAnsiString(text_ + from, position_ - from, codePage_);
  return position_ < length_ ? 3 : 1;
}

bool kvNarrowTextIsPlain(const char* text, int32_t length, KvCodePage codePage) {
  if (kvrxIsDoubleByteCodePage(codePage)) return false;
  for (int32_t i = 0; i < length; ++i)
    if (text[i] == '\\') return false;
  return true;
}

namespace {

void appendCode(uint16_t code, std::string& out) {
  if (code > 0xFF) out.push_back(char(code >> 8));
  out.push_back(char(code & 0xFF));
}

void appendEscape(KvChar unit, std::string& out) {
  char escape[8];
  const int32_t n = kvrxFormatUnicodeEscape(unit, escape, sizeof escape);
  out.append(escape, size_t(n));
}

// The character's code in the code page when it converts there and back unchanged.
bool convertsExactly(KvChar unit, KvCodePage codePage, uint16_t& code) {
  if (kvrxWideCharToMultiByteCode(unit, codePage, code, false) != eOk) return false;
  KvChar back = 0;
  return kvrxMultiByteCodeToWide(code, codePage, back) == eOk && back == unit;
}

}  // namespace

void kvAppendTextAsNarrow(const KvChar* text, int32_t length, KvCodePage textCodePage,
                          KvCodePage targetCodePage, std::string& out) {
  const KvCodePage source = kvrxCodePageAlias(textCodePage);
  const bool targetDoubleByte = kvrxIsDoubleByteCodePage(targetCodePage);
  for (int32_t i = 0; i < length && text[i] != 0; ++i) {
    const KvChar unit = text[i];
    if (unit <= 126) {
      out.push_back(char(unit));
      continue;
    }
    if (!targetDoubleByte && targetCodePage != source) {
      appendEscape(unit, out);
      continue;
    }
    uint16_t code = 0;
    if (convertsExactly(unit, targetCodePage, code)) {
      if (targetCodePage == source)
        appendCode(code, out);
      else
        appendEscape(unit, out);
    } else if (convertsExactly(unit, source, code)) {
      appendCode(code, out);
    } else {
      appendEscape(unit, out);
    }
  }
}

void kvTextToNarrow(const KvChar* text, int32_t length, KvCodePage textCodePage,
                    KvCodePage targetCodePage, KvAnsiString& out) {
  std::string bytes;
  kvAppendTextAsNarrow(text, length, textCodePage, targetCodePage, bytes);
  out = KvAnsiString(bytes.data(), int32_t(bytes.size()), targetCodePage);
}

#include "KvSymbolNameCursor.h"

#include "KvCodePageTable.h"
#include "KvPlatformText.h"
#include "KvRaise.h"

namespace {

// Letters and digits of the wide character classes, the same on every machine: ASCII letters
// and digits, every letter that has a case, the uncased Latin-1 letters and superscript digits,
// and the CJK ideographs, kana and Hangul syllables of the double-byte code pages.
bool isAlphanumeric(KvChar c) {
  if (c < 128) return (c >= u'0' && c <= u'9') || ((c | 0x20) >= u'a' && (c | 0x20) <= u'z');
  if (kvrxToUpper(c) != c || kvrxToLower(c) != c) return true;
  switch (c) {
    case 0xAA:
    case 0xBA:
    case 0xDF:
    case 0xB5:
    case 0xB2:
    case 0xB3:
    case 0xB9:
    case 0xFF:
      return true;
    default:
      break;
  }
  return (c >= 0x3041 && c <= 0x30FF && c != 0x30FB) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF10 && c <= 0xFF19) ||
         (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A) ||
         (c >= 0xFF66 && c <= 0xFF9F);
}

}  // namespace

void KvSymbolNameCursor::attach(const KvString& name, KvCodePage codePage) {
  if (name.charCount() > kMaxLength) kvThrowError(eInvalidInput);
  codePage_ = codePage;
  current_ = 0;
  fetched_ = false;
  name_ = name;
  length_ = name_.charCount();
  position_ = 0;
}

uint16_t KvSymbolNameCursor::indexOf(KvChar c) const {
  for (int32_t i = 0; i < length_; ++i)
    if (name_.charAt(i) == c) return uint16_t(i);
  return kNotFound;
}

uint16_t KvSymbolNameCursor::findAnyOf(const KvChar* set) const {
  if (!set) return kNotFound;
  for (int32_t i = 0; i < length_; ++i)
    for (const KvChar* s = set; *s; ++s)
      if (name_.charAt(i) == *s) return uint16_t(i);
  return kNotFound;
}

KvString KvSymbolNameCursor::left(int32_t n) const { return name_.firstChars(n < 0 ? 0 : n); }
KvString KvSymbolNameCursor::right(int32_t n) const { return name_.lastChars(n < 0 ? 0 : n); }

KvString KvSymbolNameCursor::replaced(KvChar from, KvChar to) const {
  KvString copy(name_);
  copy.replaceAll(from, to);
  return copy;
}

KvString KvSymbolNameCursor::concatenated(const KvString& text) const { return name_ + text; }

KvString KvSymbolNameCursor::withSuffix(const KvString& suffix) const {
  const int32_t keep = length_ - suffix.charCount();
  return keep > 0 ? name_.firstChars(keep) + suffix : suffix;
}

KvChar KvSymbolNameCursor::next() {
  current_ = 0;
  if (atEnd()) return 0;
  current_ = name_.charAt(position_++);
  fetched_ = true;
  return current_;
}

KvChar KvSymbolNameCursor::nextChecked(bool& exists) {
  current_ = 0;
  if (atEnd()) return 0;
  current_ = name_.charAt(position_++);
  exists = existsInCodePage(current_);
  return current_;
}

KvChar KvSymbolNameCursor::current() { return fetched_ ? current_ : next(); }

bool KvSymbolNameCursor::existsInCodePage(KvChar c) const {
  if (c < 128) return true;
  uint16_t code = 0;
  return kvrxWideCharToMultiByteCode(c, codePage_, code, false) == eOk;
}

KvString KvSymbolNameCursor::toUpper() const {
  KvString upper(name_);
  upper.toUpper();
  return upper;
}

KvString KvSymbolNameCursor::toR12Name() {
  position_ = 0;
  current_ = 0;
  fetched_ = false;
  KvString out;
  KvChar* buffer = out.writableBuffer(length_ + 1);
  int32_t n = 0;
  bool exists = false;
  KvChar c = nextChecked(exists);
  if (c == u'*') {
    buffer[n++] = c;
    c = nextChecked(exists);
  }
  for (; c != 0; c = nextChecked(exists)) {
    const bool kept =
        exists && (isAlphanumeric(c) || c == u'$' || c == u'-' || c == u'_' || c == u'|');
    buffer[n++] = kept ? c : u'_';
  }
  out.commitWritableBuffer(n);
  out.toUpper();
  return out;
}

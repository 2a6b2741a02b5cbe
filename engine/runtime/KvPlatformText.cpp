#include "KvPlatformText.h"

#include <locale.h>
#include <wctype.h>

namespace {

// Unicode case mapping from the C library's built-in UTF-8 locale, held privately so that the
// results never follow the process locale.
locale_t unicodeLocale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return loc;
}

bool isSurrogate(KvChar c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

KvChar kvrxToUpper(KvChar c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? KvChar(c - 32) : c;
  const locale_t loc = unicodeLocale();
  if (isSurrogate(c) || !loc) return c;
  const wint_t u = towupper_l(wint_t(c), loc);
  return u <= 0xFFFF ? KvChar(u) : c;
}

KvChar kvrxToLower(KvChar c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? KvChar(c + 32) : c;
  const locale_t loc = unicodeLocale();
  if (isSurrogate(c) || !loc) return c;
  const wint_t u = towlower_l(wint_t(c), loc);
  return u <= 0xFFFF ? KvChar(u) : c;
}

bool kvrxIsSpace(KvChar c) {
  if (c < 0x80) return c == u' ' || (c >= u'\t' && c <= u'\r');
  const locale_t loc = unicodeLocale();
  return !isSurrogate(c) && loc && iswspace_l(wint_t(c), loc);
}

int kvrxCompareIgnoringCase(const KvChar* a, const KvChar* b) {
  for (;; ++a, ++b) {
    // Names compared against one another mostly share their spelling: equal units need no
    // case mapping.
    if (*a == *b) {
      if (!*a) return 0;
      continue;
    }
    const KvChar x = kvrxToUpper(*a);
    const KvChar y = kvrxToUpper(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

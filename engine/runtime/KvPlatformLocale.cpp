#include "KvPlatformLocale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <cwchar>

namespace {

// The first character of a multibyte text in the locale's own encoding.
KvChar firstCharacter(const char* text, locale_t locale) {
  if (!text || !*text) return 0;
  const locale_t previous = uselocale(locale);
  std::mbstate_t state{};
  wchar_t wide = 0;
  const size_t used = std::mbrtowc(&wide, text, std::strlen(text), &state);
  uselocale(previous);
  if (used == size_t(-1) || used == size_t(-2)) return KvChar(static_cast<unsigned char>(*text));
  // Outside the basic plane there is no single code unit to give.
  return wide > 0xFFFF ? 0 : KvChar(wide);
}

}  // namespace

KvNumericSeparators kvrxUserNumericSeparators() {
  KvNumericSeparators result;
  // LC_CTYPE comes along so that the separators decode in the locale's encoding.
  const locale_t locale = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", locale_t(0));
  if (locale == locale_t(0)) return result;
  if (const KvChar point = firstCharacter(nl_langinfo_l(RADIXCHAR, locale), locale))
    result.decimalPoint = point;
  result.thousands = firstCharacter(nl_langinfo_l(THOUSEP, locale), locale);
  freelocale(locale);
  return result;
}

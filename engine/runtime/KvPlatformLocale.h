// The number separators of the user's locale, read through a private locale object: the process
// locale is never switched, so other threads formatting numbers at the same time are unaffected.
#ifndef KV_PLATFORM_LOCALE_H
#define KV_PLATFORM_LOCALE_H

#include "KvRuntimeTypes.h"

struct KvNumericSeparators {
  KvChar decimalPoint = u'.';
  // 0 when the locale groups no digits.
  KvChar thousands = 0;
};

// The first character of the decimal point and of the thousands separator of the numeric
// category the environment selects (LC_ALL, LC_NUMERIC, LANG). A locale the system does not know
// gives "." and no grouping, as the C locale does.
KvNumericSeparators kvrxUserNumericSeparators();

#endif  // KV_PLATFORM_LOCALE_H

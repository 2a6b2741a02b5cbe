#ifndef KV_PLATFORM_TEXT_H
#define KV_PLATFORM_TEXT_H

#include "KvRuntimeTypes.h"

// Character classification and case mapping of UTF-16 units, the same on every machine: they
// never depend on the process locale. Surrogates map to themselves.
KvChar kvrxToUpper(KvChar c);
KvChar kvrxToLower(KvChar c);
bool kvrxIsSpace(KvChar c);

// Three-way comparison of zero-terminated texts without regard to letter case: -1, 0 or 1.
// Names that differ only in the case of their letters compare equal.
int kvrxCompareIgnoringCase(const KvChar* a, const KvChar* b);

#endif  // KV_PLATFORM_TEXT_H

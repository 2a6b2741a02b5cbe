#ifndef KV_RAISE_H
#define KV_RAISE_H

#include "KvResult.h"

class KvRxClass;

// Out-of-line raisers for the small headers (arrays, smart pointers) that must not pull in the
// whole error machinery. Each throws the matching KvError type.
[[noreturn]] void kvThrowError(KvResult code);
[[noreturn]] void kvrxThrowInvalidIndex();
[[noreturn]] void kvrxThrowNotThatKindOfClass(const KvRxClass* objectClass,
                                              const KvRxClass* requiredClass);

#endif  // KV_RAISE_H

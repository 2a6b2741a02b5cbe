#ifndef KV_FORMAT_H
#define KV_FORMAT_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "KvRuntimeTypes.h"

// The engine's printf over UTF-16 and over narrow text, independent of the width of wchar_t and
// of the C locale. Conversions: d i u o x X c C s S p n e E f g G and %%, with the flags
// '-', '+', ' ', '#', '0', width and precision (digits or '*'), and the size marks h, l, ll, I64,
// z (F, L and N are read as size marks and ignored). In the wide form 's' and "ls" take KvChar text
// and "S" and "hs" narrow text; in the narrow form 's', "S", "hs" take narrow text and "ls", "lS"
// KvChar text. Text of the other width is converted with the system services' code page. A null
// string prints "(null)". 'n' consumes its argument and writes nothing.
//
// Both write at most capacity - 1 units and a terminator (nothing when capacity is 0) and return
// the length of the whole result, so a caller detects truncation by a result >= capacity and
// formats again with a copy of the argument list.
size_t kvrxFormatV(KvChar* out, size_t capacity, const KvChar* format, va_list args);
size_t kvrxFormatV(char* out, size_t capacity, const char* format, va_list args);

// An upper estimate of the formatted length, used only as a first buffer size.
int32_t kvrxFormattedLengthEstimate(const KvChar* format, va_list args);
int32_t kvrxFormattedLengthEstimate(const char* format, va_list args);

#endif  // KV_FORMAT_H

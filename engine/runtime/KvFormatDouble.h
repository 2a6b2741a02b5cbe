#ifndef KV_FORMAT_DOUBLE_H
#define KV_FORMAT_DOUBLE_H

// Printf-style text of a double for everything the engine writes into drawings and data files.
// Unlike the C library: the exponent always has a sign and exactly three digits, the fixed form
// uses the shortest digits that identify the value within the requested places and pads with
// zeros, special values read "Infinity" and "NaN", and the C locale plays no part.
//
// conversion: 'e'/'E' exponential (exponent letter as given), 'f' fixed, 'g'/'G' general
// (exponent letter 'e'/'E'); any other letter is taken as 'g'. A negative precision counts as
// 0; for the general form a precision of 0 counts as 1. option matters only for the general
// form: 0 removes trailing zeros, 1 keeps them, 2 removes them but shows at least one fraction
// digit.

#include <cstddef>

#include "KvRuntimeTypes.h"

// What callers usually provide: enough for "e" and "g" up to precision 60 and for "f" of any
// value below 1e40 at precision 16; larger texts are cut (see the return value).
inline constexpr size_t kvrxFormatDoubleBufferSize = 80;

// Writes the text and a terminating zero into buffer, never more than bufferSize characters in
// all (nothing when bufferSize is 0). Returns the length of the whole text, without the zero:
// a result >= bufferSize means the text was cut, and bufferSize = result + 1 suffices.
size_t kvrxFormatDoubleNarrow(char* buffer, size_t bufferSize, double x, char conversion,
                              int precision, int option);

// The same in UTF-16 code units, for the string form that writes into a KvString's buffer.
size_t kvrxFormatDoubleWide(KvChar* buffer, size_t bufferSize, double x, char conversion,
                            int precision, int option);

class KvString;
// Sets out to the text of x and returns it.
KvString& kvrxFormatDouble(KvString& out, double x, char conversion, int precision, int option);

#endif  // KV_FORMAT_DOUBLE_H

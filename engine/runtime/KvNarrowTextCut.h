// Where narrow text may be cut without splitting a character, for fields that hold a limited
// number of bytes.
#ifndef KV_NARROW_TEXT_CUT_H
#define KV_NARROW_TEXT_CUT_H

#include <cstdint>

#include "KvRuntimeTypes.h"

// The length of the longest start of the text, at most maxBytes bytes, that ends between two
// characters of the code page: a double-byte character (lead and trail byte), a UTF-8 sequence,
// and the escapes "\U+XXXX" and "\M+NXXXX" that stand for characters the code page lacks each
// count as one character. The text's length when it fits; 0 for a limit below 1.
int32_t kvrxNarrowTextCut(const char* text, int32_t length, int32_t maxBytes,
                          KvCodePage codePage);

#endif  // KV_NARROW_TEXT_CUT_H

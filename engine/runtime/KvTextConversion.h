#ifndef KV_TEXT_CONVERSION_H
#define KV_TEXT_CONVERSION_H

#include <cstddef>
#include <cstdint>

#include "KvArray.h"
#include "KvCodePageTable.h"
#include "KvResult.h"
#include "KvRuntimeTypes.h"

class KvString;

// Whole texts between UTF-16 and narrow text in a code page. Characters that the narrow code
// page cannot hold are written as "\U+XXXX" escapes; escapes found in narrow text are turned
// back into characters ("\U+XXXX" one unit, "\M+nXXXX" one double-byte character of the CJK
// code page that n names). Each replaces out with the converted units or bytes followed by one
// terminating zero; a zero in the input ends the text. Unmappable characters never fail.
void kvrxWideToMultiByte(KvCodePage codePage, const KvChar* text, int32_t length,
                         KvArray<char>& out);
void kvrxMultiByteToWide(KvCodePage codePage, const char* bytes, int32_t length,
                         KvArray<KvChar>& out);

// True when every byte is ASCII other than zero and the escape character '\\': such narrow text
// reads as the same UTF-16 units in every code page, and its units give back the same bytes.
bool kvrxIsPlainAscii(const char* bytes, int32_t length);
// Plain ASCII bytes (see above) as a wide string, with no narrow form to keep or widen later.
KvString kvrxWidenPlainAscii(const char* bytes, int32_t length);
// The same units in this machine's byte order, written to out, which needs no alignment.
void kvrxWidenPlainAsciiTo(const char* bytes, int32_t length, void* out);

// UTF-8 in both directions; a length of 0 means up to the terminating zero. Decoding never
// reads past the given length and answers false when the input was not valid UTF-8 (the
// offending bytes are then kept as units of their own). Encoding always gives valid UTF-8: a
// surrogate without its partner becomes U+FFFD, and the answer is how many did.
int32_t kvrxWideToUtf8(const KvChar* text, int32_t length, KvArray<char>& out);
bool kvrxUtf8ToWide(const char* bytes, int32_t length, KvArray<KvChar>& out);

// The escapes of a wide text replaced by the characters they stand for.
KvString kvrxDecodeCharEscapes(const KvString& text);

// One character through the system's font linking; without font linking on this platform it is
// the code page conversion with the system fallback.
KvResult kvrxWideCharToMultiByteCodeLinked(KvChar unit, KvCodePage codePage, uint16_t& code);

// Escape routines over the `available` units or bytes at text.
bool kvrxIsUnicodeEscape(const KvChar* text, size_t available);
bool kvrxIsUnicodeEscape(const char* text, size_t available);
bool kvrxIsMbcsEscape(const KvChar* text, size_t available);
bool kvrxIsMbcsEscape(const char* text, size_t available);
// The unit of a valid "\U+" escape.
KvChar kvrxParseUnicodeEscape(const KvChar* text);
KvChar kvrxParseUnicodeEscape(const char* text);
// The code and code page of a valid "\M+" escape.
uint16_t kvrxParseMbcsEscape(const KvChar* text, KvCodePage& codePage);
uint16_t kvrxParseMbcsEscape(const char* text, KvCodePage& codePage);
// Writers: 7 and 8 characters; nothing and 0 when the capacity is smaller.
int32_t kvrxFormatUnicodeEscape(KvChar unit, char* out, size_t capacity);
int32_t kvrxFormatMbcsEscape(uint16_t code, KvCodePage codePage, KvChar* out, size_t capacity);

#endif  // KV_TEXT_CONVERSION_H

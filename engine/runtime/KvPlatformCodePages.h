#ifndef KV_PLATFORM_CODE_PAGES_H
#define KV_PLATFORM_CODE_PAGES_H

#include <cstdint>

#include "KvRuntimeTypes.h"

// The system's character conversions for one Windows code page number, in place of the
// national-language services of the platform the drawings come from. Each code page is built
// from the C library's converters on first use, a row of 256 codes at a time as conversions ask
// for them; a built row is a table lookup and every call is safe on any thread. Conversions are
// exact: no best-fit or default characters.

bool kvrxPlatformIsValidCodePage(uint32_t windowsCodePage);
bool kvrxPlatformIsLeadByte(uint32_t windowsCodePage, uint8_t byte);

// One character, given as one byte or as a lead and a trail byte, to its UTF-16 unit; false when
// the code page does not assign it.
bool kvrxPlatformCharToWide(uint32_t windowsCodePage, const uint8_t* bytes, int count,
                            KvChar& unit);

// One UTF-16 unit to one or two bytes (lead byte first); false when the code page cannot hold it.
bool kvrxPlatformWideToChar(uint32_t windowsCodePage, KvChar unit, uint8_t bytes[2], int& count);

#endif  // KV_PLATFORM_CODE_PAGES_H

#pragma once

#include <cstdint>

#include "KvArray.h"
#include "KvRuntimeTypes.h"

// Whole-text conversion between UTF-16 and narrow text in a code page. Each replaces the
// contents of out with the converted units or bytes followed by one terminating zero; the
// length excludes that terminator. Unmappable characters never fail a conversion.
void kvrxMultiByteToWide(KvCodePage codePage, const char* bytes, int32_t length,
                         KvArray<KvChar>& out);
void kvrxWideToMultiByte(KvCodePage codePage, const KvChar* text, int32_t length,
                         KvArray<char>& out);

// The code page that kvCodePageSystem stands for.
KvCodePage kvrxResolveCodePage(KvCodePage codePage);

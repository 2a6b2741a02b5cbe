#ifndef KV_CRYPTO_TEXT_H
#define KV_CRYPTO_TEXT_H

// UTF-8 to KvString for the crypto services, whose outside texts (the store folder from the
// environment, the names inside certificates) arrive as UTF-8 and are converted here rather
// than through a code page, which needs the runtime's tables.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "KvArray.h"
#include "KvString.h"
#include "KvTextConversion.h"

// The text of the length bytes; false when they are not valid UTF-8, and out is then the
// converter's lenient reading of them. The converter ends its output with a terminating zero,
// which does not belong to the text.
inline bool kvCryptoTextFromUtf8(const char* text, size_t length, KvString& out) {
  out = KvString();
  // The converter would read a length of 0 as "up to the terminating zero".
  if (length == 0) return true;
  KvArray<KvChar> wide;
  const bool valid = kvrxUtf8ToWide(text, int32_t(length), wide);
  out = KvString(wide.data(), std::max(wide.length() - 1, 0));
  return valid;
}

#endif  // KV_CRYPTO_TEXT_H

// libFuzzer target for the page decompressor of the 2004 container: arbitrary bytes must decode
// or raise eDwgObjectImproperlyRead / eInvalidInput, never touch memory outside the input and
// the output; and the bytes compressed must decompress to themselves.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KvDwgR18PageCodec.h"
#include "KvError.h"

namespace kvdwgr18decompressfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the output capacity; the output is exactly that large so that
  // the sanitizer sees any write past it.
  const size_t capacity = (size_t(data[0]) << 8 | data[1]) % 0x7401;
  const std::vector<uint8_t> input(data + 2, data + size);
  KvDwgR18PageCodec codec;
  std::vector<uint8_t> out(capacity);
  try {
    const size_t produced = codec.decompress(input.data(), input.size(), out.data(), out.size());
    if (produced > capacity) std::abort();
  } catch (const KvError& e) {
    if (e.resultCode() != eDwgObjectImproperlyRead && e.resultCode() != eInvalidInput) std::abort();
  }
  std::vector<uint8_t> packed;
  codec.compress(input.data(), input.size(), packed);
  std::vector<uint8_t> back(input.size());
  if (codec.decompress(packed.data(), packed.size(), back.data(), back.size()) != input.size())
    std::abort();
  if (back != input) std::abort();
  return 0;
}

}  // namespace kvdwgr18decompressfuzz

// libFuzzer target for the font map reader: lines of key ';' value. Loading must always leave a
// loaded mapper, and resolving any of its keys, or the input itself, must end.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvFlatMemStream.h"
#include "KvFontMapper.h"
#include "KvString.h"

namespace kvfontmapfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  file.reserve(1);
  const KvSmartPtr<KvFlatMemStream> stream =
      KvFlatMemStream::createNew(file.data(), file.size(), 0);
  const KvSmartPtr<KvFontMapper> mapper = KvRxObjectImpl<KvFontMapper>::createObject();
  mapper->load(stream.get());
  if (!mapper->isLoaded()) std::abort();
  // Every line's key, and the whole input as one name.
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != '\n' && data[i] != '\r' && data[i] != ';') continue;
    const KvString key(reinterpret_cast<const char*>(data) + start, int32_t(i - start),
                       kvCodePageUtf8);
    mapper->resolve(key);
    start = i + 1;
  }
  return 0;
}

// Separators, extensions, paths and underscores steer the resolution.
extern "C" const char* kvFuzzAlphabet() { return ";\n\r.\\_AaBbSsHhXxTtFf"; }

}  // namespace kvfontmapfuzz

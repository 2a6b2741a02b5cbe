// libFuzzer target for the reader of a TrueType, OpenType or collection file's family names:
// offsets and counts of the offset table, the table records and the naming table are outside
// input. Reading must answer true or false, never crash or read outside the file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvDbFontServices.h"
#include "KvFlatMemStream.h"
#include "KvString.h"

namespace kvfontfilenamefuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  file.reserve(1);
  const KvSmartPtr<KvFlatMemStream> stream =
      KvFlatMemStream::createNew(file.data(), file.size(), 0);
  KvString name;
  bool bold = false, italic = false;
  if (kvReadSfntFamily(stream.get(), name, bold, italic) && name.isEmpty()) std::abort();
  return 0;
}

// Table tags, the TrueType version, small counts and offsets.
extern "C" const char* kvFuzzAlphabet() { return "\x01\x02\x0c\x10nametrueOTTO"; }

}  // namespace kvfontfilenamefuzz

// libFuzzer target for the built-in pattern table reader: arbitrary bytes, or the built-in
// tables with the input's bytes written over them (so that the counts and lengths the reader
// trusts are reached), must read without a crash, a hang, a read past the data or an
// allocation sized by a count alone. The unchanged tables read whole.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvEntitiesFuzzSupport.h"
#include "KvHatchPatternFile.h"

namespace kvhatchpatterntablefuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvFuzzDrawing();
  const auto ignore = [](const KvString&, const KvArray<KvHatchPatternLine>&) {};
  if (size < 1) {
    for (const bool metric : {false, true}) {
      const std::vector<uint8_t>& table = kvBuiltinHatchPatternTable(metric);
      if (!kvReadHatchPatternTable(table.data(), table.size(), ignore)) std::abort();
    }
    return 0;
  }
  const uint8_t mode = data[0];
  if (mode % 3 == 0) {
    // An exactly sized copy, so that a read past the end is seen.
    std::vector<uint8_t> bytes(data + 1, data + size);
    kvReadHatchPatternTable(bytes.data(), bytes.size(), ignore);
    return 0;
  }
  std::vector<uint8_t> table = kvBuiltinHatchPatternTable(mode % 3 == 2);
  // Pairs of (position, byte) overwrite the table; a trailing byte cuts it short.
  size_t i = 1;
  for (; i + 1 < size; i += 2)
    table[data[i] % table.size()] = data[i + 1];
  if (i < size) table.resize(data[i] % (table.size() + 1));
  kvReadHatchPatternTable(table.data(), table.size(), ignore);
  return 0;
}

}  // namespace kvhatchpatterntablefuzz

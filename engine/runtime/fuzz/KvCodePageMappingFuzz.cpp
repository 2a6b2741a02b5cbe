// libFuzzer target for the loader of a code page's extra mapping: arbitrary file bytes must either
// load a mapping that holds exactly the block's pairs, sorted by code, or leave the row unloaded
// with eCodepageNotFound; nothing else may happen. The first byte picks the row's block offset and
// whether the rest of the input is the whole file or the block itself behind a padded header, so
// that most inputs reach the count and the pairs.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvCodePageEntry.h"
#include "KvFlatMemStream.h"

namespace kvcodepagemappingfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static constexpr uint16_t zeros[128] = {};
  KvCodePageEntry row(KvCodePage(39), u"fuzz", 0, zeros, false);
  row.extraOffset = int32_t(data[0] & 0x3F) + 1;
  std::vector<uint8_t> file;
  if (data[0] & 0x80) file.assign(size_t(row.extraOffset) + 256, 0);
  file.insert(file.end(), data + 1, data + size);
  const KvSmartPtr<KvFlatMemStream> stream =
      KvFlatMemStream::createNew(file.empty() ? nullptr : file.data(), file.size(), 0);
  const KvResult result = row.loadExtraMapping(stream.get());
  if (result == eOk) {
    const size_t start = size_t(row.extraOffset) + 256;
    if (!row.extraLoaded || start + 2 > file.size()) std::abort();
    const size_t count = size_t(file[start] | file[start + 1] << 8);
    if (size_t(row.extraPairs.length()) != count || start + 2 + 4 * count > file.size())
      std::abort();
    for (int32_t i = 1; i < row.extraPairs.length(); ++i)
      if (row.extraPairs[i - 1].code > row.extraPairs[i].code) std::abort();
  } else if (result != eCodepageNotFound || row.extraLoaded || !row.extraPairs.isEmpty()) {
    std::abort();
  }
  return 0;
}

}  // namespace kvcodepagemappingfuzz

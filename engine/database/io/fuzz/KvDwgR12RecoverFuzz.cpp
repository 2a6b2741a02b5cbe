// libFuzzer target for the recovering loader of Release 12 family files: the same damaged copies
// of files made from the file layout as the R12 loader's target (KvDwgR12FuzzSeeds.h) are
// recovered, and a recovered drawing is written to DXF.
//
// Input: byte 0 picks the seed; the edits are those of KvFuzzEdits.h.
#include <cstdint>
#include <string>
#include <vector>

#include "KvDwgFileMutations.h"
#include "KvDwgR12FuzzSeeds.h"
#include "KvFuzzEdits.h"

namespace kvdwgr12recoverfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string>& files = kvfuzz::r12Seeds();
  if (size == 0) return 0;
  kvfuzz::recoverAndWrite(kvApplyFuzzEdits(files[data[0] % files.size()], data, size));
  return 0;
}

}  // namespace kvdwgr12recoverfuzz

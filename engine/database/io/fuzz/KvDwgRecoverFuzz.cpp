// libFuzzer target for the recovering loader of Release 13 to 2000 files: the same damaged copies
// of drawings the program wrote as the loader's target (KvDwgFileMutations.h) are recovered, and a
// recovered drawing is written to DXF. Recovery and the write must end with a drawing or a
// KvError, never a crash, a hang or a database left loading.
#include "KvDwgFileMutations.h"

namespace kvdwgrecoverfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kvfuzz::recoverAndWrite(kvfuzz::damagedFile(data, size));
  return 0;
}

}  // namespace kvdwgrecoverfuzz

// libFuzzer target for the Release 13 to 2000 loader: the input is a list of edits applied to a
// drawing the program wrote itself (KvDwgFileMutations.h), and the damaged file is read into a new
// database. The read must end with the drawing loaded or a KvError, never a crash or a hang, and
// the database must no longer be loading.
#include "KvDwgFileMutations.h"

namespace kvdwgfileloaderfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kvfuzz::readToTheEnd(kvfuzz::damagedFile(data, size));
  return 0;
}

}  // namespace kvdwgfileloaderfuzz

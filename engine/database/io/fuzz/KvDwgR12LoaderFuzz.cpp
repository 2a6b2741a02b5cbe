// libFuzzer target for the Release 12 loader: the input is a list of edits applied to small
// R12 family files made from the file layout (so that the damage lands in locators, tables,
// entity records, jumps and extended data rather than in the version text), and the damaged file
// is read into a new database. The read must end with the drawing loaded or a KvError, never a
// crash, a hang or an allocation the file's size does not justify.
//
// Input: byte 0 picks the seed and whether the file is cut at the end of the edits; then groups
// of four bytes, each a 16-bit position (scaled to the file), a value and an operation (set,
// xor, insert, delete).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbIOModuleImpl.h"
#include "KvDwgFileMutations.h"
#include "KvDwgR12FuzzSeeds.h"
#include "KvError.h"
#include "KvFuzzEdits.h"
#include "KvMemoryStream.h"

namespace kvdwgr12loaderfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string>& files = kvfuzz::r12Seeds();
  if (size == 0) return 0;
  kvfuzz::readToTheEnd(kvApplyFuzzEdits(files[data[0] % 3], data, size));
  return 0;
}

}  // namespace kvdwgr12loaderfuzz

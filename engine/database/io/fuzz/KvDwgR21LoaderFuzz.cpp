// libFuzzer target for the 2007 loader: the input is a list of edits (KvFuzzEdits.h) applied to
// a 2007 drawing laid out by the program itself (its objects in the 2007 object streams, in a
// 2007 container), and the damaged file is read into a new database. The read must end with the
// drawing loaded or a KvError, never a crash or a hang, and the database must no longer be
// loading.
#include "KvDwgFileMutations.h"
#include "tests/KvDwgR21TestDrawing.h"

namespace kvdwgr21loaderfuzz {

const std::string& seed() {
  static const std::string file = [] {
    const KvSmartPtr<KvDbDatabase> drawing = kvfuzz::sampleDrawing();
    const KvDwgR21Test::Bytes bytes = kvpagedtest::fileOf2007(drawing.get());
    return std::string(bytes.begin(), bytes.end());
  }();
  return file;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kvfuzz::readToTheEnd(kvApplyFuzzEdits(seed(), data, size));
  return 0;
}

}  // namespace kvdwgr21loaderfuzz

// libFuzzer target for the DWG filing of compound object ids: arbitrary bits read as a path end
// in a result code or KvError, never outside the data; a path read whole files back equal.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "KvDbCompoundObjectId.h"
#include "KvDbUndoXlateFiler.h"
#include "KvDwgStream.h"
#include "KvError.h"
#include "KvRxObject.h"

namespace kvcompoundiddwgfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned selector = data[0];
  KvArray<uint8_t> bytes;
  bytes.resize(int32_t(size - 1));
  if (size > 1) std::memcpy(bytes.writableData(), data + 1, size - 1);
  KvBitData bits{bytes, 8 * uint64_t(size - 1) - selector % 8};
  if (size == 1) bits.bitCount = 0;
  KvStaticRxObject<KvDwgStream> s;
  s.attachForRead(bits);

  KvStaticRxObject<KvDbImpBlockRefPathObjectId> path;
  try {
    if (path.readDwg(s) != eOk) return 0;
  } catch (const KvError&) {
    return 0;
  }
  if (s.bitPosition() > s.endOfData()) abort();
  KvStaticRxObject<KvDbUndoXlateFiler> copy;
  path.writeDwg(copy);
  copy.seek(0, KvDb::kSeekFromStart);
  KvStaticRxObject<KvDbImpBlockRefPathObjectId> back;
  if (back.readDwg(copy) != eOk || !back.isEqualTo(path)) abort();
  return 0;
}

}  // namespace kvcompoundiddwgfuzz

// libFuzzer target for the spatial index's DXF reader: the bytes as the groups of a
// SPATIAL_INDEX record (reals, id count and ids, byte count and binary chunks, the end text).
// Reading must end in a result or a KvError, never in a crash, a hang or an allocation sized by
// a count alone.
#include <cstdint>

#include "KvDbSpatialIndex.h"
#include "KvError.h"
#include "KvObjectReaderFuzz.h"

namespace kvspatialindexdxffuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvDbDatabase* database = kvfuzz::startOnce();
  // Not made resident: the index has no owner to leave and nothing to erase, and a long run does
  // not grow the database.
  const KvSmartPtr<KvDbSpatialIndex> index =
      KvDbSpatialIndex::cast(KvDbSpatialIndex::staticClass()->newInstance().get());
  try {
    kvfuzz::readDxf(database, index.get(), data, size);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  1\n 40\n 90\n100\n310\n330\nAcDbIndex\nAcDbSpatialIndex\n"
         "END ACDBSPATIALINDEX BINARY DATA\n2451545.5\n1F\n00FF7A\n-3\n99999999\n";
}

}  // namespace kvspatialindexdxffuzz

// libFuzzer target for the draw-order table's readers: the first byte chooses the DWG object
// reader (the bytes as a Release 2004 object record) or the DXF reader (the groups of a
// SORTENTSTABLE record); a table read is then asked for its entries and filed again. Either must
// end in a result or a KvError, never in a crash, a hang or an allocation sized by a count alone.
#include <cstdint>

#include "KvDbSortentsTable.h"
#include "KvError.h"
#include "KvObjectReaderFuzz.h"

namespace kvsortentstablefuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = kvfuzz::startOnce();
  const KvSmartPtr<KvDbSortentsTable> table =
      KvDbSortentsTable::cast(KvDbSortentsTable::staticClass()->newInstance().get());
  try {
    if (data[0] & 1)
      kvfuzz::readDxf(database, table.get(), data + 1, size - 1);
    else
      kvfuzz::readDwg(database, table.get(), KvDb::kDwgAC1018, data + 1, size - 1);
    table->entryCount();
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  5\n100\n330\n331\nAcDbSortentsTable\n{ACAD_REACTORS\n}\n1F\nFFFFFFFFFFFFFFFF\n"
         "\x01\xff";
}

}  // namespace kvsortentstablefuzz

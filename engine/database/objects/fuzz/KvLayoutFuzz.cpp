// libFuzzer target for the layout's readers (with its plot settings part): the first byte chooses
// the DWG object reader (the bytes as a Release 2004 object record) or the DXF reader (the bytes as
// the groups of an LAYOUT record). Either must end in a result or a KvError, never in a crash, a
// hang or an allocation sized by a count alone.
#include <cstdint>

#include "KvDbLayout.h"
#include "KvError.h"
#include "KvObjectReaderFuzz.h"

namespace kvlayoutfuzz {

using kvfuzz::readDwg;
using kvfuzz::readDxf;
using kvfuzz::startOnce;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = startOnce();
  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  const KvDbLayoutPtr layout = KvDbLayout::createInstance();
  try {
    if (data[0] & 1)
      readDxf(database, layout.get(), data + 1, size - 1);
    else
      readDwg(database, layout.get(), KvDb::kDwgAC1018, data + 1, size - 1);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  5\n100\n330\n331\n  1\n  6\n 70\n 71\n 10\n 20\n1001\nAcDbPlotSettings\n"
         "AcDbLayout\nEOF\n1F\n\x01\xff";
}

}  // namespace kvlayoutfuzz

// libFuzzer target for the readers of the entities that layouts hold: the first byte chooses the
// paper-space viewport or the OLE frame, the DXF reader (the bytes as the groups of its record)
// or the DWG object reader of one of the file versions whose records differ (Release 14, 2000,
// 2004, 2007, 2018). Either must end in a result or a KvError, never in a crash, a hang or an
// allocation sized by a count alone (the frozen-layer count, the OLE data's length).
#include <cstdint>

#include "KvDbOleFrame.h"
#include "KvDbViewport.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvviewportfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1021, KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  const KvDbEntityPtr entity =
      (data[0] & 2) ? KvDbEntityPtr(KvDbOle2Frame::createInstance().get())
                    : KvDbEntityPtr(KvDbViewport::createInstance().get());
  try {
    if (data[0] & 1) {
      kvFuzzReadDxf(database, KvDb::kDwgAC1018, data + 1, size - 1,
                    [&](KvDbDxfFiler& filer) { entity->readDxf(filer); });
    } else {
      KvArray<uint8_t> bytes;
      for (size_t i = 1; i < size; ++i)
        bytes.pushBack(data[i]);
      kvFuzzReadDwg(database, kVersions[(data[0] >> 2) % 5], 0, bytes,
                    [&](KvDbDwgFiler& in) { entity->readFromDwgFiler(in); });
    }
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  1\n  3\n  5\n100\n330\n331\n341\n 63\n 68\n 69\n 70\n 71\n 90\n 10\n 20\n281\n"
         "310\n1001\nAcDbEntity\nAcDbViewport\nAcDbOle2Frame\nVIEWPORT\nOLE2FRAME\nOLE\nEOF\n1F\n"
         "\x01\xff";
}

}  // namespace kvviewportfuzz

// libFuzzer target for the OLE frame's item stream: arbitrary bytes, taken as the DXF groups or
// the DWG record of an OLE2FRAME, must end in a result or a KvError, never in a crash, a hang
// (the DXF block reader once waited for a 310 group forever) or room made for an item the
// record cannot hold.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbOleFrame.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvoleframefuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1024, KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  // Not made resident, so that a long run does not grow the database.
  const KvSmartPtr<KvDbOle2Frame> frame = KvDbOle2Frame::createInstance();
  if (!frame) return 0;
  try {
    kvFuzzReadRecord(
        database, kVersions, data, size, [&](KvDbDwgFiler& in) { frame->readDwgFields(in); },
        [&](KvDbDxfFiler& filer) { frame->readDxf(filer); });
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  1\n  3\n 10\n 20\n 30\n 11\n 21\n 31\n 70\n 71\n 72\n 73\n 90\n310\n100\n"
         "AcDbEntity\nAcDbOle2Frame\nOLE\n8055\n00000000\nFFFFFF7F\n-1\n2147483647\n128\n228\n"
         "0.0\n1e308\nnan\nEOF\n";
}

}  // namespace kvoleframefuzz

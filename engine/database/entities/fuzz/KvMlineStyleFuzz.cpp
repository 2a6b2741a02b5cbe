// libFuzzer target for the multiline style readers: arbitrary bytes, taken as the DXF groups or
// the DWG record of a multiline style of a version chosen by the first byte, must end in a
// result or a KvError, never in a crash, a hang or a read past the data.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbMlineStyle.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvmlinestylefuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                          KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1027, KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing<true>();
  // Not made resident, so that a long run does not grow the drawing: a new object is open for
  // write without one.
  const KvDbMlineStylePtr style = KvDbMlineStyle::createInstance();
  try {
    kvFuzzReadRecord(database, kVersions, data, size,
                     [&](KvDbDwgFiler& in) { style->readDwgFields(in); },
                     [&](KvDbDxfFiler& filer) { style->readDxfFields(filer); });
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  2\n  3\n  6\n 49\n 51\n 52\n 62\n 70\n 71\n100\n420\n430\n"
         "AcDbMlineStyle\nStandard\nBYLAYER\nBYBLOCK\nCONTINUOUS\n-1\n1e308\nnan\n0.5\n-0.5\n"
         "32767\n256\nEOF\n";
}

}  // namespace kvmlinestylefuzz

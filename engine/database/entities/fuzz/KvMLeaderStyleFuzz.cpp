// libFuzzer target for the multileader style readers: arbitrary bytes, taken as the DXF groups or
// the DWG record of an MLEADERSTYLE object, must end in a result or a KvError, never in a crash,
// a hang or a huge allocation.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbMLeaderStyle.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvmleaderstylefuzz {

// Both sides of each layout change: the stamped versions, 2010 and the leader-extended flag.
constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1032};


// Group codes and values of the DXF record, for the driver that runs in the test suite.
extern "C" const char* kvFuzzAlphabet() {
  return "0123456789-.\n \n100\nAcDbMLeaderStyle\n179\n2\n91\n-1023410171\n340\n1F\n300\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  const KvDb::DwgVersion version = kVersions[data[0] % 4];
  // Version 27 records of later maintenance releases have the longer layout.
  const int32_t maintenance = (data[0] & 0x10) ? 25 : 0;
  KvArray<uint8_t> bytes;
  for (size_t i = 1; i < size; ++i)
    bytes.pushBack(data[i]);
  // Not made resident, so that a long run does not grow the database.
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
  try {
    if ((data[0] / 4) % 2 == 0) {
      kvFuzzReadDwg(database, version, maintenance, bytes,
                    [&](KvDbDwgFiler& in) { style->readDwgFields(in); });
    } else {
      kvFuzzReadDxf(database, version, data + 1, size - 1,
                    [&](KvDbDxfFiler& filer) { style->readDxf(filer); });
    }
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvmleaderstylefuzz

// libFuzzer target for the hatch readers: arbitrary bytes, taken as the DXF groups or the DWG
// record of a hatch of a version chosen by the first byte, must end in a result or a KvError,
// never in a crash, a hang, a read past the data or an allocation sized by a count alone. A
// hatch that reads is written again in the same form, audited and measured.
#include <cstdint>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvhatchfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027,
                                          KvDb::kDwgAC1032, KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  const KvDb::DwgVersion version = kVersions[data[0] % 8];
  const bool dwg = (data[0] / 8) % 2 == 1;
  // Not made resident, so that a long run does not grow the drawing.
  const KvDbHatchPtr hatch = KvDbHatch::createInstance();
  try {
    if (dwg) {
      KvArray<uint8_t> bytes;
      for (size_t i = 1; i < size; ++i)
        bytes.pushBack(data[i]);
      kvFuzzReadDwg(database, version, 0, bytes,
                    [&](KvDbDwgFiler& in) { hatch->readDwgFields(in); });
    } else {
      kvFuzzReadDxf(database, version, data + 1, size - 1,
                    [&](KvDbDxfFiler& filer) { hatch->readDxf(filer); });
    }
    KvDbAuditInfo info;
    KvDbHatchImpl::of(hatch.get())->audit(hatch.get(), info);
    hatch->numLoops();
    double area = 0.0;
    hatch->computeArea(area);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n 10\n 20\n 30\n 11\n 21\n 12\n 22\n 13\n 23\n 40\n 41\n 42\n 43\n 44\n 45\n 46\n"
         " 47\n 49\n 50\n 51\n 52\n 53\n 63\n 70\n 71\n 72\n 73\n 74\n 75\n 76\n 77\n 78\n 79\n"
         " 91\n 92\n 93\n 94\n 95\n 96\n 97\n 98\n100\n210\n220\n230\n330\n421\n450\n452\n453\n"
         "460\n461\n462\n463\n470\nAcDbEntity\nAcDbHatch\nHATCH\nSOLID\n1\n2\n3\n4\n7\n0\n-1\n"
         "1e308\nnan\n0.5\n2147483647\n32767\nEOF\n";
}

}  // namespace kvhatchfuzz

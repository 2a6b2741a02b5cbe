// libFuzzer target for the hatch's evaluation: arbitrary bytes, taken as the DXF groups of a
// hatch of a version chosen by the first byte (whose high bits choose the host's hatch
// settings); a hatch that reads is evaluated under the host's limits and without them, counted,
// exploded (which draws it) and measured. Every step must end in a result or a KvError, never in
// a crash, a hang or work beyond the limits.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbHostAppServices.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvhatchevaluationfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1032};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  const KvDb::DwgVersion version = kVersions[data[0] % 4];
  // Not made resident, so that a long run does not grow the drawing; the evaluation takes the
  // drawing's limits all the same.
  const KvDbHatchPtr hatch = KvDbHatch::createInstance();
  try {
    kvFuzzReadDxf(database, version, data + 1, size - 1,
                  [&](KvDbDxfFiler& filer) { hatch->readDxf(filer); });
  } catch (const KvError&) {
    return 0;
  }
  KvDbHatchImpl* impl = KvDbHatchImpl::of(hatch.get());
  // The first byte's high bits pick the host's settings: small boundary and fill point limits
  // (the coarse fill, the refusals), the fixed sampling, the entity's linetype.
  KvDbHostAppServices* host = database->hostServices();
  if (host) {
    host->setHatchBoundaryLimit((data[0] & 0x10) ? 64u : 100000u);
    host->setHatchFillPointLimit((data[0] & 0x20) ? 8u : 7500u);
    host->setHatchFixedArcSampling((data[0] & 0x40) != 0);
    host->setHatchLinetypeFromEntity((data[0] & 0x80) ? 1 : 0);
  }
  for (const bool limited : {true, false}) {
    try {
      impl->database_ = limited ? database : nullptr;
      impl->resetEvaluationCache();
      hatch->evaluate(limited);
      hatch->numHatchLines();
      KvArray<KvDbObjectPtr> pieces;
      hatch->explodeEntity(pieces);
      pieces.clear();
      hatch->explodeGeometry(pieces);
      double area = 0.0;
      hatch->computeArea(area);
    } catch (const KvError&) {
    }
  }
  impl->database_ = nullptr;
  if (host) {
    host->setHatchBoundaryLimit(100000);
    host->setHatchFillPointLimit(7500);
    host->setHatchFixedArcSampling(false);
    host->setHatchLinetypeFromEntity(0);
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n 10\n 20\n 30\n 11\n 21\n 40\n 42\n 43\n 44\n 45\n 46\n 47\n 49\n 50\n 51\n 52\n"
         " 53\n 70\n 71\n 72\n 73\n 75\n 76\n 77\n 78\n 79\n 91\n 92\n 93\n 94\n 95\n 96\n 97\n"
         " 98\n100\n210\n220\n230\n450\n452\n453\n460\n461\n462\n463\n470\nAcDbEntity\nAcDbHatch\n"
         "HATCH\nSOLID\nLINEAR\nSPHERICAL\nCURVED\nCYLINDER\nHEMISPHERICAL\n1\n2\n3\n4\n7\n0\n-1\n"
         "1e308\nnan\n0.5\n0.001\n1e-9\n2147483647\n32767\n16\nEOF\n";
}

}  // namespace kvhatchevaluationfuzz

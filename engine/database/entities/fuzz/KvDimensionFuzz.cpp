// libFuzzer target for the readers of the seven dimension kinds: arbitrary bytes, taken as the
// DXF groups (Release 12 or later) or the DWG record of the kind chosen by the first bytes, must
// end in a result or a KvError, never in a crash, a hang or a read past the data.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbDimensionKinds.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvdimensionfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1004, KvDb::kDwgAC1009, KvDb::kDwgAC1014,
                                          KvDb::kDwgAC1015, KvDb::kDwgAC1021, KvDb::kDwgAC1032};

KvSmartPtr<KvDbEntity> newDimension(uint8_t selector) {
  switch (selector % 7) {
    case 0:
      return KvSmartPtr<KvDbEntity>(KvDbRotatedDimension::createInstance().get());
    case 1:
      return KvSmartPtr<KvDbEntity>(KvDbAlignedDimension::createInstance().get());
    case 2:
      return KvSmartPtr<KvDbEntity>(KvDb2LineAngularDimension::createInstance().get());
    case 3:
      return KvSmartPtr<KvDbEntity>(KvDbDiametricDimension::createInstance().get());
    case 4:
      return KvSmartPtr<KvDbEntity>(KvDbRadialDimension::createInstance().get());
    case 5:
      return KvSmartPtr<KvDbEntity>(KvDb3PointAngularDimension::createInstance().get());
    default:
      return KvSmartPtr<KvDbEntity>(KvDbOrdinateDimension::createInstance().get());
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  // Not made resident, so that a long run does not grow the database.
  const KvSmartPtr<KvDbEntity> entity = newDimension(data[0]);
  try {
    kvFuzzReadRecord(database, kVersions, data + 1, size - 1,
                     [&](KvDbDwgFiler& in) { entity->readDwgFields(in); },
                     [&](KvDbDxfFiler& filer) { entity->readDxf(filer); });
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  1\n  2\n  3\n 10\n 20\n 30\n 11\n 21\n 31\n 12\n 22\n 13\n 23\n 14\n 15\n 16\n"
         " 26\n 38\n 40\n 41\n 42\n 50\n 51\n 52\n 53\n 54\n 70\n 71\n 72\n 73\n 74\n 75\n"
         "100\n210\n220\n230\n280\nAcDbEntity\nAcDbDimension\nAcDbAlignedDimension\n"
         "AcDbRotatedDimension\nAcDb3PointAngularDimension\nAcDb2LineAngularDimension\n"
         "AcDbRadialDimension\nAcDbDiametricDimension\nAcDbOrdinateDimension\n*D1\nStandard\n"
         "-0.5\n1e308\nnan\n0.0\n2.0\n1e11\nEOF\n";
}

}  // namespace kvdimensionfuzz

// libFuzzer target for the readers of the per-scale representations of annotative objects:
// arbitrary bytes, taken as the DXF groups or the DWG record of one class of the family (chosen
// with the version by the first two bytes), must end in a result or a KvError, never in a crash,
// a hang, a read past the data or an allocation the data cannot back (vertex, loop and column
// counts come from the data; a multileader's roots, lines and breaks too).
#include <cstdint>

#include "KvDbBlkRefObjectContextData.h"
#include "KvDbDatabase.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbFcfObjectContextData.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbLeaderObjectContextData.h"
#include "KvDbMLeaderObjectContextData.h"
#include "KvDbTextObjectContextData.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvcontextdatafuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027,
                                          KvDb::kDwgAC1032};

KvRxClass* classAt(uint8_t n) {
  KvRxClass* (*const classes[])() = {
      &KvDbBlkRefObjectContextData::staticClass,
      &KvDbTextObjectContextData::staticClass,
      &KvDbMTextAttributeObjectContextData::staticClass,
      &KvDbMTextObjectContextData::staticClass,
      &KvDbLeaderObjectContextData::staticClass,
      &KvDbFcfObjectContextData::staticClass,
      &KvDbAlignedDimensionObjectContextData::staticClass,
      &KvDbAngularDimensionObjectContextData::staticClass,
      &KvDbDiametricDimensionObjectContextData::staticClass,
      &KvDbOrdinateDimensionObjectContextData::staticClass,
      &KvDbRadialDimensionObjectContextData::staticClass,
      &KvDbRadialDimensionLargeObjectContextData::staticClass,
      &KvDbHatchScaleContextData::staticClass,
      &KvDbHatchViewContextData::staticClass,
      &KvDbMLeaderObjectContextData::staticClass,
  };
  return classes[n % (sizeof classes / sizeof classes[0])]();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  // Not made resident, so that a long run does not grow the drawing.
  const KvSmartPtr<KvDbObject> object = KvDbObject::cast(classAt(data[0])->newInstance().get());
  try {
    kvFuzzReadRecord(
        database, kVersions, data + 1, size - 1,
        [&](KvDbDwgFiler& in) { object->readDwgFields(in); },
        [&](KvDbDxfFiler& filer) { object->readDxf(filer); });
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  5\n 10\n 20\n 30\n 11\n 12\n 13\n 40\n 41\n 42\n 43\n 46\n 50\n 70\n 71\n 72\n"
         " 73\n 74\n100\n101\n140\n280\n290\n295\n296\n340\nAcDbObjectContextData\n"
         "AcDbAnnotScaleObjectContextData\nAcDbDimensionObjectContextData\n"
         "AcDbRadialDimensionObjectContextData\nAcDbRadialDimensionLargeObjectContextData\n"
         "AcDbHatchObjectContextData\nAcDbHatchViewContextData\n 78\n 79\n 53\n 49\n 90\n 93\n"
         "Embedded Object\n-1\n101\n32767\n2\n3\n1e308\nnan\nEOF\n"
         "302\nLEADER{\n303\n}\n304\nLEADER_LINE{\n305\n110\n111\n112\n297\n";
}

}  // namespace kvcontextdatafuzz

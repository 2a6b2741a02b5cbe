// libFuzzer target for the readers of the table style, the cell style map, the table geometry
// and the table content: arbitrary bytes, taken as the DXF groups or the DWG record of one of them,
// must end in a result or a KvError, never in a crash, a hang or a huge allocation.
#include <cstdint>

#include "KvDbCellStyleMap.h"
#include "KvDbDatabase.h"
#include "KvDbTableContent.h"
#include "KvDbTableGeometry.h"
#include "KvDbTableStyle.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvtablestylefuzz {

// Both sides of the style's change of record (AC1021 / AC1024) and of the row format (AC1018).
constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1032};

KvDbObjectPtr newObject(int kind) {
  switch (kind) {
    case 0:
      return KvDbTableStyle::createInstance();
    case 1:
      return KvDbCellStyleMap::createInstance();
    case 2:
      return KvDbTableGeometry::createInstance();
    default:
      return KvDbTableContent::createInstance();
  }
}


// Group codes, markers and values of the three DXF records, for the driver that runs in the test
// suite.
extern "C" const char* kvFuzzAlphabet() {
  return "0123456789-.\n \n100\nAcDbTableStyle\nAcDbCellStyleMap\nAcDbTableGeometry\n"
         "300\nCELLSTYLE\n1\nTABLEFORMAT_BEGIN\n309\nCELLSTYLE_BEGIN\nGRIDFORMAT\nMARGIN\n"
         "CONTENTFORMAT\n95\n94\n92\n90\n7\nAcDbLinkedData\nAcDbLinkedTableData\nCOLUMN\nROW\nCELL"
         "\n"
         "CONTENT\nVALUE\nLINKEDTABLEDATACELL_BEGIN\nCELLCONTENT_BEGIN\nDATAMAP_BEGIN\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  const KvDb::DwgVersion version = kVersions[data[0] % 4];
  const int kind = (data[0] / 4) % 4;
  KvArray<uint8_t> bytes;
  for (size_t i = 1; i < size; ++i)
    bytes.pushBack(data[i]);
  // Not made resident, so that a long run does not grow the database.
  const KvDbObjectPtr object = newObject(kind);
  try {
    if ((data[0] / 16) % 2 == 0) {
      kvFuzzReadDwg(database, version, 0, bytes,
                    [&](KvDbDwgFiler& in) { object->readDwgFields(in); });
    } else {
      kvFuzzReadDxf(database, version, data + 1, size - 1,
                    [&](KvDbDxfFiler& filer) { object->readDxf(filer); });
    }
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvtablestylefuzz

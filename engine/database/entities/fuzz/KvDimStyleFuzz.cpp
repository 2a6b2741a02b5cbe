// libFuzzer target for the dimension style readers: arbitrary bytes, taken as the DXF groups
// (Release 12 or later) or the DWG record of a dimension style record or table of a version
// chosen by the first byte, must end in a result or a KvError, never in a crash, a hang or a
// read past the data.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbDimStyleTable.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvdimstylefuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1009, KvDb::kDwgAC1012, KvDb::kDwgAC1014,
                                          KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                                          KvDb::kDwgAC1024, KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  const KvDb::DwgVersion version = kVersions[data[0] % 8];
  const bool dwg = (data[0] / 8) % 2 == 1;
  const bool table = data[1] % 2 == 1;
  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  const KvSmartPtr<KvDbObject> object =
      table ? KvSmartPtr<KvDbObject>(KvDbDimStyleTable::createInstance().get())
            : KvSmartPtr<KvDbObject>(KvDbDimStyleTableRecord::createInstance().get());
  try {
    if (dwg) {
      KvArray<uint8_t> bytes;
      for (size_t i = 2; i < size; ++i)
        bytes.pushBack(data[i]);
      kvFuzzReadDwg(database, version < KvDb::kDwgAC1012 ? KvDb::kDwgAC1012 : version, 0, bytes,
                    [&](KvDbDwgFiler& in) { object->readDwgFields(in); });
    } else {
      kvFuzzReadDxf(database, version, data + 2, size - 2, [&](KvDbDxfFiler& filer) {
        if (version <= KvDb::kDwgAC1009)
          object->readR12DxfFields(filer);
        else
          object->readDxfFields(filer);
      });
    }
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  2\n  3\n  4\n  5\n  6\n  7\n 40\n 49\n 50\n 69\n 70\n 71\n 73\n 77\n 90\n100\n"
         "140\n148\n170\n176\n178\n270\n271\n280\n287\n289\n290\n340\n341\n347\n371\n420\n428\n"
         "AcDbSymbolTableRecord\nAcDbDimStyleTableRecord\nAcDbSymbolTable\nAcDbDimStyleTable\n"
         "Standard\n_Dot\n-1\n300\n1e308\nnan\n0.0\n2.0\n32767\nEOF\n";
}

}  // namespace kvdimstylefuzz

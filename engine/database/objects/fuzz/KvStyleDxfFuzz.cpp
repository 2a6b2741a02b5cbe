// libFuzzer target for the DXF readers of materials, visual styles and suns: arbitrary text taken
// as the groups of a MATERIAL, VISUALSTYLE or SUN record (ASCII DXF of a version and a filer kind
// chosen by the first byte) must end in a result or a KvError, never in a crash, a hang or a read past
// the record.
#include <cstdint>

#include "KvDbMaterial.h"
#include "KvDbSun.h"
#include "KvDbVisualStyle.h"
#include "KvError.h"
#include "KvObjectReaderFuzz.h"

using kvfuzz::readDxf;
using kvfuzz::startOnce;

namespace kvstyledxffuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = startOnce();
  const KvDb::DwgVersion version = kVersions[data[0] % 4];
  const bool material = (data[0] & 4) != 0;
  const bool sun = (data[0] & 8) != 0;
  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  KvSmartPtr<KvDbObject> object;
  if (sun)
    object = KvDbSun::createInstance();
  else if (material)
    object = KvDbMaterial::createInstance();
  else
    object = KvDbVisualStyle::createInstance();
  try {
    readDxf(database, object.get(), data + 1, size - 1, version);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  1\n  2\n 40\n 43\n 62\n 63\n 70\n 72\n 74\n 90\n100\n176\n177\n277\n278\n280\n"
         "290\n291\n292\n420\n462\n466\nAcDbMaterial\nAcDbVisualStyle\n58\n3\n2\n1\n0\n-1\nEOF\n";
}

}  // namespace kvstyledxffuzz

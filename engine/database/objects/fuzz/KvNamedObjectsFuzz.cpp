// libFuzzer target for the readers of groups, VBA projects, dictionary variables and colour
// objects: the first byte chooses the class and the DWG object reader (the bytes as an
// object record of the version the second byte picks) or the DXF reader (the bytes as the groups of
// a record). Each must end in a result or a KvError, never in a crash, a hang or an allocation
// sized by a count from the data alone.
#include <cstdint>

#include "KvDbColor.h"
#include "KvDbDictionaryVar.h"
#include "KvDbGroup.h"
#include "KvDbVbaProject.h"
#include "KvError.h"
#include "KvObjectReaderFuzz.h"

using kvfuzz::readDwg;
using kvfuzz::readDxf;
using kvfuzz::startOnce;

namespace kvnamedobjectsfuzz {

KvRxClass* classOf(uint8_t choice) {
  switch (choice % 4) {
    case 0:
      return KvDbGroup::staticClass();
    case 1:
      return KvDbVbaProject::staticClass();
    case 2:
      return KvDbColor::staticClass();
    default:
      return KvDbDictionaryVar::staticClass();
  }
}

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KvDbDatabase* database = startOnce();
  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  const KvSmartPtr<KvDbObject> object =
      KvDbObject::cast(classOf(uint8_t(data[0] >> 1))->newInstance().get());
  try {
    if (data[0] & 1)
      readDxf(database, object.get(), data + 2, size - 2);
    else
      readDwg(database, object.get(), kVersions[data[1] % 4], data + 2, size - 2);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  1\n  3\n 62\n 70\n 71\n 90\n100\n280\n300\n310\n340\n420\n430\nAcDbGroup\n"
         "AcDbColor\n"
         "AcDbVbaProject\nDictionaryVariables\nEOF\n1F\n0080556A\n\x01\xff";
}

}  // namespace kvnamedobjectsfuzz

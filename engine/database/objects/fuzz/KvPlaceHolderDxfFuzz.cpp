// libFuzzer target for the placeholder's DXF reader: arbitrary text taken as the groups of an
// ACDBPLACEHOLDER record (ASCII DXF of a version chosen by the first byte) must end in a result
// or a KvError, never in a crash, a hang or a read past the record.
#include <cstdint>

#include "KvDbPlaceHolder.h"
#include "KvError.h"
#include "KvObjectReaderFuzz.h"

using kvfuzz::readDxf;
using kvfuzz::startOnce;

namespace kvplaceholderdxffuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1009, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                          KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = startOnce();
  const KvDb::DwgVersion version = kVersions[data[0] % 4];
  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  KvSmartPtr<KvDbPlaceHolder> placeholder = KvDbPlaceHolder::createInstance();
  try {
    readDxf(database, placeholder.get(), data + 1, size - 1, version);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  5\n 70\n100\n102\n330\n360\n1001\n1000\nAcDbPlaceHolder\n{ACAD_REACTORS\n"
         "{ACAD_XDICTIONARY\n}\nEOF\nACAD\n1F\n";
}

}  // namespace kvplaceholderdxffuzz

// libFuzzer target for the paper-space viewport's readers: the first byte chooses the DXF reader
// (the bytes as the groups of a VIEWPORT record) or the DWG object reader of one of the file
// versions whose records differ (Release 14, 2000, 2004, 2007, 2018). Either must end in a
// result or a KvError, never in a crash, a hang or an allocation sized by a count alone (the
// frozen-layer count).
#include <cstdint>

#include "KvDbViewport.h"
#include "KvError.h"
#include "KvObjectReaderFuzz.h"

using kvfuzz::readDwg;
using kvfuzz::readDxf;
using kvfuzz::startOnce;

namespace {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1021, KvDb::kDwgAC1032};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = startOnce();
  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  const KvDbViewportPtr viewport = KvDbViewport::createInstance();
  try {
    if (data[0] & 1)
      readDxf(database, viewport.get(), data + 1, size - 1);
    else
      readDwg(database, viewport.get(), kVersions[(data[0] >> 1) % 5], data + 1, size - 1);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  5\n100\n330\n331\n341\n 63\n 68\n 69\n 90\n 10\n 20\n281\n1001\nAcDbEntity\n"
         "AcDbViewport\nVIEWPORT\nEOF\n1F\n\x01\xff";
}

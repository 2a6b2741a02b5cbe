// libFuzzer target for the id buffer's readers: the first byte chooses the DWG object reader
// (the bytes as a Release 2004 object record) or the DXF reader (the bytes as the groups of an
// IDBUFFER record). Either must end in a result or a KvError, never in a crash, a hang or an
// allocation sized by a count alone.
#include <cstdint>

#include "KvDbIdBuffer.h"
#include "KvError.h"
#include "KvObjectReaderFuzz.h"

namespace kvidbufferfuzz {

using kvfuzz::readDwg;
using kvfuzz::readDxf;
using kvfuzz::startOnce;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = startOnce();
  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  const KvSmartPtr<KvDbIdBuffer> buffer =
      KvDbIdBuffer::cast(KvDbIdBuffer::staticClass()->newInstance().get());
  try {
    if (data[0] & 1)
      readDxf(database, buffer.get(), data + 1, size - 1);
    else
      readDwg(database, buffer.get(), KvDb::kDwgAC1018, data + 1, size - 1);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  5\n100\n330\n1001\nAcDbIdBuffer\n{ACAD_REACTORS\n}\nEOF\n1F\n\x01\xff";
}

}  // namespace kvidbufferfuzz

// libFuzzer target for the break data readers: arbitrary bytes, taken as the DXF groups or the
// DWG record of a BREAKDATA or a BREAKPOINTREF object, must end in a result or a KvError, never
// in a crash, a hang or an allocation the record cannot back.
#include <cstdint>

#include "KvDbBreakData.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvbreakdatafuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  // Not made resident, so that a long run does not grow the database.
  const bool whole = (data[0] / 6) % 2 == 0;
  const KvDbBreakDataPtr breaks = KvDbBreakData::createInstance();
  const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
  try {
    kvFuzzReadRecord(
        database, kVersions, data, size,
        [&](KvDbDwgFiler& in) {
          if (whole)
            breaks->readDwgFields(in);
          else
            ref->readDwgFields(in);
        },
        [&](KvDbDxfFiler& filer) {
          if (whole)
            breaks->readDxf(filer);
          else
            ref->readDxf(filer);
        });
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvbreakdatafuzz

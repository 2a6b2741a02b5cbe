// libFuzzer target for the compound object id readers: arbitrary bytes, taken as the DWG fields
// or the DXF groups of a compound id (a plain id, or a path through block references with the
// host database named), must end in a result or a KvError, never in a crash, a hang or a huge
// allocation. A path read is asked for its leaf and transform, which walk the references it
// names.
#include <cstdint>

#include "KvDbCompoundObjectId.h"
#include "KvDbDatabase.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvcompoundobjectidfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvDbDatabase* database = kvFuzzDrawing<true>();
  const KvSmartPtr<KvDbCompoundObjectId> id = KvDbCompoundObjectId::create();
  try {
    kvFuzzReadRecord(
        database, kVersions, data, size,
        [&](KvDbDwgFiler& in) { id->impl().readDwg(in); },
        [&](KvDbDxfFiler& in) { id->impl().readDxf(in); });
    id->leafId();
    id->transform();
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvcompoundobjectidfuzz

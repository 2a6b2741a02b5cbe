#include "KvDbUnusedHeaderValues.h"

#include <cstdint>

#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvError.h"
#include "KvResult.h"

namespace {
constexpr int32_t kSixteenBitCount = 4;
constexpr int32_t kThirtyTwoBitCount = 2;
}  // namespace

void kvdbReadUnusedHeaderValues(KvDbDwgFiler& filer) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  try {
    if (version >= KvDb::kDwgAC1013)
      for (int32_t i = 0; i < kSixteenBitCount; ++i)
        filer.readInt16();
    if (version >= KvDb::kDwgAC1018Early) {
      for (int32_t i = 0; i < kThirtyTwoBitCount; ++i)
        filer.readInt32();
      filer.readBool();
    }
  } catch (const KvError& e) {
    if (e.resultCode() != eDwgObjectImproperlyRead) throw;
  }
}

void kvdbWriteUnusedHeaderValues(KvDbDwgFiler& filer) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version >= KvDb::kDwgAC1013)
    for (int32_t i = 0; i < kSixteenBitCount; ++i)
      filer.writeInt16(-1);
  if (version >= KvDb::kDwgAC1018Early) {
    for (int32_t i = 0; i < kThirtyTwoBitCount; ++i)
      filer.writeInt32(0);
    filer.writeBool(false);
  }
}

// Bounds for the counts that DWG records announce for the items that follow them.
#ifndef KV_DB_DWG_RECORDS_H
#define KV_DB_DWG_RECORDS_H

#include <cstdint>

#include "KvDbDwgFiler.h"
#include "KvError.h"

// Refuses a count read from a DWG record that the filer's bytes left could not back when each
// item takes at least minimumBits: a negative count, or more items than fit, raise
// eDwgObjectImproperlyRead before anything is sized. Filers that cannot tell their end answer
// the largest bytesLeft, and so accept any count that is not negative.
inline void kvdbRequireDwgRecords(KvDbDwgFiler& filer, int64_t count, int64_t minimumBits) {
  if (count < 0) throw KvError(eDwgObjectImproperlyRead);
  if (count == 0 || minimumBits <= 0) return;
  const uint64_t left = filer.bytesLeft();
  // A bit-coded record can end inside its last byte.
  const uint64_t bits = left > (UINT64_MAX - 7) / 8 ? UINT64_MAX : 8 * left + 7;
  if (uint64_t(count) > bits / uint64_t(minimumBits)) throw KvError(eDwgObjectImproperlyRead);
}

#endif  // KV_DB_DWG_RECORDS_H

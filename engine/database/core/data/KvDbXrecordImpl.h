// The data of an xrecord.
#ifndef KV_DB_XRECORD_IMPL_H
#define KV_DB_XRECORD_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbDwgVersion.h"
#include "KvDbObjectImpl.h"
#include "KvResult.h"

class KvDbXrecord;
class KvResBuf;

class KvDbXrecordImpl : public KvDbObjectImpl {
 public:
  static constexpr uint8_t kCloningModeBits = 0x0F;
  static constexpr uint8_t kTranslateReferences = 0x80;

  // Converts the xrecord before it is saved as an older version. Release 12 and older erase it.
  // Up to the 2007 format (and with a non-zero format), data the version cannot hold erases it,
  // or, with the host's round-trip setting on, gives eMakeMeProxy: the save then puts a proxy
  // made from the xrecord in its place.
  KvResult downgradeForSave(KvDbXrecord* self, int32_t format, KvDb::DwgVersion version);
  // The save's conversion: the object base's, then the one above, with the proxy put in the
  // xrecord's place when it asks for one.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // Whether a version can hold every item; data that does not decode does not fit.
  bool fitsVersion(KvDb::DwgVersion version) const;

  // Appends the chain's items in the current layout (see KvDbXrecord::storeResBufChain).
  KvResult appendChain(const KvResBuf* chain);

  // R15 data read from a file is held in the R21 layout, but data whose every item reads alike
  // in both is converted only when something needs more of it than its items' values (see
  // KvDbXrecordIteratorEx::forValues): most such data, the round-trip records of older files,
  // is read once and dropped. The conversion then gives what it would have given at the read.
  void settleLayout();

  uint8_t flags_ = 0x81;
  bool r15Layout_ = false;
  bool layoutPending_ = false;  // R15 data that settleLayout turns into the R21 layout
  KvArray<uint8_t> data_;
};

#endif  // KV_DB_XRECORD_IMPL_H

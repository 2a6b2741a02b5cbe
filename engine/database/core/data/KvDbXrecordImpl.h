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

  // The base checks, then the cloning mode and the data as the writers take it: data is kept up
  // to the first item that does not decode, and items of group codes no xrecord holds (outside
  // 1..4999; a group 0 would end the record in a DXF file) are dropped, each finding reported.
  void audit(KvDbObject* self, KvAuditInfo& info) override;

  // The data as the writers take it: items decode up to the end of the data, and none has a group
  // code outside 1..4999. With fix, the data keep the items before the first that does not
  // decode, less those of such codes, byte for byte in their layout.
  struct DataCheck {
    KvResult failure = eOk;  // why decoding stopped before the end of the data
    int32_t foreignItems = 0;
    int32_t firstForeignCode = 0;
    bool clean() const { return failure == eOk && foreignItems == 0; }
  };
  DataCheck checkData(bool fix);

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

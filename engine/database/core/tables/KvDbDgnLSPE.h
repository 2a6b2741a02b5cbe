// The interface through which a host takes over the traits that a linetype record hands the
// graphics system (DGN line styles). The core registers the interface and attaches no
// implementation; a host attaches one to the linetype record class (KvRxClass::addExtension).
#ifndef KV_DB_DGN_LSPE_H
#define KV_DB_DGN_LSPE_H

#include <cstdint>

#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbLinetypeTableRecord;
class KvGiDrawableTraits;

class KvDbDgnLSPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDgnLSPE)
 public:
  // Called for an ordinary linetype (not Continuous, ByLayer or ByBlock) before the record fills
  // the traits itself. flags is the attribute word the record will answer; the extension may
  // change it. Bit 0 of the answer set: the traits are done and the record fills nothing.
  virtual uint32_t applyLinetypeTraits(const KvDbLinetypeTableRecord* record, uint32_t& flags,
                                       KvGiDrawableTraits* traits) = 0;
};

#endif  // KV_DB_DGN_LSPE_H

// The protocol extension through which an application may take over a hatch's associative
// update and its area: when one is attached to the hatch class, the hatch leaves that work to
// it. This program attaches none; the entities module registers the class so that one can be.
#ifndef KV_DB_HATCH_PE_H
#define KV_DB_HATCH_PE_H

#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbHatchPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbHatchPE)
};

#endif  // KV_DB_HATCH_PE_H

// The multileader recompute extension the module attaches to the multileader class: each
// straight piece of the leaders (leader-line segments and doglegs) is cut by the dimension break
// worker, and the gaps go back to the multileader as point pairs.
#ifndef KV_DB_MLEADER_RECOMPUTE_PEIMPL_H
#define KV_DB_MLEADER_RECOMPUTE_PEIMPL_H

#include "KvDbMLeaderRecomputePE.h"

class KvDbMLeaderRecomputePEImpl : public KvDbMLeaderRecomputePE {
 public:
  KvResult recomputeMLeader(KvDbMLeader* mleader) override;
};

#endif  // KV_DB_MLEADER_RECOMPUTE_PEIMPL_H

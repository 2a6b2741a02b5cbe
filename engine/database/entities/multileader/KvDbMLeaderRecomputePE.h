// The recompute extension of multileaders: what cuts the gaps of a multileader's break data into
// its leader lines and doglegs. The dimension-block recompute module attaches the one object of
// a derived class to the multileader class; KvDbMLeader::recomputeBreaks loads that module when
// nothing is attached yet.
#ifndef KV_DB_MLEADER_RECOMPUTE_PE_H
#define KV_DB_MLEADER_RECOMPUTE_PE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbMLeader;
class KvDbObject;

// The gaps of one segment of a leader line: segment i runs from vertex i to vertex i + 1; each
// gap runs from gapStarts[k] to gapEnds[k].
struct KvMLeaderSegmentBreaks {
  int32_t segmentIndex = 0;
  KvArray<KvGePoint3d> gapStarts;
  KvArray<KvGePoint3d> gapEnds;
};

class KvDbMLeaderRecomputePE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbMLeaderRecomputePE)
 public:
  // Cuts the breaks into the multileader (open for write) and stores them on it: eOk, or
  // eNotApplicable without a multileader or break data, or the first failing store's code.
  virtual KvResult recomputeMLeader(KvDbMLeader* mleader) = 0;

  // The extension attached to the object's class; null when there is none.
  static KvSmartPtr<KvDbMLeaderRecomputePE> extensionOf(const KvDbObject* object);
};

#endif  // KV_DB_MLEADER_RECOMPUTE_PE_H

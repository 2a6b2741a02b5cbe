// The annotative extensions of multileaders: the annotative switch, and the per-scale records
// made for further annotation scales. A multileader's per-scale records travel through its own
// conversion to older versions, so the switch keeps the save's default (no decomposition).
#ifndef KV_DB_MLEADER_ANNOTATIVE_H
#define KV_DB_MLEADER_ANNOTATIVE_H

#include "KvDbEntityExtensions.h"
#include "KvDbObjectContextPE.h"

class KvDbObjectContextMLeaderPE : public KvDbObjectContextPE {
  KV_RX_DECLARE_MEMBERS(KvDbObjectContextMLeaderPE)
 public:
  KV_DB_DECLARE_CONTEXT_PE_CREATION(KvDbObjectContextMLeaderPE)
  // A copy of the record in use brought to the scale's sizes (model sizes = paper sizes over the
  // scale's factor).
  KvDbObjectContextDataPtr newContextData(KvDbObject* object, const KvDbObjectContext* context,
                                          const KvDbObjectContext* referenceContext) override;
  // A multileader with an id re-attaches the new scale's text to its first leader.
  KvResult attachContext(KvDbObject* object, const KvDbObjectContext* context) override;
};

class KvDbAnnotativeMLeaderPE : public KvDbAnnotativeObjectPE {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotativeMLeaderPE)
 public:
  bool isAnnotative(const KvDbObject* object) const override;
  // Sets the override bits of the scaled sizes and takes the current annotation scale (eNoDatabase
  // raised without a database): on, the record in use gets its content scale; off, the
  // multileader's scale factor as well. eInvalidInput for another class.
  KvResult setAnnotative(KvDbObject* object, bool annotative) override;
  // A multileader's state is its own field, never its extended data: false. Writing the flag
  // and resetting the scaled sizes stay the base's eNotImplementedYet.
  bool readAnnotativeXData(const KvDbObject* object) const override;
};

// Called by the multileader's class registration, after and before the class itself.
void kvdbAttachMLeaderAnnotativeExtensions();
void kvdbDetachMLeaderAnnotativeExtensions();

#endif  // KV_DB_MLEADER_ANNOTATIVE_H

// The block reference's base protocol extension: the graphics system's questions about inserts
// and their attributes. The entities module attaches it to the block reference class.
#ifndef KV_DB_BLOCK_REF_PE_H
#define KV_DB_BLOCK_REF_PE_H

#include "KvDbBaseProtocolExtensions.h"

class KvDbBaseBlockRefPEImpl : public KvDbBaseBlockRefPE {
 public:
  KvDbObjectId blockRecordId(const KvRxObject* reference) const override;
  KvGeMatrix3d blockTransform(const KvRxObject* reference) const override;
  KvSmartPtr<KvRxIterator> newAttributeIterator(const KvRxObject* reference,
                                                bool skipErased) const override;
  // A class derived from the attribute class.
  bool isAttribute(const KvRxObject* object) const override;
  bool trueQuery(const KvRxObject* object) const override;
  // Exactly the multiple-insert class.
  bool isMInsert(const KvRxObject* object) const override;
  // Exactly the block reference class: a class derived from it answers false.
  bool isPlainInsert(const KvRxObject* object) const override;
  bool falseQuery(const KvRxObject* object) const override;
};

// The entities module's start and end.
void kvdbAttachBlockRefPE();
void kvdbDetachBlockRefPE();

#endif  // KV_DB_BLOCK_REF_PE_H

// A multileader at one annotation scale: the whole geometry record the multileader embeds for
// itself (roots, lines, landing, plane and content), held by an object of its own. Its records
// are the common ones followed by the multileader's own context part, filed by the same code
// that files the embedded context.
#ifndef KV_DB_MLEADER_OBJECT_CONTEXT_DATA_H
#define KV_DB_MLEADER_OBJECT_CONTEXT_DATA_H

#include "KvDbContextDataClass.h"
#include "KvDbMLeaderImpl.h"

class KvDbMLeaderObjectContextDataImpl : public KvDbAnnotScaleObjectContextDataImpl {
 public:
  KvDbMLeaderAnnotContextImpl context;

  void copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) override;
};

class KvDbMLeaderObjectContextData : public KvDbAnnotScaleObjectContextData {
  KV_DB_DECLARE_CONTEXT_DATA(KvDbMLeaderObjectContextData)

  KvDbMLeaderObjectContextData();

  // The geometry at this scale; read through the context's own interface.
  const KvDbMLeaderAnnotContextImpl& annotContext() const;
  KvDbMLeaderAnnotContextImpl& writableAnnotContext();

  // Also from a multileader: the context it is using now (its content copied, not shared).
  void assignFrom(const KvRxObject* source) override;
  // Counts from files are bounded by the context part's own reader.
  KvResult readDwgData(KvDbDwgFiler& filer) override;
  void writeDwgData(KvDbDwgFiler& filer) const override;
  // The context block follows the 340 in the same section, without the "CONTEXT_DATA{" and "}"
  // markers of the entity's record.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbMLeaderObjectContextDataImpl* mleaderDataImpl() const {
    return static_cast<KvDbMLeaderObjectContextDataImpl*>(impl());
  }
};
using KvDbMLeaderObjectContextDataPtr = KvSmartPtr<KvDbMLeaderObjectContextData>;

#endif  // KV_DB_MLEADER_OBJECT_CONTEXT_DATA_H

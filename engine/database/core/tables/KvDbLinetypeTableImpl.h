// The state of the linetype table: the item map and the ByBlock and ByLayer slots.
#ifndef KV_DB_LINETYPE_TABLE_IMPL_H
#define KV_DB_LINETYPE_TABLE_IMPL_H

#include <cstdint>

#include "KvDbBuiltinTableImpl.h"

class KvDbLinetypeTableImpl : public KvDbBuiltinTableImpl {
 public:
  static constexpr int32_t kByLayerIndex = 0x7FFF;
  static constexpr int32_t kByBlockIndex = 0x7FFE;

  KvDbLinetypeTableImpl();
  static KvDbLinetypeTableImpl* of(const KvDbObject* table);

  // Release 12 index numbers: the slots have fixed numbers, a null id counts as ByLayer.
  KvDbObjectId idAtIndex(int32_t item) const override;
  int32_t indexOfId(KvDbObjectId id) const override;
  KvString nameAtIndex(int32_t item) const override;
  int32_t indexOfName(const KvString& name) override;
  // The slots hold the right records, "Continuous" exists and is the first item. An empty slot
  // (Release 12 DXF files hold no ByBlock or ByLayer record) is recreated.
  void audit(KvDbObject* self, KvAuditInfo& info) override;

  KvDbObjectId byBlockId_;
  KvDbObjectId byLayerId_;
};

#endif  // KV_DB_LINETYPE_TABLE_IMPL_H

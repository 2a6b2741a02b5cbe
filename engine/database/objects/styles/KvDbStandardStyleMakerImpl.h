// The objects module's maker of the standard materials and visual styles, registered under the
// class name the database core looks up ("KvDbStandardStyleMaker").
#ifndef KV_DB_STANDARD_STYLE_MAKER_IMPL_H
#define KV_DB_STANDARD_STYLE_MAKER_IMPL_H

#include "KvDbStandardStyles.h"
#include "KvRxClass.h"

class KvDbStandardStyleMakerImpl : public KvDbStandardStyleMaker {
  KV_RX_DECLARE_MEMBERS(KvDbStandardStyleMakerImpl)
 public:
  static KvRxObjectPtr pseudoConstructor();
  void createStandardMaterials(KvDbDatabase* database) override;
  void ensureStandardMaterials(KvDbDatabase* database) override;
  void createDefaultVisualStyles(KvDbDatabase* database) override;
};

#endif  // KV_DB_STANDARD_STYLE_MAKER_IMPL_H

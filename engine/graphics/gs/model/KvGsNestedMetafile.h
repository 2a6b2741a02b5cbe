// A metafile of nested geometry that a block-reference node keeps for a part of its content.
#ifndef KV_GS_NESTED_METAFILE_H
#define KV_GS_NESTED_METAFILE_H

#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGsNestedMetafile : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsNestedMetafile)

 public:
  static KvRxObjectPtr pseudoConstructor();
};

#endif  // KV_GS_NESTED_METAFILE_H

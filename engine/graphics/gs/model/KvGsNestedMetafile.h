// A metafile of nested geometry that a block-reference node keeps for a part of its content.
#ifndef KV_GS_NESTED_METAFILE_H
#define KV_GS_NESTED_METAFILE_H

#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGsFiler;

class KvGsNestedMetafile : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsNestedMetafile)

 public:
  static KvRxObjectPtr pseudoConstructor();

  // Its record in a graphics-cache file; it keeps no geometry of its own yet, so the record is
  // empty.
  virtual bool save(KvGsFiler* filer) const;
  virtual bool load(KvGsFiler* filer);
};

#endif  // KV_GS_NESTED_METAFILE_H

// A metafile of nested geometry that a block-reference node keeps for a part of its content,
// and that a view keeps as a root's cached geometry: the metafiles of the nested drawables,
// each a list of per-layer parts whose geometry may be a nested metafile again.
#ifndef KV_GS_NESTED_METAFILE_H
#define KV_GS_NESTED_METAFILE_H

#include <cstdint>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGsNode.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGsFiler;

class KvGsNestedMetafile : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsNestedMetafile)

 public:
  // Nested metafiles hold each other at most this deep; a deeper one is neither stored nor
  // restored.
  static constexpr int32_t kNestingLimit = 32;

  static KvRxObjectPtr pseudoConstructor();

  // The extents of all of it; entries may be null (a nested drawable that drew nothing).
  KvGeExtents3d extents;
  std::vector<KvSmartPtr<KvGsEntityNode::Metafile>> metafiles;

  // Its record in a graphics-cache file: the extents, a count and per entry a presence byte and
  // the metafile's record. No vectorizer takes part: geometry that is not a nested metafile is
  // stored as a lone end mark, and a file that holds some there is refused. False for a store
  // or a restore nested past the limit.
  virtual bool save(KvGsFiler* filer) const;
  virtual bool load(KvGsFiler* filer);
  // The same within depth nested metafiles.
  bool saveNested(KvGsFiler* filer, int32_t depth) const;
  bool loadNested(KvGsFiler* filer, int32_t depth);
};

#endif  // KV_GS_NESTED_METAFILE_H

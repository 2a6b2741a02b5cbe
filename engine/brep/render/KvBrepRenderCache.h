// The renderer's draw cache: drawings of the body kept under a transform of their own, so that
// a transformed body can be shown again without tessellating it anew.
#ifndef KV_BREP_RENDER_CACHE_H
#define KV_BREP_RENDER_CACHE_H

#include <vector>

#include "KvGeMatrix3d.h"
#include "KvRxObject.h"

class wrRenderCache {
 public:
  // One cached drawing; an element whose drawing was dropped keeps its place without an item.
  struct Element {
    KvGeMatrix3d transform;
    KvRxObjectPtr item;
  };

  KvGeMatrix3d transform;
  std::vector<Element> elements;

  // The cache's transform becomes matrix x transform; unless onlyOwn is set, so does the
  // transform of every element that holds an item (those without one have nothing to move).
  void transformBy(const KvGeMatrix3d& matrix, bool onlyOwn);
};

#endif  // KV_BREP_RENDER_CACHE_H

// Which drawing viewport a viewport drawing is made for.
#ifndef KV_GI_VIEWPORT_ID_SOURCE_H
#define KV_GI_VIEWPORT_ID_SOURCE_H

#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"

// Implemented beside KvGiViewport by views that stand for a viewport object of a drawing, so
// that drawables whose look differs per viewport (layers with per-viewport overrides) can tell
// which one they are drawn for.
class KvGiViewportIdSource {
 public:
  virtual KvGiObjectId viewportObjectId() const = 0;

 protected:
  ~KvGiViewportIdSource() = default;
};

// The viewport object the view stands for; null for a view that names none.
inline KvGiObjectId kvgiViewportObjectId(const KvGiViewport& viewport) {
  const auto* source = dynamic_cast<const KvGiViewportIdSource*>(&viewport);
  return source ? source->viewportObjectId() : nullptr;
}

#endif  // KV_GI_VIEWPORT_ID_SOURCE_H

// What the filler asks about the appearance of the faces and edges it copies: a helper prepared
// once for the fill from its parameters, then asked once per face and once per distinct edge.
#ifndef KV_IMATERIAL_AND_COLOR_HELPER_H
#define KV_IMATERIAL_AND_COLOR_HELPER_H

#include <cstdint>

#include "KvResult.h"

class KvBrEdge;
class KvBrFace;
class KvBrepBuilderFillerParams;
class KvCmEntityColor;
class KvGiMapper;

// Not a runtime object: a helper lives on the stack of the operation that starts the fill.
class KvIMaterialAndColorHelper {
 public:
  virtual ~KvIMaterialAndColorHelper() = default;
  // 0, eNotApplicable or eNotInitializedYet; the filler aborts the fill on anything but 0.
  virtual KvResult prepare(const KvBrepBuilderFillerParams& params) = 0;
  // The material travels as the pointer-sized value of its object id (0: none).
  virtual KvResult faceAppearance(const KvBrFace& face, uintptr_t& material, KvGiMapper& mapping,
                                  bool& hasMapping, KvCmEntityColor& color, bool& hasColor) = 0;
  virtual KvResult edgeColor(const KvBrEdge& edge, KvCmEntityColor& color, bool& hasColor) = 0;
};

#endif  // KV_IMATERIAL_AND_COLOR_HELPER_H

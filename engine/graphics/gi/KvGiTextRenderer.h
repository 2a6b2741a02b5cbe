// Drawing text and shapes for a drawing context that holds no fonts of its own. The graphics
// layer knows no fonts: the library that holds them provides a renderer under its name in the
// runtime's service dictionary when its module loads and withdraws it when the module unloads,
// as it does its text measurer.
#ifndef KV_GI_TEXT_RENDERER_H
#define KV_GI_TEXT_RENDERER_H

#include <cstdint>

#include "KvRuntimeTypes.h"
#include "KvRxObject.h"

class KvGePoint3d;
class KvGeVector3d;
class KvGiCommonDraw;
class KvGiContext;
class KvGiConveyorGeometry;
class KvGiTextStyle;

inline constexpr const KvChar* kvgiTextRendererService = u"kvgiTextRenderer";

// The operations of the same names of KvGiContext, for the context given (its database, text
// quality and settings).
class KvGiTextRenderer : public KvRxObject {
 public:
  virtual void drawText(KvGiContext& context, KvGiConveyorGeometry* geometry,
                        const KvGePoint3d& position, const KvGeVector3d& direction,
                        const KvGeVector3d& upVector, const KvChar* characters, int32_t length,
                        bool raw, const KvGiTextStyle* style,
                        const KvGeVector3d* extrusion) const = 0;
  virtual void drawTextLocal(KvGiContext& context, KvGiCommonDraw* draw, KvGePoint3d& endPosition,
                             const KvChar* characters, int32_t length, const KvGiTextStyle* style,
                             uint32_t options) const = 0;
  virtual void shapeExtentsBox(KvGiContext& context, const KvGiTextStyle& style,
                               int32_t shapeNumber, KvGePoint3d& minCorner,
                               KvGePoint3d& maxCorner) const = 0;
};

// The provided renderer, or null when no module provides one.
KvSmartPtr<KvGiTextRenderer> kvgiTextRenderer();
// Both need the runtime's service dictionary (eNotInitializedYet).
void kvgiProvideTextRenderer(KvGiTextRenderer* renderer);
void kvgiWithdrawTextRenderer();

#endif  // KV_GI_TEXT_RENDERER_H

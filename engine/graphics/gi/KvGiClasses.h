#ifndef KV_GI_CLASSES_H
#define KV_GI_CLASSES_H

// The graphics-interface classes that the runtime start-up registers. The drawing interfaces,
// the viewport traits and the tone operator parameters have headers of their own; the others
// have only their runtime-class members until their operations arrive. The tone operator
// parameters, fills and the six concrete textures are creatable through their class objects.

#include <cstdint>

#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiDrawableOverrule.h"
#include "KvGiGeometry.h"
#include "KvGiLayerTraits.h"
#include "KvGiLightTraits.h"
#include "KvGiLinetypeTraits.h"
#include "KvGiHatchPattern.h"
#include "KvGiMaterialTexture.h"
#include "KvGiMaterialTraits.h"
#include "KvGiPointCloud.h"
#include "KvGiRasterImage.h"
#include "KvGiRenderTraits.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiToneOperatorParameters.h"
#include "KvGiViewport.h"
#include "KvGiViewportTraits.h"
#include "KvGiTextStyle.h"
#include "KvGiVisualStyle.h"
#include "KvRuntimeInterfaces.h"
#include "KvGiVariant.h"
#include "KvRxClass.h"

KV_RX_DECLARE_INTERFACE(KvGiMetafile, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvRasterProcessingServices, KvRxModule)
// The traits a text style record fills when asked for them: the style its text and shapes are
// drawn in.
class KvGiTextStyleTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiTextStyleTraits)
 public:
  virtual void assignTextStyle(const KvGiTextStyle& style) = 0;
  virtual void getTextStyle(KvGiTextStyle& style) const = 0;
};
// The rectangle a self-painting drawable paints into, in the pixels of its drawing context:
// left and right columns, top and bottom rows (top above bottom in the drawing's y sense).
struct KvGiDcRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const KvGiDcRect&) const = default;
};

class KvMemoryDC;  // the bitmap devices' memory drawing context

// A drawable that cannot describe itself as geometry but paints itself pixel by pixel into a
// drawing context (an embedded object, for example).
class KvGiSelfGdiDrawable : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiSelfGdiDrawable)
 public:
  // Paints the drawable's whole picture onto rect of the context, whose window origin the
  // caller has moved so that only the visible part lands in its bitmap. False when it painted
  // nothing. The context is borrowed for the call.
  virtual bool drawToDc(KvGiViewportDraw& draw, KvMemoryDC* context, const KvGiDcRect& rect) const;
};

// The geometry alternative of a self-painting drawable, attached to its class: it draws the
// visible part (origin, u, v, in the drawable's coordinates) of a picture that spans rect as
// geometry into the output. False when it drew nothing, so the caller paints through a bitmap.
class KvGiConveyorGeometry;
class KvGiSelfGiDrawablePE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiSelfGiDrawablePE)
 public:
  virtual bool drawToGeometry(const KvGiSelfGdiDrawable* drawable, KvGiConveyorGeometry& output,
                              const KvGePoint3d& origin, const KvGeVector3d& u,
                              const KvGeVector3d& v, const KvGiDcRect& rect, bool forExport) = 0;
};
KV_RX_DECLARE_INTERFACE(KvGiLightTraitsVpDep, KvGiDrawableTraits)

// Registers every class above, parents first, in the runtime start-up's order. KvRxModule and
// KvRxOverrule must be registered before the call: KvRasterProcessingServices and
// KvGiDrawableOverrule take their parents' class objects when they register. Raises
// eExtendedError at the first class that is already registered; the classes before it stay
// registered.
void kvgiRegisterClasses();
// Unregisters every class above in the runtime shutdown's order. Raises eNotInitializedYet at the
// first class that is not registered; the classes before it stay unregistered.
void kvgiUnregisterClasses();

// Has the runtime start-up register these classes at their place, and its shutdown remove them;
// a host that links the graphics interface calls it before it starts the runtime.
void kvgiInstallClassRegistration();

#endif  // KV_GI_CLASSES_H

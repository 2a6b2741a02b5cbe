#ifndef KV_GI_CLASSES_H
#define KV_GI_CLASSES_H

// The graphics-interface classes that the runtime start-up registers. The drawing interfaces,
// the viewport traits and the tone operator parameters have headers of their own; the others
// have only their runtime-class members until their operations arrive. The tone operator
// parameters, fills and the six concrete textures are creatable through their class objects.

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
KV_RX_DECLARE_INTERFACE(KvGiSelfGdiDrawable, KvRxObject)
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

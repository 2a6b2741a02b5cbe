// What views, viewport records and viewport entities hand to viewport traits before they are
// drawn: their lighting and look, the drawing's render objects and their tone operator.
#ifndef KV_DB_VIEW_LOOK_TRAITS_H
#define KV_DB_VIEW_LOOK_TRAITS_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvDbObjectId.h"

class KvDbObject;
class KvGiViewportTraits;

struct KvDbViewLook {
  KvDbObjectId visualStyle;
  KvDbObjectId sun;
  KvDbObjectId background;
  bool defaultLightingOn = true;
  uint8_t defaultLightingType = 1;
  KvCmEntityColor ambientLightColor;
  double brightness = 0.0;
  double contrast = 0.0;
  // Render settings of the view's own, already known to be loadable; null to take the
  // drawing's active ones.
  KvDbObjectId renderSettings;
};

// In this order: visual style, sun and background (each when not null), default lighting on,
// its type (only when on), ambient light colour, brightness, contrast; then the render
// environment of the view's database and the render settings (the look's own, else the
// database's RapidRT settings, else its mental-ray settings), each only when its object loads,
// all looked up without making anything; last the tone operator parameters stored with the
// view, or the defaults.
void kvdbApplyViewLookToTraits(const KvDbObject* view, const KvDbViewLook& look,
                               KvGiViewportTraits& traits);

#endif  // KV_DB_VIEW_LOOK_TRAITS_H

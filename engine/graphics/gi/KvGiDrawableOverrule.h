// The overrule of the drawing operations. A host derives one, registers it for kind 0 on a
// drawable class (kvrxAddOverrule) and switches overruling on; the drawable's public drawing
// operations then hand their calls to it, the drawable first. Each default runs the drawable's
// own operation, so a derived overrule replaces only what it changes and can fall back on the
// drawable by calling the base.
#ifndef KV_GI_DRAWABLE_OVERRULE_H
#define KV_GI_DRAWABLE_OVERRULE_H

#include <cstdint>

#include "KvRuntimeInterfaces.h"

class KvGiDrawable;
class KvGiDrawableTraits;
class KvGiViewportDraw;
class KvGiWorldDraw;

class KvGiDrawableOverrule : public KvRxOverrule {
  KV_RX_DECLARE_MEMBERS(KvGiDrawableOverrule)
 public:
  // The overrule kind the drawable's operations look up.
  static constexpr int32_t kKind = 0;

  virtual uint32_t applyTraits(const KvGiDrawable* drawable, KvGiDrawableTraits* traits);
  virtual bool drawWorld(const KvGiDrawable* drawable, KvGiWorldDraw* worldDraw);
  virtual void drawViewport(const KvGiDrawable* drawable, KvGiViewportDraw* viewportDraw);
  virtual uint32_t viewportDrawFlags(const KvGiDrawable* drawable, KvGiViewportDraw* viewportDraw);
  virtual uint32_t drawableClassFlags(const KvGiDrawable* drawable);
};

#endif  // KV_GI_DRAWABLE_OVERRULE_H

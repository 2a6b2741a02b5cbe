#include "KvGiDrawable.h"

#include "KvGiDrawableOverrule.h"
#include "KvGiOverrule.h"

namespace {

// Only an overrule of the drawable kind can take the call: another class's overrule that was put
// on the chain by mistake is passed by, and the drawable draws itself.
KvGiDrawableOverrule* drawableOverrule(const KvGiDrawable* drawable) {
  return dynamic_cast<KvGiDrawableOverrule*>(
      kvrxFindOverrule(drawable, KvGiDrawableOverrule::kKind));
}

}  // namespace

uint32_t KvGiDrawable::applyTraits(KvGiDrawableTraits* traits) const {
  if (KvGiDrawableOverrule* o = drawableOverrule(this)) return o->applyTraits(this, traits);
  return onApplyTraits(traits);
}

bool KvGiDrawable::drawWorld(KvGiWorldDraw* worldDraw) const {
  if (KvGiDrawableOverrule* o = drawableOverrule(this)) return o->drawWorld(this, worldDraw);
  return onDrawWorld(worldDraw);
}

void KvGiDrawable::drawViewport(KvGiViewportDraw* viewportDraw) const {
  if (KvGiDrawableOverrule* o = drawableOverrule(this)) return o->drawViewport(this, viewportDraw);
  onDrawViewport(viewportDraw);
}

uint32_t KvGiDrawable::viewportDrawFlags(KvGiViewportDraw* viewportDraw) const {
  if (KvGiDrawableOverrule* o = drawableOverrule(this))
    return o->viewportDrawFlags(this, viewportDraw);
  return onViewportDrawFlags(viewportDraw);
}

uint32_t KvGiDrawable::supportFlags(uintptr_t) const { return 0x23; }

uint32_t KvGiDrawable::drawableClassFlags() const {
  if (KvGiDrawableOverrule* o = drawableOverrule(this)) return o->drawableClassFlags(this);
  return onDrawableClassFlags();
}

uint32_t KvGiDrawable::onViewportDrawFlags(KvGiViewportDraw*) const { return 0; }

uint32_t KvGiDrawable::onDrawableClassFlags() const {
  const KvRxClass* c = dynamicClass();
  return c ? c->customBits() & 0xF : 0;
}

uint32_t KvGiDrawableOverrule::applyTraits(const KvGiDrawable* drawable,
                                           KvGiDrawableTraits* traits) {
  return drawable ? drawable->onApplyTraits(traits) : 0;
}

bool KvGiDrawableOverrule::drawWorld(const KvGiDrawable* drawable, KvGiWorldDraw* worldDraw) {
  return drawable ? drawable->onDrawWorld(worldDraw) : true;
}

void KvGiDrawableOverrule::drawViewport(const KvGiDrawable* drawable,
                                        KvGiViewportDraw* viewportDraw) {
  if (drawable) drawable->onDrawViewport(viewportDraw);
}

uint32_t KvGiDrawableOverrule::viewportDrawFlags(const KvGiDrawable* drawable,
                                                 KvGiViewportDraw* viewportDraw) {
  return drawable ? drawable->onViewportDrawFlags(viewportDraw) : 0;
}

uint32_t KvGiDrawableOverrule::drawableClassFlags(const KvGiDrawable* drawable) {
  return drawable ? drawable->onDrawableClassFlags() : 0;
}

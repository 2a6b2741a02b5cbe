#include "KvGiDrawable.h"

#include "KvString.h"

// Overrules are never switched on in this system, so the public operations run the drawable's
// own ones directly.

uint32_t KvGiDrawable::applyTraits(KvGiDrawableTraits* traits) const {
  return onApplyTraits(traits);
}

bool KvGiDrawable::drawWorld(KvGiWorldDraw* worldDraw) const { return onDrawWorld(worldDraw); }

void KvGiDrawable::drawViewport(KvGiViewportDraw* viewportDraw) const {
  onDrawViewport(viewportDraw);
}

uint32_t KvGiDrawable::viewportDrawFlags(KvGiViewportDraw* viewportDraw) const {
  return onViewportDrawFlags(viewportDraw);
}

uint32_t KvGiDrawable::supportFlags(uintptr_t) const { return 0x23; }

uint32_t KvGiDrawable::drawableClassFlags() const { return onDrawableClassFlags(); }

uint32_t KvGiDrawable::onViewportDrawFlags(KvGiViewportDraw*) const { return 0; }

uint32_t KvGiDrawable::onDrawableClassFlags() const {
  const KvRxClass* c = dynamicClass();
  return c ? c->customBits() & 0xF : 0;
}

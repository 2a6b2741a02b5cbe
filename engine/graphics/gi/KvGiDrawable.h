#ifndef KV_GI_DRAWABLE_H
#define KV_GI_DRAWABLE_H

#include <cstdint>

#include "KvGiSubEntityTraits.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiViewportDraw;
class KvGiWorldDraw;
class KvGsCache;

// An object that describes its graphics through the graphics interface. Drawing runs
// applyTraits, then drawWorld and, when that answers false, drawViewport. Registered under the
// name "AcGiDrawable". While overruling is on, the public drawing operations go to the first
// drawable overrule of the object's class that applies to it (KvGiDrawableOverrule.h), else to
// the object's own on... operations.
class KvGiDrawable : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiDrawable)
 public:
  enum DrawableType : int32_t { kGeometry = 0 };

  virtual DrawableType drawableKind() const { return kGeometry; }
  // Sets the object's traits and answers its attribute flags.
  virtual uint32_t applyTraits(KvGiDrawableTraits* traits) const;
  // True when the drawing is complete and no viewport drawing is needed.
  virtual bool drawWorld(KvGiWorldDraw* worldDraw) const;
  virtual void drawViewport(KvGiViewportDraw* viewportDraw) const;
  virtual bool isStored() const = 0;
  virtual KvGiObjectId storedId() const = 0;
  // The drawing database that owns the stored id; null when the drawable is not stored.
  virtual KvRxObject* storedDatabase() const { return nullptr; }
  // The graphics-system cache node that stands for the object.
  virtual void attachGsNode(KvGsCache* node) = 0;
  virtual KvGsCache* attachedGsNode() const = 0;
  // How the viewport geometry depends on the view.
  virtual uint32_t viewportDrawFlags(KvGiViewportDraw* viewportDraw) const;
  // Capability bits; the argument is not read by default.
  virtual uint32_t supportFlags(uintptr_t context = 0) const;
  virtual uint32_t drawableClassFlags() const;

 protected:
  // Its defaults fall back on the drawable's own operations.
  friend class KvGiDrawableOverrule;
  virtual uint32_t onApplyTraits(KvGiDrawableTraits* traits) const = 0;
  virtual bool onDrawWorld(KvGiWorldDraw* worldDraw) const = 0;
  virtual void onDrawViewport(KvGiViewportDraw* viewportDraw) const = 0;
  virtual uint32_t onViewportDrawFlags(KvGiViewportDraw* viewportDraw) const;
  // The low four custom bits of the object's runtime class.
  virtual uint32_t onDrawableClassFlags() const;
};

#endif  // KV_GI_DRAWABLE_H

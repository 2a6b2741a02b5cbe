#ifndef KV_GI_CONVEYOR_CONTEXT_H
#define KV_GI_CONVEYOR_CONTEXT_H

#include <cstdint>

#include "KvGiSubEntityTraits.h"

class KvGeMatrix3d;
class KvGePoint3d;
class KvGiContext;
class KvGiDrawable;
class KvGiDrawableDesc;
class KvGiPathNode;
class KvGiViewport;
class KvGsView;

// The tessellation deviation of a drawing.
class KvGiDeviation {
 public:
  virtual double deviation(int32_t deviationType, const KvGePoint3d& point) const = 0;
  virtual ~KvGiDeviation() = default;
};

// What a conveyor node may ask about the drawing in progress.
class KvGiConveyorContext {
 public:
  virtual ~KvGiConveyorContext() = default;
  virtual KvGiContext& drawContext() const = 0;
  virtual KvGiSubEntityTraits& traits() const = 0;
  // The traits that apply to the next primitive.
  virtual const KvGiSubEntityTraitsData& effectiveTraits() const = 0;
  // Sets a whole record as the current traits and answers the effective traits.
  virtual const KvGiSubEntityTraitsData& applyEffectiveTraits(
      const KvGiSubEntityTraitsData& data, const KvGeVector3d* fillPlaneNormal) = 0;
  // Default: false while the owning layer is off or frozen.
  virtual bool shouldDraw() const;
  virtual const KvGiDrawableDesc* currentDrawableDesc() const = 0;
  virtual const KvGiDrawable* currentDrawable() const = 0;
  virtual const KvGiViewport& viewportInfo() const = 0;
  // Null outside the graphics system.
  virtual const KvGsView* gsView() const = 0;
  // Called before every primitive leaves the vectorizer, so pending changes reach the conveyor.
  virtual void flushTraits() = 0;
  // Told where text is about to be placed, with its direction and up vectors scaled to one unit
  // of the text's height; a context that has no use for it ignores it.
  virtual void textPlacement(const KvGePoint3d& position, const KvGeVector3d& u,
                             const KvGeVector3d& v) {
    (void)position;
    (void)u;
    (void)v;
  }
  virtual bool regenAborted() const = 0;
  virtual const KvGiPathNode* currentPath() const = 0;
  virtual const KvGiDeviation& deviation() const = 0;
  virtual const KvGiDeviation& modelDeviation() const = 0;
  virtual const KvGiDeviation& eyeDeviation() const = 0;
  virtual const KvGeMatrix3d& modelToWorldMatrix() const = 0;
  virtual const KvGeMatrix3d& worldToModelMatrix() const = 0;
  // 0x10 text and 0x20 NURBS become geometry before branching; 0x100 a marker per polyline
  // segment; 0x40, 0x80, 0x200 per-segment markers and wide segments of lightweight polylines;
  // 0x800 metafiles keep polylines and NURBS as they come.
  virtual uint32_t drawContextFlags() const = 0;
  virtual double scaleFactor() const = 0;
  // The selection marker in force, for a context that keeps one; false (the marker unknown)
  // for one that does not.
  virtual bool currentSelectionMarker(intptr_t& marker) const {
    (void)marker;
    return false;
  }
  // Makes the traits the by-block attributes of what is drawn next resolve against, as a
  // recorded by-block snapshot plays back; null goes back to none. A context that resolves no
  // by-block traits answers false. The data is copied: it need not outlive the call.
  virtual bool assignByBlockTraits(const KvGiSubEntityTraitsData* byBlock) {
    (void)byBlock;
    return false;
  }
};

#endif  // KV_GI_CONVEYOR_CONTEXT_H

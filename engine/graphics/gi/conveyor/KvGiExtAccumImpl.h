// The extents accumulator: a sink whose every primitive widens one box in the coordinates the
// primitive arrives in. Built on the simplifier, which tessellates what has no rule of its own.
#ifndef KV_GI_EXT_ACCUM_IMPL_H
#define KV_GI_EXT_ACCUM_IMPL_H

#include "KvGeExtents3d.h"
#include "KvGiConveyorContext.h"
#include "KvGiConveyorNodes.h"
#include "KvGiConveyorPrimitives.h"
#include "KvGiGeometrySimplifier.h"

// Forwards every question to the context it wraps; the scale factor answers 1.0.
class KvGiConveyorContextWrapper : public KvGiConveyorContext {
 public:
  void wrap(KvGiConveyorContext* context) { wrapped_ = context; }
  KvGiConveyorContext* wrapped() const { return wrapped_; }
  KvGiContext& drawContext() const override { return wrapped_->drawContext(); }
  KvGiSubEntityTraits& traits() const override { return wrapped_->traits(); }
  const KvGiSubEntityTraitsData& effectiveTraits() const override {
    return wrapped_->effectiveTraits();
  }
  const KvGiSubEntityTraitsData& applyEffectiveTraits(const KvGiSubEntityTraitsData& data,
                                                      const KvGeVector3d* normal) override {
    return wrapped_->applyEffectiveTraits(data, normal);
  }
  bool shouldDraw() const override { return wrapped_->shouldDraw(); }
  const KvGiDrawableDesc* currentDrawableDesc() const override {
    return wrapped_->currentDrawableDesc();
  }
  const KvGiDrawable* currentDrawable() const override { return wrapped_->currentDrawable(); }
  const KvGiViewport& viewportInfo() const override { return wrapped_->viewportInfo(); }
  const KvGsView* gsView() const override { return wrapped_->gsView(); }
  void flushTraits() override { wrapped_->flushTraits(); }
  bool regenAborted() const override { return wrapped_->regenAborted(); }
  const KvGiPathNode* currentPath() const override { return wrapped_->currentPath(); }
  const KvGiDeviation& deviation() const override { return wrapped_->deviation(); }
  const KvGiDeviation& modelDeviation() const override { return wrapped_->modelDeviation(); }
  const KvGiDeviation& eyeDeviation() const override { return wrapped_->eyeDeviation(); }
  const KvGeMatrix3d& modelToWorldMatrix() const override {
    return wrapped_->modelToWorldMatrix();
  }
  const KvGeMatrix3d& worldToModelMatrix() const override {
    return wrapped_->worldToModelMatrix();
  }
  uint32_t drawContextFlags() const override { return wrapped_->drawContextFlags(); }
  double scaleFactor() const override { return 1.0; }
  bool currentSelectionMarker(intptr_t& marker) const override {
    return wrapped_ && wrapped_->currentSelectionMarker(marker);
  }

 private:
  KvGiConveyorContext* wrapped_ = nullptr;
};

class KvGiExtAccumImpl : public KvGiConveyorNodeImpl<KvGiExtAccum>, public KvGiGeometrySimplifier {
 public:
  KvGiExtAccumImpl();

  void setDrawContext(KvGiConveyorContext* context) override;
  void setDeviation(const KvGiDeviation* deviation) override { setDeviationSource(deviation); }
  void setDeviationValues(const KvArray<double>& values) override {
    KvGiGeometrySimplifier::setDeviationValues(values);
  }
  KvGiConveyorGeometry& geometry() override { return *this; }
  bool getExtents(KvGeExtents3d& extents) const override;
  void setExtents(const KvGeExtents3d& extents) override;
  void addExtents(const KvGeExtents3d& extents) override;
  bool hasArcSegments() const override { return (simplifierFlags() & kArcSegmentMet) != 0; }

  // The output side is remembered but receives nothing: the sources feed the accumulator.
  void attachDestination(KvGiConveyorGeometry& destination) override { destination_ = &destination; }

  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;

 protected:
  KvGiConveyorGeometry& target() override { return *this; }

 private:
  // A valid local box, extruded when an extrusion is given, united with the accumulated one.
  void addBox(KvGeExtents3d box, const KvGeVector3d* extrusion);
  // The text's own box mapped by its frame (origin position, x u, y v) and then extruded.
  void addTextBox(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                  KvGePoint3d mn, KvGePoint3d mx, const KvGeVector3d* extrusion);

  KvGeExtents3d box_;
  // The simplifier sees the context without the marker bits (0x40, 0x100).
  class Wrapper : public KvGiConveyorContextWrapper {
   public:
    uint32_t drawContextFlags() const override {
      return wrapped()->drawContextFlags() & ~uint32_t(0x140);
    }
  } wrapper_;
};

#endif  // KV_GI_EXT_ACCUM_IMPL_H

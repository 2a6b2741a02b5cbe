// The node in front of a perspective transform. A perspective bends nothing straight, so lines,
// polygons, meshes, shells and NURBS curves go on as they are; everything whose shape the
// transform would get wrong when it moved only its defining points (circles, arcs, ellipses,
// wide, thick or curved polylines, text, shapes, extruded geometry) is first tessellated by the
// simplifier. Raster images go on wrapped, so that the transform further down can tell they came
// this way and find the thread pool to resample them with.
#ifndef KV_GI_PERSPECTIVE_PREPROCESSOR_IMPL_H
#define KV_GI_PERSPECTIVE_PREPROCESSOR_IMPL_H

#include <cstdint>

#include "KvGiConveyorPrimitives.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModuleClasses.h"
#include "KvGiPerspectiveRasterImage.h"
#include "KvGiRasterImageWrappers.h"
#include "KvRuntimeInterfaces.h"

// An image that came through a perspective preprocessor. Asked for the preprocessor's class it
// answers the shared context (with a reference, as every extension), having looked up the pool.
class KvGiPerspectivePreprocessorImage : public KvGiRasterImageWrapper {
 public:
  void assignContext(KvGiPerspectivePreprocessorContext* context) { context_ = context; }
  KvGiPerspectivePreprocessorContext* context() const { return context_.get(); }
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  // A new wrapper over the same image sharing the context.
  KvRxObjectPtr duplicate() const override;

 private:
  KvSmartPtr<KvGiPerspectivePreprocessorContext> context_;
};

class KvGiPerspectivePreprocessorImpl : public KvGiConveyorNodeImpl<KvGiPerspectivePreprocessor>,
                                        public KvGiGeometrySimplifier {
 public:
  void setDrawContext(KvGiConveyorContext* context) override;
  void setDeviation(const KvGiDeviation* deviation) { setDeviationSource(deviation); }
  void setDeviation(const KvArray<double>& values) { setDeviationValues(values); }
  // Disabled, the node is transparent: its sources feed the destination directly.
  void enable(bool enabled);
  bool isEnabled() const { return enabled_; }
  // Null until the first raster image.
  KvGiPerspectivePreprocessorContext* imageContext() const { return imageContext_.get(); }

  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES
  void extentsProc(const KvGePoint3d* corners, bool transformable) override {
    destination_->extentsProc(corners, transformable);
  }
  void polylineOut(int32_t count, const KvGePoint3d* points) override;
  void facePolygonOut(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal) override;

 protected:
  KvGiConveyorGeometry& target() override {
    return enabled_ ? static_cast<KvGiConveyorGeometry&>(*this) : *destination_;
  }

 private:
  bool enabled_ = true;
  KvSmartPtr<KvGiPerspectivePreprocessorContext> imageContext_;
};

#endif  // KV_GI_PERSPECTIVE_PREPROCESSOR_IMPL_H

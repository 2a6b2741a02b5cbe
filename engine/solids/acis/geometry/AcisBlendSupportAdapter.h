// A blend support seen by the geometry library as an external surface: the rolling-ball
// builder asks it only for the foot of a point, which the support answers itself; every other
// question is the library's not-implemented error.
#ifndef ACIS_BLEND_SUPPORT_ADAPTER_H
#define ACIS_BLEND_SUPPORT_ADAPTER_H

#include <cstdint>

#include "KvIGeExternalSurface.h"

namespace ACIS {

class BlendSupport;

class blendSupportExternalImpl : public KvIGeExternalSurface {
 public:
  // The support is a view: it must outlive the adapter.
  explicit blendSupportExternalImpl(const BlendSupport* support = nullptr) : support_(support) {}

  int32_t externalSurfaceKind() const override { return 0; }
  bool isPlane() const override;
  bool isSphere() const override;
  bool isCylinder() const override;
  bool isCone() const override;
  bool isEllipCylinder() const override;
  bool isEllipCone() const override;
  bool isTorus() const override;
  bool isNurbs() const override { return false; }
  bool isDefined() const override { return support_ != nullptr; }
  bool isOwnerOfSurface() const override;
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance& tol) const override;
  bool isClosedInV(const KvGeTolerance& tol) const override;
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order, KvArray<KvGeVector3d>& derivatives,
                        KvGeVector3d& normal) const override;
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order,
                        KvArray<KvGeVector3d>& derivatives) const override;
  KvGePoint3d evalPoint(const KvGePoint2d& uv) const override;
  KvGePoint2d paramOf(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  bool isNormalFlipped() const override { return normalReversed_; }
  bool isOn(const KvGePoint3d& point, KvGePoint2d& uv, const KvGeTolerance& tol) const override;
  KvGePoint3d closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  double distanceTo(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  void flipNormal() override { reverseNormal(); }
  // Toggles the normal-reversed flag and answers its new value.
  bool reverseNormal() {
    normalReversed_ = !normalReversed_;
    return normalReversed_;
  }
  void getClosestPointTo(const KvGePoint3d& point, KvGePointOnSurface& result,
                         const KvGeTolerance& tol) const override;
  int32_t kind() const override;
  bool isOfKind(int32_t kind) const override;
  // The support's own foot of the point (BlendSupport::project).
  bool project(const KvGePoint3d& point, KvGePoint3d& projection,
               const KvGeTolerance& tol) const override;
  KvIGeExtSurface* copy() const override;

  bool getGeSurface(KvGeSurface*& surface) const override {
    surface = nullptr;
    return false;
  }
  KvIGeExternalSurface& operator=(const KvIGeExternalSurface& other) override;
  // Only a borrowed support: an owned copy is not implemented.
  void set(void* support, void* unused, bool makeCopy) override;
  void setToOwnSurface() override;

  const BlendSupport* support() const { return support_; }

 private:
  const BlendSupport* support_;
  bool ownsCopy_ = false;
  bool normalReversed_ = false;
};

}  // namespace ACIS

#endif  // ACIS_BLEND_SUPPORT_ADAPTER_H

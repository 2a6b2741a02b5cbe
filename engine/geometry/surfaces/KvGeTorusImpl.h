#ifndef KV_GE_TORUS_IMPL_H
#define KV_GE_TORUS_IMPL_H

#include "KvArray.h"
#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeAnalyticSurfaceImpl.h"
#include "KvGeVector3d.h"

class KvGeCircArc3d;

// A torus: a tube of radius rho swept along the major circle of signed radius R about the axis N,
//   S(u, v) = C + (R + rho cos u) D(v) + rho sin u N,  D(v) = cos v X + sin v Y,
// Y = N x X (negated when reverseV). Besides the ring it holds the shapes whose tube reaches the
// axis: touching, the apple (0 < R < rho) and, for R <= 0, the lemon; the tube-angle range is
// always cut to where the surface exists (kvgeTorusTubeRange). The sign of the minor radius is
// the outer-normal sense. The major circle's angles are stored geometric (about N from X); with
// reverseV the v range reads negated and swapped.
class KvGeTorusImpl : public KvGeAnalyticSurfaceImpl, public KvGePooledObject<KvGeTorusImpl> {
 public:
  using KvGePooledObject<KvGeTorusImpl>::operator new;
  using KvGePooledObject<KvGeTorusImpl>::operator delete;

  // R 1, rho 0.5, centre the origin, axis Z, reference X, both ranges [-pi, pi].
  KvGeTorusImpl();
  KvGeTorusImpl(double majorRadius, double minorRadius, const KvGePoint3d& center,
                const KvGeVector3d& axis);
  KvGeTorusImpl(double majorRadius, double minorRadius, const KvGePoint3d& center,
                const KvGeVector3d& axis, const KvGeVector3d& refAxis, double startU, double endU,
                double startV, double endV);
  KvGeTorusImpl(const KvGeTorusImpl&) = default;
  KvGeTorusImpl& operator=(const KvGeTorusImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kTorus || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kTorus; }
  KvGeEntity3dImpl* copy() const override { return new KvGeTorusImpl(*this); }
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // Only uniform orthogonal matrices without perspective apply; a mirror toggles reverseV.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;

  bool isLeftHanded() const override;
  using KvGeSurfaceImpl::closestPointTo;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point, const KvGeUvBox* box,
                      const KvGeTolerance& tol) const override;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override;
  // The best of the tube circles at the point's own major angle, the opposite one and the two
  // ends of the v range.
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                             const KvGeUvBox* box, const KvGeTolerance& tol) const override;
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance& tol) const override;
  bool isClosedInV(const KvGeTolerance& tol) const override;
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const override;
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) override;
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;
  // The points where the tube meets the axis (C twice when it touches, the two apices of an apple
  // or lemon) with their tube angles; nothing for a ring. True.
  bool getDegenerateBoundaries(KvArray<double>* uParams, KvArray<double>* vParams,
                               KvArray<KvGePoint3d>* uPoints, KvArray<KvGePoint3d>* vPoints,
                               const KvGeTolerance& tol) const override;

  double majorRadius() const { return majorRadius_; }
  // The stored minor radius, negated when the normal is flipped.
  double minorRadius() const;
  void getAnglesInU(double& start, double& end) const {
    start = startU_;
    end = endU_;
  }
  void getAnglesInV(double& start, double& end) const;
  const KvGePoint3d& center() const { return center_; }
  const KvGeVector3d& axisOfSymmetry() const { return axis_; }
  const KvGeVector3d& refAxis() const { return refAxis_; }
  bool hasOuterNormal() const { return minorRadius() >= 0.0; }
  bool hasInnerNormal() const { return minorRadius() < 0.0; }
  bool isSpindleInner() const;
  bool isSpindleOuter() const;
  bool isTubeTouchingAxis() const;
  bool isRing() const;
  bool isTubeReachingAxis() const { return !isRing(); }
  bool hasReversedV() const { return reverseV_; }
  void setReverseV(bool reverse) { reverseV_ = reverse; }
  // Each resets the tube-angle range to the largest valid one.
  KvGeTorusImpl& setMajorRadius(double radius);
  KvGeTorusImpl& setMinorRadius(double radius);
  // The requested range cut to where the surface exists; [1, 0] (empty) when they miss.
  KvGeTorusImpl& setAnglesInU(double a, double b);
  KvGeTorusImpl& setAnglesInV(double a, double b);
  KvGeTorusImpl& set(double majorRadius, double minorRadius, const KvGePoint3d& center,
                     const KvGeVector3d& axis);
  KvGeTorusImpl& set(double majorRadius, double minorRadius, const KvGePoint3d& center,
                     const KvGeVector3d& axis, const KvGeVector3d& refAxis, double startU,
                     double endU, double startV, double endV);
  // The circle of an iso-line of a torus with this major circle and tube radius tau.
  void isoCircle(bool isU, double p, KvGePoint3d& centre, KvGeVector3d& ref, KvGeVector3d& normal,
                 double& radius, double tau) const;

 private:
  // The unit direction of geometric angle t about the axis.
  KvGeVector3d direction(double t) const;
  double tubeRadius() const;

  KvGePoint3d center_;
  KvGeVector3d axis_;
  KvGeVector3d refAxis_;
  double majorRadius_ = 1.0;
  double startV_ = 0.0;  // geometric, about axis_ from refAxis_
  double endV_ = 0.0;
  double minorRadius_ = 0.5;
  double startU_ = 0.0;
  double endU_ = 0.0;
  bool reverseV_ = false;
};

KvGeCircArc3d* kvgeMakeTorusIsoArc(const KvGeTorusImpl& torus, bool isU, double p,
                                   const KvGeParamInterval& range, double tau);

#endif  // KV_GE_TORUS_IMPL_H

#ifndef KV_GE_SURFACE_CURVE2D_TO3D_IMPL_H
#define KV_GE_SURFACE_CURVE2D_TO3D_IMPL_H

#include "KvGeCurve3dImpl.h"
#include "KvGeHeapPool.h"

class KvGeEntity2d;

// A parameter-space curve and a surface, each owned or referred to. A copy owns copies of both,
// so it never depends on objects the original's caller keeps alive. The interval is the
// parameter curve's and the point at t is S(c(t)). An operation that changes the curve or the
// surface first replaces a referred one by an owned copy: the caller's objects (and the static
// XY plane of an embedded 2D curve) never change.
class KvGeSurfaceCurve2dTo3dImpl : public KvGeCurve3dImpl,
                                   public KvGePooledObject<KvGeSurfaceCurve2dTo3dImpl> {
 public:
  using KvGePooledObject<KvGeSurfaceCurve2dTo3dImpl>::operator new;
  using KvGePooledObject<KvGeSurfaceCurve2dTo3dImpl>::operator delete;

  // ownership as KvGeSurfaceCurve2dTo3d's; validated here, before anything is taken.
  KvGeSurfaceCurve2dTo3dImpl(KvGeEntity2d* curve, KvGeEntity3d* surface, int32_t ownership);
  KvGeSurfaceCurve2dTo3dImpl(const KvGeSurfaceCurve2dTo3dImpl& other);
  KvGeSurfaceCurve2dTo3dImpl& operator=(const KvGeSurfaceCurve2dTo3dImpl& other);
  ~KvGeSurfaceCurve2dTo3dImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kSurfaceCurve2dTo3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSurfaceCurve2dTo3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeSurfaceCurve2dTo3dImpl(*this); }

  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getInterval;
  using KvGeCurve3dImpl::isDegenerate;
  using KvGeCurve3dImpl::isOn;
  using KvGeCurve3dImpl::paramOf;
  using KvGeCurve3dImpl::setInterval;

  // Same kind, curves equal and surfaces equal with the tolerance.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // Moves the surface; the parameter-space curve (and so the interval) stays.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  void getInterval(KvGeParamInterval& interval) const override;
  void reverseParam() override;
  // The parameter curve's answer.
  bool setInterval(const KvGeParamInterval& interval) override;
  // The surface's extents over the parameter box of the curve's 2D extents over the range: an
  // enclosing box, not a tight one. eInvalidInput when the curve has no extents there,
  // eNullObjectPointer without a curve or surface.
  KvGeExtents3d calcExtents(const KvGeParamInterval* range,
                            const KvGeMatrix3d* matrix) const override;
  // The point's surface parameters, moved by whole periods onto the curve's stretch of a
  // periodic surface, taken back to the curve; the ends of the range when that misses.
  bool isOn(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
            const KvGeTolerance& tol) const override;
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                 const KvGeParamInterval* range, const KvGeTolerance& tol) const override;
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                 const KvGeTolerance& tol) const override;
  // False unless bounded on both sides; then whether the end points coincide.
  bool isClosedLoop(const KvGeTolerance& tol) const override;
  // kPosition3d when the points at four fractions of the interval ([0, 1] when it is not
  // bounded) all equal the start point: a curve along a pole of the surface.
  bool isDegenerate(int32_t& type, const KvGeTolerance& tol) const override;
  // An approximation tolerance of zero takes a hundredth of the curve's sampled size instead
  // (never below 5e-10).
  void appendSamplePoints(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                          KvArray<double>* params) const override;
  // The parameter curve's period: the surface maps each repeat of it onto the same points.
  bool isPeriodic(double& period) const override;
  // The chain rule over the parameter curve's and the surface's derivatives; up to three
  // derivatives (a higher count reports eNotImplementedYet through the error handler and leaves
  // the orders above three zero).
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override;

  const KvGeEntity2d* curve() const { return curve_; }
  const KvGeEntity3d* surface() const { return surface_; }
  bool ownsCurve() const { return ownsCurve_; }
  bool ownsSurface() const { return ownsSurface_; }

 private:
  void release();
  void copyFrom(const KvGeSurfaceCurve2dTo3dImpl& other);
  // The curve or surface, replaced by an owned copy first when it is referred to.
  KvGeEntity2d& ownCurveForWrite();
  KvGeEntity3d& ownSurfaceForWrite();
  // The parameter of the point; onCurve (may be null) receives whether it lies on the curve.
  double searchParam(const KvGePoint3d& point, const KvGeParamInterval* range, bool* onCurve,
                     const KvGeTolerance& tol) const;
  // A hundredth of the box of ten samples' largest side, at least 5e-10.
  double defaultDeviation() const;

  KvGeEntity2d* curve_ = nullptr;
  KvGeEntity3d* surface_ = nullptr;
  bool ownsCurve_ = false;
  bool ownsSurface_ = false;
};

#endif  // KV_GE_SURFACE_CURVE2D_TO3D_IMPL_H

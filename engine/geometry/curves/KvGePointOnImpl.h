#ifndef KV_GE_POINT_ON_IMPL_H
#define KV_GE_POINT_ON_IMPL_H

#include "KvGeHeapPool.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGePointEntImpl.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;

// A parameter point on a surface; the surface is the caller's public object, not owned.
class KvGePointOnSurfaceImpl : public KvGePointEnt3dImpl,
                               public KvGePooledObject<KvGePointOnSurfaceImpl> {
 public:
  using KvGePooledObject<KvGePointOnSurfaceImpl>::operator new;
  using KvGePooledObject<KvGePointOnSurfaceImpl>::operator delete;

  KvGePointOnSurfaceImpl() = default;
  KvGePointOnSurfaceImpl(const KvGePointOnSurfaceImpl&) = default;
  KvGePointOnSurfaceImpl& operator=(const KvGePointOnSurfaceImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kPointOnSurface || KvGePointEnt3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPointOnSurface; }
  KvGeEntity3dImpl* copy() const override { return new KvGePointOnSurfaceImpl(*this); }
  // Parameters within tol.equalPoint and equal surfaces (compared with the default tolerance);
  // false when either point is detached.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;

  // The surface's point at the parameter, evaluated at every call; with no surface,
  // eNotInitializedYet to the error handler and the origin when it returns.
  KvGePoint3d point() const;
  KvGePoint3d point3d() const override { return point(); }

  const KvGePoint2d& parameter() const { return uv_; }
  KvGePointOnSurfaceImpl& setSurface(const KvGeSurface* surface) {
    surface_ = surface;
    return *this;
  }
  KvGePointOnSurfaceImpl& setParameter(const KvGePoint2d& uv) {
    uv_ = uv;
    return *this;
  }
  const KvGeSurface* surface() const { return surface_; }
  // The names the public point on a surface has always used.
  const KvGePoint2d& uvParameter() const { return parameter(); }
  void attachSurface(const KvGeSurface* surface) { setSurface(surface); }
  void setUvParameter(const KvGePoint2d& uv) { setParameter(uv); }

  // The differential answers are not provided for a point on a surface: each reports
  // eNotImplementedYet naming itself and answers zero when the error handler returns.
  KvGeVector3d normal() const;
  KvGeVector3d uDeriv(int32_t order) const;
  KvGeVector3d vDeriv(int32_t order) const;
  KvGeVector3d mixedPartial() const;
  KvGeVector3d tangentVector(const KvGeVector2d& paramVector) const;
  KvGeVector2d inverseTangentVector(const KvGeVector3d& spaceVector) const;

 private:
  const KvGeSurface* surface_ = nullptr;
  KvGePoint2d uv_;
};

// A parameter point on a 3D curve; the curve is the caller's public object, not owned. Nothing
// is cached: every answer evaluates the curve at the parameter as it is then.
class KvGePointOnCurve3dImpl : public KvGePointEnt3dImpl,
                               public KvGePooledObject<KvGePointOnCurve3dImpl> {
 public:
  using KvGePooledObject<KvGePointOnCurve3dImpl>::operator new;
  using KvGePooledObject<KvGePointOnCurve3dImpl>::operator delete;

  KvGePointOnCurve3dImpl() = default;
  KvGePointOnCurve3dImpl(const KvGePointOnCurve3dImpl&) = default;
  KvGePointOnCurve3dImpl& operator=(const KvGePointOnCurve3dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kPointOnCurve3d || KvGePointEnt3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPointOnCurve3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGePointOnCurve3dImpl(*this); }
  // Parameters within tol.equalPoint (inclusive) on equal curves (the curves' own comparison
  // with tol); false when either point is attached to no curve.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  KvGePoint3d point3d() const override { return point(); }

  double parameter() const { return param_; }
  KvGePointOnCurve3dImpl& setCurve(const KvGeCurve3d* curve) {
    curve_ = curve;
    return *this;
  }
  KvGePointOnCurve3dImpl& setParameter(double param) {
    param_ = param;
    return *this;
  }
  const KvGeCurve3d* curve() const { return curve_; }

  // The curve's point at the parameter; with no curve, eNotInitializedYet to the error handler
  // and the origin when it returns. The setting forms keep what they set.
  KvGePoint3d point() const;
  KvGePoint3d point(double param) {
    param_ = param;
    return point();
  }
  KvGePoint3d point(const KvGeCurve3d& curve, double param) {
    param_ = param;
    curve_ = &curve;
    return point();
  }
  // Derivatives, singularity and curvature are not provided for a point on a curve: each
  // reports not implemented (zero or false when the error handler returns); the setting forms
  // still store the parameter.
  KvGeVector3d deriv(int32_t order) const;
  KvGeVector3d deriv(int32_t order, double param) {
    param_ = param;
    return deriv(order);
  }
  KvGeVector3d deriv(int32_t order, const KvGeCurve3d& curve, double param) {
    param_ = param;
    curve_ = &curve;
    return deriv(order);
  }
  bool isSingular(const KvGeTolerance& tol) const;
  bool curvature(double& value) const;
  bool curvature(double param, double& value) {
    param_ = param;
    return curvature(value);
  }

 private:
  const KvGeCurve3d* curve_ = nullptr;
  double param_ = 0.0;
};

// A parameter point on a 2D curve; the curve is the caller's public object, not owned. Nothing
// is cached: every answer evaluates the curve at the parameter as it is then.
class KvGePointOnCurve2dImpl : public KvGePointEnt2dImpl,
                               public KvGePooledObject<KvGePointOnCurve2dImpl> {
 public:
  using KvGePooledObject<KvGePointOnCurve2dImpl>::operator new;
  using KvGePooledObject<KvGePointOnCurve2dImpl>::operator delete;

  KvGePointOnCurve2dImpl() = default;
  KvGePointOnCurve2dImpl(const KvGePointOnCurve2dImpl&) = default;
  KvGePointOnCurve2dImpl& operator=(const KvGePointOnCurve2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kPointOnCurve2d || KvGePointEnt2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPointOnCurve2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGePointOnCurve2dImpl(*this); }
  // Parameters within tol.equalPoint (inclusive) on equal curves; false when either point is
  // attached to no curve.
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;
  // The evaluated point, as the 3D point on a curve answers its point3d.
  KvGePoint2d point2d() const override { return point(); }

  double parameter() const { return param_; }
  const KvGeCurve2d* curve() const { return curve_; }
  KvGePointOnCurve2dImpl& setCurve(const KvGeCurve2d* curve) {
    curve_ = curve;
    return *this;
  }
  KvGePointOnCurve2dImpl& setParameter(double param) {
    param_ = param;
    return *this;
  }

  // The curve's point at the parameter; with no curve, eNotInitializedYet to the error handler
  // and the origin when it returns. The setting forms keep what they set.
  KvGePoint2d point() const;
  KvGePoint2d point(double param) {
    param_ = param;
    return point();
  }
  KvGePoint2d point(const KvGeCurve2d& curve, double param) {
    param_ = param;
    curve_ = &curve;
    return point();
  }
  // As for the 3D point on a curve: not provided, each reports not implemented (zero or false
  // when the error handler returns); the setting forms still store what they were given.
  KvGeVector2d deriv(int32_t order) const;
  KvGeVector2d deriv(int32_t order, double param) {
    param_ = param;
    return deriv(order);
  }
  KvGeVector2d deriv(int32_t order, const KvGeCurve2d& curve, double param) {
    param_ = param;
    curve_ = &curve;
    return deriv(order);
  }
  bool isSingular(const KvGeTolerance& tol) const;
  bool curvature(double& value) const;
  bool curvature(double param, double& value) {
    param_ = param;
    return curvature(value);
  }

 private:
  const KvGeCurve2d* curve_ = nullptr;
  double param_ = 0.0;
};

// A free point (kind kPosition3d). It cannot be moved: the entity base reports transformBy as not
// implemented.
class KvGePosition3dImpl : public KvGePointEnt3dImpl, public KvGePooledObject<KvGePosition3dImpl> {
 public:
  using KvGePooledObject<KvGePosition3dImpl>::operator new;
  using KvGePooledObject<KvGePosition3dImpl>::operator delete;

  KvGePosition3dImpl() = default;
  explicit KvGePosition3dImpl(const KvGePoint3d& point) : point_(point) {}
  KvGePosition3dImpl(const KvGePosition3dImpl&) = default;
  KvGePosition3dImpl& operator=(const KvGePosition3dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kPosition3d || KvGePointEnt3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPosition3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGePosition3dImpl(*this); }
  // Other positions within tol.equalPoint.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;

  KvGePoint3d point3d() const override { return point_; }
  KvGePosition3dImpl& set(const KvGePoint3d& point) {
    point_ = point;
    return *this;
  }
  KvGePosition3dImpl& set(double x, double y, double z) { return set(KvGePoint3d(x, y, z)); }

 private:
  KvGePoint3d point_;
};

#endif  // KV_GE_POINT_ON_IMPL_H

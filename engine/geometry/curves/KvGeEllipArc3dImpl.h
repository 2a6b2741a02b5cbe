#ifndef KV_GE_ELLIP_ARC3D_IMPL_H
#define KV_GE_ELLIP_ARC3D_IMPL_H

#include "KvGeEllipImpl.h"
#include "KvGeHeapPool.h"

class KvGeCircArc3dImpl;

// The elliptical arc: EllipImpl with a major radius of its own. Its parameter inversion and
// on-arc test also serve axes that a non-uniform transform left conjugate.
class KvGeEllipArc3dImpl : public EllipImpl, public KvGePooledObject<KvGeEllipArc3dImpl> {
 public:
  using KvGePooledObject<KvGeEllipArc3dImpl>::operator new;
  using KvGePooledObject<KvGeEllipArc3dImpl>::operator delete;
  using EllipImpl::closestPointTo;
  using EllipImpl::isOnArc;
  using EllipImpl::length;
  using EllipImpl::set;

  // The unit circle.
  KvGeEllipArc3dImpl() = default;
  KvGeEllipArc3dImpl(const KvGeEllipArc3dImpl&) = default;
  KvGeEllipArc3dImpl& operator=(const KvGeEllipArc3dImpl&) = default;
  // The same points, parameters and offset as the circular arc.
  explicit KvGeEllipArc3dImpl(const KvGeCircArc3dImpl& arc);

  bool isOfKind(int32_t kind) const override {
    return kind == kEllipArc3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kEllipArc3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeEllipArc3dImpl(*this); }
  // The nearest point within the range (the axes taken as perpendicular).
  KvGePoint3d closestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol) const override;
  // Unsigned. A circle by its closed form; otherwise the integral of the speed by adaptive
  // Gauss-Legendre quadrature to tol.equalVector, which reports eNotImplementedYet when it would
  // need more than 31 levels or 500000 evaluations.
  double length(double from, double to, const KvGeTolerance& tol) const override;
  double angularParamOf(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  // An end point, or a point of the arc's plane whose angle lands on the arc.
  bool isOnArc(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  double majorRadius() const override { return majorRadius_; }
  void setMajorRadius(double radius) override { majorRadius_ = radius; }

  // The full ellipse; a negative radius is stored positive with its axis negated.
  KvGeEllipArc3dImpl& set(const KvGePoint3d& center, const KvGeVector3d& majorAxis,
                          const KvGeVector3d& minorAxis, double majorRadius, double minorRadius);
  // Every field of the other arc, its major radius through majorRadius.
  KvGeEllipArc3dImpl& setFromEllipArc(const KvGeEllipArc3dImpl& other) {
    assign(other);
    return *this;
  }
  // Both axes perpendicular within tol.equalVector and both radii within tol.equalPoint.
  bool isCircleShaped(const KvGeTolerance& tol) const;
  // Extends the arc by another of the same ellipse that starts where this one ends (same centre
  // and normal sense; radii equal, or exchanged with the other's axes turned a quarter), at
  // most to a full turn. eInvalidInput through the error handler, the arc unchanged, for arcs
  // that do not follow each other or that overlap.
  KvGeEllipArc3dImpl& joinWith(const KvGeEllipArc3dImpl& other, const KvGeTolerance& tol);

 protected:
  KvGeCurve3d* newPublicCopy() const override;

 private:
  double majorRadius_ = 1.0;
};

// a x^2 + b x + c = 0 with exact comparisons against 0, answering the kind of solution:
//   -3 every x solves (a = b = c = 0), nothing written;
//   -2 no x solves (a = b = 0, c != 0), or a coefficient is not finite, nothing written;
//   -1 linear: roots[0] = -c / b;
//    1 a double root in roots[0] and roots[1];
//    0 complex: roots[0] the real part, roots[1] the imaginary part (positive for a > 0);
//    2 two real roots, the larger in magnitude first (computed without cancellation).
int32_t kvgeSolveQuadratic(double a, double b, double c, double roots[2]);

#endif  // KV_GE_ELLIP_ARC3D_IMPL_H

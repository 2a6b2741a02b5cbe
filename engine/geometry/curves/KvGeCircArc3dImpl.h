#ifndef KV_GE_CIRC_ARC3D_IMPL_H
#define KV_GE_CIRC_ARC3D_IMPL_H

#include "KvGeEllipImpl.h"
#include "KvGeHeapPool.h"

class KvGeLinearEnt3dImpl;

// The circular arc: EllipImpl with one radius (minorRadius, which majorRadius reads as well).
// majorAxis is the reference vector of angle 0, the normal majorAxis x minorAxis; the arc runs
// counter-clockwise about it. paramToAngle is 0 after every set.
class KvGeCircArc3dImpl : public EllipImpl, public KvGePooledObject<KvGeCircArc3dImpl> {
 public:
  using KvGePooledObject<KvGeCircArc3dImpl>::operator new;
  using KvGePooledObject<KvGeCircArc3dImpl>::operator delete;
  using EllipImpl::closestPointTo;
  using EllipImpl::length;
  using EllipImpl::set;

  // The unit circle about the origin in the XY plane.
  KvGeCircArc3dImpl() = default;
  KvGeCircArc3dImpl(const KvGeCircArc3dImpl&) = default;
  KvGeCircArc3dImpl& operator=(const KvGeCircArc3dImpl&) = default;
  // The half circle over p1 -> p3 (p1 -> p2 when those coincide) starting at p1 when the points
  // are collinear; the default circle when all three coincide.
  KvGeCircArc3dImpl(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3);

  bool isOfKind(int32_t kind) const override {
    return kind == kCircArc3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCircArc3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeCircArc3dImpl(*this); }
  KvGePoint3d closestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol) const override;
  // Signed: (to - from) * radius.
  double length(double from, double to, const KvGeTolerance& tol) const override;
  double paramAtLength(double datum, double length, bool forward,
                       const KvGeTolerance& tol) const override;
  // ceil(|to - from| / step) steps, the step from the deviation relative to the radius; one
  // point for a radius of 0.
  void appendSamplePoints(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                          KvArray<double>* params) const override;
  // The angle about the normal from the reference vector; 0 on the normal through the centre.
  double angularParamOf(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  // majorAxis = refVec, minorAxis = normal x refVec, both made unit.
  void setAxes(const KvGeVector3d& normal, const KvGeVector3d& refVec) override;
  double majorRadius() const override { return minorRadius_; }
  void setMajorRadius(double radius) override { minorRadius_ = radius; }

  double radius() const { return minorRadius_; }
  // The full circle; its reference vector is the kernel's perpendicular of the normal (zero axes
  // for a zero normal). Without keepSign a negative radius is stored positive.
  KvGeCircArc3dImpl& set(const KvGePoint3d& center, const KvGeVector3d& normal, double radius,
                         bool keepSign);
  KvGeCircArc3dImpl& set(const KvGePoint3d& center, const KvGeVector3d& normal,
                         const KvGeVector3d& refVec, double radius, double startAngle,
                         double endAngle, bool keepSign);
  // The arc from p1 through p2 to p3 about the normal (p2 - p1) x (p3 - p2). Collinear or
  // coincident points: status kLinearlyDependentPoints and the arc unchanged.
  KvGeCircArc3dImpl& set(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                         int32_t& status);

  // The common points of the arc and the linear entity (each within both bounds), at most two:
  // where a crossing line meets the arc's plane, or the chord of a line lying in it. False and
  // count 0 when there are none.
  bool intersectWithLine(const KvGeLinearEnt3dImpl& line, int32_t& count, KvGePoint3d& p1,
                         KvGePoint3d& p2, const KvGeTolerance& tol) const;
  // Extends this arc by the other when it follows on the same circle (same centre, normal
  // sense and radius, its start at this arc's end); the result is capped at a full turn.
  // eInvalidInput, the arc unchanged, for arcs that do not follow each other or that overlap.
  KvGeCircArc3dImpl& joinWith(const KvGeCircArc3dImpl& other, const KvGeTolerance& tol);

 protected:
  KvGeCurve3d* newPublicCopy() const override;
};

#endif  // KV_GE_CIRC_ARC3D_IMPL_H

#ifndef KV_GE_CIRC_ARC2D_IMPL_H
#define KV_GE_CIRC_ARC2D_IMPL_H

#include "KvGeArc2dImpl.h"
#include "KvGeHeapPool.h"

class KvGeLine2d;

// The 2D circular arc: one radius (minorRadius, which the major-radius query reads as well).
class KvGeCircArc2dImpl : public KvGeArc2dImpl, public KvGePooledObject<KvGeCircArc2dImpl> {
 public:
  using KvGePooledObject<KvGeCircArc2dImpl>::operator new;
  using KvGePooledObject<KvGeCircArc2dImpl>::operator delete;

  // The unit circle about the origin, counter-clockwise from (1, 0).
  KvGeCircArc2dImpl() = default;
  KvGeCircArc2dImpl(const KvGeCircArc2dImpl&) = default;
  KvGeCircArc2dImpl& operator=(const KvGeCircArc2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kCircArc2d || kind == kConic2d || KvGeArc2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCircArc2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeCircArc2dImpl(*this); }
  double majorRadius() const override { return minorRadius_; }
  void setMajorRadius(double radius) override { minorRadius_ = radius; }

  using KvGeArc2dImpl::closestPointTo;
  // Closed form: the point at the angle of the given point when the arc holds that angle (within
  // the range), else the nearer end of the range.
  KvGePoint2d closestPointTo(const KvGeCurve2d& owner, const KvGePoint2d& point, double& param,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol) const override;

  // Closed forms: |endParam - startParam| r; (to - from) r, signed; from +- length / r.
  using KvGeArc2dImpl::length;
  double length(double from, double to, const KvGeTolerance& tol) const override;
  double paramAtLength(double datum, double length, bool forward,
                       const KvGeTolerance& tol) const override;

  double radius() const { return minorRadius_; }
  // The arc becomes the rest of its circle, run the other way: it keeps its two end points.
  KvGeCircArc2dImpl& complement();
  // The tangent line at a point of the full circle (within tol.equalPoint): status
  // kPointOnCircle; else kPointInsideCircle or kPointOutsideCircle, false and line unchanged.
  bool tangentAt(const KvGePoint2d& point, KvGeLine2d& line, const KvGeTolerance& tol,
                 KvGe::ErrorCondition& status) const;
  // The points both arcs share: none for one circle or circles apart or nested, the touching
  // point, or two (p1 then p2).
  bool intersectWith(const KvGeCircArc2dImpl& other, int32_t& count, KvGePoint2d& p1,
                     KvGePoint2d& p2, const KvGeTolerance& tol) const;
  // As intersectWithLinear: p1 has the smaller x, or of equal x the larger y. count, p1 and p2
  // always start as 0 and the origin; a line of no direction meets nothing.
  bool intersectWith(const KvGeLinearEnt2dImpl& line, int32_t& count, KvGePoint2d& p1,
                     KvGePoint2d& p2, const KvGeTolerance& tol) const;
  // The fillet of the radius tangent to two curves (two linear entities, two circular arcs, or
  // one of each in either order) nearest to the points at param1 and param2, running from its
  // tangent point on curve1 to that on curve2 around the corner between them (less than half a
  // turn). On success the parameters become those of the tangent points; otherwise nothing
  // changes and success is false.
  KvGeCircArc2dImpl& setFillet(const KvGeCurve2d& curve1, const KvGeCurve2d& curve2, double radius,
                               double& param1, double& param2, bool& success);
  // The full counter-clockwise circle; a negative radius is stored positive with both axes
  // turned around.
  KvGeCircArc2dImpl& set(const KvGePoint2d& center, double radius);
  // The reference vector made unit (a zero one reports eInvalidInput); the minor axis its left
  // perpendicular, or its right one for a clockwise arc; a negative radius is stored positive
  // with both axes turned around.
  KvGeCircArc2dImpl& set(const KvGePoint2d& center, double radius, double startAngle,
                         double endAngle, const KvGeVector2d& refVec, bool clockwise);
  // The arc from start to end whose bulge (the tangent of a quarter of its angle, positive
  // counter-clockwise) is value, or with valueIsHeight whose height over the chord is value;
  // reference vector centre to start, start parameter 0. Equal ends or a bulge within 1e-10 of 0
  // report eInvalidInput and leave the arc unchanged.
  KvGeCircArc2dImpl& set(const KvGePoint2d& start, const KvGePoint2d& end, double value,
                         bool valueIsHeight);
  // The arc from p1 through p2 to p3, clockwise when they turn so; reference vector p1 - centre,
  // start angle 0. Collinear or coincident points: status kLinearlyDependentPoints and the arc
  // unchanged.
  KvGeCircArc2dImpl& set(const KvGePoint2d& p1, const KvGePoint2d& p2, const KvGePoint2d& p3,
                         KvGe::ErrorCondition& status);
  // As above; collinear points give the counter-clockwise half circle over p1 and p3 (p1 and p2
  // when p1 and p3 coincide) from p1, three equal points the unit circle.
  KvGeCircArc2dImpl& set(const KvGePoint2d& p1, const KvGePoint2d& p2, const KvGePoint2d& p3);
};

#endif  // KV_GE_CIRC_ARC2D_IMPL_H

#pragma once

#include "KvGeArc2dImpl.h"
#include "KvGeHeapPool.h"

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

  double radius() const { return minorRadius_; }
  // The reference vector made unit; the minor axis its left perpendicular, or its right one for a
  // clockwise arc; the radius as its absolute value.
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
};

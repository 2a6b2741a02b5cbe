#pragma once

#include "KvGeAngle.h"
#include "KvGeCurve2dImpl.h"

// What the 2D circular and elliptical arcs share: the arc of the ellipse
//   P(t) = center + R cos(t + paramToAngle) majorAxis + r sin(t + paramToAngle) minorAxis
// over [startParam, endParam], R the major radius (kept by the derived class: the circle has one
// radius), r the minor radius. majorAxis is the reference vector of angle 0; the arc runs
// clockwise when majorAxis x minorAxis < 0. Angles seen from outside are the parameters plus
// paramToAngle.
class KvGeArc2dImpl : public KvGeCurve2dImpl {
 public:
  // [startParam, endParam].
  void getInterval(KvGeParamInterval& interval) const override;
  // Derivatives repeat with period 4.
  void evaluate(double param, int32_t count, KvGeVector2d* results) const override;
  // Exact: boxOver the range (the own interval when null).
  KvGeExtents2d calcExtents(const KvGeParamInterval* range) const override {
    return boxOver(range);
  }

  virtual double majorRadius() const = 0;
  virtual void setMajorRadius(double radius) = 0;

  const KvGePoint2d& center() const { return center_; }
  const KvGeVector2d& majorAxis() const { return majorAxis_; }
  const KvGeVector2d& minorAxis() const { return minorAxis_; }
  double minorRadius() const { return minorRadius_; }
  double startParam() const { return startParam_; }
  double endParam() const { return endParam_; }
  double paramToAngle() const { return paramToAngle_; }
  double startAngle() const { return paramToAngle_ + startParam_; }
  double endAngle() const { return paramToAngle_ + endParam_; }

  void moveCenterTo(const KvGePoint2d& center) { center_ = center; }
  // A circle's radius (both radii); a negative value turns both axes around, so the same points
  // stay on the curve and each angle names the opposite one.
  void changeCircleRadius(double radius);
  // The end raised by whole turns to the start or above; both stored relative to the offset.
  void changeAngles(double startAngle, double endAngle);
  // A parallelogram in the plane grown by 1e-8 on every side: along the chord and across it for
  // a piece of less than a turn, along the major axis for a whole turn. A range (the own interval
  // when null) not bounded on both sides raises KvError eInfinite.
  KvGeBoundBlock2d& orientedBoundBlock(KvGeBoundBlock2d& result,
                                       const KvGeParamInterval* range) const override;
  // The arc a public curve holds; null when it holds no circular or elliptical 2D arc.
  static const KvGeArc2dImpl* arcOf(const KvGeCurve2d& curve);
  // The exact box of the arc over the range (clipped to nothing: the arc's own interval when
  // null).
  KvGeExtents2d boxOver(const KvGeParamInterval* range) const;

 protected:
  KvGeArc2dImpl() = default;
  KvGeArc2dImpl(const KvGeArc2dImpl&) = default;
  KvGeArc2dImpl& operator=(const KvGeArc2dImpl&) = default;

  // Axes made unit (1e-12), a negative radius stored positive with its axis turned around,
  // offset 0, the end raised by whole turns to the start or above.
  void setEllipse(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                  const KvGeVector2d& minorAxis, double majorRadius, double minorRadius,
                  double startAngle, double endAngle);
  void copyFields(const KvGeArc2dImpl& other);

  KvGePoint2d center_;
  KvGeVector2d majorAxis_ = KvGeVector2d::kXAxis;
  KvGeVector2d minorAxis_ = KvGeVector2d::kYAxis;
  double minorRadius_ = 1.0;
  double startParam_ = 0.0;
  double endParam_ = kvgeTwoPi;
  double paramToAngle_ = 0.0;
};

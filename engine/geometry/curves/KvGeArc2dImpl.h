#ifndef KV_GE_ARC2D_IMPL_H
#define KV_GE_ARC2D_IMPL_H

#include "KvGeAngle.h"
#include "KvGeCurve2dImpl.h"

class KvGeLinearEnt2dImpl;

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
  // Same kind, centres within tol.equalPoint, axes (the length of their difference) and radii
  // within tol.equalVector, the three parameters within tol.equalPoint.
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;
  // The centre as a point, each axis scaled by its radius as a vector; the new lengths become the
  // radii (a radius of 0 stays 0). The axes may come out oblique; a mirror turns the sense.
  KvGeEntity2dImpl& transformBy(const KvGeMatrix2d& m) override;
  KvGeEntity2dImpl& moveBy(const KvGeVector2d& v) override;
  // The point of startParam + endParam - t afterwards is the former point of t; the sense turns.
  void reverseParam() override;
  // False, nothing changed, unless bounded on both sides; the end is raised by whole turns to be
  // at least the start.
  bool setInterval(const KvGeParamInterval& interval) override;
  bool isOn(const KvGeCurve2d& owner, const KvGePoint2d& point, double& param,
            const KvGeTolerance& tol) const override;
  // angleParamOf brought within half a turn of the range's middle, then clamped into it.
  double paramOf(const KvGeCurve2d& owner, const KvGePoint2d& point, const KvGeParamInterval* range,
                 const KvGeTolerance& tol) const override;
  using KvGeCurve2dImpl::closestPointTo;
  // Closed form: the constrained projection onto the ellipse over the range (the own interval
  // when null).
  KvGePoint2d closestPointTo(const KvGeCurve2d& owner, const KvGePoint2d& point, double& param,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol) const override;
  // The span reaches a whole turn less tol.equalPoint.
  bool isClosedLoop(const KvGeTolerance& tol) const override;
  // Period 2 pi; periodic when closed.
  bool isPeriodic(double& period) const override;
  // The area between the arc from `from` to `to` and its chord, signed; false (value untouched)
  // for more than a turn.
  bool areaBetween(const KvGeCurve2d& owner, double from, double to, double& value,
                   const KvGeTolerance& tol) const override;
  // kPosition2d when both radii or the span vanish, kLineSeg2d when one radius does.
  using KvGeCurve2dImpl::isDegenerate;
  bool isDegenerate(int32_t& type, const KvGeTolerance& tol) const override;
  // Two arcs of the same class over [start, param] and [param, end]; both null at an end or
  // outside the arc.
  void getSplitCurves(double param, KvGeCurve2d*& piece1, KvGeCurve2d*& piece2) const override;
  bool startPointIfBounded(KvGePoint2d& point) const override;
  bool endPointIfBounded(KvGePoint2d& point) const override;
  // A new 3D arc of the same kind in the plane z = 0.
  KvGeCurve3dImpl* makeEmbedded3dCurve() const override;

  // The parameter of the point by its angle about the centre, brought by whole turns into the
  // arc (the nearer image when it falls in the gap); 0 at the centre.
  double angleParamOf(const KvGePoint2d& point, const KvGeTolerance& tol) const;
  // Whether the point lies on the bounded arc; param receives its angular parameter.
  bool isOnArc(const KvGePoint2d& point, double& param, const KvGeTolerance& tol) const;
  bool isOnArc(const KvGePoint2d& point, const KvGeTolerance& tol) const;
  // The arc's points where the linear entity meets it, found in the arc's own frame of the
  // reference vector and the minor axis: count 0, 1 (p1) or 2 (p1, p2). False, nothing written,
  // for an arc of zero span, axis or radius.
  bool intersectWithLinear(const KvGeLinearEnt2dImpl& line, int32_t& count, KvGePoint2d& p1,
                           KvGePoint2d& p2, const KvGeTolerance& tol) const;
  // Fills a 3D circular or elliptical arc with this arc at z = 0; KvError eNotThatKindOfClass for
  // a target that cannot hold it (an ellipse into a circle, or not an arc).
  void convertTo3d(KvGeCurve3dImpl& target) const;
  bool isClockwise() const { return majorAxis_.crossProduct(minorAxis_) < 0.0; }
  // Everything as given (radii as their absolute values): the counterpart of the 3D arcs' setRaw.
  void setRaw(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
              const KvGeVector2d& minorAxis, double majorRadius, double minorRadius,
              double startParam, double endParam, double paramToAngle);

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

#endif  // KV_GE_ARC2D_IMPL_H

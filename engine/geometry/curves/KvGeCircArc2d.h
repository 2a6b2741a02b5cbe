#ifndef KV_GE_CIRC_ARC2D_H
#define KV_GE_CIRC_ARC2D_H

#include <numbers>

#include "KvGeCurve2d.h"

class KvGeCircArc2dImpl;
class KvGeLine2d;
class KvGeLinearEnt2d;

// A circular arc of the plane: centre, radius, reference vector (the direction of angle 0) and
// a sense, running from the start to the end angle; the parameter of a point is its angle less
// the stored offset.
class KvGeCircArc2d : public KvGeCurve2d {
 public:
  // The unit circle about the origin, counter-clockwise.
  KvGeCircArc2d();
  KvGeCircArc2d(const KvGeCircArc2d& other);
  // From start through point to end; collinear points give the counter-clockwise half circle
  // over start and end (over start and point when those coincide), three equal points the unit
  // circle.
  KvGeCircArc2d(const KvGePoint2d& start, const KvGePoint2d& point, const KvGePoint2d& end);
  // From start to end with the bulge value (the tangent of a quarter of the included angle,
  // negative for a clockwise arc), or with valueIsHeight the arc's height over the chord.
  KvGeCircArc2d(const KvGePoint2d& start, const KvGePoint2d& end, double value,
                bool valueIsHeight = false);
  KvGeCircArc2d(const KvGePoint2d& center, double radius, double startAngle = 0.0,
                double endAngle = 2.0 * std::numbers::pi,
                const KvGeVector2d& refVec = KvGeVector2d::kXAxis, bool clockwise = false);

  KvGePoint2d center() const;
  KvGeVector2d refVec() const;
  KvGeVector2d minorAxis() const;
  double radius() const;
  double startAngle() const;
  double endAngle() const;
  bool isClockwise() const;
  // The start measured from the world x axis, in [0, 2pi).
  double startAngleFromWorldX() const;
  double endAngleFromWorldX() const;
  KvGePoint2d& pointAtStart(KvGePoint2d& point) const;
  KvGePoint2d& pointAtEnd(KvGePoint2d& point) const;
  // False unless the point lies on the full circle within tol.equalPoint; then line receives the
  // tangent there.
  bool tangentAt(const KvGePoint2d& point, KvGeLine2d& line,
                 const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // As above; status kPointOnCircle, or kPointInsideCircle / kPointOutsideCircle.
  bool tangentAt(const KvGePoint2d& point, KvGeLine2d& line, const KvGeTolerance& tol,
                 KvGe::ErrorCondition& status) const;
  // The points both arcs share: count 0, 1 (p1) or 2 (p1, p2); one circle twice gives none.
  bool intersectWith(const KvGeCircArc2d& other, int32_t& count, KvGePoint2d& p1, KvGePoint2d& p2,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The points of the arc on a line, ray or segment: p1 the one of smaller x (of equal x, the
  // larger y).
  bool intersectWith(const KvGeLinearEnt2d& line, int32_t& count, KvGePoint2d& p1, KvGePoint2d& p2,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool intersectWithArc(const KvGeCircArc2d& other, int32_t& count, KvGePoint2d& p1,
                        KvGePoint2d& p2, const KvGeTolerance& tol = kvgeDefaultTolerance) const {
    return intersectWith(other, count, p1, p2, tol);
  }
  bool intersectWithLinear(const KvGeLinearEnt2d& line, int32_t& count, KvGePoint2d& p1,
                           KvGePoint2d& p2, const KvGeTolerance& tol = kvgeDefaultTolerance) const {
    return intersectWith(line, count, p1, p2, tol);
  }
  // The other way around the circle between the same two end points.
  KvGeCircArc2d& complement();
  // The fillet of the radius tangent to curve1 and curve2 (linear entities or circular arcs)
  // nearest to their points at param1 and param2, from its tangent point on curve1 to that on
  // curve2 around the corner; the parameters become those of the tangent points. Nothing
  // changes and success is false when there is none (parallel lines, curves too far apart).
  KvGeCircArc2d& set(const KvGeCurve2d& curve1, const KvGeCurve2d& curve2, double radius,
                     double& param1, double& param2, bool& success);
  // The circle tangent to three curves is not built in the plane: KvError_GeNotImplemted naming
  // "KvGeCircArc2dImpl::set"; when the error handler returns, the arc is unchanged and success
  // false.
  KvGeCircArc2d& set(const KvGeCurve2d& curve1, const KvGeCurve2d& curve2,
                     const KvGeCurve2d& curve3, double& param1, double& param2, double& param3,
                     bool& success);

  KvGeCircArc2d& moveCenterTo(const KvGePoint2d& center);
  // |radius| is stored; a negative radius turns both axes around (the sense stays, the start
  // point moves to the opposite side).
  KvGeCircArc2d& changeRadius(double radius);
  // The end is raised by whole turns to be at least the start.
  KvGeCircArc2d& changeAngles(double startAngle, double endAngle);
  // |radius| is stored; a negative radius turns both axes around, as changeRadius does. A
  // reference vector of no direction reports eInvalidInput.
  KvGeCircArc2d& set(const KvGePoint2d& center, double radius, double startAngle, double endAngle,
                     const KvGeVector2d& refVec = KvGeVector2d::kXAxis, bool clockwise = false);
  // Collinear points give the half circle of the three-point constructor.
  KvGeCircArc2d& set(const KvGePoint2d& start, const KvGePoint2d& point, const KvGePoint2d& end);
  // Collinear or coincident points: status kLinearlyDependentPoints and the arc unchanged.
  KvGeCircArc2d& set(const KvGePoint2d& start, const KvGePoint2d& point, const KvGePoint2d& end,
                     KvGe::ErrorCondition& status);
  // Equal ends or a bulge within 1e-10 of 0 report eInvalidInput and leave the arc unchanged.
  KvGeCircArc2d& setFromBulge(const KvGePoint2d& start, const KvGePoint2d& end, double value,
                              bool valueIsHeight = false);
  // The full counter-clockwise circle with reference vector (1, 0) (turned around for a negative
  // radius).
  KvGeCircArc2d& setCircle(const KvGePoint2d& center, double radius);

  // Between two circular arcs the data are copied into the implementation object already held;
  // otherwise as the generic assignment.
  KvGeCircArc2d& operator=(const KvGeCircArc2d& other);

 private:
  friend class KvGeEllipArc2d;
  KvGeCircArc2dImpl& arcImpl() const;
};

#endif  // KV_GE_CIRC_ARC2D_H

#ifndef KV_GE_CIRC_ARC3D_H
#define KV_GE_CIRC_ARC3D_H

#include <numbers>

#include "KvGeCurve3d.h"

class KvGeCircArc3dImpl;
class KvGeLine3d;
class KvGeLinearEnt3d;
class KvGePlanarEnt;
class KvGePlane;

// A circular arc in space: centre, normal, reference vector (the direction of angle 0) and
// radius, running counter-clockwise about the normal from the start to the end angle. The
// parameter of a point is its angle (angles in radians; a full circle spans 2 pi).
class KvGeCircArc3d : public KvGeCurve3d {
 public:
  // The unit circle about the origin in the XY plane.
  KvGeCircArc3d();
  KvGeCircArc3d(const KvGeCircArc3d& other);
  // The full circle; its reference vector is the perpendicular the kernel picks for the normal.
  KvGeCircArc3d(const KvGePoint3d& center, const KvGeVector3d& normal, double radius);
  // The end angle is raised by whole turns to be at least the start angle; a negative radius is
  // stored positive, the arc turned by half a turn.
  KvGeCircArc3d(const KvGePoint3d& center, const KvGeVector3d& normal, const KvGeVector3d& refVec,
                double radius, double startAngle = 0.0, double endAngle = 2.0 * std::numbers::pi);
  // From p1 through p2 to p3; collinear points give the half circle over p1 -> p3 that starts at
  // p1, three equal points the unit circle.
  KvGeCircArc3d(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3);

  KvGePoint3d center() const;
  KvGeVector3d normal() const;
  KvGeVector3d refVec() const;
  double radius() const;
  double startAng() const;
  double endAng() const;
  double startAngle() const { return startAng(); }
  double endAngle() const { return endAng(); }
  KvGePoint3d& center(KvGePoint3d& point) const { return point = center(); }
  KvGeVector3d& refVec(KvGeVector3d& vector) const { return vector = refVec(); }
  KvGePoint3d& pointAtStart(KvGePoint3d& point) const;
  KvGePoint3d& pointAtEnd(KvGePoint3d& point) const;
  // The plane of the arc: origin the centre, axes the reference vector and its perpendicular.
  void getPlane(KvGePlane& plane) const;
  // The exact box; a vanishing radius gives the centre alone.
  KvGeExtents3d& includeInExtents(KvGeExtents3d& extents) const;
  // The points where the arc meets another curve, each over its own interval, or a plane: count
  // of them, the first in p1 and, when there are exactly two, the second in p2. False for none.
  bool intersectWith(const KvGeCurve3d& other, int32_t& count, KvGePoint3d& p1, KvGePoint3d& p2,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool intersectWith(const KvGePlanarEnt& plane, int32_t& count, KvGePoint3d& p1, KvGePoint3d& p2,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The exact box of the arc alone (the centre for a vanishing radius), whatever extents held.
  KvGeExtents3d& geomExtents(KvGeExtents3d& extents) const;

  // The absolute value becomes the radius; a negative radius turns both axes around, so the arc
  // keeps its points but each angle names the opposite point.
  KvGeCircArc3d& setRadius(double radius);
  // The end is raised by whole turns to be at least the start.
  KvGeCircArc3d& setAngles(double startAngle, double endAngle);
  // Up to two common points of the arc and the linear entity, within their bounds; false when
  // there are none. A line in a plane other than the arc's meets it at most once.
  // The point of the arc nearest to the plane (a bounded plane's ranges ignored); pointOnPlane
  // receives its projection. Where the arc crosses the plane, the first crossing along it; an arc
  // parallel to the plane answers its start.
  KvGePoint3d closestPointToPlane(const KvGePlanarEnt& plane, KvGePoint3d& pointOnPlane,
                                  const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The pairs of points, one on the arc and one on the linear entity within their bounds, that
  // the projection along projDir brings together (the nearer the line's start first); points not
  // found are the origin. False, count 0, when there are none or the arc is seen edge-on.
  bool projIntersectWith(const KvGeLinearEnt3d& line, const KvGeVector3d& projDir, int32_t& count,
                         KvGePoint3d& onArc1, KvGePoint3d& onArc2, KvGePoint3d& onLine1,
                         KvGePoint3d& onLine2,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool intersectWith(const KvGeLinearEnt3d& line, int32_t& count, KvGePoint3d& p1, KvGePoint3d& p2,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  KvGeCircArc3d& set(const KvGePoint3d& center, const KvGeVector3d& normal, double radius);
  KvGeCircArc3d& set(const KvGePoint3d& center, const KvGeVector3d& normal,
                     const KvGeVector3d& refVec, double radius, double startAngle, double endAngle);
  // Collinear or coincident points report eInvalidInput and leave the arc unchanged.
  KvGeCircArc3d& set(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3);

  // The fillet of the radius tangent to both curves, nearest to the points at the parameters
  // given as hints; param1 and param2 receive the parameters of the tangent points. The curves
  // are two linear entities in one plane, two coplanar circular arcs (the fillet inside both
  // circles where it fits, around them otherwise), or an arc and a linear entity in its plane,
  // either first. The arc runs from the tangent point on curve1 to the one on curve2 the short
  // way, on the side facing the curves. Parallel lines, arcs in different planes, no fillet
  // circle, tangent points off their curves and other kinds of curves leave the arc and the
  // parameters as they were and success false.
  KvGeCircArc3d& set(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2, double radius,
                     double& param1, double& param2, bool& success);
  // The circle tangent to three curves: not built; the arc and the parameters stay as they were
  // and success is false, so no caller takes the unchanged arc for an answer.
  KvGeCircArc3d& set(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                     const KvGeCurve3d& curve3, double& param1, double& param2, double& param3,
                     bool& success);

  // The line through a point of the circle along the tangent there (the radius turned a quarter
  // about the normal). status kPointOnCircle; kPointInsideCircle or kPointOutsideCircle, false and
  // the line unchanged, for a point off the circle by more than tol.equalPoint.
  bool tangentAt(const KvGePoint3d& point, KvGeLine3d& line, const KvGeTolerance& tol,
                 KvGe::ErrorCondition& status) const;
  bool tangentAt(const KvGePoint3d& point, KvGeLine3d& line,
                 const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  // Extends the arc by another that follows it on the same circle (same centre, normal sense and
  // radius, starting where this one ends), at most to a full turn. eInvalidInput, the arc
  // unchanged, for arcs that do not follow each other or that overlap.
  KvGeCircArc3d& joinWith(const KvGeCircArc3d& other,
                          const KvGeTolerance& tol = kvgeDefaultTolerance);

  KvGeCircArc3d& operator=(const KvGeCircArc3d& other);

 private:
  friend class KvGeCircArc3dImpl;
  explicit KvGeCircArc3d(KvGeCircArc3dImpl* adopted);
  KvGeCircArc3dImpl& arcImpl() const;
};

#endif  // KV_GE_CIRC_ARC3D_H

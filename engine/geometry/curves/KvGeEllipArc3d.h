#ifndef KV_GE_ELLIP_ARC3D_H
#define KV_GE_ELLIP_ARC3D_H

#include <numbers>

#include "KvGeCurve3d.h"

class KvGeCircArc3d;
class KvGeEllipArc3dImpl;
class KvGeLinearEnt3d;
class KvGePlanarEnt;
class KvGePlane;

// An arc of an ellipse in space: the point of parameter t is
//   center + majorRadius cos t majorAxis + minorRadius sin t minorAxis
// (after a non-uniform transform the axes may be conjugate rather than perpendicular). The
// normal is majorAxis x minorAxis.
class KvGeEllipArc3d : public KvGeCurve3d {
 public:
  // The unit circle about the origin in the XY plane.
  KvGeEllipArc3d();
  KvGeEllipArc3d(const KvGeEllipArc3d& other);
  // The circular arc's points, parameters and offset.
  explicit KvGeEllipArc3d(const KvGeCircArc3d& arc);
  // The axes are made unit; a negative radius is stored positive with its axis negated. The end
  // angle is raised by whole turns to be at least the start angle.
  KvGeEllipArc3d(const KvGePoint3d& center, const KvGeVector3d& majorAxis,
                 const KvGeVector3d& minorAxis, double majorRadius, double minorRadius,
                 double startAngle = 0.0, double endAngle = 2.0 * std::numbers::pi);

  KvGePoint3d center() const;
  KvGeVector3d majorAxis() const;
  KvGeVector3d minorAxis() const;
  double majorRadius() const;
  double minorRadius() const;
  KvGeVector3d normal() const;
  double startAng() const;
  double endAng() const;
  double startAngle() const { return startAng(); }
  double endAngle() const { return endAng(); }
  // Perpendicular axes (within tol.equalVector) and equal radii (within tol.equalPoint).
  bool isCircleShaped(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  KvGePoint3d& pointAtStart(KvGePoint3d& point) const;
  KvGePoint3d& pointAtEnd(KvGePoint3d& point) const;
  KvGeVector3d& normal(KvGeVector3d& vector) const { return vector = normal(); }
  void getPlane(KvGePlane& plane) const;
  KvGeExtents3d& includeInExtents(KvGeExtents3d& extents) const;
  // The points where the arc meets another curve, each over its own interval, or a plane: count
  // of them, the first in p1 and, when there are exactly two, the second in p2. False for none.
  bool intersectWith(const KvGeCurve3d& other, int32_t& count, KvGePoint3d& p1, KvGePoint3d& p2,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool intersectWith(const KvGePlanarEnt& plane, int32_t& count, KvGePoint3d& p1, KvGePoint3d& p2,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // A line meets the ellipse through the same curve-curve intersector: an ellipse has no closed
  // form of its own that the general one would not give.
  bool intersectWith(const KvGeLinearEnt3d& line, int32_t& count, KvGePoint3d& p1,
                     KvGePoint3d& p2, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The exact box of the arc alone, whatever extents held before.
  KvGeExtents3d& geomExtents(KvGeExtents3d& extents) const;
  // Inside or on the full ellipse, widened by tol.equalPoint (the axes taken as perpendicular).
  bool isWithinEllipse(const KvGePoint3d& point,
                       const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The unit tangent at the parameter.
  KvGeVector3d& unitTangentAt(KvGeVector3d& tangent, double param) const;
  // Turns axes that a non-uniform transform left conjugate into the principal axes (the longer
  // one major) without moving a point of the curve or its start. status kDegenerateGeometry,
  // nothing changed, when the axes span no plane; an arc that already has ordered perpendicular
  // axes stays exactly as it is.
  void orthogonalizeAxes(const KvGeTolerance& tol, KvGe::ErrorCondition& status);
  // The same; degenerate axes report eDegenerateGeometry through the error handler.
  void orthogonalizeAxes(const KvGeTolerance& tol = kvgeDefaultTolerance);
  void makeAxesPerpendicular(const KvGeTolerance& tol, KvGe::ErrorCondition& status) {
    orthogonalizeAxes(tol, status);
  }
  void makeAxesPerpendicular(const KvGeTolerance& tol = kvgeDefaultTolerance) {
    orthogonalizeAxes(tol);
  }
  // Extends the arc by another of the same ellipse that starts where this one ends, at most to a
  // full turn. eInvalidInput, the arc unchanged, for arcs that do not follow each other or that
  // overlap.
  KvGeEllipArc3d& joinWith(const KvGeEllipArc3d& other,
                           const KvGeTolerance& tol = kvgeDefaultTolerance);

  // Absolute values are stored; a negative radius turns its own axis around.
  KvGeEllipArc3d& setMajorRadius(double radius);
  KvGeEllipArc3d& setMinorRadius(double radius);
  // The end is raised by whole turns to be at least the start.
  KvGeEllipArc3d& setAngles(double startAngle, double endAngle);
  KvGeEllipArc3d& set(const KvGeEllipArc3d& other);

  KvGeEllipArc3d& set(const KvGePoint3d& center, const KvGeVector3d& majorAxis,
                      const KvGeVector3d& minorAxis, double majorRadius, double minorRadius,
                      double startAngle = 0.0, double endAngle = 2.0 * std::numbers::pi);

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
  KvGeEllipArc3d& operator=(const KvGeEllipArc3d& other);

 private:
  friend class KvGeEllipArc3dImpl;
  explicit KvGeEllipArc3d(KvGeEllipArc3dImpl* adopted);
  KvGeEllipArc3dImpl& arcImpl() const;
};

#endif  // KV_GE_ELLIP_ARC3D_H

#pragma once

#include <numbers>

#include "KvGeCurve3d.h"

class KvGeCircArc3d;
class KvGeEllipArc3dImpl;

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
  // Perpendicular axes (within tol.equalVector) and equal radii (within tol.equalPoint).
  bool isCircleShaped(const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  KvGeEllipArc3d& set(const KvGePoint3d& center, const KvGeVector3d& majorAxis,
                      const KvGeVector3d& minorAxis, double majorRadius, double minorRadius,
                      double startAngle = 0.0, double endAngle = 2.0 * std::numbers::pi);

  KvGeEllipArc3d& operator=(const KvGeEllipArc3d& other);

 private:
  friend class KvGeEllipArc3dImpl;
  explicit KvGeEllipArc3d(KvGeEllipArc3dImpl* adopted);
  KvGeEllipArc3dImpl& arcImpl() const;
};

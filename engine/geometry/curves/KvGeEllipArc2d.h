#ifndef KV_GE_ELLIP_ARC2D_H
#define KV_GE_ELLIP_ARC2D_H

#include <numbers>

#include "KvGeCurve2d.h"

class KvGeCircArc2d;
class KvGeLinearEnt2d;
class KvGeEllipArc2dImpl;

// An arc of an ellipse in the plane: the point of parameter t is
//   center + majorRadius cos(t + offset) majorAxis + minorRadius sin(t + offset) minorAxis.
class KvGeEllipArc2d : public KvGeCurve2d {
 public:
  // The unit circle about the origin.
  KvGeEllipArc2d();
  KvGeEllipArc2d(const KvGeEllipArc2d& other);
  // The circular arc's points along the world axes ((0, -1) the minor axis of a clockwise arc),
  // its angles measured from the x axis.
  explicit KvGeEllipArc2d(const KvGeCircArc2d& arc);
  // The axes are made unit; a negative radius is stored positive with its axis turned around.
  // The end angle is raised by whole turns to be at least the start angle.
  KvGeEllipArc2d(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                 const KvGeVector2d& minorAxis, double majorRadius, double minorRadius,
                 double startAngle = 0.0, double endAngle = 2.0 * std::numbers::pi);

  KvGePoint2d center() const;
  KvGeVector2d majorAxis() const;
  KvGeVector2d minorAxis() const;
  double majorRadius() const;
  double minorRadius() const;
  double startAngle() const;
  double endAngle() const;
  KvGePoint2d& pointAtStart(KvGePoint2d& point) const;
  KvGePoint2d& pointAtEnd(KvGePoint2d& point) const;
  // The exact box of the arc over its interval.
  KvGeExtents2d& boundingBox2d(KvGeExtents2d& extents) const;

  // The points of the arc on a line, ray or segment, solved in the arc's own frame: count 0, 1
  // (p1) or 2 (p1 of smaller x, of equal x the larger y). False for an arc of zero span or radius.
  bool intersectWith(const KvGeLinearEnt2d& line, int32_t& count, KvGePoint2d& p1, KvGePoint2d& p2,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Whether the point lies on the bounded arc (an end within tol.equalPoint counts).
  bool isOnArc(const KvGePoint2d& point, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The full ellipse; a negative radius turns its axis around.
  KvGeEllipArc2d& set(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                      const KvGeVector2d& minorAxis, double majorRadius, double minorRadius);
  KvGeEllipArc2d& redefine(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                           const KvGeVector2d& minorAxis, double majorRadius, double minorRadius,
                           double startAngle, double endAngle);

  KvGeEllipArc2d& operator=(const KvGeEllipArc2d& other);

 private:
  KvGeEllipArc2dImpl& arcImpl() const;
};

#endif  // KV_GE_ELLIP_ARC2D_H

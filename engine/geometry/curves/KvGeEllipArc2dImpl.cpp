#include "KvGeEllipArc2dImpl.h"

#include "KvGeAngle.h"
#include "KvGeCircArc2dImpl.h"

KvGeEllipArc2dImpl::KvGeEllipArc2dImpl(const KvGeCircArc2dImpl& arc) { copyFields(arc); }

KvGeEllipArc2dImpl& KvGeEllipArc2dImpl::set(const KvGePoint2d& center,
                                            const KvGeVector2d& majorAxis,
                                            const KvGeVector2d& minorAxis, double majorRadius,
                                            double minorRadius, double startAngle,
                                            double endAngle) {
  setEllipse(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
  return *this;
}

KvGeEllipArc2dImpl& KvGeEllipArc2dImpl::set(const KvGeCircArc2dImpl& arc) {
  // The circle's points in the world frame: angles measured from the x axis, a clockwise circle
  // running down the y axis; the offset of this object stays what it was.
  double phi = arc.majorAxis().polarAngle();
  center_ = arc.center();
  majorAxis_ = KvGeVector2d::kXAxis;
  minorAxis_ = KvGeVector2d::kYAxis;
  if (arc.isClockwise()) {
    minorAxis_ = -KvGeVector2d::kYAxis;
    phi = -phi;
  }
  minorRadius_ = arc.minorRadius();
  setMajorRadius(arc.minorRadius());
  const double a0 = phi + arc.startParam() + arc.paramToAngle();
  const double a1 = kvgeNextAngleAtOrAfter(a0, phi + arc.endParam() + arc.paramToAngle());
  startParam_ = a0 - paramToAngle_;
  endParam_ = a1 - paramToAngle_;
  return *this;
}

KvGeEllipArc2dImpl& KvGeEllipArc2dImpl::set(const KvGePoint2d& center,
                                            const KvGeVector2d& majorAxis,
                                            const KvGeVector2d& minorAxis, double majorRadius,
                                            double minorRadius) {
  setEllipse(center, majorAxis, minorAxis, majorRadius, minorRadius, 0.0, kvgeTwoPi);
  // The full-ellipse form normalises with the coarser threshold.
  KvGeVector2d u = majorRadius < 0.0 ? -majorAxis : majorAxis;
  KvGeVector2d v = minorRadius < 0.0 ? -minorAxis : minorAxis;
  if (u.length() > 1e-10)
    majorAxis_ = u * (1.0 / u.length());
  else
    majorAxis_ = u;
  if (v.length() > 1e-10)
    minorAxis_ = v * (1.0 / v.length());
  else
    minorAxis_ = v;
  return *this;
}

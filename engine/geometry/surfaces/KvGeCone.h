#ifndef KV_GE_CONE_H
#define KV_GE_CONE_H

#include "KvGeParamInterval.h"
#include "KvGeSurface.h"

class KvGeConeImpl;

// A right circular cone bounded in height and angle (see KvGeConeImpl for its parametrisation).
class KvGeCone : public KvGeSurface {
 public:
  // Apex (0, 2, 0), base radius 2 at the origin about the Y axis, u range [0, sqrt 2].
  KvGeCone();
  KvGeCone(const KvGeCone& other);
  // The reference axis is made unit and leads; the axis is made perpendicular to it. The height
  // is cut at the apex; an unbounded height runs from the base circle to the apex.
  KvGeCone(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter, double baseRadius,
           const KvGeVector3d& axisOfSymmetry, const KvGeVector3d& refAxis,
           const KvGeParamInterval& height, double startAngle, double endAngle);
  KvGeCone& operator=(const KvGeCone& other);

  double baseRadius() const;
  KvGePoint3d baseCenter() const;
  void getAngles(double& startAngle, double& endAngle) const;
  void heightRange(KvGeParamInterval& height) const;
  KvGeVector3d axisOfSymmetry() const;
  KvGeVector3d refAxis() const;
  // The magnitudes of the half angle's cosine and sine.
  void halfAngleCosSin(double& cosAngle, double& sinAngle) const;
  // The half angle as the surface grows along its axis: the cosine not negative, the sine
  // negative when the radius shrinks with increasing height (the apex lies beyond the base).
  // The radius at height h is baseRadius + h * sine / cosine, also for a zero base radius.
  void halfAngleCosSinAlongAxis(double& cosAngle, double& sinAngle) const;
  double halfAngle() const;
  double uScale() const;
  KvGeCone& setUScale(double scale);
  double apexParam() const;
  KvGePoint3d apex() const;
  bool hasOuterNormal() const;
  bool isClosed(const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  KvGeCone& redefine(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter,
                     double baseRadius, const KvGeVector3d& axisOfSymmetry,
                     const KvGeVector3d& refAxis, const KvGeParamInterval& height,
                     double startAngle, double endAngle);
  KvGeCone& setBaseRadius(double radius);
  KvGeCone& setAngles(double startAngle, double endAngle);
  KvGeCone& setHeightRange(const KvGeParamInterval& height);

 private:
  KvGeConeImpl& cone() const;
};

#endif  // KV_GE_CONE_H

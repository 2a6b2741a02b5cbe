#pragma once

#include "KvGeParamInterval.h"
#include "KvGeSurface.h"

class KvGeEllipConeImpl;

class KvGeEllipCone : public KvGeSurface {
 public:
  // Half angle pi/4, unit circular base at the origin around z, heights 0 to 1.
  KvGeEllipCone();
  KvGeEllipCone(const KvGeEllipCone& other);
  KvGeEllipCone(double cosAngle, double sinAngle, const KvGePoint3d& center, double minorRadius,
                double majorRadius, const KvGeVector3d& axisOfSymmetry,
                const KvGeVector3d& majorAxis, const KvGeParamInterval& height, double startAngle,
                double endAngle);
  KvGeEllipCone& operator=(const KvGeEllipCone& other);

  double minorRadius() const;
  double majorRadius() const;
  KvGePoint3d center() const;
  void getAngles(double& startAngle, double& endAngle) const;
  void getHalfAngle(double& cosAngle, double& sinAngle) const;
  void getHeight(KvGeParamInterval& height) const;
  KvGeVector3d axisOfSymmetry() const;
  KvGeVector3d majorAxis() const;
  double uScale() const;
  KvGeEllipCone& setUScale(double scale);
  double apexParam() const;
  // u times the u scale times the magnitude of the half angle's cosine.
  double uScaled(double u) const;
  // axis of symmetry x major axis.
  KvGeVector3d& crossAxis(KvGeVector3d& axis) const;
  KvGePoint3d& apexPoint(KvGePoint3d& apex) const;

  KvGeEllipCone& redefine(double cosAngle, double sinAngle, const KvGePoint3d& center,
                          double minorRadius, double majorRadius,
                          const KvGeVector3d& axisOfSymmetry, const KvGeVector3d& majorAxis,
                          const KvGeParamInterval& height, double startAngle, double endAngle);
  KvGeEllipCone& setHeightRange(const KvGeParamInterval& height);

 private:
  KvGeEllipConeImpl& cone() const;
};

#pragma once

#include "KvGeParamInterval.h"
#include "KvGeSurface.h"

class KvGeConeImpl;

class KvGeCone : public KvGeSurface {
 public:
  // Half angle pi/4, unit base circle at the origin around z, heights 0 to 1.
  KvGeCone();
  KvGeCone(const KvGeCone& other);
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
  void halfAngleCosSin(double& cosAngle, double& sinAngle) const;
  double uScale() const;
  KvGeCone& setUScale(double scale);
  double apexParam() const;

  KvGeCone& redefine(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter,
                     double baseRadius, const KvGeVector3d& axisOfSymmetry,
                     const KvGeVector3d& refAxis, const KvGeParamInterval& height,
                     double startAngle, double endAngle);
  KvGeCone& setHeightRange(const KvGeParamInterval& height);

 private:
  KvGeConeImpl& cone() const;
};

#pragma once

#include "KvGeSurface.h"

class KvGeSphereImpl;

class KvGeSphere : public KvGeSurface {
 public:
  // The unit sphere at the origin, north axis z, reference axis x.
  KvGeSphere();
  KvGeSphere(const KvGeSphere& other);
  KvGeSphere(double radius, const KvGePoint3d& center, const KvGeVector3d& northAxis,
             const KvGeVector3d& refAxis, double startAngleU, double endAngleU, double startAngleV,
             double endAngleV);
  KvGeSphere& operator=(const KvGeSphere& other);

  double radius() const;
  KvGePoint3d center() const;
  void getAnglesInU(double& start, double& end) const;
  void getAnglesInV(double& start, double& end) const;
  KvGeVector3d northAxis() const;
  KvGeVector3d refAxis() const;
  bool hasOuterNormal() const;
  bool hasReversedV() const;

  KvGeSphere& redefine(double radius, const KvGePoint3d& center, const KvGeVector3d& northAxis,
                       const KvGeVector3d& refAxis, double startAngleU, double endAngleU,
                       double startAngleV, double endAngleV);
  KvGeSphere& setRadiusCenter(double radius, const KvGePoint3d& center);

 private:
  KvGeSphereImpl& sphere() const;
};

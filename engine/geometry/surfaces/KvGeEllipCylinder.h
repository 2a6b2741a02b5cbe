#ifndef KV_GE_ELLIP_CYLINDER_H
#define KV_GE_ELLIP_CYLINDER_H

#include "KvGeParamInterval.h"
#include "KvGeSurface.h"

class KvGeEllipCylinderImpl;

class KvGeEllipCylinder : public KvGeSurface {
 public:
  // Radii 2 and 2 about the Y axis, major axis X, unbounded height.
  KvGeEllipCylinder();
  KvGeEllipCylinder(const KvGeEllipCylinder& other);
  KvGeEllipCylinder(double minorRadius, double majorRadius, const KvGePoint3d& origin,
                    const KvGeVector3d& axisOfSymmetry, const KvGeVector3d& majorAxis,
                    const KvGeParamInterval& height, double startAngle, double endAngle);
  KvGeEllipCylinder& operator=(const KvGeEllipCylinder& other);

  double minorRadius() const;
  // The magnitude; the sign of the stored value is the outer-normal flag.
  double majorRadius() const;
  double radiusRatio() const;
  KvGePoint3d origin() const;
  void getAngles(double& startAngle, double& endAngle) const;
  void getHeight(KvGeParamInterval& height) const;
  KvGeVector3d axisOfSymmetry() const;
  KvGeVector3d majorAxis() const;
  bool hasOuterNormal() const;
  double uScale() const;
  KvGeEllipCylinder& setUScale(double scale);
  KvGeEllipCylinder& setOuterNormal(bool outer);
  // u times the u scale.
  double uScaled(double u) const;

  KvGeEllipCylinder& redefine(double minorRadius, double majorRadius, const KvGePoint3d& origin,
                              const KvGeVector3d& axisOfSymmetry, const KvGeVector3d& majorAxis,
                              const KvGeParamInterval& height, double startAngle, double endAngle);
  // Bounds whose order disagrees with the sign of the u scale are stored swapped.
  KvGeEllipCylinder& setHeightRange(const KvGeParamInterval& height);
  KvGeEllipCylinder& setMajorRadius(double radius);
  KvGeEllipCylinder& setMinorRadius(double radius);
  KvGeEllipCylinder& setAngles(double startAngle, double endAngle);

 private:
  KvGeEllipCylinderImpl& cylinder() const;
};

#endif  // KV_GE_ELLIP_CYLINDER_H

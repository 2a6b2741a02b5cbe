#ifndef KV_GE_CYLINDER_H
#define KV_GE_CYLINDER_H

#include "KvGeParamInterval.h"
#include "KvGeSurface.h"

class KvGeCylinderImpl;

// A right circular cylinder bounded in angle and optionally in height (see KvGeCylinderImpl).
class KvGeCylinder : public KvGeSurface {
 public:
  // Radius 2 about the Y axis through the origin, unbounded height, angles [-pi, pi].
  KvGeCylinder();
  KvGeCylinder(const KvGeCylinder& other);
  // The reference axis is made unit and leads; the axis is made perpendicular to it.
  KvGeCylinder(double radius, const KvGePoint3d& origin, const KvGeVector3d& axisOfSymmetry,
               const KvGeVector3d& refAxis, const KvGeParamInterval& height, double startAngle,
               double endAngle);
  KvGeCylinder& operator=(const KvGeCylinder& other);

  double radius() const;
  KvGePoint3d origin() const;
  void getAngles(double& startAngle, double& endAngle) const;
  void getHeight(KvGeParamInterval& height) const;
  KvGeVector3d axisOfSymmetry() const;
  KvGeVector3d refAxis() const;
  bool hasOuterNormal() const;
  bool isClosed(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double uScale() const;

  KvGeCylinder& set(double radius, const KvGePoint3d& origin, const KvGeVector3d& axisOfSymmetry,
                    const KvGeVector3d& refAxis, const KvGeParamInterval& height,
                    double startAngle, double endAngle);
  KvGeCylinder& setRadius(double radius);
  KvGeCylinder& setAngles(double startAngle, double endAngle);
  KvGeCylinder& setHeightRange(const KvGeParamInterval& height);
  KvGeCylinder& setUScale(double scale);
  KvGeCylinder& setOuterNormal(bool outer);

 private:
  KvGeCylinderImpl& cylinder() const;
};

#endif  // KV_GE_CYLINDER_H

#ifndef KV_GE_ELLIP_CONE_H
#define KV_GE_ELLIP_CONE_H

#include "KvGeParamInterval.h"
#include "KvGeSurface.h"

class KvGeEllipConeImpl;

class KvGeEllipCone : public KvGeSurface {
 public:
  // Radii 1 and 1 about the Y axis, apex (0, 1, 0), u range [0, sqrt 2].
  KvGeEllipCone();
  KvGeEllipCone(const KvGeEllipCone& other);
  KvGeEllipCone(double cosAngle, double sinAngle, const KvGePoint3d& center, double minorRadius,
                double majorRadius, const KvGeVector3d& axisOfSymmetry,
                const KvGeVector3d& majorAxis, const KvGeParamInterval& height, double startAngle,
                double endAngle);
  KvGeEllipCone& operator=(const KvGeEllipCone& other);

  double minorRadius() const;
  double majorRadius() const;
  double radiusRatio() const;
  KvGePoint3d center() const;
  void getAngles(double& startAngle, double& endAngle) const;
  // The stored cosine and sine, signed.
  void getHalfAngle(double& cosAngle, double& sinAngle) const;
  // asin of the stored sine, signed.
  double halfAngle() const;
  bool hasOuterNormal() const;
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
  KvGeEllipCone& setMinorRadius(double radius);
  KvGeEllipCone& setMajorRadius(double radius);
  KvGeEllipCone& setAngles(double startAngle, double endAngle);

 private:
  KvGeEllipConeImpl& cone() const;
};

#endif  // KV_GE_ELLIP_CONE_H

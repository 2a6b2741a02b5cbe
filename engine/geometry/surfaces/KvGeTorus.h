#ifndef KV_GE_TORUS_H
#define KV_GE_TORUS_H

#include "KvGeSurface.h"

class KvGeTorusImpl;

// A torus: ring, tube touching the axis, apple or lemon (see KvGeTorusImpl).
class KvGeTorus : public KvGeSurface {
 public:
  // R 1, rho 0.5 about the Z axis through the origin.
  KvGeTorus();
  KvGeTorus(const KvGeTorus& other);
  KvGeTorus(double majorRadius, double minorRadius, const KvGePoint3d& center,
            const KvGeVector3d& axisOfSymmetry);
  KvGeTorus(double majorRadius, double minorRadius, const KvGePoint3d& center,
            const KvGeVector3d& axisOfSymmetry, const KvGeVector3d& refAxis, double startAngleU,
            double endAngleU, double startAngleV, double endAngleV);
  KvGeTorus& operator=(const KvGeTorus& other);

  double majorRadius() const;
  double minorRadius() const;
  KvGePoint3d center() const;
  KvGeVector3d axisOfSymmetry() const;
  KvGeVector3d refAxis() const;
  void getAnglesInU(double& start, double& end) const;
  void getAnglesInV(double& start, double& end) const;
  bool hasOuterNormal() const;
  bool hasReversedV() const;
  bool isRing() const;
  bool isSpindleInner() const;
  bool isSpindleOuter() const;
  bool isTubeTouchingAxis() const;
  bool isTubeReachingAxis() const;

  KvGeTorus& set(double majorRadius, double minorRadius, const KvGePoint3d& center,
                 const KvGeVector3d& axisOfSymmetry);
  KvGeTorus& set(double majorRadius, double minorRadius, const KvGePoint3d& center,
                 const KvGeVector3d& axisOfSymmetry, const KvGeVector3d& refAxis,
                 double startAngleU, double endAngleU, double startAngleV, double endAngleV);
  KvGeTorus& setMajorRadius(double radius);
  KvGeTorus& setMinorRadius(double radius);
  KvGeTorus& setAnglesInU(double start, double end);
  KvGeTorus& setAnglesInV(double start, double end);
  KvGeTorus& setReverseV(bool reverse);

 private:
  KvGeTorusImpl& torus() const;
};

#endif  // KV_GE_TORUS_H

#ifndef KV_GE_SPHERE_H
#define KV_GE_SPHERE_H

#include "KvGeSurface.h"

class KvGeSphereImpl;

// A sphere, or a patch of one bounded in latitude (u) and longitude (v); see KvGeSphereImpl.
class KvGeSphere : public KvGeSurface {
 public:
  // Radius 1 at the origin, north axis Y, reference axis X, the whole sphere.
  KvGeSphere();
  KvGeSphere(const KvGeSphere& other);
  // A negative radius gives the same points with the normal towards the centre. The axes are
  // made unit; a latitude span above pi or a longitude span above 2 pi becomes the whole range.
  KvGeSphere(double radius, const KvGePoint3d& center, const KvGeVector3d& northAxis,
             const KvGeVector3d& refAxis, double startAngleU, double endAngleU, double startAngleV,
             double endAngleV);
  KvGeSphere& operator=(const KvGeSphere& other);

  // The magnitude.
  double radius() const;
  KvGePoint3d center() const;
  void getAnglesInU(double& start, double& end) const;
  void getAnglesInV(double& start, double& end) const;
  KvGeVector3d northAxis() const;
  KvGeVector3d refAxis() const;
  KvGePoint3d northPole() const;
  KvGePoint3d southPole() const;
  bool hasOuterNormal() const;
  bool hasReversedV() const;
  bool isClosed(const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  // Clears the reversed-normal flag and reverseV.
  KvGeSphere& redefine(double radius, const KvGePoint3d& center, const KvGeVector3d& northAxis,
                       const KvGeVector3d& refAxis, double startAngleU, double endAngleU,
                       double startAngleV, double endAngleV);
  KvGeSphere& setRadiusCenter(double radius, const KvGePoint3d& center);
  KvGeSphere& setRadius(double radius);
  KvGeSphere& setAnglesInU(double start, double end);
  KvGeSphere& setAnglesInV(double start, double end);
  KvGeSphere& setReverseV(bool reverse);

 private:
  KvGeSphereImpl& sphere() const;
};

#endif  // KV_GE_SPHERE_H

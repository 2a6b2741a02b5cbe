#ifndef KV_GE_PLANE_H
#define KV_GE_PLANE_H

#include "KvGePoint3d.h"
#include "KvGeSurface.h"

class KvGeLine3d;
class KvGeLinearEnt3d;
class KvGePlanarEntImpl;
class KvGePlaneImpl;

// A planar entity: an origin, two axes as given and the unit normal u x v.
class KvGePlanarEnt : public KvGeSurface {
 public:
  // The axes as stored.
  void getOriginAndAxes(KvGePoint3d& origin, KvGeVector3d& uAxis, KvGeVector3d& vAxis) const;
  // origin + u axis, origin, origin + v axis.
  void get(KvGePoint3d& uPoint, KvGePoint3d& origin, KvGePoint3d& vPoint) const;
  KvGePoint3d originPoint() const;
  // The stored normal (unit unless the plane is degenerate); flipNormal negates it.
  KvGeVector3d unitNormal() const;
  // a x + b y + c z + d = 0 on the plane, with (a, b, c) the normal and d = -(normal . origin).
  void getCoefficients(double& a, double& b, double& c, double& d) const;
  void planeEquation(double& a, double& b, double& c, double& d) const {
    getCoefficients(a, b, c, d);
  }
  // The origin and both axes normalised.
  void getUnitAxes(KvGePoint3d& origin, KvGeVector3d& uAxis, KvGeVector3d& vAxis) const;
  // The exact parameters of the point's projection (eInvalidAxis for dependent axes).
  KvGePoint2d paramOfPoint(const KvGePoint3d& point) const;
  double signedDistanceTo(const KvGePoint3d& point) const;

  bool isParallelToPlanar(const KvGePlanarEnt& other,
                          const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isParallelToLinear(const KvGeLinearEnt3d& linear,
                          const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isPerpendicularToPlanar(const KvGePlanarEnt& other,
                               const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isPerpendicularToLinear(const KvGeLinearEnt3d& linear,
                               const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Parallel normals and the other's origin within tol.equalPoint of this plane.
  bool isCoplanarTo(const KvGePlanarEnt& other,
                    const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The point's signed distance from the plane is at most tol.equalPoint in magnitude.
  using KvGeSurface::isOn;
  bool isOnPlane(const KvGePoint3d& point, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Within the ranges (each bounded side widened by tol.equalPoint) and, unless skipDistance,
  // within tol.equalPoint of the plane.
  bool isOnBounded(const KvGePoint3d& point, const KvGeTolerance& tol, bool skipDistance) const;
  // The single point where the linear entity meets this entity: false, point unchanged, when
  // the two are parallel (a linear entity lying in the plane included) or the point lies outside
  // this entity's ranges or outside the interval of a segment or ray.
  bool intersectWithLinear(const KvGeLinearEnt3d& linear, KvGePoint3d& point,
                           const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The point of this entity nearest to the linear entity. Where they meet, both are the
  // intersection point; otherwise pointOnLinear is the end of the linear entity's interval
  // nearer to the plane (the upper end on a tie) and the result its projection onto the plane.
  KvGePoint3d closestPointToLinear(const KvGeLinearEnt3d& linear, KvGePoint3d& pointOnLinear,
                                   const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The nearest pair of the two planes (ranges ignored): a point of their common line, or for
  // parallel planes one plane's origin and its projection on the other.
  using KvGeSurface::closestPointTo;
  KvGePoint3d closestPointTo(const KvGePlanarEnt& other, KvGePoint3d& pointOnOther,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The line where the two entities meet: false, line unchanged, for parallel or coincident
  // entities and when the surface intersection finds no curve.
  bool intersectWithPlanar(const KvGePlanarEnt& other, KvGeLine3d& line,
                           const KvGeTolerance& tol = kvgeDefaultTolerance) const;

 protected:
  using KvGeSurface::KvGeSurface;
  static KvGePlanarEntImpl& planarImpl(const KvGeEntity3d& entity);
};

// The unbounded plane.
class KvGePlane : public KvGePlanarEnt {
 public:
  // The XY plane through the origin.
  KvGePlane();
  KvGePlane(const KvGePlane& other);
  KvGePlane(const KvGePoint3d& origin, const KvGeVector3d& normal);
  // The second point is the origin; the axes run from it to the first and to the third point.
  KvGePlane(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3);
  // Both axes are stored normalised.
  KvGePlane(const KvGePoint3d& origin, const KvGeVector3d& uAxis, const KvGeVector3d& vAxis);
  // The plane a x + b y + c z + d = 0.
  KvGePlane(double a, double b, double c, double d);

  // The planes through the origin spanned by x and y, y and z, z and x. Mirroring recognises
  // these objects themselves (not equal copies of them).
  static const KvGePlane worldXYPlane;
  static const KvGePlane worldYZPlane;
  static const KvGePlane worldZXPlane;

  KvGePlane& set(const KvGePoint3d& origin, const KvGeVector3d& uAxis, const KvGeVector3d& vAxis);
  KvGePlane& set(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3);
  KvGePlane& set(const KvGePoint3d& origin, const KvGeVector3d& normal);
  // The plane a x + b y + c z + d = 0, its origin the plane's point nearest the world origin.
  KvGePlane& set(double a, double b, double c, double d);

  // Between two planes the data are copied into the implementation object already held;
  // otherwise as the generic assignment.
  KvGePlane& operator=(const KvGePlane& other);

 private:
  explicit KvGePlane(KvGePlaneImpl* adopted);
};

// A plane limited to its u and v ranges (setEnvelope); a new one is the whole XY plane.
class KvGeBoundedPlane : public KvGePlanarEnt {
 public:
  KvGeBoundedPlane();
  KvGeBoundedPlane(const KvGeBoundedPlane& other);
  // Origin and axes as given; the ranges stay.
  KvGeBoundedPlane& set(const KvGePoint3d& origin, const KvGeVector3d& uAxis,
                        const KvGeVector3d& vAxis);
  KvGeBoundedPlane& operator=(const KvGeBoundedPlane& other);
};

#endif  // KV_GE_PLANE_H

#pragma once

#include "KvGeEntity3d.h"
#include "KvGePoint3d.h"

class KvGeLine3d;
class KvGeLine3dImpl;
class KvGeLinearEnt3dImpl;
class KvGePlanarEnt;
class KvGePlane;

// A 3D linear entity: an origin and a direction.
class KvGeLinearEnt3d : public KvGeEntity3d {
 public:
  KvGePoint3d originPoint() const;
  // A zero direction reports eInvalidInput.
  KvGeVector3d unitDirection() const;
  // False, point unchanged, when the two are parallel or do not meet within tol.equalPoint.
  bool intersectWith(const KvGeLinearEnt3d& other, KvGePoint3d& point,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool intersectWithPlane(const KvGePlanarEnt& plane, KvGePoint3d& point,
                          const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isParallelToLinear(const KvGeLinearEnt3d& other,
                          const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Sets line to the unbounded line through this entity's origin along its unit direction.
  KvGeLine3d& getLine(KvGeLine3d& line) const;

 protected:
  using KvGeEntity3d::KvGeEntity3d;
  static KvGeLinearEnt3dImpl& linearImpl(const KvGeEntity3d& entity);
};

// The unbounded line.
class KvGeLine3d : public KvGeLinearEnt3d {
 public:
  // The x axis.
  KvGeLine3d();
  KvGeLine3d(const KvGeLine3d& other);
  // The unbounded line through any linear entity.
  explicit KvGeLine3d(const KvGeLinearEnt3d& linear);
  KvGeLine3d(const KvGePoint3d& point, const KvGeVector3d& vector);
  KvGeLine3d(const KvGePoint3d& point1, const KvGePoint3d& point2);

  // The axes through the origin.
  static const KvGeLine3d worldXAxis;
  static const KvGeLine3d worldYAxis;
  static const KvGeLine3d worldZAxis;

  // Through point1 along point2 - point1.
  KvGeLine3d& redefine(const KvGePoint3d& point1, const KvGePoint3d& point2);

  // Between two lines the data are copied into the implementation object already held;
  // otherwise as the generic assignment.
  KvGeLine3d& operator=(const KvGeLine3d& other);

 private:
  explicit KvGeLine3d(KvGeLine3dImpl* adopted);
};

#ifndef KV_GE_LINE3D_H
#define KV_GE_LINE3D_H

#include <memory>
#include <vector>

#include "KvGeCurve3d.h"
#include "KvGePoint3d.h"

class KvGeLine3d;
class KvGeLine3dImpl;
class KvGeLinearEnt3dImpl;
class KvGeLineSeg3dImpl;
class KvGePlanarEnt;
class KvGeRay3dImpl;
class KvGePlane;

// A 3D linear entity: the points origin + t * direction over the parameter range of its class.
class KvGeLinearEnt3d : public KvGeCurve3d {
 public:
  using KvGeCurve3d::getTrimmedOffset;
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
  // The common part of two collinear entities, in this entity's parameters: a new segment, ray or
  // line owned by the caller; false (result null) when they are not collinear or do not meet.
  bool overlap(const KvGeLinearEnt3d& other, KvGeLinearEnt3d*& result,
               const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isParallelTo(const KvGePlanarEnt& plane,
                    const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isPerpendicularTo(const KvGeLinearEnt3d& other,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isPerpendicularTo(const KvGePlanarEnt& plane,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // On one carrier: the other's origin within tol, the directions parallel under the default
  // tolerance.
  bool isColinearTo(const KvGeLinearEnt3d& other,
                    const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // offsetCurves receives one copy moved by distance to the left of the direction seen against
  // planeNormal (normal +z, direction +x: towards +y); eInvalidInput for a normal along the
  // direction.
  void getTrimmedOffset(double distance, const KvGeVector3d& planeNormal,
                        std::vector<std::shared_ptr<KvGeCurve3d>>& offsetCurves,
                        const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Not implemented for linear entities: reports eNotImplementedYet.
  bool projIntersectWith(const KvGeLinearEnt3d& other, const KvGeVector3d& projDir,
                         KvGePoint3d& pntOnThis, KvGePoint3d& pntOnOther,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;

 protected:
  using KvGeCurve3d::KvGeCurve3d;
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

// The segment between two parameters; made from two points it runs from the first (parameter 0)
// to the second (parameter 1).
class KvGeLineSeg3d : public KvGeLinearEnt3d {
 public:
  // From the origin to (1, 0, 0).
  KvGeLineSeg3d();
  KvGeLineSeg3d(const KvGeLineSeg3d& other);
  KvGeLineSeg3d(const KvGePoint3d& start, const KvGePoint3d& end);
  // Over [0, 1] of origin + t * direction.
  KvGeLineSeg3d(const KvGePoint3d& origin, const KvGeVector3d& direction);

  // The range becomes 0 to 1.
  KvGeLineSeg3d& set(const KvGePoint3d& start, const KvGePoint3d& end);
  // Base point and direction as given, the range 0 to 1.
  KvGeLineSeg3d& set(const KvGePoint3d& origin, const KvGeVector3d& direction);
  // This segment grows to cover the other as well, keeping its own sense, when both lie on one
  // line within tol.equalPoint and touch or overlap; otherwise eInvalidInput is reported and the
  // segment stays as it was.
  KvGeLineSeg3d& joinWith(const KvGeLineSeg3d& other,
                          const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvGePoint3d& pointAtStart(KvGePoint3d& point) const { return point = startPoint(); }
  KvGePoint3d& pointAtEnd(KvGePoint3d& point) const { return point = endPoint(); }
  KvGePoint3d startPoint() const;
  KvGePoint3d endPoint() const;
  KvGePoint3d midPoint() const;
  // The point at the fraction t of the range (t outside [0, 1] extends the segment).
  KvGePoint3d pointAtRatio(double t) const;
  // The plane through the middle of the range, normal to the segment.
  KvGePlane& bisectorPlane(KvGePlane& plane) const;

  KvGeLineSeg3d& operator=(const KvGeLineSeg3d& other);

 private:
  KvGeLineSeg3dImpl& segmentImpl() const;
};

// The half line from its origin along its direction.
class KvGeRay3d : public KvGeLinearEnt3d {
 public:
  // From the origin along the x axis.
  KvGeRay3d();
  KvGeRay3d(const KvGeRay3d& other);
  KvGeRay3d(const KvGePoint3d& origin, const KvGeVector3d& direction);
  // From point1 through point2.
  KvGeRay3d(const KvGePoint3d& point1, const KvGePoint3d& point2);

  KvGeRay3d& set(const KvGePoint3d& origin, const KvGeVector3d& direction);

  KvGeRay3d& operator=(const KvGeRay3d& other);

 private:
  KvGeRay3dImpl& rayImpl() const;
};

#endif  // KV_GE_LINE3D_H

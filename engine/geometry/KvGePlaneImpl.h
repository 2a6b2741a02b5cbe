#pragma once

#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurfaceImpl.h"

class KvGeLinearEnt3dImpl;

// The data of every planar entity: an origin, two axes as they were given (not necessarily unit
// or perpendicular) and the unit normal u x v. A degenerate pair of axes reports eInvalidInput
// when the normal is computed. Planar entities are equal when they lie in one plane.
class KvGePlanarEntImpl : public KvGeSurfaceImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kPlanarEnt || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPlanarEnt; }
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;
  KvGeEntity3dImpl& rotateAbout(double angle, const KvGeVector3d& axis,
                                const KvGePoint3d& point) override;
  KvGeEntity3dImpl& reflectIn(const KvGePlane& plane) override;
  KvGeEntity3dImpl& scaleAbout(double factor, const KvGePoint3d& point) override;
  bool isOn(const KvGeEntity3d& owner, const KvGePoint3d& point,
            const KvGeTolerance& tol) const override;

  // --- surface operations: the plane is u uAxis + v vAxis from the origin -----------------
  using KvGeSurfaceImpl::isOn;
  using KvGeSurfaceImpl::paramOf;
  // The parameters of the point's projection; the hint is not needed.
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point, const KvGePoint2d* hint,
                      const KvGeTolerance& tol) const override;
  bool isOn(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
            const KvGeTolerance& tol) const override;
  // The projection with its parameters kept within the envelope.
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                             const KvGePoint2d* hint, KvGePoint2d* uv,
                             const KvGeTolerance& tol) const override;
  // The plane accepts no envelope of its own: false, nothing changes.
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) override;
  bool isClosedInU(const KvGeTolerance&) const override { return false; }
  bool isClosedInV(const KvGeTolerance&) const override { return false; }
  // Derivatives beyond the first are zero.
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* results) const override;
  // The box of the corners; a box not bounded on every side reports eInvalidInput.
  void calcExtents(KvGeExtents3d& box, const KvGeUvBox& uvBox, bool exact) const override;
  // The orthogonal projection; false when it falls outside the envelope.
  bool project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
               const KvGeTolerance& tol) const override;
  // A segment over a range bounded on both sides, a ray over a half-bounded one, else a line.
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;

  void getOriginAndAxes(KvGePoint3d& origin, KvGeVector3d& uAxis, KvGeVector3d& vAxis) const;
  const KvGePoint3d& originPoint() const { return origin_; }
  const KvGeVector3d& unitNormal() const { return normal_; }
  // a x + b y + c z + d = 0 with (a, b, c) the unit normal.
  void planeEquation(double& a, double& b, double& c, double& d) const;
  void getUnitAxes(KvGePoint3d& origin, KvGeVector3d& uAxis, KvGeVector3d& vAxis) const;

  KvGePlanarEntImpl& set(const KvGePoint3d& origin, const KvGeVector3d& uAxis,
                         const KvGeVector3d& vAxis);
  // The second point is the origin; the axes run from it to the first and to the third.
  KvGePlanarEntImpl& set(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3);
  // Axes: a perpendicular of the normal and normal x that perpendicular.
  KvGePlanarEntImpl& set(const KvGePoint3d& origin, const KvGeVector3d& normal);

  // (point - origin) . unit normal.
  double signedDistanceTo(const KvGePoint3d& point) const {
    return (point - origin_).dotProduct(normal_);
  }
  // The (u, v) parameters of the point's projection onto the plane, in the stored axes.
  KvGePoint2d paramOf(const KvGePoint3d& point) const;
  // The u and v ranges the entity covers; a plane is unbounded on all four sides.
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  // True when the point's (u, v) lie within the envelope, each bounded side widened by
  // tol.equalPoint, and, unless skipDistance, the point lies within tol.equalPoint of the plane.
  bool isWithinBounds(const KvGePoint3d& point, const KvGeTolerance& tol, bool skipDistance) const;

  bool isParallelTo(const KvGePlanarEntImpl& other, const KvGeTolerance& tol) const;
  bool isParallelTo(const KvGeLinearEnt3dImpl& linear, const KvGeTolerance& tol) const;
  // Parallel normals and the other's origin within tol.equalPoint of this plane.
  bool isCoplanarTo(const KvGePlanarEntImpl& other, const KvGeTolerance& tol) const;
  // The single point where the linear entity's unbounded line meets the entity; false when it
  // runs parallel (|n . d| below tol.equalVector, also when it lies in the plane) or the point
  // is outside the entity's bounds. The linear entity's own bounds are the public caller's test,
  // which can ask the curve for the point's parameter.
  bool intersectWithLinear(const KvGeLinearEnt3dImpl& linear, KvGePoint3d& point,
                           const KvGeTolerance& tol) const;

 protected:
  KvGePlanarEntImpl();
  KvGePlanarEntImpl(const KvGePlanarEntImpl&) = default;
  KvGePlanarEntImpl& operator=(const KvGePlanarEntImpl&) = default;

 private:
  KvGePoint3d origin_;
  KvGeVector3d uAxis_;
  KvGeVector3d vAxis_;
  KvGeVector3d normal_;
};

// The unbounded plane (kind kPlane).
class KvGePlaneImpl : public KvGePlanarEntImpl, public KvGePooledObject<KvGePlaneImpl> {
 public:
  using KvGePooledObject<KvGePlaneImpl>::operator new;
  using KvGePooledObject<KvGePlaneImpl>::operator delete;

  // The XY plane through the origin.
  KvGePlaneImpl() = default;
  KvGePlaneImpl(const KvGePlaneImpl&) = default;
  // The unbounded plane of any planar entity.
  explicit KvGePlaneImpl(const KvGePlanarEntImpl& planar) : KvGePlanarEntImpl(planar) {}
  KvGePlaneImpl& operator=(const KvGePlaneImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kPlane || KvGePlanarEntImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPlane; }
  KvGeEntity3dImpl* copy() const override { return new KvGePlaneImpl(*this); }
};

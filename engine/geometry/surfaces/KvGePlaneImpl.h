#ifndef KV_GE_PLANE_IMPL_H
#define KV_GE_PLANE_IMPL_H

#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurfaceImpl.h"

class KvGeLinearEnt3dImpl;
class KvGePlane;

// The data of every planar entity: S(u, v) = origin + u U + v V with the axes as they were given
// (not necessarily unit or perpendicular), a stored normal N whose sign carries the orientation,
// and a u range and a v range that are unbounded unless set. The reversed-normal flag of the
// surface base is not read: flipping negates N.
class KvGePlanarEntImpl : public KvGeSurfaceImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kPlanarEnt || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPlanarEnt; }
  // A plain planar entity has no pool of its own to copy into: not implemented, under its own
  // name. Every concrete planar class copies itself.
  KvGeEntity3dImpl* copy() const override;
  // Same kind, origins within tol.equalPoint, U, V and N component by component within
  // tol.equalVector; the ranges are not compared.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // The axes follow the matrix; N = unit(U x V), keeping the handedness of (U, V, N) through
  // mirrors. The ranges stay.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;
  KvGeEntity3dImpl& rotateAbout(double angle, const KvGeVector3d& axis,
                                const KvGePoint3d& point) override;
  KvGeEntity3dImpl& reflectIn(const KvGePlane& plane) override;
  KvGeEntity3dImpl& scaleAbout(double factor, const KvGePoint3d& point) override;

  // --- surface operations --------------------------------------------------------------------
  // A plane has no collapsed boundary.
  bool getDegenerateBoundaries(KvArray<double>*, KvArray<double>*, KvArray<KvGePoint3d>*,
                               KvArray<KvGePoint3d>*, const KvGeTolerance&) const override {
    return false;
  }
  using KvGeSurfaceImpl::closestPointTo;
  using KvGeSurfaceImpl::isOn;
  using KvGeSurfaceImpl::paramOf;
  bool isLeftHanded() const override;
  // The exact parameters, each clamped into the box's range (the entity's own without a box);
  // only bounded sides clamp.
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point, const KvGeUvBox* box,
                      const KvGeTolerance& tol) const override;
  // The exact parameters, unclamped.
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override;
  // Without uv: isOnBounded with the distance test; with uv the base's test.
  bool isOn(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
            const KvGeTolerance& tol) const override;
  // The orthogonal projection onto the unbounded plane.
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                             const KvGeTolerance& tol) const override;
  // S at the clamping paramOf.
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                             const KvGeUvBox* box, const KvGeTolerance& tol) const override;
  // To the unbounded plane.
  double distanceTo(const KvGeSurface& owner, const KvGePoint3d& point,
                    const KvGeTolerance& tol) const override;
  bool isNormalFlipped() const override { return isLeftHanded(); }
  KvGeSurfaceImpl& flipNormal() override;
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance&) const override { return false; }
  bool isClosedInV(const KvGeTolerance&) const override { return false; }
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  // The four corners of box, its unbounded sides taken from the entity's ranges; KvError
  // eInvalidInput when a side is unbounded in both or box misses the ranges.
  KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const override;
  // The orthogonal projection; always true.
  bool project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
               const KvGeTolerance& tol) const override;
  // A two-sided range whose upper bound lies below its lower is stored with the bounds exchanged;
  // a one-sided range is stored as it is. Always true.
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) override;
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;

  // --- planar operations ---------------------------------------------------------------------
  // Within the ranges, each bounded side widened by tol.equalPoint, and unless skipDistance
  // within tol.equalPoint of the plane.
  bool isOnBounded(const KvGePoint3d& point, const KvGeTolerance& tol, bool skipDistance) const;
  // The nearest pair of this plane and other: a point of their common line when they meet,
  // otherwise one plane's origin and its projection on the other.
  KvGePoint3d closestPointTo(const KvGePlanarEntImpl& other, KvGePoint3d& pointOnOther,
                             const KvGeTolerance& tol) const;
  bool isParallelTo(const KvGePlanarEntImpl& other, const KvGeTolerance& tol) const;
  bool isParallelTo(const KvGeLinearEnt3dImpl& linear, const KvGeTolerance& tol) const;
  bool isPerpendicularTo(const KvGePlanarEntImpl& other, const KvGeTolerance& tol) const;
  bool isPerpendicularTo(const KvGeLinearEnt3dImpl& linear, const KvGeTolerance& tol) const;
  // Parallel normals and the other's origin within tol.equalPoint of this plane.
  bool isCoplanarTo(const KvGePlanarEntImpl& other, const KvGeTolerance& tol) const;
  // origin + U, origin, origin + V.
  void get(KvGePoint3d& uPoint, KvGePoint3d& origin, KvGePoint3d& vPoint) const;
  void getOriginAndAxes(KvGePoint3d& origin, KvGeVector3d& uAxis, KvGeVector3d& vAxis) const;
  const KvGePoint3d& originPoint() const { return origin_; }
  const KvGeVector3d& normal() const { return normal_; }
  // a x + b y + c z + d = 0 on the plane, (a, b, c) = N.
  void getCoefficients(double& a, double& b, double& c, double& d) const;
  // The origin and unit copies of the axes (a zero axis reports eInvalidInput).
  void getOriginAndUnitAxes(KvGePoint3d& origin, KvGeVector3d& uAxis, KvGeVector3d& vAxis) const;
  double signedDistanceTo(const KvGePoint3d& point) const {
    return (point - origin_).dotProduct(normal_);
  }
  // The point where the line P + t D meets the unbounded plane; false when D runs parallel
  // within tol.equalVector.
  bool intersectLine(const KvGePoint3d& linePoint, const KvGeVector3d& lineDirection,
                     KvGePoint3d& result, const KvGeTolerance& tol) const;

  // Stores origin and axes unchanged; N = unit(U x V) of the unit axes (zero when they are
  // dependent). Clears the reversed-normal flag; the ranges stay.
  KvGePlanarEntImpl& set(const KvGePoint3d& origin, const KvGeVector3d& uAxis,
                         const KvGeVector3d& vAxis);
  // Solves point - origin = u U + v V + w N exactly for axes of any length and angle;
  // eInvalidAxis when U, V and N are dependent.
  KvGePoint2d paramOfPoint(const KvGePoint3d& point) const;
  void projectAlongNormal(const KvGePoint3d& point, KvGePoint3d& result) const;
  bool isOnPlane(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // The straight iso line of a surface at (value, 0) or (0, value): a segment over a bounded
  // range, else an unbounded line. Owned by the caller.
  static KvGeCurve3d* makeIsoCurveAt(const KvGeSurfaceImpl& surface, bool isU, double value,
                                     const KvGeParamInterval& range);

 protected:
  // Stores a normal as it is (the degenerate plane keeps the one it was given).
  void setRawNormal(const KvGeVector3d& normal) { normal_ = normal; }
  KvGePlanarEntImpl() = default;
  KvGePlanarEntImpl(const KvGePlanarEntImpl&) = default;
  KvGePlanarEntImpl& operator=(const KvGePlanarEntImpl&) = default;

 private:
  KvGePoint3d origin_;
  KvGeVector3d uAxis_{0.0, 0.0, 0.0};
  KvGeVector3d vAxis_{0.0, 0.0, 0.0};
  KvGeVector3d normal_{0.0, 0.0, 0.0};
  KvGeParamInterval uRange_;
  KvGeParamInterval vRange_;
};

// The plane (kind kPlane): a planar entity with its set forms. Its default is the XY plane.
class KvGePlaneImpl : public KvGePlanarEntImpl, public KvGePooledObject<KvGePlaneImpl> {
 public:
  using KvGePooledObject<KvGePlaneImpl>::operator new;
  using KvGePooledObject<KvGePlaneImpl>::operator delete;

  KvGePlaneImpl();
  KvGePlaneImpl(const KvGePlaneImpl&) = default;
  // The plane of any planar entity, ranges included.
  explicit KvGePlaneImpl(const KvGePlanarEntImpl& planar) : KvGePlanarEntImpl(planar) {}
  KvGePlaneImpl& operator=(const KvGePlaneImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kPlane || KvGePlanarEntImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPlane; }
  KvGeEntity3dImpl* copy() const override { return new KvGePlaneImpl(*this); }

  using KvGePlanarEntImpl::set;
  // a x + b y + c z + d = 0: the normal (a, b, c) and the origin -d (a, b, c) / |(a, b, c)|^2,
  // the point of the plane nearest the world origin, so that getCoefficients gives the plane
  // back. A zero (a, b, c) leaves zero axes.
  virtual KvGePlaneImpl& set(double a, double b, double c, double d);
  // The second point is the origin; the axes run from it to the first and to the third.
  virtual KvGePlaneImpl& set(const KvGePoint3d& uPoint, const KvGePoint3d& origin,
                             const KvGePoint3d& vPoint);
  // U from the perpendicular rule of N, V = N x U: a right-handed orthonormal frame. A normal not
  // longer than the default tolerance's point value is kept unnormalised with zero axes.
  virtual KvGePlaneImpl& set(const KvGePoint3d& origin, const KvGeVector3d& normal);

};

// The bounded plane (kind kBoundedPlane): a planar entity whose extent is its u and v ranges. A
// new one is the whole XY plane until its ranges are set.
class KvGeBoundedPlaneImpl : public KvGePlanarEntImpl,
                             public KvGePooledObject<KvGeBoundedPlaneImpl> {
 public:
  using KvGePooledObject<KvGeBoundedPlaneImpl>::operator new;
  using KvGePooledObject<KvGeBoundedPlaneImpl>::operator delete;

  KvGeBoundedPlaneImpl();
  KvGeBoundedPlaneImpl(const KvGeBoundedPlaneImpl&) = default;
  KvGeBoundedPlaneImpl& operator=(const KvGeBoundedPlaneImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kBoundedPlane || KvGePlanarEntImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kBoundedPlane; }
  KvGeEntity3dImpl* copy() const override { return new KvGeBoundedPlaneImpl(*this); }
};

#endif  // KV_GE_PLANE_IMPL_H

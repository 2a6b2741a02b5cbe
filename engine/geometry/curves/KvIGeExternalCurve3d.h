#ifndef KV_IGE_EXTERNAL_CURVE3D_H
#define KV_IGE_EXTERNAL_CURVE3D_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeBoundBlock3d;
class KvGeCurve3d;
class KvGeEntity3d;
class KvGeLine3d;
class KvGeMatrix3d;
class KvGePlane;
class KvGePointOnCurve3d;

// A curve of another system that the library asks through this interface when it is held by a
// KvGeExternalCurve3d. Each operation takes the arguments of the 3D curve operation of the same
// name and answers as it would. Errors an implementation raises pass through the external curve
// unchanged. The operations the library never calls belong to the outside system's own use of
// its curves; they keep their places so that every implementation answers the same table.
class KvIGeExternalCurve3d {
 public:
  virtual ~KvIGeExternalCurve3d() = default;

  // Type tests of the outside system; what they say is its own business.
  virtual bool externalTest1() const = 0;
  virtual bool externalTest2() const = 0;
  virtual bool externalTest3() const = 0;
  virtual bool externalTest4() const = 0;
  virtual bool externalTest5() const = 0;
  // Whether the outside curve is one of the library's own; never called.
  virtual bool isNativeCurve() const = 0;
  virtual bool externalTest6() const = 0;
  virtual bool isDefined() const = 0;
  // A new library curve for the outside curve, owned by the caller; false when there is none.
  virtual bool getNativeCurve(KvGeCurve3d*& curve) const = 0;
  virtual int32_t externalKind() const = 0;
  // The outside system's own set-up, ownership and assignment; the library never calls them.
  virtual void set(void* curve, int32_t kind, bool makeCopy) = 0;
  virtual KvIGeExternalCurve3d& assign(const KvIGeExternalCurve3d& other) = 0;
  virtual bool isOwnerOfCurve() const = 0;
  virtual void setToOwnCurve() = 0;

  virtual void getInterval(KvGeParamInterval& interval) const = 0;
  virtual bool startPointIfBounded(KvGePoint3d& point) const = 0;
  virtual bool endPointIfBounded(KvGePoint3d& point) const = 0;
  // results[0] the point (as a vector from the origin), results[1..count] the derivatives.
  virtual void evaluate(double param, int32_t count, KvGeVector3d* results) const = 0;
  virtual KvGePoint3d evalPoint(double param) const = 0;
  virtual void appendSamplePoints(double from, double to, double approxEps,
                                  KvArray<KvGePoint3d>& points, KvArray<double>* params) const = 0;
  virtual double paramOf(const KvGePoint3d& point, const KvGeTolerance& tol) const = 0;
  virtual bool setInterval(const KvGeParamInterval& interval) = 0;
  // Back to the curve's natural interval; never called.
  virtual bool setInterval() = 0;
  virtual void reverseParam() = 0;
  // A new object of the same outside curve, owned by the caller.
  virtual KvIGeExternalCurve3d* copy() const = 0;
  // Never called.
  virtual bool isEqualTo(const KvIGeExternalCurve3d& other, const KvGeTolerance& tol) const = 0;
  virtual bool isPeriodic(double& period) const = 0;
  // Asked only of curves held with the transforming kind (5).
  virtual void transformBy(const KvGeMatrix3d& m) = 0;
  // Never called.
  virtual bool isClosed(const KvGeTolerance& tol) const = 0;
  virtual double length(double from, double to, const KvGeTolerance& tol) const = 0;
  virtual double paramAtLength(double datum, double length, bool forward,
                               const KvGeTolerance& tol) const = 0;
  // Never called.
  virtual bool area(double start, double end, double& value, const KvGeTolerance& tol) const = 0;
  virtual bool isPlanar(KvGePlane& plane, const KvGeTolerance& tol) const = 0;
  virtual bool isLinear(KvGeLine3d& line, const KvGeTolerance& tol) const = 0;

  virtual KvGePoint3d closestPointTo(const KvGeCurve3d& other, KvGePoint3d& pointOnOther,
                                     const KvGeTolerance& tol) const = 0;
  virtual KvGePoint3d closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const = 0;
  virtual void getClosestPointTo(const KvGeCurve3d& other, KvGePointOnCurve3d& onThis,
                                 KvGePointOnCurve3d& onOther, const KvGeTolerance& tol) const = 0;
  virtual void getClosestPointTo(const KvGePoint3d& point, KvGePointOnCurve3d& result,
                                 const KvGeTolerance& tol) const = 0;
  virtual void getProjClosestPointTo(const KvGeCurve3d& other, const KvGeVector3d& direction,
                                     KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                                     const KvGeTolerance& tol) const = 0;
  virtual void getProjClosestPointTo(const KvGePoint3d& point, const KvGeVector3d& direction,
                                     KvGePointOnCurve3d& result,
                                     const KvGeTolerance& tol) const = 0;
  // The foot of the perpendicular from the point into pntOnCurve; false when there is none.
  virtual bool getNormalPoint(const KvGePoint3d& point, KvGePointOnCurve3d& pntOnCurve,
                              const KvGeTolerance& tol) const = 0;
  virtual KvGeBoundBlock3d& orientedBoundBlock(KvGeBoundBlock3d& result,
                                               const KvGeParamInterval& range) const = 0;
  virtual KvGeBoundBlock3d& orientedBoundBlock(KvGeBoundBlock3d& result) const = 0;
  virtual KvGeBoundBlock3d& axisAlignedBlock(KvGeBoundBlock3d& result,
                                             const KvGeParamInterval& range) const = 0;
  virtual KvGeBoundBlock3d& axisAlignedBlock(KvGeBoundBlock3d& result) const = 0;
  // Never called.
  virtual double distanceTo(const KvGePoint3d& point, const KvGeTolerance& tol) const = 0;
  virtual double distanceTo(const KvGeCurve3d& other, const KvGeTolerance& tol) const = 0;
  // New entities owned by the caller, or null.
  virtual KvGeEntity3d* projectOnPlane(const KvGePlane& plane, const KvGeVector3d& direction,
                                       const KvGeTolerance& tol) const = 0;
  virtual KvGeEntity3d* projectOnPlaneAlongNormal(const KvGePlane& plane,
                                                  const KvGeTolerance& tol) const = 0;
  virtual bool isOn(double param, const KvGeTolerance& tol) const = 0;
  // Never called.
  virtual bool isOn(const KvGePoint3d& point, double& param, const KvGeTolerance& tol) const = 0;
  virtual void getTrimmedOffset(double distance, const KvGeVector3d& planeNormal,
                                std::vector<std::shared_ptr<KvGeCurve3d>>& offsetCurves,
                                int32_t extensionType, const KvGeTolerance& tol) const = 0;
  // entity: a new entity owned by the caller.
  virtual bool isDegenerate(KvGeEntity3d*& entity, const KvGeTolerance& tol) const = 0;
  virtual bool isDegenerate(int32_t& type, const KvGeTolerance& tol) const = 0;
  virtual void getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const = 0;
  // Never called: the pieces (owned by the caller) the outside curve is made of, and the
  // nearest pair of points near the current parameters of the two points-on-curve.
  virtual void explode(std::vector<std::shared_ptr<KvGeCurve3d>>& curves) const = 0;
  virtual void getLocalClosestPoints(const KvGeCurve3d& other, KvGePointOnCurve3d& onThis,
                                     KvGePointOnCurve3d& onOther,
                                     const KvGeTolerance& tol) const = 0;
};

#endif  // KV_IGE_EXTERNAL_CURVE3D_H

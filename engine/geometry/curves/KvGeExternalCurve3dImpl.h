#ifndef KV_GE_EXTERNAL_CURVE3D_IMPL_H
#define KV_GE_EXTERNAL_CURVE3D_IMPL_H

#include <cstdint>

#include "KvGeCurve3dImpl.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeHeapPool.h"

class KvIGeExternalCurve3d;

// A curve answered by the object it holds: the interface kinds (0 and 5) ask the object, kind 1
// asks the held public curve, and the other kinds either run the generic curve algorithms over
// this object or report eNotImplementedYet, as each operation allows.
class KvGeExternalCurve3dImpl : public KvGeCurve3dImpl,
                                public KvGePooledObject<KvGeExternalCurve3dImpl> {
 public:
  using KvGePooledObject<KvGeExternalCurve3dImpl>::operator new;
  using KvGePooledObject<KvGeExternalCurve3dImpl>::operator delete;
  using KvGeCurve3dImpl::closestPointTo;
  using KvGeCurve3dImpl::distanceTo;
  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getClosestPointTo;
  using KvGeCurve3dImpl::getInterval;
  using KvGeCurve3dImpl::getProjClosestPointTo;
  using KvGeCurve3dImpl::isDegenerate;
  using KvGeCurve3dImpl::isOn;
  using KvGeCurve3dImpl::paramOf;
  using KvGeCurve3dImpl::projectOnPlaneAlongNormal;
  using KvGeCurve3dImpl::setInterval;

  KvGeExternalCurve3dImpl(void* curve, int32_t externalKind, bool makeCopy);
  KvGeExternalCurve3dImpl(const KvGeExternalCurve3dImpl&) = delete;
  KvGeExternalCurve3dImpl& operator=(const KvGeExternalCurve3dImpl&) = delete;
  ~KvGeExternalCurve3dImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kExternalCurve3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kExternalCurve3d; }
  KvGeEntity3dImpl* copy() const override;
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;

  void getInterval(KvGeParamInterval& interval) const override;
  void getInterval(KvGeParamInterval& interval, KvGePoint3d& start,
                   KvGePoint3d& end) const override;
  void reverseParam() override;
  bool setInterval(const KvGeParamInterval& interval) override;

  KvGePoint3d closestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol) const override;
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                 const KvGeTolerance& tol) const override;
  // The interface's nearest pair; the parameters are those of the two points on their curves.
  KvGePoint3d closestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                             KvGePoint3d& pointOnOther, double& param, double& otherParam,
                             const KvGeTolerance& tol) const override;
  bool getNormalPoint(const KvGePoint3d& point, KvGePointOnCurve3d& pntOnCurve,
                      const KvGeTolerance& tol) const override;
  double distanceTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                    const KvGeTolerance& tol) const override;
  KvGePoint3d closestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                             const KvGeTolerance& tol) const override;
  void getClosestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                         KvGePointOnCurve3d& result, const KvGeTolerance& tol) const override;
  void getProjClosestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                             const KvGeVector3d& direction, KvGePointOnCurve3d& result,
                             const KvGeTolerance& tol) const override;
  void getProjClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                             const KvGeVector3d& direction, KvGePointOnCurve3d& onThis,
                             KvGePointOnCurve3d& onOther, const KvGeTolerance& tol) const override;
  KvGeEntity3d* projectOnPlaneAlongNormal(const KvGeCurve3d& owner, const KvGePlane& plane,
                                          const KvGeTolerance& tol) const override;
  void getTrimmedOffset(double distance, const KvGeVector3d& planeNormal,
                        std::vector<std::shared_ptr<KvGeCurve3d>>& offsetCurves,
                        int32_t extensionType, const KvGeTolerance& tol) const override;
  bool isDegenerate(KvGeEntity3d*& entity, const KvGeTolerance& tol) const override;
  KvGePoint3d projClosestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                 const KvGeVector3d& direction, double& param,
                                 const KvGeTolerance& tol) const override;
  void getClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                         KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                         const KvGeTolerance& tol) const override;
  KvGeEntity3d* projectOnPlane(const KvGeCurve3d& owner, const KvGePlane& plane,
                               const KvGeVector3d& direction,
                               const KvGeTolerance& tol) const override;
  KvGeBoundBlock3d& axisAlignedBlock(KvGeBoundBlock3d& result,
                                     const KvGeParamInterval* range) const override;
  KvGeBoundBlock3d& orientedBoundBlock(KvGeBoundBlock3d& result,
                                       const KvGeParamInterval* range) const override;
  bool isOn(double param, const KvGeTolerance& tol) const override;
  bool isPeriodic(double& period) const override;
  double length(double from, double to, const KvGeTolerance& tol) const override;
  double paramAtLength(double datum, double length, bool forward,
                       const KvGeTolerance& tol) const override;
  bool isDegenerate(int32_t& type, const KvGeTolerance& tol) const override;
  void getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const override;
  bool startPointIfBounded(KvGePoint3d& point) const override;
  bool endPointIfBounded(KvGePoint3d& point) const override;
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override;
  void appendSamplePoints(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                          KvArray<double>* params) const override;

  bool externalTest(int32_t which) const;
  bool isDefined() const;
  bool getNativeCurve(KvGeCurve3d*& curve) const;
  void* getExternalCurve() const { return curve_; }
  int32_t externalCurveKind() const;
  KvGeExternalCurve3dImpl& set(void* curve, int32_t externalKind, bool makeCopy);
  bool isOwnerOfCurve() const;
  KvGeExternalCurve3dImpl& setToOwnCurve();

 private:
  // The interface object of kinds 0 and 5, else null.
  KvIGeExternalCurve3d* object() const;
  // The held public curve of kind 1, else null.
  KvGeCurve3d* geCurve() const;
  // Raises eNotImplementedYet as a KvError for a kind no operation reaches.
  [[noreturn]] static void unsupported();
  // Deletes an owned object as its kind says; the pointer becomes null.
  void release() noexcept;

  void* curve_ = nullptr;
  int32_t externalKind_ = kExternalCurveNone;
  bool owner_ = false;
};

#endif  // KV_GE_EXTERNAL_CURVE3D_IMPL_H

#ifndef KV_GE_CURVE_CURVE_INT3D_H
#define KV_GE_CURVE_CURVE_INT3D_H

#include <cstdint>

#include "KvGeEntity3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGePointOnCurve3d;

// The intersections of two 3D curves: isolated points and overlap ranges, computed on the first
// query that needs them and kept until new input. The curves are referred to and must outlive
// this object. A bad index answers the origin or leaves the outputs as they were; a failed
// computation reports eGeneralModelingFailure to the geometry error handler.
class KvGeCurveCurveInt3d : public KvGeEntity3d {
 public:
  // Each curve's own interval is its range. planeNormal is kept for the caller and compared,
  // never used by the computation.
  KvGeCurveCurveInt3d(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                      const KvGeVector3d& planeNormal = KvGeVector3d(),
                      const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvGeCurveCurveInt3d(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                      const KvGeParamInterval& range1, const KvGeParamInterval& range2,
                      const KvGeVector3d& planeNormal = KvGeVector3d(),
                      const KvGeTolerance& tol = kvgeDefaultTolerance);
  // The copy shares the source's answer when it has one.
  KvGeCurveCurveInt3d(const KvGeCurveCurveInt3d& other);
  KvGeCurveCurveInt3d& operator=(const KvGeCurveCurveInt3d& other);

  const KvGeCurve3d* curve1() const;
  const KvGeCurve3d* curve2() const;
  void getRanges(KvGeParamInterval& range1, KvGeParamInterval& range2) const;
  KvGeVector3d planeNormal() const;
  KvGeTolerance tolerance() const;

  int32_t pointCount() const;
  KvGePoint3d pointAt(int32_t index) const;
  void paramsAt(int32_t index, double& param1, double& param2) const;
  void pointOnCurve1At(int32_t index, KvGePointOnCurve3d& point) const;
  void pointOnCurve2At(int32_t index, KvGePointOnCurve3d& point) const;
  double pointTolerance(int32_t index) const;
  int32_t overlapRangeCount() const;
  void overlapRangesAt(int32_t index, KvGeParamInterval& range1, KvGeParamInterval& range2) const;

  KvGeCurveCurveInt3d& swapCurves();
  KvGeCurveCurveInt3d& sortPointsByParam1();
  KvGeCurveCurveInt3d& sortPointsByParam2();
  KvGeCurveCurveInt3d& set(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                           const KvGeVector3d& planeNormal = KvGeVector3d(),
                           const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvGeCurveCurveInt3d& set(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                           const KvGeParamInterval& range1, const KvGeParamInterval& range2,
                           const KvGeVector3d& planeNormal = KvGeVector3d(),
                           const KvGeTolerance& tol = kvgeDefaultTolerance);
};

#endif  // KV_GE_CURVE_CURVE_INT3D_H

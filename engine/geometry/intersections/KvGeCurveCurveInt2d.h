#ifndef KV_GE_CURVE_CURVE_INT2D_H
#define KV_GE_CURVE_CURVE_INT2D_H

#include <cstdint>

#include "KvGeEntity2d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"

class KvGeCurve2d;
class KvGePointOnCurve2d;

// The intersections of two 2D curves: isolated points and overlap ranges, computed on the first
// query that needs them and kept until new input. The curves are referred to and must outlive
// this object. A bad index answers the origin or leaves the outputs as they were; a failed
// computation reports eGeneralModelingFailure to the geometry error handler.
class KvGeCurveCurveInt2d : public KvGeEntity2d {
 public:
  // Each curve's own interval is its range.
  KvGeCurveCurveInt2d(const KvGeCurve2d& curve1, const KvGeCurve2d& curve2,
                      const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvGeCurveCurveInt2d(const KvGeCurve2d& curve1, const KvGeCurve2d& curve2,
                      const KvGeParamInterval& range1, const KvGeParamInterval& range2,
                      const KvGeTolerance& tol = kvgeDefaultTolerance);
  // The copy shares the source's answer when it has one.
  KvGeCurveCurveInt2d(const KvGeCurveCurveInt2d& other);
  KvGeCurveCurveInt2d& operator=(const KvGeCurveCurveInt2d& other);

  const KvGeCurve2d* curve1() const;
  const KvGeCurve2d* curve2() const;
  void getRanges(KvGeParamInterval& range1, KvGeParamInterval& range2) const;
  KvGeTolerance tolerance() const;

  int32_t pointCount() const;
  KvGePoint2d pointAt(int32_t index) const;
  void paramsAt(int32_t index, double& param1, double& param2) const;
  void pointOnCurve1At(int32_t index, KvGePointOnCurve2d& point) const;
  void pointOnCurve2At(int32_t index, KvGePointOnCurve2d& point) const;
  double pointTolerance(int32_t index) const;
  int32_t overlapRangeCount() const;
  void overlapRangesAt(int32_t index, KvGeParamInterval& range1, KvGeParamInterval& range2) const;

  KvGeCurveCurveInt2d& swapCurves();
  KvGeCurveCurveInt2d& sortPointsByParam1();
  KvGeCurveCurveInt2d& sortPointsByParam2();
  KvGeCurveCurveInt2d& set(const KvGeCurve2d& curve1, const KvGeCurve2d& curve2,
                           const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvGeCurveCurveInt2d& set(const KvGeCurve2d& curve1, const KvGeCurve2d& curve2,
                           const KvGeParamInterval& range1, const KvGeParamInterval& range2,
                           const KvGeTolerance& tol = kvgeDefaultTolerance);
};

#endif  // KV_GE_CURVE_CURVE_INT2D_H

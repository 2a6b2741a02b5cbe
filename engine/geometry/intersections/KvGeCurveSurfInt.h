#ifndef KV_GE_CURVE_SURF_INT_H
#define KV_GE_CURVE_SURF_INT_H

#include <cstdint>

#include "KvGeEntity3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"

class KvGeCurve3d;
class KvGeSurface;

// The intersections of a curve with a surface: isolated points and overlap ranges, computed on
// first use. The curve and surface are referred to and must outlive this object. Each query
// reports a status and never throws for a bad index.
class KvGeCurveSurfInt : public KvGeEntity3d {
 public:
  enum Status : int32_t {
    kOk = 0,
    kIndexOutOfRange = 1,
    // The index names an overlap where a point was asked for, or the reverse.
    kWrongEntryType = 2,
    kNotComputed = 3,
  };

  KvGeCurveSurfInt(const KvGeCurve3d& curve, const KvGeSurface& surface,
                   const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvGeCurveSurfInt(const KvGeCurveSurfInt& other);
  KvGeCurveSurfInt& operator=(const KvGeCurveSurfInt& other);

  // Indices run over all entries, points and overlaps together.
  int32_t pointCount(int32_t& status) const;
  KvGePoint3d pointAt(int32_t index, int32_t& status) const;
  void paramsAt(int32_t index, double& curveParam, KvGePoint2d& surfaceParams,
                int32_t& status) const;
  int32_t overlapCount(int32_t& status) const;
  KvGeParamInterval overlapRangeAt(int32_t index, int32_t& status) const;
  // A new curve owned by the caller; null unless status is kOk.
  KvGeCurve3d* overlapCurveAt(int32_t index, int32_t& status) const;
};

#endif  // KV_GE_CURVE_SURF_INT_H

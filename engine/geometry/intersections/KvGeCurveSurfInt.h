#ifndef KV_GE_CURVE_SURF_INT_H
#define KV_GE_CURVE_SURF_INT_H

#include <cstdint>

#include "KvGeEntity3d.h"
#include "KvGeIntStatus.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeCurveSurfIntImpl;
class KvGeSurface;

// The intersections of a curve with a surface: isolated points and overlap ranges, computed on
// first use. The curve and surface are referred to and must outlive this object. Each query
// reports a status and never throws for a bad index.
class KvGeCurveSurfInt : public KvGeEntity3d {
 public:
  enum Status : int32_t {
    kOk = kIntStatusOk,
    kIndexOutOfRange = kIntStatusBadIndex,
    // The index names an overlap where a point was asked for, or the reverse.
    kWrongEntryType = kIntStatusOtherDimension,
    // Nothing computed, or the uv curve at the index was taken already.
    kNotComputed = kIntStatusNone,
  };

  KvGeCurveSurfInt(const KvGeCurve3d& curve, const KvGeSurface& surface,
                   const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvGeCurveSurfInt(const KvGeCurveSurfInt& other);
  KvGeCurveSurfInt& operator=(const KvGeCurveSurfInt& other);

  // New input: the answer found so far is dropped.
  void set(const KvGeCurve3d& curve, const KvGeSurface& surface,
           const KvGeTolerance& tol = kvgeDefaultTolerance);
  const KvGeCurve3d* curve() const;
  const KvGeSurface* surface() const;
  KvGeTolerance tolerance() const;

  // Indices name the points first, then the overlaps.
  int32_t pointCount(int32_t& status) const;
  KvGePoint3d pointAt(int32_t index, int32_t& status) const;
  void paramsAt(int32_t index, double& curveParam, KvGePoint2d& surfaceParams,
                int32_t& status) const;
  int32_t overlapCount(int32_t& status) const;
  KvGeParamInterval overlapRangeAt(int32_t index, int32_t& status) const;
  // A new curve owned by the caller; null unless status is kOk.
  KvGeCurve3d* overlapCurveAt(int32_t index, int32_t& status) const;
  // Hands the overlap's curve in the surface's parameter space over to the caller: the entity
  // holds null there afterwards and a second take answers null with kNotComputed.
  KvGeCurve2d* takeOverlapCurve2d(int32_t index, int32_t& status);

 private:
  KvGeCurveSurfIntImpl& impl() const;
};

#endif  // KV_GE_CURVE_SURF_INT_H

#ifndef KV_GE_SURF_SURF_INT_H
#define KV_GE_SURF_SURF_INT_H

#include <cstdint>

#include "KvGeEntity3d.h"

class KvGeCurve3d;
class KvGeSurface;

// The intersection of two surfaces: curves and isolated points, computed on first use. The
// surfaces are referred to and must outlive this object. Queries report a status and never
// throw for a bad index.
class KvGeSurfSurfInt : public KvGeEntity3d {
 public:
  enum Status : int32_t { kOk = 0, kIndexOutOfRange = 1, kNotComputed = 3 };
  enum ResultType : int32_t { kIsolatedPoint = 0, kIntersectionCurve = 1 };

  KvGeSurfSurfInt(const KvGeSurface& surface1, const KvGeSurface& surface2,
                  const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvGeSurfSurfInt(const KvGeSurfSurfInt& other);
  KvGeSurfSurfInt& operator=(const KvGeSurfSurfInt& other);

  int32_t numResults(int32_t& status) const;
  // A ResultType; kIsolatedPoint unless status is kOk.
  int32_t resultType(int32_t index, int32_t& status) const;
  // A new curve owned by the caller; null unless status is kOk and the result is a curve.
  KvGeCurve3d* intersectCurve(int32_t index, int32_t& status) const;
};

#endif  // KV_GE_SURF_SURF_INT_H

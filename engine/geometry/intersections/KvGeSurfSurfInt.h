#ifndef KV_GE_SURF_SURF_INT_H
#define KV_GE_SURF_SURF_INT_H

#include <cstdint>

#include "KvGeEntity3d.h"
#include "KvGeIntStatus.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;
class KvGeSurfSurfIntImpl;

// The intersection of two surfaces: curves and isolated points, computed on first use. The
// surfaces are referred to and must outlive this object. Queries report a KvGeIntStatus and
// never throw for a bad index; indices name the points first, then the curves.
class KvGeSurfSurfInt : public KvGeEntity3d {
 public:
  enum Status : int32_t {
    kOk = kIntStatusOk,
    kIndexOutOfRange = kIntStatusBadIndex,
    kOtherDimension = kIntStatusOtherDimension,
    kNotComputed = kIntStatusNone,
  };
  enum ResultType : int32_t { kIsolatedPoint = 0, kIntersectionCurve = 1 };

  KvGeSurfSurfInt(const KvGeSurface& surface1, const KvGeSurface& surface2,
                  const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvGeSurfSurfInt(const KvGeSurfSurfInt& other);
  KvGeSurfSurfInt& operator=(const KvGeSurfSurfInt& other);

  // New input: the answer found so far is dropped.
  void set(const KvGeSurface& surface1, const KvGeSurface& surface2,
           const KvGeTolerance& tol = kvgeDefaultTolerance);
  const KvGeSurface* surface1() const;
  const KvGeSurface* surface2() const;
  KvGeTolerance tolerance() const;

  // Points plus curves.
  int32_t numResults(int32_t& status) const;
  int32_t pointCount(int32_t& status) const;
  int32_t curveCount(int32_t& status) const;
  // A ResultType; kIsolatedPoint unless status is kOk.
  int32_t resultType(int32_t index, int32_t& status) const;
  KvGePoint3d pointAt(int32_t index, int32_t& status) const;
  void pointParamsAt(int32_t index, KvGePoint2d& uv1, KvGePoint2d& uv2, int32_t& status) const;
  // The surfaces coincide somewhere.
  bool haveOverlap(int32_t& status) const;
  // A new copy of a curve the entity still holds, owned by the caller; null unless status is
  // kOk.
  KvGeCurve3d* intersectCurve(int32_t index, int32_t& status) const;
  // Hand the curve itself over to the caller: the entity holds null there afterwards and a
  // second take answers null with kNotComputed.
  KvGeCurve3d* takeIntCurve3d(int32_t index, int32_t& status);
  KvGeCurve2d* takeIntCurve2d(int32_t index, bool onSurface1, int32_t& status);

 private:
  KvGeSurfSurfIntImpl& impl() const;
};

#endif  // KV_GE_SURF_SURF_INT_H

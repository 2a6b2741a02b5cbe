#ifndef KV_GE_SURFACE_POLE_FINDER_H
#define KV_GE_SURFACE_POLE_FINDER_H

// Poles of a surface: parameter lines that collapse into one point (a cone's apex, the ends of
// a sphere's meridians, a NURBS side drawn together). There the normal from the first
// derivatives vanishes and a point has many uv preimages.

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeSurface;

// One collapsed line: its fixed parameter, the point it collapses to, and the largest distance
// of its sampled points from that point (0 for poles the surface reports itself).
struct KvGeSurfacePole {
  double param = 0.0;
  KvGePoint3d centre;
  double radius = 0.0;
};

// The cache of one computation, usually on the caller's stack; poles found accumulate in it.
struct KvGeSurfacePoles {
  static constexpr int32_t kCapacity = 4;
  // Poles whose u is fixed (the line u = const collapses).
  int32_t uCount = 0;
  KvGeSurfacePole uPoles[kCapacity];
  // Poles whose v is fixed.
  int32_t vCount = 0;
  KvGeSurfacePole vPoles[kCapacity];
  // The lists are final (an analytic surface gave them): nothing is searched.
  bool complete = false;
};

// A pole mask: bit j (0 .. 3) is u-pole entry j, bit 4 + j v-pole entry j.
//
// No locking: a finder and its cache belong to one computation.
class KvGeSurfacePoleFinder {
 public:
  // The surface is not owned and must outlive the finder's use; the cache is cleared.
  void attach(const KvGeSurface* surface, KvGeSurfacePoles* poles);
  // directions: 1 u, 2 v, 3 both. The mask of the poles the point lies on, after searching new
  // ones where the cache is not complete.
  int32_t testPoles(const KvGePoint2d& uv, double tol, int32_t directions);
  // The point mirrored across the pole of the mask (one direction only) within the range of
  // that direction; true when the mirrored point lies on that pole too.
  bool mirrorAcrossPole(const KvGePoint2d& uv, double tol, int32_t mask, KvGePoint2d* out);
  // The unit normal at uv, the limit normal at a pole. KvError eGeneralModelingFailure
  // "surface with 2 poles" where a u-pole and a v-pole meet.
  KvGeVector3d normalAt(const KvGePoint2d& uv, double tol, int32_t* outMask);

 private:
  // The bit of the pole of direction d (0 u, 1 v) the point lies on, or 0.
  int32_t testDirection(int32_t d, const KvGePoint2d& uv, const KvGePoint3d& point, double tol);

  const KvGeSurface* surface_ = nullptr;
  KvGeSurfacePoles* poles_ = nullptr;
  // [direction][lower, upper]; an unbounded side at -1e100 / 1e100.
  double range_[2][2] = {{-1e100, 1e100}, {-1e100, 1e100}};
};

// -2 for no pole, 0 u-poles only, 1 v-poles only, -1 both.
int32_t kvgeClassifyPoleMask(int32_t mask);

#endif  // KV_GE_SURFACE_POLE_FINDER_H

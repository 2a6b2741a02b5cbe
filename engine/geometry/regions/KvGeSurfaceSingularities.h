#ifndef KV_GE_SURFACE_SINGULARITIES_H
#define KV_GE_SURFACE_SINGULARITIES_H

// The degenerate points of a surface, direction by direction, as the region code asks for them:
// which poles there are, and which of them a surface point lies on. The search itself is the
// pole finder's; this record keeps the finder with its cache so that one search serves every
// question about the surface.

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGeSurfacePoleFinder.h"

class KvGeSurface;

class KvGeSurfaceSingularities {
 public:
  // Direction flags of directionData and of hitMask's mask.
  static constexpr int32_t kU = 1;
  static constexpr int32_t kV = 2;

  // The poles of one direction: lines of that parameter held fixed that collapse to a point.
  struct DirectionData {
    int32_t count = 0;
    const KvGeSurfacePole* poles = nullptr;
  };

  KvGeSurfaceSingularities() = default;
  // Movable only as a whole: the finder points into the cache.
  KvGeSurfaceSingularities(const KvGeSurfaceSingularities&) = delete;
  KvGeSurfaceSingularities& operator=(const KvGeSurfaceSingularities&) = delete;

  // Collects the poles of the surface into data: analytic surfaces report theirs (to 1e-13),
  // other surfaces are searched along the four sides of a bounded envelope to the point
  // tolerance; then records whether there are none. The surface is borrowed and must outlive
  // data's use. Null collects nothing.
  static void compute(const KvGeSurface* surface, KvGeSurfaceSingularities& data,
                      double tolerance = 1e-10);

  bool hasNone() const { return none_; }
  // The u half (kU) or the v half (kV) of the data.
  DirectionData directionData(int32_t direction) const;
  // Bits 0 .. 3 for the u-poles, 4 .. 7 for the v-poles the surface point at uv lies on within
  // tolerance, searched in the directions of mask (kU, kV or both); 0 when none. A surface that
  // is not analytic may still reveal a pole here that compute's tolerance missed.
  int32_t hitMask(const KvGePoint2d& uv, double tolerance, int32_t mask);

 private:
  KvGeSurfacePoles poles_;
  KvGeSurfacePoleFinder finder_;
  bool none_ = true;
};

#endif  // KV_GE_SURFACE_SINGULARITIES_H

#ifndef KV_GE_FRAME_EXTENTS_H
#define KV_GE_FRAME_EXTENTS_H

// Unbounded analytic surfaces (an infinite plane, a cylinder without height limits) bounded by
// the extent of a face's geometry, measured in the surface's own frame.

#include <cstdint>

#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"

class KvGeCurve3d;
class KvGeCone;
class KvGeCylinder;
class KvGeEllipCone;
class KvGeEllipCylinder;
class KvGePlanarEnt;
class KvGeSurface;

// A box of points and curves in a surface's frame (plane axes, or axis-aligned for cylinders
// and cones), turned into a uv range of a plane or a height range of a cylinder or cone. Set the
// surface, add points and curves, then read a range or bound the surface; invalid only turns on
// until the next setSurface.
struct KvGeFrameExtents {
  // Frame coordinates to world coordinates; the identity until a surface is set.
  KvGeMatrix3d frame;
  // Empty while any lower coordinate exceeds its upper one.
  KvGePoint3d boxMin{1e20, 1e20, 1e20};
  KvGePoint3d boxMax{-1e20, -1e20, -1e20};
  bool hasFrame = false;
  // The box cannot be trusted: an unsupported surface, a singular frame, a failed extents query.
  bool invalid = false;

  void setSurface(const KvGeSurface& surface);
  void addPoints(const KvGePoint3d* points, int32_t count);
  void addPoint(const KvGePoint3d& point);
  // The curve's extents in the frame over its whole interval; a query that raises sets invalid.
  void addEntity(const KvGeCurve3d& curve);
  bool isEmpty() const;
  // The plane parameters of the box's corners per direction, widened by fraction of their span
  // at each end; both bounded [0, 0] for an invalid or empty box.
  void planeUvRange(const KvGePlanarEnt& plane, double fraction, KvGeParamInterval& u,
                    KvGeParamInterval& v) const;
  // The box's height span widened by fraction at each end (a cone's end snapped to its apex
  // when within that margin), as the surface's height-parameter range; bounded [0, 0] for an
  // invalid or empty box and for other kinds.
  KvGeParamInterval heightRange(const KvGeSurface& surface, double fraction) const;
  // A plane gets planeUvRange as its envelope, a cylinder or cone heightRange as its height;
  // other kinds are left alone.
  void boundSurface(KvGeSurface& surface, double fraction) const;
};

// The inverse of the surface's height-of-parameter map over the bounded ends of the range;
// other kinds give the range unchanged.
KvGeParamInterval kvgeHeightRangeToParamRange(const KvGeSurface& surface,
                                              const KvGeParamInterval& heights);
// Cylinders and cones (kinds 30, 32, 73, 74) get the heights of the two parameters as their
// height range; other kinds are left alone.
void kvgeSetSurfaceHeight(KvGeSurface& surface, const KvGeParamInterval& params);
void kvgeSetCylinderHeight(KvGeCylinder& cylinder, const KvGeParamInterval& params);
void kvgeSetConeHeight(KvGeCone& cone, const KvGeParamInterval& params);
void kvgeSetEllipConeHeight(KvGeEllipCone& cone, const KvGeParamInterval& params);
void kvgeSetEllipCylinderHeight(KvGeEllipCylinder& cylinder, const KvGeParamInterval& params);
// c when |a - c| <= d, else a + b.
double kvgeSnapValue(double a, double b, double c, double d);

#endif  // KV_GE_FRAME_EXTENTS_H

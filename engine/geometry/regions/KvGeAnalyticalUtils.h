#ifndef KV_GE_ANALYTICAL_UTILS_H
#define KV_GE_ANALYTICAL_UTILS_H

// What a region measures of itself: its boxes in parameter space and in space, and the area its
// loops enclose in parameter space. These are the region interface's default answers; they work
// on any implementation of it.

#include <cstdint>

#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeUvBox.h"
#include "KvGeVector2d.h"

class KvGeCurve2d;
class KvGeMatrix3d;
class KvGeRegionInterface;

class KvGeAnalyticalUtils {
 public:
  // The box of the loops' parameter curves (displaced), of the first loop only with
  // outerLoopOnly. The region's displacements are adjusted first. KvError eEmptySet "Empty loops"
  // for outerLoopOnly without a loop; eInvalidInput "UV-curve is missing in
  // KvGeAnalyticalUtils::getExtents" for an edge without a parameter curve (allowed with the 3d
  // algorithm when its 3d curve collapses to a point, else "3D-curve is missing ..."), and "null
  // surface of region" for a displaced edge of a region without surface.
  static KvGeExtents2d& getExtents(KvGeExtents2d& extents, const KvGeRegionInterface& region,
                                   bool outerLoopOnly);
  // The box of the edges' 3d curves, each grown by its edge tolerance; with a transform, in the
  // frame it describes (as the curves' own extents). KvError eEmptySet "Empty loops" for a region
  // without loops and without the 3d algorithm, eInvalidInput "3D-curve is missing in
  // KvGeAnalyticalUtils::getExtents" for an edge without 3d curve.
  static KvGeExtents3d& getExtents(KvGeExtents3d& extents, const KvGeRegionInterface& region,
                                   const KvGeMatrix3d* transform);
  // The region's parameter box: its parameter extents, widened with the 3d algorithm to the
  // envelope across closed directions and along the poles it reaches, and to the whole envelope
  // of a sphere or torus it wraps around. tightBox, when given, receives the box without the
  // widening across closed directions (the default box when the region wraps around).
  // eInvalidInput "null surface of region" for a region without surface.
  static KvGeUvBox& getUvBox(KvGeUvBox& box, const KvGeRegionInterface& region,
                             KvGeUvBox* tightBox);
  // The box of the part of the surface the region covers: its edges' box and the surface's
  // extreme points inside the region (and, with the 3d algorithm, its apexes and tube ends).
  static KvGeExtents3d& getExtents3d(KvGeExtents3d& extents, const KvGeRegionInterface& region,
                                     const KvGeMatrix3d* transform);
  // The signed area of the loops in parameter space (the integral of -v du along them, gaps
  // between consecutive edges closed by chords); a loop counts positively when its reversed flag
  // equals sign. eInvalidInput for a missing curve, a range or displacement beyond 1e99, or a
  // tolerance that is negative or not finite.
  static double measureLoops(const KvGeRegionInterface& region, bool sign, double tolerance);
};

// The integral of -(v + offset.v) du/dt over [lower, upper] of the curve: closed form for lines,
// else kvgeCurveAreaIntegral from depth 0.
double kvgeEdgeAreaIntegral(const KvGeCurve2d& curve, const KvGeVector2d& offset, double lower,
                            double upper, double tolerance, int32_t maxDepth);
// Adaptive Gauss-Kronrod 15/7 quadrature of the same integral; halves until the two rules agree
// within tolerance or depth reaches maxDepth (so at most 2^maxDepth pieces).
double kvgeCurveAreaIntegral(const KvGeCurve2d& curve, const KvGeVector2d& offset, double lower,
                             double upper, double tolerance, int32_t depth, int32_t maxDepth);

#endif  // KV_GE_ANALYTICAL_UTILS_H

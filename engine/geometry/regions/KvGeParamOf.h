#ifndef KV_GE_PARAM_OF_H
#define KV_GE_PARAM_OF_H

// The parameter of a point on a 3D curve, a 2D curve or a surface, as the intersection code, the
// edge curves of regions and the modeller ask for it: the curve's or surface's own queries
// chosen by an options record, with a Newton correction or refinement after them.

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;

enum KvGeParamOfFlags : uint32_t {
  // The plain, replay-recorded parameter query, the range ignored; a surface's corrected
  // parameters are wrapped into its envelope instead of clamped into the range.
  kParamOfUseParameterOf = 0x1,
  // The result polished by Newton on the squared distance; implies kParamOfUseParameterOf.
  kParamOfRefine = 0x2,
  // Curves: no special handling of elliptical arcs; surfaces: no Newton correction.
  kParamOfNoCorrection = 0x10000,
  // The full closest-point query within the range, and its parameter.
  kParamOfUseClosestPoint = 0x20000,
};

struct KvGeParamOfOptions {
  uint32_t flags = 0;
  // Curves: a KvGeParamInterval that restricts the answer; surfaces: a KvGeUvBox. May be null.
  const void* range = nullptr;
};

// The underlying queries raise their own errors, which pass through. kvgeCurve2dParamOf with
// kParamOfRefine raises KvError eNotImplementedYet after computing the parameter.
double kvgeCurveParamOf(const KvGeCurve3d& curve, const KvGePoint3d& point,
                        const KvGeTolerance& tol, const KvGeParamOfOptions* options);
double kvgeCurve2dParamOf(const KvGeCurve2d& curve, const KvGePoint2d& point,
                          const KvGeTolerance& tol, const KvGeParamOfOptions* options);
KvGePoint2d kvgeSurfaceParamOf(const KvGeSurface& surface, const KvGePoint3d& point,
                               const KvGeTolerance& tol, const KvGeParamOfOptions* options);

#endif  // KV_GE_PARAM_OF_H

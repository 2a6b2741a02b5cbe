#ifndef KV_GE_COINCIDENCE_H
#define KV_GE_COINCIDENCE_H

// Whether two curves or two surfaces occupy the same place, told from samples: every sample of
// each lies within the tolerance of the other. The ranges (null: the geometry's own) restrict
// the part of each that is sampled; the other is searched over its whole interval.

#include <cstdint>

#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeParamInterval;
class KvGeSurface;
struct KvGeUvBox;

bool kvgeCurves2dCoincide(const KvGeCurve2d& a, const KvGeCurve2d& b, double tol,
                          int32_t samples, const KvGeParamInterval* rangeA,
                          const KvGeParamInterval* rangeB);
bool kvgeCurves3dCoincide(const KvGeCurve3d& a, const KvGeCurve3d& b, double tol,
                          int32_t samples, const KvGeParamInterval* rangeA,
                          const KvGeParamInterval* rangeB);
// samples per direction.
bool kvgeSurfacesCoincide(const KvGeSurface& a, const KvGeSurface& b, double tol,
                          int32_t samples, const KvGeUvBox* boxA, const KvGeUvBox* boxB);

#endif  // KV_GE_COINCIDENCE_H

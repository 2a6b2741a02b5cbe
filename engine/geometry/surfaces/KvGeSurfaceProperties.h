#ifndef KV_GE_SURFACE_PROPERTIES_H
#define KV_GE_SURFACE_PROPERTIES_H

#include <cstdint>

#include "KvGeTolerance.h"

class KvGeSurfaceImpl;

// The property words (KvGe::NurbSurfaceProperties bits) of the surface's two directions, judged
// over its envelope: open or closed (the boundary lines at both ends coincide at six samples
// within tol.equalPoint), periodic (closed with first derivatives agreeing across the seam), the
// pole bits (a boundary line collapsed to a point) and, for a NURBS surface, rational (weights
// varying along the direction). False, words untouched, when the envelope is not bounded.
bool kvgeClassifySurfaceProperties(const KvGeSurfaceImpl& surface, int32_t& propsU,
                                   int32_t& propsV, const KvGeTolerance& tol);

#endif  // KV_GE_SURFACE_PROPERTIES_H

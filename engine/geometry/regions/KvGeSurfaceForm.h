#ifndef KV_GE_SURFACE_FORM_H
#define KV_GE_SURFACE_FORM_H

#include <cstdint>

#include "KvGeNurbSurface.h"

class KvGeSurface;
class KvGeSurfaceImpl;

// The form word of one parameter direction: the NURBS surface's property bits (open 0x1, closed
// 0x2, closed with the derivative across the seam continuous 0x4, weights varying along the
// direction 0x8, then the poles at the ends of the other direction: none 0x10, lower 0x20, upper
// 0x40, both 0x80).
using KvGeSurfaceForm = KvGe::NurbSurfaceProperties;

// The form words of the surface's two directions, judged over its envelope from six samples
// along each boundary: closed when the opposite boundaries coincide within pointTolerance at
// every sample, 0x4 when in addition the derivatives across the seam are not shorter than it and
// their directions agree within it; a pole where a boundary collapses onto its corner within
// 1e-10; for a NURBS surface 0x8 where the weights vary along a line of the net. False, words
// untouched, when the envelope is not bounded in both directions.
bool kvgeClassifySurfaceForm(const KvGeSurfaceImpl& surface, int32_t& uWord, int32_t& vWord,
                             double pointTolerance);
// The same for a surface of the public classes.
bool kvgeClassifySurfaceForm(const KvGeSurface& surface, int32_t& uWord, int32_t& vWord,
                             double pointTolerance);

#endif  // KV_GE_SURFACE_FORM_H

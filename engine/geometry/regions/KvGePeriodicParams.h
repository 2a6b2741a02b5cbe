#ifndef KV_GE_PERIODIC_PARAMS_H
#define KV_GE_PERIODIC_PARAMS_H

#include <cstdint>

#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeUvBox.h"

class KvGeCurve2d;
class KvGeCurve2dImpl;
class KvGeCurve3d;
class KvGeCurve3dImpl;
class KvGeSurface;
class KvGeSurfaceImpl;

// Periodic parameters: whole-period moves of a value next to a reference, which curves and
// surfaces are periodic in a direction and with which period, and the clipping of a parameter
// box to a surface's envelope across its seam.

// value moved by whole periods into [centre - period / 2, centre + period / 2): a value exactly
// at the upper end goes to the lower one. A value more than five periods away is first reduced
// with fmod, so the work is bounded; a value or centre that is not finite comes back unchanged.
// A period of 1e-50 or less raises KvError eGeneralModelingFailure "Period must be positive".
double kvgeWrapPeriodic(double value, double centre, double period);
// kvgeWrapPeriodic with the middle of [lower, upper] as centre and its length as period.
double kvgeWrapIntoPeriodRange(double value, double lower, double upper);
// kvgeWrapPeriodic with the middle of [lower, upper] as centre and the given period.
double kvgeWrapIntoRange(double value, double lower, double upper, double period);

// Whether the curve is periodic, and its period (period may be null): arcs always, with 2 pi,
// whether closed or not; straight kinds never; other kinds as they say. A null curve is not.
bool kvgeIsCurve3dPeriodic(const KvGeCurve3d* curve, double* period);
bool kvgeIsCurve3dImplPeriodic(const KvGeCurve3dImpl* curve, double* period);
bool kvgeIsCurve2dPeriodic(const KvGeCurve2d* curve, double* period);
bool kvgeIsCurve2dImplPeriodic(const KvGeCurve2dImpl* curve, double* period);

// Whether the surface is periodic in u (inU) or v, and its period (may be null). Planes never;
// spheres, cylinders and cones in v with 2 pi; tori in v, and in u unless the tube reaches the
// axis (within tol); offset surfaces as their base, an offset torus with its offset tube; ruled
// surfaces in u when closed there, period 1; others when closed with the tolerance {1e-10, tol},
// period the envelope's length in that direction (-1 when unbounded).
bool kvgeIsSurfacePeriodic(bool inU, const KvGeSurface* surface, double tol, double* period);
bool kvgeIsSurfaceImplPeriodic(bool inU, const KvGeSurfaceImpl* surface, double tol,
                               double* period);
// isClosedInU or isClosedInV with the tolerance {1e-10, tol}; false for a null surface.
bool kvgeIsSurfaceClosed(bool inU, const KvGeSurface* surface, double tol);

// The whole periods k (first to last) for which b moved by -k period overlaps a within tol;
// whether there is one. A period of 0 or less asks for a plain overlap (first = last = 0). A
// shift count beyond the range of int32_t (or NaN) answers false with first = last = 0.
bool kvgePeriodShiftRange(const KvGeRange& a, const KvGeRange& b, double period, double tol,
                          int32_t& first, int32_t& last);

// The part of b that meets the reference a on a parameter of the given period, both taken one
// period long from their lower bounds: b's copy moved next to a, cut to a; the whole of a when
// either covers a period or b's copy meets a on both sides of the seam. False when they do not
// meet. An a unbounded on a side is met by a plain clip; an unbounded b covers a period.
bool kvgePeriodicIntervalOverlap(const KvGeParamInterval& a, double period,
                                 const KvGeParamInterval& b, KvGeParamInterval& result);

// The requested box clipped to the surface's envelope (a default box asks for the whole
// envelope): u plainly (first form) or across its seam with periodU (second form), v across its
// seam with periodV. KvError eInvalidInput when a direction does not meet the envelope.
KvGeUvBox& kvgeClipUvBoxPeriodicV(KvGeUvBox& result, const KvGeSurfaceImpl& surface,
                                  const KvGeUvBox& requested, double periodV);
KvGeUvBox& kvgeClipUvBoxPeriodicUV(KvGeUvBox& result, const KvGeSurfaceImpl& surface,
                                   const KvGeUvBox& requested, double periodU, double periodV);

// (u, v) moved by whole periods next to the reference in each direction in which the surface is
// periodic (with tol); other coordinates are kept.
KvGePoint2d& kvgeWrapUvNear(KvGePoint2d& result, const KvGePoint2d& uv,
                            const KvGePoint2d& reference, const KvGeSurface* surface, double tol);
// kvgeWrapUvNear next to the middle of the envelope when it is bounded both ways; (u, v)
// unchanged otherwise.
KvGePoint2d& kvgeWrapUvIntoEnvelope(KvGePoint2d& result, const KvGePoint2d& uv,
                                    const KvGeSurface* surface, double tol);

#endif  // KV_GE_PERIODIC_PARAMS_H

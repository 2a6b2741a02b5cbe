#ifndef KV_GE_RANGE_CORRESPONDENCE_H
#define KV_GE_RANGE_CORRESPONDENCE_H

// Tolerance tests of points against lines and planes, comparison of parameter ranges, and the
// transfer of a parameter range (or box) from one curve (or surface) to another that describes the
// same geometry in a different parametrisation.

#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;

// The point-on-line and point-on-plane tests are the linear primitives' (KvGeLinearPrimitives.h).
// The same bounded flags and every bounded end within t; unbounded ends are not compared.
bool kvgeIntervalsEqual(const KvGeParamInterval& a, const KvGeParamInterval& b, double t);
bool kvgeUvBoxesEqual(const KvGeUvBox& a, const KvGeUvBox& b, double t);
// True when the 2D curve, mapped onto the surface, runs against the 3D curve: compared at the
// quarter parameters of both ranges, each mapped point lies strictly nearer to the other quarter
// point of the 3D curve (ties answer false).
bool kvgeIsCurveOnSurfaceReversed(const KvGeCurve3d& curve3d, const KvGeParamInterval& range3d,
                                  const KvGeSurface& surface, const KvGeCurve2d& curve2d,
                                  const KvGeParamInterval& range2d);
// B's range covering the stretch of A over range (bounded: both ends of range are read). A closed
// stretch on a closed B becomes one period of B, not an empty range.
KvGeParamInterval kvgeCorrespondingRange(const KvGeCurve3d& curveA, const KvGeParamInterval& range,
                                         const KvGeCurve3d& curveB, const KvGeTolerance& tol);
// B's box covering A's patch over box (bounded on all sides); a patch that wraps around a closed
// direction of B becomes one period of B in that direction.
KvGeUvBox kvgeCorrespondingUvBox(const KvGeSurface& surfaceA, const KvGeUvBox& box,
                                 const KvGeSurface& surfaceB, const KvGeTolerance& tol);

#endif  // KV_GE_RANGE_CORRESPONDENCE_H

#ifndef KV_MD_PATH_CURVE_EXTENSION_H
#define KV_MD_PATH_CURVE_EXTENSION_H

#include <cstdint>
#include <memory>

#include "KvGeTolerance.h"

class KvGeCircArc3d;
class KvGeCurve3d;
class KvGeLineSeg3d;
class KvGeNurbCurve3d;

// Path curves lengthened at either end, so that the side faces a sweep makes along them reach
// past the joints and can be cut there. amounts[0] is the amount at the start, amounts[1] at the
// end: lengths for line segments and NURBS curves, angles in radians for arcs. Amounts below the
// tolerance's point value count as none (and are set to 0 in place). The results are new curves
// owned by the caller; the given curve is not changed.

// A line segment, circular or elliptical arc or NURBS curve extended; null for any other kind.
// An amount that is not a finite number raises KvError eInvalidInput "Extension amount is not
// finite" before anything is made.
std::unique_ptr<KvGeCurve3d> kvmdExtendPathCurve(double amounts[2], const KvGeCurve3d& curve,
                                                 const KvGeTolerance& tol);

// The segment from start - amounts[0] d to end + amounts[1] d, d its unit direction; a segment of
// no length raises the kernel's zero-length error.
std::unique_ptr<KvGeLineSeg3d> extendLineSegment(const double amounts[2],
                                                 const KvGeLineSeg3d& segment);

// When the arc is of the expected kind (kCircArc3d or kEllipArc3d), a copy whose start angle is
// lowered by amounts[0] and whose end angle is raised by amounts[1]; false and no arc otherwise.
bool extendArcByAngles(int32_t expectedKind, const KvGeCurve3d& arc, const double amounts[2],
                       std::unique_ptr<KvGeCurve3d>& extended);

// The curve's own definition over a wider interval, each end whose amount exceeds the tolerance
// lengthened by at least that length (and by less than one bisection step of the parameter more).
// An end span of no length cannot be measured and raises eGeneralModelingFailure; so does a
// curve that gains no such length however far it is carried ("Path curve cannot be extended by
// the length asked").
std::unique_ptr<KvGeNurbCurve3d> extendNurbsByLengths(const double amounts[2],
                                                      const KvGeNurbCurve3d& curve,
                                                      const KvGeTolerance& tol);

#endif  // KV_MD_PATH_CURVE_EXTENSION_H

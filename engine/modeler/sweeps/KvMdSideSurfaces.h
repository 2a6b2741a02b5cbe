#ifndef KV_MD_SIDE_SURFACES_H
#define KV_MD_SIDE_SURFACES_H

#include <memory>

#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCircArc3d;
class KvGeCurve3d;
class KvGeLineSeg3d;
class KvGeParamInterval;
class KvGeSurface;

// The geometry of one side face: the surface one contour curve sweeps when it moves along a
// direction or turns about an axis. An analytic surface is made wherever the curve's kind and
// position allow one, a NURBS surface otherwise. The curve is never changed; the surface is new
// and the caller's. forward says whether the curve runs the way the face's boundary needs; sense
// receives whether the face keeps the surface's normal (its reversed flag is !sense), so that all
// side faces of a body face outwards. Errors are thrown as KvError; every function is stateless.

// The curve moved from start * direction to end * direction (start not above end; direction
// need not be unit). A circular or elliptical arc whose normal is parallel to the direction gives
// a cylinder over the height [start, end], a line segment a plane; a segment along its own
// direction throws eSingularPoint "Extrusion along a curve tangent line is impossible".
std::unique_ptr<KvGeSurface> kvmdMakeExtrusionSideSurface(const KvGeCurve3d& curve, bool forward,
                                                          const KvGeVector3d& direction,
                                                          double start, double end,
                                                          const KvGeTolerance& tol, bool& sense);

// The ruled surface between the curve moved by start * direction and by end * direction.
std::unique_ptr<KvGeSurface> kvmdMakeRuledSideSurface(const KvGeCurve3d& curve, bool forward,
                                                      const KvGeVector3d& direction, double start,
                                                      double end, const KvGeTolerance& tol,
                                                      bool& sense);

// The curve (or its part over interval, when given) turned about the axis from startAngle to
// endAngle (radians; the axis direction need not be unit): a cylinder, plane or cone for a line
// segment, a sphere or torus for a circular arc (or an elliptical one of equal radii), a NURBS
// revolution otherwise. A segment reaching across the axis throws eGeneralModelingFailure
// "Segment intersects axis, cannot create revolved surface".
std::unique_ptr<KvGeSurface> kvmdMakeRevolutionSideSurface(
    const KvGeCurve3d& curve, bool forward, const KvGePoint3d& axisPoint,
    const KvGeVector3d& axisDirection, double startAngle, double endAngle, const KvGeTolerance& tol,
    bool& sense, const KvGeParamInterval* interval = nullptr);

// The exact revolved surface of the curve: a plane or cylinder for a line segment that
// qualifies, otherwise the curve held as the profile of a revolved surface.
std::unique_ptr<KvGeSurface> kvmdMakeRevolvedSideSurface(const KvGeCurve3d& curve, bool forward,
                                                         const KvGePoint3d& axisPoint,
                                                         const KvGeVector3d& axisDirection,
                                                         double startAngle, double endAngle,
                                                         const KvGeTolerance& tol, bool& sense,
                                                         bool strict);

// The plane a segment perpendicular to the axis sweeps, and the cylinder of a segment parallel
// to it; null when the segment does not qualify. strict uses fixed angle thresholds (about 0.1
// degree) instead of the tolerance.
std::unique_ptr<KvGeSurface> kvmdMakeRevolutionPlane(const KvGeLineSeg3d& segment, bool forward,
                                                     const KvGePoint3d& axisPoint,
                                                     const KvGeVector3d& axisDirection,
                                                     double startAngle, double endAngle,
                                                     const KvGeTolerance& tol, bool& sense,
                                                     bool strict);
std::unique_ptr<KvGeSurface> kvmdMakeRevolutionCylinder(const KvGeLineSeg3d& segment, bool forward,
                                                        const KvGePoint3d& axisPoint,
                                                        const KvGeVector3d& axisDirection,
                                                        double startAngle, double endAngle,
                                                        const KvGeTolerance& tol, bool& sense,
                                                        bool strict);

// The arc the point describes turning about the axis through (endAngle - startAngle), or the
// whole circle; written into arc, which is returned.
KvGeCircArc3d& kvmdMakeRotationArc(KvGeCircArc3d& arc, const KvGePoint3d& point,
                                   const KvGeVector3d& axisDirection, const KvGePoint3d& axisPoint,
                                   double startAngle, double endAngle, bool fullCircle);

#endif  // KV_MD_SIDE_SURFACES_H

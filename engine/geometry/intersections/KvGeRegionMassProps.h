#ifndef KV_GE_REGION_MASS_PROPS_H
#define KV_GE_REGION_MASS_PROPS_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"
#include "KvResult.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGePlane;

struct KvGeRegionAreaCentroid {
  double area = 0.0;
  KvGePoint3d centroid;
};

using KvGeRegionLoop = KvArray<const KvGeCurve3d*>;

// Area and centroid of a planar region bounded by closed loops of 3D curves, by Green's theorem
// over the curves projected into the plane's parameters: closed forms for line segments and
// circular and elliptical arcs, the trapezoid rule over 100000 samples for NURBS curves. The
// loops are nested by the contour classifier, so that outer loops add and holes subtract
// whatever their orientation; a loop enclosing no area is left out. Without a plane, one is
// fitted to the first loop.
//
// eInvalidInput: no loops, no plane could be fitted, or a boundary curve not bounded at both
// ends or not finite; eGeneralModelingFailure: a curve off the plane or one that does not
// project; eNotImplementedYet: a projected curve of another kind; eDegenerateGeometry: the
// region's area is zero (its centroid would be 0/0). The output is written on eOk only.
KvResult kvgeRegionAreaAndCentroid(const KvArray<KvGeRegionLoop>& loops,
                                   KvGeRegionAreaCentroid& output, const KvGePlane* plane,
                                   const KvGeTolerance& tol);

// The working record of one computation; the sums are the terms of the triangle fan from the
// plane's origin: area += 1/2 of the integral of (x dy - y dx), first moments += 1/3 of the
// integral of (x, y)(x dy - y dx).
class KvGeRegionMassProps {
 public:
  const KvGePlane* plane = nullptr;
  const KvArray<KvGeRegionLoop>* loops = nullptr;
  KvGeRegionAreaCentroid* output = nullptr;
  KvGeTolerance tolerance;
  int32_t sampleCount = 100000;

  KvResult compute();

  // Starts the sums at 0 and adds every curve of the loop over its interval; eNotImplementedYet
  // for a curve that is not a line segment, an arc of a circle or an ellipse, or a NURBS curve.
  KvResult addLoop(double& area, KvGeVector2d& moments, const KvArray<const KvGeCurve2d*>& curves,
                   const KvArray<KvGeParamInterval>& intervals) const;
  static void addLineSeg(double& area, KvGeVector2d& moments, const KvGePoint2d& start,
                         const KvGePoint2d& end);
  // The arc c + cos(theta) M + sin(theta) m for theta from a to b.
  static void addEllipticalSector(double& area, KvGeVector2d& moments, const KvGePoint2d& c,
                                  const KvGeVector2d& major, const KvGeVector2d& minor, double a,
                                  double b);
};

#endif  // KV_GE_REGION_MASS_PROPS_H

// What a face on a spline surface tells of its surface: counts, degrees, knots, poles and
// periods of the definition's approximating NURBS surface. Each answers eInvalidInput when the
// face has no surface or its surface is no spline, else eOk with the outputs filled.
#ifndef ACIS_FACE_SPLINE_H
#define ACIS_FACE_SPLINE_H

#include <cstdint>

#include "AcisEntity.h"
#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvResult.h"

class KvGeKnotSequence;

namespace ACIS {

// Code 0 control points in u, 1 in v, 2 knots in u, 3 in v, 4 degree in u, 5 in v, 6 closed in
// u, 7 in v (default tolerance), 8 rational; eInvalidInput from 9 on.
KvResult splineValue(TableRecord& face, int32_t code, int32_t& value);
// The period in u (inU) or v; 0 for a direction that is not periodic.
KvResult splinePeriod(TableRecord& face, bool& isPeriodic, double& period, bool inU);
KvResult splineKnots(TableRecord& face, KvGeKnotSequence& knots, bool inU);
KvResult splinePoles(TableRecord& face, int32_t& numU, int32_t& numV, KvArray<double>& weights,
                     KvArray<KvGePoint3d>& points);
KvResult splineDefinition(TableRecord& face, int32_t& degreeU, int32_t& degreeV, bool& rational,
                          int32_t& numU, int32_t& numV, KvArray<double>& weights,
                          KvArray<KvGePoint3d>& points, KvGeKnotSequence& knotsU,
                          KvGeKnotSequence& knotsV);
// Whether the face's surface is a spline whose definition runs reversed.
bool faceSplineIsReversed(TableRecord& face);

}  // namespace ACIS

#endif  // ACIS_FACE_SPLINE_H

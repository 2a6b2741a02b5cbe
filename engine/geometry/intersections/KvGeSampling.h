#ifndef KV_GE_SAMPLING_H
#define KV_GE_SAMPLING_H

// Parameters spread evenly over a curve interval or a surface's uv box, and the geometry
// evaluated there. A side bounded neither by the request nor by the geometry is taken at -1000
// (lower) or 1000 (upper). A missing geometry gives the empty array; a count of 0 or less too.

#include <cstdint>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeReplayEntityRef;
class KvGeSurface;

// One value at the middle for count 1, else both ends and count - 2 evenly between them.
KvArray<double> kvgeSampleParams(const KvGeParamInterval& own,
                                 const KvGeParamInterval& requested, int32_t count);
// u outer, v inner: (u0, v0), (u0, v1), ... (u1, v0), ...
KvArray<KvGePoint2d> kvgeSampleUvGrid(const KvGeUvBox& own, const KvGeUvBox& requested,
                                      int32_t nu, int32_t nv);
// The own interval or box is the geometry's; a null request asks for all of it.
KvArray<double> kvgeSampleCurveParams(const KvGeCurve2d* curve,
                                      const KvGeParamInterval* requested, int32_t count);
KvArray<double> kvgeSampleCurveParams(const KvGeCurve3d* curve,
                                      const KvGeParamInterval* requested, int32_t count);
KvArray<KvGePoint2d> kvgeSampleSurfaceUvGrid(const KvGeSurface* surface,
                                             const KvGeUvBox* requested, int32_t nu,
                                             int32_t nv);

KvArray<KvGePoint2d> kvgeEvalCurve2dPoints(const KvGeCurve2d* curve,
                                           const KvArray<double>& params);
KvArray<KvGePoint3d> kvgeEvalCurve3dPoints(const KvGeCurve3d* curve,
                                           const KvArray<double>& params);
KvArray<KvGePoint3d> kvgeEvalSurfacePoints(const KvGeSurface* surface,
                                           const KvArray<KvGePoint2d>& uvs);

KvArray<KvGePoint2d> kvgeSampleCurve2dPoints(const KvGeCurve2d* curve,
                                             const KvGeParamInterval* requested, int32_t count);
KvArray<KvGePoint3d> kvgeSampleCurve3dPoints(const KvGeCurve3d* curve,
                                             const KvGeParamInterval* requested, int32_t count);
KvArray<KvGePoint3d> kvgeSampleSurfacePoints(const KvGeSurface* surface,
                                             const KvGeUvBox* requested, int32_t nu, int32_t nv);

KvArray<KvGePoint3d> kvgeLiftPoints2dTo3d(const KvArray<KvGePoint2d>& points);

// 100 points of a curve (a 2D one lifted to z = 0), or the 100 x 100 grid of a surface. The
// requested range (null: the geometry's own) is the u range, and for a surface the v range too.
KvArray<KvGePoint3d> kvgeSampleGeometryHolder(const KvGeReplayEntityRef& holder,
                                              const KvGeUvBox* requested);
// Same kind, both set, and coincident by 100 curve samples or 10 x 10 surface samples. The two
// ranges are passed to the coincidence tests as they stand.
bool kvgeGeometryHoldersCoincide(const KvGeReplayEntityRef& a, const KvGeReplayEntityRef& b,
                                 double tol, const KvGeUvBox* rangeA, const KvGeUvBox* rangeB);

// Both hold objects of the same kind that coincide: curves compared at 100 samples, surfaces at
// 10 by 10, over their own intervals and envelopes; the parameter tolerance compares those, the
// tolerance's equal point bounds the point distances. With sameParametrization both must give
// the same point at the same parameter. Operands of different kinds, empty or null, give false.
bool kvgeOperandsCoincide(const KvGeReplayEntityRef& a, const KvGeReplayEntityRef& b,
                          double paramTolerance, const KvGeTolerance& tolerance,
                          bool sameParametrization);

#endif  // KV_GE_SAMPLING_H

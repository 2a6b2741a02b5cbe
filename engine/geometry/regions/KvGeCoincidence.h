#ifndef KV_GE_COINCIDENCE_H
#define KV_GE_COINCIDENCE_H

// Whether two curves or two surfaces describe the same geometry, told from samples, the first
// one optionally moved by a transform (its samples by the matrix, the second's by the inverse).
// The tolerance double compares intervals and envelope ends; the record's equal-point value
// bounds every point distance. With sameParametrization both must give the same point at the
// same parameter over equal intervals; otherwise each one's samples must lie on the other.
// The ranges (null: the geometry's own interval or envelope, open sides filled from it) take the
// place of the geometry's own for the sampling and the interval comparison.
#include <cstdint>

#include "KvArrayCompanions.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeMatrix2d;
class KvGeMatrix3d;
class KvGeParamInterval;
class KvGeSurface;
struct KvGeUvBox;

bool kvgeCurves2dCoincide(const KvGeCurve2d* a, const KvGeCurve2d* b,
                          const KvGeMatrix2d* transform, double tol,
                          const KvGeTolerance& tolRecord, bool sameParametrization,
                          int32_t samples, const KvGeParamInterval* rangeA = nullptr,
                          const KvGeParamInterval* rangeB = nullptr);
// largest (may be null) receives the largest point distance the comparison measured, both ways
// when it compares by projection; +infinity when it measured none (a refused argument, intervals
// that differ).
bool kvgeCurves3dCoincide(const KvGeCurve3d* a, const KvGeCurve3d* b,
                          const KvGeMatrix3d* transform, double tol,
                          const KvGeTolerance& tolRecord, bool sameParametrization,
                          int32_t samples, const KvGeParamInterval* rangeA = nullptr,
                          const KvGeParamInterval* rangeB = nullptr, double* largest = nullptr);
// nu x nv samples; testBonA / testAonB pick which projections must hold when the
// parametrisations may differ (none picked: true).
bool kvgeSurfacesCoincide(const KvGeSurface* a, const KvGeSurface* b,
                          const KvGeMatrix3d* transform, double tol,
                          const KvGeTolerance& tolRecord, bool sameParametrization, int32_t nu,
                          int32_t nv, bool testBonA, bool testAonB,
                          const KvGeUvBox* boxA = nullptr, const KvGeUvBox* boxB = nullptr);

// The points' parameters on the entity and the entity's points there, both arrays resized to the
// points' count: mode 1 through the parameter-of-point query (flags 0, the range), mode 0 through
// the entity's closest-point query within the range (null: its own interval or envelope). False
// only for a null entity.
bool kvgeProjectPointsOnCurve2d(const KvGeCurve2d* curve, const KvArray<KvGePoint2d>& points,
                                KvArray<double>& params, KvArray<KvGePoint2d>& onCurve,
                                const KvGeTolerance& tol, int32_t mode,
                                const KvGeParamInterval* range);
bool kvgeProjectPointsOnCurve3d(const KvGeCurve3d* curve, const KvArray<KvGePoint3d>& points,
                                KvArray<double>& params, KvArray<KvGePoint3d>& onCurve,
                                const KvGeTolerance& tol, int32_t mode,
                                const KvGeParamInterval* range);
bool kvgeProjectPointsOnSurface(const KvGeSurface* surface, const KvArray<KvGePoint3d>& points,
                                KvArray<KvGePoint2d>& params, KvArray<KvGePoint3d>& onSurface,
                                const KvGeTolerance& tol, int32_t mode, const KvGeUvBox* box);
// Equal counts and every pair within tol, the first of each pair mapped by the matrix when one is
// given. The 3D form reports the largest pair distance when asked.
bool kvgeMatchPoints2d(const KvArray<KvGePoint2d>& a, const KvArray<KvGePoint2d>& b,
                       const KvGeMatrix2d* matrix, double tol);
bool kvgeMatchPoints3d(const KvArray<KvGePoint3d>& a, const KvArray<KvGePoint3d>& b,
                       const KvGeMatrix3d* matrix, double tol, double* largest);
// In place; invert uses the inverse. A singular 2D matrix reports eInvalidInput through the matrix
// code; a 3D matrix whose determinant is within 1e-9 of zero leaves the points unchanged.
void kvgeTransformPoints2d(KvArray<KvGePoint2d>& points, const KvGeMatrix2d& matrix, bool invert);
void kvgeTransformPoints3d(KvArray<KvGePoint3d>& points, const KvGeMatrix3d& matrix, bool invert);
// Every point within tol of the curve over the range (through the parameter-of-point query);
// true for no points, false for a null curve.
bool kvgePointsOnCurve(const KvArray<KvGePoint3d>& points, const KvGeCurve3d* curve,
                       const KvGeParamInterval* range, double tol);
// (P - planePoint) . normal <= limit for every point.
bool kvgePointsBelowPlane(const KvArray<KvGePoint3d>& points, const KvGePoint3d& planePoint,
                          const KvGeVector3d& normal, double limit);
// Each curve sampled over its given range (open sides from its own interval) lies on the other
// over the other's range, within tol.
bool kvgeCurveRangesCoincide(const KvGeCurve3d& a, const KvGeParamInterval& rangeA,
                             const KvGeCurve3d& b, const KvGeParamInterval& rangeB, double tol,
                             int32_t samples);

#endif  // KV_GE_COINCIDENCE_H

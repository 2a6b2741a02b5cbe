#ifndef KV_GE_EDGE_CURVE_CLASSIFICATION_H
#define KV_GE_EDGE_CURVE_CLASSIFICATION_H

// Classification and repair of the edge curves of a modelled body: what a record lacks is built
// (a 3D curve from a UV curve, UV curves by projecting the 3D curve), curves that disagree too
// much are replaced, the distances between curves and surfaces are measured, and the record gets
// its type (exact, tolerant, onsurface or intersection) and tolerance.
//
// New curves are not owned by the record: they go to the caller's owner arrays, which the
// modeller keeps with the body. Curves a later run replaces stay there.

#include <cstdint>
#include <memory>
#include <vector>

#include "KvGeEdgeCurveData.h"

class KvGeCurve2d;
class KvGeCurve3d;

using KvGeCurve3dOwner = std::vector<std::unique_ptr<KvGeCurve3d>>;
using KvGeCurve2dOwner = std::vector<std::unique_ptr<KvGeCurve2d>>;

// Classifies the record in place. nonManifoldLinks (count of them) describe a kNonManifold edge
// and are repaired in place too. Raises KvError eInvalidInput ("EdgeCurve: ...") for a record
// that cannot be classified and eGeneralModelingFailure when a needed curve cannot be built.
void kvgeClassifyEdgeCurve(KvGeEdgeCurveData& record, const KvGeEdgeCurveTolerances& tolerances,
                           KvGeCurve3dOwner* owner3d, KvGeCurve2dOwner* ownerUv,
                           KvGeEdgeFaceLink* nonManifoldLinks = nullptr,
                           int32_t nonManifoldCount = 0);

// curve3d and its domain made from side's surface and UV curve; false when nothing applies.
// strict leaves out the iso-line case. Without owner3d: KvError eInvalidInput.
bool kvgeEdgeBuildCurve3d(KvGeEdgeCurveData& record, int32_t side, double tolerance,
                          KvGeCurve3dOwner* owner3d, bool strict);
// The link's UV curve made by projecting curve3d over its domain onto the link's surface, in
// the period of the curve it replaces; false when the projection gives none. strict refuses the
// generic projection. Without ownerUv: KvError eInvalidInput.
bool kvgeEdgeBuildUvCurve(const KvGeEdgeCurveData& record, KvGeEdgeFaceLink& link,
                          double tolerance, KvGeCurve2dOwner* ownerUv, bool strict);

// 1.5 times the largest distance of curve3d's samples from the surfaces of the sides in
// sideMask (1 side 0, 2 side 1); a side stops being sampled once it is beyond limit. perSide,
// when given, receives both sides' values (0 for a side not measured).
double kvgeEdgeCurveToSurfacesDeviation(const KvGeEdgeCurveData& record, int32_t sideMask,
                                        double paramTolerance, double limit,
                                        double* perSide = nullptr);
// 1.5 times the largest distance of the link's curve on its surface from curve3d; sampling
// stops once beyond limit. A link without surface or UV curve answers 1e100.
double kvgeEdgeLinkDeviation(const KvGeEdgeCurveData& record, const KvGeEdgeFaceLink& link,
                             double paramTolerance, double limit);

// The fractions k / 13 of the deviation samples, the ends last.
inline constexpr int32_t kvgeEdgeSampleOrder[14] = {6, 3, 10, 7, 11, 5, 1, 12, 9, 4, 2, 8, 0, 13};

#endif  // KV_GE_EDGE_CURVE_CLASSIFICATION_H

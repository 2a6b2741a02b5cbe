#ifndef KV_MD_PARAMETER_CURVE_STEPS_H
#define KV_MD_PARAMETER_CURVE_STEPS_H

// The body processor's repairs of what ties topology to geometry: coedge parameter curves, edge
// domains, the parameter range of revolved faces and the body's equal-point tolerance. Each
// walks the element arrays of the body's storage and skips the elements that no longer hang
// below the body. Each returns 0; errors of the geometry operations pass through.

#include "KvResult.h"

class KvGeCurve2d;
class KvGeParamInterval;
class KvMdBodyProcessor;
class KvMdCoedge;

// Replaces the parameter curve of every coedge (all) or of those without one by the projection
// of its edge's curve onto its face's surface; byProjection tries the plain projection when the
// one following the edge's parametrisation fails. Edge curves that degenerate to a point within
// the processor's tolerance are left alone, as is a coedge whose projection fails. New curves
// go to the storage's curves2d; the ones they replace stay there.
KvResult kvmdRestoreCoedgeCurves(KvMdBodyProcessor& processor, bool all, bool byProjection);

// Clips every edge domain to the interval of its curve where the curve is bounded: an unbounded
// domain takes the curve's interval, one that sticks out is cut to the overlap, one apart from
// it takes the curve's interval.
KvResult kvmdFixEdgeDomains(KvMdBodyProcessor& processor);

// Shifts the circular-arc profile of a revolved surface by whole turns so that its parameter
// range covers the range of the face on it.
KvResult kvmdFixBadRevolutionFaceDomain(KvMdBodyProcessor& processor);

// Raises the processor's equal-point tolerance to the largest deviation of a coedge's parameter
// curve from its edge; never lowers it. With reproject a coedge that deviates more than the
// tolerance so far first gets a projected curve when that one deviates less.
KvResult kvmdCalcTolerance(KvMdBodyProcessor& processor, bool reproject);

// The largest distance between the surface points of the curve at 4 (edge on a line) or 6
// evenly spread parameters of the domain and the nearest points of the coedge's edge curve on
// the edge's domain. The coedge must have an edge with a curve and a face with a surface.
double kvmdCoedgeDeviation(const KvMdCoedge& coedge, const KvGeCurve2d& curve,
                           const KvGeParamInterval& domain);

#endif  // KV_MD_PARAMETER_CURVE_STEPS_H

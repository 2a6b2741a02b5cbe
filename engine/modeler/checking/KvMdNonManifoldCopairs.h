#ifndef KV_MD_NON_MANIFOLD_COPAIRS_H
#define KV_MD_NON_MANIFOLD_COPAIRS_H

// Re-pairing the coedges of an edge that several cells share. Where more than two faces meet at
// one edge, which coedge shares a pair with which is a matter of geometry: two coedges belong in
// one pair when their faces are neighbours around the edge across the same wedge of material.
// The booleans' result assembly and the body processor's extraction of cells from a sheet both
// ask for it.

#include "KvArray.h"
#include "KvGeTolerance.h"

class KvMdEdge;

// For every edge with two pairs or more: the faces of its coedges are ordered around the edge in
// the plane normal to it at the middle of its domain, and the coedges are paired anew in that
// order, each with its angular neighbour across its face's material side. With pairing, a face's
// coedge in slot 0 is first paired with a coedge of the same face in slot 1. Coedges of two
// equal slots take their slots from their reversed flags (both slot 0 and 1 in turn when the
// flags agree); an odd last coedge keeps a pair of its own. An edge whose faces cannot all be cut
// by that plane, or whose curve has no direction there, is left as it is.
void kvmdOrderNonManifoldCopairs(const KvArray<KvMdEdge*>& edges, const KvGeTolerance& tol,
                                 bool pairing);

#endif  // KV_MD_NON_MANIFOLD_COPAIRS_H

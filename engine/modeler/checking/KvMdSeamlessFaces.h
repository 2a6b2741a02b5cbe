#ifndef KV_MD_SEAMLESS_FACES_H
#define KV_MD_SEAMLESS_FACES_H

// Faces that wrap all the way around a closed direction of their surface without an edge where
// the parameter jumps (the face's seamless flag), and the body processor's step that cuts closed
// edges in two. The steps that imprint, merge or remove seam edges run a split boolean or the
// topology merger and live with the booleans; they decide on these tests.

#include <cstdint>

#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"
#include "KvResult.h"

class KvGeSurface;
class KvMdBody;
class KvMdBodyProcessor;
class KvMdFace;

// Whether the face range lies within the envelope range of one direction, with a slack of 1% of
// the envelope's length at each end; unbounded sides count as -1e100 and 1e100. Unless nurbs is
// set, a range as long as the envelope (less the slack) is not inside: it covers the whole
// period. For NURBS only reaching over an end of the envelope counts. Asked only about closed
// directions: a bounded range that is not NURBS is first moved by whole envelope lengths so that
// it starts within the envelope's window.
bool kvmdRangeInsideEnvelope(const KvGeParamInterval& face, const KvGeParamInterval& envelope,
                             bool nurbs);

// Spheres, cylinders, tori, cones and their elliptic kinds, and (unless closedOnly) NURBS.
bool kvmdSeamCandidateSurface(const KvGeSurface& surface, bool closedOnly);
// A torus whose tube reaches its axis: it closes only around the axis.
bool kvmdTorusTouchesAxis(const KvGeSurface& surface);

// Whether the face covers the whole period of a closed direction of its surface. With
// closedOnly the answer is only whether the surface kind qualifies and closes within the
// tolerance. The face's parameter box is computed as if it were seamless; the flag itself is
// left as it was.
bool kvmdComputeSeamless(KvMdFace& face, const KvGeTolerance& tol, bool closedOnly);
// Sets the flag of every face of the body's storage that hangs below the body, either of the
// faces on NURBS surfaces or of all the others.
void kvmdUpdateSeamless(KvMdBody& body, bool nurbsFaces);

// Whether the boxes are apart on some axis by more than the tolerance.
bool kvmdBoxesApart(const KvGeExtents3d& a, const KvGeExtents3d& b, double tol);

// Cuts every closed edge of the body (start and end the same vertex) at the middle of its
// domain; the coedges' parameter curves are cut along. Returns 0.
KvResult kvmdBreakPeriodicEdges(KvMdBodyProcessor& processor);

#endif  // KV_MD_SEAMLESS_FACES_H

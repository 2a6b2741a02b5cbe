#ifndef KV_MD_SEAM_STEPS_H
#define KV_MD_SEAM_STEPS_H

// The body processor's steps that imprint seam edges, split periodic faces and merge or remove
// seam edges and coincident topology. They run the split-only boolean or the topology merger,
// which live in this library above the processor, so they join the processor's step table
// through kvmdInstallBooleanProcessorSteps.

#include <memory>
#include <vector>

#include "KvGeTolerance.h"
#include "KvResult.h"

class KvMdBody;
class KvMdBodyProcessor;
class KvMdFace;

// The seams a face that wraps around a closed direction needs, as free edges of a wire body on a
// storage of its own: one along the iso-curve at the envelope's lower bound of each closed
// direction the face covers (v first, then u; a torus whose tube touches its axis only around
// the axis), over the face's range of the other direction, the edges of one face sharing their
// end vertices. With mark, each edge off NURBS surfaces carries the added-seam marker. Null when
// the face needs no seam.
std::unique_ptr<KvMdBody> kvmdMakeSeamWireBody(KvMdFace& face, const KvGeTolerance& tol, bool mark);
// The cutters that halve a face covering a closed direction: one wire body per such direction (v
// first), its one free edge along the iso-curve at the middle of the face's range of that
// direction, over the face's range of the other.
std::vector<std::unique_ptr<KvMdBody>> kvmdMakePeriodicFaceCutters(KvMdFace& face,
                                                                   const KvGeTolerance& tol);

// Imprints the seams each seamless face needs (options 19 and 20). With a partner, faces whose
// box keeps apart from the partner's faces are left. Traced as "createSeamEdges".
KvResult kvmdCreateSeamEdges(KvMdBodyProcessor& processor, KvMdBody* partner, bool inPlace,
                             bool nurbsOnly);
// Halves every face that covers a closed direction, then gives every face a surface of its own
// bounded to its parameter box (option 17).
KvResult kvmdBreakPeriodicFaces(KvMdBodyProcessor& processor);
// The topology merger over the body (options 16 and 32), then the seams the merged faces need.
KvResult kvmdMergeSameUnderlyingGeometry(KvMdBodyProcessor& processor);
KvResult kvmdMergeSeamsWithinFace(KvMdBodyProcessor& processor);
// Seam edges removed through the topology merger: every seam on a closed surface (option 27),
// or only those carrying the added-seam marker (option 28, and 27 too when 28 is listed); nothing
// when option 16 is listed, which removes them itself. 5 for a coedge without edge or face.
KvResult kvmdRemoveSeamEdges(KvMdBodyProcessor& processor);

// The cut the steps above make a body with: the body's faces split along the wire, the wire
// released. Null (the default) is the split-only boolean; a test puts in a cut the boolean cannot
// make happen, such as one that leaves a face wrapping its period. Returns the previous one;
// install it before any thread runs the steps.
using KvMdSeamSplitFunction = KvResult (*)(KvMdBodyProcessor& processor,
                                           std::unique_ptr<KvMdBody> wire, bool inPlace);
KvMdSeamSplitFunction kvmdSetSeamSplitFunction(KvMdSeamSplitFunction function);

// Puts the steps above into the body processor's step table. The checking library holds the
// table but cannot call the boolean or the merger above it, so whoever sets the modeller up
// installs them once (the converter at its start, the tests before they run the processor).
// Idempotent and safe from any thread.
void kvmdInstallBooleanProcessorSteps();

#endif  // KV_MD_SEAM_STEPS_H

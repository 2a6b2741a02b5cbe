#ifndef KV_MD_REFINEMENT_STEPS_H
#define KV_MD_REFINEMENT_STEPS_H

// The body processor's steps that hand the body to the body refiner (inaccurate vertices and
// edges, either all of them or those near the other operand of a boolean) and to the splitter
// of non-manifold edges.

#include "KvResult.h"

class KvMdBodyProcessor;

// Splits the body's non-manifold edges within the processor's equal-point tolerance.
KvResult kvmdSplitNonManifoldEdges(KvMdBodyProcessor& processor);
// Refines every vertex and edge not refined yet, within the processor's equal-point tolerance;
// lamina edges stay fixed when forbidRefineBoundaryEdges is listed. eGeneralModelingFailure when
// a surface could not grow to hold its faces' new parameter curves.
KvResult kvmdHealInaccurateVerticesEdges(KvMdBodyProcessor& processor);
// Refines, to a tenth of the equal-point tolerance, the vertices and edges of the faces whose
// boxes meet the processor's other face boxes (of every face when there are none) and the
// shells' free edges. Failed surface growth as above.
KvResult kvmdRefineBody(KvMdBodyProcessor& processor);

#endif  // KV_MD_REFINEMENT_STEPS_H

#include "KvMdRefinementSteps.h"

#include <unordered_set>

#include "KvGeBoxTree.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyRefiner.h"
#include "KvMdBodyStorage.h"
#include "KvMdNonManifoldEdgeSplitter.h"
#include "KvMdTopology.h"

namespace {

// The refiner reports no result to its callers, but a surface that could not grow leaves
// parameter curves outside their surface: the body is then not repaired.
KvResult refinerOutcome(const KvMdBodyRefiner& refiner) {
  return refiner.failedExtensions() > 0 ? eGeneralModelingFailure : eOk;
}

}  // namespace

KvResult kvmdSplitNonManifoldEdges(KvMdBodyProcessor& processor) {
  if (!processor.body) return eOk;
  KvMdNonManifoldEdgeSplitter splitter;
  splitter.setBody(processor.body);
  splitter.setTolerance(processor.settings.tolerance.equalPoint);
  splitter.run();
  return eOk;
}

KvResult kvmdHealInaccurateVerticesEdges(KvMdBodyProcessor& processor) {
  if (!processor.body) return eOk;
  const double d = processor.settings.tolerance.equalPoint;
  KvMdBodyRefiner refiner;
  refiner.setTolerance(d);
  refiner.setMaxDeviation(d);
  refiner.setBody(processor.body);
  refiner.setSkipRefined(true);
  refiner.addTopology(processor.body);
  refiner.setBoundaryEdgesFixed(
      processor.settings.hasOption(KvMdBodyProcessorSettings::forbidRefineBoundaryEdges));
  refiner.run();
  return refinerOutcome(refiner);
}

KvResult kvmdRefineBody(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body) return eOk;
  const double d = processor.settings.tolerance.equalPoint;

  KvArray<KvMdFace*> faces;
  const KvArray<KvMdFace*> all = body->collectFaces();
  if (processor.otherFaceBoxes.isEmpty()) {
    faces = all;
  } else {
    KvArray<KvGeExtents3d> boxes;
    for (int32_t i = 0; i < all.length(); ++i)
      boxes.pushBack(all[i]->getExtents());
    KvArray<KvGeBoxPair> pairs;
    kvgeFindOverlappingBoxPairs(boxes, processor.otherFaceBoxes, pairs, d);
    std::unordered_set<const KvMdFace*> selected;
    for (int32_t i = 0; i < pairs.length(); ++i)
      if (selected.insert(all[pairs[i].first]).second) faces.pushBack(all[pairs[i].first]);
  }

  KvArray<KvMdEdge*> edges;
  for (int32_t f = 0; f < faces.length(); ++f)
    for (int32_t l = 0; l < faces[f]->loops.length(); ++l) {
      const KvMdLoop* loop = faces[f]->loops[l];
      if (!loop) continue;
      for (int32_t c = 0; c < loop->coedges.length(); ++c) {
        const KvMdCoedge* coedge = loop->coedges[c];
        if (coedge && coedge->edge && !coedge->edge->copairs.isEmpty())
          edges.pushBack(coedge->edge);
      }
    }
  for (int32_t x = 0; x < body->complexes.length(); ++x) {
    const KvMdComplex* complex = body->complexes[x];
    if (!complex) continue;
    for (int32_t s = 0; s < complex->shells.length(); ++s)
      if (const KvMdShell* shell = complex->shells[s])
        for (int32_t e = 0; e < shell->freeEdges.length(); ++e)
          if (shell->freeEdges[e]) edges.pushBack(shell->freeEdges[e]);
  }
  kvmdRemoveDuplicates(edges);

  KvArray<KvMdVertex*> vertices;
  for (int32_t e = 0; e < edges.length(); ++e) {
    if (edges[e]->start) vertices.pushBack(edges[e]->start);
    if (edges[e]->end) vertices.pushBack(edges[e]->end);
  }
  kvmdRemoveDuplicates(vertices);
  if (edges.isEmpty() && vertices.isEmpty()) return eOk;

  KvMdBodyRefiner refiner;
  refiner.setTolerance(d);
  refiner.setMaxDeviation(0.1 * d);
  refiner.setBody(body);
  refiner.setSkipRefined(true);
  for (int32_t i = 0; i < vertices.length(); ++i)
    refiner.addVertex(vertices[i], false);
  for (int32_t i = 0; i < edges.length(); ++i)
    refiner.addEdge(edges[i], false);
  refiner.run();
  return refinerOutcome(refiner);
}

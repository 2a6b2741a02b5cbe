#include "KvBrepFillerCollector.h"

#include "KvBrTraverser.h"
#include "KvIMaterialAndColorHelper.h"

namespace {

// Every traversal below is bounded by this many steps besides its own end: a model whose rings
// never come round ends the fill instead of hanging it.
constexpr int64_t kFillerStepLimit = int64_t(1) << 26;

}  // namespace

KvResult KvBrepFillerCollector::collectBody(const KvBrBrep& brep) {
  KvBrBrepComplexTraverser complexes;
  // A body without complexes (a wire body, an emptied one) is copied as nothing; only a start
  // that fails for another reason misses the complexes.
  const KvBrErrorStatus status = complexes.startOnBrep(brep);
  if (status == kBrNotApplicable) return eOk;
  if (status != kBrOk) return eBrComplexMissed;
  for (int64_t n = 0; !complexes.isDone(); ++n) {
    if (n > kFillerStepLimit) return eNullIterator;
    const KvResult r = collectComplex(complexes.currentComplex());
    if (r != eOk) return r;
    if (complexes.advance() != kBrOk) return eNullIterator;
  }
  return eOk;
}

KvResult KvBrepFillerCollector::collectComplex(const KvBrComplex& complex) {
  KvBrComplexShellTraverser shells;
  const KvBrErrorStatus status = shells.startOnComplex(complex);
  if (status == kBrNotApplicable) return eOk;
  if (status != kBrOk) return eBrComplexMissed;
  KvBrepFillerComplex into;
  for (int64_t n = 0; !shells.isDone(); ++n) {
    if (n > kFillerStepLimit) return eNullIterator;
    const KvResult r = collectShell(shells.currentShell(), into);
    if (r != eOk) return r;
    if (shells.advance() != kBrOk) return eNullIterator;
  }
  model.complexes.pushBack(into);
  return eOk;
}

KvResult KvBrepFillerCollector::collectShell(const KvBrShell& shell, KvBrepFillerComplex& into) {
  KvBrShellFaceTraverser faces;
  const KvBrErrorStatus status = faces.startOnShell(shell);
  if (status == kBrNotApplicable) return eOk;
  if (status != kBrOk) return eBrShellMissed;
  boundaryEdges.clear();
  KvBrepFillerShell list;
  bool split = false;
  for (int64_t n = 0; !faces.isDone(); ++n) {
    if (n > kFillerStepLimit) return eNullIterator;
    const int32_t before = list.length();
    const KvResult r = collectFace(faces.currentFace(), list);
    if (r != eOk) return r;
    const int32_t added = list.length() - before;
    if (added != 0 && added != 1) split = true;
    if (faces.advance() != kBrOk) return eNullIterator;
  }
  if (split || !boundaryEdges.empty()) {
    KvArray<KvBrepFillerShell> groups;
    groupFaces(list, groups);
    for (const KvBrepFillerShell& g : groups)
      into.pushBack(g);
  } else {
    into.pushBack(list);
  }
  return eOk;
}

KvResult KvBrepFillerCollector::collectFace(const KvBrFace& face, KvBrepFillerShell& faces) {
  KvBrepFillerFaceRecord record;
  record.surface = takeFaceSurface(face);
  if (!record.surface) {
    if (params.has(KvBrepBuilderFillerParams::kSkipFacesWithoutSurface)) return eOk;
    return eNullFaceSurface;
  }
  normalizeSurface(record.surface);
  record.reversed = face.isSameSenseAsSurface() ? 0 : 1;
  int32_t id = 0;
  if (face.topologyId(id) == kBrOk) {
    record.hasTag = true;
    record.tag = uint32_t(id);
  }
  if (helper) {
    const KvResult r =
        helper->faceAppearance(face, record.material, record.materialMapping,
                               record.hasMaterialMapping, record.color, record.hasColor);
    if (r != eOk) return r;
  }
  KvBrFaceLoopTraverser loops;
  const KvBrErrorStatus status = loops.startOnFace(face);
  if (status == kBrNotApplicable) {
    // The boundary loop's own result is not the fill's: a face it cannot close stays loopless.
    if (params.has(KvBrepBuilderFillerParams::kCloseLoopLessFaces)) closeLoopLessFace(record);
  } else if (status != kBrOk) {
    return eBrFaceMissed;
  } else {
    for (int64_t n = 0; !loops.isDone(); ++n) {
      if (n > kFillerStepLimit) return eNullIterator;
      const KvResult r = collectLoop(loops.currentLoop(), record);
      if (r != eOk) return r;
      if (loops.advance() != kBrOk) return eNullIterator;
    }
    if (params.has(KvBrepBuilderFillerParams::kSplitMultipleOuterLoops)) {
      int32_t outer = 0;
      const KvResult r = checkOuterLoops(record, faces, outer);
      if (r != eOk) return r;
    }
  }
  faces.pushBack(record);
  return eOk;
}

KvResult KvBrepFillerCollector::collectLoop(const KvBrLoop& loop, KvBrepFillerFaceRecord& face) {
  KvBrLoopEdgeTraverser coedges;
  const KvBrErrorStatus status = coedges.startOnLoop(loop);
  if (status == kBrUnsuitableTopology) return collectApexLoop(loop, face);
  if (status != kBrOk) return eBrEmptyLoop;
  KvBrepFillerLoop list;
  for (int64_t n = 0; !coedges.isDone(); ++n) {
    if (n > kFillerStepLimit) return eNullIterator;
    const KvBrEdge edge = coedges.currentEdge();
    const uint64_t key = edge.identityKey();
    KvBrepFillerCoedgeRecord coedge;
    auto found = edgeIndexByKey.find(key);
    if (found != edgeIndexByKey.end()) {
      coedge.edgeIndex = found->second;
    } else {
      KvBrepFillerEdgeRecord record;
      KvResult r = prepareEdgeCurve(edge, record.curve);
      if (r != eOk) return r;
      if (params.has(KvBrepBuilderFillerParams::kEdgesWithVertices)) {
        KvBrVertex start, end;
        const bool hasStart = edge.getStartVertex(start);
        const bool hasEnd = edge.getEndVertex(end);
        if (hasStart && hasEnd && !edge.isSameSenseAsCurve()) std::swap(start, end);
        if (hasStart) record.startVertex = vertexIndex(start);
        if (hasEnd) record.endVertex = vertexIndex(end);
      }
      if (helper) {
        r = helper->edgeColor(edge, record.color, record.hasColor);
        if (r != eOk) return r;
      }
      int32_t id = 0;
      if (edge.topologyId(id) == kBrOk) {
        record.hasTag = true;
        record.tag = uint32_t(id);
      }
      coedge.edgeIndex = model.edges.length();
      model.edges.pushBack(record);
      edgeIndexByKey.emplace(key, coedge.edgeIndex);
    }
    const KvBrepFillerCurve& curve = model.edges[coedge.edgeIndex].curve;
    const KvResult r = collectParamCurve(coedges, *face.surface, curve, coedge.paramCurve);
    if (r != eOk) return r;
    coedge.reversed = edge.isSameSenseAsCurve() != coedges.currentCoedgeSense();
    list.pushBack(coedge);
    if (coedges.advance() != kBrOk) return eNullIterator;
  }
  if (!list.isEmpty()) face.loops.pushBack(list);
  return eOk;
}

int32_t KvBrepFillerCollector::vertexIndex(const KvBrVertex& vertex) {
  const uint64_t key = vertex.identityKey();
  auto found = vertexIndexByKey.find(key);
  if (found != vertexIndexByKey.end()) return found->second;
  const int32_t index = model.vertices.length();
  model.vertices.pushBack(vertex.position());
  vertexIndexByKey.emplace(key, index);
  return index;
}

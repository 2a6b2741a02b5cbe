#include "wrBrepTopology.h"

#include <memory>

#include "KvBrException.h"
#include "KvBrepRendererImpl.h"
#include "KvError.h"
#include "KvGeNurbCurve2d.h"
#include "wrCreateSurface.h"
#include "wrDrawContext.h"
#include "wrEdgeChecks.h"

namespace {

// Traversals of a body read outside data: a corrupt ring of links could otherwise keep one going.
constexpr int32_t kTraversalSteps = 1 << 22;

}  // namespace

wrFaceTable::~wrFaceTable() {
  for (auto& [key, entry] : entries)
    delete entry.surface;
  entries.clear();
}

void wrFaceTable::collectFaces(const KvBrBrep& brep, const wrDrawContext* context) {
  KvGeNurbCurve2d scratch;
  int32_t count = 0;
  KvBrBrepFaceTraverser faces;
  if (faces.startOnBrep(brep) != kBrOk) return;
  for (int32_t step = 0; !faces.isDone() && step < kTraversalSteps; ++step) {
    const KvBrFace face = faces.currentFace();
    // A surface the geometry refuses (it raises its error for points that are no numbers) makes
    // a face without adapter, as an unsupported kind does, instead of ending the whole body.
    std::unique_ptr<wrSurface> surface;
    bool usable = false;
    try {
      surface.reset(wrCreateSurface(face, context));
      if (surface) {
        surface->settings = context;
        surface->faceSameSense = face.isSameSenseAsSurface() ? 1 : 0;
        surface->wireMode = 0;
        usable = allCoedgePcurvesMatch(face, *surface->geSurface(), scratch);
      }
    } catch (const KvError&) {
      surface.reset();
    }
    if (surface) {
      auto [it, added] = entries.try_emplace(wrBrepTopology::keyOf(face));
      // A traverser that names one face twice keeps the first entry and its index.
      if (added) it->second = wrFaceEntry{count, face, surface.release(), usable};
    }
    ++count;
    faces.advance();
  }
}

wrFaceEntry* wrFaceTable::find(const KvBrFace& face) {
  if (face.isEmptyHandle()) return nullptr;
  const auto it = entries.find(wrBrepTopology::keyOf(face));
  return it == entries.end() ? nullptr : &it->second;
}

const wrFaceEntry* wrFaceTable::find(const KvBrFace& face) const {
  return const_cast<wrFaceTable*>(this)->find(face);
}

wrBrepTopology::wrBrepTopology(KvArray<KvGePoint3d>* sharedVertices)
    : scratchCurve(std::make_shared<KvGeNurbCurve2d>()), sharedVertices(sharedVertices) {
  vertexLoops.setGrowLength(-100);
}

bool wrBrepTopology::readLoops(const KvBrBrep& brep, wrFaceTable& faces,
                               const wrDrawContext& context, wrRenderSettings adapterSettings,
                               wrFaceFilter* filter, wrDeviationSource* renderer,
                               KvGiCommonDraw* draw) {
  faceTable = &faces;
  KvBrBrepFaceTraverser faceWalk;
  if (faceWalk.startOnBrep(brep) != kBrOk) return true;
  for (int32_t f = 0; !faceWalk.isDone() && f < kTraversalSteps; ++f) {
    const KvBrFace face = faceWalk.currentFace();
    faceWalk.advance();
    if (filter != nullptr && filter->skipFace(face)) continue;
    KvBrFaceLoopTraverser loops;
    if (loops.startOnFace(face) != kBrOk) continue;
    for (int32_t l = 0; !loops.isDone() && l < kTraversalSteps; ++l) {
      const KvBrLoop loop = loops.currentLoop();
      loops.advance();
      KvBrLoopEdgeTraverser coedges;
      const KvBrErrorStatus status = coedges.startOnLoop(loop);
      if (status == kBrUnsuitableTopology) {
        addVertexLoop(loop, adapterSettings);
        continue;
      }
      if (status != kBrOk) continue;
      const bool sampled =
          context.viewDependent != 0
              ? sampleLoopEdgesExact(coedges, context, adapterSettings, renderer, draw)
              : sampleLoopEdges(coedges, context, adapterSettings, renderer, draw);
      if (!sampled) return false;
    }
  }
  return true;
}

void wrBrepTopology::addVertexLoop(const KvBrLoop& loop, wrRenderSettings adapterSettings) {
  if (faceTable == nullptr) return;
  wrFaceEntry* entry = faceTable->find(loop.owningFace());
  if (entry == nullptr) return;
  KvBrLoopVertexTraverser vertices;
  if (vertices.startOnLoop(loop) != kBrOk || vertices.isDone()) return;
  wrVertexLoop record;
  record.loop = loop;
  wrLoopUse use(loop);
  use.face = entry;
  const KvGePoint3d position = vertices.currentVertex().position();
  entry->surface->sampleVertexLoop(position, &use.uv, adapterSettings);
  const int32_t index = appendVertex(position);
  record.samples.reserve(use.uv.length());
  for (int32_t i = 0; i < use.uv.length(); ++i)
    record.samples.pushBack(wrEdgeSample{index, 0, 0});
  record.uses.pushBack(use);
  vertexLoops.pushBack(record);
}

int32_t wrBrepTopology::appendVertex(const KvGePoint3d& point) {
  sharedVertices->pushBack(point);
  return sharedVertices->length() - 1;
}

void wrBrepTopology::appendVertices(const KvArray<KvGePoint3d>& points,
                                    KvArray<wrEdgeSample>& samples) {
  const int32_t first = sharedVertices->length();
  for (const KvGePoint3d& p : points)
    sharedVertices->pushBack(p);
  samples.reserve(samples.length() + points.length());
  for (int32_t i = 0; i < points.length(); ++i)
    samples.pushBack(wrEdgeSample{first + i, 0, 0});
}

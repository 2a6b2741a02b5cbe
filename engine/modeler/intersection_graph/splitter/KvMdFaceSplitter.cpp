#include "KvMdFaceSplitter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix2d.h"
#include "KvGeSurface.h"
#include "KvMdBodyStorage.h"
#include "KvMdCoedgePeriodShifts.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdReplayFaceSplitter.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "SurfaceEmbeddedGraph.h"

namespace {

int32_t shortId(const KvMdTopology* element) { return element->id % kMdIdStride; }

// Unbounded ends as the surface-embedded graph takes them.
void boundsOf(const KvGeParamInterval& domain, double out[2]) {
  out[0] = domain.boundedBelow ? domain.lowerBound : -1e100;
  out[1] = domain.boundedAbove ? domain.upperBound : 1e100;
}

KvGePoint2d uvAtEnd(const KvMdCoedge& coedge, bool start) {
  const double t = start != coedge.reversed ? coedge.domain.lowerBound : coedge.domain.upperBound;
  return coedge.curve2d->evalPoint(t);
}

// A cut edge whose two coedges follow each other where the loop turns at a pole of a closed
// direction is a seam: a meridian imprinted pole to pole on a whole sphere, a line from the rim
// to the apex of a cone. The face lies between its two sides a whole period wide, but the cut
// brought one parameter curve for both, and a loop chained from it either closes on itself with
// no width or leaves a gap. The second coedge gets its own copy of the curve a period over, on
// the side where the face lies (left of the first one in the face's parameter orientation).
// Returns the coedges changed with their former curves.
std::vector<std::pair<KvMdCoedge*, KvGeCurve2d*>> separateSeamSides(KvMdFace& face,
                                                                    KvMdBodyStorage& storage,
                                                                    double tol) {
  std::vector<std::pair<KvMdCoedge*, KvGeCurve2d*>> changed;
  if (!face.surface) return changed;
  const double periods[2] = {face.period(0), face.period(1)};
  if (!(periods[0] > 0.0) && !(periods[1] > 0.0)) return changed;
  const bool flipped = face.isUvOrientationReversed();
  for (const KvMdLoop* loop : face.loops) {
    const int32_t count = loop->coedges.length();
    for (int32_t k = 0; k < count && count > 1; ++k) {
      const KvMdCoedge* before = loop->coedges[k];
      KvMdCoedge* after = loop->coedges[(k + 1) % count];
      if (!before || !after || before == after || !before->edge || before->edge != after->edge ||
          !before->curve2d || !after->curve2d || !before->domain.isBounded() ||
          !after->domain.isBounded())
        continue;
      const KvGePoint2d from = uvAtEnd(*before, true);
      const KvGePoint2d to = uvAtEnd(*before, false);
      const KvGePoint2d next = uvAtEnd(*after, true);
      for (int32_t d = 0; d < 2; ++d) {
        const double period = periods[d];
        if (!(period > 0.0)) continue;
        const double gap = d == 0 ? next.x - to.x : next.y - to.y;
        // Already a period or more apart.
        if (!(std::fabs(gap) < 1e-6 * period)) continue;
        if (!kvmdCollapsesAlong(*face.surface, to, d, period, tol)) continue;
        // Left of the first coedge's run towards the pole.
        const double left = d == 0 ? -(to.y - from.y) : to.x - from.x;
        if (!(std::fabs(left) > 1e-9 * period)) continue;
        const double side = (left > 0.0) != flipped ? 1.0 : -1.0;
        std::unique_ptr<KvGeCurve2d> copy = after->curve2d->copyCurve();
        copy->transformBy(KvGeMatrix2d::translationMatrix(
            d == 0 ? KvGeVector2d(side * period, 0.0) : KvGeVector2d(0.0, side * period)));
        changed.emplace_back(after, after->curve2d);
        after->curve2d = copy.get();
        storage.curves2d.pushBack(copy.release());
        break;
      }
    }
  }
  return changed;
}

}  // namespace

// Everything the new faces are made of, worked out before any coedge changes loop.
struct KvMdFaceSplitter::Plan {
  // In the order they were added to the graph, which numbers them so.
  std::vector<KvMdCoedge*> coedges;
  // Per carved face, per loop, the coedges' numbers.
  std::vector<std::vector<std::vector<int32_t>>> faces;
};

KvMdFaceSplitter::KvMdFaceSplitter() = default;
KvMdFaceSplitter::~KvMdFaceSplitter() = default;

void KvMdFaceSplitter::setFace(KvMdFace* face, KvMdBody* body) {
  face_ = face;
  body_ = body ? body : face ? face->body() : nullptr;
}

void KvMdFaceSplitter::run() {
  if (!face_) throw KvError(eInvalidInput, "Input face not set");
  if (!body_ || !body_->storage) throw KvError(eInvalidInput, "No body storage");
  // Written so that NaN fails too.
  if (!(tolerance_.equalPoint > 0.0)) throw KvError(eInvalidInput, "Tolerance not set");
  factory_.attachToBody(body_);
  std::unique_ptr<KvMdReplayFaceSplitter> record;
  if (kvReplayShouldRecord("FaceSplitter", nullptr)) {
    try {
      record = KvMdReplayFaceSplitter::create(face_, tolerance_, cutEdges_, seamless_);
    } catch (const KvError&) {
      // Input the copy cannot take is left to the split to report; it runs unrecorded.
      record.reset();
    }
  }
  if (record) {
    const std::string comment = std::string(name_.toAnsi()) + kvmdTopologyLabel(face_);
    kvReplayComment(comment.c_str());
    kvReplayBegin(record.get());
    kvReplayComment(nullptr);
  }
  try {
    split();
  } catch (...) {
    if (record) kvReplayAbandon(record.get());
    throw;
  }
  if (record) {
    // The split stands whatever becomes of its record.
    try {
      record->recordResult(resultFaces_);
      kvReplayEnd(record.get());
    } catch (const KvError&) {
      kvReplayAbandon(record.get());
    }
  }
}

void KvMdFaceSplitter::split() {
  resultFaces_ = KvArray<KvMdFace*>();
  Plan plan;
  gather(plan);
  commit(plan);
}

void KvMdFaceSplitter::gather(Plan& plan) const {
  if (!face_->surface) throw KvError(eInvalidInput, "face surface is null");
  // Edges of the face's coedges, then the cut edges, each once in first-seen order.
  std::vector<KvMdEdge*> edges;
  std::unordered_map<const KvMdEdge*, int32_t> edgeIndex;
  auto addEdgeOnce = [&](KvMdEdge* edge) {
    if (edgeIndex.emplace(edge, int32_t(edges.size())).second) edges.push_back(edge);
  };
  int32_t faceCoedgeCount = 0;
  for (const KvMdLoop* loop : face_->loops) {
    if (!loop) throw KvError(eNullPtr, "NULL loop");
    for (const KvMdCoedge* coedge : loop->coedges) {
      if (!coedge) throw KvError(eNullPtr, "coedge is NULL");
      if (!coedge->edge) throw KvError(eNullPtr, "coedge edge is NULL");
      addEdgeOnce(coedge->edge);
      ++faceCoedgeCount;
    }
  }
  for (KvMdEdge* edge : cutEdges_) {
    if (!edge) throw KvError(eNullPtr, "cut edge is NULL");
    addEdgeOnce(edge);
  }
  std::vector<KvMdVertex*> vertices;
  std::unordered_map<const KvMdVertex*, int32_t> vertexIndex;
  for (KvMdEdge* edge : edges)
    for (KvMdVertex* v : {edge->start, edge->end})
      if (v && vertexIndex.emplace(v, int32_t(vertices.size())).second) vertices.push_back(v);

  SurfaceEmbeddedGraph graph;
  graph.setTolerance(tolerance_.equalVector, tolerance_.equalPoint);
  graph.setFace(face_->surface, face_->reversed);
  graph.reserve(int32_t(vertices.size()), int32_t(edges.size()),
                faceCoedgeCount + 2 * cutEdges_.length());
  for (const KvMdVertex* v : vertices) {
    double tolerance = 0.0;
    v->getTolerance(tolerance);
    graph.addVertex(v->point, tolerance, shortId(v));
  }
  for (const KvMdEdge* edge : edges) {
    const KvGeCurve3d* curve = nullptr;
    double deviation = 0.0;
    edge->curveForTolerance(tolerance_.equalPoint, curve, deviation);
    double interval[2];
    boundsOf(edge->domain, interval);
    const int32_t start = edge->start ? vertexIndex.at(edge->start) : -1;
    const int32_t end = edge->end ? vertexIndex.at(edge->end) : -1;
    graph.addEdge(curve, edge->reversed ? 1 : 0, interval, deviation > 0.0 ? deviation : 0.0, start,
                  end, shortId(edge));
  }

  // A coedge given twice (a cut edge that is also an edge of the face) would be put into two
  // new loops.
  std::unordered_set<const KvMdCoedge*> added;
  auto addCoedge = [&](KvMdCoedge* coedge) {
    if (!added.insert(coedge).second)
      throw KvError(eInvalidInput, "coedge C%d is used twice", shortId(coedge));
    double interval[2];
    boundsOf(coedge->domain, interval);
    const int32_t at = graph.addCoedge(
        edgeIndex.at(coedge->edge), coedge->isSecondInCopair() ? 1 : 0, coedge->curve2d,
        coedge->reversed ? SurfaceEmbeddedGraph::kCurveReversed : 0, interval, shortId(coedge));
    plan.coedges.push_back(coedge);
    return at;
  };
  for (const KvMdEdge* edge : cutEdges_) {
    // A new edge holds one empty pair: pairs count by the coedges they hold.
    const KvMdCopair* pair = nullptr;
    int32_t used = 0;
    for (const KvMdCopair& p : edge->copairs)
      if (p[0] || p[1]) {
        pair = &p;
        ++used;
      }
    if (used != 1) throw KvError(eInvalidInput, "interior edge must have one copair");
    if (!(*pair)[0] || !(*pair)[1]) throw KvError(eNullPtr, "interior edge coedge is NULL");
    if ((*pair)[0]->edge != edge || (*pair)[1]->edge != edge)
      throw KvError(eInvalidInput, "interior edge coedge is not on the edge");
    addCoedge((*pair)[0]);
    addCoedge((*pair)[1]);
  }
  for (const KvMdLoop* loop : face_->loops) {
    const int32_t first = int32_t(plan.coedges.size());
    for (KvMdCoedge* coedge : loop->coedges)
      addCoedge(coedge);
    const int32_t count = int32_t(plan.coedges.size()) - first;
    for (int32_t k = 0; k < count; ++k)
      graph.addSector(first + k, first + (k + 1) % count);
  }
  graph.build();

  // Every coedge must come back exactly once, in the body's storage, or the new loops could not
  // all be made.
  std::vector<uint8_t> seen(plan.coedges.size(), 0);
  plan.faces.resize(size_t(graph.faceCount()));
  for (int32_t f = 0; f < graph.faceCount(); ++f) {
    plan.faces[size_t(f)].resize(size_t(graph.loopCount(f)));
    for (int32_t l = 0; l < graph.loopCount(f); ++l) {
      std::vector<int32_t>& loop = plan.faces[size_t(f)][size_t(l)];
      for (int32_t k = 0; k < graph.coedgeCount(f, l); ++k) {
        const int32_t at = graph.coedgeIndex(f, l, k);
        if (at < 0 || size_t(at) >= seen.size() || seen[size_t(at)]++)
          throw KvError(eGeneralModelingFailure, "face splitter: coedge %d carved twice", at);
        loop.push_back(at);
      }
    }
  }
  const KvMdBodyStorage* storage = factory_.storage();
  for (size_t i = 0; i < seen.size(); ++i) {
    if (!seen[i])
      throw KvError(eGeneralModelingFailure, "face splitter: coedge C%d is in no face",
                    shortId(plan.coedges[i]));
    if (!storage->contains(plan.coedges[i]))
      throw KvError(eInvalidInput, "coedge is not in the storage");
  }
}

void KvMdFaceSplitter::commit(const Plan& plan) {
  struct Before {
    KvMdLoop* loop;
    int32_t shiftU;
    int32_t shiftV;
  };
  std::vector<Before> before;
  before.reserve(plan.coedges.size());
  for (const KvMdCoedge* c : plan.coedges)
    before.push_back(Before{c->loop, c->periodShiftU, c->periodShiftV});
  std::vector<KvMdLoop*> newLoops;
  std::vector<KvMdFace*> newFaces;
  std::vector<std::pair<KvMdCoedge*, KvGeCurve2d*>> movedCurves;
  size_t loopCount = 0;
  for (const auto& face : plan.faces)
    loopCount += face.size();
  newLoops.reserve(loopCount);
  newFaces.reserve(plan.faces.size());
  try {
    // The factory takes only coedges that are in no loop.
    for (KvMdCoedge* c : plan.coedges)
      kvmdUnlinkTopology(c, kMdUnlinkOwnUp);
    for (const auto& carved : plan.faces) {
      KvArray<KvMdLoop*> loops;
      for (const std::vector<int32_t>& indices : carved) {
        KvArray<KvMdCoedge*> coedges;
        coedges.reserve(int32_t(indices.size()));
        for (int32_t at : indices)
          coedges.pushBack(plan.coedges[size_t(at)]);
        newLoops.push_back(factory_.createLoop(coedges));
        loops.pushBack(newLoops.back());
      }
      KvMdFace* made = factory_.createFace(face_->surface, face_->reversed, loops, seamless_);
      newFaces.push_back(made);
      resultFaces_.pushBack(made);
      for (const auto& moved :
           separateSeamSides(*made, *factory_.storage(), std::max(tolerance_.equalPoint, 1e-9)))
        movedCurves.push_back(moved);
      if (seamless_) continue;
      KvMdFaceRegionAssembler assembler(made);
      assembler.invalidate(kMdFaceCacheRegion);
      assembler.assembleFaceRegion();
      if (made->loops.length() < 2) continue;
      int32_t best = -1;
      double bestArea = -1.0;
      for (int32_t i = 0; i < made->loops.length(); ++i) {
        const double area = made->loops[i]->signedUvArea();
        if (area > bestArea) {
          bestArea = area;
          best = i;
        }
      }
      if (best > 0) {
        KvArray<int32_t> order;
        for (int32_t i = 0; i < made->loops.length(); ++i)
          order.pushBack(i);
        std::swap(order.writableAt(0), order.writableAt(best));
        KvMdFace::reorderLoops(made, order);
      }
    }
  } catch (...) {
    // Back to the old loops; what was made stays detached in the storage.
    for (KvMdFace* f : newFaces)
      f->loops = KvArray<KvMdLoop*>();
    for (KvMdLoop* l : newLoops) {
      l->coedges = KvArray<KvMdCoedge*>();
      l->face = nullptr;
    }
    // The copies stay in the storage, unused.
    for (auto it = movedCurves.rbegin(); it != movedCurves.rend(); ++it)
      it->first->curve2d = it->second;
    for (size_t i = 0; i < plan.coedges.size(); ++i) {
      plan.coedges[i]->loop = before[i].loop;
      plan.coedges[i]->periodShiftU = before[i].shiftU;
      plan.coedges[i]->periodShiftV = before[i].shiftV;
    }
    resultFaces_ = KvArray<KvMdFace*>();
    throw;
  }
}

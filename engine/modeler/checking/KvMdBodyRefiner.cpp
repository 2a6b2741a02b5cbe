#include "KvMdBodyRefiner.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveClassification.h"
#include "KvGeEdgeCurveFitting.h"
#include "KvGeGeometryExtension.h"
#include "KvGeReplayHooks.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"
#include "KvMdBodyStorage.h"
#include "KvMdReplayBodyRefiner.h"
#include "KvMdTopology.h"

namespace {

constexpr double kUnbounded = 1e100;

void boundsOf(const KvGeParamInterval& interval, double& lower, double& upper) {
  lower = interval.boundedBelow ? interval.lowerBound : -kUnbounded;
  upper = interval.boundedAbove ? interval.upperBound : kUnbounded;
}

bool sameBounds(const KvGeParamInterval& interval, double lower, double upper) {
  double a = 0.0, b = 0.0;
  boundsOf(interval, a, b);
  return a == lower && b == upper;
}

KvGeParamInterval intervalOf(double lower, double upper) {
  const double bounds[2] = {lower, upper};
  return kvgeIntervalFromBounds(bounds);
}

// The coedge's parameter-space curve runs over its domain backwards when it is reversed; the
// smaller difference is subtracted so that the ends map onto each other exactly.
double coedgeParam(const KvMdCoedge& coedge, double t) {
  if (!coedge.reversed) return t;
  double lower = 0.0, upper = 0.0;
  boundsOf(coedge.domain, lower, upper);
  return (t - lower < upper - t) ? upper - (t - lower) : lower + (upper - t);
}

KvGeSurface* faceSurface(const KvMdCoedge& coedge) {
  const KvMdFace* face = coedge.owningFace();
  return face ? face->surface : nullptr;
}

KvGeEdgeFaceLink linkOf(const KvMdEdge& edge, const KvMdCoedge& coedge) {
  KvGeEdgeFaceLink link;
  link.surface = faceSurface(coedge);
  link.uvCurve = coedge.curve2d;
  boundsOf(coedge.domain, link.lower, link.upper);
  link.reversed = coedge.isSecondInCopair() != edge.reversed != coedge.reversed;
  return link;
}

// Writes the link back into the coedge; true when the coedge changed.
bool writeCoedge(const KvMdEdge& edge, KvMdCoedge& coedge, const KvGeEdgeFaceLink& link) {
  const bool reversed = coedge.isSecondInCopair() != link.reversed != edge.reversed;
  const bool changed = coedge.curve2d != link.uvCurve ||
                       !sameBounds(coedge.domain, link.lower, link.upper) ||
                       coedge.reversed != reversed;
  coedge.curve2d = link.uvCurve;
  coedge.domain = intervalOf(link.lower, link.upper);
  coedge.reversed = reversed;
  return changed;
}

// The edge's coedges as the face links of its record number them: by copair with exactly two
// copairs, else by slot. Null entries stay where a slot is empty.
void numberedCoedges(const KvMdEdge& edge, KvMdCoedge* out[2]) {
  out[0] = out[1] = nullptr;
  const int32_t pairs = edge.copairs.length();
  if (pairs == 2) {
    for (int32_t p = 0; p < 2; ++p) {
      const KvMdCopair& pair = edge.copairs[p];
      out[p] = pair[0] ? pair[0] : pair[1];
    }
  } else if (pairs == 1) {
    out[0] = edge.copairs[0][0];
    out[1] = edge.copairs[0][1];
  }
}

bool isNonManifold(const KvMdEdge& edge) {
  const int32_t pairs = edge.copairs.length();
  if (pairs > 2) return true;
  if (pairs != 2) return false;
  int32_t empty = 0;
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t s = 0; s < 2; ++s)
      empty += edge.copairs[p][s] ? 0 : 1;
  return empty <= 1;
}

template <class T>
void moveToPool(std::vector<std::unique_ptr<T>>& owner, KvArray<T*>& pool) {
  for (auto& object : owner)
    pool.pushBack(object.release());
  owner.clear();
}

// Each side of the face's parameter box; a closed direction takes the envelope's whole range.
KvGeUvBox faceBox(KvMdFace& face, const KvGeUvBox& envelope, const KvGeTolerance& closedTol) {
  KvGeUvBox box = face.getUvBox();
  if (face.surface->isClosedInU(closedTol)) box.u = envelope.u;
  if (face.surface->isClosedInV(closedTol)) box.v = envelope.v;
  return box;
}

bool covers(const KvGeParamInterval& range, double lower, double upper) {
  double a = 0.0, b = 0.0;
  boundsOf(range, a, b);
  return a <= lower && upper <= b;
}

}  // namespace

void KvMdBodyRefiner::setBody(KvMdBody* value) {
  body_ = value;
  storage_ = value ? value->storage : nullptr;
}

void KvMdBodyRefiner::addVertex(KvMdVertex* vertex, bool withEdges) {
  if (!vertex) throw KvError(eNullPtr, "null vertex");
  if (!vertexIndex_.count(vertex) && !(skipRefined_ && vertex->hasTolerance())) {
    vertexIndex_.emplace(vertex, vertices_.length());
    vertices_.pushBack(vertex);
  }
  if (withEdges)
    for (int32_t i = 0; i < vertex->incidentEdges.length(); ++i)
      if (KvMdEdge* edge = vertex->incidentEdges[i]) addEdge(edge, false);
}

void KvMdBodyRefiner::addEdge(KvMdEdge* edge, bool withVertices) {
  if (!edge) throw KvError(eNullPtr, "null edge");
  KvGeEdgeCurve* curve = nullptr;
  if (!edgeIndex_.count(edge) && !(skipRefined_ && edge->getEdgeCurve(curve))) {
    edgeIndex_.emplace(edge, edges_.length());
    edges_.pushBack(edge);
  }
  if (withVertices) {
    if (edge->start) addVertex(edge->start, false);
    if (edge->end) addVertex(edge->end, false);
  }
}

void KvMdBodyRefiner::addTopology(KvMdBody* body) {
  if (!body) return;
  const KvArray<KvMdVertex*> vertices = body->collectVertices();
  for (int32_t i = 0; i < vertices.length(); ++i)
    addVertex(vertices[i], false);
  const KvArray<KvMdEdge*> edges = body->collectEdges();
  for (int32_t i = 0; i < edges.length(); ++i)
    addEdge(edges[i], false);
}

bool KvMdBodyRefiner::edgeResult(const KvMdEdge* edge, double& deviation) const {
  const auto found = edgeIndex_.find(edge);
  if (found == edgeIndex_.end() || size_t(found->second) >= edgeResults_.size())
    throw KvError(eInvalidIndex, "edge not refined");
  const KvGeEdgeCurveData& record = edgeResults_[size_t(found->second)];
  deviation = record.tolerance;
  return record.type == KvGeEdgeCurveType::kExact || record.tolerance <= maxDeviation_;
}

bool KvMdBodyRefiner::vertexResult(const KvMdVertex* vertex, double& deviation) const {
  const auto found = vertexIndex_.find(vertex);
  if (found == vertexIndex_.end() || size_t(found->second) >= vertexResults_.size())
    throw KvError(eInvalidIndex, "vertex not refined");
  const KvGeEdgeVertexData& record = vertexResults_[size_t(found->second)];
  deviation = record.tolerance;
  return record.mode == KvGeEdgeVertexData::kExact || record.tolerance <= maxDeviation_;
}

void KvMdBodyRefiner::run() {
  if (!body_) throw KvError(eInvalidInput, "no body set in refiner");
  KvGeReplayScope<KvMdReplayBodyRefiner> scope("BodyRefiner", nullptr, [&] {
    auto* op = new KvMdReplayBodyRefiner;
    op->recordSettings(*this);
    op->recordState(false, *body_, edges_, vertices_);
    return op;
  });
  if (!edges_.isEmpty() && !storage_)
    throw KvError(eInvalidInput, "KvMdBodyRefiner: needs body storage");
  failedExtensions_ = 0;
  touchedFaces_ = KvArray<KvMdFace*>();

  KvGeEdgeCurveTolerances tolerances;
  tolerances.base = tolerance_;
  tolerances.accept = fineTolerance_ < 0.0 ? 0.1 * tolerance_ : fineTolerance_;
  tolerances.rebuild = coarseTolerance_ < 0.0 ? 1000.0 * tolerance_ : coarseTolerance_;
  if (hasMaxDeviation()) tolerances.accept = std::min(tolerances.accept, 0.1 * maxDeviation_);

  refineVertices(tolerances.base);
  refineEdges(tolerances);
  writeBackVertices();
  extendSurfaces(tolerances.base);
  if (KvMdReplayBodyRefiner* op = scope.op()) {
    op->recordState(true, *body_, edges_, vertices_);
    op->recordFailures(*this, *body_);
  }
  scope.end();
}

void KvMdBodyRefiner::refineVertices(double base) {
  vertexResults_.assign(size_t(vertices_.length()), KvGeEdgeVertexData());
  for (int32_t i = 0; i < vertices_.length(); ++i) {
    const KvMdVertex& vertex = *vertices_[i];
    KvGeEdgeVertexData& record = vertexResults_[size_t(i)];
    record.setPoint(vertex.point);
    if (vertex.hasTolerance()) {
      if (vertex.tolerance == 0.0)
        record.setClassification(KvGeEdgeVertexData::kExact, 0.0);
      else
        record.setClassification(KvGeEdgeVertexData::kTolerant, vertex.tolerance);
    }
    for (int32_t e = 0; e < vertex.incidentEdges.length(); ++e) {
      const KvMdEdge* edge = vertex.incidentEdges[e];
      if (!edge) continue;
      const KvArray<KvMdCoedge*> coedges = edge->collectCoedges();
      for (int32_t c = 0; c < coedges.length(); ++c) {
        const KvMdCoedge& coedge = *coedges[c];
        KvGeVertexSurfaceParam entry;
        entry.surface = faceSurface(coedge);
        if (coedge.curve2d) {
          double lower = 0.0, upper = 0.0;
          boundsOf(coedge.domain, lower, upper);
          const bool atUpper = coedge.isSecondInCopair() != (edge->end == &vertex);
          const double t = coedgeParam(coedge, atUpper ? upper : lower);
          // An unbounded side has no point to evaluate.
          if (t > -1e99 && t < 1e99) {
            entry.uv = coedge.curve2d->evalPoint(t);
            entry.valid = true;
          }
        }
        record.addSurfaceParam(entry);
      }
    }
    kvgeRefineEdgeVertex(record, base);
  }
}

void KvMdBodyRefiner::refineEdges(const KvGeEdgeCurveTolerances& tolerances) {
  edgeResults_.assign(size_t(edges_.length()), KvGeEdgeCurveData());
  KvGeCurve3dOwner owner3d;
  KvGeCurve2dOwner ownerUv;
  std::unordered_set<const KvMdFace*> touched;
  for (int32_t i = 0; i < edges_.length(); ++i) {
    KvMdEdge& edge = *edges_[i];
    KvGeEdgeCurveData& record = edgeResults_[size_t(i)];

    // The ends in curve order; one listed end alone is not used.
    const KvGeEdgeVertexData* ends[2] = {nullptr, nullptr};
    {
      const KvMdVertex* first = edge.reversed ? edge.end : edge.start;
      const KvMdVertex* second = edge.reversed ? edge.start : edge.end;
      const auto a = vertexIndex_.find(first);
      const auto b = vertexIndex_.find(second);
      if (a != vertexIndex_.end() && b != vertexIndex_.end()) {
        ends[0] = &vertexResults_[size_t(a->second)];
        ends[1] = &vertexResults_[size_t(b->second)];
      }
    }

    KvGeEdgeCurve* previous = nullptr;
    const bool hadCurve = edge.getEdgeCurve(previous);
    uint32_t previousOwnership = 0;
    if (hadCurve && previous) {
      record = *previous->data();
      previousOwnership = previous->ownership();
    } else {
      record.curve3d = edge.curve3d;
      boundsOf(edge.domain, record.lower, record.upper);
      if (edge.isClosed()) record.addFlags(KvGeEdgeCurveFlags::kClosed);
      if (isNonManifold(edge)) {
        record.addFlags(KvGeEdgeCurveFlags::kNonManifold);
      } else {
        KvMdCoedge* numbered[2];
        numberedCoedges(edge, numbered);
        for (int32_t side = 0; side < 2; ++side)
          if (numbered[side]) record.setFaceLink(side, linkOf(edge, *numbered[side]));
      }
    }

    bool changed = false;
    if (record.flags & KvGeEdgeCurveFlags::kNonManifold) {
      const KvArray<KvMdCoedge*> coedges = edge.collectCoedges();
      std::vector<KvGeEdgeFaceLink> links;
      links.reserve(size_t(coedges.length()));
      for (int32_t c = 0; c < coedges.length(); ++c)
        links.push_back(linkOf(edge, *coedges[c]));
      kvgeClassifyEdgeCurve(record, tolerances, &owner3d, &ownerUv, links.data(),
                            int32_t(links.size()));
      moveToPool(owner3d, storage_->curves3d);
      moveToPool(ownerUv, storage_->curves2d);
      for (int32_t c = 0; c < coedges.length(); ++c)
        changed = writeCoedge(edge, *coedges[c], links[size_t(c)]) || changed;
    } else {
      KvGeEdgeCurveTolerances edgeTolerances = tolerances;
      edgeTolerances.preferTolerant = boundaryEdgesFixed_ && edge.isLamina();
      kvgeClassifyEdgeCurve(record, edgeTolerances, &owner3d, &ownerUv);
      if (hasMaxDeviation() && record.type >= KvGeEdgeCurveType::kIntersection &&
          record.tolerance > maxDeviation_)
        kvgeFitEdgeCurveToVertices(record, maxDeviation_, nullptr, false, ends[0], ends[1],
                                   &owner3d, &ownerUv);
      moveToPool(owner3d, storage_->curves3d);
      moveToPool(ownerUv, storage_->curves2d);
      if (!(record.flags & KvGeEdgeCurveFlags::kNonManifold)) {
        changed =
            edge.curve3d != record.curve3d || !sameBounds(edge.domain, record.lower, record.upper);
        edge.curve3d = record.curve3d;
        edge.domain = intervalOf(record.lower, record.upper);
        KvMdCoedge* numbered[2];
        numberedCoedges(edge, numbered);
        for (int32_t side = 0; side < 2; ++side)
          if (numbered[side] && record.links[side].surface)
            changed = writeCoedge(edge, *numbered[side], record.links[side]) || changed;
        // Objects the old edge curve owned are copied into the new one before it goes.
        if (record.type == KvGeEdgeCurveType::kExact)
          edge.setEdgeCurve(nullptr);
        else if (record.type >= KvGeEdgeCurveType::kIntersection)
          edge.setEdgeCurve(new KvGeEdgeCurve(record, previousOwnership, false));
        else
          edge.invalidate(2);
        if (KvGeEdgeCurve* now = edge.ownedEdgeCurve()) record = *now->data();
      }
    }

    if (changed) {
      edge.invalidate(1);
      const KvArray<KvMdFace*> faces = edge.collectFaces();
      for (int32_t f = 0; f < faces.length(); ++f)
        if (touched.insert(faces[f]).second) touchedFaces_.pushBack(faces[f]);
    }
  }
}

void KvMdBodyRefiner::writeBackVertices() {
  for (int32_t i = 0; i < vertices_.length(); ++i) {
    KvMdVertex& vertex = *vertices_[i];
    KvGeEdgeVertexData& record = vertexResults_[size_t(i)];
    for (int32_t e = 0; e < vertex.incidentEdges.length(); ++e) {
      const KvMdEdge* edge = vertex.incidentEdges[e];
      const auto found = edgeIndex_.find(edge);
      if (!edge || found == edgeIndex_.end() || size_t(found->second) >= edgeResults_.size())
        continue;
      const KvGeEdgeCurveData& edgeRecord = edgeResults_[size_t(found->second)];
      if (!edgeRecord.curve3d) continue;
      const KvMdVertex* inCurveOrder[2] = {edge->reversed ? edge->end : edge->start,
                                           edge->reversed ? edge->start : edge->end};
      for (int32_t end = 0; end < 2; ++end)
        if (inCurveOrder[end] == &vertex) kvgeWidenVertexTolerance(record, edgeRecord, end);
    }
    vertex.point = record.point;
    if (record.mode != KvGeEdgeVertexData::kNotClassified) vertex.tolerance = record.tolerance;
  }
}

void KvMdBodyRefiner::extendSurfaces(double equalPoint) {
  struct Group {
    KvGeSurface* surface;
    KvArray<KvMdFace*> faces;
    KvGeUvBox box;
    bool boxSet = false;
  };
  std::vector<Group> groups;
  std::unordered_map<const KvGeSurface*, size_t> groupOf;
  const KvGeTolerance closedTol{1e-10, equalPoint};

  auto join = [&](KvMdFace* face, const KvGeUvBox& box) {
    auto found = groupOf.find(face->surface);
    if (found == groupOf.end()) {
      found = groupOf.emplace(face->surface, groups.size()).first;
      groups.push_back(Group{face->surface, {}, {}, false});
    }
    Group& group = groups[found->second];
    group.faces.pushBack(face);
    double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
    boundsOf(box.u, u0, u1);
    boundsOf(box.v, v0, v1);
    if (u0 > u1 || v0 > v1) return;
    if (!group.boxSet) {
      group.box = box;
      group.boxSet = true;
      return;
    }
    double g0 = 0.0, g1 = 0.0, h0 = 0.0, h1 = 0.0;
    boundsOf(group.box.u, g0, g1);
    boundsOf(group.box.v, h0, h1);
    group.box.u = intervalOf(std::min(g0, u0), std::max(g1, u1));
    group.box.v = intervalOf(std::min(h0, v0), std::max(h1, v1));
  };

  for (int32_t i = 0; i < touchedFaces_.length(); ++i) {
    KvMdFace* face = touchedFaces_[i];
    face->extents = KvGeExtents3d();
    face->uvBox = KvGeUvBox();
    if (!face->surface) continue;
    KvGeUvBox envelope;
    face->surface->getEnvelope(envelope);
    const KvGeUvBox box = faceBox(*face, envelope, closedTol);
    double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
    boundsOf(box.u, u0, u1);
    boundsOf(box.v, v0, v1);
    if (covers(envelope.u, u0, u1) && covers(envelope.v, v0, v1)) continue;
    join(face, box);
  }
  if (groups.empty()) return;

  // Faces on a surface that must grow follow it, whether or not their own edges changed.
  for (int32_t i = 0; i < storage_->faces.length(); ++i) {
    KvMdFace* face = storage_->faces[i];
    if (!face || !face->surface || !face->isAttachedToBody()) continue;
    const auto found = groupOf.find(face->surface);
    if (found == groupOf.end() || groups[found->second].faces.contains(face)) continue;
    KvGeUvBox envelope;
    face->surface->getEnvelope(envelope);
    join(face, faceBox(*face, envelope, closedTol));
  }

  for (Group& group : groups) {
    if (!group.boxSet) continue;
    KvGeRange targetU, targetV;
    boundsOf(group.box.u, targetU.lowerBound, targetU.upperBound);
    boundsOf(group.box.v, targetV.lowerBound, targetV.upperBound);
    std::unique_ptr<KvGeSurface> extended;
    // A surface kind that cannot grow is a failed extension, not a failed refinement.
    int32_t made = kExtensionFailed;
    try {
      made = kvgeExtendSurface(*group.surface, targetU, targetV, extended);
    } catch (const KvError&) {
      extended.reset();
    }
    if (made == kExtensionFailed) ++failedExtensions_;
    if (made != kExtensionMade || !extended) continue;
    KvGeSurface* surface = extended.release();
    storage_->surfaces.pushBack(surface);
    for (int32_t f = 0; f < group.faces.length(); ++f) {
      KvMdFace* face = group.faces[f];
      face->surface = surface;
      face->extents = KvGeExtents3d();
      face->uvBox = KvGeUvBox();
      const KvArray<KvMdEdge*> edges = face->collectEdges();
      for (int32_t e = 0; e < edges.length(); ++e) {
        KvGeEdgeCurve* curve = edges[e]->ownedEdgeCurve();
        if (!curve) continue;
        KvGeEdgeCurveData* data = curve->data();
        for (KvGeEdgeFaceLink& link : data->links)
          if (link.surface == group.surface) link.surface = surface;
      }
    }
  }
}

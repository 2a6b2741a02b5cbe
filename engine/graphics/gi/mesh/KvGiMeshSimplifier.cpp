#include "KvGiMeshSimplifier.h"

#include <algorithm>
#include <map>

#include "KvGiProgressiveMeshCore.h"
#include "KvRaise.h"

namespace {

using Mesh = KvGiFullMesh;

KvGeVector3d faceNormal(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c) {
  return (b - a).cross(c - a);
}

std::vector<int32_t> sortedIds(const std::vector<Mesh::Vertex*>& vs) {
  std::vector<int32_t> ids;
  for (const Mesh::Vertex* v : vs) ids.push_back(v->id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

const KvGiFullMesh::HalfEdge* KvGiMeshSimplifier::keptToRemoved(const Mesh::Edge* edge) const {
  // An inner edge keeps its boundary end: the removed vertex's faces must close round it, or the
  // split that undoes the collapse could not rotate from one opposite vertex to the other.
  const Mesh::HalfEdge* h = edge->halfEdge;
  if (h->twin && !mesh_.isBoundary(Mesh::startOf(h)) && mesh_.isBoundary(h->end)) return h->twin;
  return h;
}

int32_t KvGiMeshSimplifier::boundaryEdgesAt(const Mesh::Vertex* v) const {
  int32_t n = 0;
  for (const Mesh::HalfEdge* h : v->outgoing) {
    if (!h->twin) ++n;
    if (!h->previous->twin) ++n;
  }
  return n;
}

double KvGiMeshSimplifier::evaluateCollapse(const Mesh::Edge* edge, uint8_t& placement) const {
  const double refused = options_.infiniteCost;
  placement = 1;
  const Mesh::HalfEdge* h = keptToRemoved(edge);
  const Mesh::Vertex* v = Mesh::startOf(h);
  const Mesh::Vertex* u = h->end;
  if (!mesh_.canCollapse(edge)) return refused;
  if (mesh_.edgeCountAt(v) + mesh_.edgeCountAt(u) + (h->twin ? 0 : 1) - 4 > 32) return refused;
  const Mesh::Vertex* a = Mesh::opposite(h);
  const Mesh::Vertex* b = h->twin ? Mesh::opposite(h->twin) : nullptr;
  // Two faces on the same three vertices (a pillow) and a mesh collapsing to nothing have no
  // surface left to refine from.
  if (a == b) return refused;
  const size_t removedFaces = h->twin ? 2 : 1;
  if (mesh_.faces().size() <= removedFaces) return refused;
  const Mesh::Face* left = h->face;
  const Mesh::Face* right = h->twin ? h->twin->face : nullptr;
  std::vector<std::vector<int32_t>> atV;
  for (const Mesh::HalfEdge* o : v->outgoing)
    if (o->face != left && o->face != right) atV.push_back(sortedIds(Mesh::faceVertices(o->face)));
  for (const Mesh::HalfEdge* o : u->outgoing) {
    if (o->face == left || o->face == right) continue;
    std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(o->face);
    for (Mesh::Vertex*& x : loop)
      if (x == u) x = const_cast<Mesh::Vertex*>(v);
    const std::vector<int32_t> ids = sortedIds(loop);
    if (std::find(atV.begin(), atV.end(), ids) != atV.end()) return refused;
  }

  // Boundary vertices stay on the boundary, corners where they are.
  const int32_t kv = boundaryEdgesAt(v);
  const int32_t ku = boundaryEdgesAt(u);
  if (!h->twin) {
    const bool vCorner = kv >= 3, uCorner = ku >= 3;
    placement = vCorner && !uCorner ? 2 : (!vCorner && uCorner ? 0 : 1);
  } else {
    placement = kv > 0 && ku == 0 ? 2 : (kv == 0 && ku > 0 ? 0 : 1);
  }
  const double t = placement / 2.0;
  const KvGePoint3d p = u->position + (v->position - u->position) * t;

  // A fan that would turn a face over is refused.
  for (const Mesh::Vertex* end : {v, u}) {
    for (const Mesh::HalfEdge* o : end->outgoing) {
      if (o->face == left || o->face == right) continue;
      const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(o->face);
      KvGePoint3d before[3], after[3];
      for (size_t k = 0; k < 3; ++k) {
        before[k] = loop[k]->position;
        after[k] = (loop[k] == v || loop[k] == u) ? p : loop[k]->position;
      }
      const KvGeVector3d nb = faceNormal(before[0], before[1], before[2]);
      const KvGeVector3d na = faceNormal(after[0], after[1], after[2]);
      if (!(nb.dotProduct(na) > 0.0)) return refused;
    }
  }
  const double length = (v->position - u->position).length();
  return std::max(length * length, 0.0) + options_.minCost;
}

void KvGiMeshSimplifier::performCollapse(Mesh::Edge* edge, uint8_t placement) {
  const Mesh::HalfEdge* h = keptToRemoved(edge);
  Mesh::Vertex* kept = Mesh::startOf(h);
  Mesh::Vertex* removed = h->end;
  CollapseRecord r;
  for (const Mesh::Face* f : {h->face, h->twin ? h->twin->face : nullptr}) {
    if (!f) continue;
    CollapseRecord::RemovedFace entry;
    entry.id = f->id;
    for (const Mesh::Vertex* x : Mesh::faceVertices(f)) entry.vertices.push_back(x->id);
    r.removedFaces.push_back(entry);
  }
  r.keptId = kept->id;
  r.removedId = removed->id;
  r.leftVertexId = Mesh::opposite(h)->id;
  r.leftFaceId = h->face->id;
  if (h->twin) {
    r.rightVertexId = Mesh::opposite(h->twin)->id;
    r.rightFaceId = h->twin->face->id;
  }
  r.keptPosition = kept->position;
  r.removedPosition = removed->position;
  r.placement = placement;
  r.newPosition = removed->position + (kept->position - removed->position) * (placement / 2.0);
  mesh_.collapseEdge(edge, kept);
  kept->position = r.newPosition;
  records_.push_back(std::move(r));
}

void KvGiMeshSimplifier::simplify() {
  extents_ = KvGeExtents3d();
  bool any = false;
  for (const auto& entry : mesh_.vertices()) {
    if (!any) extents_ = KvGeExtents3d(entry.second->position, entry.second->position);
    extents_.include(entry.second->position);
    any = true;
  }
  optimize();
}

void KvGiMeshSimplifier::optimize() {
  CostSet costs;
  auto insert = [&](Mesh::Edge* e) {
    uint8_t q = 1;
    e->cost = evaluateCollapse(e, q);
    costs.insert({{e->cost, e->serial}, e});
  };
  auto erase = [&](Mesh::Edge* e) { costs.erase({{e->cost, e->serial}, e}); };
  std::set<Mesh::Edge*> seen;
  for (const auto& entry : mesh_.vertices())
    for (Mesh::HalfEdge* o : entry.second->outgoing)
      if (seen.insert(o->edge).second) insert(o->edge);

  const double infinite = options_.infiniteCost;
  while (!costs.empty() &&
         static_cast<int64_t>(mesh_.faces().size()) > options_.targetFaceCount &&
         static_cast<int64_t>(mesh_.vertices().size()) > options_.targetVertexCount) {
    const auto top = costs.begin();
    const double h = top->first.first;
    if (h >= infinite || std::abs(h - infinite) < 1e-8) break;
    Mesh::Edge* e = top->second;
    costs.erase(top);
    // With no second cost the threshold is the edge's own: taking 0 there would put the last
    // finite edge back for ever.
    const double j = costs.empty() ? h : costs.begin()->first.first;
    const double threshold = h + options_.lazyFactor * (j - h) + options_.minCost;
    uint8_t q = 1;
    const double m = evaluateCollapse(e, q);
    if (m > threshold || m >= infinite) {
      e->cost = m;
      costs.insert({{m, e->serial}, e});
      continue;
    }
    Mesh::Vertex* kept = Mesh::startOf(keptToRemoved(e));
    Mesh::Vertex* removed = keptToRemoved(e)->end;
    for (Mesh::Edge* x : mesh_.edgesAt(kept)) erase(x);
    for (Mesh::Edge* x : mesh_.edgesAt(removed)) erase(x);
    performCollapse(e, q);
    for (Mesh::Edge* x : mesh_.edgesAt(kept)) insert(x);
    for (Mesh::HalfEdge* o : kept->outgoing) {
      Mesh::Edge* across = o->next->edge;
      erase(across);
      insert(across);
    }
  }
}

std::unique_ptr<KvGiProgressiveMeshCore> KvGiMeshSimplifier::buildProgressiveMesh() {
  auto core = std::make_unique<KvGiProgressiveMeshCore>();
  core->setExtents(extents_);
  std::map<int32_t, int32_t> vertexIndex;
  for (const auto& entry : mesh_.vertices()) {
    const int32_t i = static_cast<int32_t>(core->positions().size());
    vertexIndex[entry.first] = i;
    core->positions().push_back(entry.second->position);
    // Without corner data every corner at a vertex shares the vertex's one wedge.
    KvGiProgressiveMeshCore::Wedge w;
    w.vertex = i;
    core->wedges().push_back(w);
  }
  std::map<int32_t, int32_t> faceIndex;
  for (const auto& entry : mesh_.faces()) {
    faceIndex[entry.first] = static_cast<int32_t>(core->faces().size());
    KvGiProgressiveMeshCore::Face f;
    const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(entry.second.get());
    if (loop.size() != 3) kvrxThrowInvalidIndex();
    for (size_t k = 0; k < 3; ++k) {
      f.wedge[k] = vertexIndex.at(loop[k]->id);
      f.edgeKey[k] = 0;
    }
    core->faces().push_back(f);
  }
  for (const auto& entry : mesh_.faces()) {
    KvGiProgressiveMeshCore::Adjacency a{-1, -1, -1};
    const Mesh::HalfEdge* h = entry.second->halfEdge;
    for (size_t k = 0; k < 3; ++k, h = h->next) {
      const Mesh::HalfEdge* across = h->previous->twin;
      a[k] = across ? faceIndex.at(across->face->id) : -1;
    }
    core->adjacency().push_back(a);
  }
  faceIndex_ = std::move(faceIndex);
  int32_t faceCount = static_cast<int32_t>(core->faces().size());
  for (auto it = records_.rbegin(); it != records_.rend(); ++it)
    core->appendSplit(makeVertexSplit(*it, faceCount));
  core->setCurrentLevel(0);
  return core;
}

std::unique_ptr<KvGiVertexSplit> KvGiMeshSimplifier::makeVertexSplit(const CollapseRecord& r,
                                                                     int32_t& faceCount) {
  auto lookup = [this](int32_t id) {
    Mesh::Vertex* v = mesh_.vertexById(id);
    if (!v) kvrxThrowInvalidIndex();
    return v;
  };
  auto faceIndexOf = [this](int32_t id) {
    const auto it = faceIndex_.find(id);
    if (it == faceIndex_.end()) kvrxThrowInvalidIndex();
    return it->second;
  };
  Mesh::Vertex* k = lookup(r.keptId);
  Mesh::Vertex* vl = lookup(r.leftVertexId);
  Mesh::Vertex* vr = r.rightVertexId != 0 ? lookup(r.rightVertexId) : nullptr;

  auto split = std::make_unique<KvGiVertexSplit>();
  int32_t rotation = 0;
  if (vr) {
    Mesh::Vertex* cur = vl;
    const size_t bound = mesh_.faces().size() + 1;
    while (cur != vr) {
      Mesh::HalfEdge* h = mesh_.findHalfEdge(cur, k);
      if (!h || static_cast<size_t>(rotation) > bound) kvrxThrowInvalidIndex();
      cur = Mesh::opposite(h);
      ++rotation;
    }
    rotation += 1;
  } else {
    rotation = mesh_.findHalfEdge(vl, k) ? 1 : 0;
  }
  split->rotationCount = rotation;
  Mesh::HalfEdge* refEdge = rotation != 0 ? mesh_.findHalfEdge(vl, k) : mesh_.findHalfEdge(k, vl);
  if (!refEdge) kvrxThrowInvalidIndex();
  split->referenceFace = faceIndexOf(refEdge->face->id);
  const std::vector<Mesh::Vertex*> refLoop = Mesh::faceVertices(refEdge->face);
  uint32_t corner = 3;
  for (uint32_t c = 0; c < refLoop.size(); ++c)
    if (refLoop[c] == k) corner = c;
  uint32_t code = corner | (uint32_t(r.placement) << 2);
  const KvGePoint3d parent = k->position;

  Mesh::Vertex* vt = mesh_.splitVertex(k, vl, vr, r.removedId);
  int32_t firstIndex = faceCount, secondIndex = faceCount + 1;
  for (auto it = r.removedFaces.rbegin(); it != r.removedFaces.rend(); ++it) {
    std::vector<int32_t> ids = it->vertices;
    const auto start = std::find(ids.begin(), ids.end(), r.keptId);
    if (start == ids.end()) kvrxThrowInvalidIndex();
    std::rotate(ids.begin(), start, ids.end());
    std::vector<Mesh::Vertex*> loop;
    for (int32_t id : ids) loop.push_back(lookup(id));
    if (mesh_.validateFace(loop, false) != Mesh::kFaceOk) kvrxThrowInvalidIndex();
    mesh_.addFace(it->id, loop);
    const bool withRight = vr && std::find(ids.begin(), ids.end(), r.rightVertexId) != ids.end();
    faceIndex_[it->id] = withRight ? secondIndex : firstIndex;
  }
  k->position = r.keptPosition;
  vt->position = r.removedPosition;
  const bool two = vr != nullptr;
  faceCount += two ? 2 : 1;

  // Without corner data two corners of a vertex agree whenever both faces exist.
  Mesh::HalfEdge* e = mesh_.findHalfEdge(k, vt);
  Mesh::HalfEdge* m = two ? mesh_.findHalfEdge(vt, k) : nullptr;
  if (!e || (two && !m)) kvrxThrowInvalidIndex();
  Mesh::HalfEdge* l = e->previous;
  const bool b4 = l->twin != nullptr;
  const bool b5 = two ? m->next->twin != nullptr : true;
  const bool b6 = two;
  const bool b7 = e->next->twin != nullptr;
  const bool b8 = two ? m->previous->twin != nullptr : true;
  const bool b9 = two;
  code |= uint32_t(b4) << 4 | uint32_t(b5) << 5 | uint32_t(b6) << 6 | uint32_t(b7) << 7 |
          uint32_t(b8) << 8 | uint32_t(b9) << 9;
  code |= uint32_t(e->next->twin ? 0 : (l->twin ? 1 : 2)) << 10;
  if (two) code |= uint32_t(m->previous->twin ? 0 : (m->next->twin ? 1 : 2)) << 12;
  split->code = code;
  split->firstEdgeKeys = {0, 0, 0};
  split->secondEdgeKeys = {0, 0, 0};

  const KvGePoint3d a = vt->position;
  const KvGePoint3d b = k->position;
  if (r.placement == 0) {
    split->largeDelta = b - parent;
    split->smallDelta = a - parent;
  } else if (r.placement == 1) {
    const KvGePoint3d mid = a + (b - a) * 0.5;
    split->largeDelta = a - mid;
    split->smallDelta = mid - parent;
  } else {
    split->largeDelta = a - parent;
    split->smallDelta = b - parent;
  }
  return split;
}

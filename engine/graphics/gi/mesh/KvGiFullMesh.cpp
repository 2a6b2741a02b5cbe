#include "KvGiFullMesh.h"

#include <algorithm>

#include "KvGeTolerance.h"

KvGiFullMesh::~KvGiFullMesh() { clear(); }

void KvGiFullMesh::clear() {
  while (!faces_.empty()) removeFace(faces_.begin()->second.get());
  vertices_.clear();
  nextVertexId_ = 1;
  nextFaceId_ = 1;
  edgeCount_ = 0;
}

KvGiFullMesh::Vertex* KvGiFullMesh::addVertex(int32_t id, const KvGePoint3d& point) {
  auto v = std::make_unique<Vertex>();
  v->id = id;
  v->position = point;
  v->outgoing.reserve(8);
  Vertex* raw = v.get();
  vertices_[id] = std::move(v);
  if (nextVertexId_ <= id) nextVertexId_ = id + 1;
  return raw;
}

KvGiFullMesh::Vertex* KvGiFullMesh::vertexById(int32_t id) const {
  const auto it = vertices_.find(id);
  return it == vertices_.end() ? nullptr : it->second.get();
}

KvGiFullMesh::Face* KvGiFullMesh::faceById(int32_t id) const {
  const auto it = faces_.find(id);
  return it == faces_.end() ? nullptr : it->second.get();
}

KvGiFullMesh::FaceCheck KvGiFullMesh::validateFace(const std::vector<Vertex*>& loop,
                                                   bool checkNormal) const {
  if (loop.size() != 3) return kNotATriangle;
  Vertex* a = loop[0];
  Vertex* b = loop[1];
  Vertex* c = loop[2];
  if (a == b || b == c || a == c) return kRepeatedVertex;
  if (findHalfEdge(c, a) || findHalfEdge(a, b) || findHalfEdge(b, c)) return kDirectedEdgeInUse;
  if (checkNormal) {
    const KvGeVector3d n = (a->position - b->position).cross(a->position - c->position);
    if (!(n.length() > kvgeDefaultTolerance.equalPoint)) return kDegenerateNormal;
  }
  return kFaceOk;
}

KvGiFullMesh::Face* KvGiFullMesh::addFace(int32_t id, const std::vector<Vertex*>& loop) {
  auto f = std::make_unique<Face>();
  f->id = id;
  Face* face = f.get();
  faces_[id] = std::move(f);
  if (nextFaceId_ <= id) nextFaceId_ = id + 1;
  const size_t n = loop.size();
  std::vector<HalfEdge*> cycle(n);
  for (size_t k = 0; k < n; ++k) {
    HalfEdge* h = new HalfEdge;
    h->end = loop[(k + 1) % n];
    h->previous = k == 0 ? nullptr : cycle[k - 1];
    h->face = face;
    cycle[k] = h;
    linkHalfEdge(h, loop[k]);
  }
  for (size_t k = 1; k < n; ++k) cycle[k - 1]->next = cycle[k];
  cycle[0]->previous = cycle[n - 1];
  cycle[n - 1]->next = cycle[0];
  face->halfEdge = cycle[n - 1];
  return face;
}

void KvGiFullMesh::removeFace(Face* face) {
  std::vector<HalfEdge*> cycle;
  HalfEdge* h = face->halfEdge;
  do {
    cycle.push_back(h);
    h = h->next;
  } while (h != face->halfEdge);
  std::vector<Vertex*> starts;
  for (HalfEdge* e : cycle) starts.push_back(startOf(e));
  for (size_t k = 0; k < cycle.size(); ++k) {
    unlinkHalfEdge(cycle[k], starts[k]);
    delete cycle[k];
  }
  faces_.erase(face->id);
}

void KvGiFullMesh::linkHalfEdge(HalfEdge* h, Vertex* start) {
  start->outgoing.push_back(h);
  for (HalfEdge* o : h->end->outgoing) {
    if (o->end != start || o->twin) continue;
    h->twin = o;
    o->twin = h;
    h->edge = o->edge;
    if (o->end->id < h->end->id) h->edge->halfEdge = h;
    return;
  }
  ++edgeCount_;
  h->edge = new Edge;
  h->edge->halfEdge = h;
  h->edge->serial = nextEdgeSerial_++;
}

void KvGiFullMesh::unlinkHalfEdge(HalfEdge* h, Vertex* vertex) {
  if (h->twin) {
    h->twin->twin = nullptr;
    if (h->edge->halfEdge == h) h->edge->halfEdge = h->twin;
    h->twin = nullptr;
  } else if (h->edge) {
    --edgeCount_;
    delete h->edge;
  }
  h->edge = nullptr;
  auto& out = vertex->outgoing;
  const auto it = std::find(out.begin(), out.end(), h);
  if (it != out.end()) out.erase(it);
}

bool KvGiFullMesh::isNice() const {
  for (const auto& entry : vertices_) {
    const Vertex* v = entry.second.get();
    if (v->outgoing.empty()) continue;
    HalfEdge* r = v->outgoing.front()->previous;
    size_t count = 1;
    HalfEdge* cur = r;
    bool open = false;
    for (;;) {
      HalfEdge* t = cur->next->twin;
      if (!t) {
        open = true;
        break;
      }
      if (t == r) break;
      // A fan that never returns to its start would count past its half-edges: singular.
      if (++count > v->outgoing.size()) break;
      cur = t;
    }
    if (open) {
      cur = r;
      while (cur->twin && count <= v->outgoing.size()) {
        cur = cur->twin->previous;
        ++count;
      }
    }
    if (count != v->outgoing.size()) return false;
  }
  for (const auto& entry : faces_) {
    const Face* f = entry.second.get();
    const Face* other = nullptr;
    int twins = 0;
    bool same = true;
    const HalfEdge* h = f->halfEdge;
    do {
      if (h->twin) {
        if (twins++ == 0)
          other = h->twin->face;
        else if (h->twin->face != other)
          same = false;
      }
      h = h->next;
    } while (h != f->halfEdge);
    if (twins >= 2 && same) return false;
  }
  return true;
}

KvGiFullMesh::HalfEdge* KvGiFullMesh::findHalfEdge(const Vertex* from, const Vertex* to) const {
  for (HalfEdge* h : from->outgoing)
    if (h->end == to) return h;
  return nullptr;
}

KvGiFullMesh::Edge* KvGiFullMesh::findEdge(const Vertex* a, const Vertex* b) const {
  if (HalfEdge* h = findHalfEdge(a, b)) return h->edge;
  if (HalfEdge* h = findHalfEdge(b, a)) return h->edge;
  return nullptr;
}

std::vector<KvGiFullMesh::Vertex*> KvGiFullMesh::faceVertices(const Face* face) {
  std::vector<Vertex*> out;
  const HalfEdge* h = face->halfEdge;
  do {
    out.push_back(h->end);
    h = h->next;
  } while (h != face->halfEdge);
  return out;
}

bool KvGiFullMesh::isBoundary(const Vertex* v) const {
  if (v->outgoing.empty()) return true;
  for (const HalfEdge* h : v->outgoing)
    if (!h->twin) return true;
  return false;
}

int32_t KvGiFullMesh::edgeCountAt(const Vertex* v) const {
  int32_t n = 0;
  for (const HalfEdge* h : v->outgoing) n += h->twin ? 1 : 2;
  return n;
}

std::vector<KvGiFullMesh::Vertex*> KvGiFullMesh::neighbours(const Vertex* v) const {
  std::vector<Vertex*> out;
  auto add = [&out](Vertex* n) {
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  };
  for (const HalfEdge* h : v->outgoing) {
    add(h->end);
    if (!h->previous->twin) add(startOf(h->previous));
  }
  return out;
}

std::vector<KvGiFullMesh::Edge*> KvGiFullMesh::edgesAt(const Vertex* v) const {
  std::vector<Edge*> out;
  auto add = [&out](Edge* e) {
    if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
  };
  for (const HalfEdge* h : v->outgoing) {
    add(h->edge);
    if (!h->previous->twin) add(h->previous->edge);
  }
  return out;
}

bool KvGiFullMesh::canCollapse(const Edge* edge) const {
  const HalfEdge* h = edge->halfEdge;
  const Vertex* v = startOf(h);
  const Vertex* u = h->end;
  const Vertex* a = opposite(h);
  const Vertex* b = h->twin ? opposite(h->twin) : nullptr;
  // Link condition, from both ends: a common neighbour other than the two opposite vertices
  // would leave two edges on one vertex pair.
  for (const Vertex* n : neighbours(u))
    if (n != v && n != a && n != b && findEdge(n, v)) return false;
  for (const Vertex* n : neighbours(v))
    if (n != u && n != a && n != b && findEdge(n, u)) return false;
  // An inner edge between two boundary vertices would pinch the surface.
  if (h->twin && isBoundary(v) && isBoundary(u)) return false;
  return true;
}

void KvGiFullMesh::collapseEdge(Edge* edge, Vertex* kept) {
  HalfEdge* h = edge->halfEdge;
  Vertex* removed = startOf(h) == kept ? h->end : startOf(h);
  const bool keptOnBoundary = isBoundary(kept);
  const bool removedOnBoundary = isBoundary(removed);
  if (HalfEdge* kr = findHalfEdge(kept, removed)) removeFace(kr->face);
  if (HalfEdge* rk = findHalfEdge(removed, kept)) removeFace(rk->face);
  std::vector<HalfEdge*> incoming;
  for (HalfEdge* o : removed->outgoing) incoming.push_back(o->previous);
  for (HalfEdge* in : incoming) {
    Vertex* start = startOf(in);
    HalfEdge* next = in->next;
    unlinkHalfEdge(in, start);
    unlinkHalfEdge(next, removed);
    in->end = kept;
    linkHalfEdge(in, start);
    linkHalfEdge(next, kept);
  }
  if (keptOnBoundary == removedOnBoundary)
    kept->position = kept->position + (removed->position - kept->position) * 0.5;
  else if (removedOnBoundary)
    kept->position = removed->position;
  vertices_.erase(removed->id);
}

KvGiFullMesh::Vertex* KvGiFullMesh::splitVertex(Vertex* vertex, Vertex* left, Vertex* right,
                                                int32_t newId) {
  Vertex* vt = addVertex(newId > 0 ? newId : nextVertexId_);
  std::vector<HalfEdge*> collected;
  auto seen = [&collected](HalfEdge* x) {
    return std::find(collected.begin(), collected.end(), x) != collected.end();
  };
  bool reachedBoundary = true;
  if (left) {
    HalfEdge* cur = findHalfEdge(left, vertex);
    while (cur && !seen(cur)) {
      collected.push_back(cur);
      if (right && cur->next->end == right) {
        reachedBoundary = false;
        break;
      }
      cur = cur->next->twin;
    }
  }
  if (reachedBoundary && right) {
    HalfEdge* out = findHalfEdge(vertex, right);
    while (out) {
      HalfEdge* in = out->previous;
      if (seen(in)) break;
      collected.push_back(in);
      out = in->twin;
    }
  }
  for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
    HalfEdge* in = *it;
    Vertex* start = startOf(in);
    HalfEdge* next = in->next;
    unlinkHalfEdge(in, start);
    unlinkHalfEdge(next, vertex);
    in->end = vt;
    linkHalfEdge(in, start);
    linkHalfEdge(next, vt);
  }
  return vt;
}

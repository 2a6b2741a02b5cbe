#include "KvGiFullMesh.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "KvGeTolerance.h"
#include "KvMeshVertexNormals.h"
#include "KvRaise.h"

namespace {

constexpr double kCornerTolerance = 1e-10;

KvGeVector3d unitOrAsIs(const KvGeVector3d& v) {
  const double length = v.length();
  return length > kCornerTolerance ? v * (1.0 / length) : v;
}

bool sameVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  return std::abs(a.x - b.x) <= kCornerTolerance && std::abs(a.y - b.y) <= kCornerTolerance &&
         std::abs(a.z - b.z) <= kCornerTolerance;
}

bool samePoint(const KvGePoint3d& a, const KvGePoint3d& b) {
  return std::abs(a.x - b.x) <= kCornerTolerance && std::abs(a.y - b.y) <= kCornerTolerance &&
         std::abs(a.z - b.z) <= kCornerTolerance;
}

template <class T>
const T& entryFor(const std::vector<T>& values, int32_t id) {
  if (id < 1 || size_t(id) > values.size()) kvrxThrowInvalidIndex();
  return values[size_t(id) - 1];
}

// The full mesh as the crease-aware vertex normals read it: faces and vertices by id, edges
// numbered as they are first met.
class FullMeshAdjacency final : public KvMeshAdjacency {
 public:
  explicit FullMeshAdjacency(const KvGiFullMesh& mesh) : mesh_(mesh) {}
  KvGePoint3d vertexPosition(int32_t vertex) const override {
    const KvGiFullMesh::Vertex* v = mesh_.vertexById(vertex);
    return v ? v->position : KvGePoint3d();
  }
  void vertexCorners(int32_t vertex, std::vector<Corner>& corners) const override {
    corners.clear();
    const KvGiFullMesh::Vertex* v = mesh_.vertexById(vertex);
    if (!v) return;
    for (const KvGiFullMesh::HalfEdge* o : v->outgoing)
      corners.push_back({o->face->id, number(o->previous->edge), number(o->edge)});
  }
  int32_t otherFace(int32_t edge, int32_t face) const override {
    const KvGiFullMesh::HalfEdge* h = edges_.at(size_t(edge))->halfEdge;
    if (h->face->id != face) return h->face->id;
    return h->twin ? h->twin->face->id : -1;
  }
  int32_t otherVertex(int32_t edge, int32_t vertex) const override {
    const KvGiFullMesh::HalfEdge* h = edges_.at(size_t(edge))->halfEdge;
    const KvGiFullMesh::Vertex* start = KvGiFullMesh::startOf(h);
    return start->id == vertex ? h->end->id : start->id;
  }
  bool isBreakEdge(int32_t edge) const override {
    const KvGiFullMesh::Edge* e = edges_.at(size_t(edge));
    return !e->halfEdge->twin || (e->flags & KvGiFullMesh::kReplacedDiscontinuity);
  }
  void faceLoop(int32_t face, KvMeshPolygon& positions) const override {
    positions.clear();
    if (const KvGiFullMesh::Face* f = mesh_.faceById(face))
      for (const KvGiFullMesh::Vertex* v : KvGiFullMesh::faceVertices(f))
        positions.push_back(v->position);
  }

 private:
  int32_t number(const KvGiFullMesh::Edge* e) const {
    const auto found = numbers_.find(e);
    if (found != numbers_.end()) return found->second;
    const int32_t n = int32_t(edges_.size());
    edges_.push_back(e);
    numbers_.emplace(e, n);
    return n;
  }
  const KvGiFullMesh& mesh_;
  mutable std::vector<const KvGiFullMesh::Edge*> edges_;
  mutable std::unordered_map<const KvGiFullMesh::Edge*, int32_t> numbers_;
};

}  // namespace

bool KvGiFullMesh::FaceAttributeLess::operator()(const FaceAttribute& a,
                                                 const FaceAttribute& b) const {
  if (a.first != b.first) return std::less<const void*>()(a.first, b.first);
  const uint8_t ma = a.second.colorMethod();
  const uint8_t mb = b.second.colorMethod();
  if (ma != mb) return ma < mb;
  if (ma == KvCmEntityColor::kByColor) return (a.second.color() & 0xFFFFFF) < (b.second.color() & 0xFFFFFF);
  if (ma == KvCmEntityColor::kByACI || ma == KvCmEntityColor::kLayerFrozen)
    return (a.second.color() & 0xFFFF) < (b.second.color() & 0xFFFF);
  return false;
}

KvGiFullMesh::~KvGiFullMesh() { clear(); }

// The corner table and the attribute and edge-data maps go too, so that a refilled mesh hands out
// those ids from 1 again as it does its vertex and face ids.
void KvGiFullMesh::clear() {
  // Everything goes, so nothing is unlinked: the edges are gathered at their own half-edges and
  // then deleted with the half-edges, without the vertex-sized search of an unlink per half-edge.
  std::vector<Edge*> edges;
  for (const auto& entry : faces_) {
    const HalfEdge* h = entry.second->halfEdge;
    do {
      if (h->edge && h->edge->halfEdge == h) edges.push_back(h->edge);
      h = h->next;
    } while (h != entry.second->halfEdge);
  }
  for (const auto& entry : faces_) {
    HalfEdge* first = entry.second->halfEdge;
    HalfEdge* h = first;
    do {
      HalfEdge* next = h->next;
      delete h;
      h = next;
    } while (h != first);
  }
  for (Edge* e : edges) delete e;
  faces_.clear();
  directed_.clear();
  vertices_.clear();
  nextVertexId_ = 1;
  nextFaceId_ = 1;
  edgeCount_ = 0;
  cornerData_.clear();
  faceAttributes_.clear();
  edgeDataIds_.clear();
  hasColors_ = false;
  hasVertexData_ = false;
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
  directed_.emplace(std::make_pair(start, h->end), h);
  const auto reverse = directed_.equal_range(std::make_pair(h->end, start));
  HalfEdge* found = nullptr;
  if (reverse.first != reverse.second && std::next(reverse.first) == reverse.second) {
    found = reverse.first->second->twin ? nullptr : reverse.first->second;
  } else if (reverse.first != reverse.second) {
    for (HalfEdge* o : h->end->outgoing) {
      // A half-edge already twinned keeps its twin: a third face on one edge would otherwise
      // leave a twin that does not point back.
      if (o->end != start || o->twin) continue;
      found = o;
      break;
    }
  }
  if (HalfEdge* o = found) {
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
  const auto range = directed_.equal_range(std::make_pair(vertex, h->end));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == h) {
      directed_.erase(it);
      break;
    }
  auto& out = vertex->outgoing;
  const auto it = std::find(out.begin(), out.end(), h);
  if (it != out.end()) out.erase(it);
}

void KvGiFullMesh::setFaceData(const std::vector<KvCmEntityColor>* colors,
                               const std::vector<const void*>* materials) {
  for (const auto& entry : faces_) {
    Face* f = entry.second.get();
    f->flags |= kAttributeValid;
    if (!colors && !materials) {
      f->attributeId = 0;
      continue;
    }
    const FaceAttribute key(materials ? entryFor(*materials, f->id) : nullptr,
                            colors ? entryFor(*colors, f->id)
                                   : KvCmEntityColor(uint32_t(KvCmEntityColor::kNone) << 24));
    const auto found = faceAttributes_.find(key);
    if (found != faceAttributes_.end()) {
      f->attributeId = found->second;
    } else {
      f->attributeId = int32_t(faceAttributes_.size()) + 1;
      faceAttributes_.emplace(key, f->attributeId);
    }
  }
}

void KvGiFullMesh::setEdgeData(const std::vector<uint8_t>* bytes) {
  for (const auto& entry : faces_) {
    Face* f = entry.second.get();
    HalfEdge* h = f->halfEdge;
    for (int32_t k = 0; k < 3; ++k, h = h->next) {
      h->flags |= kEdgeDataValid;
      if (!bytes) {
        h->edgeDataId = 0;
        continue;
      }
      if (f->id < 1) kvrxThrowInvalidIndex();
      const size_t at = 3 * (size_t(f->id) - 1) + size_t(k);
      if (at >= bytes->size()) kvrxThrowInvalidIndex();
      const uint8_t byte = (*bytes)[at];
      const auto found = edgeDataIds_.find(byte);
      if (found != edgeDataIds_.end()) {
        h->edgeDataId = found->second;
      } else {
        h->edgeDataId = int32_t(edgeDataIds_.size()) + 1;
        edgeDataIds_.emplace(byte, h->edgeDataId);
      }
    }
  }
}

void KvGiFullMesh::setVertexData(const std::vector<KvGeVector3d>* normals,
                                 const std::vector<KvCmEntityColor>* colors,
                                 const std::vector<KvGePoint3d>* mappings) {
  cornerData_.assign(vertices_.size() + 1, CornerData());
  const FullMeshAdjacency adjacency(*this);
  KvMeshVertexNormalRecord fans;
  for (const auto& entry : vertices_) {
    Vertex* v = entry.second.get();
    hasVertexData_ = true;
    // Per face when the faces around the vertex form more than one fan (creases, boundaries).
    std::map<int32_t, KvGeVector3d> faceNormals;
    KvGeVector3d vertexNormal(0, 0, 0);
    if (normals && entryFor(*normals, v->id).length() > kCornerTolerance) {
      vertexNormal = entryFor(*normals, v->id);
    } else if (!v->outgoing.empty()) {
      kvMeshComputeVertexNormals(adjacency, v->id, fans);
      faceNormals = fans.faceNormals;
      vertexNormal = fans.vertexNormal;
    }
    const auto normalIn = [&](const Face* f) {
      if (faceNormals.empty()) return unitOrAsIs(vertexNormal);
      const auto found = faceNormals.find(f->id);
      return unitOrAsIs(found == faceNormals.end() ? KvGeVector3d(0, 0, 0) : found->second);
    };
    CornerData base;
    if (colors) base.color = entryFor(*colors, v->id);
    if (mappings) base.mapping = entryFor(*mappings, v->id);
    std::set<const HalfEdge*> handled;
    // A rotation meets each incoming half-edge at most once; the bound holds on damaged fans too.
    const size_t bound = v->outgoing.size();
    for (const HalfEdge* o : v->outgoing) {
      HalfEdge* p = o->previous;
      if (handled.count(p)) continue;
      CornerData record = base;
      record.normal = normalIn(p->face);
      const int32_t index = int32_t(cornerData_.size());
      cornerData_.push_back(record);
      p->cornerIndex = index;
      p->flags |= kCornerValid;
      handled.insert(p);
      const auto shares = [&](const HalfEdge* q) {
        return q->face->attributeId == p->face->attributeId &&
               sameVector(normalIn(q->face), record.normal) && samePoint(base.mapping, record.mapping);
      };
      for (int pass = 0; pass < 2; ++pass) {
        HalfEdge* q = pass == 0 ? (p->twin ? p->twin->previous : nullptr) : p->next->twin;
        for (size_t step = 0; q && q != p && step < bound; ++step) {
          if (handled.count(q) || !shares(q)) break;
          q->cornerIndex = index;
          q->flags |= kCornerValid;
          handled.insert(q);
          q = pass == 0 ? (q->twin ? q->twin->previous : nullptr) : q->next->twin;
        }
      }
    }
  }
  if (colors) hasColors_ = true;
}

int32_t KvGiFullMesh::discontinuityCount(const Vertex* v) const {
  int32_t n = 0;
  for (const HalfEdge* o : v->outgoing) {
    if (isDiscontinuity(o->edge)) ++n;
    // A boundary edge that only arrives at the vertex has no outgoing half-edge of its own.
    if (!o->previous->twin) ++n;
  }
  return n;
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
    if (count != v->outgoing.size()) {
      if (sink_) sink_("KvGiFullMesh::isNice: singular vertex detected\n");
      return false;
    }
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
    if (twins >= 2 && same) {
      if (sink_) sink_("KvGiFullMesh::isNice: non-manifold face detected\n");
      return false;
    }
  }
  return true;
}

KvGiFullMesh::HalfEdge* KvGiFullMesh::findHalfEdge(const Vertex* from, const Vertex* to) const {
  const auto range = directed_.equal_range(std::make_pair(from, to));
  if (range.first == range.second) return nullptr;
  if (std::next(range.first) == range.second) return range.first->second;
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

std::vector<KvGiFullMesh::Vertex*> KvGiFullMesh::neighbourRing(const Vertex* v) const {
  std::vector<Vertex*> ring;
  if (v->outgoing.empty()) return ring;
  // Each step passes one outgoing half-edge, so a walk of more steps than v has is a fan that
  // does not close on itself; the bound keeps it finite.
  const size_t bound = v->outgoing.size();
  HalfEdge* first = v->outgoing.front();
  size_t steps = 0;
  // Back to the boundary: the half-edge arriving before o, across its twin, leaves v too.
  while (first->previous->twin && steps < bound) {
    HalfEdge* back = first->previous->twin;
    if (back == v->outgoing.front()) break;
    first = back;
    ++steps;
  }
  const bool open = !first->previous->twin;
  if (open) ring.push_back(startOf(first->previous));
  HalfEdge* o = first;
  for (size_t k = 0; o && k < bound; ++k) {
    ring.push_back(o->end);
    // Forward: o's twin's next leaves v again.
    o = o->twin ? o->twin->next : nullptr;
    if (o == first) {
      ring.push_back(first->end);
      break;
    }
  }
  return ring;
}

std::vector<KvGiFullMesh::Edge*> KvGiFullMesh::edgesAt(const Vertex* v) const {
  std::vector<Edge*> out;
  forEachEdgeAt(v, [&out](Edge* e) { out.push_back(e); });
  return out;
}

bool KvGiFullMesh::canCollapse(const Edge* edge) const {
  const HalfEdge* h = edge->halfEdge;
  const Vertex* v = startOf(h);
  const Vertex* u = h->end;
  const Vertex* a = opposite(h);
  const Vertex* b = h->twin ? opposite(h->twin) : nullptr;
  // Run for every vertex joined to x by an edge, each once, in the order neighbours() gives
  // them; evaluated for every candidate collapse, so it walks the half-edges in place.
  const auto eachNeighbour = [](const Vertex* x, const auto& visit) {
    // The walk: each outgoing half-edge's end, then, on the boundary, the start of the half-edge
    // that arrives before it; the vertices met are kept on the stack, so that the check for an
    // earlier meeting reads a few pointers instead of walking the half-edges again.
    constexpr size_t kBuffer = 64;
    const Vertex* buffer[kBuffer];
    std::vector<const Vertex*> spill;
    const Vertex** seen = buffer;
    if (2 * x->outgoing.size() > kBuffer) {
      spill.resize(2 * x->outgoing.size());
      seen = spill.data();
    }
    size_t count = 0;
    const auto meet = [&](const Vertex* n) {
      for (size_t j = 0; j < count; ++j)
        if (seen[j] == n) return true;
      seen[count++] = n;
      return bool(visit(n));
    };
    for (const HalfEdge* o : x->outgoing) {
      if (!meet(o->end)) return false;
      if (!o->previous->twin && !meet(startOf(o->previous))) return false;
    }
    return true;
  };
  // Link condition: a common neighbour other than the two opposite vertices would leave two
  // edges on one vertex pair. Every half-edge that arrives at a vertex is followed in its face
  // by one that leaves it, so the vertices with an edge to v are exactly v's neighbours, and a
  // walk round u finds every common neighbour: the walk round v would find the same ones.
  if (!eachNeighbour(u, [&](const Vertex* n) { return !(n != v && n != a && n != b && findEdge(n, v)); }))
    return false;
  // An inner edge between two boundary vertices would pinch the surface.
  if (h->twin && isBoundary(v) && isBoundary(u)) return false;
  // v's neighbours beyond the edge and its two triangles: exactly two of them refuse a boundary
  // edge, and an inner edge whose ends both lie inside. u itself is not counted, so that an
  // inner vertex of four edges still collapses wherever the link condition holds. Neighbours
  // are distinct vertices and vertex ids are distinct, so counting them counts their ids.
  size_t farSide = 0;
  eachNeighbour(v, [&](const Vertex* n) {
    if (n != u && n != a && n != b) ++farSide;
    return true;
  });
  if (farSide == 2 && (!h->twin || (!isBoundary(v) && !isBoundary(u)))) return false;
  return true;
}

void KvGiFullMesh::collapseEdge(Edge* edge, Vertex* kept) {
  HalfEdge* h = edge->halfEdge;
  Vertex* removed = startOf(h) == kept ? h->end : startOf(h);
  const bool keptOnBoundary = isBoundary(kept);
  const bool removedOnBoundary = isBoundary(removed);
  // Marked edges at the removed vertex hand their mark to the edges that take their place.
  std::vector<Vertex*> marked;
  for (Edge* e : edgesAt(removed)) {
    if (e == edge || !(e->flags & kReplacedDiscontinuity)) continue;
    const HalfEdge* he = e->halfEdge;
    marked.push_back(startOf(he) == removed ? he->end : startOf(he));
  }
  HalfEdge* kr = findHalfEdge(kept, removed);
  HalfEdge* rk = findHalfEdge(removed, kept);
  // The two sides of the disappearing triangles at the kept vertex lose their faces; a stand-in
  // twin keeps the edge record (its marks, cost and samples) for the half-edge that takes over
  // from the removed vertex's side.
  std::vector<std::pair<HalfEdge*, Vertex*>> standIns;
  for (HalfEdge* side : {kr ? kr->previous : nullptr, rk ? rk->next : nullptr}) {
    if (!side || side->twin) continue;
    HalfEdge* t = new HalfEdge;
    t->end = startOf(side);
    linkHalfEdge(t, side->end);
    standIns.emplace_back(t, side->end);
  }
  if (kr) removeFace(kr->face);
  if (rk) removeFace(rk->face);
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
  if ((kept->simplifierFlags & kMergedCountValid) && (removed->simplifierFlags & kMergedCountValid))
    kept->mergedCount += removed->mergedCount;
  if ((kept->simplifierFlags & kDepthValid) && (removed->simplifierFlags & kDepthValid))
    kept->collapseDepth = std::max(kept->collapseDepth, removed->collapseDepth) + 1;
  vertices_.erase(removed->id);
  for (const auto& standIn : standIns) {
    unlinkHalfEdge(standIn.first, standIn.second);
    delete standIn.first;
  }
  for (const Vertex* w : marked)
    if (Edge* e = findEdge(kept, w))
      if (e->halfEdge->twin) e->flags |= kReplacedDiscontinuity;
  for (Edge* e : edgesAt(kept))
    if (!e->halfEdge->twin) e->flags &= uint8_t(~kReplacedDiscontinuity);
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

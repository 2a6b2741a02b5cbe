#include "KvGiMeshSimplifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "KvGiProgressiveMeshCore.h"
#include "KvMeshRoutines.h"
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

// Draws of 0..999 from a seed (splitmix64): no process-wide generator, no clock.
class SampleDraws {
 public:
  explicit SampleDraws(uint64_t seed) : state_(seed) {}
  double next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z % 1000) / 1000.0;
  }

 private:
  uint64_t state_;
};

// A triangle of the fan round the merged vertex: the merged vertex first, then the two ring
// vertices in cycle order.
struct FanTriangle {
  const Mesh::Face* face;
  const Mesh::Vertex* a1;
  const Mesh::Vertex* a2;
};

// The faces round v and u that survive the collapse, as triangles at the merged vertex.
std::vector<FanTriangle> fanAfter(const Mesh::Vertex* v, const Mesh::Vertex* u) {
  std::vector<FanTriangle> fan;
  for (const Mesh::Vertex* end : {v, u})
    for (const Mesh::HalfEdge* o : end->outgoing) {
      const Mesh::HalfEdge* h = o->next;
      const Mesh::Vertex* a1 = o->end;
      const Mesh::Vertex* a2 = h->end;
      if (a1 == v || a1 == u || a2 == v || a2 == u) continue;
      fan.push_back({o->face, a1, a2});
    }
  return fan;
}

KvGeVector3d normalOf(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b) {
  return (a - p).cross(b - p);
}

// The smallest cosine between neighbouring triangles of a fan at p (10 with fewer than two).
double smallestFanCosine(const KvGePoint3d& p, const std::vector<FanTriangle>& fan) {
  double smallest = 10.0;
  for (const FanTriangle& t : fan)
    for (const FanTriangle& s : fan) {
      if (&t == &s || t.a2 != s.a1) continue;
      const KvGeVector3d n1 = normalOf(p, t.a1->position, t.a2->position);
      const KvGeVector3d n2 = normalOf(p, s.a1->position, s.a2->position);
      const double l = n1.length() * n2.length();
      smallest = std::min(smallest, l > 0 ? n1.dotProduct(n2) / l : -2.0);
    }
  return smallest;
}

double fanCosineAt(const Mesh::Vertex* x) {
  std::vector<FanTriangle> fan;
  for (const Mesh::HalfEdge* o : x->outgoing) fan.push_back({o->face, o->end, o->next->end});
  return smallestFanCosine(x->position, fan);
}

}  // namespace

std::pair<const KvGiFullMesh::Vertex*, const KvGiFullMesh::Vertex*>
KvGiMeshSimplifier::collapseEnds(const Mesh::Edge* edge) const {
  const Mesh::HalfEdge* h = keptToRemoved(edge);
  return {Mesh::startOf(h), h->end};
}

void KvGiMeshSimplifier::sampleSurface(int32_t n) {
  samples_.clear();
  samplesOf_.clear();
  std::vector<const Mesh::Face*> faces;
  std::vector<double> cumulative{0.0};
  double total = 0.0;
  for (const auto& entry : mesh_.faces()) {
    const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(entry.second.get());
    if (loop.size() < 3) continue;
    total += 0.5 * normalOf(loop[0]->position, loop[1]->position, loop[2]->position).length();
    faces.push_back(entry.second.get());
    cumulative.push_back(total);
  }
  if (n < 0) n = int32_t(mesh_.faces().size());
  samples_.reserve(size_t(n) + mesh_.vertices().size());
  SampleDraws draws(seed_);
  if (n > 0 && total > 0.0 && !faces.empty()) {
    for (double& t : cumulative) t /= total;
    cumulative.back() = 1.0;
    for (int32_t i = 0; i < n; ++i) {
      const double r = draws.next();
      const size_t k = std::min<size_t>(
          faces.size() - 1,
          size_t(std::upper_bound(cumulative.begin(), cumulative.end(), r) - cumulative.begin()) - 1);
      double b1 = draws.next();
      double b2 = draws.next();
      if (b1 + b2 > 1.0) {
        b1 = 1.0 - b1;
        b2 = 1.0 - b2;
      }
      const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(faces[k]);
      FaceSample sample;
      sample.position = KvGePoint3d(0, 0, 0) + (loop[0]->position - KvGePoint3d(0, 0, 0)) * b1 +
                        (loop[1]->position - KvGePoint3d(0, 0, 0)) * b2 +
                        (loop[2]->position - KvGePoint3d(0, 0, 0)) * (1.0 - b1 - b2);
      sample.face = faces[k];
      samples_.push_back(sample);
    }
  }
  for (const auto& entry : mesh_.vertices()) {
    const Mesh::Vertex* v = entry.second.get();
    if (v->outgoing.empty()) continue;
    // Rotate back to the boundary, where there is one; the valence bounds the walk.
    const Mesh::HalfEdge* o = v->outgoing.front();
    for (size_t step = 0; step < v->outgoing.size() && o->previous->twin; ++step)
      o = o->previous->twin;
    FaceSample sample;
    sample.position = v->position;
    sample.face = o->face;
    samples_.push_back(sample);
  }
  for (uint32_t i = 0; i < uint32_t(samples_.size()); ++i) samplesOf_[samples_[i].face].push_back(i);
}

std::vector<uint32_t> KvGiMeshSimplifier::samplesAround(const Mesh::Vertex* v,
                                                        const Mesh::Vertex* u) const {
  std::vector<uint32_t> out;
  std::set<const Mesh::Face*> seen;
  for (const Mesh::Vertex* end : {v, u})
    for (const Mesh::HalfEdge* o : end->outgoing) {
      if (!seen.insert(o->face).second) continue;
      const auto found = samplesOf_.find(o->face);
      if (found != samplesOf_.end()) out.insert(out.end(), found->second.begin(), found->second.end());
    }
  return out;
}

const KvGiFullMesh::HalfEdge* KvGiMeshSimplifier::keptToRemoved(const Mesh::Edge* edge) const {
  // An inner edge keeps its boundary end: the removed vertex's faces must close round it, or the
  // split that undoes the collapse could not rotate from one opposite vertex to the other.
  const Mesh::HalfEdge* h = edge->halfEdge;
  if (h->twin && !mesh_.isBoundary(Mesh::startOf(h)) && mesh_.isBoundary(h->end)) return h->twin;
  return h;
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

  const int32_t kv = mesh_.discontinuityCount(v);
  const int32_t ku = mesh_.discontinuityCount(u);
  const bool discontinuity = Mesh::isDiscontinuity(edge);
  // Seams and boundaries keep their shape: no corner merges with a corner, no seam triangle
  // closes, a seam end meets only a plain seam vertex, and an edge off the seams may not join
  // two of them.
  if (options_.keepDiscontinuities) {
    if (discontinuity) {
      if (kv >= 3 && ku >= 3) return refused;
      for (const Mesh::Vertex* w : {a, b}) {
        if (!w) continue;
        const Mesh::Edge* vw = mesh_.findEdge(v, w);
        const Mesh::Edge* uw = mesh_.findEdge(u, w);
        if (vw && uw && Mesh::isDiscontinuity(vw) && Mesh::isDiscontinuity(uw)) return refused;
      }
      if ((kv == 1 && ku != 2) || (ku == 1 && kv != 2)) return refused;
    } else if (kv != 0 && ku != 0) {
      return refused;
    }
  }
  // Placements by the discontinuities at both ends: a seam or boundary vertex keeps its place
  // against one that lies off it, a corner against one that is not.
  bool allowed[3] = {false, false, false};
  if (discontinuity) {
    const bool vCorner = kv >= 3, uCorner = ku >= 3;
    if (vCorner && !uCorner)
      allowed[2] = true;
    else if (!vCorner && uCorner)
      allowed[0] = true;
    else
      allowed[0] = allowed[1] = allowed[2] = true;
  } else if (kv > 0 && ku == 0) {
    allowed[2] = true;
  } else if (kv == 0 && ku > 0) {
    allowed[0] = true;
  } else if (kv == 0 && ku == 0) {
    allowed[1] = true;
  } else {
    allowed[0] = allowed[1] = allowed[2] = true;
  }

  const std::vector<FanTriangle> fan = fanAfter(v, u);
  const std::vector<uint32_t> gathered = samplesAround(v, u);
  const double foldBefore = std::min(fanCosineAt(v), fanCosineAt(u));
  double best = refused;
  for (int q = 0; q < 3; ++q) {
    if (!allowed[q]) continue;
    MergedCorners corners;
    if (mesh_.hasVertexData() && !mergedCorners(h, q, corners)) continue;
    const KvGePoint3d p = u->position + (v->position - u->position) * (q / 2.0);
    // A face turned over would leave no surface to refine: never taken.
    bool flipped = false;
    for (const FanTriangle& t : fan) {
      const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(t.face);
      const KvGeVector3d nb = normalOf(loop[0]->position, loop[1]->position, loop[2]->position);
      const KvGeVector3d na = normalOf(p, t.a1->position, t.a2->position);
      if (!(nb.dotProduct(na) > 0.0)) flipped = true;
    }
    if (flipped) continue;
    const double c = smallestFanCosine(p, fan);
    const bool folded = c < -1.0 / 3.0 && c < foldBefore;
    if (options_.maxCost < (folded ? options_.foldPenalty : 0.0)) continue;
    // Distance energy: each sample on its nearest new triangle, with the merged vertex's
    // coordinate free per axis.
    double sw2[3] = {0, 0, 0}, swr[3] = {0, 0, 0}, sr2[3] = {0, 0, 0};
    for (uint32_t i : gathered) {
      const KvGePoint3d& x = samples_[i].position;
      double nearest = options_.foldPenalty;
      double weights[3] = {0, 0, 0};
      const FanTriangle* on = nullptr;
      for (const FanTriangle& t : fan) {
        double bary[3];
        KvGePoint3d closest;
        const double d = kvMeshClosestOnTriangle(x, p, t.a1->position, t.a2->position, bary, closest);
        if (d < nearest) {
          nearest = d;
          on = &t;
          std::copy(bary, bary + 3, weights);
        }
      }
      if (!on) continue;
      const double w = weights[0];
      const KvGeVector3d r = x - (KvGePoint3d(0, 0, 0) + (on->a1->position - KvGePoint3d(0, 0, 0)) * weights[1] +
                                  (on->a2->position - KvGePoint3d(0, 0, 0)) * weights[2]);
      const double ra[3] = {r.x, r.y, r.z};
      for (int a = 0; a < 3; ++a) {
        sw2[a] += w * w;
        swr[a] += w * ra[a];
        sr2[a] += ra[a] * ra[a];
      }
    }
    const double pa[3] = {p.x, p.y, p.z};
    double distance = 0.0;
    for (int a = 0; a < 3; ++a) {
      const double part = sw2[a] >= 1e-10 ? sr2[a] - swr[a] * swr[a] / sw2[a]
                                          : sr2[a] - pa[a] * pa[a] * sw2[a];
      if (part > 0.0) distance += part;
    }
    const double penalty = folded ? options_.foldPenalty : 0.0;
    if (penalty > options_.maxCost) continue;
    const double total = distance + penalty;
    // Strictly smaller: of equal totals the smaller placement stays.
    if (total < best) {
      best = total;
      placement = uint8_t(q);
    }
  }
  if (best >= refused) return refused;
  const double lengthTolerance = (1e-5 * size_) * (1e-5 * size_);
  return std::max(best + lengthTolerance, options_.minCost);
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
    const Mesh::HalfEdge* c = f->halfEdge;
    do {
      entry.vertices.push_back(c->end->id);
      entry.edgeData.push_back(c->edgeDataId);
      c = c->next;
    } while (c != f->halfEdge);
    entry.attributeId = f->attributeId;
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
  r.oppositeCorners.push_back(cornerEntry(h->next));
  if (h->twin) r.oppositeCorners.push_back(cornerEntry(h->twin->next));
  for (const Mesh::Vertex* end : {static_cast<const Mesh::Vertex*>(kept), static_cast<const Mesh::Vertex*>(removed)}) {
    CollapseRecord::VertexGroup group{end->id, end->position, {}};
    for (const Mesh::HalfEdge* o : end->outgoing) group.corners.push_back(cornerEntry(o->previous));
    r.vertexGroups.push_back(std::move(group));
  }
  MergedCorners merged;
  if (mesh_.hasVertexData()) mergedCorners(h, placement, merged);
  r.placement = placement;
  r.newPosition = removed->position + (kept->position - removed->position) * (placement / 2.0);
  const std::vector<uint32_t> moved = samplesAround(kept, removed);
  for (const Mesh::Vertex* end : {static_cast<const Mesh::Vertex*>(kept), static_cast<const Mesh::Vertex*>(removed)})
    for (const Mesh::HalfEdge* o : end->outgoing) samplesOf_.erase(o->face);
  mesh_.collapseEdge(edge, kept);
  kept->position = r.newPosition;
  if (!merged.records.empty()) {
    std::vector<int32_t> index;
    for (const Mesh::CornerData& record : merged.records) index.push_back(mesh_.appendCornerData(record));
    for (Mesh::HalfEdge* o : kept->outgoing) {
      const auto found = merged.groupOf.find(o->previous);
      if (found == merged.groupOf.end()) continue;
      o->previous->cornerIndex = index[found->second];
      o->previous->flags |= Mesh::kCornerValid;
    }
  }
  for (const Mesh::HalfEdge* o : kept->outgoing) r.cornersAfter.push_back(cornerEntry(o->previous));
  // The samples of the changed faces go to the nearest face of the kept vertex's fan.
  for (uint32_t i : moved) {
    FaceSample& sample = samples_[i];
    double nearest = options_.foldPenalty;
    const Mesh::Face* on = nullptr;
    for (const Mesh::HalfEdge* o : kept->outgoing) {
      const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(o->face);
      double bary[3];
      KvGePoint3d closest;
      const double d = kvMeshClosestOnTriangle(sample.position, loop[0]->position, loop[1]->position,
                                               loop[2]->position, bary, closest);
      if (d < nearest) {
        nearest = d;
        on = o->face;
      }
    }
    sample.face = on;
    sample.distance = on ? nearest : 0.0;
    if (on) samplesOf_[on].push_back(i);
  }
  records_.push_back(std::move(r));
}

void KvGiMeshSimplifier::simplify() {
  for (const auto& entry : mesh_.vertices())
    for (Mesh::HalfEdge* o : entry.second->outgoing) o->edge->flags = 0;
  extents_ = KvGeExtents3d();
  bool any = false;
  for (const auto& entry : mesh_.vertices()) {
    if (!any) extents_ = KvGeExtents3d(entry.second->position, entry.second->position);
    extents_.include(entry.second->position);
    any = true;
  }
  size_ = 0.0;
  if (any) {
    const KvGeVector3d side = extents_.maxPoint - extents_.minPoint;
    size_ = std::max({side.x, side.y, side.z});
  }
  sampleSurface(options_.sampleCount);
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

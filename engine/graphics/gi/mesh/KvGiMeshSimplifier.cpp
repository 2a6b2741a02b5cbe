#include "KvGiMeshSimplifier.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KvGiProgressiveMeshCore.h"
#include "KvMeshRoutines.h"
#include "KvRaise.h"

namespace {

using Mesh = KvGiFullMesh;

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
  // The half-edge of the face that arrives at the merged vertex's end.
  const Mesh::HalfEdge* arriving;
};

// The faces round v and u that survive the collapse, as triangles at the merged vertex.
void fanAfter(const Mesh::Vertex* v, const Mesh::Vertex* u, std::vector<FanTriangle>& fan) {
  fan.clear();
  for (const Mesh::Vertex* end : {v, u})
    for (const Mesh::HalfEdge* o : end->outgoing) {
      const Mesh::HalfEdge* h = o->next;
      const Mesh::Vertex* a1 = o->end;
      const Mesh::Vertex* a2 = h->end;
      if (a1 == v || a1 == u || a2 == v || a2 == u) continue;
      fan.push_back({o->face, a1, a2, o->previous});
    }
}

// A face's first three corners in cycle order from its first half-edge, read in place.
std::array<const Mesh::Vertex*, 3> firstCorners(const Mesh::Face* face) {
  const Mesh::HalfEdge* h = face->halfEdge;
  return {h->end, h->next->end, h->next->next->end};
}

bool isTriangle(const Mesh::Face* face) {
  return face->halfEdge->next->next->next == face->halfEdge;
}

KvGeVector3d normalOf(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b) {
  return (a - p).cross(b - p);
}

// The normals of a fan's triangles at p and their lengths, for the fold and flip tests.
struct FanNormals {
  std::vector<KvGeVector3d> normals;
  std::vector<double> lengths;
  void of(const KvGePoint3d& p, const std::vector<FanTriangle>& fan) {
    normals.clear();
    lengths.clear();
    for (const FanTriangle& t : fan) {
      normals.push_back(normalOf(p, t.a1->position, t.a2->position));
      lengths.push_back(normals.back().length());
    }
  }
};

// The neighbouring triangles of a fan: (i, k) where triangle i's second ring vertex is triangle
// k's first, in the order of i, then k. They hold for every position of the fan's centre.
using FanPairs = std::vector<std::pair<uint32_t, uint32_t>>;
void neighbourPairs(const std::vector<FanTriangle>& fan, FanPairs& pairs) {
  pairs.clear();
  const size_t n = fan.size();
  const Mesh::Vertex* firsts[64];
  if (n > 64) {
    for (size_t i = 0; i < n; ++i)
      for (size_t k = 0; k < n; ++k)
        if (i != k && fan[i].a2 == fan[k].a1) pairs.emplace_back(uint32_t(i), uint32_t(k));
    return;
  }
  for (size_t k = 0; k < n; ++k) firsts[k] = fan[k].a1;
  for (size_t i = 0; i < n; ++i) {
    const Mesh::Vertex* second = fan[i].a2;
    for (size_t k = 0; k < n; ++k)
      if (firsts[k] == second && i != k) pairs.emplace_back(uint32_t(i), uint32_t(k));
  }
}

// The smallest cosine between neighbouring triangles of a fan (10 with fewer than two).
double smallestFanCosine(const FanPairs& pairs, const FanNormals& n) {
  double smallest = 10.0;
  for (const auto& [i, k] : pairs) {
    const double l = n.lengths[i] * n.lengths[k];
    smallest = std::min(smallest, l > 0 ? n.normals[i].dotProduct(n.normals[k]) / l : -2.0);
  }
  return smallest;
}

double fanCosineAt(const Mesh::Vertex* x, std::vector<FanTriangle>& fan, FanNormals& normals,
                   FanPairs& pairs) {
  fan.clear();
  for (const Mesh::HalfEdge* o : x->outgoing) fan.push_back({o->face, o->end, o->next->end, o->previous});
  normals.of(x->position, fan);
  neighbourPairs(fan, pairs);
  return smallestFanCosine(pairs, normals);
}

// The bounding boxes of a fan's triangles, one array per axis and side, and which of them a
// point may still be nearer to than a given squared distance: those whose squared largest-axis
// distance (kvMeshBoxDistance, squared) is not above it. The boxes come in pairs so that two are
// measured at once.
class FanBoxes {
 public:
  void resize(size_t n) {
    n_ = n;
    padded_ = (n + 1) & ~size_t(1);
    // A padding box lies at the far end of every axis: no point is ever near it.
    side_.resize(6 * padded_);
    for (size_t a = 0; a < 6; ++a)
      std::fill(side_.begin() + ptrdiff_t(a * padded_), side_.begin() + ptrdiff_t((a + 1) * padded_),
                a < 3 ? kFar : -kFar);
    bound2_.resize(padded_);
  }
  void set(size_t k, const KvGePoint3d& lo, const KvGePoint3d& hi) {
    double* s = side_.data();
    s[k] = lo.x;
    s[padded_ + k] = lo.y;
    s[2 * padded_ + k] = lo.z;
    s[3 * padded_ + k] = hi.x;
    s[4 * padded_ + k] = hi.y;
    s[5 * padded_ + k] = hi.z;
  }
  // One bit per box, lowest first, for fans of up to 64 triangles; bound(k) is then the
  // squared distance to box k.
  uint64_t near(const KvGePoint3d& p, double within) {
    uint64_t bits = 0;
    const double* lx = side_.data();
    const double* ly = lx + padded_;
    const double* lz = ly + padded_;
    const double* hx = lz + padded_;
    const double* hy = hx + padded_;
    const double* hz = hy + padded_;
    double* out = bound2_.data();
#if defined(__SSE2__)
    const __m128d px = _mm_set1_pd(p.x), py = _mm_set1_pd(p.y), pz = _mm_set1_pd(p.z);
    const __m128d limit = _mm_set1_pd(within);
    for (size_t k = 0; k < n_; k += 2) {
      // maxpd(x, d) is x when d < x, else d: the comparisons of kvMeshBoxDistance in its order.
      __m128d d = _mm_setzero_pd();
      d = _mm_max_pd(_mm_sub_pd(px, _mm_loadu_pd(hx + k)), d);
      d = _mm_max_pd(_mm_sub_pd(_mm_loadu_pd(lx + k), px), d);
      d = _mm_max_pd(_mm_sub_pd(py, _mm_loadu_pd(hy + k)), d);
      d = _mm_max_pd(_mm_sub_pd(_mm_loadu_pd(ly + k), py), d);
      d = _mm_max_pd(_mm_sub_pd(pz, _mm_loadu_pd(hz + k)), d);
      d = _mm_max_pd(_mm_sub_pd(_mm_loadu_pd(lz + k), pz), d);
      d = _mm_mul_pd(d, d);
      _mm_storeu_pd(out + k, d);
      bits |= uint64_t(_mm_movemask_pd(_mm_cmpngt_pd(d, limit))) << k;
    }
#else
    for (size_t k = 0; k < n_; ++k) {
      out[k] = boundOf(p, k);
      if (!(out[k] > within)) bits |= uint64_t(1) << k;
    }
#endif
    // Padding is never near.
    if (n_ < 64) bits &= (uint64_t(1) << n_) - 1;
    return bits;
  }
  double bound(size_t k) const { return bound2_[k]; }
  // Squared distance to box k alone, as near() gives it.
  double boundOf(const KvGePoint3d& p, size_t k) const {
    const double* s = side_.data();
    double d = 0.0;
    d = maxOf(d, p.x - s[3 * padded_ + k]);
    d = maxOf(d, s[k] - p.x);
    d = maxOf(d, p.y - s[4 * padded_ + k]);
    d = maxOf(d, s[padded_ + k] - p.y);
    d = maxOf(d, p.z - s[5 * padded_ + k]);
    d = maxOf(d, s[2 * padded_ + k] - p.z);
    return d * d;
  }

 private:
  static constexpr double kFar = 1e300;
  static double maxOf(double a, double b) { return a < b ? b : a; }
  size_t n_ = 0;
  size_t padded_ = 0;
  // Low x, y, z, then high x, y, z, each padded_ long.
  std::vector<double> side_;
  std::vector<double> bound2_;
};

// Work space of one evaluation, kept from one to the next so that an evaluation allocates
// nothing once the largest fan has been seen.
struct EvaluationScratch {
  std::vector<FanTriangle> fan;
  std::vector<FanTriangle> around;
  FanNormals normals;
  FanPairs pairs;
  std::vector<KvGeVector3d> normalsBefore;
  FanBoxes boxes;
  // Per triangle of the new fan, for the normal term: the corner normals of its two ring
  // vertices, which no placement changes, and the merged vertex's under the placement at hand.
  std::vector<std::array<KvGeVector3d, 2>> ringNormals;
  std::vector<size_t> fanGroups;
  std::vector<KvGeVector3d> mergedNormals;
  // The new fan's triangles under the placement at hand, for its samples' closest points.
  std::vector<KvMeshTriangleProjection> projections;
};

EvaluationScratch& evaluationScratch() {
  thread_local EvaluationScratch scratch;
  return scratch;
}

// The edges by collapse cost, cheapest first, of equal costs the older edge (its serial) first:
// a binary heap that knows each edge's slot, so that an edge whose neighbourhood changed leaves
// it in log n without a search. The key is read from the edge, so an edge's cost changes only
// while it is outside.
class EdgeQueue {
 public:
  bool empty() const { return heap_.empty(); }
  Mesh::Edge* top() const { return heap_.front(); }
  void push(Mesh::Edge* e) {
    if (e->queueSlot >= 0) remove(e);
    e->queueSlot = int32_t(heap_.size());
    heap_.push_back(e);
    up(heap_.size() - 1);
  }
  void remove(Mesh::Edge* e) {
    if (e->queueSlot < 0 || size_t(e->queueSlot) >= heap_.size() || heap_[size_t(e->queueSlot)] != e)
      return;
    const size_t i = size_t(e->queueSlot);
    e->queueSlot = -1;
    Mesh::Edge* last = heap_.back();
    heap_.pop_back();
    if (i == heap_.size()) return;
    heap_[i] = last;
    last->queueSlot = int32_t(i);
    up(i);
    down(size_t(last->queueSlot));
  }
  // Edges still queued when the loop stops leave with no slot.
  ~EdgeQueue() {
    for (Mesh::Edge* e : heap_) e->queueSlot = -1;
  }

 private:
  static bool before(const Mesh::Edge* a, const Mesh::Edge* b) {
    return std::make_pair(a->cost, a->serial) < std::make_pair(b->cost, b->serial);
  }
  void place(size_t i, Mesh::Edge* e) {
    heap_[i] = e;
    e->queueSlot = int32_t(i);
  }
  void up(size_t i) {
    Mesh::Edge* e = heap_[i];
    while (i > 0) {
      const size_t parent = (i - 1) / 2;
      if (!before(e, heap_[parent])) break;
      place(i, heap_[parent]);
      i = parent;
    }
    place(i, e);
  }
  void down(size_t i) {
    Mesh::Edge* e = heap_[i];
    const size_t n = heap_.size();
    for (;;) {
      size_t child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && before(heap_[child + 1], heap_[child])) ++child;
      if (!before(heap_[child], e)) break;
      place(i, heap_[child]);
      i = child;
    }
    place(i, e);
  }
  std::vector<Mesh::Edge*> heap_;
};

}  // namespace

std::pair<const KvGiFullMesh::Vertex*, const KvGiFullMesh::Vertex*>
KvGiMeshSimplifier::collapseEnds(const Mesh::Edge* edge) const {
  const Mesh::HalfEdge* h = keptToRemoved(edge);
  return {Mesh::startOf(h), h->end};
}

void KvGiMeshSimplifier::sampleSurface(int32_t n) {
  samples_.clear();
  samplesOf_.clear();
  edgeSamples_.clear();
  edgeSamplesOf_.clear();
  int32_t slot = 0;
  for (const auto& entry : mesh_.faces())
    entry.second->sampleSlot = slot++;
  samplesOf_.resize(size_t(slot));
  std::vector<const Mesh::Face*> faces;
  std::vector<double> cumulative{0.0};
  double total = 0.0;
  for (const auto& entry : mesh_.faces()) {
    const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(entry.second.get());
    if (loop.size() < 3) continue;
    // The meshes simplified here hold triangles only (their generator splits quadrilaterals), so
    // the first three corners give the whole face's area.
    total += 0.5 * normalOf(loop[0]->position, loop[1]->position, loop[2]->position).length();
    faces.push_back(entry.second.get());
    cumulative.push_back(total);
  }
  if (n < 0) n = int32_t(mesh_.faces().size());
  samples_.reserve(size_t(n) + mesh_.vertices().size());
  const bool withNormals = mesh_.hasVertexData();
  const std::vector<Mesh::CornerData>& corners = mesh_.cornerData();
  const auto cornerNormal = [&](const Mesh::Face* f, const Mesh::Vertex* at) {
    const int32_t index = Mesh::cornerAt(f->halfEdge, at);
    return index > 0 && size_t(index) < corners.size() ? corners[size_t(index)].normal
                                                       : KvGeVector3d(0, 0, 0);
  };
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
      if (withNormals)
        sample.normal = cornerNormal(faces[k], loop[0]) * b1 + cornerNormal(faces[k], loop[1]) * b2 +
                        cornerNormal(faces[k], loop[2]) * (1.0 - b1 - b2);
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
    // Only where the vertex has one normal: inside the surface and off every corner seam.
    if (withNormals && !mesh_.isBoundary(v)) {
      bool one = true;
      for (const Mesh::HalfEdge* x : v->outgoing)
        one = one && Mesh::cornerAt(x->face->halfEdge, v) == Mesh::cornerAt(o->face->halfEdge, v);
      if (one) sample.normal = cornerNormal(o->face, v);
    }
    samples_.push_back(sample);
  }
  for (uint32_t i = 0; i < uint32_t(samples_.size()); ++i) addToFace(samples_[i].face, i);

  if (options_.edgeSampleDensity == 0.0) return;
  std::vector<const Mesh::Edge*> seams;
  double seamLength = 0.0;
  for (const auto& entry : mesh_.vertices())
    for (const Mesh::HalfEdge* o : entry.second->outgoing) {
      // Each edge once: at its own half-edge, which leaves the vertex. Read off the outgoing
      // list in its order, as the edges round the vertex would give them, without their
      // vertex-sized check for an earlier visit.
      const Mesh::Edge* e = o->edge;
      if (e->halfEdge != o || !Mesh::isDiscontinuity(e)) continue;
      seams.push_back(e);
      seamLength += (e->halfEdge->end->position - Mesh::startOf(e->halfEdge)->position).length();
    }
  if (!(seamLength > 0.0) || !(total > 0.0)) return;
  const double vertexCount = double(mesh_.vertices().size());
  double count = std::sqrt((vertexCount + n) / total) * seamLength * options_.edgeSampleDensity + 0.5;
  // A surface of almost no area would ask for samples without end: no more than a few per face
  // sample, which is where the seams' share of the energy stops mattering.
  const double cap = 8.0 * (vertexCount + n) + 8.0;
  if (!(count < cap)) count = cap;
  const double perLength = std::trunc(count) / seamLength;
  if (!(perLength > 0.0)) return;
  for (const Mesh::Edge* e : seams) {
    const KvGePoint3d& end = e->halfEdge->end->position;
    const KvGePoint3d& start = Mesh::startOf(e->halfEdge)->position;
    const int64_t c = int64_t(std::trunc((end - start).length() * perLength + 1.0));
    for (int64_t k = 0; k <= c; ++k) {
      const double t = double(k) / double(c);
      EdgeSample sample;
      sample.position = end + (start - end) * t;
      sample.edge = e;
      edgeSampleList(e).push_back(uint32_t(edgeSamples_.size()));
      edgeSamples_.push_back(sample);
    }
  }
}

void KvGiMeshSimplifier::addToFace(const Mesh::Face* face, uint32_t index) {
  // Collapses only take faces away: every face a sample can land on was there when sampling
  // gave the slots.
  if (face->sampleSlot < 0 || size_t(face->sampleSlot) >= samplesOf_.size())
    kvrxThrowInvalidIndex();
  samplesOf_[size_t(face->sampleSlot)].push_back(
      {index, samples_[index].position, samples_[index].normal});
}

const std::vector<KvGiMeshSimplifier::SampleRef>* KvGiMeshSimplifier::samplesOfFace(
    const Mesh::Face* face) const {
  if (face->sampleSlot < 0 || size_t(face->sampleSlot) >= samplesOf_.size()) return nullptr;
  return &samplesOf_[size_t(face->sampleSlot)];
}

const std::vector<uint32_t>* KvGiMeshSimplifier::samplesOfEdge(const Mesh::Edge* edge) const {
  return edge->serial < edgeSamplesOf_.size() ? &edgeSamplesOf_[size_t(edge->serial)] : nullptr;
}

std::vector<uint32_t>& KvGiMeshSimplifier::edgeSampleList(const Mesh::Edge* edge) {
  // Serials count the mesh's edges from its first: the list grows with the edges collapses make.
  if (edge->serial >= edgeSamplesOf_.size()) edgeSamplesOf_.resize(size_t(edge->serial) + 1);
  return edgeSamplesOf_[size_t(edge->serial)];
}

void KvGiMeshSimplifier::samplesAround(const Mesh::Vertex* v, const Mesh::Vertex* u,
                                       std::vector<SampleRun>& out) const {
  out.clear();
  thread_local std::vector<const Mesh::Face*> seen;
  seen.clear();
  for (const Mesh::Vertex* end : {v, u})
    for (const Mesh::HalfEdge* o : end->outgoing) {
      if (std::find(seen.begin(), seen.end(), o->face) != seen.end()) continue;
      seen.push_back(o->face);
      const std::vector<SampleRef>* found = samplesOfFace(o->face);
      if (found && !found->empty()) out.emplace_back(o->face, found);
    }
}

struct KvGiMeshSimplifier::Evaluation {
  // The samples of the faces round both ends, face by face; they point into the faces' lists,
  // so they serve until the lists change.
  std::vector<SampleRun> faceRuns;
  // The same samples by index, taken before the collapse empties those lists.
  std::vector<uint32_t> faceSamples;
  // Edge samples whose edge disappears with the collapse, and those that move to a segment from
  // a ring vertex to the merged vertex (null: the nearest such segment).
  std::vector<uint32_t> lost;
  std::vector<std::pair<uint32_t, const Mesh::Vertex*>> projected;
  // Ring vertices whose edge to the merged vertex stays a discontinuity.
  std::vector<const Mesh::Vertex*> segmentEnds;
  // The fan round both ends before the collapse.
  std::vector<std::array<KvGePoint3d, 3>> before;
  // Empty, keeping the room already taken.
  void clear() {
    faceRuns.clear();
    faceSamples.clear();
    lost.clear();
    projected.clear();
    segmentEnds.clear();
    before.clear();
  }
};

const KvGiFullMesh::HalfEdge* KvGiMeshSimplifier::keptToRemoved(const Mesh::Edge* edge) const {
  // Of two inner ends the one with fewer faces beyond the edge's triangles goes, so the split
  // that undoes the collapse moves the fewer faces; an end whose rotation meets the boundary
  // stays, since the removed vertex's faces must close round it.
  const Mesh::HalfEdge* h = edge->halfEdge;
  if (!h->twin) return h;
  const Mesh::Vertex* v = Mesh::startOf(h);
  const Mesh::Vertex* u = h->end;
  const Mesh::Vertex* a = Mesh::opposite(h);
  const Mesh::Vertex* b = Mesh::opposite(h->twin);
  const int32_t cu = rotationSteps(u, a, b, h->face);
  const int32_t cv = rotationSteps(v, a, b, h->face);
  if (cv >= 0 && (cu < 0 || cv < cu)) return h->twin;
  return h;
}

int32_t KvGiMeshSimplifier::rotationSteps(const Mesh::Vertex* x, const Mesh::Vertex* a,
                                          const Mesh::Vertex* b, const Mesh::Face* from) const {
  const Mesh::Vertex* current = a;
  const Mesh::Face* previous = from;
  // A fan has as many faces as outgoing half-edges: a walk that has not arrived by then never will.
  const size_t bound = x->outgoing.size() + 1;
  for (size_t steps = 0; steps <= bound; ++steps) {
    if (current == b) return int32_t(steps);
    const Mesh::HalfEdge* out = mesh_.findHalfEdge(x, current);
    const Mesh::HalfEdge* in = mesh_.findHalfEdge(current, x);
    const Mesh::Face* next = nullptr;
    const Mesh::Vertex* third = nullptr;
    if (out && out->face != previous) {
      next = out->face;
      third = out->next->end;
    } else if (in && in->face != previous) {
      next = in->face;
      third = Mesh::opposite(in);
    }
    if (!next || !third) return -1;
    previous = next;
    current = third;
  }
  return -1;
}

void KvGiMeshSimplifier::gather(const Mesh::HalfEdge* h, const Mesh::Vertex* removed,
                                int32_t kv, int32_t ku, Evaluation& out) const {
  const Mesh::Vertex* v = Mesh::startOf(h);
  const Mesh::Vertex* u = h->end;
  const Mesh::Vertex* a = Mesh::opposite(h);
  const Mesh::Vertex* b = h->twin ? Mesh::opposite(h->twin) : nullptr;
  const Mesh::Edge* e = h->edge;
  samplesAround(v, u, out.faceRuns);
  const auto other = [](const Mesh::Edge* d, const Mesh::Vertex* x) {
    const Mesh::Vertex* s = Mesh::startOf(d->halfEdge);
    return s == x ? d->halfEdge->end : s;
  };
  // The edges round v, then those round u, each end's once, with whether each is a
  // discontinuity: both walks below read them.
  struct EdgeAround {
    const Mesh::Edge* edge;
    const Mesh::Vertex* at;
    bool seam;
  };
  thread_local std::vector<EdgeAround> around;
  around.clear();
  for (const Mesh::Vertex* x : {v, u})
    Mesh::forEachEdgeAt(x, [&](const Mesh::Edge* d) { around.push_back({d, x, Mesh::isDiscontinuity(d)}); });
  size_t aroundV = 0;
  while (aroundV < around.size() && around[aroundV].at == v) ++aroundV;
  for (const EdgeAround& entry : around) {
    if (entry.edge == e || !entry.seam) continue;
    const Mesh::Vertex* y = other(entry.edge, entry.at);
    if (std::find(out.segmentEnds.begin(), out.segmentEnds.end(), y) == out.segmentEnds.end())
      out.segmentEnds.push_back(y);
  }
  for (size_t i = 0; i < around.size(); ++i) {
    const Mesh::Edge* d = around[i].edge;
    const Mesh::Vertex* x = around[i].at;
    // An edge round both ends (the edge itself) counts at v.
    if (x == u) {
      bool seen = false;
      for (size_t j = 0; j < aroundV && !seen; ++j) seen = around[j].edge == d;
      if (seen) continue;
    }
    const std::vector<uint32_t>* found = samplesOfEdge(d);
    if (!found || found->empty()) continue;
    const Mesh::Vertex* y = d == e ? nullptr : other(d, x);
    bool gone = false;
    if (d == e) {
      // A seam that ends at the merged vertex loses its last stretch.
      gone = kv == 1 || ku == 1 || out.segmentEnds.empty();
    } else if ((y == a || y == b) && x == removed) {
      // Two discontinuity edges of one triangle become one: the removed end's goes.
      const Mesh::Edge* keptSide = mesh_.findEdge(x == v ? u : v, y);
      gone = keptSide && around[i].seam && Mesh::isDiscontinuity(keptSide);
    }
    for (uint32_t k : *found) {
      if (gone)
        out.lost.push_back(k);
      else
        out.projected.emplace_back(k, y);
    }
  }
}

namespace {

// Sides of the corner-data seams at v and u, as the seam rules read them.
struct SeamSides {
  bool seam = false;    // the corner differs between the edge's two faces
  bool shared = false;  // both faces share the corner with their other neighbour at the vertex
  bool sharedInF = false;
  int32_t changes = 0;  // edges round the vertex across which the corner changes
};

const Mesh::Face* faceAcross(const Mesh::HalfEdge* h) { return h && h->twin ? h->twin->face : nullptr; }

// Edges round x across which the corner data changes (boundary edges counting).
int32_t cornerChangesAt(const Mesh::Vertex* x) {
  int32_t changes = 0;
  Mesh::forEachEdgeAt(x, [&](const Mesh::Edge* d) {
    const Mesh::HalfEdge* t = d->halfEdge->twin;
    if (!t || Mesh::cornerAt(d->halfEdge->face->halfEdge, x) != Mesh::cornerAt(t->face->halfEdge, x))
      ++changes;
  });
  return changes;
}

SeamSides seamSidesAt(const Mesh::Vertex* x, int32_t changes, const Mesh::HalfEdge* inF,
                      const Mesh::HalfEdge* inG, const Mesh::HalfEdge* otherInF,
                      const Mesh::HalfEdge* otherInG) {
  SeamSides s;
  s.changes = changes;
  const Mesh::Face* f = inF->face;
  const Mesh::Face* g = inG ? inG->face : nullptr;
  const int32_t cf = Mesh::cornerAt(f->halfEdge, x);
  if (g) s.seam = cf != Mesh::cornerAt(g->halfEdge, x);
  const Mesh::Face* fn = faceAcross(otherInF);
  const Mesh::Face* gn = g ? faceAcross(otherInG) : nullptr;
  s.sharedInF = fn && cf == Mesh::cornerAt(fn->halfEdge, x);
  s.shared = s.sharedInF && gn && Mesh::cornerAt(g->halfEdge, x) == Mesh::cornerAt(gn->halfEdge, x);
  return s;
}

// Corner-data seams may only move along with the collapse where the split that undoes it can
// part the corners again.
// changesV and changesU: what cornerChangesAt gives for the half-edge's start and end.
bool seamsAllow(const Mesh::HalfEdge* h, int32_t changesV, int32_t changesU) {
  const Mesh::HalfEdge* t = h->twin;
  const Mesh::Vertex* v = Mesh::startOf(h);
  const Mesh::Vertex* u = h->end;
  // F = (v, u, a): its other edge at v is a-v, at u it is u-a; G = (u, v, b) likewise.
  const SeamSides sv = seamSidesAt(v, changesV, h, t, h->previous, t ? t->next : nullptr);
  const SeamSides su = seamSidesAt(u, changesU, h, t, h->next, t ? t->previous : nullptr);
  if (sv.shared && sv.seam && !su.sharedInF) return true;
  if (sv.shared && !sv.seam && sv.changes && su.changes) return false;
  if (su.shared && !su.seam && sv.changes && su.changes) return false;
  if (sv.shared && !sv.seam && su.seam) return false;
  if (su.shared && !su.seam && sv.seam) return false;
  if (sv.shared && sv.seam && su.shared && !su.seam) return false;
  return true;
}

KvGeVector3d unitUnlessNull(const KvGeVector3d& n) {
  const double l = n.length();
  return l > 1e-10 ? n * (1.0 / l) : n;
}

}  // namespace

void KvGiMeshSimplifier::readFan(const Mesh::Vertex* x) const {
  EvaluationScratch& scratch = evaluationScratch();
  // Within the collapse loop a collapse stamps every vertex whose fan it changes, so what was
  // read since the vertex's last stamp still holds.
  if (fanReadsHold_ && x->fanReadAt != 0 && x->changeStamp < x->fanReadAt) return;
  x->fanDiscontinuities = mesh_.discontinuityCount(x);
  x->fanCornerChanges = cornerChangesAt(x);
  x->fanCosine = fanCosineAt(x, scratch.around, scratch.normals, scratch.pairs);
  x->fanReadAt = collapsesDone_ + 1;
}

double KvGiMeshSimplifier::evaluateCollapse(const Mesh::Edge* edge, uint8_t& placement) const {
  return evaluate(edge, placement, nullptr);
}

double KvGiMeshSimplifier::evaluate(const Mesh::Edge* edge, uint8_t& placement,
                                    Evaluation* keep) const {
  const double refused = options_.infiniteCost;
  placement = 1;
  const Mesh::HalfEdge* h = edge->halfEdge;
  const Mesh::Vertex* v = Mesh::startOf(h);
  const Mesh::Vertex* u = h->end;
  // A vertex has at least as many edges as outgoing half-edges: a merged vertex already too large
  // by that count is refused before the link test, which walks both fans and would make every
  // edge at a vertex of many thousand edges cost as much as the vertex has edges.
  if (int64_t(v->outgoing.size()) + int64_t(u->outgoing.size()) + (h->twin ? 0 : 1) - 4 > 32)
    return refused;
  if (!mesh_.canCollapse(edge)) return refused;
  if (mesh_.edgeCountAt(v) + mesh_.edgeCountAt(u) + (h->twin ? 0 : 1) - 4 > 32) return refused;
  const Mesh::Vertex* a = Mesh::opposite(h);
  const Mesh::Vertex* b = h->twin ? Mesh::opposite(h->twin) : nullptr;
  // A face that is not a triangle has no opposite vertex: collapsing its edge would unmake it.
  if (!a || (h->twin && !b)) return refused;
  // Two faces on the same three vertices (a pillow) and a mesh collapsing to nothing have no
  // surface left to refine from.
  if (a == b) return refused;
  const size_t removedFaces = h->twin ? 2 : 1;
  if (mesh_.faces().size() <= removedFaces) return refused;
  // A face at v and one at u on the same two other vertices would become one face twice. The
  // link condition leaves only a and b as such vertices.
  if (b) {
    const auto hasFaceOn = [&](const Mesh::Vertex* x) {
      for (const Mesh::HalfEdge* o : x->outgoing)
        if ((o->end == a && o->next->end == b) || (o->end == b && o->next->end == a)) return true;
      return false;
    };
    if (hasFaceOn(v) && hasFaceOn(u)) return refused;
  }

  const Mesh::Vertex* ends[2] = {v, u};
  EvaluationScratch& scratch = evaluationScratch();
  for (const Mesh::Vertex* x : ends) readFan(x);
  const int32_t kv = v->fanDiscontinuities;
  const int32_t ku = u->fanDiscontinuities;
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
  if (!seamsAllow(h, v->fanCornerChanges, u->fanCornerChanges)) return refused;
  // The merged vertex gets one corner record per group: the groups must let the split that
  // undoes the collapse part every record of either endpoint again.
  thread_local MergedCorners cornerScratch;
  MergedCorners& corners = cornerScratch;
  if (!cornerGroups(h, corners)) return refused;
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

  const Mesh::Vertex* removed = keptToRemoved(edge)->end;
  thread_local Evaluation local;
  Evaluation& ev = keep ? *keep : local;
  ev.clear();
  gather(h, removed, kv, ku, ev);
  std::vector<FanTriangle>& fan = scratch.fan;
  fanAfter(v, u, fan);
  neighbourPairs(fan, scratch.pairs);
  // The faces as they stand, to tell a placement that turns one over.
  std::vector<KvGeVector3d>& normalsBefore = scratch.normalsBefore;
  normalsBefore.clear();
  for (const FanTriangle& t : fan) {
    const Mesh::HalfEdge* c = t.face->halfEdge;
    normalsBefore.push_back(normalOf(c->end->position, c->next->end->position, c->next->next->end->position));
  }
  const auto fanIndexOf = [&fan](const Mesh::Face* face) {
    for (size_t k = 0; k < fan.size(); ++k)
      if (fan[k].face == face) return k;
    return fan.size();
  };
  const double foldBefore = std::min(v->fanCosine, u->fanCosine);
  const double length2 = (v->position - u->position).lengthSqrd();
  double base = double(ev.lost.size()) * length2;
  const auto depthOf = [](const Mesh::Vertex* x) {
    return (x->simplifierFlags & Mesh::kDepthValid) ? double(x->collapseDepth) : 1.0;
  };
  if (options_.flags & 4u) {
    const double w = options_.depthDifferenceWeight * size_;
    base += std::abs(depthOf(v) - depthOf(u)) * w * w;
  }
  if (options_.flags & 8u) {
    const double w = options_.depthSumWeight * size_;
    base += (depthOf(v) + depthOf(u)) * w * w;
  }
  const bool lengthTerm = discontinuity ? (kv >= 3 && ku >= 3) : (kv != 0 && ku != 0);
  const double lengthPart = lengthTerm ? length2 * double(ev.projected.size()) : 0.0;
  const bool normalTerm = (options_.flags & 1u) && mesh_.hasVertexData() && squaredNormalWeight_ > 0.0;
  const std::vector<Mesh::CornerData>& cornerTable = mesh_.cornerData();
  const auto cornerNormal = [&](const Mesh::Face* face, const Mesh::Vertex* x) {
    const int32_t i = Mesh::cornerAt(face->halfEdge, x);
    return i > 0 && size_t(i) < cornerTable.size() ? cornerTable[size_t(i)].normal : KvGeVector3d(0, 0, 0);
  };
  if (normalTerm) {
    scratch.ringNormals.clear();
    scratch.fanGroups.clear();
    for (const FanTriangle& t : fan) {
      scratch.ringNormals.push_back({cornerNormal(t.face, t.a1), cornerNormal(t.face, t.a2)});
      scratch.fanGroups.push_back(corners.groupOfCorner(t.arriving));
    }
  }
  double best = refused;
  for (int q = 0; q < 3; ++q) {
    if (!allowed[q]) continue;
    if (mesh_.hasVertexData() && !placeCorners(q, corners)) continue;
    const KvGePoint3d p = u->position + (v->position - u->position) * (q / 2.0);
    // A face turned over would leave no surface to refine: never taken.
    scratch.normals.of(p, fan);
    bool flipped = false;
    for (size_t k = 0; k < fan.size(); ++k)
      if (!(normalsBefore[k].dotProduct(scratch.normals.normals[k]) > 0.0)) flipped = true;
    if (flipped) continue;
    const double c = smallestFanCosine(scratch.pairs, scratch.normals);
    const bool folded = c < -1.0 / 3.0 && c < foldBefore;
    if (options_.maxCost < (folded ? options_.foldPenalty : 0.0)) continue;
    // The merged vertex's corner normal in each triangle of the new fan, from this placement's
    // corner records.
    if (normalTerm) {
      scratch.mergedNormals.clear();
      for (const size_t group : scratch.fanGroups)
        scratch.mergedNormals.push_back(group >= corners.records.size()
                                            ? KvGeVector3d(0, 0, 0)
                                            : corners.records[group].normal);
    }
    // The boxes by axis and side, so that the bounds of all of a sample's triangles come out of
    // one loop over flat arrays.
    const size_t fanSize = fan.size();
    FanBoxes& boxes = scratch.boxes;
    boxes.resize(fanSize);
    scratch.projections.clear();
    for (size_t k = 0; k < fanSize; ++k) {
      const FanTriangle& t = fan[k];
      scratch.projections.emplace_back(p, t.a1->position, t.a2->position);
      KvGePoint3d lo = p, hi = p;
      for (const KvGePoint3d& c : {t.a1->position, t.a2->position}) {
        lo = KvGePoint3d(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
        hi = KvGePoint3d(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
      }
      boxes.set(k, lo, hi);
    }
    // Distance energy: each sample on its nearest new triangle (edge samples on their new seam
    // segment), with the merged vertex's coordinate free per axis.
    double sw2[3] = {0, 0, 0}, swr[3] = {0, 0, 0}, sr2[3] = {0, 0, 0};
    const auto add = [&](double w, const KvGeVector3d& r) {
      const double ra[3] = {r.x, r.y, r.z};
      for (int k = 0; k < 3; ++k) {
        sw2[k] += w * w;
        swr[k] += w * ra[k];
        sr2[k] += ra[k] * ra[k];
      }
    };
    double normalSum = 0.0;
    for (const SampleRun& run : ev.faceRuns) {
      // The sample's own face first, where it stays: the nearest as a rule, so that the boxes
      // of the others rule them out.
      const size_t own = fanIndexOf(run.first);
      const KvMeshTriangleProjection* projections = scratch.projections.data();
      for (const SampleRef& sample : *run.second) {
        const KvGePoint3d x = sample.position;
        double nearest = options_.foldPenalty;
        double weights[3] = {0, 0, 0};
        // The triangle nearest so far by its index; of equal distances the first.
        size_t onIndex = fanSize;
        const auto tryTriangle = [&](size_t k) {
          double bary[3];
          KvGePoint3d closest;
          const double d = projections[k].closestPoint(x, bary, closest);
          if (d < nearest || (d == nearest && onIndex < fanSize && k < onIndex)) {
            nearest = d;
            onIndex = k;
            weights[0] = bary[0];
            weights[1] = bary[1];
            weights[2] = bary[2];
          }
        };
        if (own < fanSize) tryTriangle(own);
        if (fanSize <= 64) {
          // The boxes near enough after the own triangle, lowest first; a nearer triangle found
          // on the way rules out more of them.
          uint64_t candidates = boxes.near(x, nearest);
          if (own < fanSize) candidates &= ~(uint64_t(1) << own);
          while (candidates) {
            const size_t k = size_t(std::countr_zero(candidates));
            candidates &= candidates - 1;
            if (boxes.bound(k) > nearest) continue;
            tryTriangle(k);
          }
        } else {
          for (size_t k = 0; k < fanSize; ++k) {
            if (k == own || boxes.boundOf(x, k) > nearest) continue;
            tryTriangle(k);
          }
        }
        if (onIndex == fanSize) continue;
        const FanTriangle* on = &fan[onIndex];
        add(weights[0],
            x - (KvGePoint3d(0, 0, 0) + (on->a1->position - KvGePoint3d(0, 0, 0)) * weights[1] +
                 (on->a2->position - KvGePoint3d(0, 0, 0)) * weights[2]));
        // A sample without a normal (a boundary or seam vertex's) has nothing to compare.
        if (normalTerm && sample.normal.lengthSqrd() > 0.0) {
          const size_t k = size_t(on - fan.data());
          const KvGeVector3d n = unitUnlessNull(scratch.mergedNormals[k] * weights[0] +
                                                scratch.ringNormals[k][0] * weights[1] +
                                                scratch.ringNormals[k][1] * weights[2]);
          normalSum += (n - sample.normal).lengthSqrd();
        }
      }
    }
    for (const auto& entry : ev.projected) {
      const KvGePoint3d& x = edgeSamples_[entry.first].position;
      const Mesh::Vertex* ring = entry.second;
      double weight = 0.5;
      if (!ring) {
        double nearest = 0.0;
        for (const Mesh::Vertex* y : ev.segmentEnds) {
          double hy = 0.5;
          const double d = kvMeshSegmentDistanceSquared(x, y->position, p, &hy);
          if (!ring || d < nearest) {
            nearest = d;
            ring = y;
            weight = hy;
          }
        }
        if (!ring) continue;
      } else {
        kvMeshSegmentDistanceSquared(x, ring->position, p, &weight);
      }
      add(1.0 - weight, x - (KvGePoint3d(0, 0, 0) + (ring->position - KvGePoint3d(0, 0, 0)) * weight));
    }
    const double pa[3] = {p.x, p.y, p.z};
    double distance = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double part = sw2[k] >= 1e-10 ? sr2[k] - swr[k] * swr[k] / sw2[k]
                                          : sr2[k] - pa[k] * pa[k] * sw2[k];
      if (part > 0.0) distance += part;
    }
    const double penalty = folded ? options_.foldPenalty : 0.0;
    if (penalty > options_.maxCost) continue;
    const double total = squaredNormalWeight_ * normalSum * (normalTerm ? 1.0 : 0.0) + distance +
                         lengthPart + penalty;
    // Strictly smaller: of equal totals the smaller placement stays.
    if (total < best) {
      best = total;
      placement = uint8_t(q);
    }
  }
  if (best >= refused) return refused;
  // Placements count from the removed end: 0 its position, 2 the kept one's.
  if (removed == v) placement = uint8_t(2 - placement);
  const double lengthTolerance = (1e-5 * size_) * (1e-5 * size_);
  return std::max(best + base + lengthTolerance, options_.minCost);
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
  Evaluation gathered;
  takeSamples(edge, removed, gathered);
  mesh_.collapseEdge(edge, kept);
  kept->position = r.newPosition;
  if (!merged.records.empty()) {
    std::vector<int32_t> index;
    for (const Mesh::CornerData& record : merged.records) index.push_back(mesh_.appendCornerData(record));
    for (Mesh::HalfEdge* o : kept->outgoing) {
      const size_t group = merged.groupOfCorner(o->previous);
      if (group == MergedCorners::kNoGroup) continue;
      o->previous->cornerIndex = index[group];
      o->previous->flags |= Mesh::kCornerValid;
    }
  }
  for (const Mesh::HalfEdge* o : kept->outgoing) r.cornersAfter.push_back(cornerEntry(o->previous));
  reproject(kept, gathered, r);
  records_.push_back(std::move(r));
}

void KvGiMeshSimplifier::takeSamples(const Mesh::Edge* edge, const Mesh::Vertex* removed,
                                     Evaluation& out) {
  gather(edge->halfEdge, removed, mesh_.discontinuityCount(Mesh::startOf(edge->halfEdge)),
         mesh_.discontinuityCount(edge->halfEdge->end), out);
  for (const SampleRun& run : out.faceRuns)
    for (const SampleRef& sample : *run.second) out.faceSamples.push_back(sample.index);
  out.faceRuns.clear();
  // Each face once, in the order of its first visit; a fan holds a few dozen faces at most.
  thread_local std::vector<const Mesh::Face*> faces;
  faces.clear();
  for (const Mesh::Vertex* x : {Mesh::startOf(edge->halfEdge), edge->halfEdge->end})
    for (const Mesh::HalfEdge* o : x->outgoing) {
      if (std::find(faces.begin(), faces.end(), o->face) != faces.end()) continue;
      faces.push_back(o->face);
      if (!isTriangle(o->face)) continue;
      const std::array<const Mesh::Vertex*, 3> loop = firstCorners(o->face);
      out.before.push_back({loop[0]->position, loop[1]->position, loop[2]->position});
    }
  // Every sample of the faces and edges round both ends leaves its set: those faces and most of
  // those edges are about to be deleted.
  for (const Mesh::Vertex* x : {Mesh::startOf(edge->halfEdge), edge->halfEdge->end}) {
    for (const Mesh::HalfEdge* o : x->outgoing)
      if (o->face->sampleSlot >= 0 && size_t(o->face->sampleSlot) < samplesOf_.size())
        samplesOf_[size_t(o->face->sampleSlot)].clear();
    Mesh::forEachEdgeAt(x, [this](const Mesh::Edge* d) {
      if (d->serial < edgeSamplesOf_.size()) edgeSamplesOf_[size_t(d->serial)].clear();
    });
  }
}

void KvGiMeshSimplifier::reproject(Mesh::Vertex* kept, const Evaluation& ev, CollapseRecord& record) {
  const std::vector<Mesh::CornerData>& corners = mesh_.cornerData();
  const auto cornerNormal = [&](const Mesh::Face* face, const Mesh::Vertex* x) {
    const int32_t i = Mesh::cornerAt(face->halfEdge, x);
    return i > 0 && size_t(i) < corners.size() ? corners[size_t(i)].normal : KvGeVector3d(0, 0, 0);
  };
  // The kept vertex's normal: its corner records' normals summed, else its faces'.
  KvGeVector3d n(0, 0, 0);
  thread_local std::vector<int32_t> counted;
  counted.clear();
  if (mesh_.hasVertexData())
    for (const Mesh::HalfEdge* o : kept->outgoing) {
      const int32_t i = Mesh::cornerAt(o->face->halfEdge, kept);
      if (std::find(counted.begin(), counted.end(), i) != counted.end()) continue;
      counted.push_back(i);
      n = n + cornerNormal(o->face, kept);
    }
  if (!(n.length() > 1e-10)) {
    n = KvGeVector3d(0, 0, 0);
    for (const Mesh::HalfEdge* o : kept->outgoing)
      n = n + normalOf(kept->position, o->end->position, o->next->end->position);
  }
  n = unitUnlessNull(n);
  const bool normalTerm = (options_.flags & 1u) && mesh_.hasVertexData() && squaredNormalWeight_ > 0.0;
  const auto hits = [&](const KvMeshPolygon& polygon, const KvGePoint3d& x, double& m) {
    KvGePoint3d hit;
    if (!(n.length() > 0.0) || !kvMeshPolygonHit(polygon, x, n, hit)) return false;
    m = (hit - x).lengthSqrd();
    return true;
  };
  std::vector<KvGeVector3d> displacements;
  std::vector<double> along;
  // The kept vertex's faces, read once for all the samples.
  struct FanFace {
    const Mesh::Face* face;
    std::array<const Mesh::Vertex*, 3> corners;
    KvMeshTriangleProjection projection;
  };
  thread_local std::vector<FanFace> fanFaces;
  fanFaces.clear();
  for (const Mesh::HalfEdge* o : kept->outgoing) {
    const std::array<const Mesh::Vertex*, 3> c = firstCorners(o->face);
    fanFaces.push_back({o->face, c, {c[0]->position, c[1]->position, c[2]->position}});
  }
  for (uint32_t i : ev.faceSamples) {
    FaceSample& sample = samples_[i];
    double nearest = options_.foldPenalty;
    const FanFace* on = nullptr;
    double weights[3] = {0, 0, 0};
    KvGePoint3d onPoint;
    for (const FanFace& f : fanFaces) {
      double bary[3];
      KvGePoint3d closest;
      const double d = f.projection.closestPoint(sample.position, bary, closest);
      if (d < nearest) {
        nearest = d;
        on = &f;
        std::copy(bary, bary + 3, weights);
        onPoint = closest;
      }
    }
    sample.face = on ? on->face : nullptr;
    sample.distance = on ? nearest : 0.0;
    if (!on) continue;
    addToFace(on->face, i);
    const std::array<const Mesh::Vertex*, 3>& loop = on->corners;
    if (normalTerm && sample.normal.lengthSqrd() > 0.0) {
      const KvGeVector3d m = unitUnlessNull(cornerNormal(on->face, loop[0]) * weights[0] +
                                            cornerNormal(on->face, loop[1]) * weights[1] +
                                            cornerNormal(on->face, loop[2]) * weights[2]);
      sample.normalDistance = (m - sample.normal).lengthSqrd();
    }
    double m = options_.foldPenalty;
    // Polygons filled in place: a sample costs no allocation.
    thread_local KvMeshPolygon triangle, grown;
    triangle.assign({loop[0]->position, loop[1]->position, loop[2]->position});
    if (!hits(triangle, sample.position, m)) {
      m = options_.foldPenalty;
      for (const auto& t : ev.before) {
        // Slightly larger, so that a line through a shared edge or corner meets one of them.
        const KvGePoint3d centre = KvGePoint3d(0, 0, 0) + ((t[0] - KvGePoint3d(0, 0, 0)) +
                                                           (t[1] - KvGePoint3d(0, 0, 0)) +
                                                           (t[2] - KvGePoint3d(0, 0, 0))) * (1.0 / 3.0);
        grown.clear();
        for (const KvGePoint3d& corner : t) grown.push_back(centre + (corner - centre) * 1.001);
        double mm = 0.0;
        if (hits(grown, sample.position, mm)) {
          m = mm;
          break;
        }
      }
    }
    displacements.push_back(sample.position - onPoint);
    along.push_back(m);
  }
  for (uint32_t i : ev.lost) {
    edgeSamples_[i].edge = nullptr;
    edgeSamples_[i].distance = 0.0;
  }
  // The kept vertex's seams after the collapse.
  std::vector<const Mesh::Edge*> seams;
  for (const Mesh::Edge* d : mesh_.edgesAt(kept))
    if (Mesh::isDiscontinuity(d)) seams.push_back(d);
  for (const auto& entry : ev.projected) {
    EdgeSample& sample = edgeSamples_[entry.first];
    const Mesh::Edge* to = entry.second ? mesh_.findEdge(kept, entry.second) : nullptr;
    if (to && !Mesh::isDiscontinuity(to)) to = nullptr;
    double nearest = 0.0;
    const auto distanceTo = [&](const Mesh::Edge* d) {
      return kvMeshSegmentDistanceSquared(sample.position, Mesh::startOf(d->halfEdge)->position,
                                          d->halfEdge->end->position);
    };
    if (to) {
      nearest = distanceTo(to);
    } else {
      for (const Mesh::Edge* d : seams) {
        const double dd = distanceTo(d);
        if (!to || dd < nearest) {
          nearest = dd;
          to = d;
        }
      }
    }
    sample.edge = to;
    sample.distance = to ? nearest : 0.0;
    if (to) edgeSampleList(to).push_back(entry.first);
  }
  deviation(displacements, along, n, record.mu, record.delta);
}

void KvGiMeshSimplifier::deviation(const std::vector<KvGeVector3d>& d, const std::vector<double>& m,
                                   const KvGeVector3d& n, double& mu, double& delta) {
  // A sample far from where the line along the normal meets the new surface counts only by that
  // distance; the others split into their parts along and across the normal.
  double hn = 0.0, ht = 0.0;
  for (size_t i = 0; i < d.size(); ++i) {
    const double d2 = d[i].lengthSqrd();
    if (4.0 * d2 > m[i]) {
      hn = std::max(hn, std::sqrt(m[i]));
    } else {
      const double dn = d[i].dotProduct(n);
      hn = std::max(hn, std::abs(dn));
      ht = std::max(ht, std::sqrt(std::max(0.0, d2 - dn * dn)));
    }
  }
  if (ht < 1e-10) {
    mu = 0.0;
    delta = hn;
    return;
  }
  const double k = std::max(hn == 0.0 ? 1.001 : hn / ht, 1.001);
  const double s = 1.0 / std::sqrt(k * k - 1.0);
  double f = 0.0;
  for (size_t i = 0; i < d.size(); ++i) {
    const double d2 = d[i].lengthSqrd();
    double o = 0.0;
    if (4.0 * d2 > m[i]) {
      o = std::sqrt(m[i]);
    } else {
      const double v = std::abs(d[i].dotProduct(n));
      const double w = std::sqrt(std::max(0.0, d2 - v * v));
      if (w < 1e-10) {
        o = v;
      } else if (s >= v / w) {
        f = std::max(f, std::sqrt(d2));
        continue;
      } else {
        o = v + w / s;
      }
    }
    if (o > f * k) f = o / k;
  }
  mu = f;
  delta = f * k;
}

void KvGiMeshSimplifier::simplify() {
  traceLine("Simplification begins\n");
  traceStepSize_ = 1000;
  traceCounter_ = 0;
  traceThreshold_ = 0;
  for (const auto& entry : mesh_.vertices()) {
    for (Mesh::HalfEdge* o : entry.second->outgoing) o->edge->flags = 0;
    entry.second->mergedCount = 1;
    entry.second->collapseDepth = 1;
    entry.second->simplifierFlags |= Mesh::kMergedCountValid | Mesh::kDepthValid;
  }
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
  squaredColorWeight_ = (options_.colorWeight * size_) * (options_.colorWeight * size_);
  squaredNormalWeight_ = (options_.normalWeight * size_) * (options_.normalWeight * size_);
  // A term the mesh has no data for, or one too light to tell costs apart, is switched off.
  if (!mesh_.hasColors() || squaredColorWeight_ < 1e-10) {
    options_.flags &= ~2u;
    options_.colorWeight = 0.0;
    squaredColorWeight_ = 0.0;
  }
  if (!mesh_.hasVertexData() || squaredNormalWeight_ < 1e-10) {
    options_.flags &= ~1u;
    options_.normalWeight = 0.0;
    squaredNormalWeight_ = 0.0;
  }
  squaredLengthTolerance_ = (size_ * 1e-5) * (size_ * 1e-5);
  sampleSurface(options_.sampleCount);
  optimaze();
  traceLine("Simplification ends\n");
}

void KvGiMeshSimplifier::traceStep(int32_t a, int32_t b, int32_t c) {
  if (!trace_) return;
  if (++traceCounter_ <= traceThreshold_) return;
  char text[96];
  std::snprintf(text, sizeof text, "Iteration %d (%d of %d) \n", a, b, c);
  trace_(text);
  traceThreshold_ += traceStepSize_;
}

void KvGiMeshSimplifier::optimaze() {
  if (trace_) {
    char text[128];
    std::snprintf(text, sizeof text, "optimaze(): %d edges, %d faces, %d vertices\n", mesh_.edgeCount(),
                  int32_t(mesh_.faces().size()), int32_t(mesh_.vertices().size()));
    trace_(text);
  }
  EdgeQueue costs;
  // An evaluation reads the two ends, their fans and the fans' vertices, and each collapse
  // stamps the kept vertex and its neighbours: a cost whose vertices carry no later stamp is
  // still what an evaluation would give, placement and all.
  collapsesDone_ = 0;
  for (const auto& entry : mesh_.vertices()) {
    entry.second->changeStamp = 0;
    entry.second->fanReadAt = 0;
  }
  fanReadsHold_ = true;
  // Outside the loop nothing stamps the vertices, so what was read may not hold there, even
  // when the loop is left by an error.
  struct FanReadsEnd {
    bool& hold;
    ~FanReadsEnd() { hold = false; }
  } fanReadsEnd{fanReadsHold_};
  auto evaluateStamped = [&](Mesh::Edge* e) {
    uint8_t q = 1;
    const double cost = evaluateCollapse(e, q);
    e->costStamp = collapsesDone_;
    e->costPlacement = q;
    return cost;
  };
  const auto unchangedSince = [](const Mesh::Vertex* x, uint64_t stamp) {
    if (x->changeStamp > stamp) return false;
    for (const Mesh::HalfEdge* o : x->outgoing) {
      if (o->end->changeStamp > stamp) return false;
      if (!o->previous->twin && Mesh::startOf(o->previous)->changeStamp > stamp) return false;
    }
    return true;
  };
  auto insert = [&](Mesh::Edge* e) {
    costs.remove(e);
    e->cost = evaluateStamped(e);
    costs.push(e);
  };
  auto erase = [&](Mesh::Edge* e) { costs.remove(e); };
  const int32_t edgeCount = mesh_.edgeCount();
  int32_t index = 0;
  for (const auto& entry : mesh_.vertices())
    for (Mesh::HalfEdge* o : entry.second->outgoing) o->edge->queueSlot = -1;
  for (const auto& entry : mesh_.vertices())
    for (Mesh::HalfEdge* o : entry.second->outgoing)
      if (o->edge->queueSlot < 0) {
        insert(o->edge);
        traceStep(index, index, edgeCount);
        ++index;
      }
  const int32_t initialFaces = int32_t(mesh_.faces().size());
  traceLine("OPTIMIZATION, num faces\n");
  traceCounter_ = 0;
  traceThreshold_ = 0;

  const double infinite = options_.infiniteCost;
  while (!costs.empty() &&
         static_cast<int64_t>(mesh_.faces().size()) > options_.targetFaceCount &&
         static_cast<int64_t>(mesh_.vertices().size()) > options_.targetVertexCount) {
    traceStep(0, int32_t(mesh_.faces().size()), initialFaces);
    Mesh::Edge* e = costs.top();
    const double h = e->cost;
    if (h >= infinite || std::abs(h - infinite) < 1e-8) break;
    costs.remove(e);
    // With no second cost the threshold is the edge's own: taking 0 there would put the last
    // finite edge back for ever.
    const double j = costs.empty() ? h : costs.top()->cost;
    // A negative lazy factor or minimum cost would put an edge whose cost did not change back
    // for ever; below 0 both count as 0.
    const double threshold = h + std::max(options_.lazyFactor, 0.0) * (j - h) +
                             std::max(options_.minCost, 0.0);
    // The refusal of a collapse that would leave too few faces reads the whole mesh.
    const bool fresh = mesh_.faces().size() > 2 &&
                       unchangedSince(Mesh::startOf(e->halfEdge), e->costStamp) &&
                       unchangedSince(e->halfEdge->end, e->costStamp);
    const double m = fresh ? h : evaluateStamped(e);
    const uint8_t q = e->costPlacement;
    if (m > threshold || m >= infinite) {
      e->cost = m;
      costs.push(e);
      continue;
    }
    Mesh::Vertex* kept = Mesh::startOf(keptToRemoved(e));
    Mesh::Vertex* removed = keptToRemoved(e)->end;
    Mesh::forEachEdgeAt(kept, erase);
    Mesh::forEachEdgeAt(removed, erase);
    performCollapse(e, q);
    ++collapsesDone_;
    kept->changeStamp = collapsesDone_;
    for (Mesh::HalfEdge* o : kept->outgoing) {
      o->end->changeStamp = collapsesDone_;
      if (!o->previous->twin) Mesh::startOf(o->previous)->changeStamp = collapsesDone_;
    }
    Mesh::forEachEdgeAt(kept, insert);
    // Of the edges opposite the kept vertex only the blocked ones are evaluated again: a finite
    // cost there stays until the edge comes to the top, where its changed ends have it
    // evaluated afresh.
    for (Mesh::HalfEdge* o : kept->outgoing) {
      Mesh::Edge* across = o->next->edge;
      if (!(std::abs(across->cost - infinite) < 1e-8)) continue;
      erase(across);
      insert(across);
    }
  }
  if (trace_) {
    char text[96];
    std::snprintf(text, sizeof text, "OPTIMIZATION ends, result %d faces of %d\n",
                  int32_t(mesh_.faces().size()), initialFaces);
    trace_(text);
  }
}

#include "SurfaceEmbeddedGraph.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeBracketThreshold.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurve3dFromParamCurve.h"
#include "KvGeCurvePairIntersector2d.h"
#include "KvGeEntityKind.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMinimize.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvGeTolerance.h"
#include "KvRandomGen.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// A probe point keeps to the middle of its coedge: [1/e, 1 - 1/e] of the range.
constexpr double kProbeLow = 0.36787944117144233;
constexpr double kProbeHigh = 0.6321205588285577;
constexpr int32_t kRelateAttempts = 100;
constexpr int32_t kRepairPasses = 10;
constexpr int32_t kSearchSteps = 100;

bool isFinite3(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

double reduceAngle(double a) {
  a = std::fmod(a, kTwoPi);
  if (a < 0.0) a += kTwoPi;
  if (a >= kTwoPi) a = 0.0;
  return a;
}

KvGeVector3d withoutComponent(const KvGeVector3d& d, const KvGeVector3d& n) {
  return d - n * d.dotProduct(n);
}

}  // namespace

SurfaceEmbeddedGraph::SurfaceEmbeddedGraph() = default;
SurfaceEmbeddedGraph::~SurfaceEmbeddedGraph() = default;

void SurfaceEmbeddedGraph::setTolerance(double first, double second) {
  if (!(std::isfinite(first) && std::isfinite(second) && first >= 0.0 && second >= 0.0))
    throw KvError(eInvalidInput, "Tolerance must be finite and not negative");
  tolerance_[0] = first;
  tolerance_[1] = second;
}

void SurfaceEmbeddedGraph::setFace(const KvGeSurface* surface, bool reversed) {
  surface_ = surface;
  reversed_ = reversed;
}

void SurfaceEmbeddedGraph::reserve(int32_t vertices, int32_t edges, int32_t coedges) {
  // A reservation is a hint: nothing larger than the caller could fill is taken on its word.
  constexpr int32_t kHint = 1 << 20;
  vertices_.reserve(allocator_, std::clamp(vertices, 0, kHint));
  edges_.reserve(allocator_, std::clamp(edges, 0, kHint));
  coedges_.reserve(allocator_, std::clamp(coedges, 0, kHint));
}

SurfaceEmbeddedGraph::Vertex& SurfaceEmbeddedGraph::vertexAt(int32_t index) const {
  if (index < 0 || index >= vertices_.count) throw KvError(eInvalidInput, "No vertex %d", index);
  return *vertices_[index];
}
SurfaceEmbeddedGraph::Edge& SurfaceEmbeddedGraph::edgeAt(int32_t index) const {
  if (index < 0 || index >= edges_.count) throw KvError(eInvalidInput, "No edge %d", index);
  return *edges_[index];
}
SurfaceEmbeddedGraph::Coedge& SurfaceEmbeddedGraph::coedgeAt(int32_t index) const {
  if (index < 0 || index >= coedges_.count) throw KvError(eInvalidInput, "No coedge %d", index);
  return *coedges_[index];
}

template <class T>
static T* newRecord(KvGeStackAllocator& allocator) {
  void* memory = allocator.allocate(sizeof(T));
  std::memset(memory, 0, sizeof(T));
  return static_cast<T*>(memory);
}

int32_t SurfaceEmbeddedGraph::addVertex(const KvGePoint3d& point, double tolerance, int32_t id) {
  if (!isFinite3(point) || !std::isfinite(tolerance) || tolerance < 0.0 ||
      std::fabs(point.x) > 1e99 || std::fabs(point.y) > 1e99 || std::fabs(point.z) > 1e99)
    throw KvError(eInvalidInput, "Vertex V%d is not a finite point", id);
  Vertex* v = newRecord<Vertex>(allocator_);
  v->point = point;
  v->tolerance = tolerance;
  v->index = vertices_.count;
  v->id = id;
  vertices_.append(allocator_) = v;
  return v->index;
}

int32_t SurfaceEmbeddedGraph::addEdge(const KvGeCurve3d* curve, uint8_t direction,
                                      const double interval[2], double tolerance,
                                      int32_t startVertex, int32_t endVertex, int32_t id) {
  Vertex& s = vertexAt(startVertex);
  Vertex& e = vertexAt(endVertex);
  if (!curve || !std::isfinite(interval[0]) || !std::isfinite(interval[1]) ||
      !(interval[0] < interval[1]) || std::fabs(interval[0]) > 1e99 ||
      std::fabs(interval[1]) > 1e99 || !std::isfinite(tolerance))
    throw KvError(eInvalidInput, "Edge %d has no curve over a finite interval", id);
  Edge* edge = newRecord<Edge>(allocator_);
  edge->curve = curve;
  edge->interval[0] = interval[0];
  edge->interval[1] = interval[1];
  edge->direction = direction ? 1 : 0;
  edge->tolerance = tolerance;
  edge->start = &s;
  edge->end = &e;
  edge->index = edges_.count;
  edge->id = id;
  edges_.append(allocator_) = edge;
  s.incidences.append(allocator_) = Incidence{edge, 0};
  e.incidences.append(allocator_) = Incidence{edge, 1};
  return edge->index;
}

int32_t SurfaceEmbeddedGraph::addCoedge(int32_t edgeIndex, int32_t side, const KvGeCurve2d* curve,
                                        uint8_t flags, const double interval[2], int32_t id) {
  Edge& edge = edgeAt(edgeIndex);
  if (side != 0 && side != 1) throw KvError(eInvalidInput, "Coedge C%d has no side", id);
  if (!curve || !std::isfinite(interval[0]) || !std::isfinite(interval[1]) ||
      !(interval[0] < interval[1]) || std::fabs(interval[0]) > 1e99 ||
      std::fabs(interval[1]) > 1e99)
    throw KvError(eInvalidInput, "Coedge C%d has no curve over a finite interval", id);
  // A second coedge on one side would leave the first unreachable from the vertices.
  if (edge.coedges[side]) throw KvError(eInvalidInput, "Coedge C%d: side already taken", id);
  Coedge* c = newRecord<Coedge>(allocator_);
  c->curve = curve;
  c->interval[0] = interval[0];
  c->interval[1] = interval[1];
  c->flags = flags;
  c->edge = &edge;
  c->side = side;
  c->index = coedges_.count;
  c->id = id;
  coedges_.append(allocator_) = c;
  edge.coedges[side] = c;
  return c->index;
}

void SurfaceEmbeddedGraph::addSector(int32_t incoming, int32_t outgoing) {
  Coedge& in = coedgeAt(incoming);
  Coedge& out = coedgeAt(outgoing);
  Vertex* inEnd = in.side == 0 ? in.edge->end : in.edge->start;
  Vertex* outStart = out.side == 0 ? out.edge->start : out.edge->end;
  if (inEnd != outStart) throw KvError(eInvalidInput, "Sector is not connected");
  inEnd->sectors.append(allocator_) = Sector{&in, &out};
}

void SurfaceEmbeddedGraph::setEdgeVoid(int32_t edge, bool isVoid) { edgeAt(edge).isVoid = isVoid; }

void SurfaceEmbeddedGraph::setVertexToleranceFixed(int32_t vertex, bool fixed) {
  vertexAt(vertex).fixedTolerance = fixed;
}

int32_t SurfaceEmbeddedGraph::loopCount(int32_t face) const {
  if (face < 0 || face >= faces_.count) throw KvError(eInvalidInput, "No face %d", face);
  return faces_[face]->loops.count;
}

int32_t SurfaceEmbeddedGraph::coedgeCount(int32_t face, int32_t loop) const {
  if (loop < 0 || loop >= loopCount(face)) throw KvError(eInvalidInput, "No loop %d", loop);
  return faces_[face]->loops[loop]->coedges.count;
}

int32_t SurfaceEmbeddedGraph::coedgeIndex(int32_t face, int32_t loop, int32_t k) const {
  if (k < 0 || k >= coedgeCount(face, loop)) throw KvError(eInvalidInput, "No coedge %d", k);
  return faces_[face]->loops[loop]->coedges[k]->index;
}

// --- support operations ------------------------------------------------------------------------

SurfaceEmbeddedGraph::Coedge* SurfaceEmbeddedGraph::linkCoedges(Coedge* from, Coedge* to,
                                                                bool force) {
  if (!force) {
    if (from->next) throw KvError(eInvalidInput, "relinking coedge C%d", from->id);
    if (to->previous) throw KvError(eInvalidInput, "relinking coedge C%d", to->id);
  }
  from->next = to;
  to->previous = from;
  return to;
}

KvGePoint2d SurfaceEmbeddedGraph::evaluateCoedge(const Coedge& coedge, double x, int32_t n,
                                                 KvGeVector2d* derivatives) {
  const bool reversed = (coedge.flags & kCurveReversed) != 0;
  const double t = reversed ? 1.0 - x : x;
  const double lo = coedge.interval[0], hi = coedge.interval[1];
  n = std::clamp(n, 0, 2);
  KvGeVector2d d[3];
  KvGePoint2d p;
  coedge.curve->evaluate(p, (1.0 - t) * lo + t * hi, n, d);
  const double c = reversed ? -(hi - lo) : hi - lo;
  double scale = 1.0;
  for (int32_t k = 0; k < n; ++k) {
    scale *= c;
    if (derivatives) derivatives[k] = d[k] * scale;
  }
  return p;
}

KvGePoint3d SurfaceEmbeddedGraph::evaluateIncidence(const Incidence& incidence, double t, int32_t n,
                                                    KvGeVector3d* derivatives) {
  const Edge& e = *incidence.edge;
  // x runs from the edge's start vertex; the parameter from the interval's end at that vertex.
  const bool fromUpper = (incidence.side == 1) != (e.direction == 1);
  const double lo = e.interval[0], hi = e.interval[1];
  const double param = fromUpper ? hi - t * (hi - lo) : lo + t * (hi - lo);
  n = std::clamp(n, 0, 2);
  KvGeVector3d d[2];
  const KvGePoint3d p = e.curve->evaluate(param, n, d);
  const double c = fromUpper ? -(hi - lo) : hi - lo;
  double scale = 1.0;
  for (int32_t k = 0; k < n; ++k) {
    scale *= c;
    if (derivatives) derivatives[k] = d[k] * scale;
  }
  return p;
}

double SurfaceEmbeddedGraph::vertexTolerance(Vertex& vertex) const {
  if (vertex.fixedTolerance || vertex.toleranceComputed) return vertex.tolerance;
  double largest = 0.0;
  for (int32_t i = 0; i < vertex.incidences.count; ++i) {
    const Incidence& inc = vertex.incidences[i];
    largest = std::max(largest, vertex.point.distanceTo(evaluateIncidence(inc, 0.0, 0, nullptr)));
    if (!surface_) continue;
    if (const Coedge* out = leaving(inc))
      largest = std::max(largest, vertex.point.distanceTo(
                                      surface_->evalPoint(evaluateCoedge(*out, 0.0, 0, nullptr))));
    if (const Coedge* in = arriving(inc))
      largest = std::max(largest, vertex.point.distanceTo(
                                      surface_->evalPoint(evaluateCoedge(*in, 1.0, 0, nullptr))));
  }
  if (std::isfinite(largest)) vertex.tolerance = std::max(vertex.tolerance, 1.1 * largest);
  vertex.toleranceComputed = true;
  return vertex.tolerance;
}

SurfaceEmbeddedGraph::Loop* SurfaceEmbeddedGraph::findRoot(Loop* loop) {
  Loop* root = loop;
  while (root->parent != root)
    root = root->parent;
  while (loop != root) {
    Loop* up = loop->parent;
    loop->parent = root;
    loop = up;
  }
  return root;
}

SurfaceEmbeddedGraph::Component* SurfaceEmbeddedGraph::findRoot(Component* component) {
  Component* root = component;
  while (root->parent != root)
    root = root->parent;
  while (component != root) {
    Component* up = component->parent;
    component->parent = root;
    component = up;
  }
  return root;
}

// --- build -----------------------------------------------------------------------------------

SurfaceEmbeddedGraph::Coedge* SurfaceEmbeddedGraph::leaving(const Incidence& incidence) const {
  return incidence.edge->coedges[incidence.side];
}
SurfaceEmbeddedGraph::Coedge* SurfaceEmbeddedGraph::arriving(const Incidence& incidence) const {
  return incidence.edge->coedges[incidence.side ^ 1];
}

double SurfaceEmbeddedGraph::edgeSize(Edge& edge) const {
  if (edge.size == 0.0) {
    const double lo = edge.interval[0], hi = edge.interval[1];
    const KvGePoint3d a = edge.curve->evalPoint(lo);
    const KvGePoint3d m = edge.curve->evalPoint(0.5 * (lo + hi));
    const KvGePoint3d b = edge.curve->evalPoint(hi);
    const double length = a.distanceTo(m) + m.distanceTo(b);
    edge.size = std::isfinite(length) ? std::max(length, 1e-12) : 1e-12;
  }
  return edge.size;
}

double SurfaceEmbeddedGraph::radius(Vertex& vertex) const {
  return vertexTolerance(vertex) + tolerance_[1];
}

void SurfaceEmbeddedGraph::build() {
  if (!surface_) throw KvError(eInvalidInput, "SurfaceEmbeddedGraph: no face");
  for (int32_t i = 0; i < vertices_.count; ++i) {
    Vertex& v = *vertices_[i];
    if (v.sectors.count > 0 && !(v.flags & kPoleCopy) &&
        (!restrictSectors_ || v.sectors.count == 1)) {
      for (int32_t s = 0; s < v.sectors.count; ++s)
        linkCoedges(v.sectors[s].incoming, v.sectors[s].outgoing, false);
    }
    if (!resolveSimpleVertex(v)) resolveVertexByAngles(v);
  }
  for (int32_t i = 0; i < coedges_.count; ++i)
    if (!coedges_[i]->loop) carveLoop(coedges_[i]);
  buildFaces();
}

bool SurfaceEmbeddedGraph::resolveSimpleVertex(Vertex& vertex) {
  Coedge* outs[4] = {};
  Coedge* ins[4] = {};
  int32_t outCount = 0, inCount = 0;
  for (int32_t i = 0; i < vertex.incidences.count; ++i) {
    const Incidence& inc = vertex.incidences[i];
    if (Coedge* out = leaving(inc); out && !out->previous) {
      if (outCount < 4) outs[outCount] = out;
      ++outCount;
    }
    if (Coedge* in = arriving(inc); in && !in->next) {
      if (inCount < 4) ins[inCount] = in;
      ++inCount;
    }
  }
  if (outCount != inCount)
    throw KvError(eInvalidInput, "different number of ingoing and outgoing coedges at V%d",
                  vertex.id);
  const int32_t a = outCount;
  const int32_t s = vertex.sectors.count;
  if (a == 0) return true;
  if (s == 1) {
    if (a != 1 || outs[0]->edge != ins[0]->edge) return false;
    Edge* e = outs[0]->edge;
    if (e->start == e->end) return false;
    if (e->isVoid) throw KvError(eNotImplementedYet, "void-void edges not supported");
    Coedge* sectorIn = vertex.sectors[0].incoming;
    Coedge* sectorOut = vertex.sectors[0].outgoing;
    // The sector was linked as given unless restricted sectors left it to this step.
    if (sectorIn->next == sectorOut) {
      sectorIn->next = nullptr;
      sectorOut->previous = nullptr;
    }
    linkCoedges(sectorIn, outs[0], false);
    linkCoedges(ins[0], sectorOut, false);
    return true;
  }
  if (s >= 2) return false;
  if (a == 1) {
    linkCoedges(ins[0], outs[0], false);
    return true;
  }
  if (a == 2 && vertex.incidences.count == 2) {
    Edge* e0 = vertex.incidences[0].edge;
    Edge* e1 = vertex.incidences[1].edge;
    if (e0->isVoid || e1->isVoid)
      throw KvError(eNotImplementedYet, "void-void edges not supported");
    prepareVertex(vertex);
    if (vertex.flags & kSecondPosition) return false;
    if (e0->start == &vertex && e0->end == &vertex) {
      // One closed edge: each side runs round into itself.
      for (int32_t side = 0; side < 2; ++side)
        if (Coedge* c = e0->coedges[side]; c && !c->next && !c->previous) linkCoedges(c, c, false);
      return true;
    }
    const Incidence& i0 = vertex.incidences[0];
    const Incidence& i1 = vertex.incidences[1];
    if (Coedge* in = arriving(i0); in && !in->next)
      if (Coedge* out = leaving(i1); out && !out->previous) linkCoedges(in, out, false);
    if (Coedge* in = arriving(i1); in && !in->next)
      if (Coedge* out = leaving(i0); out && !out->previous) linkCoedges(in, out, false);
    return true;
  }
  return false;
}

void SurfaceEmbeddedGraph::prepareVertex(Vertex& vertex) {
  const int32_t kind = surface_->kind();
  const double r = radius(vertex);
  KvGeVector3d normal;
  if (kind == kPlane || kind == kBoundedPlane) {
    normal = static_cast<const KvGePlanarEnt*>(surface_)->unitNormal();
  } else {
    const KvGeTolerance tol{tolerance_[0], r > 0.0 ? r : 1e-10};
    const KvGePoint2d uv = surface_->paramOf(vertex.point, tol);
    KvGeSurfacePoles poles;
    KvGeSurfacePoleFinder finder;
    finder.attach(surface_, &poles);
    int32_t mask = 0;
    normal = finder.normalAt(uv, tol.equalPoint, &mask);
    if (mask != 0) {
      vertex.flags |= kOnPole;
      KvGePoint2d mirrored;
      // A second preimage on the same pole: the vertex would have to be split by position.
      if (finder.mirrorAcrossPole(uv, tol.equalPoint, mask, &mirrored) &&
          mirrored.distanceTo(uv) > tol.equalPoint) {
        vertex.flags |= kSecondPosition;
        if (!(vertex.flags & kPoleSplit)) splitAtPole(vertex, uv, mirrored, mask > 15 ? 1 : 0);
      }
    } else {
      // Near an end of a bounded range the same point may sit at the other end too, as on the
      // seam of a closed surface; its normals there count with the first.
      KvGeParamInterval ranges[2];
      surface_->getEnvelope(ranges[0], ranges[1]);
      double moved[2] = {uv.x, uv.y};
      bool near[2] = {false, false};
      for (int32_t d = 0; d < 2; ++d) {
        if (!ranges[d].isBounded()) continue;
        const double lo = ranges[d].lowerBound, hi = ranges[d].upperBound;
        const double span = hi - lo;
        const double at = d == 0 ? uv.x : uv.y;
        if (!(span > 0.0)) continue;
        if (at - lo <= 0.1 * span) {
          near[d] = true;
          moved[d] = hi - (at - lo);
        } else if (hi - at <= 0.1 * span) {
          near[d] = true;
          moved[d] = lo + (hi - at);
        }
      }
      KvGeVector3d sum = normal;
      for (int32_t m = 1; m < 4; ++m) {
        const bool mu = (m & 1) != 0, mv = (m & 2) != 0;
        if ((mu && !near[0]) || (mv && !near[1])) continue;
        const KvGePoint2d other(mu ? moved[0] : uv.x, mv ? moved[1] : uv.y);
        if (surface_->evalPoint(other).distanceTo(vertex.point) > r) continue;
        int32_t otherMask = 0;
        sum += finder.normalAt(other, tol.equalPoint, &otherMask);
      }
      if (sum.length() > 1e-300) normal = sum * (1.0 / sum.length());
    }
  }
  if (reversed_) normal = -normal;
  vertex.normal = normal;
}

void SurfaceEmbeddedGraph::splitAtPole(Vertex& vertex, const KvGePoint2d& uv,
                                       const KvGePoint2d& mirrored, int32_t d) {
  const double here = d == 0 ? uv.x : uv.y;
  const double there = d == 0 ? mirrored.x : mirrored.y;
  const double r = radius(vertex);
  // The fixed coordinate at which an incidence reaches the pole. Its coedges' parameter curves
  // say it exactly; one direction per position (the derivative across the pole at uv) would
  // answer only for edges leaving along the other parameter's value at uv, and a pole is
  // reached along any of them. Without a coedge, the edge's point just off the pole is placed
  // by its own parameters.
  auto reachedAt = [&](const Incidence& incidence) {
    if (const Coedge* out = leaving(incidence); out && out->curve) {
      const KvGePoint2d p = evaluateCoedge(*out, 0.0, 0, nullptr);
      return d == 0 ? p.x : p.y;
    }
    if (const Coedge* in = arriving(incidence); in && in->curve) {
      const KvGePoint2d p = evaluateCoedge(*in, 1.0, 0, nullptr);
      return d == 0 ? p.x : p.y;
    }
    auto away = [&](double t) {
      return evaluateIncidence(incidence, t, 0, nullptr).distanceTo(vertex.point);
    };
    const double target = 2.0 * r;
    double t = 1e-9;
    for (int32_t i = 0; i < kSearchSteps && t < 1.0 && away(t) < target; ++i) t *= 2.0;
    for (int32_t i = 0; i < kSearchSteps && t > 1e-300 && away(0.5 * t) >= target; ++i) t *= 0.5;
    if (t > 1e-300) t = away(0.75 * t) >= target ? 0.75 * t : t;
    if (!(t >= 0.0 && t <= 1.0)) {
      auto negated = [&](double x) { return -away(x); };
      double best = 1.0;
      kvgeGoldenSectionMinimize(0.0, 1.0, negated, 1, &best);
      t = best;
    }
    const KvGeTolerance tol{tolerance_[0], r > 0.0 ? r : 1e-10};
    const KvGePoint2d p = surface_->paramOf(evaluateIncidence(incidence, t, 0, nullptr), tol);
    return d == 0 ? p.x : p.y;
  };
  Vertex* copy = newRecord<Vertex>(allocator_);
  copy->point = vertex.point;
  copy->tolerance = vertex.tolerance;
  copy->fixedTolerance = vertex.fixedTolerance;
  copy->toleranceComputed = vertex.toleranceComputed;
  copy->normal = vertex.normal;
  copy->flags = uint8_t(vertex.flags | kOnPole | kSecondPosition | kPoleSplit | kPoleCopy);
  copy->id = vertex.id;
  copy->index = vertices_.count;
  vertex.flags |= kPoleSplit;
  int32_t kept = 0;
  for (int32_t i = 0; i < vertex.incidences.count; ++i) {
    const Incidence incidence = vertex.incidences[i];
    const double at = reachedAt(incidence);
    if (std::fabs(at - there) < std::fabs(at - here)) {
      copy->incidences.append(allocator_) = incidence;
      (incidence.side == 0 ? incidence.edge->start : incidence.edge->end) = copy;
    } else {
      vertex.incidences[kept++] = incidence;
    }
  }
  vertex.incidences.count = kept;
  // A sector stands at the corner its outgoing coedge leaves from.
  int32_t keptSectors = 0;
  for (int32_t s = 0; s < vertex.sectors.count; ++s) {
    const Sector sector = vertex.sectors[s];
    const Coedge* out = sector.outgoing;
    Vertex* from = out->side == 0 ? out->edge->start : out->edge->end;
    if (from == copy)
      copy->sectors.append(allocator_) = sector;
    else
      vertex.sectors[keptSectors++] = sector;
  }
  vertex.sectors.count = keptSectors;
  vertices_.append(allocator_) = copy;
}

double SurfaceEmbeddedGraph::angleInFrame(const KvGeVector3d& direction) const {
  return reduceAngle(std::atan2(frameV_.dotProduct(direction), frameU_.dotProduct(direction)));
}

void SurfaceEmbeddedGraph::computeAngleKeys(Vertex& vertex) {
  frameN_ = vertex.normal;
  if (!(frameN_.length() > 1e-300)) frameN_ = KvGeVector3d(0, 0, 1);
  // Any unit vector across the normal: the frame is turned to the directions below anyway.
  frameU_ = std::fabs(frameN_.x) < 0.6 ? KvGeVector3d(1, 0, 0).cross(frameN_)
                                       : KvGeVector3d(0, 1, 0).cross(frameN_);
  frameU_ = frameU_ * (1.0 / frameU_.length());
  frameV_ = frameN_.cross(frameU_);
  const double r = radius(vertex);
  for (int32_t i = 0; i < keyed_.count; ++i) {
    Keyed& k = keyed_[i];
    auto planar = [&](double t) {
      return withoutComponent(evaluateIncidence(k.incidence, t, 0, nullptr) - vertex.point, frameN_)
          .length();
    };
    auto clear = [&](double t) {
      if (t < 0.0) return false;
      if (t > 1.0) return true;
      return planar(t) >= 2.0 * r;
    };
    // Without a radius the estimate is 0, which the bracket refuses: the edge's far end serves.
    double t = 1.0;
    const double estimate = std::clamp(2.0 * r / edgeSize(*k.incidence.edge), 0.0, 1.0);
    if (estimate > 0.0) {
      double low = 0.0, high = 0.0;
      kvgeBracketThreshold(estimate, clear, 1, low, high, kSearchSteps);
      t = high;
    }
    if (!(t >= 0.0 && t <= 1.0)) {
      auto negated = [&](double x) { return -planar(x); };
      double best = 1.0;
      kvgeGoldenSectionMinimize(0.0, 1.0, negated, 1, &best);
      t = best;
    }
    k.leave = t;
    KvGeVector3d d =
        withoutComponent(evaluateIncidence(k.incidence, t, 0, nullptr) - vertex.point, frameN_);
    const double length = d.length();
    if (length > 1e-300) d = d * (1.0 / length);
    k.angle = std::atan2(frameV_.dotProduct(d), frameU_.dotProduct(d));
  }
  // Turn the frame so that its zero angle lies in the widest gap between the directions.
  std::vector<double> sorted;
  sorted.reserve(size_t(keyed_.count) + 1);
  for (int32_t i = 0; i < keyed_.count; ++i)
    sorted.push_back(keyed_[i].angle);
  std::sort(sorted.begin(), sorted.end());
  double theta = 0.0;
  if (!sorted.empty()) {
    sorted.push_back(sorted.front() + kTwoPi);
    double widest = -1.0;
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
      if (sorted[i + 1] - sorted[i] > widest) {
        widest = sorted[i + 1] - sorted[i];
        theta = 0.5 * (sorted[i] + sorted[i + 1]);
      }
    }
  }
  frameU_ = frameU_ * std::cos(theta) + frameV_ * std::sin(theta);
  frameV_ = frameN_.cross(frameU_);
  for (int32_t i = 0; i < keyed_.count; ++i)
    keyed_[i].angle = reduceAngle(keyed_[i].angle - theta);
}

bool SurfaceEmbeddedGraph::incidenceBefore(Vertex& vertex, const Keyed& a, const Keyed& b) {
  const bool swapped = edgeSize(*b.incidence.edge) < edgeSize(*a.incidence.edge);
  const Keyed& first = swapped ? b : a;
  const Keyed& second = swapped ? a : b;
  Edge& e1 = *first.incidence.edge;
  Edge& e2 = *second.incidence.edge;
  const double bound = e1.start == e1.end ? 0.5 : 1.0;
  if (!(first.leave < bound))
    throw KvError(eGeneralModelingFailure, "SurfaceEmbeddedGraph: edge direction is uncertain");
  const double r = radius(vertex);
  // The second edge is sampled at the same distance along it as the first, so that a long and a
  // short edge are compared where they have run equally far from the vertex.
  const double ratio = std::min(1.0, edgeSize(e1) / edgeSize(e2));
  auto points = [&](double h, KvGePoint3d& p1, KvGePoint3d& p2) {
    p1 = evaluateIncidence(first.incidence, h, 0, nullptr);
    p2 = evaluateIncidence(second.incidence, std::min(1.0, h * ratio), 0, nullptr);
  };
  auto separation = [&](double h) {
    KvGePoint3d p1, p2;
    points(h, p1, p2);
    return p1.distanceTo(p2);
  };
  auto apart = [&](double h) {
    if (h < first.leave) return false;
    if (h > bound) return true;
    return separation(h) >= r;
  };
  // A second key of 0 the bracket refuses as an estimate: the search then starts at the bound.
  double h = bound;
  if (first.leave > 0.0) {
    double low = 0.0, high = 0.0;
    kvgeBracketThreshold(first.leave, apart, 1, low, high, kSearchSteps);
    h = high;
  }
  if (!(h >= first.leave && h <= bound)) {
    auto negated = [&](double x) { return -separation(x); };
    double best = bound;
    kvgeGoldenSectionMinimize(first.leave, bound, negated, 1, &best);
    h = best;
  }
  KvGePoint3d p1, p2;
  points(h, p1, p2);
  const double angle1 = angleInFrame(withoutComponent(p1 - vertex.point, frameN_));
  const double angle2 = angleInFrame(withoutComponent(p2 - vertex.point, frameN_));
  const bool firstBefore = angle1 < angle2;
  return swapped ? !firstBefore : firstBefore;
}

void SurfaceEmbeddedGraph::buildCycleList() {
  cycle_.count = 0;
  for (int32_t i = 0; i < keyed_.count; ++i) {
    const Incidence& inc = keyed_[i].incidence;
    Coedge* in = arriving(inc);
    Coedge* out = leaving(inc);
    Coedge* order[2] = {in, out};
    if (inc.edge->isVoid) std::swap(order[0], order[1]);
    for (Coedge* c : order) {
      if (!c) continue;
      CycleEntry& entry = cycle_.append(allocator_);
      entry.coedge = c;
      entry.keyed = i;
      entry.incoming = c == in && !(inc.edge->isVoid && c == out);
    }
  }
  int32_t running = 0, highest = INT32_MIN;
  for (int32_t i = 0; i < cycle_.count; ++i) {
    running += cycle_[i].incoming ? -1 : 1;
    cycle_[i].balance = running;
    highest = std::max(highest, running);
  }
  for (int32_t i = 0; i < cycle_.count; ++i)
    cycle_[i].balance += 1 - highest;
}

void SurfaceEmbeddedGraph::resolveVertexByAngles(Vertex& vertex) {
  prepareVertex(vertex);
  // Edges that cut into a sector split it: the angular order links every coedge here, the
  // sector's own pair included, so the links the sectors made give way to it.
  for (int32_t s = 0; s < vertex.sectors.count; ++s) {
    Sector& sector = vertex.sectors[s];
    if (sector.incoming->next == sector.outgoing && sector.outgoing->previous == sector.incoming) {
      sector.incoming->next = nullptr;
      sector.outgoing->previous = nullptr;
    }
  }
  keyed_.count = 0;
  for (int32_t i = 0; i < vertex.incidences.count; ++i) {
    Keyed& k = keyed_.append(allocator_);
    k.incidence = vertex.incidences[i];
  }
  computeAngleKeys(vertex);
  // Insertion by bisection keeps the comparisons near n log n.
  for (int32_t i = 1; i < keyed_.count; ++i) {
    const Keyed item = keyed_[i];
    int32_t lo = 0, hi = i;
    while (lo < hi) {
      const int32_t mid = (lo + hi) / 2;
      if (incidenceBefore(vertex, item, keyed_[mid]))
        hi = mid;
      else
        lo = mid + 1;
    }
    for (int32_t j = i; j > lo; --j)
      keyed_[j] = keyed_[j - 1];
    keyed_[lo] = item;
  }
  buildCycleList();
  for (int32_t pass = 0; pass < kRepairPasses; ++pass) {
    int32_t lowest = INT32_MAX;
    for (int32_t i = 0; i < cycle_.count; ++i)
      lowest = std::min(lowest, cycle_[i].balance);
    if (cycle_.count == 0 || lowest >= 0) break;
    int32_t found = -1;
    for (int32_t i = 0; i < cycle_.count && found < 0; ++i) {
      const int32_t before = cycle_[(i + cycle_.count - 1) % cycle_.count].balance;
      const Edge* e = cycle_[i].coedge->edge;
      if (before == 0 && cycle_[i].balance == -1 && e->coedges[0] && e->coedges[1] && !e->isVoid)
        found = i;
    }
    if (found < 0)
      throw KvError(eGeneralModelingFailure, "Cannot resolve coedges order at V%d", vertex.id);
    const int32_t at = cycle_[found].keyed;
    const CycleEntry& previous = cycle_[(found + cycle_.count - 1) % cycle_.count];
    const CycleEntry& ahead = cycle_[(found + 2) % cycle_.count];
    int32_t other = -1;
    if (previous.incoming) {
      other = (at + keyed_.count - 1) % keyed_.count;
    } else if (!ahead.incoming) {
      // The nearer of the two neighbours by first key, the previous one included.
      const int32_t next = (at + 1) % keyed_.count;
      const int32_t prev = (at + keyed_.count - 1) % keyed_.count;
      const double toNext = std::fabs(keyed_[next].angle - keyed_[at].angle);
      const double toPrev = std::fabs(keyed_[prev].angle - keyed_[at].angle);
      other = toNext <= toPrev ? next : prev;
    } else {
      // Neither neighbour is named by the rule: the next one is taken, so that every pass
      // still changes the order it repairs.
      other = (at + 1) % keyed_.count;
    }
    std::swap(keyed_[at], keyed_[other]);
    buildCycleList();
  }
  if (cycle_.count == 0) throw KvError(eGeneralModelingFailure, "coedges array is empty");
  // The links below pair the entries two by two: an odd list has a coedge without a partner.
  if (cycle_.count % 2 != 0)
    throw KvError(eInvalidInput, "different number of ingoing and outgoing coedges at V%d",
                  vertex.id);
  const int32_t before = cycle_[cycle_.count - 1].balance;
  const int32_t first = before != 0 ? 1 : 0;
  for (int32_t k = 0; k < cycle_.count; k += 2) {
    Coedge* out = cycle_[(first + k) % cycle_.count].coedge;
    Coedge* in = cycle_[(first + k + 1) % cycle_.count].coedge;
    linkCoedges(in, out, false);
  }
  for (int32_t i = 0; i < keyed_.count; ++i)
    vertex.incidences[i] = keyed_[i].incidence;
}

void SurfaceEmbeddedGraph::carveLoop(Coedge* start) {
  Loop* loop = newRecord<Loop>(allocator_);
  loop->parent = loop;
  loop->index = loops_.count;
  loops_.append(allocator_) = loop;
  Coedge* c = start;
  // Every coedge joins one loop, so a walk longer than the coedges cannot close.
  for (int32_t steps = 0; c && !c->loop && steps <= coedges_.count; ++steps) {
    c->loop = loop;
    loop->coedges.append(allocator_) = c;
    c = c->next;
  }
  if (c != start) throw KvError(eGeneralModelingFailure, "Loop carving did not create a cycle");
}

void SurfaceEmbeddedGraph::buildFaces() {
  for (int32_t i = 0; i < loops_.count; ++i) {
    Face* f = newRecord<Face>(allocator_);
    f->index = faces_.count;
    f->loops.append(allocator_) = loops_[i];
    loops_[i]->face = f;
    faces_.append(allocator_) = f;
  }
  buildComponents();
  relateComponents();
  for (int32_t i = 0; i < relations_.count; ++i) {
    const Relation& rel = relations_[i];
    if ((rel.coedges[0] == nullptr) != (rel.coedges[1] == nullptr))
      throw KvError(eGeneralModelingFailure, "mixed relation between components");
    if (!rel.coedges[0]) continue;
    Loop* a = findRoot(rel.coedges[0]->loop);
    Loop* b = findRoot(rel.coedges[1]->loop);
    if (a != b) a->parent = b;
  }
  for (int32_t i = 0; i < loops_.count; ++i) {
    Loop* loop = loops_[i];
    Loop* root = findRoot(loop);
    if (root == loop) continue;
    Face* own = loop->face;
    own->loops.count = 0;
    root->face->loops.append(allocator_) = loop;
    loop->face = root->face;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < faces_.count; ++i) {
    if (faces_[i]->loops.count == 0) continue;
    faces_[i]->index = kept;
    faces_[kept++] = faces_[i];
  }
  faces_.count = kept;
}

void SurfaceEmbeddedGraph::buildComponents() {
  std::vector<Vertex*> stack;
  for (int32_t i = 0; i < vertices_.count; ++i) {
    if (vertices_[i]->component) continue;
    Component* comp = newRecord<Component>(allocator_);
    comp->boxMin = KvGePoint3d(1e20, 1e20, 1e20);
    comp->boxMax = KvGePoint3d(-1e20, -1e20, -1e20);
    comp->parent = comp;
    comp->index = components_.count;
    components_.append(allocator_) = comp;
    stack.assign(1, vertices_[i]);
    vertices_[i]->component = comp;
    while (!stack.empty()) {
      Vertex* v = stack.back();
      stack.pop_back();
      comp->vertices.append(allocator_) = v;
      const double r = v->tolerance;
      comp->boxMin = KvGePoint3d(std::min(comp->boxMin.x, v->point.x - r),
                                 std::min(comp->boxMin.y, v->point.y - r),
                                 std::min(comp->boxMin.z, v->point.z - r));
      comp->boxMax = KvGePoint3d(std::max(comp->boxMax.x, v->point.x + r),
                                 std::max(comp->boxMax.y, v->point.y + r),
                                 std::max(comp->boxMax.z, v->point.z + r));
      for (int32_t k = 0; k < v->incidences.count; ++k) {
        const Incidence& inc = v->incidences[k];
        if (Coedge* out = leaving(inc)) comp->coedges.append(allocator_) = out;
        Vertex* other = inc.side == 0 ? inc.edge->end : inc.edge->start;
        if (!other->component) {
          other->component = comp;
          stack.push_back(other);
        }
      }
    }
  }
}

namespace {

// One crossing of the probe with an edge: where along the probe, which edge, and whether the
// edge's curve runs to the probe's left (1) or right (0).
struct SegCrossing {
  double s;
  SurfaceEmbeddedGraph::Coedge* reference;  // the coedge whose curve was crossed
  int32_t direction;
};

}  // namespace

void SurfaceEmbeddedGraph::relateComponents() {
  if (components_.count < 2) return;
  KvRandomSource random;  // a fresh default generator: the same faces on every run
  std::vector<int32_t> order(size_t(components_.count));
  for (int32_t i = 0; i < components_.count; ++i)
    order[size_t(i)] = i;
  for (int32_t i = 0; i < components_.count; ++i)
    std::swap(order[size_t(i)], order[size_t(random.uniformInt(0, i))]);

  const bool leftHanded = surface_->isLeftHanded();
  const KvGeTolerance pairTolerance{tolerance_[0] > 0.0 ? tolerance_[0] : 1e-10,
                                    tolerance_[1] > 0.0 ? tolerance_[1] : 1e-10};
  // The probe faces a coedge ahead of the crossing when this parity is 0.
  auto parity = [&](const Coedge* c, int32_t direction) {
    return int32_t(leftHanded) ^ int32_t(reversed_) ^ int32_t(c->flags & kCurveReversed) ^
           direction;
  };
  auto firstCoedge = [](Edge* e) { return e->coedges[0] ? e->coedges[0] : e->coedges[1]; };
  auto directionAt = [&](const Coedge* c, const KvGeVector2d& probe, double param) {
    KvGeVector2d d[1];
    KvGePoint2d p;
    c->curve->evaluate(p, param, 1, d);
    return probe.crossProduct(d[0]) > 0.0 ? 1 : 0;
  };

  double w = tolerance_[1];
  int32_t rejections = 0;
  std::vector<SegCrossing> crossings;
  for (int32_t n = 1; n < components_.count; ++n) {
    Component* comp = components_[order[size_t(n)]];
    int32_t attempt = 0;
    for (;; ++attempt) {
      if (attempt >= kRelateAttempts)
        throw KvError(eGeneralModelingFailure, "Failed to relate on component to others");
      Component* other = components_[order[size_t(random.uniformInt(0, n - 1))]];
      if (findRoot(comp) == findRoot(other)) break;
      if (comp->coedges.count == 0 || other->coedges.count == 0)
        throw KvError(eNotImplementedYet, "component without coedges");
      Coedge* ca = comp->coedges[random.uniformInt(0, comp->coedges.count - 1)];
      Coedge* cb = other->coedges[random.uniformInt(0, other->coedges.count - 1)];
      const double xa = random.uniformReal(kProbeLow, kProbeHigh);
      const double xb = random.uniformReal(kProbeLow, kProbeHigh);
      const KvGePoint2d pa = evaluateCoedge(*ca, xa, 0, nullptr);
      const KvGePoint2d pb = evaluateCoedge(*cb, xb, 0, nullptr);
      const KvGeVector2d along = pb - pa;
      if (!(along.length() > 1e-12) || !std::isfinite(along.length())) continue;
      KvGeLineSeg2d probe(pa, pb);
      KvGeParamInterval probeInterval;
      probe.getInterval(probeInterval);
      const double s0 = probeInterval.lowerBound, s1 = probeInterval.upperBound;

      // The probe must keep clear of the vertices, where its crossings would be ambiguous.
      std::unique_ptr<KvGeCurve3d> image;
      double imageRange[2] = {0.0, 0.0};
      KvGeInterpolatingParamCurveApproximation approximation(w > 0.0 ? w : 1e-6);
      bool clear = true;
      if (kvgeCurve3dFromParamCurve(*surface_, probe, nullptr, &approximation, image, imageRange,
                                    0) &&
          image) {
        for (int32_t i = 0; i < vertices_.count && clear; ++i) {
          Vertex& v = *vertices_[i];
          if (image->distanceTo(v.point) <= vertexTolerance(v) + w) clear = false;
        }
      }
      if (!clear) {
        if (++rejections % 10 == 0 && w > 1e-6 * tolerance_[1]) w /= 10.0;
        continue;
      }

      crossings.clear();
      const double ta = (ca->flags & kCurveReversed) ? 1.0 - xa : xa;
      const double tb = (cb->flags & kCurveReversed) ? 1.0 - xb : xb;
      const double paramA = (1.0 - ta) * ca->interval[0] + ta * ca->interval[1];
      const double paramB = (1.0 - tb) * cb->interval[0] + tb * cb->interval[1];
      // The probe's own ends lie on the picked coedges; they are placed exactly rather than left
      // to the intersector, which may find them a little outside the probe.
      crossings.push_back({s0, ca, directionAt(ca, along, paramA)});
      crossings.push_back({s1, cb, directionAt(cb, along, paramB)});
      const double endGap = 1e-9 * (s1 - s0);
      for (int32_t i = 0; i < edges_.count; ++i) {
        Edge* e = edges_[i];
        Coedge* c = firstCoedge(e);
        if (!c) continue;
        KvGeCurvePairIntersector2d intersector;
        intersector.setTolerance(pairTolerance);
        intersector.setCurve(0, &probe, KvGeRange{s0, s1}, true);
        intersector.setCurve(1, c->curve, KvGeRange{c->interval[0], c->interval[1]}, true);
        if (!intersector.run()) continue;
        const KvArray<KvGeCurvesIntersection>& found = intersector.results();
        for (int32_t k = 0; k < found.length(); ++k) {
          const KvGeCurvesIntersection& hit = found[k];
          if (hit.isOverlap) continue;
          if ((e == ca->edge && std::fabs(hit.param0 - s0) <= endGap) ||
              (e == cb->edge && std::fabs(hit.param0 - s1) <= endGap))
            continue;
          if (hit.param0 < s0 || hit.param0 > s1) continue;
          crossings.push_back({hit.param0, c, directionAt(c, along, hit.param1)});
        }
      }
      std::sort(crossings.begin(), crossings.end(),
                [](const SegCrossing& a, const SegCrossing& b) { return a.s < b.s; });
      for (size_t k = 0; k + 1 < crossings.size(); ++k) {
        Coedge* c1 = crossings[k].reference;
        Coedge* c2 = crossings[k + 1].reference;
        Edge* e1 = c1->edge;
        Edge* e2 = c2->edge;
        // The slot facing the stretch: the crossed coedge, or the other side of its edge.
        if (parity(c1, crossings[k].direction) != 0) c1 = e1->coedges[c1->side ^ 1];
        if (parity(c2, crossings[k + 1].direction) != 1) c2 = e2->coedges[c2->side ^ 1];
        Component* k1 = findRoot(e1->start->component);
        Component* k2 = findRoot(e2->start->component);
        if (k1 == k2) continue;
        Relation& rel = relations_.append(allocator_);
        rel.coedges[0] = c1;
        rel.coedges[1] = c2;
        rel.components[0] = k1;
        rel.components[1] = k2;
        k1->parent = k2;
      }
      if (findRoot(comp) == findRoot(other)) break;
    }
  }
}

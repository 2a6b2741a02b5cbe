#include "ExClipSectionCollector.h"

#include <algorithm>
#include <cmath>

namespace ExClip {

namespace {

// The two coordinates kept when the axis is dropped (1 x, 2 y, 3 z).
void project(const KvGePoint3d& p, int axis, double& u, double& v) {
  if (axis == 1) {
    u = p.y;
    v = p.z;
  } else if (axis == 2) {
    u = p.x;
    v = p.z;
  } else {
    u = p.x;
    v = p.y;
  }
}

KvGeExtents2d projectBox(const KvGeExtents3d& box, int axis) {
  double u0, v0, u1, v1;
  project(box.minPoint, axis, u0, v0);
  project(box.maxPoint, axis, u1, v1);
  return KvGeExtents2d(KvGePoint2d(u0, v0), KvGePoint2d(u1, v1));
}

double planarAreaOf(const std::vector<ClipSectionPoint*>& points, int axis) {
  double twice = 0.0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    double u0, v0, u1, v1;
    project(points[i]->point, axis, u0, v0);
    project(points[i + 1]->point, axis, u1, v1);
    twice += u0 * v1 - u1 * v0;
  }
  return std::fabs(twice) / 2;
}

}  // namespace

int64_t windingCount(const KvGePoint3d& p, const KvGePoint3d* points, int64_t count, int axis) {
  double pu, pv;
  project(p, axis, pu, pv);
  int64_t winding = 0;
  for (int64_t j = 0; j < count; ++j) {
    double au, av, bu, bv;
    project(points[j], axis, au, av);
    project(points[j + 1], axis, bu, bv);
    const double eu = bu - au, ev = bv - av;
    const double cross = eu * (pv - av) - ev * (pu - au);
    // Relative to the lengths, so the side of a point is decided alike at any drawing scale; a
    // cross product truncated to an integer would put every point of a small drawing on the line.
    const double scale = std::hypot(eu, ev) * std::hypot(pu - au, pv - av);
    const double limit = 1e-12 * scale;
    if (av <= pv) {
      if (bv > pv && cross > limit) ++winding;
    } else if (bv <= pv && cross < -limit) {
      --winding;
    }
  }
  return winding;
}

void copyShapePlane(ShapePlane& to, const ShapePlane& from) {
  to.origin = from.origin;
  to.normal = from.normal;
  to.offset = from.offset;
}

bool isAncestor(const ClipSectionChainPolyline* node, const ClipSectionChainPolyline* other,
                size_t mostLinks) {
  if (!node) return false;
  for (size_t steps = 0; other && steps <= mostLinks; ++steps, other = other->parent)
    if (other == node) return true;
  return false;
}

void initTreeNode(ClipSectionChainPolyline& node, ClipSectionChainPolyline* owner,
                  const KvGeExtents2d& extents, double value, int64_t count) {
  node.planarBounds = extents;
  node.parent = owner;
  node.children.clear();
  node.planarArea = value;
  node.count = count > 0 ? count : 0;
}

bool ClipSectionPoint::overlapsExtents3d(const KvGeExtents3d& box) const {
  const double t = std::max(reach, 1e-10);
  return point.x >= box.minPoint.x - t && point.x <= box.maxPoint.x + t &&
         point.y >= box.minPoint.y - t && point.y <= box.maxPoint.y + t &&
         point.z >= box.minPoint.z - t && point.z <= box.maxPoint.z + t;
}

void ClipSectionChainPolyline::addPoint(ClipSectionPoint* p) {
  points.push_back(p);
  bounds.include(p->point);
}

bool ClipSectionChainPolyline::overlapsBox(const KvGeExtents2d& box) const {
  if (!processed || !closed) return false;
  KvGeExtents2d common;
  planarBounds.intersectBox(box, &common);
  return common.isValidExtents();
}

SectionCollector::SectionCollector() {
  pointTree_.splitFlag = true;
  pointTree_.leafCapacity = 16;
}

SectionCollector::~SectionCollector() {
  resetSections(true);
  pointTree_.clear();
}

double SectionCollector::mergeTolerance() const {
  switch (toleranceSetting_.mode) {
    case 1:
      return toleranceSetting_.value;
    case 2:
      return toleranceSetting_.value * 1e-6;
    case 3:
      return toleranceSetting_.value + 1e-6;
    default:
      return 1e-6;
  }
}

void SectionCollector::rebuildTree(const KvGeExtents3d& box) {
  pointTree_.initialize(box, 1, 0);
  for (const auto& p : points_)
    pointTree_.insertElement(p.get(), 0, false, kvgeDefaultTolerance);
}

void SectionCollector::collectSectionChains(const ClipChainList& chains) {
  KvGeExtents3d all;
  for (const ClipChain* c = chains.first; c; c = c->next)
    for (const ClipVertex* v = c->first; v; v = v->next)
      all.include(KvGePoint3d(v->x, v->y, v->z));
  if (all.isValidExtents()) {
    const KvGiExtentsSpaceNode<KvGiExtentsSpaceObject>* root = pointTree_.root();
    if (root && root->box.isValidExtents()) {
      KvGeExtents3d merged = root->box;
      merged.includeExtents(all);
      if (!merged.isEqualTo(root->box)) {
        // Grown with room to spare: a section gathered drawable by drawable would otherwise
        // refile every point at each small growth.
        const KvGeVector3d room = (merged.maxPoint - merged.minPoint) * 0.5;
        merged.minPoint = merged.minPoint - room;
        merged.maxPoint = merged.maxPoint + room;
        rebuildTree(merged);
      }
    } else {
      rebuildTree(all);
    }
  }
  for (const ClipChain* c = chains.first; c; c = c->next) {
    for (ClipVertex* a = c->first; a; a = a->next) {
      ClipVertex* b = a->next ? a->next : c->first;
      if (b == a) break;
      addEdge(*a, *b);
    }
  }
}

ClipSectionPoint* SectionCollector::findOrAddPoint(const KvGePoint3d& at, bool& found) {
  const double m = mergeTolerance();
  auto fresh = std::make_unique<ClipSectionPoint>(at, static_cast<int32_t>(points_.size()), m);
  const KvGeTolerance tol{1e-10, m};
  KvGiExtentsSpaceObject* equal = pointTree_.insertElement(fresh.get(), 0, true, tol);
  if (equal) {
    found = true;
    return static_cast<ClipSectionPoint*>(equal);
  }
  found = false;
  points_.push_back(std::move(fresh));
  return points_.back().get();
}

void SectionCollector::addEdge(ClipVertex& a, ClipVertex& b) {
  if (!a.data || !b.data) return;
  ClipVertexData& da = *a.data;
  ClipVertexData& db = *b.data;
  int aSlot = 0;
  if (da.index[1] == db.index[1] || da.index[1] == db.index[2])
    aSlot = 1;
  else if (da.index[2] == db.index[1] || da.index[2] == db.index[2])
    aSlot = 2;
  if (aSlot == 0 || da.index[aSlot] != -1) return;
  // Claimed for this collector: another pass or another collector leaves the edge alone.
  da.index[aSlot] = -ordinal_;
  if (db.index[1] == -1)
    db.index[1] = -ordinal_;
  else
    db.index[2] = -ordinal_;

  bool foundA = false, foundB = false;
  ClipSectionPoint* pa = findOrAddPoint(KvGePoint3d(a.x, a.y, a.z), foundA);
  ClipSectionPoint* pb = findOrAddPoint(KvGePoint3d(b.x, b.y, b.z), foundB);
  // An edge shorter than the merge tolerance would make a point its own neighbour.
  if (pa == pb) return;
  if (foundA && foundB) {
    for (int32_t e : pa->edges) {
      const ClipSectionEdge& edge = edges_[e];
      if ((edge.points[0] == pa->id && edge.points[1] == pb->id) ||
          (edge.points[0] == pb->id && edge.points[1] == pa->id))
        return;
    }
  }
  ClipSectionEdge edge;
  edge.id = static_cast<int32_t>(edges_.size());
  edge.points[0] = pa->id;
  edge.points[1] = pb->id;
  edges_.push_back(edge);
  pa->edges.insert(edge.id);
  pb->edges.insert(edge.id);
}

void SectionCollector::buildPolylines(const ShapePlane& plane) {
  std::vector<ClipSectionPoint*> candidates;
  std::vector<ClipSectionPoint*> all;
  all.reserve(points_.size());
  for (const auto& p : points_) {
    all.push_back(p.get());
    if (p->edges.size() == 1) candidates.push_back(p.get());
    if (p->edges.empty()) p->used = true;
  }
  for (;;) {
    // Open ends first, so an open section is traced from one of its ends.
    ClipSectionPoint* start = nullptr;
    for (ClipSectionPoint* p : candidates)
      if (!p->used) {
        start = p;
        break;
      }
    for (size_t i = 0; !start && i < all.size(); ++i)
      if (!all[i]->used) start = all[i];
    if (!start) break;
    ClipSectionChainPolyline* line = nullptr;
    ClipSectionPoint* at = start;
    for (;;) {
      ClipSectionEdge* next = nullptr;
      for (int32_t e : at->edges) {
        ClipSectionEdge& edge = edges_[e];
        if (edge.valid && !edge.used) {
          next = &edge;
          break;
        }
      }
      if (!next) {
        at->used = true;
        break;
      }
      if (!line) {
        polylines_.push_back(std::make_unique<ClipSectionChainPolyline>());
        line = polylines_.back().get();
        line->addPoint(at);
      }
      ClipSectionPoint* other =
          points_[next->points[0] == at->id ? next->points[1] : next->points[0]].get();
      next->used = true;
      at->used = true;
      other->used = true;
      line->addPoint(other);
      at = other;
    }
  }
  for (auto& line : polylines_) {
    line->processed = true;
    if (line->points.size() >= 3 && line->points.front() == line->points.back()) {
      line->closed = true;
      copyShapePlane(line->plane, plane);
      const KvGeVector3d& n = plane.normal;
      const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
      line->projectionAxis = (ax > ay && ax > az) ? 1 : (ay >= ax && ay > az) ? 2 : 3;
      initTreeNode(*line, nullptr, projectBox(line->bounds, line->projectionAxis),
                   planarAreaOf(line->points, line->projectionAxis), line->distinctPointCount());
    }
  }
}

int SectionCollector::compareLoops(ClipSectionChainPolyline& first,
                                   ClipSectionChainPolyline& second) {
  if (!first.overlapsBox(second.planarBounds)) return 0;
  const int axis = first.projectionAxis;
  const auto inside = [axis](const ClipSectionChainPolyline& loop,
                             const ClipSectionChainPolyline& around) {
    std::vector<KvGePoint3d> outline;
    outline.reserve(around.points.size());
    for (const ClipSectionPoint* p : around.points)
      outline.push_back(p->point);
    const int64_t segments = static_cast<int64_t>(outline.size()) - 1;
    for (const ClipSectionPoint* p : loop.points)
      if (windingCount(p->point, outline.data(), segments, axis) == 0) return false;
    return true;
  };
  if (inside(first, second)) return 1;
  if (inside(second, first)) return 2;
  return 0;
}

void SectionCollector::nestLoops() {
  std::vector<ClipSectionChainPolyline*> loops;
  for (auto& line : polylines_) {
    initTreeNode(*line, nullptr, line->planarBounds, line->planarArea, line->count);
    if (line->closed) loops.push_back(line.get());
  }
  if (loops.size() < 2) return;
  // Loops are compared only where their bounds overlap: a sweep over the first coordinate finds
  // those pairs without testing every pair of a section with many separate loops. It stands for
  // a box tree with a re-parenting walk: each pair is compared once and the smallest container
  // wins, so overlapping loops that do not nest get no parent whatever the order of the pairs.
  std::sort(loops.begin(), loops.end(),
            [](const ClipSectionChainPolyline* a, const ClipSectionChainPolyline* b) {
              return a->planarBounds.minPoint.x < b->planarBounds.minPoint.x;
            });
  for (size_t i = 0; i < loops.size(); ++i) {
    ClipSectionChainPolyline& t = *loops[i];
    for (size_t j = i + 1; j < loops.size(); ++j) {
      ClipSectionChainPolyline& u = *loops[j];
      if (u.planarBounds.minPoint.x > t.planarBounds.maxPoint.x) break;
      const int r = compareLoops(t, u);
      ClipSectionChainPolyline* inner = r == 1 ? &t : r == 2 ? &u : nullptr;
      ClipSectionChainPolyline* outer = r == 1 ? &u : r == 2 ? &t : nullptr;
      if (!inner) continue;
      // The smallest loop around a loop is its parent. Loops that each hold the other within
      // the tolerance must not become each other's ancestors: the depth walk would not end.
      if (isAncestor(inner, outer, loops.size())) continue;
      if (!inner->parent || outer->planarArea < inner->parent->planarArea) inner->parent = outer;
    }
  }
  for (auto& line : polylines_)
    if (line->parent) line->parent->children.push_back(line.get());
}

void SectionCollector::prepareSections(const ShapePlane& plane) {
  polylines_.clear();
  for (auto& p : points_)
    p->used = false;
  for (auto& e : edges_)
    e.used = false;
  buildPolylines(plane);
  nestLoops();
}

void SectionCollector::emitLoop(ClipSectionChainPolyline& loop, ClipChainList& output,
                                ClipContext& context) {
  std::vector<ClipSectionChainPolyline*> faces{&loop};
  for (ClipSectionChainPolyline* child : loop.children)
    if (child->closed && !child->emitted) {
      child->emitted = true;
      faces.push_back(child);
    }
  for (size_t f = 0; f < faces.size(); ++f) {
    const ClipSectionChainPolyline& face = *faces[f];
    const int32_t n = face.distinctPointCount();
    ClipChain* chain = context.newChain();
    chain->flags = (f > 0 ? ChainBody::kContinuation : 0) | ChainBody::kNormalKnown;
    chain->normal[0] = face.plane.normal.x;
    chain->normal[1] = face.plane.normal.y;
    chain->normal[2] = face.plane.normal.z;
    const int32_t base = nextVertexId_;
    for (int32_t k = 0; k < n; ++k) {
      const KvGePoint3d& p = face.points[k]->point;
      ClipVertex* v = context.newVertex(p.x, p.y, p.z);
      ClipVertexData* d = context.vertexDataPool().acquire();
      d->index[0] = k;
      d->index[1] = base + k;
      d->index[2] = base + k + 1;
      assignRef(v->data, d);
      chain->appendVertex(v);
    }
    // The first vertex's incoming edge is the last vertex's outgoing one.
    if (chain->first) chain->first->data->index[1] = chain->last->data->index[2];
    nextVertexId_ = base + n;
    output.append(chain);
  }
}

void SectionCollector::emitSectionPolygons(ClipChainList& output, ClipContext& context) {
  nextVertexId_ = 0;
  for (auto& line : polylines_)
    line->emitted = false;
  for (auto& line : polylines_) {
    if (!line->closed || line->emitted) continue;
    line->emitted = true;
    int depth = 0;
    for (const ClipSectionChainPolyline* p = line->parent; p; p = p->parent)
      ++depth;
    // A hole is emitted with its container.
    if (depth % 2 == 1) {
      line->emitted = false;
      continue;
    }
    emitLoop(*line, output, context);
  }
  nextVertexId_ = 0;
  for (auto& line : polylines_)
    line->emitted = false;
}

void SectionCollector::emitSectionPolylines(ClipSectionChainList& output, ClipContext& context) {
  for (auto& line : polylines_) {
    if (line->closed) continue;
    ClipSectionChain* chain = context.sectionChainPool().acquire();
    for (const ClipSectionPoint* p : line->points)
      chain->appendVertex(context.newVertex(p->point.x, p->point.y, p->point.z));
    output.append(chain);
  }
}

void SectionCollector::resetSections(bool clearAll) {
  polylines_.clear();
  if (!clearAll) return;
  edges_.clear();
  points_.clear();
  pointTree_.clear();
}

}  // namespace ExClip

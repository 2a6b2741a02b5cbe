#include "ExClipCutBuilder.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "ExClipChainGeometry.h"
#include "ExClipPolyClip.h"
#include "ExClipSpace.h"

namespace ExClip {

namespace {

void releaseRings(std::vector<ClipChain*>& rings) {
  for (ClipChain* c : rings)
    releaseRef(c);
  rings.clear();
}

// The ordinal of the input polygon a chain came from, or -1 for a chain without a record.
int32_t ordinalOf(const ChainBody& chain) {
  return chain.sourceChain ? chain.sourceChain->ordinal : -1;
}

// A frame of the plane of a ring: origin and axes, or the world axes moved to the origin.
struct CutFrame {
  KvGePoint3d origin;
  KvGeVector3d x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  bool rotated = false;
  KvGePoint3d toLocal(const ClipVertex& v) const {
    const KvGeVector3d d(v.x - origin.x, v.y - origin.y, v.z - origin.z);
    if (!rotated) return KvGePoint3d(d.x, d.y, d.z);
    return KvGePoint3d(d.dotProduct(x), d.dotProduct(y), d.dotProduct(z));
  }
  KvGePoint3d toWorld(double u, double v, double w) const {
    if (!rotated) return KvGePoint3d(origin.x + u, origin.y + v, origin.z + w);
    return origin + x * u + y * v + z * w;
  }
};

// Result vertices that lie on a vertex of the rings they were made from take that vertex's
// exact position and attributes: the cut part then meets the kept pieces at the very points
// the shape made, not at their round trip through the plane's frame.
void snapToSources(std::vector<ClipChain*>& result, const std::vector<ClipChain*>& a,
                   const std::vector<ClipChain*>& b, double tolerance) {
  std::vector<const ClipVertex*> sources;
  for (const auto* rings : {&a, &b})
    for (const ClipChain* c : *rings)
      for (const ClipVertex* v = c->first; v; v = v->next)
        sources.push_back(v);
  std::sort(sources.begin(), sources.end(),
            [](const ClipVertex* p, const ClipVertex* q) { return p->x < q->x; });
  for (ClipChain* c : result)
    for (ClipVertex* v = c->first; v; v = v->next) {
      const double reach =
          tolerance * std::max({1.0, std::fabs(v->x), std::fabs(v->y), std::fabs(v->z)});
      auto it = std::lower_bound(sources.begin(), sources.end(), v->x - reach,
                                 [](const ClipVertex* p, double x) { return p->x < x; });
      const ClipVertex* best = nullptr;
      double bestDistance = reach;
      for (; it != sources.end() && (*it)->x <= v->x + reach; ++it) {
        const double d = KvGePoint3d(v->x, v->y, v->z).distanceTo(
            KvGePoint3d((*it)->x, (*it)->y, (*it)->z));
        if (d <= bestDistance) {
          bestDistance = d;
          best = *it;
        }
      }
      if (!best) continue;
      v->x = best->x;
      v->y = best->y;
      v->z = best->z;
      if (best->data) assignRef(v->data, best->data);
    }
}


// The vector area of a ring: half the sum of the cross products of its consecutive corners; its
// length is the ring's area in its plane, whatever that plane.
KvGeVector3d vectorArea(const ChainBody& c) {
  KvGeVector3d sum(0, 0, 0);
  for (const ClipVertex* v = c.first; v; v = v->next) {
    const ClipVertex* w = v->next ? v->next : c.first;
    sum += KvGeVector3d(v->x, v->y, v->z).cross(KvGeVector3d(w->x, w->y, w->z));
  }
  return sum * 0.5;
}

// Outers add their area, holes take theirs away.
double regionArea(const std::vector<ClipChain*>& rings) {
  double a = 0;
  for (const ClipChain* c : rings)
    a += (c->flags & ChainBody::kContinuation ? -1.0 : 1.0) * vectorArea(*c).length();
  return a;
}

void insertAfter(ChainBody& c, ClipVertex* at, ClipVertex* v) {
  addRef(v);
  v->prev = at;
  v->next = at->next;
  if (at->next)
    at->next->prev = v;
  else
    c.last = v;
  at->next = v;
}

// Where a point lies on the segment a->b with the tolerance s (squared measures): -1 off the
// segment, 0 at a, 1 at b, 2 inside.
int pointOnSegment(const ClipVertex& a, const ClipVertex& b, const ClipVertex& p, double s) {
  const KvGeVector3d ab(b.x - a.x, b.y - a.y, b.z - a.z), ap(p.x - a.x, p.y - a.y, p.z - a.z);
  if (ab.cross(ap).lengthSqrd() > s) return -1;
  const double d = ab.dotProduct(ap), l = ab.lengthSqrd();
  if (d < -s || d > l + s) return -1;
  if (d <= s) return 0;
  if (d >= l - s) return 1;
  return 2;
}

// Linking compares every vertex of one set with every segment of the other: beyond this many
// pairs the scanline clipper is the cheaper way.
constexpr double kMaxLinkPairs = 4.0e6;

}  // namespace

ClipCutBuilder::ClipCutBuilder(ClipSpace& space, double tolerance)
    : space_(space), tolerance_(tolerance) {}

ClipCutBuilder::~ClipCutBuilder() {
  releaseGroups();
  releaseCuts();
}

void ClipCutBuilder::releaseCuts() {
  for (auto& entry : cuts_)
    releaseRings(entry.second);
  cuts_.clear();
}

void ClipCutBuilder::releaseGroups() {
  for (Group& g : groups_)
    for (ClipSourceChain* r : g.records)
      releaseRef(r);
  groups_.clear();
}

void ClipCutBuilder::snapshotInput(ClipChainList& input) {
  releaseGroups();
  // Polygons seen by an earlier cutting shape keep their ordinal; new ones are numbered after
  // every ordinal already in use, by their place in the input.
  int32_t next = 0;
  for (const ClipChain* c = input.first; c; c = c->next)
    next = std::max(next, ordinalOf(*c) + 1);
  int32_t position = 0;
  for (ClipChain* c = input.first; c; c = c->next) {
    const bool hole = (c->flags & ChainBody::kContinuation) != 0 && !groups_.empty();
    if (!hole) {
      groups_.emplace_back();
      groups_.back().ordinal = c->sourceChain ? c->sourceChain->ordinal : next + position;
      ++position;
    }
    Group& g = groups_.back();
    ClipSourceChain* record = space_.sourceChainPool().acquire();
    record->copyAttributes(*c, ChainBody::kLinkedVertices);
    ClipSourceChain* none = nullptr;
    std::swap(record->sourceChain, none);
    releaseRef(none);
    for (const ClipVertex* v = c->first; v; v = v->next) {
      ClipVertex* copy = space_.newVertex(v->x, v->y, v->z);
      assignRef(copy->data, v->data);
      record->appendVertex(copy);
    }
    record->ordinal = g.ordinal;
    record->uses = 1;
    addRef(record);
    g.records.push_back(record);
    assignRef(c->sourceChain, record);
  }
}

ClipChain* ClipCutBuilder::chainOf(const ChainBody& body) {
  ClipChain* chain = space_.newChain();
  chain->copyAttributes(body, ChainBody::kLinkedVertices);
  for (const ClipVertex* v = body.first; v; v = v->next) {
    ClipVertex* copy = space_.newVertex(v->x, v->y, v->z);
    assignRef(copy->data, v->data);
    chain->appendVertex(copy);
  }
  addRef(chain);
  return chain;
}

bool ClipCutBuilder::piecesMatchGroup(const Group& group, const Rings& pieces) const {
  if (pieces.size() != group.records.size()) return false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const ClipVertex* a = pieces[i]->first;
    const ClipVertex* b = group.records[i]->first;
    for (; a && b; a = a->next, b = b->next) {
      if (KvGePoint3d(a->x, a->y, a->z).distanceTo(KvGePoint3d(b->x, b->y, b->z)) > tolerance_)
        return false;
    }
    if (a || b) return false;
  }
  return true;
}

void ClipCutBuilder::unlinkRings(const Rings& rings) {
  for (ClipChain* c : rings) {
    c->flags &= ~ChainBody::kLinkedVertices;
    for (ClipVertex* v = c->first; v; v = v->next) {
      ClipCrossing* j = v->crossing;
      v->crossing = nullptr;
      releaseRef(j);
    }
  }
}

bool ClipCutBuilder::linkSharedVertices(const Rings& first, const Rings& second) {
  unlinkRings(first);
  unlinkRings(second);
  double pairs = 0;
  {
    double a = 0, b = 0;
    for (const ClipChain* c : first) a += c->vertexCount();
    for (const ClipChain* c : second) b += c->vertexCount();
    pairs = a * b;
  }
  if (pairs > kMaxLinkPairs) return false;
  // Shapes near the origin have tolerances down to the smallest double; their crossings are
  // computed no closer than rounding allows, so the reach is never taken below that of the
  // default tolerance (else a kept piece whose cut vertices miss the edge by 1e-17 would stay
  // unlinked and come out as a hole inside its own polygon). The reach 2 t logb(max(2, 10/t^2))
  // is taken in logarithms: t^2 underflows to 0 for such tolerances.
  const double t = std::isfinite(tolerance_) ? std::max(tolerance_, 1e-10) : 1e-10;
  const double exponent = std::max(1.0, std::floor(std::log2(10.0) - 2.0 * std::log2(t)));
  const double s = 2.0 * t * exponent;
  for (ClipChain* c2 : second)
    for (ClipVertex* v = c2->first; v; v = v->next) {
      if (v->crossing) continue;
      bool placed = false;
      for (ClipChain* c1 : first) {
        for (ClipVertex* p = c1->first; p && !placed; p = p->next) {
          ClipVertex* q = cyclicNext(*c1, p);
          if (q == p) break;
          int where = (v == p || (v->data && v->data == p->data)) ? 0 : pointOnSegment(*p, *q, *v, s);
          // A vertex at a segment's end is left to the segment that starts there.
          if (where < 0 || where == 1) continue;
          if (where == 0 && p->crossing) return false;
          ClipCrossing* j = space_.crossingPool().acquire();
          j->flags = kJunction;
          j->vertex = v;
          j->further[0] = c2;
          j->further[1] = c1;
          assignRef(v->crossing, j);
          if (where == 0) {
            j->partner = p;
            assignRef(p->crossing, j);
          } else {
            ClipVertex* w = space_.newVertex(v->x, v->y, v->z);
            assignRef(w->data, v->data);
            assignRef(w->crossing, j);
            j->flags |= kInsertedJunction;
            j->partner = w;
            insertAfter(*c1, p, w);
          }
          c1->flags |= ChainBody::kLinkedVertices;
          c2->flags |= ChainBody::kLinkedVertices;
          placed = true;
        }
        if (placed) break;
      }
    }
  return true;
}

namespace {

// The other end of a vertex's junction and the chain it lies on, or null.
ClipVertex* counterpartOf(const ClipVertex* v, ClipChain** chain) {
  const ClipCrossing* j = v->crossing;
  if (!j || !(j->flags & ClipCutBuilder::kJunction)) return nullptr;
  if (j->partner == v) {
    *chain = static_cast<ClipChain*>(j->further[0]);
    return j->vertex;
  }
  *chain = static_cast<ClipChain*>(j->further[1]);
  return j->partner;
}

// A segment both rings run along: both ends are junctions whose counterparts are neighbours on
// one chain of the other set.
bool sharedSegment(const ClipVertex* a, const ClipVertex* b) {
  ClipChain *ca = nullptr, *cb = nullptr;
  ClipVertex* x = counterpartOf(a, &ca);
  ClipVertex* y = counterpartOf(b, &cb);
  if (!x || !y || ca != cb || x == y) return false;
  return cyclicNext(*ca, x) == y || cyclicPrev(*ca, x) == y;
}

bool hasSharedSegment(const ClipChain& c) {
  for (ClipVertex* v = c.first; v; v = v->next)
    if (sharedSegment(v, cyclicNext(c, v))) return true;
  return false;
}

}  // namespace

ClipCutBuilder::Rings ClipCutBuilder::stitch(const Rings& first, const Rings& second, bool unite,
                                             bool* ok) {
  if (ok) *ok = true;
  Rings nodes;
  const auto startNode = [&](const ChainBody& attributes) {
    ClipChain* ring = space_.newChain();
    ring->copyAttributes(attributes, ChainBody::kLinkedVertices);
    ring->flags &= ~(ChainBody::kConvexityKnown | ChainBody::kConvex | ChainBody::kReversed |
                     ChainBody::kAreaKnown | ChainBody::kExtentsKnown |
                     ChainBody::kInteriorKnown | ChainBody::kOrientationKnown |
                     ChainBody::kNormalKnown);
    addRef(ring);
    return ring;
  };
  const auto appendCopy = [&](ClipChain* ring, const ClipVertex* v) {
    ClipVertex* copy = space_.newVertex(v->x, v->y, v->z);
    assignRef(copy->data, v->data);
    ring->appendVertex(copy);
  };
  size_t total = 0;
  for (const auto* set : {&first, &second})
    for (const ClipChain* c : *set) total += static_cast<size_t>(c->vertexCount());
  std::unordered_set<const ClipVertex*> used;
  bool traced = false;
  for (ClipChain* c : first) {
    if (!(c->flags & ChainBody::kLinkedVertices) || !hasSharedSegment(*c)) {
      ClipChain* ring = startNode(*c);
      for (const ClipVertex* v = c->first; v; v = v->next) appendCopy(ring, v);
      nodes.push_back(ring);
      continue;
    }
    for (ClipVertex* start = c->first; start; start = start->next) {
      ClipVertex* next = cyclicNext(*c, start);
      if (used.count(start) || sharedSegment(start, next) || used.count(next)) continue;
      ClipChain* ring = startNode(*c);
      appendCopy(ring, start);
      used.insert(start);
      ClipVertex* at = next;
      ClipChain* on = c;
      bool forward = true, closed = false;
      // Every step appends a vertex or jumps; a walk longer than twice the vertices of both
      // sets goes round in circles.
      for (size_t steps = 0; steps <= 2 * total + 4; ++steps) {
        if (used.count(at)) {
          closed = true;
          break;
        }
        ClipVertex* ahead = forward ? cyclicNext(*on, at) : cyclicPrev(*on, at);
        if (sharedSegment(at, ahead)) {
          ClipChain* other = nullptr;
          ClipVertex* there = counterpartOf(at, &other);
          if (!there) break;
          // Leave the other ring along its first segment that is not shared.
          if (forward)
            forward = sharedSegment(there, cyclicPrev(*other, there));
          else
            forward = !sharedSegment(there, cyclicNext(*other, there));
          at = there;
          on = other;
          continue;
        }
        appendCopy(ring, at);
        used.insert(at);
        at = ahead;
      }
      if (!closed && ok) *ok = false;
      traced = true;
      if (ring->vertexCount() < 3) {
        releaseRef(ring);
        continue;
      }
      nodes.push_back(ring);
    }
  }
  // Rings of the second set that run along no boundary of the first: kept as they are in a
  // union; in a difference an outer becomes a hole and a hole an island.
  const ClipChain* firstOuter = nullptr;
  for (const ClipChain* c : second)
    if (!(c->flags & ChainBody::kContinuation)) {
      firstOuter = c;
      break;
    }
  for (ClipChain* c : second) {
    if ((c->flags & ChainBody::kLinkedVertices) && hasSharedSegment(*c)) continue;
    // A ring that meets the first set's boundary at two or more vertices without running along
    // it touches it along segments the linking missed: kept as a ring of its own it would lie
    // on that boundary, so the clipper decides.
    if (c->flags & ChainBody::kLinkedVertices) {
      int junctions = 0;
      for (const ClipVertex* v = c->first; v; v = v->next)
        if (v->crossing && (v->crossing->flags & kJunction)) ++junctions;
      if (junctions >= 2 && ok) *ok = false;
    }
    const bool hole = (c->flags & ChainBody::kContinuation) != 0;
    ClipChain* ring = startNode(unite || !hole || !firstOuter ? *c : *firstOuter);
    if (!unite) {
      if (hole)
        ring->flags &= ~ChainBody::kContinuation;
      else
        ring->flags |= ChainBody::kContinuation;
    }
    for (const ClipVertex* v = c->first; v; v = v->next) appendCopy(ring, v);
    nodes.push_back(ring);
  }
  (void)traced;
  if (nodes.size() >= 2) {
    ClipChainList sorted;
    for (ClipChain* n : nodes) sorted.append(n);
    releaseRings(nodes);
    sortOutersAndHoles(space_, sorted, tolerance_);
    for (ClipChain* n = sorted.first; n; n = n->next) {
      addRef(n);
      nodes.push_back(n);
    }
    sorted.clear();
  } else if (nodes.size() == 1) {
    nodes.front()->flags &= ~ChainBody::kContinuation;
  }
  return nodes;
}

ClipCutBuilder::Rings ClipCutBuilder::stitchDifference(const Rings& first, const Rings& second,
                                                       bool* ok) {
  return stitch(first, second, false, ok);
}

ClipCutBuilder::Rings ClipCutBuilder::stitchUnion(const Rings& first, const Rings& second,
                                                  bool* ok) {
  return stitch(first, second, true, ok);
}

ClipCutBuilder::Rings ClipCutBuilder::combine(const Rings& first, const Rings& second,
                                              bool unite) {
  Rings a, b;
  for (const ClipChain* c : first) a.push_back(chainOf(*c));
  for (const ClipChain* c : second) b.push_back(chainOf(*c));
  Rings result;
  if (linkSharedVertices(a, b)) {
    bool ok = true;
    result = stitch(a, b, unite, &ok);
    // The rings of a difference lie inside the first set and those of a union apart from it:
    // a stitched result that does not account for both areas met a touching the walk cannot
    // follow (rings meeting at single points, overlapping unions), and the clipper decides.
    const double expected = regionArea(a) + (unite ? 1.0 : -1.0) * regionArea(b);
    const double scale = std::max(1.0, std::fabs(regionArea(a)) + std::fabs(regionArea(b)));
    if (!ok || std::fabs(regionArea(result) - expected) > 1e-9 * scale) releaseRings(result);
  }
  unlinkRings(a);
  unlinkRings(b);
  if (result.empty()) {
    result = booleanInPlane(a, b, unite);
    snapToSources(result, a, b, 1e-9);
  }
  releaseRings(a);
  releaseRings(b);
  return result;
}

ClipCutBuilder::Rings ClipCutBuilder::booleanInPlane(const Rings& subject, const Rings& other,
                                                     bool unite) {
  Rings result;
  if (subject.empty()) return result;
  CutFrame frame;
  for (ClipChain* c : subject) {
    computeNormal(*c);
    const KvGeVector3d n(c->normal[0], c->normal[1], c->normal[2]);
    if (n.isNotLongerThan(kvgeDefaultTolerance.equalVector) || !c->first) continue;
    frame.origin = KvGePoint3d(c->first->x, c->first->y, c->first->z);
    const KvGeTolerance tol{tolerance_, tolerance_};
    KvGe::ErrorCondition status = KvGe::kOk;
    if (n.sameDirectionWithin(KvGeVector3d(0, 0, 1), tol, status)) {
      frame.rotated = false;
    } else {
      frame.z = n * (1.0 / n.length());
      const KvGeVector3d px = frame.z.anyPerpendicular();
      frame.x = px * (1.0 / px.length());
      frame.y = frame.z.cross(frame.x);
      frame.rotated = true;
    }
  }
  const auto load = [&](const Rings& rings, ClipChainList& local) {
    for (const ClipChain* c : rings) {
      ClipChain* lc = space_.newChain();
      for (const ClipVertex* v = c->first; v; v = v->next) {
        const KvGePoint3d l = frame.toLocal(*v);
        ClipVertex* lv = space_.newVertex(l.x, l.y, l.z);
        assignRef(lv->data, v->data);
        lc->appendVertex(lv);
      }
      local.append(lc);
    }
  };
  ClipChainList subjects, clips;
  load(subject, subjects);
  load(other, clips);
  PolyClip& clip = *space_.polyClip();
  clip.clear();
  clip.loadChains(subjects, kRoleSubject, true);
  clip.loadChains(clips, kRoleClip, true);
  PolyTree tree;
  const bool ok = clip.clipToTree(unite ? kOpUnion : kOpDifference, tree, kFillEvenOdd,
                                  kFillEvenOdd);
  if (ok) {
    std::vector<PolyNode*> flat;
    PolyClipBase::flattenTree(&tree, flat);
    const ClipChain& fallback = *subject.front();
    for (PolyNode* node : flat) {
      ClipChain* ring = space_.newChain();
      ring->copyAttributes(fallback, ChainBody::kLinkedVertices);
      ring->flags &= ~(ChainBody::kContinuation | ChainBody::kConvexityKnown | ChainBody::kConvex |
                       ChainBody::kReversed | ChainBody::kAreaKnown | ChainBody::kExtentsKnown |
                       ChainBody::kInteriorKnown | ChainBody::kOrientationKnown);
      if (node->holeByDepth()) ring->flags |= ChainBody::kContinuation;
      for (const ClipVertex* v = node->contour().first; v; v = v->next) {
        // The result lies in the subject's plane.
        const KvGePoint3d w = frame.toWorld(v->x, v->y, 0.0);
        ClipVertex* wv = space_.newVertex(w.x, w.y, w.z);
        assignRef(wv->data, v->data);
        ring->appendVertex(wv);
      }
      addRef(ring);
      result.push_back(ring);
    }
  }
  tree.clear();
  clip.clear();
  subjects.clear();
  clips.clear();
  return result;
}

void ClipCutBuilder::cutFromClip(const ClipChainList& clipped, ClipChainList& cutOutput,
                                 uint32_t flags) {
  const bool split = (flags & kSplit) != 0, inside = (flags & kInside) != 0,
             outside = (flags & kOutside) != 0;
  if (!split && !outside) return;  // everything was kept whole: nothing is cut
  // The new cut parts by ordinal.
  std::map<int32_t, Rings> fresh;
  std::map<const ClipSourceChain*, int32_t> groupOfRecord;
  for (size_t g = 0; g < groups_.size(); ++g)
    for (const ClipSourceChain* r : groups_[g].records)
      groupOfRecord[r] = static_cast<int32_t>(g);
  std::vector<Rings> pieces(groups_.size());
  if (split || inside) {
    for (ClipChain* c = clipped.first; c; c = c->next) {
      const auto it = groupOfRecord.find(c->sourceChain);
      if (it == groupOfRecord.end()) continue;
      addRef(c);
      pieces[it->second].push_back(c);
    }
  }
  for (size_t g = 0; g < groups_.size(); ++g) {
    Group& group = groups_[g];
    Rings whole;
    for (ClipSourceChain* r : group.records)
      whole.push_back(chainOf(*r));
    if (pieces[g].empty()) {
      // Removed whole: the polygon as it came, holes and all.
      Rings& target = fresh[group.ordinal];
      target.insert(target.end(), whole.begin(), whole.end());
      whole.clear();
    } else if (!piecesMatchGroup(group, pieces[g])) {
      Rings cut = combine(whole, pieces[g], false);
      Rings& target = fresh[group.ordinal];
      target.insert(target.end(), cut.begin(), cut.end());
    }
    releaseRings(whole);
    releaseRings(pieces[g]);
  }
  // The cut output gathered so far joins the parts this builder holds; chains that name no
  // input polygon stay as they are, ahead of the rest.
  Rings unnamed;
  if (flags & kMerge) {
    std::map<int32_t, Rings> taken;
    for (ClipChain* c = cutOutput.first; c; c = c->next) {
      addRef(c);
      const int32_t k = ordinalOf(*c);
      (k < 0 ? unnamed : taken[k]).push_back(c);
    }
    cutOutput.clear();
    for (auto& entry : taken) {
      Rings& mine = cuts_[entry.first];
      if (mine.empty()) {
        mine = entry.second;
      } else {
        Rings united = combine(mine, entry.second, true);
        releaseRings(mine);
        releaseRings(entry.second);
        mine = united;
      }
      entry.second.clear();
    }
  }
  for (auto& entry : fresh) {
    Rings& mine = cuts_[entry.first];
    if (mine.empty()) {
      mine = entry.second;
    } else {
      Rings united = combine(mine, entry.second, true);
      releaseRings(mine);
      releaseRings(entry.second);
      mine = united;
    }
    entry.second.clear();
  }
  const bool copy = (flags & kCopy) != 0;
  for (ClipChain* c : unnamed) cutOutput.append(c);
  releaseRings(unnamed);
  for (auto& entry : cuts_) {
    // One record names the input polygon for every ring of its cut part.
    ClipSourceChain* holder = space_.sourceChainPool().acquire();
    holder->ordinal = entry.first;
    addRef(holder);
    for (ClipChain* c : entry.second) {
      if (c->sourceChain != holder) assignRef(c->sourceChain, holder);
      if (copy) {
        ClipChain* written = chainOf(*c);
        cutOutput.append(written);
        releaseRef(written);
      } else {
        cutOutput.append(c);
      }
    }
    releaseRef(holder);
    if (!copy) releaseRings(entry.second);
  }
  if (!copy) cuts_.clear();
}

}  // namespace ExClip

#include "ExClipCutBuilder.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

ClipCutBuilder::ClipCutBuilder(ClipSpace& space, double tolerance)
    : space_(space), tolerance_(tolerance) {}

ClipCutBuilder::~ClipCutBuilder() { releaseGroups(); }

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
      Rings cut = booleanInPlane(whole, pieces[g], false);
      snapToSources(cut, whole, pieces[g], 1e-9);
      Rings& target = fresh[group.ordinal];
      target.insert(target.end(), cut.begin(), cut.end());
    }
    releaseRings(whole);
    releaseRings(pieces[g]);
  }
  // The cut output gathered so far, by ordinal; chains that name no input polygon stay as they
  // are, ahead of the rest.
  std::map<int32_t, Rings> held;
  Rings unnamed;
  if (flags & kMerge) {
    for (ClipChain* c = cutOutput.first; c; c = c->next) {
      addRef(c);
      const int32_t k = ordinalOf(*c);
      (k < 0 ? unnamed : held[k]).push_back(c);
    }
  }
  for (auto& [ordinal, rings] : fresh) {
    auto it = held.find(ordinal);
    if (it == held.end()) {
      held[ordinal] = rings;
      rings.clear();
      continue;
    }
    Rings united = booleanInPlane(it->second, rings, true);
    snapToSources(united, it->second, rings, 1e-9);
    releaseRings(it->second);
    releaseRings(rings);
    it->second = united;
  }
  ClipChainList written;
  for (ClipChain* c : unnamed)
    written.append(c);
  releaseRings(unnamed);
  for (auto& [ordinal, rings] : held) {
    // One record names the input polygon for every ring of its cut part.
    ClipSourceChain* holder = space_.sourceChainPool().acquire();
    holder->ordinal = ordinal;
    addRef(holder);
    for (ClipChain* c : rings) {
      if (c->sourceChain != holder) assignRef(c->sourceChain, holder);
      written.append(c);
    }
    releaseRef(holder);
    releaseRings(rings);
  }
  cutOutput.clear();
  written.transferAll(cutOutput);
}

}  // namespace ExClip

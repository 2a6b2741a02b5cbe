#include "KvMdNonManifoldCopairs.h"

#include <vector>

#include "KvGeCurve3d.h"
#include "KvGeVector3d.h"
#include "KvMdRadialOrdering.h"
#include "KvMdTopology.h"

namespace {

struct ListedCoedge {
  KvMdCoedge* coedge = nullptr;
  int32_t slot = 0;
  bool used = false;
};

// The edge's curve point at the middle of its domain and the curve's unit direction there.
bool middleOfEdge(const KvMdEdge& edge, const KvGeTolerance& tol, KvGePoint3d& point,
                  KvGeVector3d& tangent) {
  if (!edge.curve3d) return false;
  const double middle = 0.5 * (edge.domain.lowerBound + edge.domain.upperBound);
  KvArray<KvGeVector3d> derivatives;
  point = edge.curve3d->evaluate(middle, 1, derivatives);
  if (derivatives.isEmpty() || derivatives[0].isNotLongerThan(tol.equalVector)) return false;
  tangent = derivatives[0].unitCopy(tol);
  return true;
}

// The coedges of the edge in their angular order, the first one's material side facing the
// second; false when some face cannot be placed around the edge.
bool coedgesAroundEdge(const KvMdEdge& edge, const KvGeTolerance& tol,
                       std::vector<ListedCoedge>& ordered) {
  std::vector<ListedCoedge> listed;
  for (const KvMdCopair& pair : edge.copairs)
    for (int32_t slot = 0; slot < 2; ++slot)
      if (pair[slot]) listed.push_back(ListedCoedge{pair[slot], slot, false});
  KvGePoint3d point;
  KvGeVector3d tangent;
  if (listed.empty() || !middleOfEdge(edge, tol, point, tangent)) return false;
  KvArray<KvMdRadialFaceEntry> entries;
  for (size_t i = 0; i < listed.size(); ++i) {
    KvMdRadialFaceEntry entry;
    entry.face = listed[i].coedge->owningFace();
    if (!entry.face) return false;
    entry.tag = static_cast<int32_t>(i);
    entries.pushBack(entry);
  }
  if (!kvmdOrderFacesAroundEdge(tol, entries, point, tangent)) return false;
  ordered.clear();
  for (const KvMdRadialFaceEntry& entry : entries)
    ordered.push_back(listed[static_cast<size_t>(entry.tag)]);
  // The order runs clockwise about the tangent. A face's material lies against its normal: when
  // turning on from the first face leaves that material behind, the wedge to the next face is
  // empty and the pairs must start one face later.
  const KvMdRadialFaceEntry& first = entries[0];
  if (first.direction.cross(first.normal).dotProduct(tangent) <= 0.0 && ordered.size() > 1) {
    ordered.push_back(ordered.front());
    ordered.erase(ordered.begin());
  }
  return true;
}

KvMdCopair pairOf(const ListedCoedge& a, const ListedCoedge& b) {
  KvMdCopair pair;
  if (a.slot != b.slot) {
    pair[a.slot] = a.coedge;
    pair[b.slot] = b.coedge;
  } else if (a.coedge->reversed == b.coedge->reversed) {
    pair[0] = a.coedge;
    pair[1] = b.coedge;
  } else {
    pair[a.coedge->reversed ? 1 : 0] = a.coedge;
    pair[b.coedge->reversed ? 1 : 0] = b.coedge;
  }
  return pair;
}

void reorderEdge(KvMdEdge& edge, const KvGeTolerance& tol, bool pairing) {
  std::vector<ListedCoedge> ordered;
  if (!coedgesAroundEdge(edge, tol, ordered)) return;
  KvArray<KvMdCopair> copairs;
  if (pairing)
    for (ListedCoedge& along : ordered) {
      if (along.slot != 0 || along.used) continue;
      const KvMdFace* face = along.coedge->owningFace();
      for (ListedCoedge& against : ordered)
        if (!against.used && against.slot == 1 && against.coedge->owningFace() == face) {
          along.used = against.used = true;
          copairs.pushBack(pairOf(along, against));
          break;
        }
    }
  ListedCoedge* waiting = nullptr;
  for (ListedCoedge& next : ordered) {
    if (next.used) continue;
    if (!waiting) {
      waiting = &next;
      continue;
    }
    waiting->used = next.used = true;
    copairs.pushBack(pairOf(*waiting, next));
    waiting = nullptr;
  }
  // An odd coedge out stays on the edge in a pair of its own: a coedge its edge does not list
  // would leave the edge's faces unreachable from it.
  if (waiting) {
    KvMdCopair alone;
    alone[waiting->slot] = waiting->coedge;
    copairs.pushBack(alone);
  }
  edge.copairs = copairs;
}

}  // namespace

void kvmdOrderNonManifoldCopairs(const KvArray<KvMdEdge*>& edges, const KvGeTolerance& tol,
                                 bool pairing) {
  for (KvMdEdge* edge : edges)
    if (edge && edge->copairs.length() >= 2) reorderEdge(*edge, tol, pairing);
}

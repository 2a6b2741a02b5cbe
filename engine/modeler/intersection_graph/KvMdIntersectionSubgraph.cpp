// Copies of a part of an intersection graph, as the replay of one topology pair records it: the
// elements of the pair copied into a graph of their own, over copies of the bodies.

#include <unordered_map>
#include <utility>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdPtrContainers.h"
#include "KvMdTopology.h"

namespace {

template <class T>
T* mappedThrough(const KvMdPtrHashMap* map, T* topology) {
  return map ? map->lookupAs<T>(topology) : topology;
}

// One copy per distinct curve of the source, kept by the new graph.
template <class Curve>
class CurveCopies {
 public:
  explicit CurveCopies(KvMdIntersectionGraph& target) : target_(target) {}
  const Curve* copyOf(const Curve* curve) {
    if (!curve) return nullptr;
    const Curve*& made = copies_[curve];
    if (!made) made = target_.keepCurve(std::shared_ptr<const Curve>(curve->copyCurve()));
    return made;
  }

 private:
  KvMdIntersectionGraph& target_;
  std::unordered_map<const Curve*, const Curve*> copies_;
};

template <class Record, class Map>
KvArray<Record> keptRecords(const KvArray<Record>& records, const KvMdPtrHashMap* map, Map mapOne) {
  if (!map) return records;
  KvArray<Record> kept;
  for (Record record : records)
    if (mapOne(record)) kept.append(record);
  return kept;
}

}  // namespace

std::unique_ptr<KvMdIntersectionGraph> KvMdIntersectionGraph::copySubgraph(
    const KvArray<KvMdIntersectionElement*>& elements, const KvMdPtrHashMap* map0,
    const KvMdPtrHashMap* map1) const {
  auto graph = std::make_unique<KvMdIntersectionGraph>();
  KvMdPtrHashMap copies(elements.length());
  KvArray<KvMdIntersectionElement*> sources;
  for (KvMdIntersectionElement* e : elements) {
    // An element given twice is copied once, at its first place.
    if (!e || copies.lookup(e)) continue;
    KvMdIntersectionElement* made = nullptr;
    switch (e->kind()) {
      case 'p':
        made = store(graph->storedPoints_);
        graph->livePoints_.append(made);
        break;
      case 'c':
        made = store(graph->storedCurves_);
        graph->liveCurves_.append(made);
        break;
      default:
        made = store(graph->storedSurfaces_);
        graph->liveSurfaces_.append(made);
    }
    copies.insert(e) = made;
    sources.append(e);
  }
  const auto copyOfElement = [&](const KvMdIntersectionElement* e) {
    return e ? copies.lookupAs<KvMdIntersectionElement>(e) : nullptr;
  };
  const auto mappedElements = [&](const KvArray<KvMdIntersectionElement*>& list) {
    KvArray<KvMdIntersectionElement*> mapped;
    for (const KvMdIntersectionElement* e : list)
      if (KvMdIntersectionElement* c = copyOfElement(e)) mapped.append(c);
    return mapped;
  };
  const KvMdPtrHashMap* maps[2] = {map0, map1};
  CurveCopies<KvGeCurve3d> curves3d(*graph);
  CurveCopies<KvGeCurve2d> curves2d(*graph);

  for (const KvMdIntersectionElement* e : sources) {
    KvMdIntersectionElement* c = copyOfElement(e);
    for (int32_t i = 0; i < 4; ++i)
      c->elemType[i] = e->elemType[i];
    c->flags = e->flags;
    c->tolerance = e->tolerance;
    c->topo1 = mappedThrough(map0, e->topo1);
    c->topo2 = mappedThrough(map1, e->topo2);
    if (e->kind() == 'p') {
      const auto* from = static_cast<const KvMdIntersectionPoint*>(e);
      auto* to = static_cast<KvMdIntersectionPoint*>(c);
      to->position = from->position;
      to->incident = mappedElements(from->incident);
      for (int32_t side = 0; side < 2; ++side) {
        const KvMdPtrHashMap* map = maps[side];
        to->params(side) = keptRecords(from->params(side), map, [&](KvMdPointParamRep& r) {
          r.base = mappedThrough(map, r.base);
          return r.base != nullptr;
        });
        to->coedges(side) = keptRecords(from->coedges(side), map, [&](KvMdPointCoedgeRep& r) {
          r.coedge = mappedThrough(map, r.coedge);
          return r.coedge != nullptr;
        });
      }
    } else if (e->kind() == 'c') {
      const auto* from = static_cast<const KvMdIntersectionCurve*>(e);
      auto* to = static_cast<KvMdIntersectionCurve*>(c);
      to->range[0] = from->range[0];
      to->range[1] = from->range[1];
      to->reversed = from->reversed;
      for (int32_t end = 0; end < 2; ++end)
        to->endpoints[end] =
            static_cast<KvMdIntersectionPoint*>(copyOfElement(from->endpoints[end]));
      to->curve3d = curves3d.copyOf(from->curve3d);
      for (int32_t side = 0; side < 2; ++side) {
        const KvMdPtrHashMap* map = maps[side];
        KvArray<KvMdCurveParamRep> kept =
            keptRecords(from->params(side), map, [&](KvMdCurveParamRep& r) {
              r.base = mappedThrough(map, r.base);
              return r.base != nullptr;
            });
        for (int32_t i = 0; i < kept.length(); ++i)
          if (kept[i].curve2d) kept.writableAt(i).curve2d = curves2d.copyOf(kept[i].curve2d);
        to->params(side) = kept;
      }
    } else {
      static_cast<KvMdIntersectionSurface*>(c)->boundary =
          mappedElements(static_cast<const KvMdIntersectionSurface*>(e)->boundary);
    }
  }

  for (const KvMdIntersectionPairMap::Entry& entry : intersectionsOf_.entries()) {
    KvMdTopology* a = mappedThrough(map0, entry.first);
    KvMdTopology* b = mappedThrough(map1, entry.second);
    if (!a || !b) continue;
    for (const KvMdIntersectionElement* e : entry.elements)
      if (KvMdIntersectionElement* c = copyOfElement(e)) graph->addIntersectionFor(c, a, b, false);
  }
  return graph;
}

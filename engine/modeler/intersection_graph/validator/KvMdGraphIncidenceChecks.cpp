#include <algorithm>
#include <functional>
#include <vector>

#include "KvMdGraphCheckHelpers.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvMdTopology.h"

using namespace kvmdgraphcheck;

namespace {

// What the element links to, read by its class: a point's incident curves, a curve's two ends
// (missing ones as null), a surface's boundary.
KvArray<KvMdIntersectionElement*> linksOf(const KvMdIntersectionElement* element) {
  KvArray<KvMdIntersectionElement*> links;
  if (const KvMdIntersectionPoint* point = asPoint(element)) {
    links = point->incident;
  } else if (const KvMdIntersectionCurve* curve = asCurve(element)) {
    links.pushBack(curve->endpoints[0]);
    links.pushBack(curve->endpoints[1]);
  } else if (const KvMdIntersectionSurface* surface = asSurface(element)) {
    links = surface->boundary;
  }
  return links;
}

template <class Record>
void appendBases(const KvArray<Record>& records, std::vector<KvMdTopology*>& out) {
  for (const Record& record : records)
    if (out.empty() || out.back() != record.base) out.push_back(record.base);
}

}  // namespace

std::vector<KvMdTopology*> kvmdRepresentationTopologies(const KvMdIntersectionElement* element,
                                                        int32_t side) {
  std::vector<KvMdTopology*> topologies;
  if (const KvMdIntersectionPoint* point = asPoint(element))
    appendBases(point->params(side), topologies);
  else if (const KvMdIntersectionCurve* curve = asCurve(element))
    appendBases(curve->params(side), topologies);
  return topologies;
}

void KvMdIntersectionGraphValidator::checkIncidence() {
  // Back links: points and curves are linked both ways, a surface's boundary is not.
  for (KvMdIntersectionElement* element : elements_) {
    const bool surface = asSurface(element) != nullptr;
    for (KvMdIntersectionElement* linked : linksOf(element)) {
      if (!linked) {
        report({element}, "%c%d: has null incident element", element->kind(), element->elemId);
        continue;
      }
      const KvArray<KvMdIntersectionElement*> back = linksOf(linked);
      const bool found = std::find(back.begin(), back.end(), element) != back.end();
      if (surface && found)
        report({element}, "%c%d: backlink from surface boundary element %c%d", element->kind(),
               element->elemId, linked->kind(), linked->elemId);
      else if (!surface && !found)
        report({element}, "%c%d: no backlink from incident element %c%d", element->kind(),
               element->elemId, linked->kind(), linked->elemId);
    }
  }

  // Every pair of representation topologies lists the element.
  int64_t total = 0;
  for (KvMdIntersectionElement* element : elements_) {
    const std::vector<KvMdTopology*> side0 = kvmdRepresentationTopologies(element, 0);
    const std::vector<KvMdTopology*> side1 = kvmdRepresentationTopologies(element, 1);
    const auto repeats = [](std::vector<KvMdTopology*> list) {
      std::sort(list.begin(), list.end(), std::less<KvMdTopology*>());
      return std::adjacent_find(list.begin(), list.end()) != list.end();
    };
    if (repeats(side0) || repeats(side1))
      report({element}, "%c%d: some parametric representations are on same topologies",
             element->kind(), element->elemId);
    for (KvMdTopology* a : side0)
      for (KvMdTopology* b : side1) {
        const KvArray<KvMdIntersectionElement*> listed = graph_->intersectionsFor(a, b, false);
        if (std::find(listed.begin(), listed.end(), element) == listed.end())
          report({element},
                 "%c%d: parametric representations %c%d x %c%d not present in intersectionsOf",
                 element->kind(), element->elemId, letterOf(a), numberOf(a), letterOf(b),
                 numberOf(b));
      }
    total += int64_t(side0.size()) * int64_t(side1.size());
  }

  // The pair lists hold exactly what the representations account for, and each surface once.
  int64_t sum = 0;
  for (const KvMdTopologyPair& pair : graph_->intersectionPairs())
    sum += graph_->intersectionsFor(pair.first, pair.second, false).length();
  const int64_t expected = total + graph_->surfaceElementCount();
  if (sum != expected)
    report({nullptr},
           "intersectionsOf and parametric representations are inconsistent by quantity "
           "(%lld != %lld)",
           static_cast<long long>(expected), static_cast<long long>(sum));

  // The topologies an element must be represented on follow from its generator: a face alone;
  // an edge and its faces; a vertex, its edges and the faces around it.
  for (KvMdIntersectionElement* element : elements_) {
    const bool surface = asSurface(element) != nullptr;
    for (int32_t side = 0; side < 2; ++side) {
      KvMdTopology* generator = element->generatorOf(side);
      const char letter = element->typeLetterOf(side);
      std::vector<KvMdTopology*> wanted;
      // Expanded only when the generator is what its letter says; the header check reports it
      // otherwise.
      if (letter == 'V' && asVertex(generator)) {
        const auto* vertex = static_cast<const KvMdVertex*>(generator);
        for (KvMdEdge* edge : vertex->incidentEdges)
          wanted.push_back(edge);
        for (KvMdFace* face : vertex->collectFaces())
          wanted.push_back(face);
      } else if (letter == 'E' && asEdge(generator)) {
        for (KvMdFace* face : static_cast<const KvMdEdge*>(generator)->collectFaces())
          wanted.push_back(face);
      }
      if (!surface && std::find(wanted.begin(), wanted.end(), generator) == wanted.end())
        wanted.push_back(generator);
      std::vector<KvMdTopology*> present = kvmdRepresentationTopologies(element, side);
      std::sort(wanted.begin(), wanted.end(), std::less<KvMdTopology*>());
      std::sort(present.begin(), present.end(), std::less<KvMdTopology*>());
      if (wanted != present)
        report({element}, "%c%d: set of topologies having parametric representation is wrong",
               element->kind(), element->elemId);
    }
  }
}

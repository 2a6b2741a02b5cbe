#include "AcisVertexEdges.h"

#include <cstring>
#include <unordered_set>

#include "AcisSystemAttributes.h"

namespace ACIS {

namespace {

// The vertex's first edge-list attribute; null for none.
TableRecord* edgeListOf(ENTITY& vertex) {
  for (TableRecord* a : attributeChain(vertex))
    if (std::strcmp(a->schema().typeName, "vertedge-sys-attrib") == 0) return a;
  return nullptr;
}

}  // namespace

ENTITY* coedgeVertex(ENTITY* coedge, bool end) {
  auto* c = dynamic_cast<TableRecord*>(coedge);
  if (!c || !coedge->isA(RecordClass::Coedge)) return nullptr;
  ENTITY* edge = linkOf(coedge, field::kCoedgeEdge);
  if (!edge) return nullptr;
  const bool reversed = c->field(field::kCoedgeSense).logical;
  return linkOf(edge, end != reversed ? field::kEdgeEnd : field::kEdgeStart);
}

int32_t vertexEdgeCount(ENTITY& vertex) {
  if (ENTITY* edge = linkOf(&vertex, field::kVertexEdge)) {
    if (!edge->isA(RecordClass::Edge)) throw ABException(13, "edge expected");
    return 1;
  }
  TableRecord* list = edgeListOf(vertex);
  if (!list) return 0;
  int32_t n = vertedgeEdgeCount(*list);
  while (n > 0 && !vertedgeEdgeAt(*list, n - 1))
    --n;
  return n;
}

ENTITY* vertexEdgeAt(ENTITY& vertex, int32_t i) {
  if (i < 0) return nullptr;
  if (ENTITY* edge = linkOf(&vertex, field::kVertexEdge)) return i == 0 ? edge : nullptr;
  TableRecord* list = edgeListOf(vertex);
  if (!list || i >= vertedgeEdgeCount(*list)) return nullptr;
  return vertedgeEdgeAt(*list, i);
}

void collectEdgesAndCoedges(ENTITY& vertex, std::vector<ENTITY*>& edges,
                            std::vector<ENTITY*>& coedges) {
  std::unordered_set<ENTITY*> haveEdge(edges.begin(), edges.end());
  std::unordered_set<ENTITY*> haveCoedge(coedges.begin(), coedges.end());
  auto addEdge = [&](ENTITY* e) {
    if (e && haveEdge.insert(e).second) edges.push_back(e);
  };
  auto addCoedge = [&](ENTITY* c) {
    if (c && c->isA(RecordClass::Coedge) && haveCoedge.insert(c).second) coedges.push_back(c);
  };
  const int32_t n = vertexEdgeCount(vertex);
  for (int32_t i = 0; i < n; ++i) {
    ENTITY* e = vertexEdgeAt(vertex, i);
    if (!e || (linkOf(e, field::kEdgeStart) != &vertex && linkOf(e, field::kEdgeEnd) != &vertex))
      continue;
    addEdge(e);
    addCoedge(linkOf(e, field::kEdgeCoedge));
  }
  // Each coedge is taken once, so the walk ends within the document's coedges.
  for (size_t k = 0; k < coedges.size(); ++k) {
    ENTITY* c = coedges[k];
    addEdge(linkOf(c, field::kCoedgeEdge));
    for (ENTITY* p = linkOf(c, field::kCoedgePartner); p && p != c && !haveCoedge.count(p);
         p = linkOf(p, field::kCoedgePartner))
      addCoedge(p);
    if (coedgeVertex(c, false) == &vertex) addCoedge(linkOf(c, field::kCoedgePrevious));
    if (coedgeVertex(c, true) == &vertex) addCoedge(linkOf(c, field::kCoedgeNext));
  }
}

}  // namespace ACIS

#include "AcisTopologyBuilder.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "AcisBrepViews.h"
#include "AcisBspline.h"
#include "AcisCurve.h"
#include "AcisCurveGeometry.h"
#include "AcisEdgeCurve.h"
#include "KvGeCurve3d.h"
#include "AcisEdgeRange.h"
#include "AcisFile.h"
#include "AcisVertexEdges.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

namespace ACIS {

namespace {

// Face fields after the links: sense, sided.
constexpr size_t kFaceSense = 5, kFaceSided = 6;

TableRecord* asKind(TableRecord* record, RecordClass kind) {
  if (record && !record->isA(kind)) throw ABException(13, "record of another kind");
  return record;
}

}  // namespace

TableRecord* makeRecord(File& document, const char* typeName) {
  const RecordSchema* schema = findSchema(typeName);
  if (!schema) throw ABException(1, std::string("no record ") + typeName);
  auto record = std::make_unique<TableRecord>(&document, *schema);
  TableRecord* made = record.get();
  document.addRecord(std::move(record));
  return made;
}

TableRecord* makeVertexAt(File& document, const KvGePoint3d& position) {
  TableRecord* point = makeRecord(document, "point");
  double* p = point->field(0).numbers;
  p[0] = position.x, p[1] = position.y, p[2] = position.z;
  TableRecord* vertex = makeRecord(document, "vertex");
  vertex->field(field::kVertexPoint).ref.set(point);
  return vertex;
}

TableRecord* makeTvertexAt(File& document, const KvGePoint3d& position, double tolerance,
                           TableRecord* point) {
  if (!point) {
    point = makeRecord(document, "point");
    double* p = point->field(0).numbers;
    p[0] = position.x, p[1] = position.y, p[2] = position.z;
  }
  TableRecord* vertex = makeRecord(document, "tvertex-vertex");
  vertex->field(field::kVertexPoint).ref.set(point);
  FieldValue& v = vertex->field(field::kTvertexTolerances);
  if (tolerance == -2.0) tolerance = 0.0;
  v.numbers[0] = tolerance;
  v.numbers[1] = v.numbers[2] = tolerance + 1e-10;
  v.pending[0] = v.pending[1] = v.pending[2] = false;
  return vertex;
}

namespace {

void fillEdge(TableRecord& edge, TableRecord* curve, TableRecord* start, TableRecord* end,
              bool reversed) {
  asKind(start, RecordClass::Vertex);
  asKind(end, RecordClass::Vertex);
  asKind(curve, RecordClass::Curve);
  edge.field(field::kEdgeStart).ref.set(start);
  edge.field(field::kEdgeEnd).ref.set(end);
  edge.field(field::kEdgeCurve).ref.set(curve);
  edge.field(field::kEdgeSense).logical = reversed;
  for (TableRecord* vertex : {start, end})
    if (vertex) vertex->field(field::kVertexEdge).ref.set(&edge);
  double rangeStart = 0, rangeEnd = 1;
  if (curve && !computeEdgeRange(edge, rangeStart, rangeEnd)) rangeStart = 0, rangeEnd = 1;
  edge.field(field::kEdgeRangeStart).numbers[0] = rangeStart;
  edge.field(field::kEdgeRangeEnd).numbers[0] = rangeEnd;
}

void fillCoedge(TableRecord& coedge, TableRecord* edge, bool reversed) {
  if (!edge || !edge->isA(RecordClass::Edge)) throw ABException(13, "coedge without an edge");
  coedge.field(field::kCoedgeNext).ref.set(&coedge);
  coedge.field(field::kCoedgePrevious).ref.set(&coedge);
  coedge.field(field::kCoedgeEdge).ref.set(edge);
  coedge.field(field::kCoedgeSense).logical = reversed;
  addCoedge(*edge, coedge);
}

}  // namespace

namespace {

constexpr size_t kEdgeQualifier = 7;

void setEdgeVertex(TableRecord& edge, size_t at, TableRecord* vertex) {
  asKind(&edge, RecordClass::Edge);
  asKind(vertex, RecordClass::Vertex);
  edge.field(at).ref.set(vertex);
  if (vertex) vertex->field(field::kVertexEdge).ref.set(&edge);
  invalidateEdgeRange(edge);
}

}  // namespace

void setEdgeStartVertex(TableRecord& edge, TableRecord* vertex) {
  setEdgeVertex(edge, field::kEdgeStart, vertex);
}

void setEdgeEndVertex(TableRecord& edge, TableRecord* vertex) {
  setEdgeVertex(edge, field::kEdgeEnd, vertex);
}

void setEdgeCurve(TableRecord& edge, TableRecord* curve) {
  asKind(&edge, RecordClass::Edge);
  edge.field(field::kEdgeCurve).ref.set(asKind(curve, RecordClass::Curve));
}

void setEdgeCoedge(TableRecord& edge, TableRecord* coedge) {
  asKind(&edge, RecordClass::Edge);
  edge.field(field::kEdgeCoedge).ref.set(asKind(coedge, RecordClass::Coedge));
}

void setEdgeQualifier(TableRecord& edge, const std::string& text) {
  asKind(&edge, RecordClass::Edge);
  edge.field(kEdgeQualifier).text = text;
}

void setVertexEdge(TableRecord& vertex, TableRecord* edge) {
  asKind(&vertex, RecordClass::Vertex);
  vertex.field(field::kVertexEdge).ref.set(asKind(edge, RecordClass::Edge));
}

void setCoedgeNext(TableRecord& coedge, TableRecord* next) {
  asKind(&coedge, RecordClass::Coedge);
  coedge.field(field::kCoedgeNext).ref.set(asKind(next, RecordClass::Coedge));
}

void setCoedgePrevious(TableRecord& coedge, TableRecord* previous) {
  asKind(&coedge, RecordClass::Coedge);
  coedge.field(field::kCoedgePrevious).ref.set(asKind(previous, RecordClass::Coedge));
}

void setCoedgePartner(TableRecord& coedge, TableRecord* partner) {
  asKind(&coedge, RecordClass::Coedge);
  coedge.field(field::kCoedgePartner).ref.set(asKind(partner, RecordClass::Coedge));
}

void setCoedgeEdge(TableRecord& coedge, TableRecord* edge) {
  asKind(&coedge, RecordClass::Coedge);
  coedge.field(field::kCoedgeEdge).ref.set(asKind(edge, RecordClass::Edge));
}

void setCoedgeLoop(TableRecord& coedge, TableRecord* loop) {
  asKind(&coedge, RecordClass::Coedge);
  asKind(loop, RecordClass::Loop);
  if (linkOf(&coedge, field::kCoedgeOwner) != loop) coedge.field(field::kCoedgeOwner).ref.set(loop);
}

void setCoedgeWire(TableRecord& coedge, TableRecord* wire) {
  asKind(&coedge, RecordClass::Coedge);
  coedge.field(field::kCoedgeOwner).ref.set(asKind(wire, RecordClass::Wire));
}

void setTcoedgeRange(TableRecord& tcoedge, double start, double end) {
  asKind(&tcoedge, RecordClass::Tcoedge);
  tcoedge.field(field::kTcoedgeRangeStart).numbers[0] = start;
  tcoedge.field(field::kTcoedgeRangeEnd).numbers[0] = end;
}

namespace {

double coedgeParameter(TableRecord& coedge, bool atEnd) {
  asKind(&coedge, RecordClass::Coedge);
  if (coedge.recordClass() == RecordClass::Tcoedge)
    return coedge.field(atEnd ? field::kTcoedgeRangeEnd : field::kTcoedgeRangeStart).numbers[0];
  auto* edge = dynamic_cast<TableRecord*>(linkOf(&coedge, field::kCoedgeEdge));
  if (!edge) throw ABException(6, "coedge without edge");
  const bool end = coedge.field(field::kCoedgeSense).logical ? !atEnd : atEnd;
  return end ? edgeEndParameter(*edge) : edgeStartParameter(*edge);
}

}  // namespace

double coedgeStartParameter(TableRecord& coedge) { return coedgeParameter(coedge, false); }
double coedgeEndParameter(TableRecord& coedge) { return coedgeParameter(coedge, true); }

TableRecord* makeCoedgePCurve(TableRecord& coedge, bool reversed, const TableRecord* surface,
                              const KvGeNurbCurve2d& curve) {
  asKind(&coedge, RecordClass::Coedge);
  File* document = coedge.document();
  if (!document) throw ABException(1, "coedge outside a document");
  Enum::Bs_Form form;
  auto* edge = dynamic_cast<TableRecord*>(linkOf(&coedge, field::kCoedgeEdge));
  if (const std::unique_ptr<KvGeCurve3d> own = edge ? makeEdgeGeCurve(*edge, 0) : nullptr)
    form.setFromClosureCode(closureCodeOf(*own, kvgeDefaultTolerance.equalPoint));
  TableRecord* pcurve = makeRecord(*document, "pcurve");
  PCurve::setFromNurbs(*pcurve, reversed, surface, curve, form);
  coedge.field(field::kCoedgePCurve).ref.set(pcurve);
  return pcurve;
}

namespace {

// Subshell fields: parent, next, first child, first face, first wire.
constexpr size_t kSubParent = 0, kSubNext = 1, kSubChild = 2, kSubFace = 3, kSubWire = 4;
constexpr size_t kWireSubShell = 3;

// The subshell's own member, else the first one depth-first in its children.
ENTITY* findFirstMember(ENTITY* subshell, size_t member, std::unordered_set<ENTITY*>& met) {
  std::vector<ENTITY*> pending{subshell};
  while (!pending.empty()) {
    ENTITY* s = pending.back();
    pending.pop_back();
    if (!s || !s->isA(RecordClass::SubShell) || !met.insert(s).second) continue;
    if (ENTITY* found = linkOf(s, member)) return found;
    // The first child's subtree comes before its siblings': push the siblings last first.
    std::vector<ENTITY*> children;
    std::unordered_set<ENTITY*> chain;
    for (ENTITY* c = linkOf(s, kSubChild); c && chain.insert(c).second; c = linkOf(c, kSubNext))
      children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      pending.push_back(*it);
  }
  return nullptr;
}

TableRecord* nextInShell(TableRecord& record, RecordClass kind, size_t shellField,
                         size_t subshellField, size_t member) {
  ENTITY* next = linkOf(&record, 0);
  if (next && next->isA(kind)) return dynamic_cast<TableRecord*>(next);
  ENTITY* shell = linkOf(&record, shellField);
  if (!shell || !shell->isA(RecordClass::Shell)) return nullptr;
  ENTITY* s = linkOf(&record, subshellField);
  ENTITY* chain = s ? linkOf(s, kSubChild) : linkOf(shell, field::kShellSubShell);
  std::unordered_set<ENTITY*> met, climbed;
  while (true) {
    std::unordered_set<ENTITY*> links;
    for (ENTITY* c = chain; c && links.insert(c).second; c = linkOf(c, kSubNext))
      if (ENTITY* found = findFirstMember(c, member, met))
        // A chain that comes round to the record's own place has nothing after it.
        return found != &record && found->isA(kind) ? dynamic_cast<TableRecord*>(found) : nullptr;
    if (!s || !climbed.insert(s).second) return nullptr;
    chain = linkOf(s, kSubNext);
    s = linkOf(s, kSubParent);
  }
}

}  // namespace

TableRecord* shellFirstWire(TableRecord& shell) {
  asKind(&shell, RecordClass::Shell);
  if (ENTITY* own = linkOf(&shell, field::kShellWire)) return dynamic_cast<TableRecord*>(own);
  std::unordered_set<ENTITY*> met, chain;
  for (ENTITY* s = linkOf(&shell, field::kShellSubShell); s && chain.insert(s).second;
       s = linkOf(s, kSubNext))
    if (ENTITY* found = findFirstMember(s, kSubWire, met)) return dynamic_cast<TableRecord*>(found);
  return nullptr;
}

TableRecord* faceNextInShell(TableRecord& face) {
  asKind(&face, RecordClass::Face);
  return nextInShell(face, RecordClass::Face, field::kFaceShell, field::kFaceSubShell, kSubFace);
}

TableRecord* wireNextInShell(TableRecord& wire) {
  asKind(&wire, RecordClass::Wire);
  return nextInShell(wire, RecordClass::Wire, field::kWireOwner, kWireSubShell, kSubWire);
}

bool edgeHasVertex(TableRecord& edge, const ENTITY* vertex) {
  return vertex &&
         (linkOf(&edge, field::kEdgeStart) == vertex || linkOf(&edge, field::kEdgeEnd) == vertex);
}

void setLoopFace(TableRecord& loop, TableRecord* face) {
  asKind(&loop, RecordClass::Loop);
  if (linkOf(&loop, field::kLoopFace)) throw ABException(6, "loop that has a face");
  loop.field(field::kLoopFace).ref.set(asKind(face, RecordClass::Face));
}

void setFaceShell(TableRecord& face, TableRecord* shell) {
  asKind(&face, RecordClass::Face);
  face.field(field::kFaceShell).ref.set(asKind(shell, RecordClass::Shell));
}

void setFaceSurface(TableRecord& face, TableRecord* surface) {
  asKind(&face, RecordClass::Face);
  face.field(field::kFaceSurface).ref.set(asKind(surface, RecordClass::Surface));
}

void setFaceDoubleSided(TableRecord& face, bool doubleSided) {
  asKind(&face, RecordClass::Face);
  face.field(kFaceSided).logical = doubleSided;
}

void setFaceSense(TableRecord& face, bool reversed) {
  asKind(&face, RecordClass::Face);
  face.field(kFaceSense).logical = reversed;
}

TableRecord* makeEdge(File& document, TableRecord* curve, TableRecord* start, TableRecord* end,
                      bool reversed) {
  TableRecord* edge = makeRecord(document, "edge");
  fillEdge(*edge, curve, start, end, reversed);
  return edge;
}

TableRecord* makeTedge(File& document, TableRecord* curve, TableRecord* start, TableRecord* end,
                       bool reversed, double tolerance) {
  TableRecord* edge = makeRecord(document, "tedge-edge");
  fillEdge(*edge, curve, start, end, reversed);
  edge->field(field::kTedgeTolerance).numbers[0] = tolerance;
  return edge;
}

TableRecord* makeCoedge(File& document, TableRecord* edge, bool reversed) {
  TableRecord* coedge = makeRecord(document, "coedge");
  fillCoedge(*coedge, edge, reversed);
  return coedge;
}

TableRecord* makeTcoedge(File& document, TableRecord* edge, bool reversed, double start,
                         double end) {
  TableRecord* coedge = makeRecord(document, "tcoedge-coedge");
  fillCoedge(*coedge, edge, reversed);
  coedge->field(field::kTcoedgeRangeStart).numbers[0] = start;
  coedge->field(field::kTcoedgeRangeEnd).numbers[0] = end;
  return coedge;
}

void addCoedge(TableRecord& edge, TableRecord& coedge) {
  auto* first = asKind(dynamic_cast<TableRecord*>(linkOf(&edge, field::kEdgeCoedge)),
                       RecordClass::Coedge);
  if (!first) {
    edge.field(field::kEdgeCoedge).ref.set(&coedge);
    return;
  }
  // The last of the chain: its partner is empty or the first again; a chain that comes round
  // elsewhere ends where it repeats.
  TableRecord* last = first;
  std::unordered_set<ENTITY*> met{first};
  for (;;) {
    auto* next = asKind(dynamic_cast<TableRecord*>(linkOf(last, field::kCoedgePartner)),
                        RecordClass::Coedge);
    if (!next || next == first || !met.insert(next).second) break;
    last = next;
  }
  last->field(field::kCoedgePartner).ref.set(&coedge);
  coedge.field(field::kCoedgePartner).ref.set(first);
}

void insertAfter(TableRecord& coedge, TableRecord& other) {
  auto* next = asKind(dynamic_cast<TableRecord*>(linkOf(&coedge, field::kCoedgeNext)),
                      RecordClass::Coedge);
  other.field(field::kCoedgeNext).ref.set(next);
  other.field(field::kCoedgePrevious).ref.set(&coedge);
  if (next) next->field(field::kCoedgePrevious).ref.set(&other);
  coedge.field(field::kCoedgeNext).ref.set(&other);
  other.field(field::kCoedgeOwner).ref.set(linkOf(&coedge, field::kCoedgeOwner));
}

TableRecord* makeLoop(File& document, const std::vector<TableRecord*>& coedges) {
  if (coedges.empty() || !coedges[0]) throw ABException(6, "loop without a first coedge");
  TableRecord* loop = makeRecord(document, "loop");
  loop->field(field::kLoopCoedge).ref.set(coedges[0]);
  coedges[0]->field(field::kCoedgeOwner).ref.set(loop);
  TableRecord* previous = coedges[0];
  for (size_t i = 1; i < coedges.size(); ++i) {
    if (!coedges[i]) continue;
    insertAfter(*previous, *coedges[i]);
    previous = coedges[i];
  }
  return loop;
}

TableRecord* makeFace(File& document, TableRecord* loop, TableRecord* surface) {
  asKind(loop, RecordClass::Loop);
  asKind(surface, RecordClass::Surface);
  TableRecord* face = makeRecord(document, "face");
  face->field(field::kFaceLoop).ref.set(loop);
  face->field(field::kFaceSurface).ref.set(surface);
  face->field(kFaceSense).logical = false;
  face->field(kFaceSided).logical = true;
  std::unordered_set<ENTITY*> met;
  for (TableRecord* l = loop; l && met.insert(l).second;
       l = asKind(dynamic_cast<TableRecord*>(linkOf(l, field::kLoopNext)), RecordClass::Loop)) {
    if (linkOf(l, field::kLoopFace)) throw ABException(6, "loop of another face");
    l->field(field::kLoopFace).ref.set(face);
  }
  return face;
}

namespace {

// The first coedge of the loop's cycle for which the test holds.
template <class Test>
TableRecord* findInLoop(ENTITY& loop, Test test) {
  std::unordered_set<ENTITY*> met;
  for (ENTITY* c = loopRingStart(&loop); c && met.insert(c).second;
       c = linkOf(c, field::kCoedgeNext))
    if (test(c)) return dynamic_cast<TableRecord*>(c);
  return nullptr;
}

}  // namespace

TableRecord* loopCoedgeOfEdge(ENTITY& loop, const ENTITY* edge) {
  return edge ? findInLoop(loop, [&](ENTITY* c) { return linkOf(c, field::kCoedgeEdge) == edge; })
              : nullptr;
}

TableRecord* loopCoedgeStartingAt(ENTITY& loop, const ENTITY* vertex) {
  return vertex ? findInLoop(loop, [&](ENTITY* c) { return coedgeVertex(c, false) == vertex; })
                : nullptr;
}

void appendLoop(TableRecord& first, TableRecord& loop) {
  TableRecord* last = &first;
  std::unordered_set<ENTITY*> met{last};
  for (;;) {
    auto* next = asKind(dynamic_cast<TableRecord*>(linkOf(last, field::kLoopNext)), RecordClass::Loop);
    if (!next || !met.insert(next).second) break;
    last = next;
  }
  last->field(field::kLoopNext).ref.set(&loop);
}

void setFirstCoedge(TableRecord& loop, TableRecord& coedge) {
  loop.field(field::kLoopCoedge).ref.set(&coedge);
  std::unordered_set<ENTITY*> met;
  for (auto* c = &coedge; c && met.insert(c).second;
       c = dynamic_cast<TableRecord*>(linkOf(c, field::kCoedgeNext)))
    c->field(field::kCoedgeOwner).ref.set(&loop);
}

void linkNextFace(TableRecord& first, TableRecord& face) {
  face.field(field::kFaceNext).ref.set(linkOf(&first, field::kFaceNext));
  first.field(field::kFaceNext).ref.set(&face);
  face.field(field::kFaceShell).ref.set(linkOf(&first, field::kFaceShell));
  face.field(field::kFaceSubShell).ref.set(linkOf(&first, field::kFaceSubShell));
}

void removeAttributes(TableRecord& record, const char* typeName) {
  for (TableRecord* a : attributeChain(record))
    if (std::string(a->schema().typeName) == typeName) {
      record.removeAttrib(a);
      if (File* document = record.document()) document->deleteRecord(a);
    }
}

namespace {

// A new attribute of the type, owned by the face and last in its chain.
TableRecord* attachAttribute(TableRecord& face, const char* typeName) {
  File* document = face.document();
  if (!document) throw ABException(6, "face without a document");
  TableRecord* a = makeRecord(*document, typeName);
  face.appendAttrib(a);
  return a;
}

}  // namespace

void setFaceMaterial(TableRecord& face, uint64_t id) {
  removeAttributes(face, "material-adesk-attrib");
  if (id == 0) return;
  TableRecord* a = attachAttribute(face, "material-adesk-attrib");
  // The low word first, each as a signed integer.
  a->field(3).integer = int32_t(uint32_t(id));
  a->field(4).integer = int32_t(uint32_t(id >> 32));
}

void setFaceMaterialMapping(TableRecord& face, int32_t projection, int32_t tiling,
                            int32_t autoTransform, const double matrix[16]) {
  removeAttributes(face, "materialmapper-adesk-attrib");
  TableRecord* a = attachAttribute(face, "materialmapper-adesk-attrib");
  a->field(3).integer = projection;
  a->field(4).integer = tiling;
  a->field(5).integer = autoTransform;
  for (size_t i = 0; i < 16; ++i)
    a->field(6 + i).numbers[0] = matrix[i];
}

bool facePlaneNormal(TableRecord& face, KvGeVector3d* normal) {
  auto* surface = dynamic_cast<TableRecord*>(linkOf(&face, field::kFaceSurface));
  if (!surface || std::string(surface->schema().typeName) != "plane-surface") return false;
  if (!normal) return true;
  const double* n = surface->field(2).numbers;
  *normal = KvGeVector3d(n[0], n[1], n[2]);
  if (normal->length() > 1e-10) *normal = normal->unitCopy();
  if (face.field(kFaceSense).logical) *normal = -*normal;
  return true;
}

void prunePartnerRings(const std::vector<ENTITY*>& collected) {
  auto partnerOf = [](ENTITY* c) {
    return asKind(dynamic_cast<TableRecord*>(linkOf(c, field::kCoedgePartner)), RecordClass::Coedge);
  };
  for (ENTITY* record : collected) {
    auto* edge = dynamic_cast<TableRecord*>(record);
    if (!edge || !edge->isA(RecordClass::Edge)) continue;
    auto* q = asKind(dynamic_cast<TableRecord*>(linkOf(edge, field::kEdgeCoedge)), RecordClass::Coedge);
    if (!q) continue;
    if (q->index() == -1) {
      // The first numbered coedge of the ring takes the edge's link.
      TableRecord* r = partnerOf(q);
      std::unordered_set<ENTITY*> met{q};
      while (r && r->index() == -1 && met.insert(r).second)
        r = partnerOf(r);
      if (!r || r->index() == -1) throw ABException(6, "partner ring without a numbered coedge");
      edge->field(field::kEdgeCoedge).ref.set(r);
      q = r;
    }
    // Each numbered coedge becomes the partner of the numbered one before it.
    TableRecord* last = q;
    TableRecord* at = partnerOf(q);
    std::unordered_set<ENTITY*> met{q};
    while (at && at != q && met.insert(at).second) {
      if (at->index() != -1) {
        last->field(field::kCoedgePartner).ref.set(at);
        last = at;
      }
      at = partnerOf(at);
    }
    const bool cameBack = at == q;
    if (last != q || !cameBack) last->field(field::kCoedgePartner).ref.set(cameBack ? q : nullptr);
  }
}

int32_t loopCoedgeCount(ENTITY& loop) {
  ENTITY* start = loopRingStart(&loop);
  std::unordered_set<ENTITY*> met;
  for (ENTITY* c = start; c && met.insert(c).second; c = linkOf(c, field::kCoedgeNext)) {
  }
  return int32_t(met.size());
}

}  // namespace ACIS

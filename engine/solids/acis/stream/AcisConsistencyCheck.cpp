// The consistency check of a read document: owners, chains, coedge rings, partner rings and
// attribute chains. Every problem is reported with the record's number and type name; all but
// "Empty shell" end the check with code 11.
#include <unordered_set>
#include <vector>

#include "AcisFile.h"
#include "AcisTopologyBuilder.h"
#include "AcisVertexEdges.h"

namespace ACIS {

namespace {

// Links of the subshell and the wire that only the check uses.
constexpr size_t kSubShellParent = 0, kSubShellNext = 1, kSubShellChild = 2, kSubShellFace = 3,
                 kSubShellWire = 4;
constexpr size_t kWireSubShell = 3;

class ConsistencyChecker {
 public:
  ConsistencyChecker(File& document, ABAuditInfo& sink) : document_(document), sink_(sink) {}

  void run() {
    // The reader makes this class of the name "asmheader" in any case, so the class stands for
    // the name.
    if (document_.recordCount() > 0 &&
        document_.recordAt(0)->recordClass() == RecordClass::AsmHeader)
      headerOffset_ = 1;
    for (int32_t i = 0; i < document_.recordCount(); ++i) {
      ENTITY* r = document_.recordAt(i);
      if (!r) continue;
      if (r->isA(RecordClass::Body)) {
        chain(r, link(r, field::kBodyLump), field::kLumpNext, field::kLumpBody);
        chain(r, link(r, field::kBodyWire), field::kWireNext, field::kWireOwner);
      } else if (r->isA(RecordClass::Lump)) {
        if (!link(r, field::kLumpShell)) report(r, "Start of chain is null");
        chain(r, link(r, field::kLumpShell), field::kShellNext, field::kShellLump);
      } else if (r->isA(RecordClass::Shell)) {
        checkShell(r);
      } else if (r->isA(RecordClass::SubShell)) {
        checkSubShell(r);
      } else if (r->isA(RecordClass::Face)) {
        chain(r, link(r, field::kFaceLoop), field::kLoopNext, field::kLoopFace);
      } else if (r->isA(RecordClass::Wire)) {
        checkWire(r);
      } else if (r->isA(RecordClass::Loop)) {
        checkLoop(r);
      } else if (r->isA(RecordClass::Coedge)) {
        checkPartners(r);
      } else if (r->isA(RecordClass::Edge)) {
        ENTITY* coedge = link(r, field::kEdgeCoedge);
        if (coedge && link(coedge, field::kCoedgeEdge) != r)
          report(r, "Reference from edge to coedge and back doesn't match");
        if (!connected(link(r, field::kEdgeStart), r) || !connected(link(r, field::kEdgeEnd), r))
          report(r, "Bad_vertex_edge_connection", false);
      } else if (r->isA(RecordClass::Vertex)) {
        const int32_t edges = vertexEdgeCount(*r);
        for (int32_t i = 0; i < edges; ++i) {
          ENTITY* edge = vertexEdgeAt(*r, i);
          if (!edge || (link(edge, field::kEdgeStart) != r && link(edge, field::kEdgeEnd) != r))
            report(r, "Vertex doesn't belong to edge " + std::to_string(numberOf(edge)));
        }
      }
      checkChild(r);
      attributes(r);
    }
  }

 private:
  static ENTITY* link(ENTITY* record, size_t i) {
    auto* t = dynamic_cast<TableRecord*>(record);
    if (!t || i >= t->schema().fields.size() || t->schema().fields[i].kind != FieldKind::Pointer)
      return nullptr;
    return t->link(i);
  }

  int32_t numberOf(ENTITY* r) const { return r ? r->index() - headerOffset_ : -1; }

  // The sink keeps one text per report: the record's number and type name, then the message.
  void report(ENTITY* r, const std::string& message, bool fatal = true) {
    const std::string text =
        std::to_string(numberOf(r)) + " " + (r ? r->typeName(700) : "Unknown") + ": " + message;
    if (!fatal) {
      sink_.report(text);
      return;
    }
    sink_.reportFixable(text);
    throw ABException(11, message);
  }

  // From first along next: every member names owner and none repeats; with closedLoop a walk
  // that comes back to the first member is reported as such.
  void chain(ENTITY* owner, ENTITY* first, size_t next, size_t ownerField, bool closedLoop = false) {
    std::unordered_set<ENTITY*> met;
    for (ENTITY* m = first; m;) {
      if (link(m, ownerField) != owner) report(owner, "Unexpected owner");
      if (!met.insert(m).second) report(owner, "Next pointers do not form simple loop or chain");
      m = link(m, next);
      if (closedLoop && m && m == first) report(owner, "Next pointers form a loop");
    }
  }

  // The faces (wires) of a shell, its subshells' included: each member's next link and, where
  // that is null, the next one in the subshells; every member names the shell. With
  // ownOnly, the walk ends at the first member that names another owner (a subshell's wires run
  // on in the shell's order while they are still its own).
  void chainInShell(ENTITY* shell, ENTITY* first, RecordClass kind, size_t next, size_t ownerField,
                    TableRecord* (*nextInShell)(TableRecord&), bool ownOnly = false) {
    std::unordered_set<ENTITY*> met;
    for (ENTITY* m = first; m;) {
      if (link(m, ownerField) != shell) report(shell, "Unexpected owner");
      if (!met.insert(m).second) report(shell, "Next pointers do not form simple loop or chain");
      ENTITY* following = link(m, next);
      if (!following && m->isA(kind))
        if (auto* t = dynamic_cast<TableRecord*>(m)) following = nextInShell(*t);
      if (ownOnly && following && link(following, ownerField) != shell) break;
      if (following && following == first) report(shell, "Next pointers form a loop");
      m = following;
    }
  }

  // Whether member is reached from first along next (a repeat ends the walk).
  bool inChain(ENTITY* first, size_t next, ENTITY* member) {
    std::unordered_set<ENTITY*> met;
    for (ENTITY* m = first; m && met.insert(m).second; m = link(m, next))
      if (m == member) return true;
    return false;
  }

  // The record among its owner's children.
  void checkChild(ENTITY* r) {
    ENTITY* owner = nullptr;
    bool found = true;
    if (r->isA(RecordClass::Coedge)) {
      owner = link(r, field::kCoedgeOwner);
      if (!owner) return;
      const size_t firstField =
          owner->isA(RecordClass::Loop) ? size_t(field::kLoopCoedge) : size_t(field::kWireCoedge);
      ENTITY* first = link(owner, firstField);
      std::unordered_set<ENTITY*> met;
      found = false;
      for (ENTITY* c = first; c && !found; c = link(c, field::kCoedgeNext)) {
        if (!met.insert(c).second) return;
        found = c == r;
        if (link(c, field::kCoedgeNext) == first) break;
      }
    } else if (r->isA(RecordClass::Wire)) {
      owner = link(r, field::kWireOwner);
      if (!owner) return;
      if (owner->isA(RecordClass::Body)) {
        found = inChain(link(owner, field::kBodyWire), field::kWireNext, r);
      } else if (owner->isA(RecordClass::Shell)) {
        ENTITY* sub = link(r, kWireSubShell);
        found = inChain(link(owner, field::kShellWire), field::kWireNext, r) ||
                (sub && inChain(link(sub, kSubShellWire), field::kWireNext, r));
      } else {
        return;
      }
    } else if (r->isA(RecordClass::Face)) {
      owner = link(r, field::kFaceShell);
      ENTITY* sub = link(r, field::kFaceSubShell);
      if (!owner && !sub) return;
      found = (owner && inChain(link(owner, field::kShellFace), field::kFaceNext, r)) ||
              (sub && inChain(link(sub, kSubShellFace), field::kFaceNext, r));
      if (!owner) owner = sub;
    } else if (r->isA(RecordClass::Loop)) {
      owner = link(r, field::kLoopFace);
      if (!owner) return;
      found = inChain(link(owner, field::kFaceLoop), field::kLoopNext, r);
    } else if (r->isA(RecordClass::Shell)) {
      owner = link(r, field::kShellLump);
      if (!owner) return;
      found = inChain(link(owner, field::kLumpShell), field::kShellNext, r);
    } else if (r->isA(RecordClass::Lump)) {
      owner = link(r, field::kLumpBody);
      if (!owner) return;
      found = inChain(link(owner, field::kBodyLump), field::kLumpNext, r);
    }
    if (!found) report(owner, "Invalid child entity");
  }

  void checkSubShell(ENTITY* sub) {
    ENTITY* child = link(sub, kSubShellChild);
    ENTITY* face = link(sub, kSubShellFace);
    ENTITY* wire = link(sub, kSubShellWire);
    chain(sub, child, kSubShellNext, kSubShellParent, true);
    chain(sub, face, field::kFaceNext, field::kFaceSubShell, true);
    chainInShell(sub, wire, RecordClass::Wire, field::kWireNext, kWireSubShell, wireNextInShell,
                 true);
    if (!child && !face && !wire) report(sub, "Start of chain is null");
  }

  // Whether the vertex reaches the edge: it lists no edge or this one, or a walk around the
  // vertex from the edge it lists meets a coedge of this edge.
  bool connected(ENTITY* vertex, ENTITY* edge) {
    if (!vertex || !edge) return false;
    const int32_t count = vertexEdgeCount(*vertex);
    if (count == 0) return true;
    std::vector<ENTITY*> pending;
    for (int32_t i = 0; i < count; ++i) {
      ENTITY* listed = vertexEdgeAt(*vertex, i);
      if (listed == edge) return true;
      if (ENTITY* c = listed ? link(listed, field::kEdgeCoedge) : nullptr) pending.push_back(c);
    }
    std::unordered_set<ENTITY*> met;
    while (!pending.empty()) {
      ENTITY* c = pending.back();
      pending.pop_back();
      if (!c || !met.insert(c).second) continue;
      if (link(c, field::kCoedgeEdge) == edge) return true;
      if (vertexAt(c, false) == vertex) pending.push_back(link(c, field::kCoedgePrevious));
      if (vertexAt(c, true) == vertex) pending.push_back(link(c, field::kCoedgeNext));
      std::unordered_set<ENTITY*> ring;
      for (ENTITY* p = link(c, field::kCoedgePartner); p && p != c && ring.insert(p).second;
           p = link(p, field::kCoedgePartner))
        pending.push_back(p);
    }
    return false;
  }

  void checkShell(ENTITY* shell) {
    ENTITY* face = link(shell, field::kShellFace);
    ENTITY* wire = link(shell, field::kShellWire);
    ENTITY* sub = link(shell, field::kShellSubShell);
    std::unordered_set<ENTITY*> subs;
    for (ENTITY* s = sub; s; s = link(s, 1))
      if (!subs.insert(s).second) report(shell, "Next pointers do not form simple loop or chain");
    if (face && wire) report(shell, "Shell has face and wire");
    chainInShell(shell, face, RecordClass::Face, field::kFaceNext, field::kFaceShell,
                 faceNextInShell);
    ENTITY* firstWire = wire;
    if (!firstWire && sub)
      if (auto* t = dynamic_cast<TableRecord*>(shell)) firstWire = shellFirstWire(*t);
    chainInShell(shell, firstWire, RecordClass::Wire, field::kWireNext, field::kWireOwner,
                 wireNextInShell);
    if (!face && !wire && !sub) report(shell, "Empty shell", false);
  }

  void checkWire(ENTITY* wire) {
    ENTITY* first = link(wire, field::kWireCoedge);
    std::unordered_set<ENTITY*> met;
    for (ENTITY* c = first; c && met.insert(c).second;) {
      if (link(c, field::kCoedgeOwner) != wire) report(wire, "Unexpected owner");
      c = link(c, field::kCoedgeNext);
      if (c == first) break;
    }
  }

  static ENTITY* vertexAt(ENTITY* coedge, bool end) { return coedgeVertex(coedge, end); }

  // A coedge of a loop without an edge has no vertices for its neighbours to share: damage that
  // ends the check (code 2, passed on as 11) rather than two missing vertices that match.
  static ENTITY* vertexOfRingMember(ENTITY* coedge, bool end) {
    if (coedge && coedge->isA(RecordClass::Coedge) && !link(coedge, field::kCoedgeEdge))
      throw ABException(2, "coedge without edge");
    return vertexAt(coedge, end);
  }

  void checkLoop(ENTITY* loop) {
    ENTITY* first = link(loop, field::kLoopCoedge);
    if (!first) report(loop, "Start of chain is null");
    std::unordered_set<ENTITY*> met;
    for (ENTITY* c = first;;) {
      if (link(c, field::kCoedgeOwner) != loop) report(loop, "Unexpected owner");
      if (!met.insert(c).second) report(loop, "Next pointers do not form simple loop or chain");
      ENTITY* next = link(c, field::kCoedgeNext);
      if (!next) report(loop, "Next pointers do not form a loop");
      if (vertexOfRingMember(c, true) != vertexOfRingMember(next, false))
        report(loop, "Adjacent coedges (" + std::to_string(c->index()) + " and " +
                         std::to_string(next->index()) + ") don't share vertex");
      if (link(next, field::kCoedgePrevious) != c)
        report(loop, "Inconsistent prev/next pointers on coedges " + std::to_string(c->index()) +
                         ", " + std::to_string(next->index()));
      if (next == first) break;
      c = next;
    }
  }

  void checkPartners(ENTITY* coedge) {
    ENTITY* edge = link(coedge, field::kCoedgeEdge);
    std::unordered_set<ENTITY*> ring = {coedge};
    for (ENTITY* p = link(coedge, field::kCoedgePartner); p && p != coedge;) {
      if (!ring.insert(p).second) report(coedge, "Next pointers do not form simple loop or chain");
      if (link(p, field::kCoedgeEdge) != edge)
        report(coedge, "Edge of coedge and it's partners doesn't match");
      ENTITY* next = link(p, field::kCoedgePartner);
      if (!next) report(coedge, "Coedge doesn't has the partner");
      p = next;
    }
    if (edge && !ring.count(link(edge, field::kEdgeCoedge)))
      report(coedge, "Reference from coedge to edge and back doesn't match");
  }

  // A previous link that does not point back is left to the records' own audits, not reported.
  void attributes(ENTITY* r) {
    ENTITY* first = r->attributes.resolved() ? r->attributes.get() : nullptr;
    std::unordered_set<ENTITY*> met;
    for (ENTITY* a = first; a;) {
      if (a->recordClass() != RecordClass::Attrib) throw ABException(13, "attribute expected");
      if (link(a, field::kAttribOwner) != r) report(r, "Unexpected owner");
      if (!met.insert(a).second) report(r, "Next pointers do not form simple loop or chain");
      ENTITY* next = link(a, field::kAttribNext);
      if (next == first) report(r, "Next pointers form a loop");
      a = next;
    }
  }

  File& document_;
  ABAuditInfo& sink_;
  int32_t headerOffset_ = 0;
};

}  // namespace

// Both callers, the strict reader and the audit, hold a sink, so the check always reports.
void File::checkConsistency(ABAuditInfo& sink) {
  try {
    ConsistencyChecker(*this, sink).run();
  } catch (const ABException& e) {
    if (e.code() == 11) throw;
    throw ABException(11, e.message());
  } catch (...) {
    throw ABException(6, "consistency check");
  }
}

}  // namespace ACIS

#include "KvMdFaceComponents.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "KvError.h"
#include "KvMdTopology.h"
#include "KvTimelineTracer.h"

namespace {

[[noreturn]] void brokenTopology(const char* text) { throw KvError(eGeneralModelingFailure, text); }

void addFaceEdgesAsStops(const KvMdFace* face, KvMdUniquePtrArray& stopEdges) {
  if (!face) return;
  for (const KvMdLoop* loop : face->loops) {
    if (!loop) brokenTopology("loop is NULL");
    for (const KvMdCoedge* coedge : loop->coedges) {
      if (!coedge) brokenTopology("coedge is NULL");
      if (!coedge->edge) brokenTopology("edge is NULL");
      stopEdges.insert(coedge->edge);
    }
  }
}

// Where the walk stands in one face: the position a recursive visit would hold in its loops.
// pair is -1 until the coedge at position coedge has been looked at.
struct FaceWalkFrame {
  KvMdFace* face;
  int32_t loop = 0;
  int32_t coedge = 0;
  int32_t pair = -1;
  int32_t slot = 0;
};

class FaceComponentFill {
 public:
  FaceComponentFill(KvMdUniquePtrArray& stopEdges, const KvMdPtrHashMap& faceMap, int32_t faces)
      : stopEdges_(stopEdges), faceMap_(faceMap), visited_(faces) {}

  bool visited(const KvMdFace* face) const { return visited_.contains(face); }

  void fill(KvMdFace* first, KvMdFaceComponent& component) {
    stack_.clear();
    enter(first, component);
    while (!stack_.empty()) {
      KvMdFace* next = advance(stack_.back(), component);
      if (next)
        enter(next, component);
      else
        stack_.pop_back();
    }
  }

 private:
  void enter(KvMdFace* face, KvMdFaceComponent& component) {
    visited_.insert(face);
    component.faces.pushBack(face);
    if (!faceMap_.findSlot(face).notFound) {
      component.partner = faceMap_.lookupAs<KvMdFace>(face);
      return;
    }
    stack_.push_back(FaceWalkFrame{face});
  }

  // The next face to visit from the frame's face, or null once its loops are done. Stop edges
  // are recorded as the walk passes them, so they come in the order a recursive walk meets them.
  KvMdFace* advance(FaceWalkFrame& at, KvMdFaceComponent& component) {
    const KvMdFace* face = at.face;
    for (; at.loop < face->loops.length(); ++at.loop, at.coedge = 0) {
      const KvMdLoop* loop = face->loops[at.loop];
      if (!loop) brokenTopology("NULL loop");
      for (; at.coedge < loop->coedges.length(); ++at.coedge, at.pair = -1) {
        const KvMdCoedge* coedge = loop->coedges[at.coedge];
        KvMdEdge* edge = coedge ? coedge->edge : nullptr;
        if (!edge) continue;
        if (at.pair < 0) {
          if (stopEdges_.contains(edge)) {
            component.boundaryEdges.pushBack(edge);
            continue;
          }
          at.pair = 0;
          at.slot = 0;
        }
        for (; at.pair < edge->copairs.length(); ++at.pair, at.slot = 0) {
          while (at.slot < 2) {
            const KvMdCoedge* other = edge->copairs[at.pair][at.slot++];
            if (!other || other == coedge) continue;
            KvMdFace* neighbour = other->owningFace();
            if (neighbour && neighbour != face && !visited_.contains(neighbour)) return neighbour;
          }
        }
      }
    }
    return nullptr;
  }

  KvMdUniquePtrArray& stopEdges_;
  const KvMdPtrHashMap& faceMap_;
  KvMdUniquePtrArray visited_;
  std::vector<FaceWalkFrame> stack_;
};

struct OrientedWalkFrame {
  KvMdFace* face;
  bool reversed;
  int32_t loop = 0;
  int32_t coedge = 0;
  bool started = false;  // whether the coedge at position coedge is being looked at
  int32_t looked = 0;    // 0 the coedge's own edge, 1 the edge linked to it
  int32_t pair = 0;
  int32_t slot = 0;
  int32_t count = 0;
  KvMdEdge* linked = nullptr;
};

class OrientedComponentFill {
 public:
  OrientedComponentFill(std::map<const KvMdFace*, bool>& member,
                        const std::map<const KvMdEdge*, KvMdEdge*>& links1,
                        const std::map<const KvMdEdge*, KvMdEdge*>& links2)
      : member_(member), links1_(links1), links2_(links2) {}

  bool orientable() const { return orientable_; }

  void fill(KvMdFace* first, KvArray<KvMdOrientedFace>& component) {
    stack_.clear();
    component.pushBack(KvMdOrientedFace{first, false});
    turned_[first] = false;
    stack_.push_back(OrientedWalkFrame{first, false});
    while (!stack_.empty()) {
      KvMdOrientedFace next;
      if (advance(stack_.back(), next)) {
        component.pushBack(next);
        turned_[next.face] = next.reversed;
        stack_.push_back(OrientedWalkFrame{next.face, next.reversed});
      } else {
        stack_.pop_back();
      }
    }
  }

 private:
  KvMdEdge* linkOf(const KvMdEdge* edge) const {
    auto it = links1_.find(edge);
    if (it == links1_.end()) {
      it = links2_.find(edge);
      if (it == links2_.end()) return nullptr;
    }
    // An edge linked to itself has no second set of coedges; looking at it twice would count
    // its coedges twice.
    return it->second == edge ? nullptr : it->second;
  }

  bool advance(OrientedWalkFrame& at, KvMdOrientedFace& next) {
    const KvMdFace* face = at.face;
    for (; at.loop < face->loops.length(); ++at.loop, at.coedge = 0) {
      const KvMdLoop* loop = face->loops[at.loop];
      if (!loop) brokenTopology("NULL loop");
      for (; at.coedge < loop->coedges.length(); ++at.coedge, at.started = false) {
        const KvMdCoedge* coedge = loop->coedges[at.coedge];
        if (!coedge) brokenTopology("NULL coedge");
        KvMdEdge* edge = coedge->edge;
        if (!edge) brokenTopology("NULL edge");
        if (!at.started) {
          at.started = true;
          at.count = 1;
          at.looked = 0;
          at.pair = 0;
          at.slot = 0;
          at.linked = linkOf(edge);
        }
        const bool coedgeSecond = coedge->isSecondInCopair();
        for (; at.looked < 2; ++at.looked, at.pair = 0, at.slot = 0) {
          const KvMdEdge* looked = at.looked == 0 ? edge : at.linked;
          if (!looked) continue;
          for (; at.pair < looked->copairs.length(); ++at.pair, at.slot = 0) {
            while (at.slot < 2) {
              const int32_t slot = at.slot++;
              const KvMdCoedge* other = looked->copairs[at.pair][slot];
              if (!other || other == coedge) continue;
              KvMdFace* neighbour = other->owningFace();
              const auto it = member_.find(neighbour);
              if (it == member_.end()) continue;
              ++at.count;
              const bool same = coedgeSecond == (slot == 1);
              const bool turn = at.reversed != same;
              if (it->second) {
                // A face met again across another edge must want the same turn: a band
                // joined to itself the wrong way round has no consistent side.
                const auto known = turned_.find(neighbour);
                if (known != turned_.end() && known->second != turn) orientable_ = false;
                continue;
              }
              it->second = true;
              next = KvMdOrientedFace{neighbour, turn};
              return true;
            }
          }
        }
        if (at.count > 2) orientable_ = false;
      }
    }
    return false;
  }

  std::map<const KvMdFace*, bool>& member_;
  const std::map<const KvMdEdge*, KvMdEdge*>& links1_;
  const std::map<const KvMdEdge*, KvMdEdge*>& links2_;
  std::vector<OrientedWalkFrame> stack_;
  // The turn-over flag of every face this fill reached; faces the caller marked as reached
  // before the call have none.
  std::unordered_map<const KvMdFace*, bool> turned_;
  bool orientable_ = true;
};

struct EdgeWalkFrame {
  const KvMdEdge* edge;
  int32_t vertex = 0;  // 0 start, 1 end
  int32_t incident = 0;
};

}  // namespace

void kvmdFindFaceComponents(const KvArray<KvMdFace*>& faces, KvMdUniquePtrArray& stopEdges,
                            KvMdPtrHashMap& faceMap, KvArray<KvMdFaceComponent>& components) {
  TimelineScope scope("findFaceComponents");
  const bool tracing = TimelineTracer::currentThreadBuffer() != nullptr;
  char note[96];
  if (tracing) {
    std::snprintf(note, sizeof note, "#F=%d, #fE=%d, #Fo=%d", int(faces.length()),
                  int(stopEdges.length()), int(faceMap.liveCount()));
    scope.note(note);
  }
  if (faceMap.liveCount() < faceMap.count()) faceMap.compact();
  for (const KvMdPtrHashMap::Pair& pair : faceMap.pairs()) {
    addFaceEdgesAsStops(static_cast<const KvMdFace*>(pair.key), stopEdges);
    addFaceEdgesAsStops(static_cast<const KvMdFace*>(pair.value), stopEdges);
  }
  FaceComponentFill fill(stopEdges, faceMap, faces.length());
  for (KvMdFace* face : faces) {
    if (!face || fill.visited(face)) continue;
    components.pushBack(KvMdFaceComponent{});
    fill.fill(face, components.writableAt(components.length() - 1));
  }
  if (tracing) {
    std::snprintf(note, sizeof note, "#comp=%d", int(components.length()));
    scope.note(note);
  }
}

void kvmdOrientedFaceComponents(const KvArray<KvMdFace*>& faces,
                                std::map<const KvMdFace*, bool>& member,
                                const std::map<const KvMdEdge*, KvMdEdge*>& links1,
                                const std::map<const KvMdEdge*, KvMdEdge*>& links2,
                                KvArray<KvArray<KvMdOrientedFace>>& components) {
  const int32_t firstNew = components.length();
  OrientedComponentFill fill(member, links1, links2);
  for (KvMdFace* face : faces) {
    if (!face) continue;
    bool& reached = member.try_emplace(face, false).first->second;
    if (reached) continue;
    reached = true;
    components.pushBack(KvArray<KvMdOrientedFace>());
    fill.fill(face, components.writableAt(components.length() - 1));
  }
  if (fill.orientable()) return;
  // Across a non-manifold edge, or where the faces contradict each other, no flag is
  // meaningful. Components the caller brought keep theirs.
  for (int32_t i = firstNew; i < components.length(); ++i) {
    KvArray<KvMdOrientedFace>& component = components.writableAt(i);
    for (int32_t k = 0; k < component.length(); ++k)
      component.writableAt(k).reversed = false;
  }
}

void kvmdEdgeComponents(const KvArray<KvMdEdge*>& edges, KvArray<KvMdEdgeComponent>& components) {
  KvMdPtrCountMap numbers(edges.length());
  for (const KvMdEdge* edge : edges)
    if (edge) numbers.insert(edge) = -1;
  int32_t next = 0;
  std::vector<EdgeWalkFrame> stack;
  for (const KvMdEdge* first : edges) {
    if (!first || *numbers.find(first) >= 0) continue;
    const int32_t n = next++;
    *numbers.find(first) = n;
    stack.push_back(EdgeWalkFrame{first});
    while (!stack.empty()) {
      EdgeWalkFrame& at = stack.back();
      const KvMdEdge* found = nullptr;
      for (; at.vertex < 2 && !found; ++at.vertex, at.incident = 0) {
        const KvMdVertex* vertex = at.vertex == 0 ? at.edge->start : at.edge->end;
        if (!vertex) continue;
        while (at.incident < vertex->incidentEdges.length()) {
          const KvMdEdge* other = vertex->incidentEdges[at.incident++];
          if (!other || other == at.edge) continue;
          int32_t* number = numbers.find(other);
          if (!number || *number >= 0) continue;
          *number = n;
          found = other;
          break;
        }
        if (found) break;
      }
      if (found)
        stack.push_back(EdgeWalkFrame{found});
      else
        stack.pop_back();
    }
  }
  components.clear();
  components.resize(next);
  for (KvMdEdge* edge : edges)
    if (edge) components.writableAt(*numbers.find(edge)).edges.pushBack(edge);
}

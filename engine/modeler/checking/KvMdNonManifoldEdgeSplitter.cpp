#include "KvMdNonManifoldEdgeSplitter.h"

#include <set>
#include <utility>
#include <vector>

#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBodyStorage.h"
#include "KvMdTopologyEditing.h"

namespace {

// Every link group but the geometry pointers.
constexpr uint32_t kUnlinkLinks =
    kMdUnlinkOwnUp | kMdUnlinkUpToIt | kMdUnlinkOwnDown | kMdUnlinkDownToIt;

using FaceSet = std::set<KvMdFace*, KvMdNonManifoldEdgeSplitter::ByIndex>;

// A face's neighbours around one vertex, ordered by the neighbour's index, then the edge's.
struct NeighbourOrder {
  bool operator()(const std::pair<KvMdFace*, KvMdEdge*>& a,
                  const std::pair<KvMdFace*, KvMdEdge*>& b) const {
    if (a.first->index != b.first->index) return a.first->index < b.first->index;
    return a.second->index < b.second->index;
  }
};
using Neighbours = std::set<std::pair<KvMdFace*, KvMdEdge*>, NeighbourOrder>;

KvMdFace* faceOf(const KvMdCoedge* coedge) {
  return coedge && coedge->loop ? coedge->loop->face : nullptr;
}

// A vertex or edge that hangs below some other body is never edited here.
bool ofOtherBody(const KvMdTopology* element, const KvMdBody* body) {
  const KvMdBody* owner = element->body();
  return owner && owner != body;
}

}  // namespace

KvMdNonManifoldEdgeSplitter::KvMdNonManifoldEdgeSplitter() = default;
KvMdNonManifoldEdgeSplitter::~KvMdNonManifoldEdgeSplitter() = default;

void KvMdNonManifoldEdgeSplitter::setBody(KvMdBody* body) {
  body_ = body;
  factory_.attachToBody(body);
}

void KvMdNonManifoldEdgeSplitter::run() {
  if (!body_ || !body_->storage) return;
  collect();
  for (KvMdVertex* vertex : candidateVertices_)
    groupAround(vertex);
  link();
  split();
  finish();
}

void KvMdNonManifoldEdgeSplitter::collect() {
  candidateEdges_.clear();
  candidateVertices_.clear();
  groups_.clear();
  edgeGroups_.clear();
  vertexGroups_.clear();
  linkedGroups_.clear();
  const KvArray<KvMdEdge*> edges = body_->storage->edges;
  for (KvMdEdge* edge : edges) {
    if (!edge || edge->copairs.length() < 2 || !edge->start || !edge->end) continue;
    if (!edge->isAttachedToBody() || edge->body() != body_) continue;
    if (edge->start->body() != body_ || edge->end->body() != body_) continue;
    if (!kvmdAppendUnique(candidateEdges_, edge)) continue;
    kvmdAppendUnique(candidateVertices_, edge->start);
    kvmdAppendUnique(candidateVertices_, edge->end);
  }
}

void KvMdNonManifoldEdgeSplitter::groupAround(KvMdVertex* vertex) {
  FaceSet pending;
  std::map<KvMdFace*, Neighbours, ByIndex> adjacency;
  const KvArray<KvMdEdge*> incident = vertex->incidentEdges;
  for (KvMdEdge* edge : incident) {
    if (!edge) continue;
    for (const KvMdCopair& pair : edge->copairs)
      for (int32_t slot = 0; slot < 2; ++slot) {
        KvMdFace* face = faceOf(pair[slot]);
        if (!face) continue;
        // A coedge alone in its pair (a sheet's boundary, a fin) is its face's own neighbour,
        // so the edge still joins the face's group and the sheet can be separated there.
        KvMdFace* other = faceOf(pair[1 - slot]);
        if (!other) other = face;
        pending.insert(face);
        pending.insert(other);
        adjacency[face].insert({other, edge});
        adjacency[other].insert({face, edge});
      }
  }

  const size_t passLimit = 2 * pending.size();
  std::vector<KvMdFace*> queue;
  FaceSet queued;
  std::set<KvMdEdge*, ByIndex> groupEdges;
  for (size_t pass = 0; !pending.empty() && pass < passLimit; ++pass) {
    if (queue.empty()) {
      groups_.pushBack(KvArray<KvMdEdge*>());
      groupEdges.clear();
      queued.clear();
      queue.push_back(*pending.begin());
      queued.insert(queue.back());
    }
    const int32_t group = groups_.length() - 1;
    bool grew = false;
    for (size_t at = 0; at < queue.size(); ++at) {
      KvMdFace* face = queue[at];
      pending.erase(face);
      for (const auto& [neighbour, edge] : adjacency[face]) {
        if (queued.insert(neighbour).second) {
          queue.push_back(neighbour);
          grew = true;
        }
        if (groupEdges.insert(edge).second) {
          groups_.writableAt(group).pushBack(edge);
          kvmdAppendUnique(edgeGroups_[edge], group);
          kvmdAppendUnique(vertexGroups_[vertex], group);
          grew = true;
        }
      }
    }
    if (!grew) queue.clear();
  }
  if (!groups_.isEmpty() && groups_.last().isEmpty()) groups_.removeLast();
}

int32_t KvMdNonManifoldEdgeSplitter::copairOfGroup(int32_t group, const KvMdEdge* edge,
                                                   const KvArray<const KvMdEdge*>& excluded) const {
  if (!edge || group < 0 || group >= groups_.length()) return -1;
  std::map<const KvMdTopology*, int32_t, ByIndex> copairOfEdge;
  for (int32_t i = 0; i < edge->copairs.length(); ++i)
    for (int32_t slot = 0; slot < 2; ++slot) {
      const KvMdFace* face = faceOf(edge->copairs[i][slot]);
      if (!face) continue;
      for (const KvMdLoop* loop : face->loops) {
        if (!loop) continue;
        for (const KvMdCoedge* coedge : loop->coedges)
          if (coedge && coedge->edge && !excluded.contains(coedge->edge))
            copairOfEdge[coedge->edge] = i;
      }
    }
  for (const KvMdEdge* member : groups_[group]) {
    if (excluded.contains(member)) continue;
    const auto found = copairOfEdge.find(member);
    if (found != copairOfEdge.end()) return found->second;
  }
  return -1;
}

void KvMdNonManifoldEdgeSplitter::link() {
  for (const KvMdEdge* edge : candidateEdges_) {
    const auto entry = edgeGroups_.find(edge);
    if (entry == edgeGroups_.end()) continue;
    const KvArray<const KvMdEdge*> excluded{edge};
    // Groups that use no copair of the edge hold no sheet through it: they link to nothing.
    std::map<int32_t, KvArray<int32_t>> groupsByCopair;
    for (int32_t group : KvArray<int32_t>(entry->second)) {
      const int32_t copair = copairOfGroup(group, edge, excluded);
      if (copair >= 0) groupsByCopair[copair].pushBack(group);
    }
    for (const auto& [copair, list] : groupsByCopair)
      for (int32_t a : list)
        for (int32_t b : list)
          if (a != b) kvmdAppendUnique(linkedGroups_[a], b);
  }
}

void KvMdNonManifoldEdgeSplitter::split() {
  const KvArray<KvMdEdge*> edges = candidateEdges_;
  for (KvMdEdge* edge : edges) {
    if (ofOtherBody(edge, body_)) continue;
    if (!edge->isAttachedToBody() || edge->copairs.isEmpty()) {
      edgeGroups_.erase(edge);
      kvmdUnlinkTopology(edge, kUnlinkLinks);
      continue;
    }
    const auto entry = edgeGroups_.find(edge);
    if (entry == edgeGroups_.end() || entry->second.length() < 2) continue;
    KvArray<const KvMdEdge*> excluded{edge};
    KvMdVertex* const ends[2] = {edge->start, edge->end};
    for (KvMdVertex* vertex : ends) {
      if (!vertex || ofOtherBody(vertex, body_)) continue;
      if (!vertex->isAttachedToBody() || vertex->incidentEdges.isEmpty()) {
        vertexGroups_.erase(vertex);
        kvmdUnlinkTopology(vertex, kUnlinkLinks);
        continue;
      }
      peel(vertex, edge, excluded);
    }
  }
}

void KvMdNonManifoldEdgeSplitter::peel(KvMdVertex* vertex, KvMdEdge* edge,
                                       KvArray<const KvMdEdge*>& excluded) {
  int32_t k = 0;
  while (true) {
    const auto entry = vertexGroups_.find(vertex);
    if (entry == vertexGroups_.end()) return;
    const KvArray<int32_t> vertexGroups = entry->second;
    if (vertexGroups.length() < 2 || k >= vertexGroups.length()) return;
    const int32_t group = vertexGroups[k];
    if (copairOfGroup(group, edge, excluded) < 0) {
      ++k;
      continue;
    }
    // Which copair each non-manifold edge of the group hands over, and that a copy of the edge
    // can be made, is settled before anything changes: a group that cannot tell one of them
    // stays whole on its vertex, rather than leaving the body half split.
    const KvArray<KvMdEdge*> members = groups_[group];
    KvArray<int32_t> handed;
    bool told = true;
    for (const KvMdEdge* member : members) {
      int32_t copair = -1;
      if (member->copairs.length() >= 2) {
        copair = copairOfGroup(group, member, KvArray<const KvMdEdge*>{member});
        told = told && copair >= 0 && member->curve3d && member->start && member->end;
      }
      handed.pushBack(copair);
    }
    if (!told) {
      ++k;
      continue;
    }

    KvMdVertex* copy = factory_.createVertex(vertex->point);
    for (int32_t j = 0; j < members.length(); ++j) {
      KvMdEdge* member = members[j];
      if (member->copairs.length() < 2) {
        // Only an edge that ends here moves: a damaged vertex may list edges that do not.
        if (member->start != vertex && member->end != vertex) continue;
        kvmdAppendUnique(copy->incidentEdges, member);
        if (member->start == vertex) member->start = copy;
        if (member->end == vertex) member->end = copy;
        kvmdRemoveValueFrom(vertex->incidentEdges, 0, member);
        continue;
      }
      const int32_t copair = handed[j];
      if (const auto groupsOf = edgeGroups_.find(member); groupsOf != edgeGroups_.end())
        groupsOf->second.remove(group);
      KvMdEdge* piece = factory_.createEdge(member->curve3d, member->reversed, member->domain,
                                            member->start == vertex ? copy : member->start,
                                            member->end == vertex ? copy : member->end);
      excluded.pushBack(piece);
      piece->copairs.writableAt(0) = member->copairs[copair];
      for (KvMdCoedge* coedge : piece->copairs[0].coedges)
        if (coedge) coedge->edge = piece;
      member->copairs.removeAt(copair);
      groups_.writableAt(group).writableAt(j) = piece;
      KvArray<int32_t> pieceGroups{group};
      if (const auto linked = linkedGroups_.find(group); linked != linkedGroups_.end())
        for (int32_t other : KvArray<int32_t>(linked->second)) {
          KvArray<KvMdEdge*>& otherEdges = groups_.writableAt(other);
          otherEdges.remove(member);
          kvmdAppendUnique(otherEdges, piece);
          kvmdAppendUnique(pieceGroups, other);
        }
      edgeGroups_[piece] = pieceGroups;
    }
    vertexGroups_[copy] = KvArray<int32_t>{group};
    vertexGroups_[vertex].removeAt(k);
  }
}

void KvMdNonManifoldEdgeSplitter::finish() {
  if (candidateEdges_.isEmpty()) return;
  KvMdBodyProcessorSettings settings;
  settings.addOption(KvMdBodyProcessorSettings::fixShells);
  settings.setTolerance(KvGeTolerance{tolerance_, tolerance_});
  // The step reports nothing of its own: the shells are regrouped when the regrouping step is
  // installed, and left as they are otherwise.
  KvMdBodyProcessor(body_, settings).run();
  KvMdBodyStorage& storage = *body_->storage;
  // A shell that still holds free edges or vertices is a wire or point part of the body, not an
  // emptied one.
  for (KvMdShell* shell : KvArray<KvMdShell*>(storage.shells))
    if (shell && shell->faces.isEmpty() && shell->freeEdges.isEmpty() &&
        shell->freeVertices.isEmpty())
      kvmdUnlinkTopology(shell, kUnlinkLinks);
  for (KvMdComplex* complex : KvArray<KvMdComplex*>(storage.complexes))
    if (complex && complex->shells.isEmpty()) kvmdUnlinkTopology(complex, kUnlinkLinks);
  body_->invalidateCaches(kMdCacheBodyType);
}

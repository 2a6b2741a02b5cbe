#ifndef KV_MD_TOPOLOGY_TRAVERSER_H
#define KV_MD_TOPOLOGY_TRAVERSER_H

// Walks a topology tree down to its children or up to its parents with a visitor. A visit
// answers 0 to go on past the element, 1 not to go past it (but continue elsewhere), 2 to stop.

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "KvArray.h"

class KvMdBody;
class KvMdCoedge;
class KvMdComplex;
class KvMdEdge;
class KvMdFace;
class KvMdLoop;
class KvMdShell;
class KvMdTopology;
class KvMdVertex;

inline constexpr int32_t kMdVisitGoOn = 0;
inline constexpr int32_t kMdVisitSkipBeyond = 1;
inline constexpr int32_t kMdVisitStop = 2;

class KvMdTopologyTraverseCallback {
 public:
  virtual ~KvMdTopologyTraverseCallback();
  // Dispatches on the type code; 2 for a code outside 1..8.
  virtual int32_t visit(KvMdTopology* element);
  virtual int32_t visitVertex(KvMdVertex*) { return kMdVisitGoOn; }
  virtual int32_t visitEdge(KvMdEdge*) { return kMdVisitGoOn; }
  virtual int32_t visitCoedge(KvMdCoedge*) { return kMdVisitGoOn; }
  virtual int32_t visitLoop(KvMdLoop*) { return kMdVisitGoOn; }
  virtual int32_t visitFace(KvMdFace*) { return kMdVisitGoOn; }
  virtual int32_t visitShell(KvMdShell*) { return kMdVisitGoOn; }
  virtual int32_t visitComplex(KvMdComplex*) { return kMdVisitGoOn; }
  virtual int32_t visitBody(KvMdBody*) { return kMdVisitGoOn; }

  // The walker's current element of every kind, indexed by type code; set at every walk.
  KvMdTopology* const* path = nullptr;
};

class KvMdTopologyTraverser {
 public:
  KvMdTopologyTraverser() = default;
  KvMdTopologyTraverser(const KvMdTopologyTraverser&) = delete;
  KvMdTopologyTraverser& operator=(const KvMdTopologyTraverser&) = delete;

  // The callback is borrowed; null walks without visits.
  void setCallback(KvMdTopologyTraverseCallback* callback) { callback_ = callback; }
  // Each element is visited at most once over the walker's lifetime, across walks.
  void setUnique(bool unique) { unique_ = unique; }

  // False when a visit stopped the walk or an element had an unknown type code. The walk's
  // depth is bounded by the eight kinds, so it cannot recurse deeper than eight frames.
  bool traverseDown(KvMdTopology* root);
  bool traverseUp(KvMdTopology* root);
  // Visits the element alone; its type code, or 0 for null.
  int32_t visitOnly(KvMdTopology* element);

 private:
  void prepare();
  // 0 go on, 1 do not go further (the walk goes on), 2 stop.
  int32_t enter(KvMdTopology* element, bool& skip);
  bool down(KvMdTopology* element);
  bool up(KvMdTopology* element);

  KvMdTopologyTraverseCallback* callback_ = nullptr;
  bool unique_ = false;
  std::unique_ptr<std::unordered_set<const KvMdTopology*>> visited_;
  KvMdTopology* path_[9] = {};
};

KvArray<KvMdTopology*> kvmdDescendantsOf(KvMdTopology* element, uint32_t mask);
KvArray<KvMdTopology*> kvmdAncestorsOf(KvMdTopology* element, uint32_t mask);

#endif  // KV_MD_TOPOLOGY_TRAVERSER_H

// A small directed graph of reference-counted nodes that answers, cheaply and repeatedly, whether
// any node lies on a cycle: the graph of external references, the audit's graph of block
// references and the purge's graph of objects are built on it.
#ifndef KV_DB_GRAPH_H
#define KV_DB_GRAPH_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbGraph;

// One node. Its edge arrays hold plain pointers: an edge holds no reference, only the graph holds
// one on each of its nodes. A node joins one graph once and never moves to another. A node that
// leaves its graph while a user still holds it keeps no edges and no owner, so that it never
// points at a graph or at nodes that may die before it.
class KvDbGraphNode : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbGraphNode)

 public:
  // The node waits in the cycle search's work list. Users may keep it set between searches as
  // their own visited mark; the search then takes the node as already queued.
  static constexpr uint32_t kQueued = 0x04;
  // An edge from the graph's first node leads here.
  static constexpr uint32_t kFirstLevel = 0x10;

  // A new node through the registered class: eNotInitializedYet without one, NotThatKindOfClass
  // when the registered class makes something else.
  static KvSmartPtr<KvDbGraphNode> createInstance();

  ~KvDbGraphNode() override;

  // What the node stands for; not owned.
  void* payload() const { return payload_; }
  void setPayload(void* payload) { payload_ = payload; }

  // Bits other than kQueued and kFirstLevel are free for the users.
  uint32_t flags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }
  void markFlags(uint32_t bits) { flags_ |= bits; }
  void clearFlags(uint32_t bits) { flags_ &= ~bits; }

  // Nodes this one refers to, each once, in the order the edges were added.
  const KvArray<KvDbGraphNode*>& outgoing() const { return outgoing_; }
  // Nodes that refer to this one, each once.
  const KvArray<KvDbGraphNode*>& incoming() const { return incoming_; }
  // After a cycle search, non-empty exactly for the nodes left on cycles (or on a path between
  // cycles); cycleOutgoing then lists the successors that were left too.
  const KvArray<KvDbGraphNode*>& cycleOutgoing() const { return cycleOutgoing_; }
  const KvArray<KvDbGraphNode*>& cycleIncoming() const { return cycleIncoming_; }

  // The graph the node was inserted into; null before it joins one and after it leaves it.
  KvDbGraph* owner() const { return owner_; }

  // Adds the edge this -> other through the owner and makes the owner's cycle answer stale even
  // when the edge existed. eInvalidOwnerObject without an owner.
  void linkTo(KvDbGraphNode* other);
  // Removes every edge into and out of this node; a node left on a cycle by the last search makes
  // the owner's answer stale. eInvalidOwnerObject without an owner.
  void unlinkAll();

 protected:
  KvDbGraphNode() = default;

 private:
  friend class KvDbGraph;

  void* payload_ = nullptr;
  uint32_t flags_ = 0;
  KvArray<KvDbGraphNode*> outgoing_;
  KvArray<KvDbGraphNode*> incoming_;
  KvDbGraph* owner_ = nullptr;
  KvArray<KvDbGraphNode*> cycleOutgoing_;
  KvArray<KvDbGraphNode*> cycleIncoming_;
  // Set once the node has left its graph (removed, released or destroyed with the graph): it has
  // no owner any more, takes no edges and joins no other graph.
  bool detached_ = false;
};

// A node that stands for a database object, as the purge builds them.
class KvDbObjectIdGraphNode : public KvDbGraphNode {
  KV_RX_DECLARE_MEMBERS(KvDbObjectIdGraphNode)

 public:
  static KvSmartPtr<KvDbObjectIdGraphNode> createInstance();

  KvDbObjectId objectId() const { return objectId_; }
  void setObjectId(KvDbObjectId id) { objectId_ = id; }

 protected:
  KvDbObjectIdGraphNode() = default;

 private:
  KvDbObjectId objectId_;
};

// The graph owns its nodes through one reference each. Every failure raises KvError and leaves
// the graph as it was.
class KvDbGraph {
 public:
  KvDbGraph() = default;
  KvDbGraph(const KvDbGraph&) = delete;
  KvDbGraph& operator=(const KvDbGraph&) = delete;
  // Releases the nodes.
  virtual ~KvDbGraph();

  // Appends the node and takes a reference on it. eNullObjectPointer for null,
  // eInvalidOwnerObject for a node that belongs or belonged to a graph. A node without edges lies
  // on no cycle, so the cached answer stays valid.
  void insertNode(KvDbGraphNode* node);
  // Adds the edge from -> to; an edge that exists changes nothing. eNullObjectPointer for a null
  // node, eInvalidOwnerObject for a node that is not in this graph.
  void connect(KvDbGraphNode* from, KvDbGraphNode* to);
  // Takes the node out with all its edges and drops the graph's reference on it.
  // eNullObjectPointer for null, eInvalidOwnerObject for a node not in this graph.
  void removeNode(KvDbGraphNode* node);
  // Drops every node: the graph is empty afterwards, ready to be built again. The acyclic count
  // stays; with no edges left the graph still answers false.
  void releaseAllNodes();

  // The first node inserted, or null for an empty graph.
  KvDbGraphNode* firstNode() const;
  int32_t nodeCount() const { return nodes_.length(); }
  // eInvalidIndex outside 0 .. nodeCount() - 1.
  KvDbGraphNode* nodeAt(int32_t index) const { return nodes_.checkedAt(index); }

  // True when some node lies on a cycle. Without new edges since the last search the cached
  // answer is returned at once; otherwise the nodes that lie on no cycle are trimmed away
  // iteratively. A start node is trimmed last; eInvalidOwnerObject for one not in this graph.
  virtual bool hasCycles(KvDbGraphNode* start = nullptr);

  bool isStale() const { return stale_; }
  // The number of nodes known to lie on no cycle.
  int32_t acyclicCount() const { return acyclicCount_; }

 private:
  friend class KvDbGraphNode;

  bool contains(const KvDbGraphNode* node) const { return node && node->owner_ == this; }
  // The node leaves the graph: no owner, no edges, no working arrays.
  static void detach(KvDbGraphNode* node);

  bool stale_ = false;
  int32_t acyclicCount_ = 0;
  KvArray<KvDbGraphNode*> nodes_;
};

#endif  // KV_DB_GRAPH_H

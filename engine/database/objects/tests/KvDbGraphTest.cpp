#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KvDbGraph.h"
#include "KvDbObjectsTestRuntime.h"
#include "KvTestSupport.h"

namespace kvdbgraphtest {

namespace {

using Nodes = std::vector<KvSmartPtr<KvDbGraphNode>>;

class GraphTest : public KvDbObjectsTestRuntime {
 protected:
  // n new nodes inserted into the graph in order; the test keeps a reference on each.
  Nodes insert(KvDbGraph& graph, int n) {
    Nodes nodes;
    for (int i = 0; i < n; ++i) {
      nodes.push_back(KvDbGraphNode::createInstance());
      graph.insertNode(nodes.back().get());
    }
    return nodes;
  }
  // The indexes of the nodes whose cycle arrays are not empty.
  static std::set<int> leftOnCycles(const Nodes& nodes) {
    std::set<int> left;
    for (size_t i = 0; i < nodes.size(); ++i) {
      const bool out = !nodes[i]->cycleOutgoing().isEmpty();
      const bool in = !nodes[i]->cycleIncoming().isEmpty();
      EXPECT_EQ(out, in) << "node " << i;
      if (out || in) left.insert(int(i));
    }
    return left;
  }
  static std::vector<KvDbGraphNode*> listOf(const KvArray<KvDbGraphNode*>& a) {
    return std::vector<KvDbGraphNode*>(a.begin(), a.end());
  }
};

TEST_F(GraphTest, EmptyGraphHasNoFirstNodeAndNoCycle) {
  KvDbGraph graph;
  EXPECT_EQ(graph.firstNode(), nullptr);
  EXPECT_FALSE(graph.hasCycles());
  EXPECT_EQ(graph.nodeCount(), 0);
}

TEST_F(GraphTest, NodesWithoutEdgesAnswerWithoutASearch) {
  KvDbGraph graph;
  const Nodes nodes = insert(graph, 3);
  EXPECT_EQ(graph.firstNode(), nodes[0].get());
  EXPECT_FALSE(graph.isStale());
  EXPECT_EQ(graph.acyclicCount(), 3);
  // A user's queued mark would keep a searched node from being trimmed: not searching leaves
  // the answer untouched by it.
  nodes[1]->markFlags(KvDbGraphNode::kQueued);
  EXPECT_FALSE(graph.hasCycles());
  EXPECT_EQ(graph.acyclicCount(), 3);
}

TEST_F(GraphTest, CycleSearchFindsTheNodesOnAndBetweenCycles) {
  const struct {
    const char* name;
    int nodes;
    std::vector<std::pair<int, int>> edges;
    bool cycles;
    std::set<int> left;
  } kCases[] = {
      {"A -> B -> A, A -> C", 3, {{0, 1}, {1, 0}, {0, 2}}, true, {0, 1}},
      {"self loop", 2, {{0, 0}, {0, 1}}, true, {0}},
      {"chain", 4, {{0, 1}, {1, 2}, {2, 3}}, false, {}},
      {"a node reached twice", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, false, {}},
      {"a tree into a cycle", 5, {{0, 1}, {0, 2}, {2, 3}, {3, 4}, {4, 2}}, true, {2, 3, 4}},
      {"a path between two cycles",
       5,
       {{0, 1}, {1, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 3}},
       true,
       {0, 1, 2, 3, 4}},
      {"a cycle out of reach of the first node", 4, {{0, 1}, {2, 3}, {3, 2}}, true, {2, 3}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvDbGraph graph;
    const Nodes nodes = insert(graph, c.nodes);
    for (const auto& [from, to] : c.edges)
      graph.connect(nodes[from].get(), nodes[to].get());
    EXPECT_TRUE(graph.isStale());
    EXPECT_EQ(graph.hasCycles(), c.cycles);
    EXPECT_FALSE(graph.isStale());
    EXPECT_EQ(graph.acyclicCount(), c.nodes - int(c.left.size()));
    EXPECT_EQ(leftOnCycles(nodes), c.left);
    // A node left on a cycle lists exactly its successors that were left too, in edge order.
    for (int i : c.left) {
      std::vector<KvDbGraphNode*> expected;
      for (KvDbGraphNode* next : nodes[i]->outgoing())
        for (int j : c.left)
          if (nodes[j].get() == next) expected.push_back(next);
      EXPECT_EQ(listOf(nodes[i]->cycleOutgoing()), expected) << "node " << i;
    }
    // The search leaves no queued mark behind, and the edges themselves are untouched.
    for (const auto& node : nodes)
      EXPECT_EQ(node->flags() & KvDbGraphNode::kQueued, 0u);
    size_t edges = 0;
    for (const auto& node : nodes)
      edges += size_t(node->outgoing().length());
    EXPECT_EQ(edges, c.edges.size());
    // Asking again costs nothing and answers the same.
    EXPECT_EQ(graph.hasCycles(), c.cycles);
  }
}

// The queued mark doubles as a user's visited mark: a search takes a node that carries it as
// queued already, so that node is never trimmed and keeps the mark.
TEST_F(GraphTest, ANodeMarkedQueuedBeforeASearchIsTakenAsQueued) {
  KvDbGraph graph;
  const Nodes nodes = insert(graph, 2);
  graph.connect(nodes[0].get(), nodes[1].get());
  nodes[1]->markFlags(KvDbGraphNode::kQueued);
  EXPECT_TRUE(graph.hasCycles());
  EXPECT_EQ(graph.acyclicCount(), 1);
  EXPECT_NE(nodes[1]->flags() & KvDbGraphNode::kQueued, 0u);
  EXPECT_EQ(nodes[0]->flags() & KvDbGraphNode::kQueued, 0u);
}

TEST_F(GraphTest, SelfEdgeKeepsTheNodeInBothCycleArrays) {
  KvDbGraph graph;
  const Nodes nodes = insert(graph, 1);
  nodes[0]->linkTo(nodes[0].get());
  EXPECT_TRUE(graph.hasCycles());
  EXPECT_EQ(listOf(nodes[0]->cycleOutgoing()), std::vector<KvDbGraphNode*>{nodes[0].get()});
  EXPECT_EQ(listOf(nodes[0]->cycleIncoming()), std::vector<KvDbGraphNode*>{nodes[0].get()});
}

TEST_F(GraphTest, EdgesFromTheFirstNodeMarkTheFirstLevel) {
  KvDbGraph graph;
  const Nodes nodes = insert(graph, 3);
  graph.connect(nodes[0].get(), nodes[1].get());
  graph.connect(nodes[1].get(), nodes[2].get());
  EXPECT_NE(nodes[1]->flags() & KvDbGraphNode::kFirstLevel, 0u);
  EXPECT_EQ(nodes[2]->flags() & KvDbGraphNode::kFirstLevel, 0u);
  EXPECT_EQ(listOf(nodes[2]->incoming()), std::vector<KvDbGraphNode*>{nodes[1].get()});
}

TEST_F(GraphTest, LongChainsAreSearchedWithoutRecursion) {
  // Deep enough that a search recursing once per node would overflow the stack.
  constexpr int kLength = 300000;
  KvDbGraph graph;
  const Nodes nodes = insert(graph, kLength);
  for (int i = 0; i + 1 < kLength; ++i)
    graph.connect(nodes[i].get(), nodes[i + 1].get());
  EXPECT_FALSE(graph.hasCycles());
  EXPECT_EQ(graph.acyclicCount(), kLength);
  // Closing the chain puts every node on one cycle.
  nodes.back()->linkTo(nodes.front().get());
  EXPECT_TRUE(graph.hasCycles());
  EXPECT_EQ(graph.acyclicCount(), 0);
  EXPECT_EQ(listOf(nodes[kLength / 2]->cycleOutgoing()),
            std::vector<KvDbGraphNode*>{nodes[kLength / 2 + 1].get()});
}

TEST_F(GraphTest, RepeatedEdgesStayOneAndOnlyLinkToMakesTheAnswerStale) {
  KvDbGraph graph;
  const Nodes nodes = insert(graph, 2);
  graph.connect(nodes[0].get(), nodes[1].get());
  EXPECT_FALSE(graph.hasCycles());
  graph.connect(nodes[0].get(), nodes[1].get());
  EXPECT_EQ(nodes[0]->outgoing().length(), 1);
  EXPECT_EQ(nodes[1]->incoming().length(), 1);
  EXPECT_FALSE(graph.isStale());
  nodes[0]->linkTo(nodes[1].get());
  EXPECT_EQ(nodes[0]->outgoing().length(), 1);
  EXPECT_TRUE(graph.isStale());
}

TEST_F(GraphTest, RemovingANodeOnACycleMakesTheAnswerStale) {
  KvDbGraph graph;
  const Nodes nodes = insert(graph, 3);
  graph.connect(nodes[0].get(), nodes[1].get());
  graph.connect(nodes[1].get(), nodes[0].get());
  graph.connect(nodes[0].get(), nodes[2].get());
  ASSERT_TRUE(graph.hasCycles());

  // C was trimmed: its removal keeps the cached answer and counts one acyclic node less.
  graph.removeNode(nodes[2].get());
  EXPECT_FALSE(graph.isStale());
  EXPECT_EQ(graph.acyclicCount(), 0);
  EXPECT_TRUE(graph.hasCycles());
  EXPECT_EQ(listOf(nodes[0]->outgoing()), std::vector<KvDbGraphNode*>{nodes[1].get()});

  // B lay on the cycle: the next question searches again and finds none.
  graph.removeNode(nodes[1].get());
  EXPECT_TRUE(graph.isStale());
  EXPECT_FALSE(graph.hasCycles());
  EXPECT_EQ(graph.acyclicCount(), 1);
  EXPECT_TRUE(nodes[0]->outgoing().isEmpty());
  EXPECT_TRUE(nodes[0]->incoming().isEmpty());
  EXPECT_EQ(graph.nodeCount(), 1);
}

TEST_F(GraphTest, WrongArgumentsFailAndLeaveTheGraphAsItWas) {
  KvDbGraph graph, other;
  const Nodes nodes = insert(graph, 2);
  const Nodes foreign = insert(other, 1);
  const KvSmartPtr<KvDbGraphNode> loose = KvDbGraphNode::createInstance();

  EXPECT_EQ(errorRaisedBy([&] { graph.insertNode(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { graph.insertNode(nodes[0].get()); }), eInvalidOwnerObject);
  EXPECT_EQ(errorRaisedBy([&] { graph.insertNode(foreign[0].get()); }), eInvalidOwnerObject);
  EXPECT_EQ(errorRaisedBy([&] { graph.connect(nullptr, nodes[0].get()); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { graph.connect(nodes[0].get(), nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { graph.connect(nodes[0].get(), foreign[0].get()); }),
            eInvalidOwnerObject);
  EXPECT_EQ(errorRaisedBy([&] { graph.connect(loose.get(), nodes[0].get()); }),
            eInvalidOwnerObject);
  EXPECT_EQ(errorRaisedBy([&] { loose->linkTo(nodes[0].get()); }), eInvalidOwnerObject);
  EXPECT_EQ(errorRaisedBy([&] { loose->unlinkAll(); }), eInvalidOwnerObject);
  EXPECT_EQ(errorRaisedBy([&] { graph.removeNode(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { graph.removeNode(foreign[0].get()); }), eInvalidOwnerObject);
  EXPECT_EQ(errorRaisedBy([&] { graph.removeNode(loose.get()); }), eInvalidOwnerObject);
  EXPECT_EQ(errorRaisedBy([&] { graph.hasCycles(foreign[0].get()); }), eInvalidOwnerObject);
  EXPECT_EQ(errorRaisedBy([&] { graph.nodeAt(2); }), eInvalidIndex);

  EXPECT_EQ(graph.nodeCount(), 2);
  EXPECT_EQ(graph.acyclicCount(), 2);
  EXPECT_FALSE(graph.isStale());
  EXPECT_TRUE(nodes[0]->outgoing().isEmpty());
  EXPECT_EQ(foreign[0]->owner(), &other);
  EXPECT_EQ(loose->owner(), nullptr);
}

TEST_F(GraphTest, AStartNodeTakesPartInTheSearch) {
  KvDbGraph graph;
  const Nodes nodes = insert(graph, 3);
  graph.connect(nodes[0].get(), nodes[1].get());
  graph.connect(nodes[1].get(), nodes[2].get());
  graph.connect(nodes[2].get(), nodes[1].get());
  EXPECT_TRUE(graph.hasCycles(nodes[1].get()));
  EXPECT_EQ(leftOnCycles(nodes), (std::set<int>{1, 2}));
  EXPECT_EQ(graph.acyclicCount(), 1);
  graph.removeNode(nodes[2].get());
  EXPECT_FALSE(graph.hasCycles(nodes[0].get()));
  EXPECT_EQ(graph.acyclicCount(), 2);
}

TEST_F(GraphTest, TheGraphHoldsOneReferencePerNode) {
  KvSmartPtr<KvDbGraphNode> kept = KvDbGraphNode::createInstance();
  const KvSmartPtr<KvDbGraphNode> removed = KvDbGraphNode::createInstance();
  {
    KvDbGraph graph;
    graph.insertNode(kept.get());
    graph.insertNode(removed.get());
    EXPECT_EQ(kept->referenceCount(), 2);
    const Nodes others = insert(graph, 2);
    graph.connect(kept.get(), others[0].get());
    graph.connect(others[1].get(), kept.get());
    graph.connect(kept.get(), removed.get());
    EXPECT_FALSE(graph.hasCycles());

    graph.removeNode(removed.get());
    EXPECT_EQ(removed->referenceCount(), 1);
    // A removed node has left for good: no owner, no edges, no other graph.
    EXPECT_EQ(removed->owner(), nullptr);
    EXPECT_TRUE(removed->incoming().isEmpty());
    EXPECT_EQ(errorRaisedBy([&] { removed->linkTo(kept.get()); }), eInvalidOwnerObject);
    EXPECT_EQ(errorRaisedBy([&] { graph.insertNode(removed.get()); }), eInvalidOwnerObject);
    EXPECT_EQ(errorRaisedBy([&] { graph.hasCycles(removed.get()); }), eInvalidOwnerObject);
  }
  // The other nodes died with the graph; the kept one lost its edges to them and its owner.
  EXPECT_EQ(kept->referenceCount(), 1);
  EXPECT_EQ(kept->owner(), nullptr);
  EXPECT_TRUE(kept->outgoing().isEmpty());
  EXPECT_TRUE(kept->incoming().isEmpty());
  EXPECT_EQ(errorRaisedBy([&] { kept->linkTo(kept.get()); }), eInvalidOwnerObject);
  EXPECT_EQ(errorRaisedBy([&] { removed->unlinkAll(); }), eInvalidOwnerObject);
  KvDbGraph next;
  EXPECT_EQ(errorRaisedBy([&] { next.insertNode(kept.get()); }), eInvalidOwnerObject);
}

TEST_F(GraphTest, ReleasingAllNodesEmptiesTheGraphForARebuild) {
  KvDbGraph graph;
  Nodes old = insert(graph, 3);
  graph.connect(old[0].get(), old[1].get());
  graph.connect(old[1].get(), old[0].get());
  ASSERT_TRUE(graph.hasCycles());
  const KvSmartPtr<KvDbGraphNode> held = old[0];
  old.clear();
  graph.releaseAllNodes();
  EXPECT_EQ(graph.nodeCount(), 0);
  EXPECT_EQ(graph.firstNode(), nullptr);
  EXPECT_EQ(held->referenceCount(), 1);
  EXPECT_TRUE(held->outgoing().isEmpty());
  EXPECT_EQ(held->owner(), nullptr);
  EXPECT_EQ(errorRaisedBy([&] { held->linkTo(held.get()); }), eInvalidOwnerObject);
  EXPECT_EQ(errorRaisedBy([&] { graph.insertNode(held.get()); }), eInvalidOwnerObject);

  const Nodes fresh = insert(graph, 2);
  EXPECT_FALSE(graph.hasCycles());
  graph.connect(fresh[0].get(), fresh[1].get());
  graph.connect(fresh[1].get(), fresh[0].get());
  EXPECT_TRUE(graph.hasCycles());
  EXPECT_EQ(graph.acyclicCount(), 0);
}

TEST_F(GraphTest, NodeClassesAreRegisteredWithTheModule) {
  const KvSmartPtr<KvDbObjectIdGraphNode> node = KvDbObjectIdGraphNode::createInstance();
  EXPECT_EQ(node->referenceCount(), 1);
  EXPECT_TRUE(node->isKindOf(KvDbGraphNode::staticClass()));
  EXPECT_EQ(KvDbGraphNode::staticClass()->className(), KvString(u"KvDbGraphNode"));
  EXPECT_EQ(KvDbGraphNode::staticClass()->parentClass(), KvRxObject::staticClass());
  EXPECT_EQ(KvDbObjectIdGraphNode::staticClass()->parentClass(), KvDbGraphNode::staticClass());
  EXPECT_TRUE(KvDbGraphNode::staticClass()->dxfClassName().isEmpty());
  EXPECT_TRUE(node->objectId().isNull());
  // Its own class answers with the node itself.
  KvRxObject* own = node->extensionFor(KvDbGraphNode::staticClass());
  EXPECT_EQ(own, node.get());
  if (own) own->release();
  EXPECT_EQ(errorRaisedBy(KvDbGraphNode::registerClass), eExtendedError);

  unloadModule();
  EXPECT_EQ(KvDbGraphNode::staticClass(), nullptr);
  EXPECT_EQ(errorRaisedBy([] { KvDbGraphNode::createInstance(); }), eNotInitializedYet);
  EXPECT_EQ(errorRaisedBy(KvDbObjectIdGraphNode::unregisterClass), eNotInitializedYet);
}

}  // namespace

}  // namespace kvdbgraphtest

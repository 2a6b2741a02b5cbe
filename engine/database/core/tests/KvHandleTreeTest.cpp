#include "KvHandleTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "KvDbObjectId.h"
#include "KvTestSupport.h"

namespace kvhandletreetest {

namespace {

std::vector<uint64_t> walk(const KvHandleTree& tree) {
  std::vector<uint64_t> out;
  for (KvHandleTreeIterator it(tree); !it.done(); it.next())
    out.push_back(it.current()->handle().value());
  return out;
}

struct Shape {
  int depth = -1;
  int nodes = 0;
  int offEdgeBelowHalf = 0;  // nodes off the right edge holding fewer than 11 keys
};

// Every leaf at the same depth, nodes above them with all their children, keys ascending inside
// nodes and between subtrees, no node over its capacity and none but the root empty; counts the
// nodes and the small ones.
int checkNode(const KvStubBTree::Node* n, bool isRoot, bool rightEdge, uint64_t low,
              uint64_t high, Shape& shape) {
  ++shape.nodes;
  EXPECT_LE(n->count, KvStubBTree::kMaxKeys);
  if (!isRoot) {
    EXPECT_GE(n->count, 1);
  }
  if (!isRoot && !rightEdge && n->count < 11) ++shape.offEdgeBelowHalf;
  int depth = -1;
  for (int i = 0; i <= n->count; ++i) {
    const uint64_t lo = i == 0 ? low : n->handles[i - 1];
    const uint64_t hi = i == n->count ? high : n->handles[i];
    if (i < n->count) {
      EXPECT_EQ(n->keys[i]->handle().value(), n->handles[i]);
      EXPECT_LT(lo, n->handles[i]);
    }
    // A leaf has no children; a node above the leaves has every one.
    const KvStubBTree::Node* child = KvStubBTree::childOf(n, i);
    EXPECT_EQ(child == nullptr, n->leaf);
    const int d = child ? checkNode(child, false, rightEdge && i == n->count, lo, hi, shape) + 1
                        : 0;
    if (depth >= 0) {
      EXPECT_EQ(d, depth);
    }
    depth = d;
  }
  return depth;
}

Shape checkTree(const KvHandleTree& tree) {
  Shape shape;
  if (tree.root()) shape.depth = checkNode(tree.root(), true, true, 0, ~0ull, shape);
  return shape;
}

}  // namespace

TEST(KvHandleTreeTest, EmptyTreeFindsNothingAndWalksNothing) {
  KvHandleTree tree(kvdbNewStubExtFactory());
  EXPECT_EQ(tree.findStub(KvDbHandle(1)), nullptr);
  EXPECT_EQ(tree.count(), 0);
  EXPECT_EQ(tree.nextFreeHandle(), KvDbHandle(1));
  KvHandleTreeIterator it(tree);
  EXPECT_TRUE(it.done());
  EXPECT_EQ(it.current(), nullptr);
  it.next();
  EXPECT_TRUE(it.done());
}

// The first split of a full root: a handle above all the others, or one following a run of
// consecutive handles (as a file hands them out), leaves the old node full; any other insertion
// halves the node.
TEST(KvHandleTreeTest, TheFirstSplitKeepsTheLeftFullOnlyForAHandleThatExtendsARun) {
  const struct {
    const char* name;
    std::vector<uint64_t> order;
    uint64_t median;
    int left;
    int right;
  } cases[] = {
      {"ascending", {}, 22, 21, 1},
      {"descending", {}, 12, 11, 11},
      {"last in the middle", {}, 12, 11, 11},
      {"last below all", {}, 12, 11, 11},
      {"ascending below a higher handle", {}, 22, 21, 1},
  };
  std::vector<std::vector<uint64_t>> orders(5);
  for (uint64_t h = 1; h <= 23; ++h) {
    orders[0].push_back(h);
    orders[1].push_back(24 - h);
  }
  for (uint64_t h = 1; h <= 23; ++h)
    if (h != 6) orders[2].push_back(h);
  orders[2].push_back(6);
  for (uint64_t h = 2; h <= 23; ++h)
    orders[3].push_back(h);
  orders[3].push_back(1);
  orders[4].push_back(23);
  for (uint64_t h = 1; h <= 22; ++h)
    orders[4].push_back(h);
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].name);
    KvHandleTree tree(kvdbNewStubExtFactory());
    for (uint64_t h : orders[k])
      tree.createStub(nullptr, KvDbHandle(h));
    const KvStubBTree::Node* root = tree.root();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->count, 1);
    EXPECT_EQ(root->keys[0]->handle(), KvDbHandle(cases[k].median));
    const KvStubBTree::Node* left = KvStubBTree::childOf(root, 0);
    const KvStubBTree::Node* right = KvStubBTree::childOf(root, 1);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->count, cases[k].left);
    EXPECT_EQ(right->count, cases[k].right);
    EXPECT_TRUE(left->leaf && right->leaf);
    EXPECT_EQ(KvStubBTree::childOf(left, 0), nullptr);
    std::vector<uint64_t> expected;
    for (uint64_t h = 1; h <= 23; ++h)
      expected.push_back(h);
    EXPECT_EQ(walk(tree), expected);
    EXPECT_EQ(tree.count(), 23);
    EXPECT_EQ(tree.nextFreeHandle(), KvDbHandle(24));
  }
}

// Orders of insertion a file can give, and the nodes the tree then takes. Files hand out handles
// increasing, mostly one after another, while their first records already name a few objects
// written last: those orders keep nearly every node full (21 keys a leaf, about 4,800 nodes for
// 100,000 handles, where halving leaves about 8,700). No order leaves the tree emptier than
// halving splits do, and every handle is found and walked in order.
TEST(KvHandleTreeTest, IncreasingHandlesFillTheNodesAndNoOrderTakesMoreThanHalving) {
  constexpr int kCount = 100000;
  std::mt19937_64 random(5);
  std::vector<uint64_t> consecutive, gaps, underHigh, descending, interleaved;
  for (uint64_t h = 1; h <= kCount; ++h)
    consecutive.push_back(h + 0x20);
  uint64_t next = 0x20;
  for (int i = 0; i < kCount; ++i)
    gaps.push_back(next += 1 + random() % 3);
  for (uint64_t h : {kCount + 0x5000, kCount + 0x5001, kCount + 0x5004})
    underHigh.push_back(h);
  for (uint64_t h = 1; h <= 0x10; ++h)
    underHigh.push_back(h);
  underHigh.insert(underHigh.end(), consecutive.begin(), consecutive.end());
  descending.assign(consecutive.rbegin(), consecutive.rend());
  // Every other handle first, then the ones between them: runs form and end all the time.
  for (uint64_t h = 2; h <= kCount; h += 2)
    interleaved.push_back(h);
  for (uint64_t h = 3; h <= kCount; h += 2)
    interleaved.push_back(h);
  const struct {
    const char* name;
    const std::vector<uint64_t>* order;
    int maxNodes;
    int maxSmall;  // nodes off the right edge holding fewer than 11 keys
  } cases[] = {
      {"one after another", &consecutive, 5000, 0},
      {"increasing with gaps", &gaps, 5000, 0},
      {"increasing below handles named early", &underHigh, 5000, 0},
      {"decreasing", &descending, kCount / 11 + 10, 0},
      {"every other, then the rest", &interleaved, kCount / 11 + 10, kCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvHandleTree tree(kvdbNewStubExtFactory());
    for (uint64_t h : *c.order)
      tree.createStub(nullptr, KvDbHandle(h));
    const Shape shape = checkTree(tree);
    EXPECT_LE(shape.nodes, c.maxNodes);
    EXPECT_LE(shape.offEdgeBelowHalf, c.maxSmall);
    std::vector<uint64_t> sorted = *c.order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(walk(tree), sorted);
    for (uint64_t h : *c.order)
      ASSERT_NE(tree.findStub(KvDbHandle(h)), nullptr) << h;
  }
}

TEST(KvHandleTreeTest, NextFreeHandleFollowsTheHighestHandle) {
  const struct {
    std::vector<uint64_t> created;
    uint64_t nextFree;
  } cases[] = {
      {{0x0F, 0x20}, 0x21},
      {{0x0F, 0x20, 0x05}, 0x21},
      {{0xFFFFFFFF}, 0x100000000},
      {{0x100000000, 7}, 0x100000001},
      // The two handles at the top are never issued, so holding them moves nothing: a wrap
      // past the top would make every later handle look higher than the highest.
      {{~0ull}, 1},
      {{0x20, ~0ull, 0x05}, 0x21},
      {{0x20, ~0ull - 1, 0x05}, 0x21},
      {{~0ull - 2}, ~0ull - 1},
  };
  for (const auto& c : cases) {
    KvHandleTree tree(kvdbNewStubExtFactory());
    for (uint64_t h : c.created)
      tree.createStub(nullptr, KvDbHandle(h));
    EXPECT_EQ(tree.nextFreeHandle().value(), c.nextFree) << c.created.back();
  }
}

TEST(KvHandleTreeTest, DuplicateHandleIsRefusedAndLeavesTheTreeUnchanged) {
  KvHandleTree tree(kvdbNewStubExtFactory());
  for (uint64_t h = 1; h <= 40; ++h)
    tree.createStub(nullptr, KvDbHandle(h * 3));
  const std::vector<uint64_t> before = walk(tree);
  for (uint64_t h : {3ull, 60ull, 120ull}) {
    try {
      tree.createStub(nullptr, KvDbHandle(h));
      ADD_FAILURE() << "no error for " << h;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eDuplicateHandle);
      EXPECT_EQ(e.description(), KvString(u"Handle already exists"));
    }
  }
  EXPECT_EQ(tree.count(), 40);
  EXPECT_EQ(tree.nextFreeHandle(), KvDbHandle(121));
  EXPECT_EQ(walk(tree), before);
}

// A reader asks for the same handle again and again; whatever it remembers, every answer must
// be the stub the lookup gives at that moment, a stub made on the way included, and a renewed
// handle must give its new stub.
TEST(KvHandleTreeTest, FindOrCreateAlwaysGivesTheHandlesCurrentStub) {
  KvHandleTree tree(kvdbNewStubExtFactory());
  for (uint64_t h = 1; h <= 30; ++h)
    tree.createStub(nullptr, KvDbHandle(h * 2));
  const struct {
    char step;  // 'f' find or create, 'r' renew
    uint64_t handle;
  } steps[] = {{'f', 10}, {'f', 10}, {'r', 10}, {'f', 10}, {'f', 11}, {'f', 11}, {'r', 11},
               {'f', 11}, {'f', 10}, {'f', 99}, {'r', 12}, {'f', 99}, {'f', 12}, {'r', 7}};
  std::vector<KvDbStub*> given;
  for (const auto& s : steps) {
    const KvDbHandle h(s.handle);
    SCOPED_TRACE(std::string(1, s.step) + std::to_string(s.handle));
    const int32_t count = tree.count();
    if (s.step == 'r') {
      KvDbStub* const old = tree.findStub(h);
      KvDbStub* const fresh = tree.renewStub(nullptr, h);
      EXPECT_EQ(fresh == nullptr, old == nullptr);
      if (fresh) {
        EXPECT_NE(fresh, old);
      }
      EXPECT_EQ(tree.findStub(h), old ? fresh : nullptr);
      EXPECT_EQ(tree.count(), count);
      continue;
    }
    const bool present = tree.findStub(h) != nullptr;
    KvDbStub* const stub = tree.findOrCreateStub(nullptr, h);
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->handle(), h);
    EXPECT_EQ(tree.findStub(h), stub);
    EXPECT_EQ(tree.count(), present ? count : count + 1);
    given.push_back(stub);
  }
  // Each handle renewed right after it was asked for gives a new stub from then on.
  ASSERT_EQ(given.size(), 10u);
  EXPECT_EQ(given[0], given[1]);
  EXPECT_NE(given[1], given[2]);
  EXPECT_EQ(given[3], given[4]);
  EXPECT_NE(given[4], given[5]);
  EXPECT_EQ(given[2], given[6]);
  EXPECT_EQ(given[7], given[8]);
  EXPECT_EQ(walk(tree).size(), 32u);
}

TEST(KvHandleTreeTest, RandomInsertionsWalkSortedAndAreAllFound) {
  std::mt19937_64 random(7);
  std::vector<uint64_t> handles;
  for (int i = 0; i < 20000; ++i)
    handles.push_back(random() >> (random() % 60));
  handles.push_back(~0ull);
  std::sort(handles.begin(), handles.end());
  handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
  handles.erase(std::remove(handles.begin(), handles.end(), 0ull), handles.end());
  std::vector<uint64_t> order = handles;
  std::shuffle(order.begin(), order.end(), random);

  KvHandleTree tree(kvdbNewStubExtFactory());
  std::vector<KvDbStub*> stubs;
  for (uint64_t h : order)
    stubs.push_back(tree.createStub(nullptr, KvDbHandle(h)));
  EXPECT_EQ(tree.count(), int32_t(handles.size()));
  EXPECT_EQ(walk(tree), handles);
  for (size_t i = 0; i < order.size(); ++i)
    ASSERT_EQ(tree.findStub(KvDbHandle(order[i])), stubs[i]);
  EXPECT_EQ(tree.findStub(KvDbHandle(0)), nullptr);
  // Halving splits keep 11 keys a side; a shuffled order makes hardly any run.
  const Shape shape = checkTree(tree);
  EXPECT_LE(shape.offEdgeBelowHalf * 20, shape.nodes);
}

// The leaf-by-leaf walk meets the same stubs as the iterator, once each and in the same order,
// whatever the tree's shape: empty, a lone leaf, a first split, filled in increasing order as a
// file is read, or grown at random.
TEST(KvHandleTreeTest, WholeTreeWalkMeetsTheIteratorsStubsInOrder) {
  struct Case {
    const char* name;
    int count;
    bool shuffled;
  };
  const Case cases[] = {{"empty", 0, false},      {"one leaf", KvStubBTree::kMaxKeys, false},
                        {"first split", 23, true}, {"increasing", 5000, false},
                        {"random", 5000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint64_t> order;
    for (int i = 0; i < c.count; ++i)
      order.push_back(uint64_t(i) * 3 + 1);
    if (c.shuffled) std::shuffle(order.begin(), order.end(), std::mt19937_64(11));
    KvHandleTree tree(kvdbNewStubExtFactory());
    for (uint64_t h : order)
      tree.createStub(nullptr, KvDbHandle(h));
    std::vector<const KvDbStub*> iterated;
    for (KvHandleTreeIterator it(tree); !it.done(); it.next())
      iterated.push_back(it.current());
    std::vector<const KvDbStub*> walked;
    tree.forEachStub([&](const KvDbStub* stub) { walked.push_back(stub); });
    EXPECT_EQ(walked.size(), size_t(c.count));
    EXPECT_EQ(walked, iterated);
  }
}

// Runs of held handles with gaps between them: a walk started at any handle begins at the first
// held one not below it, and the free handle found from there is the first gap.
TEST(KvHandleTreeTest, WalksAndFreeHandlesStartWhereAsked) {
  std::vector<uint64_t> held;
  for (uint64_t run = 0; run < 60; ++run)
    for (uint64_t h = run * 100 + 1; h <= run * 100 + 1 + run % 40; ++h)
      held.push_back(h);
  held.push_back(~0ull - 1);
  held.push_back(~0ull);
  KvHandleTree tree(kvdbNewStubExtFactory());
  std::mt19937_64 random(11);
  std::vector<uint64_t> order = held;
  std::shuffle(order.begin(), order.end(), random);
  for (uint64_t h : order)
    tree.createStub(nullptr, KvDbHandle(h));
  std::vector<uint64_t> starts = {0, 1, 2, 6000, ~0ull - 2, ~0ull - 1, ~0ull};
  for (uint64_t h = 0; h < 6000; h += 7)
    starts.push_back(h);
  for (uint64_t from : starts) {
    SCOPED_TRACE(from);
    auto expected = std::lower_bound(held.begin(), held.end(), from);
    KvHandleTreeIterator it(tree, KvDbHandle(from));
    for (int steps = 0; steps < 30 && expected != held.end(); ++steps, ++expected, it.next()) {
      ASSERT_FALSE(it.done());
      ASSERT_EQ(it.currentHandle(), *expected);
      ASSERT_EQ(it.current()->handle().value(), *expected);
    }
    if (expected == held.end()) {
      EXPECT_TRUE(it.done());
    }
    uint64_t gap = std::max<uint64_t>(from, 1);
    while (gap != 0 && std::binary_search(held.begin(), held.end(), gap))
      ++gap;
    EXPECT_EQ(tree.freeHandleFrom(KvDbHandle(from)).value(), gap);
  }
  KvHandleTree empty(kvdbNewStubExtFactory());
  EXPECT_TRUE(KvHandleTreeIterator(empty, KvDbHandle(5)).done());
  EXPECT_EQ(empty.freeHandleFrom(KvDbHandle(0)).value(), 1u);
}

namespace {

// The keys of every node, depth first: two trees with the same outline split alike.
void outline(const KvStubBTree::Node* n, std::vector<std::vector<uint64_t>>& out) {
  if (!n) return;
  out.emplace_back(n->handles, n->handles + n->count);
  for (int i = 0; i <= n->count; ++i)
    outline(KvStubBTree::childOf(n, i), out);
}

}  // namespace

// A file's map gives its handles in a run, mostly ascending, to a tree that may hold a few
// already. Each handle gets the stub held before or a new one, and the tree ends as one made by
// finding or creating each handle in turn: the same stubs found, the same walk, the same nodes.
TEST(KvHandleTreeTest, StubsForMapHandlesMatchFindingOrCreatingEachInTurn) {
  std::mt19937_64 random(13);
  std::vector<uint64_t> consecutive, gaps, shuffled;
  for (uint64_t h = 1; h <= 5000; ++h)
    consecutive.push_back(h + 0x10);
  uint64_t next = 0x30;
  for (int i = 0; i < 5000; ++i)
    gaps.push_back(next += 1 + random() % 4);
  shuffled = gaps;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  std::vector<uint64_t> repeated = {5, 6, 6, 7, 0, 8, 3, 9, 9, 0, 10};
  for (uint64_t h = 11; h < 600; ++h)
    repeated.push_back(h);
  repeated.push_back(~0ull);
  const struct {
    const char* name;
    std::vector<uint64_t> heldBefore;
    const std::vector<uint64_t>* map;
  } cases[] = {
      {"ascending, empty tree", {}, &consecutive},
      {"ascending with gaps below and among held handles", {1, 2, 0x40, 0x41, 0x2000}, &gaps},
      {"shuffled", {0x100}, &shuffled},
      {"repeats, zeros, a step back and the top handle", {4, 7}, &repeated},
      {"empty map", {9}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint64_t> map = c.map ? *c.map : std::vector<uint64_t>();
    KvHandleTree bulk(kvdbNewStubExtFactory());
    KvHandleTree single(kvdbNewStubExtFactory());
    std::vector<KvDbStub*> held;
    for (uint64_t h : c.heldBefore) {
      held.push_back(bulk.createStub(nullptr, KvDbHandle(h)));
      single.createStub(nullptr, KvDbHandle(h));
    }
    std::vector<KvDbStub*> stubs(map.size(), reinterpret_cast<KvDbStub*>(1));
    bulk.stubsForHandles(nullptr, map.data(), map.size(), stubs.data());
    for (uint64_t h : map) {
      if (h != 0 && !single.findStub(KvDbHandle(h))) single.createStub(nullptr, KvDbHandle(h));
    }
    for (size_t i = 0; i < map.size(); ++i) {
      if (map[i] == 0) {
        ASSERT_EQ(stubs[i], nullptr) << i;
        continue;
      }
      ASSERT_NE(stubs[i], nullptr) << i;
      ASSERT_EQ(stubs[i]->handle().value(), map[i]) << i;
      ASSERT_EQ(bulk.findStub(KvDbHandle(map[i])), stubs[i]) << i;
    }
    for (size_t i = 0; i < held.size(); ++i)
      EXPECT_EQ(bulk.findStub(KvDbHandle(c.heldBefore[i])), held[i]);
    EXPECT_EQ(bulk.count(), single.count());
    EXPECT_EQ(bulk.nextFreeHandle(), single.nextFreeHandle());
    EXPECT_EQ(walk(bulk), walk(single));
    std::vector<std::vector<uint64_t>> bulkNodes, singleNodes;
    outline(bulk.root(), bulkNodes);
    outline(single.root(), singleNodes);
    EXPECT_EQ(bulkNodes, singleNodes);
    checkTree(bulk);
  }
}

}  // namespace kvhandletreetest

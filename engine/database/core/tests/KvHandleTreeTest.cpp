#include "KvHandleTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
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

// Every leaf at the same depth, keys ascending inside nodes and between subtrees, no node over
// its capacity and none but the root below 11 keys (the split keeps 11 on each side).
int checkNode(const KvStubBTree::Node* n, bool isRoot, uint64_t low, uint64_t high) {
  EXPECT_LE(n->count, KvStubBTree::kMaxKeys);
  if (!isRoot) {
    EXPECT_GE(n->count, 11);
  }
  int depth = -1;
  for (int i = 0; i <= n->count; ++i) {
    const uint64_t lo = i == 0 ? low : n->handles[i - 1];
    const uint64_t hi = i == n->count ? high : n->handles[i];
    if (i < n->count) {
      EXPECT_EQ(n->keys[i]->handle().value(), n->handles[i]);
      EXPECT_LT(lo, n->handles[i]);
    }
    const int d = n->children[i] ? checkNode(n->children[i], false, lo, hi) + 1 : 0;
    if (depth >= 0) {
      EXPECT_EQ(d, depth);
    }
    depth = d;
  }
  return depth;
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

TEST(KvHandleTreeTest, TwentyThreeHandlesSplitTheRootIntoTwoLeavesOfEleven) {
  KvHandleTree tree(kvdbNewStubExtFactory());
  std::vector<uint64_t> expected;
  for (uint64_t h = 1; h <= 23; ++h) {
    tree.createStub(nullptr, KvDbHandle(h));
    expected.push_back(h);
  }
  const KvStubBTree::Node* root = tree.root();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->count, 1);
  EXPECT_EQ(root->keys[0]->handle(), KvDbHandle(12));
  ASSERT_NE(root->children[0], nullptr);
  ASSERT_NE(root->children[1], nullptr);
  EXPECT_EQ(root->children[0]->count, 11);
  EXPECT_EQ(root->children[1]->count, 11);
  EXPECT_EQ(root->children[0]->children[0], nullptr);
  EXPECT_EQ(walk(tree), expected);
  EXPECT_EQ(tree.count(), 23);
  EXPECT_EQ(tree.nextFreeHandle(), KvDbHandle(24));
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
      {{~0ull}, 0},  // no handle is left after the all-ones handle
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
  checkNode(tree.root(), true, 0, ~0ull);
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

}  // namespace kvhandletreetest

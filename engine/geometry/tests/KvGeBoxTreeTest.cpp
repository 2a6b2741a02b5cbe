#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvGeBoxTree.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"

namespace kvgeboxtreetest {

namespace {

using Pairs = std::set<std::pair<int32_t, int32_t>>;

KvGeExtents3d box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return KvGeExtents3d({x0, y0, z0}, {x1, y1, z1});
}

// Independent oracle: boxes overlap within t when on every axis neither lies beyond the other by
// more than t; a box with a minimum above its maximum overlaps nothing.
bool overlapWithin(const KvGeExtents3d& a, const KvGeExtents3d& b, double t) {
  for (int i = 0; i < 3; ++i) {
    if (a.minPoint[i] > a.maxPoint[i] || b.minPoint[i] > b.maxPoint[i]) return false;
    if (b.minPoint[i] - t > a.maxPoint[i] || b.maxPoint[i] + t < a.minPoint[i]) return false;
  }
  return true;
}

Pairs bruteForce(const KvArray<KvGeExtents3d>& a, const KvArray<KvGeExtents3d>& b, double t) {
  Pairs out;
  for (int32_t i = 0; i < a.length(); ++i)
    for (int32_t j = 0; j < b.length(); ++j)
      if (overlapWithin(a[i], b[j], t)) out.insert({i, j});
  return out;
}

Pairs asSet(const KvArray<KvGeBoxPair>& result) {
  Pairs out;
  for (const KvGeBoxPair& p : result) EXPECT_TRUE(out.insert({p.first, p.second}).second);
  return out;
}

KvArray<KvGeExtents3d> randomBoxes(std::mt19937& random, int n, double spread, double size) {
  std::uniform_real_distribution<double> at(0.0, spread), extent(0.0, size);
  KvArray<KvGeExtents3d> boxes;
  for (int i = 0; i < n; ++i) {
    const double x = at(random), y = at(random), z = at(random);
    boxes.pushBack(box(x, y, z, x + extent(random), y + extent(random), z + extent(random)));
  }
  return boxes;
}

}  // namespace

TEST(KvGeBoxTree, EmptyArraysGiveNothing) {
  KvArray<KvGeExtents3d> none, one{box(0, 0, 0, 1, 1, 1)};
  KvArray<KvGeBoxPair> result{{5, 5}};
  EXPECT_FALSE(kvgeFindOverlappingBoxPairs(none, one, result, 0.0));
  EXPECT_TRUE(result.isEmpty());
  result.pushBack({5, 5});
  EXPECT_FALSE(kvgeFindOverlappingBoxPairs(one, none, result, 0.0));
  EXPECT_TRUE(result.isEmpty());
}

TEST(KvGeBoxTree, SingleBoxesPairWithinTheTolerance) {
  struct Case {
    KvGeExtents3d other;
    bool pairs;
  };
  const KvGeExtents3d unit = box(0, 0, 0, 1, 1, 1);
  const Case cases[] = {
      {box(1, 0, 0, 2, 1, 1), true},              // touching at a face
      {box(1.0005, 0, 0, 2, 1, 1), true},         // apart by less than the tolerance
      {box(1.002, 0, 0, 2, 1, 1), false},         // apart by more
      {box(0.2, 0.2, -3, 0.4, 0.4, -1.01), false},
      {box(0.2, 0.2, 0.2, 0.4, 0.4, 0.4), true},  // inside
      {KvGeExtents3d(), false},                   // the empty box
  };
  for (const Case& c : cases) {
    KvArray<KvGeExtents3d> a{unit}, b{c.other};
    KvArray<KvGeBoxPair> result;
    EXPECT_EQ(kvgeFindOverlappingBoxPairs(a, b, result, 1e-3), c.pairs) << c.other.minPoint.x;
    ASSERT_EQ(result.length(), c.pairs ? 1 : 0);
    if (c.pairs) {
      EXPECT_EQ(result[0].first, 0);
      EXPECT_EQ(result[0].second, 0);
    }
  }
}

TEST(KvGeBoxTree, OneArrayTwiceListsEveryPairBothWays) {
  std::mt19937 random(44131);
  const KvArray<KvGeExtents3d> boxes = randomBoxes(random, 400, 10.0, 1.0);
  KvArray<KvGeBoxPair> result;
  ASSERT_TRUE(kvgeFindOverlappingBoxPairs(boxes, boxes, result, 1e-9));
  const Pairs found = asSet(result);
  EXPECT_EQ(found, bruteForce(boxes, boxes, 1e-9));
  for (int32_t i = 0; i < boxes.length(); ++i) EXPECT_TRUE(found.count({i, i}));
  for (const auto& [i, j] : found) EXPECT_TRUE(found.count({j, i}));
}

TEST(KvGeBoxTree, RandomArraysMatchTheBruteForcePairs) {
  std::mt19937 random(7);
  struct Case {
    int n, m;
    double spread, size, tolerance;
  };
  const Case cases[] = {{1, 50, 5, 1, 0}, {4, 4, 3, 1, 0.1}, {7, 300, 20, 2, 0.01},
                        {1000, 700, 30, 1, 0.05}, {64, 64, 0.0, 1, 0}};
  for (const Case& c : cases) {
    const KvArray<KvGeExtents3d> a = randomBoxes(random, c.n, c.spread, c.size);
    const KvArray<KvGeExtents3d> b = randomBoxes(random, c.m, c.spread, c.size);
    KvArray<KvGeBoxPair> result;
    const bool any = kvgeFindOverlappingBoxPairs(a, b, result, c.tolerance);
    const Pairs expected = bruteForce(a, b, c.tolerance);
    EXPECT_EQ(any, !expected.empty());
    EXPECT_EQ(asSet(result), expected) << c.n << " x " << c.m;
  }
}

TEST(KvGeBoxTree, EqualCentresStillSplitInHalves) {
  KvArray<KvGeExtents3d> same;
  for (int i = 0; i < 301; ++i) same.pushBack(box(-1, -1, -1, 1, 1, 1));
  const KvGeBoxTree tree(same);
  // Halving 301 boxes down to leaves of at most three: every box once, depth about log2(301).
  std::vector<int> seen(same.length(), 0);
  for (const KvGeBoxTree::Leaf& leaf : tree.leaves)
    for (int32_t i : leaf.slots)
      if (i >= 0) ++seen[i];
  for (int count : seen) EXPECT_EQ(count, 1);
  EXPECT_EQ(tree.nodes.length(), 2 * tree.leaves.length() - 1);
  for (int32_t k = 1; k < tree.nodes.length(); ++k) {
    int depth = 0;
    for (int32_t p = k; p > 0; p = tree.nodes[p].parent) ++depth;
    EXPECT_LE(depth, 9);
  }
  KvArray<KvGeBoxPair> result;
  ASSERT_TRUE(kvgeFindOverlappingBoxPairs(same, same, result, 0.0));
  EXPECT_EQ(result.length(), 301 * 301);
}

TEST(KvGeBoxTree, NodesSplitAlongTheWidestAxisTheLaterOnATieAndPairsFollowTheWalk) {
  struct Case {
    KvArray<KvGeExtents3d> boxes;
    int32_t leftHalf[2];  // the boxes below the root's left child
  };
  // Centres (0, 0), (10, 0), (0, 10), (10, 10) in x and z: the root's box is as wide in z as in
  // x, and z, the later axis, splits it; a wider x splits it across x.
  const Case cases[] = {
      {{box(-0.5, 0, -0.5, 0.5, 1, 0.5), box(9.5, 0, -0.5, 10.5, 1, 0.5),
        box(-0.5, 0, 9.5, 0.5, 1, 10.5), box(9.5, 0, 9.5, 10.5, 1, 10.5)},
       {0, 1}},
      {{box(-0.5, 0, -0.5, 0.5, 1, 0.5), box(10.5, 0, -0.5, 11.5, 1, 0.5),
        box(-0.5, 0, 9.5, 0.5, 1, 10.5), box(10.5, 0, 9.5, 11.5, 1, 10.5)},
       {0, 2}},
  };
  for (const Case& c : cases) {
    const KvGeBoxTree tree(c.boxes);
    ASSERT_EQ(tree.nodes.length(), 3);
    const KvGeBoxTree::Node& root = tree.nodes[0];
    EXPECT_EQ(root.parent, -1);
    EXPECT_EQ(root.leaf, -1);
    ASSERT_EQ(root.left, 1);
    EXPECT_EQ(root.right, 2);
    // The root holds the union of all four boxes.
    EXPECT_EQ(root.box.minPoint, c.boxes[0].minPoint);
    EXPECT_EQ(root.box.maxPoint, c.boxes[3].maxPoint);
    const KvGeBoxTree::Node& left = tree.nodes[1];
    EXPECT_EQ(left.parent, 0);
    ASSERT_GE(left.leaf, 0);
    const KvGeBoxTree::Leaf& leaf = tree.leaves[left.leaf];
    EXPECT_EQ(std::set<int32_t>(leaf.slots, leaf.slots + 2),
              std::set<int32_t>(c.leftHalf, c.leftHalf + 2));
    EXPECT_EQ(leaf.slots[2], -1);
    // One box over all: the pairs of the left child come first, then those of the right.
    const KvArray<KvGeExtents3d> all{box(-1, -1, -1, 12, 2, 12)};
    KvArray<KvGeBoxPair> result;
    ASSERT_TRUE(kvgeFindOverlappingBoxPairs(c.boxes, all, result, 0.0));
    ASSERT_EQ(result.length(), 4);
    const std::set<int32_t> leftHalf(c.leftHalf, c.leftHalf + 2);
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(result[k].second, 0);
      EXPECT_EQ(leftHalf.count(result[k].first), k < 2 ? 1u : 0u) << k;
    }
  }
}

TEST(KvGeBoxTree, NewNodesAndLeavesStartEmpty) {
  const KvGeBoxTree::Node node;
  EXPECT_EQ(node.box.minPoint, KvGePoint3d(1e20, 1e20, 1e20));
  EXPECT_EQ(node.box.maxPoint, KvGePoint3d(-1e20, -1e20, -1e20));
  EXPECT_EQ(node.parent, -1);
  EXPECT_EQ(node.leaf, -1);
  EXPECT_EQ(node.left, -1);
  EXPECT_EQ(node.right, -1);
  const KvGeBoxTree::Leaf leaf;
  for (int32_t slot : leaf.slots) EXPECT_EQ(slot, -1);
}

TEST(KvGeBoxTree, AnOddSliceGivesItsSmallerHalfToTheLeftChild) {
  KvArray<KvGeExtents3d> five;
  for (int i : {3, 0, 4, 1, 2}) five.pushBack(box(2 * i, 0, 0, 2 * i + 1, 1, 1));
  const KvGeBoxTree tree(five);
  ASSERT_EQ(tree.nodes.length(), 3);
  const auto boxesOf = [&](int32_t node) {
    std::set<int32_t> out;
    for (int32_t i : tree.leaves[tree.nodes[node].leaf].slots)
      if (i >= 0) out.insert(i);
    return out;
  };
  // Boxes 1 and 3 lie leftmost along x; 4, 0 and 2 go right.
  EXPECT_EQ(boxesOf(1), (std::set<int32_t>{1, 3}));
  EXPECT_EQ(boxesOf(2), (std::set<int32_t>{0, 2, 4}));
}

TEST(KvGeBoxTree, PairsFollowTheLeafSlotsAndTheWalkOfBothTrees) {
  const KvGeExtents3d all = box(-1, -1, -1, 12, 2, 12);
  // Up to three boxes make one leaf in their own order.
  const KvArray<KvGeExtents3d> three{box(0, 0, 0, 1, 1, 1), box(5, 0, 0, 6, 1, 1),
                                     box(2, 0, 0, 3, 1, 1)};
  const KvArray<KvGeExtents3d> one{all};
  KvArray<KvGeBoxPair> result;
  ASSERT_TRUE(kvgeFindOverlappingBoxPairs(three, one, result, 0.0));
  ASSERT_EQ(result.length(), 3);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(result[k].first, k);
  ASSERT_TRUE(kvgeFindOverlappingBoxPairs(one, three, result, 0.0));
  ASSERT_EQ(result.length(), 3);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(result[k].second, k);
  // Four boxes split across z: {0, 1} below the left child, {2, 3} below the right.
  const KvArray<KvGeExtents3d> four{box(-0.5, 0, -0.5, 0.5, 1, 0.5), box(9.5, 0, -0.5, 10.5, 1, 0.5),
                                    box(-0.5, 0, 9.5, 0.5, 1, 10.5),
                                    box(9.5, 0, 9.5, 10.5, 1, 10.5)};
  const auto isLeft = [](int32_t i) { return i < 2; };
  // A leaf against an inner node: the other tree's left child first.
  ASSERT_TRUE(kvgeFindOverlappingBoxPairs(one, four, result, 0.0));
  ASSERT_EQ(result.length(), 4);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(isLeft(result[k].second), k < 2) << k;
  // Two inner nodes: (left, left), (right, left), (left, right), (right, right).
  ASSERT_TRUE(kvgeFindOverlappingBoxPairs(four, four, result, 100.0));
  ASSERT_EQ(result.length(), 16);
  const bool firstLeft[] = {true, false, true, false}, secondLeft[] = {true, true, false, false};
  for (int32_t k = 0; k < 16; ++k) {
    EXPECT_EQ(isLeft(result[k].first), firstLeft[k / 4]) << k;
    EXPECT_EQ(isLeft(result[k].second), secondLeft[k / 4]) << k;
  }
}

TEST(KvGeBoxTree, HostileBoxesReturnPromptly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  KvArray<KvGeExtents3d> hostile;
  for (int i = 0; i < 500; ++i) {
    const double v = i % 4 == 0 ? nan : i % 4 == 1 ? inf : i % 4 == 2 ? 1e300 : -1e300;
    hostile.pushBack(box(v, i, 0, i % 3 == 0 ? nan : 1e308, i + 1, 1));
  }
  std::mt19937 random(3);
  const KvArray<KvGeExtents3d> normal = randomBoxes(random, 200, 10, 1);
  const auto start = std::chrono::steady_clock::now();
  KvArray<KvGeBoxPair> result;
  kvgeFindOverlappingBoxPairs(hostile, normal, result, 1e-6);
  for (const KvGeBoxPair& p : result) {
    EXPECT_GE(p.first, 0);
    EXPECT_LT(p.first, hostile.length());
    EXPECT_GE(p.second, 0);
    EXPECT_LT(p.second, normal.length());
  }
  kvgeFindOverlappingBoxPairs(hostile, hostile, result, 1e-6);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace kvgeboxtreetest

// The extents-space tree's filing and splitting, and the collision detector over it, checked
// against hand-made contacts and against testing every pair of triangles directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "KvGiCollisionDetector.h"
#include "KvGiTriangleTests.h"

namespace kvgicollisiondetectortest {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;
using Set = KvGiIntersectionsCalculator::TriangleSet;
using Tree = KvGiExtentsSpaceTree<KvGiTriangleForIntersectTest>;

KvGiTriangleForIntersectTest triangle(int32_t index, P3 a, P3 b, P3 c) {
  KvGiTriangleForIntersectTest t;
  t.index = index;
  t.setPoints(a, b, c);
  return t;
}

size_t leavesHolding(const Tree& tree, const KvGiTriangleForIntersectTest* t, int32_t group) {
  size_t count = 0;
  std::vector<const Tree::Node*> stack{tree.root()};
  while (!stack.empty()) {
    const Tree::Node* n = stack.back();
    stack.pop_back();
    if (!n->isLeaf()) {
      stack.push_back(n->children[0].get());
      stack.push_back(n->children[1].get());
      continue;
    }
    const auto* list = n->groupList(group);
    if (list && std::find(list->begin(), list->end(), t) != list->end()) ++count;
  }
  return count;
}

TEST(KvGiExtentsSpaceTree, PreBuildsEightLeavesPerLevelUpToFive) {
  const KvGeExtents3d box(P3(0, 0, 0), P3(8, 8, 8));
  Tree shallow, five, nine;
  shallow.initialize(box, 1, 1);
  EXPECT_EQ(shallow.leaves().size(), 8u);
  EXPECT_EQ(shallow.nodeCount(), 15u);
  five.initialize(box, 1, 5);
  nine.initialize(box, 1, 9);
  EXPECT_EQ(five.leaves().size(), 32768u);
  EXPECT_EQ(nine.leaves().size(), five.leaves().size());
  EXPECT_EQ(nine.nodeCount(), five.nodeCount());
  for (const Tree::Node* leaf : shallow.leaves()) {
    EXPECT_EQ(leaf->level, 1u);
    EXPECT_NEAR((leaf->box.maxPoint - leaf->box.minPoint).length(), std::sqrt(48.0), 1e-12);
  }
}

TEST(KvGiExtentsSpaceTree, FilesIntoEveryLeafTouchedAndSplitsFullLeaves) {
  Tree tree;
  tree.initialize(KvGeExtents3d(P3(0, 0, 0), P3(8, 8, 8)), 2, 1);
  // A triangle in the plane x = 4, the face between leaves.
  KvGiTriangleForIntersectTest onFace = triangle(0, {4, 1, 1}, {4, 2, 1}, {4, 1, 2});
  tree.insertElement(&onFace, 0, false, kvgeDefaultTolerance);
  EXPECT_EQ(leavesHolding(tree, &onFace, 0), 2u);

  tree.splitFlag = true;
  tree.leafCapacity = 100;
  // Group 1 in the same corner, then 100 more of group 0: the 101st of group 0 splits the leaf
  // and group 1's element moves to the new leaves.
  KvGiTriangleForIntersectTest other = triangle(0, {1, 1, 1}, {1.5, 1, 1}, {1, 1.5, 1});
  tree.insertElement(&other, 1, false, kvgeDefaultTolerance);
  std::vector<KvGiTriangleForIntersectTest> many;
  for (int i = 0; i < 100; ++i)
    many.push_back(triangle(i + 1, {0.5, 0.5, 0.5 + i * 0.01}, {0.6, 0.5, 0.5}, {0.5, 0.6, 0.5}));
  const size_t before = tree.leaves().size();
  for (int i = 0; i < 99; ++i)
    tree.insertElement(&many[size_t(i)], 0, false, kvgeDefaultTolerance);
  EXPECT_EQ(tree.leaves().size(), before);
  tree.insertElement(&many[99], 0, false, kvgeDefaultTolerance);
  EXPECT_GT(tree.leaves().size(), before);
  EXPECT_EQ(leavesHolding(tree, &other, 1), 1u);
  EXPECT_GE(leavesHolding(tree, &many[99], 0), 1u);
  // The split leaf holds nothing itself any more.
  const Tree::Node* corner = tree.root();
  while (!corner->isLeaf())
    corner = corner->children[0].get();
  EXPECT_EQ(corner->level, 2u);
}

TEST(KvGiExtentsSpaceTree, MergesEqualPointsAndIgnoresGroupsBeyondTheCount) {
  KvGiExtentsSpaceTree<KvGiExtentsSpaceObject> tree;
  tree.initialize(KvGeExtents3d(P3(0, 0, 0), P3(8, 8, 8)), 1, 1);
  KvGiExtents3dSpacePoint a(P3(4, 4, 4), 1), b(P3(4, 4, 4 + 1e-12), 2), c(P3(1, 1, 1), 3);
  EXPECT_EQ(tree.insertElement(&a, 0, true, kvgeDefaultTolerance), nullptr);
  EXPECT_EQ(tree.insertElement(&b, 0, true, kvgeDefaultTolerance), &a);
  EXPECT_EQ(tree.insertElement(&c, 0, true, kvgeDefaultTolerance), nullptr);
  // A group at the count is refused: nothing is filed under it.
  KvGiExtents3dSpacePoint d(P3(1, 1, 1), 4);
  EXPECT_EQ(tree.insertElement(&d, 1, false, kvgeDefaultTolerance), nullptr);
  EXPECT_EQ(tree.insertElement(&d, -1, false, kvgeDefaultTolerance), nullptr);
  for (const auto* leaf : tree.leaves()) {
    EXPECT_EQ(leaf->groups.count(1), 0u);
    EXPECT_EQ(leaf->groups.count(-1), 0u);
  }
  std::vector<KvGiExtents3dSpacePoint*> array{&a, &b}, list{};
  a.used = true;
  EXPECT_EQ(kvgiFindFirstUnused(array, list), &b);
}

using ObjectTree = KvGiExtentsSpaceTree<KvGiExtentsSpaceObject>;

size_t leavesHoldingObject(const ObjectTree& tree, const KvGiExtentsSpaceObject* o, int32_t group,
                           uint32_t* deepestLevel = nullptr) {
  size_t count = 0;
  std::vector<const ObjectTree::Node*> stack{tree.root()};
  while (!stack.empty()) {
    const ObjectTree::Node* n = stack.back();
    stack.pop_back();
    if (deepestLevel) *deepestLevel = std::max(*deepestLevel, n->level);
    if (!n->isLeaf()) {
      stack.push_back(n->children[0].get());
      stack.push_back(n->children[1].get());
      continue;
    }
    const auto* list = n->groupList(group);
    if (list && std::find(list->begin(), list->end(), o) != list->end()) ++count;
  }
  return count;
}

// Counts the leaves it is shown and lets the element through while it has leaves left.
struct CountingCallback : KvGiExtentsSpaceTreeCallback<KvGiExtentsSpaceObject> {
  bool visitLeaf(KvGiExtentsSpaceObject*, int32_t,
                 KvGiExtentsSpaceNode<KvGiExtentsSpaceObject>*) override {
    ++visits;
    return visits <= allowed;
  }
  int visits = 0;
  int allowed = 1000;
};

TEST(KvGiExtentsSpaceTree, ACallbackThatRefusesALeafStopsTheWholeInsertion) {
  struct Case {
    const char* name;
    int allowed;
    int visits;
    size_t filedIn;
  };
  // The point lies on the face x = 4 between two leaves.
  const Case cases[] = {{"every leaf let through", 1000, 2, 2},
                        {"the first leaf refused", 0, 1, 0},
                        {"the second leaf refused", 1, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectTree tree;
    tree.initialize(KvGeExtents3d(P3(0, 0, 0), P3(8, 8, 8)), 1, 1);
    CountingCallback callback;
    callback.allowed = c.allowed;
    tree.callback = &callback;
    KvGiExtents3dSpacePoint p(P3(4, 1, 1));
    EXPECT_EQ(tree.insertElement(&p, 0, false, kvgeDefaultTolerance), nullptr);
    EXPECT_EQ(callback.visits, c.visits);
    EXPECT_EQ(leavesHoldingObject(tree, &p, 0), c.filedIn);
  }
}

// A merging insertion that finds nothing equal files the element in the leaves it reached,
// showing each of them to the callback a second time.
TEST(KvGiExtentsSpaceTree, AMergingInsertionWithoutAnEqualElementFilesItWhereItWent) {
  ObjectTree tree;
  tree.initialize(KvGeExtents3d(P3(0, 0, 0), P3(8, 8, 8)), 1, 1);
  CountingCallback callback;
  tree.callback = &callback;
  KvGiExtents3dSpacePoint inside(P3(1, 1, 1)), onFace(P3(4, 1, 1)), equal(P3(1, 1, 1 + 1e-12));
  EXPECT_EQ(tree.insertElement(&inside, 0, true, kvgeDefaultTolerance), nullptr);
  EXPECT_EQ(callback.visits, 2);
  EXPECT_EQ(leavesHoldingObject(tree, &inside, 0), 1u);
  callback.visits = 0;
  EXPECT_EQ(tree.insertElement(&onFace, 0, true, kvgeDefaultTolerance), nullptr);
  EXPECT_EQ(callback.visits, 4);
  EXPECT_EQ(leavesHoldingObject(tree, &onFace, 0), 2u);
  // An equal element found: the callback saw the leaf once and nothing new is filed.
  callback.visits = 0;
  EXPECT_EQ(tree.insertElement(&equal, 0, true, kvgeDefaultTolerance), &inside);
  EXPECT_EQ(callback.visits, 1);
  EXPECT_EQ(leavesHoldingObject(tree, &equal, 0), 0u);
}

// Splitting makes leaves one level deeper; a leaf at level 6 stays a leaf however full.
TEST(KvGiExtentsSpaceTree, LeavesAtLevelSixNeverSplit) {
  ObjectTree tree;
  tree.initialize(KvGeExtents3d(P3(0, 0, 0), P3(8, 8, 8)), 1, 5);
  tree.splitFlag = true;
  tree.leafCapacity = 1;
  const size_t preBuilt = tree.leaves().size();
  ASSERT_EQ(preBuilt, 32768u);
  // Inside one level-5 leaf and inside one of its level-6 children, on no face between leaves.
  std::vector<KvGiExtents3dSpacePoint> points(12, KvGiExtents3dSpacePoint(P3(0.3, 0.3, 0.3)));
  for (KvGiExtents3dSpacePoint& p : points)
    tree.insertElement(&p, 0, false, kvgeDefaultTolerance);
  // One split only: the level-5 leaf joins the leaf list with its eight new leaves of level 6.
  EXPECT_EQ(tree.leaves().size(), preBuilt + 9);
  uint32_t deepest = 0;
  for (const KvGiExtents3dSpacePoint& p : points)
    EXPECT_EQ(leavesHoldingObject(tree, &p, 0, &deepest), 1u);
  EXPECT_EQ(deepest, 6u);
}

// A unit square at height z made of two triangles.
Set square(double x, double y, double z, double size = 1) {
  return {triangle(0, {x, y, z}, {x + size, y, z}, {x + size, y + size, z}),
          triangle(1, {x, y, z}, {x + size, y + size, z}, {x, y + size, z})};
}

struct DetectorRun {
  explicit DetectorRun(uint8_t options, double clearance = 0) {
    detector.options = options;
    if (clearance > 0) detector.setClearance(clearance);
    detector.initialize(KvGeExtents3d(P3(-10, -10, -10), P3(10, 10, 10)), 8);
  }
  // Files `first`, then tests `second` against it; answers the hit and its value.
  bool test(Set& first, Set& second, double& value) {
    detector.addObject(&first);
    detector.fileObject(0);
    detector.addObject(&second);
    detector.clearCandidates();
    detector.addCandidate(0);
    detector.testObject(1);
    return detector.result(0, value);
  }
  KvGiCollisionDetector detector;
};

TEST(KvGiCollisionDetector, TouchingCountsUnlessContactsMustBeDeeper) {
  // A vertical triangle standing on the square: it touches along a segment.
  Set floor = square(0, 0, 0);
  Set standing = {triangle(0, {0.2, 0.5, 0}, {0.8, 0.5, 0}, {0.5, 0.5, 1})};
  double value = 9;
  DetectorRun plain(0);
  EXPECT_TRUE(plain.test(floor, standing, value));
  DetectorRun deeper(KvGiCollisionDetector::kDeeperThanTolerance);
  EXPECT_FALSE(deeper.test(floor, standing, value));
  // Pushed 0.25 into the floor it collides either way, at that depth.
  Set sunk = {triangle(0, {0.2, 0.5, -0.25}, {0.8, 0.5, -0.25}, {0.5, 0.5, 1})};
  DetectorRun deep(KvGiCollisionDetector::kDeeperThanTolerance |
                   KvGiCollisionDetector::kRecordValue);
  EXPECT_TRUE(deep.test(floor, sunk, value));
  // The depth of the first floor triangle that meets it (the tree hands them in order).
  double first = -1;
  for (const KvGiTriangleForIntersectTest& f : floor) {
    first =
        kvgiTrianglePenetrationDepth(f.points, sunk[0].points, &f.planeNormal(), f.planeOffset(),
                                     &sunk[0].planeNormal(), sunk[0].planeOffset());
    if (first > 0) break;
  }
  EXPECT_GT(first, 0.1);
  EXPECT_LE(first, 0.25 + 1e-9);  // lifting it by 0.25 parts them
  EXPECT_NEAR(value, -first, 1e-12);
}

TEST(KvGiCollisionDetector, ClearanceFindsNearbyDrawablesWithTheirDistance) {
  const uint8_t options = KvGiCollisionDetector::kClearance | KvGiCollisionDetector::kRecordValue;
  struct Case {
    const char* name;
    double gap;
    bool hit;
  };
  const Case cases[] = {{"half a unit apart", 0.5, true},
                        {"one unit apart", 1.0, false},
                        {"two units apart", 2.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set floor = square(0, 0, 0);
    Set above = square(0, 0, c.gap);
    // The collision node files the first group's triangles with their boxes widened by the
    // clearance, so that nearby triangles meet in the tree.
    for (KvGiTriangleForIntersectTest& t : floor) {
      t.box.minPoint = t.box.minPoint - V3(1, 1, 1);
      t.box.maxPoint = t.box.maxPoint + V3(1, 1, 1);
    }
    DetectorRun run(options, 1.0);
    double value = -1;
    EXPECT_EQ(run.test(floor, above, value), c.hit);
    if (c.hit) EXPECT_NEAR(value, c.gap, 1e-12);
  }
}

TEST(KvGiCollisionDetector, EveryPairKeepsTheDeepestValue) {
  Set floor = square(-2, -2, 0, 4);
  // Two spikes into the floor, 0.1 and 0.4 deep.
  Set spikes = {triangle(0, {-1, 0, 1}, {-0.5, 0, 1}, {-0.75, 0, -0.1}),
                triangle(1, {0.5, 0, 1}, {1, 0, 1}, {0.75, 0, -0.4})};
  DetectorRun run(KvGiCollisionDetector::kRecordValue | KvGiCollisionDetector::kEveryPair);
  double value = 0;
  ASSERT_TRUE(run.test(floor, spikes, value));
  EXPECT_NEAR(value, -0.4, 1e-6);
  DetectorRun first(KvGiCollisionDetector::kRecordValue);
  ASSERT_TRUE(first.test(floor, spikes, value));
  EXPECT_NEAR(value, -0.1, 1e-6);  // stopped at the first contact
}

TEST(KvGiCollisionDetector, MatchesATestOfEveryPairOnRandomTriangles) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> centre(-8, 8), offset(-1.5, 1.5);
  const int drawables = 6;
  std::vector<Set> sets(drawables);
  for (int d = 0; d < drawables; ++d) {
    const P3 c(centre(rng), centre(rng), centre(rng) / 4);
    for (int i = 0; i < 40; ++i) {
      const P3 base(c.x + offset(rng) * 2, c.y + offset(rng) * 2, c.z + offset(rng));
      sets[size_t(d)].push_back(triangle(i, base, base + V3(offset(rng), offset(rng), offset(rng)),
                                         base + V3(offset(rng), offset(rng), offset(rng))));
    }
  }
  // Drawables 0..2 filed, 3..5 tested against all of them.
  KvGiCollisionDetector detector;
  detector.initialize(KvGeExtents3d(P3(-12, -12, -12), P3(12, 12, 12)), drawables);
  for (int d = 0; d < 3; ++d) {
    detector.addObject(&sets[size_t(d)]);
    detector.fileObject(d);
  }
  int contacts = 0;
  for (int d = 3; d < drawables; ++d) {
    detector.addObject(&sets[size_t(d)]);
    detector.clearCandidates();
    for (int c = 0; c < 3; ++c)
      detector.addCandidate(c);
    detector.testObject(d);
    std::vector<int64_t> hits;
    detector.collectHits(hits);
    std::vector<int64_t> expected;
    for (int c = 0; c < 3; ++c) {
      bool any = false;
      for (const auto& t : sets[size_t(d)])
        for (const auto& u : sets[size_t(c)]) {
          if (any) break;
          const double w =
              kvgiTrianglePenetrationDepth(u.points, t.points, &u.planeNormal(), u.planeOffset(),
                                           &t.planeNormal(), t.planeOffset());
          any = w >= 0;
        }
      if (any) expected.push_back(c);
    }
    EXPECT_EQ(hits, expected) << "drawable " << d;
    contacts += int(hits.size());
  }
  EXPECT_GT(contacts, 0);
  // Without candidates nothing is hit.
  detector.clearCandidates();
  detector.testObject(5);
  std::vector<int64_t> none;
  detector.collectHits(none);
  EXPECT_TRUE(none.empty());
  double value = 7;
  EXPECT_FALSE(detector.result(99, value));
  EXPECT_EQ(value, 0);
}

}  // namespace kvgicollisiondetectortest

namespace kvgicollisiondetectortest {

// The calculator's own visit: the lines along which tested drawables cross the filed square,
// their points merged per candidate, edges crossing or touching, a touching edge turned crossing
// when a later pair crosses along it, and a line found again adding nothing.
TEST(KvGiIntersectionsCalculator, RecordsTheLinesAlongWhichTestedTrianglesCrossTheCandidates) {
  Set floor = square(0, 0, 0);  // split along y = x
  // Through the floor along y = 0.3 from x = 0 to 1, over both of its triangles.
  Set wall = {triangle(0, {-0.5, 0.3, -1}, {1.5, 0.3, -1}, {0.5, 0.3, 1})};
  // Hinged on the floor's edge x = 1: the pair meets at two corners only.
  Set hinge = {triangle(0, {1, 0, 0}, {1, 1, 0}, {2, 0.5, 1})};
  // Upright in the plane x = 1, crossing the floor along that same edge.
  Set upright = {triangle(0, {1, 0, -1}, {1, 0, 1}, {1, 2, 0})};
  Set wallAgain = wall;
  std::vector<KvGiIntersectionsCalculator::PointArray> points(1);
  std::vector<KvGiIntersectionsCalculator::EdgeArray> edges(1);
  KvGiIntersectionsCalculator calculator;
  const KvGeExtents3d box(P3(-10, -10, -10), P3(10, 10, 10));
  calculator.initialize(box, 8);
  calculator.elementTree().initialize(box, 1, 2);
  calculator.pointArrays = &points;
  calculator.edgeArrays = &edges;
  calculator.addObject(&floor);
  calculator.fileObject(0);
  const auto test = [&](Set& s) {
    const int32_t d = calculator.addObject(&s);
    calculator.clearCandidates();
    calculator.addCandidate(0);
    calculator.testObject(d);
  };
  const auto pointAt = [&](const P3& p) -> const KvGiExtents3dSpacePoint* {
    for (const auto& q : points[0])
      if (q->point.isEqualTo(p, KvGeTolerance{1e-9, 1e-9})) return q.get();
    return nullptr;
  };

  test(wall);
  ASSERT_EQ(points[0].size(), 3u);  // the floor's diagonal point is shared
  ASSERT_EQ(edges[0].size(), 2u);
  for (const auto* p : {pointAt(P3(0, 0.3, 0)), pointAt(P3(0.3, 0.3, 0)), pointAt(P3(1, 0.3, 0))})
    ASSERT_NE(p, nullptr);
  for (size_t i = 0; i < points[0].size(); ++i) EXPECT_EQ(points[0][i]->id, int32_t(i));
  for (const auto& e : edges[0]) {
    EXPECT_TRUE(e->crossing);
    EXPECT_FALSE(e->touching);
  }
  EXPECT_EQ(pointAt(P3(0.3, 0.3, 0))->edgeSets[0].size(), 2u);
  EXPECT_EQ(pointAt(P3(0, 0.3, 0))->edgeSets[0].size(), 1u);

  test(hinge);
  ASSERT_EQ(points[0].size(), 5u);
  ASSERT_EQ(edges[0].size(), 3u);
  const KvGiEdgeForIntersectTest& hingeEdge = *edges[0][2];
  EXPECT_TRUE(hingeEdge.touching);
  EXPECT_FALSE(hingeEdge.crossing);
  const KvGiExtents3dSpacePoint* corner0 = pointAt(P3(1, 0, 0));
  const KvGiExtents3dSpacePoint* corner1 = pointAt(P3(1, 1, 0));
  ASSERT_TRUE(corner0 && corner1);
  for (const auto* p : {corner0, corner1}) {
    EXPECT_EQ(p->edgeSets[1].count(hingeEdge.id), 1u);
    EXPECT_TRUE(p->edgeSets[0].empty());
  }

  test(upright);
  EXPECT_EQ(points[0].size(), 5u);
  EXPECT_EQ(edges[0].size(), 3u);
  EXPECT_TRUE(hingeEdge.crossing);
  EXPECT_FALSE(hingeEdge.touching);
  for (const auto* p : {corner0, corner1}) {
    EXPECT_EQ(p->edgeSets[0].count(hingeEdge.id), 1u);
    EXPECT_TRUE(p->edgeSets[1].empty());
  }

  test(wallAgain);
  EXPECT_EQ(points[0].size(), 5u);
  EXPECT_EQ(edges[0].size(), 3u);
}

}  // namespace kvgicollisiondetectortest

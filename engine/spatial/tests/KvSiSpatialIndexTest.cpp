#include "KvSiSpatialIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvRxRuntime.h"
#include "KvSiIndexImpl.h"
#include "KvSiModule.h"
#include "KvTestSupport.h"
#include "KvThreadRegistry.h"

namespace kvsispatialindextest {

namespace {

KvGeExtents3d box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return KvGeExtents3d({x0, y0, z0}, {x1, y1, z1});
}

struct BoxEntity : KvSiEntity {
  explicit BoxEntity(const KvGeExtents3d& b, bool has = true) : extents(b), hasBox(has) {}
  bool boundingBox(KvGeExtents3d& out) const override {
    if (hasBox) out = extents;
    return hasBox;
  }
  KvGeExtents3d extents;
  bool hasBox;
};

// Collects what a query reports, by entity, with its completely-inside flag.
struct Collector : KvSiVisitor {
  void acceptEntity(KvSiEntity* entity, bool inside) override { seen.push_back({entity, inside}); }
  std::map<KvSiEntity*, bool> byEntity() const {
    std::map<KvSiEntity*, bool> m;
    for (auto [e, inside] : seen)
      m[e] = inside;
    return m;
  }
  std::vector<std::pair<KvSiEntity*, bool>> seen;
};

KvSi::IndexImpl& impl(const KvSiSpatialIndexPtr& index) {
  return *static_cast<KvSi::IndexImpl*>(index.get());
}

// Builds the tree by asking a question that reports nothing.
void build(const KvSiSpatialIndexPtr& index) {
  Collector c;
  index->visitEntities(kvsiNoSpace(), c);
}

TEST(KvSiSpatialIndexTest, EntitiesWithoutUsableBoxesGoOutsideAndAreAlwaysReported) {
  const KvGeExtents3d cases[] = {
      box(-1e10, 0, 0, 1, 1, 1),        box(0, -1e10, 0, 1, 1, 1), box(0, 0, -1e10, 1, 1, 1),
      box(0, 0, 0, 1e10, 1, 1),         box(0, 0, 0, 1, 1e10, 1),  box(0, 0, 0, 1, 1, 1e10),
      box(0, 0, 0, 1, 1, std::nan("")),
  };
  for (bool buildFirst : {false, true}) {
    SCOPED_TRACE(buildFirst);
    KvSiSpatialIndexPtr index = kvsiCreateIndex(0, 0, 30, 20, 1e-10);
    BoxEntity inside(box(0, 0, 0, 1, 1, 1));
    index->addEntity(&inside);
    if (buildFirst) build(index);
    std::vector<std::unique_ptr<BoxEntity>> far;
    for (const KvGeExtents3d& b : cases)
      far.push_back(std::make_unique<BoxEntity>(b));
    far.push_back(std::make_unique<BoxEntity>(box(0, 0, 0, 1, 1, 1), false));
    for (auto& e : far)
      index->addEntity(e.get());
    EXPECT_EQ(impl(index).outsideList().size(), far.size());

    Collector nothing;
    index->visitEntities(kvsiNoSpace(), nothing);
    ASSERT_EQ(nothing.seen.size(), far.size());
    for (size_t i = 0; i < far.size(); ++i) {
      EXPECT_EQ(nothing.seen[i].first, far[i].get());
      EXPECT_FALSE(nothing.seen[i].second);
    }
    // The outside entities never widen the root box.
    KvGeExtents3d extents;
    ASSERT_TRUE(index->fetchExtents(extents));
    EXPECT_LE(extents.maxPoint.x, 2.0);
  }
}

TEST(KvSiSpatialIndexTest, AShapeEnclosingTheRootReportsEveryEntityAsInside) {
  KvSiSpatialIndexPtr index = kvsiCreateIndex(0, 0, 30, 2, 1e-10);
  std::vector<std::unique_ptr<BoxEntity>> entities;
  for (int i = 0; i < 40; ++i) {
    const double x = i % 8, y = i / 8;
    entities.push_back(std::make_unique<BoxEntity>(box(x, y, 0, x + 0.5, y + 0.5, 0.5)));
    index->addEntity(entities.back().get());
  }
  Collector all;
  index->visitEntities(kvsiOverallSpace(), all);
  const auto seen = all.byEntity();
  EXPECT_EQ(all.seen.size(), entities.size());
  for (auto& e : entities) {
    ASSERT_TRUE(seen.count(e.get()));
    EXPECT_TRUE(seen.at(e.get()));
  }
  // The tree did split: otherwise the query proves nothing about the walk.
  EXPECT_FALSE(impl(index).root().isLeaf());
}

TEST(KvSiSpatialIndexTest, EntitiesStraddlingTheMidpointStayInTheRoot) {
  // Root box [0,4]^3 after the build; all three cross x = 2.
  KvSiSpatialIndexPtr index = kvsiCreateIndex(0, 0, 30, 2, 1e-10);
  BoxEntity a(box(0, 0, 0, 4, 1, 1)), b(box(1, 2, 2, 3, 4, 4)), c(box(1.5, 0, 3, 2.5, 1, 4));
  for (BoxEntity* e : {&a, &b, &c})
    index->addEntity(e);
  build(index);
  EXPECT_TRUE(impl(index).root().isLeaf());
  EXPECT_EQ(impl(index).root().entries.size(), 3u);

  // An entity wholly in the upper half splits the root; the straddlers stay where they are.
  BoxEntity high(box(3, 3, 3, 3.5, 3.5, 3.5));
  index->addEntity(&high);
  const KvSiTreeNode& root = impl(index).root();
  ASSERT_FALSE(root.isLeaf());
  EXPECT_EQ(root.entries, (std::vector<KvSiEntity*>{&a, &b, &c}));
  EXPECT_EQ(root.high->entries, std::vector<KvSiEntity*>{&high});
  EXPECT_TRUE(root.low->entries.empty());
}

TEST(KvSiSpatialIndexTest, DepthLimitZeroKeepsEveryEntityInTheRoot) {
  KvSiSpatialIndexPtr index = kvsiCreateIndex(0, 0, 0, 1, 1e-10);
  std::vector<std::unique_ptr<BoxEntity>> entities;
  // Ten gathered before the build, then five placed one by one inside the root box.
  for (int i = 0; i < 15; ++i) {
    const double at = i < 10 ? i : i - 9.5;
    entities.push_back(std::make_unique<BoxEntity>(box(at, at, at, at + 0.1, at + 0.1, at + 0.1)));
    index->addEntity(entities.back().get());
    if (i == 9) build(index);
  }
  EXPECT_TRUE(impl(index).root().isLeaf());
  EXPECT_EQ(impl(index).root().entries.size(), entities.size());
}

TEST(KvSiSpatialIndexTest, GrowsTheRootOnThePreviousAxisUntilItEnclosesANewEntity) {
  struct Case {
    uint32_t flags;
    KvGeExtents3d added;
    KvGeExtents3d grownBox;
    int rootAxis;
  };
  // Each index starts from the unit cube (planar: the unit square at z = 0) with root axis x, so
  // growth goes z, y, x, z, ... (planar: y, x, y, ...), each step doubling the box on its axis
  // toward the new box.
  const Case cases[] = {
      {0, box(0.2, 0.2, -0.5, 0.4, 0.4, -0.2), box(0, 0, -1, 1, 1, 1), 2},
      {0, box(0.2, 1.2, 0.2, 0.4, 1.5, 0.4), box(0, 0, -1, 1, 2, 1), 1},
      {0, box(1.5, 0.2, 0.2, 1.9, 0.4, 0.4), box(0, -1, -1, 2, 1, 1), 0},
      {0, box(100, 0.2, 0.2, 101, 0.4, 0.4), box(0, -127, -127, 128, 1, 1), 0},
      {KvSi::kPlanar, box(1.5, 0.2, 0, 1.9, 0.4, 0), box(0, -1, 0, 2, 1, 0), 0},
      {KvSi::kPlanar, box(0.2, -3, 0, 0.4, -2.5, 0), box(-1, -3, 0, 1, 1, 0), 1},
      // z far outside the root's z range: a planar index ignores z and finishes.
      {KvSi::kPlanar, box(1.5, 0.2, 50, 1.9, 0.4, 51), box(0, -1, 0, 2, 1, 0), 0},
      {KvSi::kPlanar, box(0.2, 0.2, -9e9, 0.4, 0.4, -8e9), box(0, 0, 0, 1, 1, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " to x " << c.added.maxPoint.x
                                    << " y " << c.added.maxPoint.y << " z " << c.added.maxPoint.z);
    KvSiSpatialIndexPtr index = kvsiCreateIndex(c.flags, 0, 30, 20, 1e-10);
    const bool planar = c.flags & KvSi::kPlanar;
    BoxEntity first(planar ? box(0, 0, 0, 1, 1, 0) : box(0, 0, 0, 1, 1, 1));
    index->addEntity(&first);
    build(index);
    BoxEntity added(c.added);
    index->addEntity(&added);
    const KvGeExtents3d& grown = impl(index).rootBox();
    EXPECT_TRUE(grown.minPoint.isEqualTo(c.grownBox.minPoint))
        << grown.minPoint.x << " " << grown.minPoint.y << " " << grown.minPoint.z;
    EXPECT_TRUE(grown.maxPoint.isEqualTo(c.grownBox.maxPoint))
        << grown.maxPoint.x << " " << grown.maxPoint.y << " " << grown.maxPoint.z;
    EXPECT_EQ(impl(index).rootAxis(), c.rootAxis);
    // Both are still where a query finds them.
    for (BoxEntity* e : {&first, &added}) {
      KvSi::Extent3d query(e->extents);
      Collector found;
      index->visitEntities(query, found);
      EXPECT_TRUE(found.byEntity().count(e));
    }
  }
}

TEST(KvSiSpatialIndexTest, ARootTooSmallForTheDefaultToleranceStillGrowsToANewEntity) {
  // With a tolerance finer than the default, a first entity 1e-12 long is no point to the index:
  // its root must become a cube, or doubling its flat axes would never reach the next entity.
  for (uint32_t flags : {0u, uint32_t{KvSi::kPlanar}}) {
    SCOPED_TRACE(testing::Message() << "flags " << flags);
    KvSiSpatialIndexPtr index = kvsiCreateIndex(flags, 0, 30, 20, 1e-14);
    build(index);
    BoxEntity first(box(0, 0, 0, 1e-12, 0, 0));
    index->addEntity(&first);
    BoxEntity far(box(0, 5, 3, 0, 5, 3));
    index->addEntity(&far);
    EXPECT_TRUE(impl(index).outsideList().empty());
    for (BoxEntity* e : {&first, &far}) {
      KvSi::Extent3d query(e->extents);
      Collector found;
      index->visitEntities(query, found);
      EXPECT_TRUE(found.byEntity().count(e));
    }
  }
}

TEST(KvSiSpatialIndexTest, RemovalAnswersWhetherTheEntityWasHeld) {
  KvSiSpatialIndexPtr index = kvsiCreateIndex(0, 0, 30, 2, 1e-10);
  std::vector<std::unique_ptr<BoxEntity>> entities;
  for (int i = 0; i < 12; ++i) {
    entities.push_back(std::make_unique<BoxEntity>(box(i, 0, 0, i + 0.5, 0.5, 0.5)));
    index->addEntity(entities.back().get());
  }
  BoxEntity boxless(box(0, 0, 0, 1, 1, 1), false);
  BoxEntity stranger(box(1, 0, 0, 1.5, 0.5, 0.5));
  index->addEntity(&boxless);

  // Pending: both lists are searched.
  EXPECT_TRUE(index->removeEntity(entities[0].get()));
  EXPECT_FALSE(index->removeEntity(entities[0].get()));
  EXPECT_TRUE(index->removeEntity(&boxless));
  EXPECT_FALSE(index->removeEntity(&stranger));

  build(index);
  EXPECT_TRUE(index->removeEntity(entities[1].get()));
  EXPECT_FALSE(index->removeEntity(entities[1].get()));
  EXPECT_FALSE(index->removeEntity(&stranger));
  // A box that moved since the entity was placed cannot lead to its node; the whole tree is
  // searched and the removal still says it happened.
  entities[2]->extents = box(9.2, 0, 0, 9.3, 0.1, 0.1);
  EXPECT_TRUE(index->removeEntity(entities[2].get()));
  EXPECT_FALSE(index->removeEntity(entities[2].get()));

  Collector all;
  index->visitEntities(kvsiOverallSpace(), all);
  EXPECT_EQ(all.seen.size(), entities.size() - 3);
  EXPECT_FALSE(all.byEntity().count(entities[2].get()));
}

TEST(KvSiSpatialIndexTest, RemovingTheOnlyEntityEmptiesTheRootAndTheNextSetsItAgain) {
  for (uint32_t flags : {0u, uint32_t{KvSi::kPlanar}}) {
    SCOPED_TRACE(flags);
    KvSiSpatialIndexPtr index = kvsiCreateIndex(flags, 20, 30, 20, 1e-10);
    BoxEntity only(box(0, 0, 0, 1, 1, 1));
    index->addEntity(&only);
    build(index);
    EXPECT_TRUE(index->removeEntity(&only));
    EXPECT_TRUE(impl(index).root().isLeaf());
    EXPECT_TRUE(impl(index).root().entries.empty());
    KvGeExtents3d extents;
    EXPECT_FALSE(index->fetchExtents(extents));

    BoxEntity next(box(10, 20, 30, 12, 21, 30.5));
    index->addEntity(&next);
    ASSERT_TRUE(index->fetchExtents(extents));
    EXPECT_TRUE(extents.minPoint.isEqualTo({10, 20, 30}));
    // Made cubic on the axes the tree splits.
    EXPECT_TRUE(extents.maxPoint.isEqualTo({12, 22, flags ? 30.5 : 32}));
  }
}

TEST(KvSiSpatialIndexTest, AnEmptyIndexStaysPendingAfterAskingForItsExtents) {
  KvSiSpatialIndexPtr index = kvsiCreateIndex(0, 0, 30, 20, 1e-10);
  KvGeExtents3d extents;
  EXPECT_FALSE(index->fetchExtents(extents));
  EXPECT_TRUE(impl(index).isPending());
  BoxEntity e(box(0, 0, 0, 1, 2, 3));
  index->addEntity(&e);
  ASSERT_TRUE(index->fetchExtents(extents));
  EXPECT_FALSE(impl(index).isPending());
  EXPECT_TRUE(extents.maxPoint.isEqualTo({3, 3, 3}));
  // The working tolerance follows the largest coordinate of the root box.
  EXPECT_DOUBLE_EQ(index->toleranceRecord().equalVector, 3e-10);
  index->resetIndex();
  EXPECT_TRUE(impl(index).isPending());
  EXPECT_FALSE(index->fetchExtents(extents));
}

TEST(KvSiSpatialIndexTest, PlanarBoxesSharingASideDoNotTouchButNearOnesDo) {
  const KvSi::Extent3d shape(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 0));
  const KvGeTolerance tol{1e-6, 1e-10};
  struct Case {
    KvGeExtents3d other;
    bool planarTouch;
    bool spatialTouch;
  };
  const Case cases[] = {
      {box(1, 0, 0, 2, 1, 0), false, true},          // right sides coincide
      {box(0, 1, 0, 1, 2, 0), false, true},          // top
      {box(-1, 0, 0, 0, 1, 0), false, true},         // left
      {box(0, -1, 0, 1, 0, 0), false, true},         // bottom
      {box(1 + 5e-7, 0, 0, 2, 1, 0), true, true},    // apart by less than the tolerance
      {box(1 + 2e-6, 0, 0, 2, 1, 0), false, false},  // apart by more
      {box(0.2, 0.2, 5, 0.8, 0.8, 6), true, false},  // z ignored when planar
      {box(0.5, 0.5, 0, 1.5, 1.5, 0), true, true},   // overlapping
      {box(1, 0.2, 0, 1, 0.8, 0), true, true},       // a line on the right side
      {box(0.2, 0, 0, 0.8, 0, 0), true, true},       // a line on the bottom side
      {box(1, 1, 0, 1, 1, 0), true, true},           // a point on a corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.other.minPoint.x << "," << c.other.minPoint.y << "," << c.other.minPoint.z);
    EXPECT_EQ(shape.touchesBox(c.other, true, tol), c.planarTouch);
    EXPECT_EQ(shape.touchesBox(c.other, false, tol), c.spatialTouch);
  }
  // A pick point on an entity's edge touches it.
  const KvSi::Extent3d pick(KvGePoint3d(1, 0.5, 0), KvGePoint3d(1, 0.5, 0));
  EXPECT_TRUE(pick.touchesBox(box(0, 0, 0, 1, 1, 0), true, tol));
  EXPECT_TRUE(shape.enclosesBox(box(0.2, 0.2, 5, 0.8, 0.8, 6), true, tol));
  EXPECT_FALSE(shape.enclosesBox(box(0.2, 0.2, 5, 0.8, 0.8, 6), false, tol));
  EXPECT_TRUE(kvsiIsNoSpace(&kvsiNoSpace()));
  KvSi::NoSpace another;
  EXPECT_TRUE(kvsiIsNoSpace(&another));
  EXPECT_FALSE(kvsiIsNoSpace(&shape));
}

// Random boxes, queries, additions and removals against a plain list: the index must report
// exactly the entities whose boxes touch the query, and only enclosed ones as inside.
TEST(KvSiSpatialIndexTest, QueriesMatchABruteForceScanThroughAdditionsAndRemovals) {
  for (uint32_t flags : {0u, uint32_t{KvSi::kPlanar}}) {
    SCOPED_TRACE(flags);
    const bool planar = flags & KvSi::kPlanar;
    std::mt19937 random(49 + flags);
    std::uniform_real_distribution<double> where(-500, 500), size(0, 20);
    auto randomBox = [&] {
      const double x = where(random), y = where(random), z = where(random);
      return box(x, y, z, x + size(random), y + size(random), z + size(random));
    };
    KvSiSpatialIndexPtr index = kvsiCreateIndex(flags, 0, 30, 4, 1e-10);
    std::vector<std::unique_ptr<BoxEntity>> entities;
    std::set<BoxEntity*> held;
    auto add = [&] {
      entities.push_back(std::make_unique<BoxEntity>(randomBox()));
      index->addEntity(entities.back().get());
      held.insert(entities.back().get());
    };
    for (int i = 0; i < 400; ++i)
      add();
    for (int round = 0; round < 30; ++round) {
      KvSi::Extent3d query(randomBox());
      const double grow = size(random) * 10;
      query.maxPoint.x += grow;
      query.maxPoint.y += grow;
      query.maxPoint.z += grow;
      Collector got;
      index->visitEntities(query, got);
      const auto reported = got.byEntity();
      ASSERT_EQ(reported.size(), got.seen.size()) << "an entity was reported twice";
      const KvGeTolerance& tol = index->toleranceRecord();
      for (BoxEntity* e : held) {
        const bool touches = query.touchesBox(e->extents, planar, tol);
        ASSERT_EQ(reported.count(e) != 0, touches);
        if (touches && reported.at(e)) {
          ASSERT_TRUE(query.enclosesBox(e->extents, planar, tol));
        }
      }
      // Change the set between the questions, now that the tree is built.
      for (int i = 0; i < 10; ++i)
        add();
      for (int i = 0; i < 10; ++i) {
        auto victim = held.begin();
        std::advance(victim, static_cast<long>(random() % held.size()));
        ASSERT_TRUE(index->removeEntity(*victim));
        held.erase(victim);
      }
    }
    KvGeExtents3d extents;
    ASSERT_TRUE(index->fetchExtents(extents));
    for (BoxEntity* e : held) {
      EXPECT_TRUE(
          KvSi::Extent3d(extents).enclosesBox(e->extents, planar, index->toleranceRecord()));
    }
  }
}

TEST(KvSiSpatialIndexTest, BlockCornersAndPlaneSides) {
  const KvSiBlock box3d{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
  const KvSiBlock flat{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 1e-11}};
  KvGePoint3d corners[8];
  ASSERT_EQ(kvsiBlockCorners(box3d, corners), 8);
  EXPECT_TRUE(corners[2].isEqualTo({1, 2, 0}));
  EXPECT_TRUE(corners[6].isEqualTo({1, 2, 3}));
  EXPECT_EQ(kvsiBlockCorners(flat, corners), 4);

  struct Case {
    double planeZ;
    bool someInFront;
    bool allInFront;
  };
  // Plane z = planeZ with normal +z; the block spans z 0..3.
  const Case cases[] = {{-1, true, true}, {0, true, true}, {1.5, true, false}, {4, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planeZ);
    bool all = false;
    EXPECT_EQ(
        kvsiBlockInFrontOfPlane({0, 0, c.planeZ}, {0, 0, 1}, box3d, kvgeDefaultTolerance, all),
        c.someInFront);
    EXPECT_EQ(all, c.allInFront);
  }
}

// With write and read locks, threads may add and remove at once while the runtime counts them;
// nothing is lost or reported twice.
TEST(KvSiSpatialIndexTest, LockedIndexTakesAdditionsAndRemovalsFromSeveralThreads) {
  kvrxActiveThreads().activeCount.store(5);
  {
    KvSiSpatialIndexPtr index =
        kvsiCreateIndex(KvSi::kLockWrites | KvSi::kLockReads, 0, 30, 8, 1e-10);
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::vector<std::unique_ptr<BoxEntity>>> made(kThreads);
    BoxEntity seed(box(0, 0, 0, 1, 1, 1));
    index->addEntity(&seed);
    build(index);  // the threads place entities into a built tree, growing its root
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          const double x = t * 100 + i * 0.05, y = i % 37;
          made[t].push_back(std::make_unique<BoxEntity>(box(x, y, 0, x + 0.04, y + 0.5, 0.1)));
          index->addEntity(made[t].back().get());
          if (i % 4 == 3) {
            EXPECT_TRUE(index->removeEntity(made[t][i - 1].get()));
          }
        }
      });
    }
    for (std::thread& thread : threads)
      thread.join();
    Collector all;
    index->visitEntities(kvsiOverallSpace(), all);
    const auto reported = all.byEntity();
    EXPECT_EQ(all.seen.size(), reported.size());
    EXPECT_EQ(reported.size(), 1u + kThreads * kEach * 3 / 4);
    for (int t = 0; t < kThreads; ++t) {
      for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(reported.count(made[t][i].get()) != 0, i % 4 != 2);
      }
    }
  }
  kvrxActiveThreads().activeCount.store(1);
}

// An entity whose box question, on the given call, waits until the test lets it go. The index
// asks while holding its lock, so a second caller shows whether it waits for that lock.
struct StallingEntity : KvSiEntity {
  bool boundingBox(KvGeExtents3d& out) const override {
    if (++calls == stallOnCall) {
      entered.set_value();
      release.wait();
    }
    out = box(0, 0, 0, 1, 1, 1);
    return true;
  }
  int stallOnCall = 1;
  mutable int calls = 0;
  mutable std::promise<void> entered;
  std::shared_future<void> release;
};

TEST(KvSiSpatialIndexTest, LockFlagsSerialiseWritersAndReaders) {
  struct Case {
    uint32_t flags;
    bool reads;  // a query's build against fetchExtents; else two additions
    bool serialised;
  };
  const Case cases[] = {{KvSi::kLockWrites, false, true},
                        {KvSi::kLockReads, true, true},
                        {KvSi::kLockReads, false, false},
                        {0, false, false},
                        {0, true, true}};  // a build is always serialised
  kvrxActiveThreads().activeCount.store(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " reads " << c.reads);
    KvSiSpatialIndexPtr index = kvsiCreateIndex(c.flags, 0, 30, 8, 1e-10);
    std::promise<void> letGo;
    StallingEntity stalling;
    stalling.release = letGo.get_future().share();
    BoxEntity plain(box(2, 2, 2, 3, 3, 3));
    std::future<void> inLock = stalling.entered.get_future();
    std::thread first;
    if (c.reads) {
      // The first question comes from addEntity; the second from the build, under the read lock.
      stalling.stallOnCall = 2;
      index->addEntity(&stalling);
      first = std::thread([&] {
        Collector nothing;
        index->visitEntities(kvsiNoSpace(), nothing);
      });
    } else {
      first = std::thread([&] { index->addEntity(&stalling); });
    }
    inLock.wait();
    std::atomic<bool> done{false};
    std::thread second([&] {
      if (c.reads) {
        KvGeExtents3d extents;
        index->fetchExtents(extents);
      } else {
        index->addEntity(&plain);
      }
      done = true;
    });
    if (c.serialised) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(done);
    } else {
      for (int i = 0; i < 500 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(done);
    }
    letGo.set_value();
    first.join();
    second.join();
    EXPECT_TRUE(done);
  }
  kvrxActiveThreads().activeCount.store(1);
}

class KvSiModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&services_)); }
  void TearDown() override { kvrxStopRuntime(); }
  KvFakeSystemServices services_;
};

TEST_F(KvSiModuleTest, TheModuleRegistersTheIndexClassWhileLoaded) {
  EXPECT_EQ(KvSiSpatialIndex::staticClass(), nullptr);
  EXPECT_EQ(errorRaisedBy([] { kvsiReleaseModule(); }), eNotInitializedYet);
  kvsiLoadModule();
  kvsiLoadModule();
  ASSERT_NE(KvSiSpatialIndex::staticClass(), nullptr);
  KvSiSpatialIndexPtr index = kvsiCreateIndex(0, 0, 30, 20, 1e-10);
  EXPECT_EQ(index->dynamicClass(), KvSiSpatialIndex::staticClass());
  EXPECT_TRUE(KvSiSpatialIndex::query(index.get()));
  EXPECT_EQ(errorRaisedBy([] { kvsiModule()->onLoad(); }), eExtendedError);
  index = nullptr;
  kvsiReleaseModule();
  EXPECT_NE(kvsiModule(), nullptr);
  kvsiReleaseModule();
  EXPECT_EQ(kvsiModule(), nullptr);
  EXPECT_EQ(KvSiSpatialIndex::staticClass(), nullptr);
}

}  // namespace

}  // namespace kvsispatialindextest

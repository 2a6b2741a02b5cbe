#include "KvGsOrthoCullingVolumeImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGsCullingTestSupport.h"
#include "KvResult.h"

namespace kvgs_culling_test {
namespace {

// The prism a view along the slanted direction (1, 1, 0) with up +z shows: width across the
// horizontal (-1, 1, 0) / sqrt 2, height along z, unbounded along the view.
std::vector<Bound> slantedPrism(const KvGePoint3d& t, double w, double h) {
  const double r2 = std::sqrt(2.0);
  return {
      [=](const KvGePoint3d& p) { return (-(p.x - t.x) + (p.y - t.y)) / r2 <= w / 2 + 1e-9; },
      [=](const KvGePoint3d& p) { return (-(p.x - t.x) + (p.y - t.y)) / r2 >= -w / 2 - 1e-9; },
      [=](const KvGePoint3d& p) { return p.z - t.z <= h / 2 + 1e-9; },
      [=](const KvGePoint3d& p) { return p.z - t.z >= -h / 2 - 1e-9; },
  };
}

std::vector<Bound> rectanglePrism(double x0, double x1, double y0, double y1) {
  return {[=](const KvGePoint3d& p) { return p.x >= x0; },
          [=](const KvGePoint3d& p) { return p.x <= x1; },
          [=](const KvGePoint3d& p) { return p.y >= y0; },
          [=](const KvGePoint3d& p) { return p.y <= y1; }};
}

using OrthoCullingTest = CullingTest;

TEST_F(OrthoCullingTest, ANewVolumeIsAnEmptyRectangleThatMeetsNoBox) {
  const auto v = newOrtho();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->dynamicClass(), KvGsOrthoCullingVolume::staticClass());
  EXPECT_EQ(v->volumeType(), 0);
  EXPECT_EQ(v->mode(), 0);
  EXPECT_FALSE(v->rectangle().isValidExtents());
  for (const Box& b : {Box({0, 0, 0}, {1, 1, 1}), Box({-1e6, -1e6, -1e6}, {1e6, 1e6, 1e6})}) {
    EXPECT_FALSE(v->intersects(b));
    EXPECT_EQ(v->classify(b), 0);
  }
  // Moved by a matrix that turns the axes, the empty rectangle still shows nothing.
  v->transformBy(KvGeMatrix3d::rotationMatrix(0.7, KvGeVector3d::kXAxis));
  EXPECT_FALSE(v->intersects(Box({-1e6, -1e6, -1e6}, {1e6, 1e6, 1e6})));
  EXPECT_FALSE(v->intersects(Sphere({0, 0, 0}, 1e6)));
}

TEST_F(OrthoCullingTest, AViewAlongZInEitherSenseGivesTheRectangle) {
  struct Case {
    KvGeVector3d dir, up;
  };
  for (const Case& c :
       {Case{{0, 0, -1}, {0, 1, 0}}, Case{{0, 0, -1}, {0, -1, 0}}, Case{{0, 0, 1}, {0, 1, 0}}}) {
    const auto v = newOrtho();
    v->setViewRectangle({3, 4, 5}, c.dir, c.up, 10, 6);
    EXPECT_EQ(v->mode(), 0);
    EXPECT_DOUBLE_EQ(v->rectangle().minPoint.x, -2);
    EXPECT_DOUBLE_EQ(v->rectangle().minPoint.y, 1);
    EXPECT_DOUBLE_EQ(v->rectangle().maxPoint.x, 8);
    EXPECT_DOUBLE_EQ(v->rectangle().maxPoint.y, 7);
    EXPECT_DOUBLE_EQ(v->depth(), 5);
  }
}

// Boxes against the rectangle mode and against a slanted view, each expected value from the
// corners of the box against the prism's bounds.
TEST_F(OrthoCullingTest, BoxesAgainstBothModesFollowTheirCorners) {
  const auto flat = newOrtho();
  flat->setViewRectangle({5, 2, 0}, {0, 0, -1}, {0, 1, 0}, 10, 4);
  const std::vector<Bound> flatBounds = rectanglePrism(0, 10, 0, 4);
  const auto slanted = newOrtho();
  const KvGePoint3d t(1, 1, 1);
  slanted->setViewRectangle(t, {1, 1, 0}, {0, 0, 1}, 4, 2);
  EXPECT_EQ(slanted->mode(), 1);
  const std::vector<Bound> slantedBounds = slantedPrism(t, 4, 2);

  const std::vector<Box> boxes = {
      Box({1, 1, -50}, {2, 2, 0.5}), Box({9, 3, 0}, {12, 5, 1}),
      Box({20, 0, 0}, {21, 1, 1}),   Box({-3, -3, 0}, {-1, 5, 1}),
      Box({0, 0, 0}, {10, 4, 0}),    Box({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}),
      Box({5, 5, 0}, {6, 6, 2}),     Box({0, 0, 5}, {3, 3, 6}),
      Box({-9, 9, 0}, {-8, 10, 2}),  Box({-100, -100, 0.5}, {100, 100, 1.5}),
  };
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    const int32_t flatWanted = cornerOracle(boxes[i].corners(), flatBounds);
    const int32_t slantedWanted = cornerOracle(boxes[i].corners(), slantedBounds);
    ASSERT_NE(flatWanted, -1);
    ASSERT_NE(slantedWanted, -1);
    EXPECT_EQ(flat->classify(boxes[i]), flatWanted);
    EXPECT_EQ(flat->intersects(boxes[i]), flatWanted != 0);
    EXPECT_EQ(slanted->classify(boxes[i]), slantedWanted);
    EXPECT_EQ(slanted->intersects(boxes[i]), slantedWanted != 0);
  }
}

// The rectangle [0, 10] x [0, 4]: a centre outside but within its radius of an edge crosses; one
// inside but farther than its radius from every edge is inside; near a corner the distance to the
// corner decides. The same spheres seen through a turned view (every centre turned alike) answer
// the same in block mode.
TEST_F(OrthoCullingTest, SpheresAgainstTheRectangleInBothModes) {
  struct Case {
    double x, y, r;
    int32_t wanted;
  };
  const Case cases[] = {
      {11, 2, 1.5, 1},    // outside, 1 from the right edge
      {5, 2, 1, 2},       // inside, 2 from the nearest edge
      {5, 2, 2.5, 1},     // inside, reaches past the top and bottom
      {13, 2, 1.5, 0},    // 3 beyond the right edge
      {11, 5, 1.2, 0},    // 1 beyond two edges: sqrt 2 from the corner
      {11, 5, 1.5, 1},    // ... within reach of the corner
      {5, -0.5, 0.6, 1},  // below, within reach of the bottom edge
  };
  const auto flat = newOrtho();
  flat->setViewRectangle({5, 2, 7}, {0, 0, 1}, {0, 1, 0}, 10, 4);
  const double turn = 0.6;
  const KvGeMatrix3d rotate = KvGeMatrix3d::rotationMatrix(turn, KvGeVector3d(1, 2, 3));
  const auto turned = newOrtho();
  turned->setViewRectangle(rotate * KvGePoint3d(5, 2, 7),
                           KvGeMatrix3d::transformVector(rotate, {0, 0, 1}),
                           KvGeMatrix3d::transformVector(rotate, {0, 1, 0}), 10, 4);
  ASSERT_EQ(turned->mode(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " r " << c.r);
    const Sphere plain({c.x, c.y, -40}, c.r);
    const Sphere moved(rotate * KvGePoint3d(c.x, c.y, 3), c.r);
    EXPECT_EQ(flat->classify(plain), c.wanted);
    EXPECT_EQ(flat->intersects(plain), c.wanted != 0);
    EXPECT_EQ(turned->classify(moved), c.wanted);
    EXPECT_EQ(turned->intersects(moved), c.wanted != 0);
  }
}

TEST_F(OrthoCullingTest, OrientedBoxesAgainstBothModesFollowTheirCorners) {
  const auto flat = newOrtho();
  flat->setViewRectangle({5, 2, 0}, {0, 0, -1}, {0, 1, 0}, 10, 4);
  const KvGePoint3d t(1, 1, 1);
  const auto slanted = newOrtho();
  slanted->setViewRectangle(t, {1, 1, 0}, {0, 0, 1}, 4, 2);
  const double c = std::cos(0.4), s = std::sin(0.4);
  const std::vector<OrientedBox> blocks = {
      OrientedBox({1, 1, 0}, {c, s, 0}, {-s, c, 0}, {0, 0, 3}),
      OrientedBox({9, 1, 0}, {2 * c, 2 * s, 0}, {-s, c, 0}, {0, 0, 1}),
      OrientedBox({30, 1, 0}, {c, s, 0}, {-s, c, 0}, {0, 0, 1}),
      OrientedBox({0.8, 0.8, 0.6}, {0.2, 0.2, 0}, {-0.2, 0.2, 0}, {0, 0, 0.5}),
      OrientedBox({-9, -9, -9}, {20, 0, 0}, {0, 20, 0}, {0, 0, 20}),
      OrientedBox({4, 4, 4}, {c, 0, s}, {0, 1, 0}, {-s, 0, c}),
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    const int32_t flatWanted = cornerOracle(blocks[i].corners(), rectanglePrism(0, 10, 0, 4));
    const int32_t slantedWanted = cornerOracle(blocks[i].corners(), slantedPrism(t, 4, 2));
    ASSERT_NE(flatWanted, -1);
    ASSERT_NE(slantedWanted, -1);
    EXPECT_EQ(flat->classify(blocks[i]), flatWanted);
    EXPECT_EQ(flat->intersects(blocks[i]), flatWanted != 0);
    EXPECT_EQ(slanted->classify(blocks[i]), slantedWanted);
    EXPECT_EQ(slanted->intersects(blocks[i]), slantedWanted != 0);
  }
}

TEST_F(OrthoCullingTest, ATranslationKeepsTheRectangleAndATurnMakesABlockOneUnitDeep) {
  const auto v = newOrtho();
  v->setViewRectangle({0, 0, 2}, {0, 0, -1}, {0, 1, 0}, 4, 2);
  v->transformBy(KvGeMatrix3d::translationMatrix({10, 20, 30}));
  EXPECT_EQ(v->mode(), 0);
  EXPECT_DOUBLE_EQ(v->rectangle().minPoint.x, 8);
  EXPECT_DOUBLE_EQ(v->rectangle().maxPoint.x, 12);
  EXPECT_DOUBLE_EQ(v->rectangle().minPoint.y, 19);
  EXPECT_DOUBLE_EQ(v->rectangle().maxPoint.y, 21);
  EXPECT_DOUBLE_EQ(v->depth(), 32);
  // A mirror in x keeps the axes too; the rectangle is the bounds of its image.
  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1;
  v->transformBy(mirror);
  EXPECT_EQ(v->mode(), 0);
  EXPECT_DOUBLE_EQ(v->rectangle().minPoint.x, -12);
  EXPECT_DOUBLE_EQ(v->rectangle().maxPoint.x, -8);

  const double angle = std::numbers::pi / 2;
  v->transformBy(KvGeMatrix3d::rotationMatrix(angle, KvGeVector3d::kXAxis));
  ASSERT_EQ(v->mode(), 1);
  KvGePoint3d base;
  KvGeVector3d e1, e2, e3;
  v->block().getBaseAndSides(base, e1, e2, e3);
  EXPECT_NEAR(e1.length(), 4, 1e-9);
  EXPECT_NEAR(e2.length(), 2, 1e-9);
  EXPECT_NEAR(e3.length(), 1, 1e-9);
  // A quarter turn about x takes (x, y, z) to (x, -z, y): the rectangle at depth 32 now stands at
  // y = -32 and spans z from 19 to 21.
  const Box inside({-11, -32.2, 19.5}, {-9, -31.8, 20.5});
  const Box beside({-11, -32.2, 22}, {-9, -31.8, 23});
  EXPECT_EQ(v->classify(inside), 2);
  EXPECT_EQ(v->classify(beside), 0);
}

// Only a matrix that leaves z and the last row alone keeps the rectangle; whatever makes a block
// of it leaves the block in box form exactly when its edges still run along +x, +y and +z.
TEST_F(OrthoCullingTest, OnlyAxisKeepingMatricesKeepTheRectangleAndAxisAlignedBlocksAreBoxes) {
  const auto entryMatrix = [](int row, int column, double value) {
    KvGeMatrix3d m;
    m.entry[row][column] = value;
    return m;
  };
  const KvGeMatrix3d quarterTurn =
      KvGeMatrix3d::rotationMatrix(std::numbers::pi / 2, KvGeVector3d::kZAxis);
  struct Case {
    const char* name;
    std::vector<KvGeMatrix3d> steps;
    int32_t mode;
    bool box;  // when a block
  };
  const Case cases[] = {
      {"z scaled", {entryMatrix(2, 2, 2.0)}, 1, true},
      {"z sheared into x", {entryMatrix(0, 2, 0.5)}, 1, false},
      {"a perspective row", {entryMatrix(3, 2, 0.1)}, 1, true},
      {"a quarter turn about z", {quarterTurn}, 1, false},
      {"turned there and back", {quarterTurn, KvGeMatrix3d::rotationMatrix(-std::numbers::pi / 2, KvGeVector3d::kZAxis)}, 1, true},
      {"y mirrored", {entryMatrix(1, 1, -1.0)}, 0, false},
  };
  for (const Case& c : cases) {
    const auto v = newOrtho();
    v->setViewRectangle({0, 0, 2}, {0, 0, -1}, {0, 1, 0}, 4, 2);
    for (const KvGeMatrix3d& m : c.steps)
      v->transformBy(m);
    EXPECT_EQ(v->mode(), c.mode) << c.name;
    if (c.mode == 1) EXPECT_EQ(v->block().isBox(), c.box) << c.name;
  }
}

// A volume and a primitive moved by the same matrix answer as before the move.
TEST_F(OrthoCullingTest, MovingVolumeAndOrientedBoxTogetherKeepsTheAnswer) {
  const KvGeMatrix3d m = KvGeMatrix3d::rotationMatrix(0.9, KvGeVector3d(1, -1, 2), {3, 1, 4}) *
                         KvGeMatrix3d::translationMatrix({2, -5, 1});
  const auto v = newOrtho();
  v->setViewRectangle({5, 2, 0}, {0, 0, -1}, {0, 1, 0}, 10, 4);
  const std::vector<OrientedBox> blocks = {
      OrientedBox({1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 3}),
      OrientedBox({9, 3, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}),
      OrientedBox({20, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}),
  };
  std::vector<int32_t> before;
  for (const OrientedBox& b : blocks)
    before.push_back(v->classify(b));
  EXPECT_EQ(before, (std::vector<int32_t>{2, 1, 0}));
  v->transformBy(m);
  EXPECT_EQ(v->mode(), 1);
  for (size_t i = 0; i < blocks.size(); ++i) {
    KvGePoint3d base;
    KvGeVector3d e[3];
    blocks[i].block().getBaseAndSides(base, e[0], e[1], e[2]);
    const OrientedBox moved(m * base, KvGeMatrix3d::transformVector(m, e[0]),
                            KvGeMatrix3d::transformVector(m, e[1]),
                            KvGeMatrix3d::transformVector(m, e[2]));
    EXPECT_EQ(v->classify(moved), before[i]) << i;
  }
}

TEST_F(OrthoCullingTest, AZeroWideSlantedViewStillAnswersAndAParallelUpRaisesWithoutChange) {
  const auto v = newOrtho();
  v->setViewRectangle({0, 0, 0}, {1, 1, 0}, {0, 0, 1}, 0, 2);
  EXPECT_EQ(v->classify(Box({-1, -1, -0.5}, {1, 1, 0.5})), 1) << "straddles the slab";
  EXPECT_EQ(v->classify(Box({3, -1, -0.5}, {4, -0.5, 0.5})), 0) << "off to one side";
  EXPECT_EQ(v->classify(Sphere({0, 0, 0}, 0.5)), 1);

  const auto w = newOrtho();
  w->setViewRectangle({5, 2, 0}, {0, 0, -1}, {0, 1, 0}, 10, 4);
  EXPECT_THROW(w->setViewRectangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 3, 3), KvError);
  EXPECT_EQ(w->mode(), 0);
  EXPECT_EQ(w->classify(Box({1, 1, 0}, {2, 2, 1})), 2);
}

TEST_F(OrthoCullingTest, UnknownKindsAreOutsideAndAssignFromCopiesOnlyItsOwnClass) {
  const auto v = newOrtho();
  v->setViewRectangle({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1e6, 1e6);
  for (const int32_t kind : {0, 1, 2, 3, -1}) {
    const OddPrimitive odd(kind);
    EXPECT_FALSE(v->intersects(odd)) << kind;
    EXPECT_EQ(v->classify(odd), 0) << kind;
  }
  const auto slanted = newOrtho();
  slanted->setViewRectangle({1, 1, 1}, {1, 1, 0}, {0, 0, 1}, 4, 2);
  const auto copy = newOrtho();
  copy->assignFrom(slanted.get());
  EXPECT_EQ(copy->mode(), 1);
  EXPECT_FALSE(copy->block().isBox());
  for (const Box& b : {Box({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}), Box({-9, 9, 0}, {-8, 10, 2}),
                       Box({-100, -100, 0.5}, {100, 100, 1.5})})
    EXPECT_EQ(copy->classify(b), slanted->classify(b));

  const auto frustum = newFrustum();
  struct Case {
    KvGsCullingVolume* target;
    const KvRxObject* source;
  };
  for (const Case& c :
       {Case{v.get(), frustum.get()}, Case{frustum.get(), v.get()}, Case{v.get(), nullptr}}) {
    try {
      c.target->assignFrom(c.source);
      ADD_FAILURE() << "assigned across classes";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotApplicable);
      EXPECT_EQ(int(e.resultCode()), 4);
    }
  }
}

}  // namespace
}  // namespace kvgs_culling_test

#include "KvGsFrustumCullingVolumeImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGsCullingTestSupport.h"
#include "KvResult.h"

namespace kvgs_culling_test {
namespace {

// The camera every case uses: eye (1, 2, 3) looking down -z with +y up, so +x is to the right;
// a quarter-turn horizontal field (tan of the half angle 1) and aspect 2 (vertical tan 0.5),
// near 1, far 10.
const KvGePoint3d kEye(1, 2, 3);
constexpr double kNear = 1, kFar = 10, kTanH = 1, kTanV = 0.5;

double depthOf(const KvGePoint3d& p) { return kEye.z - p.z; }

// The bounds of that frustum written from the camera's own description; with withEnds false the
// near and far bounds are left out.
std::vector<Bound> frustumBounds(bool withEnds) {
  std::vector<Bound> b = {
      [](const KvGePoint3d& p) { return p.x - kEye.x <= depthOf(p) * kTanH + 1e-9; },
      [](const KvGePoint3d& p) { return kEye.x - p.x <= depthOf(p) * kTanH + 1e-9; },
      [](const KvGePoint3d& p) { return p.y - kEye.y <= depthOf(p) * kTanV + 1e-9; },
      [](const KvGePoint3d& p) { return kEye.y - p.y <= depthOf(p) * kTanV + 1e-9; },
  };
  if (withEnds) {
    b.push_back([](const KvGePoint3d& p) { return depthOf(p) >= kNear - 1e-9; });
    b.push_back([](const KvGePoint3d& p) { return depthOf(p) <= kFar + 1e-9; });
  }
  return b;
}

using FrustumCullingTest = CullingTest;

KvSmartPtr<KvGsFrustumCullingVolumeImpl> cameraFrustum(uint32_t planes, bool byVertical) {
  const auto made = KvGsFrustumCullingVolume::staticClass()->newInstance();
  KvSmartPtr<KvGsFrustumCullingVolumeImpl> v(
      dynamic_cast<KvGsFrustumCullingVolumeImpl*>(made.get()));
  if (byVertical)
    v->setFrustumByVerticalAngle(kEye, {0, 0, -2}, {0, 3, 0}, 2 * std::atan(kTanV), 2, planes,
                                 kNear, kFar);
  else
    v->setFrustum(kEye, {0, 0, -2}, {0, 3, 0}, std::numbers::pi / 2, true, 2, planes, kNear, kFar);
  return v;
}

TEST_F(FrustumCullingTest, ANewFrustumHasNoPlanesAndAnswersItsClass) {
  const auto v = newFrustum();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->dynamicClass(), KvGsFrustumCullingVolume::staticClass());
  EXPECT_EQ(v->volumeType(), 1);
  EXPECT_EQ(v->planeCount(), 0u);
  EXPECT_EQ(v->classify(Box({1e5, 1e5, 1e5}, {1e5 + 1, 1e5 + 1, 1e5 + 1})), 2);
}

// Boxes, from each of the three ways of giving the camera, against the corners' verdict.
TEST_F(FrustumCullingTest, BoxesFollowTheirCornersForEveryWayOfGivingTheCamera) {
  const auto byAspect = cameraFrustum(6, false);
  const auto byVertical = cameraFrustum(6, true);
  const auto made = KvGsFrustumCullingVolume::staticClass()->newInstance();
  KvSmartPtr<KvGsFrustumCullingVolumeImpl> byAngles(
      dynamic_cast<KvGsFrustumCullingVolumeImpl*>(made.get()));
  byAngles->setFrustum(kEye, {0, 0, -1}, {0, 1, 0}, std::numbers::pi / 2, false,
                       2 * std::atan(kTanV), 6, kNear, kFar);
  const std::vector<Box> boxes = {
      Box({0.5, 1.5, -2}, {1.5, 2.5, -1}),    // on the axis, depth 4 to 5
      Box({0, 1, -20}, {2, 3, -18}),          // beyond far
      Box({0.5, 1.5, 2.5}, {1.5, 2.5, 3.5}),  // around the eye, before near
      Box({0.5, 1.5, -8}, {1.5, 2.5, -6}),    // across far
      Box({6, 1.5, -3}, {7, 2.5, -2}),        // right of the right side (depth 5 to 6)
      Box({4, 1.5, -3}, {7, 2.5, -2}),        // across the right side
      Box({0.5, 4.1, -1}, {1.5, 5, 0}),       // above the top (depth 3 to 4, top at 1.5 to 2)
      Box({-2, 0.5, -2}, {4, 3.5, -1}),       // inside the field at depth 4 to 5
      Box({-3.5, 2, -1.5}, {-2.5, 2.5, -1}),  // left, crossing the left side
  };
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    const int32_t wanted = cornerOracle(boxes[i].corners(), frustumBounds(true));
    ASSERT_NE(wanted, -1);
    for (const auto* v : {byAspect.get(), byVertical.get(), byAngles.get()}) {
      EXPECT_EQ(v->classify(boxes[i]), wanted);
      EXPECT_EQ(v->intersects(boxes[i]), wanted != 0);
    }
  }
}

// A sphere centred on the axis at depth z keeps z sin(half angle) from each side plane and z - 1
// and 10 - z from the ends; off the axis beyond far its value there decides.
TEST_F(FrustumCullingTest, SpheresAgainstTheirDistancesToEachBound) {
  const auto v = cameraFrustum(6, false);
  const double sinH = std::sin(std::atan(kTanH)), sinV = std::sin(std::atan(kTanV));
  struct Case {
    double depth, r;
  };
  for (const Case& c : {Case{5, 0.5}, Case{5, 2.5}, Case{1.2, 0.1}, Case{1.2, 0.3}, Case{9.5, 0.4},
                        Case{9.5, 0.6}, Case{3, 1.5}}) {
    const double nearest =
        std::min({c.depth * sinH, c.depth * sinV, c.depth - kNear, kFar - c.depth});
    const int32_t wanted = c.r <= nearest ? 2 : 1;
    const Sphere s({kEye.x, kEye.y, kEye.z - c.depth}, c.r);
    EXPECT_EQ(v->classify(s), wanted) << c.depth << " " << c.r;
    EXPECT_TRUE(v->intersects(s));
  }
  // Depth 12: 2 beyond far.
  EXPECT_EQ(v->classify(Sphere({kEye.x, kEye.y, kEye.z - 12}, 1.9)), 0);
  EXPECT_FALSE(v->intersects(Sphere({kEye.x, kEye.y, kEye.z - 12}, 1.9)));
  EXPECT_EQ(v->classify(Sphere({kEye.x, kEye.y, kEye.z - 12}, 2.1)), 1);
  // At depth 4 the right side is at x = 1 + 4: a centre 1 beyond it is sin 45 from the plane.
  EXPECT_EQ(v->classify(Sphere({kEye.x + 5, kEye.y, kEye.z - 4}, 0.7)), 0);
  EXPECT_EQ(v->classify(Sphere({kEye.x + 5, kEye.y, kEye.z - 4}, 0.72)), 1);
}

TEST_F(FrustumCullingTest, OrientedBoxesFollowTheirCorners) {
  const auto v = cameraFrustum(6, false);
  const double c = std::cos(0.5), s = std::sin(0.5);
  const std::vector<OrientedBox> blocks = {
      OrientedBox({0.5, 1.5, -2}, {c, s, 0}, {-s, c, 0}, {0, 0, 1}),
      OrientedBox({0, 1, -20}, {c, 0, s}, {0, 1, 0}, {-s, 0, c}),
      OrientedBox({0.5, 1.5, -8}, {c, s, 0}, {-s, c, 0}, {0, 0, 2}),
      OrientedBox({9, 2, -3}, {c, s, 0}, {-s, c, 0}, {0, 0, 1}),
      OrientedBox({-2, 0.5, -2}, {6, 0, 0}, {0, 3, 0}, {0, 0, 1}),
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    const int32_t wanted = cornerOracle(blocks[i].corners(), frustumBounds(true));
    ASSERT_NE(wanted, -1);
    EXPECT_EQ(v->classify(blocks[i]), wanted);
    EXPECT_EQ(v->intersects(blocks[i]), wanted != 0);
  }
}

// The counts of planes: 9 uses all six; 4 leaves the ends out, so a box between the sides but
// beyond far is not outside; 0 takes every box as inside.
TEST_F(FrustumCullingTest, PlaneCountsDecideWhichPlanesTakePart) {
  const Box beyondFar({0.5, 1.5, -20}, {1.5, 2.5, -18});
  const Box farOff({100, 100, 100}, {101, 101, 101});
  struct Case {
    uint32_t count, used;
    int32_t beyondFar, farOff;
  };
  for (const Case& c : {Case{9, 6, 0, 0}, Case{6, 6, 0, 0}, Case{4, 4, 2, 0}, Case{0, 0, 2, 2}}) {
    SCOPED_TRACE(c.count);
    const auto v = cameraFrustum(c.count, false);
    EXPECT_EQ(v->planeCount(), c.used);
    EXPECT_EQ(v->classify(beyondFar), c.beyondFar);
    EXPECT_EQ(v->classify(farOff), c.farOff);
  }
  const int32_t sidesOnly = cornerOracle(beyondFar.corners(), frustumBounds(false));
  EXPECT_EQ(sidesOnly, 2) << "the oracle agrees the box lies between the sides";
}

TEST_F(FrustumCullingTest, AZeroAspectDisablesTheTopAndBottomOnly) {
  const auto v = newFrustum();
  v->setFrustumByVerticalAngle(kEye, {0, 0, -1}, {0, 1, 0}, 1.0, 0, 6, kNear, kFar);
  const bool wanted[6] = {false, true, false, true, true, true};
  for (uint32_t i = 0; i < 6; ++i)
    EXPECT_EQ(v->isPlaneEnabled(i), wanted[i]) << i;
  // The left and right planes meet on the vertical through the eye: a box off that plane of
  // the eye, left or right, is outside; one across it crosses.
  EXPECT_EQ(v->classify(Box({2, 1.5, -3}, {3, 2.5, -2})), 0);
  EXPECT_EQ(v->classify(Box({0.5, -50, -3}, {1.5, 50, -2})), 1);
}

// A frustum and a primitive moved by the same matrix answer as before the move.
TEST_F(FrustumCullingTest, MovingFrustumAndPrimitivesTogetherKeepsTheAnswer) {
  const KvGeMatrix3d m = KvGeMatrix3d::rotationMatrix(1.1, KvGeVector3d(2, 1, -1), {5, 0, 2}) *
                         KvGeMatrix3d::translationMatrix({-3, 7, 1});
  const auto v = cameraFrustum(6, false);
  const std::vector<OrientedBox> blocks = {
      OrientedBox({0.5, 1.5, -2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}),
      OrientedBox({0.5, 1.5, -8}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}),
      OrientedBox({0, 1, -20}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}),
  };
  const std::vector<Sphere> spheres = {Sphere({1, 2, -2}, 0.5), Sphere({1, 2, -9}, 2),
                                       Sphere({1, 2, -30}, 1)};
  std::vector<int32_t> before;
  for (const OrientedBox& b : blocks)
    before.push_back(v->classify(b));
  for (const Sphere& s : spheres)
    before.push_back(v->classify(s));
  EXPECT_EQ(before, (std::vector<int32_t>{2, 1, 0, 2, 1, 0}));
  v->transformBy(m);
  std::vector<int32_t> after;
  for (const OrientedBox& b : blocks) {
    KvGePoint3d base;
    KvGeVector3d e[3];
    b.block().getBaseAndSides(base, e[0], e[1], e[2]);
    after.push_back(v->classify(OrientedBox(m * base, KvGeMatrix3d::transformVector(m, e[0]),
                                            KvGeMatrix3d::transformVector(m, e[1]),
                                            KvGeMatrix3d::transformVector(m, e[2]))));
  }
  for (const Sphere& s : spheres)
    after.push_back(v->classify(Sphere(m * s.sphere().center(), s.sphere().radius())));
  EXPECT_EQ(after, before);
}

TEST_F(FrustumCullingTest, AssignFromCopiesThePlanesAndABadCameraChangesNothing) {
  const auto v = cameraFrustum(4, false);
  const auto copy = newFrustum();
  copy->assignFrom(v.get());
  EXPECT_EQ(copy->planeCount(), 4u);
  for (const Box& b : {Box({0.5, 1.5, -20}, {1.5, 2.5, -18}), Box({6, 1.5, -3}, {7, 2.5, -2}),
                       Box({4, 1.5, -3}, {7, 2.5, -2})})
    EXPECT_EQ(copy->classify(b), v->classify(b));
  // A zero direction raises before anything changes.
  EXPECT_THROW(copy->setFrustum(kEye, {0, 0, 0}, {0, 1, 0}, 1, true, 1, 6, 1, 2), KvError);
  EXPECT_EQ(copy->planeCount(), 4u);
  // An infinite height (aspect 0 given as the ratio) leaves the sides out instead of raising
  // part way; the ends still bound the volume.
  copy->setFrustum(kEye, {0, 0, -1}, {0, 1, 0}, 1, true, 0, 6, kNear, kFar);
  EXPECT_EQ(copy->planeCount(), 6u);
  EXPECT_EQ(copy->classify(Box({0.5, 1.5, -20}, {1.5, 2.5, -18})), 0);
  EXPECT_TRUE(copy->intersects(Box({0.5, 1.5, -3}, {1.5, 2.5, -2})));
}

TEST_F(FrustumCullingTest, UnknownKindsAreOutside) {
  const auto v = cameraFrustum(0, false);
  for (const int32_t kind : {0, 1, 2, 5}) {
    const OddPrimitive odd(kind);
    EXPECT_FALSE(v->intersects(odd)) << kind;
    EXPECT_EQ(v->classify(odd), 0) << kind;
  }
}

}  // namespace
}  // namespace kvgs_culling_test

// The older ortho clipper over its prism intersector and spatial filter: bypass while inactive,
// rectangles from any two opposite corners, whole primitives passed or dropped by their extents
// and the rest clipped, front and back limits alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiOrthoClipperImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgiorthoclippertest {

using P2 = KvGePoint2d;
using P3 = KvGePoint3d;
using kvgi_pipeline_test::Sink;

class OrthoClipperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    clipper_ = KvRxObjectImpl<KvGiOrthoClipperImpl>::createObject();
    clipper_->setDrawContext(&context_);
    clipper_->outputSide().attachDestination(sink_);
    clipper_->inputSide().attachSource(entry_);
  }
  void TearDown() override {
    if (!clipper_) return;
    clipper_->inputSide().detachSource(entry_);
    clipper_->setDrawContext(nullptr);
  }
  KvGiConveyorGeometry& in() { return entry_.destination(); }
  bool bypassed() const {
    return &entry_.destination() == &static_cast<const KvGiConveyorGeometry&>(sink_);
  }

  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  Sink sink_;
  KvGiConveyorEntryPoint entry_;
  KvSmartPtr<KvGiOrthoClipperImpl> clipper_;
};

TEST_F(OrthoClipperTest, IsBypassedWhileInactiveAndRelinksWhenSwitched) {
  EXPECT_TRUE(bypassed());
  clipper_->setBoundary(KvArray<P2>(), false, 0, true, 5);  // a back plane alone
  EXPECT_FALSE(bypassed());
  clipper_->setBoundary(KvArray<P2>(), false, 0, false, 0);
  EXPECT_TRUE(bypassed());
  // One point is refused and changes nothing.
  EXPECT_THROW(clipper_->setBoundary(KvArray<P2>{{1, 1}}, false, 0, false, 0), KvError);
  EXPECT_TRUE(bypassed());
}

TEST_F(OrthoClipperTest, OnePointIsAnInvalidInputThatKeepsTheBoundaryInForce) {
  clipper_->setBoundary(KvArray<P2>{{0, 0}, {10, 10}}, true, -2, false, 0);
  try {
    clipper_->setBoundary(KvArray<P2>{{1, 1}}, false, 0, true, 4);
    ADD_FAILURE() << "one point accepted";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
  KvArray<P2> points;
  bool lowerOn = false, upperOn = true;
  double lower = 0, upper = 0;
  clipper_->boundary(points, lowerOn, lower, upperOn, upper);
  ASSERT_EQ(points.length(), 2);
  EXPECT_TRUE(points[1].isEqualTo(P2(10, 10)));
  EXPECT_TRUE(lowerOn);
  EXPECT_EQ(lower, -2);
  EXPECT_FALSE(upperOn);
  const P3 across[] = {{-5, 5, 0}, {15, 5, 0}};
  in().polylineProc(2, across, nullptr, nullptr, -1);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_NEAR(sink_.out[0].points[1].x, 10, 1e-9);
}

// The counted form without points is no boundary, as the prism intersector takes it.
TEST_F(OrthoClipperTest, ACountWithoutPointsIsNoBoundary) {
  clipper_->setBoundary(3, nullptr, false, 0, true, 5);
  EXPECT_TRUE(clipper_->isActive());
  KvArray<P2> points{{1, 1}};
  bool lowerOn = true, upperOn = false;
  double lower = 0, upper = 0;
  clipper_->boundary(points, lowerOn, lower, upperOn, upper);
  EXPECT_TRUE(points.isEmpty());
  EXPECT_TRUE(upperOn);
  EXPECT_EQ(upper, 5);
}

// Two corners, or four along the axes in either winding and from either kind of edge, make a
// rectangle; a tilted one, one with an edge of no length, or another count do not.
TEST_F(OrthoClipperTest, OnlyRectanglesAlongTheAxesCountAsRectangular) {
  struct Case {
    const char* name;
    std::vector<P2> points;
    bool rectangular;
  };
  const std::vector<Case> cases = {
      {"two corners", {{10, 0}, {0, 10}}, true},
      {"four, counter-clockwise", {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, true},
      {"four, clockwise", {{0, 0}, {0, 5}, {10, 5}, {10, 0}}, true},
      {"four, from the top right", {{10, 5}, {0, 5}, {0, 0}, {10, 0}}, true},
      {"tilted", {{5, 0}, {10, 5}, {5, 10}, {0, 5}}, false},
      {"edges of no length", {{0, 0}, {10, 0}, {10, 0}, {0, 0}}, false},
      {"a triangle", {{0, 0}, {10, 0}, {0, 5}}, false},
      {"five along the axes", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {0, 5}}, false},
  };
  for (const Case& c : cases) {
    KvArray<P2> points;
    for (const P2& p : c.points)
      points.pushBack(p);
    clipper_->setBoundary(points, false, 0, false, 0);
    EXPECT_EQ(clipper_->isRectangular(), c.rectangular) << c.name;
  }
}

// Storing a destination wires the far end as attaching one does, but leaves the sources where
// they point: an inactive clipper's source still feeds the old destination.
TEST_F(OrthoClipperTest, AStoredDestinationTakesTheOutputButLeavesTheSources) {
  Sink stored;
  clipper_->storeDestination(stored);
  EXPECT_TRUE(bypassed()) << "the source still feeds the old destination";
  clipper_->setBoundary(KvArray<P2>{{0, 0}, {10, 10}}, false, 0, false, 0);
  const P3 across[] = {{-5, 5, 0}, {15, 5, 0}};
  in().polylineProc(2, across, nullptr, nullptr, -1);
  in().circleProc(P3(5, 5, 0), 2, KvGeVector3d(0, 0, 1), nullptr);
  EXPECT_TRUE(sink_.out.empty());
  ASSERT_EQ(stored.out.size(), 2u);
  EXPECT_NEAR(stored.out[0].points[1].x, 10, 1e-9);
  EXPECT_EQ(stored.out[1].kind, "circle") << "inside a rectangle: straight to the destination";
  clipper_->outputSide().attachDestination(sink_);
}

// Extents are the destination's business whatever the clipper's state.
class ExtentsSink : public Sink {
 public:
  void extentsProc(const KvGePoint3d* corners, bool) override { seen.push_back(corners[1]); }
  std::vector<P3> seen;
};

TEST_F(OrthoClipperTest, ExtentsReachTheDestinationInEveryState) {
  ExtentsSink extents;
  clipper_->outputSide().attachDestination(extents);
  const std::vector<std::vector<P2>> boundaries = {
      {}, {{0, 0}, {1, 1}}, {{5, 0}, {10, 5}, {5, 10}, {0, 5}}};
  for (const auto& boundary : boundaries) {
    KvArray<P2> points;
    for (const P2& p : boundary)
      points.pushBack(p);
    clipper_->setBoundary(points, false, 0, false, 0);
    // Far outside any of the boundaries.
    const P3 corners[2] = {{100, 100, 0}, {200, 200, 0}};
    extents.seen.clear();
    in().extentsProc(corners, false);
    ASSERT_EQ(extents.seen.size(), 1u) << boundary.size();
    EXPECT_TRUE(extents.seen[0].isEqualTo(corners[1]));
  }
  clipper_->outputSide().attachDestination(sink_);
}

TEST_F(OrthoClipperTest, ARectangleFromAnyTwoOppositeCornersClipsAlike) {
  const std::vector<std::pair<P2, P2>> corners = {
      {{0, 0}, {10, 10}}, {{10, 10}, {0, 0}}, {{0, 10}, {10, 0}}, {{10, 0}, {0, 10}}};
  for (const auto& [a, b] : corners) {
    SCOPED_TRACE(std::to_string(a.x) + "," + std::to_string(a.y));
    clipper_->setBoundary(KvArray<P2>{a, b}, false, 0, false, 0);
    EXPECT_TRUE(clipper_->isRectangular());
    sink_.out.clear();
    const P3 across[] = {{-5, 5, 0}, {15, 5, 0}};
    in().polylineProc(2, across, nullptr, nullptr, -1);
    ASSERT_EQ(sink_.out.size(), 1u);
    ASSERT_EQ(sink_.out[0].points.size(), 2u);
    EXPECT_NEAR(sink_.out[0].points[0].x, 0, 1e-9);
    EXPECT_NEAR(sink_.out[0].points[1].x, 10, 1e-9);
  }
}

TEST_F(OrthoClipperTest, WholePrimitivesPassOrDropByTheirExtents) {
  clipper_->setBoundary(KvArray<P2>{{0, 0}, {10, 10}}, false, 0, false, 0);
  const KvGeVector3d up(0, 0, 1);
  in().circleProc(P3(5, 5, 0), 2, up, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].kind, "circle");  // inside a rectangle: passed as it is
  sink_.out.clear();
  in().circleProc(P3(50, 5, 0), 2, up, nullptr);
  EXPECT_TRUE(sink_.out.empty());
  // Across the edge: tessellated and cut, every point inside.
  in().circleProc(P3(10, 5, 0), 2, up, nullptr);
  ASSERT_FALSE(sink_.out.empty());
  for (const auto& p : sink_.out) {
    EXPECT_NE(p.kind, "circle");
    for (const P3& q : p.points)
      EXPECT_LE(q.x, 10 + 1e-9);
  }
  // A rotated square is not a rectangle along the axes: inside primitives are clipped exactly
  // (and come through whole).
  clipper_->setBoundary(KvArray<P2>{{5, 0}, {10, 5}, {5, 10}, {0, 5}}, false, 0, false, 0);
  EXPECT_FALSE(clipper_->isRectangular());
  sink_.out.clear();
  const P3 inside[] = {{4, 5, 0}, {6, 5, 0}};
  in().polylineProc(2, inside, nullptr, nullptr, -1);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_NEAR(sink_.out[0].points[1].x, 6, 1e-12);
}

TEST_F(OrthoClipperTest, FrontAndBackPlanesAloneCutAlongZ) {
  clipper_->setBoundary(KvArray<P2>(), true, -1, true, 1);
  const P3 steep[] = {{0, 0, -3}, {0, 0, 3}};
  in().polylineProc(2, steep, nullptr, nullptr, -1);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_NEAR(sink_.out[0].points.front().z, -1, 1e-12);
  EXPECT_NEAR(sink_.out[0].points.back().z, 1, 1e-12);
  sink_.out.clear();
  // A shell wholly behind the back plane is dropped; one between the planes passes.
  const P3 tri[] = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
  const int32_t faces[] = {3, 0, 1, 2};
  in().shellProc(3, tri, 4, faces, nullptr, nullptr, nullptr);
  EXPECT_TRUE(sink_.out.empty());
  const P3 mid[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  in().shellProc(3, mid, 4, faces, nullptr, nullptr, nullptr);
  EXPECT_EQ(sink_.out.size(), 1u);
  // The settings read back as given.
  KvArray<P2> points;
  bool lowerOn = false, upperOn = false;
  double lower = 0, upper = 0;
  clipper_->boundary(points, lowerOn, lower, upperOn, upper);
  EXPECT_TRUE(points.isEmpty());
  EXPECT_TRUE(lowerOn && upperOn);
  EXPECT_EQ(lower, -1);
  EXPECT_EQ(upper, 1);
}

// A bounds block asked of the clipper is answered by its prism intersector: a block beside the
// boundary is reported clipped and outside, one within it untouched.
TEST_F(OrthoClipperTest, BoundsBlocksAreAnsweredByThePrism) {
  clipper_->setBoundary(KvArray<P2>{{0, 0}, {10, 10}}, false, 0, false, 0);
  struct Case {
    P3 lo, hi;
    uint32_t expected;
  };
  using Prism = KvGiOrthoPrismIntersectorImpl;
  const Case cases[] = {
      {{20, 20, 0}, {30, 30, 1}, Prism::kSomeClipped | Prism::kBlockOutside},
      {{2, 2, 0}, {3, 3, 1}, 0},
      {{5, 5, 0}, {15, 6, 1}, Prism::kSomeClipped},
  };
  for (const Case& c : cases) {
    KvGeBoundBlock3d block(c.lo, c.hi);
    uint32_t flags = 0;
    in().boundaryBlockProc(block, flags);
    EXPECT_EQ(flags, c.expected) << c.lo.x;
  }
}

}  // namespace kvgiorthoclippertest

namespace kvgiorthoclippertest {

// Answers one tolerance for every query and keeps what it was asked.
class RecordingDeviation : public KvGiDeviation {
 public:
  explicit RecordingDeviation(double value) : value_(value) {}
  double deviation(int32_t type, const KvGePoint3d&) const override {
    asked.push_back(type);
    return value_;
  }
  mutable std::vector<int32_t> asked;

 private:
  double value_;
};

// The largest distance between the circle and the chords the clipper sent on: how far each
// chord's midpoint lies inside the circle.
double largestSagitta(const std::vector<kvgi_pipeline_test::Primitive>& out, const P3& center,
                      double radius, size_t& points) {
  double worst = 0;
  points = 0;
  for (const auto& p : out) {
    points += p.points.size();
    for (size_t i = 0; i + 1 < p.points.size(); ++i) {
      const P3& a = p.points[i];
      const P3& b = p.points[i + 1];
      const double mx = 0.5 * (a.x + b.x) - center.x, my = 0.5 * (a.y + b.y) - center.y;
      worst = std::max(worst, radius - std::sqrt(mx * mx + my * my));
    }
  }
  return worst;
}

// A circle cut by the boundary is broken down to the tolerance the clipper was given: asked of
// a source for circles (kind 0), or taken from the values given per kind.
TEST_F(OrthoClipperTest, CutCurvesFollowTheDeviationGiven) {
  clipper_->setBoundary(KvArray<P2>{{0, 0}, {10, 10}}, false, 0, false, 0);
  const P3 center(10, 5, 0);
  const double radius = 2;
  RecordingDeviation fine(1e-3);
  clipper_->setDeviation(&fine);
  in().circleProc(center, radius, KvGeVector3d(0, 0, 1), nullptr);
  ASSERT_FALSE(sink_.out.empty());
  ASSERT_FALSE(fine.asked.empty());
  for (int32_t type : fine.asked)
    EXPECT_EQ(type, 0);
  size_t finePoints = 0;
  EXPECT_LE(largestSagitta(sink_.out, center, radius, finePoints), 1e-3 + 1e-9);

  sink_.out.clear();
  fine.asked.clear();
  clipper_->setDeviation(KvArray<double>{0.25, 0.25, 0.25, 0.25, 0.25});
  in().circleProc(center, radius, KvGeVector3d(0, 0, 1), nullptr);
  ASSERT_FALSE(sink_.out.empty());
  EXPECT_TRUE(fine.asked.empty());  // the values replace the source
  size_t coarsePoints = 0;
  const double coarse = largestSagitta(sink_.out, center, radius, coarsePoints);
  EXPECT_LE(coarse, 0.25 + 1e-9);
  EXPECT_GT(coarse, 1e-3);
  EXPECT_LT(coarsePoints, finePoints);
  // Every point still lies within the boundary.
  for (const auto& p : sink_.out)
    for (const P3& q : p.points)
      EXPECT_LE(q.x, 10 + 1e-9);
}

}  // namespace kvgiorthoclippertest

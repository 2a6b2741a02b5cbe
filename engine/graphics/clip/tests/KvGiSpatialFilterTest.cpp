// The spatial filter: a table of extents against boxes and limits, and whole primitives routed to
// the inside, intersecting and outside outputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvGiConveyorClasses.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiSpatialFilterImpl.h"

namespace kvgispatialfiltertest {

using P3 = KvGePoint3d;
// The pipeline sink, also keeping construction lines.
class Sink : public kvgi_pipeline_test::Sink {
 public:
  void xlineProc(const P3& p1, const P3& p2) override {
    kvgi_pipeline_test::Primitive p;
    p.kind = "xline";
    p.points = {p1, p2};
    out.push_back(p);
  }
};

class SpatialFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    filter_ = KvRxObjectImpl<KvGiSpatialFilterImpl>::createObject();
    filter_->setDrawContext(&context_);
    filter_->insideOutput().attachDestination(inside_);
    filter_->intersectingOutput().attachDestination(intersecting_);
    filter_->outsideOutput().attachDestination(outside_);
    filter_->inputSide().attachSource(entry_);
  }
  void TearDown() override {
    if (filter_) {
      filter_->inputSide().detachSource(entry_);
      filter_->setDrawContext(nullptr);
    }
  }
  // Which sinks a primitive reached: "i", "x", "o".
  std::string reached() {
    std::string s;
    if (!inside_.out.empty()) s += "i";
    if (!intersecting_.out.empty()) s += "x";
    if (!outside_.out.empty()) s += "o";
    inside_.out.clear();
    intersecting_.out.clear();
    outside_.out.clear();
    return s;
  }
  KvGiConveyorGeometry& in() { return entry_.destination(); }

  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  Sink inside_, intersecting_, outside_;
  KvGiConveyorEntryPoint entry_;
  KvSmartPtr<KvGiSpatialFilterImpl> filter_;
};

TEST_F(SpatialFilterTest, ClassifiesExtentsInclusivelyAndSeparatesStrictly) {
  struct Case {
    const char* name;
    bool box, lower, upper;
    P3 a, b;
    KvGiSpatialFilterImpl::Route route;
  };
  using R = KvGiSpatialFilterImpl;
  const Case cases[] = {
      {"equal to the box edges", true, false, false, {0, 0, 5}, {10, 10, 5}, R::kInside},
      {"within", true, false, false, {2, 2, 0}, {3, 3, 0}, R::kInside},
      {"sharing an edge from outside",
       true,
       false,
       false,
       {10, 0, 0},
       {12, 5, 0},
       R::kIntersecting},
      {"overlapping", true, false, false, {8, 8, 0}, {12, 12, 0}, R::kIntersecting},
      {"beside", true, false, false, {10.5, 0, 0}, {12, 5, 0}, R::kOutside},
      {"no box, at the lower limit", false, true, false, {50, 50, 1}, {60, 60, 3}, R::kInside},
      {"no box, across the lower limit",
       false,
       true,
       false,
       {50, 50, 0},
       {60, 60, 3},
       R::kIntersecting},
      {"no box, below the lower limit",
       false,
       true,
       false,
       {50, 50, -3},
       {60, 60, 0.5},
       R::kOutside},
      {"above the upper limit", true, false, true, {2, 2, 5}, {3, 3, 6}, R::kOutside},
      {"nothing measured",
       true,
       false,
       false,
       {1e20, 1e20, 1e20},
       {-1e20, -1e20, -1e20},
       R::kOutside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeExtents2d box;
    if (c.box) box = KvGeExtents2d(KvGePoint2d(0, 0), KvGePoint2d(10, 10));
    filter_->setBox(box, c.lower, 1, c.upper, 4);
    EXPECT_EQ(filter_->classify(KvGeExtents3d(c.a, c.b)), c.route);
  }
}

TEST_F(SpatialFilterTest, RoutesWholePrimitivesByTheirExtents) {
  filter_->setBox(KvGeExtents2d(KvGePoint2d(0, 0), KvGePoint2d(10, 10)), false, 0, false, 0);
  const P3 inside[] = {{1, 1, 0}, {9, 9, 0}};
  const P3 across[] = {{5, 5, 0}, {15, 5, 0}};
  const P3 away[] = {{20, 20, 0}, {30, 20, 0}};
  in().polylineProc(2, inside, nullptr, nullptr, -1);
  EXPECT_EQ(reached(), "i");
  in().polylineProc(2, across, nullptr, nullptr, -1);
  ASSERT_EQ(intersecting_.out.size(), 1u);
  EXPECT_EQ(intersecting_.out[0].points.size(), 2u);  // passed whole, not clipped
  EXPECT_EQ(reached(), "x");
  in().polylineProc(2, away, nullptr, nullptr, -1);
  EXPECT_EQ(reached(), "o");
  in().circleProc(P3(5, 5, 0), 2, KvGeVector3d(0, 0, 1), nullptr);
  EXPECT_EQ(reached(), "i");
  in().circleProc(P3(9, 5, 0), 2, KvGeVector3d(0, 0, 1), nullptr);
  EXPECT_EQ(reached(), "x");
  // A construction line is intersecting even where it misses the box.
  in().xlineProc(P3(100, 100, 0), P3(101, 100, 0));
  EXPECT_EQ(reached(), "x");
  // An empty polyline has no extents: outside only.
  in().polylineProc(0, inside, nullptr, nullptr, -1);
  EXPECT_EQ(reached(), "o");
}

TEST_F(SpatialFilterTest, WithoutABoxOrLimitsTheFilterIsTransparent) {
  filter_->setBox(KvGeExtents2d(), false, 0, false, 0);
  EXPECT_FALSE(filter_->isActive());
  const P3 far[] = {{1e6, 1e6, 0}, {2e6, 1e6, 0}};
  in().polylineProc(2, far, nullptr, nullptr, -1);
  EXPECT_EQ(reached(), "i");
  in().polylineProc(0, far, nullptr, nullptr, -1);
  EXPECT_EQ(reached(), "i");
}

}  // namespace kvgispatialfiltertest

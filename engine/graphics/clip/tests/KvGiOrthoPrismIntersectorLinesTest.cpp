// The prism intersector as a node: boundary and limits set together, bypass while inactive, the
// status word, and the exact clipping of polylines (with extrusions), construction lines and rays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGiOrthoPrismIntersectorImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgiorthoprismintersectorlinestest {

using P2 = KvGePoint2d;
using P3 = KvGePoint3d;
using V3 = KvGeVector3d;

// Keeps polylines (with their extrusion), rays and construction lines as text.
class Sink : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t count, const P3* points, const V3*, const V3* extrusion,
                    intptr_t marker) override {
    std::string s = "polyline";
    for (int32_t i = 0; i < count; ++i) {
      s += " " + show(points[i]);
      maxX = std::max(maxX, points[i].x);
    }
    if (extrusion) s += " e" + show(P3::kOrigin + *extrusion);
    if (marker != -1) s += " m" + std::to_string(marker);
    out.push_back(s);
  }
  void rayProc2(const P3& base, const V3& d) override {
    out.push_back("ray " + show(base) + " " + show(P3::kOrigin + d * (1.0 / d.length())));
  }
  void xlineProc2(const P3& base, const V3& d) override {
    out.push_back("xline " + show(base) + " " + show(P3::kOrigin + d));
  }
  void circleProc(const P3& center, double radius, const V3&, const V3*) override {
    out.push_back("circle " + show(center) + " r" + std::to_string(int(radius)));
  }
  void circArcProc(const P3& center, double radius, const V3&, const V3&, double, int32_t,
                   const V3*) override {
    out.push_back("arc " + show(center) + " r" + std::to_string(int(radius)));
  }
  void shellProc(int32_t, const P3*, int32_t, const int32_t*, const KvGiEdgeData*,
                 const KvGiFaceData*, const KvGiVertexData*) override {
    out.push_back("shell");
  }
  static std::string show(const P3& p) {
    const auto snap = [](double v) { return std::fabs(v) < 1e-9 ? 0.0 : v; };
    char buf[80];
    std::snprintf(buf, sizeof buf, "(%g,%g,%g)", snap(p.x), snap(p.y), snap(p.z));
    return buf;
  }
  std::vector<std::string> out;
  double maxX = -1e300;
};

class PrismLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    node_ = KvRxObjectImpl<KvGiOrthoPrismIntersectorImpl>::createObject();
    node_->setDrawContext(&context_);
    node_->outputSide().attachDestination(sink_);
    node_->inputSide().attachSource(entry_);
  }
  void TearDown() override {
    node_->inputSide().detachSource(entry_);
    node_->setDrawContext(nullptr);
  }
  KvGiConveyorGeometry& in() { return entry_.destination(); }
  std::string drawn() {
    std::string s;
    for (const std::string& line : sink_.out) s += (s.empty() ? "" : "; ") + line;
    sink_.out.clear();
    return s;
  }

  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  Sink sink_;
  KvGiConveyorEntryPoint entry_;
  KvSmartPtr<KvGiOrthoPrismIntersectorImpl> node_;
};

TEST_F(PrismLinesTest, BypassesWhileInactiveAndKeepsItsSettings) {
  EXPECT_FALSE(node_->isActive());
  EXPECT_EQ(&entry_.destination(), static_cast<KvGiConveyorGeometry*>(&sink_));
  node_->setBoundary(KvArray<P2>{{0, 0}, {10, 10}}, false, 0, true, 5);
  EXPECT_TRUE(node_->isActive());
  EXPECT_EQ(&entry_.destination(), static_cast<KvGiConveyorGeometry*>(node_.get()));
  EXPECT_THROW(node_->setBoundary(KvArray<P2>{{1, 1}}, true, 0, true, 1), KvError);
  KvArray<P2> points;
  bool clipLower = true, clipUpper = false;
  double lower = 7, upper = 0;
  node_->boundary(points, clipLower, lower, clipUpper, upper);
  EXPECT_EQ(points.length(), 2);
  EXPECT_FALSE(clipLower);
  EXPECT_TRUE(clipUpper);
  EXPECT_EQ(upper, 5.0);
  node_->setBoundary(KvArray<P2>(), false, 0, false, 0);
  EXPECT_FALSE(node_->isActive());
  EXPECT_EQ(&entry_.destination(), static_cast<KvGiConveyorGeometry*>(&sink_));
}

TEST_F(PrismLinesTest, AStoredDestinationTakesTheOutputButLeavesTheSources) {
  Sink stored;
  node_->storeDestination(stored);
  EXPECT_EQ(&entry_.destination(), static_cast<KvGiConveyorGeometry*>(&sink_));
  node_->setBoundary(KvArray<P2>{{0, 0}, {10, 10}}, false, 0, false, 0);
  const P3 across[2] = {{-5, 5, 0}, {15, 5, 0}};
  in().polylineProc(2, across, nullptr, nullptr, -1);
  EXPECT_TRUE(sink_.out.empty());
  ASSERT_EQ(stored.out.size(), 1u);
  EXPECT_EQ(stored.out[0], "polyline (0,5,0) (10,5,0)");
  node_->outputSide().attachDestination(sink_);
}

TEST_F(PrismLinesTest, ClipsLinesAndRaysKeepingOpenEndsOpen) {
  struct Case {
    const char* name;
    std::vector<P2> boundary;
    bool clipLower, clipUpper;
    int kind;  // 0 xline, 1 ray
    P3 base;
    V3 direction;
    const char* want;
    bool clipped;
  };
  const std::vector<P2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<P2> rect = {{10, 10}, {0, 0}};
  const Case cases[] = {
      {"construction line across a square", square, false, false, 0, {-5, 5, 0}, {1, 0, 0},
       "polyline (0,5,0) (10,5,0)", true},
      {"construction line across a rectangle", rect, false, false, 0, {-5, 5, 0}, {1, 0, 0},
       "polyline (0,5,0) (10,5,0)", true},
      {"ray from inside a square", square, false, false, 1, {5, 5, 0}, {1, 0, 0},
       "polyline (5,5,0) (10,5,0)", true},
      {"ray from outside towards a square", square, false, false, 1, {-5, 5, 0}, {1, 0, 0},
       "polyline (0,5,0) (10,5,0)", true},
      {"ray pointing away from a square", square, false, false, 1, {-5, 5, 0}, {-1, 0, 0}, "",
       true},
      {"construction line missing a square", square, false, false, 0, {-5, 20, 0}, {1, 0, 0},
       "", true},
      {"level construction line between limits", {}, true, true, 0, {0, 0, 1}, {1, 0, 0},
       "xline (0,0,1) (1,0,0)", false},
      {"level ray between limits", {}, true, true, 1, {0, 0, 1}, {0, 1, 0},
       "ray (0,0,1) (0,1,0)", false},
      {"rising construction line cut by the limits", {}, true, true, 0, {0, 0, 0}, {1, 0, 1},
       "polyline (-2,0,-2) (2,0,2)", true},
      {"rising ray keeps its open end below the upper limit", {}, false, true, 1, {0, 0, -8},
       {1, 0, 1}, "polyline (0,0,-8) (10,0,2)", true},
      {"falling ray stays open downwards", {}, false, true, 1, {0, 0, 0}, {1, 0, -1},
       "ray (0,0,0) (0.707107,0,-0.707107)", false},
      {"vertical line inside a square", square, true, true, 0, {5, 5, 0}, {0, 0, 1},
       "polyline (5,5,-2) (5,5,2)", true},
      {"vertical line outside a square", square, true, true, 0, {15, 5, 0}, {0, 0, 1}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<P2> boundary;
    for (const P2& p : c.boundary) boundary.pushBack(p);
    node_->setBoundary(boundary, c.clipLower, -2, c.clipUpper, 2);
    node_->resetClipStatus();
    if (c.kind == 0)
      in().xlineProc2(c.base, c.direction);
    else
      in().rayProc2(c.base, c.direction);
    EXPECT_EQ(drawn(), c.want);
    EXPECT_EQ(node_->clipStatus(), c.clipped ? 8 : 0);
  }
}

TEST_F(PrismLinesTest, ClipsPolylinesAndTheirExtrusions) {
  node_->setBoundary(KvArray<P2>{{0, 0}, {10, 10}}, true, 0, true, 2);
  const P3 across[2] = {{-5, 5, 1}, {15, 5, 1}};
  in().polylineProc(2, across, nullptr, nullptr, 40);
  EXPECT_EQ(drawn(), "polyline (0,5,1) (10,5,1) m40");
  EXPECT_EQ(node_->clipStatus(), 8);
  node_->resetClipStatus();
  EXPECT_EQ(node_->clipStatus(), 0);

  const P3 inside[3] = {{1, 1, 1}, {2, 1, 1}, {2, 2, 1}};
  in().polylineProc(3, inside, nullptr, nullptr, -1);
  EXPECT_EQ(drawn(), "polyline (1,1,1) (2,1,1) (2,2,1)");
  EXPECT_EQ(node_->clipStatus(), 0);

  // Flat, extruded through both limits: cut in plan, the extrusion shortened to the slab and
  // the points moved up to the lower limit.
  const V3 up(0, 0, 4);
  const P3 flat[2] = {{-5, 5, -1}, {5, 5, -1}};
  in().polylineProc(2, flat, nullptr, &up, -1);
  EXPECT_EQ(drawn(), "polyline (0,5,0) (5,5,0) e(0,0,2)");
  EXPECT_EQ(node_->clipStatus(), 8);

  // Extruded wholly above the slab: nothing.
  const P3 high[2] = {{1, 1, 5}, {2, 2, 5}};
  node_->resetClipStatus();
  in().polylineProc(2, high, nullptr, &up, -1);
  EXPECT_EQ(drawn(), "");
  EXPECT_EQ(node_->clipStatus(), 8);

  // Not flat: the simplifier extrudes it first (in wireframe, into the wires of a mesh), whose
  // pieces are clipped: the wire up from the first point stops at the upper limit.
  const P3 sloped[2] = {{1, 1, 0.5}, {2, 2, 1.5}};
  in().polylineProc(2, sloped, nullptr, &up, -1);
  const std::string out = drawn();
  EXPECT_NE(out.find("polyline (1,1,0.5) (1,1,2)"), std::string::npos) << out;
  EXPECT_EQ(out.find(" e("), std::string::npos) << out;
}

// Inside in plan but extruded beyond a limit, a polyline loses thickness: that is a cut, so a
// thick circle arrives as its clipped tessellation rather than whole.
TEST_F(PrismLinesTest, AnExtrusionShortenedByTheLimitsCountsAsACut) {
  KvArray<double> deviations;
  deviations.resize(5, 0.0);
  node_->setDeviationValues(deviations);
  node_->setBoundary(KvArray<P2>{{0, 0}, {10, 10}}, true, 0, true, 2);
  const V3 up(0, 0, 4);
  const P3 inside[2] = {{1, 1, 1}, {2, 2, 1}};
  in().polylineProc(2, inside, nullptr, &up, -1);
  EXPECT_EQ(drawn(), "polyline (1,1,1) (2,2,1) e(0,0,1)");
  EXPECT_EQ(node_->clipStatus(), 8);
  EXPECT_TRUE(node_->polylineClippedFlag());
  node_->resetClipStatus();
  in().circleProc(P3(5, 5, 1), 2, V3(0, 0, 1), &up);
  const std::string out = drawn();
  EXPECT_EQ(out.find("circle"), std::string::npos) << out;
  EXPECT_NE(out.find(" e(0,0,1)"), std::string::npos) << out;
}

TEST_F(PrismLinesTest, LimitsAloneClassifyWholePolylines) {
  node_->setBoundary(KvArray<P2>(), true, 0, true, 2);
  const P3 inRange[2] = {{100, 0, 0}, {200, 0, 2}};
  in().polylineProc(2, inRange, nullptr, nullptr, -1);
  EXPECT_EQ(drawn(), "polyline (100,0,0) (200,0,2)");
  EXPECT_FALSE(node_->polylineClippedFlag());
  const P3 above[2] = {{0, 0, 3}, {1, 0, 4}};
  in().polylineProc(2, above, nullptr, nullptr, -1);
  EXPECT_EQ(drawn(), "");
  EXPECT_TRUE(node_->polylineClippedFlag());
  const P3 across[2] = {{0, 0, 1}, {1, 0, 3}};
  in().polylineProc(2, across, nullptr, nullptr, -1);
  EXPECT_EQ(drawn(), "polyline (0,0,1) (0.5,0,2)");
  EXPECT_TRUE(node_->polylineClippedFlag());
}

TEST_F(PrismLinesTest, CurvesPassWholeOrArriveAsTheirClippedTessellation) {
  KvArray<double> deviations;
  deviations.resize(5, 0.0);
  node_->setDeviationValues(deviations);
  node_->setBoundary(KvArray<P2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false, 0, false, 0);
  const V3 up(0, 0, 1);
  in().circleProc(P3(5, 5, 0), 2, up, nullptr);
  EXPECT_EQ(drawn(), "circle (5,5,0) r2");
  EXPECT_EQ(node_->clipStatus(), 0);
  in().circArcProc(P3(5, 5, 0), 3, up, V3(1, 0, 0), 3.0, 0, nullptr);
  EXPECT_EQ(drawn(), "arc (5,5,0) r3");
  EXPECT_EQ(node_->clipStatus(), 0);
  in().circleProc(P3(50, 5, 0), 2, up, nullptr);
  EXPECT_EQ(drawn(), "");
  EXPECT_EQ(node_->clipStatus(), 8);
  // Across the boundary: the tessellation, cut at x = 10.
  sink_.maxX = -1e300;
  in().circleProc(P3(10, 5, 0), 2, up, nullptr);
  const std::string cut = drawn();
  EXPECT_EQ(cut.find("circle"), std::string::npos) << cut;
  EXPECT_NE(cut.find("polyline"), std::string::npos) << cut;
  EXPECT_NEAR(sink_.maxX, 10.0, 1e-9);
}

}  // namespace kvgiorthoprismintersectorlinestest

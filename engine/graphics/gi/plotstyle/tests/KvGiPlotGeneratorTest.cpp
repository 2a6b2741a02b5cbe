#include "KvGiPlotGeneratorImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include "KvGeEllipArc3d.h"
#include "KvGeHatchStrokes.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiFaceData.h"
#include "KvGeLine3d.h"
#include "KvGePoint2d.h"
#include "KvGeMatrix3d.h"
#include "KvGiPolyline.h"
#include "KvGeLineSeg2d.h"
#include "KvGiModuleClasses.h"
#include "KvGePolylineDistance.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvGiTextStyle.h"
#include "KvPsFillPatterns.h"
#include "KvTestSupport.h"

namespace kvgiplotgeneratortest {
namespace {

using kvgi_pipeline_test::Primitive;
constexpr double kPi = std::numbers::pi;
// The context flag under which circles, arcs and ellipses may pass as curves.
constexpr uint32_t kKeepsCurves = 0x200;

// The pipeline sink with arcs and the fill type each polygon arrived with.
class Sink : public kvgi_pipeline_test::Sink {
 public:
  explicit Sink(kvgi_pipeline_test::Context& context) : context_(context) {}
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override {
    kvgi_pipeline_test::Sink::polygonProc(count, points, normal, extrusion);
    polygonFills.push_back(context_.traits_.data.fillType);
  }
  void circArcProc(const KvGePoint3d& center, double, const KvGeVector3d&, const KvGeVector3d&,
                   double, int32_t, const KvGeVector3d*) override {
    Primitive p;
    p.kind = "arc";
    p.points = {center};
    out.push_back(p);
  }
  void textProc(const KvGePoint3d& position, const KvGeVector3d&, const KvGeVector3d&,
                const KvChar*, int32_t, bool, const KvGiTextStyle*,
                const KvGeVector3d*) override {
    Primitive p;
    p.kind = "text";
    p.points = {position};
    out.push_back(p);
  }
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    kvgi_pipeline_test::Sink::polylineProc(count, points, normal, extrusion, marker);
    out.back().normal = normal ? *normal : KvGeVector3d();
  }
  void nurbsProc(const KvGeNurbCurve3d&) override {
    Primitive p;
    p.kind = "nurbs";
    out.push_back(p);
  }
  std::vector<int32_t> polygonFills;

 private:
  kvgi_pipeline_test::Context& context_;
};

class PlotGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    made_ = KvGiPlotGenerator::staticClass()->newInstance();
    node_ = dynamic_cast<KvGiPlotGeneratorImpl*>(made_.get());
    ASSERT_NE(node_, nullptr) << "the class makes the plot generator";
    node_->setDrawContext(&context_);
    node_->outputSide().attachDestination(sink_);
    node_->inputSide().attachSource(entry_);
  }
  void TearDown() override {
    if (node_) node_->inputSide().detachSource(entry_);
  }
  KvGiConveyorGeometry& in() { return entry_.destination(); }
  void style(int16_t linetype, double lineweight = -1.0, int16_t fill = 73, bool adaptive = false,
             int16_t endStyle = 4) {
    KvPsPlotStyleData data;
    data.linetype = linetype;
    data.lineweight = lineweight;
    data.fillStyle = fill;
    data.adaptiveLinetype = adaptive;
    data.endStyle = endStyle;
    node_->setPlotStyle(data);
  }
  std::vector<double> lengths() const {
    std::vector<double> out;
    for (const Primitive& p : sink_.out) {
      double l = 0.0;
      for (size_t i = 1; i < p.points.size(); ++i) l += p.points[i].distanceTo(p.points[i - 1]);
      out.push_back(l);
    }
    return out;
  }

  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  Sink sink_{context_};
  KvGiConveyorEntryPoint entry_;
  KvRxObjectPtr made_;
  KvGiPlotGeneratorImpl* node_ = nullptr;
};

// With the default plot style lines and curves reach the destination as they were drawn.
TEST_F(PlotGeneratorTest, TheDefaultStyleChangesNothing) {
  EXPECT_EQ(node_->plotStyle().linetype, 31);
  context_.flags = kKeepsCurves;
  const KvGePoint3d points[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(3, 0, 0), KvGePoint3d(3, 4, 1)};
  const KvGeVector3d up(0, 0, 1);
  in().polylineProc(3, points, &up, nullptr, 12);
  in().circleProc(KvGePoint3d(1, 1, 0), 2.0, up, nullptr);
  ASSERT_EQ(sink_.out.size(), 2u);
  EXPECT_EQ(sink_.out[0].kind, "polyline");
  ASSERT_EQ(sink_.out[0].points.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sink_.out[0].points[size_t(i)].isEqualTo(points[i]));
  EXPECT_EQ(sink_.out[0].marker, -1);
  EXPECT_FALSE(sink_.out[0].hasExtrusion);
  EXPECT_EQ(sink_.out[0].normal.length(), 0.0) << "no normal";
  EXPECT_EQ(sink_.out[1].kind, "circle2");
  EXPECT_DOUBLE_EQ(sink_.out[1].radius, 2.0);
}

// Off, the sources deliver straight to the destination; on again, through the node.
TEST_F(PlotGeneratorTest, DisablingRoutesAroundTheNode) {
  EXPECT_TRUE(node_->isEnabled());
  EXPECT_NE(&in(), &sink_);
  node_->enable(false);
  EXPECT_FALSE(node_->isEnabled());
  EXPECT_EQ(&in(), &sink_);
  node_->enable(true);
  EXPECT_NE(&in(), &sink_);
}

// Lineweights become device units at the resolution; up to 1.25 units lines are thin.
TEST_F(PlotGeneratorTest, WidthsUpTo125DeviceUnitsAreThin) {
  const struct {
    double resolution, lineweight, width;
    bool wide;
  } kCases[] = {
      {1.25, 25.4, 1.25, false},
      {1.2500001, 25.4, 1.2500001, true},
      {100.0, 2.54, 10.0, true},
      {100.0, -1.0, -100.0 / 25.4, false},
  };
  context_.flags = kKeepsCurves;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.resolution);
    sink_.out.clear();
    node_->setResolution(c.resolution);
    style(31, c.lineweight);
    EXPECT_DOUBLE_EQ(node_->deviceLineweight(), c.width);
    in().circleProc(KvGePoint3d(0, 0, 0), 5.0, KvGeVector3d(0, 0, 1), nullptr);
    ASSERT_EQ(sink_.out.size(), 1u);
    EXPECT_EQ(sink_.out[0].kind, c.wide ? "polygon" : "circle2");
  }
}

TEST_F(PlotGeneratorTest, ALinetypePastTheTableIsRefused) {
  EXPECT_EQ(errorRaisedBy([&] { style(32); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { style(-2); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { style(30); }), eOk);
}

// Plot-style linetype 1 (16, -9 hundredths of an inch) at 100 dpi on a line of 100 units: the
// pattern is fitted, four dashes of 16 starting every 25.
TEST_F(PlotGeneratorTest, PlotStyleDashesAreFittedToEachLine) {
  node_->setResolution(100.0);
  style(1);
  const KvGePoint3d points[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(100, 0, 0)};
  in().polylineProc(2, points, nullptr, nullptr, -1);
  ASSERT_EQ(sink_.out.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink_.out[i].kind, "polyline");
    EXPECT_NEAR(sink_.out[i].points.front().x, 25.0 * double(i), 1e-9);
    EXPECT_NEAR(lengths()[i], 16.0, 1e-9);
  }
  // A line shorter than the pattern is drawn whole.
  sink_.out.clear();
  const KvGePoint3d shortLine[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0)};
  in().polylineProc(2, shortLine, nullptr, nullptr, -1);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_NEAR(lengths()[0], 10.0, 1e-12);
}

// In a hidden-line view a segment drawn right to left, or downwards, is dashed as the same
// segment drawn the other way, so that an edge two faces share gets one set of dashes.
TEST_F(PlotGeneratorTest, HiddenLineViewsDashSharedEdgesAlike) {
  node_->setResolution(100.0);
  style(1);  // 16, -9: fitted 4 times into 90 at 0.9
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> view = KvGsViewWrapperMinimalImpl::createNew();
  context_.view = view.get();
  // The dashes as spans along the segment's own direction of travel (x, or y for upright ones).
  const auto spans = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
    sink_.out.clear();
    const KvGePoint3d segment[2] = {a, b};
    in().polylineProc(2, segment, nullptr, nullptr, -1);
    std::vector<std::pair<double, double>> out;
    const bool upright = std::fabs(a.x - b.x) < 1e-9;
    for (const Primitive& p : sink_.out) {
      const double u = upright ? p.points.front().y : p.points.front().x;
      const double v = upright ? p.points.back().y : p.points.back().x;
      out.push_back({std::min(u, v), std::max(u, v)});
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto same = [](const std::vector<std::pair<double, double>>& x,
                       const std::vector<std::pair<double, double>>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (std::fabs(x[i].first - y[i].first) > 1e-9 || std::fabs(x[i].second - y[i].second) > 1e-9)
        return false;
    return true;
  };
  const KvGePoint3d o(0, 0, 0), right(90, 0, 0), up(0, 90, 0);
  for (const int32_t mode : {0, 2}) {
    SCOPED_TRACE(mode);
    view->assignMode(mode);
    node_->setDrawContext(&context_);
    const auto forward = spans(o, right);
    ASSERT_EQ(forward.size(), 4u);
    EXPECT_EQ(same(spans(right, o), forward), mode == 2) << "right to left";
    EXPECT_EQ(same(spans(up, o), spans(o, up)), mode == 2) << "downwards";
  }
  context_.view = nullptr;
  node_->setDrawContext(&context_);
}

// Adaptive: a segment shorter than one scaled pattern gets exactly one, centred on it; the
// applier's scale is the same before and after.
TEST_F(PlotGeneratorTest, AdaptivePatternsFitOnceIntoShortSegments) {
  node_->setResolution(100.0);
  style(1, -1.0, 73, true);
  ASSERT_TRUE(node_->adaptiveInForce());
  const KvGePoint3d points[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                 KvGePoint3d(10, 60, 0)};
  in().polylineProc(3, points, nullptr, nullptr, -1);
  double first = 0.0;
  size_t onFirst = 0;
  for (const Primitive& p : sink_.out) {
    if (p.points.back().y > 1e-9) break;
    ++onFirst;
    first += p.points.back().distanceTo(p.points.front());
  }
  // One pattern on the first segment: its dash, 16 of 25, split into two halves at the ends.
  EXPECT_EQ(onFirst, 2u);
  EXPECT_NEAR(first, 10.0 * 16.0 / 25.0, 1e-6);
  // The second segment (60 long) is cut at the plot scale: t = 2, the first and closing dashes
  // (R + 16) / 2 = 13 each with one whole dash between them.
  ASSERT_EQ(sink_.out.size(), onFirst + 3);
  EXPECT_NEAR(lengths()[onFirst], 13.0, 1e-9);
  EXPECT_NEAR(lengths()[onFirst + 1], 16.0, 1e-9);
}

// A patterned fill hatches the polygon with its lines and draws no outline.
TEST_F(PlotGeneratorTest, PatternedFillsHatchWithoutOutline) {
  node_->setResolution(100.0);  // a = 1: a grid of 10
  style(31, -1.0, 66);
  const KvGePoint3d square[4] = {KvGePoint3d(0.5, 0.5, 0), KvGePoint3d(40.5, 0.5, 0),
                                 KvGePoint3d(40.5, 40.5, 0), KvGePoint3d(0.5, 40.5, 0)};
  in().polygonProc(4, square, nullptr, nullptr);
  int horizontal = 0, upright = 0;
  ASSERT_FALSE(sink_.out.empty());
  for (const Primitive& p : sink_.out) {
    ASSERT_EQ(p.kind, "polyline");
    ASSERT_EQ(p.points.size(), 2u);
    const KvGePoint3d& a = p.points[0];
    const KvGePoint3d& b = p.points[1];
    if (std::fabs(a.y - b.y) < 1e-9) {
      ++horizontal;
      EXPECT_NEAR(std::remainder(a.y, 10.0), 0.0, 1e-9);
      EXPECT_NEAR(std::fabs(a.x - b.x), 40.0, 1e-9) << "across the whole square";
    } else {
      ++upright;
      EXPECT_NEAR(a.x, b.x, 1e-9);
      EXPECT_NEAR(std::remainder(a.x, 10.0), 0.0, 1e-9);
    }
  }
  EXPECT_EQ(horizontal, 4);  // y = 10, 20, 30, 40
  EXPECT_EQ(upright, 4);
}

// The hatch is stroked at a tolerance of 1e-5 device units: a hatch dash shorter than that
// across a sliver of the polygon is not drawn, a longer one is.
TEST_F(PlotGeneratorTest, HatchDashesBelowTheToleranceAreNotDrawn) {
  node_->setResolution(100.0);  // fill 68: lines along x at y = 0, 10, 20, ...
  style(31, -1.0, 68);
  const struct {
    double width;  // of the triangle where the line y = 0 crosses it
    size_t dashes;
  } kCases[] = {{1e-7, 0}, {1e-3, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.width);
    sink_.out.clear();
    const KvGePoint3d triangle[3] = {KvGePoint3d(5, -1, 0), KvGePoint3d(5 + 2 * c.width, -1, 0),
                                     KvGePoint3d(5 + c.width, 1, 0)};
    in().polygonProc(3, triangle, nullptr, nullptr);
    EXPECT_EQ(sink_.out.size(), c.dashes);
  }
}

// Caps look past points that repeat an end; a left and a right turn of the same angle get
// mirror images of one join on their outer sides (mitres 10 units wide, tip at (25, -+5)).
TEST_F(PlotGeneratorTest, CapsSkipRepeatedEndsAndTurnsMirrorTheirJoins) {
  node_->setResolution(100.0);
  context_.traits_.data.fillType = 2;
  KvPsPlotStyleData data;
  data.lineweight = 2.54;  // h = 5
  data.endStyle = 1;
  data.joinStyle = 0;
  node_->setPlotStyle(data);
  const KvGePoint3d repeated[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 0),
                                   KvGePoint3d(20, 0, 0), KvGePoint3d(20, 0, 0)};
  in().polylineProc(4, repeated, nullptr, nullptr, -1);
  ASSERT_EQ(sink_.out.size(), 3u) << "two caps and one quad";
  const auto reach = [](const Primitive& p, bool low) {
    double x = low ? 1e300 : -1e300;
    for (const KvGePoint3d& q : p.points) x = low ? std::min(x, q.x) : std::max(x, q.x);
    return x;
  };
  EXPECT_NEAR(reach(sink_.out.front(), true), -5.0, 1e-9);
  EXPECT_NEAR(reach(sink_.out.back(), false), 25.0, 1e-9);

  data.endStyle = 0;
  node_->setPlotStyle(data);
  std::vector<KvGePoint3d> joins[2];
  for (int side = 0; side < 2; ++side) {
    sink_.out.clear();
    const double turn = side == 0 ? 20.0 : -20.0;
    const KvGePoint3d run[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(20, 0, 0),
                                KvGePoint3d(20, turn, 0)};
    in().polylineProc(3, run, nullptr, nullptr, -1);
    ASSERT_EQ(sink_.out.size(), 3u) << side;
    joins[side] = sink_.out[2].points;
    // The tip lies on the outer side, away from where the run turns.
    bool tip = false;
    for (const KvGePoint3d& q : joins[side])
      tip = tip || q.isEqualTo(KvGePoint3d(25, side == 0 ? -5 : 5, 0), KvGeTolerance{1e-9, 1e-9});
    EXPECT_TRUE(tip) << side;
  }
  ASSERT_EQ(joins[0].size(), joins[1].size());
  for (const KvGePoint3d& q : joins[0]) {
    bool mirrored = false;
    for (const KvGePoint3d& r : joins[1])
      mirrored = mirrored || (std::fabs(q.x - r.x) < 1e-9 && std::fabs(q.y + r.y) < 1e-9);
    EXPECT_TRUE(mirrored) << q.x << ", " << q.y;
  }
}

// Hatch lines along the polygon's own edges are left out: the outline is the object's to draw.
// Lines 10 apart (fill 66 at 100 dpi) over squares whose sides lie on, near or between grid
// lines: the count of lines across each way, each strictly inside the square.
TEST_F(PlotGeneratorTest, HatchLinesOnThePolygonsEdgesAreLeftOut) {
  node_->setResolution(100.0);
  style(31, -1.0, 66);
  const struct {
    double low, high;
    int across;
  } kCases[] = {
      {0.0, 40.0, 3},           // sides on grid lines 0 and 40: 10, 20, 30
      {-1e-3, 40.0 + 1e-3, 5},  // just outside them: 0 to 40
      {1e-3, 40.0 - 1e-3, 3},   // just inside them: 10, 20, 30
      {0.5, 40.5, 4},           // between: 10 to 40
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.low);
    sink_.out.clear();
    const KvGePoint3d square[4] = {KvGePoint3d(c.low, c.low, 0), KvGePoint3d(c.high, c.low, 0),
                                   KvGePoint3d(c.high, c.high, 0), KvGePoint3d(c.low, c.high, 0)};
    in().polygonProc(4, square, nullptr, nullptr);
    int horizontal = 0, upright = 0;
    for (const Primitive& p : sink_.out) {
      ASSERT_EQ(p.points.size(), 2u);
      const bool flat = std::fabs(p.points[0].y - p.points[1].y) < 1e-9;
      const double at = flat ? p.points[0].y : p.points[0].x;
      EXPECT_NEAR(std::remainder(at, 10.0), 0.0, 1e-9);
      EXPECT_GT(at, c.low);
      EXPECT_LT(at, c.high);
      ++(flat ? horizontal : upright);
    }
    EXPECT_EQ(horizontal, c.across);
    EXPECT_EQ(upright, c.across);
  }
}

// Wide circles are filled outlines: a disc when the radius is below half the width, else a
// ring with a hole; the traits come back as they were.
TEST_F(PlotGeneratorTest, WideCirclesBecomeDiscsOrRings) {
  node_->setResolution(100.0);
  style(31, 2.54);  // 10 units wide
  context_.traits_.data.fillType = 2;
  const KvGeVector3d up(0, 0, 1);
  const struct {
    double radius;
    bool ring;
  } kCases[] = {{4.0, false}, {20.0, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.radius);
    sink_.out.clear();
    sink_.polygonFills.clear();
    in().circleProc(KvGePoint3d(0, 0, 0), c.radius, up, nullptr);
    ASSERT_EQ(sink_.out.size(), 1u);
    EXPECT_EQ(sink_.polygonFills[0], 1) << "filled while drawn";
    int outer = 0, inner = 0;
    for (const KvGePoint3d& p : sink_.out[0].points) {
      const double r = p.distanceTo(KvGePoint3d(0, 0, 0));
      if (std::fabs(r - (c.radius + 5.0)) < 1e-9) ++outer;
      else if (std::fabs(r - (c.radius - 5.0)) < 1e-9) ++inner;
      else ADD_FAILURE() << "a point at radius " << r;
    }
    EXPECT_GT(outer, 8);
    EXPECT_EQ(inner > 0, c.ring);
    EXPECT_TRUE(sink_.out[0].points.front().isEqualTo(sink_.out[0].points.back()));
  }
  EXPECT_EQ(context_.traits_.data.fillType, 2);
}

// A wide arc is a filled band with round ends; one no larger than half the width is a pie
// without ends.
TEST_F(PlotGeneratorTest, WideArcsBecomeBandsOrPies) {
  node_->setResolution(100.0);
  style(31, 2.54);
  const KvGeVector3d up(0, 0, 1);
  in().circArcProc(KvGePoint3d(0, 0, 0), 20.0, up, KvGeVector3d(1, 0, 0), kPi / 2, 0, nullptr);
  ASSERT_EQ(sink_.out.size(), 3u) << "the band and a disc at each end";
  const KvGePoint3d ends[2] = {KvGePoint3d(20, 0, 0), KvGePoint3d(0, 20, 0)};
  for (int e = 0; e < 2; ++e) {
    for (const KvGePoint3d& p : sink_.out[size_t(e) + 1].points)
      EXPECT_NEAR(p.distanceTo(ends[e]), 5.0, 1e-9);
  }
  sink_.out.clear();
  in().circArcProc(KvGePoint3d(0, 0, 0), 4.0, up, KvGeVector3d(1, 0, 0), kPi / 2, 0, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  bool centre = false;
  for (const KvGePoint3d& p : sink_.out[0].points) centre = centre || p.isEqualTo(KvGePoint3d());
  EXPECT_TRUE(centre) << "a pie";
  // Butt ends: the band alone.
  sink_.out.clear();
  style(31, 2.54, 73, false, 0);
  in().circArcProc(KvGePoint3d(0, 0, 0), 20.0, up, KvGeVector3d(1, 0, 0), kPi / 2, 0, nullptr);
  EXPECT_EQ(sink_.out.size(), 1u);
}

// A device that draws wide lines itself is given them; thin ones never.
TEST_F(PlotGeneratorTest, ALineweightClientDrawsWideLines) {
  struct Client : KvPsLineweightClient {
    bool drawWideLine(const KvGePoint3d*, int32_t count, int16_t cap, int16_t join,
                      double width) override {
      calls.push_back({double(count), double(cap), double(join), width});
      return true;
    }
    std::vector<std::vector<double>> calls;
  } client;
  node_->setLineweightClient(&client);
  EXPECT_EQ(node_->lineweightClient(), &client);
  node_->setResolution(100.0);
  const KvGePoint3d points[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0)};
  style(31, -1.0);
  in().polylineProc(2, points, nullptr, nullptr, -1);
  EXPECT_TRUE(client.calls.empty());
  EXPECT_EQ(sink_.out.size(), 1u);
  style(31, 2.54);
  in().polylineProc(2, points, nullptr, nullptr, -1);
  ASSERT_EQ(client.calls.size(), 1u);
  EXPECT_EQ(client.calls[0], (std::vector<double>{2, 4, 5, 10.0}));
  EXPECT_EQ(sink_.out.size(), 1u) << "drawn by the client";
}

// Wide lines are filled outlines in device space: end caps, segment quads and joins, each a
// polygon drawn with fill type 1.
TEST_F(PlotGeneratorTest, WideLinesAreFilledOutlinesWithCapsAndJoins) {
  node_->setResolution(100.0);
  context_.traits_.data.fillType = 2;
  const auto xRange = [](const Primitive& p) {
    double lo = 1e300, hi = -1e300;
    for (const KvGePoint3d& q : p.points) lo = std::min(lo, q.x), hi = std::max(hi, q.x);
    return std::make_pair(lo, hi);
  };
  // Square ends reach h = 5 beyond both ends.
  KvPsPlotStyleData data;
  data.lineweight = 2.54;  // 10 units wide
  data.endStyle = 1;
  data.joinStyle = 0;
  node_->setPlotStyle(data);
  const KvGePoint3d line[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(20, 0, 0)};
  in().polylineProc(2, line, nullptr, nullptr, -1);
  ASSERT_EQ(sink_.out.size(), 3u);
  for (const Primitive& p : sink_.out) EXPECT_EQ(p.kind, "polygon");
  for (int32_t f : sink_.polygonFills) EXPECT_EQ(f, 1);
  EXPECT_EQ(context_.traits_.data.fillType, 2) << "set back";
  EXPECT_NEAR(xRange(sink_.out[0]).first, -5.0, 1e-9);
  EXPECT_NEAR(xRange(sink_.out[1]).first, 0.0, 1e-9);
  EXPECT_NEAR(xRange(sink_.out[1]).second, 20.0, 1e-9);
  EXPECT_NEAR(xRange(sink_.out[2]).second, 25.0, 1e-9);

  // A right-angle mitre reaches h times the square root of 2 from the corner; a straight joint
  // has no join.
  const struct {
    const char* name;
    KvGePoint3d third;
    size_t polygons;
  } kCases[] = {{"corner", KvGePoint3d(20, 20, 0), 3}, {"straight", KvGePoint3d(40, 0, 0), 2}};
  data.endStyle = 0;
  node_->setPlotStyle(data);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    sink_.out.clear();
    const KvGePoint3d run[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(20, 0, 0), c.third};
    in().polylineProc(3, run, nullptr, nullptr, -1);
    ASSERT_EQ(sink_.out.size(), c.polygons);
    if (c.polygons < 3) continue;
    double farthest = 0.0;
    for (const KvGePoint3d& q : sink_.out[2].points)
      farthest = std::max(farthest, q.distanceTo(KvGePoint3d(20, 0, 0)));
    EXPECT_NEAR(farthest, 5.0 * std::sqrt(2.0), 1e-9);
  }

  // A closed outline joins round at every corner even with mitre joins asked for.
  sink_.out.clear();
  const KvGePoint3d square[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(40, 0, 0),
                                 KvGePoint3d(40, 40, 0), KvGePoint3d(0, 40, 0)};
  in().polygonProc(4, square, nullptr, nullptr);
  ASSERT_EQ(sink_.out.size(), 8u) << "four quads and four round joins";
  int joins = 0;
  for (const Primitive& p : sink_.out) {
    if (p.points.size() == 4) continue;
    ++joins;
    bool atCorner = false;
    for (const KvGePoint3d& corner : square) atCorner = atCorner || p.points.back().isEqualTo(corner);
    EXPECT_TRUE(atCorner) << "a pie about its corner";
  }
  EXPECT_EQ(joins, 4);
}

// A single wide point: a round dot with a solid linetype, a square as wide as the line with a
// dashed one.
TEST_F(PlotGeneratorTest, WideDotsAreRoundOrSquare) {
  node_->setResolution(100.0);
  const KvGePoint3d at(3, 4, 0);
  for (int16_t linetype : {int16_t(31), int16_t(1)}) {
    SCOPED_TRACE(linetype);
    sink_.out.clear();
    style(linetype, 2.54);
    in().polylineProc(1, &at, nullptr, nullptr, -1);
    ASSERT_EQ(sink_.out.size(), 1u);
    const Primitive& dot = sink_.out[0];
    EXPECT_EQ(dot.kind, "polygon");
    if (linetype == 31) {
      EXPECT_GT(dot.points.size(), 8u);
      for (const KvGePoint3d& q : dot.points) EXPECT_NEAR(q.distanceTo(at), 5.0, 1e-9);
    } else {
      ASSERT_EQ(dot.points.size(), 4u);
      for (const KvGePoint3d& q : dot.points) {
        EXPECT_NEAR(std::fabs(q.x - at.x), 5.0, 1e-12);
        EXPECT_NEAR(std::fabs(q.y - at.y), 5.0, 1e-12);
      }
    }
  }
}

// Segments that run straight on turn by nothing: whatever the join style, no join is drawn.
TEST_F(PlotGeneratorTest, CollinearSegmentsGetNoJoin) {
  node_->setResolution(100.0);
  const KvGePoint3d run[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0), KvGePoint3d(20, 0, 0)};
  for (int16_t join : {int16_t(0), int16_t(1), int16_t(2), int16_t(3)}) {
    SCOPED_TRACE(join);
    sink_.out.clear();
    KvPsPlotStyleData data;
    data.lineweight = 2.54;  // h = 5
    data.endStyle = 0;
    data.joinStyle = join;
    node_->setPlotStyle(data);
    in().polylineProc(3, run, nullptr, nullptr, -1);
    EXPECT_EQ(sink_.out.size(), 2u) << "the two segment quads alone";
  }
}

// The dots of a wide dash pattern with butt ends are bars as long as the lineweight and one
// device unit high; with square ends, squares of the lineweight.
TEST_F(PlotGeneratorTest, WideButtDotsAreBarsOneUnitHigh) {
  node_->setResolution(100.0);
  const KvGePoint3d line[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(90, 0, 0)};
  for (int16_t end : {int16_t(0), int16_t(1)}) {
    SCOPED_TRACE(end);
    sink_.out.clear();
    style(2, 2.54, 73, false, end);  // dots 9 apart; h = 5
    in().polylineProc(2, line, nullptr, nullptr, -1);
    ASSERT_FALSE(sink_.out.empty());
    for (const Primitive& dot : sink_.out) {
      ASSERT_EQ(dot.kind, "polygon");
      ASSERT_EQ(dot.points.size(), 4u);
      double cx = 0.0;
      for (const KvGePoint3d& q : dot.points) cx += q.x / 4.0;
      for (const KvGePoint3d& q : dot.points) {
        EXPECT_NEAR(std::fabs(q.x - cx), 5.0, 1e-9);
        EXPECT_NEAR(std::fabs(q.y), end == 0 ? 0.5 : 5.0, 1e-9);
      }
    }
  }
}

// A refused plot-style linetype leaves the node as it was: style, width and adaptive state.
TEST_F(PlotGeneratorTest, ARefusedLinetypeChangesNothing) {
  node_->setResolution(100.0);
  style(1, 2.54, 66, true);
  ASSERT_TRUE(node_->adaptiveInForce());
  const double width = node_->deviceLineweight();
  for (const int16_t bad : {int16_t(32), int16_t(-1), int16_t(-30), int16_t(1000),
                            int16_t(INT16_MIN)}) {
    SCOPED_TRACE(bad);
    KvPsPlotStyleData data;
    data.linetype = bad;
    data.lineweight = 5.08;
    data.fillStyle = 64;
    data.endStyle = 2;
    EXPECT_EQ(errorRaisedBy([&] { node_->setPlotStyle(data); }), eInvalidIndex);
    EXPECT_EQ(node_->plotStyle().linetype, 1);
    EXPECT_EQ(node_->plotStyle().fillStyle, 66);
    EXPECT_EQ(node_->plotStyle().endStyle, 4);
    EXPECT_DOUBLE_EQ(node_->plotStyle().lineweight, 2.54);
    EXPECT_DOUBLE_EQ(node_->deviceLineweight(), width);
    EXPECT_TRUE(node_->adaptiveInForce());
  }
}

// Mitres reach h / cos(turn / 2) from the joint, left and right turns alike; past ten half
// widths the joint is a bevel whose farthest point is h away.
TEST_F(PlotGeneratorTest, MitresStopAtTheLimit) {
  node_->setResolution(100.0);
  KvPsPlotStyleData data;
  data.lineweight = 2.54;  // h = 5
  data.endStyle = 0;
  data.joinStyle = 0;
  node_->setPlotStyle(data);
  const double h = 5.0;
  const struct {
    double turnDegrees;
    size_t corners;
  } kCases[] = {{90, 4}, {-90, 4}, {150, 4}, {-160, 4}, {170, 3}, {-175, 3}, {179.999, 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.turnDegrees);
    sink_.out.clear();
    const double turn = c.turnDegrees * kPi / 180.0;
    const KvGePoint3d joint(20, 0, 0);
    const KvGePoint3d run[3] = {KvGePoint3d(0, 0, 0), joint,
                                joint + KvGeVector3d(std::cos(turn), std::sin(turn), 0) * 20.0};
    in().polylineProc(3, run, nullptr, nullptr, -1);
    ASSERT_EQ(sink_.out.size(), 3u) << "two quads and the join";
    const Primitive& join = sink_.out[2];
    ASSERT_EQ(join.points.size(), c.corners);
    double farthest = 0.0;
    KvGePoint3d tip;
    for (const KvGePoint3d& q : join.points) {
      if (q.distanceTo(joint) > farthest) farthest = q.distanceTo(joint), tip = q;
    }
    const double mitre = h / std::cos(turn / 2.0);
    if (c.corners == 4) {
      EXPECT_NEAR(farthest, mitre, 1e-9);
      // On the outer side: opposite to the turn.
      EXPECT_LT((tip.y - joint.y) * turn, 0.0);
    } else {
      EXPECT_GT(mitre, 10.0 * h);
      EXPECT_NEAR(farthest, h, 1e-9);
    }
  }
}

// Dashes of a wide line: each drawn once, the first and the last with the end style.
TEST_F(PlotGeneratorTest, EachWideDashIsDrawnOnce) {
  node_->setResolution(100.0);  // linetype 1: dashes of 16 every 25 on a line of 100
  const KvGePoint3d line[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(100, 0, 0)};
  const struct {
    int16_t endStyle;
    size_t polygons;
  } kCases[] = {{0, 4}, {1, 6}, {3, 6}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.endStyle);
    sink_.out.clear();
    style(1, 2.54, 73, false, c.endStyle);
    in().polylineProc(2, line, nullptr, nullptr, -1);
    ASSERT_EQ(sink_.out.size(), c.polygons);
    std::vector<double> starts;
    for (size_t i = 0; i < sink_.out.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        bool same = sink_.out[i].points.size() == sink_.out[j].points.size();
        for (size_t k = 0; same && k < sink_.out[i].points.size(); ++k)
          same = sink_.out[i].points[k].isEqualTo(sink_.out[j].points[k]);
        EXPECT_FALSE(same) << "polygon " << i << " repeats " << j;
      }
      const std::vector<KvGePoint3d>& q = sink_.out[i].points;
      if (q.size() == 4 && std::fabs(q[0].x - q[1].x) > 15.0)
        starts.push_back(std::min(q[0].x, q[1].x));
    }
    std::sort(starts.begin(), starts.end());
    ASSERT_EQ(starts.size(), 4u) << "one quad per dash";
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(starts[i], 25.0 * double(i), 1e-9);
  }
}

// Square, round and diamond ends of a wide arc point away from it: against the direction of
// travel at its start, along it at its end, whichever way the arc turns.
TEST_F(PlotGeneratorTest, WideArcEndsPointAwayFromTheArc) {
  node_->setResolution(100.0);
  const double r = 20.0, h = 5.0;
  const KvGeVector3d up(0, 0, 1);
  for (const int16_t cap : {int16_t(1), int16_t(2), int16_t(3)}) {
    for (const double sweep : {kPi / 2, -kPi / 3, 1.5 * kPi}) {
      SCOPED_TRACE(testing::Message() << "cap " << cap << " sweep " << sweep);
      sink_.out.clear();
      style(31, 2.54, 73, false, cap);
      in().circArcProc(KvGePoint3d(0, 0, 0), r, up, KvGeVector3d(1, 0, 0), sweep, 0, nullptr);
      ASSERT_EQ(sink_.out.size(), 3u) << "the band and two ends";
      const auto at = [&](double a) { return KvGePoint3d(r * std::cos(a), r * std::sin(a), 0); };
      // Away from the arc, by central differences along the centre line, continued past it.
      const double e = sweep > 0 ? 1e-5 : -1e-5;
      const KvGePoint3d ends[2] = {at(0.0), at(sweep)};
      const KvGeVector3d away[2] = {(at(-e) - at(e)).unitCopy(),
                                    (at(sweep + e) - at(sweep - e)).unitCopy()};
      for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const Primitive& p = sink_.out[size_t(k) + 1];
        EXPECT_EQ(p.points.size(), cap == 1 ? 4u : cap == 3 ? 3u : p.points.size());
        double reach = -1e300;
        for (const KvGePoint3d& q : p.points) {
          const double along = (q - ends[k]).dotProduct(away[k]);
          EXPECT_GT(along, -1e-6) << "behind the end";
          reach = std::max(reach, along);
          if (cap == 2) EXPECT_NEAR(q.distanceTo(ends[k]), h, 1e-9);
        }
        EXPECT_NEAR(reach, h, cap == 2 ? 0.05 : 1e-5);
      }
    }
  }
}

// The points of a circle of radius r about the origin, counter-clockwise, the first repeated.
std::vector<KvGePoint3d> outlineTestCircle(double r, int n) {
  std::vector<KvGePoint3d> out;
  for (int i = 0; i <= n; ++i) {
    const double a = 2.0 * kPi * double(i % n) / double(n);
    out.push_back(KvGePoint3d(r * std::cos(a), r * std::sin(a), 0));
  }
  return out;
}

double outlineTestArea(const std::vector<KvGePoint3d>& p, size_t from, size_t to) {
  double twice = 0.0;
  for (size_t i = from; i + 1 < to; ++i) twice += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
  return twice / 2.0;
}

// A tessellated full circle outlines as one polygon: the outer ring, the inner ring reversed
// and the first point again; the outer ring lies h from the tessellation.
TEST_F(PlotGeneratorTest, ACircleOutlineIsOneRingWithAHole) {
  node_->setResolution(100.0);
  style(31, 2.54);
  const double r = 20.0, h = 5.0;
  const int n = 64;  // sides of 1.96, the sides part by 0.49 at each point: no joints
  const std::vector<KvGePoint3d> circle = outlineTestCircle(r, n);
  EXPECT_EQ(node_->drawCurveOutline(int32_t(circle.size()), circle.data(), h, true), eOk);
  ASSERT_EQ(sink_.out.size(), 1u);
  const std::vector<KvGePoint3d>& p = sink_.out[0].points;
  const size_t ring = 2 * size_t(n) + 1;
  ASSERT_EQ(p.size(), 2 * ring + 1);
  EXPECT_TRUE(p[0].isEqualTo(p[ring - 1]));
  EXPECT_TRUE(p[ring].isEqualTo(p[2 * ring - 1]));
  EXPECT_TRUE(p.back().isEqualTo(p[0]));
  for (size_t i = 0; i < ring; ++i) {
    EXPECT_NEAR(kvtestDistanceToPolyline(p[i], circle), h, 1e-9) << i;
    EXPECT_GT(p[i].distanceTo(KvGePoint3d()), r + h - 0.01);
    EXPECT_LT(p[ring + i].distanceTo(KvGePoint3d()), r - h + 0.01);
  }
  // The outer ring runs with the circle, the hole against it.
  const double annulus = kPi * ((r + h) * (r + h) - (r - h) * (r - h));
  EXPECT_GT(outlineTestArea(p, 0, ring), 0.0);
  EXPECT_LT(outlineTestArea(p, ring, 2 * ring), 0.0);
  EXPECT_NEAR(outlineTestArea(p, 0, ring) + outlineTestArea(p, ring, 2 * ring), annulus,
              annulus * 0.01);
}

// Through the node: a wide full ellipse is tessellated and outlined the same way, one polygon.
TEST_F(PlotGeneratorTest, AWideEllipseBecomesOneOutline) {
  node_->setResolution(100.0);
  style(31, 2.54);
  const KvGeEllipArc3d ellipse(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                               40.0, 20.0);
  in().ellipArcProc(ellipse, nullptr, 0, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].kind, "polygon");
  const std::vector<KvGePoint3d>& p = sink_.out[0].points;
  EXPECT_TRUE(p.front().isEqualTo(p.back()));
  // Half the points outside the ellipse, half inside.
  size_t outside = 0;
  for (const KvGePoint3d& q : p) {
    const double e = q.x * q.x / 1600.0 + q.y * q.y / 400.0;
    EXPECT_GT(std::fabs(e - 1.0), 0.05) << "off the curve by the half width";
    outside += e > 1.0;
  }
  EXPECT_NEAR(double(outside), double(p.size()) / 2.0, 1.0);
}

// Degenerate runs: fewer than two points are refused, all points equal give too few vertices,
// and a sharp corner gets a round joint on its outer side, turning from one side to the next.
TEST_F(PlotGeneratorTest, CurveOutlinesOfDegenerateAndSharpRuns) {
  node_->setResolution(100.0);
  style(31, 2.54);
  const double h = 5.0;
  const KvGePoint3d same[3] = {KvGePoint3d(1, 1, 0), KvGePoint3d(1, 1, 0), KvGePoint3d(1, 1, 0)};
  const struct {
    int32_t count;
    bool closed;
    KvResult result;
  } kCases[] = {{0, false, eInvalidInput}, {1, true, eInvalidInput},
                {2, false, eTooFewVertices}, {3, true, eTooFewVertices}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(node_->drawCurveOutline(c.count, same, h, c.closed), c.result);
  }
  EXPECT_TRUE(sink_.out.empty());

  const std::vector<KvGePoint3d> corner = {KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                           KvGePoint3d(10, 10, 0)};
  ASSERT_EQ(node_->drawCurveOutline(3, corner.data(), h, false), eOk);
  ASSERT_EQ(sink_.out.size(), 1u);
  const std::vector<KvGePoint3d>& p = sink_.out[0].points;
  // The outer side runs (0, -5), (10, -5), round about (10, 0), (15, 0), (15, 10).
  ASSERT_GT(p.size(), 5u);
  EXPECT_TRUE(p[1].isEqualTo(KvGePoint3d(10, -h, 0)));
  size_t i = 2;
  double angle = -kPi / 2;
  for (; i < p.size() && !p[i].isEqualTo(KvGePoint3d(10 + h, 0, 0)); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(p[i].distanceTo(corner[1]), h, 1e-9);
    const double a = std::atan2(p[i].y, p[i].x - 10.0);
    EXPECT_GT(a, angle) << "onwards round the corner";
    angle = a;
  }
  EXPECT_GT(i, 2u) << "joint points between the sides";
  ASSERT_LT(i + 1, p.size());
  EXPECT_TRUE(p[i + 1].isEqualTo(KvGePoint3d(10 + h, 10, 0)));
  for (size_t k = 0; k <= i + 1; ++k) EXPECT_NEAR(kvtestDistanceToPolyline(p[k], corner), h, 1e-9);
  EXPECT_TRUE(p.back().isEqualTo(p.front()));
}

// A wide curve that tessellates to one spot has no outline: it is drawn as a round dot there.
TEST_F(PlotGeneratorTest, ACurveOfNoLengthIsADot) {
  node_->setResolution(100.0);
  style(31, 2.54);
  const KvGePoint3d at(7, 3, 0);
  const KvGePoint3d controls[3] = {at, at, at};
  const double knots[6] = {0, 0, 0, 1, 1, 1};
  const KvGeNurbCurve3d curve(2, 6, knots, 3, controls, nullptr);
  in().nurbsProc(curve);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].kind, "polygon");
  EXPECT_GT(sink_.out[0].points.size(), 8u);
  for (const KvGePoint3d& q : sink_.out[0].points) EXPECT_NEAR(q.distanceTo(at), 5.0, 1e-9);
}

// The dashes of a wide closed curve are open runs: none closes back across to its start.
TEST_F(PlotGeneratorTest, DashesOfAClosedCurveStayOnIt) {
  node_->setResolution(100.0);
  style(1, 2.54, 73, false, 0);
  KvArray<double> fine;
  for (int i = 0; i < 5; ++i) fine.append(0.01);
  node_->setDeviationValues(fine);
  const double r = 40.0, h = 5.0;
  const KvGeEllipArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                              r, r);
  in().ellipArcProc(circle, nullptr, 0, nullptr);
  // Dashes of 16 bend off their chords by 40 (1 - cos 0.2) = 0.8: a closing chord shows.
  ASSERT_GT(sink_.out.size(), 5u);
  for (const Primitive& p : sink_.out) {
    EXPECT_EQ(p.kind, "polygon");
    for (const KvGePoint3d& q : p.points) {
      const double off = std::fabs(q.distanceTo(KvGePoint3d()) - r);
      EXPECT_LT(off, h + 0.1);
      EXPECT_GT(off, h - 0.1);
    }
  }
}

// A fine deviation against an enormous width still samples a round dot, and a bounded one.
TEST_F(PlotGeneratorTest, HugeWidthsSampleBoundedDots) {
  node_->setResolution(100.0);
  KvArray<double> fine;
  for (int i = 0; i < 5; ++i) fine.append(0.01);
  node_->setDeviationValues(fine);
  const KvGePoint3d at(1, 2, 0);
  for (const double lineweight : {2.54, 1e20, 1e150}) {
    SCOPED_TRACE(lineweight);
    sink_.out.clear();
    style(31, lineweight);
    const double h = node_->deviceLineweight() / 2.0;
    in().polylineProc(1, &at, nullptr, nullptr, -1);
    ASSERT_EQ(sink_.out.size(), 1u);
    const std::vector<KvGePoint3d>& dot = sink_.out[0].points;
    EXPECT_GT(dot.size(), 32u);
    EXPECT_LE(dot.size(), 4097u);
    for (const KvGePoint3d& q : dot) EXPECT_NEAR(q.distanceTo(at) / h, 1.0, 1e-9);
  }
}

// Text passes unchanged unless it is stroked from an SHX font and the lineweight is wide.
TEST_F(PlotGeneratorTest, OnlyWideShxTextIsBrokenDown) {
  node_->setResolution(100.0);
  const struct {
    double lineweight;
    bool shx;
    bool unchanged;
  } kCases[] = {{-1.0, false, true}, {-1.0, true, true}, {2.54, false, true}, {2.54, true, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.lineweight << (c.shx ? " shx" : " outline font"));
    sink_.out.clear();
    style(1, c.lineweight);
    KvGiTextStyle textStyle;
    textStyle.assignShxFontFlag(c.shx);
    in().textProc(KvGePoint3d(1, 2, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"AB", 2,
                  false, &textStyle, nullptr);
    const bool asText = sink_.out.size() == 1 && sink_.out[0].kind == "text";
    EXPECT_EQ(asText, c.unchanged);
    EXPECT_EQ(node_->plotStyle().linetype, 1) << "the plot-style linetype comes back";
  }
}

// Thin dashes, dots and hatch dashes are device-space polylines facing +Z; a solid line keeps
// no normal.
TEST_F(PlotGeneratorTest, ThinDashesFaceUp) {
  node_->setResolution(100.0);
  const KvGePoint3d line[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(100, 0, 0)};
  const KvGePoint3d square[4] = {KvGePoint3d(0.5, 0.5, 0), KvGePoint3d(40.5, 0.5, 0),
                                 KvGePoint3d(40.5, 40.5, 0), KvGePoint3d(0.5, 40.5, 0)};
  const struct {
    const char* name;
    int16_t linetype, fill;
    bool polygon, facesUp;
  } kCases[] = {{"dashes", 1, 73, false, true},   {"dots", 2, 73, false, true},
                {"hatch", 31, 66, true, true},    {"solid", 31, 73, false, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    sink_.out.clear();
    style(c.linetype, -1.0, c.fill);
    if (c.polygon)
      in().polygonProc(4, square, nullptr, nullptr);
    else
      in().polylineProc(2, line, nullptr, nullptr, -1);
    ASSERT_FALSE(sink_.out.empty());
    for (const Primitive& p : sink_.out) {
      EXPECT_EQ(p.kind, "polyline");
      EXPECT_EQ(p.marker, -1);
      EXPECT_FALSE(p.hasExtrusion);
      EXPECT_EQ(p.normal.x, 0.0);
      EXPECT_EQ(p.normal.y, 0.0);
      EXPECT_EQ(p.normal.z, c.facesUp ? 1.0 : 0.0);
    }
  }
}

// With an adaptive pattern every segment is cut alone, and the joints between segments long
// enough get their joins: a right-angle mitre reaches h times the square root of 2; a closed
// ring has one at its first point too.
TEST_F(PlotGeneratorTest, AdaptiveWideSegmentsAreJoined) {
  node_->setResolution(100.0);
  KvPsPlotStyleData data;
  data.linetype = 1;
  data.adaptiveLinetype = true;
  data.lineweight = 2.54;  // h = 5
  data.endStyle = 0;
  data.joinStyle = 0;
  node_->setPlotStyle(data);
  ASSERT_TRUE(node_->adaptiveInForce());
  const double tip = 5.0 * std::sqrt(2.0);
  const auto mitresAt = [&](const KvGePoint3d& corner) {
    int found = 0;
    for (const Primitive& p : sink_.out) {
      if (p.points.size() != 4 || !p.points[0].isEqualTo(corner)) continue;
      double farthest = 0.0;
      for (const KvGePoint3d& q : p.points) farthest = std::max(farthest, q.distanceTo(corner));
      found += std::fabs(farthest - tip) < 1e-9;
    }
    return found;
  };
  const std::vector<KvGePoint3d> open = {KvGePoint3d(0, 0, 0), KvGePoint3d(40, 0, 0),
                                         KvGePoint3d(40, 40, 0)};
  in().polylineProc(3, open.data(), nullptr, nullptr, -1);
  EXPECT_EQ(mitresAt(open[1]), 1);
  EXPECT_EQ(mitresAt(open[0]), 0) << "an open end has no join";
  sink_.out.clear();
  const std::vector<KvGePoint3d> ring = {KvGePoint3d(0, 0, 0), KvGePoint3d(40, 0, 0),
                                         KvGePoint3d(40, 40, 0), KvGePoint3d(0, 40, 0),
                                         KvGePoint3d(0, 0, 0)};
  in().polylineProc(5, ring.data(), nullptr, nullptr, -1);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(mitresAt(ring[size_t(k)]), 1) << k;
}

// A flat chain of line segments with one width for every segment.
class ConstantWidthPolyline : public KvGiPolyline {
 public:
  std::vector<KvGePoint2d> vertices;
  double width = 0.0;
  double height = 0.0;

  int32_t vertexCount() const override { return int32_t(vertices.size()); }
  bool isClosedChain() const override { return false; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return height; }
  double constantWidth() const override { return width; }
  bool hasVertexWidths() const override { return false; }
  bool hasLinetypeGeneration() const override { return false; }
  double elevation() const override { return 0.0; }
  SegmentType segmentType(int32_t i) const override {
    return i >= 0 && i + 1 < vertexCount() ? kLine : kEmpty;
  }
  void lineSegment3dAt(int32_t i, KvGeLineSeg3d& s) const override {
    s.set(KvGePoint3d(at(i).x, at(i).y, 0), KvGePoint3d(at(i + 1).x, at(i + 1).y, 0));
  }
  void lineSegment2dAt(int32_t i, KvGeLineSeg2d& s) const override { s.set(at(i), at(i + 1)); }
  void arcSegment3dAt(int32_t, KvGeCircArc3d&) const override {}
  void arcSegment2dAt(int32_t, KvGeCircArc2d&) const override {}
  void point2dAt(int32_t i, KvGePoint2d& p) const override { p = at(i); }
  double bulgeAt(int32_t) const override { return 0.0; }
  void widthsAt(int32_t, double& s, double& e) const override { s = e = width; }

 private:
  const KvGePoint2d& at(int32_t i) const {
    if (i < 0 || size_t(i) >= vertices.size()) throw KvError(eInvalidIndex);
    return vertices[size_t(i)];
  }
};

// The unit edges a set of polylines covers, each as its two ends in a fixed order.
std::vector<std::vector<double>> plotTestEdgesOf(const std::vector<Primitive>& out) {
  std::vector<std::vector<double>> edges;
  for (const Primitive& p : out) {
    if (p.kind != "polyline") continue;
    for (size_t i = 1; i < p.points.size(); ++i) {
      KvGePoint3d a = p.points[i - 1], b = p.points[i];
      if (std::tie(b.x, b.y) < std::tie(a.x, a.y)) std::swap(a, b);
      edges.push_back({a.x, a.y, b.x, b.y});
    }
  }
  std::sort(edges.begin(), edges.end());
  return edges;
}

// The edges of a grid of rows x columns points one unit apart, point (r, c) at x = c, y = r.
std::vector<std::vector<double>> plotTestGridEdges(int32_t rows, int32_t columns) {
  std::vector<std::vector<double>> edges;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      if (c + 1 < columns) edges.push_back({double(c), double(r), double(c + 1), double(r)});
      if (r + 1 < rows) edges.push_back({double(c), double(r), double(c), double(r + 1)});
    }
  std::sort(edges.begin(), edges.end());
  return edges;
}

std::vector<KvGePoint3d> plotTestGrid(int32_t rows, int32_t columns) {
  std::vector<KvGePoint3d> points;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) points.emplace_back(double(c), double(r), 0.0);
  return points;
}

// Thin circles, arcs and ellipses without a plot-style pattern pass as curves only under a
// context that keeps curves whole; elsewhere they are tessellated into polylines on the curve.
// NURBS curves pass either way.
TEST_F(PlotGeneratorTest, CurvesPassWholeOnlyWhereTheContextKeepsThem) {
  const KvGeVector3d up(0, 0, 1);
  const KvGePoint3d centre(2, 1, 0);
  const KvGeEllipArc3d ellipse(centre, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 8.0, 4.0);
  const KvGePoint3d controls[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(5, 5, 0),
                                   KvGePoint3d(10, 0, 0)};
  const double knots[6] = {0, 0, 0, 1, 1, 1};
  const KvGeNurbCurve3d nurbs(2, 6, knots, 3, controls, nullptr);
  enum Curve { kCircle, kArc, kEllipse, kNurbs };
  // How far a point lies off the curve (0 on it), for the curves the test can measure.
  const auto offCurve = [&](Curve curve, const KvGePoint3d& q) {
    const double x = q.x - centre.x, y = q.y - centre.y;
    if (curve == kEllipse) return std::fabs(x * x / 64.0 + y * y / 16.0 - 1.0);
    return std::fabs(std::hypot(x, y) - 5.0);
  };
  const struct {
    const char* name;
    Curve curve;
    uint32_t flags;
    const char* passed;  // the kind the sink sees when the curve passes, else null
  } kCases[] = {
      {"circle kept", kCircle, kKeepsCurves, "circle2"},
      {"circle", kCircle, 0, nullptr},
      {"circle with other bits", kCircle, 0x40 | 0x80 | 0x100, nullptr},
      {"arc kept", kArc, kKeepsCurves | 0x40, "arc"},
      {"arc", kArc, 0, nullptr},
      {"ellipse kept", kEllipse, kKeepsCurves, "ellipArc"},
      {"ellipse", kEllipse, 0, nullptr},
      {"nurbs", kNurbs, 0, "nurbs"},
      {"nurbs kept", kNurbs, kKeepsCurves, "nurbs"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    sink_.out.clear();
    context_.flags = c.flags;
    if (c.curve == kCircle)
      in().circleProc(centre, 5.0, up, nullptr);
    else if (c.curve == kArc)
      in().circArcProc(centre, 5.0, up, KvGeVector3d(1, 0, 0), kPi / 2, 0, nullptr);
    else if (c.curve == kEllipse)
      in().ellipArcProc(ellipse, nullptr, 0, nullptr);
    else
      in().nurbsProc(nurbs);
    ASSERT_FALSE(sink_.out.empty());
    if (c.passed) {
      ASSERT_EQ(sink_.out.size(), 1u);
      EXPECT_EQ(sink_.out[0].kind, c.passed);
      continue;
    }
    size_t points = 0;
    for (const Primitive& p : sink_.out) {
      EXPECT_EQ(p.kind, "polyline");
      for (const KvGePoint3d& q : p.points) EXPECT_LT(offCurve(c.curve, q), 1e-9);
      points += p.points.size();
    }
    EXPECT_GT(points, 8u) << "tessellated";
  }
}

// A mesh passed on unchanged that brings no shading data has its edges drawn through the node
// as well, in the plot style; one with vertex normals or colours goes on alone.
TEST_F(PlotGeneratorTest, MeshesPassedOnHaveTheirEdgesDrawnToo) {
  const int32_t rows = 3, columns = 4;
  const std::vector<KvGePoint3d> grid = plotTestGrid(rows, columns);
  const std::vector<KvGeVector3d> normals(grid.size(), KvGeVector3d(0, 0, 1));
  const std::vector<KvCmEntityColor> colors(grid.size());
  KvGiVertexData empty, shaded, coloured;
  shaded.normals = normals.data();
  coloured.trueColors = colors.data();
  const struct {
    const char* name;
    const KvGiVertexData* vertexData;
    uint32_t drawFlags;
    bool edges;
  } kCases[] = {
      {"no vertex data", nullptr, 0, true},
      {"vertex data without arrays", &empty, 0, true},
      {"fill by type", nullptr, 0x100000, true},
      {"vertex normals", &shaded, 0, false},
      {"vertex colours", &coloured, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    sink_.out.clear();
    context_.traits_.data.drawFlags = c.drawFlags;
    in().meshProc(rows, columns, grid.data(), nullptr, nullptr, c.vertexData);
    ASSERT_FALSE(sink_.out.empty());
    EXPECT_EQ(sink_.out[0].kind, "mesh");
    EXPECT_EQ(sink_.out[0].rows, rows);
    if (c.edges)
      EXPECT_EQ(plotTestEdgesOf(sink_.out), plotTestGridEdges(rows, columns));
    else
      EXPECT_EQ(sink_.out.size(), 1u);
  }
  // A mesh whose size cannot be walked still goes on, without edges.
  sink_.out.clear();
  context_.traits_.data.drawFlags = 0;
  in().meshProc(0, columns, grid.data(), nullptr, nullptr, nullptr);
  in().meshProc(rows, columns, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(sink_.out.size(), 2u);
  EXPECT_EQ(sink_.out[0].kind, "mesh");
  EXPECT_EQ(sink_.out[1].kind, "mesh");
}

// The faces of a mesh the node simplifies are followed by its edges, so that the edges take the
// plot style: every grid edge once after the faces.
TEST_F(PlotGeneratorTest, SimplifiedMeshFacesAreFollowedByTheirEdges) {
  const int32_t rows = 2, columns = 3;
  const std::vector<KvGePoint3d> grid = plotTestGrid(rows, columns);
  context_.traits_.data.fillType = 1;
  node_->setVertexList(rows * columns, grid.data(), nullptr);
  node_->meshFacesOut(rows, columns, nullptr);
  size_t faces = 0;
  while (faces < sink_.out.size() && sink_.out[faces].kind != "polyline") ++faces;
  EXPECT_GT(faces, 0u) << "the faces come first";
  const std::vector<Primitive> after(sink_.out.begin() + std::ptrdiff_t(faces), sink_.out.end());
  EXPECT_EQ(plotTestEdgesOf(after), plotTestGridEdges(rows, columns));
}

// A polyline client draws a whole flat lightweight polyline of constant width itself, but only
// for a solid fill; anything it is not given, or that it refuses, the node outlines.
TEST_F(PlotGeneratorTest, APolylineClientDrawsConstantWidthPolylinesOfSolidFills) {
  struct Client : KvPsPolylineClient {
    bool drawPolyline(const KvGiPolyline& polyline, double width) override {
      given.push_back({double(polyline.vertexCount()), width});
      return answer;
    }
    bool answer = true;
    std::vector<std::vector<double>> given;
  } client;
  const KvGeMatrix3d moved = KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 0, 0));
  const struct {
    const char* name;
    bool client, answer;
    int16_t fill;
    double width, thickness;
    const KvGeMatrix3d* transform;
    uint32_t first, end;
    bool asked, drawnHere;
  } kCases[] = {
      {"solid", true, true, kKvPsFillSolid, 2.0, 0.0, nullptr, 0, 0, true, false},
      {"whole range given", true, true, kKvPsFillSolid, 2.0, 0.0, nullptr, 0, 2, true, false},
      {"refused", true, false, kKvPsFillSolid, 2.0, 0.0, nullptr, 0, 0, true, true},
      {"object's fill", true, true, 73, 2.0, 0.0, nullptr, 0, 0, false, true},
      {"patterned fill", true, true, 66, 2.0, 0.0, nullptr, 0, 0, false, true},
      {"no width", true, true, kKvPsFillSolid, 0.0, 0.0, nullptr, 0, 0, false, true},
      {"extruded", true, true, kKvPsFillSolid, 2.0, 1.0, nullptr, 0, 0, false, true},
      {"transformed", true, true, kKvPsFillSolid, 2.0, 0.0, &moved, 0, 0, false, true},
      {"part of it", true, true, kKvPsFillSolid, 2.0, 0.0, nullptr, 1, 2, false, true},
      {"no client", false, true, kKvPsFillSolid, 2.0, 0.0, nullptr, 0, 0, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    sink_.out.clear();
    client.given.clear();
    client.answer = c.answer;
    node_->setPolylineClient(c.client ? &client : nullptr);
    style(31, -1.0, c.fill);
    KvStaticRxObject<ConstantWidthPolyline> polyline;
    polyline.vertices = {KvGePoint2d(0, 0), KvGePoint2d(10, 0), KvGePoint2d(10, 10)};
    polyline.width = c.width;
    polyline.height = c.thickness;
    in().plineProc(polyline, c.transform, c.first, c.end);
    if (c.asked) {
      ASSERT_EQ(client.given.size(), 1u);
      EXPECT_EQ(client.given[0], (std::vector<double>{3.0, 2.0}));
    } else {
      EXPECT_TRUE(client.given.empty());
    }
    EXPECT_EQ(!sink_.out.empty(), c.drawnHere);
  }
  node_->setPolylineClient(nullptr);
}

// The fill tables: which lines each style has, at the scale.
TEST(PlotStyleFills, EachStyleHasItsLines) {
  const double a = 0.5;
  const struct {
    int16_t style;
    size_t lines;
    std::vector<double> dashes;
  } kCases[] = {
      {64, 0, {}},          {65, 4, {4 * a, -6 * a}}, {66, 2, {}}, {67, 2, {}}, {68, 1, {}},
      {69, 1, {}},          {70, 1, {}},              {71, 4, {a, -9 * a}},   {72, 1, {}},
      {73, 0, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.style);
    KvArray<KvHatchPatternLine> pattern;
    pattern.pushBack(KvHatchPatternLine());  // emptied first
    kvPsBuildFillPattern(c.style, pattern, a);
    ASSERT_EQ(size_t(pattern.length()), c.lines);
    for (int32_t i = 0; i < pattern.length(); ++i) {
      const KvArray<double>& d = pattern[i].dashes;
      ASSERT_EQ(size_t(d.length()), c.dashes.size());
      for (size_t k = 0; k < c.dashes.size(); ++k) EXPECT_DOUBLE_EQ(d[int32_t(k)], c.dashes[k]);
      // The families step 10a apart (20a for the diagonals).
      const double step = pattern[i].offset.length();
      EXPECT_TRUE(std::fabs(step - 10 * a) < 1e-12 || std::fabs(step - 20 * a) < 1e-12) << step;
    }
  }
}

// Every line of every patterned style: its angle, base point and step to the next line, in units
// of the scale (the steps lie in the plane of the fill, not along the line).
TEST(PlotStyleFills, EachLineHasItsAngleBaseAndStep) {
  const double a = 0.5;
  const double pi = std::numbers::pi;
  struct Line {
    double angle, baseX, baseY, stepX, stepY;
  };
  const struct {
    int16_t style;
    std::vector<Line> lines;
  } kCases[] = {
      {65, {{0, 0, 0, 0, 10}, {0, 0, 4, 0, 10}, {pi / 2, 0, 0, 10, 0}, {pi / 2, 4, 0, 10, 0}}},
      {66, {{0, 0, 0, 0, 10}, {pi / 2, 0, 0, 10, 0}}},
      {67, {{3 * pi / 4, 0, 0, 0, 20}, {pi / 4, 0, 0, 20, 0}}},
      {68, {{0, 0, 0, 0, 10}}},
      {69, {{3 * pi / 4, 0, 0, 20, 0}}},
      {70, {{pi / 4, 0, 0, 0, 20}}},
      {71, {{0, 0, 0, 0, 10}, {0, 0, 1, 0, 10}, {pi / 2, 0, 0, 10, 0}, {pi / 2, 1, 0, 10, 0}}},
      {72, {{pi / 2, 0, 0, 10, 0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.style);
    KvArray<KvHatchPatternLine> pattern;
    kvPsBuildFillPattern(c.style, pattern, a);
    ASSERT_EQ(size_t(pattern.length()), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE(i);
      const KvHatchPatternLine& got = pattern[int32_t(i)];
      const Line& want = c.lines[i];
      EXPECT_DOUBLE_EQ(got.angle, want.angle);
      EXPECT_DOUBLE_EQ(got.basePoint.x, want.baseX * a);
      EXPECT_DOUBLE_EQ(got.basePoint.y, want.baseY * a);
      EXPECT_DOUBLE_EQ(got.offset.x, want.stepX * a);
      EXPECT_DOUBLE_EQ(got.offset.y, want.stepY * a);
    }
  }
}

TEST(PlotStyleFills, TheSetIsBuiltInOrderAndCheckedWhole) {
  KvArray<KvHatchPatternLine> patterns[10];
  EXPECT_EQ(errorRaisedBy([&] { kvPsBuildFillPatterns(nullptr, 1.0, 65, 8); }), eNullPtr);
  EXPECT_EQ(errorRaisedBy([&] { kvPsBuildFillPatterns(patterns, 1.0, 66, 9); }), eInvalidIndex);
  EXPECT_EQ(patterns[0].length(), 2) << "the styles before the bad one are built";
  EXPECT_EQ(patterns[6].length(), 1) << "style 72";
  // Rebuilt at a new scale, no line of the old scale stays.
  kvPsBuildFillPatterns(patterns, 1.0, 65, 8);
  kvPsBuildFillPatterns(patterns, 3.0, 65, 8);
  ASSERT_EQ(patterns[0].length(), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(patterns[0][i].offset.length(), 30.0);
}

// Style 71 stroked over one cell of its grid draws the outline of a square of side a at the
// cell's corner: every dash is a side.
TEST(PlotStyleFills, Style71StrokesSmallSquares) {
  const double a = 2.0;
  KvArray<KvHatchPatternLine> pattern;
  kvPsBuildFillPattern(71, pattern, a);
  const KvGePoint2d corners[4] = {KvGePoint2d(-0.5, -0.5), KvGePoint2d(9.5, -0.5),
                                  KvGePoint2d(9.5, 9.5), KvGePoint2d(-0.5, 9.5)};
  KvArray<KvGeLineSeg2d> boundary;
  for (int i = 0; i < 4; ++i) boundary.pushBack(KvGeLineSeg2d(corners[i], corners[(i + 1) % 4]));
  struct Taker : KvGeHatchDashTaker {
    bool addDash(const KvGePoint2d& s, const KvGePoint2d& e) override {
      dashes.push_back({s, e});
      return true;
    }
    std::vector<std::pair<KvGePoint2d, KvGePoint2d>> dashes;
  } taker;
  ASSERT_EQ(kvgeGenerateHatchDashes(pattern, boundary, KvArray<int32_t>{0, 0, 0, 0}, KvArray<int32_t>{0},
                                    kvgeDefaultTolerance, kvgeHatchNormal, 1000, &taker, true, false),
            eOk);
  ASSERT_EQ(taker.dashes.size(), 4u);
  for (const auto& d : taker.dashes) {
    EXPECT_NEAR(d.first.distanceTo(d.second), a, 1e-9);
    for (const KvGePoint2d& p : {d.first, d.second}) {
      EXPECT_TRUE((std::fabs(p.x) < 1e-9 || std::fabs(p.x - a) < 1e-9) &&
                  (std::fabs(p.y) < 1e-9 || std::fabs(p.y - a) < 1e-9))
          << p.x << ", " << p.y;
    }
  }
}

}  // namespace
}  // namespace kvgiplotgeneratortest

// The spatial filter: a table of extents against boxes and limits, and whole primitives routed to
// the inside, intersecting and outside outputs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvGeBoundBlock3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvError.h"
#include "KvGiClassInstall.h"
#include "KvGiConveyorClasses.h"
#include "KvGiExtAccumImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRPlPlineProc.h"
#include "KvGiSelectorImpl.h"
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
  void plineProc(const KvGiPolyline&, const KvGeMatrix3d*, uint32_t, uint32_t) override {
    out.push_back(named("pline"));
  }
  void nurbsProc(const KvGeNurbCurve3d&) override { out.push_back(named("nurbs")); }
  void textProc2(const P3&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*, int32_t, bool,
                 const KvGiTextStyle*, const KvGeVector3d*, const P3*) override {
    out.push_back(named("text2"));
  }
  void textProc(const P3& position, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*) override {
    kvgi_pipeline_test::Primitive p = named("text");
    p.points = {position};
    out.push_back(p);
  }
  void boundaryBlockProc(KvGeBoundBlock3d&, uint32_t&) override { out.push_back(named("block")); }

 private:
  static kvgi_pipeline_test::Primitive named(const char* kind) {
    kvgi_pipeline_test::Primitive p;
    p.kind = kind;
    return p;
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
  // The kinds each sink received, "i:", "x:" and "o:" before them, e.g. "x:polyline".
  std::string received() {
    std::string s;
    const std::pair<const char*, Sink*> sinks[] = {
        {"i", &inside_}, {"x", &intersecting_}, {"o", &outside_}};
    for (const auto& [tag, sink] : sinks)
      for (const kvgi_pipeline_test::Primitive& p : sink->out)
        s += (s.empty() ? "" : " ") + std::string(tag) + ":" + p.kind;
    reached();
    return s;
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

// The drawing's tessellation bits decide whether lightweight polylines and NURBS curves are
// routed whole or broken down so that each piece is measured by itself.
TEST_F(SpatialFilterTest, TessellationBitsBreakPrimitivesDownForTheBox) {
  filter_->setBox(KvGeExtents2d(KvGePoint2d(-1, -1), KvGePoint2d(10, 10)), false, 0, false, 0);
  KvGiRPlPlineProc triangle;
  triangle.entries.resize(3);
  triangle.entries[0].start = {0, 0}, triangle.entries[0].end = {4, 0};
  triangle.entries[1].start = {4, 0}, triangle.entries[1].end = {4, 3};
  triangle.entries[2].start = {4, 3}, triangle.entries[2].end = {0, 0};
  triangle.entries[2].type = KvGiPolyline::kPoint;
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const P3 within[4] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
  const P3 straddling[4] = {{0, 0, 0}, {5, 20, 0}, {8, 20, 0}, {9, 0, 0}};
  const P3 away[4] = {{50, 0, 0}, {51, 2, 0}, {53, 2, 0}, {54, 0, 0}};
  const KvGeNurbCurve3d inside(3, 8, knots, 4, within, nullptr);
  const KvGeNurbCurve3d crossing(3, 8, knots, 4, straddling, nullptr);
  const KvGeNurbCurve3d outside(3, 8, knots, 4, away, nullptr);
  const KvGeNurbCurve3d empty;
  struct Case {
    const char* name;
    uint32_t flags;
    std::function<void(KvGiConveyorGeometry&)> draw;
    const char* expected;
  };
  const Case cases[] = {
      {"lightweight polyline, routed whole", 0,
       [&](KvGiConveyorGeometry& g) { g.plineProc(triangle, nullptr, 0, 0); }, "i:pline"},
      {"lightweight polyline, tessellated", 0x1,
       [&](KvGiConveyorGeometry& g) { g.plineProc(triangle, nullptr, 0, 0); }, "i:polyline"},
      {"spline, routed whole by its extents", 0,
       [&](KvGiConveyorGeometry& g) { g.nurbsProc(crossing); }, "x:nurbs"},
      {"spline inside by its control points", 0x2,
       [&](KvGiConveyorGeometry& g) { g.nurbsProc(inside); }, "i:nurbs"},
      {"spline outside by its control points", 0x2,
       [&](KvGiConveyorGeometry& g) { g.nurbsProc(outside); }, "o:nurbs"},
      {"spline straddling the box, tessellated", 0x2,
       [&](KvGiConveyorGeometry& g) { g.nurbsProc(crossing); }, "x:polyline"},
      {"spline without control points draws nothing", 0x2,
       [&](KvGiConveyorGeometry& g) { g.nurbsProc(empty); }, ""},
  };
  for (const Case& c : cases) {
    context_.flags = c.flags;
    c.draw(in());
    EXPECT_EQ(received(), c.expected) << c.name;
  }
  context_.flags = 0;
}

// Text with its box is measured by the box on the text's plane and routed whole; without a
// usable box it is text like any other. A bounds block says nothing about the box.
TEST_F(SpatialFilterTest, TextByItsBoxAndBlocksToTheIntersectingOutput) {
  filter_->setBox(KvGeExtents2d(KvGePoint2d(0, 0), KvGePoint2d(10, 10)), false, 0, false, 0);
  const KvChar text[] = u"AB";
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0);
  struct Case {
    const char* name;
    P3 position;
    P3 box[2];
    bool boxed;
    const char* expected;
  };
  const Case cases[] = {
      {"box inside", {1, 1, 0}, {{0, 0, 0}, {3, 1, 0}}, true, "i:text2"},
      {"box across the edge", {8, 1, 0}, {{0, 0, 0}, {3, 1, 0}}, true, "x:text2"},
      {"box beside", {20, 1, 0}, {{0, 0, 0}, {3, 1, 0}}, true, "o:text2"},
      {"box depth plays no part", {1, 1, 0}, {{0, 0, -50}, {3, 1, 50}}, true, "i:text2"},
      {"inverted box: plain text", {1, 1, 0}, {{3, 0, 0}, {0, 1, 0}}, true, "text"},
      {"no box: plain text", {1, 1, 0}, {{0, 0, 0}, {0, 0, 0}}, false, "text"},
  };
  for (const Case& c : cases) {
    in().textProc2(c.position, x, y, text, 2, false, nullptr, nullptr, c.boxed ? c.box : nullptr);
    const std::string got = received();
    if (std::string(c.expected) == "text")
      EXPECT_NE(got.find(":text"), std::string::npos) << c.name << ": " << got;
    else
      EXPECT_EQ(got, c.expected) << c.name;
  }
  KvGeBoundBlock3d block;
  uint32_t status = 0;
  in().boundaryBlockProc(block, status);
  EXPECT_EQ(received(), "x:block");
}

}  // namespace kvgispatialfiltertest

namespace kvgispatialfiltertest {

KvRxObjectPtr makesNothing() { return KvRxObjectPtr(); }

KvResult raisedByMakingAFilter() {
  try {
    KvRxObjectImpl<KvGiSpatialFilterImpl>::createObject();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// The accumulator comes from its registered class: a factory of another kind of node is a wrong
// class, a factory that makes nothing or no class at all is a runtime not set up yet.
TEST(SpatialFilterClass, TheAccumulatorsClassDecidesTheErrorOfConstruction) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  kvgiInstallConveyorClasses();
  struct Row {
    const char* what;
    KvPseudoConstructor constructor;
    KvResult raised;
  };
  const Row rows[] = {
      {"a selector", &kvrxConstructPlain<KvGiSelectorImpl>, eNotThatKindOfClass},
      {"nothing", &makesNothing, eNotInitializedYet},
      {"the accumulator", &kvrxConstructPlain<KvGiExtAccumImpl>, eOk},
  };
  for (const Row& row : rows) {
    KvGiExtAccum::staticClass()->assignConstructor(row.constructor);
    EXPECT_EQ(raisedByMakingAFilter(), row.raised) << row.what;
  }
  KvGiExtAccum::unregisterClass();
  EXPECT_EQ(raisedByMakingAFilter(), eNotInitializedYet) << "no class";
  KvGiExtAccum::registerClass();
  kvgiInstallConstructor<KvGiExtAccum, KvGiExtAccumImpl>();
}

}  // namespace kvgispatialfiltertest

// What a primitive does before it reaches the conveyor: the order of the guard's checks, the
// frames of clip boundaries of every kind, and the vectorizer flag that marks drawing inside a
// by-block drawable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "KvGiAbstractClipBoundary.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiClipBoundary.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawable.h"
#include "KvGiDummyViewport.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgibasevectorizerguardtest {
namespace {

using kvgi_pipeline_test::Sink;

class GuardDrawable : public KvStaticRxObject<KvGiDrawable> {
 public:
  std::function<uint32_t(KvGiSubEntityTraits&)> traits = [](KvGiSubEntityTraits&) { return 0u; };
  std::function<void(KvGiWorldDraw&)> draw = [](KvGiWorldDraw&) {};

  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits* t) const override {
    KvSmartPtr<KvGiSubEntityTraits> sub = KvGiSubEntityTraits::query(t);
    return sub ? traits(*sub) : 0u;
  }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    draw(*w);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// Counts the flushes a graphics-system vectorizer would send down the conveyor.
class FlushCountingVectorizer : public KvGiBaseVectorizer {
 public:
  void flushTraits() override { ++flushes; }
  bool shouldDraw() const override {
    ++shouldDrawAsks;
    return KvGiBaseVectorizer::shouldDraw();
  }
  int flushes = 0;
  mutable int shouldDrawAsks = 0;
};

class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
  }
  kvgi_pipeline_test::Runtime runtime_;
};

const KvGePoint3d kGuardPoints[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};

// A primitive whose own argument conditions fail returns before the traits are flushed; one whose
// conditions hold flushes once and reaches the conveyor.
TEST_F(GuardTest, RefusedArgumentsFlushNothing) {
  struct Row {
    const char* name;
    bool valid;
    std::function<void(KvGiWorldGeometry&)> call;
  };
  static KvArray<KvGeCurve2d*> noCurves;
  const int32_t positionCount = 1, vertexCount = 3;
  const KvGePoint3d position(0, 0, 0);
  const Row rows[] = {
      {"polygon of no points", false, [](KvGiWorldGeometry& g) { g.emitPolygon(0, kGuardPoints); }},
      {"polygon without points", false, [](KvGiWorldGeometry& g) { g.emitPolygon(3, nullptr); }},
      {"polygon with a normal, no points", false,
       [](KvGiWorldGeometry& g) {
         const KvGeVector3d n(0, 0, 1);
         g.emitPolygonNormal(0, kGuardPoints, &n);
       }},
      {"edge loop of no curves", false, [](KvGiWorldGeometry& g) { g.emitEdgeLoop(noCurves); }},
      {"row of no dots", false,
       [](KvGiWorldGeometry& g) { g.emitRowOfDots(0, KvGePoint3d(), KvGeVector3d(1, 0, 0)); }},
      {"polygon set without vertices", false,
       [&](KvGiWorldGeometry& g) {
         g.emitPolygonSet(1, &positionCount, &position, &vertexCount, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
       }},
      {"polygon", true, [](KvGiWorldGeometry& g) { g.emitPolygon(3, kGuardPoints); }},
      {"row of dots", true,
       [](KvGiWorldGeometry& g) { g.emitRowOfDots(2, KvGePoint3d(), KvGeVector3d(1, 0, 0)); }},
      {"polyline", true,
       [](KvGiWorldGeometry& g) { g.emitPolyline(2, kGuardPoints, nullptr, -1); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FlushCountingVectorizer v;
    Sink sink;
    v.outputFace().attachDestination(sink);
    v.beginDrawing();
    r.call(v.worldGeometry());
    EXPECT_EQ(v.flushes, r.valid ? 1 : 0);
    if (!r.valid) EXPECT_TRUE(sink.out.empty());
    v.endDrawing();
  }
}

// The mesh's size is tested before anything else: not even should-draw is asked.
TEST_F(GuardTest, AnEmptyMeshAsksNothing) {
  struct Row {
    int32_t rows, columns;
    int expectedAsks;
  };
  const Row table[] = {{0, 4, 0}, {4, 0, 0}, {-1, 3, 0}, {1, 3, 1}};
  for (const Row& r : table) {
    SCOPED_TRACE(testing::Message() << r.rows << " x " << r.columns);
    FlushCountingVectorizer v;
    Sink sink;
    v.outputFace().attachDestination(sink);
    v.beginDrawing();
    v.worldGeometry().emitMesh(r.rows, r.columns, kGuardPoints, nullptr, nullptr, nullptr);
    EXPECT_EQ(v.shouldDrawAsks, r.expectedAsks);
    EXPECT_EQ(v.flushes, r.expectedAsks);
    EXPECT_EQ(sink.out.size(), size_t(r.expectedAsks));
    v.endDrawing();
  }
}

// Vectorizer flag 0x10 is set exactly while a drawable is drawn inside a by-block drawable whose
// attribute flags have all of 0x85, and is the caller's again afterwards.
TEST_F(GuardTest, FlagMarksDrawingInsideAByBlockDrawable) {
  struct Row {
    uint32_t outerAttributes;
    bool expected;
  };
  const Row rows[] = {
      {0x85, true}, {0x8D, true}, {0x84, false}, {0x05, false}, {0x81, false}, {0x4, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.outerAttributes);
    KvGiBaseVectorizer v;
    Sink sink;
    v.outputFace().attachDestination(sink);
    bool seenInside = false, seenOuter = true;
    GuardDrawable inner;
    inner.draw = [&](KvGiWorldDraw&) {
      seenInside = (v.vectorizerFlags() & KvGiBaseVectorizer::kInsideByBlockDrawable) != 0;
    };
    GuardDrawable outer;
    outer.traits = [&](KvGiSubEntityTraits&) { return r.outerAttributes; };
    outer.draw = [&](KvGiWorldDraw& w) {
      seenOuter = (v.vectorizerFlags() & KvGiBaseVectorizer::kInsideByBlockDrawable) != 0;
      w.worldGeometry().drawNested(&inner);
    };
    v.beginDrawing();
    const uint32_t before = v.vectorizerFlags();
    v.drawNested(&outer);
    EXPECT_EQ(seenInside, r.expected);
    EXPECT_FALSE(seenOuter);
    EXPECT_EQ(v.vectorizerFlags(), before);
    v.endDrawing();
  }
}

// An oracle for the frame: the closed outline of each loop, as independent code walks it, one
// two-point segment per edge.
std::vector<std::pair<KvGePoint2d, KvGePoint2d>> expectedFrame(
    const std::vector<std::vector<KvGePoint2d>>& loops) {
  std::vector<std::pair<KvGePoint2d, KvGePoint2d>> segments;
  for (const auto& loop : loops) {
    std::vector<KvGePoint2d> ring;
    if (loop.size() == 2) {
      const KvGePoint2d a = loop[0], b = loop[1];
      ring = {a, {b.x, a.y}, b, {a.x, b.y}};
    } else if (loop.size() >= 3) {
      ring = loop;
    }
    for (size_t i = 0; i < ring.size(); ++i)
      segments.push_back({ring[i], ring[(i + 1) % ring.size()]});
  }
  return segments;
}

TEST_F(GuardTest, ClipFrameFollowsTheExtendedBoundaryKind) {
  const KvGePoint2d own[3] = {{0, 0}, {4, 0}, {0, 4}};
  KvArray<KvGePoint2d> invertedPolygon;
  for (const KvGePoint2d& p :
       {KvGePoint2d(-1, -1), KvGePoint2d(9, -1), KvGePoint2d(9, 9), KvGePoint2d(-1, 9)})
    invertedPolygon.pushBack(p);
  KvArray<int32_t> counts;
  KvArray<KvGePoint2d> contourPoints;
  // An outer square, a two-point rectangle given with a negative count, a one-point loop that
  // draws nothing, and a count running past the points there are.
  for (const int32_t c : {4, -2, 1, 7})
    counts.pushBack(c);
  for (const KvGePoint2d& p :
       {KvGePoint2d(0, 0), KvGePoint2d(10, 0), KvGePoint2d(10, 10), KvGePoint2d(0, 10),
        KvGePoint2d(2, 2), KvGePoint2d(3, 3), KvGePoint2d(5, 5), KvGePoint2d(6, 6),
        KvGePoint2d(7, 6), KvGePoint2d(6, 7)})
    contourPoints.pushBack(p);
  KvGiInvertedClipBoundary inverted(invertedPolygon);
  KvGiExtendedClipBoundary several(counts, contourPoints);
  KvGiPlanesClipBoundary planes;
  struct Row {
    const char* name;
    KvGiAbstractClipBoundary* extended;
    std::vector<std::vector<KvGePoint2d>> loops;
  };
  const std::vector<KvGePoint2d> ownLoop(own, own + 3);
  const Row rows[] = {
      {"no extended boundary", nullptr, {ownLoop}},
      {"inverted",
       &inverted,
       {{KvGePoint2d(-1, -1), KvGePoint2d(9, -1), KvGePoint2d(9, 9), KvGePoint2d(-1, 9)}}},
      {"several loops",
       &several,
       {{KvGePoint2d(0, 0), KvGePoint2d(10, 0), KvGePoint2d(10, 10), KvGePoint2d(0, 10)},
        {KvGePoint2d(2, 2), KvGePoint2d(3, 3)},
        {KvGePoint2d(5, 5)},
        {KvGePoint2d(6, 6), KvGePoint2d(7, 6), KvGePoint2d(6, 7)}}},
      {"planes: the boundary's own points", &planes, {ownLoop}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KvGiBaseVectorizer v;
    Sink sink;
    v.outputFace().attachDestination(sink);
    v.beginDrawing();
    KvGiClipBoundary boundary;
    for (const KvGePoint2d& p : own)
      boundary.points.pushBack(p);
    boundary.drawBoundary = true;
    // Clip space is the model shifted by (100, 0): the frame comes back by the inverse.
    boundary.clipSpaceTransform = KvGeMatrix3d::translationMatrix(KvGeVector3d(100, 0, 0));
    v.worldGeometry().pushClipRegionEx(&boundary, r.extended);
    v.worldGeometry().popClipRegion();
    v.endDrawing();
    const auto expected = expectedFrame(r.loops);
    ASSERT_EQ(sink.out.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(sink.out[i].points.size(), 2u);
      EXPECT_TRUE(sink.out[i].points[0].isEqualTo(
          KvGePoint3d(expected[i].first.x - 100, expected[i].first.y, 0)));
      EXPECT_TRUE(sink.out[i].points[1].isEqualTo(
          KvGePoint3d(expected[i].second.x - 100, expected[i].second.y, 0)));
      EXPECT_EQ(sink.out[i].marker, -1);
    }
  }
}

// The base vectorizer hands out the one process-wide plan viewport, through both of its faces.
TEST_F(GuardTest, ViewportIsTheSharedPlanView) {
  KvGiBaseVectorizer v;
  const KvGiViewport& context = v.viewportInfo();
  const KvGiViewport& draw = v.viewportDraw().viewportInfo();
  EXPECT_EQ(&context, &kvgiSharedDummyViewport());
  EXPECT_EQ(&draw, &kvgiSharedDummyViewport());
  EXPECT_TRUE(context.viewDirection().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
}

}  // namespace
}  // namespace kvgibasevectorizerguardtest

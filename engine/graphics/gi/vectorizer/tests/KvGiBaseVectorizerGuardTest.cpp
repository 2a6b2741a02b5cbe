// What a primitive does before it reaches the conveyor: the order of the guard's checks, the
// frames of clip boundaries of every kind, and the vectorizer flag that marks drawing inside a
// by-block drawable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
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
#include "KvGiTextStyle.h"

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

namespace kvgibasevectorizerguardtest {
namespace {

class GuardAuxData : public KvRxObject {
 public:
  void addReference() const override { ++references; }
  void release() const override { --references; }
  int32_t referenceCount() const override { return references; }
  mutable int32_t references = 1;
};

// Lock flag 0x40 keeps the auxiliary data and the lock flags (masked to 0x5f) across the start of
// a drawing; without it the traits start from the defaults and the data is let go.
TEST_F(GuardTest, LockedAuxiliaryDataSurvivesBeginDrawing) {
  struct Row {
    uint32_t lockFlags;
    bool kept;
    uint32_t lockAfter;
  };
  const Row rows[] = {{0x40, true, 0x40}, {0xFFC3, true, 0x43}, {0x1F, false, 0}, {0, false, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lockFlags);
    GuardAuxData data;
    {
      KvGiBaseVectorizer v;
      v.traitsFace().assignAuxData(&data);
      v.traitsFace().assignLockFlags(r.lockFlags);
      v.beginDrawing();
      EXPECT_EQ(v.traitsBeingSet().auxiliaryData.get(), r.kept ? &data : nullptr);
      EXPECT_EQ(v.traitsBeingSet().lockFlags, r.lockAfter);
      // Kept data is held by the traits (and the effective copy); let-go data only by the test.
      if (r.kept)
        EXPECT_GT(data.references, 1);
      else
        EXPECT_EQ(data.references, 1);
      v.endDrawing();
    }
    EXPECT_EQ(data.references, 1);
  }
}

}  // namespace
}  // namespace kvgibasevectorizerguardtest

namespace kvgibasevectorizerguardtest {
namespace {

// Records where the conveyor context is told text is placed, and the vectors text reaches the
// conveyor with.
class PlacementVectorizer : public KvGiBaseVectorizer {
 public:
  void textPlacement(const KvGePoint3d& position, const KvGeVector3d& u,
                     const KvGeVector3d& v) override {
    placements.push_back({position, u, v});
  }
  struct Placement {
    KvGePoint3d position;
    KvGeVector3d u, v;
  };
  std::vector<Placement> placements;
};

class PlacementSink : public KvGiEmptyGeometry {
 public:
  void textProc(const KvGePoint3d&, const KvGeVector3d& u, const KvGeVector3d& v, const KvChar*,
                int32_t, bool, const KvGiTextStyle* style, const KvGeVector3d*) override {
    us.push_back(u);
    vs.push_back(v);
    heights.push_back(style ? style->textHeight() : -1.0);
  }
  std::vector<KvGeVector3d> us, vs;
  std::vector<double> heights;
};

// The text frame as written out by hand for a direction along x and normal z: U along the
// direction, V along z x d, scaled, flipped, then sheared unless the slant is within 85 degrees
// of upright.
void guardTextOracle(double h, double w, double a, bool backwards, bool upsideDown,
                     KvGeVector3d& u, KvGeVector3d& v) {
  if (std::abs(h) <= 1e-10) {
    h = 1.1e-10;
    w = 1.0;
  } else if (std::abs(w) <= 1e-10) {
    w = 1.0;
  }
  u = KvGeVector3d(h * w, 0, 0);
  v = KvGeVector3d(0, h, 0);
  if (backwards) u = -u;
  if (upsideDown) v = -v;
  const double limit = 85.0 * std::numbers::pi / 180.0;
  const bool steep = a > limit && a < 2.0 * std::numbers::pi - limit;
  if (std::abs(a) > 1e-10 && !steep) v = v + u * (std::tan(a) / w);
}

bool guardSameVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  return (a - b).length() <= 1e-12 * (1.0 + b.length());
}

TEST_F(GuardTest, ScaledTextIsPlacedInItsFrame) {
  struct Row {
    double height, widthFactor, oblique;
  };
  const double deg = std::numbers::pi / 180.0;
  const Row rows[] = {
      {2.0, 1.0, 0.0},        {0.0, 3.0, 0.0},        {1e-11, 2.0, 0.0}, {2.0, 0.0, 0.0},
      {2.0, 0.5, 30.0 * deg}, {1.5, 1.0, 90.0 * deg}, {1.0, 1.0, 84.0 * deg},
      {1.0, 2.0, 86.0 * deg}, {1.0, 1.0, -20.0 * deg}, {1.0, 1.0, 300.0 * deg},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.height << " " << r.widthFactor << " " << r.oblique);
    PlacementVectorizer v;
    PlacementSink sink;
    v.outputFace().attachDestination(sink);
    v.beginDrawing();
    const KvGePoint3d at(3, 4, 0);
    v.worldGeometry().emitTextScaled(at, KvGeVector3d(0, 0, 1), KvGeVector3d(5, 0, 0), r.height,
                                     r.widthFactor, r.oblique, u"ab");
    v.endDrawing();
    KvGeVector3d u, w;
    guardTextOracle(r.height, r.widthFactor, r.oblique, false, false, u, w);
    ASSERT_EQ(v.placements.size(), 1u);
    EXPECT_TRUE(v.placements[0].position.isEqualTo(at));
    EXPECT_TRUE(guardSameVector(v.placements[0].u, u));
    EXPECT_TRUE(guardSameVector(v.placements[0].v, w));
    ASSERT_EQ(sink.us.size(), 1u);
    EXPECT_TRUE(guardSameVector(sink.us[0], u));
    EXPECT_TRUE(guardSameVector(sink.vs[0], w));
    EXPECT_EQ(sink.heights[0], 1.0);
  }
}

TEST_F(GuardTest, StyledTextIsPlacedAndItsStyleNormalised) {
  struct Row {
    bool backwards, upsideDown;
    double slant;
  };
  const Row rows[] = {{false, false, 0.0}, {true, false, 0.3}, {false, true, 0.3},
                      {true, true, -0.2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.backwards << r.upsideDown << r.slant);
    PlacementVectorizer v;
    PlacementSink sink;
    v.outputFace().attachDestination(sink);
    v.beginDrawing();
    KvGiTextStyle style;
    style.assignTextHeight(2.5);
    style.assignWidthFactor(0.8);
    style.assignSlantAngle(r.slant);
    style.assignMirroredX(r.backwards);
    style.assignMirroredY(r.upsideDown);
    v.worldGeometry().emitText(KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                               u"x", 1, false, &style);
    v.endDrawing();
    KvGeVector3d u, w;
    guardTextOracle(2.5, 0.8, style.slantAngle(), r.backwards, r.upsideDown, u, w);
    ASSERT_EQ(v.placements.size(), 1u);
    EXPECT_TRUE(guardSameVector(v.placements[0].u, u));
    EXPECT_TRUE(guardSameVector(v.placements[0].v, w));
    ASSERT_EQ(sink.us.size(), 1u);
    EXPECT_TRUE(guardSameVector(sink.us[0], u));
    EXPECT_EQ(sink.heights[0], 1.0);
  }
}

}  // namespace
}  // namespace kvgibasevectorizerguardtest

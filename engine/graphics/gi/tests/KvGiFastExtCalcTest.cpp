#include "KvGiFastExtCalc.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "KvGeCircArc2d.h"
#include "KvGeLine2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiDrawable.h"
#include "KvGiDummyViewport.h"
#include "KvGiHatchPattern.h"
#include "KvGiPointCloud.h"

namespace kvgifastextcalctest {

namespace {

constexpr double kPi = std::numbers::pi;

// A drawable whose drawing is given by the test.
class ScriptedDrawable : public KvStaticRxObject<KvGiDrawable> {
 public:
  using World = std::function<bool(KvGiWorldDraw*)>;
  using Viewport = std::function<void(KvGiViewportDraw*)>;
  explicit ScriptedDrawable(World world, Viewport viewport = nullptr,
                            KvGiObjectId layer = nullptr)
      : world_(std::move(world)), viewport_(std::move(viewport)), layer_(layer) {}

  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    if (layer_) static_cast<KvGiSubEntityTraits*>(traits)->assignLayer(layer_);
    return 0;
  }
  bool onDrawWorld(KvGiWorldDraw* draw) const override { return world_(draw); }
  void onDrawViewport(KvGiViewportDraw* draw) const override {
    if (viewport_) viewport_(draw);
  }

 private:
  World world_;
  Viewport viewport_;
  KvGiObjectId layer_;
};

void expectBox(const KvGeExtents3d& box, const KvGePoint3d& low, const KvGePoint3d& high,
               const char* what) {
  ASSERT_TRUE(box.isValidExtents()) << what;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(box.minPoint[i], low[i], 1e-12) << what << " min " << i;
    EXPECT_NEAR(box.maxPoint[i], high[i], 1e-12) << what << " max " << i;
  }
}

const KvGeVector3d kZ(0, 0, 1);

}  // namespace

TEST(KvGiFastExtCalc, EachPrimitiveGivesItsExactBox) {
  struct Case {
    const char* name;
    std::function<void(KvGiWorldGeometry&)> draw;
    KvGePoint3d low, high;
  };
  const Case cases[] = {
      {"line",
       [](KvGiWorldGeometry& g) {
         const KvGePoint3d p[2] = {{0, 0, 0}, {1, 2, 3}};
         g.emitPolyline(2, p, nullptr, -1);
       },
       {0, 0, 0},
       {1, 2, 3}},
      {"circle",
       [](KvGiWorldGeometry& g) { g.emitCircle({1, 1, 0}, 2, kZ); },
       {-1, -1, 0},
       {3, 3, 0}},
      {"circle standing in the y-z plane",
       [](KvGiWorldGeometry& g) { g.emitCircle({0, 0, 0}, 1, {1, 0, 0}); },
       {0, -1, -1},
       {0, 1, 1}},
      {"quarter arc",
       [](KvGiWorldGeometry& g) { g.emitArc({0, 0, 0}, 1, kZ, {1, 0, 0}, kPi / 2, 0); },
       {0, 0, 0},
       {1, 1, 0}},
      {"quarter arc turning clockwise",
       [](KvGiWorldGeometry& g) { g.emitArc({0, 0, 0}, 1, kZ, {1, 0, 0}, -kPi / 2, 0); },
       {0, -1, 0},
       {1, 0, 0}},
      {"three-quarter arc passes three extremes",
       [](KvGiWorldGeometry& g) { g.emitArc({0, 0, 0}, 2, kZ, {0, 1, 0}, 1.5 * kPi, 0); },
       {-2, -2, 0},
       {2, 2, 0}},
      {"sector reaches its centre",
       [](KvGiWorldGeometry& g) {
         g.emitArc({5, 5, 0}, 1, kZ, {1, 1, 0}, kPi / 2, 1);
       },
       {5 - std::sqrt(0.5), 5, 0},
       {5 + std::sqrt(0.5), 6, 0}},
      {"arc through three points over the top",
       [](KvGiWorldGeometry& g) { g.emitArcThroughPoints({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, 0); },
       {-1, 0, 0},
       {1, 1, 0}},
      {"the same points the other way round",
       [](KvGiWorldGeometry& g) { g.emitArcThroughPoints({-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0); },
       {-1, 0, 0},
       {1, 1, 0}},
      {"arc through three points under the bottom",
       [](KvGiWorldGeometry& g) { g.emitArcThroughPoints({1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, 0); },
       {-1, -1, 0},
       {1, 0, 0}},
      {"circle through three points",
       [](KvGiWorldGeometry& g) { g.emitCircleThroughPoints({2, 0, 0}, {0, 2, 0}, {-2, 0, 0}); },
       {-2, -2, 0},
       {2, 2, 0}},
      {"three points on a line",
       [](KvGiWorldGeometry& g) { g.emitArcThroughPoints({0, 0, 0}, {1, 1, 1}, {3, 3, 3}, 0); },
       {0, 0, 0},
       {3, 3, 3}},
      {"shell vertices",
       [](KvGiWorldGeometry& g) {
         const KvGePoint3d v[3] = {{0, 0, 0}, {4, 0, -1}, {0, 5, 2}};
         const int32_t faces[4] = {3, 0, 1, 2};
         g.emitShell(3, v, 4, faces, nullptr, nullptr, nullptr);
       },
       {0, 0, -1},
       {4, 5, 2}},
      {"declared extents",
       [](KvGiWorldGeometry& g) {
         const KvGePoint3d corners[2] = {{-1, -2, -3}, {1, 2, 3}};
         g.declareExtents(corners);
       },
       {-1, -2, -3},
       {1, 2, 3}},
  };
  for (const Case& c : cases) {
    KvGiFastExtCalc calc;
    ScriptedDrawable drawable([&](KvGiWorldDraw* draw) {
      EXPECT_EQ(draw->regenKind(), 7);
      c.draw(draw->worldGeometry());
      return true;
    });
    EXPECT_TRUE(calc.drawNested(&drawable));
    expectBox(calc.extents(), c.low, c.high, c.name);
  }
}

namespace {

// Hands its points out one batch per point.
class OnePerBatchCloud : public KvStaticRxObject<KvGiPointCloud> {
 public:
  int32_t displayLevel(const KvGiViewport* viewport, int32_t) const override {
    viewportGiven = viewport != nullptr;
    return 0;
  }
  KvGeMatrix3d transform() const override { return KvGeMatrix3d(); }
  int32_t pointSize() const override { return 1; }
  bool boundBlock(KvGeBoundBlock3d&) const override { return false; }
  bool extents(KvGeExtents3d&, const KvGeMatrix3d*) const override { return false; }
  void traverse(KvGiPointCloudReceiver& receiver, int32_t) const override {
    for (const KvGePoint3d& p : points) {
      KvGiPointCloudComponents c;
      c.points = &p;
      receiver.addPoints(c, 1, 0);
    }
  }
  std::vector<KvGePoint3d> points;
  mutable bool viewportGiven = true;
};

}  // namespace

// A geometry without its own polygon-set or point-cloud drawing draws them through the
// interface's defaults: every polygon of every group at each of its positions, every point.
TEST(KvGiFastExtCalc, PolygonSetsAndPointCloudsDrawThroughTheDefaults) {
  const int32_t positionCounts[] = {2, 1, 0};
  const KvGePoint3d positions[] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
  const int32_t vertexCounts[] = {3, 4, 1};
  const KvGePoint3d vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                  {0, 0, 2}, {1, 0, 2}, {1, 5, 2}, {0, 5, 2},
                                  {-100, -100, -100}};
  struct Case {
    const char* name;
    int32_t groups;
    KvGePoint3d low, high;
  } cases[] = {{"triangle twice", 1, {0, 0, 0}, {11, 1, 0}},
               {"and the square once", 2, {0, 0, 0}, {21, 5, 2}},
               {"a group without positions draws nothing", 3, {0, 0, 0}, {21, 5, 2}}};
  for (const Case& c : cases) {
    KvGiFastExtCalc calc;
    ScriptedDrawable drawable([&](KvGiWorldDraw* draw) {
      draw->worldGeometry().emitPolygonSet(c.groups, positionCounts, positions, vertexCounts,
                                           vertices, nullptr, nullptr, nullptr, nullptr);
      return true;
    });
    calc.drawNested(&drawable);
    expectBox(calc.extents(), c.low, c.high, c.name);
  }
  KvGiFastExtCalc calc;
  OnePerBatchCloud cloud;
  cloud.points = {{1, 2, 3}, {-4, 0, 7}, {0, 9, 0}};
  ScriptedDrawable drawable([&](KvGiWorldDraw* draw) {
    draw->worldGeometry().pointCloud(cloud);
    return true;
  });
  calc.drawNested(&drawable);
  EXPECT_FALSE(cloud.viewportGiven);
  expectBox(calc.extents(), {-4, 0, 0}, {1, 9, 7}, "cloud");
}

TEST(KvGiFastExtCalc, UnboundedAndEmptyDrawingsGiveNoBox) {
  KvGiFastExtCalc calc;
  ScriptedDrawable nothing([](KvGiWorldDraw*) { return true; });
  calc.drawNested(&nothing);
  EXPECT_FALSE(calc.extents().isValidExtents());
  EXPECT_FALSE(calc.drewUnbounded());
  // Either unbounded primitive is remembered, and forgotten with the rest.
  for (const bool ray : {false, true}) {
    SCOPED_TRACE(ray ? "ray" : "infinite line");
    calc.clear();
    ScriptedDrawable unbounded([ray](KvGiWorldDraw* draw) {
      if (ray)
        draw->worldGeometry().emitRay({0, 0, 0}, {1, 0, 0});
      else
        draw->worldGeometry().emitXline({0, 0, 0}, {1, 0, 0});
      return true;
    });
    calc.drawNested(&unbounded);
    EXPECT_FALSE(calc.extents().isValidExtents());
    EXPECT_TRUE(calc.drewUnbounded());
    calc.clear();
    EXPECT_FALSE(calc.drewUnbounded());
  }
  EXPECT_FALSE(calc.drawNested(nullptr));
}

TEST(KvGiFastExtCalc, ModelTransformsApplyToEveryPrimitive) {
  KvGiFastExtCalc calc;
  KvGeMatrix3d stretch;
  stretch.entry[0][0] = 2.0;  // x doubled
  stretch.entry[0][3] = 10.0;  // then moved by 10 along x
  ScriptedDrawable drawable([&](KvGiWorldDraw* draw) {
    KvGiWorldGeometry& g = draw->worldGeometry();
    g.pushTransformMatrix(stretch);
    // The circle becomes an ellipse with half-axes 2 and 1 about (10, 0).
    g.emitCircle({0, 0, 0}, 1, kZ);
    const KvGePoint3d corners[2] = {{0, 0, 0}, {1, 1, 1}};
    g.declareExtents(corners);
    g.popTransform();
    // Drawn after the declaration: the declared box is the drawable's whole answer.
    const KvGePoint3d back[1] = {{0, 0, 0}};
    g.emitPolyline(1, back, nullptr, -1);
    return true;
  });
  calc.drawNested(&drawable);
  expectBox(calc.extents(), {8, -1, 0}, {12, 1, 1}, "stretched");
}

TEST(KvGiFastExtCalc, TheInverseTransformFollowsTheTopOfTheStack) {
  KvGiFastExtCalc calc;
  KvGiGeometry& g = calc.geometry();
  EXPECT_TRUE(g.worldToModelMatrix().isEqualTo(KvGeMatrix3d()));
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix({1, 2, 3});
  g.pushTransformMatrix(move);
  const KvGeMatrix3d inverse = g.worldToModelMatrix();
  EXPECT_TRUE(inverse.isEqualTo(KvGeMatrix3d::translationMatrix({-1, -2, -3})));
  // Asked again, the kept inverse answers the same.
  EXPECT_TRUE(g.worldToModelMatrix().isEqualTo(inverse));
  g.pushTransformMatrix(move);
  EXPECT_TRUE(g.worldToModelMatrix().isEqualTo(KvGeMatrix3d::translationMatrix({-2, -4, -6})));
  EXPECT_TRUE(g.modelToWorldMatrix().isEqualTo(KvGeMatrix3d::translationMatrix({2, 4, 6})));
  g.popTransform();
  EXPECT_TRUE(g.worldToModelMatrix().isEqualTo(inverse));
  g.popTransform();
  EXPECT_TRUE(g.modelToWorldMatrix().isEqualTo(KvGeMatrix3d()));
}

TEST(KvGiFastExtCalc, NestedDrawablesKeepTheOuterTransformAndTraits) {
  KvGiFastExtCalc calc;
  // Two distinct ids; nothing opens them.
  int storage[2] = {};
  const auto layerA = reinterpret_cast<KvGiObjectId>(&storage[0]);
  const auto layerB = reinterpret_cast<KvGiObjectId>(&storage[1]);
  ScriptedDrawable inner(
      [](KvGiWorldDraw*) { return false; },  // only a viewport drawing
      [](KvGiViewportDraw* draw) {
        const KvGePoint3d p[2] = {{0, 0, 0}, {1, 1, 0}};
        draw->viewportGeometry().emitPolyline(2, p, nullptr, -1);
      },
      layerB);
  KvGiObjectId layerAfterInner = nullptr;
  ScriptedDrawable outer(
      [&](KvGiWorldDraw* draw) {
        draw->worldGeometry().pushTransformMatrix(KvGeMatrix3d::translationMatrix({5, 0, 0}));
        EXPECT_TRUE(draw->worldGeometry().drawNested(&inner));
        draw->worldGeometry().popTransform();
        layerAfterInner = draw->traits().getLayer();
        return true;
      },
      nullptr, layerA);
  calc.drawNested(&outer);
  expectBox(calc.extents(), {5, 0, 0}, {6, 1, 0}, "nested");
  EXPECT_EQ(layerAfterInner, layerA);
  calc.clear();
  EXPECT_FALSE(calc.extents().isValidExtents());
}

// The fill a drawable sets is stored as given: no reference is taken, and setting the same one
// again or another one changes nothing else.
TEST(KvGiFastExtCalc, FillIsKeptAsGivenWithoutAReference) {
  KvGiFastExtCalc calc;
  const KvSmartPtr<KvGiFill> fill = KvRxObjectImpl<KvGiFill>::createObject();
  const KvSmartPtr<KvGiFill> other = KvRxObjectImpl<KvGiFill>::createObject();
  std::vector<const KvGiFill*> seen;
  ScriptedDrawable drawable([&](KvGiWorldDraw* draw) {
    KvGiSubEntityTraits& traits = draw->traits();
    seen.push_back(traits.getFill());
    traits.assignFill(fill.get());
    seen.push_back(traits.getFill());
    traits.assignFill(fill.get());
    traits.assignFill(other.get());
    seen.push_back(traits.getFill());
    traits.assignFill(nullptr);
    seen.push_back(traits.getFill());
    traits.assignFill(fill.get());
    return true;
  });
  calc.drawNested(&drawable);
  const std::vector<const KvGiFill*> expected = {nullptr, fill.get(), other.get(), nullptr};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(fill->referenceCount(), 1);
  EXPECT_EQ(other->referenceCount(), 1);
}

}  // namespace kvgifastextcalctest

namespace kvgifastextcalctest {
namespace {

// A drawable that draws only through a viewport, sized by the viewport's device height as a
// point symbol of relative size is: the box shows which viewport it was handed.
TEST(KvGiFastExtCalc, ViewportDrawingSeesTheSharedPlanView) {
  const KvGiViewport* seen = nullptr;
  ScriptedDrawable sized([](KvGiWorldDraw*) { return false; },
                         [&seen](KvGiViewportDraw* draw) {
                           const KvGiViewport& viewport = draw->viewportInfo();
                           seen = &viewport;
                           KvGePoint2d low, high;
                           viewport.viewportDcCorners(low, high);
                           const KvGeVector3d up =
                               viewport.upVector() * ((high.y - low.y) / 2.0);
                           const KvGePoint3d ends[2] = {KvGePoint3d::kOrigin - up,
                                                        KvGePoint3d::kOrigin + up};
                           draw->viewportGeometry().emitPolyline(2, ends, nullptr, -1);
                         });
  KvGiFastExtCalc calc;
  calc.drawNested(&sized);
  EXPECT_EQ(seen, &kvgiSharedDummyViewport());
  expectBox(calc.extents(), KvGePoint3d(0, -50, 0), KvGePoint3d(0, 50, 0), "viewport sized");
}

// An edge loop counts each of its bounded curves by points along it, in the plane z = 0; an
// unbounded curve counts nothing.
TEST(KvGiFastExtCalc, EdgeLoopsGiveTheBoxOfTheirBoundedCurves) {
  const double kPi = std::numbers::pi;
  struct Case {
    const char* name;
    std::function<void(std::vector<std::unique_ptr<KvGeCurve2d>>&)> make;
    bool valid;
    KvGePoint3d low, high;
  };
  const Case cases[] = {
      {"segment",
       [](auto& c) {
         c.push_back(std::make_unique<KvGeLineSeg2d>(KvGePoint2d(1, 2), KvGePoint2d(-3, 5)));
       },
       true, {-3, 2, 0}, {1, 5, 0}},
      // The upper half of the circle of radius 2 about (1, 1).
      {"half circle",
       [kPi](auto& c) {
         c.push_back(std::make_unique<KvGeCircArc2d>(KvGePoint2d(1, 1), 2.0, 0.0, kPi));
       },
       true, {-1, 1, 0}, {3, 3, 0}},
      {"segment and arc",
       [kPi](auto& c) {
         c.push_back(std::make_unique<KvGeLineSeg2d>(KvGePoint2d(3, 1), KvGePoint2d(-1, 1)));
         c.push_back(std::make_unique<KvGeCircArc2d>(KvGePoint2d(1, 1), 2.0, kPi, 2 * kPi));
       },
       true, {-1, -1, 0}, {3, 1, 0}},
      {"unbounded line",
       [](auto& c) {
         c.push_back(std::make_unique<KvGeLine2d>(KvGePoint2d(0, 0), KvGePoint2d(1, 1)));
       },
       false, {}, {}},
      {"no curves", [](auto&) {}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<KvGeCurve2d>> owned;
    c.make(owned);
    KvArray<KvGeCurve2d*> curves;
    for (const auto& curve : owned) curves.append(curve.get());
    KvGiFastExtCalc calc;
    ScriptedDrawable drawable([&](KvGiWorldDraw* draw) {
      draw->worldGeometry().emitEdgeLoop(curves);
      return true;
    });
    calc.drawNested(&drawable);
    const KvGeExtents3d& box = calc.extents();
    ASSERT_EQ(box.isValidExtents(), c.valid);
    if (!c.valid) continue;
    // Points along an arc come within a small part of its size of its extreme points.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(box.minPoint[i], c.low[i], 1e-2) << i;
      EXPECT_NEAR(box.maxPoint[i], c.high[i], 1e-2) << i;
      EXPECT_GE(box.minPoint[i], c.low[i] - 1e-9) << i;
      EXPECT_LE(box.maxPoint[i], c.high[i] + 1e-9) << i;
    }
  }
}

// A NURBS curve counts by points along it, not by its control points: the quadratic through
// (0, 0), (1, 2), (2, 0) rises to y = 1 only, half way to its middle control point.
TEST(KvGiFastExtCalc, NurbsCurvesGiveTheBoxOfTheCurveNotOfItsControlPoints) {
  const double knots[] = {0, 0, 0, 1, 1, 1};
  const struct {
    const char* name;
    std::vector<KvGePoint3d> points;
    KvGePoint3d low, high;
  } cases[] = {
      {"arch", {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}, {0, 0, 0}, {2, 1, 0}},
      {"arch in space", {{0, 0, 0}, {1, 2, 4}, {2, 0, 0}}, {0, 0, 0}, {2, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeNurbCurve3d curve(2, 6, knots, 3, c.points.data(), nullptr);
    KvGiFastExtCalc calc;
    ScriptedDrawable drawable([&](KvGiWorldDraw* draw) {
      draw->worldGeometry().emitNurbs(curve);
      return true;
    });
    calc.drawNested(&drawable);
    const KvGeExtents3d& box = calc.extents();
    ASSERT_TRUE(box.isValidExtents());
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(box.minPoint[i], c.low[i], 1e-2) << i;
      EXPECT_NEAR(box.maxPoint[i], c.high[i], 1e-2) << i;
    }
  }
  // Without control points nothing is counted.
  KvGiFastExtCalc calc;
  const KvGeNurbCurve3d empty;
  ScriptedDrawable drawable([&](KvGiWorldDraw* draw) {
    draw->worldGeometry().emitNurbs(empty);
    return true;
  });
  calc.drawNested(&drawable);
  EXPECT_FALSE(calc.extents().isValidExtents());
}

// A row of dots counts its first and its last dot, however many lie between.
TEST(KvGiFastExtCalc, RowsOfDotsGiveTheirEnds) {
  const struct {
    const char* name;
    int32_t count;
    KvGePoint3d start;
    KvGeVector3d step;
    bool valid;
    KvGePoint3d low, high;
  } cases[] = {
      {"three", 3, {1, 0, 0}, {2, 1, 0}, true, {1, 0, 0}, {5, 2, 0}},
      {"one", 1, {1, 2, 3}, {5, 5, 5}, true, {1, 2, 3}, {1, 2, 3}},
      {"backwards", 4, {0, 0, 0}, {-1, 0, 2}, true, {-3, 0, 0}, {0, 0, 6}},
      {"none", 0, {1, 2, 3}, {1, 0, 0}, false, {}, {}},
      // As many as a count holds: still only the two ends are measured.
      {"the most", 2147483647, {0, 0, 0}, {1e-9, 0, 0}, true, {0, 0, 0}, {2147483646e-9, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvGiFastExtCalc calc;
    ScriptedDrawable drawable([&](KvGiWorldDraw* draw) {
      draw->worldGeometry().emitRowOfDots(c.count, c.start, c.step);
      return true;
    });
    calc.drawNested(&drawable);
    ASSERT_EQ(calc.extents().isValidExtents(), c.valid);
    if (c.valid) expectBox(calc.extents(), c.low, c.high, c.name);
  }
}

}  // namespace
}  // namespace kvgifastextcalctest

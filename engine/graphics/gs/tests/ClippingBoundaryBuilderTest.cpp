#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ClippingBoundaryBuilder.h"
#include "KvGiConveyorClasses.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsViewImpl.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"

namespace clippingboundarybuildertest {

namespace {

// A clip entity whose drawing is given as a function.
class ClipDrawable : public KvStaticRxObject<KvGiDrawable> {
 public:
  std::function<void(KvGiWorldGeometry&)> draw = [](KvGiWorldGeometry&) {};
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0u; }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    draw(w->worldGeometry());
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

const KvGePoint3d kA{0, 0, 0}, kB{4, 0, 0}, kC{4, 2, 0}, kD{0, 2, 0};

class ClipBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
  }
  // The loops the builder collects from the drawing, each as its points.
  std::vector<std::vector<KvGePoint3d>> loops(ClippingBoundaryBuilder& builder,
                                              const std::function<void(KvGiWorldGeometry&)>& d,
                                              bool* built = nullptr) {
    ClipDrawable clip;
    clip.draw = d;
    const bool ok = builder.buildFromDrawable(&clip);
    if (built) *built = ok;
    std::vector<std::vector<KvGePoint3d>> result;
    EXPECT_EQ(builder.contourCount, builder.contourCounts.length());
    int32_t at = 0;
    for (const int32_t n : builder.contourCounts) {
      result.emplace_back(builder.contourPoints.begin() + at,
                          builder.contourPoints.begin() + at + n);
      at += n;
    }
    EXPECT_EQ(at, builder.contourPoints.length());
    return result;
  }

  kvgi_pipeline_test::Runtime runtime_;
};

using Loops = std::vector<std::vector<KvGePoint3d>>;

TEST_F(ClipBoundary, AClosedFourVertexPolylineIsOneLoop) {
  ClippingBoundaryBuilder builder;
  bool built = false;
  const Loops got = loops(
      builder,
      [](KvGiWorldGeometry& g) {
        const KvGePoint3d closed[5] = {kA, kB, kC, kD, kA};
        g.emitPolyline(5, closed, nullptr, -1);
      },
      &built);
  EXPECT_TRUE(built);
  EXPECT_EQ(got, (Loops{{kA, kB, kC, kD, kA}}));
}

TEST_F(ClipBoundary, PiecesMeetingEndToStartJoinAndSeparateShapesStayApart) {
  struct Case {
    const char* name;
    std::vector<std::vector<KvGePoint3d>> drawn;
    Loops expected;
  };
  const KvGePoint3d e{10, 10, 0}, f{12, 10, 0}, g{12, 12, 0};
  const Case cases[] = {
      {"two open halves", {{kA, kB, kC}, {kC, kD, kA}}, {{kA, kB, kC, kD, kA}}},
      {"a piece that does not start at the last point", {{kA, kB}, {kC, kD}},
       {{kA, kB}, {kC, kD}}},
      {"a closed piece after an open one starts a loop", {{kA, kB}, {kB, kC, kB}},
       {{kA, kB}, {kB, kC, kB}}},
      {"two closed shapes", {{kA, kB, kC, kA}, {e, f, g, e}}, {{kA, kB, kC, kA}, {e, f, g, e}}},
      {"a single point gives nothing", {{kA}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClippingBoundaryBuilder builder;
    bool built = true;
    const Loops got = loops(
        builder,
        [&](KvGiWorldGeometry& geometry) {
          for (const auto& piece : c.drawn)
            geometry.emitPolyline(int32_t(piece.size()), piece.data(), nullptr, -1);
        },
        &built);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(built, !c.expected.empty());
  }
}

TEST_F(ClipBoundary, MeshesGiveTheOutlineOfTheirFirstQuadAndSmallerOnesNothing) {
  const KvGePoint3d grid[6] = {kA, kB, kD, kC, {0, 4, 0}, {4, 4, 0}};
  struct Case {
    int32_t rows, columns;
    Loops expected;
  };
  const Case cases[] = {
      {2, 2, {{kA, kB, kC, kD, kA}}},
      {3, 2, {{kA, kB, kC, kD, kA}}},
      {1, 2, {}},
      {2, 1, {}},
      {1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
    ClippingBoundaryBuilder builder;
    EXPECT_EQ(loops(builder,
                    [&](KvGiWorldGeometry& g) {
                      g.emitMesh(c.rows, c.columns, grid, nullptr, nullptr, nullptr);
                    }),
              c.expected);
  }
}

TEST_F(ClipBoundary, AWideMeshGivesTheQuadOfItsFirstTwoColumns) {
  // Two rows of three: the first quad's far corners are the second row's first two vertices.
  const KvGePoint3d grid[6] = {kA, kB, {8, 0, 0}, kD, kC, {8, 2, 0}};
  ClippingBoundaryBuilder builder;
  EXPECT_EQ(loops(builder,
                  [&](KvGiWorldGeometry& g) {
                    g.emitMesh(2, 3, grid, nullptr, nullptr, nullptr);
                  }),
            (Loops{{kA, kB, kC, kD, kA}}));
}

TEST_F(ClipBoundary, EachShellFaceIsALoopAndABrokenFaceListEndsTheWalk) {
  const KvGePoint3d vertices[6] = {kA, kB, kC, kD, {1, 1, 0}, {2, 1, 0}};
  {
    ClippingBoundaryBuilder builder;
    const int32_t faces[] = {4, 0, 1, 2, 3, -3, 4, 5, 2};
    EXPECT_EQ(loops(builder,
                    [&](KvGiWorldGeometry& g) {
                      g.emitShell(6, vertices, 9, faces, nullptr, nullptr, nullptr);
                    }),
              (Loops{{kA, kB, kC, kD}, {vertices[4], vertices[5], kC}}));
  }
  {
    // The second face names a vertex the list does not have.
    ClippingBoundaryBuilder builder;
    const int32_t faces[] = {3, 0, 1, 2, 3, 0, 9, 1};
    EXPECT_EQ(loops(builder,
                    [&](KvGiWorldGeometry& g) {
                      g.emitShell(6, vertices, 8, faces, nullptr, nullptr, nullptr);
                    }),
              (Loops{{kA, kB, kC}}));
  }
}

TEST_F(ClipBoundary, ACircleIsOneClosedLoopOnTheCircle) {
  ClippingBoundaryBuilder builder;
  const Loops got = loops(builder, [](KvGiWorldGeometry& g) {
    g.emitCircle(KvGePoint3d(5, 5, 0), 2.0, KvGeVector3d(0, 0, 1));
  });
  ASSERT_EQ(got.size(), 1u);
  ASSERT_GE(got[0].size(), 5u);
  EXPECT_TRUE(got[0].front().isEqualTo(got[0].back()));
  for (const KvGePoint3d& p : got[0]) EXPECT_NEAR(p.distanceTo(KvGePoint3d(5, 5, 0)), 2.0, 1e-9);
}

TEST_F(ClipBoundary, EachBuildStartsAfreshAndNothingDrawnIsNoBoundary) {
  ClippingBoundaryBuilder builder;
  loops(builder, [](KvGiWorldGeometry& g) {
    const KvGePoint3d closed[4] = {kA, kB, kC, kA};
    g.emitPolyline(4, closed, nullptr, -1);
  });
  EXPECT_EQ(builder.contourCount, 1);
  bool built = true;
  EXPECT_TRUE(loops(builder, [](KvGiWorldGeometry&) {}, &built).empty());
  EXPECT_FALSE(built);
  EXPECT_FALSE(builder.buildFromDrawable(nullptr));
}

TEST_F(ClipBoundary, AViewOfAnotherClassLeavesTheDeviationUnbound) {
  ClippingBoundaryBuilder builder;
  const auto view = KvGsViewWrapperMinimalImpl::createNew();
  builder.bindDeviationView(view.get(), true);
  ClippingBoundaryBuilder::DeviationRedir redir;
  redir.bindView(view.get(), true);
  EXPECT_FALSE(redir.isBound());
  EXPECT_EQ(redir.deviation(0, kA), 0.0);
  // The builder draws on with its own deviation.
  EXPECT_EQ(loops(builder,
                  [](KvGiWorldGeometry& g) {
                    const KvGePoint3d closed[4] = {kA, kB, kC, kA};
                    g.emitPolyline(4, closed, nullptr, -1);
                  }),
            (Loops{{kA, kB, kC, kA}}));
}

// A graphics-system view whose deviation is given, writing down how it is asked.
class DeviationView : public KvGsViewImpl {
 public:
  double deviation(int32_t kind, const KvGePoint3d& point, bool recompute) const override {
    asked.push_back({kind, point, recompute});
    return value;
  }
  struct Question {
    int32_t kind;
    KvGePoint3d point;
    bool recompute;
  };
  double value = 0.1;
  mutable std::vector<Question> asked;
};

TEST_F(ClipBoundary, AGraphicsSystemViewGivesTheDeviationCurvesAreFlattenedWith) {
  // The view class is looked up by name, as the graphics system's module registers it.
  const bool registered = kvrxClassDictionary()->lookup(KvString(u"KvGsViewImpl")).get() != nullptr;
  if (!registered) KvGsViewImpl::registerClass();
  struct Unregister {
    bool own;
    ~Unregister() {
      if (own) KvGsViewImpl::unregisterClass();
    }
  } unregister{!registered};
  const KvSmartPtr<DeviationView> view(KvRxObjectImpl<DeviationView>::createObject());
  view->value = 0.25;
  for (const bool cached : {true, false}) {
    SCOPED_TRACE(cached);
    ClippingBoundaryBuilder::DeviationRedir redir;
    redir.bindView(view.get(), cached);
    ASSERT_TRUE(redir.isBound());
    view->asked.clear();
    EXPECT_EQ(redir.deviation(2, kC), 0.25);
    ASSERT_EQ(view->asked.size(), 1u);
    EXPECT_EQ(view->asked[0].kind, 2);
    EXPECT_TRUE(view->asked[0].point.isEqualTo(kC));
    EXPECT_EQ(view->asked[0].recompute, !cached);
    // Bound again to nothing, it forgets the view.
    redir.bindView(nullptr, cached);
    EXPECT_FALSE(redir.isBound());
  }
  // A circle has more points the finer the bound view draws.
  const auto circlePoints = [&](double deviation) {
    view->value = deviation;
    ClippingBoundaryBuilder builder;
    builder.bindDeviationView(view.get(), false);
    EXPECT_EQ(builder.deviation(0, kA), deviation);
    const Loops got = loops(builder, [](KvGiWorldGeometry& g) {
      g.emitCircle(KvGePoint3d(5, 5, 0), 2.0, KvGeVector3d(0, 0, 1));
    });
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? size_t(0) : got[0].size();
  };
  EXPECT_GT(circlePoints(0.001), circlePoints(0.1));
}

}  // namespace

}  // namespace clippingboundarybuildertest

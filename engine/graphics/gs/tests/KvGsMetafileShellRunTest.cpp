// A merged run of shells in a metafile played inside a graphics-system view: a run that covers
// less than 4 device units either way plays as the one quadrilateral of its box.
#include <gtest/gtest.h>

#include <vector>

#include "KvGeMatrix3d.h"
#include "KvGiMetafileRecords.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsViewWrapperMinimalImpl.h"

namespace kvgsmetafileshellruntest {
namespace {

// Model space is world space shifted by (100, 0, 0); eye space is world space.
class ShellRunViewport : public KvStaticRxObject<KvGiViewport> {
 public:
  KvGeVector3d viewDirection() const override { return KvGeVector3d(0, 0, -1); }
  KvGeMatrix3d modelToEyeTransform() const override {
    return KvGeMatrix3d::translationMatrix(KvGeVector3d(100, 0, 0));
  }
  KvGeMatrix3d eyeToWorldTransform() const override { return KvGeMatrix3d(); }
  void viewportDcCorners(KvGePoint2d& a, KvGePoint2d& b) const override {
    a = KvGePoint2d(0, 0);
    b = KvGePoint2d(100, 100);
  }
  void pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& pixels, bool) const override {
    pixels = KvGePoint2d(10, 10);
  }
};

class ShellRunConveyor : public kvgi_pipeline_test::Context {
 public:
  const KvGsView* gsView() const override { return view; }
  const KvGiViewport& viewportInfo() const override { return viewport; }
  const KvGsView* view = nullptr;
  ShellRunViewport viewport;
};

class MetafileShellRun : public ::testing::Test {
 protected:
  void SetUp() override {
    view = KvGsViewWrapperMinimalImpl::createNew();
    // 10 device units per world unit: a field of 10 x 10 on a screen of 100 x 100.
    view->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), 10, 10,
                      0);
    view->assignScreenRect(KvGsDCRectDouble{0, 0, 100, 100});
    conveyor.view = view.get();
  }
  // Two triangles of the given size, the second beside the first.
  std::unique_ptr<RecShellArray> run(double size, int32_t space) {
    const std::vector<KvGePoint3d> v{{0, 0, 0},    {size, 0, 0},    {0, size, 0},
                                     {size, 0, 0}, {size, size, 0}, {0, size, 0}};
    return std::make_unique<RecShellArray>(
        std::vector<RecShellArray::Entry>{{3, 4, 0, 0}, {3, 4, 0, 0}}, v,
        std::vector<KvGeVector3d>{}, std::vector<int32_t>{3, 0, 1, 2, 3, 0, 1, 2},
        std::vector<uint8_t>{}, space, &conveyor);
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<KvGsViewWrapperMinimalImpl> view;
  ShellRunConveyor conveyor;
  kvgi_pipeline_test::Sink sink;
};

TEST_F(MetafileShellRun, SmallRunsPlayAsTheirBox) {
  struct Case {
    const char* name;
    double size;
    int32_t space;
    bool withView;
    size_t shells;
    // Corners of the quadrilateral when degraded: minimum and maximum in the vertices' space.
    KvGePoint3d min, max;
  };
  const Case cases[] = {
      // 0.3 world units are 3 device units: below 4.
      {"small, model space", 0.3, 1, true, 1, {0, 0, 0}, {0.3, 0.3, 0}},
      {"small, world space", 0.3, 2, true, 1, {0, 0, 0}, {0.3, 0.3, 0}},
      {"small, eye space", 0.3, 3, true, 1, {0, 0, 0}, {0.3, 0.3, 0}},
      // Device space: the run's vertices were device points, their box comes back in device units.
      {"small, device space", 3, 4, true, 1, {0, 0, 0}, {3, 3, 0}},
      {"large enough", 1.0, 1, true, 2, {}, {}},
      {"large enough in device space", 5, 4, true, 2, {}, {}},
      {"no extents kept", 0.3, 0, true, 2, {}, {}},
      {"no view", 0.3, 1, false, 2, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conveyor.view = view.get();
    std::unique_ptr<RecShellArray> record = run(c.size, c.space);
    conveyor.view = c.withView ? view.get() : nullptr;
    sink.out.clear();
    record->play(sink, &conveyor);
    ASSERT_EQ(sink.out.size(), c.shells);
    if (c.shells != 1) {
      for (const auto& p : sink.out)
        EXPECT_EQ(p.points.size(), 3u);
      continue;
    }
    const auto& quad = sink.out[0];
    EXPECT_EQ(quad.faces, (std::vector<int32_t>{4, 0, 1, 2, 3}));
    ASSERT_EQ(quad.points.size(), 4u);
    const KvGePoint3d expected[4] = {{c.min.x, c.min.y, c.min.z},
                                     {c.min.x, c.max.y, c.min.z},
                                     {c.max.x, c.max.y, c.max.z},
                                     {c.max.x, c.min.y, c.max.z}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(quad.points[size_t(k)].x, expected[k].x, 1e-9) << k;
      EXPECT_NEAR(quad.points[size_t(k)].y, expected[k].y, 1e-9) << k;
      EXPECT_NEAR(quad.points[size_t(k)].z, expected[k].z, 1e-9) << k;
    }
  }
}

}  // namespace
}  // namespace kvgsmetafileshellruntest

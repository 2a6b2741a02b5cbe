#include "KvGiKeptRoutines.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiCommonDraw.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgikeptroutinestest {

TEST(KvGsSharedRefKeyTest, OrdersByValuesThenLengthThenNumber) {
  struct Case {
    KvGsSharedRefKey a, b;
    bool less;
  };
  const Case cases[] = {
      {{{1, 2}, 5}, {{1, 3}, 0}, true},
      {{{1, 2}, 5}, {{1, 2, 0}, 0}, true},
      {{{1, 2, 0}, 0}, {{1, 2}, 5}, false},
      {{{1, 2}, 4}, {{1, 2}, 5}, true},
      {{{}, 3}, {{}, 3}, false},
      {{{0xFFFFFFFFu}, 0}, {{1}, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a < c.b, c.less);
}

namespace {

// A body as the renderer knows it: its settings, a point of it and its extents.
class Body : public KvGiBrepDeviationSource {
 public:
  double resolution = 0.0;
  double contextDeviation = 0.0;
  std::optional<KvGePoint3d> point;
  std::optional<KvGeExtents3d> box;  // none: the body draws nothing
  mutable std::vector<uint32_t> isolinesAsked;

  double facetResolution() const override { return resolution; }
  double drawContextDeviation() const override { return contextDeviation; }
  void representativePoint(KvGePoint3d& p) const override {
    if (point) p = *point;
  }
  void extents(KvGeExtents3d& b, uint32_t isolines) const override {
    isolinesAsked.push_back(isolines);
    if (box) b = *box;
  }
};

// A draw that answers its deviation of kind 4 and another for any other kind, and whose
// geometry is a vectorizer's (so its world-to-model matrix is the inverse of the model transform
// pushed on it).
class Draw : public KvGiCommonDraw {
 public:
  explicit Draw(KvGiBaseVectorizer& v) : v_(v) {}
  int32_t regenKind() const override { return 0; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { throw KvError(eNotApplicable); }
  KvGiGeometry& anyGeometry() const override { return v_.worldGeometry(); }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t kind, const KvGePoint3d& p) const override {
    askedAt.push_back(p);
    return kind == 4 ? deviation : 99.0;
  }
  uint32_t isolineCount() const override { return 4; }
  KvGiContext* drawContext() const override { return nullptr; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }

  double deviation = 0.0;
  mutable std::vector<KvGePoint3d> askedAt;

 private:
  KvGiBaseVectorizer& v_;
};

KvGeMatrix3d scaling(double x, double y, double z) {
  KvGeMatrix3d m;
  m.entry[0][0] = x;
  m.entry[1][1] = y;
  m.entry[2][2] = z;
  return m;
}

}  // namespace

TEST(KvGiBrepSurfaceDeviationTest, WithoutFacetResolutionTheContextDeviationRules) {
  const KvGeExtents3d box345(KvGePoint3d(0, 0, 0), KvGePoint3d(3, 4, 0));
  const KvGeExtents3d point111(KvGePoint3d(1, 1, 1), KvGePoint3d(1, 1, 1));
  const struct {
    const char* name;
    double contextDeviation;
    std::optional<KvGeExtents3d> box;
    double expected;
  } cases[] = {
      {"a distance", 0.5, box345, 0.5},
      {"zero: 2.5 % of the diagonal", 0.0, box345, 0.125},
      {"negative: that share of the diagonal", -0.1, box345, 0.5},
      {"within 1e-10 of zero counts as zero", 1e-11, box345, 0.125},
      {"a body that draws nothing", 0.0, std::nullopt, 1.0},
      {"a body that is one point", 0.0, point111, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Body body;
    body.contextDeviation = c.contextDeviation;
    body.box = c.box;
    double d = -7.0;
    EXPECT_TRUE(kvgiBrepSurfaceDeviation(body, nullptr, d));
    EXPECT_NEAR(d, c.expected, 1e-12);
    if (c.contextDeviation <= 1e-10) EXPECT_EQ(body.isolinesAsked, std::vector<uint32_t>{6});
  }
}

TEST(KvGiBrepSurfaceDeviationTest, WithFacetResolutionTheDrawIsAskedAtAPointOfTheBody) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  KvGiBaseVectorizer vectorizer;
  KvStaticRxObject<Draw> draw(vectorizer);
  draw.deviation = 0.4;

  Body body;
  body.resolution = 2.0;
  body.contextDeviation = 0.5;  // not read while the resolution is set
  double d = -7.0;
  EXPECT_FALSE(kvgiBrepSurfaceDeviation(body, nullptr, d));
  EXPECT_EQ(d, -7.0) << "no draw to ask: unchanged";

  EXPECT_TRUE(kvgiBrepSurfaceDeviation(body, &draw, d));
  EXPECT_NEAR(d, 0.2, 1e-12);
  ASSERT_EQ(draw.askedAt.size(), 1u);
  EXPECT_TRUE(draw.askedAt[0].isEqualTo(KvGePoint3d(0, 0, 0))) << "no point: the origin";

  body.point = KvGePoint3d(5, 6, 7);
  EXPECT_TRUE(kvgiBrepSurfaceDeviation(body, &draw, d));
  EXPECT_TRUE(draw.askedAt.back().isEqualTo(KvGePoint3d(5, 6, 7)));

  // World to model scales by 2 in x and 0.5 in y and z: the deviation doubles, also when it is
  // the body-relative one.
  vectorizer.pushTransformMatrix(scaling(0.5, 2.0, 2.0));
  EXPECT_TRUE(kvgiBrepSurfaceDeviation(body, &draw, d));
  EXPECT_NEAR(d, 0.4, 1e-12);
  Body relative;
  relative.box = KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(3, 4, 0));
  EXPECT_TRUE(kvgiBrepSurfaceDeviation(relative, &draw, d));
  EXPECT_NEAR(d, 0.25, 1e-12);
  vectorizer.popTransform();
}

TEST(KvGiPlotStyleLineSettingsTest, OutlinesAreDrawnWholeOnlyWithoutAPattern) {
  // Never called: only whether a drawer is set counts.
  KvGiWideLineDrawer* const drawer = reinterpret_cast<KvGiWideLineDrawer*>(0x10);
  const struct {
    uint16_t linetype;
    int16_t endStyle, joinStyle;
    bool drawerSet;
    bool noPattern, drawerApplies;
  } cases[] = {
      {31, 2, 3, true, true, false}, {5, 0, 0, true, false, false},
      {0, 0, 0, true, true, true},   {31, 1, 2, true, true, true},
      {0, 3, 0, true, true, false},  {0, 0, 0, false, true, false},
      {30, 0, 0, true, false, false}, {32, 0, 0, true, false, false},
  };
  for (const auto& c : cases) {
    KvGiPlotStyleLineSettings s;
    s.linetype = c.linetype;
    s.endStyle = c.endStyle;
    s.joinStyle = c.joinStyle;
    s.wideLineDrawer = c.drawerSet ? drawer : nullptr;
    EXPECT_EQ(s.hasNoPlotStylePattern(), c.noPattern) << c.linetype;
    EXPECT_EQ(s.wideLineDrawerApplies(), c.drawerApplies)
        << c.linetype << " " << c.endStyle << " " << c.joinStyle << " " << c.drawerSet;
  }
}

}  // namespace kvgikeptroutinestest

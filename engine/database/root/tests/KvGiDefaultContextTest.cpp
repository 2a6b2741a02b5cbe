#include "KvGiDefaultContext.h"

#include <gtest/gtest.h>

#include <cmath>

#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvFontTable.h"
#include "KvGePoint3d.h"
#include "KvGiTextStyle.h"
#include "KvRxRuntime.h"

namespace kvgidefaultcontexttest {

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

class KvGiDefaultContextTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    kvDbRootModuleAcquire();
  }
  void TearDown() override {
    kvDbRootModuleRelease();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  // A style drawn with the built-in simple font (capital height 21).
  static KvGiTextStyle simpleStyle(double height) {
    KvGiTextStyle style;
    style.assignTextHeight(height);
    style.assignFont(kvFontTableGlobal()->simpleFont());
    style.assignFontsLoaded(true);
    return style;
  }

  KvFakeSystemServices services;
};

// The context's own answers stand in for a derived context's.
class Context : public KvStaticRxObject<KvGiDummyContext<KvGiDefaultContext>> {
 public:
  void defaultTextStyle(KvGiTextStyle& style) const override {
    KvGiDefaultContext::defaultTextStyle(style);
  }
  void textBox(const KvGiTextStyle& style, const KvChar* text, int32_t length, uint32_t flags,
               KvGePoint3d& low, KvGePoint3d& high, KvGePoint3d* end) override {
    KvGiDefaultContext::textBox(style, text, length, flags, low, high, end);
  }
  void shapeExtentsBox(const KvGiTextStyle& style, int32_t code, KvGePoint3d& low,
                       KvGePoint3d& high) override {
    KvGiDefaultContext::shapeExtentsBox(style, code, low, high);
  }
};

}  // namespace

TEST_F(KvGiDefaultContextTest, DefaultStyleIsSimplexOfSizeOne) {
  Context context;
  KvGiTextStyle style;
  context.defaultTextStyle(style);
  EXPECT_EQ(style.fontFileName(), KvString(u"simplex.shx"));
  EXPECT_TRUE(style.bigFontFileName().isEmpty());
  EXPECT_EQ(style.textHeight(), 1.0);
  EXPECT_EQ(style.widthFactor(), 1.0);
  EXPECT_EQ(style.slantAngle(), 0.0);
  EXPECT_EQ(style.trackingFactor(), 0.75);
  EXPECT_FALSE(style.isVertical() || style.isBackwards() || style.isUpsideDown() ||
               style.isUnderlined() || style.isOverlined());
}

TEST_F(KvGiDefaultContextTest, MeasuresWithTheGlyphsOfTheFont) {
  Context context;
  KvGiTextStyle style = simpleStyle(2.1);
  KvGePoint3d low, high, end;
  // 'I' is one stroke from the baseline to the capital height at x = 4 of an advance of 8.
  context.textBox(style, u"I", 1, 0, low, high, &end);
  EXPECT_NEAR(low.x, 0.4, 1e-12);
  EXPECT_NEAR(high.x, 0.4, 1e-12);
  EXPECT_NEAR(low.y, 0.0, 1e-12);
  EXPECT_NEAR(high.y, 2.1, 1e-12);
  EXPECT_NEAR(end.x, 0.8, 1e-12);
  // Width factor and tracking scale the advance; the space adds advance and no box.
  style.assignWidthFactor(2.0);
  style.assignTracking(1.5);
  context.textBox(style, u"I ", 2, 0, low, high, &end);
  EXPECT_NEAR(high.x, 0.8, 1e-12);
  EXPECT_NEAR(end.x, (8 + 16) * 1.5 / 21 * 2.1 * 2.0, 1e-12);
  // An empty text measures nothing.
  context.textBox(style, u"", 0, 0, low, high, &end);
  EXPECT_EQ(high, KvGePoint3d());
  EXPECT_EQ(end, KvGePoint3d());
}

TEST_F(KvGiDefaultContextTest, SteepObliqueAnglesAreUprightAndNegativeOnesSlantBack) {
  Context context;
  const auto box = [&](double degrees) {
    KvGiTextStyle style = simpleStyle(21.0);
    style.assignSlantAngle(degrees * kDegree);
    KvGePoint3d low, high;
    context.textBox(style, u"I", 1, 0, low, high, nullptr);
    return std::make_pair(low, high);
  };
  const auto upright = box(0);
  const auto steep = box(86);
  EXPECT_NEAR(steep.first.x, upright.first.x, 1e-9);
  EXPECT_NEAR(steep.second.x, upright.second.x, 1e-9);
  const auto back = box(280);
  // The top of the stroke leans left by 21 tan(280 degrees).
  EXPECT_NEAR(back.first.x, 4 + 21 * std::tan(280 * kDegree), 1e-9);
  EXPECT_NEAR(back.second.x, 4.0, 1e-9);
  const auto forward = box(15);
  EXPECT_NEAR(forward.second.x, 4 + 21 * std::tan(15 * kDegree), 1e-9);
}

TEST_F(KvGiDefaultContextTest, ShapeBoxesOfShapeFiles) {
  Context context;
  KvGiTextStyle style = simpleStyle(21.0);
  KvGePoint3d low, high;
  context.shapeExtentsBox(style, 'I', low, high);
  EXPECT_NEAR(high.y, 21.0, 1e-9);
  context.shapeExtentsBox(style, ' ', low, high);
  EXPECT_EQ(low, KvGePoint3d());
  EXPECT_EQ(high, KvGePoint3d());
}

}  // namespace kvgidefaultcontexttest

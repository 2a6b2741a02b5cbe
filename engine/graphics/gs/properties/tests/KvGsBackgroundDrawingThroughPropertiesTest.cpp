// Backgrounds drawn as a view displays them: a background drawable fills its traits, the
// background properties build the implementation of its kind, and displaying them draws into a
// recording output in device pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "KvGiContext.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRenderTraits.h"
#include "KvGsBackgroundProperties.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsPropertiesDirectRenderOutput.h"
#include "KvGsTraitsClasses.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace kvgsbackgrounddrawingthroughpropertiestest {
namespace {

KvGiObjectId idOf(int which) {
  static char ids[8];
  return reinterpret_cast<KvGiObjectId>(&ids[which]);
}

KvCmEntityColor colorIndex(int16_t index) {
  KvCmEntityColor c;
  c.assignColorIndex(index);
  return c;
}

// A solid background of a colour index, a gradient over three indices, or an image-based
// lighting that shows a secondary background.
class PaintedBackground : public KvGiDrawable {
 public:
  int32_t kind = 5;
  KvGiObjectId id = nullptr;
  double bandHeight = 0.25;
  KvGiObjectId secondary = nullptr;

  DrawableType drawableKind() const override { return DrawableType(kind); }
  bool isStored() const override { return id != nullptr; }
  KvGiObjectId storedId() const override { return id; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    if (const auto solid = KvGiSolidBackgroundTraits::query(traits)) {
      solid->setColorSolid(colorIndex(2));
    }
    if (const auto gradient = KvGiGradientBackgroundTraits::query(traits)) {
      gradient->setColorTop(colorIndex(1));
      gradient->setColorMiddle(colorIndex(2));
      gradient->setColorBottom(colorIndex(3));
      gradient->setHorizon(0.5);
      gradient->setHeight(bandHeight);
    }
    if (const auto ibl = KvGiIBLBackgroundTraits::query(traits)) {
      ibl->setSecondaryBackground(secondary);
    }
    return 0;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class IdContext : public KvGiDummyContext<KvGiContext> {
 public:
  std::map<KvGiObjectId, KvSmartPtr<KvGiDrawable>> stored;
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    const auto it = stored.find(id);
    return it == stored.end() ? KvSmartPtr<KvGiDrawable>() : it->second;
  }
};

struct Call {
  std::string kind;
  std::vector<KvGePoint3d> points;
  std::vector<uint32_t> colors;
};

class PolygonOutput : public KvGsPropertiesDirectRenderOutput {
 public:
  uint32_t supportedOutputs() const override { return kOutputPolygon | kOutputShadedPolygon; }
  void outputPolygon(uint32_t count, const KvGePoint3d* points, KvCmEntityColor color) override {
    calls.push_back({"polygon", {points, points + count}, {color.color()}});
  }
  void outputShadedPolygon(uint32_t count, const KvGePoint3d* points,
                           const KvCmEntityColor* colors) override {
    Call call{"shaded", {points, points + count}, {}};
    for (uint32_t i = 0; i < count; ++i)
      call.colors.push_back(colors[i].color());
    calls.push_back(call);
  }
  std::vector<Call> calls;
};

class PixelVectorizer : public KvGsBaseVectorizer {
 public:
  const KvGsView* view = nullptr;
  const KvGsView* gsView() const override { return view; }
};

// 0x00BBGGRR: index 1 red, 2 green, 3 blue.
constexpr uint32_t kPaletteOfThree[4] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};

class BackgroundDrawingThroughPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgsRegisterTraitsClasses();
    KvGsProperties::registerClass();
    KvGsBackgroundProperties::registerClass();
    KvGsBackground::registerClass();
    KvGsSolidBackgroundImpl::registerClass();
    KvGsGradientBackgroundImpl::registerClass();
    KvGsImageBackgroundImpl::registerClass();
    KvGsGroundPlaneBackgroundImpl::registerClass();
    KvGsSkyBackgroundImpl::registerClass();
    KvGsIBLBackgroundImpl::registerClass();
    context_ = KvRxObjectImpl<IdContext>::createObject();
    view_ = KvGsViewWrapperMinimalImpl::createNew();
    view_->assignUserContext(context_.get());
    // A field of 40 x 20 on 400 x 200 pixels, y downward.
    view_->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20,
                       0);
    view_->assignScreenRect(KvGsDCRectDouble{0, 200, 400, 0});
    vectorizer_.view = view_.get();
    KvGeMatrix3d eyeToPixels;
    eyeToPixels.entry[0][0] = 10;
    eyeToPixels.entry[0][3] = 200;
    eyeToPixels.entry[1][1] = -10;
    eyeToPixels.entry[1][3] = 100;
    vectorizer_.setEyeToOutputTransform(eyeToPixels);
    vectorizer_.assignPaletteOverride(kPaletteOfThree, 4);
    properties_ = KvGsBackgroundProperties::cast(
        kvrxCreateInstanceByName(KvString(u"KvGsBackgroundProperties")).get());
    ASSERT_TRUE(properties_);
  }
  void TearDown() override {
    properties_.release();
    KvGsIBLBackgroundImpl::unregisterClass();
    KvGsSkyBackgroundImpl::unregisterClass();
    KvGsGroundPlaneBackgroundImpl::unregisterClass();
    KvGsImageBackgroundImpl::unregisterClass();
    KvGsGradientBackgroundImpl::unregisterClass();
    KvGsSolidBackgroundImpl::unregisterClass();
    KvGsBackground::unregisterClass();
    KvGsBackgroundProperties::unregisterClass();
    KvGsProperties::unregisterClass();
    kvgsUnregisterTraitsClasses();
  }
  KvSmartPtr<PaintedBackground> stored(int32_t kind, int which) {
    KvSmartPtr<PaintedBackground> b = KvRxObjectImpl<PaintedBackground>::createObject();
    b->kind = kind;
    b->id = idOf(which);
    context_->stored[idOf(which)] = b;
    return b;
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const Call& c : output_.calls)
      out.push_back(c.kind);
    return out;
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<IdContext> context_;
  KvSmartPtr<KvGsViewWrapperMinimalImpl> view_;
  PixelVectorizer vectorizer_;
  PolygonOutput output_;
  KvSmartPtr<KvGsBackgroundProperties> properties_;
};

constexpr uint32_t kRed = 0xC2FF0000, kGreen = 0xC200FF00, kBlue = 0xC20000FF;

TEST_F(BackgroundDrawingThroughPropertiesTest, EachKindDrawsWhatItsTraitsSay) {
  const auto solid = stored(5, 1);
  const struct {
    const char* name;
    int32_t kind;
    KvGiObjectId secondary;
    std::vector<std::string> drawn;
  } cases[] = {
      {"solid", 5, nullptr, {"polygon"}},
      {"gradient of a band a quarter high", 6, nullptr, {"shaded", "shaded", "polygon", "polygon"}},
      {"image-based lighting showing the solid", 12, idOf(1), {"polygon"}},
      {"ground plane", 8, nullptr, {}},
      {"sky", 11, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    properties_ = KvGsBackgroundProperties::cast(
        kvrxCreateInstanceByName(KvString(u"KvGsBackgroundProperties")).get());
    const auto drawable = stored(c.kind, 2);
    drawable->secondary = c.secondary;
    properties_->update(drawable.get(), view_.get(), 0x02);
    output_.calls.clear();
    properties_->display(&vectorizer_, &output_, 0x02);
    EXPECT_EQ(kinds(), c.drawn);
  }
}

TEST_F(BackgroundDrawingThroughPropertiesTest, ColoursArriveAsThePalettesTrueColours) {
  const auto solid = stored(5, 1);
  properties_->update(solid.get(), view_.get(), 0x02);
  properties_->display(&vectorizer_, &output_, 0x02);
  ASSERT_EQ(output_.calls.size(), 1u);
  EXPECT_EQ(output_.calls[0].colors, std::vector<uint32_t>{kGreen});
  // The whole view in pixels.
  const double corners[4][2] = {{0, 200}, {400, 200}, {400, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(output_.calls[0].points[size_t(i)].x, corners[i][0], 1e-9);
    EXPECT_NEAR(output_.calls[0].points[size_t(i)].y, corners[i][1], 1e-9);
  }

  const auto gradient = stored(6, 2);
  properties_->update(gradient.get(), view_.get(), 0x02);
  output_.calls.clear();
  properties_->display(&vectorizer_, &output_, 0x02);
  ASSERT_EQ(output_.calls.size(), 4u);
  EXPECT_EQ(output_.calls[0].colors, (std::vector<uint32_t>{kBlue, kBlue, kGreen, kGreen}));
  EXPECT_EQ(output_.calls[1].colors, (std::vector<uint32_t>{kGreen, kGreen, kRed, kRed}));
  EXPECT_EQ(output_.calls[2].colors, std::vector<uint32_t>{kRed});
  EXPECT_EQ(output_.calls[3].colors, std::vector<uint32_t>{kBlue});
  // The band's halves meet at the view's centre line, y 100 in pixels.
  EXPECT_NEAR(output_.calls[0].points[2].y, 100, 1e-9);
  EXPECT_NEAR(output_.calls[1].points[0].y, 100, 1e-9);

  // A changed band is rebuilt and drawn as one quadrilateral.
  gradient->bandHeight = 0;
  properties_->update(gradient.get(), view_.get(), 0x02);
  output_.calls.clear();
  properties_->display(&vectorizer_, &output_, 0x02);
  EXPECT_EQ(kinds(), std::vector<std::string>{"shaded"});
  // Without the background bit nothing is drawn.
  output_.calls.clear();
  properties_->display(&vectorizer_, &output_, 0x1D);
  EXPECT_TRUE(output_.calls.empty());
}

}  // namespace
}  // namespace kvgsbackgrounddrawingthroughpropertiestest

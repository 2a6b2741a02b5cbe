// What the bitmap view leaves alone while its vectorizer's output is suppressed, the tolerance
// its clipper cuts curves to, and the linetype caches it drops when asked by its model. A device
// of 400 x 200 pixels shows a field of 40 x 20 around the origin seen from +z: world x maps to
// device x 10 x + 200 and world y to memory row 100 + 10 y.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvGePoint3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiGeometry.h"
#include "KvGiLinetypeRedirImpl.h"
#include "KvGiModuleClasses.h"
#include "KvGiOrthoClipperImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiSubEntityTraits.h"
#include "KvGsBaseModel.h"
#include "KvGsBitmapVectorizeDevice.h"
#include "KvGsBitmapVectorizeView.h"
#include "KvGsColorConverter.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"

namespace kvgsbitmapviewoutputcontroltest {
namespace {

constexpr int32_t kFieldWidth = 400, kFieldHeight = 200;

bool inkAt(const KvGsBitmapVectorizeDevice& device, int32_t column, int32_t row) {
  const size_t stride = (size_t(device.width()) * 3 + 3) / 4 * 4;
  const uint8_t* p = device.pixels() + size_t(row) * stride + size_t(column) * 3;
  return p[0] != 0 || p[1] != 0 || p[2] != 0;
}

int32_t inkCount(const KvGsBitmapVectorizeDevice& device) {
  int32_t count = 0;
  for (int32_t row = 0; row < device.height(); ++row)
    for (int32_t column = 0; column < device.width(); ++column)
      count += inkAt(device, column, row) ? 1 : 0;
  return count;
}

// Red polylines and filled squares drawn through the world geometry.
class Figures : public KvStaticRxObject<KvGiDrawable> {
 public:
  std::vector<std::vector<KvGePoint3d>> lines;
  std::vector<std::vector<KvGePoint3d>> squares;

  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    draw->traits().assignColorIndex(1);
    for (const auto& p : lines)
      draw->worldGeometry().emitPolyline(int32_t(p.size()), p.data(), nullptr, -1);
    draw->traits().assignFillType(1);
    for (const auto& p : squares)
      draw->worldGeometry().emitPolygon(int32_t(p.size()), p.data());
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// A client context that counts the questions a view's drawing set-up asks of it.
class CountingContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  bool lineSmoothingEnabled() const override {
    ++smoothingAsked;
    return false;
  }
  int32_t lineStyleConfig(int32_t index) const override {
    ++lineStylesAsked;
    return index == 0 ? 1 : 2;
  }
  mutable int32_t smoothingAsked = 0, lineStylesAsked = 0;
};

// Notes the colours it is asked to convert and gives each back unchanged.
class CountingConverter : public KvStaticRxObject<KvGsColorConverter> {
 public:
  uint32_t convertColor(uint32_t color) const override {
    asked.push_back(color & 0xFFFFFF);
    return color;
  }
  bool convertsBackground() const override { return true; }
  // The device converts its black clear colour itself; anything else came through the view.
  bool askedForEntityColour() const {
    for (uint32_t color : asked)
      if (color != 0) return true;
    return false;
  }
  mutable std::vector<uint32_t> asked;
};

class ConverterDevice : public KvGsBitmapVectorizeDevice {
 public:
  KvSmartPtr<KvRxDictionary> deviceProperties() override { return properties; }
  KvRxDictionaryPtr properties = kvrxCreateCaseInsensitiveDictionary();
};

// An ortho clipper that notes every tolerance source it is given.
class DeviationRecordingClipper : public KvGiOrthoClipperImpl {
 public:
  static inline DeviationRecordingClipper* last = nullptr;
  static KvRxObjectPtr make() {
    KvSmartPtr<DeviationRecordingClipper> made =
        KvRxObjectImpl<DeviationRecordingClipper>::createObject();
    last = made.get();
    return KvRxObjectPtr(made.get());
  }
  static KvRxObjectPtr makePlain() {
    KvSmartPtr<KvGiOrthoClipperImpl> made = KvRxObjectImpl<KvGiOrthoClipperImpl>::createObject();
    return KvRxObjectPtr(made.get());
  }
  using KvGiOrthoClipperImpl::setDeviation;
  void setDeviation(const KvGiDeviation* deviation) override {
    sources.push_back(deviation);
    KvGiOrthoClipperImpl::setDeviation(deviation);
  }
  std::vector<const KvGiDeviation*> sources;
};

// A linetype stage that counts the times it is told to drop its caches.
class ClearCountingRedir : public KvGiLinetypeRedirImpl {
 public:
  void clearCache() override {
    ++clears;
    KvGiLinetypeRedirImpl::clearCache();
  }
  int32_t clears = 0;
};

class BitmapViewOutputControl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    device_ = KvRxObjectImpl<ConverterDevice>::createObject();
    device_->properties->store(KvString(u"ColorConverter"), &converter_);
    device_->resize(KvGsDCRect{0, kFieldHeight, kFieldWidth, 0});
    device_->assignBackgroundColor(0);
    device_->assignPalette(palette_, 8);
    view_ = addView();
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    if (device_) device_->dropAllViews();
    view_ = nullptr;
    device_ = nullptr;
  }
  KvGsBitmapVectorizeView* addView() {
    const KvSmartPtr<KvGsView> view = device_->makeView(nullptr);
    device_->appendView(view.get());
    view->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20, 0);
    view->assignScreenRect(KvGsDCRectDouble{0, kFieldHeight, kFieldWidth, 0});
    return dynamic_cast<KvGsBitmapVectorizeView*>(view.get());
  }

  kvgi_pipeline_test::Runtime runtime_;
  // Outlive the device and the views that hold them.
  Figures figures_;
  CountingContext context_;
  CountingConverter converter_;
  // 0x00BBGGRR entries: index 1 red, 7 white.
  const uint32_t palette_[8] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                                0x332211, 0x665544, 0x998877, 0xFFFFFF};
  KvSmartPtr<ConverterDevice> device_;
  KvGsBitmapVectorizeView* view_ = nullptr;
};

// Each reason holds the suppression on its own: it ends only when the last reason is cleared.
// Meanwhile the view asks its client nothing for its set-up, hands the device's converter to no
// cache, and nothing reaches the buffer; afterwards the same drawing shows.
TEST_F(BitmapViewOutputControl, ASuppressedDrawingAsksNothingForItsSetUpAndDrawsNothing) {
  // A red line along world y = 0 from x -10 to 10: memory row 100, columns 100 to 300.
  figures_.lines.push_back({{-10, 0, 0}, {10, 0, 0}});
  view_->addDrawable(&figures_, nullptr);
  view_->assignUserContext(&context_);
  const struct {
    uint32_t on, off;
    bool suppressed;
  } steps[] = {{0x1, 0, true}, {0x2, 0x1, true}, {0, 0x2, false}};
  for (const auto& s : steps) {
    if (s.on) view_->suppressOutput(s.on, true);
    if (s.off) view_->suppressOutput(s.off, false);
    EXPECT_EQ(view_->outputSuppressed(), s.suppressed);
    context_.smoothingAsked = context_.lineStylesAsked = 0;
    converter_.asked.clear();
    view_->invalidateAll();
    device_->refresh();
    ASSERT_NE(device_->pixels(), nullptr);
    if (s.suppressed) {
      EXPECT_EQ(context_.smoothingAsked, 0) << s.on;
      EXPECT_EQ(context_.lineStylesAsked, 0) << s.on;
      EXPECT_FALSE(converter_.askedForEntityColour()) << s.on;
      EXPECT_EQ(inkCount(*device_), 0) << s.on;
    } else {
      EXPECT_GT(context_.smoothingAsked, 0);
      EXPECT_GT(context_.lineStylesAsked, 0);
      EXPECT_TRUE(converter_.askedForEntityColour());
      EXPECT_TRUE(inkAt(*device_, 200, 100));
      EXPECT_TRUE(inkAt(*device_, 110, 100));
      EXPECT_FALSE(inkAt(*device_, 200, 50));
    }
  }
  view_->assignUserContext(nullptr);
}

// While suppressed, a flush of the traits keeps the current colour and width as they were.
TEST_F(BitmapViewOutputControl, FlushingTraitsWhileSuppressedKeepsTheCurrentColourAndWidth) {
  constexpr uint32_t kMarkColor = 0x01020304;
  constexpr int32_t kMarkWidth = 9;
  for (const bool suppressed : {true, false}) {
    view_->suppressOutput(0x4, suppressed);
    view_->assignCurrentColor(kMarkColor);
    view_->assignCurrentWidth(kMarkWidth);
    view_->flushTraits();
    if (suppressed) {
      EXPECT_EQ(view_->currentColor(), kMarkColor);
      EXPECT_EQ(view_->currentWidth(), kMarkWidth);
    } else {
      // Opaque, in the traits' colour, one pixel wide for the default lineweight.
      EXPECT_NE(view_->currentColor(), kMarkColor);
      EXPECT_EQ(view_->currentColor() >> 24, 255u);
      EXPECT_EQ(view_->currentWidth(), 1);
    }
  }
}

// Geometry collected for hidden-line removal is not drawn when the drawing it belongs to ends
// suppressed, and does not come back with the next drawing.
TEST_F(BitmapViewOutputControl, HiddenLinesCollectedBeforeASuppressedEndAreNeverDrawn) {
  // A square at z 1 over columns 150..250, rows 50..150, in front of a line at z 0 along world
  // y = 0 (row 100) from column 50 to 350.
  figures_.squares.push_back({{-5, -5, 1}, {5, -5, 1}, {5, 5, 1}, {-5, 5, 1}});
  figures_.lines.push_back({{-15, 0, 0}, {15, 0, 0}});
  view_->addDrawable(&figures_, nullptr);
  device_->assignSoftwareHiddenLines(true);
  view_->assignMode(2);
  ASSERT_EQ(view_->mode(), 2);
  device_->prepareRaster();
  device_->setClipRect(device_->deviceRect());
  view_->startViewDrawing();
  view_->drawViewContents(true);
  view_->suppressOutput(0x1, true);
  view_->finishViewDrawing();
  EXPECT_EQ(inkCount(*device_), 0);

  view_->suppressOutput(0x1, false);
  view_->invalidateAll();
  device_->refresh();
  // The line shows beside the square and is hidden behind it.
  EXPECT_TRUE(inkAt(*device_, 80, 100));
  EXPECT_TRUE(inkAt(*device_, 320, 100));
  EXPECT_FALSE(inkAt(*device_, 200, 100));
  const int32_t drawnOnce = inkCount(*device_);
  // A second, plain drawing of the same figures inks the same pixels: nothing stale was added.
  view_->invalidateAll();
  device_->refresh();
  EXPECT_EQ(inkCount(*device_), drawnOnce);
}

// The clipper made for a view cuts curves to the eye-space tolerance of the view's
// model-to-view processor: it is given that source when the view is made and again at the
// start of each drawing.
TEST_F(BitmapViewOutputControl, TheClipperCutsToTheProcessorsEyeDeviation) {
  KvRxClass* clipperClass = KvGiOrthoClipper::staticClass();
  ASSERT_NE(clipperClass, nullptr);
  clipperClass->assignConstructor(&DeviationRecordingClipper::make);
  struct Restore {
    KvRxClass* c;
    ~Restore() {
      c->assignConstructor(&DeviationRecordingClipper::makePlain);
      DeviationRecordingClipper::last = nullptr;
    }
  } restore{clipperClass};
  DeviationRecordingClipper::last = nullptr;
  KvGsBitmapVectorizeView* view = addView();
  ASSERT_NE(view, nullptr);
  DeviationRecordingClipper* clipper = DeviationRecordingClipper::last;
  ASSERT_NE(clipper, nullptr);
  const KvGiDeviation* eye = &view->modelToViewProc().eyeDeviation();
  ASSERT_EQ(clipper->sources.size(), 1u);
  EXPECT_EQ(clipper->sources[0], eye);
  // The view's own processor, not another view's.
  EXPECT_NE(clipper->sources[0], &view_->modelToViewProc().eyeDeviation());
  for (size_t drawings = 1; drawings <= 2; ++drawings) {
    view->invalidateAll();
    device_->refresh();
    ASSERT_EQ(clipper->sources.size(), 1 + drawings);
    EXPECT_EQ(clipper->sources.back(), eye);
  }
  device_->dropView(view);
}

// The view drops the caches of its vectorizer's linetype stage when asked, directly or by a
// model it shows hearing that a linetype changed; other hints leave them.
TEST_F(BitmapViewOutputControl, ALinetypeChangeInItsModelDropsTheViewsLinetypeCaches) {
  view_->discardLinetypeCaches();  // without a stage: nothing to drop
  const KvSmartPtr<ClearCountingRedir> stage = KvRxObjectImpl<ClearCountingRedir>::createObject();
  view_->attachLinetypeStage(stage.get());
  EXPECT_EQ(view_->linetypeStage(), stage.get());
  view_->discardLinetypeCaches();
  EXPECT_EQ(stage->clears, 1);

  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  view_->addDrawable(&figures_, model.get());
  const struct {
    int32_t hint;
    int32_t clears;  // after the hint
  } hints[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {4, 3}};
  for (const auto& h : hints) {
    model->invalidateHint(h.hint);
    EXPECT_EQ(stage->clears, h.clears) << h.hint;
  }
  view_->attachLinetypeStage(nullptr);
  model->invalidateHint(4);
  EXPECT_EQ(stage->clears, 3);
  view_->eraseAllDrawables();
}

}  // namespace
}  // namespace kvgsbitmapviewoutputcontroltest

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGiContext.h"
#include "KvGiRasterImage.h"
#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvGsPreview.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvRxRuntime.h"
#include "KvRxVariant.h"
#include "ThumbnailExtractionDevice.h"

namespace kvgspreviewtest {

namespace {

class KvGsPreview : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&system_)); }
  void TearDown() override { kvrxStopRuntime(); }

 private:
  KvFakeSystemServices system_;
};

KvSmartPtr<KvGiRasterImageBuffer> imageOf(int32_t width, int32_t height,
                                        const std::vector<uint32_t>& colors) {
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(24);
  image->setSize(width, height);
  for (int32_t i = 0; i < width * height; ++i)
    image->setPixelColor(i % width, i / width, colors[size_t(i)]);
  return image;
}

// A device whose snapshots are a fixed image, recording the area each one was asked for, and
// whose other answers show whether a wrapper handed a call on.
class SnapshotDevice : public KvGsDeviceWrapperMinimalImpl {
 public:
  static KvSmartPtr<SnapshotDevice> createNew() {
    return KvRxObjectImpl<SnapshotDevice>::createObject();
  }
  KvSmartPtr<KvGiRasterImage> snapshotImage(const KvGsDCRect& area) override {
    areas.push_back(area);
    return image;
  }
  bool isUpToDate() const override { return true; }
  void invalidateRect(const KvGsDCRect& rect) override { invalidated.push_back(rect); }

  KvSmartPtr<KvGiRasterImage> image;
  std::vector<KvGsDCRect> areas;
  std::vector<KvGsDCRect> invalidated;

 protected:
  SnapshotDevice() : KvGsDeviceWrapperMinimalImpl(nullptr) {}
};

class PlainContext : public KvGiDummyContext<KvGiContext> {};

}  // namespace

TEST(KvGsDevice, ResizeDoubleRoundsHalvesAwayFromZeroAndClamps) {
  struct Case {
    double in;
    int32_t out;
  };
  const Case cases[] = {{2.5, 3},           {-2.5, -3},   {1e12, INT32_MAX},
                        {-1e12, INT32_MIN}, {0.49999, 0}, {2147483646.5, INT32_MAX},
                        {NAN, 0},           {-0.5, -1}};
  const KvSmartPtr<KvGsDeviceWrapperMinimalImpl> device = KvGsDeviceWrapperMinimalImpl::createNew();
  for (const Case& c : cases) {
    device->resizeDouble({c.in, 0, 0, c.in});
    EXPECT_EQ(device->deviceRect(), (KvGsDCRect{c.out, 0, 0, c.out})) << c.in;
    const KvGsDCRectDouble back = device->sizeDouble();
    EXPECT_EQ(back.xMin, double(c.out)) << c.in;
  }
}

TEST(KvGsDevice, PreviewAreaIsTheCentredSquare) {
  struct Case {
    KvGsDCRect device, square;
  };
  const Case cases[] = {
      {{0, 300, 400, 0}, {50, 300, 350, 0}},     // wide: the sides go
      {{0, 400, 300, 0}, {0, 350, 300, 50}},     // tall: top and bottom go
      {{0, 300, 300, 0}, {0, 300, 300, 0}},      // square already
      {{100, 300, 500, 0}, {150, 300, 450, 0}},  // an origin off zero still gives a square
      {{0, 300, 401, 0}, {50, 300, 351, 0}},     // the odd pixel stays on the far side
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvGsPreviewArea(c.device), c.square);
}

TEST_F(KvGsPreview, SnapshotOfTheViewsDeviceBecomesThePreviewDevice) {
  const KvSmartPtr<SnapshotDevice> shown = SnapshotDevice::createNew();
  shown->resize({0, 300, 400, 0});
  const KvSmartPtr<KvGsView> view = shown->makeView(nullptr);
  const KvSmartPtr<KvGiRasterImageBuffer> image = imageOf(1, 1, {0xFF0000});

  shown->image = image;
  const KvSmartPtr<KvGsDevice> preview = kvGsPreviewFromView(view.get());
  ASSERT_EQ(shown->areas.size(), 1u);
  EXPECT_EQ(shown->areas[0], (KvGsDCRect{50, 300, 350, 0}));
  ASSERT_TRUE(preview);
  const auto* thumbnail = dynamic_cast<ThumbnailExtractionDevice*>(preview.get());
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(thumbnail->image(), image.get());

  // An empty snapshot or no device gives no preview.
  shown->image = KvGiRasterImageBuffer::createNew();
  EXPECT_FALSE(kvGsPreviewFromView(view.get()));
  shown->image = nullptr;
  EXPECT_FALSE(kvGsPreviewFromView(view.get()));
  EXPECT_FALSE(kvGsPreviewFromView(KvGsViewWrapperMinimalImpl::createNew().get()));
  EXPECT_FALSE(kvGsPreviewFromView(nullptr));
}

TEST_F(KvGsPreview, RefreshIntoAnOutputTooLargeToHoldRaisesAnEngineError) {
  const KvSmartPtr<ThumbnailExtractionDevice> device = ThumbnailExtractionDevice::createNew();
  device->assignImage(imageOf(1, 1, {0xFF0000}).get());
  device->resize({0, INT32_MAX, INT32_MAX, 0});
  EXPECT_THROW(device->refresh(), KvError);
}

TEST_F(KvGsPreview, RefreshRedrawsTheSnapshotInTheAskedDepth) {
  // Two pixels, red and blue, drawn into an output rectangle of 2 by 1 (device y downwards).
  const KvSmartPtr<ThumbnailExtractionDevice> device = ThumbnailExtractionDevice::createNew();
  device->assignImage(imageOf(2, 1, {0xFF0000, 0x0000FF}).get());
  device->resizeDouble({0, 1, 2, 0});
  const KvSmartPtr<KvRxDictionary> properties = device->deviceProperties();
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties.get(), device->deviceProperties().get());

  struct Case {
    int32_t bitsPerPixel;  // 0: none asked, the snapshot's own depth
    int32_t depth;
    int32_t paletteSize;
    bool boxed;  // asked as a boxed variant, as the bitmap devices take it
  };
  const Case cases[] = {{8, 8, 256, false}, {0, 24, 0, false}, {32, 32, 0, false},
                        {8, 8, 256, true},  {32, 32, 0, true}};
  for (const Case& c : cases) {
    properties->removeByKey(KvString(u"BitPerPixel"));
    if (c.bitsPerPixel && c.boxed)
      properties->store(KvString(u"BitPerPixel"), KvRxVariant::createInt32(c.bitsPerPixel).get());
    else if (c.bitsPerPixel)
      properties->store(KvString(u"BitPerPixel"), KvGsIntProperty::createNew(c.bitsPerPixel).get());
    device->refresh();
    const KvRxObjectPtr stored = properties->lookup(KvString(u"RasterImage"));
    const auto* result = dynamic_cast<const KvGiRasterImage*>(stored.get());
    ASSERT_NE(result, nullptr) << c.bitsPerPixel;
    EXPECT_EQ(result->bitDepth(), c.depth);
    EXPECT_EQ(result->widthPixels(), 2u);
    EXPECT_EQ(result->heightPixels(), 1u);
    // Palette entries and 32-bit pixels are blue, green, red, alpha; 24-bit pixels have no alpha.
    EXPECT_EQ(result->pixelLayout(), c.depth == 24 ? (KvGiPixelLayout{16, 8, 8, 8, 0, 8, 0, 0, 24})
                                                   : kvgiLayoutBGRA32);
    ASSERT_EQ(result->paletteCount(), c.paletteSize);
    if (c.paletteSize) {
      EXPECT_EQ(result->paletteColor(1), 0x000000FFu) << "entry 1 is red";
    }
    EXPECT_EQ(result->pixelColor(0, 0), 0xFF0000u) << c.bitsPerPixel;
    EXPECT_EQ(result->pixelColor(1, 0), 0x0000FFu) << c.bitsPerPixel;
  }
}

TEST_F(KvGsPreview, NoVectorizerModuleGivesNoBitmapDevice) {
  EXPECT_FALSE(kvGsBitmapDeviceFromModule());
}

TEST(KvGsPreviewWithoutRuntime, NoLinkerGivesNoBitmapDevice) {
  EXPECT_FALSE(kvGsBitmapDeviceFromModule());
}

TEST(KvGsDeviceWrapper, KeepsPlainValuesAndHandsTheRestOn) {
  const KvSmartPtr<SnapshotDevice> inner = SnapshotDevice::createNew();
  const KvSmartPtr<KvGsDeviceWrapperMinimalImpl> bare = KvGsDeviceWrapperMinimalImpl::createNew();
  const KvSmartPtr<KvGsDeviceWrapperMinimalImpl> wrapper =
      KvGsDeviceWrapperMinimalImpl::createNew(inner.get());
  EXPECT_FALSE(bare->isUpToDate());
  EXPECT_FALSE(bare->snapshotImage({}));
  EXPECT_FALSE(bare->deviceProperties());
  bare->invalidateRect({1, 2, 3, 4});  // nothing to hand it to
  EXPECT_TRUE(wrapper->isUpToDate());
  wrapper->invalidateRect({1, 2, 3, 4});
  EXPECT_EQ(inner->invalidated, (std::vector<KvGsDCRect>{{1, 2, 3, 4}}));

  EXPECT_TRUE(wrapper->assignBackgroundColor(0x123456));
  EXPECT_EQ(wrapper->backgroundColor(), 0x123456u);
  uint32_t colors[] = {1, 2, 3};
  wrapper->assignPalette(colors, 3);
  colors[0] = 9;  // the device keeps its own copy
  int32_t count = 0;
  const uint32_t* palette = wrapper->currentPalette(count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::vector<uint32_t>(palette, palette + count), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(inner->deviceRect(), (KvGsDCRect{}));  // the output rectangle stays in the wrapper
  wrapper->resize({0, 10, 20, 0});
  EXPECT_EQ(wrapper->outputRect(), (KvGsDCRectDouble{0, 10, 20, 0}));
  EXPECT_EQ(inner->deviceRect(), (KvGsDCRect{}));
}

TEST(KvGsDeviceWrapper, ViewsGetTheDeviceAndItsContext) {
  KvStaticRxObject<PlainContext> first, second;  // outlive the device that holds them
  const KvSmartPtr<KvGsDeviceWrapperMinimalImpl> device = KvGsDeviceWrapperMinimalImpl::createNew();
  device->assignUserContext(&first);
  KvGsClientViewInfo info;
  info.viewportId = 7;
  const KvSmartPtr<KvGsView> a = device->makeView(&info);
  const KvSmartPtr<KvGsView> b = device->makeView(nullptr);
  EXPECT_EQ(a->device(), device.get());
  EXPECT_EQ(a->userContext(), &first);
  EXPECT_EQ(a->clientViewInfo().viewportId, 7);
  EXPECT_EQ(b->clientViewInfo().viewportId, -1);
  EXPECT_EQ(device->viewCount(), 0);  // made, not yet shown

  device->appendView(a.get());
  device->insertViewAt(0, b.get());
  ASSERT_EQ(device->viewCount(), 2);
  EXPECT_EQ(device->viewByIndex(0), b.get());
  device->assignUserContext(&second);
  EXPECT_EQ(a->userContext(), &second);
  EXPECT_EQ(b->userContext(), &second);

  EXPECT_TRUE(device->dropView(b.get()));
  EXPECT_FALSE(device->dropView(b.get()));
  EXPECT_FALSE(device->dropViewAt(3));
  EXPECT_EQ(device->viewByIndex(0), a.get());
  EXPECT_EQ(b->device(), nullptr);  // dropped views leave the device
  EXPECT_EQ(a->device(), device.get());
  device->dropAllViews();
  EXPECT_EQ(device->viewCount(), 0);
  EXPECT_EQ(a->device(), nullptr);
}

TEST_F(KvGsPreview, AViewThatOutlivesItsDeviceHasNoDeviceAndNoPreview) {
  KvSmartPtr<SnapshotDevice> shown = SnapshotDevice::createNew();
  shown->resize({0, 300, 400, 0});
  shown->image = imageOf(1, 1, {0xFF0000});
  const KvSmartPtr<KvGsView> shownView = shown->makeView(nullptr);
  const KvSmartPtr<KvGsView> madeOnly = shown->makeView(nullptr);
  shown->appendView(shownView.get());
  shown = nullptr;
  EXPECT_EQ(shownView->device(), nullptr);
  EXPECT_EQ(madeOnly->device(), nullptr);
  EXPECT_FALSE(kvGsPreviewFromView(shownView.get()));
  EXPECT_FALSE(kvGsPreviewFromView(madeOnly.get()));
}

TEST(KvGsViewWrapper, StartsWithTheDefaultCameraAndKeepsWhatItIsGiven) {
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> view = KvGsViewWrapperMinimalImpl::createNew();
  EXPECT_EQ(view->currentLensLength(), 50);
  EXPECT_EQ(view->viewFieldWidth(), 1);
  EXPECT_EQ(view->viewFieldHeight(), 1);
  const KvGeVector3d up = view->cameraUp();
  EXPECT_EQ(up.x, 0);
  EXPECT_EQ(up.y, 1);
  EXPECT_EQ(up.z, 0);
  EXPECT_FALSE(view->isPerspectiveView());
  EXPECT_TRUE(view->isViewVisible());
  EXPECT_EQ(view->drawableCount(), 0);
  EXPECT_FALSE(view->addDrawable(nullptr, nullptr));

  view->placeCamera({1, 2, 3}, {0, 0, 0}, KvGeVector3d::kZAxis, 4, 5, 1);
  EXPECT_TRUE(view->isPerspectiveView());
  EXPECT_TRUE(view->cameraPosition() == KvGePoint3d(1, 2, 3));
  EXPECT_EQ(view->viewFieldHeight(), 5);
  view->hideView();
  EXPECT_FALSE(view->isViewVisible());
  view->showView();
  EXPECT_TRUE(view->isViewVisible());
  view->assignScreenRect({0.5, 10.5, 20.25, -0.5});
  EXPECT_EQ(view->getScreenRectInt(), (KvGsDCRect{1, 11, 20, -1}));
}

TEST(KvGsViewWrapper, ClipRegionReadsBackInEitherFormat) {
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> view = KvGsViewWrapperMinimalImpl::createNew();
  const KvArray<int32_t> counts{3};
  view->assignClipRegion(counts, KvArray<KvGsDCPointDouble>{{0, 0}, {10.5, 0}, {0, -2.5}});
  KvArray<int32_t> outCounts;
  KvArray<KvGsDCPoint> points;
  view->getClipRegion(outCounts, points);
  EXPECT_EQ(outCounts, counts);
  EXPECT_EQ(points, (KvArray<KvGsDCPoint>{{0, 0}, {11, 0}, {0, -3}}));

  // Counts that do not add up to the points are refused and the old region stays.
  const KvArray<int32_t> tooMany{4};
  EXPECT_THROW(view->assignClipRegion(tooMany, KvArray<KvGsDCPoint>{{0, 0}, {1, 1}}), KvError);
  const KvArray<int32_t> negative{-1, 3};
  EXPECT_THROW(view->assignClipRegion(negative, KvArray<KvGsDCPoint>{{0, 0}, {1, 1}}), KvError);
  view->getClipRegion(outCounts, points);
  EXPECT_EQ(points.length(), 3);
}

}  // namespace kvgspreviewtest

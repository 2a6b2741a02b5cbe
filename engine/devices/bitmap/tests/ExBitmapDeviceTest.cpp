// The offscreen bitmap device: its properties, the picture handed out at each depth, the alpha
// worked out from the renderings over black and over white, and the 32-bit image outliving the
// refresh after it. Expected words are composed here from the colours the test sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ExBitmapDevice.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsViewImpl.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiDrawable.h"
#include "KvGiGeometry.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"
#include "KvGiSubEntityTraits.h"
#include "KvRxDictionary.h"
#include "KvRxVariant.h"
#include "KvString.h"
#include "KvVariant.h"

namespace kvexbitmapdevicetest {
namespace {

constexpr int32_t kOffWidth = 5, kOffHeight = 3;

class ExBitmapDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    device_ = ExBitmapDevice::createNew();
    device_->resize(KvGsDCRect{0, kOffHeight, kOffWidth, 0});
    props_ = device_->deviceProperties();
    ASSERT_TRUE(props_);
  }
  void TearDown() override {
    props_ = nullptr;
    device_ = nullptr;
  }
  KvRxObjectPtr read(const char16_t* name) { return props_->lookup(KvString(name)); }
  void setBits(int32_t bits) {
    props_->store(KvString(u"BitPerPixel"), KvRxVariant::createInt32(bits).get());
  }
  // Every word of the 32-bit picture.
  std::vector<uint32_t> words(const KvGiRasterImage& image) {
    std::vector<uint32_t> out(size_t(image.widthPixels()) * image.heightPixels());
    std::vector<uint8_t> row(image.rowByteSize());
    for (uint32_t r = 0; r < image.heightPixels(); ++r) {
      image.copyRows(row.data(), r, 1);
      std::memcpy(&out[size_t(r) * image.widthPixels()], row.data(), 4 * image.widthPixels());
    }
    return out;
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<ExBitmapDevice> device_;
  KvSmartPtr<KvRxDictionary> props_;
};

TEST_F(ExBitmapDeviceTest, AFreshDeviceReads24BitsAndHandsOutItself) {
  const KvRxObjectPtr boxed = read(u"BitPerPixel");
  const KvVariant& bits = KvRxVariant::unbox(boxed.get());
  EXPECT_EQ(bits.type(), KvVariant::kInt32);
  EXPECT_EQ(bits.int32Value(), 24);
  EXPECT_EQ(read(u"RasterImage").get(), static_cast<KvRxObject*>(&device_->rasterImage()));
  const char* own[] = {"RasterImage", "BitPerPixel", "EnableSoftwareHLR", "PrecisionMode"};
  ASSERT_EQ(props_->entryCount(), 14u);
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_TRUE(props_->keyOfId(10 + i) ==
                KvString(std::u16string(own[i], own[i] + std::strlen(own[i])).c_str()));
  // The flags reach the rasterising device.
  props_->store(KvString(u"EnableSoftwareHLR"), KvRxVariant::createBool(true).get());
  props_->store(KvString(u"PrecisionMode"), KvRxVariant::createBool(true).get());
  EXPECT_TRUE(device_->softwareHiddenLines());
  EXPECT_TRUE(device_->precisionMode());
  EXPECT_TRUE(KvRxVariant::unbox(read(u"PrecisionMode").get()).boolValue());
}

TEST_F(ExBitmapDeviceTest, BitsPerPixelTakeBooleansAndIntegersUnchecked) {
  const struct {
    KvSmartPtr<KvRxVariant> value;
    int32_t want;
  } cases[] = {{KvRxVariant::createBool(true), 1}, {KvRxVariant::createInt8(8), 8},
               {KvRxVariant::createInt16(4), 4},   {KvRxVariant::createInt32(32), 32},
               {KvRxVariant::createInt32(27), 27}, {KvRxVariant::createBool(false), 0}};
  for (const auto& c : cases) {
    props_->store(KvString(u"BitPerPixel"), c.value.get());
    EXPECT_EQ(device_->bitsPerPixel(), uint32_t(c.want));
    EXPECT_EQ(KvRxVariant::unbox(read(u"BitPerPixel").get()).int32Value(), c.want);
  }
  EXPECT_THROW(props_->store(KvString(u"BitPerPixel"), KvRxVariant::createDouble(8).get()),
               KvError);
  EXPECT_EQ(device_->bitsPerPixel(), 0u);
}

TEST_F(ExBitmapDeviceTest, WritingTheRasterImageOnlyChecksItsClass) {
  KvVariant text;
  text.assignString(KvString(u"picture"));
  const KvRxObjectPtr notImages[] = {KvRxObjectPtr(KvRxVariant::createObject(text).get()),
                                     KvRxObjectPtr(KvRxVariant::createBool(true).get())};
  for (const KvRxObjectPtr& value : notImages) {
    try {
      props_->store(KvString(u"RasterImage"), value.get());
      ADD_FAILURE() << "a value that is no image was taken";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
    }
  }
  props_->store(KvString(u"RasterImage"), &device_->rasterImage());
  EXPECT_EQ(read(u"RasterImage").get(), static_cast<KvRxObject*>(&device_->rasterImage()));
}

TEST_F(ExBitmapDeviceTest, ThirtyTwoBitsOverAnOpaqueBackgroundAreTheBufferWithFullAlpha) {
  const uint32_t colours[] = {0xFF336699u, 0xFF000000u, 0xFFFFFFFFu, 0xFF0080FFu};
  setBits(32);
  EXPECT_FALSE(read(u"RasterImage"));
  for (const uint32_t background : colours) {
    device_->assignBackgroundColor(background);
    device_->invalidateAll();
    device_->refresh();
    const KvRxObjectPtr value = read(u"RasterImage");
    auto* image = dynamic_cast<KvGiRasterImage*>(value.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->widthPixels(), uint32_t(kOffWidth));
    EXPECT_EQ(image->heightPixels(), uint32_t(kOffHeight));
    EXPECT_EQ(image->bitDepth(), 32);
    EXPECT_EQ(image->alphaMode(), 2);
    // The colour word keeps red low; the picture's words keep blue low.
    const uint32_t want = 0xFF000000u | (background & 0xFF) << 16 | (background & 0xFF00) |
                          ((background >> 16) & 0xFF);
    for (const uint32_t w : words(*image))
      ASSERT_EQ(w, want);
    EXPECT_EQ(device_->backgroundColor(), background);
  }
}

TEST_F(ExBitmapDeviceTest, ATransparentBackgroundLeavesUncoveredPixelsTransparentAndIsRestored) {
  const uint32_t backgrounds[] = {0x00000000u, 0x00FF0000u, 0x800000FFu};
  setBits(32);
  for (const uint32_t background : backgrounds) {
    device_->assignBackgroundColor(background);
    device_->refresh();
    EXPECT_EQ(device_->backgroundColor(), background);
    const KvRxObjectPtr value = read(u"RasterImage");
    auto* image = dynamic_cast<KvGiRasterImage*>(value.get());
    ASSERT_NE(image, nullptr);
    // Nothing covers the pixels: no colour of their own, the asked background's channels over
    // them, each in its own place (blue, green, red, alpha bytes).
    const uint32_t want = ((background >> 16) & 0xFF) | (background & 0xFF00) |
                          (background & 0xFF) << 16 | (background & 0xFF000000u);
    for (const uint32_t w : words(*image))
      ASSERT_EQ(w, want) << std::hex << background;
  }
}

TEST_F(ExBitmapDeviceTest, AThirtyTwoBitImageOutlivesTheNextRefresh) {
  setBits(32);
  device_->assignBackgroundColor(0xFF102030u);
  device_->refresh();
  const KvRxObjectPtr first = read(u"RasterImage");
  auto* image = dynamic_cast<KvGiRasterImage*>(first.get());
  ASSERT_NE(image, nullptr);
  const std::vector<uint32_t> before = words(*image);
  device_->assignBackgroundColor(0xFF405060u);
  device_->invalidateAll();
  device_->refresh();
  // Resized too: the device's array changes length under the image handed out first.
  device_->resize(KvGsDCRect{0, 9, 11, 0});
  device_->refresh();
  EXPECT_EQ(words(*image), before);
  EXPECT_EQ(before[0], 0xFF302010u);
  const KvRxObjectPtr second = read(u"RasterImage");
  auto* now = dynamic_cast<KvGiRasterImage*>(second.get());
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->widthPixels(), 11u);
  EXPECT_EQ(words(*now)[0], 0xFF605040u);
}

// A line across the view's field in colour 7.
class OffscreenLine : public KvStaticRxObject<KvGiDrawable> {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    draw->traits().assignColorIndex(7);
    const KvGePoint3d ends[2] = {KvGePoint3d(-30, 1, 0), KvGePoint3d(30, 1, 0)};
    draw->worldGeometry().emitPolyline(2, ends, nullptr, -1);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

TEST_F(ExBitmapDeviceTest, AnOpaqueBlackLineOverATransparentBackgroundKeepsFullAlpha) {
  constexpr int32_t w = 40, h = 20;
  device_->resize(KvGsDCRect{0, h, w, 0});
  const uint32_t palette[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // colour 7 is black
  device_->assignPalette(palette, 8);
  OffscreenLine line;
  const KvSmartPtr<KvGsView> view = device_->makeView(nullptr);
  device_->appendView(view.get());
  view->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20, 0);
  view->assignScreenRect(KvGsDCRectDouble{0, h, w, 0});
  view->addDrawable(&line, nullptr);
  // Where the line lies: the pixels a 24-bit rendering over white leaves dark.
  device_->assignBackgroundColor(0xFFFFFFFFu);
  device_->refresh();
  std::vector<bool> covered(size_t(w) * h);
  size_t count = 0;
  const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
  for (int32_t r = 0; r < h; ++r)
    for (int32_t x = 0; x < w; ++x)
      if (device_->pixels()[size_t(r) * stride + size_t(x) * 3] == 0) {
        covered[size_t(r) * w + x] = true;
        ++count;
      }
  ASSERT_GE(count, size_t(w));
  ASSERT_LT(count, size_t(w) * h);

  setBits(32);
  device_->assignBackgroundColor(0);
  device_->invalidateAll();
  device_->refresh();
  EXPECT_EQ(device_->backgroundColor(), 0u);
  const KvRxObjectPtr value = read(u"RasterImage");
  auto* image = dynamic_cast<KvGiRasterImage*>(value.get());
  ASSERT_NE(image, nullptr);
  const std::vector<uint32_t> got = words(*image);
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], covered[i] ? 0xFF000000u : 0u) << i;
  device_->dropAllViews();
}

TEST(ExBitmapAlpha, PixelsOverBlackAndWhiteGiveTheirCoverage) {
  // A pixel of colour c under coverage a shows a*c over black and a*c + (1 - a) over white.
  const struct {
    float a, c[3];
  } cases[] = {{1.0f, {0.2f, 0.6f, 1.0f}},
               {0.0f, {0.5f, 0.5f, 0.5f}},
               {0.5f, {1.0f, 0.0f, 0.4f}},
               {0.25f, {0.8f, 0.8f, 0.0f}},
               {0.75f, {0.0f, 0.0f, 0.0f}}};
  for (const auto& k : cases) {
    uint8_t black[3], white[3];
    for (int i = 0; i < 3; ++i) {
      black[i] = uint8_t(std::lround(k.a * k.c[i] * 255));
      white[i] = uint8_t(std::lround((k.a * k.c[i] + 1 - k.a) * 255));
    }
    const uint32_t word = kvDeriveAlphaPixel(black, white, 0);
    EXPECT_NEAR(double(word >> 24), k.a * 255, 1.5) << k.a;
    if (k.a > 0)
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(double((word >> (8 * i)) & 0xFF), k.c[i] * 255, 3.0) << k.a << " " << i;
    else
      EXPECT_EQ(word & 0xFFFFFFu, 0u);
  }
}

// The conversion module's part: what it was asked, answered with the target itself.
class OffscreenFakeConvert : public KvRasterConvertPE {
 public:
  KvSmartPtr<KvGiRasterImage> convertImage(const KvGiRasterImage& image, bool, double brightness,
                                           double contrast, double fade, uint32_t, bool, bool,
                                           bool flipX, bool flipY,
                                           const KvGiRasterImage* target) const override {
    ++calls;
    source = &image;
    asked = {brightness, contrast, fade, flipX ? 1.0 : 0.0, flipY ? 1.0 : 0.0};
    depth = target ? target->bitDepth() : -1;
    width = target ? target->widthPixels() : 0;
    palette.assign(target ? target->paletteByteSize() / 4 : 0, 0);
    if (target && !palette.empty()) target->copyPalette(reinterpret_cast<uint8_t*>(palette.data()));
    return KvSmartPtr<KvGiRasterImage>(const_cast<KvGiRasterImage*>(target));
  }
  mutable int calls = 0;
  mutable const KvGiRasterImage* source = nullptr;
  mutable std::vector<double> asked;
  mutable int32_t depth = 0;
  mutable uint32_t width = 0;
  mutable std::vector<uint32_t> palette;
};

TEST_F(ExBitmapDeviceTest, MultithreadingFollowsTheHostSettingsAndLeavesThePictureAsItIs) {
  constexpr int32_t w = 40, h = 20;
  device_->resize(KvGsDCRect{0, h, w, 0});
  OffscreenLine line;
  const KvSmartPtr<KvGsView> view = device_->makeView(nullptr);
  device_->appendView(view.get());
  view->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20, 0);
  view->assignScreenRect(KvGsDCRectDouble{0, h, w, 0});
  view->addDrawable(&line, nullptr);
  auto* impl = dynamic_cast<KvGsViewImpl*>(view.get());
  ASSERT_NE(impl, nullptr);
  const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
  constexpr uint32_t kBoth =
      KvGsBaseVectorizeDevice::kMtRegeneration | KvGsBaseVectorizeDevice::kMtDisplay;
  struct Case {
    bool enabled;
    int16_t threads;
    uint32_t flags, limit;
  };
  const Case cases[] = {{false, 4, 0, 1},    {true, 1, kBoth, 1}, {true, 2, kBoth, 2},
                        {true, 4, kBoth, 4}, {true, 0, kBoth, 1}, {false, 2, 0, 1}};
  std::vector<uint8_t> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.enabled) + " " + std::to_string(c.threads));
    props_->store(KvString(u"EnableMultithread"), KvRxVariant::createBool(c.enabled).get());
    props_->store(KvString(u"MaxRegenThreads"), KvRxVariant::createInt16(c.threads).get());
    device_->invalidateAll();
    device_->refresh();
    EXPECT_EQ(device_->mtFlags() & kBoth, c.flags);
    EXPECT_EQ(impl->regenThreadLimit(), c.limit);
    const std::vector<uint8_t> picture(device_->pixels(), device_->pixels() + stride * h);
    if (first.empty()) {
      // The line is drawn: some pixels differ from the first one's colour.
      ASSERT_NE(std::count(picture.begin(), picture.end(), picture.front()),
                std::ptrdiff_t(picture.size()));
      first = picture;
    }
    EXPECT_EQ(picture, first) << "the same pixels on any number of threads";
  }
  device_->dropAllViews();
}

TEST_F(ExBitmapDeviceTest, DepthsBelow24AreConvertedWithTheirPalettes) {
  // Without the conversion module's part the read fails and keeps nothing.
  setBits(8);
  EXPECT_THROW(read(u"RasterImage"), KvError);

  KvStaticRxObject<OffscreenFakeConvert> convert;
  KvGiRasterImage::staticClass()->addExtension(KvRasterConvertPE::staticClass(), &convert);
  const uint32_t logical[6] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFFFFF};
  device_->assignPalette(logical, 6);
  device_->refresh();
  const std::vector<uint32_t> sixteen(ExBitmapDevice::kSixteenColours,
                                      ExBitmapDevice::kSixteenColours + 16);
  const struct {
    int32_t bits;
    std::vector<uint32_t> palette;
  } cases[] = {{1, {0x000000, 0xFFFFFF}},
               {4, sixteen},
               {2, sixteen},
               {8, std::vector<uint32_t>(logical, logical + 6)},
               {5, std::vector<uint32_t>(logical, logical + 6)}};
  for (const auto& c : cases) {
    setBits(c.bits);
    const int before = convert.calls;
    EXPECT_TRUE(read(u"RasterImage"));
    EXPECT_EQ(convert.calls, before + 1);
    EXPECT_EQ(convert.source, &device_->rasterImage());
    EXPECT_EQ(convert.depth, c.bits);
    EXPECT_EQ(convert.width, uint32_t(kOffWidth));
    EXPECT_EQ(convert.asked, (std::vector<double>{50, 50, 0, 0, 0}));
    EXPECT_EQ(convert.palette, c.palette) << c.bits;
  }
  KvGiRasterImage::staticClass()->removeExtension(KvRasterConvertPE::staticClass());
  EXPECT_EQ(ExBitmapDevice::kSixteenColours[1], 0x800000u);
  EXPECT_EQ(ExBitmapDevice::kSixteenColours[11], 0xC0C0C0u);
}

}  // namespace
}  // namespace kvexbitmapdevicetest

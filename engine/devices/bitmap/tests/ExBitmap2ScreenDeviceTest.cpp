// The window screen device over a memory surface and a memory window of the test's own: the
// window properties and their order, the resolution in use, borrowing and giving back the
// window's surface, and the rows handed to the surface at each refresh.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ExBitmap2ScreenDevice.h"
#include "ExGsWin32Device.h"
#include "KvError.h"
#include "KvGiPipelineTestSupport.h"
#include "KvMemoryDrawing.h"
#include "KvRxDictionary.h"
#include "KvRxVariant.h"
#include "KvString.h"
#include "KvVariant.h"

namespace kvexscreendevicetest {
namespace {

constexpr int32_t kScreenWidth = 5, kScreenHeight = 3;

// Keeps the rows of every picture it is given, packed without padding.
class MemorySurface : public KvHostSurface {
 public:
  MemorySurface(int32_t x, int32_t y, int32_t bits = 32) : x_(x), y_(y), bits_(bits) {}
  int32_t bitsPerPixel() const override { return bits_; }
  int32_t resolutionX() const override { return x_; }
  int32_t resolutionY() const override { return y_; }
  void receiveRows(const KvBitmapInfoHeader& header, const uint8_t* bits,
                   uint64_t rowBytes) override {
    headers.push_back(header);
    pixels.assign(size_t(header.width) * header.height * 3, 0);
    for (int32_t r = 0; r < header.height; ++r)
      std::memcpy(&pixels[size_t(r) * header.width * 3], bits + r * rowBytes,
                  size_t(header.width) * 3);
  }
  std::vector<KvBitmapInfoHeader> headers;
  std::vector<uint8_t> pixels;

 private:
  int32_t x_, y_, bits_;
};

class MemoryWindow : public KvHostWindow {
 public:
  explicit MemoryWindow(KvHostSurface* surface) : surface_(surface) {}
  KvHostSurface* acquireSurface() override {
    ++acquired;
    return surface_;
  }
  void releaseSurface(KvHostSurface* surface) override {
    ++released;
    EXPECT_EQ(surface, surface_);
  }
  int32_t acquired = 0, released = 0;

 private:
  KvHostSurface* surface_;
};

// Counts the calls of the hook that follows a write of "WindowHDC".
class CountingScreenDevice : public ExBitmap2ScreenDevice {
 public:
  void onWindowDcChanged() override { ++changes; }
  int32_t changes = 0;
};

int64_t handleOf(const void* p) { return int64_t(reinterpret_cast<uintptr_t>(p)); }

class ScreenDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    device_ = ExBitmap2ScreenDevice::createNew();
    device_->resize(KvGsDCRect{0, kScreenHeight, kScreenWidth, 0});
    props_ = device_->deviceProperties();
    ASSERT_TRUE(props_);
  }
  void TearDown() override {
    props_ = nullptr;
    device_ = nullptr;
  }
  void storeHandle(const char16_t* name, const void* p) {
    props_->store(KvString(name), KvRxVariant::createInt64(handleOf(p)).get());
  }
  int64_t readInteger(const char16_t* name) {
    const KvRxObjectPtr value = props_->lookup(KvString(name));
    const KvVariant& v = KvRxVariant::unbox(value.get());
    return v.type() == KvVariant::kInt64 ? v.int64Value() : v.int32Value();
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<ExBitmap2ScreenDevice> device_;
  KvSmartPtr<KvRxDictionary> props_;
};

TEST_F(ScreenDeviceTest, ListsTheWindowPropertiesAfterTheCommonOnesAndNoPicture) {
  const char* names[] = {"WindowHDC", "WindowHWND", "DPI", "EnableSoftwareHLR", "PrecisionMode"};
  ASSERT_EQ(props_->entryCount(), 15u);
  for (uint32_t i = 0; i < 5; ++i) {
    const std::string name = names[i];
    EXPECT_TRUE(props_->keyOfId(10 + i) ==
                KvString(std::u16string(name.begin(), name.end()).c_str()))
        << name;
  }
  EXPECT_FALSE(props_->containsKey(KvString(u"RasterImage")));
  EXPECT_FALSE(props_->containsKey(KvString(u"BitPerPixel")));
  EXPECT_EQ(readInteger(u"WindowHDC"), 0);
  EXPECT_EQ(readInteger(u"WindowHWND"), 0);
  props_->store(KvString(u"PrecisionMode"), KvRxVariant::createBool(true).get());
  EXPECT_TRUE(device_->precisionMode());
}

TEST_F(ScreenDeviceTest, HandlesKeepEveryBitOfAPointer) {
  // An address above 4 GiB, as a 64-bit program's objects have: a 32-bit store would cut it.
  const int64_t far = int64_t(0x7F1234567890);
  props_->store(KvString(u"WindowHWND"), KvRxVariant::createInt64(far).get());
  EXPECT_EQ(readInteger(u"WindowHWND"), far);
  EXPECT_EQ(device_->windowHandle(), uintptr_t(far));
  MemorySurface surface(96, 96);
  storeHandle(u"WindowHDC", &surface);
  EXPECT_EQ(device_->surface(), &surface);
  // Narrow integers are taken too; a string is refused and the handle kept.
  props_->store(KvString(u"WindowHWND"), KvRxVariant::createInt16(12).get());
  EXPECT_EQ(device_->windowHandle(), 12u);
  EXPECT_THROW(props_->store(KvString(u"WindowHWND"), KvRxVariant::createDouble(1.0).get()),
               KvError);
  EXPECT_EQ(device_->windowHandle(), 12u);
  props_->store(KvString(u"WindowHWND"), KvRxVariant::createInt32(0).get());
}

TEST_F(ScreenDeviceTest, ResolutionInUse) {
  struct Case {
    const char* name;
    int32_t stored;
    bool viaSurface, viaWindow;
    int32_t x, y;
    int32_t expected;
    int32_t windowLoans;
  } cases[] = {
      {"nothing set", 0, false, false, 0, 0, 1, 0},
      {"stored wins over the surface", 96, true, false, 120, 150, 96, 0},
      {"stored 72", 72, false, false, 0, 0, 72, 0},
      {"the smaller of the surface's", 0, true, false, 120, 150, 120, 0},
      {"the smaller, down", 0, true, false, 200, 110, 110, 0},
      {"negative stored asks the surface", -5, true, false, 144, 144, 144, 0},
      {"the window's surface, lent and given back", 0, false, true, 110, 100, 100, 1},
      {"a surface that does not know", 0, true, false, 0, 0, 96, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<ExBitmap2ScreenDevice> device = ExBitmap2ScreenDevice::createNew();
    const KvSmartPtr<KvRxDictionary> props = device->deviceProperties();
    MemorySurface surface(c.x, c.y);
    MemoryWindow window(&surface);
    props->store(KvString(u"DPI"), KvRxVariant::createInt32(c.stored).get());
    if (c.viaSurface) device->assignWindowDc(reinterpret_cast<uintptr_t>(&surface));
    if (c.viaWindow) device->assignWindowHandle(reinterpret_cast<uintptr_t>(&window));
    const KvRxObjectPtr value = props->lookup(KvString(u"DPI"));
    EXPECT_EQ(KvRxVariant::unbox(value.get()).int32Value(), c.expected);
    EXPECT_EQ(window.acquired, c.windowLoans);
    EXPECT_EQ(window.released, c.windowLoans);
  }
}

TEST_F(ScreenDeviceTest, AcquiringNeedsAWindowOrASurface) {
  try {
    device_->acquireDc();
    ADD_FAILURE() << "acquired from nothing";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
  EXPECT_EQ(device_->surface(), nullptr);
  EXPECT_FALSE(device_->ownsWindowDc());
  EXPECT_EQ(device_->colorDepth(), 24);
}

TEST_F(ScreenDeviceTest, GivesBackOnlyTheSurfaceItBorrowed) {
  MemorySurface lent(96, 96, 16), own(96, 96, 32);
  MemoryWindow window(&lent);
  {
    const KvSmartPtr<ExBitmap2ScreenDevice> device = ExBitmap2ScreenDevice::createNew();
    device->assignWindowHandle(reinterpret_cast<uintptr_t>(&window));
    EXPECT_EQ(device->acquireDc(), 16) << "the lent surface's depth";
    EXPECT_EQ(device->surface(), &lent);
    EXPECT_TRUE(device->ownsWindowDc());
    EXPECT_EQ(device->acquireDc(), 16);
    EXPECT_EQ(window.acquired, 1) << "a surface at hand is not asked for again";
    device->releaseDc();
    EXPECT_EQ(window.released, 1);
    EXPECT_EQ(device->surface(), nullptr);
    // The host's own surface stays through a release and the device's end.
    device->assignWindowDc(reinterpret_cast<uintptr_t>(&own));
    EXPECT_EQ(device->acquireDc(), 32);
    device->releaseDc();
    EXPECT_EQ(device->surface(), &own);
  }
  EXPECT_EQ(window.acquired, 1);
  EXPECT_EQ(window.released, 1);
  {
    // A device that ends holding a borrowed surface gives it back.
    const KvSmartPtr<ExBitmap2ScreenDevice> device = ExBitmap2ScreenDevice::createNew();
    device->assignWindowHandle(reinterpret_cast<uintptr_t>(&window));
    device->acquireDc();
  }
  EXPECT_EQ(window.acquired, 2);
  EXPECT_EQ(window.released, 2);
}

TEST_F(ScreenDeviceTest, WritingTheSurfaceCallsItsHookOnce) {
  const KvSmartPtr<CountingScreenDevice> device =
      KvRxObjectImpl<CountingScreenDevice>::createObject();
  const KvSmartPtr<KvRxDictionary> props = device->deviceProperties();
  MemorySurface surface(96, 96);
  props->store(KvString(u"WindowHWND"), KvRxVariant::createInt64(handleOf(&surface)).get());
  EXPECT_EQ(device->changes, 0);
  props->store(KvString(u"WindowHDC"), KvRxVariant::createInt64(handleOf(&surface)).get());
  EXPECT_EQ(device->changes, 1);
}

TEST_F(ScreenDeviceTest, RefreshHandsTheRenderedRowsToTheSurface) {
  device_->refresh();  // no surface: nothing to hand over, and nothing fails
  MemorySurface surface(96, 96);
  storeHandle(u"WindowHDC", &surface);
  // Colour word: red in the low byte.
  const uint8_t red = 0x11, green = 0x22, blue = 0x33;
  device_->assignBackgroundColor(uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16);
  device_->invalidateAll();
  device_->refresh();
  ASSERT_EQ(surface.headers.size(), 1u);
  const KvBitmapInfoHeader& h = surface.headers[0];
  EXPECT_EQ(h.size, 40u);
  EXPECT_EQ(h.width, kScreenWidth);
  EXPECT_EQ(h.height, kScreenHeight) << "positive: bottom-up rows";
  EXPECT_EQ(h.planes, 1);
  EXPECT_EQ(h.bitCount, 24);
  EXPECT_EQ(h.compression, kvBitmapCompressionNone);
  ASSERT_EQ(surface.pixels.size(), size_t(kScreenWidth) * kScreenHeight * 3);
  for (size_t i = 0; i < surface.pixels.size(); i += 3) {
    EXPECT_EQ(surface.pixels[i], blue) << i;
    EXPECT_EQ(surface.pixels[i + 1], green) << i;
    EXPECT_EQ(surface.pixels[i + 2], red) << i;
  }
  device_->refresh();
  EXPECT_EQ(surface.headers.size(), 2u) << "every refresh copies to the window";
}

}  // namespace
}  // namespace kvexscreendevicetest

// Development drawings shown on the offscreen bitmap device with multithreaded regeneration and
// display asked for on 1, 2 and 4 threads: the device and its views take the setting, and the
// picture is the same pixel for pixel; a device whose state was stored in a cache and restored
// into a fresh device shows the same picture again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ExBitmapDevice.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbEntitiesModule.h"
#include "KvGePoint2d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiPalettes.h"
#include "KvGiRasterImage.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsFiler.h"
#include "KvGsModule.h"
#include "KvGsViewImpl.h"
#include "KvMemoryStream.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxVariant.h"
#include "KvThreadPool.h"
#include "KvqProgramRun.h"

namespace kvmtbitmapdisplaytest {
namespace {

constexpr int32_t kMtbWidth = 160, kMtbHeight = 120;
constexpr uint32_t kMtbWhite = 0xFFFFFF;

class KvMtBitmapDisplay : public KvDbEngineTest<KvTestHostAppServices> {
 protected:
  static constexpr KvRxStaticModuleRecord kWithPool[] = {
      kModules[0],
      kModules[1],
      kModules[2],
      kModules[3],
      kModules[4],
      kModules[5],
      {kKvGsModuleName, kvgsCreateGsModuleObject},
      {kvrxThreadPoolModuleName, kvrxThreadPoolModuleEntry},
      {nullptr, nullptr},
  };

  void SetUp() override {
    KvDbEngineTest<KvTestHostAppServices>::SetUp();
    kvrxSetStaticModuleTable(kWithPool);
    gs_ = kvrxLoadModuleByName(KvString(kKvGsModuleName));
  }
  void TearDown() override {
    gs_ = nullptr;
    KvDbEngineTest<KvTestHostAppServices>::TearDown();
  }

  KvSmartPtr<KvDbDatabase> loadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    return loadDrawing(stream.get());
  }

  // A device showing the drawing's active layout, each view on its viewport's share of the
  // picture, asked for regeneration on the given threads (none: multithreading off).
  struct Shown {
    KvSmartPtr<ExBitmapDevice> device;
    KvSmartPtr<KvGsDevice> helper;
  };
  Shown show(KvDbDatabase* drawing, KvGiContextForDbDatabase& context, int16_t threads) {
    Shown shown;
    shown.device = ExBitmapDevice::createNew();
    shown.device->assignUserContext(&context);
    const KvSmartPtr<KvDbEntitiesModule> entities = kvdbLoadEntitiesModule();
    shown.helper = entities->setupActiveLayoutViews(shown.device.get(), &context);
    if (!shown.helper) shown.helper = KvSmartPtr<KvGsDevice>(shown.device.get());
    shown.device->assignBackgroundColor(kMtbWhite);
    shown.device->assignPalette(kvgiPaletteForBackground(kMtbWhite), 256);
    const KvGsDCRect output{0, kMtbHeight, kMtbWidth, 0};
    shown.device->resize(output);
    for (int32_t i = 0; i < shown.device->viewCount(); ++i) {
      KvGsView* view = shown.device->viewByIndex(i);
      KvGePoint2d lowerLeft, upperRight;
      view->getViewportCorners(lowerLeft, upperRight);
      view->assignScreenRect(KvGsDCRectDouble{lowerLeft.x * kMtbWidth, lowerLeft.y * kMtbHeight,
                                              upperRight.x * kMtbWidth, upperRight.y * kMtbHeight});
    }
    const KvSmartPtr<KvRxDictionary> props = shown.device->deviceProperties();
    props->store(KvString(u"EnableMultithread"), KvRxVariant::createBool(threads > 0).get());
    if (threads > 0)
      props->store(KvString(u"MaxRegenThreads"), KvRxVariant::createInt16(threads).get());
    return shown;
  }

  static std::vector<uint8_t> picture(const ExBitmapDevice& device) {
    const KvGiRasterImage& image = device.rasterImage();
    const size_t bytes = size_t(image.rowByteSize()) * image.heightPixels();
    return std::vector<uint8_t>(image.rowData(), image.rowData() + bytes);
  }

  static std::vector<std::filesystem::path> drawings() {
    const std::filesystem::path root = projectRoot() / ".." / "shared" / "corpus-dev";
    std::vector<std::filesystem::path> found;
    for (const char* name : {"dwg/AC1015_CAD-Support-Files-Cooktop-36.dwg",
                             "dwg/AC1014_CAD-Support-Files-office-max-workstation.dwg",
                             "dwg/AC1012_CAD-Support-Files-Car2.dwg"})
      if (std::filesystem::is_regular_file(root / name)) found.push_back(root / name);
    return found;
  }

  KvSmartPtr<KvRxModule> gs_;
};

TEST_F(KvMtBitmapDisplay, ADrawingShowsTheSamePixelsOnOneTwoAndFourThreads) {
  const std::vector<std::filesystem::path> files = drawings();
  if (files.empty()) GTEST_SKIP() << "no development corpus beside the project";
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const KvSmartPtr<KvDbDatabase> drawing = loadFile(file);
    ASSERT_TRUE(drawing);
    KvGiContextForDbDatabase context;
    context.attachDatabase(drawing.get(), true);
    context.setBackgroundColour(kMtbWhite);
    std::vector<uint8_t> first;
    for (const int16_t threads : {int16_t(0), int16_t(1), int16_t(2), int16_t(4)}) {
      SCOPED_TRACE(threads);
      Shown shown = show(drawing.get(), context, threads);
      ASSERT_GT(shown.device->viewCount(), 0);
      shown.helper->update(nullptr);
      // The setting reached the device and its views.
      const bool on = threads > 0;
      EXPECT_EQ((shown.device->mtFlags() & KvGsBaseVectorizeDevice::kMtRegeneration) != 0, on);
      const auto* view = dynamic_cast<const KvGsViewImpl*>(shown.device->viewByIndex(0));
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(view->regenThreadLimit(), on ? uint32_t(threads) : 1u);
      const std::vector<uint8_t> pixels = picture(*shown.device);
      if (first.empty()) {
        // Something of the drawing is inked on the white picture.
        ASSERT_NE(std::count(pixels.begin(), pixels.end(), uint8_t(0xFF)),
                  std::ptrdiff_t(pixels.size()));
        first = pixels;
      } else {
        EXPECT_TRUE(pixels == first) << "the picture differs from the one on the calling thread";
      }
      shown.device->dropAllViews();
      shown.device->assignUserContext(nullptr);
    }
  }
}

TEST_F(KvMtBitmapDisplay, ADeviceRestoredFromItsCacheShowsTheSamePicture) {
  const std::vector<std::filesystem::path> files = drawings();
  if (files.empty()) GTEST_SKIP() << "no development corpus beside the project";
  const std::filesystem::path& file = files.front();
  SCOPED_TRACE(file.filename().string());
  const KvSmartPtr<KvDbDatabase> drawing = loadFile(file);
  ASSERT_TRUE(drawing);
  KvGiContextForDbDatabase context;
  context.attachDatabase(drawing.get(), true);
  context.setBackgroundColour(kMtbWhite);

  Shown before = show(drawing.get(), context, 2);
  before.helper->update(nullptr);
  const std::vector<uint8_t> expected = picture(*before.device);
  const KvSmartPtr<KvMemoryStream> cache = KvMemoryStream::createNew(4096);
  {
    const auto writer = kvgsFilerCreator().createFiler(cache.get(), true, drawing.get());
    ASSERT_TRUE(writer);
    ASSERT_TRUE(before.device->storeDeviceState(writer.get()));
  }
  before.device->dropAllViews();
  before.device->assignUserContext(nullptr);
  ASSERT_GT(cache->size(), 0u);

  Shown after = show(drawing.get(), context, 2);
  cache->moveTo(0, KvStreamBuf::kBegin);
  {
    const auto reader = kvgsFilerCreator().createFiler(cache.get(), false, drawing.get());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(after.device->restoreDeviceState(reader.get()));
  }
  after.device->invalidateAll();
  after.helper->update(nullptr);
  EXPECT_TRUE(picture(*after.device) == expected) << "the restored device shows another picture";
  after.device->dropAllViews();
  after.device->assignUserContext(nullptr);
}

}  // namespace
}  // namespace kvmtbitmapdisplaytest

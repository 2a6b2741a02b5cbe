// Development drawings shown on the offscreen bitmap device with multithreaded regeneration and
// display asked for on 1, 2 and 4 threads: the device and its views take the setting, the
// drawables are recorded into the model's nodes by as many threads as asked for, and the picture
// is pixel for pixel the one the views give drawing their roots straight; a device whose state was stored in a cache and restored
// into a fresh device shows the same picture again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "ExBitmapDevice.h"
#include "../bench/KvBenchDrawingText.h"
#include "KvDbDatabase.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbEntitiesModule.h"
#include "KvGePoint2d.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiPalettes.h"
#include "KvGiRasterImage.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsBitmapVectorizeView.h"
#include "KvGsFiler.h"
#include "KvGsModule.h"
#include "KvGsNodeUpdateContext.h"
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
    return loadBytes(std::string((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>()));
  }
  KvSmartPtr<KvDbDatabase> loadBytes(const std::string& bytes) {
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

  // The picture of the drawing's roots drawn straight on the calling thread, past every model's
  // cache, inked somewhere on the white picture; the device is let go of afterwards.
  std::vector<uint8_t> straightPicture(KvDbDatabase* drawing, KvGiContextForDbDatabase& context) {
    Shown straight = show(drawing, context, 0);
    dropModels(*straight.device);
    straight.helper->update(nullptr);
    std::vector<uint8_t> pixels = picture(*straight.device);
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), uint8_t(0xFF)),
              std::ptrdiff_t(pixels.size()));
    straight.device->dropAllViews();
    straight.device->assignUserContext(nullptr);
    return pixels;
  }

  // The same views drawing their roots straight, past every model's cache.
  static void dropModels(ExBitmapDevice& device) {
    for (int32_t i = 0; i < device.viewCount(); ++i) {
      auto* view = dynamic_cast<KvGsViewImpl*>(device.viewByIndex(i));
      ASSERT_NE(view, nullptr);
      std::vector<KvSmartPtr<KvGiDrawable>> roots;
      for (const KvGsViewImpl::RootEntry& root : view->roots()) {
        KvSmartPtr<KvGiDrawable> drawable = root.drawable;
        if (!drawable && root.drawableId)
          drawable = view->userContext()->openDrawable(root.drawableId);
        ASSERT_TRUE(drawable);
        roots.push_back(drawable);
      }
      view->eraseAllDrawables();
      for (const KvSmartPtr<KvGiDrawable>& drawable : roots) view->addDrawable(drawable.get(), nullptr);
    }
  }

  // The drawables each vectorizer of the device's views recorded in the last display, the views'
  // own first.
  static std::vector<int64_t> regenerationShares(const ExBitmapDevice& device) {
    std::vector<int64_t> shares;
    for (int32_t i = 0; i < device.viewCount(); ++i) {
      const auto* view = dynamic_cast<const KvGsBitmapVectorizeView*>(device.viewByIndex(i));
      if (!view) continue;
      const std::vector<int64_t> counts = view->regeneratedPerVectorizer();
      if (shares.size() < counts.size()) shares.resize(counts.size(), 0);
      for (size_t k = 0; k < counts.size(); ++k) shares[k] += counts[k];
    }
    return shares;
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
    // The views keep what they draw in a model's cache.
    context.setGsModelEnabled(true);
    const std::vector<uint8_t> expected = straightPicture(drawing.get(), context);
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
      EXPECT_TRUE(picture(*shown.device) == expected)
          << "the picture through the cache differs from the roots drawn straight";
      // Every drawable was recorded into a node; with several threads the recording was shared
      // by the view's vectorizer and those of other regeneration threads.
      const std::vector<int64_t> shares = regenerationShares(*shown.device);
      ASSERT_FALSE(shares.empty());
      const int64_t total = std::accumulate(shares.begin(), shares.end(), int64_t(0));
      EXPECT_GT(total, 0);
      const auto working = std::count_if(shares.begin(), shares.end(),
                                         [](int64_t n) { return n > 0; });
      // How a small drawing's few entities fall to the threads is theirs to race for.
      if (threads >= 2)
        EXPECT_LE(size_t(working), size_t(threads));
      else
        EXPECT_EQ(working, 1) << "a regeneration on one thread recorded elsewhere too";
      shown.device->dropAllViews();
      shown.device->assignUserContext(nullptr);
    }
  }
}

// A Release 12 drawing of rows of short lines in the six colours 1 to 6, one above the other,
// with the active view on the whole grid.
constexpr int32_t kMtbColumns = 40, kMtbRows = 50;
std::string gridDrawing() {
  std::string entities;
  for (int32_t row = 0; row < kMtbRows; ++row)
    for (int32_t column = 0; column < kMtbColumns; ++column) {
      const std::string x = std::to_string(column * 4), y = std::to_string(row * 2);
      entities += "0\nLINE\n8\n0\n62\n" + std::to_string(1 + (row + column) % 6) + "\n10\n" + x +
                  "\n20\n" + y + "\n30\n0\n11\n" + std::to_string(column * 4 + 3) + "\n21\n" +
                  std::to_string(row * 2 + 1) + "\n31\n0\n";
    }
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
         "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nVPORT\n70\n1\n"
         "0\nVPORT\n2\n*ACTIVE\n70\n0\n10\n0\n20\n0\n11\n1\n21\n1\n12\n80\n22\n50\n"
         "40\n104\n41\n1.6\n0\nENDTAB\n"
         "0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n0\nENDTAB\n"
         "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
         entities + "0\nENDSEC\n0\nEOF\n";
}

TEST_F(KvMtBitmapDisplay, EveryEntityIsRecordedOnceAndTheWorkIsSharedByTheThreads) {
  const KvSmartPtr<KvDbDatabase> drawing = loadBytes(gridDrawing());
  ASSERT_TRUE(drawing);
  KvGiContextForDbDatabase context;
  context.attachDatabase(drawing.get(), true);
  context.setBackgroundColour(kMtbWhite);
  context.setGsModelEnabled(true);
  Shown straight = show(drawing.get(), context, 0);
  ASSERT_EQ(straight.device->viewCount(), 1);
  dropModels(*straight.device);
  straight.helper->update(nullptr);
  const std::vector<uint8_t> expected = picture(*straight.device);
  // Each of the six colours shows somewhere on the picture (bytes blue, green, red).
  const uint8_t kColours[6][3] = {{0, 0, 255},   {0, 255, 255}, {0, 255, 0},
                                  {255, 255, 0}, {255, 0, 0},   {255, 0, 255}};
  const uint32_t stride = straight.device->rasterImage().rowByteSize();
  for (const auto& colour : kColours) {
    bool found = false;
    for (size_t row = 0; row < size_t(kMtbHeight) && !found; ++row)
      for (size_t x = 0; x < size_t(kMtbWidth) && !found; ++x) {
        const uint8_t* p = expected.data() + row * stride + x * 3;
        found = p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2];
      }
    EXPECT_TRUE(found) << int(colour[0]) << " " << int(colour[1]) << " " << int(colour[2]);
  }
  straight.device->dropAllViews();
  straight.device->assignUserContext(nullptr);
  for (const int16_t threads : {int16_t(1), int16_t(2), int16_t(4)}) {
    SCOPED_TRACE(threads);
    Shown shown = show(drawing.get(), context, threads);
    shown.helper->update(nullptr);
    EXPECT_TRUE(picture(*shown.device) == expected);
    const std::vector<int64_t> shares = regenerationShares(*shown.device);
    EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), int64_t(0)),
              int64_t(kMtbColumns) * kMtbRows);
    const auto working =
        std::count_if(shares.begin(), shares.end(), [](int64_t n) { return n > 0; });
    if (threads == 1)
      EXPECT_EQ(working, 1);
    else
      EXPECT_GT(working, 1) << "the regeneration ran on one thread only";
    EXPECT_LE(size_t(working), size_t(threads));
    shown.device->dropAllViews();
    shown.device->assignUserContext(nullptr);
  }
}

// What the graphics system marked for opening without a per-object lock: the id, whether the
// mark was on the stub just after it was made, and the database it was made for.
struct MtbMark {
  KvRxObject* database;
  KvDbStub* id;
  bool on;
  bool flagged;
};
std::vector<MtbMark>& mtbMarks() {
  static std::vector<MtbMark> marks;
  return marks;
}
KvGsNoOpenLockMark gMtbInstalledMark = nullptr;
void mtbRecordMark(KvRxObject* database, KvDbStub* id, bool on) {
  gMtbInstalledMark(database, id, on);
  mtbMarks().push_back({database, id, on, id && id->hasFlag(KvDbStubFlags::kUnlocked)});
}

// The model space, rebuilt by one thread while the others regenerate what it publishes, is
// marked through the database's own extension so that opening it takes no per-object lock; the
// mark is gone once the drawing is drawn on one thread again. On one thread nothing is marked.
TEST_F(KvMtBitmapDisplay, TheSpaceRebuiltOnSeveralThreadsOpensWithoutALockWhileTheyRun) {
  const KvSmartPtr<KvDbDatabase> drawing = loadBytes(gridDrawing());
  ASSERT_TRUE(drawing);
  KvDbStub* const space = drawing->modelSpaceBlockId().stub();
  ASSERT_NE(space, nullptr);
  gMtbInstalledMark = kvgsNoOpenLockMark();
  ASSERT_NE(gMtbInstalledMark, nullptr) << "the graphics-system module installs the mark";
  kvgsAssignNoOpenLockMark(&mtbRecordMark);
  KvGiContextForDbDatabase context;
  context.attachDatabase(drawing.get(), true);
  context.setBackgroundColour(kMtbWhite);
  context.setGsModelEnabled(true);
  for (const int16_t threads : {int16_t(1), int16_t(2), int16_t(4)}) {
    SCOPED_TRACE(threads);
    mtbMarks().clear();
    Shown shown = show(drawing.get(), context, threads);
    shown.helper->update(nullptr);
    if (threads == 1) {
      EXPECT_TRUE(mtbMarks().empty());
    } else {
      ASSERT_EQ(mtbMarks().size(), 1u);
      const MtbMark& m = mtbMarks().front();
      EXPECT_EQ(m.database, static_cast<KvRxObject*>(drawing.get()));
      EXPECT_EQ(m.id, space);
      EXPECT_TRUE(m.on);
      EXPECT_TRUE(m.flagged) << "the database's extension did not mark the stub";
    }
    EXPECT_FALSE(space->hasFlag(KvDbStubFlags::kUnlocked))
        << "the mark outlived the drawing on several threads";
    shown.device->dropAllViews();
    shown.device->assignUserContext(nullptr);
  }
  kvgsAssignNoOpenLockMark(gMtbInstalledMark);
}

TEST_F(KvMtBitmapDisplay, TheRenderBenchmarksMixOfEntitiesShowsTheSamePixelsOnFourThreads) {
  // Lines, circles, arcs, points and references to three blocks over four layers, three rows of
  // a thousand; two of the blocks insert each other, which the threads, drawing while the
  // database reads in its shared mode, must stop at as the calling thread does. The active view
  // on a part of them.
  const KvSmartPtr<KvDbDatabase> drawing = loadBytes(kvBenchLargeDxfText(3000));
  ASSERT_TRUE(drawing);
  {
    const KvSmartPtr<KvDbSymbolTable> table = KvSmartPtr<KvDbSymbolTable>::queryFrom(
        drawing->viewportTableId().openOrThrow(KvDb::openForReading).get());
    const KvSmartPtr<KvDbViewportTableRecord> active =
        KvSmartPtr<KvDbViewportTableRecord>::queryFrom(
            table->fetchRecordId(KvString(u"*Active")).openOrThrow(KvDb::openForWriting).get());
    active->putCenterPoint(KvGePoint2d(1000 * 1.25 / 2, 3 * 0.75 / 2));
    active->putViewHeight(12);
    active->putViewWidth(16);
  }
  KvGiContextForDbDatabase context;
  context.attachDatabase(drawing.get(), true);
  context.setBackgroundColour(kMtbWhite);
  context.setGsModelEnabled(true);
  const std::vector<uint8_t> expected = straightPicture(drawing.get(), context);
  for (const int16_t threads : {int16_t(1), int16_t(4)}) {
    SCOPED_TRACE(threads);
    Shown shown = show(drawing.get(), context, threads);
    shown.helper->update(nullptr);
    const std::vector<uint8_t> pixels = picture(*shown.device);
    size_t differing = 0;
    for (size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != expected[i];
    EXPECT_EQ(differing, 0u);
    shown.device->dropAllViews();
    shown.device->assignUserContext(nullptr);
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
    // The views keep what they draw in a model's cache.
    context.setGsModelEnabled(true);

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

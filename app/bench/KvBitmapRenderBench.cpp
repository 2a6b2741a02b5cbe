// Rendering the 200,000-entity drawing of the large-drawing benchmark (LINE, CIRCLE, ARC, INSERT
// and POINT over four layers and three blocks) into a 1024 x 1024 picture on the offscreen
// bitmap device, with the regeneration limited to 1 and to 4 threads. Each iteration is a fresh
// device, so the time is the whole first picture: the views set up from the active layout with a
// graphics model, every entity regenerated into the model's node cache and played into the
// picture. The straight form draws the views' roots past any model, as for a host that asks for
// none, on the calling thread. The drawing is read once for
// the process. Times are wall times; the CPU time is the whole process's, so a CPU time above
// the wall time shows the workers at work.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ExBitmapDevice.h"
#include "KvAppBenchSupport.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesModule.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiPalettes.h"
#include "KvGiRasterImage.h"
#include "KvGsInterfaces.h"
#include "KvGsModule.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxVariant.h"

namespace {

constexpr int32_t kRenderSide = 1024;
constexpr uint32_t kRenderWhite = 0xFFFFFF;

// The large drawing, its active view on the whole grid of entities: a thousand to a row, 1.25
// apart, and 200 rows 0.75 apart, with a margin for the circles and block references.
KvDbDatabase* renderedDrawing() {
  static const KvSmartPtr<KvDbDatabase> drawing = [] {
    KvSmartPtr<KvDbDatabase> made = kvBenchDrawingOf(kvBenchLargeDxfText(kBenchLargeDrawing));
    const KvSmartPtr<KvDbSymbolTable> table = KvSmartPtr<KvDbSymbolTable>::queryFrom(
        made->viewportTableId().openOrThrow(KvDb::openForReading).get());
    const KvSmartPtr<KvDbViewportTableRecord> active =
        KvSmartPtr<KvDbViewportTableRecord>::queryFrom(
            table->fetchRecordId(KvString(u"*Active")).openOrThrow(KvDb::openForWriting).get());
    const double side = 1000 * 1.25 + 10;
    active->putCenterPoint(KvGePoint2d(1000 * 1.25 / 2, 200 * 0.75 / 2));
    active->putViewHeight(side);
    active->putViewWidth(side);
    return made;
  }();
  return drawing.get();
}

// The share of the picture's pixels that are not the white background, read from the 24-bit
// rows the device hands out.
double inkedShare(const KvGiRasterImage& image) {
  const uint32_t width = image.widthPixels(), height = image.heightPixels();
  if (image.bitDepth() != 24 || width == 0 || height == 0) return 0.0;
  std::vector<uint8_t> row(image.rowByteSize());
  if (row.size() < size_t(width) * 3) return 0.0;
  uint64_t inked = 0;
  for (uint32_t y = 0; y < height; ++y) {
    image.copyRows(row.data(), y, 1);
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = row.data() + size_t(x) * 3;
      if (p[0] != 0xFF || p[1] != 0xFF || p[2] != 0xFF) ++inked;
    }
  }
  return double(inked) / (double(width) * height);
}

// The most threads the regeneration may use; throughModel false draws the views' roots straight
// into the picture, past any graphics model.
void renderLargeDrawing(benchmark::State& state, int16_t threads, bool throughModel) {
  kvBenchEngine();
  // The graphics-system module, loaded by name, hands the runtime's thread pool to the
  // regeneration; kept for the process.
  static const KvSmartPtr<KvRxModule> gs = kvrxLoadModuleByName(KvString(kKvGsModuleName));
  KvDbDatabase* drawing = renderedDrawing();
  double share = 0;
  for (auto _ : state) {
    const KvSmartPtr<ExBitmapDevice> device = ExBitmapDevice::createNew();
    KvGiContextForDbDatabase context;
    context.attachDatabase(drawing, true);
    context.setBackgroundColour(kRenderWhite);
    // The views keep what they draw in a graphics model: its entities are recorded on as many
    // threads as the regeneration may use, then played into the picture.
    context.setGsModelEnabled(throughModel);
    device->assignUserContext(&context);
    const KvSmartPtr<KvGsDevice> shown =
        kvdbLoadEntitiesModule()->setupActiveLayoutViews(device.get(), &context);
    device->assignBackgroundColor(kRenderWhite);
    const KvGsDCRect output{0, kRenderSide, kRenderSide, 0};
    device->assignPalette(kvgiPaletteForBackground(kRenderWhite), 256);
    device->resize(output);
    // A layout's views come with their viewports' shares of the picture only.
    for (int32_t i = 0; i < device->viewCount(); ++i) {
      KvGsView* view = device->viewByIndex(i);
      if (!view) continue;
      KvGePoint2d lowerLeft, upperRight;
      view->getViewportCorners(lowerLeft, upperRight);
      view->assignScreenRect(
          KvGsDCRectDouble{lowerLeft.x * kRenderSide, kRenderSide - lowerLeft.y * kRenderSide,
                           upperRight.x * kRenderSide, kRenderSide - upperRight.y * kRenderSide});
    }
    const KvSmartPtr<KvRxDictionary> properties = device->deviceProperties();
    properties->store(KvString(u"EnableMultithread"), KvRxVariant::createBool(threads > 1).get());
    properties->store(KvString(u"MaxRegenThreads"), KvRxVariant::createInt16(threads).get());
    (shown ? shown.get() : static_cast<KvGsDevice*>(device.get()))->update(nullptr);
    state.PauseTiming();
    const KvSmartPtr<KvGiRasterImage> picture = device->pictureImage();
    share = picture ? inkedShare(*picture) : 0.0;
    device->dropAllViews();
    device->assignUserContext(nullptr);
    state.ResumeTiming();
  }
  // Ink on a tenth or so of the picture says the drawing was drawn, not only the background.
  state.counters["inked_share"] = share;
  state.SetItemsProcessed(state.iterations() * kBenchLargeDrawing);
}
// Argument: the most threads the regeneration may use.
void BM_RenderLargeDrawing1024(benchmark::State& state) {
  renderLargeDrawing(state, int16_t(state.range(0)), true);
}
void BM_RenderLargeDrawing1024Straight(benchmark::State& state) {
  renderLargeDrawing(state, 1, false);
}
BENCHMARK(BM_RenderLargeDrawing1024Straight)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_RenderLargeDrawing1024)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

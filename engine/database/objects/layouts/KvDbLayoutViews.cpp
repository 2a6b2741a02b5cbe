#include "KvDbLayoutViews.h"

#include <algorithm>
#include <cstddef>

#include "KvDbDatabase.h"
#include "KvDbLayout.h"
#include "KvError.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiPalettes.h"
#include "KvGsInterfaces.h"
#include "KvRaise.h"

namespace {

// Base widths in pixels of the 24 standard lineweights, thinnest first, at scale 1.
constexpr int32_t kLineweightBase[24] = {2,  2,  2,  2,  2,  2,  2,  2,  6,  6,  8,  10,
                                         10, 12, 14, 16, 18, 20, 20, 24, 26, 28, 30, 30};

// Grey (173, 174, 173) packed with red in the low byte.
constexpr uint32_t kPaperDeviceBackground = 0xADAEAD;

}  // namespace

bool kvdbSetupLayoutPalette(KvGsDevice* device, KvGiContext* context, KvDbObjectId layoutId,
                            uint32_t background) {
  if (!device || !context) throw KvError(eNullObjectPointer);
  auto* dbContext = dynamic_cast<KvGiContextForDbDatabase*>(context);
  if (!dbContext)
    kvrxThrowNotThatKindOfClass(context->dynamicClass(), KvGiContextForDbDatabase::staticClass());
  bool paper = false;
  if (!layoutId.isNull()) {
    const KvDbLayoutPtr layout = KvDbLayout::cast(layoutId.openOrThrow().get());
    KvDbDatabase* db = layout->owningDatabase();
    paper = db && layout->spaceBlockId() != db->modelSpaceBlockId();
  } else {
    KvDbDatabase* db = dbContext->database();
    if (!db) throw KvError(eNoDatabase);
    paper = !db->fetchTILEMODE();
  }
  uint32_t shown = background & 0xFFFFFF;
  if ((background >> 24) == 0) shown = paper ? 0xFFFFFF : 0x000000;
  const uint32_t* palette = dbContext->plotGenerationMode() && kvgiIsLightColour(shown)
                                ? kvgiPlotPalette()
                                : kvgiPaletteForBackground(shown);
  uint32_t colours[256];
  std::copy(palette, palette + 256, colours);
  colours[0] = shown;
  device->assignPalette(colours, 256);
  dbContext->setBackgroundColour(shown);
  return device->assignBackgroundColor(paper ? kPaperDeviceBackground : shown);
}

void kvdbBuildLineweightPixelTable(KvArray<uint8_t>& table, double scale) {
  table.clear();
  table.reserve(int32_t(std::size(kLineweightBase)));
  for (const int32_t base : kLineweightBase)
    table.pushBack(uint8_t(int64_t(scale * base + 0.5)));
}

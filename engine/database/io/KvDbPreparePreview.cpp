#include "KvDbPreparePreview.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbEntitiesModule.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbPreviewImage.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiPalettes.h"
#include "KvGePoint2d.h"
#include "KvGiRasterImage.h"
#include "KvGsInterfaces.h"
#include "KvError.h"
#include "KvRxDictionary.h"
#include "KvRxVariant.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kPreviewBitsPerPixel = 8;
constexpr int32_t kPreviewHeaderDataSize = 80;

// Takes the device's views and user context back when the preview is done: the context lives no
// longer than the preparation, and the views show its drawing.
struct ContextLoan {
  KvGsDevice* device;
  ~ContextLoan() {
    device->dropAllViews();
    device->assignUserContext(nullptr);
  }
};

// The device with a view for each viewport of the active layout, through the entities library,
// which holds the viewports. A drawing whose layout cannot be shown (no entities library, a
// damaged viewport) keeps the device without views: its preview is the empty background, and
// the save goes on, since a thumbnail is no part of the drawing.
KvSmartPtr<KvGsDevice> showActiveLayout(KvGsDevice* device, KvGiContext* context) {
  try {
    const KvSmartPtr<KvDbEntitiesModule> entities = kvdbLoadEntitiesModule();
    if (KvSmartPtr<KvGsDevice> helper = entities->setupActiveLayoutViews(device, context))
      return helper;
  } catch (const KvError&) {
    device->dropAllViews();
    device->assignUserContext(context);
  }
  return KvSmartPtr<KvGsDevice>(device);
}

// Each view's screen rectangle: its viewport's share of the preview's output rectangle. The
// layout's views come with their viewports only, and a view draws within its screen rectangle.
void placeViewsOn(KvGsDevice* device, const KvGsDCRect& output) {
  const int32_t count = device->viewCount();
  for (int32_t i = 0; i < count; ++i) {
    KvGsView* view = device->viewByIndex(i);
    if (!view) continue;
    KvGePoint2d lowerLeft, upperRight;
    view->getViewportCorners(lowerLeft, upperRight);
    const double dx = double(output.xMax) - output.xMin, dy = double(output.yMax) - output.yMin;
    view->assignScreenRect(KvGsDCRectDouble{output.xMin + lowerLeft.x * dx,
                                            output.yMin + lowerLeft.y * dy,
                                            output.xMin + upperRight.x * dx,
                                            output.yMin + upperRight.y * dy});
  }
}

}  // namespace

KvDbPreviewImage& kvdbPreparePreview(KvDbDatabase* database) {
  KvDbPreviewImage& holder = kvdbPreviewImage(database);
  if (holder.hasImage() && kvdbKeepsPreview(database)) return holder;
  KvDbHostAppServices* host = database->hostServices();
  if (!host) return holder;
  const KvSmartPtr<KvGsDevice> device =
      host->createDrawingDevice(KvDbHostAppServices::kDrawingDeviceBitmap, database);
  // Without a device nothing is drawn, so the images read with the drawing stay, the PNG with
  // them: dropping it would leave a 2013-and-later file without its only preview.
  if (!device) return holder;
  holder.png.clear();

  KvGiContextForDbDatabase context;
  context.attachDatabase(database, true);
  context.setBackgroundColour(kWhite);
  device->assignUserContext(&context);
  const ContextLoan loan{device.get()};
  const KvSmartPtr<KvGsDevice> shown = showActiveLayout(device.get(), &context);
  device->assignBackgroundColor(kWhite);
  device->assignPalette(kvgiPaletteForBackground(kWhite), 256);
  int32_t width = 0, height = 0;
  host->thumbnailSize(width, height);
  // Device y grows downwards: the first corner is the lower left.
  const KvGsDCRect output{0, height, width, 0};
  device->resize(output);
  placeViewsOn(device.get(), output);

  const KvSmartPtr<KvRxDictionary> properties = device->deviceProperties();
  if (!properties) return holder;
  // A boxed 32-bit integer, as the bitmap devices take their depth.
  properties->store(KvString(u"BitPerPixel"),
                    KvRxVariant::createInt32(kPreviewBitsPerPixel).get());
  shown->update(nullptr);
  const KvRxObjectPtr drawn = properties->lookup(KvString(u"RasterImage"));
  const auto* image = dynamic_cast<const KvGiRasterImage*>(drawn.get());
  if (!image) return holder;
  // A device's picture has its bottom line first, as a bitmap keeps its rows.
  KvArray<uint8_t> bitmap = kvdbDeviceIndependentBitmap(*image, false, true);
  if (bitmap.isEmpty()) return holder;
  holder.bitmap = std::move(bitmap);
  holder.headerData.clear();
  holder.headerData.resize(kPreviewHeaderDataSize, 0);
  return holder;
}

namespace {

// The images in the form the target keeps, where the raster services can convert them.
KvDbPreviewImage& convertForTarget(KvDbPreviewImage& holder, int32_t fileType,
                                   KvDb::DwgVersion version) {
  if (fileType == kFileTypeDwg && version >= KvDb::kDwgAC1027)
    holder.convertBitmapToPng();
  else
    holder.convertPngToBitmap();
  return holder;
}

}  // namespace

KvDbPreviewImage& kvdbPrepareThumbnailForSave(KvDbDatabase* database, int32_t fileType,
                                              KvDb::DwgVersion version) {
  return convertForTarget(kvdbPreparePreview(database), fileType, version);
}

KvDbPreviewImage* kvdbReadPreviewForSave(KvDbDatabase* database, int32_t fileType,
                                         KvDb::DwgVersion version) {
  KvDbPreviewImage& holder = kvdbPreviewImage(database);
  if (!holder.hasImage()) return nullptr;
  const bool dwg = fileType == kFileTypeDwg;
  if ((dwg && version <= KvDb::kDwgAC1009) || (!dwg && version <= KvDb::kDwgAC1014)) {
    if (KvDbHostAppServices* host = database->hostServices())
      host->reportWarningText(KvString(
          dwg ? u"The drawing's preview is left out: Release 12 DWG files have no place for it"
              : u"The drawing's preview is left out: DXF files before Release 2000 have no "
                u"place for it"));
    return nullptr;
  }
  convertForTarget(holder, fileType, version);
  return holder.hasImage() ? &holder : nullptr;
}

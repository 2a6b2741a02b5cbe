#include "KvGsPreview.h"

#include "KvError.h"
#include "ThumbnailExtractionDevice.h"

KvGsDCRect kvGsPreviewArea(const KvGsDCRect& r) {
  // Device y grows downwards, so the height runs from the last y value to the first. The margin
  // comes off both sides, the odd pixel off the far one. Width and height are the differences of
  // the coordinates, not the maximum values alone, so that an area away from the origin comes
  // out square too; for one at the origin the two agree.
  const int64_t width = int64_t(r.xMax) - r.xMin;
  const int64_t height = int64_t(r.yMin) - r.yMax;
  KvGsDCRect square = r;
  if (width < height) {
    const int64_t margin = (height - width) / 2;
    square.yMin = int32_t(r.yMin - margin);
    square.yMax = int32_t(r.yMax + margin);
  } else {
    const int64_t margin = (width - height) / 2;
    square.xMin = int32_t(r.xMin + margin);
    square.xMax = int32_t(r.xMax - margin);
  }
  return square;
}

KvSmartPtr<KvGsDevice> kvGsPreviewFromView(KvGsView* view) {
  KvGsDevice* device = view ? view->device() : nullptr;
  if (!device) return {};
  const KvSmartPtr<KvGiRasterImage> image =
      device->snapshotImage(kvGsPreviewArea(device->deviceRect()));
  if (!image || image->widthPixels() == 0 || image->heightPixels() == 0) return {};
  const KvSmartPtr<ThumbnailExtractionDevice> preview = ThumbnailExtractionDevice::createNew();
  preview->assignImage(image.get());
  return KvSmartPtr<KvGsDevice>(preview.get());
}

KvSmartPtr<KvGsDevice> kvGsBitmapDeviceFromModule() {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return {};
  try {
    KvSmartPtr<KvRxModule> module = linker->openModule(KvString(u"WinOpenGL.vxv"), true);
    // The OpenGL vectorizer has no form here: the software bitmap devices stand in for it.
    if (!module) module = linker->openModule(KvString(u"WinBitmap.vxv"), true);
    if (!module) return {};
    return KvGsModule::cast(module.get())->createBitmapDevice();
  } catch (const KvError&) {
    return {};
  }
}

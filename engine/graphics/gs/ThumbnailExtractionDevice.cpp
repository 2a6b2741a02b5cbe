#include "ThumbnailExtractionDevice.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvRxVariant.h"

namespace {

// Pixels the preview is drawn in: 32 bits, alpha on top of red, green and blue.
constexpr KvGiPixelLayout kPreviewFormat = kvgiLayoutBGRA32;

// The output rectangle's extent along one axis as a pixel count; a reversed or absurd rectangle
// gives none.
int32_t extentOf(double from, double to) {
  const double d = std::trunc(to - from);
  if (!(d > 0)) return 0;
  return d >= double(INT32_MAX) ? INT32_MAX : int32_t(d);
}

}  // namespace

ThumbnailExtractionDevice::ThumbnailExtractionDevice()
    : KvGsDeviceWrapperMinimalImpl(nullptr), properties_(kvrxCreateCaseInsensitiveDictionary()) {}

KvSmartPtr<ThumbnailExtractionDevice> ThumbnailExtractionDevice::createNew() {
  return KvRxObjectImpl<ThumbnailExtractionDevice>::createObject();
}

void ThumbnailExtractionDevice::refresh() {
  if (!image_) return;
  int32_t depth = image_->bitDepth();
  const KvRxObjectPtr asked = properties_->lookup(KvString(u"BitPerPixel"));
  if (const auto* bits = dynamic_cast<const KvGsIntProperty*>(asked.get())) depth = bits->value();
  // Also as the bitmap devices take it, a boxed integer of any width.
  if (const auto* boxed = dynamic_cast<const KvRxVariant*>(asked.get())) {
    switch (boxed->type()) {
      case KvVariant::kInt8:
        depth = boxed->int8Value();
        break;
      case KvVariant::kInt16:
        depth = boxed->int16Value();
        break;
      case KvVariant::kInt32:
        depth = boxed->int32Value();
        break;
      default:
        break;
    }
  }

  const KvGsDCRectDouble rect = outputRect();
  const KvSmartPtr<KvGiRasterImageBuffer> description = KvGiRasterImageBuffer::createNew();
  // A depth no preview is made in falls back to true colour.
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24) depth = 32;
  description->setColorDepth(depth);
  // True colour below 32 bits keeps the default layout of its depth.
  if (depth == 32 || depth == 8) description->setPixelLayout(kPreviewFormat);
  if (depth == 8) {
    // The colours of the drawing's colour index, so that an 8-bit preview shows ACI colours.
    std::vector<KvGiPaletteEntry> palette(256);
    for (int32_t i = 0; i < 256; ++i) {
      const uint32_t rgb = kvcmLookupRgb(i);
      palette[size_t(i)] = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0};
    }
    description->setPalette(std::move(palette));
  }
  // Device y grows downwards: the second value is the bottom.
  description->setSize(extentOf(rect.xMin, rect.xMax), extentOf(rect.yMax, rect.yMin));
  const KvSmartPtr<KvGiRasterImage> result =
      kvgiConvertRasterImage(*image_, description, 50, 50, 0, backgroundColor());
  properties_->store(KvString(u"RasterImage"), result.get());
}

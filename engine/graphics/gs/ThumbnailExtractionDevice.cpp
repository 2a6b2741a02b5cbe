#include "ThumbnailExtractionDevice.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvCmEntityColor.h"

namespace {

// Pixels the preview is drawn in: 32 bits, alpha on top of red, green and blue.
constexpr KvGiPixelFormat kPreviewFormat{16, 8, 8, 8, 0, 8, 24, 8, 32};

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
  int32_t depth = image_->colorDepth();
  const KvRxObjectPtr asked = properties_->lookup(KvString(u"BitPerPixel"));
  if (const auto* bits = dynamic_cast<const KvGsIntProperty*>(asked.get())) depth = bits->value();

  const KvGsDCRectDouble rect = outputRect();
  const KvSmartPtr<KvGiRasterImageDesc> description = KvGiRasterImageDesc::createNew();
  description->setColorDepth(depth);
  description->setPixelFormat(kPreviewFormat);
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

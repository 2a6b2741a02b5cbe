#include "KvGiRasterImageWrappers.h"

#include <algorithm>

#include "KvError.h"

namespace {

uint32_t weightOf(const KvGiPaletteEntry& e) { return 30u * e.red + 59u * e.green + 11u * e.blue; }

KvGiPaletteEntry entryOf(uint32_t rgb) {
  return {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0};
}

uint32_t rgbOf(const KvGiPaletteEntry& e) {
  return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

// The image's size as the unsigned bound of a rectangle; a negative size holds no pixel.
uint32_t extentOf(int32_t size) { return size > 0 ? uint32_t(size) : 0u; }

}  // namespace

KvSmartPtr<KvGiRasterImageWrapper> KvGiRasterImageWrapper::createObject() {
  return KvRxObjectImpl<KvGiRasterImageWrapper>::createObject();
}

KvSmartPtr<KvGiBitonalRasterTransformer> KvGiBitonalRasterTransformer::createObject() {
  return KvRxObjectImpl<KvGiBitonalRasterTransformer>::createObject();
}

void KvGiBitonalRasterTransformer::setUp(KvGiRasterImage* image, uint32_t foreground,
                                         uint32_t background, bool transparent) {
  assignWrapped(image);
  if (!image || image->paletteSize() != 2) throw KvError(eNotApplicable);
  // Entry 1 is the ink only when it is strictly darker; equal weights leave entry 0 the ink.
  const int32_t ink = weightOf(image->paletteEntry(1)) < weightOf(image->paletteEntry(0)) ? 1 : 0;
  palette_[ink] = entryOf(foreground);
  palette_[1 - ink] = entryOf(background);
  if (transparent) transparentIndex_ = 1 - ink;
}

KvGiPaletteEntry KvGiBitonalRasterTransformer::paletteEntry(int32_t index) const {
  if (index != 0 && index != 1) throw KvError(eInvalidIndex);
  return palette_[index];
}

KvGiPixelFormat KvGiBitonalRasterTransformer::pixelFormat() const {
  KvGiPixelFormat format;
  format.redOffset = 16;
  format.redBits = 8;
  format.greenOffset = 8;
  format.greenBits = 8;
  format.blueOffset = 0;
  format.blueBits = 8;
  format.alphaOffset = 24;
  format.alphaBits = 8;
  format.bitsPerPixel = 32;
  return format;
}

uint32_t KvGiBitonalRasterTransformer::pixelColor(int32_t x, int32_t y) const {
  const uint32_t colour = wrapped()->pixelColor(x, y);
  const bool second =
      colour != rgbOf(wrapped()->paletteEntry(0)) && colour == rgbOf(wrapped()->paletteEntry(1));
  return rgbOf(palette_[second ? 1 : 0]);
}

KvSmartPtr<KvGiRasterImageCropWrapper> KvGiRasterImageCropWrapper::create(KvGiRasterImage* image,
                                                                          uint32_t x, uint32_t y,
                                                                          uint32_t width,
                                                                          uint32_t height) {
  if (!image) throw KvError(eNullObjectPointer);
  KvSmartPtr<KvGiRasterImageCropWrapper> crop =
      KvRxObjectImpl<KvGiRasterImageCropWrapper>::createObject();
  crop->assignWrapped(image);
  const uint32_t w = extentOf(image->pixelWidth());
  const uint32_t h = extentOf(image->pixelHeight());
  crop->x_ = std::min(x, w);
  crop->y_ = std::min(y, h);
  // Compared with what is left rather than summed: x + width can wrap around 32 bits and would
  // then let the rectangle run past the image.
  crop->width_ = std::min(width, w - crop->x_);
  crop->height_ = std::min(height, h - crop->y_);
  return crop;
}

uint32_t KvGiRasterImageCropWrapper::pixelColor(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || uint32_t(x) >= width_ || uint32_t(y) >= height_)
    throw KvError(eInvalidIndex);
  return wrapped()->pixelColor(int32_t(x_ + uint32_t(x)), int32_t(y_ + uint32_t(y)));
}

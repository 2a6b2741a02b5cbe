// Raster images that answer by asking another image, the wrapped one, and change only a few of
// its properties: a two-colour palette of the caller's colours, or a part of its area. No pixel
// is copied, and the wrapped image lives at least as long as its wrapper.
#ifndef KV_GI_RASTER_IMAGE_WRAPPERS_H
#define KV_GI_RASTER_IMAGE_WRAPPERS_H

#include <cstdint>

#include "KvGiRasterImage.h"

// The pass-through wrapper: every query goes to the wrapped image. A wrapper must be given an
// image before it is asked anything.
class KvGiRasterImageWrapper : public KvGiRasterImage {
 public:
  static KvSmartPtr<KvGiRasterImageWrapper> createObject();

  // Keeps a reference to the image and releases the previous one.
  void assignWrapped(KvGiRasterImage* image) { wrapped_ = image; }
  KvGiRasterImage* wrapped() const { return wrapped_.get(); }

  int32_t pixelWidth() const override { return wrapped_->pixelWidth(); }
  int32_t pixelHeight() const override { return wrapped_->pixelHeight(); }
  int32_t colorDepth() const override { return wrapped_->colorDepth(); }
  KvGiPixelFormat pixelFormat() const override { return wrapped_->pixelFormat(); }
  int32_t paletteSize() const override { return wrapped_->paletteSize(); }
  KvGiPaletteEntry paletteEntry(int32_t index) const override {
    return wrapped_->paletteEntry(index);
  }
  uint32_t pixelColor(int32_t x, int32_t y) const override { return wrapped_->pixelColor(x, y); }
  int32_t defaultResolution(double& xPerUnit, double& yPerUnit) const override {
    return wrapped_->defaultResolution(xPerUnit, yPerUnit);
  }

 private:
  KvSmartPtr<KvGiRasterImage> wrapped_;
};

// Paints a two-colour image in the caller's two colours (the drawing colour on the background):
// the darker of its two entries takes the foreground, the other the background. Colours are
// 0x00RRGGBB.
class KvGiBitonalRasterTransformer : public KvGiRasterImageWrapper {
 public:
  static KvSmartPtr<KvGiBitonalRasterTransformer> createObject();

  // Wraps the image; eNotApplicable (4), the image staying wrapped, unless it has exactly two
  // palette entries. With transparent set, the entry given the background becomes the
  // transparent index; without it the index keeps its value (-1 at first).
  void setUp(KvGiRasterImage* image, uint32_t foreground, uint32_t background, bool transparent);
  int32_t transparentIndex() const { return transparentIndex_; }

  int32_t paletteSize() const override { return 2; }
  // Raises eInvalidIndex for an index other than 0 and 1.
  KvGiPaletteEntry paletteEntry(int32_t index) const override;
  // The layout of the palette entries: red 16/8, green 8/8, blue 0/8, alpha 24/8, 32 bits.
  KvGiPixelFormat pixelFormat() const override;
  // The colour of the entry the wrapped pixel uses. Through the colour interface a pixel is
  // known by its colour: when both wrapped entries have one colour, every pixel reads entry 0.
  uint32_t pixelColor(int32_t x, int32_t y) const override;

 private:
  KvGiPaletteEntry palette_[2] = {};
  int32_t transparentIndex_ = -1;
};

// Shows a rectangle of the wrapped image, in its pixels, y counted in rows from the top.
class KvGiRasterImageCropWrapper : public KvGiRasterImageWrapper {
 public:
  // A rectangle reaching past the image ends at its edge; one starting at or past the edge is
  // empty (width or height 0).
  static KvSmartPtr<KvGiRasterImageCropWrapper> create(KvGiRasterImage* image, uint32_t x,
                                                       uint32_t y, uint32_t width, uint32_t height);

  uint32_t cropX() const { return x_; }
  uint32_t cropY() const { return y_; }
  int32_t pixelWidth() const override { return int32_t(width_); }
  int32_t pixelHeight() const override { return int32_t(height_); }
  // Raises eInvalidIndex outside the rectangle.
  uint32_t pixelColor(int32_t x, int32_t y) const override;

 private:
  uint32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};

#endif  // KV_GI_RASTER_IMAGE_WRAPPERS_H

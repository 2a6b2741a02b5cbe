// Raster images that answer by asking another image, the wrapped one, and change only a few of
// its properties: a two-colour palette of the caller's colours, a part of its area, or where it
// comes from. No pixel is copied, and the wrapped image lives at least as long as its wrapper.
#ifndef KV_GI_RASTER_IMAGE_WRAPPERS_H
#define KV_GI_RASTER_IMAGE_WRAPPERS_H

#include <cstdint>

#include "KvGiRasterImage.h"

// The pass-through wrapper: every query goes to the wrapped image. A wrapper must be given an
// image before it is asked anything.
class KvGiRasterImageWrapper : public KvGiRasterImageParam {
 public:
  static KvSmartPtr<KvGiRasterImageWrapper> createObject();

  // Keeps a reference to the image and releases the previous one.
  void assignWrapped(KvGiRasterImage* image) { wrapped_ = image; }
  KvGiRasterImage* wrapped() const { return wrapped_.get(); }

  uint32_t widthPixels() const override { return wrapped_->widthPixels(); }
  uint32_t heightPixels() const override { return wrapped_->heightPixels(); }
  int32_t unitResolution(double& xPerUnit, double& yPerUnit) const override {
    return wrapped_->unitResolution(xPerUnit, yPerUnit);
  }
  int32_t bitDepth() const override { return wrapped_->bitDepth(); }
  int32_t paletteCount() const override { return wrapped_->paletteCount(); }
  int32_t transparentIndex() const override { return wrapped_->transparentIndex(); }
  uint32_t paletteColor(int32_t index) const override { return wrapped_->paletteColor(index); }
  uint32_t paletteByteSize() const override { return wrapped_->paletteByteSize(); }
  void copyPalette(uint8_t* buffer) const override { wrapped_->copyPalette(buffer); }
  uint32_t rowByteSize() const override { return wrapped_->rowByteSize(); }
  void copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const override {
    wrapped_->copyRows(buffer, first, count);
  }
  const uint8_t* rowData() const override { return wrapped_->rowData(); }
  KvGiPixelLayout pixelLayout() const override { return wrapped_->pixelLayout(); }
  int32_t rowAlignment() const override { return wrapped_->rowAlignment(); }
  int32_t originKind() const override { return wrapped_->originKind(); }
  const KvString& originFileName() const override { return wrapped_->originFileName(); }
  int32_t alphaMode() const override { return wrapped_->alphaMode(); }
  int32_t imageFlags() const override { return wrapped_->imageFlags(); }
  // The wrapped image's when it is a parameter image, else 0; setters pass on likewise.
  uint32_t settableParams() const override;
  void assignOriginKind(int32_t kind) override;
  void assignOriginFileName(const KvString& fileName) override;
  void assignAlphaMode(int32_t mode) override;
  // A new wrapper of the same class over a duplicate of the wrapped image, with the same own
  // fields; not that kind of class when the wrapped image duplicates into something else.
  KvRxObjectPtr duplicate() const override;

 protected:
  KvGiRasterImageParam* wrappedParam() const;
  // A duplicate of the wrapped image, or null when there is none.
  KvSmartPtr<KvGiRasterImage> duplicateWrapped() const;

 private:
  KvSmartPtr<KvGiRasterImage> wrapped_;
};

// Paints a two-colour image in the caller's two colours (the drawing colour on the background):
// the darker of its two entries takes the foreground, the other the background. Colours are
// given as palette colours are answered: red in the low byte.
class KvGiBitonalRasterTransformer : public KvGiRasterImageWrapper {
 public:
  static KvSmartPtr<KvGiBitonalRasterTransformer> createObject();

  // Wraps the image; eNotApplicable (4), the image staying wrapped, unless it has exactly two
  // palette entries. With transparent set, the entry given the background becomes the
  // transparent index; without it the index keeps its value (-1 at first).
  void setUp(KvGiRasterImage* image, uint32_t foreground, uint32_t background, bool transparent);

  int32_t transparentIndex() const override { return transparentIndex_; }
  int32_t paletteCount() const override { return 2; }
  // The low 24 bits of the colour given to the entry; eInvalidIndex for others than 0 and 1.
  uint32_t paletteColor(int32_t index) const override;
  uint32_t paletteByteSize() const override { return 8; }
  // Blue, green, red, 0 for each entry.
  void copyPalette(uint8_t* buffer) const override;
  // The layout of the palette entries.
  KvGiPixelLayout pixelLayout() const override { return kvgiLayoutBGRA32; }
  KvRxObjectPtr duplicate() const override;

 private:
  uint8_t palette_[2][4] = {};
  int32_t transparentIndex_ = -1;
};

// Shows a rectangle of the wrapped image, in its pixels, y counted in rows from the first.
// The crop and source wrappers derive from the pass-through wrapper instead of a second wrapper
// base: that base would only repeat its assignWrapped and wrapped, which no caller tells apart.
class KvGiRasterImageCropWrapper : public KvGiRasterImageWrapper {
 public:
  // A rectangle reaching past the image ends at its edge; one starting at or past the edge is
  // empty (width or height 0).
  static KvSmartPtr<KvGiRasterImageCropWrapper> create(KvGiRasterImage* image, uint32_t x,
                                                       uint32_t y, uint32_t width, uint32_t height);

  uint32_t cropX() const { return x_; }
  uint32_t cropY() const { return y_; }
  uint32_t widthPixels() const override { return width_; }
  uint32_t heightPixels() const override { return height_; }
  uint32_t rowByteSize() const override { return KvGiRasterImage::rowByteSize(); }
  // The cropped rows, the first pixel at the most significant bit of each row's first byte.
  void copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const override;
  // The wrapped image's rows when the crop covers all of it, else null.
  const uint8_t* rowData() const override;
  KvRxObjectPtr duplicate() const override;

 private:
  uint32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};

// Tells another origin kind than the wrapped image's.
class KvGiRasterImageSourceWrapper : public KvGiRasterImageWrapper {
 public:
  static KvSmartPtr<KvGiRasterImage> create(KvGiRasterImage* image, int32_t originKind);
  int32_t originKind() const override { return originKind_; }
  uint32_t settableParams() const override {
    return KvGiRasterImageWrapper::settableParams() | kOriginKind;
  }
  void assignOriginKind(int32_t kind) override { originKind_ = kind; }
  KvRxObjectPtr duplicate() const override;

 private:
  int32_t originKind_ = -1;
};

// Tells another origin kind and file name.
class KvGiRasterImageSourceWithFileNameWrapper : public KvGiRasterImageSourceWrapper {
 public:
  static KvSmartPtr<KvGiRasterImage> create(KvGiRasterImage* image, int32_t originKind,
                                            const KvString& fileName);
  const KvString& originFileName() const override { return fileName_; }
  uint32_t settableParams() const override {
    return KvGiRasterImageSourceWrapper::settableParams() | kOriginFileName;
  }
  void assignOriginFileName(const KvString& fileName) override { fileName_ = fileName; }
  KvRxObjectPtr duplicate() const override;

 private:
  KvString fileName_;
};

#endif  // KV_GI_RASTER_IMAGE_WRAPPERS_H

#ifndef KV_GI_RASTER_IMAGE_H
#define KV_GI_RASTER_IMAGE_H

// Raster images as they travel through the graphics interface: the raster primitive carries one,
// the simplifier turns it into a face, the metafile records it, previews and image definitions
// read them. An image describes its picture (size, depth, palette, pixel layout, resolution) and
// hands out its rows of pixels, the first row first.

#include <cstdint>
#include <vector>

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvRxRasterServices;

// Where each channel lies in a pixel (or, for an image with a palette, in a palette entry):
// offsets count bits from the least significant bit of the little-endian pixel word.
struct KvGiPixelLayout {
  uint8_t redOffset = 0, redBits = 0;
  uint8_t greenOffset = 0, greenBits = 0;
  uint8_t blueOffset = 0, blueBits = 0;
  uint8_t alphaOffset = 0, alphaBits = 0;
  uint8_t bitsPerPixel = 0;
  uint8_t reserved[3] = {0, 0, 0};
  bool operator==(const KvGiPixelLayout&) const = default;
};
static_assert(sizeof(KvGiPixelLayout) == 12);

// Blue, green, red, alpha bytes in memory: red 16/8, green 8/8, blue 0/8, alpha 24/8, 32 bits.
inline constexpr KvGiPixelLayout kvgiLayoutBGRA32{16, 8, 8, 8, 0, 8, 24, 8, 32};

// 32-bit blue, green, red, alpha pixels, rows one after the other from the first, no padding.
// The pixels stay the caller's.
struct KvGiPixelBlockBGRA32 {
  const uint32_t* pixels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
};

class KvGiRasterImage : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiRasterImage)

 public:
  virtual uint32_t widthPixels() const = 0;
  virtual uint32_t heightPixels() const = 0;
  // The pixels per unit the image states and that unit's code; 0, 0 and unit 0 by default.
  virtual int32_t unitResolution(double& xPerUnit, double& yPerUnit) const;
  // Bits per pixel of the rows.
  virtual int32_t bitDepth() const = 0;
  virtual int32_t paletteCount() const = 0;
  // The palette index shown transparent; -1 (none) by default.
  virtual int32_t transparentIndex() const;
  // Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
  virtual uint32_t paletteColor(int32_t index) const = 0;
  virtual uint32_t paletteByteSize() const = 0;
  virtual void copyPalette(uint8_t* buffer) const = 0;
  // Default: the bytes of width × bit depth, rounded up to the row alignment.
  virtual uint32_t rowByteSize() const;
  // Copies count rows from first on, rowByteSize bytes each. Rows outside the image raise
  // eInvalidIndex.
  virtual void copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const = 0;
  // The rows when the image holds them one after another in memory; else null.
  virtual const uint8_t* rowData() const = 0;
  virtual KvGiPixelLayout pixelLayout() const = 0;
  virtual int32_t rowAlignment() const = 0;
  // Where the image comes from; -1 (unknown) by default.
  virtual int32_t originKind() const;
  virtual const KvString& originFileName() const;
  virtual int32_t alphaMode() const;
  // A view of a rectangle of this image, in its pixels, y in rows from the first row.
  virtual KvSmartPtr<KvGiRasterImage> cropTo(uint32_t x, uint32_t y, uint32_t width,
                                             uint32_t height) const;
  // Answers 0; wrappers ask the wrapped image.
  virtual int32_t imageFlags() const;

  // Raises eNotApplicable: an image is not assigned from another.
  void assignFrom(const KvRxObject* source) override;

  // The image converted by the raster processing module's extension of this image's class; not
  // that kind of class when there is none.
  KvSmartPtr<KvGiRasterImage> convertImage(bool flag, double brightness, double contrast,
                                           double fade, uint32_t background, bool monochrome,
                                           bool grayscale, bool flipX, bool flipY,
                                           const KvGiRasterImage* target) const;
  // This image when it already comes from there, else the image told so (when it can be) or a
  // wrapper that says so.
  KvSmartPtr<KvGiRasterImage> withOrigin(int32_t kind, const KvString* fileName) const;

  // The pixel's colour as 0x00RRGGBB, (0, 0) the first pixel of the first row; eInvalidIndex
  // outside the image. Reads the pixel's row each time: loops use KvGiRasterRowReader.
  uint32_t pixelColor(int32_t x, int32_t y) const;
};

// An image whose origin kind, origin file name and alpha mode may be set.
class KvGiRasterImageParam : public KvGiRasterImage {
  KV_RX_DECLARE_MEMBERS(KvGiRasterImageParam)

 public:
  static constexpr uint32_t kOriginKind = 0x1, kAlphaMode = 0x2, kOriginFileName = 0x4;
  virtual uint32_t settableParams() const = 0;
  // A setter whose bit settableParams does not report may be ignored.
  virtual void assignOriginKind(int32_t kind) = 0;
  virtual void assignOriginFileName(const KvString& fileName) = 0;
  virtual void assignAlphaMode(int32_t mode) = 0;
};

// Converts images for the raster processing module (registered on an image class).
class KvRasterConvertPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRasterConvertPE)

 public:
  virtual KvSmartPtr<KvGiRasterImage> convertImage(const KvGiRasterImage& image, bool flag,
                                                   double brightness, double contrast, double fade,
                                                   uint32_t background, bool monochrome,
                                                   bool grayscale, bool flipX, bool flipY,
                                                   const KvGiRasterImage* target) const = 0;
};

// The properties of an image without its rows: asking for rows raises eNotApplicable.
class KvGiRasterImageDesc : public KvGiRasterImageParam {
 public:
  static KvSmartPtr<KvGiRasterImageDesc> createObject();
  // A description of the image: its size, depth, alignment, layout, resolution, origin, alpha
  // mode and a private copy of its palette.
  static KvSmartPtr<KvGiRasterImageDesc> createFrom(const KvGiRasterImage& image);
  ~KvGiRasterImageDesc() override;

  void setPixelWidth(uint32_t width) { width_ = width; }
  void setPixelHeight(uint32_t height) { height_ = height; }
  void setBitDepth(int32_t depth) { depth_ = depth; }
  void setRowAlignment(int32_t alignment) { alignment_ = alignment; }
  void setPixelLayout(const KvGiPixelLayout& layout) { layout_ = layout; }
  void setResolution(int32_t units, double xPerUnit, double yPerUnit);
  // Points at the caller's bytes (kept by the caller while the description uses them), or
  // copies them when asked; byteCount must be a multiple of 4.
  void setPalette(const uint8_t* bytes, uint32_t byteCount, bool copy);
  bool holdsPaletteCopy() const { return paletteWord_ != 0 && (paletteWord_ & 3) == 1; }

  uint32_t widthPixels() const override { return width_; }
  uint32_t heightPixels() const override { return height_; }
  int32_t unitResolution(double& xPerUnit, double& yPerUnit) const override;
  int32_t bitDepth() const override { return depth_; }
  int32_t paletteCount() const override;
  uint32_t paletteColor(int32_t index) const override;
  uint32_t paletteByteSize() const override;
  void copyPalette(uint8_t* buffer) const override;
  uint32_t rowByteSize() const override { return 0; }
  void copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const override;
  const uint8_t* rowData() const override { return nullptr; }
  KvGiPixelLayout pixelLayout() const override { return layout_; }
  int32_t rowAlignment() const override { return alignment_; }
  int32_t originKind() const override { return originKind_; }
  const KvString& originFileName() const override { return originFileName_; }
  int32_t alphaMode() const override { return alphaMode_; }
  uint32_t settableParams() const override { return 0x7; }
  void assignOriginKind(int32_t kind) override { originKind_ = kind; }
  void assignOriginFileName(const KvString& name) override { originFileName_ = name; }
  void assignAlphaMode(int32_t mode) override { alphaMode_ = mode; }
  KvRxObjectPtr duplicate() const override;

 private:
  void freePalette();

  uint32_t width_ = 0, height_ = 0;
  int32_t depth_ = 0;
  // n bytes borrowed, or n + 1 for a private copy of n bytes.
  uint32_t paletteWord_ = 0;
  int32_t alignment_ = 1;
  KvGiPixelLayout layout_;
  int32_t units_ = 0;
  double xPerUnit_ = 0.0, yPerUnit_ = 0.0;
  const uint8_t* palette_ = nullptr;
  int32_t originKind_ = -1;
  int32_t alphaMode_ = -1;
  KvString originFileName_;
};

// 32-bit BGRA pixels of a caller's block (the block record too stays the caller's).
class KvGiRasterImageBGRA32 : public KvGiRasterImageParam {
 public:
  static constexpr int32_t kOriginKind = 11;
  static KvSmartPtr<KvGiRasterImage> create(const KvGiPixelBlockBGRA32* block, int32_t alphaMode);

  uint32_t widthPixels() const override { return block_ ? block_->width : 0; }
  uint32_t heightPixels() const override { return block_ ? block_->height : 0; }
  int32_t bitDepth() const override { return 32; }
  int32_t paletteCount() const override { return 0; }
  uint32_t paletteColor(int32_t) const override { return 0xFF000000u; }
  uint32_t paletteByteSize() const override { return 0; }
  void copyPalette(uint8_t*) const override {}
  uint32_t rowByteSize() const override;
  void copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const override;
  const uint8_t* rowData() const override;
  KvGiPixelLayout pixelLayout() const override { return kvgiLayoutBGRA32; }
  int32_t rowAlignment() const override { return 4; }
  int32_t originKind() const override { return kOriginKind; }
  int32_t alphaMode() const override { return alphaMode_; }
  uint32_t settableParams() const override { return kAlphaMode; }
  void assignOriginKind(int32_t) override {}
  void assignOriginFileName(const KvString&) override {}
  void assignAlphaMode(int32_t mode) override { alphaMode_ = mode; }
  KvRxObjectPtr duplicate() const override;

 protected:
  const KvGiPixelBlockBGRA32* block_ = nullptr;
  int32_t alphaMode_ = 2;
};

// The same over its own copy of the block record (the pixels stay the caller's).
class KvGiRasterImageBGRA32Holder : public KvGiRasterImageBGRA32 {
 public:
  static KvSmartPtr<KvGiRasterImage> create(const KvGiPixelBlockBGRA32& block, int32_t alphaMode);
  KvRxObjectPtr duplicate() const override;

 private:
  KvGiPixelBlockBGRA32 own_;
};

// One palette entry of an image that holds its pixels: blue, green, red, then a reserved byte
// (its alpha).
struct KvGiPaletteEntry {
  uint8_t blue, green, red, reserved;
  bool operator==(const KvGiPaletteEntry&) const = default;
};

// An image that holds its pixels, filled in by a decoder or a drawing: its depth, layout and
// palette first, then its size, then its pixels. A pixel is kept as a palette index with a
// palette, else as 0x00RRGGBB; rows are packed into the depth and layout when they are copied.
class KvGiRasterImageBuffer : public KvGiRasterImageParam {
 public:
  static KvSmartPtr<KvGiRasterImageBuffer> createNew();

  // Changing the size clears the pixels to colour 0 (index 0 with a palette).
  void setSize(int32_t width, int32_t height);
  // 1, 2, 4 or 8 with a palette, 16, 24 or 32 without; others raise eInvalidInput.
  void setColorDepth(int32_t depth);
  // Without one set, true colour rows use red 16/8, green 8/8, blue 0/8 (and alpha 24/8 at 32
  // bits). With a palette the layout is that of the palette entries.
  void setPixelLayout(const KvGiPixelLayout& layout) { layout_ = layout; }
  void setPalette(std::vector<KvGiPaletteEntry> palette) { palette_ = std::move(palette); }
  void setResolution(double xPerUnit, double yPerUnit, int32_t unitCode);
  // With a palette the colour is stored as the index of the nearest entry.
  void setPixelColor(int32_t x, int32_t y, uint32_t rgb);
  // The stored value: a palette index or a colour.
  uint32_t pixelValue(int32_t x, int32_t y) const;
  // The stored values row by row from the first, width by height of them: a decoder fills them
  // in place instead of holding the image twice.
  uint32_t* pixelStore() { return pixels_.data(); }
  const KvGiPaletteEntry& paletteEntry(int32_t index) const;

  uint32_t widthPixels() const override { return uint32_t(width_); }
  uint32_t heightPixels() const override { return uint32_t(height_); }
  int32_t unitResolution(double& xPerUnit, double& yPerUnit) const override;
  int32_t bitDepth() const override { return depth_; }
  int32_t paletteCount() const override { return int32_t(palette_.size()); }
  uint32_t paletteColor(int32_t index) const override;
  uint32_t paletteByteSize() const override { return uint32_t(palette_.size() * 4); }
  void copyPalette(uint8_t* buffer) const override;
  void copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const override;
  const uint8_t* rowData() const override { return nullptr; }
  KvGiPixelLayout pixelLayout() const override;
  int32_t rowAlignment() const override { return 4; }
  int32_t originKind() const override { return originKind_; }
  const KvString& originFileName() const override { return originFileName_; }
  int32_t alphaMode() const override { return alphaMode_; }
  uint32_t settableParams() const override { return 0x7; }
  void assignOriginKind(int32_t kind) override { originKind_ = kind; }
  void assignOriginFileName(const KvString& name) override { originFileName_ = name; }
  void assignAlphaMode(int32_t mode) override { alphaMode_ = mode; }

 private:
  size_t offsetOf(int32_t x, int32_t y) const;

  int32_t width_ = 0, height_ = 0, depth_ = 32;
  KvGiPixelLayout layout_;
  std::vector<KvGiPaletteEntry> palette_;
  std::vector<uint32_t> pixels_;
  double xPerUnit_ = 0.0, yPerUnit_ = 0.0;
  int32_t units_ = 0;
  int32_t originKind_ = -1, alphaMode_ = -1;
  KvString originFileName_;
};

// Reads the colours of an image row by row, keeping the row it read last.
class KvGiRasterRowReader {
 public:
  explicit KvGiRasterRowReader(const KvGiRasterImage& image);
  // 0x00RRGGBB of the pixel; eInvalidIndex outside the image.
  uint32_t colorAt(uint32_t x, uint32_t y);

 private:
  const KvGiRasterImage& image_;
  uint32_t width_, height_, rowSize_;
  int32_t depth_;
  KvGiPixelLayout layout_;
  std::vector<uint32_t> palette_;
  std::vector<uint8_t> row_;
  const uint8_t* current_ = nullptr;
  uint32_t currentRow_ = UINT32_MAX;
};

// Rows of device-independent bitmaps: the bytes of width × bits rounded up to 4; 0 for an empty
// row. eInvalidInput when the size does not fit 32 bits.
uint32_t kvgiDibRowSize(uint32_t width, uint32_t bitsPerPixel);

// The image drawn into the buffer's depth, layout, palette and size (nearest pixel when the
// sizes differ): brightness and contrast 50 keep colours, fade 0 keeps them and 100 gives the
// background colour. Returns the buffer, filled.
KvSmartPtr<KvGiRasterImage> kvgiConvertRasterImage(const KvGiRasterImage& source,
                                                   KvSmartPtr<KvGiRasterImageBuffer> target,
                                                   int32_t brightness, int32_t contrast,
                                                   int32_t fade, uint32_t backgroundColor);

// The image of a file through the raster services ("RxRasterServices" module object): the file
// is opened for reading through the system services and handed over as image data only. Null
// when the name is empty or the file cannot be opened or decoded.
KvSmartPtr<KvGiRasterImage> kvgiReadRasterFile(KvRxRasterServices& services,
                                               const KvString& fileName);
// The raster services module, loaded silently; null when it is missing. Another kind of module
// under its name raises KvError_NotThatKindOfClass.
KvSmartPtr<KvRxRasterServices> kvgiRasterServices();

#endif  // KV_GI_RASTER_IMAGE_H

#ifndef KV_GI_RASTER_IMAGE_H
#define KV_GI_RASTER_IMAGE_H

// Raster images as the graphics system hands them around: a snapshot of a device, a preview.

#include <cstdint>
#include <vector>

#include "KvRxClass.h"
#include "KvRxObject.h"

class KvRxRasterServices;
class KvString;

// Where each channel lies in a packed pixel.
struct KvGiPixelFormat {
  uint8_t redOffset = 0, redBits = 0;
  uint8_t greenOffset = 0, greenBits = 0;
  uint8_t blueOffset = 0, blueBits = 0;
  uint8_t alphaOffset = 0, alphaBits = 0;
  uint8_t bitsPerPixel = 0;
  bool operator==(const KvGiPixelFormat&) const = default;
};

// One palette entry as it is stored: blue, green, red, then a reserved 0.
struct KvGiPaletteEntry {
  uint8_t blue, green, red, reserved;
  bool operator==(const KvGiPaletteEntry&) const = default;
};

// A raster image: its size, colour depth, palette and the colour of each pixel. Colours are
// 0x00RRGGBB; (0, 0) is the top-left pixel.
class KvGiRasterImage : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiRasterImage)

 public:
  virtual int32_t pixelWidth() const = 0;
  virtual int32_t pixelHeight() const = 0;
  // Bits per pixel: 1, 4 or 8 for images with a palette, 24 or 32 for true colour.
  virtual int32_t colorDepth() const = 0;
  virtual KvGiPixelFormat pixelFormat() const = 0;
  virtual int32_t paletteSize() const = 0;
  // Entry index of the palette; index must lie below paletteSize.
  virtual KvGiPaletteEntry paletteEntry(int32_t index) const = 0;
  // Raises eInvalidIndex outside the image.
  virtual uint32_t pixelColor(int32_t x, int32_t y) const = 0;
  // The resolution the image file states, in pixels per raster unit, and that unit's code (the
  // codes of kvdbRasterUnitMillimetres); 0, 0 and unit 0 when the image states none.
  virtual int32_t defaultResolution(double& xPerUnit, double& yPerUnit) const;
};

// A raster image that is filled in: its description (depth, size, pixel layout, palette) first,
// then its pixels. Pixels of an image with a palette are held as palette indices.
class KvGiRasterImageDesc : public KvGiRasterImage {
 public:
  static KvSmartPtr<KvGiRasterImageDesc> createNew();

  // Changing the size clears the pixels to colour 0 (index 0 with a palette).
  void setSize(int32_t width, int32_t height);
  void setColorDepth(int32_t depth) { depth_ = depth; }
  void setPixelFormat(const KvGiPixelFormat& format) { format_ = format; }
  void setPalette(std::vector<KvGiPaletteEntry> palette) { palette_ = std::move(palette); }
  // With a palette the colour is stored as the index of the nearest entry.
  void setPixelColor(int32_t x, int32_t y, uint32_t rgb);
  // The stored value: a palette index or a colour.
  uint32_t pixelValue(int32_t x, int32_t y) const;
  // The stored values row by row from the top, width by height of them: a decoder fills them
  // in place instead of holding the image twice. What it stores there is what setPixelColor
  // would have stored (0xRRGGBB without a palette).
  uint32_t* pixelStore() { return pixels_.data(); }

  int32_t pixelWidth() const override { return width_; }
  int32_t pixelHeight() const override { return height_; }
  int32_t colorDepth() const override { return depth_; }
  KvGiPixelFormat pixelFormat() const override { return format_; }
  int32_t paletteSize() const override { return int32_t(palette_.size()); }
  KvGiPaletteEntry paletteEntry(int32_t index) const override;
  uint32_t pixelColor(int32_t x, int32_t y) const override;

 private:
  size_t offsetOf(int32_t x, int32_t y) const;

  int32_t width_ = 0, height_ = 0, depth_ = 32;
  KvGiPixelFormat format_;
  std::vector<KvGiPaletteEntry> palette_;
  std::vector<uint32_t> pixels_;
};

// The image drawn into the description's depth, layout, palette and size (nearest pixel when the
// sizes differ): brightness and contrast 50 keep colours, fade 0 keeps them and 100 gives the
// background colour. Returns the description, filled.
KvSmartPtr<KvGiRasterImage> kvgiConvertRasterImage(const KvGiRasterImage& source,
                                                   KvSmartPtr<KvGiRasterImageDesc> description,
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

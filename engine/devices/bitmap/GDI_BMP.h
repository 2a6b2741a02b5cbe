#ifndef GDI_BMP_H
#define GDI_BMP_H

#include <cstdint>

#include "KvArray.h"
#include "KvGiRasterImage.h"
#include "KvMemoryDrawing.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

// A raster image over a 24-bit memory bitmap selected into a memory drawing context, so that a
// drawable that can only paint itself pixel by pixel can paint into it and the picture then goes
// wherever the graphics system takes a raster image. Pixels are blue, green, red; rows are
// bottom-up, the first row handed out is the bottom one, each padded to 4 bytes. A duplicate
// keeps the pixels in memory of its own, with no context and no bitmap.
class GDI_BMP : public KvGiRasterImage {
  KV_RX_DECLARE_MEMBERS(GDI_BMP)
 public:
  // The layer that makes contexts and bitmaps must outlive the image and any create called on
  // its duplicates; a duplicate never calls it otherwise.
  explicit GDI_BMP(KvMemoryDrawing& drawing = KvMemoryDrawing::standard()) : drawing_(&drawing) {}
  GDI_BMP(const GDI_BMP&) = delete;
  GDI_BMP& operator=(const GDI_BMP&) = delete;
  ~GDI_BMP() override;

  static KvSmartPtr<GDI_BMP> createObject(KvMemoryDrawing& drawing = KvMemoryDrawing::standard());

  // A new bitmap of the size, the previous bitmap and context deleted first. False when the
  // context or the bitmap cannot be made: no bitmap is held then, and the header reports width
  // and height 0 when the context failed, the requested ones when only the bitmap did.
  bool create(int32_t width, int32_t height);
  // Null before a successful create and in a duplicate; owned by the image.
  KvMemoryDC* memoryContext() const { return context_; }
  const KvBitmapInfoHeader& header() const { return header_; }

  uint32_t widthPixels() const override;
  uint32_t heightPixels() const override;
  // No units: both outputs are left as they are.
  int32_t unitResolution(double& xPerUnit, double& yPerUnit) const override;
  int32_t bitDepth() const override { return header_.bitCount; }
  int32_t paletteCount() const override { return 0; }
  uint32_t paletteColor(int32_t) const override { return 0; }
  uint32_t paletteByteSize() const override { return 0; }
  void copyPalette(uint8_t*) const override {}
  // Rows outside the image, or rows of an image with no pixels, raise eInvalidIndex.
  void copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const override;
  const uint8_t* rowData() const override { return bits_; }
  KvGiPixelLayout pixelLayout() const override;
  int32_t rowAlignment() const override { return 4; }
  int32_t originKind() const override { return 1; }

  KvRxObjectPtr duplicate() const override;

 private:
  void deleteBitmapAndContext();

  KvMemoryDrawing* drawing_;
  KvArray<uint8_t> pixelCopy_;
  KvMemoryDC* context_ = nullptr;
  KvBitmapInfoHeader header_;
  KvDibSection* bitmap_ = nullptr;
  uint8_t* bits_ = nullptr;
};

#endif  // GDI_BMP_H

#ifndef KV_MEMORY_DRAWING_H
#define KV_MEMORY_DRAWING_H

// Drawing into memory without a window system: a device-independent bitmap described by its
// 40-byte header, a memory drawing context that paints into the bitmap selected into it, and the
// small platform layer that makes and deletes both.

#include <cstdint>
#include <vector>

// The 40-byte header of a device-independent bitmap, as such bitmaps store it. A positive
// height means the rows are stored bottom-up.
struct KvBitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  int32_t xPixelsPerMeter = 0;
  int32_t yPixelsPerMeter = 0;
  uint32_t colorsUsed = 0;
  uint32_t colorsImportant = 0;
};
static_assert(sizeof(KvBitmapInfoHeader) == 40);

// Uncompressed pixels.
inline constexpr uint32_t kvBitmapCompressionNone = 0;

// The bytes of one row of a bitmap with the header's width and bit count: padded to a multiple
// of 4. 0 for a header that describes no valid row.
uint64_t kvBitmapRowBytes(const KvBitmapInfoHeader& header);

// A 24-bit bitmap's pixels, blue, green, red, rows bottom-up and padded to 4 bytes, zeroed.
class KvDibSection {
 public:
  KvDibSection(const KvBitmapInfoHeader& header, uint64_t rowBytes);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  uint64_t rowBytes() const { return rowBytes_; }
  uint8_t* bits() { return bits_.data(); }
  const uint8_t* bits() const { return bits_.data(); }

 private:
  int32_t width_;
  int32_t height_;
  uint64_t rowBytes_;
  std::vector<uint8_t> bits_;
};

// What a drawable that paints into a memory bitmap sees: coordinates as a window has them, (0, 0)
// the top-left pixel, y growing downwards; colours as 0x00RRGGBB. Painting outside the selected
// bitmap, or with none selected, changes nothing.
class KvMemoryDC {
 public:
  // The bitmap painted into from now on; returns the one selected before (null at first).
  KvDibSection* select(KvDibSection* bitmap);
  KvDibSection* selected() const { return bitmap_; }

  int32_t width() const { return bitmap_ ? bitmap_->width() : 0; }
  int32_t height() const { return bitmap_ ? bitmap_->height() : 0; }
  // The window point that lands on the bitmap's top-left pixel ((0, 0) at first): painting at
  // (x, y) reaches pixel (x - originX, y - originY).
  void setWindowOrigin(int32_t x, int32_t y) {
    originX_ = x;
    originY_ = y;
  }
  int32_t windowOriginX() const { return originX_; }
  int32_t windowOriginY() const { return originY_; }
  void setPixel(int32_t x, int32_t y, uint32_t rgb);
  // 0 outside the bitmap.
  uint32_t pixel(int32_t x, int32_t y) const;
  // The pixels from (left, top) up to, not including, (right, bottom), clipped to the bitmap.
  void fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t rgb);

 private:
  uint8_t* at(int32_t x, int32_t y) const;
  KvDibSection* bitmap_ = nullptr;
  int32_t originX_ = 0, originY_ = 0;
};

// Makes and deletes memory contexts and bitmaps. The standard layer allocates them on the heap;
// another may be given to a bitmap that wants them from elsewhere, or to count them.
class KvMemoryDrawing {
 public:
  virtual ~KvMemoryDrawing() = default;
  // Null when no context can be made.
  virtual KvMemoryDC* createContext();
  virtual void deleteContext(KvMemoryDC* context);
  // A 24-bit bitmap of the header's size for the context; null when the header describes none
  // (a width or height below 1, another bit count, compression, more than kMaxBitmapBytes
  // bytes) or it cannot be allocated.
  virtual KvDibSection* createSection(KvMemoryDC* context, const KvBitmapInfoHeader& header);
  virtual void deleteSection(KvDibSection* bitmap);

  // The largest bitmap made, in bytes.
  static constexpr uint64_t kMaxBitmapBytes = 0x7FFFFFFF;
  static KvMemoryDrawing& standard();
};

#endif  // KV_MEMORY_DRAWING_H

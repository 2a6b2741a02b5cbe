#include "KvMemoryDrawing.h"

#include <algorithm>
#include <new>
#include <utility>

uint64_t kvBitmapRowBytes(const KvBitmapInfoHeader& header) {
  if (header.width < 0) return 0;
  const uint64_t bits = uint64_t(header.width) * header.bitCount;
  return (bits + 31) / 32 * 4;
}

KvDibSection::KvDibSection(const KvBitmapInfoHeader& header, uint64_t rowBytes)
    : width_(header.width),
      height_(header.height),
      rowBytes_(rowBytes),
      bits_(size_t(rowBytes * uint64_t(header.height)), uint8_t(0)) {}

KvDibSection* KvMemoryDC::select(KvDibSection* bitmap) { return std::exchange(bitmap_, bitmap); }

uint8_t* KvMemoryDC::at(int32_t x, int32_t y) const {
  if (!bitmap_) return nullptr;
  const int64_t column = int64_t(x) - originX_, line = int64_t(y) - originY_;
  if (column < 0 || line < 0 || column >= bitmap_->width() || line >= bitmap_->height())
    return nullptr;
  // The top row of the window is the last row in memory.
  const uint64_t row = uint64_t(bitmap_->height() - 1 - line);
  return bitmap_->bits() + row * bitmap_->rowBytes() + uint64_t(column) * 3;
}

void KvMemoryDC::setPixel(int32_t x, int32_t y, uint32_t rgb) {
  if (uint8_t* p = at(x, y)) {
    p[0] = uint8_t(rgb);
    p[1] = uint8_t(rgb >> 8);
    p[2] = uint8_t(rgb >> 16);
  }
}

uint32_t KvMemoryDC::pixel(int32_t x, int32_t y) const {
  const uint8_t* p = at(x, y);
  return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 : 0;
}

void KvMemoryDC::fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t rgb) {
  // Clipped in bitmap pixels, where the bounds are small, then painted at window coordinates.
  const int64_t x0 = std::max<int64_t>(int64_t(left) - originX_, 0);
  const int64_t y0 = std::max<int64_t>(int64_t(top) - originY_, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(right) - originX_, width());
  const int64_t y1 = std::min<int64_t>(int64_t(bottom) - originY_, height());
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x)
      setPixel(int32_t(x + originX_), int32_t(y + originY_), rgb);
}

KvMemoryDC* KvMemoryDrawing::createContext() { return new (std::nothrow) KvMemoryDC(); }

void KvMemoryDrawing::deleteContext(KvMemoryDC* context) { delete context; }

KvDibSection* KvMemoryDrawing::createSection(KvMemoryDC*, const KvBitmapInfoHeader& header) {
  if (header.width < 1 || header.height < 1 || header.bitCount != 24 || header.planes != 1 ||
      header.compression != kvBitmapCompressionNone)
    return nullptr;
  const uint64_t rowBytes = kvBitmapRowBytes(header);
  if (rowBytes * uint64_t(header.height) > kMaxBitmapBytes) return nullptr;
  try {
    return new KvDibSection(header, rowBytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void KvMemoryDrawing::deleteSection(KvDibSection* bitmap) { delete bitmap; }

KvMemoryDrawing& KvMemoryDrawing::standard() {
  static KvMemoryDrawing layer;
  return layer;
}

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
  if (!bitmap_ || x < 0 || y < 0 || x >= bitmap_->width() || y >= bitmap_->height()) return nullptr;
  // The top row of the window is the last row in memory.
  const uint64_t row = uint64_t(bitmap_->height() - 1 - y);
  return bitmap_->bits() + row * bitmap_->rowBytes() + uint64_t(x) * 3;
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
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width());
  bottom = std::min(bottom, height());
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x)
      setPixel(x, y, rgb);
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

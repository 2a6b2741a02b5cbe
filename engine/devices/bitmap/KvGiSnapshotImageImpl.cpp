#include "KvGiSnapshotImageImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGsBitmapVectorizeDevice.h"

void intersectWith(KvGsDCRect& rect, const KvGsDCRect& other) {
  rect.xMin = std::max(rect.xMin, other.xMin);
  rect.yMin = std::max(rect.yMin, other.yMin);
  rect.xMax = std::min(rect.xMax, other.xMax);
  rect.yMax = std::min(rect.yMax, other.yMax);
  if (rect.xMax < rect.xMin || rect.yMax < rect.yMin) rect = kvGsNullDCRect;
}

KvGsDCRect kvGsOrderedDCRect(const KvGsDCRect& rect) {
  return {std::min(rect.xMin, rect.xMax), std::min(rect.yMin, rect.yMax),
          std::max(rect.xMin, rect.xMax), std::max(rect.yMin, rect.yMax)};
}

KvSmartPtr<KvGiSnapshotImageImpl> KvGiSnapshotImageImpl::createObject() {
  return KvRxObjectImpl<KvGiSnapshotImageImpl>::createObject();
}

KvGiSnapshotImageImpl::~KvGiSnapshotImageImpl() = default;

int32_t KvGiSnapshotImageImpl::unitResolution(double& xPerUnit, double& yPerUnit) const {
  if (source_) return source_->unitResolution(xPerUnit, yPerUnit);
  return KvGiRasterImage::unitResolution(xPerUnit, yPerUnit);
}

int32_t KvGiSnapshotImageImpl::transparentIndex() const {
  return source_ ? source_->transparentIndex() : -1;
}

void KvGiSnapshotImageImpl::copyPalette(uint8_t* buffer) const {
  if (!palette_.isEmpty()) std::memcpy(buffer, palette_.data(), paletteByteSize());
}

void KvGiSnapshotImageImpl::copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const {
  if (uint64_t(first) + count > height_ || !buffer) throw KvError(eInvalidIndex);
  const size_t rowBytes = rowByteSize();
  if (count == 0 || rows_.isEmpty()) return;
  std::memcpy(buffer, rows_.data() + size_t(first) * rowBytes, size_t(count) * rowBytes);
}

void KvGiSnapshotImageImpl::takeFormatFrom(const KvGiRasterImage& image) {
  assignFormat(image.bitDepth(), image.pixelLayout(), image.rowAlignment());
  palette_.clear();
  if (depth_ > 8) return;
  // A palette never holds more entries than the depth can index.
  const int32_t count = std::clamp(image.paletteCount(), 0, 1 << std::max(depth_, 0));
  if (count == 0) return;
  std::vector<uint8_t> bytes(image.paletteByteSize() < 4u * uint32_t(count)
                                 ? 4u * uint32_t(count)
                                 : image.paletteByteSize());
  image.copyPalette(bytes.data());
  palette_.resize(count);
  std::memcpy(palette_.writableData(), bytes.data(), 4u * uint32_t(count));
}

void KvGiSnapshotImageImpl::assignFormat(int32_t depth, const KvGiPixelLayout& layout,
                                         int32_t alignment) {
  depth_ = depth;
  layout_ = layout;
  alignment_ = alignment;
}

void KvGiSnapshotImageImpl::setSize(uint32_t width, uint32_t height, int32_t depth) {
  width_ = width;
  height_ = height;
  depth_ = depth;
  rows_.clear();
  if (width == 0 || height == 0) return;
  const uint64_t bytes = uint64_t(rowByteSize()) * height;
  if (bytes > uint64_t(INT32_MAX)) throw KvError(eOutOfMemory);
  rows_.resize(int32_t(bytes), uint8_t(0));
}

void KvGiSnapshotImageImpl::copyRowsFrom(uint32_t offsetColumn, uint32_t offsetRow,
                                         const KvGiRasterImage& image) {
  if (rows_.isEmpty() || offsetColumn >= width_ || offsetRow >= height_) return;
  const uint32_t columns = std::min<uint64_t>(image.widthPixels(), width_ - offsetColumn);
  const uint32_t rows = std::min<uint64_t>(image.heightPixels(), height_ - offsetRow);
  if (columns == 0 || rows == 0) return;
  std::vector<uint8_t> scratch(image.rowByteSize());
  const size_t targetBytes = rowByteSize();
  uint8_t* target = rows_.writableData();
  for (uint32_t i = 0; i < rows; ++i) {
    image.copyRows(scratch.data(), i, 1);
    uint8_t* out = target + size_t(offsetRow + i) * targetBytes;
    const uint8_t* in = scratch.data();
    switch (depth_) {
      case 1:
        for (uint32_t x = 0; x < columns; ++x) {
          const uint32_t to = offsetColumn + x;
          const uint8_t bit = uint8_t(0x80u >> (to & 7));
          if (in[x >> 3] & (0x80u >> (x & 7)))
            out[to >> 3] |= bit;
          else
            out[to >> 3] &= uint8_t(~bit);
        }
        break;
      case 4:
        for (uint32_t x = 0; x < columns; ++x) {
          const uint32_t to = offsetColumn + x;
          const uint8_t nibble = (x & 1) ? uint8_t(in[x >> 1] & 0x0F) : uint8_t(in[x >> 1] >> 4);
          uint8_t& cell = out[to >> 1];
          cell = (to & 1) ? uint8_t((cell & 0xF0) | nibble) : uint8_t((cell & 0x0F) | nibble << 4);
        }
        break;
      case 8:
      case 16:
      case 24:
      case 32: {
        const size_t bytes = size_t(depth_ / 8);
        std::memcpy(out + offsetColumn * bytes, in, columns * bytes);
        break;
      }
      default:
        // Depths the rows are not copied for stay zero.
        return;
    }
  }
}

bool kvSnapshotArea(const KvGsBitmapVectorizeDevice& device, const KvGsView* view,
                    const KvGsDCRect& request, KvGsDCRect& copy) {
  const KvGsDCRect deviceRect = kvGsOrderedDCRect(device.deviceRect());
  copy = kvGsOrderedDCRect(request);
  intersectWith(copy, deviceRect);
  if (copy.xMax < copy.xMin || copy.yMax < copy.yMin) return false;
  if (view) {
    const double width = double(device.width()), height = double(device.height());
    KvGePoint2d lowerLeft, upperRight;
    view->getViewportCorners(lowerLeft, upperRight);
    const auto cut = [](double v) {
      if (!(v > double(INT32_MIN))) return INT32_MIN;
      return v >= double(INT32_MAX) ? INT32_MAX : int32_t(std::trunc(v));
    };
    KvGsDCRect viewport{cut(width * lowerLeft.x), cut(height * lowerLeft.y),
                        cut(width * upperRight.x), cut(height * upperRight.y)};
    viewport = kvGsOrderedDCRect(viewport);
    const KvGsDCRect screen = view->getScreenRectInt();
    const auto turned = [&](int32_t y) {
      const int64_t v = int64_t(device.height()) - y;
      return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    KvGsDCRect place =
        kvGsOrderedDCRect({screen.xMin, turned(screen.yMin), screen.xMax, turned(screen.yMax)});
    intersectWith(place, viewport);
    // A view whose screen place misses its viewport shows nothing: its empty overlap must not
    // be reordered into a rectangle spanning every coordinate.
    if (place.xMax < place.xMin) return false;
    intersectWith(copy, place);
    if (copy.xMax < copy.xMin) return false;
  }
  return copy.xMax > copy.xMin && copy.yMax > copy.yMin;
}

// Snapshots of the bitmap device: an independent raster image holding a copy of a rectangle of
// the device's picture, and the rectangle arithmetic that finds what part of the picture a
// request reaches.
//
// Snapshot rectangles count x from the left edge and y in rows of the picture from its bottom
// line, as the device's buffer stores them; a view's screen rectangle, which counts y down from
// the top, is turned over to that before it limits the copy.
#ifndef KV_GI_SNAPSHOT_IMAGE_IMPL_H
#define KV_GI_SNAPSHOT_IMAGE_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvGiRasterImage.h"
#include "KvGsInterfaces.h"

class KvGsBitmapVectorizeDevice;

// The rectangle with neither corner: the intersection of two rectangles that do not meet.
inline constexpr KvGsDCRect kvGsNullDCRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

// Narrows rect to its overlap with other; an empty overlap leaves the null rectangle.
void intersectWith(KvGsDCRect& rect, const KvGsDCRect& other);
// The corners reordered so that each minimum is at most its maximum.
KvGsDCRect kvGsOrderedDCRect(const KvGsDCRect& rect);

class KvGiSnapshotImageImpl : public KvGiRasterImage {
 public:
  static KvSmartPtr<KvGiSnapshotImageImpl> createObject();
  ~KvGiSnapshotImageImpl() override;

  uint32_t widthPixels() const override { return width_; }
  uint32_t heightPixels() const override { return height_; }
  int32_t unitResolution(double& xPerUnit, double& yPerUnit) const override;
  int32_t bitDepth() const override { return depth_; }
  int32_t paletteCount() const override { return palette_.length(); }
  int32_t transparentIndex() const override;
  uint32_t paletteColor(int32_t index) const override { return palette_.checkedAt(index); }
  uint32_t paletteByteSize() const override { return 4u * uint32_t(palette_.length()); }
  void copyPalette(uint8_t* buffer) const override;
  void copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const override;
  const uint8_t* rowData() const override { return rows_.isEmpty() ? nullptr : rows_.data(); }
  KvGiPixelLayout pixelLayout() const override { return layout_; }
  int32_t rowAlignment() const override { return alignment_; }
  // A copy made here: origin kind 2, no transparency.
  int32_t originKind() const override { return 2; }
  int32_t alphaMode() const override { return 0; }

  // Depth, pixel layout and row alignment of the image; its palette for depths up to 8, none
  // for deeper images.
  void takeFormatFrom(const KvGiRasterImage& image);
  void assignFormat(int32_t depth, const KvGiPixelLayout& layout, int32_t alignment);
  // Stores the size and depth; with both sizes above 0 the rows become zeros. Rows beyond the
  // 32-bit lengths of the storage raise eOutOfMemory before anything is allocated.
  void setSize(uint32_t width, uint32_t height, int32_t depth);
  // Writes every row of the image into the rows from offsetRow on, its first pixel at column
  // offsetColumn. The image must have this image's depth; what falls outside this image is
  // left out.
  void copyRowsFrom(uint32_t offsetColumn, uint32_t offsetRow, const KvGiRasterImage& image);

 private:
  KvArray<uint8_t> rows_;
  KvSmartPtr<KvGiRasterImage> source_;
  uint32_t width_ = 0, height_ = 0;
  int32_t depth_ = 24;
  KvGiPixelLayout layout_{};
  KvArray<uint32_t> palette_;
  int32_t alignment_ = 4;
};

// The part of the device's picture a snapshot of the request copies, limited to the view's
// viewport and screen rectangle when a view is given. False when nothing is left to copy.
bool kvSnapshotArea(const KvGsBitmapVectorizeDevice& device, const KvGsView* view,
                    const KvGsDCRect& request, KvGsDCRect& copy);

#endif  // KV_GI_SNAPSHOT_IMAGE_IMPL_H

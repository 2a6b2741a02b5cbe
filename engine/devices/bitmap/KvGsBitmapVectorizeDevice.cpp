#include "KvGsBitmapVectorizeDevice.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KvError.h"
#include "KvGiSnapshotImageImpl.h"
#include "KvGsBitmapVectorizeView.h"
#include "KvGsColorConverter.h"
#include "KvRxDictionary.h"

KV_RX_DEFINE_MEMBERS(KvGsBitmapVectorizeDevice, KvGsBaseVectorizeDevice, nullptr)

KvGsBitmapVectorizeDevice::KvGsBitmapVectorizeDevice() = default;

KvGsBitmapVectorizeDevice::~KvGsBitmapVectorizeDevice() { clearTexture(); }

KvSmartPtr<KvGsBitmapVectorizeDevice> KvGsBitmapVectorizeDevice::createNew() {
  return KvRxObjectImpl<KvGsBitmapVectorizeDevice>::createObject();
}

uint32_t KvGsBitmapVectorizeDevice::RasterFace::rowByteSize() const {
  return kvgiDibRowSize(uint32_t(device_.width_), 24);
}

void KvGsBitmapVectorizeDevice::RasterFace::copyRows(uint8_t* buffer, uint32_t first,
                                                     uint32_t count) const {
  const uint64_t rows = uint64_t(device_.height_);
  if (uint64_t(first) + count > rows || !buffer) throw KvError(eInvalidIndex);
  if (count == 0 || !device_.bits_) return;
  const size_t stride = size_t(device_.stride_);
  std::memcpy(buffer, device_.bits_ + size_t(first) * stride, size_t(count) * stride);
}

void KvGsBitmapVectorizeDevice::prepareRaster() {
  const KvGsDCRect rect = deviceRect();
  const int64_t width = std::llabs(int64_t(rect.xMax) - rect.xMin);
  const int64_t height = std::llabs(int64_t(rect.yMax) - rect.yMin);
  if (width > INT32_MAX || height > INT32_MAX) throw KvError(eOutOfMemory);
  const uint32_t stride = kvgiDibRowSize(uint32_t(width), 24);
  // Lengths of the storage are 32-bit: a picture beyond them is refused before allocating.
  if (uint64_t(stride) * uint64_t(height) > uint64_t(INT32_MAX)) throw KvError(eOutOfMemory);
  width_ = int32_t(width);
  height_ = int32_t(height);
  stride_ = int32_t(stride);
  clipMinColumn_ = 0;
  clipMinRow_ = 0;
  clipMaxColumn_ = width_ - 1;
  clipMaxRow_ = height_ - 1;
  storage_.resize(int32_t(uint64_t(stride) * uint64_t(height)));
  bits_ = storage_.isEmpty() ? nullptr : storage_.writableData();
  if (!bits_) return;

  uint32_t background = backgroundColor();
  if (KvGsColorConverter* converter = colorConverter())
    if (converter->convertsBackground()) background = converter->convertColor(background);
  const uint8_t pixel[3] = {uint8_t(background >> 16), uint8_t(background >> 8),
                            uint8_t(background)};
  for (int32_t row = 0; row < height_; ++row) {
    uint8_t* p = bits_ + size_t(row) * size_t(stride_);
    for (int32_t column = 0; column < width_; ++column, p += 3)
      std::memcpy(p, pixel, 3);
  }
}

KvSmartPtr<KvGsView> KvGsBitmapVectorizeDevice::makeView(const KvGsClientViewInfo* info) {
  const KvSmartPtr<KvGsBitmapVectorizeView> view = KvGsBitmapVectorizeView::createNew();
  if (info) view->assignClientViewInfo(*info);
  view->assignUserContext(userContext());
  view->assignDevice(deviceCell());
  return KvSmartPtr<KvGsView>(static_cast<KvGsViewImpl*>(view.get()));
}

void KvGsBitmapVectorizeDevice::update(KvGsDCRect* updatedArea) {
  refresh();
  if (updatedArea) *updatedArea = deviceRect();
}

void KvGsBitmapVectorizeDevice::refresh() {
  const KvGsDCRect rect = deviceRect();
  const bool resized = std::llabs(int64_t(rect.xMax) - rect.xMin) != width_ ||
                       std::llabs(int64_t(rect.yMax) - rect.yMin) != height_;
  // A buffer of another size than the device, or none, is out of date whatever the flags say:
  // views must never draw past the rows it holds.
  if (!isUpToDate() || resized || !bits_) {
    prepareRaster();
    invalidateAllViews();
  }
  KvGsBaseVectorizeDevice::refresh();
}

void KvGsBitmapVectorizeDevice::setClipRect(const KvGsDCRect& rect) {
  int32_t c0 = rect.xMin, c1 = rect.xMax;
  int64_t r0 = int64_t(height_) - rect.yMin, r1 = int64_t(height_) - rect.yMax;
  if (c0 > c1) std::swap(c0, c1);
  if (r0 > r1) std::swap(r0, r1);
  clipMinColumn_ = c0 < 0 ? 0 : c0;
  clipMaxColumn_ = c1 > width_ - 1 ? width_ - 1 : c1;
  clipMinRow_ = r0 < 0 ? 0 : int32_t(r0 > INT32_MAX ? INT32_MAX : r0);
  clipMaxRow_ = r1 > height_ - 1 ? height_ - 1 : int32_t(r1 < INT32_MIN ? INT32_MIN : r1);
}

KvGsColorConverter* KvGsBitmapVectorizeDevice::colorConverter() {
  const KvSmartPtr<KvRxDictionary> properties = deviceProperties();
  if (!properties || !properties->containsKey(KvString(u"ColorConverter"))) return nullptr;
  // Borrowed: the dictionary keeps the converter alive.
  const KvRxObjectPtr value = properties->lookup(KvString(u"ColorConverter"));
  return dynamic_cast<KvGsColorConverter*>(value.get());
}

void KvGsBitmapVectorizeDevice::assignClipMask(int32_t originColumn, int32_t originRow,
                                               int32_t stride, int32_t rows, uint8_t* mask) {
  maskColumn_ = originColumn;
  maskRow_ = originRow;
  maskStride_ = stride;
  maskRows_ = rows;
  mask_ = mask;
}

void KvGsBitmapVectorizeDevice::getSnapShot(KvSmartPtr<KvGiRasterImage>& image,
                                            const KvGsDCRect& rect, const KvGsView* view) {
  const KvSmartPtr<KvGiSnapshotImageImpl> snapshot = KvGiSnapshotImageImpl::createObject();
  snapshot->takeFormatFrom(raster_);
  const int64_t width = std::llabs(int64_t(rect.xMax) - rect.xMin);
  const int64_t height = std::llabs(int64_t(rect.yMax) - rect.yMin);
  if (width == 0 || height == 0) throw KvError(eInvalidInput);
  if (width > INT32_MAX || height > INT32_MAX) throw KvError(eOutOfMemory);
  snapshot->setSize(uint32_t(width), uint32_t(height), raster_.bitDepth());

  KvGsDCRect copy;
  if (kvSnapshotArea(*this, view, rect, copy) && width_ > 0 && height_ > 0) {
    const KvGsDCRect request = kvGsOrderedDCRect(rect);
    const KvGsDCRect whole = kvGsOrderedDCRect(deviceRect());
    const uint32_t offsetColumn = uint32_t(int64_t(copy.xMin) - request.xMin);
    const uint32_t offsetRow = uint32_t(int64_t(copy.yMin) - request.yMin);
    const uint32_t copyWidth = uint32_t(int64_t(copy.xMax) - copy.xMin);
    const uint32_t copyHeight = uint32_t(int64_t(copy.yMax) - copy.yMin);
    // The buffer's first pixel is the device rectangle's minimum corner.
    KvSmartPtr<KvGiRasterImage> source(&raster_);
    if (!(copy == whole))
      source = raster_.cropTo(uint32_t(int64_t(copy.xMin) - whole.xMin),
                              uint32_t(int64_t(copy.yMin) - whole.yMin), copyWidth, copyHeight);
    if (source && source->widthPixels() > 0 && source->heightPixels() > 0)
      snapshot->copyRowsFrom(offsetColumn, offsetRow, *source);
  }
  image = KvSmartPtr<KvGiRasterImage>(snapshot.get());
}

KvSmartPtr<KvGiRasterImage> KvGsBitmapVectorizeDevice::snapshotImage(const KvGsDCRect& area) {
  KvSmartPtr<KvGiRasterImage> image;
  getSnapShot(image, area, nullptr);
  return image;
}

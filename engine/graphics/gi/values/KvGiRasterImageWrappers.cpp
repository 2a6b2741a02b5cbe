#include "KvGiRasterImageWrappers.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "KvError.h"
#include "KvRaise.h"

namespace {

// Weighed from the red, green and blue bytes of a palette colour.
uint32_t weightOf(uint32_t c) {
  return 30u * (c & 0xFF) + 59u * (c >> 8 & 0xFF) + 11u * (c >> 16 & 0xFF);
}

}  // namespace

KvSmartPtr<KvGiRasterImageWrapper> KvGiRasterImageWrapper::createObject() {
  return KvRxObjectImpl<KvGiRasterImageWrapper>::createObject();
}

KvGiRasterImageParam* KvGiRasterImageWrapper::wrappedParam() const {
  return dynamic_cast<KvGiRasterImageParam*>(wrapped_.get());
}

uint32_t KvGiRasterImageWrapper::settableParams() const {
  const KvGiRasterImageParam* p = wrappedParam();
  return p ? p->settableParams() : 0;
}

void KvGiRasterImageWrapper::assignOriginKind(int32_t kind) {
  if (KvGiRasterImageParam* p = wrappedParam()) p->assignOriginKind(kind);
}

void KvGiRasterImageWrapper::assignOriginFileName(const KvString& fileName) {
  if (KvGiRasterImageParam* p = wrappedParam()) p->assignOriginFileName(fileName);
}

void KvGiRasterImageWrapper::assignAlphaMode(int32_t mode) {
  if (KvGiRasterImageParam* p = wrappedParam()) p->assignAlphaMode(mode);
}

KvSmartPtr<KvGiRasterImage> KvGiRasterImageWrapper::duplicateWrapped() const {
  if (!wrapped_) return {};
  const KvRxObjectPtr copy = wrapped_->duplicate();
  auto* image = dynamic_cast<KvGiRasterImage*>(copy.get());
  if (copy && !image)
    kvrxThrowNotThatKindOfClass(copy->dynamicClass(), KvGiRasterImage::staticClass());
  return KvSmartPtr<KvGiRasterImage>(image);
}

KvRxObjectPtr KvGiRasterImageWrapper::duplicate() const {
  KvSmartPtr<KvGiRasterImageWrapper> w = createObject();
  w->assignWrapped(duplicateWrapped().get());
  return KvRxObjectPtr(w.get());
}

KvSmartPtr<KvGiBitonalRasterTransformer> KvGiBitonalRasterTransformer::createObject() {
  return KvRxObjectImpl<KvGiBitonalRasterTransformer>::createObject();
}

void KvGiBitonalRasterTransformer::setUp(KvGiRasterImage* image, uint32_t foreground,
                                         uint32_t background, bool transparent) {
  assignWrapped(image);
  if (!image || image->paletteCount() != 2) throw KvError(eNotApplicable);
  // Entry 1 is the ink only when it is strictly darker; equal weights leave entry 0 the ink.
  const int ink = weightOf(image->paletteColor(1)) < weightOf(image->paletteColor(0)) ? 1 : 0;
  const uint32_t colours[2] = {ink == 0 ? foreground : background,
                               ink == 0 ? background : foreground};
  for (int i = 0; i < 2; ++i) {
    palette_[i][0] = uint8_t(colours[i] >> 16);
    palette_[i][1] = uint8_t(colours[i] >> 8);
    palette_[i][2] = uint8_t(colours[i]);
    palette_[i][3] = 0;
  }
  if (transparent) transparentIndex_ = 1 - ink;
}

uint32_t KvGiBitonalRasterTransformer::paletteColor(int32_t index) const {
  if (index != 0 && index != 1) throw KvError(eInvalidIndex);
  const uint8_t* e = palette_[index];
  return uint32_t(e[2]) | uint32_t(e[1]) << 8 | uint32_t(e[0]) << 16;
}

KvRxObjectPtr KvGiBitonalRasterTransformer::duplicate() const {
  KvSmartPtr<KvGiBitonalRasterTransformer> w = createObject();
  w->assignWrapped(duplicateWrapped().get());
  std::memcpy(w->palette_, palette_, sizeof palette_);
  w->transparentIndex_ = transparentIndex_;
  return KvRxObjectPtr(w.get());
}

void KvGiBitonalRasterTransformer::copyPalette(uint8_t* buffer) const {
  std::memcpy(buffer, palette_, sizeof palette_);
}

KvSmartPtr<KvGiRasterImageCropWrapper> KvGiRasterImageCropWrapper::create(KvGiRasterImage* image,
                                                                          uint32_t x, uint32_t y,
                                                                          uint32_t width,
                                                                          uint32_t height) {
  if (!image) throw KvError(eNullObjectPointer);
  KvSmartPtr<KvGiRasterImageCropWrapper> crop =
      KvRxObjectImpl<KvGiRasterImageCropWrapper>::createObject();
  crop->assignWrapped(image);
  const uint32_t w = image->widthPixels();
  const uint32_t h = image->heightPixels();
  crop->x_ = std::min(x, w);
  crop->y_ = std::min(y, h);
  // Compared with what is left rather than summed: x + width can wrap around 32 bits and would
  // then let the rectangle run past the image.
  crop->width_ = std::min(width, w - crop->x_);
  crop->height_ = std::min(height, h - crop->y_);
  return crop;
}

void KvGiRasterImageCropWrapper::copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const {
  if (width_ == 0 || height_ == 0 || count == 0) return;
  if (uint64_t(first) + count > height_) throw KvError(eInvalidIndex);
  const KvGiRasterImage& source = *wrapped();
  const uint32_t own = rowByteSize();
  const uint32_t sourceRow = source.rowByteSize();
  const uint64_t bit = uint64_t(x_) * uint64_t(uint32_t(std::max(source.bitDepth(), 0)));
  const uint64_t offset = bit / 8;
  const uint32_t shift = uint32_t(bit % 8);
  // Bytes past the end of the wrapped row are never read; the output keeps zeros there.
  const uint64_t copy = offset >= sourceRow ? 0 : std::min<uint64_t>(own, sourceRow - offset);
  std::vector<uint8_t> scratch;
  try {
    scratch.resize(sourceRow);
  } catch (const std::bad_alloc&) {
    throw KvError(eOutOfMemory);
  }
  for (uint32_t r = 0; r < count; ++r) {
    uint8_t* out = buffer + size_t(r) * own;
    std::memset(out, 0, own);
    source.copyRows(scratch.data(), y_ + first + r, 1);
    if (shift == 0) {
      std::memcpy(out, scratch.data() + offset, size_t(copy));
      continue;
    }
    for (uint64_t j = 0; j < copy; ++j) {
      const uint8_t b = scratch[size_t(offset + j)];
      out[j] = uint8_t(b << shift);
      if (j >= 1) out[j - 1] |= uint8_t(b >> (8 - shift));
    }
    // The last output byte may still take bits from the source byte after the copied ones: on
    // tightly packed rows the crop's last pixels lie there.
    if (copy > 0 && offset + copy < sourceRow)
      out[copy - 1] |= uint8_t(scratch[size_t(offset + copy)] >> (8 - shift));
  }
}

const uint8_t* KvGiRasterImageCropWrapper::rowData() const {
  const KvGiRasterImage& source = *wrapped();
  if (x_ == 0 && y_ == 0 && width_ == source.widthPixels() && height_ == source.heightPixels())
    return source.rowData();
  return nullptr;
}

KvRxObjectPtr KvGiRasterImageCropWrapper::duplicate() const {
  KvSmartPtr<KvGiRasterImageCropWrapper> w =
      KvRxObjectImpl<KvGiRasterImageCropWrapper>::createObject();
  w->assignWrapped(duplicateWrapped().get());
  w->x_ = x_;
  w->y_ = y_;
  w->width_ = width_;
  w->height_ = height_;
  return KvRxObjectPtr(w.get());
}

KvSmartPtr<KvGiRasterImage> KvGiRasterImageSourceWrapper::create(KvGiRasterImage* image,
                                                                 int32_t originKind) {
  if (!image) throw KvError(eNullObjectPointer);
  KvSmartPtr<KvGiRasterImageSourceWrapper> w =
      KvRxObjectImpl<KvGiRasterImageSourceWrapper>::createObject();
  w->assignWrapped(image);
  w->originKind_ = originKind;
  return KvSmartPtr<KvGiRasterImage>(w.get());
}

KvSmartPtr<KvGiRasterImage> KvGiRasterImageSourceWithFileNameWrapper::create(
    KvGiRasterImage* image, int32_t originKind, const KvString& fileName) {
  if (!image) throw KvError(eNullObjectPointer);
  KvSmartPtr<KvGiRasterImageSourceWithFileNameWrapper> w =
      KvRxObjectImpl<KvGiRasterImageSourceWithFileNameWrapper>::createObject();
  w->assignWrapped(image);
  w->assignOriginKind(originKind);
  w->fileName_ = fileName;
  return KvSmartPtr<KvGiRasterImage>(w.get());
}

KvRxObjectPtr KvGiRasterImageSourceWrapper::duplicate() const {
  KvSmartPtr<KvGiRasterImageSourceWrapper> w =
      KvRxObjectImpl<KvGiRasterImageSourceWrapper>::createObject();
  w->assignWrapped(duplicateWrapped().get());
  w->originKind_ = originKind_;
  return KvRxObjectPtr(w.get());
}

KvRxObjectPtr KvGiRasterImageSourceWithFileNameWrapper::duplicate() const {
  KvSmartPtr<KvGiRasterImageSourceWithFileNameWrapper> w =
      KvRxObjectImpl<KvGiRasterImageSourceWithFileNameWrapper>::createObject();
  w->assignWrapped(duplicateWrapped().get());
  w->assignOriginKind(originKind());
  w->fileName_ = fileName_;
  return KvRxObjectPtr(w.get());
}

#include "GDI_BMP.h"

#include <cstring>

#include "KvError.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(GDI_BMP, KvGiRasterImage, nullptr)

GDI_BMP::~GDI_BMP() { deleteBitmapAndContext(); }

KvSmartPtr<GDI_BMP> GDI_BMP::createObject(KvMemoryDrawing& drawing) {
  return KvRxObjectImpl<GDI_BMP>::createObject(drawing);
}

void GDI_BMP::deleteBitmapAndContext() {
  if (context_) context_->select(nullptr);
  if (bitmap_) drawing_->deleteSection(std::exchange(bitmap_, nullptr));
  if (context_) drawing_->deleteContext(std::exchange(context_, nullptr));
  if (pixelCopy_.isEmpty()) bits_ = nullptr;
}

bool GDI_BMP::create(int32_t width, int32_t height) {
  header_ = KvBitmapInfoHeader();
  deleteBitmapAndContext();
  // The bitmap's own pixels replace a copy's.
  pixelCopy_ = KvArray<uint8_t>();
  bits_ = nullptr;
  context_ = drawing_->createContext();
  if (!context_) return false;
  header_.width = width;
  header_.height = height;
  header_.planes = 1;
  header_.bitCount = 24;
  header_.compression = kvBitmapCompressionNone;
  bitmap_ = drawing_->createSection(context_, header_);
  if (!bitmap_) return false;
  bits_ = bitmap_->bits();
  // A new context holds no bitmap of its own, so the selection replaces nothing to delete.
  context_->select(bitmap_);
  return true;
}

uint32_t GDI_BMP::widthPixels() const { return header_.width > 0 ? uint32_t(header_.width) : 0; }

uint32_t GDI_BMP::heightPixels() const { return header_.height > 0 ? uint32_t(header_.height) : 0; }

int32_t GDI_BMP::unitResolution(double&, double&) const { return 0; }

void GDI_BMP::copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const {
  if (count == 0) return;
  // Only rows the pixels hold: a failed create leaves a size but no pixels.
  if (!bits_ || uint64_t(first) + count > heightPixels()) kvrxThrowInvalidIndex();
  const uint64_t row = rowByteSize();
  std::memcpy(buffer, bits_ + row * first, size_t(row * count));
}

KvGiPixelLayout GDI_BMP::pixelLayout() const {
  KvGiPixelLayout layout;
  layout.redOffset = 16;
  layout.redBits = 8;
  layout.greenOffset = 8;
  layout.greenBits = 8;
  layout.blueOffset = 0;
  layout.blueBits = 8;
  layout.bitsPerPixel = 24;
  return layout;
}

KvRxObjectPtr GDI_BMP::duplicate() const {
  KvSmartPtr<GDI_BMP> copy = createObject(*drawing_);
  copy->header_ = header_;
  const uint64_t bytes = bits_ ? uint64_t(rowByteSize()) * heightPixels() : 0;
  if (bytes > KvMemoryDrawing::kMaxBitmapBytes) throw KvError(eInvalidInput);
  copy->pixelCopy_.resize(int32_t(bytes));
  if (bytes) {
    uint8_t* to = copy->pixelCopy_.writableData();
    copyRows(to, 0, heightPixels());
    copy->bits_ = to;
  }
  return copy;
}

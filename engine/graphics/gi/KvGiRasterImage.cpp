#include "KvGiRasterImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "KvError.h"
#include "KvGiRasterImageWrappers.h"
#include "KvRaise.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"
#include "KvString.h"

namespace {

uint32_t rgbOf(const KvGiPaletteEntry& e) {
  return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

int channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }

// Brightness and contrast around the mid grey, then the fade towards the background.
int adjust(int value, int background, int32_t brightness, int32_t contrast, int32_t fade) {
  double v = (value - 127.5) * (contrast / 50.0) + 127.5 + (brightness - 50) * 255 / 100.0;
  v += (background - v) * (std::clamp(fade, 0, 100) / 100.0);
  return int(std::lround(std::clamp(v, 0.0, 255.0)));
}

// The bits of a channel of the word, kept to 8 bits as a palette colour keeps them.
uint32_t channelBits(uint32_t word, uint8_t offset, uint8_t bits) {
  if (bits == 0 || offset >= 32) return 0;
  const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  return (word >> offset) & mask & 0xFF;
}

// The channel scaled to 0..255 whatever its bit count, for colours read out of pixels.
uint32_t channelValue(uint32_t word, uint8_t offset, uint8_t bits) {
  if (bits == 0 || offset >= 32) return 0;
  const uint32_t b = std::min<uint32_t>(bits, 32 - offset);
  const uint64_t mask = (uint64_t(1) << b) - 1;
  const uint64_t v = (word >> offset) & mask;
  return b == 8 ? uint32_t(v) : uint32_t(v * 255 / mask);
}

// The little-endian word of n bytes (at most 4) at p.
uint32_t wordAt(const uint8_t* p, uint32_t n) {
  uint32_t w = 0;
  for (uint32_t i = 0; i < n && i < 4; ++i)
    w |= uint32_t(p[i]) << (8 * i);
  return w;
}

// A size that does not fit the 32-bit sizes of the interface: the image came from a file.
uint32_t checkedSize(uint64_t size) {
  if (size > UINT32_MAX) throw KvError(eInvalidInput);
  return uint32_t(size);
}

uint8_t* newBytes(size_t n) {
  try {
    return new uint8_t[n];
  } catch (const std::bad_alloc&) {
    throw KvError(eOutOfMemory);
  }
}

const KvString& emptyName() {
  static const KvString empty;
  return empty;
}

}  // namespace

// --- the interface -----------------------------------------------------------------------------

int32_t KvGiRasterImage::unitResolution(double& xPerUnit, double& yPerUnit) const {
  xPerUnit = 0.0;
  yPerUnit = 0.0;
  return 0;
}

int32_t KvGiRasterImage::transparentIndex() const { return -1; }

uint32_t KvGiRasterImage::rowByteSize() const {
  const uint64_t bits = uint64_t(widthPixels()) * uint64_t(uint32_t(std::max(bitDepth(), 0)));
  uint64_t d = (bits + 7) / 8;
  const int32_t a = rowAlignment();
  if (a > 1 && d % uint64_t(a) != 0) d = uint64_t(a) * (d / uint64_t(a) + 1);
  return checkedSize(d);
}

int32_t KvGiRasterImage::originKind() const { return -1; }

const KvString& KvGiRasterImage::originFileName() const { return emptyName(); }

int32_t KvGiRasterImage::alphaMode() const { return -1; }

int32_t KvGiRasterImage::imageFlags() const { return 0; }

KvSmartPtr<KvGiRasterImage> KvGiRasterImage::cropTo(uint32_t x, uint32_t y, uint32_t width,
                                                    uint32_t height) const {
  return KvGiRasterImageCropWrapper::create(const_cast<KvGiRasterImage*>(this), x, y, width,
                                            height);
}

void KvGiRasterImage::assignFrom(const KvRxObject*) { throw KvError(eNotApplicable); }

KvSmartPtr<KvGiRasterImage> KvGiRasterImage::convertImage(bool flag, double brightness,
                                                          double contrast, double fade,
                                                          uint32_t background, bool monochrome,
                                                          bool grayscale, bool flipX, bool flipY,
                                                          const KvGiRasterImage* target) const {
  // The module registers the extension when it loads; its absence is not an error here.
  if (KvRxDynamicLinker* linker = kvrxDynamicLinker())
    linker->openModule(KvString(u"RasterProcessor"), true);
  const KvRxClass* pe = KvRasterConvertPE::staticClass();
  auto* convert = pe ? static_cast<KvRasterConvertPE*>(extensionFor(pe)) : nullptr;
  if (!convert || convert == static_cast<const KvRxObject*>(this))
    kvrxThrowNotThatKindOfClass(dynamicClass(), pe);
  return convert->convertImage(*this, flag, brightness, contrast, fade, background, monochrome,
                               grayscale, flipX, flipY, target);
}

KvSmartPtr<KvGiRasterImage> KvGiRasterImage::withOrigin(int32_t kind,
                                                        const KvString* fileName) const {
  auto* self = const_cast<KvGiRasterImage*>(this);
  if (originKind() == kind && (!fileName || *fileName == originFileName()))
    return KvSmartPtr<KvGiRasterImage>(self);
  if (auto* param = dynamic_cast<KvGiRasterImageParam*>(self)) {
    const uint32_t needed =
        KvGiRasterImageParam::kOriginKind | (fileName ? KvGiRasterImageParam::kOriginFileName : 0);
    if ((param->settableParams() & needed) == needed) {
      param->assignOriginKind(kind);
      if (fileName) param->assignOriginFileName(*fileName);
      return KvSmartPtr<KvGiRasterImage>(self);
    }
  }
  if (fileName) return KvGiRasterImageSourceWithFileNameWrapper::create(self, kind, *fileName);
  return KvGiRasterImageSourceWrapper::create(self, kind);
}

uint32_t KvGiRasterImage::pixelColor(int32_t x, int32_t y) const {
  if (x < 0 || y < 0) throw KvError(eInvalidIndex);
  KvGiRasterRowReader reader(*this);
  return reader.colorAt(uint32_t(x), uint32_t(y));
}

// --- description -------------------------------------------------------------------------------

KvSmartPtr<KvGiRasterImageDesc> KvGiRasterImageDesc::createObject() {
  return KvRxObjectImpl<KvGiRasterImageDesc>::createObject();
}

KvSmartPtr<KvGiRasterImageDesc> KvGiRasterImageDesc::createFrom(const KvGiRasterImage& image) {
  KvSmartPtr<KvGiRasterImageDesc> d = createObject();
  d->width_ = image.widthPixels();
  d->height_ = image.heightPixels();
  d->depth_ = image.bitDepth();
  d->alignment_ = image.rowAlignment();
  d->layout_ = image.pixelLayout();
  d->units_ = image.unitResolution(d->xPerUnit_, d->yPerUnit_);
  d->originKind_ = image.originKind();
  d->originFileName_ = image.originFileName();
  d->alphaMode_ = image.alphaMode();
  const uint32_t n = image.paletteByteSize() & ~3u;
  if (n > 0) {
    uint8_t* copy = newBytes(n);
    image.copyPalette(copy);
    d->palette_ = copy;
    d->paletteWord_ = n + 1;
  }
  return d;
}

KvGiRasterImageDesc::~KvGiRasterImageDesc() { freePalette(); }

void KvGiRasterImageDesc::freePalette() {
  if (holdsPaletteCopy()) delete[] palette_;
  palette_ = nullptr;
  paletteWord_ = 0;
}

void KvGiRasterImageDesc::setResolution(int32_t units, double xPerUnit, double yPerUnit) {
  units_ = units;
  xPerUnit_ = xPerUnit;
  yPerUnit_ = yPerUnit;
}

void KvGiRasterImageDesc::setPalette(const uint8_t* bytes, uint32_t byteCount, bool copy) {
  if (byteCount % 4 != 0 || (byteCount != 0 && !bytes)) throw KvError(eInvalidInput);
  const uint8_t* kept = bytes;
  if (copy && byteCount > 0) {
    uint8_t* own = newBytes(byteCount);
    std::memcpy(own, bytes, byteCount);
    kept = own;
  }
  freePalette();
  if (byteCount == 0) return;
  palette_ = kept;
  paletteWord_ = copy ? byteCount + 1 : byteCount;
}

int32_t KvGiRasterImageDesc::unitResolution(double& xPerUnit, double& yPerUnit) const {
  xPerUnit = xPerUnit_;
  yPerUnit = yPerUnit_;
  return units_;
}

uint32_t KvGiRasterImageDesc::paletteByteSize() const {
  return holdsPaletteCopy() ? paletteWord_ - 1 : paletteWord_;
}

int32_t KvGiRasterImageDesc::paletteCount() const {
  if (layout_.bitsPerPixel == 0) return 0;
  return int32_t(uint64_t(paletteByteSize()) * 8 / layout_.bitsPerPixel);
}

uint32_t KvGiRasterImageDesc::paletteColor(int32_t index) const {
  // The index comes from pixels that may come from a file: never read outside the palette.
  if (index < 0 || index >= paletteCount()) throw KvError(eInvalidIndex);
  const uint32_t n = paletteByteSize();
  const uint64_t at = uint64_t(index) * layout_.bitsPerPixel / 8;
  const uint32_t w = wordAt(palette_ + at, uint32_t(std::min<uint64_t>(4, n - at)));
  return channelBits(w, layout_.redOffset, layout_.redBits) |
         channelBits(w, layout_.greenOffset, layout_.greenBits) << 8 |
         channelBits(w, layout_.blueOffset, layout_.blueBits) << 16 |
         channelBits(w, layout_.alphaOffset, layout_.alphaBits) << 24;
}

void KvGiRasterImageDesc::copyPalette(uint8_t* buffer) const {
  const uint32_t n = paletteByteSize();
  if (n > 0) std::memcpy(buffer, palette_, n);
}

void KvGiRasterImageDesc::copyRows(uint8_t*, uint32_t, uint32_t) const {
  throw KvError(eNotApplicable);
}

KvRxObjectPtr KvGiRasterImageDesc::duplicate() const {
  KvSmartPtr<KvGiRasterImageDesc> d = createObject();
  d->width_ = width_;
  d->height_ = height_;
  d->depth_ = depth_;
  d->alignment_ = alignment_;
  d->layout_ = layout_;
  d->units_ = units_;
  d->xPerUnit_ = xPerUnit_;
  d->yPerUnit_ = yPerUnit_;
  d->originKind_ = originKind_;
  d->alphaMode_ = alphaMode_;
  d->originFileName_ = originFileName_;
  d->setPalette(palette_, paletteByteSize(), holdsPaletteCopy());
  return d;
}

// --- BGRA32 ------------------------------------------------------------------------------------

KvSmartPtr<KvGiRasterImage> KvGiRasterImageBGRA32::create(const KvGiPixelBlockBGRA32* block,
                                                          int32_t alphaMode) {
  KvSmartPtr<KvGiRasterImageBGRA32> image = KvRxObjectImpl<KvGiRasterImageBGRA32>::createObject();
  image->block_ = block;
  image->alphaMode_ = alphaMode;
  return KvSmartPtr<KvGiRasterImage>(image.get());
}

uint32_t KvGiRasterImageBGRA32::rowByteSize() const {
  return checkedSize(uint64_t(widthPixels()) * 4);
}

void KvGiRasterImageBGRA32::copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const {
  if (count == 0) return;
  if (!block_ || !block_->pixels || uint64_t(first) + count > block_->height)
    throw KvError(eInvalidIndex);
  const uint64_t row = rowByteSize();
  std::memcpy(buffer, reinterpret_cast<const uint8_t*>(block_->pixels) + row * first,
              size_t(row * count));
}

const uint8_t* KvGiRasterImageBGRA32::rowData() const {
  return block_ ? reinterpret_cast<const uint8_t*>(block_->pixels) : nullptr;
}

KvRxObjectPtr KvGiRasterImageBGRA32::duplicate() const { return create(block_, alphaMode_); }

KvSmartPtr<KvGiRasterImage> KvGiRasterImageBGRA32Holder::create(const KvGiPixelBlockBGRA32& block,
                                                                int32_t alphaMode) {
  KvSmartPtr<KvGiRasterImageBGRA32Holder> image =
      KvRxObjectImpl<KvGiRasterImageBGRA32Holder>::createObject();
  image->own_ = block;
  image->block_ = &image->own_;
  image->alphaMode_ = alphaMode;
  return KvSmartPtr<KvGiRasterImage>(image.get());
}

KvRxObjectPtr KvGiRasterImageBGRA32Holder::duplicate() const { return create(own_, alphaMode_); }

// --- buffer ------------------------------------------------------------------------------------

KvSmartPtr<KvGiRasterImageBuffer> KvGiRasterImageBuffer::createNew() {
  return KvSmartPtr<KvGiRasterImageBuffer>(KvRxObjectImpl<KvGiRasterImageBuffer>::createObject());
}

void KvGiRasterImageBuffer::setColorDepth(int32_t depth) {
  switch (depth) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      depth_ = depth;
      return;
    default:
      throw KvError(eInvalidInput);
  }
}

void KvGiRasterImageBuffer::setSize(int32_t width, int32_t height) {
  if (width < 0 || height < 0) throw KvError(eInvalidInput);
  // Sizes come from devices and files: one the pixels cannot be held for must fail as an engine
  // error, not as the standard exception the vector would raise.
  const uint64_t count = uint64_t(width) * uint64_t(height);
  if (count > pixels_.max_size()) throw KvError(eOutOfMemory);
  try {
    pixels_.assign(size_t(count), 0);
  } catch (const std::bad_alloc&) {
    throw KvError(eOutOfMemory);
  }
  // Set only once the pixels exist, so that a failed resize leaves no size the pixels lack.
  width_ = width;
  height_ = height;
}

void KvGiRasterImageBuffer::setResolution(double xPerUnit, double yPerUnit, int32_t unitCode) {
  xPerUnit_ = xPerUnit;
  yPerUnit_ = yPerUnit;
  units_ = unitCode;
}

int32_t KvGiRasterImageBuffer::unitResolution(double& xPerUnit, double& yPerUnit) const {
  xPerUnit = xPerUnit_;
  yPerUnit = yPerUnit_;
  return units_;
}

size_t KvGiRasterImageBuffer::offsetOf(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw KvError(eInvalidIndex);
  return size_t(y) * size_t(width_) + size_t(x);
}

void KvGiRasterImageBuffer::setPixelColor(int32_t x, int32_t y, uint32_t rgb) {
  const size_t at = offsetOf(x, y);
  if (palette_.empty()) {
    pixels_[at] = rgb & 0xFFFFFF;
    return;
  }
  // Nearest entry by squared distance; the lowest index among equals.
  int64_t best = INT64_MAX;
  uint32_t bestIndex = 0;
  for (size_t i = 0; i < palette_.size(); ++i) {
    const uint32_t c = rgbOf(palette_[i]);
    int64_t d = 0;
    for (int shift : {16, 8, 0}) {
      const int64_t delta = channel(c, shift) - channel(rgb, shift);
      d += delta * delta;
    }
    if (d < best) {
      best = d;
      bestIndex = uint32_t(i);
    }
  }
  pixels_[at] = bestIndex;
}

uint32_t KvGiRasterImageBuffer::pixelValue(int32_t x, int32_t y) const {
  return pixels_[offsetOf(x, y)];
}

const KvGiPaletteEntry& KvGiRasterImageBuffer::paletteEntry(int32_t index) const {
  if (index < 0 || index >= paletteCount()) throw KvError(eInvalidIndex);
  return palette_[size_t(index)];
}

uint32_t KvGiRasterImageBuffer::paletteColor(int32_t index) const {
  const KvGiPaletteEntry& e = paletteEntry(index);
  return uint32_t(e.red) | uint32_t(e.green) << 8 | uint32_t(e.blue) << 16 |
         uint32_t(e.reserved) << 24;
}

void KvGiRasterImageBuffer::copyPalette(uint8_t* buffer) const {
  for (const KvGiPaletteEntry& e : palette_) {
    *buffer++ = e.blue;
    *buffer++ = e.green;
    *buffer++ = e.red;
    *buffer++ = e.reserved;
  }
}

KvGiPixelLayout KvGiRasterImageBuffer::pixelLayout() const {
  if (layout_.bitsPerPixel != 0) return layout_;
  if (!palette_.empty() || depth_ == 32) return kvgiLayoutBGRA32;
  if (depth_ == 16) return KvGiPixelLayout{11, 5, 5, 6, 0, 5, 0, 0, 16};
  return KvGiPixelLayout{16, 8, 8, 8, 0, 8, 0, 0, 24};
}

void KvGiRasterImageBuffer::copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const {
  if (count == 0) return;
  if (uint64_t(first) + count > uint64_t(height_)) throw KvError(eInvalidIndex);
  const uint32_t rowSize = rowByteSize();
  const KvGiPixelLayout layout = pixelLayout();
  const uint32_t depth = uint32_t(depth_);
  const bool indexed = depth <= 8;
  for (uint32_t r = 0; r < count; ++r) {
    uint8_t* out = buffer + size_t(r) * rowSize;
    std::memset(out, 0, rowSize);
    const uint32_t* values = pixels_.data() + size_t(first + r) * size_t(width_);
    for (uint32_t x = 0; x < uint32_t(width_); ++x) {
      const uint32_t v = values[x];
      if (indexed) {
        // Indices fill each byte from its most significant bit, as device-independent bitmaps do.
        const uint32_t bit = x * depth;
        const uint32_t shift = 8 - depth - bit % 8;
        out[bit / 8] |= uint8_t((v & ((1u << depth) - 1)) << shift);
        continue;
      }
      const uint32_t rgb[3] = {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF};
      const uint8_t offsets[4] = {layout.redOffset, layout.greenOffset, layout.blueOffset,
                                  layout.alphaOffset};
      const uint8_t bits[4] = {layout.redBits, layout.greenBits, layout.blueBits, layout.alphaBits};
      uint32_t word = 0;
      for (int c = 0; c < 4; ++c) {
        if (bits[c] == 0 || bits[c] > 8 || offsets[c] + bits[c] > 32) continue;
        const uint32_t value = c < 3 ? rgb[c] : 0xFFu;  // every kept pixel is opaque
        word |= (value >> (8 - bits[c])) << offsets[c];
      }
      uint8_t* p = out + size_t(x) * (depth / 8);
      for (uint32_t i = 0; i < depth / 8; ++i)
        p[i] = uint8_t(word >> (8 * i));
    }
  }
}

// --- row reader --------------------------------------------------------------------------------

KvGiRasterRowReader::KvGiRasterRowReader(const KvGiRasterImage& image)
    : image_(image),
      width_(image.widthPixels()),
      height_(image.heightPixels()),
      rowSize_(0),
      depth_(image.bitDepth()),
      layout_(image.pixelLayout()) {}

uint32_t KvGiRasterRowReader::colorAt(uint32_t x, uint32_t y) {
  if (x >= width_ || y >= height_) throw KvError(eInvalidIndex);
  if (depth_ <= 0 || depth_ > 32 || (depth_ < 8 && 8 % depth_ != 0)) throw KvError(eNotApplicable);
  if (y != currentRow_) {
    if (currentRow_ == UINT32_MAX) {
      rowSize_ = image_.rowByteSize();
      // A row shorter than its pixels would have every read run past it.
      if (uint64_t(rowSize_) * 8 < uint64_t(width_) * uint64_t(depth_))
        throw KvError(eInvalidInput);
    }
    if (const uint8_t* rows = image_.rowData()) {
      current_ = rows + size_t(y) * rowSize_;
    } else {
      try {
        row_.resize(rowSize_);
      } catch (const std::bad_alloc&) {
        throw KvError(eOutOfMemory);
      }
      image_.copyRows(row_.data(), y, 1);
      current_ = row_.data();
    }
    currentRow_ = y;
  }
  const uint32_t depth = uint32_t(depth_);
  if (depth <= 8) {
    const uint32_t bit = x * depth;
    const uint32_t mask = (1u << depth) - 1;
    const uint32_t index = (current_[bit / 8] >> (8 - depth - bit % 8)) & mask;
    if (image_.paletteCount() <= 0) {
      // Indices without a palette are shades of grey.
      const uint32_t grey = index * 255 / mask;
      return grey << 16 | grey << 8 | grey;
    }
    if (palette_.empty()) {
      const int32_t n = std::min<int32_t>(image_.paletteCount(), 256);
      palette_.resize(size_t(n));
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t c = image_.paletteColor(i);
        palette_[size_t(i)] = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
      }
    }
    if (index >= palette_.size()) throw KvError(eInvalidIndex);
    return palette_[index];
  }
  if (depth % 8 != 0) throw KvError(eNotApplicable);
  const uint32_t word = wordAt(current_ + size_t(x) * (depth / 8), depth / 8);
  return channelValue(word, layout_.redOffset, layout_.redBits) << 16 |
         channelValue(word, layout_.greenOffset, layout_.greenBits) << 8 |
         channelValue(word, layout_.blueOffset, layout_.blueBits);
}

uint32_t kvgiDibRowSize(uint32_t width, uint32_t bitsPerPixel) {
  if (width == 0 || bitsPerPixel == 0) return 0;
  const uint64_t bytes = (uint64_t(width) * bitsPerPixel - 1) / 8 + 1;
  return checkedSize((bytes + 3) & ~uint64_t(3));
}

KvSmartPtr<KvGiRasterImage> kvgiConvertRasterImage(const KvGiRasterImage& source,
                                                   KvSmartPtr<KvGiRasterImageBuffer> description,
                                                   int32_t brightness, int32_t contrast,
                                                   int32_t fade, uint32_t backgroundColor) {
  if (!description) throw KvError(eNullPtr);
  const int64_t width = description->widthPixels(), height = description->heightPixels();
  const int64_t sourceWidth = source.widthPixels(), sourceHeight = source.heightPixels();
  if (sourceWidth <= 0 || sourceHeight <= 0) return description;
  KvGiRasterRowReader reader(source);
  for (int64_t y = 0; y < height; ++y) {
    const uint32_t sy = uint32_t(y * sourceHeight / height);
    for (int64_t x = 0; x < width; ++x) {
      const uint32_t c = reader.colorAt(uint32_t(x * sourceWidth / width), sy);
      uint32_t out = 0;
      for (int shift : {16, 8, 0})
        out |= uint32_t(adjust(channel(c, shift), channel(backgroundColor, shift), brightness,
                               contrast, fade))
               << shift;
      description->setPixelColor(int32_t(x), int32_t(y), out);
    }
  }
  return description;
}

KvSmartPtr<KvGiRasterImage> kvgiReadRasterFile(KvRxRasterServices& services,
                                               const KvString& fileName) {
  // Read access, shared with everyone, an existing file only.
  constexpr uint32_t kReadAccess = 0x80000000u;
  constexpr uint32_t kShareDenyNone = 0x40;
  constexpr uint32_t kOpenExisting = 3;
  KvRxSystemServices* system = kvrxSystemServices();
  if (!system || fileName.isEmpty() || !system->accessFile(fileName, kReadAccess)) return {};
  const KvSmartPtr<KvStreamBuf> stream =
      system->createFile(fileName, kReadAccess, kShareDenyNone, kOpenExisting);
  if (!stream) return {};
  return services.loadImage(stream.get());
}

KvSmartPtr<KvRxRasterServices> kvgiRasterServices() {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return {};
  const KvSmartPtr<KvRxModule> module = linker->openModule(KvString(u"RxRasterServices"), true);
  if (!module) return {};
  auto* services = dynamic_cast<KvRxRasterServices*>(module.get());
  if (!services)
    kvrxThrowNotThatKindOfClass(module->dynamicClass(), KvRxRasterServices::staticClass());
  return KvSmartPtr<KvRxRasterServices>(services);
}
